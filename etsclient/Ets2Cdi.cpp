#include "etsclient/Ets2Cdi.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "etsclient/Ets2CdiThread.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"

namespace esmund {

std::atomic<TFormEts2Cdi*> FormEts2Cdi{nullptr};

namespace {

// The message that wakes the window thread to serve the log lines and boxes the workers queued
// for it. It carries nothing: whoever sends it, the window only serves what its own workers put
// into the client's queue.
constexpr UINT kWmWorkerWake = platform::WM_USER + 0x7E0;

} // namespace

TEts2CdiWindowWait::TEts2CdiWindowWait(std::shared_ptr<TEts2CdiFrame> frame)
    : frame_(std::move(frame)), counted_(frame_ && frame_->windowThread == platform::GetCurrentThreadId()) {
    if (counted_)
        ++frame_->windowWaits;
}

TEts2CdiWindowWait::~TEts2CdiWindowWait() {
    if (!counted_)
        return;
    if (--frame_->windowWaits == 0 && frame_->gone) {
        // The client was deleted while this wait ran: what it left for the waits goes now.
        std::unique_ptr<TFormEts2Cdi> form = std::move(frame_->deferredForm);
        form.reset();
    }
}

// ---- copy-data holder ----

TEts2CdiCds::TEts2CdiCds(const void* bytes, std::uint32_t count, std::uint32_t code) : dwData_(code) {
    if (bytes) {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        bytes_.assign(p, p + count);
    } else {
        bytes_.assign(count, 0);
    }
}

TEts2CdiCds::TEts2CdiCds(const platform::COPYDATASTRUCT& cds)
    : TEts2CdiCds(cds.lpData, cds.lpData ? cds.cbData : 0, static_cast<std::uint32_t>(cds.dwData)) {}

platform::COPYDATASTRUCT TEts2CdiCds::AsCopyData() const {
    return {dwData_, GetcbData(), bytes_.empty() ? nullptr : const_cast<std::uint8_t*>(bytes_.data())};
}

// ---- message set ----

TEts2CdiWmUser::TEts2CdiWmUser(const std::string& modulName)
    : modulName_(modulName), findName_("WM_USER_FIND_" + modulName),
      findMessage_(platform::RegisterWindowMessageA(findName_.c_str())) {}

std::string TEts2CdiWmUser::Name(UINT msg) const {
    if (findMessage_ != 0 && msg == findMessage_)
        return findName_;
    switch (msg) {
    case WM_USER_SV_ACK: return "WM_USER_SV_ACK";
    case WM_USER_SV_STOP: return "WM_USER_SV_STOP";
    case WM_USER_SV_ASKALIVE: return "WM_USER_SV_ASKALIVE";
    case WM_USER_CL_RETURN: return "WM_USER_CL_RETURN";
    case WM_USER_CL_STOP: return "WM_USER_CL_STOP";
    default: return {};
    }
}

bool TEts2CdiWmUser::IsMember(UINT msg) const { return !Name(msg).empty(); }

std::uint32_t Ets2CdiHandshakeAnswer(std::uint32_t v) {
    // Rotated and mixed with "ESMD", so neither 0 nor an echo of the value can pass for it.
    const std::uint32_t r = (v << 13) | (v >> 19);
    return r ^ 0x45534D44u;
}

// ---- status form ----

TFormEts2Cdi::TFormEts2Cdi(TEts2Cdi* client, void* owner, std::weak_ptr<TEts2CdiFrame> frame)
    : client_(client), owner_(owner), created_(platform::GetTickCount()) {
    // A dispatch counts as a wait: a handler that deletes the client leaves the form to it.
    hwnd_ = platform::CreateBusWindow(
        [this, frame = std::move(frame)](HWND h, UINT m, WPARAM wp, LPARAM lp) {
            const TEts2CdiWindowWait counted(frame.lock());
            return Dispatch(h, m, wp, lp);
        },
        "Ets2 - CDI");
    Caption = "Ets2 - CDI";
    ready = true;
}

TFormEts2Cdi::~TFormEts2Cdi() {
    closing = true;
    StopThreads();
    if (hwnd_)
        platform::DestroyBusWindow(hwnd_);
    TFormEts2Cdi* self = this;
    FormEts2Cdi.compare_exchange_strong(self, nullptr);
}

int TFormEts2Cdi::RunTime() const {
    // The timer's counter starts at -1 and ticks once a second.
    return static_cast<int>(platform::TicksSince(created_, platform::GetTickCount()) / 1000) - 1;
}

void TFormEts2Cdi::UpdateAnzeige() {
    if (!ready || closing || !timerRunning_)
        return;
    PanelRuntime = std::to_string(static_cast<unsigned>(RunTime()));
    PanelModul = client_->GetModulName();
    PanelServer = std::to_string(client_->GethWndServer());
    PanelClient = std::to_string(client_->GethWndClient());
}

LRESULT TFormEts2Cdi::Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (closing || !ready)
        return platform::DefWindowProcA(hwnd, msg, wParam, lParam);
    if (client_->WmUser().IsMember(msg))
        return client_->OnToolMessage(msg, wParam, lParam);
    if (msg == kWmWorkerWake) {
        client_->ServeWorkers();
        return 0;
    }
    if (msg == platform::WM_COPYDATA) {
        client_->OnCopyData(wParam, reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam));
        return 1;
    }
    return platform::DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- client ----

