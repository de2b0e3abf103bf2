// The small parts of the connections: the delivery queue, the manual clock, the reads of the
// download image, the system texts of socket errors and the authorization record.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/connect/ConnectTexts.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/DeliveryQueue.h"
#include "app/connect/DownloadImage.h"
#include "app/include/HexFileData.h"
#include "app/include/TextTable.h"
#include "platform/Stream.h"

namespace {

using namespace anvira::connect;

// Deliver runs an entry at once when nothing is being delivered. Entries delivered from inside it
// are queued and run in order after it, all before the outer call returns.
TEST(DeliveryQueue, AnEntryMadeWhileAnotherRunsWaitsAndEverythingHasRunWhenDeliverReturns) {
    TDeliveryQueue q;
    std::vector<std::string> order;
    q.Deliver([&] {
        order.push_back("a begins");
        q.Deliver([&] {
            order.push_back("b");
            q.Deliver([&] { order.push_back("d"); });
        });
        q.Deliver([&] { order.push_back("c"); });
        // b and c are waiting. d is added only once b runs.
        EXPECT_EQ(q.Waiting(), 2u);
        order.push_back("a ends");
    });
    // d comes last because b queues it after c is already waiting.
    EXPECT_EQ(order, (std::vector<std::string>{"a begins", "a ends", "b", "c", "d"}));
    EXPECT_FALSE(q.Delivering());
}

TEST(DeliveryQueue, TheFirstEntrysExceptionReachesItsCallerAfterTheQueuedOnesQueuedOnesGoToTheSink) {
    TDeliveryQueue q;
    std::vector<std::string> sink;
    q.OnException = [&](const std::exception& e) { sink.push_back(e.what()); };
    bool ranAfter = false;
    EXPECT_THROW(q.Deliver([&] {
        q.Deliver([&] { throw std::runtime_error("queued"); });
        q.Deliver([&] { ranAfter = true; });
        // The queued entries still run after this throw. The queued entry's exception goes to
        // OnException, and "first" is rethrown to the caller.
        throw std::runtime_error("first");
    }),
                 std::runtime_error);
    EXPECT_TRUE(ranAfter);
    EXPECT_EQ(sink, (std::vector<std::string>{"queued"}));
    EXPECT_FALSE(q.Delivering());
}

TEST(DeliveryQueue, ADeferredEntryRunsWhenNothingIsDeliveredAnyMore) {
    TDeliveryQueue q;
    std::vector<std::string> order;
    // With nothing being delivered, the deferred entry runs at once.
    q.Defer([&] { order.push_back("now"); });
    q.Deliver([&] {
        q.Defer([&] {
            order.push_back("deferred");
            EXPECT_FALSE(q.Delivering());
            q.Deliver([&] { order.push_back("set off"); });  // delivered at once
        });
        q.Deliver([&] { order.push_back("queued"); });
        order.push_back("first");
    });
    // The inner deferred entry waits until "queued" has run and delivery has ended. A Deliver from
    // inside it runs directly.
    EXPECT_EQ(order, (std::vector<std::string>{"now", "first", "queued", "deferred", "set off"}));
}

TEST(ManualTimers, TimersFireAtTheirDueTimesInOrderOncePerStart) {
    TManualTimerService t;
    auto a = t.NewTimer("a");
    auto b = t.NewTimer("b");
    std::vector<std::pair<std::string, uint32_t>> fired;
    a->OnFire = [&] { fired.push_back({"a", t.NowMs()}); };
    b->OnFire = [&] {
        fired.push_back({"b", t.NowMs()});
        a->Start();  // started by a handler: due 30 ms after this
    };
    a->SetInterval(30);
    b->SetInterval(10);
    a->Start();
    b->Start();
    t.Advance(9);
    EXPECT_TRUE(fired.empty());
    t.Advance(100);
    // b fires at 10 and restarts a, so a is due at 40 rather than 30, and it fires only once.
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, uint32_t>>{{"b", 10}, {"a", 40}}));
    EXPECT_FALSE(a->Active());
    // Advance moves the clock by the full amount: 9 + 100 = 109.
    EXPECT_EQ(t.NowMs(), 109u);
    // Stop disarms; a restart counts from now.
    a->Start();
    t.Advance(20);
    a->Stop();
    // a was stopped at 20 of its 30 ms, so it never fires.
    t.Advance(100);
    EXPECT_EQ(fired.size(), 2u);
    a->Start();
    EXPECT_EQ(t.Armed().size(), 1u);
    // Armed lists due times relative to the current clock.
    EXPECT_EQ(t.Armed()[0].dueInMs, 30u);
    EXPECT_TRUE(t.FireNext());
    // FireNext fires the earliest armed timer and returns false once none is left.
    EXPECT_FALSE(t.FireNext());
}

