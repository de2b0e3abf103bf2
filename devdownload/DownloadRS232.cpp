/*
 * Runs one serial download job over a USB bridge. The constructor reads the settings store and
 * works out the documents and program folders. It then either searches the bridge by the vid and
 * pid in the settings or, with manual configuration, tries the configured port and falls back to
 * the setup dialog. Execute raises RTS and DTR, runs the download worker on its own thread while
 * the progress window is shown modally, and waits for the worker's end before destroying both. The
 * direct operations go through PreparePort, which opens the port when needed and creates the
 * protocol object once, reusing it afterwards.
 */
#include "devdownload/DownloadRS232.h"

#include <cerrno>

#include <grp.h>
#include <sys/stat.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "app/include/HexFileData.h"
#include "devdownload/ComDrv.h"
#include "devdownload/Cp210xWrapper.h"
#include "devdownload/DateiName.h"
#include "devdownload/Exceptions.h"
#include "devdownload/Fortschritt.h"
#include "devdownload/ProtokollRS232.h"
#include "devdownload/Rs232Setup.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "devdownload/ThreadDownload.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "platform/bus/MessageBus.h"
#include "platform/profile/ShellFolders.h"
#include "platform/serial/SerialPort.h"

namespace istren {
namespace {

// Every box of this file uses the information icon, the error boxes too; only the title text
// differs.
constexpr unsigned kInfoBox = platform::MB_ICONINFORMATION | platform::MB_SETFOREGROUND;

void ShowNoDevice() { ShowBoxOnGuiThread(Text(TXT_KEIN_GERAET_ERKANNT), Text(TXT_DOWNLOAD), kInfoBox); }
void ShowPortClosed() { ShowBoxOnGuiThread(Text(TXT_PORT_NICHT_OFFEN), Text(TXT_FEHLER), kInfoBox); }

} // namespace

std::string PortPermissionText(int err, const std::string& path) {
    // Only permission errors get a text; the empty result lets PortOpenFailureText go on to test
    // for a busy port.
    if (err != EACCES && err != EPERM) return "";
    // Only the first line of the generic port text is kept as a heading; if it has no newline,
    // find gives npos and substr keeps the whole text.
    std::string text = Text(TXT_PORT_NICHT_OFFEN).substr(0, Text(TXT_PORT_NICHT_OFFEN).find('\n')) + "\n\n" +
                       "Keine Berechtigung: " + path + " darf von diesem Benutzer nicht gelesen und beschrieben werden";
    struct stat st {};
    // If stat fails, the text simply has no group part; a group is named only when its id resolves
    // to a non-empty name.
    if (::stat(path.c_str(), &st) == 0) {
        if (const group* g = ::getgrgid(st.st_gid); g && g->gr_name && *g->gr_name)
            text += std::string(" (Lese- und Schreibrecht hat die Gruppe \"") + g->gr_name + "\")";
    }
    // The period comes after the optional group part, so the sentence ends correctly either way.
    return text + ".";
}

std::string PortOpenFailureText(const platform::TSerialPort& port) {
    const std::string permission = PortPermissionText(port.LastErrno(), port.Path());
    // A permission text wins over everything else; any failure other than Busy returns the empty
    // permission text.
    if (!permission.empty() || port.LastError() != platform::TSerialError::Busy) return permission;
    // Held by another program: by name when its descriptors could be seen.
    const std::string& head = Text(TXT_PORT_NICHT_OFFEN);
    // With no known holder the sentence ends right after "ge\xF6ffnet" with no name.
    const std::string who = port.Holder().empty() ? "" : ": " + port.Holder();
    return head.substr(0, head.find('\n')) + "\n\n" + port.Path() + " ist von einem anderen Programm ge\xF6" +
           "ffnet" + who + ". Bitte beenden Sie es und versuchen Sie es noch einmal.";
}

void ShowCp210xStatus(int status) {
    const std::string& text = Cp210xStatusText(status);
    // A status whose text is empty shows no box.
    if (!text.empty()) ShowBoxOnGuiThread(text, Text(TXT_DOWNLOAD), kInfoBox);
}

TDownloadRS232::TDownloadRS232(QWidget* owner, void* ets2, void* windowHandle, const std::string& distributor,
                               const std::string& programFile, bool keepApplication, const std::string&)
    : owner_(owner), ets2_(ets2), windowHandle_(windowHandle), keepApplication_(keepApplication) {
    (void)ets2_;
    (void)windowHandle_;
    // Trailing slash removed, but a lone "/" is kept: "/opt/app/" becomes "/opt/app", "/" stays
    // "/".
    program_ = TDateiName(programFile.c_str()).Dir;
    if (program_.size() > 1 && program_.back() == '/') program_.pop_back();

    {
        // The read-only store only supplies the common documents folder; it is released at the end
        // of this block, before the writable store below is opened.
        TMyRegistryDyraCl reader(distributor, platform::KEY_READ, false);
        std::string docs;
        reader.ReadRegString(platform::HKEY_LOCAL_MACHINE, TMyRegistryDyraCl::kShellFoldersKey, "Common Documents",
                             docs, "Common Documents: Dir Not FOUND");
        // A missing folder ends construction with an exception, so no job object exists without a
        // documents folder.
        if (!platform::DirectoryExists(docs)) throw EConfigDataDyraCl("Common-Directory not found:\n " + docs);
        documents_ = docs + "/Torvin/Olvane/" + TMyRegistryDyraCl::DistributorFolder(distributor);
    }
    settings_ = std::make_unique<TMyRegistryDyraCl>(distributor, true);
    // Stored values are cut to the member widths by the casts; defaults are port 1, 115200 baud,
    // 1000 ms after DTR and 3 repeats.
    const uint16_t comX = uint16_t(settings_->ReadInteger("Setup RS232 Default", "ComX", 1));
    const int32_t baud = settings_->ReadInteger("Setup RS232 Default", "Baud", 115200);
    delayAfterDtr_ = uint32_t(settings_->ReadInteger("Setup RS232 Default", "DelayAfterDTR", 1000));
    const bool manual = settings_->ReadBool("Setup RS232 Default", "ManualConfiguration", false);
    maxRepeat_ = uint16_t(settings_->ReadInteger("Download", "MaxRepeat", 3));

    // The port object starts closed; which path opens it depends on ManualConfiguration.
    port_ = std::make_unique<TComDrv>(comX, baud);
    if (manual) {
        // In manual mode, a configured port that does not open sends the user to the setup dialog.
        // The port is closed afterwards either way, so Execute or PreparePort opens it again
        // later.
        if (!port_->Open()) SetupRS232();
        if (port_->IsOpen()) port_->Close();
    } else if (!SetupRS232ForUSB()) {
        bNoDevice = true;
    }
}

TDownloadRS232::~TDownloadRS232() {
    // The device application is restarted only if a direct operation created the protocol object;
    // exceptions are swallowed because a destructor must not throw.
    if (!keepApplication_ && protokoll_) {
        try {
            protokoll_->ApplikationStart();
        } catch (...) {
            // the job ends anyway
        }
    }
    // The protocol holds raw pointers to the port and the settings, so it is destroyed first, then
    // the port, then the settings.
    protokoll_.reset();
    port_.reset();
    settings_.reset();
}

bool TDownloadRS232::SetupRS232() {
    TCp210xWrapper wrapper;
    return RunRs232Setup(owner_, *settings_, *port_, wrapper);
}

bool TDownloadRS232::SetupRS232ForUSB() {
    const uint16_t vid = uint16_t(settings_->ReadInteger("Setup RS232 Default", "Vid", 0xFFFF));
    const uint16_t pid = uint16_t(settings_->ReadInteger("Setup RS232 Default", "Pid", 0xFFFF));
    TCp210xWrapper wrapper;
    const TBridgeSearch found = SearchBridgePort(wrapper, vid, pid);
    // A failed status and a successful search without a port (negative number) both count as no
    // device; any status box appears now, at construction time.
    if (found.status != TCp210xWrapper::CP210x_SUCCESS || found.port < 0) {
        ShowCp210xStatus(found.status);
        return false;
    }
    // The found port replaces the configured ComX; the baud rate is read again from the settings.
    port_->wComPort = uint16_t(found.port);
    port_->iBaudRate = settings_->ReadInteger("Setup RS232 Default", "Baud", 115200);
    if (!port_->Open()) {
        // The reason is kept for Execute and PreparePort; it stays empty when the cause was
        // neither permission nor a busy port, and then they show the no-device box.
        denied_ = PortOpenFailureText(port_->Port());
        return false;
    }
    // Only a port that actually opened is written back as the new default.
    settings_->WriteInteger("Setup RS232 Default", "ComX", port_->wComPort);
    settings_->WriteInteger("Setup RS232 Default", "Baud", port_->iBaudRate);
    return true;
}

void TDownloadRS232::Delay(uint32_t ms) { SleepTicks(ms); }

bool TDownloadRS232::Execute(platform::TMemoryStream* oldData, platform::TMemoryStream* newData, bool software,
                             bool firmware, bool firmwareFromFile, const std::string& firmwareFile) {
    bool result = false;
    std::unique_ptr<TFormFortschrittAnzeige> window;
    std::unique_ptr<TThreadDownload> worker;
    try {
        // The streams are only borrowed for this call and reset to null before returning.
        oldData_ = oldData;
        newData_ = newData;
        software_ = software;
        firmware_ = firmware;
        if (bNoDevice) {
            if (!denied_.empty()) ShowBoxOnGuiThread(denied_, Text(TXT_FEHLER), kInfoBox);
            else ShowNoDevice();
        } else if (!port_->IsOpen() && !port_->Open()) {
            ShowOpenFailure(&ShowPortClosed);
        } else {
            port_->SetRts(true);
            port_->SetDtr(true);
            // The device gets delayAfterDtr_ ms after RTS and DTR (1000 by default) before the
            // worker talks to it; the GUI thread blocks during this wait.
            Delay(delayAfterDtr_);
            window = std::make_unique<TFormFortschrittAnzeige>(owner_);
            worker = std::make_unique<TThreadDownload>(settings_.get(), documents_, program_, window->Handle(),
                                                       port_.get(), oldData_, newData_, software_, firmware_,
                                                       firmwareFromFile, firmwareFile);
            // The worker reads the window's atomic abort flag directly instead of asking the GUI
            // thread.
            worker->SetAbortFlag(window->AbortFlagPointer());
            worker->Start();
            window->exec();
            // This read only covers a normal end of exec; the result is read again after the join.
            result = worker->bResult;
        }
    } catch (...) {
        // reported below as a failed download
    }
    // The worker exists here even when a step after its creation threw, so it is always waited for
    // and joined before it and the window are destroyed.
    if (worker) {
        // Late messages of the worker still find the window while it finishes: the event loop
        // runs (the window's pump handles them as they come) and looks for the worker's end
        // every few milliseconds, without sleeping on this thread.
        if (!worker->Finished()) {
            QEventLoop loop;
            QTimer look;
            look.setInterval(int(kWaitSliceMs));
            QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                if (worker->Finished()) loop.quit();
            });
            look.start();
            loop.exec();
        }
        // Join comes after Finished, so it does not block the event loop while late messages are
        // still coming.
        worker->Join();
        result = worker->bResult;
        worker.reset();
    }
    // The window goes after the worker, because the worker sends to its handle until it ends.
    window.reset();
    oldData_ = nullptr;
    newData_ = nullptr;
    return result;
}

