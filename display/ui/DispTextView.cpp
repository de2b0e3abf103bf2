// The text view: a host's text broken into nine lines that become the labels of elements 0 to 8
// of the content area's page, on a first page and one continuation page, with the RSS item's
// picture decoded into a picture window at the top left; and the splash picture.
#include "ui/DispTextView.h"

#include <algorithm>
#include <cstring>

#include "base/DispLog.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiWnd.h"
#include "ui/DispFrame.h"
#include "ui/DispTextEdit.h"
#include "ui/DispValueEdit.h"

namespace {

// The picture window's place and size; the size is also the fallback fitting box and the
// placeholder's clip.
constexpr int16_t kPictureX = 2, kPictureY = 5, kPictureW = 130, kPictureH = 110;

struct TextView {
    // The host's item and page are kept only until the view or the display ends.
    const SDyraTextViewItem* item = nullptr;
    // 0 for the first page, 1 for the continuation page.
    int16_t pageFlag = 0;
    // Where the second page's text begins; drawing the first page sets it.
    const char* continuation = nullptr;
    SDyraPage* page = nullptr;
    // The lines drawn; elements 0..8 of the host's page label straight from these buffers.
    char lines[kTextViewLines][kTextViewLineBuffer]{};
    // Windows and viewers, valid for the graphics library start they were made in.
    uint32_t libraryStart = 0;
    GDI_HANDLE pictureWindow = 0;
    GDI_HANDLE splashWindow = 0;
    DispImgViewer* viewer = nullptr;
    DispImgViewer* splashViewer = nullptr;
    // The decoder gets its work area once, on the first Sync.
    bool decoderReady = false;
};
TextView g_view;

// A fixed, 16-byte aligned work area handed to the decoder.
alignas(16) uint8_t g_decoderArea[kDispImgWorkArea];

void Report(CENDRA_RESULT code, int line, const char* function)
{
    DispLogReport(code, line, function);
    DispSetLastResult(code);
}

// Forgets windows of a graphics library that is gone.
void Sync()
{
    if (!g_view.decoderReady) {
        DispImgInit(g_decoderArea, sizeof g_decoderArea);
        g_view.decoderReady = true;
    }
    // Nothing changes while the handles belong to the running library start.
    if (DispModesLive() && g_view.libraryStart == GdiStartCount())
        return;
    // Otherwise the viewers are destroyed and the window handles only dropped; the recorded start
    // becomes the current one, or 0 when no library runs.
    DispImgDestroyViewer(g_view.viewer);
    DispImgDestroyViewer(g_view.splashViewer);
    g_view.viewer = g_view.splashViewer = nullptr;
    g_view.pictureWindow = g_view.splashWindow = 0;
    g_view.libraryStart = DispModesLive() ? GdiStartCount() : 0;
}

GDI_HANDLE PictureWindow()
{
    Sync();
    const DispFrameState& f = DispGetState().frame;
    // Made once per library start as a hidden child of the root; a mode shows it when needed.
    if (!g_view.pictureWindow && DispModesLive() && f.root) {
        const GDI_HANDLE w = GdiWndCreate(kPictureX, kPictureY, kPictureW, kPictureH, nullptr, 0);
        if (w) {
            GdiWndInsert(w, f.root);
            GdiWndHide(w);
            g_view.pictureWindow = w;
        }
    }
    return g_view.pictureWindow;
}

GDI_HANDLE SplashWindow()
{
    Sync();
    const DispFrameState& f = DispGetState().frame;
    if (!g_view.splashWindow && DispModesLive() && f.root) {
        // The splash window covers the whole frame.
        const GDI_HANDLE w = DispImgCreateWindow(f.width, f.height);
        if (w) {
            GdiWndInsert(w, f.root);
            // Over the content window, under the frame's other windows.
            if (f.content)
                GdiWndSetOrder(w, GDI_WND_ABOVE, f.content);
            else
                GdiWndSetOrder(w, GDI_WND_BOTTOM, 0);
            GdiWndHide(w);
            g_view.splashWindow = w;
        }
    }
    return g_view.splashWindow;
}

void SetBackground(DispImgViewer* v)
{
    // Scheme components are taken as 0..15 and scaled by 16: a component of 10 becomes 160.
    const SDyraColor& c = DispGetState().frame.colors.Colors[DISP_COL_CONTENT_BG];
    DispImgSetBackground(v, uint8_t((c.R & 15) * 16), uint8_t((c.G & 15) * 16), uint8_t((c.B & 15) * 16), c.Attr);
}

bool Fits(const char* text, size_t k, int32_t budget)
{
    char prefix[kTextViewLineMax + 1];
    // At most kTextViewLineMax characters are measured, in a zero-terminated copy.
    const size_t n = std::min<size_t>(k, kTextViewLineMax);
    std::memcpy(prefix, text, n);
    prefix[n] = 0;
    // The budget is clamped into the int16 range with -1 at the bottom, so a negative budget never
    // fits.
    return CA_TextViewModeCheckLength(prefix, int16_t(std::clamp<int32_t>(budget, -1, 32767))) == 1;
}

// The lines' places by mode: the width of the screen left of the scroll bar when the page shows
// it, beside the picture box for the first five lines of an RSS text with picture. Everything
// else stays as the host's page gives it.
void LayOutLines(SDyraPage& page)
{
    const DispFrameState& f = DispGetState().frame;
    // The screen width, less the scroll bar's when the page shows it.
    const int32_t w = f.width - (DispScrollbarShows(page) ? f.scrollRect.width : 0);
    SDyraAnzeigeelement* e = page.Elements;
    // The right edge of the picture element.
    const int32_t r = int32_t(e[kTextViewPictureElement].Left) + e[kTextViewPictureElement].Width;
    for (int16_t i = 0; i < kTextViewLines; ++i) {
        const bool beside = DispModeWord() == DISP_MODE_TEXT_RSS_PICTURE && i < 5;
        e[i].Left = int16_t(std::clamp<int32_t>(beside ? r + 2 : 2, -32768, 32767));
        e[i].Width = uint16_t(std::clamp<int32_t>(beside ? w - r - 4 : w - 4, 0, 65535));
    }
}

CENDRA_RESULT Start(const SDyraTextViewItem* item, int16_t mode)
{
    // An editor still open ends as cancelled before the view takes the mode word.
    DispEndRunningMode();
    g_view.item = item;
    g_view.pageFlag = 0;
    // Until the first page is drawn the continuation is the whole text.
    g_view.continuation = item->Text;
    DispSetModeWord(mode);
    // The viewer is made only when none exists; a view started again reuses it and only shows the
    // window.
    if (mode == DISP_MODE_TEXT_RSS_PICTURE && !g_view.viewer) {
        const GDI_HANDLE w = PictureWindow();
        if (w) {
            DispImgShowWindow(w);
            // A viewer that cannot be made stays missing: the picture then fails when drawn.
            g_view.viewer = DispImgCreateViewer(w);
            DispImgSetOption(g_view.viewer, DISP_IMG_OPTION_DEFAULT);
            DispImgSetFileOps(g_view.viewer, DispPictureOps());
        }
    } else if (mode == DISP_MODE_TEXT_RSS_PICTURE && g_view.pictureWindow) {
        DispImgShowWindow(g_view.pictureWindow);
    }
    return DispSetLastResult(RET_OK);
}

const uint16_t* NoPictureMark()
{
    // 16 rows of 14 pixel words, made on the first call and kept; the pixel at (x, y) is at y * 14
    // + x.
    static uint16_t mark[16 * 14];
    static bool made = false;
    if (!made) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 14; ++x) {
                uint16_t w;
                if (y == 0)
                    w = 0x8888;
                else if (y == 15)
                    w = 0x8000;
                else if (y == 14)
                    w = x == 0 ? 0x8888 : x == 13 ? 0x8000 : 0x8CCC;
                else
                    w = x == 0 ? 0x8888 : x == 12 ? 0x8CCC : x == 13 ? 0x8000 : 0x8FFF;
                // Pixels in rows 5 to 9 and columns 4 to 9 take the cross value over the frame
                // pattern.
                const bool cross = ((y == 5 || y == 9) && (x == 4 || x == 5 || x == 8 || x == 9)) ||
                                   ((y == 6 || y == 8) && x >= 5 && x <= 8) || (y == 7 && (x == 6 || x == 7));
                mark[y * 14 + x] = cross ? 0x8F00 : w;
            }
        }
        made = true;
    }
    return mark;
}

} // namespace

