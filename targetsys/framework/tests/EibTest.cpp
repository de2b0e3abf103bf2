// The EIB medium and the download command protocol over EIB: against a scripted client for
// the BCU logic and the results, and through the real client against the fake tool for the
// bytes of the user-memory requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "etsclient/Ets2Cdi.h"
#include "platform/serial/SerialPort.h"
#include "targetsys/download/DownloadEib.h"
#include "targetsys/framework/BootloaderProtokollQuor1Eib.h"
#include "targetsys/framework/ZielsystemEib.h"
#include "testing/fakeserial/FakeSerial.h"
#include "testing/faketool/DyraTables.h"
#include "testing/faketool/FakeTool.h"
#include "testing/faketool/LoaderMailbox.h"
#include "targetsys/tests/ZielsystemFixture.h"

namespace {

using namespace holmar;
using Bytes = std::vector<uint8_t>;
using Shows = faketool::LoaderMailbox::Shows;

class Eib : public holmartest::ZielsystemFixture {
protected:
    TZielsystem& MakeEib() {
        TZielsystem& z = Make();
        z.SetMedium(medEib);
        z.SetNewPhysAddr(0x1105);
        return z;
    }
    template <class F>
    EZielsystem Raises(F f) {
        try {
            f();
        } catch (const EZielsystem& e) {
            return e;
        }
        ADD_FAILURE() << "no EZielsystem";
        return EZielsystem("", "", "", "", "", "");
    }
    // The user-memory requests after the BCU connection.
    std::vector<holmartest::TUserMemCall> User() const { return client->user; }
    int Count(const std::string& what) const {
        int n = 0;
        for (const auto& l : client->log) n += l == what;
        return n;
    }
};

TEST_F(Eib, RequestsOfTheCommandsInTheMailbox) {
    TZielsystem& z = MakeEib();
    z.SelectDevice(0x0102, "");
    z.DownloadStart(0x123456, 0x100, edmInit, 0xFF, "");
    z.WatchdogRetrigger(0x10, "");
    z.ApplicationStop("");
    z.ProjectIdWrite(0x01020304, "");
    auto u = User();
    ASSERT_EQ(u.size(), 5u);
    EXPECT_EQ(u[0].start, 0xFFB00u);
    EXPECT_EQ(u[0].end, 0xFFB03u);
    EXPECT_EQ(u[0].data, (Bytes{0xAA, 0x49, 0x01, 0x02}));
    EXPECT_EQ(u[1].data, (Bytes{0xAA, 0x45, 0x12, 0x34, 0x56, 0x00, 0x01, 0x00, 0x01, 0xFF}));
    EXPECT_EQ(u[2].data, (Bytes{0xAA, 0x43, 0x10}));
    EXPECT_EQ(u[3].data, (Bytes{0xAA, 0x41}));
    EXPECT_EQ(u[4].data, (Bytes{0xAA, 0x4F, 1, 2, 3, 4}));
    EXPECT_EQ(z.wDevice, 0x0102);
    // The first EIB command probed the BCU at the new address.
    EXPECT_EQ(client->log.front(), "SetAddress 4357");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->lines.front(), "1:Zielsystem");
}

