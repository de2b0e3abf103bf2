#pragma once
// Esmund: the client of the engineering tool's window-message interface. The tool finds the
// client's status window through a discovery message named after the module; from then on the
// two exchange a few fixed messages and copy-data blocks identified by 16-bit function codes.
// Every request sends its block, waits for the tool's acknowledgement and, mostly, for a reply
// block of the same code; the waits keep the calling thread's messages moving.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "etsclient/Ets2CdiCodes.h"
#include "platform/bus/MessageBus.h"

namespace esmund {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// One copy-data block: its code, its length and a copy of its bytes.
class TEts2CdiCds {
public:
    // Copies count bytes, or fills count zero bytes when bytes is null.
    TEts2CdiCds(const void* bytes, std::uint32_t count, std::uint32_t code);
    // Copies a received block.
    explicit TEts2CdiCds(const platform::COPYDATASTRUCT& cds);

    std::uint32_t dwData() const { return dwData_; }
    std::uint32_t GetcbData() const { return static_cast<std::uint32_t>(bytes_.size()); }
    // The bytes; null when the block is empty.
    const std::uint8_t* GetlpData() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // The block in the shape WM_COPYDATA carries; valid while the holder lives unchanged.
    platform::COPYDATASTRUCT AsCopyData() const;

private:
    std::uint32_t dwData_;
    std::vector<std::uint8_t> bytes_;
};

// The message numbers of the protocol.
class TEts2CdiWmUser {
public:
    static constexpr UINT WM_USER_SV_ACK = 11025;
    static constexpr UINT WM_USER_SV_STOP = 11026;
    static constexpr UINT WM_USER_SV_ASKALIVE = 11027;
    static constexpr UINT WM_USER_CL_RETURN = 12025;
    static constexpr UINT WM_USER_CL_STOP = 12027;

    // Registers "WM_USER_FIND_" + the module name.
    explicit TEts2CdiWmUser(const std::string& modulName);

