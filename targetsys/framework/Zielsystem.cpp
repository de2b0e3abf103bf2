/*
 * Front of a target system. It holds the tool client, the profile, the trace log and a memory
 * stream. Each command goes, by the selected Medium, to an EIB or RS232 implementation, and that
 * implementation and its bootloader protocol are created on first use. Medium has to be set before
 * any command, or CheckMedium throws. Progress text and abort checks go to a progress window when
 * one is given, else to the tool's dialog. JobBegin and JobEnd nest, and the dialog is dropped
 * when the outermost job begins and ends. The file also makes project ids, reads application
 * settings and extracts marked sections from a text stream.
 */
#include "targetsys/framework/Zielsystem.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/Tick.h"
#include "platform/profile/ShellFolders.h"
#include "targetsys/download/DownloadEib.h"
#include "targetsys/download/DownloadEibBcu.h"
#include "targetsys/download/DownloadRS232.h"
#include "targetsys/framework/BootloaderProtokollQuor1Eib.h"
#include "targetsys/framework/BootloaderProtokollQuor1RS232.h"
#include "targetsys/framework/EtsClientCdi.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/ZielsystemEib.h"
#include "targetsys/framework/ZielsystemRS232.h"

namespace holmar {
namespace {

// The longest slice of a wait; abort tests run at least this often.
constexpr uint32_t kDelaySliceMs = 5;

} // namespace

TZielsystem::TZielsystem(TEts2Cdi_Extended1* cdi, uint32_t ramStart, uint32_t ramSize, uint32_t eepromStart,
                         uint32_t eepromSize)
    : pEts2Cdi(nullptr),
      pCdi(cdi),
      dwRamStart(ramStart),
      dwRamSize(ramSize),
      dwEepromStart(eepromStart),
      dwEepromSize(eepromSize),
      cdiView_(std::make_unique<TEtsClientCdi>(cdi)) {
    // Init reads the client for the profile and the work path, so the pointer into the owned view
    // has to be set before Init runs.
    pEts2Cdi = cdiView_.get();
    Init();
}

TZielsystem::TZielsystem(IEtsClient* client, uint32_t ramStart, uint32_t ramSize, uint32_t eepromStart,
                         uint32_t eepromSize)
    : pEts2Cdi(client), dwRamStart(ramStart), dwRamSize(ramSize), dwEepromStart(eepromStart), dwEepromSize(eepromSize) {
    // The client may be null: Init and ReadAppData check for it before using it.
    Init();
}

void TZielsystem::Init() {
    pEibResult = new TEibResult;
    pEibLibResult = new TEibLibResult;
    pProfile = new TZielsystemProfile(pEts2Cdi);
    pStream = new platform::TMemoryStream;
    dwToWrite = dwWritten = dwAktAddr = 0;
    dwTickStart = dwTickNow = platform::GetTickCount();
    if (pEts2Cdi) pEts2Cdi->GetEtsInfoWorkPath(sWorkPath);
    const std::string logDatei = pProfile->ProfileRW("Zielsystem", "LogDatei", "Zielsystem.log");
    const bool log = pProfile->ProfileRW("Zielsystem", "Log", true);
    // Without the tool's work folder the trace goes to the temporary folder, not the root.
    std::string folder = sWorkPath.empty() ? platform::TempFolder() : sWorkPath;
    // The slash lets the file name be appended: "/w" becomes "/w/Zielsystem.log". An empty folder
    // gets no slash, which leaves a bare file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    pLog = new TZielsystemLog(folder + logDatei, log);
    bMemoryTyp = 0;
    wDevice = 0xFFFF;
    // The id comes from the current local time and is made unique within the process.
    dwProjektId = MakeProjektID();
}

// Deleting a member that was never created does nothing, so lazily built objects need no check
// here.
TZielsystem::~TZielsystem() {
    delete pDownloadEib;
    delete pDownloadRS232;
    delete pDownloadEibBcu1;
    delete pDownloadEibProperty;
    delete pStream;
    delete pEtsProgressDialog;
    delete pZielsystemRS232;
    delete pZielsystemEib;
    delete pProtokollEib;
    delete pProtokollRS232;
    delete pEibLibResult;
    delete pEibResult;
    delete pProfile;
    delete pLog;  // last: its destructor writes the closing line
}

// ---- progress and abort ----

void TZielsystem::MeterText(uint32_t line, const std::string& sText) {
    // A progress window gets the text through WM_COPYDATA, with the line number as its data word.
    // The structure takes a writable pointer, so the text is copied first, and an empty text is
    // sent as a null pointer with size zero.
    if (ProgressDialog) {
        std::vector<char> copy(sText.begin(), sText.end());
        platform::COPYDATASTRUCT cds{line, platform::DWORD(copy.size()), copy.empty() ? nullptr : copy.data()};
        platform::SendMessageA(ProgressDialog, platform::WM_COPYDATA, 0, reinterpret_cast<platform::LPARAM>(&cds));
        platform::ProcessPendingMessages();
    } else if (IEtsProgressDialog* dialog = JobDialog()) {
        if (line == 1) dialog->EtsMeterSetText1(sText);
        else dialog->EtsMeterSetText2(sText);
    }
}

void TZielsystem::MeterText1(const std::string& sText) { MeterText(1, sText); }
void TZielsystem::MeterText2(const std::string& sText) { MeterText(2, sText); }

void TZielsystem::ggfBenutzerAbbruch(const std::string& sText) {
    bool abort = false;
    if (ProgressDialog) {
        // A zero reply to the query means no abort. Pending messages are handled so the window
        // stays responsive, and the call returns.
        if (platform::SendMessageA(ProgressDialog, WM_ZIELSYSTEM_ABORTQUERY, 0, 0) == 0) {
            platform::ProcessPendingMessages();
            return;
        }
        abort = true;
    } else if (IEtsProgressDialog* dialog = JobDialog(); dialog && dialog->EtsGetAbortFlag()) {
        abort = true;
    }
    if (!abort) return;
    // The first line shows the abort text, and sText becomes the message of the exception that
    // leaves the operation.
    MeterText1(Text(TXT_ABBRUCH_DURCH_BENUTZER));
    throw EBenutzerAbbruch(sText);
}

void TZielsystem::Delay(uint32_t dwMs) {
    // Elapsed time against the wait, so a wrapping tick count neither skips nor shortens it.
    const uint32_t start = platform::GetTickCount();
    // A wait of 0 ms returns at once without an abort check. For 12 ms, the abort check runs
    // before each of the sleeps of 5, 5 and 2 ms.
    for (;;) {
        const uint32_t elapsed = platform::TicksSince(start, platform::GetTickCount());
        if (elapsed >= dwMs) return;
        ggfBenutzerAbbruch("Benutzer-Abbruch");
        platform::Sleep(std::min(kDelaySliceMs, dwMs - elapsed));
    }
}

// ---- ids and settings ----

uint32_t TZielsystem::MakeProjektID(const std::tm& t) {
    // Unsigned arithmetic wraps, so a product or shift that overflows loses its high bits rather
    // than failing. At 00:00:00, b is 1.
    const uint32_t a = uint32_t(t.tm_mday) * uint32_t(t.tm_year + 1900) * uint32_t(t.tm_mon + 1);
    const uint32_t b = uint32_t(t.tm_hour + 1) * uint32_t(t.tm_min + 1) * uint32_t(t.tm_sec + 1);
    return (a << 12) + b;
}

uint32_t TZielsystem::MakeProjektID() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    // localtime_r fills the caller's struct rather than shared static storage.
    return NextProjektID(MakeProjektID(t));
}

