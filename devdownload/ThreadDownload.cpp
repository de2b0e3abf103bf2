/*
 * Runs one device download on its own thread and reports to a progress window. Execute reads the
 * new and old images from memory streams and queries the device through TDyraProtokollRS232. It
 * then checks the hardware id and firmware version, may run the bootstrap loader for the firmware,
 * stops the device application, hands the images to TDownloadTransfer and restarts the
 * application. bResult is assigned only by the loader-file path and by the final restart. Message
 * boxes reach the GUI thread through blocking calls. EndOfRun, or any exception, ends Execute with
 * bResult as it stands, and DTR and RTS are dropped on every path.
 */
#include "devdownload/ThreadDownload.h"

#include "devdownload/BootLoader.h"

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/include/HexFileCheck.h"
#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/ComDrv.h"
#include "devdownload/Exceptions.h"
#include "devdownload/RecordLines.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "dialogs/DetailMessageBox.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/Tick.h"

namespace istren {
namespace {

constexpr int kIconHand = 0x10;
constexpr const char* kUnit = "ThreadDownload";
constexpr const char* kLeer = "<Leer>";
constexpr const char* kDefaultLog = "ProtokollDatei.log";

enum : int {
    TXT_EINLESEN = 22010,
    TXT_VORBEREITEN = 22013,
    TXT_ZEILEN_GELESEN = 22014,
    TXT_ALTE_SOFTWARE = 22015,
    TXT_NEUE_SOFTWARE = 22016,
    TXT_FALSCHE_HARDWARE = 22031,
    TXT_SYSTEMABFRAGE_FEHLER = 22034,
    TXT_DOWNLOAD_DYRA = 22070,
    TXT_FEHLER_USB_DOWNLOAD = 22086,
    TXT_KEINE_FLASH_DATEI = 22087,
    TXT_KEINE_BOOT_DATEI = 22088,
    TXT_KEINE_FW_VERSION = 22089,
    TXT_KEINE_FW_DATEI = 22090,
    TXT_FEHLER_FIRMWARE = 22126,
    TXT_VERSION_GERAET = 22128,
    TXT_VERSION_PROJEKT = 22129,
    TXT_PROJEKT_NICHT_GELADEN = 22130,
    TXT_FALSCHE_FIRMWARE = 22131,
};

// A plain file name: no path separator, not "." or "..", not empty.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Ends the thread body early; the result stays as it is.
struct EndOfRun {};

// The source position of a box text: "\nFile: ", the unit, "\nLine: ", the line.
std::string Where(int line) { return std::string("\nFile: ") + kUnit + "\nLine: " + std::to_string(line); }
std::string Position(int line) { return Where(line) + "\n"; }

// Example: 0x0203, which is 515, gives "2.3 (515)".
std::string VersionText(uint16_t v) {
    return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF) + " (" + std::to_string(v) + ")";
}

// The images' error boxes of Anvira and Istren (the message, the caption method + "-Error", the
// error style; a class-library exception under "ERROR: THexFileData"), shown through the
// worker's box function: the images are read on the worker's thread, their boxes belong to the
// GUI thread.
class TWorkerHexErrors : public anvira::THexErrorPolicy {
public:
    explicit TWorkerHexErrors(std::function<int(const std::string&, const std::string&, unsigned)> box)
        : box_(std::move(box)) {}
    // The box is answered before the throw, so the read ends only after the user has seen the
    // message.
    [[noreturn]] void Raise(const anvira::THexFileData& image, std::string_view method, std::string_view core,
                            int line) const override {
        std::string message = anvira::HexErrorMessage(image, core, line);
        box_(message, std::string(method) + "-Error", platform::kStyleErrorOk);
        throw anvira::E_ErrorStr(std::move(message));
    }
    void ShowReadException(const std::string& message) const override {
        box_(message, "ERROR: THexFileData", platform::MB_ICONHAND);
    }

private:
    std::function<int(const std::string&, const std::string&, unsigned)> box_;
};

// Fills 12 bytes starting at kAddress; without an image every byte is 0xFF.
void InfoFromImage(const anvira::THexFileData* image, TDownloadInfo& info) {
    for (uint32_t i = 0; i < 12; ++i) info.bytes[i] = image ? image->GetData(TDownloadInfo::kAddress + i) : 0xFF;
}

} // namespace

