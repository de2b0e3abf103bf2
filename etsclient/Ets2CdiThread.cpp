// The tool's commands: the copy-data blocks 1100 to 1701 that the tool sends to the client's
// window. Each starts a worker thread of its kind that calls the host's handler and then answers
// the tool with WM_USER_CL_RETURN; the export answers with the list of its files instead.
#include "etsclient/Ets2CdiThread.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "etsclient/Ets2Cdi.h"
#include "etsclient/WireCodec.h"
#include "platform/MessageBox.h"

namespace esmund {

thread_local bool tAnsweredByHandler = false;
thread_local std::uint64_t tWorkerSerial = 0;

namespace {

using wire::Get16;
using wire::Get32;

// What a command block carries after its head (window handle at 0, device id at 2).
enum class Layout {
    Device,       // no head; 0: dwValue0, 12: dwValue12, 16: text
    Value0,       // no head; 0: dwValue0
    Export,       // head; 10: a text area of 1024 bytes, filled by the reply
    Head,         // head only
    HeadText,     // head; 10: text
    LinkGroup,    // head; 6: wValue6, 8: dwValue8
    ThreeWords,   // head; 6, 8, 10: wValue6 to wValue10
    Download2,    // head; 6: new address, 8: old address, 10: programming record, 22: mode
    FiveWords,    // head; 6 to 14: wValue6 to wValue14
    Copy,         // head; 6: dwValue6, 10: flag
    Reconstruct,  // head; 8: dwValue8, 16: dwValue16, 20: text area of 260 bytes
};

struct CommandRule {
    std::uint16_t code;
    const char* block;
    bool exact;  // the length is exact, else a minimum
    std::uint32_t length;
    Layout layout;
    std::size_t kind;  // the form's thread slot
    const char* thread;
};

constexpr CommandRule kCommands[] = {
    {1100, "BLOCK_CDI_DEVICE", false, 16, Layout::Device, 0, "TThreadCreateDevice"},
    {1101, "BLOCK_CDI_DEVICE", true, 16, Layout::Value0, 1, "TThreadDeviceId"},
    {1102, "BLOCK_CDI_EXPORT", true, 1034, Layout::Export, 2, "TThreadExportDevice"},
    {1103, "BLOCK_CDI_IMPORT", true, 6, Layout::Head, 3, "TThreadImportDevice"},
    {1200, "BLOCK_CDI_EDITDEVICE", false, 10, Layout::HeadText, 4, "TThreadEditDevice"},
    {1201, "BLOCK_DEVICEID", true, 4, Layout::Value0, 5, "TThreadDeviceId"},
    {1202, "BLOCK_CDI_EDITOBJECT", true, 6, Layout::Head, 6, "TThreadEditObject"},
    {1300, "BLOCK_CDI_LINKGROUP", true, 12, Layout::LinkGroup, 7, "TThreadLinkGroup"},
    {1301, "BLOCK_CDI_LINKGROUP", true, 12, Layout::LinkGroup, 7, "TThreadLinkGroup"},
    {1400, "BLOCK_CDI_CHECKDEVICE", true, 12, Layout::ThreeWords, 8, "TThreadCheckDevice"},
    {1401, "BLOCK_CDI_CHECKTABLESIZES", true, 6, Layout::Head, 9, "TThreadCheckTableSizes"},
    {1501, "BLOCK_CDI_DOWNLOAD2", false, 24, Layout::Download2, 10, "TThreadDoDownload2"},
    {1600, "BLOCK_CDI_DOUNLOAD", true, 12, Layout::ThreeWords, 11, "TThreadDoUnload"},
    {1601, "BLOCK_CDI_DORESET", true, 12, Layout::ThreeWords, 12, "TThreadDoReset"},
    {1602, "BLOCK_CDI_SHOWDEVICEINFO", true, 12, Layout::ThreeWords, 13, "TThreadShowDeviceInfo"},
    {1603, "BLOCK_CDI_SHOWDEVICEMEMORY", true, 12, Layout::ThreeWords, 14, "TThreadShowDeviceMemory"},
    {1604, "BLOCK_CDI_SWITCHLED", true, 16, Layout::FiveWords, 15, "TThreadSwitchLED"},
    {1605, "BLOCK_CDI_COPYDEVICE", true, 12, Layout::Copy, 16, "TThreadCopyDevice"},
    {1700, "BLOCK_CDI_DORECONSTRUCT", true, 280, Layout::Reconstruct, 17, "TThreadDoReconstruct"},
    {1701, "BLOCK_CDI_DOPRINT", true, 6, Layout::Head, 18, "TThreadDoPrint"},
};
static_assert(TFormEts2Cdi::kThreadKinds == 19);

const CommandRule* FindCommand(std::uint16_t code) {
    for (const auto& c : kCommands)
        if (c.code == code)
            return &c;
    return nullptr;
}

constexpr std::size_t kExportArea = 10;
constexpr std::size_t kExportAreaSize = 1024;
constexpr std::size_t kShortPathBuffer = 260;
constexpr std::size_t kReconstructText = 259;
constexpr const char* kExportCaption = "Export[TThreadExportDevice::Execute()]";

// The fields of a command block, as far as its layout has them.
struct CommandFields {
    std::uint32_t hWnd = 0;
    std::int32_t lDeviceId = 0;
    std::array<std::uint16_t, 5> w{};  // wValue6 ... wValue14 (or the addresses and the mode)
    std::uint32_t dwA = 0;             // dwValue0, dwValue6 or dwValue8
    std::uint32_t dwB = 0;             // dwValue12 or dwValue16
    bool flag = false;
    std::string text;
    tagEIB_BASE_PROGRAMMING prog;
    std::vector<std::uint8_t> block;  // the whole block (export)
};

// A text from offset at, ended by its zero byte, by max characters or by the block's end,
// whichever comes first.
std::string TextAt(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t max) {
    std::string s;
    for (std::size_t i = at; i < b.size() && s.size() < max && b[i] != 0; ++i)
        s.push_back(static_cast<char>(b[i]));
    return s;
}

// The command codec: reads the fields that the rule's layout names. The length was checked.
CommandFields DecodeCommand(const CommandRule& rule, const std::vector<std::uint8_t>& b) {
    CommandFields f;
    const std::uint8_t* p = b.data();
    if (rule.layout != Layout::Device && rule.layout != Layout::Value0) {
        f.hWnd = Get16(p);
        f.lDeviceId = static_cast<std::int32_t>(Get32(p + 2));
    }
    switch (rule.layout) {
    case Layout::Device:
        f.dwA = Get32(p);
        f.dwB = Get32(p + 12);
        f.text = TextAt(b, 16, b.size());
        break;
    case Layout::Value0: f.dwA = Get32(p); break;
    case Layout::Export: f.block = b; break;
    case Layout::Head: break;
    case Layout::HeadText: f.text = TextAt(b, 10, b.size()); break;
    case Layout::LinkGroup:
        f.w[0] = Get16(p + 6);
        f.dwA = Get32(p + 8);
        break;
    case Layout::ThreeWords:
        for (std::size_t i = 0; i < 3; ++i)
            f.w[i] = Get16(p + 6 + 2 * i);
        break;
    case Layout::Download2:
        f.w[0] = Get16(p + 6);
        f.w[1] = Get16(p + 8);
        std::memcpy(f.prog.bytes.data(), p + 10, f.prog.bytes.size());
        f.w[2] = Get16(p + 22);
        break;
    case Layout::FiveWords:
        for (std::size_t i = 0; i < 5; ++i)
            f.w[i] = Get16(p + 6 + 2 * i);
        break;
    case Layout::Copy:
        f.dwA = Get32(p + 6);
        f.flag = Get16(p + 10) != 0;
        break;
    case Layout::Reconstruct:
        f.dwA = Get32(p + 8);
        f.dwB = Get32(p + 16);
        f.text = TextAt(b, 20, kReconstructText);
        break;
    }
    return f;
}

using Call = std::function<void(bool&, int&)>;

// The handler call of a command with its fields; empty when the host left the slot empty.
template <class H, class F>
Call Bind(const H& handler, F&& call) {
    if (!handler)
        return {};
    return [handler, call = std::forward<F>(call)](bool& a, int& r) { call(handler, a, r); };
}

} // namespace

// ---- worker thread ----

TEts2CdiThread::TEts2CdiThread(const char* name, platform::DWORD windowThread,
                               std::function<void(TEts2CdiThread&)> body)
    : name_(name), windowThread_(windowThread) {
    static std::atomic<std::uint64_t> serials{0};
    serial_ = ++serials;
    thread_ = std::thread([this, body = std::move(body)] {
        tWorkerSerial = serial_;
        try {
            body(*this);
        } catch (...) {
            // The body reports its own failures; nothing may keep the slot from being freed.
        }
        finished_.store(true, std::memory_order_release);
        platform::PostThreadMessageA(windowThread_, platform::WM_NULL, 0, 0);
    });
}

TEts2CdiThread::~TEts2CdiThread() {
    if (thread_.joinable())
        thread_.join();
}

namespace {

// Keeps the window thread's messages moving until the worker has finished: the worker may be
// sending to the window (log lines, boxes) or waiting for an answer that the window takes in.
// The slot is looked at afresh on every pass: a command handled meanwhile may have replaced it.
// With the client's frame, the wait is made known to the requests that wait for their turn: the
// window thread's requests made before it cannot go on until the worker has ended, so they do not
// hold up the others, and a request of the worker cannot wait for one of them (see TakeTurn).
void WaitForWorker(const std::unique_ptr<TEts2CdiThread>& slot, TEts2CdiFrame* frame = nullptr) {
    std::size_t mark = 0;
    if (frame) {
        std::lock_guard<std::mutex> lock(frame->mutex);
        mark = frame->workerWaits.size();
        frame->workerWaits.push_back({0, frame->nextTicket});
    }
    auto set = [&](std::uint64_t worker) {
        std::lock_guard<std::mutex> lock(frame->mutex);
        if (frame->workerWaits[mark].worker != worker) {
            frame->workerWaits[mark].worker = worker;
            frame->WakeWaitingLocked();
        }
    };
    while (slot && !slot->Finished()) {
        if (frame)
            set(slot->Serial());
        platform::ProcessPendingMessages();
        if (slot && !slot->Finished())
            platform::WaitBusMessageRealTime(5000);
    }
    if (frame) {
        std::lock_guard<std::mutex> lock(frame->mutex);
        frame->workerWaits.resize(mark);
        frame->WakeWaitingLocked();
    }
}

} // namespace

void TFormEts2Cdi::StopThreads() {
    for (auto& t : threads) {
        if (!t)
            continue;
        t->Terminate();
        WaitForWorker(t);
        t.reset();
    }
}

// ---- the client's side ----

bool TEts2Cdi::StopRequested() const { return !form_ || form_->closing; }

void TEts2Cdi::SendReturn(int nResult) {
    const HWND server = hWndServer_.load();
    if (server)
        platform::SendMessageA(server, TEts2CdiWmUser::WM_USER_CL_RETURN, hWndClient_.load(),
                               static_cast<LPARAM>(nResult));
}

void TEts2Cdi::SendExportReply(const std::vector<std::uint8_t>& block) {
    const HWND server = hWndServer_.load();
    if (!server)
        return;
    platform::COPYDATASTRUCT cds{1102, static_cast<platform::DWORD>(block.size()),
                                 const_cast<std::uint8_t*>(block.data())};
    platform::SendMessageA(server, platform::WM_COPYDATA, hWndClient_.load() & 0xFFFFu,
                           reinterpret_cast<LPARAM>(&cds));
}

bool TEts2Cdi::StartCommand(std::uint16_t code, const std::vector<std::uint8_t>& bytes) {
    const CommandRule* rule = FindCommand(code);
    if (!rule || !form_)
        return false;
    const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
    if (rule->exact ? n != rule->length : n < rule->length) {
        Log(std::string(rule->exact ? "cbData != " : "cbData < ") + rule->block);
        return false;
    }
    const CommandFields f = DecodeCommand(*rule, bytes);
    const int rt = GetRunTime();
    TEts2Cdi* self = this;
    std::function<void(TEts2CdiThread&)> body;

    if (rule->layout == Layout::Export) {
        if (!OnExportDevice)
            return true;
        body = [self, handler = OnExportDevice, f, rt](TEts2CdiThread& t) {
            bool answer = true;
            int result = 0;
            std::vector<std::string> files;
            try {
                handler(answer, result, rt, f.hWnd, f.lDeviceId, files);
            } catch (...) {
                self->LogFromAnyThread("TThreadExportDevice::Execute(): the handler failed");
            }
            t.SetReturnValue(result);
            // The names go into the text area, one blank between two, ended by a zero byte; a
            // name whose room (with its blank) is not left in the area stays out.
            std::vector<std::uint8_t> block = f.block;
            std::string joined;
            for (const std::string& name : files) {
                if (name.empty() || name.size() >= kShortPathBuffer) {
                    self->BoxFromAnyThread(std::strerror(name.empty() ? ENOENT : ENAMETOOLONG), kExportCaption,
                                           platform::MB_OK);
                    break;
                }
                const std::size_t need = name.size() + (joined.empty() ? 0 : 1);
                if (joined.size() + need + 1 > kExportAreaSize) {
                    self->LogFromAnyThread("TThreadExportDevice::Execute(): File length to long (dwSize >= 1024): " +
                                           name);
                    continue;
                }
                std::error_code ec;
                if (!std::filesystem::exists(std::filesystem::path(name), ec)) {
                    self->BoxFromAnyThread("Error during file conversion.\nFile not found:\n" + name, kExportCaption,
                                           platform::MB_OK);
                    break;
                }
                if (!joined.empty())
                    joined += ' ';
                joined += name;
            }
            if (!joined.empty()) {
                std::memcpy(block.data() + kExportArea, joined.data(), joined.size());
                block[kExportArea + joined.size()] = 0;
            }
            self->SendExportReply(block);
        };
    } else {
        Call call;
        switch (code) {
        case 1100:
            call = Bind(OnCreateDevice, [f, rt](auto& h, bool& a, int& r) { h(a, r, rt, f.dwB, f.dwA, f.text); });
            break;
        case 1101: call = Bind(OnDeviceId1101, [f, rt](auto& h, bool& a, int& r) { h(a, r, rt, f.dwA); }); break;
        case 1201: call = Bind(OnDeviceId1201, [f, rt](auto& h, bool& a, int& r) { h(a, r, rt, f.dwA); }); break;
        case 1103:
        case 1202:
        case 1401:
        case 1701: {
            const DeviceHandler& h = code == 1103 ? OnImportDevice
                                   : code == 1202 ? OnEditObject
                                   : code == 1401 ? OnCheckTableSizes
                                                  : OnDoPrint;
            call = Bind(h, [f, rt](auto& h, bool& a, int& r) { h(a, r, rt, f.hWnd, f.lDeviceId); });
            break;
        }
        case 1200:
            call = Bind(OnEditDevice, [f, rt](auto& h, bool& a, int& r) { h(a, r, rt, f.hWnd, f.lDeviceId, f.text); });
            break;
        case 1300:
        case 1301:
            call = Bind(code == 1300 ? OnLinkGroup1300 : OnLinkGroup1301, [f, rt](auto& h, bool& a, int& r) {
                h(a, r, rt, f.hWnd, f.lDeviceId, f.w[0], f.dwA);
            });
            break;
        case 1400:
        case 1600:
        case 1601:
        case 1602:
        case 1603: {
            const CheckDeviceHandler& h = code == 1400 ? OnCheckDevice
                                        : code == 1600 ? OnDoUnload
                                        : code == 1601 ? OnDoReset
                                        : code == 1602 ? OnShowDeviceInfo
                                                       : OnShowDeviceMemory;
            call = Bind(h, [f, rt](auto& h, bool& a, int& r) {
                h(a, r, rt, f.hWnd, f.lDeviceId, f.w[0], f.w[1], f.w[2]);
            });
            break;
        }
        case 1501:
            call = Bind(OnDoDownload2, [f, rt](auto& h, bool& a, int& r) {
                h(a, r, rt, f.hWnd, f.lDeviceId, f.w[0], f.w[1], f.prog, f.w[2]);
            });
            break;
        case 1604:
            call = Bind(OnSwitchLED, [f, rt](auto& h, bool& a, int& r) {
                h(a, r, rt, f.hWnd, f.lDeviceId, f.w[0], f.w[1], f.w[2], f.w[3], f.w[4]);
            });
            break;
        case 1605:
            call = Bind(OnCopyDevice, [f, rt](auto& h, bool& a, int& r) {
                h(a, r, rt, f.hWnd, f.lDeviceId, f.dwA, f.flag);
            });
            break;
        case 1700:
            if (form_->extended)
                call = Bind(form_->extended->OnDoReconstruct, [f, rt](auto& h, bool& a, int& r) {
                    h(a, r, rt, f.hWnd, f.lDeviceId, f.dwA, f.dwB, f.text);
                });
            break;
        default: break;
        }
        if (!call)
            return true;  // no handler: nothing runs and nothing is returned
        const char* name = rule->thread;
        body = [self, call, name](TEts2CdiThread& t) {
            bool answer = true;
            int result = 0;
            bool failed = false;
            tAnsweredByHandler = false;
            try {
                call(answer, result);
            } catch (const std::exception& e) {
                failed = true;
                self->LogFromAnyThread(std::string(name) + "::Execute(): " + e.what());
            } catch (...) {
                failed = true;
                self->LogFromAnyThread(std::string(name) + "::Execute(): unknown error");
            }
            // A failed handler can no longer answer: the tool hears of it once, with -1.
            if (failed)
                result = -1;
            t.SetReturnValue(result);
            if ((answer || failed) && !tAnsweredByHandler)
                self->SendReturn(result);
        };
    }

    // One thread per kind: a running one of this kind is waited for first. The messages handled
    // meanwhile may delete the client; its form stays until this wait has ended.
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    const TEts2CdiWindowWait counted(frame);
    auto& slot = form_->threads[rule->kind];
    while (slot) {
        WaitForWorker(slot, frame.get());
        if (frame->gone || frame->closing)
            return true;  // nothing more starts: the client shuts down
        slot.reset();
    }
    slot = std::make_unique<TEts2CdiThread>(rule->thread, platform::GetCurrentThreadId(), std::move(body));
    return true;
}

} // namespace esmund
