// The picture decoder: baseline JPEG through libjpeg-turbo and GIF through giflib, both reading
// through the file operations a viewer was handed. The first image of an animated GIF is shown.
// Pictures are shrunk to the output size by picking the nearest source pixel, reduced to the
// display's 4 bits per channel and drawn as a 16-bit bitmap over the viewer's background.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiWnd.h"
#include "ui/DispImage.h"

namespace {

// Chosen by KindOf from the file name's extension; with None, Load, Decode and Run all fail.
enum class Kind { None, Jpeg, Gif };

// Number of slots in g_viewers; DispImgCreateViewer returns null while all of them are in use.
constexpr size_t kMaxViewers = 4;
// Sizes a file can announce before anything is allocated for it. JPEG rows are read one at a
// time, so only their width matters; a GIF frame is held whole.
constexpr int32_t kJpegMaxSide = 65500;

} // namespace

// One viewer slot. Load sets width and height, and sets the output size to match. SetOutputSize
// changes the output size and clears decoded. Decode fills rgb and sets decoded. Draw and Pixels
// work only while decoded is set.
struct DispImgViewer {
    // DestroyViewer resets the whole struct, which clears this flag and frees the slot.
    bool used = false;
    GDI_HANDLE window = 0;
    int32_t option = DISP_IMG_OPTION_DEFAULT;
    const DispPictureFileOps* ops = nullptr;
    uint8_t background[3] = {0, 0, 0};   // 8-bit red, green, blue
    // Only the low two bits are kept (SetBackground masks with 3); Draw passes them as the fill
    // colour's fourth field.
    uint8_t backgroundAttr = 0;
    Kind kind = Kind::None;
    // Has room for the terminator. Each Run reopens the file by this name, so Load and Decode read
    // it separately.
    char name[kDispPictureNameMax + 1] = {};
    int32_t width = 0;                   // the loaded picture's size
    int32_t height = 0;
    int32_t outWidth = 0;                // the size it is decoded to
    int32_t outHeight = 0;
    bool decoded = false;
    std::vector<uint8_t> rgb;            // outWidth x outHeight triples once decoded
};