// Shows the box directly when there is no application or the caller is already on the GUI thread.
// Otherwise the worker blocks until the box is answered, so the answer is known on return.
int ShowBoxOnGuiThread(const std::string& text, const std::string& caption, unsigned style) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return platform::ShowMessageBox(text, caption, style);
    int answer = 0;
    QMetaObject::invokeMethod(
        app, [&] { answer = platform::ShowMessageBox(text, caption, style); }, Qt::BlockingQueuedConnection);
    return answer;
}

// Bytes 0..3 and 4..5 are read little-endian. Example: {0x78,0x56,0x34,0x12, 5,0, 1,2,3,4,5,6}
// gives "name: 0x12345678 05.01.0002 03:04:05/6".
std::string TDownloadInfo::Format(const char* name) const {
    const uint32_t id = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    const unsigned value = unsigned(bytes[4]) | unsigned(bytes[5]) << 8;
    char text[128];
    std::snprintf(text, sizeof text, "%s: 0x%08X %02d.%02d.%04d %02d:%02d:%02d/%d", name, unsigned(id), int(value),
                  int(bytes[6]), int(bytes[7]), int(bytes[8]), int(bytes[9]), int(bytes[10]), int(bytes[11]));
    return text;
}

TThreadDownload::TThreadDownload(IDyraSettings* settings, std::string documentsFolder, std::string programFolder,
                                 platform::HWND progressWindow, TComDrv* port, platform::TMemoryStream* oldData,
                                 platform::TMemoryStream* newData, bool software, bool firmware,
                                 bool firmwareFromFile, std::string firmwareFile)
    : settings_(settings), documents_(std::move(documentsFolder)), program_(std::move(programFolder)), port_(port),
      oldData_(oldData), newData_(newData), software_(software), firmware_(firmware),
      firmwareFromFile_(firmwareFromFile), firmwareFile_(std::move(firmwareFile)), fortschritt_(progressWindow),
      detailBox_(&ShowDetailBoxOnGuiThread), box_(&ShowBoxOnGuiThread), loader_(&RunFormLoader) {
    // protokoll_ is built first, because transfer_ is built below with a reference to it.
    protokoll_ = std::make_unique<TDyraProtokollRS232>(settings_, documents_, port_);
    fortschritt_.ShowBalken(false);
    // Runs in the constructor, so UserMemAlles is consumed as soon as the object exists, not only
    // when a download runs.
    ReadDownloadSettings();

    std::string file = settings_->ReadString("DownloadLog", "Datei", kDefaultLog);
    // A name with a path part falls back to the default log, which is kept inside the documents
    // folder.
    if (!PlainName(file)) file = kDefaultLog;
    log_ = std::make_unique<anvira::TProtokollDatei>(documents_ + "/" + file);
    log_->enabled = settings_->ReadBool("DownloadLog", "Protokoll", true);
    log_->Reset("TThreadDownload::TThreadDownload()");

    // Routes image read errors through Box, so they reach the GUI thread while the images are read
    // on the worker.
    hexErrors_ = std::make_unique<TWorkerHexErrors>(
        [this](const std::string& text, const std::string& caption, unsigned style) { return Box(text, caption, style); });

    IDownloadView& view = *this;
    transfer_ = std::make_unique<TDownloadTransfer>(*protokoll_, view, log_.get());
}

// Waits for a started Execute, so members are not destroyed under a running thread.
TThreadDownload::~TThreadDownload() {
    if (thread_.joinable()) thread_.join();
}

