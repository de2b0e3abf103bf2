// ADM1 programs and segments, their run through the tool, and the EIB download of an image by
// clusters and pages against the fake tool client's device memory.
#include "targetsys/download/DownloadEib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include "targetsys/download/DownloadEibBcu.h"
#include "targetsys/download/Speicher.h"
#include "targetsys/download/ZielsystemADM1.h"
#include "targetsys/framework/BootloaderProtokollQuor1Eib.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/tests/ZielsystemFixture.h"

using namespace holmar;
using Bytes = std::vector<uint8_t>;

namespace {

// This file expects only ADM1 errors: the text must equal the detail and the source file must be
// ZielsystemADM1. Only the text is returned, and success gives "no error".
std::string TextOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sText, e.sDetail);
        EXPECT_EQ(e.sFile, "ZielsystemADM1");
        return e.sText;
    }
    return "no error";
}

// Pads a step's leading bytes to the 16 bytes every step has: Step({0x0E}) is 0x0E followed by
// fifteen zeros.
Bytes Step(std::initializer_list<uint8_t> head) {
    Bytes b(head);
    b.resize(16, 0);
    return b;
}

} // namespace

TEST(ADM1, StepsOfTheProgram) {
    // The constructor's count is the number of steps after step 0. With 3, Connect, the write and
    // End fill steps 1..3, and a fourth call overruns.
    TADM1 p(3);
    EXPECT_EQ(p.Step(0), (Bytes{0xE0, 0xAD, 0x08, 0xA7, 0x6F, 0xC7, 0xD3, 0x11, 0xB2, 0x61, 0x00, 0x10, 0x4B, 0x09,
                               0x1E, 0x6B}));
    p.Connect();
    const uint8_t d[] = {1, 2, 3};
    p.WriteDirectUserMem(0x1234, 3, d);
    p.End();
    EXPECT_EQ(p.Step(1), Step({0x0E}));
    // A direct user write: 0x3A, the first address 0x1234 and the last 0x1236 (first + 3 − 1) in
    // two bytes each, then the data.
    EXPECT_EQ(p.Step(2), Step({0x3A, 0x12, 0x34, 0x12, 0x36, 1, 2, 3}));
    EXPECT_EQ(p.Step(3), Step({0xFF}));
    EXPECT_EQ(TextOf([&] { p.Connect(); }), "Programm-Array Overrrun");
    // The overrun adds no step.
    EXPECT_EQ(p.Index(), 3u);

    // The sixth byte of a user-memory verify holds bits 16..19 of the first address in its high
    // nibble and those of the last address in its low nibble: 0xFFC02..0xFFC03 gives 0xFF, and
    // 0x0FFFF..0x10000 gives 0x01. Plain verifies and writes carry 16-bit addresses, so an end of
    // 0xFFFF + 2 − 1 = 0x10000 is refused. A direct write holds at most 11 data bytes: the 16 step
    // bytes less five for the code and the two addresses.
    struct Case {
        std::function<void(TADM1&)> build;
        Bytes step;
        std::string error;
    } cases[] = {
        {[](TADM1& a) { a.WriteVerifyUserMem(0xFFC02, 2); }, Step({0x39, 0xFC, 0x02, 0xFC, 0x03, 0xFF}), ""},
        {[](TADM1& a) { a.WriteVerifyUserMem(0x0FFFF, 2); }, Step({0x39, 0xFF, 0xFF, 0x00, 0x00, 0x01}), ""},
        {[](TADM1& a) { a.WriteVerify(0x1000, 0x10); }, Step({0x09, 0x10, 0x00, 0x10, 0x0F}), ""},
        {[](TADM1& a) { a.WriteDirect(0x20, uint8_t(0x5A)); }, Step({0x0A, 0x00, 0x20, 0x00, 0x20, 0x5A}), ""},
        {[](TADM1& a) { a.WriteVerify(0xFFFF, 2); }, {}, "dwAddress: 0x00010000 > 0x0000FFFF"},
        {[](TADM1& a) { a.WriteVerify(0x10000, 1); }, {}, "dwAddress: 0x00010000 > 0x0000FFFF"},
        {[](TADM1& a) { a.WriteVerifyUserMem(0x100000, 1); }, {}, "START dwAddress: 0x00100000 > 0x000FFFFF"},
        {[](TADM1& a) { a.WriteVerifyUserMem(0xFFFFF, 2); }, {}, "END dwAddress: 0x00100000 > 0x000FFFFF"},
        {[](TADM1& a) {
             uint8_t twelve[12] = {};
             a.WriteDirect(0, 12, twelve);
         },
         {}, "cbData: 12 > 11"},
    };
    for (const auto& c : cases) {
        // With capacity 2, Connect takes step 1 and the case's call takes step 2.
        TADM1 a(2);
        a.Connect();
        const std::string text = TextOf([&] { c.build(a); });
        if (c.error.empty()) {
            EXPECT_EQ(text, "no error");
            EXPECT_EQ(a.Step(2), c.step);
        } else {
            EXPECT_EQ(text, c.error);
            // The message is also kept in sError.
            EXPECT_EQ(a.sError, c.error);
        }
    }
    TADM1 a(2);
    uint8_t twelve[12] = {};
    TextOf([&] { a.WriteDirect(0, 12, twelve); });
    EXPECT_EQ(a.Index(), 0u) << "an over-long direct write takes no step";
}

