// Images read from files that independent tools made (objcopy of binutils, srec_cat of SRecord)
// out of random binary data: the same bytes at the same addresses, 0xFF and no mark elsewhere.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "app/include/HexFileData.h"
#include "platform/MessageBox.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"

using anvira::THexFileData;
using platform::TMemoryStream;

namespace {

using testsupport::HaveTool;
using testsupport::ShellQuote;

// A private folder for the binary pieces and the tools' output.
class ToolFolder {
public:
    // mkdtemp fills in the XXXXXX with a unique name and creates the folder. On failure the
    // constructor throws, so no object holds an unset path.
    ToolFolder() {
        std::string tmpl = testsupport::TempFolder() + "/hexfile.XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    // The error_code overload keeps remove_all from throwing out of the destructor.
    ~ToolFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One piece of random bytes at an absolute address inside its case's window.
struct Chunk {
    uint32_t address;
    uint32_t size;
};

enum class Tool { ObjcopyIhex, ObjcopySrec, SrecCatIntel, SrecCatS1 };

// The window sizes both the image and the expected arrays. The tool value picks the command built
// by ToolCommand.
struct ToolCase {
    const char* what;
    Tool tool;
    uint32_t windowStart, windowEnd;
    std::vector<Chunk> chunks;  // objcopy takes one
    bool crlfInDocument;        // embed the output in a CR LF document behind "<Flash>"
};

// Every chunk sits inside its window. Several cross a 64 KiB line, so extended-address records are
// needed, and the srec_cat cases leave holes between pieces.
const ToolCase kCases[] = {
    {"objcopy ihex, project window, across 64 KiB", Tool::ObjcopyIhex, 0x200000, 0x7FFEFF, {{0x200000, 70000}}, false},
    {"objcopy ihex, firmware window, segment records", Tool::ObjcopyIhex, 0, 0x23EDFF, {{0xFFF0, 5000}}, false},
    {"objcopy ihex, odd address above 1 MiB", Tool::ObjcopyIhex, 0x200000, 0x7FFEFF, {{0x34FFF3, 140001}}, true},
    {"objcopy srec, 16-bit addresses", Tool::ObjcopySrec, 0, 0xFFFF, {{0x100, 3000}}, false},
    {"srec_cat intel, holes across banks", Tool::SrecCatIntel, 0x200000, 0x7FFEFF,
     {{0x200000, 1000}, {0x2FFF80, 70000}, {0x7FFE00, 0x100}}, true},
    {"srec_cat intel, firmware window", Tool::SrecCatIntel, 0, 0x23EDFF, {{0, 0x1000}, {0x23E000, 0xE00}}, false},
    {"srec_cat S1, holes", Tool::SrecCatS1, 0, 0xFFFF, {{0x10, 77}, {0x8000, 0x7FFF}}, true},
};

std::string ToolCommand(const ToolCase& c, const std::vector<std::string>& bins, const std::string& out) {
    // "0x" plus at most 8 hex digits and the NUL fit in 16 chars.
    char addr[16];
    switch (c.tool) {
    case Tool::ObjcopyIhex:
    case Tool::ObjcopySrec:
        // Moving the section (not the start address) keeps start-address records out of the file.
        std::snprintf(addr, sizeof addr, "0x%X", c.chunks[0].address);
        // objcopy gets only bins[0] and chunks[0].
        return "objcopy -I binary -O " + std::string(c.tool == Tool::ObjcopyIhex ? "ihex" : "srec") +
               " --change-section-address .data=" + addr + " " + ShellQuote(bins[0]) + " " + ShellQuote(out);
    case Tool::SrecCatIntel:
    case Tool::SrecCatS1: {
        std::string cmd = "srec_cat";
        for (size_t i = 0; i < bins.size(); ++i) {
            std::snprintf(addr, sizeof addr, "0x%X", c.chunks[i].address);
            // Each piece is placed by its own -offset.
            cmd += " " + ShellQuote(bins[i]) + " -binary -offset " + addr;
        }
        cmd += " -o " + ShellQuote(out);
        // address-length=2 gives 16-bit S1 addresses, and the data-count record is left out.
        cmd += c.tool == Tool::SrecCatIntel ? " -intel" : " -motorola -address-length=2 -disable=data-count";
        return cmd;
    }
    }
    // Reached only for a value outside the enum, and gives an empty command.
    return {};
}

// Puts a CR before each LF, so "a\nb\n" becomes "a\r\nb\r\n".
std::string Crlf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

TEST(HexFileDataTools, SameBytesAsTheToolsWrote) {
    if (!HaveTool("objcopy") || !HaveTool("srec_cat"))
        GTEST_SKIP() << "objcopy or srec_cat missing (binutils, srecord)";
    // A fixed seed gives the same bytes on every run, so a failing address repeats.
    std::mt19937 rng(20240611);
    ToolFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t size = c.windowEnd - c.windowStart + 1;
        // The expected image starts as 0xFF with no mark. Each chunk's bytes are then written and
        // marked at address - windowStart.
        std::vector<uint8_t> data(size, 0xFF), patch(size, 0);
        std::vector<std::string> bins;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            std::string bytes(c.chunks[i].size, '\0');
            for (auto& b : bytes)
                b = static_cast<char>(rng());
            for (uint32_t k = 0; k < c.chunks[i].size; ++k) {
                data[c.chunks[i].address - c.windowStart + k] = static_cast<uint8_t>(bytes[k]);
                patch[c.chunks[i].address - c.windowStart + k] = 1;
            }
            bins.push_back(folder.File("piece" + std::to_string(i) + ".bin"));
            platform::WriteFileAtomically(bins.back(), bytes.data(), bytes.size());
        }
        const std::string out = folder.File("out.txt");
        std::string said;
        // Exit status 0 is required. On failure the command and the tool's output are printed.
        ASSERT_EQ(testsupport::RunCommand(ToolCommand(c, bins, out), &said), 0) << ToolCommand(c, bins, out) << said;
        TMemoryStream file;
        file.LoadFromFile(out);
        std::string text = file.ToString();
        if (c.tool == Tool::ObjcopyIhex || c.tool == Tool::SrecCatIntel) {
            // A first chunk ending above 0x10000 must give an 04 or 02 record, so the case really
            // exercises extended addresses.
            if (c.chunks[0].address + c.chunks[0].size > 0x10000) {
                EXPECT_TRUE(text.find(":02000004") != std::string::npos || text.find(":02000002") != std::string::npos);
            }
        } else {
            // S-record output begins with an S0 header, which the reader must pass over.
            EXPECT_EQ(text.rfind("S0", 0), 0u);  // the header record is skipped
        }
        std::string tag;
        if (c.crlfInDocument) {
            // The Head and Tail blocks hold records at address 0, which would add a wrong mark or
            // an error if they were read, so only the Flash block may be taken. After Crlf, every
            // line ends in CR LF.
            text = Crlf("<Head>\n:0100000000FF\n</Head>\n<Flash>\n" + text + "</Flash>\n<Tail>\n:0100000000FF\n");
            tag = "Flash";
        }

        platform::RecordingMessageBox boxes;
        THexFileData image(c.windowStart, c.windowEnd, 0, 0);
        if (c.crlfInDocument) {
            TMemoryStream s(text);
            ASSERT_TRUE(image.Read(s, tag));
        } else {
            // Read straight from the tool's file, so the file-stream path is covered too.
            platform::TFileStream f(out, platform::FileMode::OpenRead);  // straight from the tool's file
            ASSERT_TRUE(image.Read(f, tag));
        }
        EXPECT_TRUE(boxes.calls.empty());
        ASSERT_EQ(image.Size(), size);
        // The search stops at the first offset whose data or mark (compared as set or not)
        // disagrees. A result of size means no difference.
        size_t firstBad = size;
        for (size_t i = 0; i < size && firstBad == size; ++i)
            if (image.Data()[i] != data[i] || (image.Patch()[i] != 0) != (patch[i] != 0))
                firstBad = i;
        EXPECT_EQ(firstBad, size) << "first difference at 0x" << std::hex << c.windowStart + firstBad;
        // A spot check at the first chunk's start.
        EXPECT_EQ(image.GetData(c.chunks[0].address), data[c.chunks[0].address - c.windowStart]);
    }
}

// objcopy writes a start-address record (type 05) behind the data when the start moves with
// the addresses: the read fails on it and keeps every byte before it.
TEST(HexFileDataTools, StartAddressRecordEndsTheReadWithTheDataKept) {
    if (!HaveTool("objcopy"))
        GTEST_SKIP() << "objcopy missing (binutils)";
    ToolFolder folder;
    std::string bytes(1000, '\0');
    std::mt19937 rng(7);
    for (auto& b : bytes)
        b = static_cast<char>(rng());
    const std::string bin = folder.File("in.bin"), out = folder.File("out.hex");
    platform::WriteFileAtomically(bin, bytes.data(), bytes.size());
    ASSERT_EQ(testsupport::RunCommand("objcopy -I binary -O ihex --change-addresses 0x200000 " + ShellQuote(bin) + " " +
                                      ShellQuote(out)),
              0);
    TMemoryStream file;
    file.LoadFromFile(out);
    const std::string text = file.ToString();
    // Locates the type 05 record. Its text, with any trailing CR removed, must appear in the box.
    const size_t rec = text.find(":04000005");
    ASSERT_NE(rec, std::string::npos);
    std::string startRecord = text.substr(rec, text.find('\n', rec) - rec);
    if (!startRecord.empty() && startRecord.back() == '\r')
        startRecord.pop_back();

    platform::RecordingMessageBox boxes;
    THexFileData image(0x200000, 0x7FFEFF, 0, 0);
    // The read returns false at that record with one box. The 1000 bytes before it stay placed and
    // marked.
    EXPECT_FALSE(image.Read(file, ""));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "THexFileData::AuswertungIntelHex()-Error");
    EXPECT_EQ(boxes.calls[0].text.rfind("unknown code '" + startRecord + "'!\n", 0), 0u);
    EXPECT_EQ(std::memcmp(image.Data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(image.PatchAnzahl(), bytes.size());
}

} // namespace
