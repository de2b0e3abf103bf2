#pragma once
// Pictures of the display application: the host's SDyraImage records made into bitmaps of the
// graphics library, the one-file picture store from which the picture decoder reads, and the
// picture decoder (baseline JPEG and GIF) that draws into a window of the graphics library.
#include <cstddef>
#include <cstdint>

#include "Cendra.h"
#include "gdi/GdiMem.h"

// ---- Image helpers ----------------------------------------------------------------------------

// Makes a 16-bit bitmap of the image's Width x Height pixels, copied unchanged, and stores its
// handle in *bitmap. A null image is RET_FALSE and *bitmap is not touched. An image the library
// cannot hold (null pixels with a size, Width above 2047, Height above 1023) is ERR_INVALID_ARG,
// no room in the graphics heap ERR_GDI; *bitmap is 0 then.
CENDRA_RESULT CreateAndFillImage(const SDyraImage* image, GDI_HANDLE* bitmap);
// Releases the bitmap when *bitmap is not 0 (GdiResRelease). Callers set the handle to 0.
void ReleaseImage(GDI_HANDLE* bitmap);

// ---- Picture file store -----------------------------------------------------------------------

constexpr size_t kDispPictureNameMax = 80;      // characters of the stored name
constexpr size_t kDispPictureCapacity = 65536;  // bytes of the store's data

// A handle is the address of the store's data; null means none.
typedef void* DispPictureHandle;

enum : int32_t {
    DISP_PICTURE_CLOSED = 0,
    DISP_PICTURE_READING = 1,
    DISP_PICTURE_WRITING = 2,
};

DispPictureHandle DispPictureOpen(const char* name);
void DispPictureClose(DispPictureHandle handle);
uint32_t DispPictureRead(DispPictureHandle handle, void* buffer, uint32_t count);
// Origin 0 from the start, 1 from the position, 2 from the last byte; 0 or -1.
int32_t DispPictureSeek(DispPictureHandle handle, uint32_t offset, int32_t origin);
int32_t DispPictureTell(DispPictureHandle handle);
DispPictureHandle DispPictureCreate(const char* name);
uint32_t DispPictureWrite(DispPictureHandle handle, const void* data, uint32_t count);
// Stores a whole file under the name (create, write, close); false when the store is open or the
// data does not fit (the file is then empty). The way a host's picture reaches the store.
bool DispPictureStore(const char* name, const void* data, size_t size);
// Empties the store: no name, no data, closed.
void DispPictureReset();
int32_t DispPictureState();

// The five file operations in the order the decoder takes them.
struct DispPictureFileOps {
    DispPictureHandle (*open)(const char* name);
    void (*close)(DispPictureHandle handle);
    uint32_t (*read)(DispPictureHandle handle, void* buffer, uint32_t count);
    int32_t (*seek)(DispPictureHandle handle, uint32_t offset, int32_t origin);
    int32_t (*tell)(DispPictureHandle handle);
};
const DispPictureFileOps* DispPictureOps();

// ---- Graphics-library services the decoder uses -----------------------------------------------

// A window at (0, 0) of that size without window procedure.
GDI_HANDLE DispImgCreateWindow(int16_t width, int16_t height);
void DispImgShowWindow(GDI_HANDLE window);
void DispImgHideWindow(GDI_HANDLE window);
void DispImgUnlock(GDI_HANDLE resource);
void DispImgDecodingHook();

// ---- Picture decoder --------------------------------------------------------------------------

constexpr size_t kDispImgWorkArea = 2048;
// Decoded pictures are at most what a bitmap of the graphics library holds.
constexpr int32_t kDispImgMaxWidth = 2047;
constexpr int32_t kDispImgMaxHeight = 1023;

enum : int32_t {
    DISP_IMG_OPTION_DEFAULT = 5,   // the mode a new viewer starts with
};

struct DispImgViewer;

// Hands the decoder its work area (kDispImgWorkArea bytes; the viewers are taken from it).
void DispImgInit(void* workArea, size_t size);
DispImgViewer* DispImgCreateViewer(GDI_HANDLE window);
void DispImgDestroyViewer(DispImgViewer* viewer);
void DispImgSetOption(DispImgViewer* viewer, int32_t option);
void DispImgSetFileOps(DispImgViewer* viewer, const DispPictureFileOps* ops);
// Red, green and blue 0 to 240 in steps of 16, and the colour's attribute.
void DispImgSetBackground(DispImgViewer* viewer, uint8_t red, uint8_t green, uint8_t blue, uint8_t attr);
// 1 when the file was opened and its kind (gif; jpg, jpe, jpeg in any letter case) and size were
// read; any other value otherwise.
int32_t DispImgLoad(DispImgViewer* viewer, const char* name);
int32_t DispImgWidth(const DispImgViewer* viewer);
int32_t DispImgHeight(const DispImgViewer* viewer);
void DispImgSetOutputSize(DispImgViewer* viewer, int32_t width, int32_t height);
// Non-zero on success. A corrupt file, one larger than the library can hold or a read past the
// file's end is a failure.
int32_t DispImgDecode(DispImgViewer* viewer);
// Non-zero on success: the background and the decoded picture drawn into the viewer's window.
int32_t DispImgDraw(DispImgViewer* viewer);

// The decoded picture as 8-bit red, green, blue triples, row after row (for checks); null before
// a successful decode.
const uint8_t* DispImgPixels(const DispImgViewer* viewer, int32_t* width, int32_t* height);

// The output size of a picture pw x ph shrunk into a box bw x bh keeping its aspect, never enlarged.
void DispImgFitInto(int32_t pw, int32_t ph, int32_t bw, int32_t bh, int32_t* width, int32_t* height);
