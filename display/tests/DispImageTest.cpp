// Image helpers, the picture store and the picture decoder: bitmaps made from image records,
// the store's read, seek and write rules, JPEG and GIF pictures decoded as ImageMagick decodes
// them (reduced to the display's 4 bits a channel), shrinking that keeps the aspect, and corrupt
// or oversized files that end with an error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DispFrameRig.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiRes.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"
#include "ui/DispImage.h"

namespace {

using disprig::DisplayHost;
using disprig::DisplaySetUp;
using testsupport::HaveTool;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;
using testsupport::TempPath;

class DispImageHelpers : public DisplayHost {};

TEST_F(DispImageHelpers, ThreeByTwoImageBecomesABitmapOfItsTwelveBytes)
{
    ASSERT_NO_FATAL_FAILURE(Start(DisplaySetUp(0)));
    uint16_t pixels[6] = {0x8001, 0x8102, 0x8203, 0xA304, 0xC405, 0xE506};
    SDyraImage image{7, 2, 3, 0, pixels};
    GDI_HANDLE h = 0;
    ASSERT_EQ(RET_OK, CreateAndFillImage(&image, &h));
    ASSERT_NE(0, h);
    GdiBitmapInfo info{};
    GdiBmpGetInfo(h, &info);
    EXPECT_EQ(3, info.width);
    EXPECT_EQ(2, info.height);
    EXPECT_EQ(16, info.bpp);
    {
        GdiMemLockGuard lock(h);
        EXPECT_EQ(0, std::memcmp(lock.data() + kGdiResHeader + kGdiBitmapHeader, pixels, sizeof pixels));
    }
    ReleaseImage(&h);
}

TEST_F(DispImageHelpers, RefusalsLeaveNoBitmap)
{
    ASSERT_NO_FATAL_FAILURE(Start(DisplaySetUp(0)));
    GDI_HANDLE h = 77;
    EXPECT_EQ(RET_FALSE, CreateAndFillImage(nullptr, &h));
    EXPECT_EQ(77, h);   // untouched
    // Untrusted records: sizes the library cannot hold and missing pixels are refused before the
    // graphics library sees them (no panic, no read through a null pointer).
    static uint16_t one = 0x8000;
    const SDyraImage bad[] = {
        {1, 1, 2048, 0, &one},
        {1, 1024, 1, 0, &one},
        {1, 2, 2, 0, nullptr},
    };
    for (const SDyraImage& image : bad) {
        h = 77;
        EXPECT_EQ(ERR_INVALID_ARG, CreateAndFillImage(&image, &h)) << image.Width << "x" << image.Height;
        EXPECT_EQ(0, h);
    }
    GDI_HANDLE none = 0;
    ReleaseImage(&none);
    ReleaseImage(nullptr);
}

// ---- Picture store --------------------------------------------------------------------------

class DispPictureStoreTest : public ::testing::Test {
protected:
    void SetUp() override { DispPictureReset(); }
    void TearDown() override { DispPictureReset(); }
};

TEST_F(DispPictureStoreTest, ReadAndSeekTableOnATenByteFile)
{
    const char bytes[] = "0123456789";
    ASSERT_TRUE(DispPictureStore("a.jpg", bytes, 10));
    DispPictureHandle h = DispPictureOpen("a.jpg");
    ASSERT_NE(nullptr, h);
    struct Step {
        char op;          // r read, s seek, t tell
        uint32_t arg;     // count or offset
        int32_t origin;
        int64_t result;   // delivered bytes, seek result or position
        const char* data; // bytes read
    };
    const Step steps[] = {
        {'r', 4, 0, 4, "0123"},  {'r', 4, 0, 4, "4567"}, {'r', 4, 0, 2, "89"},  {'r', 4, 0, 0, ""},
        {'t', 0, 0, 10, ""},     {'s', 0, 2, 0, ""},     {'t', 0, 0, 9, ""},    {'r', 4, 0, 1, "9"},
        {'s', 3, 0, 0, ""},      {'r', 2, 0, 2, "34"},   {'s', 2, 1, 0, ""},    {'r', 1, 0, 1, "7"},
        {'s', 10, 0, -1, ""},    {'t', 0, 0, 8, ""},     {'s', 1, 2, -1, ""},   {'s', 0xFFFFFFFFu, 1, 0, ""},
        {'r', 1, 0, 1, "7"},     {'s', 0, 3, -1, ""},    {'r', 0, 0, 0, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + " " + std::to_string(s.arg) + " " + std::to_string(s.origin));
        if (s.op == 'r') {
            char buf[8] = {};
            EXPECT_EQ(s.result, DispPictureRead(h, buf, s.arg));
            EXPECT_EQ(std::string(s.data), std::string(buf, size_t(s.result)));
        } else if (s.op == 's') {
            EXPECT_EQ(s.result, DispPictureSeek(h, s.arg, s.origin));
        } else {
            EXPECT_EQ(s.result, DispPictureTell(h));
        }
    }
    DispPictureClose(h);
    EXPECT_EQ(-1, DispPictureTell(h));
    EXPECT_EQ(-1, DispPictureSeek(h, 0, 0));
    EXPECT_EQ(0u, DispPictureRead(h, nullptr, 1));
}

TEST_F(DispPictureStoreTest, OpenRulesAndHandles)
{
    ASSERT_TRUE(DispPictureStore("b.gif", "xy", 2));
    EXPECT_EQ(nullptr, DispPictureOpen("B.gif"));   // the name must match exactly
    EXPECT_EQ(nullptr, DispPictureOpen("b.gi"));
    DispPictureHandle h = DispPictureOpen("b.gif");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(DISP_PICTURE_READING, DispPictureState());
    // Another open while the file is open fails, also for the same name; so does a create.
    EXPECT_EQ(nullptr, DispPictureOpen("b.gif"));
    EXPECT_EQ(nullptr, DispPictureCreate("c.gif"));
    char c = 0;
    EXPECT_EQ(0u, DispPictureRead(nullptr, &c, 1));
    int other = 0;
    EXPECT_EQ(0u, DispPictureRead(&other, &c, 1));
    EXPECT_EQ(-1, DispPictureTell(nullptr));
    EXPECT_EQ(0u, DispPictureWrite(h, "z", 1));   // open for reading
    DispPictureClose(h);
    EXPECT_EQ(DISP_PICTURE_CLOSED, DispPictureState());
    // At start the store holds the empty name and an empty file.
    DispPictureReset();
    DispPictureHandle e = DispPictureOpen("");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0u, DispPictureRead(e, &c, 1));
    EXPECT_EQ(-1, DispPictureSeek(e, 0, 0));
    DispPictureClose(e);
}

