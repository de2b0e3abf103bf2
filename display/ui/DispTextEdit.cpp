// The text edit mode: an edit line above an on-screen keyboard of six pages of 39 character keys
// (characters from the display set-up's keyboard map), five page keys and a delete key, and a
// bottom row of confirm, space and cancel. Touches and the key area's keys press and act.
#include "ui/DispTextEdit.h"

#include <cstring>

#include "base/DispLog.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiLib.h"
#include "ui/DispFrame.h"

// ---- Shared by the modes --------------------------------------------------------------------------

namespace {
// The mode word shared by all the modes: it is read through DispModeWord and assigned only in
// DispSetModeWord, so the content area hears of every change.
int16_t g_modeWord = DISP_MODE_NORMAL;
}

int16_t DispModeWord() { return g_modeWord; }

void DispSetModeWord(int16_t mode)
{
    g_modeWord = mode;
    // The content area learns the new mode in the same call, so the mode word and the content mode
    // are never set apart.
    CA_SetContentMode(mode);
}

bool DispModesLive()
{
    const DispFrameState& f = DispGetState().frame;
    // The start count must equal the one recorded when the frame started; after a restart of the
    // graphics library it differs, and the frame's windows and fonts count as gone.
    return f.started && GdiIsRunning() && GdiStartCount() == f.libraryStart;
}

bool DispModesOpen(GdiCtx* ctx)
{
    const GDI_HANDLE w = DispGetState().frame.content;
    // With no live library or no content window the caller's context is left untouched.
    if (!DispModesLive() || !w)
        return false;
    *ctx = GdiCtx{};
    // The context is zeroed first, so a failed open leaves it empty rather than half set.
    if (GdiCtxOpenWindow(ctx, w) != GDI_OK)
        return false;
    GdiCtxSetMode(ctx, GDI_CTX_TRANSPARENT);
    return true;
}

const char* DispKeyLabel(int i)
{
    // An index outside the label table and a missing label both give "", so callers can draw the
    // result without a null check.
    if (i < 0 || i >= CENDRA_KEY_LABELS)
        return "";
    const char* t = DispGetState().keyLabels[i];
    return t ? t : "";
}

void DispEditCallbackResult(int16_t kind, CENDRA_RESULT result)
{
    // With no callback installed the result is dropped.
    if (DispEditCallback cb = DispGetState().editCallback)
        cb(kind, result);
}

// ---- Text edit mode -----------------------------------------------------------------------------

