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
    std::lock_guard<std::mutex> lock(mutex_);
    return ackWord_;
}
void TEts2Cdi::GotSvAckSet(std::uint16_t w) {
    std::lock_guard<std::mutex> lock(mutex_);
    ackWord_ = w;
}
std::uint16_t TEts2Cdi::GotSvCopyData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replyWord_;
}
void TEts2Cdi::GotSvCopyDataSet(std::uint16_t w) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyWord_ = w;
}
std::shared_ptr<const TEts2CdiCds> TEts2Cdi::CdsRx() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cdsRx_;
}
std::shared_ptr<const TEts2CdiCds> TEts2Cdi::CdsTx() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cdsTx_;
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

// Polls one of the two words until it is set or the time is up; clears it in every case.
bool TEts2Cdi::WaitWord(bool ack, std::uint16_t wFKT, std::uint32_t dwTimeOut) {
    std::uint16_t& word = ack ? ackWord_ : replyWord_;
    auto clear = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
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
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (word != 0) {
                outcome = word == wFKT && (ack || cdsRx_) ? WaitOutcome::Got : WaitOutcome::Wrong;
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
    if (outcome == WaitOutcome::TimedOut) {
        // Whatever comes for this code later belongs to a request that gave up.
        std::lock_guard<std::mutex> lock(mutex_);
        if (ack)
            staleAck_ = wFKT;
        staleReply_ = wFKT;
    }
    return outcome == WaitOutcome::Got;
}

bool TEts2Cdi::WaitSvAck(std::uint16_t wFKT, std::uint32_t dwTimeOut) { return WaitWord(true, wFKT, dwTimeOut); }

bool TEts2Cdi::WaitSvCopyData(std::uint16_t wFKT, std::uint32_t dwTimeOut) {
    return WaitWord(false, wFKT, dwTimeOut);
}

TEts2Cdi::Exchange TEts2Cdi::Run(std::uint16_t code, std::vector<std::uint8_t> block, std::uint32_t replyTimeout) {
    Exchange ex;
    // One request at a time: a second caller fails instead of mixing its words with the first.
    std::unique_lock<std::mutex> one(requestMutex_, std::try_to_lock);
    if (!one.owns_lock()) {
        ex.failure = "busy";
        return ex;
    }
    if (!Betriebsbereit()) {
        ex.failure = "not in order";
        return ex;
    }
    auto tx = std::make_shared<const TEts2CdiCds>(block.empty() ? nullptr : block.data(),
                                                  static_cast<std::uint32_t>(block.size()), code);
    {
        // Nothing that came before this request can answer it.
        std::lock_guard<std::mutex> lock(mutex_);
        cdsTx_ = std::move(tx);
        cdsRx_.reset();
        ackWord_ = 0;
        replyWord_ = 0;
        awaited_ = code;
    }
    waiter_ = platform::GetCurrentThreadId();
    struct Done {
        TEts2Cdi& c;
        ~Done() {
            c.waiter_ = 0;
            std::lock_guard<std::mutex> lock(c.mutex_);
            c.awaited_ = 0;
        }
    } done{*this};

    // Without a tool to send to, no answer can come: fail without waiting for one.
    if (!CdsSenden()) {
        ex.failure = std::string("WaitSvAck(") + FktName(code) + ")";
        return ex;
    }
    if (!WaitSvAck(code, kAckTimeout)) {
        ex.failure = std::string("WaitSvAck(") + FktName(code) + ")";
        return ex;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (staleAck_ == code)
            staleAck_ = 0;
    }
    if (replyTimeout == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (staleReply_ == code)
            staleReply_ = 0;
        ex.ok = true;
        return ex;
    }
    if (!WaitSvCopyData(code, replyTimeout)) {
        ex.failure = std::string("WaitSvCopyData(") + FktName(code) + ")";
        return ex;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (staleReply_ == code)
            staleReply_ = 0;
    }
    ex.reply = CdsRx();
    if (!ex.reply) {
        ex.failure = "CdsRx";
        return ex;
    }
    ex.ok = true;
    return ex;
}

} // namespace esmund