TEST_F(Eib, AnswersAreTakenOnlyOnceTheLoaderHandledTheRequest) {
    TZielsystem& z = MakeEib();
    client->checksum = 0x1234;
    client->loader.shows = Shows::RequestView;
    client->loader.workReads = 2; // twice the request's own bytes, AA 44
    uint16_t sum = 0;
    z.ChecksummeGet(&sum, 0x1000, 0x100, "");
    EXPECT_EQ(sum, 0x1234);
    auto u = User();
    // The mark in the answer area, the request, three reads of the area. Mark and reads cover
    // the request's length: behind the answer the mark differs from the request.
    ASSERT_EQ(u.size(), 5u);
    EXPECT_TRUE(u[0].write);
    EXPECT_EQ(u[0].start, 0xFFD00u);
    EXPECT_EQ(u[0].data, (Bytes{0xAA, 0x44, 0x0F, 0x1F, 0x0F, 0x0F, 0x0E, 0x0F}));
    EXPECT_EQ(u[1].start, 0xFFB00u);
    EXPECT_EQ(u[1].data, (Bytes{0xAA, 0x44, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(u[2].data, u[1].data) << "the request shown in the answer area";
    EXPECT_EQ(u[4].data, (Bytes{0x12, 0x34, 0x0F, 0x1F, 0x0F, 0x0F, 0x0E, 0x0F}));
    client->loader.workReads = 1000;
    EZielsystem e = Raises([&] { z.ProjectIdRead(""); });
    EXPECT_EQ(e.sText, "Fehler in der Zielsystem-Kommunikation");
    EXPECT_EQ(e.sDetail, "ETS->EibReadUserMemBlock()\nKeine Antwort: 0xAA4E");
}

// A true answer may begin with its request's own first bytes (AA 40, AA 44, AA 4E) or equal the
// whole mark put into the answer area before the request: it is taken, from a loader that answers
// at once or after two reads, whatever its answer area shows meanwhile. A loader that copies the
// checksum request into its answer area and answers 0xAA44 over it leaves the request there: its
// first two bytes are handed on, which is the answer.
TEST_F(Eib, AnAnswerThatBeginsLikeItsRequestIsTaken) {
    struct Case {
        const char* name;
        uint16_t ids[3];
        uint16_t checksum;
        uint32_t projectId;
    } cases[] = {
        {"bootloader id 0xAA40", {0xAA40, 0x0002, 0x0003}, 0x1234, 0x01020304},
        {"the ids of the whole mark", {0xAA40, 0xAA40, 0xAA40}, 0x1234, 0x01020304},
        {"checksum 0xAA44", {0x0001, 0x0002, 0x0003}, 0xAA44, 0x01020304},
        {"project id 0xAA4E....", {0x0001, 0x0002, 0x0003}, 0x1234, 0xAA4E0010},
        {"project id of the whole mark", {0x0001, 0x0002, 0x0003}, 0x1234, 0xAA4EAA4E},
    };
    for (const auto& c : cases)
        for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy})
            for (const int work : {0, 2}) {
                SCOPED_TRACE(Format("%s, shows %d, answers after %d reads", c.name, int(shows), work));
                WriteFile(ini, Format("[Zielsystem]\r\nSystem.Soll.wBootloader=%u\r\nSystem.Soll.wHardware=%u\r\n"
                                      "[ProtokollQuor1]\r\nDelayAnswerPoll=0\r\n",
                                      c.ids[0], c.ids[1]));
                TZielsystem& z = MakeEib();
                std::copy(c.ids, c.ids + 3, client->ids);
                client->checksum = c.checksum;
                client->projectId = c.projectId;
                client->loader.shows = shows;
                client->loader.workReads = work;
                ASSERT_NO_THROW(z.SystemInfo(""));
                EXPECT_EQ(z.System.Ist.wBootloader, c.ids[0]);
                EXPECT_EQ(z.System.Ist.wHardware, c.ids[1]);
                EXPECT_EQ(z.System.Ist.wFirmware, c.ids[2]);
                uint16_t sum = 0;
                ASSERT_NO_THROW(z.ChecksummeGet(&sum, 0x1000, 0x100, ""));
                EXPECT_EQ(sum, c.checksum);
                ASSERT_NO_THROW(z.ProjectIdRead(""));
                EXPECT_EQ(z.dwProjektIdIst, c.projectId);
                zs.reset();
            }
}

// A loader that never answers leaves the mark in its answer area: no command gives a value, and
// the failure names the request that went unanswered. One that shows the checksum request there
// for ever keeps it in two rounds: its first two bytes are handed on (the cluster check compares
// them with the image's sum), and the commands after it, which it never reaches, fail too. A
// loader started anew that answers again is answered, whatever the earlier requests left.
TEST_F(Eib, ALoaderThatNeverAnswersGivesNoValue) {
    for (const bool showing : {false, true}) {
        SCOPED_TRACE(showing ? "shows the request" : "silent");
        TZielsystem& z = MakeEib();
        z.ggfInitEIB();
        client->checksum = 0x1234;
        client->ids[0] = 0xAA40;
        client->loader.silent = !showing;
        client->loader.shows = Shows::RequestView;
        client->loader.workReads = showing ? 100000 : 0;
        client->user.clear();
        uint16_t sum = 0x1111;
        if (showing) {
            ASSERT_NO_THROW(z.ChecksummeGet(&sum, 0x1000, 0x100, ""));
            EXPECT_EQ(sum, 0xAA44);
        } else {
            EZielsystem e = Raises([&] { z.ChecksummeGet(&sum, 0x1000, 0x100, ""); });
            EXPECT_EQ(e.sText, "Fehler in der Zielsystem-Kommunikation");
            EXPECT_EQ(e.sDetail, "ETS->EibReadUserMemBlock()\nKeine Antwort: 0xAA44");
            EXPECT_EQ(sum, 0x1111);
        }
        // Polled behind the mark, its complement and, twice as long, a third mark; the request
        // kept in the area ends after two rounds.
        size_t reads = 0;
        for (const auto& u : User()) reads += !u.write && u.start == 0xFFD00;
        EXPECT_EQ(reads, (showing ? 2u : 4u) * z.pProtokollEib->MaxAnswerPolls);
        z.System.Ist.wBootloader = 0;
        EZielsystem e = Raises([&] { z.pProtokollEib->SystemInfo(""); });
        EXPECT_EQ(e.sDetail, "ETS->EibReadUserMemBlock()\nKeine Antwort: 0xAA40");
        EXPECT_EQ(z.System.Ist.wBootloader, 0);
        z.dwProjektIdIst = 7;
        e = Raises([&] { z.pProtokollEib->ProjectIdRead(""); });
        EXPECT_EQ(e.sDetail, "ETS->EibReadUserMemBlock()\nKeine Antwort: 0xAA4E");
        EXPECT_EQ(z.dwProjektIdIst, 7u);
        client->loader = faketool::LoaderMailbox();
        ASSERT_NO_THROW(z.ChecksummeGet(&sum, 0x1000, 0x100, ""));
        EXPECT_EQ(sum, 0x1234);
        ASSERT_NO_THROW(z.pProtokollEib->SystemInfo(""));
        EXPECT_EQ(z.System.Ist.wBootloader, 0xAA40);
        zs.reset();
    }
}

// The commands that answer, one after another on one target system, each with the device's
// value for it: the system query, the project id, three checksums (an ordinary one, 0xAA44 =
// the checksum request's first bytes, 0x55BB = its complement mark), then the ids and the project
// id equal to their own complement marks. The result of each: its value, or "-" when it fails.
class EibCommands : public Eib {
protected:
    void SetUp() override {
        Eib::SetUp();
        WriteFile(ini, "[ProtokollQuor1]\r\nDelayAnswerPoll=0\r\n");
    }
    static constexpr int kCommands = 7;
    static constexpr const char* kValues[kCommands] = {"010203040506", "0A0B0C0D",     "1234",    "AA44",
                                                       "55BB",         "55BF55BF55BF", "55B155B1"};
    // The request's first two bytes, which the failure names.
    static constexpr const char* kRequests[kCommands] = {"AA40", "AA4E", "AA44", "AA44", "AA44", "AA40", "AA4E"};
    std::vector<std::string> Run(TZielsystem& z) {
        TBootloaderProtokollQuor1Eib& p = *z.pProtokollEib;
        std::vector<std::string> out;
        auto run = [&](int i, const std::function<std::string()>& f) {
            try {
                out.push_back(f());
            } catch (const EZielsystem& e) {
                EXPECT_EQ(e.sDetail, std::string("ETS->EibReadUserMemBlock()\nKeine Antwort: 0x") + kRequests[i]);
                out.push_back("-");
            }
        };
        auto ids = [&] {
            z.System.Ist = {};
            p.SystemInfo("");
            return Format("%04X%04X%04X", z.System.Ist.wBootloader, z.System.Ist.wHardware, z.System.Ist.wFirmware);
        };
        auto projectId = [&] {
            z.dwProjektIdIst = 0;
            p.ProjectIdRead("");
            return Format("%08X", z.dwProjektIdIst);
        };
        auto checksum = [&](uint32_t addr) {
            uint16_t sum = 0;
            p.ChecksummeGet(&sum, addr, 0x100, "");
            return Format("%04X", sum);
        };
        const uint16_t first[3] = {0x0102, 0x0304, 0x0506}, complement[3] = {0x55BF, 0x55BF, 0x55BF};
        std::copy(first, first + 3, client->ids);
        run(0, ids);
        client->projectId = 0x0A0B0C0D;
        run(1, projectId);
        client->checksum = 0x1234;
        run(2, [&] { return checksum(0x1000); });
        client->checksum = 0xAA44;
        run(3, [&] { return checksum(0x2000); });
        client->checksum = 0x55BB;
        run(4, [&] { return checksum(0x3000); });
        std::copy(complement, complement + 3, client->ids);
        run(5, ids);
        client->projectId = 0x55B155B1;
        run(6, projectId);
        return out;
    }
    TZielsystem& MakeWith(Shows shows, int work, bool silent) {
        TZielsystem& z = MakeEib();
        z.ggfInitEIB();
        client->loader = faketool::LoaderMailbox();
        client->loader.shows = shows;
        client->loader.workReads = work;
        client->loader.silent = silent;
        return z;
    }
};

// What each kind of loader gives (its answer area polled 20 times a round). One that answers
// within a round gives every value, also where it equals the request's first bytes or a mark;
// one that copies the checksum request and answers 0xAA44 keeps the request in the area, whose
// first bytes are handed on. One that needs 21 reads for each request (the next ones waiting
// meanwhile) answers a request in the next round and the later requests of a command during the
// next command: the next command tells them by their value and takes its own. Its view or copy
// of the waiting request hides each answer but the last, which comes in the long last round; the
// checksum request kept in the area is handed on, and behind the requests written meanwhile the
// last two commands fail. Slower than two rounds, the first answers come in the last round, and
// the requests written meanwhile pile up before the later commands, which fail. A loader that
// never answers fails every command.
TEST_F(EibCommands, EachLoaderGivesEachCommandItsOwnAnswerOrNone) {
    const char* all[kCommands] = {kValues[0], kValues[1], kValues[2], kValues[3], kValues[4], kValues[5], kValues[6]};
    struct Row {
        const char* loader;
        Shows shows;
        int work;
        bool silent, keepsOne;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> values(all, all + kCommands), none(kCommands, "-");
    const Row rows[] = {
        {"at once, area as it was", Shows::Nothing, 0, false, false, values},
        {"at once, view", Shows::RequestView, 0, false, false, values},
        {"at once, copy", Shows::RequestCopy, 0, false, false, values},
        {"after 2 reads, area as it was", Shows::Nothing, 2, false, false, values},
        {"after 2 reads, view", Shows::RequestView, 2, false, false, values},
        {"after 2 reads, copy", Shows::RequestCopy, 2, false, false, values},
        {"after 19 reads, area as it was", Shows::Nothing, 19, false, false, values},
        {"after 19 reads, view", Shows::RequestView, 19, false, false, values},
        {"after 19 reads, copy", Shows::RequestCopy, 19, false, false, values},
        {"after 20 reads, area as it was", Shows::Nothing, 20, false, false, values},
        {"after 20 reads, view",
         Shows::RequestView,
         20,
         false,
         false,
         {"010203040506", "0A0B0C0D", "AA44", "AA44", "AA44", "-", "-"}},
        {"after 20 reads, copy",
         Shows::RequestCopy,
         20,
         false,
         false,
         {"010203040506", "0A0B0C0D", "AA44", "AA44", "AA44", "-", "-"}},
        {"after 20 reads, keeps one", Shows::Nothing, 20, false, true, values},
        {"after 45 reads, area as it was",
         Shows::Nothing,
         45,
         false,
         false,
         {"010203040506", "0A0B0C0D", "1234", "-", "-", "-", "-"}},
        {"after 45 reads, view", Shows::RequestView, 45, false, false, none},
        {"after 45 reads, copy", Shows::RequestCopy, 45, false, false, none},
        {"after 45 reads, keeps one",
         Shows::Nothing,
         45,
         false,
         true,
         {"010203040506", "0A0B0C0D", "1234", "-", "-", "-", "-"}},
        {"never, area as it was", Shows::Nothing, 1000000, false, false, none},
        {"never, view", Shows::RequestView, 1000000, false, false, none},
        {"never, copy", Shows::RequestCopy, 1000000, false, false, none},
        {"silent", Shows::Nothing, 0, true, false, none},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.loader);
        TZielsystem& z = MakeWith(r.shows, r.work, r.silent);
        client->loader.keepsOne = r.keepsOne;
        ASSERT_EQ(z.pProtokollEib->MaxAnswerPolls, 20);
        EXPECT_EQ(Run(z), r.expected);
        zs.reset();
    }
}

// An answer equal to one of the marks (AA 44 for the checksum is the first, 55 BB its complement,
// F0 1E the third) cannot be seen while that mark is in the answer area: it is read behind a later
// mark, from every loader that answers within two rounds. One that answers the first request in
// the second round, behind the complement, answers the request written again in that round only
// after it, in the last round.
TEST_F(EibCommands, AnAnswerEqualToAMarkIsReadFromALoaderThatAnswersWithinTwoRounds) {
    struct Command {
        const char* name;
        std::function<void(uint8_t, uint8_t)> set; // the device's value: the two bytes repeated
        std::function<std::string(TZielsystem&)> run;
        uint8_t first[2]; // the request's first bytes, which begin the first mark
        size_t repeat;    // times the two bytes stand in the answer
    } commands[] = {
        {"checksum",
         [this](uint8_t a, uint8_t b) { client->checksum = uint16_t(a << 8 | b); },
         [](TZielsystem& z) {
             uint16_t sum = 0;
             z.pProtokollEib->ChecksummeGet(&sum, 0x1000, 0x100, "");
             return Format("%04X", sum);
         },
         {0xAA, 0x44},
         1},
        {"ids",
         [this](uint8_t a, uint8_t b) { std::fill(client->ids, client->ids + 3, uint16_t(a << 8 | b)); },
         [](TZielsystem& z) {
             z.pProtokollEib->SystemInfo("");
             return Format("%04X%04X%04X", z.System.Ist.wBootloader, z.System.Ist.wHardware, z.System.Ist.wFirmware);
         },
         {0xAA, 0x40},
         3},
        {"project id",
         [this](uint8_t a, uint8_t b) { client->projectId = uint32_t(a << 8 | b) * 0x10001u; },
         [](TZielsystem& z) {
             z.pProtokollEib->ProjectIdRead("");
             return Format("%08X", z.dwProjektIdIst);
         },
         {0xAA, 0x4E},
         2},
    };
    ASSERT_EQ(MakeWith(Shows::Nothing, 0, false).pProtokollEib->MaxAnswerPolls, 20);
    zs.reset();
    for (const auto& c : commands)
        for (const uint8_t flip : {0x00, 0xFF, 0x5A}) // the mark, its complement, the third mark
            for (int work = 0; work < 40; ++work) {
                const uint8_t a = uint8_t(c.first[0] ^ flip), b = uint8_t(c.first[1] ^ flip);
                SCOPED_TRACE(Format("%s %02X%02X, answers after %d reads", c.name, a, b, work));
                TZielsystem& z = MakeWith(Shows::Nothing, work, false);
                c.set(a, b);
                std::string got = "-", want;
                for (size_t i = 0; i < c.repeat; ++i)
                    want += Format("%02X%02X", a, b);
                try {
                    got = c.run(z);
                } catch (const EZielsystem& e) {
                    ADD_FAILURE() << e.sDetail;
                }
                EXPECT_EQ(got, want);
                zs.reset();
            }
}

// Whatever the loader's pace, a command takes its own value or none: never the answer of an
// earlier request (the system query's ids 0102 0304 as project id 0x01020304, a checksum as ids),
// never a mix of a request shown over an answer. The only other value is a checksum request's
// own first bytes, handed on where the area kept showing the request.
TEST_F(EibCommands, NoCommandTakesAnotherRequestsAnswerAtAnyPace) {
    // Some ten thousand reads: no trace.
    WriteFile(ini, "[Zielsystem]\r\nLog=0\r\n[ProtokollQuor1]\r\nDelayAnswerPoll=0\r\n");
    for (const bool keepsOne : {false, true})
        for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy})
            for (int work = 0; work <= 130; ++work) {
                SCOPED_TRACE(
                    Format("shows %d, answers after %d reads%s", int(shows), work, keepsOne ? ", keeps one" : ""));
                TZielsystem& z = MakeWith(shows, work, false);
                client->loader.keepsOne = keepsOne;
                const std::vector<std::string> got = Run(z);
                for (int i = 0; i < kCommands; ++i)
                    if (got[i] != "-" && got[i] != kValues[i]) {
                        EXPECT_TRUE(i >= 2 && i <= 4 && got[i] == "AA44") << "command " << i << " took " << got[i];
                    }
                zs.reset();
            }
}