TEST(DownloadImageReads, BytesWordsAndBlocksByAddress) {
    anvira::THexFileData image(0x200000, 0x2000FF, 0, 0);
    image.Insert(0x200010, uint8_t(0x34));
    image.Insert(0x200011, uint8_t(0x12));
    image.Insert(0x200012, uint8_t(0x00));
    EXPECT_EQ(GetHexByte(&image, 0x200010), 0x34);
    // Words are read low byte first: 0x34 then 0x12 give 0x1234.
    EXPECT_EQ(GetHexWord(&image, 0x200010), 0x1234);
    // The byte at 0x20000F is unset and reads 0xFF, so it fills the dword's lowest byte.
    EXPECT_EQ(GetHexDWord(&image, 0x20000F), 0x001234FFu);
    // Outside the window the image reads as erased memory; without an image everything is 0.
    EXPECT_EQ(GetHexByte(&image, 0x1FFFFF), 0xFF);
    // 0x2000FF is unset and 0x200100 lies outside the window, so both bytes read 0xFF.
    EXPECT_EQ(GetHexWord(&image, 0x2000FF), 0xFFFF);
    EXPECT_EQ(GetHexByte(nullptr, 0x200010), 0);
    EXPECT_EQ(GetHexDWord(nullptr, 0x200010), 0u);
    uint8_t buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Without an image nothing is copied, and the buffer keeps its 1s.
    EXPECT_EQ(GetHexBlock(nullptr, 0x200010, 8, buffer, false), 0u);
    EXPECT_EQ(buffer[0], 1);
    // A read across the window's end still returns all 8 bytes.
    EXPECT_EQ(GetHexBlock(&image, 0x2000FC, 8, buffer, false), 8u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(8, 0xFF));
    // With the flag set, the read stops at the zero byte and counts it: 0x34, 0x12 and 0x00 make
    // 3.
    EXPECT_EQ(GetHexBlock(&image, 0x200010, 8, buffer, true), 3u);  // up to the zero, counted
    EXPECT_EQ(buffer[1], 0x12);
}

TEST(DownloadImageReads, TheChecksumIs0xFFFFMinusTheByteSum) {
    anvira::THexFileData image(0, 0xFF, 0, 0);
    // An empty window of 0x100 bytes all reads 0xFF, so the sum is 0x100 × 0xFF, and 0xFFFF minus
    // that is truncated to 16 bits.
    EXPECT_EQ(ImageChecksum(&image, 0, 0x100), uint16_t(0xFFFF - 0x100 * 0xFF));
    image.Insert(0, uint8_t(1));
    image.Insert(1, uint8_t(2));
    EXPECT_EQ(ImageChecksum(&image, 0, 2), 0xFFFF - 3);
    // Bytes beyond the window count as 0xFF.
    EXPECT_EQ(ImageChecksum(&image, 0xFF, 2), uint16_t(0xFFFF - 2 * 0xFF));
    EXPECT_EQ(ImageChecksum(nullptr, 0, 100), 0xFFFF);
    const uint8_t ff[3] = {0xFF, 0xFF, 0xFF};
    const uint8_t some[3] = {0xFF, 0xFE, 0xFF};
    // HasData is true when some byte differs from 0xFF.
    EXPECT_FALSE(HasData(ff, 3));
    EXPECT_TRUE(HasData(some, 3));
}

TEST(SystemErrorText, SocketErrorsHaveTheirTextOthersText59) {
    EXPECT_EQ(GetSystemErrorText(10061),
              "Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die Verbindung verweigerte.\r\n");
    EXPECT_EQ(GetSystemErrorText(10054), "Eine vorhandene Verbindung wurde vom Remotehost geschlossen.\r\n");
    // Code 4711 has no text of its own and falls back to table text 59.
    EXPECT_EQ(GetSystemErrorText(4711), anvira::TextTable::Text(59));
}

TEST(AuthorizeRequest, EveryByteIsWrittenAfreshFromTheSecretOfThisRequest) {
    lumard::AUTHORIZE_REQ request;
    request.Bytes.fill(0xAA);  // what an earlier request of another connection left
    platform::TMemoryStream shortSecret(std::string(16, '\x5A'));
    // The id goes as U32 at offset 0 and the 16 secret bytes at 4 to 19. Byte 20 is zero,
    // replacing the 0xAA fill.
    BuildAuthorizeRequest(request, 0x01020304, &shortSecret);
    EXPECT_EQ(request.U32(0), 0x01020304u);
    for (int i = 4; i < 20; ++i)
        EXPECT_EQ(request[i], 0x5A) << i;
    EXPECT_EQ(request[20], 0);
    // With id 0 and no secret stream, all 21 bytes come out zero.
    BuildAuthorizeRequest(request, 0, nullptr);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(request[i], 0) << i;
}

} // namespace