    const std::string& FindName() const { return findName_; }
    UINT FindMessage() const { return findMessage_; }
    // The log name of one of the six messages; empty for another number.
    std::string Name(UINT msg) const;
    bool IsMember(UINT msg) const;

private:
    std::string modulName_;
    std::string findName_;
    UINT findMessage_;
};

// The 32-bit answer of the discovery handshake to the tool's discovery value.
std::uint32_t Ets2CdiHandshakeAnswer(std::uint32_t discoveryValue);

// The record of the tool information request.
struct tagETSINFO {
    std::uint32_t dwInfo0 = 0;
    std::string sInfo1;  // the tool's work folder
    std::string sInfo2;
    std::string sInfo3;  // the folder of the module settings files
    std::uint32_t dwInfo4 = 0;
    std::uint32_t dwInfo5 = 0;
    std::array<std::uint8_t, 52> abInfo6{};
};

// The 12-byte programming record that the host fills and the client passes on unchanged.
struct tagEIB_BASE_PROGRAMMING {
    std::array<std::uint8_t, 12> bytes{};
};

// One segment of a download image, chained into a list. The 26-byte record the tool receives
// carries next/data/mask as 32-bit references; here they are the low 32 bits of the pointers.
struct EIB_DOWNLOAD_IMAGE_SEGMENT {
    EIB_DOWNLOAD_IMAGE_SEGMENT* next = nullptr;
    std::array<std::uint8_t, 6> reserved{};
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    const std::uint8_t* data = nullptr;  // last - first + 1 bytes
    const std::uint8_t* mask = nullptr;  // one per data byte
};
using _EIB_DOWNLOAD_IMAGE_SEGMENT = EIB_DOWNLOAD_IMAGE_SEGMENT;

// Step codes of a download procedure that the client looks at.
inline constexpr std::uint8_t ADM1_Connect = 14;
inline constexpr std::uint8_t ADM1_End = 255;
inline constexpr std::size_t kProcedureEntrySize = 16;

// A record of the tool's project database. Its first field holds its size; the client reads
// no other field and copies the record whole.
template <std::size_t Size>
struct DalRecord {
    static constexpr std::size_t kSize = Size;
    std::int16_t snMaxBytes = static_cast<std::int16_t>(Size);
    std::array<std::uint8_t, Size - 2> abData{};
};
struct DAL_DEVICE : DalRecord<2436> {};
struct DAL_DEVICE_OBJECT : DalRecord<2138> {};
struct DAL_DEVICE_PARAM : DalRecord<1032> {};
struct DAL_DEVICE_PROG : DalRecord<3224> {};
struct DAL_COMM_OBJECT : DalRecord<400> {};
struct DAL_PARAMETER : DalRecord<1524> {};
struct DAL_SUB_TO_OBJECT : DalRecord<18> {};
struct DAL_LINE : DalRecord<394> {};
struct DAL_AREA : DalRecord<386> {};
struct DAL_MAINGROUP : DalRecord<384> {};
struct DAL_MIDDLEGROUP : DalRecord<382> {};
struct DAL_SUBGROUP : DalRecord<384> {};
struct DAL_PROJECT : DalRecord<840> {};
struct DAL_PROGRAM_DESCRIPTION : DalRecord<1016> {};
static_assert(sizeof(DAL_DEVICE) == 2436);
static_assert(sizeof(DAL_DEVICE_OBJECT) == 2138);
static_assert(sizeof(DAL_DEVICE_PARAM) == 1032);
static_assert(sizeof(DAL_DEVICE_PROG) == 3224);
static_assert(sizeof(DAL_COMM_OBJECT) == 400);
static_assert(sizeof(DAL_PARAMETER) == 1524);
static_assert(sizeof(DAL_SUB_TO_OBJECT) == 18);
static_assert(sizeof(DAL_LINE) == 394);
static_assert(sizeof(DAL_AREA) == 386);
static_assert(sizeof(DAL_MAINGROUP) == 384);
static_assert(sizeof(DAL_MIDDLEGROUP) == 382);
static_assert(sizeof(DAL_SUBGROUP) == 384);
static_assert(sizeof(DAL_PROJECT) == 840);
static_assert(sizeof(DAL_PROGRAM_DESCRIPTION) == 1016);

// The fields of a project-change request block: the object id, five parameter slots (16-bit
// values in their low half) and text 1.
struct TEts2CdiCoRequest {
    std::uint32_t id = 0;
    std::array<std::uint32_t, 5> params{};
    bool textArea = false;       // the request carries the six texts and their area
    const char* text = nullptr;  // text 1; null: absent
};
// The block of such a request, little-endian: 48 bytes of head, then with a text area the
// text with its zero byte and one zero byte for each further text slot.
std::vector<std::uint8_t> EncodeCoRequest(const TEts2CdiCoRequest& r);

class TEts2Cdi;
class TEts2Cdi_Extended1;
class TEts2CdiThread;
class TFormEts2Cdi;

// A log line or a box that a worker hands the window thread.
struct TEts2CdiWorkerItem {
    bool box = false;
    std::string text;
    std::string caption;
    unsigned style = 0;
    int result = 0;     // the box's answer
    bool done = false;  // handled by the window thread
};

// What the request frame shares between the window thread and the requesting threads. It is
// kept apart from the client: the waits on the window thread hold it, so that a wait whose
// handlers deleted the client meanwhile still finds it when it resumes, and ends.
struct TEts2CdiFrame {
    mutable std::mutex mutex;
    std::uint16_t ackWord = 0;
    std::uint16_t replyWord = 0;
    std::uint16_t awaited = 0;        // code of the request under way, 0 = none
    std::set<std::uint16_t> ended;    // codes of the requests that ended, answered or given up
    std::shared_ptr<const TEts2CdiCds> cdsRx;
    std::shared_ptr<const TEts2CdiCds> cdsTx;
    platform::DWORD waiter = 0;       // thread of the request under way

    // One request at a time: the others wait their turn in the order they came, for as long as
    // the one under way may run. Tickets count up, so a thread's older ticket is one deeper in its
    // stack.
    struct Turn {
        std::uint64_t ticket;
        platform::DWORD thread;
        std::uint32_t arrived;  // ticks
    };
    bool active = false;
    platform::DWORD activeThread = 0;
    std::uint64_t activeTicket = 0;
    std::uint16_t activeCode = 0;
    // The request under way ends, by its own time-outs, within activeSpan ms from activeSince
    // (ticks outside the time a box is open); brought up to date as it goes from one wait to the next.
    std::uint32_t activeSince = 0;
    std::uint32_t activeSpan = 0;
    std::uint32_t freeSince = 0;  // ticks at which the last request under way ended
    // The threads whose requests could not wait for the one under way and were shown why, once.
    std::vector<platform::DWORD> gaveUpTold;
    std::deque<Turn> queue;
    std::uint64_t nextTicket = 0;
    // The waits of the window thread for a command's worker to end, innermost last: the worker
    // (its serial, 0 until known) and the first ticket handed out during the wait. A request of
    // the window thread with a lower ticket cannot go on before that worker has ended.
    struct WorkerWait {
        std::uint64_t worker;
        std::uint64_t floor;
    };
    std::vector<WorkerWait> workerWaits;
    // Wakes the threads whose requests wait (for their turn or an answer), but the caller's;
    // called under the lock.
    void WakeWaitingLocked() const;

