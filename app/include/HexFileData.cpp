/*
 * Loads Intel-HEX and Motorola S1 records into an address window. pDaten holds the bytes, which
 * start as 0xFF, and pPatch holds a 1 for each byte a record wrote. Read finds the optional
 * "<name>" line with LineReader and stores the start in dwStreamPos. MakePatchData then reads
 * lines until an end record, a tag line, the end of the stream or a faulty record. Each record
 * passes through AuswertungIntelHex or AuswertungS1 and then Place, which checks it against
 * dwAddrStart..dwAddrEnd. Every failure goes through Fail to the THexErrorPolicy and always ends
 * in a throw, which the readers turn into a false result. GetPointer and GetData give
 * range-checked byte access.
 */
#include "app/include/HexFileData.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "platform/MessageBox.h"

namespace anvira {

namespace {

constexpr unsigned kErrorBoxStyle = platform::MB_OK | platform::MB_ICONHAND | platform::MB_SETFOREGROUND;
constexpr const char* kReadExceptionCaption = "ERROR: THexFileData";

// Value of a hexadecimal digit (either letter case), -1 for any other byte.
constexpr std::array<int8_t, 256> MakeHexTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        t[c] = static_cast<int8_t>(c - 'A' + 10);
        t[c + 'a' - 'A'] = static_cast<int8_t>(c - 'A' + 10);
    }
    return t;
}
constexpr std::array<int8_t, 256> kHex = MakeHexTable();

// The byte of two hex digits at p (both must be there), -1 when either is no digit.
inline int HexPair(const char* p) {
    int hi = kHex[static_cast<uint8_t>(p[0])];
    int lo = kHex[static_cast<uint8_t>(p[1])];
    // -1 has its sign bit set, so the OR is negative exactly when either digit is bad.
    return (hi | lo) < 0 ? -1 : (hi << 4) | lo;
}

// Decodes n bytes of hex digits at p into out and adds them to sum; false when any character
// is no digit. The digits are checked once for the whole field.
inline bool DecodeBytes(const char* p, int n, uint8_t* out, unsigned& sum) {
    unsigned bad = 0;  // a non-digit has the table value -1, so 0xF0 shows among these bits
    unsigned s = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned hi = static_cast<uint8_t>(kHex[static_cast<uint8_t>(p[2 * i])]);
        const unsigned lo = static_cast<uint8_t>(kHex[static_cast<uint8_t>(p[2 * i + 1])]);
        // A valid digit 0..15 leaves the high nibble clear, while a bad one, cast from -1, sets it
        // to 0xF.
        bad |= hi | lo;
        const auto v = static_cast<uint8_t>((hi << 4) | lo);
        out[i] = v;
        s += v;
    }
    // The sum and out are written even when a digit is bad; the callers fail on false, so neither
    // value is used then.
    sum += s;
    return (bad & 0xF0) == 0;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printf-style formatting into a std::string. It first formats into a 256-byte stack buffer; if n
// is 256 or more, say 300, it resizes the string to 300 and formats a second time into out.data()
// with room for the terminator. A negative n gives an empty string.
std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list copy;
    // The second pass needs its own va_list, because the one vsnprintf consumed cannot be reused.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string out;
    if (n < 0) {
        va_end(ap);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    }
    va_end(ap);
    return out;
}

// For example, "THexFileData::MakePatchData()" becomes "THexFileData::MakePatchData()-Error".
std::string Caption(std::string_view method) {
    std::string c(method);
    c += "-Error";
    return c;
}

