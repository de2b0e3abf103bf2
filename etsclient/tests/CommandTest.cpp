// The tool's commands: each starts a worker of its kind that calls the host's handler and
// answers the tool once; the export answers with its list of files. Commands come from the
// fake tool's own thread while this (the client's window) thread keeps its messages moving.
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "ClientTestSupport.h"
#include "etsclient/Ets2CdiThread.h"
#include "testing/support/Files.h"

namespace esmundtest {
namespace {

using namespace esmund;
// Workers' answers to the tool arrive as this message; its lParam is the handler's result and its
// wParam the client window.
constexpr platform::UINT kReturn = TEts2CdiWmUser::WM_USER_CL_RETURN;

// Joins its arguments with single blanks: each is followed by a blank and pop_back drops the last,
// so Line(1101, 7) gives "1101 7". It needs at least one argument.
template <class... A>
std::string Line(const A&... a) {
    std::ostringstream s;
    ((s << a << ' '), ...);
    std::string out = s.str();
    out.pop_back();
    return out;
}

class CommandTest : public ClientTest {
protected:
    // Handlers run on worker threads while the test reads on the window thread, so both sides take
    // the mutex.
    void Record(const std::string& s) {
        std::lock_guard<std::mutex> lock(m_);
        calls_.push_back(s);
    }
    // Returns a copy taken under the lock, so the caller can read it while workers keep recording.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_);
        return calls_;
    }
    std::vector<faketool::Note> Returns() const {
        std::vector<faketool::Note> out;
        for (const auto& n : tool.Notes())
            if (n.msg == kReturn)
                out.push_back(n);
        return out;
    }
    // Every worker has ended: whatever it sent the tool is recorded.
    bool WorkersIdle() const {
        // threads has a slot per command kind; a null slot is a kind that never started a worker.
        for (const auto& t : client->Form()->threads)
            if (t && !t->Finished())
                return false;
        return true;
    }
    // Pumps rather than sleeps, since a worker may send a message that the window thread has to
    // handle.
    void WaitIdle() { ASSERT_TRUE(PumpUntil([&] { return WorkersIdle(); })); }
    // Runs its action and waits for the workers when a test leaves its scope, also by a failed
    // assertion, so that no worker outlives what its handler refers to.
    struct AtExit {
        CommandTest& t;
        std::function<void()> action;
        // The action comes first so that it can release workers blocked in a handler; the wait
        // then only pumps until they end, as a destructor cannot assert.
        ~AtExit() {
            if (action)
                action();
            PumpUntil([&] { return t.WorkersIdle(); });
        }
    };
    // Counting the sends before the command lets the pump wait until the tool's send has returned,
    // which needs the window thread to handle it; only then are the workers awaited.
    void SendAndWait(std::uint16_t code, const Bytes& b) {
        const unsigned sent = tool.CommandsSent();
        tool.SendCommand(code, b);
        ASSERT_TRUE(PumpUntil([&] { return tool.CommandsSent() > sent; }));
        WaitIdle();
    }

