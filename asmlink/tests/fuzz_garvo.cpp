// Drives the assembler with a script read from the input: classes, blocks, data, constants and
// fix-ups, then linking and both outputs. Whatever the script, nothing may crash, and the
// Intel-HEX text of a successful link must read back as the placed blocks.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "asmlink/Assembler.h"
#include "platform/MessageBox.h"

using namespace garvo;

namespace {

// Answers every message box with IDOK without showing it, so code that asks the user does not
// block.
class QuietBox : public platform::IMessageBox {
public:
    int Show(const std::string&, const std::string&, unsigned) override { return platform::IDOK; }
};

// Reads from the front of the input; once it is used up, every read gives 0, so a short script
// still runs to its end.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t DWord() { return Word() | uint32_t(Word()) << 16; }
};

// Value of an uppercase hex digit, e.g. 'B' gives 11.
int Digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Reads our own Intel-HEX lines into address -> byte; false on a malformed record.
bool ReadBack(const std::vector<std::string>& lines, std::map<uint32_t, uint8_t>& image) {
    // Upper 16 address bits from the latest type 04 record; data records add their offset to it.
    uint32_t base = 0;
    for (const auto& l : lines) {
        // A record is ':' then pairs of digits: count, two address bytes, type and checksum take
        // at least 10 digits, so 11 characters and always an odd length.
        if (l.size() < 11 || l[0] != ':' || l.size() % 2 == 0)
            return false;
        std::vector<uint8_t> b;
        for (size_t i = 1; i + 1 < l.size(); i += 2)
            b.push_back(static_cast<uint8_t>(Digit(l[i]) << 4 | Digit(l[i + 1])));
        uint8_t sum = 0;
        for (uint8_t v : b)
            sum = static_cast<uint8_t>(sum + v);
        // All bytes, checksum included, must add to 0 mod 256, and the count plus 5 must equal the
        // decoded bytes. Example: :0100000041BE has count 1, data 41 and checksum BE;
        // 0x01+0x41+0xBE = 0x100.
        if (sum != 0 || b[0] + 5u != b.size())
            return false;
        const uint32_t offset = uint32_t(b[1]) << 8 | b[2];
        // Data 00 01 gives base 0x10000.
        if (b[3] == 0x04)
            base = (uint32_t(b[4]) << 8 | b[5]) << 16;
        else if (b[3] == 0x00) {
            // Example: offset 0xFFF0 with 0x20 bytes reaches 0x10010 and is rejected.
            if (offset + b[0] > 0x10000)
                return false; // a record must not wrap inside its segment
            // A later record writing the same address overwrites the earlier byte.
            for (unsigned i = 0; i < b[0]; ++i)
                image[base + offset + i] = b[4 + i];
        } else if (b[3] != 0x01)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Installed for the run and reset to nullptr before each return.
    static QuietBox quiet;
    platform::SetMessageBoxService(&quiet);
    Input in{data, size};
    TAssembler as("fuzz");
    // Later operations pick from these by a byte modulo their size, so each pick first needs them
    // non-empty.
    std::vector<TAsmKlasse*> ks;
    std::vector<TAsmBlock*> bs;
    // Bytes added so far, checked before each addition, so it can pass 200000 by at most one
    // addition of 16320 bytes.
    size_t total = 0;
    try {
        // At most 200 operations, and the script stops early when the input runs out.
        for (int op = 0; op < 200 && in.n; ++op) {
            // The low three bits choose the operation; bits 3-4, 0x10 and 0x80 choose its variant.
            uint8_t code = in.Byte();
            // An exception from one operation is dropped and the script goes on with the next.
            try {
                switch (code % 8) {
                case 0: {
                    uint32_t start = in.DWord();
                    // Bit 0x80 reads an explicit end; otherwise the end is start plus a 16-bit
                    // length, which can wrap below start.
                    uint32_t end = (code & 0x80) ? in.DWord() : start + in.Word();
                    auto* k = as.NewKlasse("K", 0, start, end, TEnumAsmKlasse(in.Byte() & 1));
                    static const int sizes[] = {4, 2, 1, 3};
                    // Bits 3-4 pick from the table: code 0x08 gives index 1, a pointer size of 2.
                    k->nPointerSize = sizes[(code >> 3) & 3];
                    ks.push_back(k);
                    break;
                }
                case 1:
                    if (!ks.empty())
                        bs.push_back(as.NewBlock("B", ks[in.Byte() % ks.size()], code & 0x10));
                    break;
                case 2:
                    if (!bs.empty() && total < 200000) {
                        // Length 0 to 255, times 64 with bit 0x80, so at most 16320.
                        uint32_t n = in.Byte() * ((code & 0x80) ? 64u : 1u);
                        std::vector<uint8_t> bytes(n);
                        for (auto& b : bytes)
                            b = in.Byte();
                        total += n;
                        // The data bytes are always consumed; without bit 0x10, or with n of 0,
                        // the block gets nullptr instead.
                        bs[in.Byte() % bs.size()]->AddData(n && (code & 0x10) ? bytes.data() : nullptr, n);
                    }
                    break;
                case 3:
                    if (!bs.empty()) {
                        TAsmBlock* b = bs[in.Byte() % bs.size()];
                        // Bits 3-4 choose byte, word, dword, or a string of 0 to 7 'x'.
                        switch ((code >> 3) & 3) {
                        case 0: b->AddConst(in.Byte()); break;
                        case 1: b->AddConst(in.Word()); break;
                        case 2: b->AddConst(in.DWord()); break;
                        default: b->AddConst(std::string(in.Byte() % 8, 'x')); break;
                        }
                    }
                    break;
                case 4:
                    if (!bs.empty()) {
                        TAsmBlock* b = bs[in.Byte() % bs.size()];
                        // The target block may be the same block; the offset is 16 bits.
                        b->AddBlockRef(MakeLinkPoint(bs[in.Byte() % bs.size()], in.Word()), "ref");
                    }
                    break;
                case 5:
                    if (!bs.empty()) {
                        TAsmBlock* b = bs[in.Byte() % bs.size()];
                        b->SetBlockRef(MakeLinkPoint(b, in.Word()), MakeLinkPoint(bs[in.Byte() % bs.size()], in.Byte()),
                                       "set");
                    }
                    break;
                case 6:
                    if (!bs.empty()) {
                        TAsmBlock* b = bs[in.Byte() % bs.size()];
                        // Lengths run 0 to 8, so reads and writes stay inside buf.
                        uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                        tagLinkPoint at = MakeLinkPoint(b, in.Word());
                        if (code & 0x10)
                            b->Write(at, buf, in.Byte() % 9);
                        else
                            b->Read(at, buf, in.Byte() % 9);
                    }
                    break;
                default:
                    // Link in the middle of the script; more operations may follow it.
                    as.Linken();
                    break;
                }
            } catch (const platform::Exception&) {
            }
        }
        // The final link. If it throws, the run ends without output checks.
        as.Linken();
    } catch (const platform::Exception&) {
        platform::SetMessageBoxService(nullptr);
        return 0;
    }

    std::vector<std::string> lines;
    try {
        // Only a hex output that succeeds is checked.
        as.MakeIntelHex(lines);
    } catch (const platform::Exception&) {
        platform::SetMessageBoxService(nullptr);
        return 0;
    }
    // Classes may overlap, and then so may their blocks; the read-back check needs them apart.
    std::map<uint64_t, uint64_t> spans;
    bool apart = true;
    // Spans of non-empty output blocks, keyed by origin. A second block at the same origin fails
    // emplace and clears apart.
    for (const TAsmBlock* b = as.Blocks; b; b = b->Next)
        if (b->Klasse->eKind == akAusgabe && b->dwSize)
            apart = spans.emplace(b->dwOrg, uint64_t(b->dwOrg) + b->dwSize).second && apart;
    uint64_t last = 0;
    // Spans come in origin order, so blocks are apart when each starts at or after the end of the
    // one before. For example, [0x100,0x110) followed by [0x108,…) is not apart.
    for (auto [from, to] : spans) {
        apart = apart && from >= last;
        last = to;
    }
    std::map<uint32_t, uint8_t> image;
    // The hex text must parse even when blocks overlap.
    if (!ReadBack(lines, image))
        __builtin_trap();
    size_t expected = 0;
    // With blocks apart, every byte of every output block must appear in the image at its address
    // with its value.
    for (const TAsmBlock* b = as.Blocks; b && apart; b = b->Next) {
        if (b->Klasse->eKind != akAusgabe)
            continue;
        expected += b->dwSize;
        for (uint32_t i = 0; i < b->dwSize; ++i) {
            auto it = image.find(b->dwOrg + i);
            if (it == image.end() || it->second != b->pData[i])
                __builtin_trap();
        }
    }
    // The image must also hold nothing beyond those blocks' bytes.
    if (apart && image.size() != expected)
        __builtin_trap();
    // The S19 output goes to memory and is not checked; its exceptions are ignored.
    platform::TMemoryStream s;
    try {
        as.MakeS19(s);
    } catch (const platform::Exception&) {
    }
    platform::SetMessageBoxService(nullptr);
    return 0;
}