// The same function goes to the protocol and the transfer, so all detail boxes of a run take one
// route.
void TThreadDownload::SetDetailBox(TDetailBoxFn fn) {
    detailBox_ = fn;
    protokoll_->SetDetailBox(fn);
    transfer_->SetDetailBox(fn);
}

void TThreadDownload::ReadDownloadSettings() {
    DelayShow = uint32_t(settings_->ReadInteger("Download", "DelayShow", 1000));
    DelayAfterFirmwareDownload = uint32_t(settings_->ReadInteger("Download", "DelayAfterFirmwareDownload", 2500));
    InitValue = uint8_t(settings_->ReadInteger("Download", "InitValue", 255));
    UserMemAlles = settings_->ReadBool("Download", "UserMemAlles", false);
    // The flag asks for one download of everything and is used up by it; it is written back as
    // false also when it was missing, so that the settings show it.
    settings_->ConsumeFlag("Download", "UserMemAlles");
    ProgressByAdress = settings_->ReadBool("Download", "ProgressByAdress", false);
}

// finished_ is cleared before the thread starts and set only after Execute returns, whatever way
// it ended.
void TThreadDownload::Start() {
    finished_ = false;
    thread_ = std::thread([this] {
        Execute();
        finished_ = true;
    });
}

void TThreadDownload::Join() {
    if (thread_.joinable()) thread_.join();
}

void TThreadDownload::WriteLog(const std::string& text) { log_->WriteLine(text); }

int TThreadDownload::Box(const std::string& text, const std::string& caption, unsigned style) {
    // Without a box function the style's default button is returned, as if the user had pressed
    // it.
    return box_ ? box_(text, caption, style) : platform::DefaultButton(style);
}

void TThreadDownload::Line(int line, const std::string& text) {
    // 1 goes to the first text line and 2 to the second; any other number goes to the third.
    if (line == 1) fortschritt_.SetText0(text);
    else if (line == 2) fortschritt_.SetText1(text);
    else fortschritt_.SetText2(text);
}

bool TThreadDownload::AskRetry(const std::string& caption, const std::string& text) {
    return Box(text, caption, platform::MB_RETRYCANCEL) == platform::IDRETRY;
}

void TThreadDownload::Delay(uint32_t ms) { SleepTicks(ms); }

// Never returns: it shows the box if one is set, then throws E_DetailMsgBox, so the caller's next
// line is not reached.
void TThreadDownload::DetailError(const std::string& message, const std::string& detail, const char* function,
                                  int line) {
    if (detailBox_)
        detailBox_(message, Text(TXT_DOWNLOAD_FEHLER), detail, __FILE_NAME__, std::to_string(line), function,
                   kIconHand);
    throw dorvel::E_DetailMsgBox(message);
}

std::string TThreadDownload::FileIn(const std::string& folder, const std::string& name, const char* what) {
    if (!PlainName(name))
        DetailError(Text(TXT_FEHLER_FIRMWARE), std::string(what) + ": " + name, "TThreadDownload::FirmwareDownload()",
                    __LINE__);
    return folder + "/" + name;
}

