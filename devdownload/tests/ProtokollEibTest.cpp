// The EIB command set through the user-memory mailbox, against the fake tool's display device.
#include <cstdio>
#include <functional>

#include "EibFixture.h"
#include "app/include/HexFileData.h"

namespace istrentest {
namespace {

using istren::TDyraProtokollEIB;

class ProtokollEib : public EibFixture {
protected:
    void SetUp() override {
        EibFixture::SetUp();
        settings.Set("DownloadEIB", "AfterEibErrorWait", "10000");
        eib = std::make_unique<TDyraProtokollEIB>(&job);
    }
    void TearDown() override {
        eib.reset();
        EibFixture::TearDown();
    }
    std::unique_ptr<TDyraProtokollEIB> eib;
};

TEST_F(ProtokollEib, EachCommandWritesItsFrameToTheRequestArea) {
    uint16_t sum = 0;
    struct Case {
        const char* name;
        std::function<bool()> run;
        Bytes frame;
        bool answered;
    };
    const Case cases[] = {
        {"SystemAbfrage", [&] { return eib->SystemAbfrage(); }, {0xAA, 0x40}, true},
        {"ApplikationStop", [&] { return eib->ApplikationStop(); }, {0xAA, 0x41}, false},
        {"ApplikationStart", [&] { return eib->ApplikationStart(); }, {0xAA, 0x42}, false},
        {"WatchdogRetrigger", [&] { return eib->WatchdogRetrigger(0x12); }, {0xAA, 0x43, 0x12}, false},
        {"ChecksummeAbfrage", [&] { return eib->ChecksummeAbfrage(0x12345, 16, &sum); },
         {0xAA, 0x44, 0x01, 0x23, 0x45, 0x00, 0x00, 0x10}, true},
        {"DownloadStart", [&] { return eib->DownloadStart(0x200000, 0x10000, 1, 0xFF); },
         {0xAA, 0x45, 0x20, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xFF}, false},
        {"DownloadStart above 24 bits", [&] { return eib->DownloadStart(0x81234567, 0x1000005, 0, 0x5A); },
         {0xAA, 0x45, 0x23, 0x45, 0x67, 0x00, 0x00, 0x05, 0x00, 0x5A}, false},
        {"DownloadStop", [&] { return eib->DownloadStop(); }, {0xAA, 0x46}, false},
        {"AddrAccessOffset", [&] { return eib->AddrAccessOffset(0x200000); }, {0xAA, 0x51, 0x20, 0x00, 0x00}, false},
    };
    for (const auto& c : cases) {
        tool->ClearRecords();
        EXPECT_TRUE(c.run()) << c.name;
        auto calls = UserCalls();
        // A command with an answer first marks the answer area.
        if (c.answered) {
            ASSERT_EQ(calls.size(), 3u) << c.name;
            EXPECT_TRUE(calls[0].write) << c.name;
            EXPECT_EQ(calls[0].start, 0xFFD00u) << c.name;
            EXPECT_EQ(calls[0].end, calls[2].end) << c.name;
            calls.erase(calls.begin());
        }
        ASSERT_EQ(calls.size(), c.answered ? 2u : 1u) << c.name;
        EXPECT_TRUE(calls[0].write) << c.name;
        EXPECT_EQ(calls[0].start, 0xFFB00u) << c.name;
        EXPECT_EQ(calls[0].end, 0xFFB00u + c.frame.size() - 1) << c.name;
        EXPECT_EQ(calls[0].data, c.frame) << c.name;
        if (c.answered) {
            EXPECT_FALSE(calls[1].write) << c.name;
            EXPECT_EQ(calls[1].start, 0xFFD00u) << c.name;
        }
    }
    // Each write carried a mask of 0xFF bytes.
    for (const auto& b : tool->Blocks()) {
        if (b.code != 5304) continue;
        for (size_t i = 12 + (b.bytes.size() - 12) / 2; i < b.bytes.size(); ++i) EXPECT_EQ(b.bytes[i], 0xFF);
    }
    EXPECT_TRUE(details.empty());
}

TEST_F(ProtokollEib, AnswersGiveIdsAndChecksumWhateverByteZeroHolds) {
    device->With([](faketool::DyraState& s) {
        s.hardwareId = 0x1234;
        s.firmware = 0x5678;
        s.answerByte0 = 0x00;
        return 0;
    });
    ASSERT_TRUE(eib->SystemAbfrage());
    EXPECT_EQ(eib->wHardwareId, 0x1234);
    EXPECT_EQ(eib->wFirmwareVersion, 0x5678);
    auto calls = UserCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].end, 0xFFD04u);

