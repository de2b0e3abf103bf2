/*
 * Tests check the window messages that objects send to the fake host. They cover message numbers,
 * how handles are packed into wParam and lParam, the transport fields of command messages, and
 * what the object returns from the host's answer. DeleteDS and GetNewNebenDatensatz put the system
 * handle in the high 16 bits and another handle in the low 16, and throw E_DataBasis for any
 * handle that does not fit. Write posts its notice instead of sending it. One test runs the host
 * on its own thread to show that a call waits for the answer.
 */
#include <atomic>
#include <future>
#include <thread>

#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {

using HostProtocolTest = HostTest;

TEST_F(HostProtocolTest, DeleteAndSideRecordPackTheirHandlesIntoWParam) {
    TestObject o(Host(), 2, 3, "o", 5);
    host.records[5] = TDatenStruktur();
    host.deleteAnswer = 77;
    host.ClearMessages();
    EXPECT_EQ(o.DeleteDS(), 77);
    ASSERT_EQ(host.Messages().size(), 1u);
    // Message 1128 carries system 2 and parent 3 as 0x20003, the object's own handle 5 in lParam,
    // and returns the host's answer. The fake host drops record 5.
    EXPECT_EQ(host.Messages()[0].msg, 1128u);
    EXPECT_EQ(host.Messages()[0].wParam, 0x20003u);
    EXPECT_EQ(host.Messages()[0].lParam, 5);
    EXPECT_EQ(host.records.count(5), 0u);

    TDatenStruktur rec;
    rec.Next = 0;
    host.ClearMessages();
    o.GetNewNebenDatensatz(rec);
    // The side-record request 1127 packs system 2 and own handle 5 as 0x20005. lParam is 0 because
    // rec.Next is 0.
    auto side = host.MessagesOf(1127);
    ASSERT_EQ(side.size(), 1u);
    EXPECT_EQ(side[0].wParam, 0x20005u);
    EXPECT_EQ(side[0].lParam, 0);
}

TEST_F(HostProtocolTest, AHandleThatDoesNotFitSixteenBitsIsAnErrorNotAnotherRecord) {
    struct Case {
        int handle, parent, system;
        bool deleteFails, sideFails;
    } cases[] = {
        {5, 0x10003, 2, true, false},   // parent would address handle 3
        {5, 3, 0x10002, true, true},    // system would become 2
        {0x10005, 3, 2, false, true},   // own handle would become 5 in the side request
        {5, -1, 2, true, false},        // a negative parent would be 0xFFFF
        {0xFFFF, 0xFFFF, 0xFFFF, false, false},
    };
    // The delete packs system and parent, and the side request packs system and own handle. So
    // each case fails only the message whose fields overflow.
    for (auto c : cases) {
        // A handle past 16 bits cannot be given to the constructor; the object takes it after.
        TestObject o(Host(), c.system, c.parent, "o", 0);
        o.SetHandleForTest(c.handle);
        host.records[3] = TDatenStruktur();
        host.ClearMessages();
        if (c.deleteFails) {
            try {
                o.DeleteDS();
                ADD_FAILURE() << c.parent << " " << c.system;
            } catch (const E_DataBasis& e) {
                EXPECT_NE(std::string(e.what()).find("\nError No. : 8\n"), std::string::npos);
            }
            // A refused delete sends no message, and record 3 stays with the host.
            EXPECT_TRUE(host.MessagesOf(1128).empty());
            EXPECT_EQ(host.records.count(3), 1u);
        } else {
            EXPECT_EQ(o.DeleteDS(), 1);
        }
        TDatenStruktur rec;
        host.records[40] = TDatenStruktur();
        host.records[40].Handle = 40;
        rec.Next = 40; // an existing side record: no new handle is needed
        if (c.sideFails) {
            EXPECT_THROW(o.GetNewNebenDatensatz(rec), E_DataBasis);
            EXPECT_TRUE(host.MessagesOf(1127).empty());
        } else {
            EXPECT_EQ(o.GetNewNebenDatensatz(rec), &host.records[40]);
            auto sent = host.MessagesOf(1127);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].wParam, (static_cast<platform::WPARAM>(c.system) << 16) | static_cast<platform::WPARAM>(c.handle));
        }
        host.manager->BuildNewTable();
    }
}