// Reads lines from a stream in blocks. A line that lies within one block and holds no CR but
// perhaps a final one is handed out in place; others are gathered in the caller's buffer.
// Position() is the stream position a byte-by-byte reader would be at.
class LineReader {
public:
    // base_ is the stream position when reading starts. Only an exact TMemoryStream is scanned in
    // place; a derived type takes the block path. When base_ is at or past the end, data_ stays ""
    // with len_ 0, and Next returns false.
    LineReader(platform::TStream& stream, std::string& scratch)
        : stream_(stream), scratch_(scratch), base_(stream.Position()) {
        // A plain memory stream is scanned in place; every other stream is read in blocks.
        if (typeid(stream) == typeid(platform::TMemoryStream)) {
            auto& mem = static_cast<platform::TMemoryStream&>(stream);
            if (base_ < mem.Size()) {
                data_ = reinterpret_cast<const char*>(mem.Memory()) + base_;
                len_ = static_cast<size_t>(mem.Size() - base_);
            }
            direct_ = true;
        } else {
            block_.reset(new char[kBlock]);
            data_ = block_.get();
        }
    }

    // Same rules as THexFileData::ReadZeile.
    bool Next(std::string_view& line) {
        // Fast path: the whole line up to its LF lies in the current buffer. A line without inner
        // CRs comes back as a view into that buffer, and it stays valid only until the next call.
        if (pos_ < len_) {
            const char* start = data_ + pos_;
            const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
            if (nl) {
                size_t n = static_cast<size_t>(nl - start);
                pos_ += n + 1;
                // Only a final CR is cut first; if any CR remains, the copy in scratch_ drops
                // every CR, as ReadZeile does.
                if (n > 0 && start[n - 1] == '\r')
                    --n;
                if (!std::memchr(start, '\r', n)) {
                    line = std::string_view(start, n);
                    return true;
                }
                scratch_.clear();
                AppendWithoutCr(start, n);
                line = scratch_;
                return true;
            }
        }
        // The line runs to the end of the block or of the stream.
        scratch_.clear();
        // Slow path: the line crosses a block border or has no LF. Its pieces are gathered in
        // scratch_, so a CR that is the last byte of one block, followed by the LF opening the
        // next, is still dropped.
        for (;;) {
            const char* start = data_ + pos_;
            const char* nl =
                pos_ < len_ ? static_cast<const char*>(std::memchr(start, '\n', len_ - pos_)) : nullptr;
            if (nl) {
                size_t n = static_cast<size_t>(nl - start);
                AppendWithoutCr(start, n);
                pos_ += n + 1;
                line = scratch_;
                return true;
            }
            AppendWithoutCr(start, len_ - pos_);
            pos_ = len_;
            // At the end of the data, a last line without an LF is handed out; an empty tail, or
            // one of CRs only, returns false, just as ReadZeile does.
            if (!Fill()) {
                line = scratch_;
                return !scratch_.empty();
            }
        }
    }

    // After Next, this is the position of the byte following the LF just consumed.
    int64_t Position() const { return base_ + static_cast<int64_t>(pos_); }
    // Leaves the stream where a byte-by-byte reader would have left it.
    void Sync() { stream_.Seek(Position(), platform::SeekOrigin::Beginning); }

private:
    static constexpr size_t kBlock = 64 * 1024;

    // base_ advances by the consumed length so that Position stays continuous across blocks. An
    // in-place memory stream has no further block.
    bool Fill() {
        base_ += static_cast<int64_t>(len_);
        pos_ = len_ = 0;
        if (direct_)
            return false;
        data_ = block_.get();
        int64_t n = stream_.Read(block_.get(), static_cast<int64_t>(kBlock));
        if (n <= 0)
            return false;
        // The clamp guards against a Read that reports more than the block size.
        len_ = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(kBlock)));
        return true;
    }

    // Copies the runs between CRs, so "A\rB\r" appends "AB".
    void AppendWithoutCr(const char* p, size_t n) {
        while (n > 0) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', n));
            size_t run = cr ? static_cast<size_t>(cr - p) : n;
            scratch_.append(p, run);
            if (!cr)
                return;
            p += run + 1;
            n -= run + 1;
        }
    }

    platform::TStream& stream_;
    std::string& scratch_;
    int64_t base_;  // stream position of data_[0]
    std::unique_ptr<char[]> block_;
    // "" gives memchr and the pointer arithmetic a valid pointer even before the first block.
    const char* data_ = "";
    bool direct_ = false;
    size_t pos_ = 0;
    size_t len_ = 0;
};

} // namespace

