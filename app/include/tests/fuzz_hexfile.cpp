// Feeds arbitrary bytes to the hex image reader, with and without a tag line, under both the
// box-and-E_ErrorStr reporting and the raising reporting of the libraries, and to the check of a
// whole block, which must agree with the reader on a block that holds data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/include/HexFileCheck.h"
#include "app/include/HexFileData.h"
#include "platform/MessageBox.h"

namespace {

class SilentBox : public platform::IMessageBox {
public:
    int Show(const std::string&, const std::string&, unsigned) override { return platform::IDOK; }
};

class EFuzzHex : public platform::Exception {
public:
    explicit EFuzzHex(const std::string& m) : platform::Exception(m, 3) {}
};

// A memory stream of a derived class, which the reader takes in blocks rather than in place.
class BlockStream : public platform::TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
};

template <class Stream>
bool ReadOnce(anvira::THexFileData& image, std::string_view bytes, const char* tag) {
    Stream stream(bytes);
    try {
        return image.Read(stream, tag);
    } catch (const anvira::E_ErrorStr&) {
    } catch (const platform::Exception&) {
    }
    return false;
}

void ReadAll(const uint8_t* data, size_t size, const anvira::THexErrorPolicy& policy) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const char* tag : {"", "Flash"}) {
        // A window that crosses a 64 KiB boundary, so extended addresses can land inside it.
        anvira::THexFileData inPlace(0xFF00, 0x100FF, 0, 0, policy);
        anvira::THexFileData blocks(0xFF00, 0x100FF, 0, 0, policy);
        const bool a = ReadOnce<platform::TMemoryStream>(inPlace, bytes, tag);
        const bool b = ReadOnce<BlockStream>(blocks, bytes, tag);
        // Both ways of taking the lines give the same result and the same image.
        if (a != b || std::memcmp(inPlace.Data(), blocks.Data(), inPlace.Size()) != 0 ||
            std::memcmp(inPlace.Patch(), blocks.Patch(), inPlace.Size()) != 0)
            __builtin_trap();
        volatile uint32_t marked = inPlace.PatchAnzahl();
        // A whole block with a data record in the window that the reader took gave it bytes.
        const anvira::THexWhole whole = anvira::CheckHexWhole(bytes, tag, {0xFF00, 0x100FF, false});
        if (whole && a && marked == 0)
            __builtin_trap();
        const anvira::THexWhole strict = anvira::CheckHexWhole(bytes, tag, {0xFF00, 0x100FF, true});
        volatile size_t shown = anvira::HexGapText(strict, tag, "die Firmware").size();
        (void)shown;
        volatile uint8_t last = inPlace.GetData(inPlace.dwAddrEnd);
        (void)last;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentBox box;
    platform::SetMessageBoxService(&box);
    static const anvira::TRaisingHexErrorPolicy<EFuzzHex> raising;
    ReadAll(data, size, anvira::AnviraHexErrors());
    ReadAll(data, size, raising);
    return 0;
}