    // The checksum query: AA 44 01 23 45 00 00 10 to 0xFFB00..0xFFB07, answer from 0xFFD00..0xFFD02;
    // marker and read cover the request's eight bytes.
    tool->ClearRecords();
    uint16_t expected = 0;
    device->With([&](faketool::DyraState& s) {
        s.answerByte0 = 0x77;
        expected = s.Checksum(0x12345, 16);
        return 0;
    });
    uint16_t sum = 0;
    ASSERT_TRUE(eib->ChecksummeAbfrage(0x12345, 16, &sum));
    EXPECT_EQ(sum, expected);
    EXPECT_EQ(sum, uint16_t(0xFFFF - 16 * 0xFF));
    calls = UserCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].start, 0xFFD00u);
    EXPECT_EQ(calls[0].end, 0xFFD07u);
    EXPECT_EQ(calls[1].start, 0xFFB00u);
    EXPECT_EQ(calls[1].end, 0xFFB07u);
    EXPECT_EQ(calls[1].data, (Bytes{0xAA, 0x44, 0x01, 0x23, 0x45, 0x00, 0x00, 0x10}));
    EXPECT_EQ(calls[2].start, 0xFFD00u);
    EXPECT_EQ(calls[2].end, 0xFFD07u);
    EXPECT_NE(Log().find("TDyraProtokollEIB::ChecksummeAbfrage(): return = true"), std::string::npos);
    EXPECT_NE(Log().find("EibWriteUserMemBlock(aa, 40, 000ffb00, 000ffb01)"), std::string::npos);
}

TEST_F(ProtokollEib, AnAnswerIsTakenOnlyOnceTheDeviceHandledTheRequest) {
    // Busy for two reads: the third read brings the answer.
    device->With([](faketool::DyraState& s) {
        s.busyReads = 2;
        s.answerByte0 = 0x00;
        return 0;
    });
    uint16_t sum = 0;
    ASSERT_TRUE(eib->ChecksummeAbfrage(0x200000, 0x100, &sum));
    EXPECT_EQ(sum, uint16_t(0xFFFF - 0x100 * 0xFF));
    EXPECT_EQ(Count(5305), 3u);
    EXPECT_NE(Log().find("Antwort noch nicht bereit (0xAA44)"), std::string::npos);

    // A device that never answers: the answer area keeps the marker; the command fails and
    // leaves the checksum and the ids as they were.
    device->With([](faketool::DyraState& s) {
        s.busyReads = 0;
        s.silent = true;
        return 0;
    });
    tool->ClearRecords();
    sum = 0x1111;
    EXPECT_FALSE(eib->ChecksummeAbfrage(0x200000, 0x100, &sum));
    EXPECT_EQ(sum, 0x1111);
    // Polled behind the marker, its complement and, twice as long, a third marker.
    EXPECT_EQ(Count(5305), 4 * size_t(eib->MaxAnswerPolls));
    const uint16_t hw = eib->wHardwareId;
    EXPECT_FALSE(eib->SystemAbfrage());
    EXPECT_EQ(eib->wHardwareId, hw);
    EXPECT_NE(Log().find("TDyraProtokollEIB::SystemAbfrage(): return = false"), std::string::npos);
}

