// Tool information, blob transfer and the module settings file.
#include <cstring>

#include "etsclient/Ets2Cdi.h"
#include "etsclient/WireCodec.h"
#include "platform/profile/PrivateProfile.h"

namespace esmund {

namespace {

// The reply must have exactly this size. The fields read below end at byte 784, and abInfo6 is
// taken from there.
constexpr std::uint32_t kEtsInfoSize = 836;
constexpr std::size_t kProfileBuffer = 256;

// A text area: up to its first zero byte, or the whole area when it holds none.
std::string AreaText(const std::uint8_t* p, std::size_t width) {
    // The search stays within width, so an area with no zero byte yields all width bytes and
    // nothing past the area is read.
    const void* z = std::memchr(p, 0, width);
    const std::size_t n = z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) : width;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

bool TEts2Cdi::GetEtsInfo(tagETSINFO& Info) {
    Exchange ex = Run(FKT_GetEtsInfo, {}, ReplyTimeout(FKT_GetEtsInfo));
    if (!ex.ok || ex.reply->GetcbData() != kEtsInfoSize)  // "CdsRx->GetcbData() != sizeof(BLOCK_ETSINFO)"
        return false;
    const std::uint8_t* p = ex.reply->Bytes().data();
    // The fields are filled into a local copy that is moved into Info only on success, so Info is
    // unchanged when the call fails.
    tagETSINFO info;
    info.dwInfo0 = wire::Get32(p);
    info.sInfo1 = AreaText(p + 4, 260);
    // The area at 264 goes to sInfo3 and the one at 524 to sInfo2.
    info.sInfo3 = AreaText(p + 264, 260);
    info.sInfo2 = AreaText(p + 524, 256);
    info.dwInfo4 = wire::Get16(p + 780);
    info.dwInfo5 = wire::Get16(p + 782);
    std::memcpy(info.abInfo6.data(), p + 784, info.abInfo6.size());
    Info = std::move(info);
    return true;
}

bool TEts2Cdi::BlobWrite(const std::uint8_t* pData, std::uint32_t cbData, std::int32_t lDeviceId) {
    // A zero device id is rejected, and a null pData is allowed only when cbData is zero.
    if (lDeviceId == 0 || (cbData && !pData))  // "no _lDeviceId"
        return false;
    // The block holds the device id, the byte count, then the bytes themselves.
    std::vector<std::uint8_t> b(8 + static_cast<std::size_t>(cbData), 0);
    wire::Put32(b, 0, static_cast<std::uint32_t>(lDeviceId));
    wire::Put32(b, 4, cbData);
    if (cbData)
        std::memcpy(b.data() + 8, pData, cbData);
    // A reply wait of 0 makes InTurn report success as soon as the acknowledgement arrives. No
    // reply is awaited.
    return Run(FKT_ClBlobWrite, std::move(b), 0).ok;
}

bool TEts2Cdi::BlobRead(std::vector<std::uint8_t>& data, std::int32_t lDeviceId) {
    if (lDeviceId == 0)
        return false;
    std::vector<std::uint8_t> b(4, 0);
    wire::Put32(b, 0, static_cast<std::uint32_t>(lDeviceId));
    Exchange ex = Run(FKT_ClBlobRead, std::move(b), ReplyTimeout(FKT_ClBlobRead));
    if (!ex.ok || ex.reply->GetcbData() < 8)  // "cbDaten < sizeof(BLOCK_BLOB)"
        return false;
    const std::uint8_t* p = ex.reply->Bytes().data();
    // The length the tool claims for the blob. The subtraction below cannot wrap, because the size
    // was checked to be at least 8.
    const std::uint32_t n = wire::Get32(p + 4);
    if (ex.reply->GetcbData() - 8 < n)
        return false;
    // A copy: the received block is replaced by the next one.
    data.assign(p + 8, p + 8 + n);
    return true;
}

std::string TEts2Cdi::ModuleSettingsFile(const std::string& folder, const std::string& modulName) {
    // The parts are simply joined with no separator added. For example, "dir/" and "Mod" give
    // "dir/Mod.ini".
    return folder + modulName + ".ini";
}

bool TEts2Cdi::ProfileRead(const std::string& Section, const std::string& Key, const std::string& Default,
                           std::string& Value) {
    tagETSINFO info;
    // Each profile access first asks the tool for its info, and it fails when the tool does not
    // answer.
    if (!GetEtsInfo(info))
        return false;
    // The settings file is placed in the folder that GetEtsInfo returned in sInfo3.
    Value = platform::GetPrivateProfileString(Section, Key, Default, kProfileBuffer,
                                              ModuleSettingsFile(info.sInfo3, modulName_));
    return true;
}

bool TEts2Cdi::ProfileWrite(const std::string& Section, const std::string& Key, const std::string& Value) {
    tagETSINFO info;
    if (!GetEtsInfo(info))
        return false;
    return platform::WritePrivateProfileString(Section, Key, Value, ModuleSettingsFile(info.sInfo3, modulName_));
}

} // namespace esmund
