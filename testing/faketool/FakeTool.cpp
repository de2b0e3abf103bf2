/*
 * Runs a fake tool window on a thread of its own: the constructor starts that thread, creates a
 * bus window whose procedure is Proc, and pumps messages until stop_ is set. Proc records each
 * incoming copy-data block, queues it in toAnswer_ and posts kAnswerNow, so Answer runs only after
 * the client's send has returned. Answer applies the hold, delay, silence and the next Script,
 * takes the reply from Reply under mutex_, and hands it over through SendReply. Test-thread calls
 * such as SendCommand and SettledNotes post private messages so their work happens on the tool's
 * thread in posted order. UpdateTimeHoldLocked and OwnSend keep the client's manual time held
 * while a block waits to be answered and the tool's thread is not itself sending.
 */
#include "testing/faketool/FakeTool.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

#include "etsclient/Ets2Cdi.h"
#include "platform/Tick.h"

namespace faketool {

namespace {

using esmund::TEts2CdiWmUser;
// Private messages the tool posts to its own window, so that answering, command sending and
// settling run on the tool's thread in the order posted.
constexpr UINT kAnswerNow = platform::WM_USER + 0x100;
constexpr UINT kSendCommandNow = platform::WM_USER + 0x101;
constexpr UINT kSettle = platform::WM_USER + 0x102;

// Little-endian read that yields 0 when the two bytes would run past the end, so a short request
// reads as zeros; bytes {0x34, 0x12} at 0 give 0x1234.
std::uint16_t G16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}
// Two little-endian halves, low half first; also 0 when fewer than four bytes remain.
std::uint32_t G32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 4 <= b.size() ? static_cast<std::uint32_t>(G16(b, at) | (G16(b, at + 2) << 16)) : 0;
}
// Writes without a bounds check, so the caller must have sized the buffer already.
void P16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void P32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    P16(b, at, static_cast<std::uint16_t>(v));
    P16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Copies at most width bytes with no terminator added; the rest of the field keeps its zeros, so
// "C:\\ETS2" fills 7 of its 260 bytes.
void PutText(std::vector<std::uint8_t>& b, std::size_t at, std::size_t width, const std::string& s) {
    std::memcpy(b.data() + at, s.data(), std::min(width, s.size()));
}
// operator[] creates an empty queue for a new code, and an empty queue yields 0; after
// FailTimes(code, 2, -5) the results are -5, -5, then 0 from then on.
std::int16_t NextResult(DeviceModel& d, std::uint16_t code) {
    auto& q = d.results[code];
    if (q.empty())
        return 0;
    const std::int16_t r = q.front();
    q.pop_front();
    return r;
}
// The result as two little-endian bytes; -1 becomes FF FF.
std::vector<std::uint8_t> Result2(std::int16_t r) {
    std::vector<std::uint8_t> b(2);
    P16(b, 0, static_cast<std::uint16_t>(r));
    return b;
}

struct DalSize {
    std::uint16_t code;
    std::size_t size;
};
// Record sizes of the database reads, scanned linearly by DalRecordSize.
constexpr DalSize kDalSizes[] = {
    {3100, 2436}, {3101, 2138}, {3102, 1032}, {3103, 3224}, {3200, 400}, {3201, 1524}, {3202, 18},
    {3203, 394},  {3204, 386},  {3300, 384},  {3301, 382},  {3302, 384}, {3400, 840}, {3401, 1016},
};

// Codes whose reply is a four-byte sign-extended result instead of the two-byte one.
bool IsCoWithReply(std::uint16_t code) {
    return (code >= 4100 && code <= 4104) || code == 4200 || (code >= 6000 && code <= 6014);
}

} // namespace

std::size_t DalRecordSize(std::uint16_t code) {
    for (const auto& d : kDalSizes)
        if (d.code == code)
            return d.size;
    return 0;
}

// Code 3202 has size 18: bytes 0..1 are 18, 0, and byte 2 is (2*7 + 3202) & 0xFF = 0x90. A code
// without a size gives an empty record.
std::vector<std::uint8_t> DalRecord(std::uint16_t code) {
    const std::size_t n = DalRecordSize(code);
    std::vector<std::uint8_t> rec(n, 0);
    if (n < 2)
        return rec;
    P16(rec, 0, static_cast<std::uint16_t>(n));
    for (std::size_t i = 2; i < n; ++i)
        rec[i] = static_cast<std::uint8_t>((i * 7 + code) & 0xFF);
    return rec;
}