// The answer area still holds the answers of earlier requests when the device falls silent:
// they are no answer to the new request. Once it answers again, a query is answered; and once
// the requests that went unanswered are accounted for by an answered one, an answer that begins
// like its request (which could be the request shown over a late answer of theirs) is taken.
TEST_F(ProtokollEib, AStaleAnswerInTheAnswerAreaIsNoAnswer) {
    ASSERT_TRUE(eib->SystemAbfrage());
    uint16_t sum = 0;
    ASSERT_TRUE(eib->ChecksummeAbfrage(0x200000, 0x100, &sum));
    device->With([](faketool::DyraState& s) {
        s.silent = true;
        s.hardwareId = 0x4321;
        s.flash[0] = 0x00;
        return 0;
    });
    eib->wHardwareId = 0;
    EXPECT_FALSE(eib->SystemAbfrage());
    EXPECT_EQ(eib->wHardwareId, 0);
    sum = 0x1111;
    EXPECT_FALSE(eib->ChecksummeAbfrage(0x200000, 0x100, &sum));
    EXPECT_EQ(sum, 0x1111);

    device->With([](faketool::DyraState& s) {
        s.silent = false;
        s.answerByte0 = 0xAA;
        s.hardwareId = 0x40AA;
        return 0;
    });
    ASSERT_TRUE(eib->ChecksummeAbfrage(0x200000, 0x100, &sum));
    EXPECT_EQ(sum, device->With([](faketool::DyraState& s) { return s.Checksum(0x200000, 0x100); }));
    ASSERT_TRUE(eib->SystemAbfrage());
    EXPECT_EQ(eib->wHardwareId, 0x40AA);
}

// A device may leave byte 0 of its answer area alone (it is not evaluated), so it still holds
// the marker's 0xAA: an answer whose other bytes happen to match the marker of its request is
// still an answer, and it is taken.
TEST_F(ProtokollEib, AnAnswerEqualToTheMarkerIsTaken) {
    device->With([](faketool::DyraState& s) {
        s.answerByte0 = 0xAA;
        // The first request's marker is AA 44 01 for a checksum, AA 40 01 FE 5B for the ids:
        // 188 bytes 0xFF and one 0xBA give the checksum 0x4401.
        s.flash[188] = 0xBA;
        s.hardwareId = 0x4001;
        s.firmware = 0xFE5B;
        return 0;
    });
    uint16_t sum = 0;
    EXPECT_TRUE(eib->ChecksummeAbfrage(0x200000, 189, &sum));
    EXPECT_EQ(sum, 0x4401);

    auto fresh = std::make_unique<TDyraProtokollEIB>(&job);
    EXPECT_TRUE(fresh->SystemAbfrage());
    EXPECT_EQ(fresh->wHardwareId, 0x4001);
    EXPECT_EQ(fresh->wFirmwareVersion, 0xFE5B);

    // The same answers from a device that shows the request while it is busy.
    using Shows = faketool::DyraState::BusyShows;
    for (const Shows shows : {Shows::RequestCopy, Shows::RequestView}) {
        SCOPED_TRACE(int(shows));
        device->With([&](faketool::DyraState& s) {
            s.busyReads = 2;
            s.busyShows = shows;
            return 0;
        });
        auto first = std::make_unique<TDyraProtokollEIB>(&job);
        sum = 0;
        EXPECT_TRUE(first->ChecksummeAbfrage(0x200000, 189, &sum));
        EXPECT_EQ(sum, 0x4401);
        first = std::make_unique<TDyraProtokollEIB>(&job);
        EXPECT_TRUE(first->SystemAbfrage());
        EXPECT_EQ(first->wHardwareId, 0x4001);
        EXPECT_EQ(first->wFirmwareVersion, 0xFE5B);
    }
}