// ---- error policies ----

std::string HexErrorMessage(const THexFileData& image, std::string_view core, int line) {
    // The message holds core, then the image's Name and Info, then the line. The box policies show
    // this message and throw it.
    std::string m(core);
    m += "\nTHexFileData::Name: '";
    m += image.Name;
    m += "'\nTHexFileData::Info: '";
    m += image.Info;
    m += "'\n\nFile: HexFileData\nLine: ";
    m += std::to_string(line);
    m += "\n";
    return m;
}

// The message is shown first; E_ErrorStr then carries it, and MakePatchData catches that exception
// without showing it again.
void TBoxHexErrorPolicy::Raise(const THexFileData& image, std::string_view method, std::string_view core,
                               int line) const {
    std::string message = HexErrorMessage(image, core, line);
    platform::ShowMessageBox(message, Caption(method), kErrorBoxStyle);
    throw E_ErrorStr(std::move(message));
}

void TBoxHexErrorPolicy::ShowReadException(const std::string& message) const {
    platform::ShowMessageBox(message, kReadExceptionCaption, platform::MB_ICONHAND);
}

void TLanguageBoxHexErrorPolicy::Raise(const THexFileData& image, std::string_view method, std::string_view core,
                                       int line) const {
    std::string message = HexErrorMessage(image, core, line);
    box_("Message", message, Caption(method), platform::MB_ICONHAND);
    throw E_ErrorStr(std::move(message));
}

void TLanguageBoxHexErrorPolicy::ShowReadException(const std::string& message) const {
    box_("Message", message, kReadExceptionCaption, platform::MB_ICONHAND);
}

void TRaisingHexErrorPolicyBase::Raise(const THexFileData&, std::string_view method, std::string_view core,
                                       int) const {
    // This gives "method: core" only, without the Name, Info and line that the box policies add.
    std::string message(method);
    message += ": ";
    message += core;
    Throw(message);
    throw platform::Exception(message);  // Throw must not return; never go on after an error
}

void TRaisingHexErrorPolicyBase::ShowReadException(const std::string& message) const {
    platform::ShowMessageBox(message, kReadExceptionCaption, platform::MB_ICONHAND);
}

const THexErrorPolicy& AnviraHexErrors() {
    // A single box policy, built on first call and shared by every caller.
    static const TBoxHexErrorPolicy policy;
    return policy;
}

// ---- construction ----

THexFileData::THexFileData(uint32_t orgStart, uint32_t orgEnd, uint32_t offset, uint8_t checksumSoll,
                           const THexErrorPolicy& policy)
    : dwOffset(offset), dwOrgStart(orgStart), dwOrgEnd(orgEnd), cbBufferSize(orgEnd - orgStart + 1),
      dwAddrStart(orgStart + offset), dwAddrEnd(orgEnd + offset), byChecksummeSoll(checksumSoll),
      policy_(&policy) {
    // Checked after the members are computed but before anything is allocated. For example,
    // orgStart 0x8000, orgEnd 0x80FF and offset 0 give 0x100 bytes at addresses 0x8000..0x80FF.
    if (orgEnd < orgStart)
        throw std::invalid_argument("THexFileData: dwOrgEnd below dwOrgStart");
    Allocate();
}

THexFileData::~THexFileData() = default;

void THexFileData::Allocate() {
    // The patch map starts clear: calloc hands a block of the window's size over as fresh zero
    // pages, so only the pages that records mark are ever written.
    pPatch.reset(static_cast<uint8_t*>(std::calloc(cbBufferSize, 1)));
    // calloc reports failure with null rather than by throwing, so the failure is turned into
    // bad_alloc here.
    if (!pPatch)
        throw std::bad_alloc();
    pDaten.reset(new uint8_t[cbBufferSize]);
    // 0xFF for every byte no record writes, the same value GetData returns when there is no data
    // array.
    std::memset(pDaten.get(), 0xFF, cbBufferSize);
}

