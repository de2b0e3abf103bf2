// The exported display functions: argument checks, result codes and callback installation.
// Exports whose work belongs to parts of the display that are not there yet check their
// arguments and then answer ERR_NOTIMPL.
#include "Cendra.h"
#include "ui/DispGuard.h"
#include "base/DispLog.h"
#include "ui/DispContent.h"
#include "ui/DispFrame.h"
#include "ui/DispState.h"
#include "ui/DispTextEdit.h"
#include "ui/DispTextView.h"
#include "ui/DispValueEdit.h"

namespace {
// Holds the callbacks, client mode and display record that the exports below write. DispGetState
// returns a reference to this one object, so every caller works on the same state.
DispState g_state;

// Schemes run from 0 to CENDRA_SCHEMES - 1, and the lower test means a negative scheme is refused
// as well as one that is too large.
bool ValidScheme(int16_t scheme) { return scheme >= 0 && scheme < CENDRA_SCHEMES; }
// Page elements and status elements have separate ranges, each starting at 0 and ending one below
// its constant; a negative number fails both checks.
bool ValidElement(int16_t element) { return element >= 0 && element < CENDRA_PAGE_ELEMENTS; }
bool ValidStatusElement(int16_t element) { return element >= 0 && element < CENDRA_STATUS_ELEMENTS; }
// Buttons 0 to 5 are accepted, six in all; the bound is written here as a literal.
bool ValidButton(int16_t button) { return button >= 0 && button <= 5; }

// Ends an export with a result that becomes the last result code.
CENDRA_RESULT Result(CENDRA_RESULT code) { return DispSetLastResult(code); }

// Reports a refused argument of an export and ends it with that code.
CENDRA_RESULT Refuse(CENDRA_RESULT code, int line, const char* function)
{
    // The line and function name are those of the refusing export, so the log points at the check
    // that failed. The code then becomes the last result, just as it does through Result.
    DispLogReport(code, line, function);
    return DispSetLastResult(code);
}
} // namespace

// Returns the file-level DispState by reference; changes made through it are seen by the
// Set...Event exports and the reverse.
DispState& DispGetState() { return g_state; }

uint8_t* DispMemoryArea()
{
    // The area is a function-local static, so it exists from the first call to the end of the
    // program. Every call returns the same 64-byte-aligned block of kDispMemoryAreaSize bytes.
    alignas(64) static uint8_t area[kDispMemoryAreaSize];
    return area;
}

