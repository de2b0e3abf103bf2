// The request frame: send a block, wait for the acknowledgement and the reply.
#include <algorithm>
#include <string>

#include "etsclient/Ets2Cdi.h"
#include "etsclient/Ets2CdiThread.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"

namespace esmund {

namespace {

// How long a wait sleeps between two looks at its word. The sleep ends early when a message
// arrives for the waiting thread, so an answer at once costs no poll.
constexpr std::uint32_t kPollMs = 10;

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

std::size_t TEts2Cdi::RequestsWaitingForTurn() const {
    std::lock_guard<std::mutex> lock(frame_->mutex);
    return frame_->queue.size();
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

void TEts2CdiFrame::WakeWaitingLocked() const {
    const platform::DWORD me = platform::GetCurrentThreadId();
    for (const auto& t : queue)
        if (t.thread != me)
            platform::PostThreadMessageA(t.thread, platform::WM_NULL, 0, 0);
    if (waiter != 0 && waiter != me)
        platform::PostThreadMessageA(waiter, platform::WM_NULL, 0, 0);
}

namespace {

// A request of the window thread made before the window thread began to wait for a command's
// worker: it cannot go on before that wait has ended, so it does not hold up the others.
bool Stuck(const TEts2CdiFrame& f, const TEts2CdiFrame::Turn& t) {
    return t.thread == f.windowThread && !f.workerWaits.empty() && t.ticket < f.workerWaits.back().floor;
}

// May the request with this ticket go? When none is under way and the first in the queue that
// can go on is of its own thread: that one, and any other of this thread, waits further down
// this thread's stack and cannot go on before this one has ended, so this one takes the first
// one's place also before the other threads' requests that came after the first.
bool MayGo(const TEts2CdiFrame& f, std::uint64_t ticket, platform::DWORD me) {
    if (f.active)
        return false;
    for (const auto& t : f.queue) {
        if (Stuck(f, t))
            continue;
        if (t.thread != me)
            return false;
        for (const auto& u : f.queue)
            if (u.ticket == ticket)
                return true;
        return false;
    }
    return false;
}

// Can the request under way not end before the calling thread's request has? So when it is
// the calling thread's own (this request comes from a handler called in its wait), or when it
// is the window thread's, made before the window thread began to wait for the calling worker.
bool AheadWaitsForMe(const TEts2CdiFrame& f, platform::DWORD me, std::uint64_t worker) {
    if (!f.active)
        return false;
    if (f.activeThread == me)
        return true;
    if (worker == 0 || f.activeThread != f.windowThread)
        return false;
    for (const auto& w : f.workerWaits)
        if (w.worker == worker && f.activeTicket < w.floor)
            return true;
    return false;
}

void LeaveQueue(TEts2CdiFrame& f, std::uint64_t ticket) {
    std::erase_if(f.queue, [ticket](const TEts2CdiFrame::Turn& t) { return t.ticket == ticket; });
}

enum class TurnOutcome { Taken, Closing, Blocked };

struct Turn {
    TurnOutcome outcome;
    std::uint16_t ahead = 0;  // Blocked: the code of the request under way
    bool tell = false;        // Blocked: the first of its thread in that one's turn, which says why
};

// Waits until no other request of the client is under way and the requests that came first
// have had their turn, however long the request under way runs: it ends within its own
// time-outs, or when the client shuts down. The window thread keeps its messages moving
// meanwhile, as in the waits of a request; they deliver the answers to the request under way.
// The one request that can never have its turn is one that the request under way waits for
// (AheadWaitsForMe): it gives up at once.
Turn TakeTurn(TEts2CdiFrame& f, std::uint16_t code) {
    const platform::DWORD me = platform::GetCurrentThreadId();
    const std::uint64_t worker = tWorkerSerial;
    auto blocked = [&f, me] {
        const bool told = std::find(f.gaveUpTold.begin(), f.gaveUpTold.end(), me) != f.gaveUpTold.end();
        if (!told)
            f.gaveUpTold.push_back(me);
        return Turn{TurnOutcome::Blocked, f.activeCode, !told};
    };
    std::uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        if (AheadWaitsForMe(f, me, worker))
            return blocked();
        ticket = f.nextTicket++;
        f.queue.push_back({ticket, me});
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(f.mutex);
            const bool closing = f.closing || f.gone;
            if (!closing && MayGo(f, ticket, me)) {
                LeaveQueue(f, ticket);
                f.active = true;
                f.activeThread = me;
                f.activeTicket = ticket;
                f.activeCode = code;
                f.gaveUpTold.clear();
                return {TurnOutcome::Taken};
            }
            if (closing || AheadWaitsForMe(f, me, worker)) {
                LeaveQueue(f, ticket);
                f.WakeWaitingLocked();  // the one behind may be next now
                return closing ? Turn{TurnOutcome::Closing} : blocked();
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
    f.activeCode = 0;
    f.WakeWaitingLocked();
}

} // namespace

TEts2Cdi::WaitResult TEts2Cdi::WaitWord(bool ack, std::uint16_t wFKT, std::uint32_t dwTimeOut) {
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
        return WaitResult::NotReady;
    }
    WaitResult result = WaitResult::TimedOut;
    const platform::Deadline deadline(dwTimeOut);
    for (;;) {
        platform::ProcessPendingMessages();
        if (frame->gone) {
            clear();
            return WaitResult::Gone;
        }
        {
            std::lock_guard<std::mutex> lock(frame->mutex);
            if (word != 0) {
                result = word == wFKT && (ack || frame->cdsRx) ? WaitResult::Got : WaitResult::Wrong;
                word = 0;
                break;
            }
        }
        if (!Betriebsbereit()) {
            result = WaitResult::NotReady;
            break;
        }
        if (deadline.Expired())
            break;
        platform::WaitBusMessage(kPollMs);
    }
    clear();
    return result;
}

void TEts2Cdi::AckWaitBox(WaitResult result) {
    if (result == WaitResult::TimedOut)
        ErrorBox("TEts2Cdi::WaitSvAck: GetTickCount() > dwTimeOut", "Ets2CdiProg", __LINE__);
    else if (result == WaitResult::Wrong)
        ErrorBox("TEts2Cdi::WaitSvAck: wFktAck != wFKT", "Ets2CdiProg", __LINE__);
}

bool TEts2Cdi::WaitSvAck(std::uint16_t wFKT, std::uint32_t dwTimeOut) {
    const WaitResult result = WaitWord(true, wFKT, dwTimeOut);
    AckWaitBox(result);
    return result == WaitResult::Got;
}

bool TEts2Cdi::WaitSvCopyData(std::uint16_t wFKT, std::uint32_t dwTimeOut) {
    return WaitWord(false, wFKT, dwTimeOut) == WaitResult::Got;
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

    // One request at a time: a second one waits its turn until the one under way has ended.
    const Turn turn = TakeTurn(*frame, code);
    if (gone())
        return ex;
    if (turn.outcome == TurnOutcome::Closing) {
        ex.failure = "not in order";
        return ex;
    }
    if (turn.outcome == TurnOutcome::Blocked) {
        ex.failure = std::string("TakeTurn(") + FktName(code) + ")";
        ex.told = true;
        if (turn.tell)
            ErrorBox(std::string("TEts2Cdi::TakeTurn: ") + FktName(code) + " not sent, " + FktName(turn.ahead) +
                         " under way waits for its thread",
                     "Ets2CdiProg", __LINE__);
        gone();
        return ex;
    }
    // The box of a failed acknowledgement is shown once the turn has been given up: the requests
    // waiting behind this one do not wait for the user to close it, and nothing of this request is
    // used any more, its late answers are passed over like those of every request that has ended.
    WaitResult ackFailure = WaitResult::Got;
    InTurn(ex, code, std::move(block), replyTimeout, ackFailure);
    if (!gone()) {
        AckWaitBox(ackFailure);
        gone();
    }
    return ex;
}

void TEts2Cdi::InTurn(Exchange& ex, std::uint16_t code, std::vector<std::uint8_t> block, std::uint32_t replyTimeout,
                      WaitResult& ackFailure) {
    const std::shared_ptr<TEts2CdiFrame> frame = frame_;
    auto gone = [&] {
        ex.gone = frame->gone;
        if (ex.gone)
            ex.failure = kClientGone;
        return ex.gone;
    };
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
        return;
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
        return;
    if (!sent) {
        ex.failure = std::string("WaitSvAck(") + FktName(code) + ")";
        return;
    }
    const WaitResult acknowledged = WaitWord(true, code, kAckTimeout);
    if (gone())
        return;
    if (acknowledged != WaitResult::Got) {
        ackFailure = acknowledged;
        ex.failure = std::string("WaitSvAck(") + FktName(code) + ")";
        return;
    }
    if (replyTimeout == 0) {
        ex.ok = true;
        return;
    }
    const bool replied = WaitSvCopyData(code, replyTimeout);
    if (gone())
        return;
    if (!replied) {
        ex.failure = std::string("WaitSvCopyData(") + FktName(code) + ")";
        return;
    }
    {
        std::lock_guard<std::mutex> lock(frame->mutex);
        ex.reply = frame->cdsRx;
    }
    if (!ex.reply) {
        ex.failure = "CdsRx";
        return;
    }
    ex.ok = true;
}

} // namespace esmund
