// Property requests: blocks, reply rules and the failure texts they show.
#include <atomic>
#include <mutex>
#include <thread>

#include "ClientTestSupport.h"

namespace esmundtest {
namespace {

using namespace esmund;

TEST_F(ClientTest, PropertyWriteThenReadBack) {
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(client->EibWriteEibProperty(data.data(), 3, 0x34, 1, 4, 2), 0);
    EXPECT_EQ(Last().code, FKT_EibWriteEibProperty);
    EXPECT_EQ(Last().bytes, (Bytes{3, 0, 0x34, 0, 1, 0, 4, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    Bytes back(8, 0);
    EXPECT_EQ(client->EibReadEibProperty(back.data(), 3, 0x34, 1, 4, 2), 0);
    EXPECT_EQ(Last().code, FKT_EibReadEibProperty);
    EXPECT_EQ(Last().bytes, (Bytes{3, 0, 0x34, 0, 1, 0, 4, 0, 2, 0, 0xAA, 0xAA}));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ClientTest, PropertyReadTakesOnlyAnExactReply) {
    tool.WithDevice([](faketool::DeviceModel& d) { d.properties[{0, 1}].bytes = Bytes(8, 0x77); return 0; });
    Bytes buf(8, 0);
    for (ReplyMode m : {ReplyMode::OneShort, ReplyMode::OneLong}) {
        boxes.calls.clear();
        tool.ScriptFor(FKT_EibReadEibProperty, Script{AckMode::Right, m});
        EXPECT_EQ(client->EibReadEibProperty(buf.data(), 0, 1, 0, 4, 2), -100);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, "EibReadEibProperty(): cbMemSizeRx != sizeSoll");
        EXPECT_EQ(buf, Bytes(8, 0));
    }
    // Count 0 in a 12-byte reply: nothing copied, the result handed back.
    tool.FailTimes(FKT_EibReadEibProperty, 1, 5);
    EXPECT_EQ(client->EibReadEibProperty(buf.data(), 9, 9, 0, 4, 2), 5);
    EXPECT_EQ(buf, Bytes(8, 0));
    EXPECT_EQ(client->EibReadEibProperty(buf.data(), 0, 1, 0, 4, 2), 0);
    EXPECT_EQ(buf, Bytes(8, 0x77));
}

TEST_F(ClientTest, PropertyWriteWantsTheToolToTakeEveryByte) {
    // The tool answers count 1, size 4 to a write of 6 bytes.
    tool.WithDevice([](faketool::DeviceModel&) { return 0; });
    Bytes data(6, 1);
    // A write of 3 elements of 2 answered as 1 of 4 through the reply of another request shape.
    tool.ScriptFor(FKT_EibWriteEibProperty, Script{AckMode::Right, ReplyMode::Never});
    PumpedThread answer([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));  // sent: the reply is taken for it
        Bytes reply(12, 0);
        reply[6] = 1;
        reply[8] = 4;
        tool.SendCopyData(FKT_EibWriteEibProperty, reply);
    });
    EXPECT_EQ(client->EibWriteEibProperty(data.data(), 0, 1, 0, 3, 2), -100);
    answer.join();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "EibWriteEibProperty(): cbMemSizeRx < cbMemSizeTx");
    EXPECT_EQ(boxes.calls[0].style, platform::kStylePlain);
}

TEST_F(ClientTest, ControlPropertyReturnsTheAnswerFrame) {
    tool.WithDevice([](faketool::DeviceModel& d) {
        d.ctrlAnswer = [](const Bytes& in) {
            Bytes a(in.begin(), in.begin() + 10);
            a[0] = 0x55;
            a[9] = in[14];  // the expected state
            return a;
        };
        return 0;
    });
    Bytes frame = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(client->EibWriteEibCtrlProperty(frame.data(), 2, 5, 0x42), 0);
    EXPECT_EQ(Last().bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 0, 5, 0, 0x42, 0, 0, 0}));
    EXPECT_EQ(frame, (Bytes{0x55, 2, 3, 4, 5, 6, 7, 8, 9, 0x42}));
    // A reply of 17 bytes fails with the length text and leaves the frame alone.
    tool.ScriptFor(FKT_EibWriteEibCtrlProperty, Script{AckMode::Right, ReplyMode::OneShort});
    Bytes keep = frame;
    EXPECT_EQ(client->EibWriteEibCtrlProperty(frame.data(), 2, 5, 0x42), -100);
    EXPECT_EQ(frame, keep);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text,
              "EibWriteEibCtrlProperty(): CdsRx->GetcbData() < sizeof(BLOCK_EIB_WRITEEIBCTRLPROPERTY)");
}

TEST_F(ClientTest, PropertyFrameFailuresNameTheRequest) {
    platform::ManualTickSource ticks(0);
    Bytes buf(4);
    tool.ScriptFor(FKT_EibReadEibProperty, Script{AckMode::Right, ReplyMode::Never});
    EXPECT_EQ(client->EibReadEibProperty(buf.data(), 0, 1, 0, 2, 2), -100);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "EibReadEibProperty(): WaitSvCopyData(FKT_EibReadEibProperty)");
    boxes.calls.clear();
    tool.ScriptFor(FKT_EibWriteEibProperty, Script{AckMode::Never, ReplyMode::Never});
    EXPECT_EQ(client->EibWriteEibProperty(buf.data(), 0, 1, 0, 2, 2), -100);
    ASSERT_EQ(boxes.calls.size(), 2u);  // the acknowledge wait's own box first
    EXPECT_EQ(boxes.calls[0].caption, "Esmund-Error");
    EXPECT_EQ(boxes.calls[1].text, "EibWriteEibProperty(): WaitSvAck(FKT_EibWriteEibProperty)");
}

// A box service that records the thread each box is shown on.
class ThreadRecordingBox : public platform::IMessageBox {
public:
    ThreadRecordingBox() : previous_(&platform::MessageBoxService()) { platform::SetMessageBoxService(this); }
    ~ThreadRecordingBox() override { platform::SetMessageBoxService(previous_ == this ? nullptr : previous_); }
    int Show(const std::string& text, const std::string&, unsigned) override {
        std::lock_guard<std::mutex> lock(m);
        shown.emplace_back(text, platform::GetCurrentThreadId());
        return platform::IDOK;
    }
    std::mutex m;
    std::vector<std::pair<std::string, platform::DWORD>> shown;

private:
    platform::IMessageBox* previous_;
};

// A property request of a command's handler runs on the worker thread; its failure box opens on
// the client's window thread, as every other box of the client does.
TEST_F(ClientTest, APropertyFailureOfAWorkerIsShownOnTheWindowThread) {
    ThreadRecordingBox shown;
    const platform::DWORD windowThread = platform::GetCurrentThreadId();
    tool.ScriptFor(FKT_EibWriteEibCtrlProperty, Script{AckMode::Right, ReplyMode::OneShort});
    std::atomic<bool> done{false};
    std::atomic<int> result{0};
    PumpedThread worker([&] {
        Bytes frame(10, 1);
        result = client->EibWriteEibCtrlProperty(frame.data(), 2, 5, 0x42);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), -100);
    std::lock_guard<std::mutex> lock(shown.m);
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0].first,
              "EibWriteEibCtrlProperty(): CdsRx->GetcbData() < sizeof(BLOCK_EIB_WRITEEIBCTRLPROPERTY)");
    EXPECT_EQ(shown.shown[0].second, windowThread);
}

} // namespace
} // namespace esmundtest