    // Handlers for every command that record their arguments and answer with their code.
    void InstallRecorders() {
        // Every recorder sets the result to its own code, so the answer's lParam shows which
        // handler ran.
        auto& c = *client;
        // The two numbers are recorded in the order the handler receives them: offset 12's value
        // first, then offset 0's, as in "1100 12 7 'Geraet'".
        c.OnCreateDevice = [this](bool&, int& r, int, std::uint32_t d12, std::uint32_t d0, const std::string& t) {
            Record(Line(1100, d12, d0, "'" + t + "'"));
            r = 1100;
        };
        c.OnDeviceId1101 = [this](bool&, int& r, int, std::uint32_t d0) { Record(Line(1101, d0)), r = 1101; };
        c.OnDeviceId1201 = [this](bool&, int& r, int, std::uint32_t d0) { Record(Line(1201, d0)), r = 1201; };
        // Handlers that get only the window and the device id share one shape, made once per code.
        auto device = [this](int code) {
            return [this, code](bool&, int& r, int, std::uint32_t h, std::int32_t id) { Record(Line(code, h, id)), r = code; };
        };
        c.OnImportDevice = device(1103);
        c.OnEditObject = device(1202);
        c.OnCheckTableSizes = device(1401);
        c.OnDoPrint = device(1701);
        c.OnEditDevice = [this](bool&, int& r, int, std::uint32_t h, std::int32_t id, const std::string& t) {
            Record(Line(1200, h, id, "'" + t + "'"));
            r = 1200;
        };
        // Adds the 16-bit value at 6 and the 32-bit value at 8 of the block.
        auto link = [this](int code) {
            return [this, code](bool&, int& r, int, std::uint32_t h, std::int32_t id, std::uint16_t w6, std::uint32_t d8) {
                Record(Line(code, h, id, w6, d8));
                r = code;
            };
        };
        c.OnLinkGroup1300 = link(1300);
        c.OnLinkGroup1301 = link(1301);
        // Records the three 16-bit values at 6, 8 and 10, e.g. "1602 4660 -2 0 0 65535" for 65535
        // at 10.
        auto three = [this](int code) {
            return [this, code](bool&, int& r, int, std::uint32_t h, std::int32_t id, std::uint16_t a, std::uint16_t b,
                                std::uint16_t d) { Record(Line(code, h, id, a, b, d)), r = code; };
        };
        c.OnCheckDevice = three(1400);
        c.OnDoUnload = three(1600);
        c.OnDoReset = three(1601);
        c.OnShowDeviceInfo = three(1602);
        c.OnShowDeviceMemory = three(1603);
        c.OnDoDownload2 = [this](bool&, int& r, int, std::uint32_t h, std::int32_t id, std::uint16_t na,
                                 std::uint16_t oa, tagEIB_BASE_PROGRAMMING p, std::uint16_t mode) {
            // Only the first and last of the twelve programming bytes are recorded: 0xB0 = 176 and
            // 0xBB = 187.
            Record(Line(1501, h, id, na, oa, int(p.bytes[0]), int(p.bytes[11]), mode));
            r = 1501;
        };
        c.OnSwitchLED = [this](bool&, int& r, int, std::uint32_t h, std::int32_t id, std::uint16_t a, std::uint16_t b,
                               std::uint16_t d, std::uint16_t e, std::uint16_t f) {
            Record(Line(1604, h, id, a, b, d, e, f));
            r = 1604;
        };
        c.OnCopyDevice = [this](bool&, int& r, int, std::uint32_t h, std::int32_t id, std::uint32_t d6, bool flag) {
            Record(Line(1605, h, id, d6, flag ? "true" : "false"));
            r = 1605;
        };
        c.OnDoReconstruct = [this](bool&, int& r, int, std::uint32_t h, std::int32_t id, std::uint32_t d8,
                                   std::uint32_t d16, const std::string& t) {
            // The long reconstruct text is recorded by its length and its first three characters.
            Record(Line(1700, h, id, d8, d16, t.size(), t.substr(0, 3)));
            r = 1700;
        };
    }

private:
    std::mutex m_;
    std::vector<std::string> calls_;
};

// The head of most command blocks: window 0x1234, device -2.
Pack Head(std::size_t n) { return std::move(Pack(n).U16(0, 0x1234).U32(2, 0xFFFFFFFE)); }

// A command block and the line its recorder must write.
struct CommandCase {
    std::uint16_t code;
    Bytes block;
    std::string call;
};

std::vector<CommandCase> CommandCases() {
    // 280 bytes: 88 at 8, 1616 at 16 and 'R' from 20 to the end, 260 bytes with no zero byte; the
    // handler sees 259 of them.
    Bytes reconstruct = Head(280).U32(8, 88).U32(16, 1616);
    std::fill(reconstruct.begin() + 20, reconstruct.end(), 'R');  // no zero byte in the area
    // 24 bytes: 0x1106 = 4358 at 6, 0xFFFF at 8, programming bytes 0xB0 to 0xBB at 10 to 21 and
    // mode 3 at 22.
    Bytes download = Head(24).U16(6, 0x1106).U16(8, 0xFFFF).U16(22, 3);
    for (int i = 0; i < 12; ++i)
        download[10 + i] = static_cast<std::uint8_t>(0xB0 + i);
    // Head gives window 0x1234 = 4660 and device 0xFFFFFFFE, read as -2. 1101 reads its number
    // unsigned, so 0xDEADBEEF is 3735928559. In 1605, 0x0100 at 10 sets only byte 11 and reads as
    // true. Fields left zero read as 0.
    return {
        {1100, Pack(40).U32(0, 7).U32(12, 12).Text(16, "Geraet"), "1100 12 7 'Geraet'"},
        {1100, Pack(20).U32(0, 7).U32(12, 12).Text(16, "ABCD"), "1100 12 7 'ABCD'"},  // text to the block's end
        {1100, Pack(16).U32(0, 1).U32(12, 2), "1100 2 1 ''"},
        {1101, Pack(16).U32(0, 0xDEADBEEF), "1101 3735928559"},
        {1201, Pack(4).U32(0, 4711), "1201 4711"},
        {1103, Head(6), "1103 4660 -2"},
        {1202, Head(6), "1202 4660 -2"},
        {1401, Head(6), "1401 4660 -2"},
        {1701, Head(6), "1701 4660 -2"},
        {1200, Head(16).Text(10, "Edit"), "1200 4660 -2 'Edit'"},
        {1200, Head(14).Text(10, "Edit"), "1200 4660 -2 'Edit'"},  // no zero byte
        {1300, Head(12).U16(6, 6).U32(8, 88), "1300 4660 -2 6 88"},
        {1301, Head(12).U16(6, 7).U32(8, 99), "1301 4660 -2 7 99"},
        {1400, Head(12).U16(6, 1).U16(8, 2).U16(10, 3), "1400 4660 -2 1 2 3"},
        {1600, Head(12).U16(6, 4).U16(8, 5).U16(10, 6), "1600 4660 -2 4 5 6"},
        {1601, Head(12).U16(6, 7), "1601 4660 -2 7 0 0"},
        {1602, Head(12).U16(10, 65535), "1602 4660 -2 0 0 65535"},
        {1603, Head(12).U16(8, 8), "1603 4660 -2 0 8 0"},
        {1501, download, "1501 4660 -2 4358 65535 176 187 3"},
        {1604, Head(16).U16(6, 1).U16(8, 2).U16(10, 3).U16(12, 4).U16(14, 5), "1604 4660 -2 1 2 3 4 5"},
        {1605, Head(12).U32(6, 66).U16(10, 0x0100), "1605 4660 -2 66 true"},
        {1605, Head(12).U32(6, 66), "1605 4660 -2 66 false"},
        {1700, reconstruct, "1700 4660 -2 88 1616 259 RRR"},
    };
}

// Each command must call its handler once and bring back exactly one answer, addressed with the
// client's window and carrying the handler's result.
TEST_F(CommandTest, EachCommandCallsItsHandlerAndAnswersOnce) {
    InstallRecorders();
    for (const auto& c : CommandCases()) {
        tool.ClearRecords();
        const std::size_t before = Calls().size();
        SendAndWait(c.code, c.block);
        const auto calls = Calls();
        ASSERT_EQ(calls.size(), before + 1) << c.code;
        EXPECT_EQ(calls.back(), c.call);
        const auto returns = Returns();
        ASSERT_EQ(returns.size(), 1u) << c.code;
        EXPECT_EQ(returns[0].wParam, client->GethWndClient()) << c.code;
        EXPECT_EQ(returns[0].lParam, c.code);
    }
    EXPECT_TRUE(tool.Blocks().empty());  // the commands asked the tool nothing
    EXPECT_TRUE(boxes.calls.empty());
}

// Each kind checks its block's size before starting anything. 1100, 1200 and 1501 accept at least
// 16, 10 and 24 bytes; the others need exactly their size, e.g. 4 bytes for 1201 and 280 for 1700.
// A refused block leaves a log line naming the check and GotSvCopyData at 0.
TEST_F(CommandTest, ABlockOfTheWrongLengthStartsNothing) {
    InstallRecorders();
    struct Case {
        std::uint16_t code;
        std::size_t length;
        const char* line;
    };
    const Case cases[] = {
        {1201, 5, "cbData != BLOCK_DEVICEID"},       {1201, 3, "cbData != BLOCK_DEVICEID"},
        {1100, 15, "cbData < BLOCK_CDI_DEVICE"},     {1101, 17, "cbData != BLOCK_CDI_DEVICE"},
        {1102, 1033, "cbData != BLOCK_CDI_EXPORT"},  {1501, 23, "cbData < BLOCK_CDI_DOWNLOAD2"},
        {1200, 9, "cbData < BLOCK_CDI_EDITDEVICE"},  {1700, 279, "cbData != BLOCK_CDI_DORECONSTRUCT"},
        {1604, 12, "cbData != BLOCK_CDI_SWITCHLED"}, {1103, 0, "cbData != BLOCK_CDI_IMPORT"},
    };
    for (const auto& c : cases) {
        log.clear();
        // The form answers every copy-data block with 1.
        EXPECT_EQ(tool.SendCopyData(c.code, Bytes(c.length, 0)), 1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.line);
        EXPECT_EQ(client->GotSvCopyData(), 0);
    }
    // Waiting for idle first makes the empty checks mean that no worker ran at all.
    WaitIdle();
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Returns().empty());
}

