#pragma once
// The hex image as the link library exports it: the shared reader with Lumard's error policy,
// which raises EXPortHexFileData (help context 3) with "method: text" and shows no box first.
#include <cstdint>

#include "app/include/HexFileData.h"
#include "tcplink/XPortException.h"

namespace lumard {

// The policy every TXPortHexFileData uses.
const anvira::THexErrorPolicy& XPortHexErrors();

class TXPortHexFileData : public anvira::THexFileData {
public:
    TXPortHexFileData(uint32_t dwOrgStart, uint32_t dwOrgEnd, uint32_t dwOffset, uint8_t byChecksummeSoll)
        : THexFileData(dwOrgStart, dwOrgEnd, dwOffset, byChecksummeSoll, XPortHexErrors()) {}
};

} // namespace lumard