TEts2Cdi::TEts2Cdi(void* Owner, const std::string& ModulName, bool Show)
    : owner_(Owner), modulName_(ModulName), wmUser_(std::make_unique<TEts2CdiWmUser>(ModulName)),
      frame_(std::make_shared<TEts2CdiFrame>()) {
    frame_->windowThread = platform::GetCurrentThreadId();
    FormEts2Cdi = nullptr;
    form_ = std::make_unique<TFormEts2Cdi>(this, Owner, frame_);
    FormEts2Cdi = form_.get();
    if (Show)
        form_->Show();
    hWndClient_ = form_->Handle();
}

void TEts2Cdi::ShutDown() {
    if (!form_ || form_->closing)
        return;
    const HWND own = hWndClient_.load();
    if (own)
        platform::SendMessageA(own, TEts2CdiWmUser::WM_USER_CL_STOP, own, 0);
    form_->StopTimer();
    form_->closing = true;
    frame_->closing = true;  // requests still waiting for their turn give up
    {
        std::lock_guard<std::mutex> lock(frame_->mutex);
        frame_->WakeWaitingLocked();  // at once, also those that sleep until a message comes
    }
    // Workers may still use the client: they end before any part of it goes.
    form_->StopThreads();
}

TEts2Cdi::~TEts2Cdi() {
    ShutDown();
    frame_->gone = true;
    // The count of waits is the window thread's own: another thread does not read it.
    if (platform::GetCurrentThreadId() == frame_->windowThread && frame_->windowWaits > 0)
        frame_->deferredForm = std::move(form_);  // a wait below still runs in it
    else
        form_.reset();
}

bool TEts2Cdi::Betriebsbereit() const { return form_ && form_->ready && !form_->closing; }

int TEts2Cdi::GetRunTime() const { return Betriebsbereit() ? form_->RunTime() : 0; }

bool TEts2Cdi::ReturnToEts(int nResult) {
    tAnsweredByHandler = true;
    const HWND server = hWndServer_.exchange(0);
    if (server)
        platform::PostMessageA(server, TEts2CdiWmUser::WM_USER_CL_RETURN, hWndClient_.load() & 0xFFFFu,
                               static_cast<LPARAM>(nResult));
    return true;
}

std::string TEts2Cdi::MakeTimeString() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    const std::time_t t = tv.tv_sec;
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d:%02d:%02d.%02d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(tv.tv_usec / 10000));
    return buf;
}

void TEts2Cdi::Log(const std::string& line) {
    if (OnLog) {
        bool answer = false;
        int result = 0;
        const LogHandler handler = OnLog;  // the handler may delete the client, and its slot
        handler(answer, result, GetRunTime(), line);
    }
}