// ---- Starting and ending ----------------------------------------------------------------------

CENDRA_RESULT TextViewModeStartRss(const SDyraTextViewItem* item)
{
    if (!item) {
        // A null item is reported and the running mode is left as it was.
        Report(ERR_INVALID_ARG, __LINE__, "TextViewModeStartRss");
        return ERR_INVALID_ARG;
    }
    // An item with a picture starts the mode that shows it.
    return Start(item, item->Picture ? DISP_MODE_TEXT_RSS_PICTURE : DISP_MODE_TEXT_RSS);
}

CENDRA_RESULT TextViewModeStartEMail(const SDyraTextViewItem* item)
{
    if (!item) {
        Report(ERR_INVALID_ARG, __LINE__, "TextViewModeStartEMail");
        return ERR_INVALID_ARG;
    }
    return Start(item, DISP_MODE_TEXT_EMAIL);
}

CENDRA_RESULT TextViewModeEnd()
{
    // Sync first, so a picture window of a gone library is not hidden.
    Sync();
    // Only a text view ends here: an editor that runs ends by its own keys or end functions,
    // which hand its result to the edit callback.
    const int16_t mode = DispModeWord();
    // The normal mode is accepted too, so ending with nothing running gives RET_OK; edit modes
    // give RET_FALSE.
    if (mode != DISP_MODE_NORMAL && mode != DISP_MODE_TEXT_RSS && mode != DISP_MODE_TEXT_RSS_PICTURE &&
        mode != DISP_MODE_TEXT_EMAIL)
        return DispSetLastResult(RET_FALSE);
    DispSetModeWord(DISP_MODE_NORMAL);
    g_view.pageFlag = 0;
    // The viewer is destroyed at each end, while the picture window is only hidden and kept.
    DispImgDestroyViewer(g_view.viewer);
    g_view.viewer = nullptr;
    if (g_view.pictureWindow)
        DispImgHideWindow(g_view.pictureWindow);
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT ShowSplashScreen(const char* picture)
{
    const GDI_HANDLE w = SplashWindow();
    if (w)
        DispImgShowWindow(w);
    if (!g_view.splashViewer)
        g_view.splashViewer = w ? DispImgCreateViewer(w) : nullptr;
    if (!g_view.splashViewer) {
        Report(ERR_UNKNOWN, __LINE__, "ShowSplashScreen");
        return ERR_UNKNOWN;
    }
    DispImgSetOption(g_view.splashViewer, DISP_IMG_OPTION_DEFAULT);
    DispImgSetFileOps(g_view.splashViewer, DispPictureOps());
    // A null picture is rejected after the window is shown, so the window stays shown then.
    if (!picture) {
        Report(ERR_INVALID_ARG, __LINE__, "ShowSplashScreen");
        return ERR_INVALID_ARG;
    }
    SetBackground(g_view.splashViewer);
    // Loading must return exactly 1.
    if (DispImgLoad(g_view.splashViewer, picture) != 1) {
        Report(ERR_INVALID_ARG, __LINE__, "ShowSplashScreen");
        return ERR_INVALID_ARG;
    }
    if (!DispImgDecode(g_view.splashViewer) || !DispImgDraw(g_view.splashViewer)) {
        Report(ERR_UNKNOWN, __LINE__, "ShowSplashScreen");
        return ERR_UNKNOWN;
    }
    return DispSetLastResult(RET_OK);
}

void DispEndRunningMode()
{
    // The text editor ends as cancelled, a text view ends, and any other mode that is not normal
    // ends as a value edit with 0.
    const int16_t mode = DispModeWord();
    if (mode == DISP_MODE_EDIT_TEXT)
        CA_EditTextEndEditMode(EDIT_KEY_CANCEL);
    else if (mode == DISP_MODE_TEXT_RSS || mode == DISP_MODE_TEXT_RSS_PICTURE || mode == DISP_MODE_TEXT_EMAIL)
        TextViewModeEnd();
    else if (mode != DISP_MODE_NORMAL)
        CA_EditValueEndEditMode(0);
}

void DispModesDone()
{
    // The splash window is hidden only while its handle belongs to the running library start.
    if (g_view.splashWindow && DispModesLive() && g_view.libraryStart == GdiStartCount())
        GdiWndHide(g_view.splashWindow);
    DispImgDestroyViewer(g_view.viewer);
    DispImgDestroyViewer(g_view.splashViewer);
    g_view.viewer = g_view.splashViewer = nullptr;
    g_view.pictureWindow = g_view.splashWindow = 0;
    g_view.libraryStart = 0;
    // A mode still open ends with the display: the host's page, item and variables need not
    // outlive it, and a later start shows no editor of before.
    g_view.page = nullptr;
    g_view.item = nullptr;
    g_view.continuation = nullptr;
    g_view.pageFlag = 0;
    // Both editors drop the host's fields and the mode returns to normal directly, so no edit
    // callback runs and nothing is written back.
    CA_EditTextForget();
    CA_EditValueForget();
    DispSetModeWord(DISP_MODE_NORMAL);
}

// ---- Pages and lines ----------------------------------------------------------------------------

CENDRA_RESULT CA_TextViewModeSetPageData(SDyraPage* page)
{
    if (!page) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_TextViewModeSetPageData");
        return ERR_INVALID_ARG;
    }
    g_view.page = page;
    g_view.pageFlag = 0;
    // Labels point at the view's own line buffers, so the page shows the text CA_TextViewModeDraw
    // breaks without copying it.
    for (int16_t i = 0; i < kTextViewLines; ++i)
        page->Elements[i].Label = g_view.lines[i];
    const int16_t mode = DispModeWord();
    SDyraAnzeigeelement* e = page->Elements;
    // The picture element is hidden, forward waits for the first draw to find more text, and the
    // mail element shows only for e-mail.
    e[kTextViewPictureElement].Used = 0;
    e[kTextViewForward].Used = 0;
    e[kTextViewMailElement].Used = mode == DISP_MODE_TEXT_EMAIL ? 1 : 0;
    LayOutLines(*page);
    return RET_OK;
}