void THexFileData::Fail(std::string_view method, std::string_view core, int line) const {
    policy_->Raise(*this, method, core, line);
    throw E_ErrorStr(std::string(core));  // a policy must not return; never go on after an error
}

// The method name gets the policy's EvaluatorClass and "::" in front of it.
void THexFileData::FailEvaluator(const char* method, std::string_view core, int line) const {
    std::string text(policy_->EvaluatorClass());
    text += "::";
    text += method;
    Fail(text, core, line);
}

void THexFileData::FailConvert(const char* method, int line) const {
    Fail(method, "Convert-Error", line);
}

inline uint8_t THexFileData::ByteAt(std::string_view line, size_t pos) const {
    // The length is checked before the read, so a short line fails as Convert-Error instead of
    // reading past its end.
    const int v = pos + 2 <= line.size() ? HexPair(line.data() + pos) : -1;
    if (v < 0) [[unlikely]]
        FailConvert("THexFileData::HexByte()", __LINE__);
    return static_cast<uint8_t>(v);
}

// ---- reading ----

bool THexFileData::ReadZeile(platform::TStream& stream, std::string& line) {
    // Byte-by-byte reader: an LF ends the line and every CR is dropped. It returns false only at
    // the end of the stream with nothing gathered. LineReader::Next follows the same rules.
    line.clear();
    uint8_t b;
    while (stream.ReadByte(b)) {
        if (b == '\n')
            return true;
        if (b != '\r')
            line.push_back(static_cast<char>(b));
    }
    return !line.empty();
}

bool THexFileData::Read(platform::TStream& stream, const std::string& name) {
    // The stream always starts at 0. With a name, the block begins after the exact line "<name>",
    // compared with its CRs removed.
    stream.Seek(0, platform::SeekOrigin::Beginning);
    if (name.empty()) {
        dwStreamPos = static_cast<uint32_t>(stream.Position());
    } else {
        const std::string tag = "<" + name + ">";
        std::string scratch;
        LineReader reader(stream, scratch);
        std::string_view line;
        bool found = false;
        while (reader.Next(line)) {
            if (line == tag) {
                found = true;
                break;
            }
        }
        // Runs before Fail, so the stream sits where a byte-by-byte reader would be, even when the
        // tag is missing. Read has no handler, so the throw from Fail leaves Read.
        reader.Sync();
        if (!found)
            Fail("THexFileData::Read()", "THexFileData::Read: " + tag + " not found!", __LINE__);
        dwStreamPos = static_cast<uint32_t>(reader.Position());
    }
    return MakePatchData(stream);
}

