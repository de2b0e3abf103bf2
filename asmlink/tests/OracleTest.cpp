// The records are read back by independent tools (srec_cat of SRecord, objcopy of binutils):
// the bytes and addresses they see must be the blocks as placed.
#include "asmlink/Assembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "platform/Stream.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"

using namespace garvo;
using Bytes = std::vector<uint8_t>;

namespace {

using testsupport::ShellQuote;
using testsupport::TempPath;

// Runs a tool; fails the test when it does not succeed, showing what it said.
void RunTool(const std::string& cmd) {
    std::string output;
    EXPECT_EQ(testsupport::RunCommand(cmd, &output), 0) << cmd << "\n" << output;
}

Bytes ReadFile(const std::string& path) {
    const std::string bytes = testsupport::ReadFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

// A tool's binary output, written to a file of its own (the text it prints stays apart).
Bytes BinaryOf(const std::string& srecCatInput, const std::string& format) {
    const std::string bin = TempPath("srec_cat.bin");
    RunTool("srec_cat -disable-sequence-warnings " + ShellQuote(srecCatInput) + " " + format + " -o " +
            ShellQuote(bin) + " -Binary");
    return ReadFile(bin);
}

// The image the linked blocks of output classes make, zero-filled between them, from `from` on.
Bytes ExpectedImage(const TAssembler& as, uint32_t from) {
    std::map<uint32_t, uint8_t> bytes;
    for (const TAsmBlock* b = as.Blocks; b; b = b->Next)
        if (b->Klasse->eKind == akAusgabe)
            for (uint32_t i = 0; i < b->dwSize; ++i)
                bytes[b->dwOrg + i] = b->pData[i];
    if (bytes.empty())
        return {};
    Bytes image(bytes.rbegin()->first + 1 - from, 0);
    for (auto [a, v] : bytes)
        image[a - from] = v;
    return image;
}

uint32_t Lowest(const TAssembler& as) {
    uint32_t low = UINT32_MAX;
    for (const TAsmBlock* b = as.Blocks; b; b = b->Next)
        if (b->Klasse->eKind == akAusgabe && b->dwSize)
            low = std::min(low, b->dwOrg);
    return low;
}

// Blocks of random non-zero bytes, so that a misplaced byte cannot hide in a zero gap.
struct Builder {
    TAssembler as{"oracle"};
    std::mt19937 rng{1234};
    TAsmBlock* Block(TAsmKlasse* k, uint32_t n, bool swap = false) {
        TAsmBlock* b = as.NewBlock("B" + std::to_string(n) + "_" + std::to_string(rng() % 1000), k, swap);
        Bytes bytes(n);
        for (auto& v : bytes)
            v = static_cast<uint8_t>(1 + rng() % 255);
        b->AddData(bytes.data(), n);
        return b;
    }
};

void WriteText(platform::TMemoryStream& s, const std::string& path) { s.SaveToFile(path); }

void CheckIntelHex(TAssembler& as, const std::string& name) {
    platform::TMemoryStream s;
    as.MakeIntelHex(s);
    const std::string file = TempPath(name + ".hex");
    WriteText(s, file);
    EXPECT_EQ(BinaryOf(file, "-Intel"), ExpectedImage(as, 0)) << name << " srec_cat";
    const std::string bin = TempPath(name + ".bin");
    RunTool("objcopy -I ihex -O binary " + ShellQuote(file) + " " + ShellQuote(bin));
    EXPECT_EQ(ReadFile(bin), ExpectedImage(as, Lowest(as))) << name << " objcopy";
}

void CheckS19(TAssembler& as, const std::string& name) {
    platform::TMemoryStream s;
    as.MakeS19(s);
    const std::string file = TempPath(name + ".s19");
    WriteText(s, file);
    EXPECT_EQ(BinaryOf(file, "-Motorola"), ExpectedImage(as, 0)) << name << " srec_cat";
    const std::string bin = TempPath(name + ".bin");
    RunTool("objcopy -I srec -O binary " + ShellQuote(file) + " " + ShellQuote(bin));
    EXPECT_EQ(ReadFile(bin), ExpectedImage(as, Lowest(as))) << name << " objcopy";
}

} // namespace

TEST(Oracle, IntelHexAcrossSegmentsWithFixups) {
    Builder m;
    TAsmKlasse* low = m.as.NewKlasse("Low", 0, 0x0001, 0xFFFF, akAusgabe);
    TAsmKlasse* mid = m.as.NewKlasse("Mid", 0, 0xFFE1, 0x1FFFF, akAusgabe);
    TAsmKlasse* high = m.as.NewKlasse("High", 0, 0x2FFFF, 0x4FFFF, akAusgabe);
    TAsmKlasse* hidden = m.as.NewKlasse("Hidden", 0, 0x5000, 0x5FFF, akIntern);
    TAsmBlock* l1 = m.Block(low, 33);
    TAsmBlock* m1 = m.Block(mid, 101); // crosses 0x10000 at an odd offset
    TAsmBlock* h1 = m.Block(high, 70001, true); // crosses 0x30000 and 0x40000
    m.Block(hidden, 50);
    TAsmBlock* l2 = m.Block(low, 17);
    l2->AddBlockRef(MakeLinkPoint(h1, 5), "le to high");
    h1->AddBlockRef(MakeLinkPoint(m1, 100), "be to mid");
    m.as.Linken();
    EXPECT_EQ(l1->dwOrg, 0x0001u);
    EXPECT_EQ(l2->dwOrg, 0x0022u);
    EXPECT_EQ(m1->dwOrg, 0xFFE1u);
    EXPECT_EQ(h1->dwOrg, 0x2FFFFu);
    EXPECT_EQ(Bytes(l2->pData.end() - 4, l2->pData.end()), (Bytes{0x04, 0x00, 0x03, 0x00}));
    EXPECT_EQ(Bytes(h1->pData.end() - 4, h1->pData.end()), (Bytes{0x00, 0x01, 0x00, 0x45}));
    CheckIntelHex(m.as, "segments");
}

TEST(Oracle, IntelHexOfADeviceUpload) {
    Builder m;
    TAsmKlasse* k = m.as.NewKlasse("Software", 1, 0x200000, 0x200000 + 5000, akAusgabe);
    m.Block(k, 5000, true);
    m.as.Linken();
    CheckIntelHex(m.as, "upload");
}

TEST(Oracle, S19UpToTheLastAddress) {
    Builder m;
    TAsmKlasse* a = m.as.NewKlasse("A", 0, 0x0100, 0x7FFF, akAusgabe);
    TAsmKlasse* top = m.as.NewKlasse("Top", 0, 0xFF00, 0xFFFF, akAusgabe);
    m.Block(a, 1000);
    m.Block(a, 33);
    TAsmBlock* t = m.Block(top, 256); // its last byte at 0xFFFF
    m.as.Linken();
    EXPECT_EQ(t->dwOrg + t->dwSize, 0x10000u);
    CheckS19(m.as, "s19");
}

// Above 1 MiB objcopy writes the same Intel-HEX dialect (16-byte records split at 64 KiB,
// type-04 records, CR LF; below it uses segment records): for one block there its text must
// equal ours byte for byte.
TEST(Oracle, IntelHexTextEqualsObjcopys) {
    struct Case {
        uint32_t org;
        uint32_t size;
    } cases[] = {{0x200000, 100000}, {0x0, 1}, {0x3FFFF8, 40}, {0x200001, 33}};
    for (const auto& c : cases) {
        Builder m;
        TAsmKlasse* k = m.as.NewKlasse("Software", 1, c.org, c.org + c.size, akAusgabe);
        TAsmBlock* b = m.Block(k, c.size, true);
        m.as.Linken();
        const std::string bin = TempPath("plain.bin"), ref = TempPath("plain.hex");
        platform::WriteFileAtomically(bin, b->pData.data(), b->pData.size());
        char offset[32];
        std::snprintf(offset, sizeof offset, "0x%X", c.org);
        RunTool("objcopy -I binary -O ihex --change-section-address .data+" + std::string(offset) + " " +
                ShellQuote(bin) + " " + ShellQuote(ref));
        platform::TMemoryStream ours;
        m.as.MakeIntelHex(ours);
        Bytes theirs = ReadFile(ref);
        EXPECT_EQ(std::string(theirs.begin(), theirs.end()), ours.ToString()) << std::hex << c.org;
    }
}