    // Log lines and boxes of the workers, served by the window thread on a wake-up message.
    std::deque<std::shared_ptr<TEts2CdiWorkerItem>> items;
    std::condition_variable served;  // an item was handled

    platform::DWORD windowThread = 0;
    std::atomic<bool> closing{false};  // the client shuts down
    std::atomic<bool> gone{false};     // the client was deleted
    // Waits (and dispatches) running on the window thread; window thread only. While one runs,
    // the deleted client's form is kept here, and the outermost one destroys it.
    int windowWaits = 0;
    std::unique_ptr<TFormEts2Cdi> deferredForm;
};

// Counts a wait (or dispatch) of the window thread for as long as it runs and holds the frame;
// the outermost one destroys the form of a client deleted meanwhile. On another thread it only
// holds the frame.
class TEts2CdiWindowWait {
public:
    explicit TEts2CdiWindowWait(std::shared_ptr<TEts2CdiFrame> frame);
    ~TEts2CdiWindowWait();
    TEts2CdiWindowWait(const TEts2CdiWindowWait&) = delete;
    TEts2CdiWindowWait& operator=(const TEts2CdiWindowWait&) = delete;

private:
    std::shared_ptr<TEts2CdiFrame> frame_;
    bool counted_;
};

// The status form: the client's window on the bus and its display. Its procedure runs on the
// thread that created the client.
class TFormEts2Cdi {
public:
    TFormEts2Cdi(TEts2Cdi* client, void* owner, std::weak_ptr<TEts2CdiFrame> frame);
    ~TFormEts2Cdi();
    TFormEts2Cdi(const TFormEts2Cdi&) = delete;
    TFormEts2Cdi& operator=(const TFormEts2Cdi&) = delete;

    HWND Handle() const { return hwnd_; }
    void Show() { visible_ = true; }
    void Close() { visible_ = false; }
    bool Visible() const { return visible_; }
    // Minimises the form.
    void ButtonOkClick() { minimised_ = true; }
    bool Minimised() const { return minimised_; }
    // The timer's handler: brings the panels up to date (counted on the tick source, one a second).
    void UpdateAnzeige();
    int RunTime() const;
    void StopTimer() { timerRunning_ = false; }

    std::string Caption;
    std::string PanelRuntime, PanelModul, PanelServer, PanelClient;
    bool ready = false;
    std::atomic<bool> closing{false};
    TEts2Cdi_Extended1* extended = nullptr;

    // The worker thread of each command kind; touched by the window thread only.
    static constexpr std::size_t kThreadKinds = 19;
    std::array<std::unique_ptr<TEts2CdiThread>, kThreadKinds> threads;
    // Asks every worker to stop, waits for each (keeping the window's messages moving) and
    // deletes it. Window thread only.
    void StopThreads();

private:
    LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    TEts2Cdi* client_;
    void* owner_;
    HWND hwnd_ = 0;
    std::uint32_t created_;
    bool timerRunning_ = true;
    bool visible_ = false;
    bool minimised_ = false;
};

// The one status form of the process (the latest client's).
extern std::atomic<TFormEts2Cdi*> FormEts2Cdi;

class TEts2Cdi {
public:
    // Handler of an event of the window thread: bAnswer and nResult are passed false and 0 and
    // ignored afterwards; nRunTime is the status form's run-time counter (s).
    using EventHandler = std::function<void(bool& bAnswer, int& nResult, int nRunTime)>;
    using LogHandler = std::function<void(bool& bAnswer, int& nResult, int nRunTime, const std::string& line)>;

    TEts2Cdi(void* Owner, const std::string& ModulName, bool Show);
    virtual ~TEts2Cdi();
    TEts2Cdi(const TEts2Cdi&) = delete;
    TEts2Cdi& operator=(const TEts2Cdi&) = delete;