// A busy device may show the request in its answer area until it answers (two reads later
// here): the request's own bytes are no answer, also where they differ from the marker.
TEST_F(ProtokollEib, ARequestShownInTheAnswerAreaIsNoAnswer) {
    using Shows = faketool::DyraState::BusyShows;
    for (const Shows shows : {Shows::RequestCopy, Shows::RequestView, Shows::Nothing}) {
        SCOPED_TRACE(int(shows));
        device->With([&](faketool::DyraState& s) {
            s.busyReads = 2;
            s.busyShows = shows;
            s.answerByte0 = 0x00;
            s.hardwareId = 0x1234;
            s.firmware = 0x5678;
            return 0;
        });
        tool->ClearRecords();
        uint16_t sum = 0;
        ASSERT_TRUE(eib->ChecksummeAbfrage(0x200000, 0x100, &sum));
        EXPECT_EQ(sum, 0x00FF) << "the device's sum of 0x100 bytes 0xFF, not the request's AA 44 20";
        EXPECT_EQ(Count(5305), 3u);
        ASSERT_TRUE(eib->SystemAbfrage());
        EXPECT_EQ(eib->wHardwareId, 0x1234);
        EXPECT_EQ(eib->wFirmwareVersion, 0x5678);
    }
}

// An answer that truly equals the request's first bytes: a device that shows the request only
// while busy, or not at all, gives it behind the marker, and it is taken. A device that copies
// the request into its answer area and then writes its answer over it leaves an area that cannot
// be told from the request it has not answered yet: when two rounds end so, the request's own
// bytes are handed on (the caller compares them with its own sum), which here are the answer.
TEST_F(ProtokollEib, AnAnswerEqualToTheShownRequestIsTakenOrHandedOn) {
    using Shows = faketool::DyraState::BusyShows;
    // The request is AA 44 20 00 00 00 00 BD; with byte 0 left at 0xAA and the sum 0x4420 the
    // answer is the request's first three bytes.
    const uint32_t size = 0xBD;
    for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy})
        for (const int busy : {0, 2}) {
            SCOPED_TRACE("shows " + std::to_string(int(shows)) + ", busy for " + std::to_string(busy) + " reads");
            auto fresh = std::make_unique<TDyraProtokollEIB>(&job);
            device->With([&](faketool::DyraState& s) {
                s.busyReads = busy;
                s.busyShows = shows;
                s.answerByte0 = 0xAA;
                // 0xFFFF - 0x4420 = 0xBBDF: 0xBC bytes 0xFF and one 0x9B.
                for (uint32_t i = 0; i < size; ++i)
                    s.flash[i] = i < 0xBC ? 0xFF : 0x9B;
                return 0;
            });
            ASSERT_EQ(device->With([&](faketool::DyraState& s) { return s.Checksum(0x200000, size); }), 0x4420);
            tool->ClearRecords();
            uint16_t sum = 0x1111;
            EXPECT_TRUE(fresh->ChecksummeAbfrage(0x200000, size, &sum));
            EXPECT_EQ(sum, 0x4420);
            // The copy is asked once more behind the marker's complement, not more; the others
            // answer behind the first marker.
            EXPECT_EQ(Count(5304), shows == Shows::RequestCopy ? 4u : 2u);
        }
}

// The two queries one after another on one command set, each with the device's value (byte 0
// of every answer left at the marker's 0xAA): the system query (hardware id 0x1234, firmware
// 0x5678), the checksum of 0x100 bytes 0xFF (0x00FF), the checksum 0x4420 equal to its request's
// bytes 1 and 2, the system query again. The result of each: its value, or "-" when it fails.
class ProtokollEibQueries : public ProtokollEib {
protected:
    using Shows = faketool::DyraState::BusyShows;
    static constexpr int kQueries = 4;
    static constexpr const char* kValues[kQueries] = {"12345678", "00FF", "4420", "12345678"};
    // A device started anew, and a command set of its own.
    void Start(Shows shows, int busy, bool silent) {
        eib.reset();
        device.reset(); // its hooks go before the new device's are set
        device = std::make_unique<faketool::DyraMailbox>(*tool);
        device->With([&](faketool::DyraState& s) {
            s.busyShows = shows;
            s.busyReads = busy;
            s.silent = silent;
            s.answerByte0 = 0xAA;
            s.hardwareId = 0x1234;
            s.firmware = 0x5678;
            // 0xFFFF - 0x4420 = 0xBBDF: 0xBC bytes 0xFF and one 0x9B.
            s.flash[0xBC] = 0x9B;
            return 0;
        });
        eib = std::make_unique<TDyraProtokollEIB>(&job);
    }
    std::vector<std::string> Run() {
        std::vector<std::string> out;
        auto hex = [](unsigned v, int digits) {
            char t[16];
            std::snprintf(t, sizeof t, "%0*X", digits, v);
            return std::string(t);
        };
        auto ids = [&] {
            eib->wHardwareId = eib->wFirmwareVersion = 0;
            out.push_back(eib->SystemAbfrage() ? hex(eib->wHardwareId, 4) + hex(eib->wFirmwareVersion, 4) : "-");
        };
        auto checksum = [&](uint32_t start, uint32_t size) {
            uint16_t sum = 0x1111;
            const bool ok = eib->ChecksummeAbfrage(start, size, &sum);
            EXPECT_TRUE(ok || sum == 0x1111) << "a failed query leaves the sum";
            out.push_back(ok ? hex(sum, 4) : "-");
        };
        ids();
        checksum(0x200100, 0x100);
        checksum(0x200000, 0xBD);
        ids();
        return out;
    }
};