void TDownloadRS232::Fail(const char* operation, const std::string& reason, int line) {
    throw anvira::E_ErrorStr(std::string(operation) + "\n" + reason + "\nFile: DownloadRS232\nLine: " +
                             std::to_string(line) + "\n");
}

// The fallback box is shown only when PortOpenFailureText returned "".
void TDownloadRS232::ShowOpenFailure(void (*otherwise)()) {
    const std::string text = PortOpenFailureText(port_->Port());
    if (!text.empty()) ShowBoxOnGuiThread(text, Text(TXT_FEHLER), kInfoBox);
    else otherwise();
}

// Each failure shows its box and then throws through Fail.
void TDownloadRS232::PreparePort(const char* operation, int line) {
    if (bNoDevice) {
        if (!denied_.empty()) ShowBoxOnGuiThread(denied_, Text(TXT_FEHLER), kInfoBox);
        else ShowNoDevice();
        Fail(operation, "ABBRUCH!", line);
    }
    if (!port_->IsOpen()) {
        if (!port_->Open()) {
            ShowOpenFailure(&ShowPortClosed);
            Fail(operation, "ABBRUCH!", line);
        }
        // RTS, DTR and the delay are applied only when the port is opened here; a port that is
        // already open gets none of them again.
        port_->SetRts(true);
        port_->SetDtr(true);
        Delay(delayAfterDtr_);
    }
    if (!protokoll_) {
        protokoll_ = std::make_unique<TDyraProtokollRS232>(settings_.get(), documents_, port_.get());
        // The protocol is created once per job and keeps the configured repeat count.
        protokoll_->SetMaxRepeat(maxRepeat_);
    }
}