    // Handlers of the tool's commands, called on the command's worker thread with bAnswer
    // (true), nResult (0) and nRunTime first. A handler that clears bAnswer answers later itself
    // with ReturnToEts.
    using DeviceIdHandler = std::function<void(bool&, int&, int, std::uint32_t dwValue0)>;
    using CreateDeviceHandler = std::function<void(bool&, int&, int, std::uint32_t dwValue12, std::uint32_t dwValue0,
                                                   const std::string& text)>;
    using ExportDeviceHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                   std::vector<std::string>& files)>;
    using DeviceHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId)>;
    using EditDeviceHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                 const std::string& text)>;
    using LinkGroupHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                std::uint16_t wValue6, std::uint32_t dwValue8)>;
    using CheckDeviceHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                  std::uint16_t wValue6, std::uint16_t wValue8, std::uint16_t wValue10)>;
    using DoDownload2Handler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                  std::uint16_t wNewPhysAddr, std::uint16_t wOldPhysAddr,
                                                  tagEIB_BASE_PROGRAMMING prog, std::uint16_t wMode)>;
    using SwitchLedHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                std::uint16_t wValue6, std::uint16_t wValue8, std::uint16_t wValue10,
                                                std::uint16_t wValue12, std::uint16_t wValue14)>;
    using CopyDeviceHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                 std::uint32_t dwValue6, bool flag)>;
    using DoReconstructHandler = std::function<void(bool&, int&, int, std::uint32_t hWnd, std::int32_t lDeviceId,
                                                    std::uint32_t dwValue8, std::uint32_t dwValue16,
                                                    const std::string& text)>;

    // Handler slots, filled by the host before the tool gives its commands.
    LogHandler OnLog;
    EventHandler OnAskAlive;
    EventHandler OnAck;
    EventHandler OnFind;
    EventHandler OnStop;
    DeviceIdHandler OnDeviceId1201;
    CreateDeviceHandler OnCreateDevice;
    DeviceIdHandler OnDeviceId1101;
    DoDownload2Handler OnDoDownload2;
    LinkGroupHandler OnLinkGroup1300;
    LinkGroupHandler OnLinkGroup1301;
    EditDeviceHandler OnEditDevice;
    DeviceHandler OnEditObject;
    DeviceHandler OnImportDevice;
    ExportDeviceHandler OnExportDevice;
    CopyDeviceHandler OnCopyDevice;
    CheckDeviceHandler OnCheckDevice;
    DeviceHandler OnCheckTableSizes;
    CheckDeviceHandler OnDoUnload;
    CheckDeviceHandler OnDoReset;
    CheckDeviceHandler OnShowDeviceInfo;
    CheckDeviceHandler OnShowDeviceMemory;
    SwitchLedHandler OnSwitchLED;
    EventHandler OnReserved;  // never called
    DeviceHandler OnDoPrint;

    // True once the client shuts down: handlers still running may read it and end early.
    bool StopRequested() const;

    bool Betriebsbereit() const;
    int GetRunTime() const;
    std::string GetModulName() const { return modulName_; }
    HWND GethWndServer() const { return hWndServer_.load(); }
    HWND GethWndClient() const { return hWndClient_.load(); }
    // Answers a command whose handler left it open: posts WM_USER_CL_RETURN with nResult to the
    // tool and forgets the tool's window until its next message. Always true.
    bool ReturnToEts(int nResult);
    // The local time as " h:mm:ss.hh", the stamp of the log lines.
    static std::string MakeTimeString();
    const TEts2CdiWmUser& WmUser() const { return *wmUser_; }
    TFormEts2Cdi* Form() const { return form_.get(); }

    // The request frame.
    bool CdsSenden();
    bool WaitSvAck(std::uint16_t wFKT, std::uint32_t dwTimeOut);
    bool WaitSvCopyData(std::uint16_t wFKT, std::uint32_t dwTimeOut);
    std::uint16_t GotSvAck() const;
    void GotSvAckSet(std::uint16_t w);
    std::uint16_t GotSvCopyData() const;
    void GotSvCopyDataSet(std::uint16_t w);
    // A copy of the last received block, null when none is kept.
    std::shared_ptr<const TEts2CdiCds> CdsRx() const;
    // A copy of the last request block sent, null before the first.
    std::shared_ptr<const TEts2CdiCds> CdsTx() const;
    // How many requests wait for their turn behind the one under way.
    std::size_t RequestsWaitingForTurn() const;

    // Bus and memory access; the tool's result, kEibFailed (-100) when the client failed.
    int EibExecuteProcedure(HWND hWnd, std::uint16_t wPa, int bLocal, const std::uint8_t* pProc,
                            const EIB_DOWNLOAD_IMAGE_SEGMENT* pImage);
    int EibDbDoDownload2(HWND hWnd, std::int32_t lDeviceId, std::uint16_t wNewPhysAddr, std::uint16_t wOldPhysAddr,
                         const tagEIB_BASE_PROGRAMMING* pProg, std::uint16_t wMode);
    int EibGetRomMask(std::uint16_t* pMask);
    int EibSetAddress(std::uint16_t wMode, std::uint16_t wPa);
    int EibStartComm();
    int EibStopComm();
    int EibResetEibBcu(std::uint16_t wPa);
    int EibWriteMem(std::uint16_t wAddr, const std::uint8_t* pData, std::uint16_t wMemStart, std::uint16_t wMemEnd);
    int EibReadMem(std::uint16_t wAddr, std::uint8_t* pData, std::uint16_t wMemStart, std::uint16_t wMemEnd);
    int EibWriteMemBlock(const std::uint8_t* pImage, std::uint16_t wBase, std::uint16_t wMemStart,
                         std::uint16_t wMemEnd, const std::uint8_t* pMask);
    int EibReadMemBlock(std::uint8_t* pImage, std::uint16_t wBase, std::uint16_t wMemStart, std::uint16_t wMemEnd);
    int EibWriteUserMemBlock(const std::uint8_t* pDaten, std::uint32_t BufStart, std::uint32_t MemStart,
                             std::uint32_t MemEnde, const std::uint8_t* pPatch);
    int EibReadUserMemBlock(std::uint8_t* pDaten, std::uint32_t BufStart, std::uint32_t MemStart,
                            std::uint32_t MemEnde);

    // Tool information, blob transfer and the module settings file.
    bool GetEtsInfo(tagETSINFO& Info);
    bool BlobWrite(const std::uint8_t* pData, std::uint32_t cbData, std::int32_t lDeviceId);
    // Hands back a copy of the stored bytes (empty for none).
    bool BlobRead(std::vector<std::uint8_t>& data, std::int32_t lDeviceId);
    bool ProfileRead(const std::string& Section, const std::string& Key, const std::string& Default,
                     std::string& Value);
    bool ProfileWrite(const std::string& Section, const std::string& Key, const std::string& Value);
    // The settings file of a module: the folder text immediately followed by the name and ".ini".
    static std::string ModuleSettingsFile(const std::string& folder, const std::string& modulName);

    // Project database reads: the tool's result, kEibFailed (-100) when the read failed (the
    // record is then left as it was). The int goes out as its low 16 bits.
    int DalGetDeviceData(int nValue, std::int32_t l1, std::int32_t l2, std::int32_t l3, std::int32_t l4,
                         std::int32_t l5, DAL_DEVICE* pRecord);
    int DalGetDeviceObjectData(int nValue, std::int32_t l1, std::int32_t l2, DAL_DEVICE_OBJECT* pRecord);
    int DalGetDeviceParamData(int nValue, std::int32_t l1, std::int32_t l2, DAL_DEVICE_PARAM* pRecord);
    int DalGetDeviceProgData(int nValue, std::int32_t l1, DAL_DEVICE_PROG* pRecord);
    int DalGetCommunicationObjectData(int nValue, std::int32_t l1, std::int32_t l2, std::int32_t l3,
                                      DAL_COMM_OBJECT* pRecord);
    int DalGetParameterData(int nValue, std::int32_t l1, std::int32_t l2, std::int32_t l3, DAL_PARAMETER* pRecord);
    int DalGetSubgroupToObjectData(int nValue, std::int32_t l1, std::int32_t l2, std::int32_t l3,
                                   DAL_SUB_TO_OBJECT* pRecord);
    int DalGetLineData(int nValue, std::int32_t l1, std::int32_t l2, DAL_LINE* pRecord);
    int DalGetAreaData(int nValue, std::int32_t l1, std::int32_t l2, DAL_AREA* pRecord);
    int DalGetMaingroupData(int nValue, std::int32_t l1, std::int32_t l2, DAL_MAINGROUP* pRecord);
    int DalGetMiddlegroupData(int nValue, std::int32_t l1, std::int32_t l2, DAL_MIDDLEGROUP* pRecord);
    int DalGetSubgroupData(int nValue, std::int32_t l1, std::int32_t l2, DAL_SUBGROUP* pRecord);
    int DalGetProjectData(int nValue, std::int32_t l1, DAL_PROJECT* pRecord);
    int DalGetProgramDescriptionData(int nValue, std::int32_t l1, std::int32_t l2, DAL_PROGRAM_DESCRIPTION* pRecord);

    // Project changes: the tool's result, kCoFailed (-1) when the request failed (false for the
    // unlink). Texts are sent byte for byte up to their zero byte.
    int CoSetDeviceParameterValueLong(std::int32_t l1, std::int32_t l2, bool b3, bool b4);
    int CoLinkObjectToSubGroup(std::int32_t l1, std::int32_t l2, std::int16_t s3, bool b4, bool b5, bool b6);
    bool CoUnlinkObjectFromSubGroup(std::int32_t l1, std::int32_t l2, bool b3);
    int CoCreateGroupAddress(std::int32_t l1, std::int16_t s2, std::int16_t s3, std::int16_t s4, std::string s5,
                             bool b6, bool b7);
    int CoSetDeviceParameterValueString(std::int32_t l1, std::string s2, bool b3, bool b4);

    // The tool's progress meter. The handle goes out as its low 16 bits; a null text is sent as
    // absent. Only the opening waits for a reply (0 on failure); SetText2 shows its failures.
    unsigned CoMeterDlgOpen(void* hHandle, std::uint32_t nNumber);
    void CoMeterDlgClose(void* hHandle);
    void CoMeterSetPosition(void* hHandle, std::uint16_t wPosition);
    void CoMeterSetCaption(void* hHandle, const char* pText);
    void CoMeterSetText(void* hHandle, const char* pText);
    void CoMeterSetText1(void* hHandle, const char* pText);
    void CoMeterSetText2(void* hHandle, const char* pText);

    // Field updates of the project database: the tool's result, kCoFailed (-1) on failure.
    // Numbers go out as their low 16 bits, flags as 1 or 0, a null text as absent.
    int SqlSetCommObjectFunction(std::int32_t lId, const char* pText);
    int SqlSetCommObjectName(std::int32_t lId, const char* pText);
    int SqlSetCommObjectNumber(std::int32_t lId, std::int32_t nNumber);
    int SqlSetDeviceObjectCommFlag(std::int32_t lId, bool bFlag);
    int SqlSetDeviceObjectNumber(std::int32_t lId, std::int32_t nNumber);
    int SqlSetDeviceObjectReadFlag(std::int32_t lId, bool bFlag);
    int SqlSetDeviceObjectTransFlag(std::int32_t lId, bool bFlag);
    int SqlSetDeviceObjectType(std::int32_t lId, std::int32_t nNumber);
    int SqlSetDeviceObjectUpdateFlag(std::int32_t lId, bool bFlag);
    int SqlSetDeviceObjectVisible(std::int32_t lId, bool bFlag);
    int SqlSetDeviceObjectWriteFlag(std::int32_t lId, bool bFlag);
    int SqlSetMainGroupName(std::int32_t lId, const char* pText);
    int SqlSetMiddleGroupName(std::int32_t lId, const char* pText);
    int SqlSetSubGroupName(std::int32_t lId, const char* pText);
    int SqlSetSubGroupToObjectSendFlag(std::int32_t lId, bool bFlag);