TEST_F(DispPictureStoreTest, WritesStayInsideTheData)
{
    DispPictureHandle h = DispPictureCreate(std::string(100, 'n').c_str());
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(DISP_PICTURE_WRITING, DispPictureState());
    EXPECT_EQ(3u, DispPictureWrite(h, "abc", 3));
    EXPECT_EQ(0, DispPictureSeek(h, 9, 0));      // a seek while writing grows the file
    EXPECT_EQ(0, DispPictureSeek(h, 65535, 0));
    EXPECT_EQ(-1, DispPictureSeek(h, 65536, 0));
    EXPECT_EQ(0u, DispPictureWrite(h, "d", 1));  // no room at the last position
    EXPECT_EQ(0, DispPictureSeek(h, 0, 0));
    std::vector<char> big(70000, 'q');
    EXPECT_EQ(65535u, DispPictureWrite(h, big.data(), uint32_t(big.size())));
    DispPictureClose(h);
    // The name was cut to its 80 characters.
    EXPECT_EQ(nullptr, DispPictureOpen(std::string(100, 'n').c_str()));
    h = DispPictureOpen(std::string(80, 'n').c_str());
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, DispPictureSeek(h, 0, 2));
    EXPECT_EQ(65535, DispPictureTell(h));
    DispPictureClose(h);
    EXPECT_FALSE(DispPictureStore("big.jpg", big.data(), big.size()));
}