bool TThreadDownload::Einlesen() {
    // Both images are cleared first, so a run that reads nothing leaves both null. Execute then
    // compares the device against version 0.
    newImage_.reset();
    oldImage_.reset();
    fortschritt_.ShowBalken(false);
    Line(1, Text(TXT_EINLESEN));
    // Without software and without UserMemAlles no image is needed.
    if (!software_ && !UserMemAlles) return true;

    auto read = [this](const char* name, platform::TMemoryStream& stream, const char* what) {
        auto image = std::make_unique<anvira::THexFileData>(TDownloadTransfer::kWindowStart,
                                                            TDownloadTransfer::kWindowEnd, 0, 0, *hexErrors_);
        image->Name = name;
        Line(3, Text(TXT_EINLESEN));
        // The image is limited to the transfer window from kWindowStart to kWindowEnd; a failed
        // read ends Einlesen through DetailError.
        if (!image->Read(stream, kFlashBlock))
            DetailError(Text(TXT_FEHLER_USB_DOWNLOAD), what, "TThreadDownload::Einlesen()", __LINE__);
        // The line count starts where the image read began, at dwStreamPos.
        Line(3, std::to_string(RecordLines(stream, image->dwStreamPos)) + " " + Text(TXT_ZEILEN_GELESEN));
        fortschritt_.Warten(DelayShow);
        return image;
    };

    Line(2, Text(TXT_NEUE_SOFTWARE));
    Line(3, Text(TXT_VORBEREITEN));
    // A missing or empty new stream ends the read before any image is built.
    if (!newData_ || newData_->Size() == 0)
        DetailError(Text(TXT_FEHLER_USB_DOWNLOAD), "keine Daten vorhanden", "TThreadDownload::Einlesen()", __LINE__);
    newImage_ = read("NewSoftware", *newData_, "NewSoftware->Read(NewData)");

    // With UserMemAlles no old image is read, and oldImage_ stays null.
    if (!UserMemAlles) {
        Line(2, Text(TXT_ALTE_SOFTWARE));
        Line(3, Text(TXT_VORBEREITEN));
        if (oldData_ && oldData_->Size() > 0) {
            oldImage_ = read("OldSoftware", *oldData_, "OldSoftware->Read(OldData)");
        } else {
            // An old image that holds nothing.
            oldImage_ = std::make_unique<anvira::THexFileData>(TDownloadTransfer::kWindowStart,
                                                               TDownloadTransfer::kWindowEnd, 0, 0, *hexErrors_);
            oldImage_->Name = "OldSoftware";
        }
    }
    return true;
}

void TThreadDownload::EndOnAbort() {
    // Returns quietly while no cancel is pending; otherwise it logs and ends the run without
    // changing bResult.
    if (!fortschritt_.Abbruch()) return;
    WriteLog("TThreadDownload::Execute(): Abbruch durch Benutzer");
    throw EndOfRun{};
}

bool TThreadDownload::LoaderFileWhole(const std::string& path, bool firmware, const char* what) {
    platform::TMemoryStream file;
    try {
        file.LoadFromFile(path);
    } catch (...) {
        // An unreadable file passes this check, and the loader reports it later.
        return true;  // the loader names the file it cannot open
    }
    const std::string text = file.ToString();
    anvira::THexRule rule;
    rule.strictIntelHex = true;
    // Firmware must also lie within kFirmwareFirst..kFirmwareLast; boot and flash files are
    // checked without a range.
    if (firmware) {
        rule.first = kFirmwareFirst;
        rule.last = kFirmwareLast;
    }
    const anvira::THexWhole whole = anvira::CheckHexWhole(text, "", rule);
    if (whole) return true;
    WriteLog("TThreadDownload::FirmwareDownload(): Datei nicht vollst\xE4ndig: " + path);
    Box(Text(TXT_FEHLER_FIRMWARE) + "\n\n" + platform::PathForMessage(path) + "\n" + anvira::HexGapText(whole, "", what),
        Text(TXT_DOWNLOAD), platform::kStyleErrorOk);
    return false;
}