protected:
    // One exchange: sends code with block, waits for acknowledgement and (when replyTimeout is not
    // 0) the reply. Empty on failure, with the failure text in failure (when not null).
    struct Exchange {
        bool ok = false;
        bool gone = false;  // the client was deleted during the exchange: touch nothing of it
        bool told = false;  // the user was shown why it failed: the family shows nothing more
        std::string failure;  // kClientGone when gone
        std::shared_ptr<const TEts2CdiCds> reply;
    };
    Exchange Run(std::uint16_t code, std::vector<std::uint8_t> block, std::uint32_t replyTimeout);
    static constexpr const char* kClientGone = "client gone";
    // The stop exchange with the tool and the end of the workers; once, at destruction.
    void ShutDown();
    // The error box of the client: caption "Esmund-Error", condition, source file and line. A
    // worker's box is shown by the window thread.
    void ErrorBox(const std::string& condition, const char* file, int line);
    // A message box, shown by the window thread also when a worker asks for it; its answer.
    int BoxFromAnyThread(const std::string& text, const std::string& caption, unsigned style);
    // The database read of one record kind (Ets2CdiDal.cpp).
    int DalRead(std::uint16_t code, int nValue, std::initializer_list<std::int32_t> longs, void* record,
                std::size_t size);
    // One request of the project-change block family (Ets2CdiCo.cpp); the result as the code's
    // reply rule reads it.
    using CoRequest = TEts2CdiCoRequest;
    int RunCo(std::uint16_t code, const CoRequest& request, std::string* failure = nullptr);
    // One field update: the value as its code's kind places it (a number, a flag or the text).
    int SqlSet(std::uint16_t code, std::int32_t lId, std::int32_t value, const char* text);

