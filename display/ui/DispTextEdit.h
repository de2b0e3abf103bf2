#pragma once
// The text edit mode with its on-screen keyboard, and what the edit modes and the text view
// share: the mode word (one of the content modes of DispModes.h) and the check that the
// display's handles belong to the running graphics library.
#include <cstddef>

#include "gdi/GdiCtx.h"
#include "ui/DispModes.h"
#include "ui/DispState.h"

// ---- Shared by the modes --------------------------------------------------------------------------

// The running mode: 0 none, 1 text edit, 2 to 5, 9, 10 value edit, 6 to 8 text view.
int16_t DispModeWord();
// Sets the mode word and tells the content area (CA_SetContentMode).
void DispSetModeWord(int16_t mode);
// The display is started on the running graphics library (its windows and fonts are valid).
bool DispModesLive();
// Opens a drawing context on the content window in drawing mode 8; false when there is none.
bool DispModesOpen(GdiCtx* ctx);
// The drawing context handed by the caller, or one of its own on the content window (closed when
// it goes) when none was handed.
class DispModesCtx {
public:
    explicit DispModesCtx(GdiCtx* given) : ctx_(given)
    {
        if (!ctx_ && DispModesOpen(&own_)) {
            ctx_ = &own_;
            owned_ = true;
        }
    }
    ~DispModesCtx()
    {
        if (owned_)
            GdiCtxCloseWindow(&own_);
    }
    DispModesCtx(const DispModesCtx&) = delete;
    DispModesCtx& operator=(const DispModesCtx&) = delete;
    GdiCtx* get() const { return ctx_; }

private:
    GdiCtx* ctx_;
    GdiCtx own_{};
    bool owned_ = false;
};
// The host's key-label text i (0..11), "" when it is missing.
const char* DispKeyLabel(int i);
// Calls the host's edit callback when one is installed.
void DispEditCallbackResult(int16_t kind, CENDRA_RESULT result);
// Ends the running mode before another one starts: an editor as cancelled (its kind and RET_FALSE
// reach the edit callback), the text view with its picture window.
void DispEndRunningMode();

// ---- Text edit mode -----------------------------------------------------------------------------

constexpr int16_t kEditTextKeys = 243;
constexpr int16_t kEditTextPageKeys = 39;
constexpr int16_t kEditTextPages = 6;
constexpr size_t kEditTextBuffer = 256;

enum : int16_t {
    EDIT_KEY_PAGE0 = 234,    // page keys 234..238
    EDIT_KEY_DELETE = 239,
    EDIT_KEY_CONFIRM = 240,
    EDIT_KEY_SPACE = 241,
    EDIT_KEY_CANCEL = 242,
};

struct DispEditKey {
    int16_t x, y, width, height;
    uint8_t character;
    int16_t labelKind;       // 0 character in the normal font, 1 host text, 2 character in the symbol font
    const char* labelText;   // kind 1
};

// Lays all keys and the edit line out from the display set-up, the key labels and the orientation.
void CA_EditTextInit();
CENDRA_RESULT CA_EditTextStartEditMode(char* text, int16_t maxLength);
CENDRA_RESULT CA_EditTextEndEditMode(int16_t code);
// Drops the host's text field (the display ends): a later end writes nothing there.
void CA_EditTextForget();
CENDRA_RESULT CA_EditTextSetKeyboardPage(int16_t page);
CENDRA_RESULT CA_EditTextAddCharacter(uint8_t character);
CENDRA_RESULT CA_EditTextDeleteCharacter();
CENDRA_RESULT CA_EditTextMakeKeyEvent(int16_t key);
CENDRA_RESULT CA_EditTextKeyClickEvent(int16_t key, int16_t kind);
CENDRA_RESULT CA_EditTextDrawEditLine(GdiCtx* ctx);
CENDRA_RESULT CA_EditTextHighlightKey(GdiCtx* ctx, int16_t key);

// State for checks.
const DispEditKey& CA_EditTextKey(int16_t key);
GdiRect CA_EditTextEditLine();
int16_t CA_EditTextPage();
int16_t CA_EditTextPressedKey();
const char* CA_EditTextBuffer();
int16_t CA_EditTextMaxLength();
