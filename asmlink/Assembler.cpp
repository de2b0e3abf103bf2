#include "asmlink/Assembler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace garvo {

namespace {

constexpr const char* kHeader = "Exception: AssemblerLinkler";
constexpr const char* kThrowInfo = "THROW_EAssemblerLinker";

void CopyBytes(void* to, const void* from, size_t n) {
    if (n)
        std::memcpy(to, from, n);
}

// Each sink takes a line of known length: fill writes it at a char pointer and returns the end.

// Lines go into a list, one string per record: the record is built in a small reused buffer
// and copied into its line in one allocation.
struct ListSink {
    explicit ListSink(std::vector<std::string>& l) : list(l) {}
    std::vector<std::string>& list;
    char scratch[TAsmIntelHex::RecordLength(255) + 2];
    template <class Fill> void Line(size_t length, Fill&& fill) {
        if (length > sizeof scratch)
            throw std::length_error("record longer than a line");
        list.emplace_back(scratch, static_cast<size_t>(fill(scratch) - scratch));
    }
};

// Lines go to a stream in large chunks, each ended by CR LF: the text never exists whole, and
// each chunk is written as it fills.
struct ChunkSink {
    static constexpr size_t kChunk = size_t(1) << 20;
    explicit ChunkSink(platform::TStream& s) : stream(s), buffer(std::make_unique<char[]>(kChunk)) {}
    platform::TStream& stream;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    template <class Fill> void Line(size_t length, Fill&& fill) {
        if (length + 2 > kChunk)
            throw std::length_error("record longer than a chunk");
        if (length + 2 > kChunk - used)
            Flush();
        char* end = fill(buffer.get() + used);
        *end++ = '\r';
        *end++ = '\n';
        used = static_cast<size_t>(end - buffer.get());
    }
    // Plain text in front of the records; a text larger than a chunk goes out at once.
    void Append(const std::string& text) {
        if (text.size() > kChunk - used) {
            Flush();
            if (text.size() > kChunk) {
                stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
                return;
            }
        }
        CopyBytes(buffer.get() + used, text.data(), text.size());
        used += text.size();
    }
    void Flush() {
        if (used)
            stream.WriteBuffer(buffer.get(), static_cast<int64_t>(used));
        used = 0;
    }
};

// Lines go into a buffer sized beforehand, each ended by CR LF; a line that does not fit is
// refused before anything is written past the buffer.
struct BufferSink {
    char* p;
    char* end;
    template <class Fill> void Line(size_t length, Fill&& fill) {
        if (length + 2 > static_cast<size_t>(end - p))
            throw std::length_error("record text larger than estimated");
        p = fill(p);
        *p++ = '\r';
        *p++ = '\n';
    }
};

// Splits text into lines at CR LF, LF or CR, as a string list takes its text; a final line
// without a break counts, a break at the very end adds no empty line.
void AppendAsLines(std::string& out, const std::string& text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = n;
        out.append(text, i, end - i);
        out.append("\r\n", 2);
        if (end == n)
            break;
        i = end + 1;
        if (text[end] == '\r' && i < n && text[i] == '\n')
            ++i;
    }
}

