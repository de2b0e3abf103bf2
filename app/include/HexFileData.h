#pragma once
// The hex image: a byte image of one address window of a device memory with a parallel patch
// map of the bytes that a record gave, filled from Intel-HEX or Motorola S1 text.
//
// One class serves Anvira, Istren, Jorvel and Lumard (exported there as TXPortHexFileData);
// they differ only in how an error reaches the user, which the error policy passed to the
// constructor decides (see THexErrorPolicy below).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace anvira {

// The exception of the hex image: the complete error message. No base class; thrown by value
// after the error box, so whoever catches it does not show it again.
class E_ErrorStr {
public:
    explicit E_ErrorStr(std::string text) : ErrorText(std::move(text)) {}
    E_ErrorStr(const E_ErrorStr& other) = default;
    ~E_ErrorStr() = default;

    std::string ErrorText;
};

class THexFileData;

// How an image reports an error. Implementations must outlive every image that uses them.
class THexErrorPolicy {
public:
    virtual ~THexErrorPolicy() = default;

    // Class name in front of the method texts of the two record evaluators
    // ("THexFileData" gives "THexFileData::AuswertungS1()").
    virtual std::string_view EvaluatorClass() const { return "THexFileData"; }

    // Reports one error and raises the deliverable's exception; never returns.
    // method: the method text ("THexFileData::GetPointer()"); core: the core text;
    // line: source line of the raising statement (for the message tail).
    [[noreturn]] virtual void Raise(const THexFileData& image, std::string_view method, std::string_view core,
                                    int line) const = 0;

    // Shows a class-library exception (platform::Exception) that ended a read of records.
    virtual void ShowReadException(const std::string& message) const = 0;
};

// The full message of Anvira, Istren and Jorvel: the core text, then Name, Info, file and line.
std::string HexErrorMessage(const THexFileData& image, std::string_view core, int line);

// Anvira and Istren: the full message in platform::ShowMessageBox with the caption
// method + "-Error" and the style 0x10010, then E_ErrorStr. A class-library exception while
// reading shows its message under "ERROR: THexFileData" with the style 0x10.
class TBoxHexErrorPolicy : public THexErrorPolicy {
public:
    [[noreturn]] void Raise(const THexFileData& image, std::string_view method, std::string_view core,
                            int line) const override;
    void ShowReadException(const std::string& message) const override;
};

// Jorvel: the same messages and order, but shown through a box function of the shape of
// Belkor's LanguageMessageBox (ASCII caption, text, caption, style), called with the ASCII
// caption "Message" and the style 0x10; its result is ignored.
class TLanguageBoxHexErrorPolicy : public THexErrorPolicy {
public:
    using BoxFunction = int (*)(const std::string& asciiCaption, const std::string& text,
                                const std::string& caption, int style);
    explicit TLanguageBoxHexErrorPolicy(BoxFunction box) : box_(box) {}

    [[noreturn]] void Raise(const THexFileData& image, std::string_view method, std::string_view core,
                            int line) const override;
    void ShowReadException(const std::string& message) const override;

private:
    BoxFunction box_;
};

// Lumard: no box at the place of the error and no tail; the message is method + ": " + core,
// raised as Ex (a class-library exception, so a read of records that it ends shows it in the
// "ERROR: THexFileData" box). The evaluators' method texts begin with "TXPortHexFileData::".
class TRaisingHexErrorPolicyBase : public THexErrorPolicy {
public:
    std::string_view EvaluatorClass() const override { return "TXPortHexFileData"; }
    [[noreturn]] void Raise(const THexFileData& image, std::string_view method, std::string_view core,
                            int line) const override;
    void ShowReadException(const std::string& message) const override;

protected:
    [[noreturn]] virtual void Throw(const std::string& message) const = 0;
};

// Lumard: TXPortHexFileData constructs its image with
// TRaisingHexErrorPolicy<EXPortHexFileData>::Instance(), EXPortHexFileData being its
// platform::Exception with the help context 3, constructible from the message.
template <class Ex>
class TRaisingHexErrorPolicy : public TRaisingHexErrorPolicyBase {
    static_assert(std::is_base_of_v<platform::Exception, Ex>, "the exception must be a class-library exception");

public:
    static const TRaisingHexErrorPolicy& Instance() {
        static const TRaisingHexErrorPolicy policy;
        return policy;
    }

protected:
    [[noreturn]] void Throw(const std::string& message) const override { throw Ex(message); }
};

// The shared policy of Anvira and Istren (the default of the constructor).
const THexErrorPolicy& AnviraHexErrors();

class THexFileData {
public:
    // Which array of the image GetPointer addresses.
    enum class Array { Patch, Daten };
    // Room for the data of one record (at most 255 bytes).
    using TRecordBuffer = std::array<uint8_t, 512>;

    // Window dwOrgStart..dwOrgEnd (inclusive); records carry the addresses moved by dwOffset.
    // Throws std::invalid_argument when dwOrgEnd is below dwOrgStart.
    THexFileData(uint32_t dwOrgStart, uint32_t dwOrgEnd, uint32_t dwOffset, uint8_t byChecksummeSoll,
                 const THexErrorPolicy& policy = AnviraHexErrors());
    ~THexFileData();
    THexFileData(const THexFileData&) = delete;
    THexFileData& operator=(const THexFileData&) = delete;