namespace {

// A fixed pool; viewers are pointers into it, never allocated.
DispImgViewer g_viewers[kMaxViewers];
void* g_workArea = nullptr;

// ---- File access through the viewer's operations ---------------------------------------------

class File {
public:
    // Opens only when open, read and close are all supplied; otherwise open() is false and read
    // returns 0.
    File(const DispPictureFileOps* ops, const char* name) : ops_(ops)
    {
        if (ops_ && ops_->open && ops_->read && ops_->close)
            handle_ = ops_->open(name);
    }
    // Every return path of JpegRun and GifRun closes the file through this destructor. That
    // includes the one after a longjmp, because the File lives in the same frame as the setjmp.
    ~File()
    {
        if (handle_)
            ops_->close(handle_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool open() const { return handle_ != nullptr; }
    uint32_t read(void* buffer, uint32_t count) { return handle_ ? ops_->read(handle_, buffer, count) : 0; }

private:
    const DispPictureFileOps* ops_;
    DispPictureHandle handle_ = nullptr;
};

// Lower-cases the ASCII text after the last dot and accepts extensions of 1 to 5 characters. For
// example, "photo.JPEG" gives "jpeg" (Jpeg), "a.tar.gif" gives Gif, "x." gives None, and
// "y.jpegxx" (6 characters) gives None.
Kind KindOf(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return Kind::None;
    char ext[6] = {};
    const char* e = dot + 1;
    size_t n = std::strlen(e);
    // Rejecting 6 or more characters before the copy keeps ext's final zero as its terminator.
    if (n == 0 || n >= sizeof ext)
        return Kind::None;
    for (size_t i = 0; i < n; ++i)
        ext[i] = char(e[i] >= 'A' && e[i] <= 'Z' ? e[i] - 'A' + 'a' : e[i]);
    if (!std::strcmp(ext, "gif"))
        return Kind::Gif;
    if (!std::strcmp(ext, "jpg") || !std::strcmp(ext, "jpe") || !std::strcmp(ext, "jpeg"))
        return Kind::Jpeg;
    return Kind::None;
}

// ---- JPEG -------------------------------------------------------------------------------------

// The error manager hands every error and every warning back here instead of ending the process.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Jumps back to the setjmp in JpegRun, which destroys the decompressor if it was created and
// returns false.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A warning means corrupt data: the decode fails.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    // libjpeg reports warnings with level -1; trace messages (level 0 and up) are ignored.
    if (level < 0)
        std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Nothing is ever printed.
void JpegOutputMessage(j_common_ptr) {}

// mgr must stay the first member, because cinfo->src is cast back to JpegSource; JpegError relies
// on the same layout for cinfo->err.
struct JpegSource {
    jpeg_source_mgr mgr;
    File* file;
    JOCTET buffer[4096];
};

void JpegInitSource(j_decompress_ptr) {}

// Refills the buffer with up to 4096 bytes per call.
boolean JpegFillInput(j_decompress_ptr cinfo)
{
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    const uint32_t n = src->file->read(src->buffer, sizeof src->buffer);
    // The end of the file inside the picture is an error, not a made-up end marker.
    if (n == 0)
        std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = n;
    return TRUE;
}

// Consumes bytes from the buffer and refills it when empty. For example, skipping 10000 with 500
// buffered takes 500, then 4096, 4096 and 1308. An end of file during the skip jumps out through
// JpegFillInput.
void JpegSkipInput(j_decompress_ptr cinfo, long count)
{
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    while (count > 0) {
        if (src->mgr.bytes_in_buffer == 0)
            JpegFillInput(cinfo);
        // The step is the smaller of what is left to skip and what is buffered.
        const size_t step = size_t(count) < src->mgr.bytes_in_buffer ? size_t(count) : src->mgr.bytes_in_buffer;
        src->mgr.next_input_byte += step;
        src->mgr.bytes_in_buffer -= step;
        count -= long(step);
    }
}

void JpegTermSource(j_decompress_ptr) {}

// Reads the header (and, with `out`, the picture shrunk to outWidth x outHeight). The
// decompressor lives in a struct whose destructor-free members make the longjmp safe.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError error;
    JpegSource source;
    // volatile, because it changes between setjmp and a possible longjmp and is read after the
    // jump.
    volatile bool created = false;
};

// With decode false, reads only the header into width and height. With decode true, decodes the
// picture and samples it into rgb at outWidth x outHeight.
bool JpegRun(DispImgViewer& v, bool decode)
{
    File file(v.ops, v.name);
    if (!file.open())
        return false;
    JpegJob job{};
    std::vector<uint8_t> row;
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.error.mgr);
    job.error.mgr.error_exit = JpegErrorExit;
    job.error.mgr.emit_message = JpegEmitMessage;
    job.error.mgr.output_message = JpegOutputMessage;
    // Every longjmp in this function or in the callbacks lands here with a nonzero value.
    if (setjmp(job.error.jump)) {
        if (job.created)
            jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Created after the setjmp so that its own errors reach the handler; created tells the handler
    // whether destroy is needed.
    jpeg_create_decompress(&cinfo);
    job.created = true;
    job.source.file = &file;
    job.source.mgr.init_source = JpegInitSource;
    job.source.mgr.fill_input_buffer = JpegFillInput;
    job.source.mgr.skip_input_data = JpegSkipInput;
    job.source.mgr.resync_to_restart = jpeg_resync_to_restart;
    job.source.mgr.term_source = JpegTermSource;
    cinfo.src = &job.source.mgr;
    // With require_image TRUE, any result other than OK ends the decode through the error path.
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        longjmp(job.error.jump, 1);
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > uint32_t(kJpegMaxSide) ||
        cinfo.image_height > uint32_t(kJpegMaxSide))
        longjmp(job.error.jump, 1);
    v.width = int32_t(cinfo.image_width);
    v.height = int32_t(cinfo.image_height);
    if (!decode) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // libjpeg converts grayscale and YCbCr input to RGB triples.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The row buffer is sized for image_width triples, so any other output shape is refused before
    // a scanline is read.
    if (cinfo.output_components != 3 || cinfo.output_width != cinfo.image_width)
        longjmp(job.error.jump, 1);
    const int32_t w = v.width, h = v.height, ow = v.outWidth, oh = v.outHeight;
    row.resize(size_t(w) * 3);
    v.rgb.assign(size_t(ow) * oh * 3, 0);
    int32_t y = 0;   // next output row
    // Output row y takes source row y*h/oh. For example, with h=480 and oh=240, output row 1 takes
    // source row 2, and source rows 1, 3 and so on fill nothing.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        const int32_t sy = int32_t(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            longjmp(job.error.jump, 1);
        // Called once per decoded scanline.
        DispImgDecodingHook();
        // Every output row whose nearest source row this is.
        while (y < oh && int64_t(y) * h / oh == sy) {
            uint8_t* out = v.rgb.data() + size_t(y) * ow * 3;
            for (int32_t x = 0; x < ow; ++x)
                std::memcpy(out + size_t(x) * 3, row.data() + size_t(int64_t(x) * w / ow) * 3, 3);
            ++y;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Succeeds only when every output row was filled.
    return y == oh;
}

// ---- GIF --------------------------------------------------------------------------------------

int GifRead(GifFileType* gif, GifByteType* buffer, int count)
{
    // UserData is the File that GifRun passed to DGifOpen.
    File* file = static_cast<File*>(gif->UserData);
    return count > 0 ? int(file->read(buffer, uint32_t(count))) : 0;
}

// Declared after the File in GifRun, so it is destroyed first: the GIF is closed before the file
// it reads through.
struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

// Same two modes as JpegRun. Records are read until the first image, which is composed on the
// logical screen and then sampled into rgb.
bool GifRun(DispImgViewer& v, bool decode)
{
    File file(v.ops, v.name);
    if (!file.open())
        return false;
    int error = 0;
    GifCloser g;
    g.gif = DGifOpen(&file, GifRead, &error);
    if (!g.gif)
        return false;
    GifFileType* gif = g.gif;
    // The logical screen is held whole, so both of its sides are bounded by the library's bitmap
    // limits.
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > kDispImgMaxWidth || gif->SHeight > kDispImgMaxHeight)
        return false;
    v.width = gif->SWidth;
    v.height = gif->SHeight;
    if (!decode)
        return true;