// A loader that falls far behind: it works on the first system query for 1000 reads of its
// answer area while twelve queries fail on it, each written once in every round; the requests
// wait their turn and are then answered one read apart. The project id reads that follow fail
// until all their answers (the ids 0102 0304 0506) have gone by; then one takes its own.
TEST_F(EibCommands, ALoaderFarBehindGivesNoCommandAnEarlierRequestsAnswer) {
    WriteFile(ini, "[Zielsystem]\r\nLog=0\r\n[ProtokollQuor1]\r\nDelayAnswerPoll=0\r\n");
    for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy}) {
        SCOPED_TRACE(int(shows));
        TZielsystem& z = MakeWith(shows, 1000, false);
        TBootloaderProtokollQuor1Eib& p = *z.pProtokollEib;
        const uint16_t ids[3] = {0x0102, 0x0304, 0x0506};
        std::copy(ids, ids + 3, client->ids);
        client->user.clear();
        for (int i = 0; i < 12; ++i)
            EXPECT_THROW(p.SystemInfo(""), EZielsystem);
        size_t reads = 0;
        for (const auto& u : User()) reads += !u.write && u.start == 0xFFD00;
        ASSERT_LT(reads, 1000u) << "the first query is still in work";
        client->loader.workReads = 1;
        client->projectId = 0x0A0B0C0D;
        int tries = 0;
        for (z.dwProjektIdIst = 0; z.dwProjektIdIst == 0 && tries < 40; ++tries) {
            try {
                p.ProjectIdRead("");
            } catch (const EZielsystem& e) {
                EXPECT_EQ(e.sDetail, "ETS->EibReadUserMemBlock()\nKeine Antwort: 0xAA4E");
            }
        }
        EXPECT_EQ(z.dwProjektIdIst, 0x0A0B0C0Du) << "after " << tries << " reads of the project id";
        zs.reset();
    }
}