// With no handler set, neither 1400 nor the export sends the tool anything.
TEST_F(CommandTest, AnEmptySlotOrAPlainClientRunsNothing) {
    SendAndWait(1400, Head(12));
    SendAndWait(1102, Head(1034));
    EXPECT_TRUE(tool.Notes().empty());
    EXPECT_TRUE(tool.CommandReplies().empty());

    // 1700 reaches only the extended client.
    TEts2Cdi plain(nullptr, "PLAIN", false);
    std::atomic<bool> called{false};
    FakeTool other;
    ASSERT_EQ(other.Discover("PLAIN"), plain.GethWndClient());
    plain.OnDoPrint = [&](bool&, int& r, int, std::uint32_t, std::int32_t) { called = true, r = 5; };
    Bytes reconstruct(280, 0);
    // 1700 is still answered with 1 but leaves slot 17 without a worker, while 1701 runs its
    // handler and answers once.
    EXPECT_EQ(other.SendCopyData(1700, reconstruct), 1);
    EXPECT_EQ(plain.Form()->threads[17], nullptr);
    other.SendCopyData(1701, Head(6));
    // The note comes from a worker, so the window thread pumps until it arrives.
    ASSERT_TRUE(PumpUntil([&] { return other.NoteCount() == 1; }));
    EXPECT_TRUE(called);
}