FakeTool::FakeTool() {
    // The promise makes the constructor wait until the window exists, so hwnd_ is valid once it
    // returns; made outlives its use because set_value happens before ready.get() returns.
    std::promise<HWND> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, &made] {
        // Stored before the window is made, so OwnSend can tell the tool's own sends apart from
        // sends made on a test's thread.
        toolThread_ = platform::GetCurrentThreadId();
        made.set_value(platform::CreateBusWindow(
            [this](HWND h, UINT m, WPARAM wp, LPARAM lp) { return Proc(h, m, wp, lp); }, "ETS2 fake tool"));
        // The destructor's WM_NULL post wakes this wait so the loop sees stop_ without waiting for
        // the time-out.
        while (!stop_) {
            platform::ProcessPendingMessages();
            // Real time: a manual tick source of the test is the client's, not the tool's.
            platform::WaitBusMessageRealTime(20000);
        }
        // The window is destroyed on the thread that created it.
        platform::DestroyBusWindow(hwnd_);
    });
    hwnd_ = ready.get();
}

// The destructor's order matters: stop_ and the notify release an Answer waiting on the hold,
// which runs on the tool's thread and would otherwise block the join. The post wakes the pump, and
// the time hold is released only after the thread has finished.
FakeTool::~FakeTool() {
    // A request still held (a test that ended before it let the hold go) is left unanswered.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    holdChanged_.notify_all();
    platform::PostMessageA(hwnd_, platform::WM_NULL, 0, 0);
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (timeHeld_)
        platform::ReleaseManualTime();  // blocks that were never answered hold time no longer
}

void FakeTool::UpdateTimeHoldLocked() {
    // While the tool's thread waits in a send to the client, it answers nothing: the client may
    // have to run into a time-out before the send can return (it waits for a command's worker whose
    // request has yet to be answered, or a handler of the reply makes a request).
    const bool held = (answering_ || !toAnswer_.empty()) && sending_ == 0;
    // Acts only on a change, so HoldManualTime and ReleaseManualTime calls stay paired.
    if (held == timeHeld_)
        return;
    timeHeld_ = held;
    if (held)
        platform::HoldManualTime();
    else
        platform::ReleaseManualTime();
}

// Marks a send of the tool's own thread to the client for as long as it waits in it.
class FakeTool::OwnSend {
public:
    // Decided once, at construction: only a send from the tool's thread counts, so a test calling
    // SendStop on its own thread leaves the time hold as it is.
    explicit OwnSend(FakeTool& tool) : tool_(tool), own_(platform::GetCurrentThreadId() == tool.toolThread_.load()) {
        if (own_)
            Change(+1);
    }
    ~OwnSend() {
        if (own_)
            Change(-1);
    }
    OwnSend(const OwnSend&) = delete;
    OwnSend& operator=(const OwnSend&) = delete;

private:
    // sending_ and the hold are changed together under the tool's lock, so the hold matches the
    // count.
    void Change(int by) {
        std::lock_guard<std::mutex> lock(tool_.mutex_);
        tool_.sending_ += by;
        tool_.UpdateTimeHoldLocked();
    }
    FakeTool& tool_;
    bool own_;
};

HWND FakeTool::Discover(const std::string& module, std::uint32_t value) {
    // Each other bus window is asked in turn with a synchronous send. The first whose answer
    // equals Ets2CdiHandshakeAnswer(value) becomes client_; no match returns 0 and leaves client_
    // unchanged.
    const UINT msg = platform::RegisterWindowMessageA(("WM_USER_FIND_" + module).c_str());
    const auto expected = static_cast<LRESULT>(esmund::Ets2CdiHandshakeAnswer(value));
    for (HWND h : platform::EnumBusWindows()) {
        if (h == hwnd_)
            continue;
        if (platform::SendMessageA(h, msg, hwnd_, static_cast<LPARAM>(value)) == expected) {
            client_ = h;
            return h;
        }
    }
    return 0;
}