// Reads lines from dwStreamPos until a tag line, an end record (Intel-HEX type 1 or S9), the
// end of the stream or a faulty record; S0 and SX lines and lines of other text are skipped.
bool THexFileData::MakePatchData(platform::TStream& stream) {
    // Starts at 0 on every read; only records of types 2 and 4 change it.
    uint32_t extAddr = 0;
    // An empty window releases both arrays and reads nothing.
    if (cbBufferSize == 0) {
        pPatch.reset();
        pDaten.reset();
        return true;
    }
    try {
        // Fresh content; arrays already there are cleared in place rather than allocated anew.
        if (pPatch && pDaten) {
            std::memset(pPatch.get(), 0, cbBufferSize);
            std::memset(pDaten.get(), 0xFF, cbBufferSize);
        } else {
            Allocate();
        }
        stream.Seek(dwStreamPos, platform::SeekOrigin::Beginning);
        std::string scratch;
        scratch.reserve(600);
        LineReader reader(stream, scratch);
        TRecordBuffer data;
        std::string_view line;
        bool result = true;
        for (;;) {
            // This is the position of the line about to be read, so after a break it points at the
            // line that stopped reading.
            dwLinePos = static_cast<uint32_t>(reader.Position());
            if (!reader.Next(line))
                break;
            if (line.empty())
                continue;
            uint32_t addr = 0;
            int count = 0;
            const char first = line[0];
            if (first == ':') {
                // The result codes: 0 for a data record to place, 1 for an address record, 2 for
                // the end record, and 3 for a record fault that has already been reported.
                int r = AuswertungIntelHex(line, extAddr, addr, count, data);
                if (r == 1)
                    continue;
                if (r == 2)
                    break;
                if (r == 3) {
                    result = false;
                    break;
                }
                Place(true, line, addr, count, data);
            } else if (first == '<') {
                break;
            } else if (first == 'S') {
                // A lone "S" gets kind '\0' and falls to the unknown-record failure below.
                const char kind = line.size() > 1 ? line[1] : '\0';
                if (kind == '0' || kind == 'X')
                    continue;
                if (kind == '9')
                    break;
                if (kind == '1') {
                    if (!AuswertungS1(line, addr, count, data)) {
                        result = false;
                        break;
                    }
                    Place(false, line, addr, count, data);
                } else if (kind == '2') {
                    // Fail throws here; the handlers below turn the throw into false.
                    Fail("THexFileData::MakePatchData()",
                         "unknown Motorola-S29 not supported '" + std::string(line) + "'!", __LINE__);
                } else {
                    Fail("THexFileData::MakePatchData()",
                         "unknown Motorola-S not supported '" + std::string(line) + "'!", __LINE__);
                }
            }
            // Any other line is no record and is skipped.
        }
        // Only the normal exit leaves the stream right after the line that stopped reading, for
        // example after the end record.
        reader.Sync();
        return result;
    } catch (const E_ErrorStr&) {
        return false;  // already shown
    } catch (const platform::Exception& e) {
        policy_->ShowReadException(e.Message());
        return false;
    } catch (...) {
        return false;
    }
}

void THexFileData::Place(bool intel, std::string_view line, uint32_t addr, int count, const TRecordBuffer& data) {
    // For example, with a window of 0x8000..0x80FF, addr 0x80F8 and count 16 give end 0x8108,
    // which is past 0x8100 and so fails. addr 0x80F0 gives end 0x8100, which passes and fills
    // offsets 0xF0..0xFF.
    const uint64_t end = static_cast<uint64_t>(addr) + static_cast<uint64_t>(count);  // no 32-bit wrap
    const char* problem = nullptr;
    if (addr < dwAddrStart)
        problem = intel ? "Hex-Addr lower than Buffer-Start!\n" : "S1-Addr lower than Buffer-Start!\n";
    else if (end > static_cast<uint64_t>(dwAddrEnd) + 1)
        problem = intel ? "Hex-Data bigger than Buffer-Size!\n" : "S1-Data bigger than Buffer-Size!\n";
    if (problem) {
        std::string core = problem;
        core += Format("Buffer[0x%04X-0x%04X]\n", dwAddrStart, dwAddrEnd);
        core += line;
        if (intel)
            core += Format("\ndwStart=0x%06X\ncbSize=0x%06X\ndwStart+cbSize=0x%06llX\n", addr,
                           static_cast<unsigned>(count), static_cast<unsigned long long>(end));
        Fail("THexFileData::MakePatchData()", core, __LINE__);
    }
    // This cannot underflow, because addr was checked against dwAddrStart above.
    const size_t at = addr - dwAddrStart;
    std::memcpy(pDaten.get() + at, data.data(), static_cast<size_t>(count));
    // A later record at the same address overwrites the earlier one; its bytes stay marked with 1.
    std::memset(pPatch.get() + at, 1, static_cast<size_t>(count));
}