// The handler's result is sent back only while bAnswer stays true. ReturnToEts answers at once
// instead, and an exception answers -1 unless the handler already answered itself.
TEST_F(CommandTest, AnsweringItselfAndFailingEachAnswerOnce) {
    struct Case {
        const char* name;
        std::function<void(TEts2Cdi&, bool&, int&)> handler;
        std::vector<LPARAM> returns;
    };
    const Case cases[] = {
        {"answers", [](TEts2Cdi&, bool&, int& r) { r = 7; }, {7}},
        {"clears bAnswer", [](TEts2Cdi&, bool& a, int& r) { a = false, r = 7; }, {}},
        {"answers itself", [](TEts2Cdi& c, bool& a, int&) { a = false, c.ReturnToEts(9); }, {9}},
        {"throws", [](TEts2Cdi&, bool&, int& r) { r = 7, throw std::runtime_error("kaputt"); }, {-1}},
        {"clears bAnswer and throws", [](TEts2Cdi&, bool& a, int&) { a = false, throw 3; }, {-1}},
        {"answers itself and throws",
         [](TEts2Cdi& c, bool& a, int&) { a = false, c.ReturnToEts(9), throw std::runtime_error("x"); }, {9}},
    };
    for (const auto& c : cases) {
        tool.ClearRecords();
        log.clear();
        // The handler is swapped per case; the earlier worker has ended, since SendAndWait waited
        // for idle.
        client->OnCheckDevice = [&](bool& a, int& r, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint16_t,
                                    std::uint16_t) { c.handler(*client, a, r); };
        SendAndWait(1400, Head(12));
        // A posted answer (ReturnToEts) arrives on the tool's thread in its own time.
        ASSERT_TRUE(PumpUntil([&] { return Returns().size() >= c.returns.size(); })) << c.name;
        // The tool is heard from again so that the client knows its window for the next case.
        tool.SendAlive(1);
        const auto returns = Returns();
        ASSERT_EQ(returns.size(), c.returns.size()) << c.name;
        for (std::size_t i = 0; i < returns.size(); ++i)
            EXPECT_EQ(returns[i].lParam, c.returns[i]) << c.name;
    }
    // The failing handler left its line.
    bool logged = false;
    // Only the last case's line can remain, as the log is cleared per case: its runtime_error("x")
    // gives this text.
    for (const auto& l : log)
        logged |= l == "TThreadCheckDevice::Execute(): x";
    EXPECT_TRUE(logged);
}