bool TThreadDownload::RunLoader(const std::string& firmware, const std::string& boot, const std::string& flash) {
    // A cancel pressed before the loader starts: no loader window, no boot mode, nothing sent.
    if (fortschritt_.Abbruch()) {
        WriteLog("TThreadDownload::FirmwareDownload(): Abbruch durch Benutzer vor dem Bootstrap-Loader");
        throw E_UserAbbruch("TThreadDownload::FirmwareDownload()");
    }
    // The loader erases the device's flash before it sends the firmware: every file it sends
    // is whole before the device is put into its boot mode.
    if (!LoaderFileWhole(firmware, true, "die Firmware") || !LoaderFileWhole(boot, false, "den Urlader") ||
        !LoaderFileWhole(flash, false, "den Flash-Treiber"))
        return false;
    if (!loader_) {
        WriteLog("TThreadDownload::FirmwareDownload(): kein Bootstrap-Loader");
        return false;
    }
    // Done gives true, Aborted throws, and Failed falls through to the log line and false.
    switch (loader_(*port_, firmware, boot, flash)) {
    case TLoaderResult::Done: return true;
    case TLoaderResult::Aborted: throw E_UserAbbruch("TThreadDownload::FirmwareDownload()");
    case TLoaderResult::Failed: break;
    }
    WriteLog("TThreadDownload::FirmwareDownload(): Bootstrap-Loader fehlgeschlagen");
    return false;
}

// Flash and boot files come from the documents folder. The firmware name is looked up under
// [UserFirmware] with the text of [Zielsystem] System.Soll.wFirmware as its key. Any missing key
// ends the call through DetailError.
bool TThreadDownload::FirmwareDownload() {
    try {
        const char* fn = "TThreadDownload::FirmwareDownload()";
        const std::string flashName = settings_->ReadString("Download", "FlashFile", kLeer);
        if (flashName == kLeer) DetailError(Text(TXT_FEHLER_FIRMWARE), Text(TXT_KEINE_FLASH_DATEI), fn, __LINE__);
        const std::string flash = FileIn(documents_, flashName, "FlashFile");
        const std::string bootName = settings_->ReadString("Download", "BootFile", kLeer);
        if (bootName == kLeer) DetailError(Text(TXT_FEHLER_FIRMWARE), Text(TXT_KEINE_BOOT_DATEI), fn, __LINE__);
        const std::string boot = FileIn(documents_, bootName, "BootFile");
        const std::string version = settings_->ReadString("Zielsystem", "System.Soll.wFirmware", kLeer);
        if (version == kLeer) DetailError(Text(TXT_FEHLER_FIRMWARE), Text(TXT_KEINE_FW_VERSION), fn, __LINE__);
        const std::string fwName = settings_->ReadString("UserFirmware", version, kLeer);
        if (fwName == kLeer) DetailError(Text(TXT_FEHLER_FIRMWARE), Text(TXT_KEINE_FW_DATEI), fn, __LINE__);
        const std::string firmware = FileIn(documents_, fwName, "UserFirmware");
        // Reads the [Download] values again just before the loader starts.
        ReadDownloadSettings();
        return RunLoader(firmware, boot, flash);
    } catch (const platform::Exception& e) {
        Box("Download Error: \n" + e.Message() + "\n\nFunction: TThreadDownload::FirmwareDownload()" + Where(__LINE__),
            Text(TXT_DOWNLOAD), platform::MB_OK);
        return false;
    }
}

// Flash and boot files come from the program folder here. The firmware path is used exactly as
// given and does not pass FileIn.
bool TThreadDownload::FirmwareDownload(const std::string& firmwareFile) {
    try {
        const char* fn = "TThreadDownload::FirmwareDownload()";
        const std::string flashName = settings_->ReadString("Download", "FlashFile", kLeer);
        if (flashName == kLeer) DetailError(Text(TXT_FEHLER_FIRMWARE), Text(TXT_KEINE_FLASH_DATEI), fn, __LINE__);
        const std::string flash = FileIn(program_, flashName, "FlashFile");
        const std::string bootName = settings_->ReadString("Download", "BootFile", kLeer);
        if (bootName == kLeer) DetailError(Text(TXT_FEHLER_FIRMWARE), Text(TXT_KEINE_BOOT_DATEI), fn, __LINE__);
        const std::string boot = FileIn(program_, bootName, "BootFile");
        return RunLoader(firmwareFile, boot, flash);
    } catch (const platform::Exception& e) {
        Box("Download Error: \n" + e.Message() + "\n\nFunction: TThreadDownload::FirmwareDownload()" + Where(__LINE__),
            Text(TXT_DOWNLOAD), platform::MB_OK);
        return false;
    }
}

