/*
 * Implements the IEtsClient requests by forwarding each one unchanged to the wrapped client object
 * when one is set. With no client every call fails without side effects: boolean requests return
 * false, the module name is empty and bus requests return kNoClient. The two requests that take a
 * window also convert the opaque window pointer into the platform's handle type.
 */
#include "targetsys/framework/EtsClientCdi.h"

namespace holmar {

// Without a client every request fails as the client's own failures do.
constexpr int kNoClient = -100;

bool TEtsClientCdi::GetEtsInfoWorkPath(std::string& sInfo1) {
    esmund::tagETSINFO info;
    // sInfo1 is assigned only when the client answers, so on failure the caller's string keeps its
    // old content.
    if (!cdi_ || !cdi_->GetEtsInfo(info)) return false;
    sInfo1 = info.sInfo1;
    return true;
}

bool TEtsClientCdi::ProfileRead(const std::string& s, const std::string& k, const std::string& d, std::string& v) {
    // Short-circuit: without a client nothing is asked and v stays unchanged, as the interface
    // promises.
    return cdi_ && cdi_->ProfileRead(s, k, d, v);
}

bool TEtsClientCdi::ProfileWrite(const std::string& s, const std::string& k, const std::string& v) {
    return cdi_ && cdi_->ProfileWrite(s, k, v);
}

std::string TEtsClientCdi::GetModulName() { return cdi_ ? cdi_->GetModulName() : std::string(); }

int TEtsClientCdi::EibSetAddress(uint16_t f, uint16_t pa) { return cdi_ ? cdi_->EibSetAddress(f, pa) : kNoClient; }
int TEtsClientCdi::EibStartComm() { return cdi_ ? cdi_->EibStartComm() : kNoClient; }
int TEtsClientCdi::EibStopComm() { return cdi_ ? cdi_->EibStopComm() : kNoClient; }
int TEtsClientCdi::EibGetRomMask(uint16_t* m) { return cdi_ ? cdi_->EibGetRomMask(m) : kNoClient; }
int TEtsClientCdi::EibReadMemBlock(uint8_t* img, uint16_t base, uint16_t s, uint16_t e) {
    return cdi_ ? cdi_->EibReadMemBlock(img, base, s, e) : kNoClient;
}
int TEtsClientCdi::EibWriteMemBlock(uint8_t* img, uint16_t base, uint16_t s, uint16_t e, uint8_t* m) {
    return cdi_ ? cdi_->EibWriteMemBlock(img, base, s, e, m) : kNoClient;
}
int TEtsClientCdi::EibResetEibBcu(uint16_t pa) { return cdi_ ? cdi_->EibResetEibBcu(pa) : kNoClient; }
int TEtsClientCdi::EibReadUserMemBlock(uint8_t* p, uint32_t b, uint32_t s, uint32_t e) {
    return cdi_ ? cdi_->EibReadUserMemBlock(p, b, s, e) : kNoClient;
}
int TEtsClientCdi::EibWriteUserMemBlock(uint8_t* p, uint32_t b, uint32_t s, uint32_t e, uint8_t* m) {
    return cdi_ ? cdi_->EibWriteUserMemBlock(p, b, s, e, m) : kNoClient;
}
int TEtsClientCdi::EibReadEibProperty(uint8_t* p, uint16_t o, uint16_t id, uint16_t i, uint16_t n, uint16_t c) {
    return cdi_ ? cdi_->EibReadEibProperty(p, o, id, i, n, c) : kNoClient;
}
int TEtsClientCdi::EibWriteEibCtrlProperty(uint8_t* p, uint16_t o, uint16_t id, uint8_t e) {
    return cdi_ ? cdi_->EibWriteEibCtrlProperty(p, o, id, e) : kNoClient;
}
int TEtsClientCdi::EibExecuteProcedure(void* hWnd, uint16_t wPa, int bLocal, const uint8_t* pProc,
                                       const esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* pImage) {
    if (!cdi_) return kNoClient;
    // The pointer's bits are converted to an integer through uintptr_t and handed to the platform
    // handle type.
    return cdi_->EibExecuteProcedure(platform::HWND(reinterpret_cast<uintptr_t>(hWnd)), wPa, bLocal, pProc, pImage);
}
int TEtsClientCdi::EibDbDoDownload2(void* hWnd, long id, uint16_t n, uint16_t o, void* prog, uint16_t mode) {
    if (!cdi_) return kNoClient;
    // prog must point to a tagEIB_BASE_PROGRAMMING, because it is cast to that type without a
    // check; the device id is passed on as a 32-bit value.
    return cdi_->EibDbDoDownload2(platform::HWND(reinterpret_cast<uintptr_t>(hWnd)), int32_t(id), n, o,
                                  static_cast<const esmund::tagEIB_BASE_PROGRAMMING*>(prog), mode);
}

} // namespace holmar
