// The request frame: send a block, wait for the acknowledgement and the reply.
#include <string>

#include "etsclient/Ets2Cdi.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"

namespace esmund {

namespace {

// How long a wait sleeps between two looks at its word. The sleep ends early when a message
// arrives for the waiting thread, so an answer at once costs no poll.
constexpr std::uint32_t kPollMs = 10;

enum class WaitOutcome { Got, Wrong, TimedOut, NotReady };

} // namespace

void TEts2Cdi::ErrorBox(const std::string& condition, const char* file, int line) {
    const std::string text =
        "Error: " + condition + "\n" + "File: " + file + "\n" + "Line: " + std::to_string(line) + "\n";
    BoxFromAnyThread(text, "Esmund-Error", platform::MB_ICONHAND | platform::MB_OK);
}

std::uint16_t TEts2Cdi::GotSvAck() const {
    std::lock_guard<std::mutex> lock(frame_->mutex);
    return frame_->ackWord;
}
void TEts2Cdi::GotSvAckSet(std::uint16_t w) {
    std::lock_guard<std::mutex> lock(frame_->mutex);
    frame_->ackWord = w;
}
std::uint16_t TEts2Cdi::GotSvCopyData() const {
    std::lock_guard<std::mutex> lock(frame_->mutex);
    return frame_->replyWord;
}
void TEts2Cdi::GotSvCopyDataSet(std::uint16_t w) {
    std::lock_guard<std::mutex> lock(frame_->mutex);
    frame_->replyWord = w;
}
std::shared_ptr<const TEts2CdiCds> TEts2Cdi::CdsRx() const {
    std::lock_guard<std::mutex> lock(frame_->mutex);
    return frame_->cdsRx;
}
std::shared_ptr<const TEts2CdiCds> TEts2Cdi::CdsTx() const {
    std::lock_guard<std::mutex> lock(frame_->mutex);
    return frame_->cdsTx;
}

bool TEts2Cdi::CdsSenden() {
    const HWND server = hWndServer_.load();
    const HWND client = hWndClient_.load();
    std::shared_ptr<const TEts2CdiCds> tx = CdsTx();
    if (!server || !client || !tx)
        return false;
    platform::COPYDATASTRUCT cds = tx->AsCopyData();
    platform::SendMessageA(server, platform::WM_COPYDATA, client & 0xFFFFu, reinterpret_cast<LPARAM>(&cds));
    return true;
}

namespace {

// May the request with this ticket go? When none is under way and the first in the queue is
// of its own thread: that one, and any other of this thread, waits further down this thread's
// stack and cannot go on before this one has ended, so this one takes the first one's place
// also before the other threads' requests that came after the first.
bool MayGo(const TEts2CdiFrame& f, std::uint64_t ticket, platform::DWORD me) {
    if (f.active || f.queue.empty() || f.queue.front().thread != me)
        return false;
    for (const auto& t : f.queue)
        if (t.ticket == ticket)
            return true;
    return false;
}

void LeaveQueue(TEts2CdiFrame& f, std::uint64_t ticket) {
    std::erase_if(f.queue, [ticket](const TEts2CdiFrame::Turn& t) { return t.ticket == ticket; });
}

// Wakes the threads that wait for their turn (called under the lock).
void WakeQueue(const TEts2CdiFrame& f) {
    const platform::DWORD me = platform::GetCurrentThreadId();
    for (const auto& t : f.queue)
        if (t.thread != me)
            platform::PostThreadMessageA(t.thread, platform::WM_NULL, 0, 0);
}

enum class TurnOutcome { Taken, TimedOut, Nested, Closing };

// Waits until no other request of the client is under way and the requests that came first
// have had their turn, for up to timeout ms; the window thread keeps its messages moving
// meanwhile, as in the waits of a request. A request of a thread whose own request is under
// way (a handler called from that request's wait) cannot wait for it and fails at once.
TurnOutcome TakeTurn(TEts2CdiFrame& f, std::uint32_t timeout) {
    const platform::DWORD me = platform::GetCurrentThreadId();
    std::uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        if (f.active && f.activeThread == me)
            return TurnOutcome::Nested;
        ticket = f.nextTicket++;
        f.queue.push_back({ticket, me});
    }
    const platform::Deadline deadline(timeout);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(f.mutex);
            const bool closing = f.closing || f.gone;
            if (!closing && MayGo(f, ticket, me)) {
                LeaveQueue(f, ticket);
                f.active = true;
                f.activeThread = me;
                return TurnOutcome::Taken;
            }
            if (closing || deadline.Expired()) {
                LeaveQueue(f, ticket);
                WakeQueue(f);  // the one behind may be next now
                return closing ? TurnOutcome::Closing : TurnOutcome::TimedOut;
            }
        }
        platform::ProcessPendingMessages();
        platform::WaitBusMessage(kPollMs);
    }
}

void EndTurn(TEts2CdiFrame& f) {
    std::lock_guard<std::mutex> lock(f.mutex);
    f.active = false;
    f.activeThread = 0;
    WakeQueue(f);
}

} // namespace