// ---- Set-up, colours and shut-down ------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispSetLogFunction(DispLogCallback callback, int16_t* codeWord, char* buffer,
                                               uint16_t length)
{
    return DispGuard([&] {
        // None of the four arguments is checked here; they go to DispLogInstall as they are, null
        // values included.
        DispLogInstall(callback, codeWord, buffer, length);
        return Result(RET_OK);
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetKeyEvent(DispKeyCallback callback)
{
    return DispGuard([&] {
        // Replaces any earlier callback. A null callback is stored as null, and the export still
        // answers RET_OK.
        g_state.keyCallback = callback;
        return Result(RET_OK);
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetClickEvent(DispClickCallback callback)
{
    return DispGuard([&] {
        // Same as the key callback: the old callback is replaced with no check.
        g_state.clickCallback = callback;
        return Result(RET_OK);
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetEditEvent(DispEditCallback callback)
{
    return DispGuard([&] {
        // Same as the key callback: the old callback is replaced with no check.
        g_state.editCallback = callback;
        return Result(RET_OK);
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetClientMode(int16_t mode)
{
    return DispGuard([&] {
        // The mode is stored as given, with no range check.
        g_state.clientMode = mode;
        return Result(RET_OK);
    });
}

CENDRA_EXPORT CENDRA_RESULT DispInitDisplay(const SDyraDisplay* display, const SDyraStatusBar* statusBar,
                                            const char* const* keyLabels, int16_t mode)
{
    // The start-up always answers RET_OK; failing steps, a missing set-up record among them,
    // are only reported.
    DispGuard([&] { return Result(InitDisplay(display, statusBar, keyLabels, mode)); });
    // The inner Result records InitDisplay's own code first. This second Result then overwrites
    // it, so DispLastResult afterwards also reads RET_OK.
    return Result(RET_OK);
}

CENDRA_EXPORT CENDRA_RESULT DispInitWindows()
{
    DispGuard([] { return Result(InitWindows()); });
    // Same pattern as DispInitDisplay: InitWindows' code is recorded and then at once replaced by
    // RET_OK.
    return Result(RET_OK);
}

CENDRA_EXPORT CENDRA_RESULT DispInitDisplayColors(SDyraDisplayColor colors, int16_t scheme)
{
    return DispGuard([&] {
        // An out-of-range scheme answers ERR_OUT_OF_RANGE before the colours are used. The colour
        // record is passed by value and is not checked here.
        if (!ValidScheme(scheme))
            return Refuse(ERR_OUT_OF_RANGE, __LINE__, "InitDisplayColors");
        return Result(InitDisplayColors(colors, scheme));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispUpdateColors(SDyraDisplayColor colors, int16_t scheme)
{
    return DispGuard([&] {
        if (!ValidScheme(scheme))
            return Refuse(ERR_OUT_OF_RANGE, __LINE__, "UpdateColors");
        return Result(UpdateColors(colors, scheme));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetDisplayDefaultColor(int16_t scheme)
{
    return DispGuard([&] {
        if (!ValidScheme(scheme))
            return Refuse(ERR_OUT_OF_RANGE, __LINE__, "SetDisplayDefaultColor");
        return Result(SetDisplayDefaultColor(scheme));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetDisplayData(const SDyraDisplay* display)
{
    return DispGuard([&] {
        // Only a null record is refused here; what it contains is left to SetDisplayData.
        if (!display)
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetDisplayData");
        return Result(SetDisplayData(display));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetSCrollbarBehaviour(int16_t mode)
{
    return DispGuard([&] {
        // The mode goes straight into the stored display record with no check. The export sets no
        // new result and answers the last result code as it stands: after a refused scheme, for
        // example, it answers ERR_OUT_OF_RANGE.
        g_state.display.ScrollbarMode = mode;
        return DispLastResult();
    });
}

CENDRA_EXPORT CENDRA_RESULT DispDone()
{
    // Done's code is both the answer and the new last result.
    return DispGuard([] { return Result(Done()); });
}

// ---- Pages, elements and keys -----------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispSetPageData(const SDyraPage* page, int16_t activate)
{
    return DispGuard([&] {
        if (!page)
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetPageData");
        return Result(SetPageData(page, activate));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispLoadStartUpPage(SDyraPage* page)
{
    return DispGuard([&] {
        if (!page)
            return Refuse(ERR_INVALID_ARG, __LINE__, "LoadStartUpPage");
        return Result(LoadStartUpPage(page));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementData(const SDyraAnzeigeelement* element)
{
    return DispGuard([&] {
        // A null record, or an Index at or past CENDRA_PAGE_ELEMENTS, is refused with
        // ERR_INVALID_ARG. The scheme checks use ERR_OUT_OF_RANGE instead.
        if (!element || element->Index >= CENDRA_PAGE_ELEMENTS)
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetAnzeigeelementData");
        return Result(SetAnzeigeelementData(element));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispUpdateAnzeigeelementData(const SDyraPage* page, int16_t element)
{
    return DispGuard([&] {
        // A negative element number is refused too, before anything is stored.
        if (!page || !ValidElement(element))
            return Refuse(ERR_INVALID_ARG, __LINE__, "UpdateAnzeigeelementData");
        return Result(UpdateAnzeigeelementData(page, element));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispUpdateAnzeigeelement(int16_t element, int16_t whole)
{
    return DispGuard([&] {
        if (!ValidElement(element))
            return Refuse(ERR_INVALID_ARG, __LINE__, "UpdateAnzeigeelement");
        // UpdateAnzeigeelement's code is returned without going through Result, so this export
        // does not record it as the last result.
        return UpdateAnzeigeelement(element, whole);
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementFuncText(int16_t element, const char* text)
{
    return DispGuard([&] {
        // Only the element number is checked. The text pointer, null included, is left to
        // SetAnzeigeelementFuncText.
        if (!ValidElement(element))
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetAnzeigeelementFuncText");
        return Result(SetAnzeigeelementFuncText(element, text));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementFuncSymbol(int16_t element, const SDyraImage* symbol)
{
    return DispGuard([&] {
        if (!ValidElement(element))
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetAnzeigeelementFuncSymbol");
        return Result(SetAnzeigeelementFuncSymbol(element, symbol));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementFuncPositionValue(int16_t element, uint16_t value)
{
    return DispGuard([&] {
        if (!ValidElement(element))
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetAnzeigeelementFuncPositionValue");
        return Result(SetAnzeigeelementFuncPositionValue(element, value));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispActivateAnzeigeelement(int16_t element)
{
    // Unlike the other element exports, this one passes the element number on unchecked, so any
    // range handling belongs to ActivateAnzeigeelement.
    return DispGuard([&] { return Result(ActivateAnzeigeelement(element)); });
}

CENDRA_EXPORT CENDRA_RESULT DispUpdateKeyData(const SDyraPage* page, int16_t element, int16_t key)
{
    return DispGuard([&] {
        // The page is checked first, so a null page answers ERR_INVALID_ARG even when the element
        // or key is also out of range. With a page present, a bad element or a key outside 0 to
        // CENDRA_SOFT_KEYS - 1 answers ERR_OUT_OF_RANGE.
        if (!page)
            return Refuse(ERR_INVALID_ARG, __LINE__, "UpdateKeyData");
        if (!ValidElement(element) || key < 0 || key >= CENDRA_SOFT_KEYS)
            return Refuse(ERR_OUT_OF_RANGE, __LINE__, "UpdateKeyData");
        return Result(Key_UpdateKeyData(page, element, key));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispGetTextSize(const char* text, uint16_t* height, uint16_t* width)
{
    return DispGuard([&] {
        // All three pointers are required; a single null among them refuses the call before
        // anything is measured.
        if (!text || !height || !width)
            return Refuse(ERR_INVALID_ARG, __LINE__, "GetTextSize");
        return Result(GetTextSize(text, height, width));
    });
}

// ---- Status bar -------------------------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarData(const SDyraStatusBar* statusBar)
{
    return DispGuard([&] {
        if (!statusBar)
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetStatusBarData");
        return Result(SB_SetStatusBarData(statusBar));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementData(const SDyraStatusElement* element)
{
    return DispGuard([&] {
        // A refused element is only reported.
        if (!element || element->Index >= CENDRA_STATUS_ELEMENTS) {
            // The refusal is logged with ERR_INVALID_ARG, yet RET_OK is both answered and recorded
            // as the last result, unlike the page-element export.
            DispLogReport(ERR_INVALID_ARG, __LINE__, "SetStatusBarElementData");
            return Result(RET_OK);
        }
        return Result(SB_SetElementData(element));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementFuncText(int16_t element, const char* text)
{
    return DispGuard([&] {
        // Status element numbers run from 0 to CENDRA_STATUS_ELEMENTS - 1, independent of the page
        // element range.
        if (!ValidStatusElement(element))
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetStatusBarElementFuncText");
        return Result(SB_SetElementFuncText(element, text));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementFuncSymbol(int16_t element, const SDyraImage* symbol)
{
    return DispGuard([&] {
        if (!ValidStatusElement(element))
            return Refuse(ERR_INVALID_ARG, __LINE__, "SetStatusBarElementFuncSymbol");
        return Result(SB_SetElementFuncSymbol(element, symbol));
    });
}

// ---- Input ------------------------------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispTouch(int16_t x, int16_t y, int16_t kind)
{
    // Coordinates and touch kind are passed on unchecked.
    return DispGuard([&] { return Result(Touch(x, y, kind)); });
}

CENDRA_EXPORT CENDRA_RESULT DispButtonPressed(int16_t button)
{
    return DispGuard([&] {
        if (!ValidButton(button))
            return Refuse(ERR_INVALID_ARG, __LINE__, "ButtonPressed");
        return Result(ButtonPressed(button));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispButtonReleased(int16_t button)
{
    return DispGuard([&] {
        if (!ValidButton(button))
            return Refuse(ERR_INVALID_ARG, __LINE__, "ButtonReleased");
        // Releasing the element buttons does nothing: the last result stands.
        return Result(ButtonReleased(button));
    });
}

// ---- Edit modes -------------------------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispStartEditTextMode(char* text, int16_t maxLength)
{
    // The buffer pointer and maximum length are passed on unchecked.
    return DispGuard([&] { return Result(CA_EditTextStartEditMode(text, maxLength)); });
}
CENDRA_EXPORT CENDRA_RESULT DispEndEditTextMode()
{
    // This export always passes EDIT_KEY_CANCEL, never any other key.
    return DispGuard([] { return Result(CA_EditTextEndEditMode(EDIT_KEY_CANCEL)); });
}
CENDRA_EXPORT CENDRA_RESULT DispStartEditValueMode(int16_t view, float minimum, float maximum, float* value,
                                                   const char* format)
{
    return DispGuard([&] { return Result(CA_EditValueStart(view, minimum, maximum, value, format)); });
}
CENDRA_EXPORT CENDRA_RESULT DispEndEditValueMode()
{
    // The value, date, time, password, IP and port exports all end through the identical call
    // CA_EditValueEndEditMode(0), so any of the six has the same effect whichever of them started
    // the mode.
    return DispGuard([] { return Result(CA_EditValueEndEditMode(0)); });
}
CENDRA_EXPORT CENDRA_RESULT DispStartEditDateMode(int16_t* day, int16_t* month, int16_t* year)
{
    return DispGuard([&] { return Result(CA_EditValueDateStart(day, month, year)); });
}
CENDRA_EXPORT CENDRA_RESULT DispEndEditDateMode()
{
    return DispGuard([] { return Result(CA_EditValueEndEditMode(0)); });
}
CENDRA_EXPORT CENDRA_RESULT DispStartEditTimeMode(int16_t unused, int16_t* hour, int16_t* minute)
{
    return DispGuard([&] { return Result(CA_EditValueTimeStart(unused, hour, minute)); });
}
CENDRA_EXPORT CENDRA_RESULT DispEndEditTimeMode()
{
    return DispGuard([] { return Result(CA_EditValueEndEditMode(0)); });
}
CENDRA_EXPORT CENDRA_RESULT DispStartEditPWMode(uint32_t* number, int16_t hidePW)
{
    return DispGuard([&] { return Result(CA_EditValuePWStart(number, hidePW)); });
}
CENDRA_EXPORT CENDRA_RESULT DispEndEditPWMode()
{
    return DispGuard([] { return Result(CA_EditValueEndEditMode(0)); });
}
CENDRA_EXPORT CENDRA_RESULT DispStartEditIPMode(uint8_t* address, int16_t option)
{
    return DispGuard([&] { return Result(CA_EditValueIPStart(address, option)); });
}
CENDRA_EXPORT CENDRA_RESULT DispEndEditIPMode()
{
    return DispGuard([] { return Result(CA_EditValueEndEditMode(0)); });
}
CENDRA_EXPORT CENDRA_RESULT DispStartEditIPPortMode(int16_t* port)
{
    return DispGuard([&] { return Result(CA_EditValueIPPortStart(port)); });
}
CENDRA_EXPORT CENDRA_RESULT DispEndEditIPPortMode()
{
    return DispGuard([] { return Result(CA_EditValueEndEditMode(0)); });
}
// Cancels the text edit mode, then whichever value mode runs, and answers the latter's result.
CENDRA_EXPORT CENDRA_RESULT DispEndEditMode()
{
    return DispGuard([] {
        CA_EditTextEndEditMode(EDIT_KEY_CANCEL);
        return Result(CA_EditValueEndEditMode(0));
    });
}

// ---- Text view and splash picture -------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispTextViewModeStartRss(const SDyraTextViewItem* item)
{
    return DispGuard([&] {
        // Only a null item is refused here. The RSS and e-mail views take the same item type.
        if (!item)
            return Refuse(ERR_INVALID_ARG, __LINE__, "TextViewModeStartRss");
        return Result(TextViewModeStartRss(item));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispTextViewModeStartEMail(const SDyraTextViewItem* item)
{
    return DispGuard([&] {
        if (!item)
            return Refuse(ERR_INVALID_ARG, __LINE__, "TextViewModeStartEMail");
        return Result(TextViewModeStartEMail(item));
    });
}

CENDRA_EXPORT CENDRA_RESULT DispTextViewModeEnd()
{
    return DispGuard([] { return Result(TextViewModeEnd()); });
}

CENDRA_EXPORT CENDRA_RESULT DispShowSplashScreen(const char* picture)
{
    return DispGuard([&] {
        // Only a null picture name is refused here; any other name is left to ShowSplashScreen.
        if (!picture)
            return Refuse(ERR_INVALID_ARG, __LINE__, "ShowSplashScreen");
        return Result(ShowSplashScreen(picture));
    });
}

// ---- Not implemented on the device either -----------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispBeginUpdate() { return ERR_NOTIMPL; }
// These exports bypass DispGuard and answer ERR_NOTIMPL directly, so they leave the last result
// code unchanged.
CENDRA_EXPORT CENDRA_RESULT DispEndUpdate() { return ERR_NOTIMPL; }
CENDRA_EXPORT CENDRA_RESULT DispOpenStartUpDialog() { return ERR_NOTIMPL; }
CENDRA_EXPORT CENDRA_RESULT DispCloseStartUpDialog() { return ERR_NOTIMPL; }
CENDRA_EXPORT CENDRA_RESULT DispSetDisplaySettings() { return ERR_NOTIMPL; }
CENDRA_EXPORT CENDRA_RESULT DispTouchCalibrate() { return ERR_NOTIMPL; }
CENDRA_EXPORT CENDRA_RESULT DispSetStartUpMessage(int32_t, int32_t) { return ERR_NOTIMPL; }
// Both numbers are ignored, whatever their values.
CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementFuncPositionValue(int16_t, int16_t) { return ERR_NOTIMPL; }
