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

// What a request under way may take beyond its time-outs before those behind it stop waiting: its
// sending, and the polls that find its deadlines past.
constexpr std::uint32_t kTurnGraceMs = 1000;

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

// A request of another thread that has not taken the turn, free for longer than the grace (and
// waiting for as long): its thread is held further up its stack (a handler or a box called in its
// wait), so it does not hold up the others.
bool Held(const TEts2CdiFrame& f, const TEts2CdiFrame::Turn& t, platform::DWORD me) {
    const std::uint32_t now = platform::GetTickCount();
    return t.thread != me && platform::TicksSince(f.freeSince, now) > kTurnGraceMs &&
           platform::TicksSince(t.arrived, now) > kTurnGraceMs;
}

// May the request with this ticket go? When none is under way and the first in the queue that
// can go on is of its own thread: that one, and any other of this thread, waits further down
// this thread's stack and cannot go on before this one has ended, so this one takes the first
// one's place also before the other threads' requests that came after the first.
bool MayGo(const TEts2CdiFrame& f, std::uint64_t ticket, platform::DWORD me) {
    if (f.active)
        return false;
    for (const auto& t : f.queue) {
        if (Stuck(f, t) || Held(f, t, me))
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

// Has the request under way run past its own time-outs? Then something holds it (a tool that does
// not return from the send, a handler in its wait that does not return, a wait there for a thread
// that waits for the caller), and the requests behind it stop waiting. A request that came after
// that still gives it the grace, from its own arrival, to find its deadlines past. The time a box is
// open does not count: the one under way may wait under it until the user has closed it.
bool Overran(const TEts2CdiFrame& f, std::uint32_t arrived) {
    const std::uint32_t now = platform::TicksOutsideBoxes();
    return f.active && platform::TicksSince(f.activeSince, now) > f.activeSpan &&
           platform::TicksSince(arrived, now) > kTurnGraceMs;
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

// Blocked: the request under way waits for the caller. Overran: it has run past its time-outs.
enum class TurnOutcome { Taken, Closing, Blocked, Overran };

struct Turn {
    TurnOutcome outcome;
    std::uint16_t ahead = 0;  // Blocked, Overran: the code of the request under way
    bool tell = false;        // Blocked, Overran: the first of its thread in that one's turn, which says why
};

// Waits until no other request of the client is under way and the requests that came first
// have had their turn, for as long as the request under way may run: it ends within its own
// time-outs and the time boxes are open, or when the client shuts down. The window thread keeps its messages moving
// meanwhile, as in the waits of a request; they deliver the answers to the request under way.
// A request that the request under way waits for (AheadWaitsForMe) can never have its turn and
// gives up at once; one behind a request that has run past its time-outs gives up then.
// maxTime: the acknowledgement and reply time-outs of the caller's request.
Turn TakeTurn(TEts2CdiFrame& f, std::uint16_t code, std::uint32_t maxTime) {
    const platform::DWORD me = platform::GetCurrentThreadId();
    const std::uint64_t worker = tWorkerSerial;
    auto giveUp = [&f, me](TurnOutcome why) {
        const bool told = std::find(f.gaveUpTold.begin(), f.gaveUpTold.end(), me) != f.gaveUpTold.end();
        if (!told)
            f.gaveUpTold.push_back(me);
        return Turn{why, f.activeCode, !told};
    };
    std::uint64_t ticket;
    std::uint32_t arrived;  // outside boxes, for Overran
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        if (AheadWaitsForMe(f, me, worker))
            return giveUp(TurnOutcome::Blocked);
        ticket = f.nextTicket++;
        arrived = platform::TicksOutsideBoxes();
        f.queue.push_back({ticket, me, platform::GetTickCount()});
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
                f.activeSince = platform::TicksOutsideBoxes();
                f.activeSpan = maxTime + kTurnGraceMs;
                f.gaveUpTold.clear();
                return {TurnOutcome::Taken};
            }
            const bool blocked = !closing && AheadWaitsForMe(f, me, worker);
            const bool overran = !closing && !blocked && Overran(f, arrived);
            if (closing || blocked || overran) {
                LeaveQueue(f, ticket);
                f.WakeWaitingLocked();  // the one behind may be next now
                if (closing)
                    return {TurnOutcome::Closing};
                return giveUp(blocked ? TurnOutcome::Blocked : TurnOutcome::Overran);
            }
        }
        platform::ProcessPendingMessages();
        // Sleeps on the steady clock: this wait ends by the deadlines of the one ahead, whose own
        // waits move the tick source, so a manual source never passes them before that one looks.
        platform::WaitBusMessageRealTime(kPollMs * 1000);
    }
}

void EndTurn(TEts2CdiFrame& f) {
    std::lock_guard<std::mutex> lock(f.mutex);
    f.active = false;
    f.activeThread = 0;
    f.activeCode = 0;
    f.freeSince = platform::GetTickCount();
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
    const Turn turn = TakeTurn(*frame, code, kAckTimeout + replyTimeout);
    if (gone())
        return ex;
    if (turn.outcome == TurnOutcome::Closing) {
        ex.failure = "not in order";
        return ex;
    }
    if (turn.outcome == TurnOutcome::Blocked || turn.outcome == TurnOutcome::Overran) {
        ex.failure = std::string("TakeTurn(") + FktName(code) + ")";
        ex.told = true;
        if (turn.tell)
            ErrorBox(std::string("TEts2Cdi::TakeTurn: ") + FktName(code) + " not sent, " + FktName(turn.ahead) +
                         (turn.outcome == TurnOutcome::Blocked ? " under way waits for its thread"
                                                               : " under way did not end in its time"),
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

    // The requests behind wait for as long as this one's waits may still run.
    auto expectEnd = [&](std::uint32_t span) {
        std::lock_guard<std::mutex> lock(frame->mutex);
        frame->activeSince = platform::TicksOutsideBoxes();
        frame->activeSpan = span + kTurnGraceMs;
    };
    // Without a tool to send to, no answer can come: fail without waiting for one.
    const bool sent = CdsSenden();  // handles what is sent to this thread meanwhile
    if (gone())
        return;
    if (!sent) {
        ex.failure = std::string("WaitSvAck(") + FktName(code) + ")";
        return;
    }
    expectEnd(kAckTimeout + replyTimeout);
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
    expectEnd(replyTimeout);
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