// Replaces the stream's bytes from its position on by the same text as lines, followed by the
// records that generate writes into a sink; bound is an upper limit of the records' length.
// On failure the stream keeps its bytes and position.
template <class Generate>
void RewriteTail(platform::TStream& stream, size_t bound, Generate&& generate) {
    const int64_t size = stream.Size();
    const int64_t pos = std::clamp<int64_t>(stream.Position(), 0, size);
    std::string tail(static_cast<size_t>(size - pos), '\0');
    stream.SetPosition(pos);
    int64_t got = 0;
    while (got < static_cast<int64_t>(tail.size())) {
        int64_t r = stream.Read(tail.data() + got, static_cast<int64_t>(tail.size()) - got);
        if (r <= 0)
            break;
        got += r;
    }
    stream.SetPosition(pos);
    if (got != static_cast<int64_t>(tail.size()))
        throw platform::EStreamError("Stream read error");
    std::string lines;
    AppendAsLines(lines, tail);

    if (auto* memory = dynamic_cast<platform::TMemoryStream*>(&stream)) {
        // Records are written straight into the stream's memory. Growing may fail, but before
        // any byte changes; a later failure shrinks the stream back and restores its tail.
        memory->SetSize(pos + static_cast<int64_t>(lines.size() + bound));
        char* base = reinterpret_cast<char*>(memory->Memory()) + pos;
        CopyBytes(base, lines.data(), lines.size());
        BufferSink sink{base + lines.size(), base + lines.size() + bound};
        try {
            generate(sink);
        } catch (...) {
            memory->SetSize(size);
            CopyBytes(memory->Memory() + pos, tail.data(), tail.size());
            memory->SetPosition(pos);
            throw;
        }
        const int64_t end = sink.p - reinterpret_cast<char*>(memory->Memory());
        memory->SetSize(end);
        memory->SetPosition(end);
        return;
    }

    // Any other stream: the records follow the lines in chunks, straight from the writer.
    (void)bound;
    try {
        ChunkSink sink(stream);
        sink.Append(lines);
        generate(sink);
        sink.Flush();
        const int64_t end = stream.Position();
        if (stream.Size() != end)
            stream.SetSize(end);
    } catch (...) {
        // Put the old bytes back as far as the stream lets us.
        stream.SetPosition(pos);
        stream.Write(tail.data(), static_cast<int64_t>(tail.size()));
        stream.SetSize(size);
        stream.SetPosition(pos);
        throw;
    }
}

} // namespace

TAssembler::TAssembler(std::string name)
    : S19(std::make_unique<TAsmS19>()), IntelHex(std::make_unique<TAsmIntelHex>()), sName(std::move(name)) {}

TAssembler::~TAssembler() {
    IntelHex.reset();
    S19.reset();
    delete Klassen;
    delete Blocks;
}

TAsmKlasse* TAssembler::NewKlasse(const std::string& name, int nTyp, uint32_t dwStart, uint32_t dwEnde,
                                  TEnumAsmKlasse kind) {
    TAsmKlasse* k = nullptr;
    try {
        k = new TAsmKlasse(name, nTyp, dwStart, dwEnde, kind);
    } catch (...) {
        throw EAssemblerLinker(kHeader, kThrowInfo,
                               detail::Format("AsmKlasse konnte nicht instanziert werden\nsName = '%s'\nnTyp = "
                                              "%d\ndwStart = 0x%08X\ndwEnde = 0x%08X\nTEnumAsmKlasse = %d",
                                              name.c_str(), nTyp, dwStart, dwEnde, int(kind)),
                               "Assembler", "73", "TAssembler::NewKlasse");
    }
    if (!Klassen)
        Klassen = lastKlasse_ = k;
    else {
        while (lastKlasse_->Next)
            lastKlasse_ = lastKlasse_->Next;
        lastKlasse_->Next = k;
        lastKlasse_ = k;
    }
    return k;
}

TAsmBlock* TAssembler::NewBlock(const std::string& name, TAsmKlasse* klasse, bool bSwap) {
    TAsmBlock* b = nullptr;
    try {
        b = new TAsmBlock(name, klasse, bSwap);
    } catch (const platform::Exception&) {
        throw;
    } catch (...) {
        throw EAssemblerLinker(kHeader, kThrowInfo,
                               detail::Format("AsmBlock konnte nicht instanziert werden\nsName = '%s'", name.c_str()),
                               "Assembler", "100", "TAssembler::NewBlock");
    }
    if (!Blocks)
        Blocks = lastBlock_ = b;
    else {
        while (lastBlock_->Next)
            lastBlock_ = lastBlock_->Next;
        lastBlock_->Next = b;
        lastBlock_ = b;
    }
    return b;
}

// Places the blocks of each class back to back in list order from the class's first address;
// every block after the first starts at an even address. A block that would end past the
// class's capacity, the alignment gaps before it counted, is an error.
void TAssembler::Place() {
    for (TAsmBlock* first = Blocks; first; first = first->Next) {
        if (first->bLinked)
            continue;
        TAsmKlasse* k = first->Klasse;
        uint64_t next = k->dwAnfang;
        for (TAsmBlock* b = first; b; b = b->Next) {
            if (b->bLinked || b->Klasse != k)
                continue;
            // An empty block takes no room, but its address must still be one.
            if (b->dwSize > 0 ? next - k->dwAnfang + b->dwSize > k->dwLength : next > UINT32_MAX)
                throw platform::Exception(detail::Format(
                    "TAssembler::Linken: Block '%s' (0x%08llX bytes at 0x%08llX) does not fit into class '%s' "
                    "(0x%08X..0x%08X)",
                    b->sName.c_str(), static_cast<unsigned long long>(b->dwSize),
                    static_cast<unsigned long long>(next), k->sName.c_str(), k->dwAnfang, k->dwEnde));
            b->dwOrg = static_cast<uint32_t>(next);
            b->bLinked = true;
            next += b->dwSize;
            next += next & 1;
        }
    }
}