// One thread per kind: nineteen run at once; a command whose kind is busy waits for it.
TEST_F(CommandTest, AllSlotsBusyAndARepeatedKindWaits) {
    std::mutex m;
    std::condition_variable cv;
    int entered = 0;
    bool open = false;
    std::vector<std::string> order;
    // Each handler blocks here until open is set, so every started kind keeps its worker busy;
    // order records entries and exits so that 1300 and 1301 can be compared later.
    auto gate = [&](const std::string& name) {
        std::unique_lock<std::mutex> lock(m);
        ++entered;
        order.push_back(name + " in");
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
        order.push_back(name + " out");
    };
    // On any exit, the log handler, which refers to locals here, is cleared first; then the gate
    // opens and AtExit waits for every worker, so none outlives m, cv or order.
    const AtExit release{*this, [&] {
                             client->OnLog = nullptr;
                             std::lock_guard<std::mutex> lock(m);
                             open = true;
                             cv.notify_all();
                         }};
    auto& c = *client;
    c.OnCreateDevice = [&](bool&, int&, int, std::uint32_t, std::uint32_t, const std::string&) { gate("1100"); };
    c.OnDeviceId1101 = [&](bool&, int&, int, std::uint32_t) { gate("1101"); };
    c.OnDeviceId1201 = [&](bool&, int&, int, std::uint32_t) { gate("1201"); };
    c.OnExportDevice = [&](bool&, int&, int, std::uint32_t, std::int32_t, std::vector<std::string>&) { gate("1102"); };
    auto device = [&](const char* n) { return [&, n](bool&, int&, int, std::uint32_t, std::int32_t) { gate(n); }; };
    c.OnImportDevice = device("1103");
    c.OnEditObject = device("1202");
    c.OnCheckTableSizes = device("1401");
    c.OnDoPrint = device("1701");
    c.OnEditDevice = [&](bool&, int&, int, std::uint32_t, std::int32_t, const std::string&) { gate("1200"); };
    c.OnLinkGroup1300 = [&](bool&, int&, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint32_t) { gate("1300"); };
    c.OnLinkGroup1301 = [&](bool&, int&, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint32_t) { gate("1301"); };
    auto three = [&](const char* n) {
        return [&, n](bool&, int&, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint16_t, std::uint16_t) { gate(n); };
    };
    c.OnCheckDevice = three("1400");
    c.OnDoUnload = three("1600");
    c.OnDoReset = three("1601");
    c.OnShowDeviceInfo = three("1602");
    c.OnShowDeviceMemory = three("1603");
    c.OnDoDownload2 = [&](bool&, int&, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint16_t,
                          tagEIB_BASE_PROGRAMMING, std::uint16_t) { gate("1501"); };
    c.OnSwitchLED = [&](bool&, int&, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint16_t, std::uint16_t,
                        std::uint16_t, std::uint16_t) { gate("1604"); };
    c.OnCopyDevice = [&](bool&, int&, int, std::uint32_t, std::int32_t, std::uint32_t, bool) { gate("1605"); };
    c.OnDoReconstruct = [&](bool&, int&, int, std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t,
                            const std::string&) { gate("1700"); };

    // The smallest block each kind accepts, as in the size checks above, all zero; 1301 is left
    // out to share 1300's worker later.
    const std::pair<std::uint16_t, std::size_t> kinds[] = {
        {1100, 16}, {1101, 16}, {1102, 1034}, {1103, 6}, {1200, 10}, {1201, 4}, {1202, 6},
        {1300, 12}, {1400, 12}, {1401, 6},    {1501, 24}, {1600, 12}, {1601, 12}, {1602, 12},
        {1603, 12}, {1604, 16}, {1605, 12},   {1700, 280}, {1701, 6},
    };
    for (const auto& [code, n] : kinds)
        tool.SendCommand(code, Bytes(n, 0));
    // All 19 handlers inside the gate at once shows that no two of these kinds share a worker.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> lock(m);
        return entered == 19;
    }));
    // None of the sends waited for another command's handler.
    ASSERT_TRUE(PumpUntil([&] { return tool.CommandsSent() == 19u; }));

    // 1301 shares its thread with the running 1300: it is taken in (and logged) and then waits.
    // The gate opens when its block is logged, so the wait can end.
    client->OnLog = [&](bool&, int&, int, const std::string& line) {
        // The gate opens only once the 1301 block has been taken in and logged, so 1300 is still
        // held when 1301 arrives; the trailing blank keeps the match to that exact code.
        if (line.find("dwData=1301 ") != std::string::npos) {
            std::lock_guard<std::mutex> lock(m);
            open = true;
            cv.notify_all();
        }
    };
    tool.SendCommand(1301, Bytes(12, 0));
    // The send of 1301 returns only after its wait for 1300 on the window thread, hence the pump.
    ASSERT_TRUE(PumpUntil([&] { return tool.CommandsSent() == 20u; }));
    WaitIdle();
    {
        std::lock_guard<std::mutex> lock(m);
        // 1300 must leave its handler before 1301 enters, and the 20th entry is 1301's.
        const auto out1300 = std::find(order.begin(), order.end(), "1300 out");
        const auto in1301 = std::find(order.begin(), order.end(), "1301 in");
        ASSERT_NE(out1300, order.end());
        ASSERT_NE(in1301, order.end());
        EXPECT_LT(out1300 - order.begin(), in1301 - order.begin());
        EXPECT_EQ(entered, 20);
    }
    EXPECT_EQ(Returns().size(), 19u);          // every kind but the export answers once
    EXPECT_EQ(tool.CommandReplies().size(), 1u);  // the export's list
}