uint32_t TZielsystem::NextProjektID(uint32_t base, const std::function<bool(uint32_t)>& taken) {
    // The formula gives one id to many times of a day (and objects of one second share theirs):
    // every id given in this process is kept, and a later one counts on past all of them.
    static std::mutex mutex;
    static std::set<uint32_t> given;
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t id = base;
    while (id == 0 || id == 0xFFFFFFFFu || given.count(id) || (taken && taken(id))) ++id;
    given.insert(id);
    return id;
}

uint8_t TZielsystem::MakeHerstellerCodeFromFileName() {
    const std::string name = pEts2Cdi ? pEts2Cdi->GetModulName() : std::string();
    // A name shorter than three characters gives what it has. The cast keeps the low 8 bits, so
    // 300 becomes 44.
    return uint8_t(StrToInt(name.substr(0, 3)));
}

namespace {

std::string ReadAppData(IEtsClient* client, const char* key) {
    std::string value;
    // With a null client or a missing key, the value stays empty.
    if (client) client->ProfileRead("Applikationsdaten", key, "", value);
    return value;
}

} // namespace

uint16_t TZielsystem::GetApplikationsNrFromIniFile() {
    const std::string v = ReadAppData(pEts2Cdi, "AppNr");
    if (v.empty())
        ZS_THROW(Text(TXT_ZIELSYSTEM), "Kein Eintrag f\xFCr Applikationsnummer im Ini-File gefunden", "",
                 "TZielsystem::GetApplikationsNrFromIniFile");
    // The cast keeps the low 16 bits of the parsed value.
    return uint16_t(StrToInt(v));
}