    // Reads the records from the first line (empty name) or from the line behind "<name>".
    // True: read to their end. False: a faulty record was reported; the image holds the records
    // before it. A missing tag line is reported and raised (the image is left as it was).
    bool Read(platform::TStream& stream, const std::string& name);
    // Reads one line: LF ends it, CR is dropped; false at the end of the stream with nothing read.
    bool ReadZeile(platform::TStream& stream, std::string& line);
    // Reads the records from dwStreamPos into fresh arrays; false after a faulty record or a
    // class-library exception (both already shown).
    bool MakePatchData(platform::TStream& stream);

    // One record line each; see the .cpp for the rules. Results of AuswertungIntelHex:
    // 0 data, 1 extended address, 2 end, 3 faulty (reported). AuswertungS1: false when faulty.
    int AuswertungIntelHex(std::string_view line, uint32_t& dwExtAddr, uint32_t& dwAddr, int& count,
                           TRecordBuffer& data);
    bool AuswertungS1(std::string_view line, uint32_t& dwAddr, int& count, TRecordBuffer& data);

    // Exactly two (four, one) hexadecimal digits at the start of the text; anything else is
    // reported as "Convert-Error" and raised.
    uint8_t HexByte(std::string_view text) const;
    uint16_t HexWord(std::string_view text) const;
    uint8_t HexNibble(std::string_view text) const;

    // The byte at a record address; 0xFF without a data array. Outside the window: reported, raised.
    uint8_t GetData(uint32_t dwAddr) const;
    // Range-tested position of an address in one of the arrays; nullptr when that array is absent.
    uint8_t* GetPointer(Array which, uint32_t dwAddr) const;
    // Reports an address error of GetPointer and raises; never returns.
    [[noreturn]] void ThrowGPE(uint32_t dwAddr, const char* text) const;

    // Patch-map operations of the libraries.
    bool GetPatch(uint32_t dwAddr) const;
    void SetPatch(uint32_t dwAddr);
    void ClrPatch(uint32_t dwAddr);
    void SetData(uint32_t dwAddr, uint8_t value);
    // Clears the mark of every byte (of the window, or of dwAddrVon..dwAddrBis) whose data is value.
    void ClrPatchForData(uint8_t value);
    void ClrPatchForData(uint8_t value, uint32_t dwAddrVon, uint32_t dwAddrBis);
    // Marked bytes in the window, or among count addresses from dwAddr on.
    uint32_t PatchAnzahl() const;
    uint32_t PatchAnzahl(uint32_t dwAddr, uint32_t count) const;
    // Within the common range leaves marked exactly the bytes that either image marks and whose
    // data differ; false when an error occurred on the way.
    bool PatchAbgleich(const THexFileData* older);
    // Moves the window of record addresses; the content stays.
    void SetOffset(uint32_t offset);
    bool IsValidAddr(uint32_t dwAddr) const;

    uint32_t Size() const { return cbBufferSize; }
    uint8_t* Data() const { return pDaten.get(); }
    uint8_t* Patch() const { return pPatch.get(); }

    // Merges another image of equal size by position; returns the number of conflicts
    // (positions both mark with different bytes).
    uint32_t Insert(const THexFileData& other);
    // Takes the bytes that the other image marks among count addresses from dwAddr on.
    void Insert(const THexFileData& other, uint32_t dwAddr, uint32_t count);
    // Marks and writes one byte; a word high byte first; a buffer of count bytes.
    void Insert(uint32_t dwAddr, uint8_t value);
    void Insert(uint32_t dwAddr, uint16_t value);
    void Insert(uint32_t dwAddr, const uint8_t* buffer, uint16_t count);
    // Takes every byte that the other image marks, by address.
    void Add(const THexFileData& other);
    // Lowest marked address (dwAddrStart + cbBufferSize when none), highest (0 when none).
    uint32_t MinAddr() const;
    uint32_t MaxAddr() const;
    // Appends CR LF to line and writes it; false when writing raised.
    bool WriteZeile(platform::TStream& stream, std::string& line);

    const THexErrorPolicy& Policy() const { return *policy_; }
    // Replaces the error policy; the new one must outlive every later use of the image.
    void SetPolicy(const THexErrorPolicy& policy) { policy_ = &policy; }

    // The image's fields; users read them, only Name and Info are theirs to set.
    uint32_t dwStreamPos = 0;  // stream position of the first record line
    uint32_t dwLinePos = 0;    // stream position of the line MakePatchData is evaluating
    uint32_t dwOffset;         // record address minus nominal address
    uint32_t dwOrgStart;       // nominal window
    uint32_t dwOrgEnd;
    uint32_t cbBufferSize;     // dwOrgEnd - dwOrgStart + 1
    std::string Name;          // names the image in error texts
    std::string Info;          // further description in error texts
    uint32_t dwAddrStart;      // record-address window: dwOrg* + dwOffset
    uint32_t dwAddrEnd;
    uint8_t byChecksummeSoll;  // required 8-bit sum of an Intel-HEX record

private:
    [[noreturn]] void Fail(std::string_view method, std::string_view core, int line) const;
    [[noreturn]] void FailEvaluator(const char* method, std::string_view core, int line) const;
    [[noreturn]] void FailConvert(const char* method, int line) const;
    void Allocate();
    // HexByte of the two characters at pos of a record line.
    inline uint8_t ByteAt(std::string_view line, size_t pos) const;
    void Place(bool intel, std::string_view line, uint32_t dwAddr, int count, const TRecordBuffer& data);

    struct FreeBytes {
        void operator()(uint8_t* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<uint8_t[], FreeBytes> pPatch;  // 0 = not given, 1 = given by a record
    std::unique_ptr<uint8_t[]> pDaten;  // 0xFF where no record gave the byte
    const THexErrorPolicy* policy_;
};

} // namespace anvira
