// Image helpers and the one-file picture store of the picture decoder.
#include "ui/DispImage.h"

#include <cstring>

#include "gdi/GdiBmp.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiWnd.h"

// ---- Image helpers ----------------------------------------------------------------------------

CENDRA_RESULT CreateAndFillImage(const SDyraImage* image, GDI_HANDLE* bitmap)
{
    // A null image is RET_FALSE, checked before the bitmap pointer, so *bitmap is left untouched
    // in that case.
    if (!image)
        return RET_FALSE;
    if (!bitmap)
        return ERR_INVALID_ARG;
    *bitmap = 0;
    // Width times Height is taken in 32 bits. For example, 320 x 240 gives 76800 pixels, and
    // 153600 bytes are copied at two bytes per pixel.
    const uint32_t pixels = uint32_t(image->Width) * image->Height;
    // The record is untrusted: a size the library cannot hold or pixels that are not there end
    // here instead of in the graphics library's panic or a read through a null pointer.
    if (image->Width > uint16_t(kGdiBmpMaxWidth) || image->Height > uint16_t(kGdiBmpMaxHeight) ||
        (pixels && !image->Pixels))
        return ERR_INVALID_ARG;
    // Width and height fit int16_t here because they passed the library maximums above.
    const GDI_HANDLE h = GdiBmpCreate(int16_t(image->Width), int16_t(image->Height), 16);
    if (!h)
        return ERR_GDI;
    // An image with a zero dimension gets an empty bitmap and no copy, so its Pixels may be null.
    if (pixels) {
        GdiMemLockGuard lock(h);
        // Pixel data starts after the resource header and the bitmap header. The guard unlocks the
        // resource when this scope ends.
        std::memcpy(lock.data() + kGdiResHeader + kGdiBitmapHeader, image->Pixels, size_t(pixels) * 2);
    }
    *bitmap = h;
    return RET_OK;
}

void ReleaseImage(GDI_HANDLE* bitmap)
{
    if (bitmap && *bitmap)
        GdiResRelease(*bitmap);
}

// ---- Picture file store -----------------------------------------------------------------------

namespace {
// The one file the store holds: its name, its bytes, the size written so far, the read or write
// position, and a CLOSED, READING or WRITING state.
struct PictureStore {
    char name[kDispPictureNameMax + 1];
    uint8_t data[kDispPictureCapacity];
    uint32_t size;
    uint32_t position;
    int32_t state;
};
PictureStore g_store{};

// The highest position a write may reach: one byte of the data is never written.
constexpr uint32_t kWriteLimit = kDispPictureCapacity - 1;

// Handles are compared by address, so any other pointer, null included, is refused by every file
// operation.
bool IsStore(DispPictureHandle h) { return h == g_store.data; }
} // namespace

DispPictureHandle DispPictureOpen(const char* name)
{
    // Only one file may be open at a time, so opening while reading or writing fails.
    if (g_store.state != DISP_PICTURE_CLOSED || !name)
        return nullptr;
    g_store.position = 0;
    // The name must match the stored one exactly; on a mismatch the store stays closed.
    if (std::strcmp(name, g_store.name) != 0)
        return nullptr;
    g_store.state = DISP_PICTURE_READING;
    return g_store.data;
}

DispPictureHandle DispPictureCreate(const char* name)
{
    if (g_store.state != DISP_PICTURE_CLOSED || !name)
        return nullptr;
    g_store.position = 0;
    // Longer names are cut to kDispPictureNameMax characters, so a later open with the full longer
    // name will not match.
    const size_t n = strnlen(name, kDispPictureNameMax);
    std::memcpy(g_store.name, name, n);
    g_store.name[n] = 0;
    // Creating replaces any earlier file, and its size starts again at zero.
    g_store.size = 0;
    g_store.state = DISP_PICTURE_WRITING;
    return g_store.data;
}

void DispPictureClose(DispPictureHandle handle)
{
    if (IsStore(handle))
        g_store.state = DISP_PICTURE_CLOSED;
}

