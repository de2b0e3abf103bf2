/*
 * Address helpers for the cluster download: they clip a range or a page to the address span of the
 * hex data and find the address where writing a cluster begins.
 */
#include "targetsys/download/DownloadClusterPool.h"

namespace holmar::clusterdownload {

void Trace(TZielsystem* z, const std::string& s) { z->pLog->Write(s); }

void Indented(TZielsystem* z, const std::string& s) {
    TLogIndent indent(z->pLog);
    z->pLog->Write(s);
}

// Computed in 64 bits so addr + size - 1 cannot wrap: addr 0xFFFFFFF0 with size 0x20 gives
// 0x10000000F, which is then clipped to AddrEnd.
bool Clamp(const THexFileData* d, uint64_t addr, uint64_t size, uint32_t& start, uint32_t& end) {
    const uint64_t last = addr + size - 1;
    if (size == 0 || last < d->AddrStart() || addr > d->AddrEnd()) return false;
    start = uint32_t(std::max<uint64_t>(addr, d->AddrStart()));
    end = uint32_t(std::min<uint64_t>(last, d->AddrEnd()));
    return true;
}

bool ClampPage(const THexFileData* d, uint32_t dwPageAddr, uint32_t dwPageSize, uint32_t dwLast, uint32_t& start,
               uint32_t& end) {
    if (dwLast < dwPageAddr) return false;
    return Clamp(d, dwPageAddr, std::min<uint64_t>(dwPageSize, uint64_t(dwLast) - dwPageAddr + 1), start, end);
}

// The cluster starts bPageNr pages before the page: page 0x1200, page size 0x100 and page number 2
// give 0x1000, raised to AddrStart when it lies below.
uint32_t WriteBase(const THexFileData* d, uint32_t dwPageAddr, uint32_t dwPageSize, uint8_t bPageNr) {
    const uint64_t cluster = uint64_t(dwPageAddr) - uint64_t(bPageNr) * dwPageSize;
    return uint32_t(std::max<uint64_t>(cluster, d->AddrStart()));
}

} // namespace holmar::clusterdownload