TEST_F(HostProtocolTest, ModifyObjectSendsItsArgumentsInTheirFields) {
    TestObject o(Host(), 0, 0, "o", 0);
    host.ClearMessages();
    // Message 1161 carries command 8. The first two arguments arrive with Value1 = 2 and Value2 =
    // 1, and the third goes to Value3.
    EXPECT_TRUE(o.ModifyObject(1, 2, 3, true));
    ASSERT_EQ(host.Messages().size(), 1u);
    const auto& m = host.Messages()[0];
    EXPECT_EQ(m.msg, 1161u);
    EXPECT_EQ(m.wParam, 0u);
    ASSERT_TRUE(m.transport);
    EXPECT_EQ(m.transport->Command, 8);
    EXPECT_EQ(m.transport->SenderHandle, o.GetHandle());
    EXPECT_EQ(m.transport->Sender, &o);
    EXPECT_EQ(m.transport->Value1, 2);
    EXPECT_EQ(m.transport->Value2, 1);
    EXPECT_EQ(m.transport->Value3, 3);
    EXPECT_TRUE(m.transport->Flag);
    EXPECT_TRUE(m.transport->Text.empty());
    host.transportAnswer = 0;
    // The result follows the host's transport answer, so 0 gives false.
    EXPECT_FALSE(o.ModifyObject(1, 2, 3, false));
}

TEST_F(HostProtocolTest, ObjectsOfATypeComeFromTheHost) {
    TestObject a(Host(), 0, 0, "a", 0, 20), b(Host(), 0, 0, "b", 0, 21), c(Host(), 0, 0, "c", 0, 20);
    host.objects = {{a.GetHandle(), &a}, {b.GetHandle(), &b}, {c.GetHandle(), &c}};
    std::list<TDataBasis*> result;
    host.ClearMessages();
    // a and c have type 20 and b has type 21. Command 16 carries the excluded object, the result
    // list and the type, and the list gets the type-20 objects.
    EXPECT_TRUE(a.GetPointerFromDatentyp(20, result, &b));
    EXPECT_EQ(result, (std::list<TDataBasis*>{&a, &c}));
    const auto& t = *host.Messages()[0].transport;
    EXPECT_EQ(t.Command, 16);
    EXPECT_EQ(t.Data1, &b);
    EXPECT_EQ(t.Data2, &result);
    EXPECT_EQ(t.Value1, 20);
    host.transportAnswer = 0; // the host fills the list and still says no
    EXPECT_FALSE(a.GetPointerFromDatentyp(21, result, nullptr));

    EXPECT_EQ(a.GetDataPointerFromHandle(b.GetHandle()), &b);
    EXPECT_EQ(host.Messages().back().msg, 1125u);
    // The lookup sends 1125 with the handle in wParam, and an unknown handle comes back as null.
    EXPECT_EQ(host.Messages().back().wParam, static_cast<platform::WPARAM>(b.GetHandle()));
    EXPECT_EQ(a.GetDataPointerFromHandle(999), nullptr);
}

TEST_F(HostProtocolTest, GetDatensatzHandsTheAnswerBack) {
    TestObject o(Host(), 0, 0, "o", 0);
    host.datensatzAnswer = 0x1234;
    host.ClearMessages();
    // The host's answer is returned unchanged, and 7 and -9 arrive as wParam and lParam.
    EXPECT_EQ(o.GetDatensatz(7, -9), 0x1234);
    EXPECT_EQ(host.Messages()[0].msg, 1164u);
    EXPECT_EQ(host.Messages()[0].wParam, 7u);
    EXPECT_EQ(host.Messages()[0].lParam, -9);
}

TEST_F(HostProtocolTest, WritePostsItsNoticeAfterward) {
    TestObject o(Host(), 0, 0, "o", 0);
    host.ClearMessages();
    TDatenStruktur rec;
    o.Write(rec);
    // Write posts 1130, and the host sees it only once ProcessPosted handles the queue.
    EXPECT_TRUE(host.MessagesOf(1130).empty()); // posted, not yet handled
    EXPECT_EQ(host.ProcessPosted(), 1);
    auto written = host.MessagesOf(1130);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].wParam, 0u);
    EXPECT_EQ(written[0].lParam, 0);
}

TEST_F(HostProtocolTest, TheHostWindowOnAnotherThreadAnswersBeforeTheCallReturns) {
    // The host's procedure runs on its own thread; the object's thread waits for each answer.
    std::promise<platform::HWND> ready;
    std::atomic<bool> quit{false};
    // The thread creates the host, hands its window over through the promise, and pumps messages
    // until quit is set.
    std::thread t([&] {
        fakehost::FakeHost h;
        ready.set_value(h.Window());
        while (!quit.load()) {
            platform::WaitBusMessageRealTime(10000);
            platform::ProcessPendingMessages();
        }
    });
    platform::HWND w = ready.get_future().get();
    {
        // Constructing the object and calling DeleteDS send to the window on the other thread, and
        // both get their answers.
        TestObject o(w, 2, 3, "o", 0);
        EXPECT_EQ(o.GetHandle(), 1);
        EXPECT_EQ(o.DeleteDS(), 1);
    }
    quit = true;
    // WM_NULL wakes the waiting loop so that it reads quit and the thread can be joined.
    platform::PostMessageA(w, platform::WM_NULL, 0, 0);
    t.join();
}

} // namespace
} // namespace kavrin::test