// What each kind of device gives (its answer area polled 20 times a round). One that answers
// within a round gives every value; one that copies the checksum request and answers 0x4420
// over it keeps the request in the area, whose bytes are handed on. One that needs 21 reads for
// each query (the next ones waiting meanwhile) answers a query in the next round and the later
// requests of a query during the next query, which tells them by their value and takes its own.
// Its view or copy of the waiting request hides each answer but the last, which the system query
// reads in its long last round; each checksum request kept in the area hands on its own bytes. A
// device that never answers fails every query.
TEST_F(ProtokollEibQueries, EachDeviceGivesEachQueryItsOwnAnswerOrNone) {
    const std::vector<std::string> values(kValues, kValues + kQueries), none(kQueries, "-");
    struct Row {
        const char* device;
        Shows shows;
        int busy;
        bool silent;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"at once, area as it was", Shows::Nothing, 0, false, values},
        {"at once, view", Shows::RequestView, 0, false, values},
        {"at once, copy", Shows::RequestCopy, 0, false, values},
        {"after 2 reads, area as it was", Shows::Nothing, 2, false, values},
        {"after 2 reads, view", Shows::RequestView, 2, false, values},
        {"after 2 reads, copy", Shows::RequestCopy, 2, false, values},
        {"after 20 reads, area as it was", Shows::Nothing, 20, false, values},
        {"after 20 reads, view", Shows::RequestView, 20, false, {"12345678", "4420", "4420", "12345678"}},
        {"after 20 reads, copy", Shows::RequestCopy, 20, false, {"12345678", "4420", "4420", "12345678"}},
        {"never, area as it was", Shows::Nothing, 1000000, false, none},
        {"never, view", Shows::RequestView, 1000000, false, none},
        {"never, copy", Shows::RequestCopy, 1000000, false, none},
        {"silent", Shows::Nothing, 0, true, none},
    };
    settings.Set("DownloadEIB", "DelayAnswerPoll", "0");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.device);
        Start(r.shows, r.busy, r.silent);
        ASSERT_EQ(eib->MaxAnswerPolls, 20);
        EXPECT_EQ(Run(), r.expected);
    }
}