    const int32_t w = v.width, h = v.height;
    // The logical screen, as colour indexes; -1 where no frame pixel lands (background shows).
    std::vector<int16_t> screen(size_t(w) * h, -1);
    // Taken from a graphics control extension read before the image; -1 (none) never equals a
    // pixel index, since indexes are never negative.
    int transparent = -1;
    bool haveImage = false;
    while (!haveImage) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return false;
        switch (record) {
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return false;
            // ext[0] is the block length, and the control block needs 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The extension's data sub-blocks must be read until ext is null before the next
            // record can be read.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return false;
            }
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return false;
            const GifImageDesc& d = gif->Image;
            // The frame must lie inside the screen. Writing the test as Left > w - Width avoids
            // overflowing Left + Width.
            if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 || d.Width > w || d.Height > h ||
                d.Left > w - d.Width || d.Top > h - d.Height)
                return false;
            // The frame's local map takes precedence over the global one.
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map || !map->Colors)
                return false;
            std::vector<GifPixelType> line(size_t(d.Width));
            // Interlaced rows arrive in four passes. For a height of 10, these are rows 0 and 8,
            // then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
            static const int kStart[4] = {0, 4, 2, 1};
            static const int kStep[4] = {8, 8, 4, 2};
            const int passes = d.Interlace ? 4 : 1;
            for (int p = 0; p < passes; ++p) {
                const int start = d.Interlace ? kStart[p] : 0, step = d.Interlace ? kStep[p] : 1;
                for (int r = start; r < d.Height; r += step) {
                    if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
                        return false;
                    DispImgDecodingHook();
                    int16_t* out = screen.data() + size_t(d.Top + r) * w + d.Left;
                    for (int x = 0; x < d.Width; ++x) {
                        const int index = line[size_t(x)];
                        if (index == transparent)
                            continue;
                        // Rejecting indexes beyond the map keeps the Colors lookup below in range.
                        if (index >= map->ColorCount)
                            return false;
                        out[x] = int16_t(index);
                    }
                }
            }
            // Colours of the frame's map, looked up below.
            v.rgb.assign(size_t(v.outWidth) * v.outHeight * 3, 0);
            // The same nearest-pixel sampling as the JPEG path, here applied to the composed
            // screen.
            for (int32_t y = 0; y < v.outHeight; ++y) {
                const int32_t sy = int32_t(int64_t(y) * h / v.outHeight);
                uint8_t* out = v.rgb.data() + size_t(y) * v.outWidth * 3;
                for (int32_t x = 0; x < v.outWidth; ++x, out += 3) {
                    const int16_t index = screen[size_t(sy) * w + size_t(int64_t(x) * w / v.outWidth)];
                    // Transparent pixels, and screen areas the frame does not cover, show the
                    // viewer's background colour.
                    if (index < 0) {
                        std::memcpy(out, v.background, 3);
                    } else {
                        const GifColorType& c = map->Colors[index];
                        out[0] = c.Red;
                        out[1] = c.Green;
                        out[2] = c.Blue;
                    }
                }
            }
            haveImage = true;
            break;
        }
        // An end of file before any image means there is no picture.
        case TERMINATE_RECORD_TYPE:
            return false;   // no image in the file
        // Any other record type is skipped, and the loop reads the next record.
        default:
            break;
        }
    }
    return true;
}