// A loader that answers within the poll time is read after any earlier exchange that ended
// without its answer, whatever the first bytes of its answers: ids and a project id that begin
// like their own requests (AA 40, AA 4E) as well as plain ones. Before it: a device silent during
// a query (the answers owed never come), the tool's user break at the first read of a query or
// during the wait on an area that may be an earlier answer, a checksum request kept in the copying
// loader's area. The first commands after it pay for the answers owed once, at most a few
// exchanges' reads; those after them read as at the start.
TEST_F(EibCommands, ALoaderThatAnswersAgainIsReadAfterAnyEarlierExchangeWithoutAnswer) {
    auto areaReads = [this] {
        size_t n = 0;
        for (const auto& u : User()) n += !u.write && u.start == 0xFFD00;
        return n;
    };
    auto silentQuery = [this](TZielsystem& z) {
        client->loader.silent = true;
        EXPECT_THROW(z.pProtokollEib->SystemInfo(""), EZielsystem);
        client->loader.silent = false;
    };
    struct Earlier {
        const char* name;
        std::function<void(TZielsystem&)> run;
    };
    const Earlier earlier[] = {
        {"silent during a system query", silentQuery},
        {"silent during a project id read",
         [this](TZielsystem& z) {
             client->loader.silent = true;
             EXPECT_THROW(z.pProtokollEib->ProjectIdRead(""), EZielsystem);
             client->loader.silent = false;
         }},
        {"user break at the first read",
         [this](TZielsystem& z) {
             client->results["ReadUser"] = {1};
             EXPECT_THROW(z.pProtokollEib->SystemInfo(""), EBenutzerAbbruch);
         }},
        {"user break while the area is held",
         [&](TZielsystem& z) {
             silentQuery(z);
             client->results["ReadUser"] = {0, 0, 0, 0, 0, 1};
             EXPECT_THROW(z.pProtokollEib->SystemInfo(""), EBenutzerAbbruch);
             EXPECT_TRUE(client->results["ReadUser"].empty());
         }},
        {"checksum 0xAA44 kept in the area",
         [this](TZielsystem& z) {
             client->checksum = 0xAA44;
             uint16_t sum = 0;
             ASSERT_NO_THROW(z.pProtokollEib->ChecksummeGet(&sum, 0x1000, 0x100, ""));
             EXPECT_EQ(sum, 0xAA44);
         }},
    };
    struct Device {
        const char* name;
        uint16_t ids[3];
        uint32_t projectId;
    } devices[] = {
        {"ids and project id that begin like their requests", {0xAA40, 0x0102, 0x0304}, 0xAA4E0010},
        {"plain ids and project id", {0x0102, 0x0304, 0x0506}, 0x0A0B0C0D},
    };
    const size_t exchange = (TMailboxAnswer::kRounds + 1) * 20;
    for (const auto& e : earlier)
        for (const auto& d : devices)
            for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy})
                for (const int work : {0, 2, 19}) {
                    SCOPED_TRACE(Format("%s; %s; shows %d, answers after %d reads", e.name, d.name, int(shows), work));
                    TZielsystem& z = MakeWith(shows, work, false);
                    ASSERT_EQ(z.pProtokollEib->MaxAnswerPolls, 20);
                    std::copy(d.ids, d.ids + 3, client->ids);
                    client->projectId = d.projectId;
                    e.run(z);
                    const std::string ids = Format("%04X%04X%04X", d.ids[0], d.ids[1], d.ids[2]);
                    for (int i = 0; i < 3; ++i) {
                        SCOPED_TRACE(Format("reading %d", i));
                        client->user.clear();
                        for (int repeat = 0; repeat < 2; ++repeat) {
                            z.System.Ist = {};
                            try {
                                z.pProtokollEib->SystemInfo("");
                            } catch (const EZielsystem& x) {
                                ADD_FAILURE() << x.sDetail;
                            }
                            EXPECT_EQ(Format("%04X%04X%04X", z.System.Ist.wBootloader, z.System.Ist.wHardware,
                                             z.System.Ist.wFirmware),
                                      ids);
                        }
                        z.dwProjektIdIst = 0;
                        try {
                            z.pProtokollEib->ProjectIdRead("");
                        } catch (const EZielsystem& x) {
                            ADD_FAILURE() << x.sDetail;
                        }
                        EXPECT_EQ(z.dwProjektIdIst, d.projectId);
                        if (i == 0) {
                            EXPECT_LE(areaReads(), (TMailboxAnswer::kHeldExchanges + 3) * exchange);
                        } else {
                            EXPECT_LE(areaReads(), size_t(3 * (work + 1))) << "reads of the answer area";
                        }
                    }
                    zs.reset();
                }
}