// Whatever the device's pace, a query takes its own value or none: never the answer of an
// earlier request (the system query's hardware id as a checksum), never a request shown over an
// answer. The only other value is a checksum request's own bytes 1 and 2 (0x4420 here), handed on
// where the area kept showing the request.
TEST_F(ProtokollEibQueries, NoQueryTakesAnotherRequestsAnswerAtAnyPace) {
    settings.Set("DownloadEIB", "DelayAnswerPoll", "0");
    log->enabled = false; // some ten thousand reads
    std::vector<int> paces;
    for (int busy = 0; busy <= 22; ++busy)
        paces.push_back(busy);
    for (const int busy : {25, 30, 39, 40, 41, 45, 50, 59, 60, 61, 70, 80, 100})
        paces.push_back(busy);
    for (const bool keepsOne : {false, true})
        for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy})
            for (const int busy : paces) {
                SCOPED_TRACE("shows " + std::to_string(int(shows)) + ", busy for " + std::to_string(busy) + " reads" +
                             (keepsOne ? ", keeps one" : ""));
                Start(shows, busy, false);
                device->With([&](faketool::DyraState& s) {
                    s.busyKeepsOne = keepsOne;
                    return 0;
                });
                const std::vector<std::string> got = Run();
                for (int i = 0; i < kQueries; ++i)
                    if (got[i] != "-" && got[i] != kValues[i]) {
                        EXPECT_TRUE((i == 1 || i == 2) && got[i] == "4420") << "query " << i << " took " << got[i];
                    }
            }
}

// An answer equal to one of the markers (byte 0 too) cannot be seen while that marker is in the
// answer area: it is read behind a later marker, from every device that answers within two
// rounds. One that answers the first request in the second round, behind the complement, answers
// the request written again in that round only after it, in the last round. The first markers of
// a command set: AA 44 01 for the checksum, AA 40 01 FE 5B for the ids; their complements 55 BB FE
// and 55 BF FE 01 A4, the third markers F0 1E 5B and F0 1A 5B A4 01.
TEST_F(ProtokollEibQueries, AnAnswerEqualToAMarkerIsReadFromADeviceThatAnswersWithinTwoRounds) {
    settings.Set("DownloadEIB", "DelayAnswerPoll", "0");
    const uint8_t checksumMarker[3] = {0xAA, 0x44, 0x01}, idsMarker[5] = {0xAA, 0x40, 0x01, 0xFE, 0x5B};
    // Paces at the ends of the rounds, and those that answer behind the complement.
    for (const uint8_t flip : {0x00, 0xFF, 0x5A})
        for (const int busy : {0, 1, 18, 19, 20, 21, 25, 29, 30, 31, 34, 38, 39}) {
            SCOPED_TRACE(std::to_string(busy) + " reads, marker ^ " + std::to_string(flip));
            uint8_t c[3], ids[5];
            for (int i = 0; i < 3; ++i)
                c[i] = uint8_t(checksumMarker[i] ^ flip);
            for (int i = 0; i < 5; ++i)
                ids[i] = uint8_t(idsMarker[i] ^ flip);
            const uint16_t wanted = uint16_t(c[1] << 8 | c[2]);
            // Bytes 0xFF and one for the rest of the sum 0xFFFF - wanted.
            const uint32_t total = 0xFFFFu - wanted, size = total / 0xFF + 1;
            Start(Shows::Nothing, busy, false);
            device->With([&](faketool::DyraState& s) {
                s.answerByte0 = c[0];
                for (uint32_t i = 0; i < size; ++i)
                    s.flash[i] = i + 1 < size ? 0xFF : uint8_t(total % 0xFF);
                return 0;
            });
            ASSERT_EQ(device->With([&](faketool::DyraState& s) { return s.Checksum(0x200000, size); }), wanted);
            uint16_t sum = 0;
            EXPECT_TRUE(eib->ChecksummeAbfrage(0x200000, size, &sum));
            EXPECT_EQ(sum, wanted);
            Start(Shows::Nothing, busy, false);
            device->With([&](faketool::DyraState& s) {
                s.answerByte0 = ids[0];
                s.hardwareId = uint16_t(ids[1] << 8 | ids[2]);
                s.firmware = uint16_t(ids[3] << 8 | ids[4]);
                return 0;
            });
            EXPECT_TRUE(eib->SystemAbfrage());
            EXPECT_EQ(eib->wHardwareId, uint16_t(ids[1] << 8 | ids[2]));
            EXPECT_EQ(eib->wFirmwareVersion, uint16_t(ids[3] << 8 | ids[4]));
        }
}

