// Property requests of the extended client; every failure is shown in a simple message dialog,
// by the client's window thread like every box of the client.
#include <cstring>

#include "etsclient/Ets2Cdi.h"
#include "etsclient/WireCodec.h"
#include "platform/MessageBox.h"

namespace esmund {

namespace {

using wire::Get16;
using wire::GetS16;
using wire::Put16;

// The failure text of a request: "not in order" alone, the frame's texts behind the name.
std::string FrameFailure(const char* request, const char* qualified, const std::string& failure) {
    // Only "not in order" passes through bare. Texts starting with "WaitSv", or exactly "CdsRx",
    // get the request's name in front, giving e.g. "EibReadEibProperty(): CdsRx". Any other text
    // becomes the generic message naming the qualified method.
    if (failure == "not in order")
        return failure;
    if (failure.rfind("WaitSv", 0) == 0 || failure == "CdsRx")
        return std::string(request) + ": " + failure;
    return std::string("Unbekannter Fehler in '") + qualified + "'!";
}

// Lays out the 12-byte head with object index at 0, property id at 4 offsets in steps of two:
// start index at 4, count at 6 and element size at 8. It then adds extra zeroed bytes, so any
// payload starts at 12. Bytes 10 and 11 stay zero for a write and become 0xAA for a read.
std::vector<std::uint8_t> Head(std::uint16_t obj, std::uint16_t pid, std::uint16_t start, std::uint16_t count,
                               std::uint16_t size, bool read, std::size_t extra) {
    std::vector<std::uint8_t> b(12 + extra, 0);
    Put16(b, 0, obj);
    Put16(b, 2, pid);
    Put16(b, 4, start);
    Put16(b, 6, count);
    Put16(b, 8, size);
    if (read)
        b[10] = b[11] = 0xAA;
    return b;
}

} // namespace

// Shows the text from whatever thread calls, then yields kEibFailed, so every failure path can
// return this call directly.
int TEts2Cdi_Extended1::PropertyFailure(const std::string& text) {
    BoxFromAnyThread(text, "", platform::kStylePlain);
    return kEibFailed;
}

int TEts2Cdi_Extended1::EibReadEibProperty(std::uint8_t* Buffer, std::uint16_t wObjectIdx, std::uint16_t wPropertyID,
                                           std::uint16_t wStartIndex, std::uint16_t cElements,
                                           std::uint16_t cbElement) {
    static const char* const name = "EibReadEibProperty()";
    Exchange ex = Run(FKT_EibReadEibProperty, Head(wObjectIdx, wPropertyID, wStartIndex, cElements, cbElement, true, 0),
                      ReplyTimeout(FKT_EibReadEibProperty));
    if (!ex.ok && (ex.gone || ex.told))
        return kEibFailed;  // deleted by a handler during the wait, or the user was told: nothing more to show
    if (!ex.ok)
        return PropertyFailure(FrameFailure(name, "TEts2Cdi_Extended1::EibReadEibProperty", ex.failure));
    // The reply must at least repeat the 12-byte head before its count and size can be read.
    const std::uint32_t len = ex.reply->GetcbData();
    if (len < 12)
        return PropertyFailure(std::string(name) + ": CdsRx->GetcbData() < sizeof(BLOCK_EIB_READEIBPROPERTY)");
    const std::uint8_t* p = ex.reply->Bytes().data();
    // The reply's count at 6 times its element size at 8 must equal the bytes after the head, and
    // must not exceed what was asked. For example, asking 4 elements of 2 bytes allows at most 8
    // data bytes: a 20-byte reply stating 4 and 2 passes, one stating 5 and 2 fails.
    const std::size_t got = static_cast<std::size_t>(Get16(p + 6)) * Get16(p + 8);
    const std::size_t asked = static_cast<std::size_t>(cElements) * cbElement;
    if (got != len - 12 || got > asked)
        return PropertyFailure(std::string(name) + ": cbMemSizeRx != sizeSoll");
    // Nothing is copied when no data came back or Buffer is null; the status is still returned.
    if (got && Buffer)
        std::memcpy(Buffer, p + 12, got);
    // The result is the signed 16-bit status at offset 10 of the reply.
    return GetS16(p + 10);
}

int TEts2Cdi_Extended1::EibWriteEibProperty(const std::uint8_t* Buffer, std::uint16_t wObjectIdx,
                                            std::uint16_t wPropertyID, std::uint16_t wStartIndex,
                                            std::uint16_t cElements, std::uint16_t cbElement) {
    static const char* const name = "EibWriteEibProperty()";
    // The payload is count times size bytes. With zero elements only the head is sent and Buffer
    // may be null.
    const std::size_t sent = static_cast<std::size_t>(cElements) * cbElement;
    if (sent && !Buffer)
        return PropertyFailure(std::string("Unbekannter Fehler in 'TEts2Cdi_Extended1::EibWriteEibProperty'!"));
    auto b = Head(wObjectIdx, wPropertyID, wStartIndex, cElements, cbElement, false, sent);
    if (sent)
        std::memcpy(b.data() + 12, Buffer, sent);
    Exchange ex = Run(FKT_EibWriteEibProperty, std::move(b), ReplyTimeout(FKT_EibWriteEibProperty));
    if (!ex.ok && (ex.gone || ex.told))
        return kEibFailed;  // deleted by a handler during the wait, or the user was told: nothing more to show
    if (!ex.ok)
        return PropertyFailure(FrameFailure(name, "TEts2Cdi_Extended1::EibWriteEibProperty", ex.failure));
    if (ex.reply->GetcbData() < 12)
        return PropertyFailure(std::string(name) + ": CdsRx->GetcbData() < sizeof(BLOCK_EIB_WRITEEIBPROPERTY)");
    const std::uint8_t* p = ex.reply->Bytes().data();
    // The reply's count times size must cover at least what was sent; no data is read back from
    // it.
    if (static_cast<std::size_t>(Get16(p + 6)) * Get16(p + 8) < sent)
        return PropertyFailure(std::string(name) + ": cbMemSizeRx < cbMemSizeTx");
    return GetS16(p + 10);
}

int TEts2Cdi_Extended1::EibWriteEibCtrlProperty(std::uint8_t* Buffer, std::uint16_t wObjectIdx,
                                                std::uint16_t wPropertyID, std::uint8_t bExpected) {
    static const char* const name = "EibWriteEibCtrlProperty()";
    if (!Buffer)
        return PropertyFailure("Unbekannter Fehler in 'TEts2Cdi_Extended1::EibWriteEibCtrlProperty'!");
    // The control request is 18 bytes: 10 bytes copied from Buffer, object index at 10, property
    // id at 12, the expected byte at 14, and zeros after. Buffer must hold at least 10 bytes.
    std::vector<std::uint8_t> b(18, 0);
    std::memcpy(b.data(), Buffer, 10);
    Put16(b, 10, wObjectIdx);
    Put16(b, 12, wPropertyID);
    b[14] = bExpected;
    Exchange ex = Run(FKT_EibWriteEibCtrlProperty, std::move(b), ReplyTimeout(FKT_EibWriteEibCtrlProperty));
    if (!ex.ok && (ex.gone || ex.told))
        return kEibFailed;  // deleted by a handler during the wait, or the user was told: nothing more to show
    if (!ex.ok)
        return PropertyFailure(FrameFailure(name, "TEts2Cdi_Extended1::EibWriteEibCtrlProperty", ex.failure));
    if (ex.reply->GetcbData() < 18)
        return PropertyFailure(std::string(name) + ": CdsRx->GetcbData() < sizeof(BLOCK_EIB_WRITEEIBCTRLPROPERTY)");
    const std::uint8_t* p = ex.reply->Bytes().data();
    // The reply's first 10 bytes overwrite Buffer, and its status sits at 16 rather than 10.
    std::memcpy(Buffer, p, 10);
    return GetS16(p + 16);
}

} // namespace esmund