// Both Load (header only) and Decode (full picture) go through here.
bool Run(DispImgViewer& v, bool decode)
{
    switch (v.kind) {
    case Kind::Jpeg: return JpegRun(v, decode);
    case Kind::Gif: return GifRun(v, decode);
    default: return false;
    }
}

// Keeps the high four bits; for example, 0xB7 gives 0xB.
uint8_t Level(uint8_t c) { return uint8_t(c >> 4); }

} // namespace

void DispImgInit(void* workArea, size_t size)
{
    // An area smaller than kDispImgWorkArea is stored as null.
    g_workArea = size >= kDispImgWorkArea ? workArea : nullptr;
}

// Takes the first free slot and resets it before use.
DispImgViewer* DispImgCreateViewer(GDI_HANDLE window)
{
    for (DispImgViewer& v : g_viewers) {
        if (!v.used) {
            v = DispImgViewer{};
            v.used = true;
            v.window = window;
            return &v;
        }
    }
    return nullptr;
}

void DispImgDestroyViewer(DispImgViewer* viewer)
{
    if (viewer)
        *viewer = DispImgViewer{};
}

void DispImgSetOption(DispImgViewer* viewer, int32_t option)
{
    if (viewer)
        viewer->option = option;
}

void DispImgSetFileOps(DispImgViewer* viewer, const DispPictureFileOps* ops)
{
    if (viewer)
        viewer->ops = ops;
}

void DispImgSetBackground(DispImgViewer* viewer, uint8_t red, uint8_t green, uint8_t blue, uint8_t attr)
{
    if (!viewer)
        return;
    viewer->background[0] = red;
    viewer->background[1] = green;
    viewer->background[2] = blue;
    viewer->backgroundAttr = uint8_t(attr & 3);
}

// Clears the previous picture and result, checks the extension and the name length, and reads only
// the header. On success, the output size equals the picture size and 1 is returned.
int32_t DispImgLoad(DispImgViewer* viewer, const char* name)
{
    if (!viewer || !name)
        return 0;
    DispImgViewer& v = *viewer;
    v.decoded = false;
    v.rgb.clear();
    v.width = v.height = v.outWidth = v.outHeight = 0;
    v.kind = KindOf(name);
    // The limit of max + 1 detects an overlong name without reading past it.
    const size_t n = strnlen(name, kDispPictureNameMax + 1);
    if (v.kind == Kind::None || n > kDispPictureNameMax)
        return 0;
    std::memcpy(v.name, name, n);
    v.name[n] = 0;
    if (!Run(v, false)) {
        // A failed load leaves kind None, so Decode refuses until the next successful load.
        v.kind = Kind::None;
        return 0;
    }
    v.outWidth = v.width;
    v.outHeight = v.height;
    return 1;
}

int32_t DispImgWidth(const DispImgViewer* viewer) { return viewer ? viewer->width : 0; }
int32_t DispImgHeight(const DispImgViewer* viewer) { return viewer ? viewer->height : 0; }

// Not checked here; Decode validates the size before anything is allocated.
void DispImgSetOutputSize(DispImgViewer* viewer, int32_t width, int32_t height)
{
    if (!viewer)
        return;
    viewer->outWidth = width;
    viewer->outHeight = height;
    viewer->decoded = false;
}