// ---- Decoder --------------------------------------------------------------------------------

// ImageMagick's decoding of a file as 8-bit RGB triples.
std::string MagickRgb(const std::string& path, int* width, int* height)
{
    std::string size;
    if (RunCommand("identify -format '%w %h' " + ShellQuote(path), &size) != 0)
        return {};
    if (std::sscanf(size.c_str(), "%d %d", width, height) != 2)
        return {};
    const std::string out = TempPath("magick.rgb");
    if (RunCommand("convert " + ShellQuote(path) + " -depth 8 rgb:" + ShellQuote(out)) != 0)
        return {};
    return ReadFile(out);
}

std::string MakePicture(const std::string& name, const std::string& convertArgs)
{
    const std::string path = TempPath(name);
    if (RunCommand("convert " + convertArgs + " " + ShellQuote(path)) != 0)
        return {};
    return path;
}

class DispImgDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTool("convert") || !HaveTool("identify"))
            GTEST_SKIP() << "ImageMagick is missing";
        DispPictureReset();
        viewer = DispImgCreateViewer(0);
        ASSERT_NE(nullptr, viewer);
        DispImgSetOption(viewer, DISP_IMG_OPTION_DEFAULT);
        DispImgSetFileOps(viewer, DispPictureOps());
        DispImgSetBackground(viewer, 0x10, 0x20, 0x30, 0);
    }
    void TearDown() override
    {
        DispImgDestroyViewer(viewer);
        DispPictureReset();
    }
    // Puts the file into the store under `name` and loads it.
    int32_t Load(const std::string& path, const std::string& name)
    {
        const std::string bytes = ReadFile(path);
        EXPECT_TRUE(DispPictureStore(name.c_str(), bytes.data(), bytes.size()));
        return DispImgLoad(viewer, name.c_str());
    }
    // The decoded picture matches ImageMagick's decoding, both reduced to 4 bits a channel.
    void ExpectLikeMagick(const std::string& path)
    {
        int w = 0, h = 0;
        const std::string ref = MagickRgb(path, &w, &h);
        ASSERT_EQ(size_t(w) * size_t(h) * 3, ref.size());
        int32_t dw = 0, dh = 0;
        const uint8_t* px = DispImgPixels(viewer, &dw, &dh);
        ASSERT_NE(nullptr, px);
        ASSERT_EQ(w, dw);
        ASSERT_EQ(h, dh);
        size_t differing = 0;
        for (size_t i = 0; i < ref.size(); ++i)
            if ((uint8_t(ref[i]) >> 4) != (px[i] >> 4) && ++differing <= 3)
                ADD_FAILURE() << "byte " << i << ": " << int(uint8_t(ref[i])) << " vs " << int(px[i]);
        EXPECT_EQ(0u, differing);
    }
    DispImgViewer* viewer = nullptr;
};

TEST_F(DispImgDecoder, BaselineJpegDecodesAsImageMagickDoes)
{
    const std::string path = MakePicture("p.jpg", "-size 48x32 plasma:fractal -seed 3 -quality 90");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(1, Load(path, "Bild.JPG"));
    EXPECT_EQ(48, DispImgWidth(viewer));
    EXPECT_EQ(32, DispImgHeight(viewer));
    ASSERT_NE(0, DispImgDecode(viewer));
    ExpectLikeMagick(path);
}