bool TEts2Cdi::ThroughWindow(const std::shared_ptr<TEts2CdiWorkerItem>& item) {
    const HWND own = form_ ? form_->Handle() : 0;
    if (!own)
        return false;
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    {
        std::lock_guard<std::mutex> lock(frame->mutex);
        frame->items.push_back(item);
    }
    // The wake-up is posted, not sent: a handler that the window thread calls while it serves
    // this item may delete the client, and the deletion waits for this worker to end; so the
    // worker waits for the item itself and gives up once the client shuts down.
    const bool woken = platform::PostMessageA(own, kWmWorkerWake, 0, 0);
    std::unique_lock<std::mutex> lock(frame->mutex);
    while (woken && !item->done && !frame->closing && !form_->closing)
        frame->served.wait_for(lock, std::chrono::milliseconds(10));
    if (item->done)
        return true;
    // Not served: the client shuts down and its window no longer handles messages.
    std::erase(frame->items, item);
    return false;
}

void TEts2Cdi::ServeWorkers() {
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    for (;;) {
        std::shared_ptr<TEts2CdiWorkerItem> item;
        {
            std::lock_guard<std::mutex> lock(frame->mutex);
            if (frame->items.empty())
                return;
            item = frame->items.front();
            frame->items.pop_front();
        }
        int result = 0;
        if (item->box)
            result = platform::ShowMessageBox(item->text, item->caption, item->style);
        else
            Log(item->text);
        {
            std::lock_guard<std::mutex> lock(frame->mutex);
            item->result = result;
            item->done = true;
        }
        frame->served.notify_all();
        if (frame->gone)
            return;  // a handler deleted the client; its workers were stopped
    }
}

void TEts2Cdi::LogFromAnyThread(const std::string& line) {
    const HWND own = form_ ? form_->Handle() : 0;
    if (own && platform::GetWindowThreadProcessId(own) != platform::GetCurrentThreadId()) {
        auto item = std::make_shared<TEts2CdiWorkerItem>();
        item->text = line;
        ThroughWindow(item);
    } else {
        Log(line);
    }
}

int TEts2Cdi::BoxFromAnyThread(const std::string& text, const std::string& caption, unsigned style) {
    const HWND own = form_ ? form_->Handle() : 0;
    if (own && platform::GetWindowThreadProcessId(own) != platform::GetCurrentThreadId()) {
        auto item = std::make_shared<TEts2CdiWorkerItem>();
        item->box = true;
        item->text = text;
        item->caption = caption;
        item->style = style;
        return ThroughWindow(item) ? item->result : 0;
    }
    return platform::ShowMessageBox(text, caption, style);
}

void TEts2Cdi::CallEvent(const EventHandler& slot) {
    if (slot) {
        bool answer = false;
        int result = 0;
        const EventHandler handler = slot;  // the handler may delete the client, and its slot
        handler(answer, result, GetRunTime());
    }
}

bool TEts2Cdi::FromTool(WPARAM wParam) const {
    const HWND tool = toolWindow_.load();
    return tool != 0 && wParam == tool;
}

void TEts2Cdi::WakeWaiter() {
    // A request waiting on another thread sleeps on its own queue; a thread message wakes it.
    platform::DWORD waiter;
    {
        std::lock_guard<std::mutex> lock(frame_->mutex);
        waiter = frame_->waiter;
    }
    if (waiter != 0 && waiter != platform::GetCurrentThreadId())
        platform::PostThreadMessageA(waiter, platform::WM_NULL, 0, 0);
}

