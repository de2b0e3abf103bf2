// Decodes arbitrary bytes as a JPEG or GIF picture through the picture store: the first byte
// chooses the kind, the next two the box it is shrunk into. No input may make the decoder read
// past the file, end the process (libjpeg's error exit), allocate without bound or make the
// graphics library panic while the picture is drawn.
#include <cstdio>
#include <cstdlib>

#include "CendraSim.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiWnd.h"
#include "ui/DispImage.h"

namespace {

alignas(64) uint8_t g_area[2 << 20];
GDI_HANDLE g_window = 0;

bool Start()
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    SimInit();
    GdiInit(g_area, sizeof g_area);
    g_window = GdiWndCreate(0, 0, 130, 110, nullptr, 0);
    if (!g_window)
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    if (size < 3)
        return 0;
    const char* name = (data[0] & 1) ? "f.gif" : "f.jpg";
    const int32_t bw = data[1], bh = data[2];
    DispPictureReset();
    if (!DispPictureStore(name, data + 3, size - 3))
        return 0;
    DispImgViewer* v = DispImgCreateViewer(g_window);
    if (!v)
        std::abort();
    DispImgSetFileOps(v, DispPictureOps());
    DispImgSetBackground(v, 0x10, 0x20, 0x30, 0);
    if (DispImgLoad(v, name) == 1) {
        int32_t w = 0, h = 0;
        DispImgFitInto(DispImgWidth(v), DispImgHeight(v), bw, bh, &w, &h);
        DispImgSetOutputSize(v, w, h);
        if (DispImgDecode(v))
            DispImgDraw(v);
    }
    if (DispPictureState() != DISP_PICTURE_CLOSED)
        std::abort();   // every load and decode closes the file again
    DispImgDestroyViewer(v);
    return 0;
}