LRESULT FakeTool::SendToClient(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The guard marks the whole synchronous send; client_ is 0 until Discover has found a client.
    const OwnSend marked(*this);
    return platform::SendMessageA(client_.load(), msg, wParam, lParam);
}
LRESULT FakeTool::SendStop() { return SendToClient(TEts2CdiWmUser::WM_USER_SV_STOP, hwnd_, 0); }
LRESULT FakeTool::SendAlive(LPARAM lParam) { return SendToClient(TEts2CdiWmUser::WM_USER_SV_ASKALIVE, hwnd_, lParam); }
LRESULT FakeTool::SendAck(LPARAM lParam, WPARAM from) {
    // A nonzero from lets a test make the message appear to come from another window.
    return SendToClient(TEts2CdiWmUser::WM_USER_SV_ACK, from ? from : hwnd_, lParam);
}
LRESULT FakeTool::SendCopyData(std::uint16_t code, const std::vector<std::uint8_t>& bytes, WPARAM from) {
    // The structure points into bytes and is only used during the synchronous send; an empty
    // vector gives a null pointer with size 0.
    platform::COPYDATASTRUCT cds{code, static_cast<platform::DWORD>(bytes.size()),
                                 bytes.empty() ? nullptr : const_cast<std::uint8_t*>(bytes.data())};
    return SendToClient(platform::WM_COPYDATA, from ? from : hwnd_, reinterpret_cast<LPARAM>(&cds));
}

void FakeTool::ScriptFor(std::uint16_t code, Script s) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Scripts pile up per code in order; Answer uses the front one.
    scripts_[code].push_back(s);
}

void FakeTool::FailTimes(std::uint16_t code, int n, std::int16_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An n of 0 or less adds no result.
    for (int i = 0; i < n; ++i)
        device_.results[code].push_back(result);
}

std::vector<Block> FakeTool::Blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}
std::size_t FakeTool::BlockCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}
// Each call queues one block and posts one message, so each kSendCommandNow sends exactly one
// queued block.
void FakeTool::SendCommand(std::uint16_t code, const std::vector<std::uint8_t>& bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Block b;
        b.code = code;
        b.bytes = bytes;
        toSend_.push_back(std::move(b));
    }
    platform::PostMessageA(hwnd_, kSendCommandNow, 0, 0);
}

std::vector<Block> FakeTool::CommandReplies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commandReplies_;
}

std::size_t FakeTool::NoteCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_.size();
}

std::vector<Note> FakeTool::Notes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}
std::vector<Note> FakeTool::SettledNotes() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Posted messages are handled in order, so once this ticket's kSettle is handled, every
    // message posted before it has been handled too; posting under the lock is fine because the
    // handler takes the lock only afterwards.
    const std::uint64_t ticket = ++settleAsked_;
    platform::PostMessageA(hwnd_, kSettle, static_cast<WPARAM>(ticket), 0);
    if (!settled_.wait_for(lock, std::chrono::seconds(30), [&] { return settleDone_ >= ticket; }))
        return {};
    return notes_;
}

// Clears only the records; scripts, queued results, pending queues and the device model stay.
void FakeTool::ClearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
    notes_.clear();
    commandReplies_.clear();
}

LRESULT FakeTool::Proc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == platform::WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
        Block b;
        b.code = static_cast<std::uint16_t>(cds->dwData);
        b.wParam = wParam;
        // A null pointer or a zero size leaves the block's bytes empty.
        if (cds->cbData && cds->lpData) {
            const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
            b.bytes.assign(p, p + cds->cbData);
        }
        if (esmund::IsToolCommand(b.code)) {
            // The client's answer to one of the tool's commands: kept, not answered.
            std::lock_guard<std::mutex> lock(mutex_);
            commandReplies_.push_back(std::move(b));
            return 1;
        }
        // The client's manual time stands still until this block is answered, except while the
        // tool's thread waits in a send of its own to the client.
        std::lock_guard<std::mutex> lock(mutex_);
        // The block is copied into the record and moved into the answer queue, so the record keeps
        // its bytes.
        blocks_.push_back(b);
        toAnswer_.push_back(std::move(b));
        UpdateTimeHoldLocked();
        // Answer after the send has returned, as a tool on its own thread does.
        platform::PostMessageA(hwnd_, kAnswerNow, 0, 0);
        return 1;
    }
    // One block is answered per post; a surplus post finds the queue empty and does nothing.
    if (msg == kAnswerNow) {
        Block b;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (toAnswer_.empty())
                return 0;
            b = std::move(toAnswer_.front());
            toAnswer_.pop_front();
            // answering_ keeps the time held while the block has left the queue but is not yet
            // answered; the lock is dropped before Answer, which sends and may wait.
            answering_ = true;
            UpdateTimeHoldLocked();
        }
        Answer(b);
        std::lock_guard<std::mutex> lock(mutex_);
        answering_ = false;
        UpdateTimeHoldLocked();
        return 0;
    }
    if (msg == kSettle) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // max keeps settleDone_ from going back, so a waiter whose ticket was passed stays
            // satisfied.
            settleDone_ = std::max<std::uint64_t>(settleDone_, static_cast<std::uint64_t>(wParam));
        }
        settled_.notify_all();
        return 0;
    }
    if (msg == kSendCommandNow) {
        Block b;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (toSend_.empty())
                return 0;
            b = std::move(toSend_.front());
            toSend_.pop_front();
        }
        SendCopyData(b.code, b.bytes);
        // Counted only after the synchronous send has returned.
        ++commandsSent_;
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back({msg, wParam, lParam});
    return 0;
}