TEST_F(Eib, DataReadInRequestsOfElevenBytes) {
    TZielsystem& z = MakeEib();
    for (uint32_t a = 0; a < 25; ++a) client->mem[0x4000 + a] = uint8_t(a);
    Bytes buf(25);
    z.DataRead(buf.data(), 0x4000, 25, "");
    auto u = User();
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].start, 0x4000u);
    EXPECT_EQ(u[0].end, 0x400Au);
    EXPECT_EQ(u[1].start, 0x400Bu);
    EXPECT_EQ(u[2].start, 0x4016u);
    EXPECT_EQ(u[2].end, 0x4018u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(buf[i], i);
    client->user.clear();
    z.DataRead(buf.data(), 0x4000, 0, "");
    z.DataWrite(buf.data(), 0x4000, 0, "");
    EXPECT_TRUE(User().empty());
    z.DataWrite(buf.data(), 0x5000, 25, "");
    ASSERT_EQ(User().size(), 1u);
    EXPECT_EQ(User()[0].end, 0x5018u);
}

TEST_F(Eib, RetriesRestartTheCommunicationAndAnAbortEndsAtOnce) {
    TZielsystem& z = MakeEib();
    z.Restart("");  // connects the BCU
    client->results["WriteUser"] = {-100, 0x3204};
    client->log.clear();
    const uint32_t start = platform::GetTickCount();
    z.Restart("");
    EXPECT_EQ(Count("StopComm"), 2);
    EXPECT_GE(platform::TicksSince(start, platform::GetTickCount()), 2000u);
    client->results["WriteUser"] = {1};
    client->user.clear();
    EXPECT_THROW(z.Restart(""), EBenutzerAbbruch);
    EXPECT_EQ(User().size(), 1u);
    client->results["WriteUser"] = {-100, -100, -100};
    EZielsystem e = Raises([&] { z.Restart(""); });
    EXPECT_EQ(e.sDetail, "ETS->EibWriteUserMemBlock()\nEIBLIB_RESULT: 0xFFFFFF9C=-100\norg=???\ntyp=???\nnum=156");
    EXPECT_EQ(e.sFunktion, "TBootloaderProtokollQuor1Eib::Restart");
    EXPECT_EQ(e.sFile, "BootloaderProtokollQuor1Eib");
}

TEST_F(Eib, SelectDeviceKeepsItsOldValueWhenTheWriteFails) {
    TZielsystem& z = MakeEib();
    z.ggfInitEIB();
    client->results["WriteUser"] = {-100, -100, -100};
    EXPECT_THROW(z.SelectDevice(0x0102, ""), EZielsystem);
    EXPECT_EQ(z.wDevice, 0xFFFF);
    z.SelectMemory(TEnumMemoryTyp(0xFF), "");
    z.SelectMemory(mtProperty, "");
    const std::string t = Trace();
    EXPECT_NE(t.find("TEnumMemoryTyp=0xFF (mtUndefined)"), std::string::npos);
    EXPECT_NE(t.find("TEnumMemoryTyp=0x09 (\?\?\?)"), std::string::npos);
}

