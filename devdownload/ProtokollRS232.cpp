/*
 * Sends the display device's download commands over the serial port. Each command is a code plus
 * two callbacks passed to Run: fill adds the request's parameters to a TDyraDataSetRS232, and read
 * takes the answer's payload. Run builds a fresh frame for each attempt, purges the port before it
 * and pauses after a failed attempt. The constructor reads the receive and flash timeouts, the
 * pause, and whether a final failure shows the detail box and throws; it also opens the download
 * log in the documents folder, which every frame writes to.
 */
#include "devdownload/ProtokollRS232.h"

#include <cstdio>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/ComDrv.h"
#include "devdownload/DataSetRS232.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "dialogs/DetailMessageBox.h"
#include "platform/Tick.h"

namespace istren {
namespace {

constexpr int kIconHand = 0x10;  // MB_ICONHAND
constexpr const char* kDefaultLog = "ProtokollDatei.log";

// The log's file name comes from the settings: only a plain name inside the documents folder.
std::string SafeLogName(const std::string& name) {
    // For example "sub/x.log" or ".." gives ProtokollDatei.log, while "x.log" stays as it is.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return kDefaultLog;
    return name;
}

} // namespace

void ShowDetailBoxOnGuiThread(const std::string& message, const std::string& caption, const std::string& details,
                              const std::string& file, const std::string& line, const std::string& function,
                              int icon) {
    // The capture by reference holds because the blocking call below returns only after the lambda
    // has run.
    auto show = [&] { dorvel::ShowDetailMessageBox(message, caption, details, file, line, function, icon); };
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application nothing is shown. On the GUI thread the box is shown directly,
    // because a blocking queued call to the calling thread would deadlock.
    if (!app || QThread::currentThread() == app->thread()) {
        if (app) show();
        return;
    }
    // Queues the box on the GUI thread and blocks this thread until the call has returned.
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

TDyraProtokollRS232::TDyraProtokollRS232(IDyraSettings* pSettings, std::string sDocumentsFolder, TComDrv* pComDrv)
    : settings_(pSettings), documents_(std::move(sDocumentsFolder)), port_(pComDrv),
      detailBox_(&ShowDetailBoxOnGuiThread) {
    std::string file = kDefaultLog;
    bool logOn = true;
    // Without settings the member defaults, the default file name and logging switched on all
    // stay.
    if (settings_) {
        delayAfterError_ = settings_->ReadInteger("DownloadRS232", "DelayAfterError", 1000);
        rxTimeout_ = settings_->ReadInteger("DownloadRS232", "RxTimeout", 1000);
        flashTimeout_ = settings_->ReadInteger("Download", "FlashTimeout", 10000);
        errorStop_ = settings_->ReadBool("Download", "ErrorStop", true);
        file = SafeLogName(settings_->ReadString("DownloadLog", "Datei", kDefaultLog));
        logOn = settings_->ReadBool("DownloadLog", "Protokoll", true);
    }
    // The log is opened in the documents folder and reset here, before any command writes to it.
    log_ = std::make_unique<anvira::TProtokollDatei>(documents_ + "/" + file);
    log_->enabled = logOn;
    log_->Reset("TDyraProtokollRS232::TDyraProtokollRS232");
}

TDyraProtokollRS232::~TDyraProtokollRS232() = default;

void TDyraProtokollRS232::Pause() const {
    // A zero or negative DelayAfterError skips the pause.
    if (delayAfterError_ > 0) platform::Sleep(uint32_t(delayAfterError_));
}

bool TDyraProtokollRS232::Run(const char* operation, uint8_t code, bool expectData,
                              const std::function<void(TDyraDataSetRS232&)>& fill,
                              const std::function<void(TDyraDataSetRS232&)>& read, bool passFirstFailure) {
    // wMaxRepeat starts at 0, so SetMaxRepeat must be called first; with 0 no frame is sent, and
    // the command goes straight to the failure handling below.
    for (uint16_t attempt = 0; attempt < wMaxRepeat; ++attempt) {
        bool ok = false;
        // What arrived before this attempt (a late answer of an earlier one, stray bytes) is no
        // answer to it.
        if (port_) port_->Purge();
        {
            // A fresh frame for each attempt, destroyed before the pause, so nothing of a failed
            // attempt carries over.
            TDyraDataSetRS232 frame(port_, rxTimeout_, flashTimeout_, log_.get());
            // With passFirstFailure the first exception leaves Run as it is, with no pause, no
            // retry and no detail box.
            if (passFirstFailure) {
                frame.SetFunktion(code);
                if (fill) fill(frame);
                frame.Senden();
                frame.Empfang(code, expectData ? 1 : 0);
                if (read) read(frame);
                ok = true;
            } else {
                try {
                    frame.SetFunktion(code);
                    if (fill) fill(frame);
                    frame.Senden();
                    frame.Empfang(code, expectData ? 1 : 0);
                    if (read) read(frame);
                    ok = true;
                } catch (...) {
                    // retried below
                }
            }
        }
        if (ok) return true;
        // The pause follows every failed attempt, including the last.
        Pause();
    }
    // Without ErrorStop the failure is only the false result. With it, the box is shown (when one
    // is set) and the exception is thrown, so the command never returns false.
    if (!errorStop_) return false;
    if (detailBox_)
        detailBox_(Text(TXT_USB_PROTOKOLL_FEHLER), Text(TXT_DOWNLOAD_FEHLER), "wRepeat >= wMaxRepeat", __FILE_NAME__,
                   std::to_string(__LINE__), operation, kIconHand);
    throw dorvel::E_DetailMsgBox(Text(TXT_USB_PROTOKOLL_FEHLER));
}

bool TDyraProtokollRS232::SystemAbfrage() {
    uint16_t hw = 0, fw = 0;
    // Hardware id and firmware version are read as two words in this order. They are stored only
    // after the whole attempt succeeded, so a failure keeps the previous values.
    if (!Run("TDyraProtokollRS232::SystemAbfrage()", 0x40, true, nullptr, [&](TDyraDataSetRS232& f) {
            hw = f.GetWord();
            fw = f.GetWord();
        }))
        return false;
    wHardwareId = hw;
    wFirmwareVersion = fw;
    return true;
}

bool TDyraProtokollRS232::ApplikationStop() {
    return Run("TDyraProtokollRS232::ApplikationStop()", 0x41, false, nullptr, nullptr);
}

bool TDyraProtokollRS232::ApplikationStart() {
    return Run("TDyraProtokollRS232::ApplikationStart()", 0x42, false, nullptr, nullptr);
}

bool TDyraProtokollRS232::WatchdogRetrigger(uint8_t bTime) {
    return Run("TDyraProtokollRS232::WatchdogRetrigger()", 0x43, false,
               [&](TDyraDataSetRS232& f) { f.PutByte(bTime); }, nullptr);
}

bool TDyraProtokollRS232::ChecksummeAbfrage(uint32_t dwStart, uint32_t dwSize, uint16_t* pwChecksum) {
    uint16_t sum = 0;
    if (!Run("TDyraProtokollRS232::ChecksummeAbfrage()", 0x44, true,
             [&](TDyraDataSetRS232& f) {
                 f.Put3Byte(dwStart);
                 f.Put3Byte(dwSize);
             },
             [&](TDyraDataSetRS232& f) { sum = f.GetWord(); }))
        return false;
    if (pwChecksum) *pwChecksum = sum;
    return true;
}

bool TDyraProtokollRS232::DownloadStart(uint32_t dwStart, uint32_t dwSize, uint8_t bMode, uint8_t bInit) {
    return Run("TDyraProtokollRS232::DownloadStart()", 0x45, false,
               [&](TDyraDataSetRS232& f) {
                   f.Put3Byte(dwStart);
                   f.Put3Byte(dwSize);
                   f.PutByte(bMode);
                   f.PutByte(bInit);
               },
               nullptr);
}

bool TDyraProtokollRS232::DownloadStop() {
    // The only command with passFirstFailure set.
    return Run("TDyraProtokollRS232::DownloadStop()", 0x46, false, nullptr, nullptr, true);
}

bool TDyraProtokollRS232::DataRead(uint32_t dwAddr, uint8_t count, uint8_t* pBuffer) {
    return Run("TDyraProtokollRS232::DataRead()", 0x47, true,
               [&](TDyraDataSetRS232& f) {
                   f.Put3Byte(dwAddr);
                   f.PutByte(count);
               },
               [&](TDyraDataSetRS232& f) {
                   // The answer echoes the address as 24 bits. A mismatch throws, which fails this
                   // attempt and, like any failure, repeats the whole request.
                   const uint32_t echo = f.Get3Byte();
                   if (echo != dwAddr) {
                       char text[48];
                       std::snprintf(text, sizeof text, "dwRxAddr != 0x%06X", unsigned(dwAddr));
                       log_->WriteLine(text);
                       throw anvira::E_ErrorStr(text);
                   }
                   // With count 0 no payload is read.
                   if (count) f.GetBytes(pBuffer, count);
               });
}

bool TDyraProtokollRS232::DataWrite(uint32_t dwAddr, uint8_t count, const uint8_t* pData) {
    // A request holds at most 255 bytes: code, address and 251 data bytes. A longer write
    // would go out cut short, so it is refused before anything is sent.
    if (count > kMaxWrite || (count && !pData)) {
        log_->WriteLine("TDyraProtokollRS232::DataWrite(): count > 251");
        return false;
    }
    // The request holds the 24-bit address followed by the count data bytes, with no separate
    // count field.
    return Run("TDyraProtokollRS232::DataWrite()", 0x48, false,
               [&](TDyraDataSetRS232& f) {
                   f.Put3Byte(dwAddr);
                   for (uint8_t i = 0; i < count; ++i) f.PutByte(pData[i]);
               },
               nullptr);
}

} // namespace istren
