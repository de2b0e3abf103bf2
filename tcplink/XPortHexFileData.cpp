/*
 * Supplies the shared policy that makes hex-image errors raise EXPortHexFileData.
 */
#include "tcplink/XPortHexFileData.h"

namespace lumard {

const anvira::THexErrorPolicy& XPortHexErrors() {
    static const anvira::TRaisingHexErrorPolicy<EXPortHexFileData> policy;
    return policy;
}

} // namespace lumard
