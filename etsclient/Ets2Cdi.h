#pragma once
// Esmund: the client of the engineering tool's window-message interface. The tool finds the
// client's status window through a discovery message named after the module; from then on the
// two exchange a few fixed messages and copy-data blocks identified by 16-bit function codes.
// Every request sends its block, waits for the tool's acknowledgement and, mostly, for a reply
// block of the same code; the waits keep the calling thread's messages moving.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

class TEts2Cdi;
class TEts2Cdi_Extended1;

// The status form: the client's window on the bus and its display. Its procedure runs on the
// thread that created the client.
class TFormEts2Cdi {
public:
    TFormEts2Cdi(TEts2Cdi* client, void* owner);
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

    // Handler slots, filled by the host.
    LogHandler OnLog;
    EventHandler OnAskAlive;
    EventHandler OnAck;
    EventHandler OnFind;
    EventHandler OnStop;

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

protected:
    // One exchange: sends code with block, waits for acknowledgement and (when replyTimeout is not
    // 0) the reply. Empty on failure, with the failure text in failure (when not null).
    struct Exchange {
        bool ok = false;
        std::string failure;
        std::shared_ptr<const TEts2CdiCds> reply;
    };
    Exchange Run(std::uint16_t code, std::vector<std::uint8_t> block, std::uint32_t replyTimeout);
    // The error box of the client: caption "Esmund-Error", condition, source file and line.
    static void ErrorBox(const std::string& condition, const char* file, int line);

private:
    friend class TFormEts2Cdi;
    // Handling of the tool's messages by the status form (window thread).
    LRESULT OnToolMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, const platform::COPYDATASTRUCT* cds);
    void Log(const std::string& line);
    void CallEvent(const EventHandler& handler);
    void WakeWaiter();
    bool WaitWord(bool ack, std::uint16_t wFKT, std::uint32_t dwTimeOut);
    // True when wParam names the tool window found by the discovery.
    bool FromTool(WPARAM wParam) const;

    void* owner_;
    std::string modulName_;
    std::unique_ptr<TEts2CdiWmUser> wmUser_;
    std::unique_ptr<TFormEts2Cdi> form_;
    std::atomic<HWND> hWndServer_{0};
    std::atomic<HWND> hWndClient_{0};
    std::atomic<HWND> toolWindow_{0};  // the window that answered the discovery

    // Shared between the window thread and the requesting thread.
    mutable std::mutex mutex_;
    std::uint16_t ackWord_ = 0;
    std::uint16_t replyWord_ = 0;
    std::uint16_t awaited_ = 0;      // code of the request under way
    std::uint16_t staleAck_ = 0;     // code of a request that gave up before its acknowledgement
    std::uint16_t staleReply_ = 0;   // code of a request that gave up before its reply
    std::shared_ptr<const TEts2CdiCds> cdsRx_;
    std::shared_ptr<const TEts2CdiCds> cdsTx_;
    std::atomic<platform::DWORD> waiter_{0};  // thread of the request under way
    std::mutex requestMutex_;                 // one request at a time
};

class TEts2Cdi_Extended1 : public TEts2Cdi {
public:
    TEts2Cdi_Extended1(void* Owner, const std::string& ModulName, bool Show);

    // Property access; the tool's result, kEibFailed (-100) when the client failed, with a box.
    int EibReadEibProperty(std::uint8_t* Buffer, std::uint16_t wObjectIdx, std::uint16_t wPropertyID,
                           std::uint16_t wStartIndex, std::uint16_t cElements, std::uint16_t cbElement);
    int EibWriteEibProperty(const std::uint8_t* Buffer, std::uint16_t wObjectIdx, std::uint16_t wPropertyID,
                            std::uint16_t wStartIndex, std::uint16_t cElements, std::uint16_t cbElement);
    int EibWriteEibCtrlProperty(std::uint8_t* Buffer, std::uint16_t wObjectIdx, std::uint16_t wPropertyID,
                                std::uint8_t bExpected);
};

} // namespace esmund