// Polls one of the two words until it is set or the time is up; clears it in every case.
bool TEts2Cdi::WaitWord(bool ack, std::uint16_t wFKT, std::uint32_t dwTimeOut) {
    // The messages handled here may delete the client: from then on only the frame is used.
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    const TEts2CdiWindowWait counted(frame);
    std::uint16_t& word = ack ? frame->ackWord : frame->replyWord;
    auto clear = [&] {
        std::lock_guard<std::mutex> lock(frame->mutex);
        word = 0;
    };
    if (!Betriebsbereit()) {
        clear();
        return false;
    }
    WaitOutcome outcome = WaitOutcome::TimedOut;
    const platform::Deadline deadline(dwTimeOut);
    for (;;) {
        platform::ProcessPendingMessages();
        if (frame->gone) {
            clear();
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(frame->mutex);
            if (word != 0) {
                outcome = word == wFKT && (ack || frame->cdsRx) ? WaitOutcome::Got : WaitOutcome::Wrong;
                word = 0;
                break;
            }
        }
        if (!Betriebsbereit()) {
            outcome = WaitOutcome::NotReady;
            break;
        }
        if (deadline.Expired())
            break;
        platform::WaitBusMessage(kPollMs);
    }
    clear();
    if (ack && outcome == WaitOutcome::TimedOut)
        ErrorBox("TEts2Cdi::WaitSvAck: GetTickCount() > dwTimeOut", "Ets2CdiProg", __LINE__);
    else if (ack && outcome == WaitOutcome::Wrong)
        ErrorBox("TEts2Cdi::WaitSvAck: wFktAck != wFKT", "Ets2CdiProg", __LINE__);
    return outcome == WaitOutcome::Got;
}

bool TEts2Cdi::WaitSvAck(std::uint16_t wFKT, std::uint32_t dwTimeOut) { return WaitWord(true, wFKT, dwTimeOut); }

bool TEts2Cdi::WaitSvCopyData(std::uint16_t wFKT, std::uint32_t dwTimeOut) {
    return WaitWord(false, wFKT, dwTimeOut);
}

TEts2Cdi::Exchange TEts2Cdi::Run(std::uint16_t code, std::vector<std::uint8_t> block, std::uint32_t replyTimeout) {
    Exchange ex;
    if (!Betriebsbereit()) {
        ex.failure = "not in order";
        return ex;
    }
    // What the waits below handle may delete the client: after each, only the frame is used.
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    const TEts2CdiWindowWait counted(frame);
    auto gone = [&] {
        ex.gone = frame->gone;
        if (ex.gone)
            ex.failure = kClientGone;
        return ex.gone;
    };

    // One request at a time: a second one waits its turn, as long as an acknowledgement may take.
    const TurnOutcome turn = TakeTurn(*frame, kAckTimeout);
    if (gone())
        return ex;
    if (turn != TurnOutcome::Taken) {
        ex.failure = turn == TurnOutcome::Closing ? "not in order" : "busy";
        return ex;
    }
    struct Done {
        TEts2CdiFrame& f;
        std::uint16_t code;
        ~Done() {
            {
                std::lock_guard<std::mutex> lock(f.mutex);
                f.waiter = 0;
                f.awaited = 0;
                // Whatever comes for this code later belongs to a request that has ended.
                f.ended.insert(code);
            }
            EndTurn(f);
        }
    } done{*frame, code};
    if (!Betriebsbereit()) {
        ex.failure = "not in order";
        return ex;
    }
    auto tx = std::make_shared<const TEts2CdiCds>(block.empty() ? nullptr : block.data(),
                                                  static_cast<std::uint32_t>(block.size()), code);
    {
        // Nothing that came before this request can answer it.
        std::lock_guard<std::mutex> lock(frame->mutex);
        frame->cdsTx = std::move(tx);
        frame->cdsRx.reset();
        frame->ackWord = 0;
        frame->replyWord = 0;
        frame->awaited = code;
        frame->waiter = platform::GetCurrentThreadId();
    }

    // Without a tool to send to, no answer can come: fail without waiting for one.
    const bool sent = CdsSenden();  // handles what is sent to this thread meanwhile
    if (gone())
        return ex;
    if (!sent) {
        ex.failure = std::string("WaitSvAck(") + FktName(code) + ")";
        return ex;
    }
    const bool acknowledged = WaitSvAck(code, kAckTimeout);
    if (gone())
        return ex;
    if (!acknowledged) {
        ex.failure = std::string("WaitSvAck(") + FktName(code) + ")";
        return ex;
    }
    if (replyTimeout == 0) {
        ex.ok = true;
        return ex;
    }
    const bool replied = WaitSvCopyData(code, replyTimeout);
    if (gone())
        return ex;
    if (!replied) {
        ex.failure = std::string("WaitSvCopyData(") + FktName(code) + ")";
        return ex;
    }
    {
        std::lock_guard<std::mutex> lock(frame->mutex);
        ex.reply = frame->cdsRx;
    }
    if (!ex.reply) {
        ex.failure = "CdsRx";
        return ex;
    }
    ex.ok = true;
    return ex;
}

} // namespace esmund