TEST_F(Eib, MaskVersionsOfTheCommands) {
    client->mask = 0x0020;
    WriteFile(ini, "[ZielsystemEIB]\r\nBCU.Soll.wMaskversion=32\r\n");
    TZielsystem& z = MakeEib();
    // The probe already needs a known mask.
    EZielsystem e = Raises([&] { z.ApplicationStop(""); });
    EXPECT_EQ(e.sText, "Unknown Maskversion: 0x0020");
    z.ggfInitEIB();
    z.pZielsystemEib->bBcuConnected = true;
    z.pZielsystemEib->BCU.Ist.wMaskversion = 0x0020;
    client->user.clear();
    e = Raises([&] { z.ApplicationStop(""); });
    EXPECT_EQ(e.sText, "Unknown Maskversion: 0x0020");
    EXPECT_TRUE(User().empty());
    e = Raises([&] { z.RunStateGet(""); });
    EXPECT_EQ(e.sText, "Maskversion: 0x0020 does not support RunStates");
    z.pZielsystemEib->BCU.Ist.wMaskversion = 0x0701;
    z.ApplicationStop("");
    EXPECT_EQ(User().back().data, (Bytes{0xAA, 'A'}));
}

TEST_F(Eib, RunStates) {
    client->mask = 0x0701;
    WriteFile(ini, "[ZielsystemEIB]\r\nBCU.Soll.wMaskversion=1793\r\n");
    TZielsystem& z = MakeEib();
    client->props[{3, 6}] = {2};
    EXPECT_EQ(z.RunStateGet(""), 2);
    // Written and read back.
    EXPECT_TRUE(z.RunStateSet(1, 1, ""));
    // Written, but the device reports another state.
    client->runStateAfterSet = 3;
    EXPECT_FALSE(z.RunStateSet(1, 1, ""));
    // The tolerated failures give false after the pause, others raise.
    client->results["WriteCtrl"] = {0x3204, 0x3204, 0x3204};
    const uint32_t start = platform::GetTickCount();
    EXPECT_FALSE(z.RunStateSet(1, 1, ""));
    EXPECT_GE(platform::TicksSince(start, platform::GetTickCount()), 3000u + 500u);
    client->results["WriteCtrl"] = {-100, -100, -100};
    EZielsystem e = Raises([&] { z.RunStateSet(1, 1, ""); });
    EXPECT_EQ(e.sText, "Fehler in der Zielsystem-Kommunikation");
    EXPECT_EQ(e.sDetail.substr(0, 37), "EibWriteEibCtrlProperty(SetRunState)\r");
    // A user break counts as a failed try of the run-state requests.
    client->results["ReadProp"] = {1, 0};
    EXPECT_EQ(z.RunStateGet(""), 3);
    EXPECT_NE(Trace().find("Warte nach RunStateSet - beendet"), std::string::npos);
    EXPECT_NE(ReadFile(ini).find("DelayAfterRunStateSet=500"), std::string::npos);
}

TEST_F(Eib, ConnectChecksTheBcu) {
    TZielsystem& z = MakeEib();
    client->bcu[0x104] = 0;
    z.Connect();
    EXPECT_TRUE(z.pZielsystemEib->bConnected);
    EXPECT_EQ(Count("WriteMem 266"), 0);  // masks 0: SyncRate and ConfigDes untouched
    EXPECT_EQ(Count("ResetBcu"), 0);
    z.Disconnect();
    client->bcu[0x104] = 7;
    EZielsystem e = Raises([&] { z.Connect(); });
    EXPECT_EQ(e.sText, "Falscher Hersteller-Code!");
    EXPECT_EQ(e.sDetail, "Ist = 0x0007\nSoll = 0x0000");
}

TEST_F(Eib, ConnectCorrectsTheSyncRateAndRestartsTheBcu) {
    WriteFile(ini, "[ZielsystemEIB]\r\nBCU.Soll.bSyncRate=48\r\nBCU.Maske.bSyncRate=15\r\n");
    TZielsystem& z = MakeEib();
    client->bcu[0x10A] = 0x35;
    z.Connect();
    EXPECT_EQ(Count("WriteMem 266"), 1);
    EXPECT_EQ(Count("ResetBcu"), 1);
    EXPECT_EQ(client->bcu[0x10A], 0x30);
    EXPECT_NE(Trace().find("BCU SyncRate: Ist=0x35 Soll=0x30 Maske=0x0F"), std::string::npos);
}

TEST_F(Eib, AnUnreachableBcu) {
    WriteFile(ini, "[ZielsystemEib]\r\nMaxRepeatLayerUmschaltung=3\r\n");
    TZielsystem& z = MakeEib();
    client->results["SetAddress"] = {-100, -100, -100, -100, -100};
    EZielsystem e = Raises([&] { z.Connect(); });
    EXPECT_EQ(e.sText, "BCU nicht zu erreichen, bitte pr\xFC" "fen Sie die physikalische Adresse.");
    EXPECT_EQ(Count("SetAddress 4357"), 2);  // 3 allows two probes
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Zielsystem");
    EXPECT_EQ(progress->lines.back(), "2:3. Versuch");
}

TEST_F(Eib, ZeroProbesDoNotWrapToManyThousands) {
    WriteFile(ini, "[ZielsystemEib]\r\nMaxRepeatLayerUmschaltung=0\r\n");
    TZielsystem& z = MakeEib();
    client->results["SetAddress"] = std::deque<int>(100, -100);
    EXPECT_THROW(z.Connect(), EZielsystem);
    EXPECT_EQ(Count("SetAddress 4357"), 0);
}