bool TDownloadRS232::IdentifySystem(uint16_t* hardwareId, uint16_t* firmwareVersion) {
    PreparePort("TDownloadRS232::IdentifySystem", __LINE__);
    // True only with both outputs set: a stop without an answered query says nothing of the device.
    bool result = false;
    // A failed query leaves both outputs untouched and returns false, but the application is still
    // stopped below.
    if (protokoll_->SystemAbfrage()) {
        if (hardwareId) *hardwareId = protokoll_->wHardwareId;
        if (firmwareVersion) *firmwareVersion = protokoll_->wFirmwareVersion;
        result = true;
    }
    // Without keepApplication the device application stays stopped until the destructor starts it
    // again.
    if (!keepApplication_) protokoll_->ApplikationStop();
    return result;
}

bool TDownloadRS232::GetMemoryData(uint32_t address, uint8_t count, uint8_t* buffer) {
    PreparePort("TDownloadRS232::GetMemoryData", __LINE__);
    // This either returns true or throws; it never returns false.
    if (!protokoll_->DataRead(address, count, buffer))
        Fail("TDownloadRS232::GetMemoryData", "Protokoll->DataRead fehlgeschlagen!", __LINE__);
    return true;
}

bool TDownloadRS232::WatchdogRetrigger(uint8_t time) {
    PreparePort("TDownloadRS232::WatchdogRetrigger", __LINE__);
    if (!protokoll_->WatchdogRetrigger(time))
        Fail("TDownloadRS232::WatchdogRetrigger", "Protokoll->WatchdogRetrigger fehlgeschlagen!", __LINE__);
    return true;
}

} // namespace istren