int16_t CA_TextViewModeCheckLength(const char* text, int16_t width)
{
    // Measured in the font the lines are drawn in, the page's.
    const GDI_HANDLE font = DispGetState().frame.pageFont;
    // No text, no font or no live library counts as not fitting.
    if (!text || !font || !DispModesLive())
        return 0;
    uint16_t h = 0, w = 0;
    GdiFontMeasureText(font, text, &w, &h);
    // 1 when the measured width is within the budget: 100 pixels of text in 96 pixels gives 0.
    return int32_t(w) <= width ? 1 : 0;
}

DispLineBreak CA_TextViewModeLineBreak(uint16_t width, const char* text, char* line, size_t lineSize)
{
    // The output line is emptied first, so every return leaves a valid string.
    if (line && lineSize)
        line[0] = 0;
    // Null text is an error that also ends the text.
    if (!text)
        return {ERR_INVALID_ARG, 0, true};
    // The budget is 4 pixels narrower than the width given.
    const int32_t budget = int32_t(width) - 4;
    size_t skipped = 0;
    // Leading newlines, returns and spaces are skipped and counted in what the line uses.
    while (text[skipped] == '\n' || text[skipped] == '\r' || text[skipped] == ' ')
        ++skipped;
    const char* rest = text + skipped;
    // Only the first characters matter: a line never holds kTextViewLineMax of them.
    const size_t n = strnlen(rest, kTextViewLineMax + 1);
    // Only whitespace is left: the text ends, and what is used covers the skipped characters.
    if (n == 0)
        return {RET_OK, skipped, true};
    // A line holds at most what its buffer holds; the rest of the text flows onto the next line.
    const size_t cap = std::min<size_t>(kTextViewLineMax, line && lineSize ? lineSize - 1 : kTextViewLineMax);
    // The first guess is 11 pixels per character: width 236 gives a budget of 232 and k = 21; k
    // then grows one character at a time while the longer prefix fits, or shrinks until it fits.
    size_t k = budget > 0 ? size_t(budget / 11) : 0;
    // A guess of 0 or one beyond the text starts from the whole text.
    if (k == 0 || k > n)
        k = n;
    k = std::min(k, cap);
    if (Fits(rest, k, budget)) {
        while (k < n && k < cap && Fits(rest, k + 1, budget))
            ++k;
    } else {
        while (k > 0 && !Fits(rest, k, budget))
            --k;
    }
    const bool goesOn = k < n;
    // A newline in the fitted part ends the line just after it; otherwise the line ends after its
    // last space, so "hello world a" becomes "hello world ". With neither, the word is cut at k.
    if (goesOn && k > 0) {
        const void* lf = std::memchr(rest, '\n', k);
        if (lf) {
            k = size_t(static_cast<const char*>(lf) - rest) + 1;
        } else {
            for (size_t i = k; i-- > 0;) {
                if (rest[i] == ' ') {
                    k = i + 1;
                    break;
                }
            }
        }
    }
    if (line && lineSize) {
        // k is at most cap, which is at most lineSize - 1, so the zero fits.
        std::memcpy(line, rest, k);
        line[k] = 0;
    }
    // The text ends only when all the rest fits; a line where nothing fits uses no characters.
    return {RET_OK, skipped + k, k == n};
}