void FakeTool::SendReply(std::uint16_t code, const std::vector<std::uint8_t>& bytes) {
    platform::COPYDATASTRUCT cds{code, static_cast<platform::DWORD>(bytes.size()),
                                 bytes.empty() ? nullptr : const_cast<std::uint8_t*>(bytes.data())};
    // Begun is counted before the send and Sent after it; the client handles the reply inside the
    // send, so a test can see Begun one ahead of Sent.
    ++repliesBegun_;
    const OwnSend marked(*this);
    platform::SendMessageA(client_.load(), platform::WM_COPYDATA, hwnd_, reinterpret_cast<LPARAM>(&cds));
    ++repliesSent_;
}

void FakeTool::HoldAnswers(bool hold) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = hold;
    }
    // Wakes any Answer waiting on the hold so it checks hold_ again.
    holdChanged_.notify_all();
}

unsigned FakeTool::AnswersHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

void FakeTool::Answer(const Block& request) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // held_ counts the answers waiting on the hold; on stop_ the request is dropped, with no
        // acknowledgement and no reply.
        ++held_;
        holdChanged_.wait(lock, [&] { return !hold_ || stop_; });
        --held_;
        if (stop_)
            return;
    }
    if (delayMs_)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
    if (silent_)
        return;
    Script s;
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> late;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& q = scripts_[request.code];
        // A script with times above 1 is counted down and popped at zero; one whose times is not
        // positive stays at the front and applies to every later request. Without a script, the
        // default Script acknowledges and replies correctly.
        if (!q.empty()) {
            s = q.front();
            if (s.times > 0 && --q.front().times == 0)
                q.pop_front();
        }
        // The held-back replies are taken out whatever this request's code is, so a Late reply
        // arrives during the next request of any code, before that request's own acknowledgement.
        late.swap(late_);
    }
    // A reply held back from an earlier request arrives now, during this one.
    for (auto& [code, bytes] : late)
        SendReply(code, bytes);

    bool hasReply = true;
    std::vector<std::uint8_t> reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reply is called under the lock because it reads and changes device_.
        reply = Reply(request, hasReply);
    }
    const HWND client = client_.load();
    // The acknowledgement is posted, not sent, so it waits in the client's queue; AckMode::Never
    // posts nothing.
    if (s.ack == AckMode::Right)
        platform::PostMessageA(client, TEts2CdiWmUser::WM_USER_SV_ACK, hwnd_, request.code);
    else if (s.ack == AckMode::WrongCode)
        platform::PostMessageA(client, TEts2CdiWmUser::WM_USER_SV_ACK, hwnd_, s.otherCode);
    // A request without a reply still got its acknowledgement above.
    if (!hasReply)
        return;
    if (s.replyDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(s.replyDelayMs));
    switch (s.reply) {
    case ReplyMode::Right: SendReply(request.code, reply); break;
    case ReplyMode::WrongCode: SendReply(s.otherCode, reply); break;
    case ReplyMode::OneShort:
        if (!reply.empty())
            reply.pop_back();
        SendReply(request.code, reply);
        break;
    case ReplyMode::OneLong:
        reply.push_back(0);
        SendReply(request.code, reply);
        break;
    case ReplyMode::Late: {
        std::lock_guard<std::mutex> lock(mutex_);
        late_.emplace_back(request.code, reply);
        break;
    }
    case ReplyMode::Duplicate:
        SendReply(request.code, reply);
        SendReply(request.code, reply);
        break;
    case ReplyMode::Never: break;
    }
}