uint8_t TZielsystem::GetDBVersionFromIniFile() {
    const std::string v = ReadAppData(pEts2Cdi, "DBVersion");
    if (v.empty())
        ZS_THROW(Text(TXT_ZIELSYSTEM), "Kein Eintrag f\xFCr Datenbankversion im Ini-File gefunden", "",
                 "TZielsystem::GetDBVersionFromIniFile");
    return uint8_t(StrToInt(v));
}

// ---- compiler-output sections ----

bool TZielsystem::ReadZeile(platform::TStream* pStream, std::string& sZeile) {
    sZeile.clear();
    uint8_t b;
    while (pStream->ReadByte(b)) {
        if (b == '\n') return true;
        if (b != '\r') sZeile += char(b);
    }
    return !sZeile.empty();
}

void TZielsystem::GetMarkenInhalt(platform::TStream* stream, std::vector<std::string>* pList, const std::string& sMarke) {
    pLog->Write("*** TZielsystem::GetMarkenInhalt");
    {
        TLogIndent indent(pLog);
        pLog->Write("\"" + sMarke + "\"");
    }
    pList->clear();
    stream->SetPosition(0);
    const std::string start = "<" + sMarke + ">", end = "</" + sMarke + ">";
    std::string line;
    for (;;) {
        // Reaching the end of the stream before the exact start line throws. Lines are compared
        // whole, so leading or trailing spaces prevent a match.
        if (!ReadZeile(stream, line))
            ZS_THROW(Text(TXT_ZIELSYSTEM), start + " not found!", "", "TZielsystem::GetMarkenInhalt");
        if (line == start) break;
    }
    while (ReadZeile(stream, line) && line != end) pList->push_back(line);
}

// ---- medium dispatch ----

void TZielsystem::MakeEtsProgressDialog() {
    // Made at most once while kept. Its first line names the target system.
    if (pEtsProgressDialog) return;
    // Ownership moves to the raw pointer, which is freed by the destructor, JobBegin or JobEnd.
    pEtsProgressDialog = CreateEtsProgressDialog(pEts2Cdi, WndSupport).release();
    pEtsProgressDialog->EtsMeterSetText1(Text(TXT_ZIELSYSTEM));
}

IEtsProgressDialog* TZielsystem::JobDialog() {
    // The dialog is created here only while a job runs and the medium is EIB. Otherwise the
    // pointer may stay null.
    if (!pEtsProgressDialog && nJobs_ > 0 && Medium == medEib) MakeEtsProgressDialog();
    return pEtsProgressDialog;
}