CENDRA_RESULT CA_TextViewModeDraw()
{
    // Only the three text view modes draw here.
    const int16_t mode = DispModeWord();
    if (mode != DISP_MODE_TEXT_RSS && mode != DISP_MODE_TEXT_RSS_PICTURE && mode != DISP_MODE_TEXT_EMAIL)
        return RET_FALSE;
    if (mode == DISP_MODE_TEXT_RSS_PICTURE) {
        // The placeholder is painted first; a failure is reported, but the text is still drawn.
        const CENDRA_RESULT r = CA_TextViewModePaintPicture();
        if (r < 0)
            Report(r, __LINE__, "CA_TextViewModeDraw");
    }
    if (!g_view.page || !g_view.item) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_TextViewModeDraw");
        return ERR_INVALID_ARG;
    }
    // The scroll bar may have come or gone since the page was taken.
    LayOutLines(*g_view.page);
    SDyraAnzeigeelement* e = g_view.page->Elements;
    // The continuation page starts where the first page stopped.
    const char* t = g_view.pageFlag ? g_view.continuation : g_view.item->Text;
    // An item without text (an empty message) shows an empty view, none of the lines before it.
    if (!t)
        t = "";
    int16_t written = 0;
    bool ended = false;
    // At most nine lines, stopping where the text ends; the lines not written are emptied below.
    for (int16_t i = 0; i < kTextViewLines && !ended; ++i) {
        const DispLineBreak b = CA_TextViewModeLineBreak(e[i].Width, t, g_view.lines[i], kTextViewLineBuffer);
        if (b.result < 0) {
            Report(b.result, __LINE__, "CA_TextViewModeDraw");
            return b.result;
        }
        t += b.used;
        ended = b.ended;
        written = int16_t(i + 1);
    }
    for (int16_t i = written; i < kTextViewLines; ++i)
        g_view.lines[i][0] = 0;
    // Only the first page records where the text goes on; the continuation page hides forward, so
    // the view has at most two pages.
    if (g_view.pageFlag == 0) {
        // More text after the ninth line: the forward button shows.
        const bool more = !ended && t && *t;
        e[kTextViewForward].Used = more ? 1 : 0;
        g_view.continuation = t;
    } else {
        e[kTextViewForward].Used = 0;
    }
    return RET_OK;
}