// Writes the final address of each fix-up's source into the block that keeps the fix-up.
void TAssembler::Resolve() {
    for (TAsmBlock* b = Blocks; b; b = b->Next) {
        for (TAsmLink* l = b->Links; l; l = l->Next) {
            const int p = b->Klasse->nPointerSize;
            const uint32_t d = l->Des.dwOffset;
            if (int64_t(d) + p > int64_t(b->dwSize))
                detail::RaiseWithBox(
                    "TAssembler::Linken()",
                    detail::Format("Klasse: '%s'\nBlock: '%s'\nDes.dwOffset = 0x%08X\nnPointerSize = %d\n"
                                   "dwSize = 0x%08X",
                                   b->Klasse->sName.c_str(), b->sName.c_str(), d, p, b->dwSize),
                    "Assembler", 192);
            if (p != 1 && p != 2 && p != 4)
                throw platform::Exception("TAssembler::Linken: 'BlockLauf->Klasse->nPointerSize' not supported!");
            const TAsmBlock* src = l->Src.Block;
            if (!src || !src->bLinked)
                throw platform::Exception(detail::Format(
                    "TAssembler::Linken: the source of fix-up '%s' in block '%s' is not a placed block",
                    l->sInfo.c_str(), b->sName.c_str()));
            const uint64_t value = uint64_t(src->dwOrg) + l->Src.dwOffset;
            const uint64_t limit = p == 4 ? 0xFFFFFFFFull : (1ull << (8 * p)) - 1;
            if (value > limit)
                throw platform::Exception(detail::Format(
                    "TAssembler::Linken: address 0x%08llX of fix-up '%s' in block '%s' does not fit into %d "
                    "byte(s)",
                    static_cast<unsigned long long>(value), l->sInfo.c_str(), b->sName.c_str(), p));
            uint8_t* at = b->pData.data() + d;
            for (int i = 0; i < p; ++i)
                at[i] = static_cast<uint8_t>(value >> (8 * (b->bSwap ? p - 1 - i : i)));
        }
    }
}

void TAssembler::Linken() {
    const char* step = kStepPrepare;
    try {
        for (TAsmBlock* b = Blocks; b; b = b->Next) {
            b->bLinked = false;
            b->dwOrg = 0;
        }
        step = kStepPlace;
        Place();
        step = kStepResolve;
        Resolve();
    } catch (const platform::Exception& e) {
        throw EAssemblerLinker(kHeader, step, e.Message(), "Assembler", "222", "TAssembler::Linken");
    } catch (...) {
        throw EAssemblerLinker(kHeader, kThrowInfo, step, "Assembler", "225", "TAssembler::Linken");
    }
}

void TAssembler::EstimateIntelHex(size_t& lines, size_t& bytes) const {
    lines = 1;
    bytes = 13;
    for (const TAsmBlock* b = Blocks; b; b = b->Next) {
        if (b->Klasse->eKind != akAusgabe || b->dwSize == 0)
            continue;
        // Full records, a short one at each end and at each 64 KiB boundary, one extended
        // address record per segment touched.
        size_t segments = b->dwSize / 0x10000 + 2;
        size_t records = b->dwSize / 16 + 2 * segments;
        lines += records + segments;
        bytes += size_t(b->dwSize) * 2 + records * (TAsmIntelHex::RecordLength(0) + 2) +
                 segments * (TAsmIntelHex::RecordLength(2) + 2);
    }
}

size_t TAssembler::EstimateS19() const {
    size_t bytes = TAsmS19::RecordLength(3) + TAsmS19::RecordLength(0) + 4;
    for (const TAsmBlock* b = Blocks; b; b = b->Next)
        if (b->Klasse->eKind == akAusgabe)
            bytes += size_t(b->dwSize) * 2 + (b->dwSize / 16 + 1) * (TAsmS19::RecordLength(0) + 2);
    return bytes;
}