TEST_F(DispImgDecoder, GifStillInterlacedAndAnimatedDecodeAsImageMagickDoes)
{
    struct Case {
        const char* name;
        const char* args;
        const char* magickPath;   // what ImageMagick decodes for comparison ("" the file itself)
    };
    const Case cases[] = {
        {"still.gif", "-size 40x20 gradient:red-blue -colors 64", ""},
        {"inter.gif", "-size 33x17 plasma:fractal -seed 5 -colors 32 -interlace GIF", ""},
        {"anim.gif", "-delay 10 -size 24x16 xc:lime -size 24x16 xc:navy -loop 0", "[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakePicture(c.name, c.args);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(1, Load(path, c.name));
        ASSERT_NE(0, DispImgDecode(viewer));
        ExpectLikeMagick(path + c.magickPath);
    }
}

TEST_F(DispImgDecoder, TransparentGifPixelsShowTheBackground)
{
    const std::string path =
        MakePicture("t.gif", "-size 8x4 xc:red -fill none -draw 'color 2,1 point' -transparent none");
    ASSERT_FALSE(path.empty());
    // The point is transparent; ImageMagick puts the red of its colour table there, so the rest
    // of the picture is compared by hand.
    ASSERT_EQ(1, Load(path, "t.gif"));
    ASSERT_NE(0, DispImgDecode(viewer));
    int32_t w = 0, h = 0;
    const uint8_t* px = DispImgPixels(viewer, &w, &h);
    ASSERT_NE(nullptr, px);
    ASSERT_EQ(8, w);
    const uint8_t* t = px + (1 * 8 + 2) * 3;
    EXPECT_EQ(0x10, t[0]);
    EXPECT_EQ(0x20, t[1]);
    EXPECT_EQ(0x30, t[2]);
    EXPECT_EQ(0xFF, px[0]);
    EXPECT_EQ(0x00, px[1]);
}

TEST_F(DispImgDecoder, ShrinkingKeepsTheAspect)
{
    int32_t w = 0, h = 0;
    DispImgFitInto(260, 110, 130, 110, &w, &h);
    EXPECT_EQ(130, w);
    EXPECT_EQ(55, h);
    const struct {
        int32_t pw, ph, bw, bh, w, h;
    } table[] = {
        {100, 50, 130, 110, 100, 50},   // never enlarged
        {130, 220, 130, 110, 65, 110},
        {300, 300, 130, 110, 110, 110},
        {131, 111, 130, 110, 129, 110},
    };
    for (const auto& t : table) {
        DispImgFitInto(t.pw, t.ph, t.bw, t.bh, &w, &h);
        EXPECT_EQ(t.w, w) << t.pw << "x" << t.ph;
        EXPECT_EQ(t.h, h) << t.pw << "x" << t.ph;
    }
    // Decoded at the shrunk size: each output pixel is the nearest source pixel.
    const std::string path = MakePicture("wide.gif", "-size 260x110 gradient:white-black -colors 16");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(1, Load(path, "wide.gif"));
    DispImgFitInto(DispImgWidth(viewer), DispImgHeight(viewer), 130, 110, &w, &h);
    DispImgSetOutputSize(viewer, w, h);
    ASSERT_NE(0, DispImgDecode(viewer));
    int32_t dw = 0, dh = 0;
    const uint8_t* px = DispImgPixels(viewer, &dw, &dh);
    ASSERT_NE(nullptr, px);
    EXPECT_EQ(130, dw);
    EXPECT_EQ(55, dh);
    int mw = 0, mh = 0;
    const std::string ref = MagickRgb(path, &mw, &mh);
    ASSERT_EQ(size_t(260 * 110 * 3), ref.size());
    for (int y = 0; y < 55; y += 9)
        for (int x = 0; x < 130; x += 13)
            EXPECT_EQ(uint8_t(ref[size_t((2 * y) * 260 + 2 * x) * 3]), px[size_t(y * 130 + x) * 3]) << x << "," << y;
}

TEST_F(DispImgDecoder, LoadNeedsTheStoredNameAndAKnownEnding)
{
    const std::string path = MakePicture("k.jpg", "-size 8x8 xc:gray");
    ASSERT_FALSE(path.empty());
    const std::string bytes = ReadFile(path);
    ASSERT_TRUE(DispPictureStore("k.jpg", bytes.data(), bytes.size()));
    EXPECT_NE(1, DispImgLoad(viewer, "other.jpg"));
    for (const char* name : {"k.png", "k", "k.jpgx"})
        EXPECT_NE(1, DispImgLoad(viewer, name)) << name;
    for (const char* name : {"k.jpg", "k.JPE", "k.Jpeg"}) {
        ASSERT_TRUE(DispPictureStore(name, bytes.data(), bytes.size()));
        EXPECT_EQ(1, DispImgLoad(viewer, name)) << name;
    }
    EXPECT_EQ(0, DispImgDecode(nullptr));
    EXPECT_NE(1, DispImgLoad(nullptr, "k.jpg"));
    EXPECT_EQ(DISP_PICTURE_CLOSED, DispPictureState());   // every load closes the file again
}

TEST_F(DispImgDecoder, CorruptAndOversizedFilesEndWithAnError)
{
    const std::string jpg = ReadFile(MakePicture("c.jpg", "-size 64x48 plasma:fractal -seed 2"));
    const std::string gif = ReadFile(MakePicture("c.gif", "-size 64x48 plasma:fractal -seed 2 -colors 64"));
    ASSERT_GT(jpg.size(), 200u);
    ASSERT_GT(gif.size(), 200u);
    std::vector<std::pair<std::string, std::string>> files;
    // Truncated files: the decoder must not read past their end nor make an end up.
    for (size_t cut : {jpg.size() / 2, jpg.size() - 2, size_t(20), size_t(3)})
        files.emplace_back("cut.jpg", jpg.substr(0, cut));
    for (size_t cut : {gif.size() / 2, gif.size() * 3 / 4, size_t(14), size_t(5)})
        files.emplace_back("cut.gif", gif.substr(0, cut));
    // Scrambled entropy data and headers.
    std::string bad = jpg;
    for (size_t i = bad.size() / 3; i < bad.size() - 2; i += 7)
        bad[i] = char(0xFF);
    files.emplace_back("bad.jpg", bad);
    bad = gif;
    for (size_t i = 30; i < bad.size() - 1; i += 5)
        bad[i] = char(bad[i] ^ 0x5A);
    files.emplace_back("bad.gif", bad);
    files.emplace_back("text.jpg", "not a picture at all");
    files.emplace_back("text.gif", "GIF89a");
    int decoded = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name + " of " + std::to_string(bytes.size()) + " bytes");
        ASSERT_TRUE(DispPictureStore(name.c_str(), bytes.data(), bytes.size()));
        if (DispImgLoad(viewer, name.c_str()) == 1 && DispImgDecode(viewer) != 0) {
            ADD_FAILURE() << "decoded";
            ++decoded;
        }
        EXPECT_EQ(DISP_PICTURE_CLOSED, DispPictureState());
    }
    EXPECT_EQ(0, decoded);

    // A GIF screen larger than a bitmap of the library is refused before anything is made.
    std::string huge = gif;
    huge[6] = char(0xA0);   // width 4000
    huge[7] = char(0x0F);
    ASSERT_TRUE(DispPictureStore("huge.gif", huge.data(), huge.size()));
    EXPECT_NE(1, DispImgLoad(viewer, "huge.gif"));
    // A JPEG larger than a bitmap loads (its size is known) but is decoded only shrunk to fit.
    const std::string wide = MakePicture("wide.jpg", "-size 2100x8 xc:gray");
    ASSERT_EQ(1, Load(wide, "wide.jpg"));
    EXPECT_EQ(2100, DispImgWidth(viewer));
    EXPECT_EQ(0, DispImgDecode(viewer));
    DispImgSetOutputSize(viewer, 1050, 4);
    EXPECT_NE(0, DispImgDecode(viewer));
    DispImgSetOutputSize(viewer, 0, 4);
    EXPECT_EQ(0, DispImgDecode(viewer));
}

} // namespace