TEST(ADM1, Segments) {
    // A segment with reserved byte 3 over 0x100..0x1FF. Its record holds 256 data bytes, all 0xFF,
    // and 256 mask bytes, all 0, indexed from the first address.
    TADM1_Segment s(3, 0x100, 0x1FF);
    // Add sets the data byte and a mask of 0xFF for it and returns the next address, 0x10D + 1.
    EXPECT_EQ(s.Add(0x10D, uint8_t(0x42)), 0x10Eu);
    const auto* r = s.Record();
    EXPECT_EQ(r->first, 0x100u);
    EXPECT_EQ(r->last, 0x1FFu);
    EXPECT_EQ(r->reserved[0], 3);
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(r->data[i], i == 0x0D ? 0x42 : 0xFF) << i;
        EXPECT_EQ(r->mask[i], i == 0x0D ? 0xFF : 0x00) << i;
    }
    const uint8_t data[] = {1, 2}, mask[] = {0x0F, 0xF0};
    // The array form overwrites earlier bytes and takes each mask byte as given.
    s.Add(0x10D, 2, data, mask);
    EXPECT_EQ(r->data[0x0D], 1) << "the later value";
    EXPECT_EQ(r->mask[0x0E], 0xF0);

    // Refused: a start after the end, either end past 0xFFFFF, zero bytes, a byte before the
    // start, and a run whose last byte, 0x1FF + 2 − 1 = 0x200, passes the end.
    struct Case {
        std::function<void()> f;
        std::string error;
    } cases[] = {
        {[] { TADM1_Segment(2, 0x200, 0x1FF); }, "dwStartAddr: 0x00000200  > dwEndAddr: 0x000001FF"},
        {[] { TADM1_Segment(2, 0x100000, 0x100001); }, "dwStartAddr: 0x00100000 > 0x000FFFFF"},
        {[] { TADM1_Segment(2, 0xFFFFF, 0x100000); }, "dwEndAddr: 0x00100000 > 0x000FFFFF"},
        {[&] { s.Add(0x100, 0, data, nullptr); }, "no Data, cbData == 0"},
        {[&] { s.Add(0xFF, uint8_t(1)); }, "dwAddress: 0x000000FF > dwStartAddr: 0x00000100"},
        {[&] { s.Add(0x1FF, 2, data, nullptr); }, "dwAddress: 0x00000200 > dwEndAddr: 0x000001FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextOf(c.f), c.error);
}

class Adm1Run : public holmartest::ZielsystemFixture {
protected:
    // An EIB system with physical address 0x1105, the address the tool's procedure is sent to.
    TZielsystem& MakeEib() {
        TZielsystem& z = Make();
        z.SetMedium(medEib);
        z.SetNewPhysAddr(0x1105);
        return z;
    }
    // A program with three steps after step 0 and two segments: one with 0xAA at 0xFFC00, and an
    // empty one over 0x10..0x1F.
    static std::unique_ptr<TADM1> Program() {
        auto p = std::make_unique<TADM1>(4);
        p->Connect();
        p->WriteVerifyUserMem(0xFFC00, 2);
        p->End();
        auto a = std::make_unique<TADM1_Segment>(3, 0xFFC00, 0xFFC01);
        a->Add(0xFFC00, uint8_t(0xAA));
        p->AddSegment(std::move(a));
        p->AddSegment(std::make_unique<TADM1_Segment>(2, 0x10, 0x1F));
        return p;
    }
    // Counts the fake client's log entries equal to the given name.
    int Count(const std::string& what) const {
        int n = 0;
        for (const auto& l : client->log) n += l == what;
        return n;
    }
};

TEST_F(Adm1Run, ResultsOfTheTool) {
    TZielsystem& z = MakeEib();
    auto p = Program();
    // On success there is one procedure to 0x1105 with four steps and the segments in the order
    // they were added, and communication is not restarted.
    EXPECT_TRUE(p->Ausfuehrung(&z));
    ASSERT_EQ(client->procedures.size(), 1u);
    const auto& proc = client->procedures[0];
    EXPECT_EQ(proc.wPa, 0x1105);
    EXPECT_EQ(proc.steps.size(), 4u);
    ASSERT_EQ(proc.segments.size(), 2u) << "in the order added";
    EXPECT_EQ(proc.segments[0].first, 0xFFC00u);
    EXPECT_EQ(proc.segments[1].first, 0x10u);
    EXPECT_EQ(Count("StartComm"), 0);

    // Result 5 is a failed run, not an error: the call returns false after a pause of at least
    // 5000 ticks and one restart of communication.
    client->results["ExecuteProcedure"] = {5};
    const uint32_t before = platform::GetTickCount();
    EXPECT_FALSE(p->Ausfuehrung(&z));
    EXPECT_GE(platform::TicksSince(before, platform::GetTickCount()), 5000u);
    EXPECT_EQ(Count("StartComm"), 1);

    // -100 raises an error carrying the result and also restarts communication.
    client->results["ExecuteProcedure"] = {-100};
    EXPECT_EQ(TextOf([&] { p->Ausfuehrung(&z); }), "Ets2Cdi->EibExecuteProcedure() = -100");
    EXPECT_EQ(Count("StartComm"), 2);

    // When the restart itself fails, E_ADM1 carries the driver error and one message box is shown.
    client->results["ExecuteProcedure"] = {3};
    client->results["StartComm"] = {-100};
    try {
        p->Ausfuehrung(&z);
        ADD_FAILURE() << "no E_ADM1";
    } catch (const E_ADM1& e) {
        EXPECT_EQ(e.sText, "ETS2-Treiber-Fehler!\n\nEts2Cdi->EibStartComm()\n");
    }
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "TADM1::AfterEibErrorProcedure");
    EXPECT_EQ(boxes.calls[0].style, 0x10040u);

    // A program without segments is refused.
    TADM1 empty(2);
    EXPECT_EQ(TextOf([&] { empty.Ausfuehrung(&z); }), "no Segment defined");
}

class EibDownload : public Adm1Run {
protected:
    // An image of the window with the given bytes present.
    static std::unique_ptr<THexFileData> Image(uint32_t start, uint32_t end, const std::map<uint32_t, uint8_t>& bytes) {
        // An image of the window with fill byte 0xFF in which only the given bytes are present.
        auto d = std::make_unique<THexFileData>(true, start, end, 0, 0xFF, 0);
        d->Name = "Image";
        for (const auto& [a, v] : bytes) d->Insert(a, v);
        return d;
    }
    // The direct writes of every procedure sent: (offset, bytes).
    std::vector<std::pair<uint32_t, Bytes>> DirectWrites() const {
        std::vector<std::pair<uint32_t, Bytes>> w;
        for (const auto& p : client->procedures)
            for (const auto& s : p.steps)
                if (s[0] == 0x3A) {
                    // Bytes 1..4 hold the first and last offset, 16 bits each, and the data follow
                    // from byte 5. The offsets count from the cluster's announced address.
                    const uint32_t first = uint32_t(s[1]) << 8 | s[2], last = uint32_t(s[3]) << 8 | s[4];
                    w.push_back({first, Bytes(s.begin() + 5, s.begin() + 5 + (last - first + 1))});
                }
        return w;
    }
};