CENDRA_RESULT CA_TextViewModeElementHandler(int16_t element, int16_t* keyEvent, int16_t* paging)
{
    // Elements not taken here give key 1 and code 0. Back on the continuation page and forward on
    // either page give key 0, but forward on the continuation page gives code 0.
    int16_t key = 1, code = 0;
    if (element == kTextViewBack && g_view.pageFlag == 1) {
        key = 0;
        code = kTextViewBack;
    } else if (element == kTextViewForward) {
        key = 0;
        code = g_view.pageFlag == 0 ? kTextViewForward : 0;
    }
    // Either output may be null.
    if (keyEvent)
        *keyEvent = key;
    if (paging)
        *paging = code;
    return RET_OK;
}

CENDRA_RESULT CA_TextViewModeTurnPage(int16_t code)
{
    if (code != kTextViewBack && code != kTextViewForward) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_TextViewModeTurnPage");
        return ERR_INVALID_ARG;
    }
    // Forward moves to the continuation page, back to the first.
    g_view.pageFlag = code == kTextViewForward ? 1 : 0;
    const DispFrameState& f = DispGetState().frame;
    if (DispModesLive() && f.content) {
        // The whole content window is invalidated, so the next paint draws the page the flag now
        // names.
        const GdiRect all{0, 0, f.width, f.height};
        GdiWndInvalidate(f.content, &all);
    }
    return DispSetLastResult(RET_OK);
}