// One Intel-HEX line: ':', count n, 16-bit address, type, n data bytes, checksum; exactly
// 2n + 11 characters, and the 8-bit sum of all its bytes must be byChecksummeSoll. Types 2 and 4
// replace the extended address that later data records add to their own.
int THexFileData::AuswertungIntelHex(std::string_view line, uint32_t& extAddr, uint32_t& addr, int& count,
                                     TRecordBuffer& data) {
    static constexpr const char* method = "AuswertungIntelHex()";
    // Each helper throws through FailEvaluator, and the handler below turns that into 3.
    auto tooShort = [&](int at) {
        FailEvaluator(method, "IntelHex-Record too short '" + std::string(line) + "'!", at);
    };
    auto checksum = [&](int at) { FailEvaluator(method, "checksumme-error '" + std::string(line) + "'!", at); };
    try {
        if (line.size() < 11)
            tooShort(__LINE__);
        const char* p = line.data();
        const int n = ByteAt(line, 1);
        unsigned sum = static_cast<unsigned>(n);
        // For example, n = 16 needs 43 characters.
        if (line.size() != static_cast<size_t>(2 * n + 11))
            tooShort(__LINE__);
        const uint8_t hi = ByteAt(line, 3);
        const uint8_t lo = ByteAt(line, 5);
        sum += hi + lo;
        // Only a data record uses addr; the other types return before it matters.
        addr = ((static_cast<uint32_t>(hi) << 8) | lo) + extAddr;
        const uint8_t type = ByteAt(line, 7);
        sum += type;
        switch (type) {
        case 0: {
            if (!DecodeBytes(p + 9, n, data.data(), sum))
                FailConvert("THexFileData::HexByte()", __LINE__);
            sum += ByteAt(line, static_cast<size_t>(9 + 2 * n));
            // This is the 8-bit sum over every byte, the checksum included. For ":00000001FF" in
            // the end-record case, 0 + 0 + 0 + 1 + 0xFF = 0x100, which gives 0.
            if (static_cast<uint8_t>(sum) != byChecksummeSoll)
                checksum(__LINE__);
            count = n;
            return 0;
        }
        case 1:
            sum += ByteAt(line, 9);
            if (static_cast<uint8_t>(sum) != byChecksummeSoll)
                checksum(__LINE__);
            return 2;
        case 2:
        case 4: {
            // The value and its checksum sit at fixed places and need a count of at least 2.
            if (line.size() < 15)
                tooShort(__LINE__);
            const uint16_t value = HexWord(line.substr(9, 4));
            sum += (value >> 8) + (value & 0xFF);
            sum += ByteAt(line, 13);
            if (static_cast<uint8_t>(sum) != byChecksummeSoll)
                checksum(__LINE__);
            // For example, type 4 with value 0x0001 and type 2 with value 0x1000 both give
            // 0x10000.
            extAddr = type == 2 ? static_cast<uint32_t>(value) << 4 : static_cast<uint32_t>(value) << 16;
            // MakePatchData continues without placing anything for this record.
            return 1;
        }
        default:
            // Any other type fails; FailEvaluator throws into the handler below.
            FailEvaluator(method, "unknown code '" + std::string(line) + "'!", __LINE__);
        }
    } catch (...) {
        // already reported
    }
    // Reached only through the handler, since every case above either returns or throws.
    return 3;
}