void TThreadDownload::Execute() {
    bool firmwareLoaded = false;
    try {
        fortschritt_.ShowBalken(false);
        // DTR and RTS are raised before anything else and lowered after the catch, on every path.
        port_->SetDtr(true);
        port_->SetRts(true);
        Einlesen();
        // Every step below ends the run when the user has pressed "Abbrechen" by then: before
        // the device is asked, before a box or the loader follows an answer, before the device
        // is changed or stopped.
        EndOnAbort();

        // MaxRepeat defaults to 3 repeats; hardware ids default to 0.
        protokoll_->SetMaxRepeat(uint16_t(settings_->ReadInteger("Download", "MaxRepeat", 3)));
        const uint16_t hw1 = uint16_t(settings_->ReadInteger("Zielsystem", "HardwareId1", 0));
        const uint16_t hw2 = uint16_t(settings_->ReadInteger("Zielsystem", "HardwareId2", 0));
        uint16_t wanted = 0;
        // The version word is little-endian: bytes 0x03 and 0x02 give 0x0203.
        if (newImage_)
            wanted = uint16_t(newImage_->GetData(kFirmwareVersionAddress) |
                              newImage_->GetData(kFirmwareVersionAddress + 1) << 8);

        // A firmware file from the caller that is not whole ends the run before the device is asked.
        if (firmwareFromFile_ && !LoaderFileWhole(firmwareFile_, true, "die Firmware")) throw EndOfRun{};
        bool answered = protokoll_->SystemAbfrage();
        EndOnAbort();
        // With a firmware file the loader runs whether the device answered or not. Its result
        // becomes bResult, and the rest, including ApplikationStart, is skipped.
        if (firmwareFromFile_) {
            bResult = FirmwareDownload(firmwareFile_);
            throw EndOfRun{};
        }
        // With no answer the user is asked whether to load firmware; "No" leaves answered false,
        // and the else branch below ends the run.
        if (!answered) {
            if (Box(Text(22093), Text(TXT_DOWNLOAD_DYRA), platform::MB_YESNO) == platform::IDYES) {
                if (!FirmwareDownload()) throw EndOfRun{};
                firmwareLoaded = true;
                answered = protokoll_->SystemAbfrage();
                EndOnAbort();
                if (!answered) {
                    Box(Text(TXT_SYSTEMABFRAGE_FEHLER) + Position(__LINE__), Text(TXT_DOWNLOAD),
                        platform::MB_ICONINFORMATION | platform::MB_SETFOREGROUND);
                    throw EndOfRun{};
                }
                // Cleared so the firmware is not loaded a second time further down.
                firmware_ = false;
            }
        }
        if (answered) {
            // The device must report one of the two configured hardware ids.
            if (protokoll_->wHardwareId != hw1 && protokoll_->wHardwareId != hw2) {
                Box(Text(TXT_FALSCHE_HARDWARE) + Position(__LINE__), Text(TXT_DOWNLOAD),
                    platform::MB_ICONINFORMATION | platform::MB_SETFOREGROUND);
                throw EndOfRun{};
            }
            // The device firmware must equal the version stored in the new image; without a new
            // image that version is 0.
            if (protokoll_->wFirmwareVersion != wanted) {
                Box(Text(TXT_PROJEKT_NICHT_GELADEN) + "\r\n\r\n" + Text(TXT_FALSCHE_FIRMWARE) + "\n\n" +
                        Text(TXT_VERSION_GERAET) + " " + VersionText(protokoll_->wFirmwareVersion) + "\n" +
                        Text(TXT_VERSION_PROJEKT) + " " + VersionText(wanted),
                    Text(TXT_DOWNLOAD_DYRA), platform::MB_OK);
                throw EndOfRun{};
            }
        } else {
            // Without an answer nothing of the device is known: the download cannot go on.
            WriteLog("TThreadDownload::Execute(): keine Antwort auf die Systemabfrage");
            throw EndOfRun{};
        }

        // The device's 12 info bytes; a failed read ends the run.
        if (!protokoll_->DataRead(TDownloadInfo::kAddress, 12, ZielDownloadInfo.bytes)) throw EndOfRun{};
        EndOnAbort();
        WriteLog(ZielDownloadInfo.Format("ZielDownloadInfo"));
        InfoFromImage(newImage_.get(), NewDownloadInfo);
        WriteLog(NewDownloadInfo.Format("NewDownloadInfo"));
        if (oldImage_) {
            InfoFromImage(oldImage_.get(), OldDownloadInfo);
            WriteLog(OldDownloadInfo.Format("OldDownloadInfo"));
        }

        // Only the exact text "1" stops the run; an empty default never does.
        if (settings_->ReadString("Compiler", "DebugAbbruch1", "") == "1") {
            WriteLog("Automatischer Debug-Abbruch vor Download!");
            Box("Automatischer Debug-Abbruch vor Download!!!!!" + Position(__LINE__), "TThreadDownload::Execute-Error",
                platform::MB_ICONHAND | platform::MB_SETFOREGROUND);
            throw EndOfRun{};
        }
        // After loading firmware, the run waits DelayAfterFirmwareDownload milliseconds (2500 by
        // default) before the next device call.
        if (firmware_ || UserMemAlles) {
            if (!FirmwareDownload()) throw EndOfRun{};
            firmwareLoaded = true;
            Delay(DelayAfterFirmwareDownload);
            EndOnAbort();
        }
        // The application is stopped before any memory is written; if that fails, the device is
        // left untouched.
        if (!protokoll_->ApplikationStop()) throw EndOfRun{};
        if (software_ || UserMemAlles) {
            // After a firmware load the old image is dropped, so the transfer gets no old image.
            if (firmwareLoaded) {
                oldImage_.reset();
                WriteLog("'OldSoftware' nicht verwenden, Firmware-Download hat Speicher gel\xF6scht!");
            }
            if (!newImage_) throw EndOfRun{};
            // The transfer takes this run's settings and its current result before it starts.
            transfer_->DelayShow = DelayShow;
            transfer_->InitValue = InitValue;
            transfer_->ProgressByAdress = ProgressByAdress;
            transfer_->bResult = bResult;
            const bool ok = transfer_->SoftwareDownload(UserMemAlles, *newImage_, oldImage_.get(),
                                                        ZielDownloadInfo.bytes, OldDownloadInfo.bytes);
            // If the download was aborted before any memory was written, the application is
            // restarted. Errors from that restart are swallowed, and the run still ends as failed.
            if (!ok && transfer_->Aborted() && !transfer_->MemoryTouched()) {
                // Aborted before any block was started: the device still holds its application,
                // which runs again; the download itself has failed.
                WriteLog("TThreadDownload::Execute(): Abbruch vor dem ersten Block, Applikation wieder starten");
                try {
                    protokoll_->ApplikationStart();
                } catch (...) {
                }
            }
            if (!ok) throw EndOfRun{};
        }
        // The download counts only when the device application runs again.
        bool started = false;
        // A throwing restart counts as not started, so bResult becomes false.
        try {
            started = protokoll_->ApplikationStart();
        } catch (...) {
        }
        if (!started) WriteLog("TThreadDownload::Execute(): ApplikationStart fehlgeschlagen");
        bResult = started;
    } catch (...) {
        // every path ends below with the result as it stands
    }
    port_->SetRts(false);
    port_->SetDtr(false);
    // Reports the final result to the progress window on every path.
    fortschritt_.Fertig(bResult);
}

} // namespace istren
