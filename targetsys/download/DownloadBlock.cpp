// The block download of the target system: the medium dispatch in front of the medium's
// downloader.
#include "targetsys/download/DownloadEib.h"
#include "targetsys/download/DownloadRS232.h"
#include "targetsys/download/HexFileData.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

// Checks the medium and initialises EIB or RS232 to match, then hands the block to BlockDownloader
// when one is set; otherwise it replaces that medium's downloader with a new one for this call and
// runs it.
bool TZielsystem::DownloadBlock(THexFileData* pData, uint32_t dwPagesPerCluster, uint32_t dwPageSize,
                                TEnumDownloadInit eInit) {
    CheckMedium("TZielsystem::DownloadBlock");
    if (Medium == medEib) ggfInitEIB();
    else ggfInitRS232();
    if (BlockDownloader) return BlockDownloader(pData, dwPagesPerCluster, dwPageSize, eInit);
    if (Medium == medEib) {
        // The new downloader is built before the old one is deleted.
        auto* d = new TDownloadEib(this);
        delete pDownloadEib;
        pDownloadEib = d;
        return pDownloadEib->Download(pData, dwPagesPerCluster, dwPageSize, eInit);
    }
    auto* d = new TDownloadRS232(this);
    delete pDownloadRS232;
    pDownloadRS232 = d;
    return pDownloadRS232->Download(pData, dwPagesPerCluster, dwPageSize, eInit);
}

} // namespace holmar