namespace {

// The edit buffer holds at most this many characters and its terminating zero.
constexpr int16_t kEditTextMaxChars = int16_t(kEditTextBuffer - 1);

// The one text edit session: the laid-out keys, the current page (0 to 5), the pressed key (-1 for
// none), the host's field and a private copy of its text that only confirm writes back.
struct TextEdit {
    DispEditKey keys[kEditTextKeys]{};
    GdiRect editLine{};
    bool laidOut = false;
    int16_t page = 0;
    int16_t pressed = -1;
    // The host's field: cleared on every end and by CA_EditTextForget, so it is written at most
    // once per session.
    char* host = nullptr;
    // Clamped at start to 0..255, so the buffer below always has room for its zero.
    int16_t maxLength = 0;
    char buffer[kEditTextBuffer]{};
};
TextEdit g_edit;

GdiColorRec ColText() { return DispSchemeColor(DISP_COL_TRANSPARENT); }      // 9
GdiColorRec ColAux() { return DispSchemeColor(DISP_COL_EDIT); }              // 12
GdiColorRec ColTextBack() { return DispSchemeColor(DISP_COL_TEXT); }         // 10
GdiColorRec ColKey() { return DispSchemeColor(DISP_COL_CONTENT_BG); }        // 1
GdiColorRec ColPressed() { return DispSchemeColor(DISP_COL_ACTIVE_BG); }     // 17

void Report(CENDRA_RESULT code, int line, const char* function)
{
    DispLogReport(code, line, function);
    DispSetLastResult(code);
}

// Every drawing step loads both colour slots before it draws, so no step depends on what the one
// before left in the context.
void Slots(GdiCtx* ctx, const GdiColorRec& s0, const GdiColorRec& s1)
{
    GdiCtxSetColor(ctx, 0, &s0);
    GdiCtxSetColor(ctx, 1, &s1);
}

using Ctx = DispModesCtx;

// Keys 0..233 are the six pages of 39 character keys; 234..242 are the page, delete and bottom-row
// keys.
bool ValidKey(int16_t k) { return k >= 0 && k < kEditTextKeys; }

// The key's label in its rectangle, centred; kinds other than 0, 1, 2 draw none.
CENDRA_RESULT DrawLabel(GdiCtx* ctx, const DispEditKey& k, int16_t x, int16_t y, int16_t w, int16_t h)
{
    const DispFrameState& f = DispGetState().frame;
    Slots(ctx, ColText(), ColTextBack());
    // Kinds 0 and 2 draw the key's single character; kind 1 draws the host's label text.
    char text[2] = {char(k.character), 0};
    switch (k.labelKind) {
    case 0:
        GdiCtxSetFont(ctx, 0, f.pageFont);
        GdiCtxDrawTextRect(ctx, text, x, y, w, h, GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
        return RET_OK;
    case 1:
        GdiCtxSetFont(ctx, 0, f.pageFont);
        GdiCtxDrawTextRect(ctx, k.labelText ? k.labelText : "", x, y, w, h, GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
        return RET_OK;
    case 2:
        GdiCtxSetFont(ctx, 0, f.editFont);
        GdiCtxDrawTextRect(ctx, text, x, y, w, h, GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
        return RET_OK;
    default:
        // The frame is already drawn, but the label is not; the error reaches
        // CA_EditTextDrawEditMode, which reports it.
        return ERR_INVALID_ARG;
    }
}

CENDRA_RESULT DrawKey(GdiCtx* ctx, int16_t index)
{
    // The index is not checked here; callers pass ring keys or keys already checked with ValidKey.
    const DispEditKey& k = g_edit.keys[index];
    Slots(ctx, ColKey(), ColAux());
    GdiCtxDrawRect(ctx, k.x, k.y, k.width, k.height);
    return DrawLabel(ctx, k, k.x, k.y, k.width, k.height);
}

// Pressed or released face of a key: its inside filled, the label drawn again.
CENDRA_RESULT DrawFace(GdiCtx* ctx, int16_t index, bool pressed)
{
    const DispEditKey& k = g_edit.keys[index];
    Slots(ctx, pressed ? ColPressed() : ColKey(), ColAux());
    // Inset by one pixel so the outline DrawKey drew stays: a 23 by 23 key at (40, 74) is filled
    // at (41, 75), 21 by 21.
    GdiCtxFillRect(ctx, int16_t(k.x + 1), int16_t(k.y + 1), int16_t(k.width - 2), int16_t(k.height - 2));
    return DrawLabel(ctx, k, int16_t(k.x + 1), int16_t(k.y + 1), int16_t(k.width - 2), int16_t(k.height - 2));
}

// The keys of the ring: page and delete keys, the current page's keys, the bottom row.
int16_t RingKey(int16_t position)
{
    // Positions 0..5 are the five page keys and delete (234..239), 6..44 the current page's keys,
    // and 45..47 confirm, space and cancel; on page 2, position 10 gives key 2 * 39 + 4 = 82.
    if (position < 6)
        return int16_t(EDIT_KEY_PAGE0 + position);
    if (position < 6 + kEditTextPageKeys)
        return int16_t(g_edit.page * kEditTextPageKeys + position - 6);
    return int16_t(EDIT_KEY_CONFIRM + position - 6 - kEditTextPageKeys);
}
// 48 positions: the order of focus for the arrow keys and the keys drawn in a repaint.
constexpr int16_t kRingSize = 6 + kEditTextPageKeys + 3;

int16_t RingPosition(int16_t key)
{
    // A key not on the current page, or -1, has no position and gives -1.
    for (int16_t p = 0; p < kRingSize; ++p)
        if (RingKey(p) == key)
            return p;
    return -1;
}

bool Hit(const DispEditKey& k, int32_t x, int32_t y)
{
    // Half-open bounds compared in 32 bits, so x + width cannot overflow an int16.
    return x >= k.x && x < int32_t(k.x) + k.width && y >= k.y && y < int32_t(k.y) + k.height;
}

void EnsureLayout()
{
    // Lets draws, touches and state checks that come before any start still find keys in place.
    if (!g_edit.laidOut)
        CA_EditTextInit();
}

} // namespace

void CA_EditTextInit()
{
    const DispState& s = DispGetState();
    // Portrait puts the keyboard at (0, 80) under an edit line at y 40; landscape at (40, 50).
    const bool portrait = s.display.Orientation == 1;
    const int16_t x0 = portrait ? 0 : 40;
    const int16_t y0 = portrait ? 80 : 50;
    g_edit.editLine = portrait ? GdiRect{0, 40, 238, 25} : GdiRect{40, 25, 238, 20};
    for (int16_t p = 0; p < kEditTextPages; ++p) {
        for (int16_t i = 0; i < kEditTextPageKeys; ++i) {
            const int16_t index = int16_t(p * kEditTextPageKeys + i);
            int16_t row, j, dx = 0;
            // Rows of 10, 10, 9 and 10 keys make up the 39; row 3 is shifted 12 pixels to the
            // right.
            if (i < 10) {
                row = 1, j = i;
            } else if (i < 20) {
                row = 2, j = int16_t(i - 10);
            } else if (i < 29) {
                row = 3, j = int16_t(i - 20), dx = 12;
            } else {
                row = 4, j = int16_t(i - 29);
            }
            // A 24-pixel pitch with 23-pixel keys leaves a one-pixel gap: in landscape, key 25 of
            // page 1 (index 64) is in row 3, column 5, at x 40 + 12 + 120 = 172, y 50 + 72 = 122.
            g_edit.keys[index] = DispEditKey{int16_t(x0 + dx + 24 * j), int16_t(y0 + 24 * row), 23, 23,
                                             s.display.KeyboardMap[index], 0, nullptr};
        }
    }
    // Page keys sit in the top row on a 36-pixel pitch, delete after them at x0 + 180; their
    // characters serve only as labels in the edit font.
    for (int16_t j = 0; j < 5; ++j)
        g_edit.keys[EDIT_KEY_PAGE0 + j] = DispEditKey{int16_t(x0 + 36 * j), y0, 35, 23, uint8_t(32 + j), 2, nullptr};
    g_edit.keys[EDIT_KEY_DELETE] = DispEditKey{int16_t(x0 + 180), y0, 59, 23, 37, 2, nullptr};
    // The label pointers are taken now, so a host label changed later shows only after the next
    // layout.
    g_edit.keys[EDIT_KEY_CONFIRM] = DispEditKey{x0, int16_t(y0 + 120), 71, 23, 0, 1, DispKeyLabel(6)};
    g_edit.keys[EDIT_KEY_SPACE] = DispEditKey{int16_t(x0 + 72), int16_t(y0 + 120), 95, 23, ' ', 1, DispKeyLabel(7)};
    g_edit.keys[EDIT_KEY_CANCEL] = DispEditKey{int16_t(x0 + 168), int16_t(y0 + 120), 71, 23, 0, 1, DispKeyLabel(8)};
    g_edit.laidOut = true;
}

CENDRA_RESULT CA_EditTextStartEditMode(char* text, int16_t maxLength)
{
    // 256 is accepted and then clamped below to 255.
    if (maxLength < 0 || maxLength > 256) {
        Report(ERR_OUT_OF_RANGE, __LINE__, "CA_EditTextStartEditMode");
        return ERR_OUT_OF_RANGE;
    }
    // Both checks come before the running mode ends, so a rejected call leaves that mode as it
    // was.
    if (!text) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_EditTextStartEditMode");
        return ERR_INVALID_ARG;
    }
    // An editor still open ends as cancelled and its callback fires before this mode takes the
    // mode word.
    DispEndRunningMode();
    // The layout follows the set-up of the display started last.
    CA_EditTextInit();
    DispSetModeWord(DISP_MODE_EDIT_TEXT);
    // The page is not reset, so a new session opens on the page last shown.
    g_edit.pressed = -1;
    g_edit.host = text;
    // The edit buffer holds 255 characters and its zero.
    g_edit.maxLength = maxLength < kEditTextMaxChars ? maxLength : kEditTextMaxChars;
    // Bounded by maxLength, so longer host text is cut: "hello" with maxLength 3 gives "hel".
    const size_t n = strnlen(text, size_t(g_edit.maxLength));
    std::memcpy(g_edit.buffer, text, n);
    g_edit.buffer[n] = 0;
    return DispSetLastResult(RET_OK);
}

void CA_EditTextForget()
{
    // The mode word is left as it is; DispModesDone resets it afterwards without calling the
    // callback.
    g_edit.host = nullptr;
    g_edit.pressed = -1;
}

CENDRA_RESULT CA_EditTextEndEditMode(int16_t code)
{
    // Outside text edit nothing is written and the callback is not called; DispEndRunningMode
    // relies on this.
    if (DispModeWord() != DISP_MODE_EDIT_TEXT)
        return DispSetLastResult(RET_FALSE);
    // Reset before the callback runs, so the callback sees the normal mode and may start another
    // one.
    DispSetModeWord(DISP_MODE_NORMAL);
    CENDRA_RESULT result;
    if (code == EDIT_KEY_CONFIRM) {
        // At most the maximum length and the terminating zero reach the host's field.
        const size_t n = strnlen(g_edit.buffer, size_t(g_edit.maxLength));
        // After CA_EditTextForget the host is null: confirm still gives RET_OK but writes nothing.
        if (g_edit.host) {
            std::memcpy(g_edit.host, g_edit.buffer, n);
            g_edit.host[n] = 0;
        }
        result = RET_OK;
    } else if (code == EDIT_KEY_CANCEL) {
        result = RET_FALSE;
    } else {
        // Any other code still ends the mode, and the error reaches the callback.
        Report(ERR_INVALID_ARG, __LINE__, "CA_EditTextEndEditMode");
        result = ERR_INVALID_ARG;
    }
    g_edit.host = nullptr;
    g_edit.pressed = -1;
    DispSetLastResult(result);
    // Kind 1 marks the result as coming from the text editor.
    DispEditCallbackResult(1, result);
    return result;
}

CENDRA_RESULT CA_EditTextDrawEditLine(GdiCtx* given)
{
    Ctx c(given);
    GdiCtx* ctx = c.get();
    // Without a context nothing is drawn and the error is returned unreported.
    if (!ctx)
        return ERR_INVALID_ARG;
    const GdiRect& r = g_edit.editLine;
    // Background, outline, then the text centred over them.
    Slots(ctx, ColKey(), ColAux());
    GdiCtxFillRect(ctx, r.x, r.y, r.width, r.height);
    GdiCtxDrawRect(ctx, r.x, r.y, r.width, r.height);
    GdiCtxSetFont(ctx, 0, DispGetState().frame.pageFont);
    Slots(ctx, ColText(), ColTextBack());
    GdiCtxDrawTextRect(ctx, g_edit.buffer, r.x, r.y, r.width, r.height, GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
    return RET_OK;
}

CENDRA_RESULT CA_EditTextDrawEditMode(GdiCtx* given)
{
    EnsureLayout();
    Ctx c(given);
    GdiCtx* ctx = c.get();
    if (!ctx) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_EditTextDrawEditMode");
        return ERR_INVALID_ARG;
    }
    CENDRA_RESULT result = RET_OK;
    // Only the 48 ring keys are drawn; other pages' keys stay hidden. A failing key is reported
    // and the last error returned, but the others are still drawn.
    for (int16_t p = 0; p < kRingSize; ++p) {
        const CENDRA_RESULT r = DrawKey(ctx, RingKey(p));
        if (r < 0) {
            Report(r, __LINE__, "CA_EditTextDrawEditMode");
            result = r;
        }
    }
    // A repaint keeps the pressed key's face.
    if (ValidKey(g_edit.pressed) && RingPosition(g_edit.pressed) >= 0)
        DrawFace(ctx, g_edit.pressed, true);
    CA_EditTextDrawEditLine(ctx);
    return result;
}

CENDRA_RESULT CA_EditTextSetKeyboardPage(int16_t page)
{
    // Rejected pages leave the page and the screen unchanged.
    if (page < 0 || page >= kEditTextPages) {
        Report(ERR_OUT_OF_RANGE, __LINE__, "CA_EditTextSetKeyboardPage");
        return ERR_OUT_OF_RANGE;
    }
    // Stored before drawing, so with no window the next repaint shows the new page.
    g_edit.page = page;
    Ctx c(nullptr);
    GdiCtx* ctx = c.get();
    if (!ctx)
        return RET_OK;
    const DispFrameState& f = DispGetState().frame;
    int16_t ww = 0, wh = 0;
    GdiWndGetSize(f.content, &ww, &wh);
    const GdiColorRec key = ColKey();
    GdiCtxSetColor(ctx, 0, &key);
    // From the edit line's top to the window's bottom, across the full width, the area is cleared
    // before the full redraw, so the old page's labels do not remain.
    GdiCtxFillRect(ctx, 0, g_edit.editLine.y, ww, int16_t(wh - g_edit.editLine.y));
    return CA_EditTextDrawEditMode(ctx);
}

CENDRA_RESULT CA_EditTextAddCharacter(uint8_t character)
{
    const size_t n = std::strlen(g_edit.buffer);
    // At the limit the buffer is left unchanged and no report is made; with maxLength 0 every
    // character is refused.
    if (n >= size_t(g_edit.maxLength))
        return DispSetLastResult(ERR_OUT_OF_RANGE);
    g_edit.buffer[n] = char(character);
    // n + 1 is at most maxLength, at most 255, inside the 256-byte buffer.
    g_edit.buffer[n + 1] = 0;
    CA_EditTextDrawEditLine(nullptr);
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditTextDeleteCharacter()
{
    const size_t n = std::strlen(g_edit.buffer);
    // On an empty buffer nothing is removed, but the edit line is redrawn and RET_OK returned.
    if (n > 0)
        g_edit.buffer[n - 1] = 0;
    CA_EditTextDrawEditLine(nullptr);
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditTextMakeKeyEvent(int16_t key)
{
    if (!ValidKey(key)) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_EditTextMakeKeyEvent");
        return ERR_INVALID_ARG;
    }
    switch (key) {
    // The first page key toggles: page 0 goes to page 1, any other page to page 0. Keys 235..238
    // open pages 2..5.
    case EDIT_KEY_PAGE0: return CA_EditTextSetKeyboardPage(g_edit.page != 0 ? 0 : 1);
    case EDIT_KEY_PAGE0 + 1:
    case EDIT_KEY_PAGE0 + 2:
    case EDIT_KEY_PAGE0 + 3:
    case EDIT_KEY_PAGE0 + 4: return CA_EditTextSetKeyboardPage(int16_t(key - EDIT_KEY_PAGE0 + 1));
    case EDIT_KEY_DELETE: return CA_EditTextDeleteCharacter();
    case EDIT_KEY_CONFIRM: return CA_EditTextEndEditMode(EDIT_KEY_CONFIRM);
    case EDIT_KEY_CANCEL: return CA_EditTextEndEditMode(EDIT_KEY_CANCEL);
    // Covers the 234 character keys and space; space adds ' '.
    default: return CA_EditTextAddCharacter(g_edit.keys[key].character);
    }
}

CENDRA_RESULT CA_EditTextHighlightKey(GdiCtx* given, int16_t key)
{
    Ctx c(given);
    GdiCtx* ctx = c.get();
    const int16_t previous = g_edit.pressed;
    // The old pressed key gets its released face back unless it is the key pressed now.
    if (ctx && ValidKey(previous) && previous != key)
        DrawFace(ctx, previous, false);
    if (ctx && ValidKey(key))
        DrawFace(ctx, key, true);
    // An invalid key such as -1 clears the pressed key; the state changes even when no context
    // could be opened.
    g_edit.pressed = ValidKey(key) ? key : -1;
    return RET_OK;
}

CENDRA_RESULT CA_TouchEditText(int16_t x, int16_t y, int16_t kind)
{
    if (DispModeWord() != DISP_MODE_EDIT_TEXT)
        return RET_FALSE;
    EnsureLayout();
    // Kind 3 is ignored and leaves the pressed key as it is.
    if (kind == 3)
        return RET_FALSE;
    if (kind != DISP_TOUCH_DOWN && kind != DISP_TOUCH_MOVE && kind != DISP_TOUCH_UP) {
        // Reported and then taken as a touch down.
        Report(ERR_INVALID_ARG, __LINE__, "CA_TouchEditText");
        kind = DISP_TOUCH_DOWN;
    }
    // Top row, current page, bottom row; the first hit wins, and only the shown page's keys are
    // tested because all pages share the same rectangles.
    int16_t hit = -1;
    for (int16_t k = EDIT_KEY_PAGE0; k <= EDIT_KEY_DELETE && hit < 0; ++k)
        if (Hit(g_edit.keys[k], x, y))
            hit = k;
    for (int16_t i = 0; i < kEditTextPageKeys && hit < 0; ++i) {
        const int16_t k = int16_t(g_edit.page * kEditTextPageKeys + i);
        if (Hit(g_edit.keys[k], x, y))
            hit = k;
    }
    for (int16_t k = EDIT_KEY_CONFIRM; k <= EDIT_KEY_CANCEL && hit < 0; ++k)
        if (Hit(g_edit.keys[k], x, y))
            hit = k;
    // Every touch moves the highlight to the key under it, or clears it off the keys, so a finger
    // that slides off a key and lifts triggers nothing.
    CA_EditTextHighlightKey(nullptr, hit);
    // Only a release on a key acts: down and up on one key adds its character once.
    if (kind == DISP_TOUCH_UP && hit >= 0) {
        const CENDRA_RESULT r = CA_EditTextMakeKeyEvent(hit);
        // Results that are not negative become RET_OK.
        return r < 0 ? r : CENDRA_RESULT(RET_OK);
    }
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditTextKeyClickEvent(int16_t key, int16_t kind)
{
    // Only releases act; other kinds return RET_OK and change nothing.
    if (kind != DISP_TOUCH_UP)
        return DispSetLastResult(RET_OK);
    if (DispModeWord() != DISP_MODE_EDIT_TEXT)
        return DispSetLastResult(RET_FALSE);
    EnsureLayout();
    // -1 when no key is pressed or the pressed key is on another page.
    const int16_t position = RingPosition(g_edit.pressed);
    switch (key) {
    case 0: {
        // Key 0 steps back one ring position, wrapping: position 0 (the first page key) gives (0 +
        // 47) % 48 = 47, cancel; with nothing pressed it starts at the current page's last key.
        const int16_t next = position < 0 ? int16_t(g_edit.page * kEditTextPageKeys + kEditTextPageKeys - 1)
                                          : RingKey(int16_t((position + kRingSize - 1) % kRingSize));
        return CA_EditTextHighlightKey(nullptr, next);
    }
    case 1: {
        // Key 1 steps forward: position 47 wraps to 0; with nothing pressed it starts at the
        // current page's first key.
        const int16_t next = position < 0 ? int16_t(g_edit.page * kEditTextPageKeys)
                                          : RingKey(int16_t((position + 1) % kRingSize));
        return CA_EditTextHighlightKey(nullptr, next);
    }
    case 2:
        // Key 2 acts on the highlighted key as a touch release would; the highlight stays.
        return ValidKey(g_edit.pressed) ? CA_EditTextMakeKeyEvent(g_edit.pressed) : DispSetLastResult(RET_OK);
    case 3:
        return CA_EditTextDeleteCharacter();
    default:
        // Unknown keys are reported and change nothing.
        Report(ERR_INVALID_ARG, __LINE__, "CA_EditTextKeyClickEvent");
        return ERR_INVALID_ARG;
    }
}

CENDRA_RESULT CA_EditTextModeKeyClickEvent(int16_t, int16_t key, int16_t, int16_t, int16_t kind)
{
    // Only the key and its kind matter to the text editor.
    return CA_EditTextKeyClickEvent(key, kind);
}

const DispEditKey& CA_EditTextKey(int16_t key)
{
    EnsureLayout();
    // An invalid key gives key 0 instead of failing.
    return g_edit.keys[ValidKey(key) ? key : 0];
}
GdiRect CA_EditTextEditLine()
{
    EnsureLayout();
    return g_edit.editLine;
}
int16_t CA_EditTextPage() { return g_edit.page; }
int16_t CA_EditTextPressedKey() { return g_edit.pressed; }
const char* CA_EditTextBuffer() { return g_edit.buffer; }
int16_t CA_EditTextMaxLength() { return g_edit.maxLength; }