LRESULT TEts2Cdi::OnToolMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    const std::string stamp = MakeTimeString() + ": rx";
    // A handler may delete the client; nothing of it is touched after that.
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    if (msg == wmUser_->FindMessage()) {
        // The discovery names the tool's window; only that window is heard from then on.
        const HWND tool = static_cast<HWND>(wParam);
        if (tool == 0 || !platform::IsWindow(tool))
            return 0;
        toolWindow_ = tool;
        hWndServer_ = tool;
        Log(stamp + wmUser_->FindName());
        if (!frame->gone)
            CallEvent(OnFind);
        return static_cast<LRESULT>(Ets2CdiHandshakeAnswer(static_cast<std::uint32_t>(lParam)));
    }
    switch (msg) {
    case TEts2CdiWmUser::WM_USER_SV_STOP:
        if (!FromTool(wParam))
            return 0;
        hWndServer_ = static_cast<HWND>(wParam);
        Log(stamp + "WM_USER_SV_STOP");
        if (!frame->gone)
            CallEvent(OnStop);
        return 1;
    case TEts2CdiWmUser::WM_USER_SV_ASKALIVE:
        if (!FromTool(wParam))
            return 0;
        hWndServer_ = static_cast<HWND>(wParam);
        if (lParam == 0)
            Log(stamp + "WM_USER_SV_ASKALIVE");
        if (!frame->gone)
            CallEvent(OnAskAlive);
        return 1;
    case TEts2CdiWmUser::WM_USER_SV_ACK: {
        if (!FromTool(wParam))
            return 0;
        hWndServer_ = static_cast<HWND>(wParam);
        std::uint16_t code = static_cast<std::uint16_t>(lParam & 0xFFFF);
        if (code == 0)
            code = 0xFFFF;
        {
            std::lock_guard<std::mutex> lock(frame->mutex);
            // A late or repeated acknowledgement of a request that has ended is passed over
            // while another request waits; one of the awaited code is taken.
            if (!(frame->awaited != 0 && code != frame->awaited && frame->ended.count(code)))
                frame->ackWord = code;
        }
        WakeWaiter();
        Log(stamp + "WM_USER_SV_ACK");
        if (!frame->gone)
            CallEvent(OnAck);
        return 1;
    }
    case TEts2CdiWmUser::WM_USER_CL_STOP: {
        const HWND own = hWndClient_.load();
        if (own == 0 || wParam != own)
            return 0;
        const HWND server = hWndServer_.load();
        if (server)
            platform::PostMessageA(server, TEts2CdiWmUser::WM_USER_CL_STOP, own, 1);
        hWndClient_ = 0;
        form_->Close();
        return 1;
    }
    default:
        return 0;  // WM_USER_CL_RETURN: ours to send, not to receive
    }
}

LRESULT TEts2Cdi::OnCopyData(WPARAM wParam, const platform::COPYDATASTRUCT* cds) {
    if (!cds || !FromTool(wParam))
        return 0;
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    hWndServer_ = static_cast<HWND>(wParam);
    char line[160];
    std::snprintf(line, sizeof line, "(dwData=%lu cbData=%lu lpData=%ld)",
                  static_cast<unsigned long>(cds->dwData & 0xFFFFFFFFu), static_cast<unsigned long>(cds->cbData),
                  static_cast<long>(reinterpret_cast<std::intptr_t>(cds->lpData)));
    const std::string logLine = MakeTimeString() + ": rxWM_COPYDATA" + line;
    const auto code = static_cast<std::uint16_t>(cds->dwData & 0xFFFF);
    if (IsToolCommand(code)) {
        Log(logLine);
        if (frame->gone)
            return 0;
        // The tool's commands run in their workers; they are not taken for replies.
        std::vector<std::uint8_t> bytes;
        if (cds->lpData && cds->cbData) {
            const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
            bytes.assign(p, p + cds->cbData);
        }
        return StartCommand(code, bytes) ? 1 : 0;
    }
    // A reply is stored before it is logged: a request that the log handler makes waits for the
    // one under way, which has its answer by then.
    auto block = std::make_shared<const TEts2CdiCds>(*cds);
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(frame->mutex);
        // A late or repeated reply of a request that has ended is dropped while another request
        // waits: it would fail that one. One of the awaited code cannot be told from its own.
        if (!(frame->awaited != 0 && code != frame->awaited && frame->ended.count(code))) {
            frame->cdsRx = std::move(block);
            frame->replyWord = code;
            stored = true;
        }
    }
    if (stored)
        WakeWaiter();
    Log(logLine);
    return 1;
}

TEts2Cdi_Extended1::TEts2Cdi_Extended1(void* Owner, const std::string& ModulName, bool Show)
    : TEts2Cdi(Owner, ModulName, Show) {
    if (Form())
        Form()->extended = this;
}

TEts2Cdi_Extended1::~TEts2Cdi_Extended1() {
    // The workers may use the extended requests: they end while those are still there.
    ShutDown();
}

} // namespace esmund