// Only the outermost JobBegin and JobEnd of a nested pair drop the dialog; inner calls only count.
void TZielsystem::JobBegin() {
    // The outermost job starts without the dialog of anything before it: its abort flag, once
    // set, is never reset.
    if (nJobs_++ > 0) return;
    delete pEtsProgressDialog;
    pEtsProgressDialog = nullptr;
}

void TZielsystem::JobEnd() {
    // An end without a matching begin finds the count at zero and is ignored.
    if (nJobs_ == 0 || --nJobs_ > 0) return;
    // The dialog leaves the screen with its job; a press still on its way goes with it.
    delete pEtsProgressDialog;
    pEtsProgressDialog = nullptr;
}

void TZielsystem::ggfInitEIB() {
    // Unlike JobDialog, this creates the dialog even outside a job.
    MakeEtsProgressDialog();
    if (!pProtokollEib) pProtokollEib = new TBootloaderProtokollQuor1Eib(this);
    if (!pZielsystemEib) pZielsystemEib = new TZielsystemEib(this);
}

void TZielsystem::ggfInitRS232() {
    // The protocol takes ClientBufferSize as it stands at its first creation.
    if (!pProtokollRS232) pProtokollRS232 = new TBootloaderProtokollQuor1RS232(this, ClientBufferSize);
    if (!pZielsystemRS232) pZielsystemRS232 = new TZielsystemRS232(this);
}

void TZielsystem::CheckClientBufferSize(const std::string& func) {
    // The check applies to RS232 only; any other medium passes at once.
    if (Medium != medRS232) return;
    ggfInitRS232();
    const uint32_t n = pProtokollRS232->BufferSize();
    if (n >= TBootloaderProtokollQuor1RS232::kMinBufferSize) return;
    std::string detail = Format("ClientBufferSize = %u < %u", n, TBootloaderProtokollQuor1RS232::kMinBufferSize);
    // The protocol keeps the size it was made with; a later setting does not reach it.
    if (ClientBufferSize != n)
        detail += Format("\nSetClientBufferSize(%u) erst nach dem ersten RS232-Befehl", ClientBufferSize);
    ZS_THROW(Text(TXT_RS232_ZIELSYSTEM),
             "Die Puffergr\xF6\xDF" "e des Ger\xE4ts ist f\xFCr den Download zu klein!", detail, func);
}

void TZielsystem::CheckMedium(const char* func) {
    // An undefined medium and an unknown medium give different messages.
    if (Medium == medUndefined) ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_MEDIUM_NICHT_DEFINIERT), "", func);
    if (Medium != medEib && Medium != medRS232) ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_MEDIUM_NICHT_BEKANNT), "", func);
}