TEST_F(EibDownload, ClustersAndPagesOfTheWindow) {
    TZielsystem& z = MakeEib();
    // Window 0x4000..0x477F in clusters of four 0x100 pages (0x400 bytes). The pool runs to
    // 0x47FF, the end of the last whole cluster, as two clusters at 0x4000 and 0x4400. The second
    // cluster ends with the window at 0x477F, so its fourth page is 0x4700..0x477F. Only 0x4710 is
    // present, so the first cluster has nothing to write.
    auto img = Image(0x4000, 0x477F, {{0x4710, 1}});
    TDownloadEibClusterPool pool(&z, img.get(), 4, 0x100, edmInit);
    pool.Erstellen();
    EXPECT_EQ(pool.dwStart, 0x4000u);
    EXPECT_EQ(pool.dwEnd, 0x47FFu);
    ASSERT_EQ(pool.Cluster.size(), 2u);
    const auto& c = *pool.Cluster[1];
    EXPECT_EQ(c.dwAddr, 0x4400u);
    EXPECT_EQ(c.dwStart, 0x4400u);
    EXPECT_EQ(c.dwEnd, 0x477Fu);
    ASSERT_EQ(c.Pages.size(), 4u);
    EXPECT_EQ(c.Pages[3]->dwAddr, 0x4700u);
    EXPECT_EQ(c.Pages[3]->dwStart, 0x4700u);
    EXPECT_EQ(c.Pages[3]->dwEnd, 0x477Fu);
    EXPECT_EQ(pool.Cluster[0]->dwDataToWrite, 0u);
    EXPECT_EQ(pool.dwDataToWrite, 1u);

    // A window that starts inside its cluster: the cluster's pages count from the window's
    // start (the address its DownloadStart announces), the last one ends with the cluster.
    auto inner = Image(0x4280, 0x43FF, {{0x4280, 7}, {0x43FF, 8}});
    // Pages count from 0x4280: page 0 covers 0x4280..0x437F, and page 1 runs from 0x4380 to the
    // cluster's end at 0x43FF. Each holds one present byte.
    TDownloadEibClusterPool p2(&z, inner.get(), 4, 0x100, edmInit);
    p2.Erstellen();
    ASSERT_EQ(p2.Cluster.size(), 1u);
    const auto& pages = p2.Cluster[0]->Pages;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->dwAddr, 0x4280u);
    EXPECT_EQ(pages[0]->bPageNr, 0);
    EXPECT_EQ(pages[0]->dwEnd, 0x437Fu);
    EXPECT_EQ(pages[0]->dwDataToWrite, 1u);
    EXPECT_EQ(pages[1]->dwAddr, 0x4380u);
    EXPECT_EQ(pages[1]->bPageNr, 1);
    EXPECT_EQ(pages[1]->dwEnd, 0x43FFu);
    EXPECT_EQ(pages[1]->dwDataToWrite, 1u);

    // Zero pages, zero size, 0x10000 pages of 0x10000 bytes, and 257 pages of one byte are all
    // refused when the pool is made.
    for (auto [pages, size] : {std::pair<uint32_t, uint32_t>{0, 0x100}, {4, 0}, {0x10000, 0x10000}, {257, 1}}) {
        TDownloadEibClusterPool bad(&z, img.get(), pages, size, edmInit);
        EXPECT_THROW(bad.Erstellen(), EZielsystem) << pages << " x " << size;
    }
}