// Handlers of several kinds make requests at once: each request waits its turn and gets its own
// answer; nothing mixes and nothing fails.
TEST_F(CommandTest, WorkersRequestAtTheSameTime) {
    // Four workers each make 25 rounds of two requests, 200 in all, all expected to give 0. Each
    // worker's object ids start at its code times 100, e.g. 140000 for 1400, since the block
    // carries the code at 6.
    constexpr int kRounds = 25;
    std::mutex m;
    std::vector<std::pair<int, int>> results;  // (expected, got)
    auto busy = [&](bool&, int& r, int, std::uint32_t, std::int32_t lDeviceId, std::uint16_t w6, std::uint16_t,
                    std::uint16_t) {
        for (int i = 0; i < kRounds; ++i) {
            const int a = client->EibStartComm();
            // The tool's stored object type comes back as the result of the next read.
            const int b = client->SqlSetDeviceObjectType(w6 * 100 + i, i);
            std::lock_guard<std::mutex> lock(m);
            results.emplace_back(0, a);
            results.emplace_back(0, b);
        }
        // The answer is the device id from Head, -2, checked below.
        r = lDeviceId;
    };
    // With no action, this only waits for the workers on every exit.
    const AtExit idle{*this, {}};
    client->OnCheckDevice = busy;
    client->OnDoUnload = busy;
    client->OnDoReset = busy;
    client->OnShowDeviceInfo = busy;
    for (std::uint16_t code : {1400, 1600, 1601, 1602})
        tool.SendCommand(code, Head(12).U16(6, code));
    ASSERT_TRUE(PumpUntil([&] { return Returns().size() == 4; }));
    WaitIdle();
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(results.size(), 4u * 2 * kRounds);
    for (const auto& [expected, got] : results)
        EXPECT_EQ(got, expected);
    // Exactly one block per request: nothing was lost or sent twice.
    EXPECT_EQ(tool.BlockCount(), 4u * 2 * kRounds);
    for (const auto& n : Returns())
        EXPECT_EQ(n.lParam, -2);
    EXPECT_TRUE(boxes.calls.empty());
}