// A device that falls far behind: it works on the first system query for 1000 reads of its
// answer area while twelve queries fail on it, each written once in every round; the requests
// wait their turn and are then answered one read apart. The checksum queries that follow fail, or
// hand on their own bytes 1 and 2 (0x4420) where the area keeps showing the request, until all
// their answers (hardware id 0x1234) have gone by; then one takes its own.
TEST_F(ProtokollEibQueries, ADeviceFarBehindGivesNoQueryAnEarlierRequestsAnswer) {
    settings.Set("DownloadEIB", "DelayAnswerPoll", "0");
    log->enabled = false;
    for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy}) {
        SCOPED_TRACE(int(shows));
        Start(shows, 1000, false);
        tool->ClearRecords();
        for (int i = 0; i < 12; ++i)
            EXPECT_FALSE(eib->SystemAbfrage());
        ASSERT_LT(Count(5305), 1000u) << "the first query is still in work";
        device->With([](faketool::DyraState& s) {
            s.busyReads = 1;
            return 0;
        });
        uint16_t sum = 0;
        int tries = 0;
        for (; tries < 40 && sum != 0x00FF; ++tries) {
            sum = 0x1111;
            if (!eib->ChecksummeAbfrage(0x200100, 0x100, &sum))
                EXPECT_EQ(sum, 0x1111) << "a failed query leaves the sum";
            else if (sum != 0x00FF)
                EXPECT_EQ(sum, 0x4420);
        }
        EXPECT_EQ(sum, 0x00FF) << "after " << tries << " checksum queries";
    }
}

// A device that was silent during a system query (its loader drops what it got meanwhile) and
// then answers within the poll time again is read again, also where its answer begins like the
// request (byte 0 left at the marker's 0xAA, hardware id 0x40..: AA 40 ..), and so is one after a
// checksum request kept in its area. The first two queries after it pay for the answers owed, a
// few exchanges' reads at most; the queries after them read as at the start.
TEST_F(ProtokollEibQueries, ADeviceThatAnswersAgainIsReadAfterAQueryLeftWithoutItsAnswer) {
    settings.Set("DownloadEIB", "DelayAnswerPoll", "0");
    for (const bool silentOnce : {true, false})
        for (const uint16_t hardware : {uint16_t(0x4012), uint16_t(0x1234)})
            for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy})
                for (const int busy : {0, 2, 19}) {
                    SCOPED_TRACE(std::string(silentOnce ? "silent once" : "checksum 0x4420 kept") + ", hardware " +
                                 std::to_string(hardware) + ", shows " + std::to_string(int(shows)) + ", busy for " +
                                 std::to_string(busy) + " reads");
                    Start(shows, busy, false);
                    device->With([&](faketool::DyraState& s) {
                        s.hardwareId = hardware;
                        s.silent = silentOnce;
                        return 0;
                    });
                    if (silentOnce) {
                        EXPECT_FALSE(eib->SystemAbfrage());
                    } else {
                        uint16_t sum = 0;
                        EXPECT_TRUE(eib->ChecksummeAbfrage(0x200000, 0xBD, &sum));
                        EXPECT_EQ(sum, 0x4420);
                    }
                    device->With([](faketool::DyraState& s) {
                        s.silent = false;
                        return 0;
                    });
                    tool->ClearRecords();
                    for (int i = 0; i < 4; ++i) {
                        SCOPED_TRACE("query " + std::to_string(i));
                        if (i == 2) {
                            EXPECT_LE(Count(5305), (holmar::TMailboxAnswer::kHeldExchanges + 2) *
                                                       (holmar::TMailboxAnswer::kRounds + 1) * eib->MaxAnswerPolls);
                            tool->ClearRecords();
                        }
                        eib->wHardwareId = eib->wFirmwareVersion = 0;
                        EXPECT_TRUE(eib->SystemAbfrage());
                        EXPECT_EQ(eib->wHardwareId, hardware);
                        EXPECT_EQ(eib->wFirmwareVersion, 0x5678);
                    }
                    EXPECT_LE(Count(5305), size_t(2 * (busy + 1))) << "the two queries after them";
                }
}