TEST_F(EibDownload, WritesRunsOfElevenAndThePageChecksums) {
    TZielsystem& z = MakeEib();
    client->checksumFromMemory = true;
    client->pageSize = 0x100;
    std::map<uint32_t, uint8_t> bytes;
    // Sixteen bytes at 0x4400..0x440F, each equal to the low byte of its address, plus 0x66 at
    // 0x4605.
    for (uint32_t a = 0x4400; a < 0x4410; ++a) bytes[a] = uint8_t(a);
    bytes[0x4605] = 0x66;
    auto img = Image(0x4000, 0x47FF, bytes);
    z.dwToWrite = img->PatchAnzahl();
    TDownloadEib eib(&z);
    ASSERT_TRUE(eib.Download(img.get(), 4, 0x100, edmInit));

    // The first cluster has nothing to write: not even its download start goes out.
    ASSERT_EQ(client->downloadStarts.size(), 1u);
    // One start, for the cluster at 0x4400, with size 0x400 and init 1 for edmInit.
    EXPECT_EQ(client->downloadStarts[0].addr, 0x4400u);
    EXPECT_EQ(client->downloadStarts[0].size, 0x400u);
    EXPECT_EQ(client->downloadStarts[0].init, 1);
    const auto w = DirectWrites();
    // Sixteen bytes need two writes: 11 at offset 0 and 5 at offset 11 (0x0B..0x0F). 0x4605 lies
    // at offset 0x205 from 0x4400.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].first, 0u);
    EXPECT_EQ(w[0].second.size(), 11u);
    EXPECT_EQ(w[1].first, 11u);
    EXPECT_EQ(w[1].second, (Bytes{0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
    EXPECT_EQ(w[2].first, 0x205u) << "page 2: offsets from the cluster";
    // Pages 0 and 2 take one procedure each; pages 1 and 3 have nothing to write.
    ASSERT_EQ(client->procedures.size(), 2u);
    // Each page's checksum goes to the mailbox of its page number.
    uint8_t sum0 = 0xFF;
    for (uint32_t a = 0x4400; a < 0x4500; ++a) sum0 = uint8_t(sum0 - img->GetData(a));
    // Page 0's procedure carries 0xAA and that sum at 0xFFC00. Page 2's segment sits at 0xFFC02
    // and is verified by its second-to-last step.
    EXPECT_EQ(client->procedures[0].segments[0].first, 0xFFC00u);
    EXPECT_EQ(client->procedures[0].segments[0].data, (Bytes{0xAA, sum0}));
    EXPECT_EQ(client->procedures[1].segments[0].first, 0xFFC02u);
    EXPECT_EQ(client->procedures[1].steps[client->procedures[1].steps.size() - 2],
              Step({0x39, 0xFC, 0x02, 0xFC, 0x03, 0xFF}));
    EXPECT_EQ(client->Peek(0x440A), 0x0A);
    EXPECT_EQ(client->Peek(0x4605), 0x66);
    // dwWritten counts the 17 present bytes, and the progress line shows 17/17.
    EXPECT_EQ(z.dwWritten, 17u);
    EXPECT_NE(Trace().find("Daten=17/17 - 100.0%"), std::string::npos);
}

// A window that does not begin on a cluster boundary: the cluster is announced from the
// window's start, and the page writes count from that address, so every byte lands at its own
// address, the device's checksum agrees and nothing outside the window changes. The page
// numbers count from the same address: the device checks page n against the bytes written at
// n x page size from the announced address.
TEST_F(EibDownload, AWindowThatStartsInsideItsClusterLandsAtItsOwnAddresses) {
    // Second case: pages count from 0x4180, so 0x4180 and 0x4205 are in page 0 and 0x43FF is in
    // page 2 (0x4380..0x43FF). The next cluster starts at 0x4400, and both of its bytes are in
    // page 0. Third case: counting from 0x4200, 0x4301 and 0x43FF are in page 1; counting from
    // 0x4400, 0x45FF is in page 1.
    struct Case {
        uint32_t start, end;
        std::map<uint32_t, uint8_t> bytes;
        std::vector<uint32_t> announced;
        std::vector<uint32_t> pages;  // the page numbers of the checks, in order
    } cases[] = {
        {0x4280, 0x42FF, {{0x4280, 0x07}, {0x4291, 0x08}, {0x42FF, 0x09}}, {0x4280}, {0}},
        {0x4180, 0x44FF, {{0x4180, 0x01}, {0x4205, 0x02}, {0x43FF, 0x03}, {0x4400, 0x04}, {0x44FF, 0x05}},
         {0x4180, 0x4400}, {0, 2, 0}},
        // The window begins at page 2 of its cluster.
        {0x4200, 0x45FF, {{0x4200, 0x11}, {0x4301, 0x12}, {0x43FF, 0x13}, {0x4402, 0x14}, {0x45FF, 0x15}},
         {0x4200, 0x4400}, {0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        TZielsystem& z = MakeEib();
        client->checksumFromMemory = true;
        client->pageSize = 0x100;
        client->pageChecks.clear();
        client->downloadStarts.clear();
        client->mem.clear();
        // Device memory is 0x55 throughout, so a byte written outside the window would show.
        for (uint32_t a = 0x4000; a < 0x4800; ++a) client->mem[a] = 0x55;
        auto img = Image(c.start, c.end, c.bytes);
        z.dwToWrite = img->PatchAnzahl();
        ASSERT_NO_THROW(TDownloadEib(&z).Download(img.get(), 4, 0x100, edmInit));
        std::vector<uint32_t> announced;
        for (const auto& d : client->downloadStarts) announced.push_back(d.addr);
        EXPECT_EQ(announced, c.announced);
        EXPECT_EQ(client->pageChecks, c.pages);
        for (uint32_t a = 0x4000; a < 0x4800; ++a) {
            const auto it = c.bytes.find(a);
            // Outside the window the 0x55 stays; inside it, the image's byte is expected, or the
            // fill byte 0xFF where the image has none.
            const uint8_t want = a < c.start || a > c.end ? 0x55 : it != c.bytes.end() ? it->second : 0xFF;
            ASSERT_EQ(client->Peek(a), want) << std::hex << a;
        }
        zs.reset();
    }
}

// A Normal download writes no byte equal to the fill byte, but every cluster that holds present
// bytes of the image is still opened (which fills it with the fill byte) and checked: a cluster
// of fill bytes alone no longer keeps what the device held there before.
TEST_F(EibDownload, ANormalDownloadOpensEveryClusterHoldingBytesOfTheImage) {
    TZielsystem& z = MakeEib();
    client->checksumFromMemory = true;
    // The old device content is 0x55 over all three clusters, at 0x4000, 0x4400 and 0x4800.
    for (uint32_t a = 0x4000; a < 0x4C00; ++a) client->mem[a] = 0x55;
    TSpeicher s(&z, "Device/0/Application/0/Eeprom/0", 0, smtApplication, 0, mtEeprom, 0);
    s.SetMemoryTyp(0, smtApplication, mtEeprom, 0x4000, 0x4BFF, 0, 0xFF, 0, edmInit, 4, 0x100);
    s.NewData->Insert(0x4010, uint8_t(0x12));                              // cluster 0x4000
    for (uint32_t a = 0x4400; a < 0x4404; ++a) s.NewData->Insert(a, uint8_t(0xFF));  // cluster 0x4400: fill only
    s.Download(dlmNormal);
    std::vector<uint32_t> announced;
    for (const auto& d : client->downloadStarts) {
        announced.push_back(d.addr);
        EXPECT_EQ(d.init, 1);
        EXPECT_EQ(d.fill, 0xFF);
    }
    EXPECT_EQ(announced, (std::vector<uint32_t>{0x4000, 0x4400})) << "the cluster without image bytes stays closed";
    size_t checks = 0;
    for (const auto& c : client->user)
        if (c.write && c.start == 0xFFB00 && c.data.size() > 1 && c.data[1] == 'D') ++checks;
    EXPECT_EQ(checks, 2u);
    EXPECT_EQ(client->procedures.size(), 1u) << "only the page with a byte to write";
    EXPECT_EQ(client->Peek(0x4010), 0x12);
    // 0x4401 and 0x47FF hold 0xFF from the opening of their cluster, not from a page write. 0x4800
    // lies in the cluster that was never opened.
    EXPECT_EQ(client->Peek(0x4401), 0xFF);
    EXPECT_EQ(client->Peek(0x47FF), 0xFF);
    EXPECT_EQ(client->Peek(0x4800), 0x55);
    EXPECT_EQ(z.eDownloadMode, dlmNormal) << "no fallback";
    // Only the byte that differs from the fill byte counts as data to write.
    EXPECT_EQ(z.dwToWrite, 1u);
}

// A cluster whose 16-bit checksum is 0xAA44 (the first two bytes of the checksum request) is
// checked like any other, in every download mode and whatever the loader's answer area shows
// until it answers (at once or after two reads): the device's answer is taken, or, from a loader
// that copies the request into its answer area and answers over it, the request kept there hands
// on its first two bytes, which equal the image's sum.
TEST_F(EibDownload, AClusterWhoseChecksumBeginsLikeItsRequestIsDownloadedInEveryMode) {
    using Shows = faketool::LoaderMailbox::Shows;
    struct Cluster {
        const char* name;
        std::function<uint8_t(uint32_t)> byte; // of the image at an address of 0x4000..0x40FF
        uint32_t changed;                      // the one byte the old data hold otherwise
    } clusters[] = {
        // Byte sum 0x55BB, checksum 0xAA44 both.
        {"86 x 0xFF, 0x11, 169 x 0x00",
         [](uint32_t a) { return uint8_t(a < 0x4056    ? 0xFF
                                         : a == 0x4056 ? 0x11
                                                       : 0x00); }, 0x4056},
        {"254 x 0x55, 0xFF, 0x66", [](uint32_t a) { return uint8_t(a < 0x40FE    ? 0x55
                                                                   : a == 0x40FE ? 0xFF
                                                                                 : 0x66); },
         0x40FF},
    };
    // 2 clusters × 3 answer-area views × 2 answer delays × 3 modes gives 36 runs.
    for (const auto& c : clusters)
        for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy})
            for (const int work : {0, 2})
                for (const TEnumDownloadMode mode : {dlmFast, dlmNormal, dlmAlles}) {
                    SCOPED_TRACE(
                        Format("%s, shows %d, answers after %d reads, mode %d", c.name, int(shows), work, int(mode)));
                    std::map<uint32_t, uint8_t> image, old;
                    for (uint32_t a = 0x4000; a < 0x4100; ++a)
                        image[a] = c.byte(a);
                    // The old data equal the image except one byte, raised by 1, so Fast has
                    // something to copy and the device starts out different from the image.
                    old = image;
                    old[c.changed] = uint8_t(old[c.changed] + 1);
                    TZielsystem& z = MakeEib();
                    client->checksumFromMemory = true;
                    client->loader = faketool::LoaderMailbox();
                    client->loader.shows = shows;
                    client->loader.workReads = work;
                    client->user.clear();
                    // Device memory starts out holding the old data.
                    for (const auto& [a, v] : old)
                        client->mem[a] = v;
                    TSpeicher s(&z, "Device/0/Application/0/Eeprom/0", 0, smtApplication, 0, mtEeprom, 0);
                    // One page of 0x100 per cluster, so the window is a single cluster.
                    s.SetMemoryTyp(0, smtApplication, mtEeprom, 0x4000, 0x40FF, 0, 0xFF, 0, edmInit, 1, 0x100);
                    for (const auto& [a, v] : image)
                        s.NewData->Insert(a, v);
                    for (const auto& [a, v] : old)
                        s.OldData->Insert(a, v);
                    // Precondition of the case: the image's 16-bit checksum over the 0x100 bytes,
                    // started from 0xFFFF, really is 0xAA44.
                    ASSERT_EQ(s.NewData->Checksumme16Bit(0x4000, 0x100, 0xFFFF), 0xAA44);
                    ASSERT_NO_THROW(s.Download(mode));
                    EXPECT_EQ(z.eDownloadMode, mode) << "no fallback";
                    for (const auto& [a, v] : image)
                        ASSERT_EQ(client->Peek(a), v) << std::hex << a;
                    size_t checks = 0;
                    for (const auto& u : client->user)
                        if (u.write && u.start == 0xFFB00 && u.data.size() > 1 && u.data[1] == 'D') ++checks;
                    EXPECT_EQ(checks, 2u) << "the answer equals the mark or the request: asked once more";
                    zs.reset();
                }
}

TEST_F(EibDownload, PageAndClusterFailures) {
    // MaxRepeat 0 gives no try at all and a page failure with no procedure sent. Result 5 three
    // times uses up all three tries. 71 then 0 passes on the second try. A device sum one above
    // the image's fails the cluster with a detail that begins "16-Bit-Checksummen", whose 18
    // characters are compared.
    struct Case {
        const char* name;
        const char* maxRepeat;
        std::deque<int> procedureResults;
        int checksumMismatches;  // -1: the device reports a wrong sum
        std::string expected;
        size_t procedures;
    } cases[] = {
        {"no try at all", "0", {}, 0, "EPageChkSum", 0},
        {"every try fails", "3", {5, 5, 5}, 0, "EPageChkSum", 3},
        {"second try passes", "3", {71, 0}, 0, "ok", 2},
        {"wrong device sum", "3", {}, -1, "16-Bit-Checksummen", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->ProfileWrite("ProtokollQuor1", "MaxRepeat", c.maxRepeat);
        TZielsystem& z = MakeEib();
        client->procedures.clear();
        // Each procedure run takes the next result in turn.
        client->results["ExecuteProcedure"] = c.procedureResults;
        auto img = Image(0x100, 0x1FF, {{0x100, 0x12}});
        // good is the sum the device would report for a correctly written page.
        const uint16_t good = img->Checksumme16Bit(0x100, 0x100, 0xFFFF);
        client->checksum = c.checksumMismatches == -1 ? uint16_t(good + 1) : good;
        std::string result = "ok";
        try {
            TDownloadEib(&z).Download(img.get(), 1, 0x100, edmInit);
        } catch (const EPageChkSum&) {
            result = "EPageChkSum";
        } catch (const EZielsystem& e) {
            result = e.sDetail.substr(0, 18);
            EXPECT_EQ(e.sText, "Download-EIB");
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(client->procedures.size(), c.procedures);
        zs.reset();
    }
}

// The user's break while a failed page is being recovered (in the pause after the failure or
// before the repeat) ends the download at once: no further try, nothing counted as written.
TEST_F(EibDownload, AUserBreakDuringThePageRecoveryEndsTheDownload) {
    client->ProfileWrite("ProtokollQuor1", "MaxRepeat", "3");
    for (const bool inThePause : {true, false}) {
        SCOPED_TRACE(inThePause ? "break in the pause of the failed procedure" : "break before the repeat");
        TZielsystem& z = MakeEib();
        // Sets up the progress dialog that carries the abort flag.
        z.ggfInitEIB();
        ASSERT_NE(progress, nullptr);
        client->procedures.clear();
        // Results 5 and 71: failed runs that may be repeated.
        client->results["ExecuteProcedure"] = {inThePause ? 5 : 71, 0, 0};
        // The first procedure run sets the user's break, before the pause or the repeat that would
        // follow its failure.
        client->onExecuteProcedure = [&](size_t n) {
            if (n == 1) progress->abort = true;
        };
        auto img = Image(0x100, 0x1FF, {{0x100, 0x12}});
        client->checksum = img->Checksumme16Bit(0x100, 0x100, 0xFFFF);
        z.dwToWrite = img->PatchAnzahl();
        z.dwWritten = 0;
        EXPECT_THROW(TDownloadEib(&z).Download(img.get(), 1, 0x100, edmInit), EBenutzerAbbruch);
        EXPECT_EQ(client->procedures.size(), 1u) << "no repeat after the break";
        // Nothing is counted as written.
        EXPECT_EQ(z.dwWritten, 0u);
        EXPECT_EQ(client->Peek(0x100), 0xFF) << "the failed procedure wrote nothing";
        client->onExecuteProcedure = {};
        zs.reset();
    }
}

// Every failed try of a page is traced with its reason, and the page's failure names the last one.
TEST_F(EibDownload, AFailedPageTracesEachTryAndNamesTheLastCause) {
    client->ProfileWrite("ProtokollQuor1", "MaxRepeat", "3");
    TZielsystem& z = MakeEib();
    // Three failing results, each traced with its try number. The exception names the last one,
    // 71, shown as EibResult-0x0047.
    client->results["ExecuteProcedure"] = {5, -100, 71};
    auto img = Image(0x100, 0x1FF, {{0x100, 0x12}});
    std::string message;
    try {
        TDownloadEib(&z).Download(img.get(), 1, 0x100, edmInit);
    } catch (const EPageChkSum& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "TDownloadEibPage::Uebertragung\nEts2Cdi->EibExecuteProcedure() = 71: EibResult-0x0047");
    const std::string t = Trace();
    EXPECT_NE(t.find("ERROR: Versuch 1/3: Ets2Cdi->EibExecuteProcedure() = 5: Error during write operation."),
              std::string::npos);
    EXPECT_NE(t.find("ERROR: Versuch 2/3: Ets2Cdi->EibExecuteProcedure() = -100"), std::string::npos);
    EXPECT_NE(t.find("ERROR: Versuch 3/3: Ets2Cdi->EibExecuteProcedure() = 71"), std::string::npos);
}

// A break pressed in the tool (result 10, "User break.") is the user's abort: no repeat of the
// page and no fallback to another mode. A bus driver that cannot be restarted (E_ADM1, after its
// one box) ends the download as well.
TEST_F(EibDownload, TheToolsUserBreakAndALostBusDriverEndTheDownloadAtOnce) {
    struct Case {
        const char* name;
        std::deque<int> procedure, startComm;
        const char* expected;
        size_t boxes;
    } cases[] = {
        {"user break in the tool", {10}, {}, "EBenutzerAbbruch", 0},
        {"bus driver not restarted", {3}, {-100}, "E_ADM1", 1},
    };
    client->ProfileWrite("ProtokollQuor1", "MaxRepeat", "3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZielsystem& z = MakeEib();
        z.ggfInitEIB();
        client->procedures.clear();
        boxes.calls.clear();
        client->results["ExecuteProcedure"] = c.procedure;
        // The restart after the first run is the one that fails.
        client->onExecuteProcedure = [&](size_t n) {
            if (n == 1) client->results["StartComm"] = c.startComm;
        };
        // A flash segment with one byte, sent in Normal, so a fallback mode would be available if
        // the end did not come at once.
        TSpeicher s(&z, "Device/0/Application/0/Flash/0", 0, smtApplication, 0, mtFlash, 0);
        s.SetMemoryTyp(0, smtApplication, mtFlash, 0x100, 0x1FF, 0, 0xFF, 0, edmInit, 1, 0x100);
        s.NewData->Insert(0x120, uint8_t(1));
        const uint32_t before = platform::GetTickCount();
        std::string result = "no error";
        try {
            s.Download(dlmNormal);
        } catch (const EBenutzerAbbruch&) {
            result = "EBenutzerAbbruch";
        } catch (const E_ADM1&) {
            result = "E_ADM1";
        } catch (const EZielsystem& e) {
            result = e.sText;
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(client->procedures.size(), 1u) << "no further try, no further mode";
        EXPECT_EQ(boxes.calls.size(), c.boxes);
        EXPECT_LT(platform::TicksSince(before, platform::GetTickCount()), 7500u) << "one restart pause at most";
        if (c.boxes == 0) {
            ASSERT_NE(progress, nullptr);
            // The user break puts the abort text on the progress dialog with prefix "1:".
            const std::string line = "1:" + Text(TXT_ABBRUCH_DURCH_BENUTZER);
            EXPECT_NE(std::find(progress->lines.begin(), progress->lines.end(), line), progress->lines.end());
        }
        client->onExecuteProcedure = {};
        zs.reset();
    }
}

// Ranges that the commands cannot carry are refused when the pool is made, before anything is
// sent: a cluster above 64 KB (a page's writes give their offset in 16 bits) and a window above
// 0xFFFFFF (the download start and the checksum give address and size in 3 bytes).
TEST_F(EibDownload, RangesBeyondTheCommandsFieldsAreRefusedBeforeAnythingIsSent) {
    TZielsystem& z = MakeEib();
    // 256 pages of 0x100 make 0x10000 bytes, which is still allowed; 256 pages of 0x200 make
    // 0x20000. A window ending at 0xFFFFFF passes; one ending at 0x10000FF does not.
    struct Case {
        const char* name;
        uint32_t start, end, pages, size;
        bool ok;
    } cases[] = {
        {"cluster of 64 KB", 0x10000, 0x1FFFF, 256, 0x100, true},
        {"cluster of 128 KB", 0x10000, 0x1FFFF, 256, 0x200, false},
        {"window up to 0xFFFFFF", 0xFFFF00, 0xFFFFFF, 1, 0x100, true},
        {"window past 0xFFFFFF", 0xFFFF00, 0x10000FF, 1, 0x100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = Image(c.start, c.end, {{c.start, 1}});
        TDownloadEibClusterPool pool(&z, img.get(), c.pages, c.size, edmInit);
        if (c.ok) EXPECT_NO_THROW(pool.Erstellen());
        else EXPECT_THROW(pool.Erstellen(), EZielsystem);
    }
    EXPECT_TRUE(client->user.empty());
    // The commands themselves refuse such ranges too, whoever calls them.
    for (auto [addr, size] : {std::pair<uint32_t, uint32_t>{0x1000000, 1}, {0xFFFF00, 0x101}, {0, 0x1000000}}) {
        try {
            z.DownloadStart(addr, size, edmInit, 0xFF, "");
            ADD_FAILURE() << "no error";
        } catch (const EZielsystem& e) {
            EXPECT_EQ(e.sText, "Adressbereich \xFC" "ber 0xFFFFFF!");
            EXPECT_EQ(e.sTitel, "EIB-Zielsystem");
        }
        uint16_t sum = 0;
        // The checksum request refuses the same ranges.
        EXPECT_THROW(z.ChecksummeGet(&sum, addr, size, ""), EZielsystem);
    }
    EXPECT_TRUE(client->user.empty()) << "nothing reached the mailbox";
}

// The BCU1 preparation works on a copy: a failed transfer leaves the new image as read, and a
// successful one leaves what the device now holds for the old-data record.
TEST_F(EibDownload, TheBcu1RecordIsWhatWasWritten) {
    TZielsystem& z = MakeEib();
    TSpeicher s(&z, "Device/0/Bcu/0/Eeprom/0", 0, smtBcu, 0, mtEeprom, 0);
    s.SetMemoryTyp(0, smtBcu, mtEeprom, 0x100, 0x1FF, 0, 0xFF, 0, edmInit, 1, 0x100);
    // Four bytes of 0x55. The BCU1 preparation (see Bcu1ImageInOneProgram) leaves 0x101 out and
    // gives 0x10D and 0x116 values of its own.
    for (uint32_t a : {0x101u, 0x10Du, 0x116u, 0x120u}) s.NewData->Insert(a, uint8_t(0x55));
    const std::string name = s.NewData->Name;
    ASSERT_FALSE(name.empty());
    // Result 71 breaks the transfer off.
    client->results["ExecuteProcedure"] = {71};
    EXPECT_THROW(s.Download(dlmNormal), EZielsystem);
    EXPECT_NE(s.NewData->GetPatch(0x101), 0) << "the image as read";
    EXPECT_EQ(s.NewData->GetData(0x10D), 0x55);
    EXPECT_EQ(s.NewData->GetData(0x116), 0x55);
    EXPECT_EQ(s.NewData->Name, name);

    // After a successful run the image holds what the device got: 0x101 absent, 0x10D at 0xFF from
    // the last step, 0x116 at 0x01, and 0x120 as read.
    s.Download(dlmNormal);
    EXPECT_EQ(s.NewData->GetPatch(0x101), 0) << "never written";
    EXPECT_EQ(s.NewData->GetData(0x10D), 0xFF) << "the last step's value";
    EXPECT_EQ(s.NewData->GetData(0x116), 0x01);
    EXPECT_EQ(s.NewData->GetData(0x120), 0x55);
    EXPECT_EQ(s.NewData->Name, name);
}

TEST_F(EibDownload, ProgressLineWithNothingToWrite) {
    TZielsystem& z = MakeEib();
    z.dwToWrite = 0;
    z.dwWritten = 0;
    // With nothing to write the line shows 0/0 and 0.0%, with the address in five hex digits.
    z.dwAktAddr = 0x4000;
    TDownloadEib::Anzeige(&z);
    EXPECT_NE(Trace().find("ANZEIGE: Adresse=0x04000: Daten=0/0 - 0.0%"), std::string::npos);
}

TEST_F(EibDownload, Bcu1ImageInOneProgram) {
    TZielsystem& z = MakeEib();
    std::map<uint32_t, uint8_t> bytes;
    // Present bytes at 0x101..0x104, 0x117, 0x118 and 0x120.
    for (uint32_t a : {0x101u, 0x102u, 0x103u, 0x104u, 0x117u, 0x118u, 0x120u}) bytes[a] = 0x55;
    auto img = Image(0x100, 0x1FF, bytes);
    TDownloadEibBcu1 bcu(&z);
    bcu.Aufbereitung(img.get());
    const TADM1& p = *bcu.pADM1;
    // The program: connect; verifies of 0x10D, of 0x116 and of the whole window 0x100..0x1FF; a
    // direct write of 0xFF to 0x10D; end.
    EXPECT_EQ(p.Step(1), Step({0x0E}));
    EXPECT_EQ(p.Step(2), Step({0x09, 0x01, 0x0D, 0x01, 0x0D}));
    EXPECT_EQ(p.Step(3), Step({0x09, 0x01, 0x16, 0x01, 0x16}));
    EXPECT_EQ(p.Step(4), Step({0x09, 0x01, 0x00, 0x01, 0xFF}));
    EXPECT_EQ(p.Step(5), Step({0x0A, 0x01, 0x0D, 0x01, 0x0D, 0xFF})) << "0x10D is set to 0xFF last";
    EXPECT_EQ(p.Step(6), Step({0xFF}));
    // The segment leaves the six bytes 0x101..0x104, 0x117 and 0x118 out with mask 0, writes
    // 0x120, and holds 0x00 at 0x10D and 0x01 at 0x116.
    const auto* r = p.FirstSegment()->Record();
    EXPECT_EQ(r->reserved[0], 2);
    for (uint32_t a : {0x101u, 0x102u, 0x103u, 0x104u, 0x117u, 0x118u}) EXPECT_EQ(r->mask[a - 0x100], 0) << a;
    EXPECT_EQ(r->mask[0x20], 0xFF);
    EXPECT_EQ(r->data[0x0D], 0x00);
    EXPECT_EQ(r->data[0x16], 0x01);
    EXPECT_TRUE(bcu.Uebertragung());
    // Result 5 makes the transfer report false.
    client->results["ExecuteProcedure"] = {5};
    EXPECT_FALSE(bcu.Uebertragung());
}

TEST_F(EibDownload, AFailedBcu1TransferFailsTheSegment) {
    TZielsystem& z = MakeEib();
    TSpeicher s(&z, "Device/0/Bcu/0/Eeprom/0", 0, smtBcu, 0, mtEeprom, 0);
    s.SetMemoryTyp(0, smtBcu, mtEeprom, 0x100, 0x1FF, 0, 0xFF, 0, edmInit, 1, 0x100);
    s.NewData->Insert(0x120, uint8_t(1));
    // A first good run sends one procedure.
    s.Download(dlmNormal);
    EXPECT_EQ(client->procedures.size(), 1u);
    // Result 71 ends the next run with the general download error, and the tool's result becomes
    // the detail.
    client->results["ExecuteProcedure"] = {71};
    try {
        s.Download(dlmNormal);
        ADD_FAILURE() << "a broken-off transfer passed";
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sText, "Download konnte nicht korrekt beendet werden!");
        EXPECT_EQ(e.sDetail, "Ets2Cdi->EibExecuteProcedure() = 71: EibResult-0x0047") << "the cause";
    }
}

TEST_F(EibDownload, PropertyDownloadRecords) {
    using Frame = std::pair<uint16_t, Bytes>;  // property, frame
    // Collects each control frame with its property number, in the order sent.
    auto frames = [&] {
        std::vector<Frame> f;
        for (const auto& c : client->ctrl) f.push_back({c.prop, c.frame});
        return f;
    };
    TZielsystem& z = MakeEib();
    // The two address–size pairs given here come back in the application load: 0x700 with 0x1C0,
    // and 0x468C with 0x74.
    TDownloadEibProperty prop(&z, 0x700, 0x1C0, 0x468C, 0x74);

    auto table = Image(0x4000, 0x4192, {{0x4000, 3}, {0x4001, 0x11}, {0x4002, 0x22}, {0x4003, 0x33}});
    // Object id 1 with the table gives four frames on property 5. The second carries start 0x4000
    // and size 0x0193, the window 0x4000..0x4192 counted inclusively.
    prop.Aufbereitung(table.get(), 1);
    prop.Uebertragung();
    EXPECT_EQ(frames(), (std::vector<Frame>{{5, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                                            {5, {3, 0, 0x40, 0, 0x01, 0x93, 0xF2, 0x03, 0x80, 0}},
                                            {5, {3, 2, 0x40, 0, 0, 0, 0, 0, 0, 0}},
                                            {5, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}));
    // The two address bytes after the table's first byte are not written.
    EXPECT_NE(client->bcu[0x4001], 0x11);
    EXPECT_NE(client->bcu[0x4002], 0x22);
    EXPECT_EQ(client->bcu[0x4000], 3);
    EXPECT_EQ(client->bcu[0x4003], 0x33);

    client->ctrl.clear();
    // AppNr 4660 is 0x1234 and DBVersion is 7; both appear in the fifth frame.
    WriteFile(ini, ReadFile(ini) + "[Applikationsdaten]\r\nAppNr=4660\r\nDBVersion=7\r\n");
    auto app = Image(0x4100, 0x410F, {{0x4100, 1}});
    // Object id 3 gives eight frames. The fourth carries 0x4100 and size 0x10 for the window
    // 0x4100..0x410F, and the last, on property 6, is the restart.
    prop.Aufbereitung(app.get(), 3);
    prop.Uebertragung();
    const auto f = frames();
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[1].second, (Bytes{3, 0, 0x07, 0x00, 0x01, 0xC0, 0xF1, 0x02, 0, 0}));
    EXPECT_EQ(f[2].second, (Bytes{3, 0, 0x46, 0x8C, 0x00, 0x74, 0xF1, 0x03, 0, 0}));
    EXPECT_EQ(f[3].second, (Bytes{3, 0, 0x41, 0x00, 0x00, 0x10, 0xF1, 0x03, 0x80, 0}));
    EXPECT_EQ(Bytes(f[4].second.begin(), f[4].second.begin() + 4), (Bytes{3, 2, 0x46, 0x47}));
    EXPECT_EQ(f[4].second[7], 0x12);
    EXPECT_EQ(f[4].second[8], 0x34);
    EXPECT_EQ(f[4].second[9], 7);
    EXPECT_EQ(f[5].second, (Bytes{3, 4, 0x46, 0x4F, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f[7], (Frame{6, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}})) << "the restart";

    client->ctrl.clear();
    // Object id 4 is refused after the first frame.
    prop.Aufbereitung(app.get(), 4);
    try {
        prop.Uebertragung();
        ADD_FAILURE();
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sText, "Ung\xFC" "ltige ObjectID!");
    }
    EXPECT_EQ(client->ctrl.size(), 1u) << "after the start-loading request";

    client->ctrl.clear();
    // MaxRepeat 0 allows no try, so no frame goes out and the write fails.
    client->ProfileWrite("ProtokollProperty", "MaxRepeat", "0");
    prop.Aufbereitung(table.get(), 1);
    try {
        prop.Uebertragung();
        ADD_FAILURE();
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sText, "EibWriteEibCtrlProperty() fehlgeschlagen!");
    }
    EXPECT_TRUE(client->ctrl.empty());
}

// An image read from records marks its present bytes with 1 (setting PatchDataAlsByte off);
// the memory write's mask is a bit mask, so the property download sends 0xFF for every present
// byte and 0x00 for every absent one: the device gets whole bytes and keeps the absent ones.
TEST_F(EibDownload, APropertyImageFromRecordsIsWrittenInWholeBytes) {
    TZielsystem& z = MakeEib();
    // Device bytes start at 0xC0 so that bytes left alone can be told apart.
    for (uint32_t a = 0x4000; a <= 0x400F; ++a) client->bcu[a] = 0xC0;
    THexFileData img(false, 0x4000, 0x400F, 0, 0xFF, 0);
    // The records put 03 11 22 33 at 0x4000 and 44 at 0x4006; every other byte in the window is
    // absent.
    ASSERT_TRUE(img.Read(std::vector<std::string>{":044000000311223353", ":014006004475", ":00000001FF"}, "", "",
                         nullptr));
    ASSERT_EQ(img.GetPatch(0x4001), 1) << "marks of 1";
    TDownloadEibProperty prop(&z, 0x700, 0x1C0, 0x468C, 0x74);
    prop.Aufbereitung(&img, 2);
    prop.Uebertragung();
    const std::map<uint32_t, uint8_t> want = {{0x4000, 0x03}, {0x4001, 0x11}, {0x4002, 0x22},
                                              {0x4003, 0x33}, {0x4006, 0x44}};
    for (uint32_t a = 0x4000; a <= 0x400F; ++a) {
        const auto it = want.find(a);
        EXPECT_EQ(client->bcu[a], it != want.end() ? it->second : 0xC0) << std::hex << a;
    }
    EXPECT_EQ(img.GetPatch(0x4001), 1) << "the image keeps its marks";
}