// Data records of at most 16 bytes, split at every 64 KiB boundary so that no record wraps;
// a type-04 record starts every segment the output enters.
template <class Sink> void TAssembler::WriteIntelHex(Sink& sink) {
    TAsmIntelHex& hex = *IntelHex;
    hex.dwBase = 0;
    for (const TAsmBlock* b = Blocks; b; b = b->Next) {
        if (b->Klasse->eKind != akAusgabe)
            continue;
        uint64_t a = b->dwOrg;
        const uint8_t* p = b->pData.data();
        uint32_t left = b->dwSize;
        if (a + left > 0x100000000ull)
            throw platform::Exception(detail::Format(
                "TAssembler::MakeIntelHex: Block '%s' runs past address 0xFFFFFFFF", b->sName.c_str()));
        while (left > 0) {
            const auto addr = static_cast<uint32_t>(a);
            if (addr - hex.dwBase > 0xFFFF)
                sink.Line(TAsmIntelHex::RecordLength(2),
                          [&](char* out) { return hex.PutLinearAddressOffset(out, addr); });
            const uint32_t room = 0x10000 - (addr & 0xFFFF);
            const auto n = static_cast<uint8_t>(std::min({left, uint32_t(16), room}));
            sink.Line(TAsmIntelHex::RecordLength(n),
                      [&](char* out) { return TAsmIntelHex::PutRecord(out, 0x00, addr & 0xFFFF, p, n); });
            a += n;
            p += n;
            left -= n;
        }
    }
    sink.Line(11, [](char* out) {
        std::memcpy(out, ":00000001FF", 11);
        return out + 11;
    });
}

template <class Sink> void TAssembler::WriteS19(Sink& sink) {
    sink.Line(TAsmS19::RecordLength(3), [](char* out) {
        static const uint8_t hdr[3] = {'H', 'D', 'R'};
        return TAsmS19::PutSx(out, "S0", 0, hdr, 3);
    });
    for (const TAsmBlock* b = Blocks; b; b = b->Next) {
        if (b->dwOrg > 0xFFFF)
            throw platform::Exception("MakeS19: BlockLauf->dwOrg > 0xFFFF");
        // A block may end on 0xFFFF, the last address an S1 record can hold.
        if (uint64_t(b->dwOrg) + b->dwSize > 0x10000)
            throw platform::Exception("MakeS19: BlockLauf->dwOrg + BlockLauf->dwSize > 0x10000");
        if (b->Klasse->eKind != akAusgabe)
            continue;
        const uint8_t* p = b->pData.data();
        uint32_t a = b->dwOrg, left = b->dwSize;
        while (left > 0) {
            const auto n = static_cast<uint8_t>(std::min(left, uint32_t(16)));
            sink.Line(TAsmS19::RecordLength(n),
                      [&](char* out) { return TAsmS19::PutSx(out, "S1", static_cast<uint16_t>(a), p, n); });
            a += n;
            p += n;
            left -= n;
        }
    }
    sink.Line(TAsmS19::RecordLength(0), [](char* out) { return TAsmS19::PutSx(out, "S9", 0, nullptr, 0); });
}

void TAssembler::MakeIntelHex(std::vector<std::string>& list) {
    size_t lines, bytes;
    EstimateIntelHex(lines, bytes);
    list.reserve(list.size() + lines);
    ListSink sink(list);
    WriteIntelHex(sink);
}

void TAssembler::MakeS19(std::vector<std::string>& list) {
    ListSink sink(list);
    WriteS19(sink);
}

void TAssembler::MakeS29(std::vector<std::string>&) {
    throw platform::Exception(
        detail::LocatedText("TAssembler::MakeS29()\nnicht unterst\xFCtzt", "Assembler", 281)); // Windows-1252
}

void TAssembler::MakeIntelHex(platform::TStream& stream) {
    size_t lines, bytes;
    EstimateIntelHex(lines, bytes);
    RewriteTail(stream, bytes, [this](auto& sink) { WriteIntelHex(sink); });
}

void TAssembler::MakeS19(platform::TStream& stream) {
    RewriteTail(stream, EstimateS19(), [this](auto& sink) { WriteS19(sink); });
}

void TAssembler::MakeS29(platform::TStream& stream) {
    RewriteTail(stream, 0, [this](auto&) {
        std::vector<std::string> none;
        MakeS29(none);
    });
}

} // namespace garvo