uint32_t DispPictureRead(DispPictureHandle handle, void* buffer, uint32_t count)
{
    if (!IsStore(handle) || g_store.state != DISP_PICTURE_READING || count == 0 || !buffer)
        return 0;
    // Reads stop at size. With size 100 and position 90, a request for 20 bytes returns 10, and
    // later reads return 0.
    const uint32_t left = g_store.position < g_store.size ? g_store.size - g_store.position : 0;
    if (count > left)
        count = left;
    std::memcpy(buffer, g_store.data + g_store.position, count);
    g_store.position += count;
    return count;
}

uint32_t DispPictureWrite(DispPictureHandle handle, const void* data, uint32_t count)
{
    if (!IsStore(handle) || g_store.state != DISP_PICTURE_WRITING || !data)
        return 0;
    // Writes stop at kWriteLimit. Position 65530 gives room 5, so a write of 10 bytes returns 5.
    const uint32_t room = g_store.position < kWriteLimit ? kWriteLimit - g_store.position : 0;
    if (count > room)
        count = room;
    if (count == 0)
        return 0;
    std::memcpy(g_store.data + g_store.position, data, count);
    g_store.position += count;
    // Size is the highest position reached, so seeking back and overwriting does not shrink the
    // file.
    if (g_store.position > g_store.size)
        g_store.size = g_store.position;
    return count;
}

int32_t DispPictureSeek(DispPictureHandle handle, uint32_t offset, int32_t origin)
{
    if (!IsStore(handle) || g_store.state == DISP_PICTURE_CLOSED)
        return -1;
    uint32_t target;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = g_store.position + offset; break;
    // Origin 2 counts from the last byte: with size 100 and offset 0 the target is 99.
    case 2: target = g_store.size - 1 + offset; break;
    default: return -1;
    }
    // While writing, a seek may go past the end up to kWriteLimit, and size grows to include the
    // target byte.
    if (g_store.state == DISP_PICTURE_WRITING) {
        if (target > kWriteLimit)
            return -1;
        g_store.position = target;
        if (target + 1 > g_store.size)
            g_store.size = target + 1;
        return 0;
    }
    // While reading, the target must be a byte that already exists.
    if (target >= g_store.size)
        return -1;
    g_store.position = target;
    return 0;
}

int32_t DispPictureTell(DispPictureHandle handle)
{
    if (!IsStore(handle) || g_store.state == DISP_PICTURE_CLOSED)
        return -1;
    return int32_t(g_store.position);
}

bool DispPictureStore(const char* name, const void* data, size_t size)
{
    if (!name || (size && !data))
        return false;
    DispPictureHandle h = DispPictureCreate(name);
    if (!h)
        return false;
    // A file of kWriteLimit (65535) bytes still fits. One byte more is refused, and the store
    // keeps the new name with an empty file.
    const bool fits = size <= kWriteLimit;
    if (fits && size)
        DispPictureWrite(h, data, uint32_t(size));
    if (!fits)
        g_store.size = 0;
    DispPictureClose(h);
    return fits;
}

// Handles still held keep their address, but every operation on them fails once the state is
// closed.
void DispPictureReset()
{
    g_store.name[0] = 0;
    g_store.size = 0;
    g_store.position = 0;
    g_store.state = DISP_PICTURE_CLOSED;
}

int32_t DispPictureState() { return g_store.state; }

const DispPictureFileOps* DispPictureOps()
{
    // The entries follow the field order of DispPictureFileOps: open, close, read, seek, tell.
    static const DispPictureFileOps ops{DispPictureOpen, DispPictureClose, DispPictureRead, DispPictureSeek,
                                        DispPictureTell};
    return &ops;
}

// ---- Graphics-library services the decoder uses -----------------------------------------------

GDI_HANDLE DispImgCreateWindow(int16_t width, int16_t height) { return GdiWndCreate(0, 0, width, height, nullptr, 0); }
void DispImgShowWindow(GDI_HANDLE window) { GdiWndShow(window); }
void DispImgHideWindow(GDI_HANDLE window) { GdiWndHide(window); }
void DispImgUnlock(GDI_HANDLE resource) { GdiResUnlock(resource); }
void DispImgDecodingHook() {}