TEST_F(Eib, PhysicalAddressThroughTheTool) {
    TZielsystem& z = MakeEib();
    EXPECT_TRUE(z.ProgPhysAddress());  // mode 0: nothing
    EXPECT_TRUE(client->log.empty());
    z.SetMode(1);
    EXPECT_TRUE(z.ProgPhysAddress());
    EXPECT_TRUE(boxes.calls.empty());
    // 42, the other manufacturer, is shown and kept as success.
    client->results["DbDoDownload2"] = {42, 5};
    EXPECT_TRUE(z.ProgPhysAddress());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "pysikalische Adresse programmieren");
    EXPECT_EQ(boxes.calls[0].text,
              "ETS: The manufacturer of the target device is not identical with the projected device manufacturer!\n\n"
              "Falscher Hersteller-Code!");
    EXPECT_FALSE(z.ProgPhysAddress());
    EXPECT_EQ(boxes.calls[1].text, "ETS: Error during write operation.\n\nDie physikalische Adresse konnte nicht geschrieben werden!");
    z.SetMode(2);
    EXPECT_THROW(z.ProgApplication(), EZielsystem);
}

TEST_F(Eib, SystemInfoChecksTheIds) {
    TZielsystem& z = MakeEib();
    client->ids[0] = 0x0102;
    EZielsystem e = Raises([&] { z.SystemInfo(""); });
    EXPECT_EQ(e.sTitel, "EIB-Zielsystem");
    EXPECT_EQ(e.sText, "falsche Bootloader-ID");
    EXPECT_EQ(e.sDetail, "Ist = 0x0102\nSoll = 0x0000");
}

// ---- through the real client and the fake tool ----

class EibTool : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        ticks = std::make_unique<platform::ManualTickSource>();
        holmar::SetEtsProgressDialogFactory(
            [](IEtsClient*, void*) { return std::make_unique<holmartest::RecordingProgress>(); });
        cdi = std::make_unique<esmund::TEts2Cdi_Extended1>(nullptr, "083Quor", false);
        ASSERT_EQ(tool.Discover("083Quor"), cdi->GethWndClient());
        tool.WithDevice([this](faketool::DeviceModel& d) {
            d.workFolder = root;
            d.settingsFolder = root + "/";
            d.memory[0x104] = 0;
            d.mailbox = [](const Bytes& req) -> Bytes {
                if (req[1] == 'D') return {0x12, 0x34};
                if (req[1] == '@') return {0, 0, 0, 0, 0, 5};
                if (req[1] == 'N') return {0xCA, 0xFE, 0xBA, 0xBE};
                return {};
            };
            return 0;
        });
    }
    void TearDown() override {
        zs.reset();
        cdi.reset();
        holmar::SetEtsProgressDialogFactory({});
        ticks.reset();
        Sandbox::TearDown();
    }
    std::vector<faketool::Block> UserBlocks() const {
        std::vector<faketool::Block> out;
        for (const auto& b : tool.Blocks())
            if (b.code == 5304 || b.code == 5305) out.push_back(b);
        return out;
    }
    static uint32_t Le32(const Bytes& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }

    std::unique_ptr<platform::ManualTickSource> ticks;
    platform::RecordingMessageBox boxes;
    faketool::FakeTool tool;
    std::unique_ptr<esmund::TEts2Cdi_Extended1> cdi;
    std::unique_ptr<TZielsystem> zs;
};

