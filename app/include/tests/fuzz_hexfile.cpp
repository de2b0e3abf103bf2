// Feeds arbitrary bytes to the hex image reader, with and without a tag line, under both the
// box-and-E_ErrorStr reporting and the raising reporting of the libraries.
#include <cstddef>
#include <cstdint>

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

void ReadAll(const uint8_t* data, size_t size, const anvira::THexErrorPolicy& policy) {
    // A window that crosses a 64 KiB boundary, so extended addresses can land inside it.
    anvira::THexFileData image(0xFF00, 0x100FF, 0, 0, policy);
    platform::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* tag : {"", "Flash"}) {
        try {
            image.Read(stream, tag);
        } catch (const anvira::E_ErrorStr&) {
        } catch (const platform::Exception&) {
        }
        // Every byte of the window answers; the marks and data stay inside the arrays.
        volatile uint32_t marked = image.PatchAnzahl();
        (void)marked;
        if (image.Size() > 0 && image.Data()) {
            volatile uint8_t b = image.GetData(image.dwAddrEnd);
            (void)b;
        }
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