private:
    friend class TFormEts2Cdi;
    friend class TEts2CdiThread;
    // Starts the worker of a tool command (window thread); false for a block of the wrong length.
    bool StartCommand(std::uint16_t code, const std::vector<std::uint8_t>& bytes);
    // A log line from a worker: carried to the window thread.
    void LogFromAnyThread(const std::string& line);
    // Sends the tool the end of a command (WM_USER_CL_RETURN) or the export reply.
    void SendReturn(int nResult);
    void SendExportReply(const std::vector<std::uint8_t>& block);
    // Handling of the tool's messages by the status form (window thread).
    LRESULT OnToolMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, const platform::COPYDATASTRUCT* cds);
    void Log(const std::string& line);
    void CallEvent(const EventHandler& handler);
    void WakeWaiter();
    // Polls one of the two words until it is set or the time is up; clears it in every case.
    enum class WaitResult { Got, Wrong, TimedOut, NotReady, Gone };
    WaitResult WaitWord(bool ack, std::uint16_t wFKT, std::uint32_t dwTimeOut);
    // The error box of a failed acknowledgement wait, if it has one.
    void AckWaitBox(WaitResult result);
    // The part of Run that holds the turn, which it gives up before it returns; a failed
    // acknowledgement wait leaves its result in ackFailure for its box.
    void InTurn(Exchange& ex, std::uint16_t code, std::vector<std::uint8_t> block, std::uint32_t replyTimeout,
                WaitResult& ackFailure);
    // Hands the window thread the queued log lines and boxes of the workers (window thread).
    void ServeWorkers();
    // A worker's item: queued, then the window thread is woken to serve it; false when it was
    // not served (no window, or the form no longer handles messages).
    bool ThroughWindow(const std::shared_ptr<TEts2CdiWorkerItem>& item);
    // True when wParam names the tool window found by the discovery.
    bool FromTool(WPARAM wParam) const;

    void* owner_;
    std::string modulName_;
    std::unique_ptr<TEts2CdiWmUser> wmUser_;
    std::shared_ptr<TEts2CdiFrame> frame_;
    std::unique_ptr<TFormEts2Cdi> form_;
    std::atomic<HWND> hWndServer_{0};
    std::atomic<HWND> hWndClient_{0};
    std::atomic<HWND> toolWindow_{0};  // the window that answered the discovery
};

class TEts2Cdi_Extended1 : public TEts2Cdi {
public:
    TEts2Cdi_Extended1(void* Owner, const std::string& ModulName, bool Show);
    ~TEts2Cdi_Extended1() override;

    DoReconstructHandler OnDoReconstruct;

    // Property access; the tool's result, kEibFailed (-100) when the client failed, with a box.
    int EibReadEibProperty(std::uint8_t* Buffer, std::uint16_t wObjectIdx, std::uint16_t wPropertyID,
                           std::uint16_t wStartIndex, std::uint16_t cElements, std::uint16_t cbElement);
    int EibWriteEibProperty(const std::uint8_t* Buffer, std::uint16_t wObjectIdx, std::uint16_t wPropertyID,
                            std::uint16_t wStartIndex, std::uint16_t cElements, std::uint16_t cbElement);
    int EibWriteEibCtrlProperty(std::uint8_t* Buffer, std::uint16_t wObjectIdx, std::uint16_t wPropertyID,
                                std::uint8_t bExpected);

private:
    // Shows the failure text in a simple dialog; the failure value.
    int PropertyFailure(const std::string& text);
};

} // namespace esmund