// A worker still running when the client goes is asked to stop, ends and answers once.
TEST_F(CommandTest, AStoppedWorkerAnswersOnce) {
    // The handler spins until the client's destruction asks its worker to stop. The notes are read
    // right after reset without pumping, so the single answer, -100 from the failed request, must
    // be recorded by the time the client is gone.
    std::atomic<bool> entered{false};
    TEts2Cdi* c = client.get();
    client->OnDoReset = [&, c](bool&, int& r, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint16_t,
                            std::uint16_t) {
        entered = true;
        while (!c->StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r = c->EibStartComm();  // fails at once: the client is closing
    };
    tool.SendCommand(1601, Head(12));
    ASSERT_TRUE(PumpUntil([&] { return entered.load(); }));
    client.reset();
    const auto notes = tool.Notes();
    int returns = 0;
    for (const auto& n : notes)
        if (n.msg == kReturn) {
            ++returns;
            EXPECT_EQ(n.lParam, -100);
        }
    EXPECT_EQ(returns, 1);
}

// A repeated command waits on the window thread for the running one of its kind; a handler
// that deletes the client during that wait stops both: the waiting command never starts.
TEST_F(CommandTest, DeletingTheClientWhileACommandWaitsForItsKind) {
    // The first 1400 holds its worker until stopped, and the second waits on the window thread for
    // it. logged counts both blocks' log lines; after that the helper sends the stop, whose
    // handler deletes the client within that wait.
    std::atomic<int> entered{0};
    std::atomic<int> logged{0};
    TEts2Cdi* c = client.get();
    client->OnCheckDevice = [&, c](bool&, int& r, int, std::uint32_t, std::int32_t, std::uint16_t, std::uint16_t,
                                   std::uint16_t) {
        ++entered;
        while (!c->StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r = 9;
    };
    client->OnLog = [&](bool&, int&, int, const std::string& line) {
        if (line.find("dwData=1400 ") != std::string::npos)
            ++logged;
    };
    client->OnStop = [&](bool&, int&, int) { client.reset(); };
    // Kept before the client goes, to check afterwards that its window was destroyed.
    const HWND own = client->GethWndClient();
    tool.SendCommand(1400, Head(12));
    ASSERT_TRUE(PumpUntil([&] { return entered.load() == 1; }));
    tool.SendCommand(1400, Head(12));  // waits for the first, which runs until the client goes
    // The stop must come from another thread while this one is inside the pump below; PumpedThread
    // keeps pumping on join, so the tool's send is handled even if a check fails.
    PumpedThread stop([&] {
        EXPECT_TRUE(Eventually([&] { return logged.load() >= 2; }));
        tool.SendStop();
    });
    // Done when the client is deleted and both sends have returned.
    ASSERT_TRUE(PumpUntil([&] { return !client && tool.CommandsSent() == 2u; }));
    stop.join();
    // The waiting 1400 never reached its handler.
    EXPECT_EQ(entered.load(), 1);
    EXPECT_FALSE(platform::IsWindow(own));
    int returns = 0, clStops = 0;
    for (const auto& n : tool.SettledNotes()) {
        returns += n.msg == kReturn;
        clStops += n.msg == TEts2CdiWmUser::WM_USER_CL_STOP;
    }
    EXPECT_EQ(returns, 1);  // the first command's, from its worker
    EXPECT_EQ(clStops, 1);
}

// The export's files go back joined by blanks, as far as they fit the 1024-byte area.
class ExportTest : public CommandTest {
protected:
    // A real file under the sandbox root; its full path is what the handler lists.
    std::string MakeFile(const std::string& name) {
        const std::string path = root + "/" + name;
        testsupport::WriteFile(path, "x");
        return path;
    }
    // The area from 10 is filled with 0xCC and byte 6 is marked 0x66, so the reply shows which
    // bytes the client wrote and that it returned the rest as sent. The handler's result 77 brings
    // no return message.
    Bytes Export(const std::vector<std::string>& files) {
        client->OnExportDevice = [files](bool&, int& r, int, std::uint32_t, std::int32_t, std::vector<std::string>& out) {
            out = files;
            r = 77;
        };
        tool.ClearRecords();
        Bytes block = Head(1034);
        std::fill(block.begin() + 10, block.end(), 0xCC);
        block[6] = 0x66;
        sent = block;
        SendAndWait(1102, block);
        const auto replies = tool.CommandReplies();
        // Anything but one reply returns an empty block, which then fails the comparison in the
        // caller.
        if (replies.size() != 1)
            return {};
        EXPECT_EQ(replies[0].code, 1102);
        // The reply carries only the window's low 16 bits.
        EXPECT_EQ(replies[0].wParam, client->GethWndClient() & 0xFFFFu);
        EXPECT_TRUE(Returns().empty());  // no WM_USER_CL_RETURN after the list
        return replies[0].bytes;
    }
    // The reply expected: the block as sent with text at offset 10, ended by a zero byte.
    Bytes Expected(const std::string& text) const {
        Bytes b = sent;
        // With no names nothing is written, not even the zero byte, so the 0xCC area comes back
        // untouched.
        if (!text.empty()) {
            std::copy(text.begin(), text.end(), b.begin() + 10);
            b[10 + text.size()] = 0;
        }
        return b;
    }
    Bytes sent;
};

TEST_F(ExportTest, ThreeNamesAreJoinedByBlanks) {
    const std::string a = MakeFile("a.dat"), b = MakeFile("bb.dat"), c = MakeFile("ccc.dat");
    const Bytes three = Export({a, b, c});
    EXPECT_EQ(three, Expected(a + " " + b + " " + c));
    const Bytes none = Export({});
    EXPECT_EQ(none, Expected(""));  // the area as the tool sent it
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ExportTest, NamesThatDoNotFitAreLeftOutWithALogLine) {
    // Names of one length L: k of them need k*L + (k-1) blanks + 1 zero byte.
    const std::string pad(40, 'n');
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(MakeFile(pad + std::to_string(100 + i)));
    const std::size_t L = files[0].size();
    // Each path is root + "/" + 40 'n' + 3 digits, all of one length L, and k names need k(L + 1)
    // bytes. So fit = 1024 / (L + 1): for L = 99 that is 10, as 10 × 100 = 1000 fits and 11 × 100
    // does not.
    const std::size_t fit = 1024 / (L + 1);
    // These make sure that some names go in and some are left out, whatever the root's length.
    ASSERT_GT(fit, 2u);
    ASSERT_LT(fit, files.size());
    std::string text;
    for (std::size_t i = 0; i < fit; ++i)
        text += (i ? " " : "") + files[i];
    log.clear();
    const Bytes reply = Export(files);
    ASSERT_EQ(reply.size(), 1034u);
    EXPECT_EQ(reply, Expected(text));
    std::size_t leftOut = 0;
    for (const auto& l : log)
        leftOut += l.rfind("TThreadExportDevice::Execute(): File length to long (dwSize >= 1024): ", 0) == 0;
    // One log line per name left out: 40 - fit.
    EXPECT_EQ(leftOut, files.size() - fit);
    EXPECT_TRUE(boxes.calls.empty());

    // After a name one byte too long for the room left, one that fills it exactly still goes in.
    std::vector<std::string> some(files.begin(), files.begin() + static_cast<long>(fit - 1));
    std::string base;
    for (const auto& f : some)
        base += (base.empty() ? "" : " ") + f;
    const std::size_t room = 1022 - base.size();  // its blank and the zero byte take the rest
    // First a name of room + 1 characters (root, slash and room - root.size() 'z'), one too many,
    // then one of exactly room: the first is skipped and the second still goes in.
    some.push_back(MakeFile(std::string(room - root.size() - 1 + 1, 'z')));
    const std::string last = MakeFile(std::string(room - root.size() - 1, 'y'));
    some.push_back(last);
    log.clear();
    const Bytes full = Export(some);
    EXPECT_EQ(full, Expected(base + " " + last));
    // 10 + 1023: base, the blank and the last name fill 1023 bytes, so the zero byte lands on the
    // block's final byte.
    EXPECT_EQ(full[1033], 0);
    // Apart from the received-block lines, only the skipped 'z' name logs.
    EXPECT_EQ(log.size() - std::count_if(log.begin(), log.end(), [](const std::string& l) {
                  return l.find("rxWM_COPYDATA") != std::string::npos;
              }),
              1u);
}

// A missing file stops the list: the names before it are sent, the ones after it are dropped, and
// one box names the file.
TEST_F(ExportTest, AMissingFileEndsTheListWithABox) {
    const std::string a = MakeFile("a.dat"), c = MakeFile("c.dat");
    const std::string missing = root + "/missing.dat";
    const Bytes first = Export({a, missing, c});
    EXPECT_EQ(first, Expected(a));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Export[TThreadExportDevice::Execute()]");
    EXPECT_EQ(boxes.calls[0].text, "Error during file conversion.\nFile not found:\n" + missing);

    boxes.calls.clear();
    // A path whose last part has 300 characters also ends the list after a, with one box of the
    // same caption.
    const Bytes tooLong = Export({a, root + "/" + std::string(300, 'l')});
    EXPECT_EQ(tooLong, Expected(a));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Export[TThreadExportDevice::Execute()]");
}

} // namespace
} // namespace esmundtest