// A command first checks the medium, then creates the implementation if needed and forwards to it.
// Every medium that passes CheckMedium but is not EIB is RS232. Returning a void call's result is
// valid C++, so void commands use the macro too.
#define DISPATCH(name, eibCall, rs232Call)      \
    CheckMedium("TZielsystem::" #name);          \
    if (Medium == medEib) {                      \
        ggfInitEIB();                            \
        return pZielsystemEib->eibCall;          \
    }                                            \
    ggfInitRS232();                              \
    return pZielsystemRS232->rs232Call;

bool TZielsystem::ProgPhysAddress() {
    // With bit 0 of Mode clear, nothing is sent and the step reports success.
    if (!(Mode & 1)) return true;
    DISPATCH(ProgPhysAddress, ProgPhysAddress(), ProgPhysAddress())
}
bool TZielsystem::ProgApplication() {
    // With bit 1 of Mode clear, the application step is skipped and reports success.
    if (!(Mode & 2)) return true;
    DISPATCH(ProgApplication, ProgApplication(), ProgApplication())
}
void TZielsystem::Connect() {
    CheckMedium("TZielsystem::Connect");
    if (Medium == medEib) {
        ggfInitEIB();
        pZielsystemEib->Connect();
        return;
    }
    ggfInitRS232();
    pZielsystemRS232->Connect();
}
void TZielsystem::Disconnect() { DISPATCH(Disconnect, Disconnect(), Disconnect()) }
void TZielsystem::SystemInfo(const std::string& s) { DISPATCH(SystemInfo, SystemInfo(s), SystemInfo(s)) }
void TZielsystem::ApplicationStop(const std::string& s) { DISPATCH(ApplicationStop, ApplicationStop(s), ApplicationStop(s)) }
void TZielsystem::ApplicationStart(const std::string& s) {
    DISPATCH(ApplicationStart, ApplicationStart(s), ApplicationStart(s))
}
void TZielsystem::WatchdogRetrigger(uint8_t t, const std::string& s) {
    DISPATCH(WatchdogRetrigger, WatchdogRetrigger(t, s), WatchdogRetrigger(t, s))
}
void TZielsystem::ChecksummeGet(uint16_t* pw, uint32_t a, uint32_t n, const std::string& s) {
    DISPATCH(ChecksummeGet, ChecksummeGet(pw, a, n, s), ChecksummeGet(pw, a, n, s))
}
void TZielsystem::DownloadStart(uint32_t a, uint32_t n, TEnumDownloadInit e, uint8_t b, const std::string& s) {
    DISPATCH(DownloadStart, DownloadStart(a, n, e, b, s), DownloadStart(a, n, e, b, s))
}
void TZielsystem::DownloadStop(const std::string& s) { DISPATCH(DownloadStop, DownloadStop(s), DownloadStop(s)) }
void TZielsystem::DataRead(uint8_t* p, uint32_t a, uint32_t n, const std::string& s) {
    DISPATCH(DataRead, DataRead(p, a, n, s), DataRead(p, a, n, s))
}
void TZielsystem::DataWrite(uint8_t* p, uint32_t a, uint32_t n, const std::string& s) {
    DISPATCH(DataWrite, DataWrite(p, a, n, s), DataWrite(p, a, n, s))
}
void TZielsystem::SelectDevice(uint16_t d, const std::string& s) { DISPATCH(SelectDevice, SelectDevice(d, s), SelectDevice(d, s)) }
void TZielsystem::SelectMemory(TEnumMemoryTyp m, const std::string& s) {
    DISPATCH(SelectMemory, SelectMemory(m, s), SelectMemory(m, s))
}
void TZielsystem::Restart(const std::string& s) { DISPATCH(Restart, Restart(s), Restart(s)) }
void TZielsystem::ProjectIdRead(const std::string& s) { DISPATCH(ProjectIdRead, ProjectIdRead(s), ProjectIdRead(s)) }
void TZielsystem::ProjectIdWrite(uint32_t id, const std::string& s) {
    DISPATCH(ProjectIdWrite, ProjectIdWrite(id, s), ProjectIdWrite(id, s))
}

// For RS232, the RS232 objects are still created before the throw, so they exist afterwards.
uint8_t TZielsystem::RunStateGet(const std::string& s) {
    CheckMedium("TZielsystem::RunStateGet");
    if (Medium == medEib) {
        ggfInitEIB();
        return pZielsystemEib->RunStateGet(s);
    }
    ggfInitRS232();
    ZS_THROW(Text(TXT_ZIELSYSTEM), "Run-States f\xFCr RS232 nicht implementiert", "", "TZielsystem::RunStateGet");
}

// The same as RunStateGet: RS232 creates its objects, then throws.
bool TZielsystem::RunStateSet(uint8_t r, uint8_t e, const std::string& s) {
    CheckMedium("TZielsystem::RunStateSet");
    if (Medium == medEib) {
        ggfInitEIB();
        return pZielsystemEib->RunStateSet(r, e, s);
    }
    ggfInitRS232();
    ZS_THROW(Text(TXT_ZIELSYSTEM), "Run-States f\xFCr RS232 nicht implementiert", "", "TZielsystem::RunStateSet");
}

#undef DISPATCH

} // namespace holmar