// One S1 line: "S1", count c = n + 3, 16-bit address, n data bytes, checksum; exactly 2n + 10
// characters, and the 8-bit sum of c, address, data and checksum must be 0xFF.
bool THexFileData::AuswertungS1(std::string_view line, uint32_t& addr, int& count, TRecordBuffer& data) {
    static constexpr const char* method = "AuswertungS1()";
    auto tooShort = [&](int at) {
        FailEvaluator(method, "Motorola-S1-Record too short '" + std::string(line) + "'!", at);
    };
    try {
        // With c = n + 3, which counts two address bytes and the checksum, a record of n = 16 has
        // c = 0x13 and is 42 characters long. c = 3 gives 10 characters, which this check already
        // rejects, so an S1 record without data fails.
        if (line.size() < 12)
            tooShort(__LINE__);
        const char* p = line.data();
        const uint8_t c = ByteAt(line, 2);
        unsigned sum = c;
        const int n = static_cast<int>(c) - 3;
        if (n < 0 || line.size() != static_cast<size_t>(2 * n + 10))
            tooShort(__LINE__);
        const uint8_t hi = ByteAt(line, 4);
        const uint8_t lo = ByteAt(line, 6);
        sum += hi + lo;
        addr = (static_cast<uint32_t>(hi) << 8) | lo;
        if (!DecodeBytes(p + 8, n, data.data(), sum))
            FailConvert("THexFileData::HexByte()", __LINE__);
        sum += ByteAt(line, static_cast<size_t>(8 + 2 * n));
        // The sum must be 0xFF, so the checksum byte is the complement of the sum of the other
        // bytes.
        if (static_cast<uint8_t>(sum) != 0xFF)
            FailEvaluator(method, "Motorola-S1-Record ChkSum-Error '" + std::string(line) + "'!", __LINE__);
        count = n;
        return true;
    } catch (...) {
        return false;  // already reported
    }
}

uint8_t THexFileData::HexByte(std::string_view text) const {
    // The same check as ByteAt, applied to the first two characters of text.
    int v = text.size() >= 2 ? HexPair(text.data()) : -1;
    if (v < 0)
        FailConvert("THexFileData::HexByte()", __LINE__);
    return static_cast<uint8_t>(v);
}

uint16_t THexFileData::HexWord(std::string_view text) const {
    int hi = text.size() >= 4 ? HexPair(text.data()) : -1;
    int lo = text.size() >= 4 ? HexPair(text.data() + 2) : -1;
    if ((hi | lo) < 0)
        FailConvert("THexFileData::HexWord()", __LINE__);
    return static_cast<uint16_t>((hi << 8) | lo);
}

uint8_t THexFileData::HexNibble(std::string_view text) const {
    // An empty view counts as a bad digit.
    int v = text.empty() ? -1 : kHex[static_cast<uint8_t>(text[0])];
    if (v < 0)
        FailConvert("THexFileData::HexNibble()", __LINE__);
    return static_cast<uint8_t>(v);
}

// ---- byte access ----

uint8_t* THexFileData::GetPointer(Array which, uint32_t addr) const {
    // A missing array gives nullptr before any range check. Otherwise, for a window starting at
    // 0x8000, address 0x8010 yields array + 0x10, and an address outside the window throws through
    // ThrowGPE.
    uint8_t* array = which == Array::Patch ? pPatch.get() : pDaten.get();
    if (!array)
        return nullptr;
    if (cbBufferSize == 0)
        ThrowGPE(addr, "cbBufferSize == NULL");
    if (addr < dwAddrStart)
        ThrowGPE(addr, "dwAddr < dwAddrStart");
    if (addr > dwAddrEnd)
        ThrowGPE(addr, "dwAddr > dwAddrEnd");
    return array + (addr - dwAddrStart);
}

void THexFileData::ThrowGPE(uint32_t addr, const char* text) const {
    Fail("THexFileData::GetPointer()",
         Format("* %s *\n\ndwAddr \t\t= 0x%08X\ndwAddrStart \t= 0x%08X\ndwAddrEnd \t= 0x%08X\n", text, addr,
                dwAddrStart, dwAddrEnd),
         __LINE__);
}

// Returns 0xFF when there is no data array, the same value unwritten bytes hold.
uint8_t THexFileData::GetData(uint32_t addr) const {
    const uint8_t* p = GetPointer(Array::Daten, addr);
    return p ? *p : 0xFF;
}

} // namespace anvira