void CA_TextViewModeRestart()
{
    // Back to the first page with the whole text; nothing is repainted.
    g_view.pageFlag = 0;
    g_view.continuation = g_view.item ? g_view.item->Text : nullptr;
}

CENDRA_RESULT CA_TextViewModeKeyClickEvent(int16_t, int16_t, int16_t, int16_t, int16_t) { return ERR_NOTIMPL; }

// ---- Picture ------------------------------------------------------------------------------------

CENDRA_RESULT CA_TextViewModePaintPicture()
{
    // No window gives an error and paints nothing.
    const GDI_HANDLE w = PictureWindow();
    if (!w)
        return ERR_INVALID_ARG;
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, w) != GDI_OK)
        return ERR_INVALID_ARG;
    GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
    // Drawing is clipped to the window's size.
    const GdiRect clip{0, 0, kPictureW, kPictureH};
    GdiCtxSetClip(&ctx, &clip);
    const GdiColorRec bg = DispSchemeColor(DISP_COL_CONTENT_BG);
    GdiCtxSetColor(&ctx, 0, &bg);
    GdiCtxFillRect(&ctx, 0, 0, kPictureW, kPictureH);
    // The mark is drawn 14 wide and 16 high at the top left and released afterwards; if the image
    // cannot be made, only the background is painted.
    SDyraImage mark{0, 16, 14, 0, const_cast<uint16_t*>(NoPictureMark())};
    GDI_HANDLE bmp = 0;
    if (CreateAndFillImage(&mark, &bmp) == RET_OK) {
        GdiCtxDrawBitmap(&ctx, bmp, 0, 0, 0, 0, 14, 16);
        ReleaseImage(&bmp);
    }
    GdiCtxCloseWindow(&ctx);
    return RET_OK;
}

CENDRA_RESULT CA_TextViewModeDrawPicture()
{
    // Sync first, so a viewer of a gone library is never used.
    Sync();
    if (DispModeWord() != DISP_MODE_TEXT_RSS_PICTURE)
        return RET_FALSE;
    if (!g_view.viewer) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_TextViewModeDrawPicture");
        return ERR_INVALID_ARG;
    }
    SetBackground(g_view.viewer);
    // A missing item or picture, or a load that does not return 1, fails before decoding.
    if (!g_view.item || !g_view.item->Picture || DispImgLoad(g_view.viewer, g_view.item->Picture) != 1) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_TextViewModeDrawPicture");
        return ERR_INVALID_ARG;
    }
    // The box is the picture element's size when a page is set, else the picture window's size.
    int32_t bw = kPictureW, bh = kPictureH;
    if (g_view.page) {
        bw = g_view.page->Elements[kTextViewPictureElement].Width;
        bh = g_view.page->Elements[kTextViewPictureElement].Height;
    }
    int32_t ow = 0, oh = 0;
    // The output size is set from the fitted size before decoding.
    DispImgFitInto(DispImgWidth(g_view.viewer), DispImgHeight(g_view.viewer), bw, bh, &ow, &oh);
    DispImgSetOutputSize(g_view.viewer, ow, oh);
    if (!DispImgDecode(g_view.viewer) || !DispImgDraw(g_view.viewer)) {
        Report(ERR_UNKNOWN, __LINE__, "CA_TextViewModeDrawPicture");
        return ERR_UNKNOWN;
    }
    return DispSetLastResult(RET_OK);
}

int16_t CA_TextViewModePageFlag() { return g_view.pageFlag; }
// An index outside 0..8 gives "".
const char* CA_TextViewModeLine(int16_t i) { return i >= 0 && i < kTextViewLines ? g_view.lines[i] : ""; }
GDI_HANDLE CA_TextViewModePictureWindow() { return g_view.pictureWindow; }
GDI_HANDLE CA_TextViewModeSplashWindow() { return g_view.splashWindow; }
const uint16_t* CA_TextViewModeNoPictureMark() { return NoPictureMark(); }