// Reopens and decodes the whole file on each call. On failure, rgb is cleared and decoded stays
// false.
int32_t DispImgDecode(DispImgViewer* viewer)
{
    if (!viewer || viewer->kind == Kind::None)
        return 0;
    DispImgViewer& v = *viewer;
    v.decoded = false;
    // Bounded before anything is allocated: the output must fit a bitmap of the library and is
    // never larger than the picture.
    if (v.outWidth <= 0 || v.outHeight <= 0 || v.outWidth > kDispImgMaxWidth || v.outHeight > kDispImgMaxHeight ||
        v.outWidth > v.width || v.outHeight > v.height) {
        v.rgb.clear();
        return 0;
    }
    if (!Run(v, true)) {
        v.rgb.clear();
        return 0;
    }
    v.decoded = true;
    return 1;
}

int32_t DispImgDraw(DispImgViewer* viewer)
{
    if (!viewer || !viewer->decoded || !viewer->window)
        return 0;
    DispImgViewer& v = *viewer;
    // A new 16-bit bitmap is built on each draw and released at the end.
    const GDI_HANDLE bmp = GdiBmpCreate(int16_t(v.outWidth), int16_t(v.outHeight), 16);
    if (!bmp)
        return 0;
    {
        // The lock is held only while the pixels are written, and its scope closes before the
        // bitmap is drawn.
        GdiMemLockGuard lock(bmp);
        // Pixel data starts after the resource header and the bitmap header.
        uint8_t* px = lock.data() + kGdiResHeader + kGdiBitmapHeader;
        const uint8_t* in = v.rgb.data();
        for (size_t i = 0, n = size_t(v.outWidth) * v.outHeight; i < n; ++i, in += 3) {
            // The top bit is set, red goes in bits 8 to 11, green in bits 4 to 7 and blue in bits
            // 0 to 3. For example, (0xFF,0x80,0x10) gives 0x8F81, stored as the bytes 0x81 then
            // 0x8F.
            const uint16_t word =
                uint16_t(0x8000 | Level(in[0]) << 8 | Level(in[1]) << 4 | Level(in[2]));
            px[2 * i] = uint8_t(word);
            px[2 * i + 1] = uint8_t(word >> 8);
        }
    }
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, v.window) != GDI_OK) {
        GdiResRelease(bmp);
        return 0;
    }
    int16_t ww = 0, wh = 0;
    GdiWndGetSize(v.window, &ww, &wh);
    // The background is reduced to 4 bits per channel like the pixels, and it fills the whole
    // window before the bitmap is drawn at its top-left corner.
    const GdiColorRec back{Level(v.background[0]), Level(v.background[1]), Level(v.background[2]), v.backgroundAttr};
    GdiCtxSetColor(&ctx, 0, &back);
    GdiCtxFillRect(&ctx, 0, 0, ww, wh);
    GdiCtxDrawBitmap(&ctx, bmp, 0, 0, 0, 0, int16_t(v.outWidth), int16_t(v.outHeight));
    GdiCtxCloseWindow(&ctx);
    GdiResRelease(bmp);
    return 1;
}

// Points into rgb, which Load and Decode clear or replace and DestroyViewer resets; the pointer is
// null unless the picture is decoded.
const uint8_t* DispImgPixels(const DispImgViewer* viewer, int32_t* width, int32_t* height)
{
    if (!viewer || !viewer->decoded)
        return nullptr;
    if (width)
        *width = viewer->outWidth;
    if (height)
        *height = viewer->outHeight;
    return viewer->rgb.data();
}

// Each axis's factor applies only when the box is smaller than the picture, and the larger factor
// wins, so the picture is never enlarged. For example, a picture of 800x300 in a box of 400x400
// gives factors 2 and 1, so the result is 400x150. A box side of 0 or less gives a factor of 1 on
// that axis.
void DispImgFitInto(int32_t pw, int32_t ph, int32_t bw, int32_t bh, int32_t* width, int32_t* height)
{
    const double sw = bw > 0 && bw < pw ? double(pw) / bw : 1.0;
    const double sh = bh > 0 && bh < ph ? double(ph) / bh : 1.0;
    const double s = sw > sh ? sw : sh;
    if (width)
        *width = int32_t(pw / s);
    if (height)
        *height = int32_t(ph / s);
}