TEST_F(ProtokollEib, FailedRequestsAreRetriedWithTheRecoveryAndThenFail) {
    eib->SetMaxRepeat(3);
    tool->FailTimes(5304, 3, 5);
    const uint32_t start = platform::GetTickCount();
    EXPECT_FALSE(eib->ApplikationStop());
    EXPECT_GE(platform::TicksSince(start, platform::GetTickCount()), 3u * 10000u);
    EXPECT_EQ(Count(5304), 3u);
    EXPECT_EQ(Count(5201), 3u);  // one restart of the communication per failed try
    EXPECT_NE(Log().find("TDyraProtokollEIB::wMaxRepeat = 3"), std::string::npos);

    // One failure, then success: two tries, one recovery.
    tool->ClearRecords();
    tool->FailTimes(5304, 1, 5);
    EXPECT_TRUE(eib->ApplikationStop());
    EXPECT_EQ(Count(5304), 2u);
    EXPECT_EQ(Count(5201), 1u);

    // No tries at all.
    tool->ClearRecords();
    eib->SetMaxRepeat(0);
    EXPECT_FALSE(eib->ApplikationStart());
    EXPECT_EQ(tool->BlockCount(), 0u);
}

TEST_F(ProtokollEib, AnAbortEndsTheCommandWithoutABusRequest) {
    progress.abort = true;
    EXPECT_FALSE(eib->DownloadStop());
    EXPECT_EQ(tool->BlockCount(), 0u);
    EXPECT_NE(Log().find("TDyraProtokollEIB::DownloadStop(): Abbruch durch Benutzer"), std::string::npos);

    // An abort during the recovery ends the command too, and the recovery alone throws.
    progress.abort = false;
    progress.abortAfterPolls = progress.polls + 1;  // the try's poll, then the recovery's
    tool->FailTimes(5304, 1, 5);
    eib->SetMaxRepeat(3);
    EXPECT_FALSE(eib->DownloadStop());
    EXPECT_EQ(Count(5304), 1u);
    EXPECT_NE(Log().find("TDyraProtokollEIB::AfterEibErrorProcedure: Abbruch durch Benutzer"), std::string::npos);
    EXPECT_THROW(eib->AfterEibErrorProcedure(), anvira::E_ErrorStr);
}

TEST_F(ProtokollEib, StartCommAddressesTheDeviceAndAReadReachesMemoryAboveTheOffset) {
    ASSERT_TRUE(eib->StartComm());
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5200, 5201}));
    tool->WithDevice([](faketool::DeviceModel& d) {
        EXPECT_EQ(d.setAddressMode, 1);
        EXPECT_EQ(d.physicalAddress, 0x1105);
        return 0;
    });
    EXPECT_TRUE(eib->StopComm());

    device->With([](faketool::DyraState& s) {
        for (int i = 0; i < 12; ++i) s.flash[0x36 + i] = uint8_t(0xC0 + i);
        return 0;
    });
    tool->ClearRecords();
    uint8_t info[12] = {};
    ASSERT_TRUE(eib->AddrAccessOffset(0x200000));
    ASSERT_TRUE(eib->DataRead(0x36, 12, info));
    ASSERT_TRUE(eib->AddrAccessOffset(0));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(info[i], 0xC0 + i);
    const auto calls = UserCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].start, 0x36u);
    EXPECT_EQ(calls[1].end, 0x41u);
    EXPECT_FALSE(eib->DataRead(0x36, 0, info));

    // A refused address: the detail box, no start of the communication.
    tool->ClearRecords();
    tool->FailTimes(5200, 1, 4);
    EXPECT_FALSE(eib->StartComm());
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5200}));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].message, "EIB Protokoll-Fehler");
    EXPECT_EQ(details[0].caption, "Dyra Download-Fehler");
    EXPECT_EQ(details[0].details, "Ets2Cdi->EibSetAddress()");
    EXPECT_EQ(details[0].function, "TDyraProtokollEIB::StartComm()");
}

} // namespace
} // namespace istrentest