TEST_F(EibTool, UserMemoryRequestsByteForByte) {
    zs = std::make_unique<TZielsystem>(cdi.get(), 0x700, 0x1C0, 0x468C, 0x74);
    TZielsystem& z = *zs;
    EXPECT_EQ(z.sWorkPath, root);
    EXPECT_EQ(z.MakeHerstellerCodeFromFileName(), 83);
    z.SetMedium(medEib);
    z.DownloadStart(0x123456, 0x100, edmInit, 0xFF, "");
    z.SelectDevice(0x0102, "");
    uint16_t sum = 0;
    z.ChecksummeGet(&sum, 0x001000, 0x100, "");
    Bytes buf(25);
    z.DataRead(buf.data(), 0x2000, 25, "");
    EXPECT_EQ(sum, 0x1234);
    auto u = UserBlocks();
    ASSERT_EQ(u.size(), 8u);
    // The checksum request is preceded by its mark in the answer area (AA 44 at 0xFFD00, then
    // the request's bytes 2..7 with their low four bits flipped).
    ASSERT_EQ(u[2].code, 5304);
    EXPECT_EQ(Le32(u[2].bytes, 4), 0xFFD00u);
    EXPECT_EQ(Le32(u[2].bytes, 8), 0xFFD07u);
    EXPECT_EQ(Bytes(u[2].bytes.begin() + 12, u[2].bytes.begin() + 20),
              (Bytes{0xAA, 0x44, 0x0F, 0x1F, 0x0F, 0x0F, 0x0E, 0x0F}));
    u.erase(u.begin() + 2);
    // 5304: MemStart twice, MemEnde, the data, the mask.
    EXPECT_EQ(u[0].code, 5304);
    EXPECT_EQ(Le32(u[0].bytes, 0), 0xFFB00u);
    EXPECT_EQ(Le32(u[0].bytes, 8), 0xFFB09u);
    EXPECT_EQ(Bytes(u[0].bytes.begin() + 12, u[0].bytes.end()),
              (Bytes{0xAA, 0x45, 0x12, 0x34, 0x56, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(u[1].bytes.begin() + 12, u[1].bytes.begin() + 16), (Bytes{0xAA, 0x49, 0x01, 0x02}));
    EXPECT_EQ(Bytes(u[2].bytes.begin() + 12, u[2].bytes.begin() + 20), (Bytes{0xAA, 0x44, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00}));
    // 5305 of the answer area, then the three direct reads of 11, 11 and 3 bytes.
    EXPECT_EQ(u[3].code, 5305);
    EXPECT_EQ(Le32(u[3].bytes, 4), 0xFFD00u);
    EXPECT_EQ(Le32(u[3].bytes, 8), 0xFFD07u);
    const uint32_t reads[][2] = {{0x2000, 0x200A}, {0x200B, 0x2015}, {0x2016, 0x2018}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u[4 + i].code, 5305);
        EXPECT_EQ(Le32(u[4 + i].bytes, 0), reads[i][0]);
        EXPECT_EQ(Le32(u[4 + i].bytes, 4), reads[i][0]);
        EXPECT_EQ(Le32(u[4 + i].bytes, 8), reads[i][1]);
    }
}

TEST_F(EibTool, TheRequestEchoAA44IsReadAgainUntilTheAnswerIsThere) {
    zs = std::make_unique<TZielsystem>(cdi.get(), 0, 0, 0, 0);
    TZielsystem& z = *zs;
    z.SetMedium(medEib);
    // The loader is slow: its answer area holds its copy of the request, AA 44 first, and the
    // answer lands only at the third read of the area.
    auto loader = std::make_shared<faketool::LoaderMailbox>();
    loader->shows = Shows::RequestCopy;
    loader->workReads = 2;
    tool.WithDevice([loader](faketool::DeviceModel& d) {
        faketool::DeviceModel* model = &d;
        auto area = [model](size_t at, uint8_t v) { model->userMemory[0xFFD00 + at] = v; };
        d.mailbox = [loader, area](const Bytes& req) {
            if (req.size() > 1 && req[1] == 'D') loader->Request(req, {0x56, 0x78}, area);
            return Bytes{};
        };
        d.beforeUserRead = [loader, area](faketool::DeviceModel&, uint32_t start, uint32_t end) {
            if (start <= 0xFFD00 && end >= 0xFFD00) loader->BeforeRead(area);
        };
        return 0;
    });
    uint16_t sum = 0;
    z.ChecksummeGet(&sum, 0x1000, 0x10, "");
    EXPECT_EQ(sum, 0x5678);
    EXPECT_NE(ReadFile(z.pLog->File()).find("Antwort noch nicht bereit (0xAA44)"), std::string::npos);
    int answerReads = 0;
    for (const auto& b : tool.Blocks())
        if (b.code == 5305 && b.bytes.size() >= 8 && Le32(b.bytes, 4) == 0xFFD00) ++answerReads;
    EXPECT_EQ(answerReads, 3) << "read again until the answer is there, and no more";
    tool.WithDevice([&](faketool::DeviceModel&) {
        EXPECT_EQ(loader->answered.size(), 1u);
        return 0;
    });
}

// The display device behind the tool, whose loader checks each page of a cluster against the
// bytes written for it: an image whose window begins at page 2 of its cluster lands at its own
// addresses, its pages numbered from the window's start; a bootloader id 0xAA40 is read.
TEST_F(EibTool, AWindowFromPageTwoOfItsClusterIntoTheDisplayDevice) {
    WriteFile(root + "/083Quor.ini", "[Zielsystem]\r\nSystem.Soll.wBootloader=43584\r\n"
                                     "[ZielsystemEib]\r\nBCU.Soll.wMaskversion=1793\r\n");
    faketool::DyraDevice dyra(tool);
    dyra.With([](faketool::DyraDeviceState& s) {
        s.pageSize = 0x100;
        s.bootloader = 0xAA40;
        return 0;
    });
    zs = std::make_unique<TZielsystem>(cdi.get(), 0, 0, 0, 0);
    TZielsystem& z = *zs;
    z.SetMedium(medEib);
    ASSERT_NO_THROW(z.SystemInfo(""));
    EXPECT_EQ(z.System.Ist.wBootloader, 0xAA40);

    THexFileData image(true, 0x4200, 0x45FF, 0, 0xFF, 0);
    image.Name = "Image";
    const std::map<uint32_t, uint8_t> bytes = {
        {0x4200, 0x11}, {0x42FF, 0x12}, {0x4300, 0x13}, {0x4402, 0x14}, {0x45FF, 0x15}};
    for (const auto& [a, v] : bytes) image.Insert(a, v);
    z.dwToWrite = image.PatchAnzahl();
    ASSERT_NO_THROW(TDownloadEib(&z).Download(&image, 4, 0x100, edmInit));
    dyra.With([&](faketool::DyraDeviceState& s) {
        EXPECT_EQ(s.pageChecks, (std::vector<uint32_t>{0, 1, 0, 1}));
        std::vector<uint32_t> starts;
        for (const auto& d : s.starts) starts.push_back(d.addr);
        EXPECT_EQ(starts, (std::vector<uint32_t>{0x4200, 0x4400}));
        for (uint32_t a = 0x4000; a < 0x4800; ++a) {
            const auto it = bytes.find(a);
            const uint8_t want = it != bytes.end() ? it->second : 0xFF;
            EXPECT_EQ(s.Flash(a), want) << std::hex << a;
        }
        return 0;
    });
    EXPECT_EQ(z.dwWritten, 5u);
}

TEST_F(EibTool, SettingsFileAfterOneEibAndOneRS232Operation) {
    fakeserial::TFakeSerialDevice device;
    ASSERT_TRUE(platform::SetSerialDevicePath(1, device.SlavePath()));
    zs = std::make_unique<TZielsystem>(cdi.get(), 0, 0, 0, 0);
    TZielsystem& z = *zs;
    z.SetMedium(medEib);
    z.SystemInfo("");
    z.SetMedium(medRS232);
    z.ApplicationStop("");
    EXPECT_EQ(ReadFile(root + "/083Quor.ini"),
              "[Zielsystem]\r\nLogDatei=Zielsystem.log\r\nLog=1\r\n"
              "System.Soll.wBootloader=0\r\nSystem.Soll.wHardware=0\r\nSystem.Soll.wFirmware=0\r\n\r\n"
              "[ProtokollQuor1]\r\nMaxRepeat=3\r\nDelayAfterEibError=1000\r\nMaxAnswerPolls=20\r\nDelayAnswerPoll=50\r\n"
              "DelayAfterRS232Error=1000\r\nRS232ReceiveTimeout=1000\r\n\r\n"
              "[ZielsystemEib]\r\nMaxRepeat=3\r\nMaxRepeatLayerUmschaltung=5\r\nDelayAfterEibError=1000\r\n"
              "BCU.Soll.wMaskversion=18\r\n");
    EXPECT_EQ(z.System.Ist.wFirmware, 5);
}

} // namespace
