// The trace log's dump of an image: the rows of the byte dump with the patch flags and the
// bytes as characters.
#include "platform/Tick.h"
#include "targetsys/download/HexFileData.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/ZielsystemLog.h"

namespace holmar {

void TZielsystemLog::Dump(THexFileData* pData, uint32_t dwAddrStart, uint16_t wPageSize) {
    DumpImage(pData, dwAddrStart, wPageSize);
}

void TZielsystemLog::Dump(THexFileData* pData) { DumpImage(pData, pData ? pData->AddrStart() : 0, pData ? pData->Size() : 0); }

void TZielsystemLog::DumpImage(THexFileData* pData, uint32_t dwAddrStart, uint32_t cbCount) {
    if (!bEnabled) return;
    TLogIndent indent(this);
    if (!pData) {
        WriteRaw("TZielsystemLog::Dump(THexFileData *Data): Data == NULL!");
        return;
    }
    WriteRaw(Format("CdiHexData='%s'  dwAddrStart=0x%06X  wPageSize=0x%04X", pData->Name.c_str(), dwAddrStart,
                    cbCount));
    for (uint32_t row = 0; row < cbCount; row += 16) {
        const uint32_t addr = dwAddrStart + row;
        std::string line = Format("%06lX:", static_cast<unsigned long>(addr));
        std::string chars;
        const uint32_t n = cbCount - row < 16 ? cbCount - row : 16;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t b = pData->GetData(addr + i);
            line += Format(" %02X%c", b, pData->GetPatch(addr + i) ? '+' : '-');
            chars += b < 32 || b > 125 ? '.' : char(b);
        }
        for (uint32_t i = n; i < 16; ++i) line += "   ";
        WriteRaw(line + "  " + chars);
        if (cbCount - row <= 16) break;  // no wrap of row at the top of the range
    }
}

} // namespace holmar