std::vector<std::uint8_t> FakeTool::EtsInfoBlock(const DeviceModel& d) {
    // Layout of the 836 bytes: info0 at 0, workFolder at 4 (260 bytes), settingsFolder at 264
    // (260), info2 at 524 (256), info4 at 780, info5 at 782, info6 at 784 (52 bytes, up to 836).
    std::vector<std::uint8_t> b(836, 0);
    P32(b, 0, d.info0);
    PutText(b, 4, 260, d.workFolder);
    PutText(b, 264, 260, d.settingsFolder);
    PutText(b, 524, 256, d.info2);
    P16(b, 780, d.info4);
    P16(b, 782, d.info5);
    std::memcpy(b.data() + 784, d.info6.data(), std::min<std::size_t>(52, d.info6.size()));
    return b;
}

// The device model's answer to a request; called under the lock.
std::vector<std::uint8_t> FakeTool::Reply(const Block& r, bool& hasReply) {
    DeviceModel& d = device_;
    const auto& in = r.bytes;
    // Checked in order: codes 4201 to 4206 get no reply; then queued raw replies; then database
    // records; then four-byte results; then the switch. Raw replies queued for 4201 to 4206 are
    // therefore never used.
    if (r.code >= 4201 && r.code <= 4206) {
        hasReply = false;  // the meter's settings are only acknowledged
        return {};
    }
    auto scripted = d.replies.find(r.code);
    if (scripted != d.replies.end() && !scripted->second.empty()) {
        std::vector<std::uint8_t> b = std::move(scripted->second.front());
        scripted->second.pop_front();
        return b;
    }
    if (DalRecordSize(r.code) != 0) {
        // A database read returns the result and then the record; 3202 gives 2 + 18 = 20 bytes.
        std::vector<std::uint8_t> b = Result2(NextResult(d, r.code));
        const std::vector<std::uint8_t> rec = DalRecord(r.code);
        b.insert(b.end(), rec.begin(), rec.end());
        return b;
    }
    if (IsCoWithReply(r.code)) {
        std::vector<std::uint8_t> b(4);
        // Sign-extended into four bytes, so -2 becomes FE FF FF FF.
        P32(b, 0, static_cast<std::uint32_t>(static_cast<std::int32_t>(NextResult(d, r.code))));
        return b;
    }
    switch (r.code) {
    case 1000: return EtsInfoBlock(d);
    case 2100: {
        hasReply = false;
        // Blob id at 0, length at 4, data from 8; a request shorter than 8 + length leaves the
        // stored blob as it was.
        const std::uint32_t n = G32(in, 4);
        if (in.size() >= 8 + static_cast<std::size_t>(n))
            d.blobs[static_cast<std::int32_t>(G32(in, 0))].assign(in.begin() + 8, in.begin() + 8 + n);
        return {};
    }
    case 2101: {
        // An unknown id creates an empty blob, so the reply is 8 bytes with length 0; bytes 0..3
        // stay zero.
        const auto& blob = d.blobs[static_cast<std::int32_t>(G32(in, 0))];
        std::vector<std::uint8_t> b(8 + blob.size(), 0);
        P32(b, 4, static_cast<std::uint32_t>(blob.size()));
        std::copy(blob.begin(), blob.end(), b.begin() + 8);
        return b;
    }
    case 5100: {
        // The procedure's length is at 6 and its bytes start at 10. Each following segment has a
        // 26-byte head with first at +10 and last at +14, then n data and n mask bytes; first
        // 0x100, last 0x103 gives n = 4 and 34 bytes.
        const std::uint32_t L = G32(in, 6);
        // Cleared even when the request is too short, so a malformed request leaves no procedure.
        d.procedure.clear();
        d.segments.clear();
        if (in.size() >= 10 + static_cast<std::size_t>(L)) {
            d.procedure.assign(in.begin() + 10, in.begin() + 10 + L);
            std::size_t at = 10 + L;
            while (at + 26 <= in.size()) {
                Segment s;
                s.first = G32(in, at + 10);
                s.last = G32(in, at + 14);
                // A reversed or truncated segment ends the parse; segments read before it are
                // kept.
                if (s.last < s.first)
                    break;
                const std::size_t n = static_cast<std::size_t>(s.last - s.first) + 1;
                if (at + 26 + 2 * n > in.size())
                    break;
                s.data.assign(in.begin() + at + 26, in.begin() + at + 26 + n);
                s.mask.assign(in.begin() + at + 26 + n, in.begin() + at + 26 + 2 * n);
                d.segments.push_back(std::move(s));
                at += 26 + 2 * n;
            }
        }
        const std::int16_t res = NextResult(d, r.code);
        // runProcedure decides the result only when the queued result is 0.
        return Result2(res == 0 && d.runProcedure ? d.runProcedure(d) : res);
    }
    case 5101: return Result2(NextResult(d, r.code));
    case 5102: {
        std::vector<std::uint8_t> b(4);
        P16(b, 0, d.maskVersion);
        P16(b, 2, static_cast<std::uint16_t>(NextResult(d, r.code)));
        return b;
    }
    case 5200:
        d.setAddressMode = G16(in, 0);
        d.physicalAddress = G16(in, 4);
        return Result2(NextResult(d, r.code));
    case 5201: {
        const auto res = NextResult(d, r.code);
        // The connection counts as open only when the result is 0.
        d.commOpen = res == 0;
        return Result2(res);
    }
    case 5202:
        d.commOpen = false;
        return Result2(NextResult(d, r.code));
    case 5203:
        ++d.resets;
        return Result2(NextResult(d, r.code));
    case 5300: {
        const std::uint16_t start = G16(in, 2), end = G16(in, 4);
        // Writes start..end from byte 6 and stops early when the request's bytes run out; a is
        // 32-bit, so an end of 0xFFFF still ends the loop.
        for (std::uint32_t a = start, i = 6; a <= end && i < in.size(); ++a, ++i)
            d.memory[a] = in[i];
        return Result2(NextResult(d, r.code));
    }
    case 5301:
    case 5303: {
        const std::uint16_t start = G16(in, 4), end = G16(in, 8);
        // 5301 and 5303 differ only in head size; the result sits in the two bytes before the
        // data. Start 0x10, end 0x13 gives n = 4 and a 10-byte reply for 5301; start above end
        // gives n = 0.
        const std::size_t head = r.code == 5301 ? 6 : 8;
        const std::size_t n = end >= start ? static_cast<std::size_t>(end - start) + 1 : 0;
        std::vector<std::uint8_t> b(head + n, 0);
        P16(b, head - 2, static_cast<std::uint16_t>(NextResult(d, r.code)));
        std::copy(d.memory.begin() + start, d.memory.begin() + start + n, b.begin() + head);
        return b;
    }
    case 5302: {
        const std::uint16_t start = G16(in, 2), end = G16(in, 4);
        const std::size_t n = end >= start ? static_cast<std::size_t>(end - start) + 1 : 0;
        // The mask selects bits: only the bits set in a mask byte take the image's bits.
        if (in.size() >= 6 + 2 * n)
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t m = in[6 + n + i];
                // Memory 0xF0, image 0x0F, mask 0x3C give (0xF0 & 0xC3) | (0x0F & 0x3C) = 0xCC.
                d.memory[start + i] = static_cast<std::uint8_t>((d.memory[start + i] & ~m) | (in[6 + i] & m));
            }
        return Result2(NextResult(d, r.code));
    }
    case 5304: {
        const std::uint32_t start = G32(in, 4), end = G32(in, 8);
        const std::size_t n = end >= start ? static_cast<std::size_t>(end - start) + 1 : 0;
        // Unlike 5302, a nonzero mask byte replaces the whole byte. The write is skipped when end
        // lies beyond user memory or the request is short.
        if (end < d.userMemory.size() && in.size() >= 12 + 2 * n) {
            for (std::size_t i = 0; i < n; ++i)
                if (in[12 + n + i])
                    d.userMemory[start + i] = in[12 + i];
            if (start == 0xFFB00 && n > 0 && in[12] == 0xAA) {
                std::vector<std::uint8_t> frame(in.begin() + 12, in.begin() + 12 + n);
                d.mailboxCommands.push_back(frame);
                // Without a device behind the mailbox nothing answers: the area stays as it was.
                std::vector<std::uint8_t> answer = d.mailbox ? d.mailbox(frame) : std::vector<std::uint8_t>{};
                // At most 0x100 answer bytes are copied to 0xFFD00; bytes beyond that are dropped.
                const std::size_t m = std::min<std::size_t>(answer.size(), 0x100);
                std::copy(answer.begin(), answer.begin() + m, d.userMemory.begin() + 0xFFD00);
            }
        }
        return Result2(NextResult(d, r.code));
    }
    case 5305: {
        const std::uint32_t start = G32(in, 4), end = G32(in, 8);
        // A reversed range or one beyond user memory reads as n = 0: 14 head bytes with the result
        // at 12, and neither callback runs.
        const std::size_t n =
            end >= start && end < d.userMemory.size() ? static_cast<std::size_t>(end - start) + 1 : 0;
        if (n && d.beforeUserRead)
            d.beforeUserRead(d, start, end);
        std::vector<std::uint8_t> b(14 + n, 0);
        P16(b, 12, static_cast<std::uint16_t>(NextResult(d, r.code)));
        std::copy(d.userMemory.begin() + start, d.userMemory.begin() + start + n, b.begin() + 14);
        if (n && d.userReadView) {
            std::vector<std::uint8_t> shown(b.begin() + 14, b.end());
            // The view changes only the reply's copy; userMemory stays as it was.
            d.userReadView(d, start, shown);
            std::copy(shown.begin(), shown.end(), b.begin() + 14);
        }
        return b;
    }
    case 5400: {
        const auto key = std::make_pair(G16(in, 0), G16(in, 2));
        // First, count and element size sit at 4, 6 and 8, with the data from 12; first 2, count
        // 3, size 4 writes bytes 8..19 and grows the property to at least 20 bytes, never
        // shrinking it.
        const std::uint16_t first = G16(in, 4), count = G16(in, 6), size = G16(in, 8);
        auto& p = d.properties[key];
        // A size of 0 is stored as element size 1, but from and n use the raw 0, so nothing is
        // written.
        p.elementSize = size ? size : 1;
        const std::size_t from = static_cast<std::size_t>(first) * size, n = static_cast<std::size_t>(count) * size;
        if (in.size() >= 12 + n) {
            if (p.bytes.size() < from + n)
                p.bytes.resize(from + n);
            std::copy(in.begin() + 12, in.begin() + 12 + n, p.bytes.begin() + from);
        }
        std::vector<std::uint8_t> b(12, 0);
        P16(b, 6, count);
        P16(b, 8, size);
        P16(b, 10, static_cast<std::uint16_t>(NextResult(d, r.code)));
        return b;
    }
    case 5402: {
        const auto key = std::make_pair(G16(in, 0), G16(in, 2));
        const std::uint16_t first = G16(in, 4), count = G16(in, 6), size = G16(in, 8);
        // operator[] creates an empty property for an unknown key, which then returns no elements.
        const auto& p = d.properties[key];
        const std::size_t from = static_cast<std::size_t>(first) * size;
        std::size_t n = static_cast<std::size_t>(count) * size;
        std::uint16_t got = count;
        // When the request runs past the stored bytes only whole elements are returned: 10 bytes
        // with first 1, size 4, count 3 gives from 4 and got (10 - 4) / 4 = 1.
        if (from + n > p.bytes.size()) {
            got = size ? static_cast<std::uint16_t>((p.bytes.size() > from ? p.bytes.size() - from : 0) / size) : 0;
            n = static_cast<std::size_t>(got) * size;
        }
        std::vector<std::uint8_t> b(12 + n, 0);
        P16(b, 6, got);
        P16(b, 8, size);
        P16(b, 10, static_cast<std::uint16_t>(NextResult(d, r.code)));
        if (n > 0)  // then from + n lies within the property
            std::copy_n(p.bytes.begin() + static_cast<std::ptrdiff_t>(from), n, b.begin() + 12);
        return b;
    }
    case 5401: {
        // Without ctrlAnswer the first ten request bytes are echoed; the answer is cut or
        // zero-padded to ten bytes, bytes 10..15 stay zero, and the result goes at 16.
        std::vector<std::uint8_t> frame(in.begin(), in.begin() + std::min<std::size_t>(10, in.size()));
        std::vector<std::uint8_t> answer = d.ctrlAnswer ? d.ctrlAnswer(in) : frame;
        answer.resize(10);
        std::vector<std::uint8_t> b(18, 0);
        std::copy(answer.begin(), answer.end(), b.begin());
        P16(b, 16, static_cast<std::uint16_t>(NextResult(d, r.code)));
        return b;
    }
    // An unknown code gets the result -1.
    default: return Result2(-1);
    }
}

} // namespace faketool
