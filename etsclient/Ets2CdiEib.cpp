// Bus and memory requests: device address, bus communication, memory reads and writes, the
// mask version, download procedures and the tool's own database download.
#include <cstring>

#include "etsclient/Ets2Cdi.h"
#include "etsclient/WireCodec.h"

namespace esmund {

namespace {

using wire::Get16;
using wire::GetS16;
using wire::Put16;
using wire::Put32;

// The size of the fixed request block used by the address, reset, mask and read requests. Bytes
// that no field uses are zero.
constexpr std::size_t kZeroBlock = 48;
// The longest procedure (entries) and segment chain the client walks.
constexpr std::size_t kMaxProcedureEntries = 65536;
// This bound ends the segment walk after that many links, so a chain that loops back on itself
// fails instead of running forever.
constexpr std::size_t kMaxSegments = 65536;
// A segment record is laid out as next (4 bytes), reserved (6), first (4), last (4), data pointer
// (4) and mask pointer (4), which adds up to 26 bytes.
constexpr std::size_t kSegmentRecord = 26;
// The largest block the client hands the tool.
constexpr std::size_t kMaxBlock = 64u * 1024u * 1024u;

// Keeps only the low 32 bits of the pointer value. On a 64-bit build the upper half is dropped.
std::uint32_t Low32(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

} // namespace

// The result of a reply of exactly two bytes (BLOCK_EIBLIB_RETURN / BLOCK_EIB_RETURN).
static int TwoByteResult(const std::shared_ptr<const TEts2CdiCds>& reply) {
    // A reply of any other length counts as failure, even when the acknowledgement arrived.
    if (reply->GetcbData() != 2)
        return kEibFailed;
    return GetS16(reply->Bytes().data());
}

// The mode goes in bytes 0 and 1 and the address in bytes 4 and 5. Bytes 2 and 3 stay zero.
int TEts2Cdi::EibSetAddress(std::uint16_t wMode, std::uint16_t wPa) {
    std::vector<std::uint8_t> b(kZeroBlock, 0);
    Put16(b, 0, wMode);
    Put16(b, 4, wPa);
    Exchange ex = Run(FKT_EibSetAddress, std::move(b), ReplyTimeout(FKT_EibSetAddress));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibStartComm() {
    // The request carries no block at all. InTurn sends a null data pointer with size 0.
    Exchange ex = Run(FKT_EibStartComm, {}, ReplyTimeout(FKT_EibStartComm));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibStopComm() {
    Exchange ex = Run(FKT_EibStopComm, {}, ReplyTimeout(FKT_EibStopComm));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibResetEibBcu(std::uint16_t wPa) {
    std::vector<std::uint8_t> b(kZeroBlock, 0);
    Put16(b, 0, wPa);
    Exchange ex = Run(FKT_EibResetEibBcu, std::move(b), ReplyTimeout(FKT_EibResetEibBcu));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibGetRomMask(std::uint16_t* pMask) {
    Exchange ex = Run(FKT_EibGetRomMask, std::vector<std::uint8_t>(kZeroBlock, 0), ReplyTimeout(FKT_EibGetRomMask));
    // The reply must be exactly 4 bytes: the mask word, then the result.
    if (!ex.ok || ex.reply->GetcbData() != 4)
        return kEibFailed;
    const std::uint8_t* p = ex.reply->Bytes().data();
    // pMask may be null. The result is still returned.
    if (pMask)
        *pMask = Get16(p);
    return GetS16(p + 2);
}

int TEts2Cdi::EibDbDoDownload2(HWND hWnd, std::int32_t lDeviceId, std::uint16_t wNewPhysAddr,
                               std::uint16_t wOldPhysAddr, const tagEIB_BASE_PROGRAMMING* pProg,
                               std::uint16_t wMode) {
    // The block is 24 bytes: handle low word at 0, device id at 2, new address at 6, old address
    // at 8, 12 programming bytes at 10 and the mode at 22.
    std::vector<std::uint8_t> b(24, 0);
    Put16(b, 0, static_cast<std::uint16_t>(hWnd & 0xFFFF));
    Put32(b, 2, static_cast<std::uint32_t>(lDeviceId));
    Put16(b, 6, wNewPhysAddr);
    Put16(b, 8, wOldPhysAddr);
    // With a null pProg the 12 programming bytes are sent as zero.
    if (pProg)
        std::memcpy(b.data() + 10, pProg->bytes.data(), 12);
    Put16(b, 22, wMode);
    Exchange ex = Run(FKT_EibDbDoDownload2, std::move(b), ReplyTimeout(FKT_EibDbDoDownload2));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibExecuteProcedure(HWND hWnd, std::uint16_t wPa, int bLocal, const std::uint8_t* pProc,
                                  const EIB_DOWNLOAD_IMAGE_SEGMENT* pImage) {
    if (!Betriebsbereit() || !pProc)
        return kEibFailed;
    // Entry 1 must be the connect entry. Entry 0 is not checked.
    if (pProc[kProcedureEntrySize] != ADM1_Connect)
        return kEibFailed;  // "*lpByte != ADM1_Connect"
    std::size_t entries = 0;
    // The scan starts at entry 1 and looks for the end entry, counting that entry in. For example,
    // an end entry at index 3 gives 4 entries.
    for (std::size_t i = 1; i < kMaxProcedureEntries; ++i) {
        if (pProc[i * kProcedureEntrySize] == ADM1_End) {
            entries = i + 1;
            break;
        }
    }
    if (entries == 0)
        return kEibFailed;  // no end entry within reach
    const std::size_t L = entries * kProcedureEntrySize;
    // The header is 10 bytes: handle, address and local flag as 16-bit values, then the procedure
    // length L as a 32-bit value.
    std::size_t total = 10 + L;
    std::size_t count = 0;
    for (const auto* s = pImage; s; s = s->next) {
        // A chain longer than kMaxSegments, a segment whose last is below its first, or a null
        // data or mask pointer makes the whole request fail.
        if (++count > kMaxSegments || s->last < s->first || !s->data || !s->mask)
            return kEibFailed;
        // Each segment adds its record plus n data bytes and n mask bytes. For example, first
        // 0x100 and last 0x10F give 26 + 2 * 16 = 58 bytes.
        total += kSegmentRecord + 2 * (static_cast<std::size_t>(s->last - s->first) + 1);
        // The total is checked after each segment, so the sum never passes 64 MiB before the block
        // is allocated.
        if (total > kMaxBlock)
            return kEibFailed;
    }
    std::vector<std::uint8_t> b(total, 0);
    Put16(b, 0, static_cast<std::uint16_t>(hWnd & 0xFFFF));
    Put16(b, 2, wPa);
    Put16(b, 4, static_cast<std::uint16_t>(bLocal & 0xFFFF));
    Put32(b, 6, static_cast<std::uint32_t>(L));
    std::memcpy(b.data() + 10, pProc, L);
    std::size_t at = 10 + L;
    // This second walk visits the same segments that the first walk sized, so the writes stay
    // inside total.
    for (const auto* s = pImage; s; s = s->next) {
        const std::size_t n = static_cast<std::size_t>(s->last - s->first) + 1;
        Put32(b, at, Low32(s->next));
        std::memcpy(b.data() + at + 4, s->reserved.data(), 6);
        Put32(b, at + 10, s->first);
        Put32(b, at + 14, s->last);
        Put32(b, at + 18, Low32(s->data));
        Put32(b, at + 22, Low32(s->mask));
        at += kSegmentRecord;
        // The data bytes follow the record, then the mask bytes. The pointer fields above carry
        // only the pointers' low 32 bits.
        std::memcpy(b.data() + at, s->data, n);
        at += n;
        std::memcpy(b.data() + at, s->mask, n);
        at += n;
    }
    Exchange ex = Run(FKT_EibExecuteProcedure, std::move(b), ReplyTimeout(FKT_EibExecuteProcedure));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

// ---- memory ----

#define ESMUND_RANGE_CHECK(end, start, text)                 \
    do {                                                     \
        if ((end) < (start)) {                               \
            ErrorBox(text, "Ets2CdiEib", __LINE__);          \
            return kEibFailed;                               \
        }                                                    \
    } while (0)

int TEts2Cdi::EibWriteMem(std::uint16_t wAddr, const std::uint8_t* pData, std::uint16_t wMemStart,
                          std::uint16_t wMemEnd) {
    // When end is below start, the macro shows a box and returns kEibFailed. Equal values mean a
    // single byte.
    ESMUND_RANGE_CHECK(wMemEnd, wMemStart, "wMemEnd < wMemStart");
    // The length counts both ends. For example, start 0x100 and end 0x103 give n = 4.
    const std::size_t n = static_cast<std::size_t>(wMemEnd - wMemStart) + 1;
    if (!pData)
        return kEibFailed;
    // The header is 6 bytes: address, start, end. The n data bytes follow.
    std::vector<std::uint8_t> b(6 + n, 0);
    Put16(b, 0, wAddr);
    Put16(b, 2, wMemStart);
    Put16(b, 4, wMemEnd);
    std::memcpy(b.data() + 6, pData, n);
    Exchange ex = Run(FKT_EibWriteMem, std::move(b), ReplyTimeout(FKT_EibWriteMem));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibReadMem(std::uint16_t wAddr, std::uint8_t* pData, std::uint16_t wMemStart, std::uint16_t wMemEnd) {
    ESMUND_RANGE_CHECK(wMemEnd, wMemStart, "wMemEnd < wMemStart");
    const std::size_t n = static_cast<std::size_t>(wMemEnd - wMemStart) + 1;
    // The read request uses the fixed block, with the address at byte 0, the start at byte 4 and
    // the end at byte 8.
    std::vector<std::uint8_t> b(kZeroBlock, 0);
    Put16(b, 0, wAddr);
    Put16(b, 4, wMemStart);
    Put16(b, 8, wMemEnd);
    Exchange ex = Run(FKT_EibReadMem, std::move(b), ReplyTimeout(FKT_EibReadMem));
    // The reply must be at least 6 + n bytes. The result sits in bytes 4 and 5 and the data begins
    // at byte 6.
    if (!ex.ok || ex.reply->GetcbData() < 6 + n)  // "CdsRx->GetcbData() < sizeof(BLOCK_EIB_READMEM)"
        return kEibFailed;
    const std::uint8_t* p = ex.reply->Bytes().data();
    // A null pData discards the data but still returns the result.
    if (pData)
        std::memcpy(pData, p + 6, n);
    return GetS16(p + 4);
}

int TEts2Cdi::EibWriteMemBlock(const std::uint8_t* pImage, std::uint16_t wBase, std::uint16_t wMemStart,
                               std::uint16_t wMemEnd, const std::uint8_t* pMask) {
    ESMUND_RANGE_CHECK(wMemEnd, wMemStart, "wMemEnd < wMemStart");
    // This check keeps start - base from going negative.
    if (!pImage || !pMask || wMemStart < wBase)
        return kEibFailed;
    const std::size_t n = static_cast<std::size_t>(wMemEnd - wMemStart) + 1;
    // The offset into the caller's image and mask. For example, base 0x100 and start 0x120 give
    // 0x20.
    const std::size_t off = static_cast<std::size_t>(wMemStart - wBase);
    std::vector<std::uint8_t> b(6 + 2 * n, 0);
    // The start is written at byte 0 and again at byte 2. The base itself is not sent.
    Put16(b, 0, wMemStart);
    Put16(b, 2, wMemStart);
    Put16(b, 4, wMemEnd);
    std::memcpy(b.data() + 6, pImage + off, n);
    std::memcpy(b.data() + 6 + n, pMask + off, n);
    Exchange ex = Run(FKT_EibWriteMemBlock, std::move(b), ReplyTimeout(FKT_EibWriteMemBlock));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibReadMemBlock(std::uint8_t* pImage, std::uint16_t wBase, std::uint16_t wMemStart,
                              std::uint16_t wMemEnd) {
    ESMUND_RANGE_CHECK(wMemEnd, wMemStart, "wMemEnd < wMemStart");
    if (!pImage || wMemStart < wBase)
        return kEibFailed;
    const std::size_t n = static_cast<std::size_t>(wMemEnd - wMemStart) + 1;
    std::vector<std::uint8_t> b(kZeroBlock, 0);
    // Unlike the write, the read sends the base, in bytes 0 and 1.
    Put16(b, 0, wBase);
    Put16(b, 4, wMemStart);
    Put16(b, 8, wMemEnd);
    Exchange ex = Run(FKT_EibReadMemBlock, std::move(b), ReplyTimeout(FKT_EibReadMemBlock));
    // The reply must be at least 8 + n bytes, with the result in bytes 6 and 7 and the data from
    // byte 8.
    if (!ex.ok || ex.reply->GetcbData() < 8 + n)  // "CdsRx->GetcbData() < sizeof(BLOCK_EIB_READMEMBLOCK)"
        return kEibFailed;
    const std::uint8_t* p = ex.reply->Bytes().data();
    std::memcpy(pImage + (wMemStart - wBase), p + 8, n);
    return GetS16(p + 6);
}

int TEts2Cdi::EibWriteUserMemBlock(const std::uint8_t* pDaten, std::uint32_t BufStart, std::uint32_t MemStart,
                                   std::uint32_t MemEnde, const std::uint8_t* pPatch) {
    ESMUND_RANGE_CHECK(MemEnde, MemStart, "dwMemEnd < dwMemStart");
    if (!pDaten || !pPatch || MemStart < BufStart)
        return kEibFailed;
    const std::size_t n = static_cast<std::size_t>(MemEnde - MemStart) + 1;
    // The payload holds 2n bytes, so n is capped at 32 MiB. A full 32-bit span such as 0 to
    // 0xFFFFFFFF is rejected here.
    if (n > kMaxBlock / 2)
        return kEibFailed;
    const std::size_t off = MemStart - BufStart;
    // The header is three 32-bit values, then the data bytes and the patch bytes, n of each.
    std::vector<std::uint8_t> b(12 + 2 * n, 0);
    Put32(b, 0, MemStart);
    Put32(b, 4, MemStart);
    Put32(b, 8, MemEnde);
    std::memcpy(b.data() + 12, pDaten + off, n);
    std::memcpy(b.data() + 12 + n, pPatch + off, n);
    Exchange ex = Run(FKT_EibWriteUserMemBlock, std::move(b), ReplyTimeout(FKT_EibWriteUserMemBlock));
    return ex.ok ? TwoByteResult(ex.reply) : kEibFailed;
}

int TEts2Cdi::EibReadUserMemBlock(std::uint8_t* pDaten, std::uint32_t BufStart, std::uint32_t MemStart,
                                  std::uint32_t MemEnde) {
    ESMUND_RANGE_CHECK(MemEnde, MemStart, "dwMemEnd < dwMemStart");
    if (!pDaten || MemStart < BufStart)
        return kEibFailed;
    const std::size_t n = static_cast<std::size_t>(MemEnde - MemStart) + 1;
    std::vector<std::uint8_t> b(kZeroBlock, 0);
    // The buffer start, memory start and memory end are each sent as 32 bits. The rest of the
    // 48-byte block is zero.
    Put32(b, 0, BufStart);
    Put32(b, 4, MemStart);
    Put32(b, 8, MemEnde);
    Exchange ex = Run(FKT_EibReadUserMemBlock, std::move(b), ReplyTimeout(FKT_EibReadUserMemBlock));
    // The reply must be at least 14 + n bytes, with the result in bytes 12 and 13 and the data
    // from byte 14.
    if (!ex.ok || ex.reply->GetcbData() < 14 + n)  // "CdsRx->GetcbData() < sizeof(BLOCK_EIB_READUSERMEMBLOCK)"
        return kEibFailed;
    const std::uint8_t* p = ex.reply->Bytes().data();
    std::memcpy(pDaten + (MemStart - BufStart), p + 14, n);
    return GetS16(p + 12);
}

} // namespace esmund
