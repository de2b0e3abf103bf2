// Text edit mode: key layout in both orientations, page keys, appending up to the maximum,
// confirm and cancel into the host's buffer and the edit callback, touches and the key area's
// ring of keys, and reference screens of the keyboard pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DispFrameRig.h"
#include "gdi/GdiWnd.h"
#include "ui/DispTextEdit.h"

namespace {

using disprig::DisplayHost;
using disprig::DisplaySetUp;

using disprig::EditEvent;
using disprig::EditEvents;
using disprig::OnEdit;

// A display with the keyboard map and key labels a host hands, and a content window when the
// content area made none.
class ModesHost : public DisplayHost {
protected:
    void SetUp() override
    {
        DisplayHost::SetUp();
        EditEvents().clear();
        DispSetEditEvent(OnEdit);
        labels[6] = "OK";
        labels[7] = "Leer";
        labels[8] = "Abbruch";
        labels[9] = "OK";
        labels[10] = "Abbr.";
    }
    void TearDown() override
    {
        DispEndEditMode();
        DispSetEditEvent(nullptr);
        DisplayHost::TearDown();
    }
    void StartModes(uint16_t orientation)
    {
        SDyraDisplay d = DisplaySetUp(orientation);
        for (int i = 0; i < 234; ++i)
            d.KeyboardMap[i] = uint8_t(i < 26 ? 'a' + i : i < 52 ? 'A' + i - 26 : i < 62 ? '0' + i - 52 : 33 + i % 60);
        ASSERT_NO_FATAL_FAILURE(Start(d));
        // The start-up scheme with a pressed colour, edit-line colour and slider colours of their own.
        SDyraDisplayColor scheme = DispGetState().schemes[0];
        scheme.Colors[12] = SDyraColor{0, 0, 8, 0};
        scheme.Colors[17] = SDyraColor{15, 15, 0, 0};
        scheme.Colors[18] = SDyraColor{4, 4, 4, 0};
        scheme.Colors[19] = SDyraColor{0, 12, 0, 0};
        ASSERT_EQ(RET_OK, DispInitDisplayColors(scheme, 0));
        ASSERT_EQ(RET_OK, LoadDisplayColor(0));
        DispFrameState& f = DispGetState().frame;
        if (!f.content) {
            f.content = GdiWndCreate(0, 0, int16_t(width), int16_t(height), nullptr, 0);
            ASSERT_NE(0, f.content);
            GdiWndInsert(f.content, f.root);
            GdiWndSetOrder(f.content, GDI_WND_BOTTOM, 0);
            GdiWndShow(f.content);
        }
        // The content area's background, as its paint gives it in an edit mode.
        GdiCtx ctx{};
        ASSERT_TRUE(DispModesOpen(&ctx));
        const GdiColorRec bg = DispSchemeColor(DISP_COL_CONTENT_BG);
        GdiCtxSetColor(&ctx, 0, &bg);
        GdiCtxFillRect(&ctx, 0, 0, int16_t(width), int16_t(height));
        GdiCtxCloseWindow(&ctx);
    }
    // Touches down and up on the centre of a key.
    CENDRA_RESULT Tap(int16_t key)
    {
        const DispEditKey& k = CA_EditTextKey(key);
        const int16_t x = int16_t(k.x + k.width / 2), y = int16_t(k.y + k.height / 2);
        CA_TouchEditText(x, y, DISP_TOUCH_DOWN);
        return CA_TouchEditText(x, y, DISP_TOUCH_UP);
    }
};

TEST_F(ModesHost, KeyLayoutInBothOrientations)
{
    struct Probe {
        uint16_t orientation;
        int16_t key, x, y, w, h;
    };
    const Probe probes[] = {
        {0, 0, 40, 74, 23, 23},    {0, 9, 256, 74, 23, 23},   {0, 10, 40, 98, 23, 23},  {0, 20, 52, 122, 23, 23},
        {0, 28, 244, 122, 23, 23}, {0, 29, 40, 146, 23, 23},  {0, 38, 256, 146, 23, 23}, {0, 39, 40, 74, 23, 23},
        {0, 234, 40, 50, 35, 23},  {0, 238, 184, 50, 35, 23}, {0, 239, 220, 50, 59, 23}, {0, 240, 40, 170, 71, 23},
        {0, 241, 112, 170, 95, 23}, {0, 242, 208, 170, 71, 23}, {1, 0, 0, 104, 23, 23},  {1, 233, 216, 176, 23, 23},
        {1, 239, 180, 80, 59, 23}, {1, 242, 168, 200, 71, 23},
    };
    for (uint16_t o : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(StartModes(o));
        char text[8] = "";
        ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 7));
        const GdiRect line = CA_EditTextEditLine();
        const GdiRect want = o == 1 ? GdiRect{0, 40, 238, 25} : GdiRect{40, 25, 238, 20};
        EXPECT_EQ(want.x, line.x);
        EXPECT_EQ(want.y, line.y);
        EXPECT_EQ(want.width, line.width);
        EXPECT_EQ(want.height, line.height);
        for (const Probe& p : probes) {
            if (p.orientation != o)
                continue;
            const DispEditKey& k = CA_EditTextKey(p.key);
            EXPECT_EQ(p.x, k.x) << "key " << p.key << " orientation " << o;
            EXPECT_EQ(p.y, k.y) << "key " << p.key << " orientation " << o;
            EXPECT_EQ(p.w, k.width) << "key " << p.key;
            EXPECT_EQ(p.h, k.height) << "key " << p.key;
        }
        EXPECT_EQ('a', CA_EditTextKey(0).character);
        EXPECT_EQ(' ', CA_EditTextKey(EDIT_KEY_SPACE).character);
        EXPECT_EQ(32, CA_EditTextKey(234).character);
        EXPECT_EQ(37, CA_EditTextKey(239).character);
        EXPECT_EQ(2, CA_EditTextKey(239).labelKind);
        EXPECT_STREQ("Abbruch", CA_EditTextKey(EDIT_KEY_CANCEL).labelText);
        DispEndEditTextMode();
        DispDone();
    }
}

TEST_F(ModesHost, PageKeysAppendDeleteAndTheMaximum)
{
    ASSERT_NO_FATAL_FAILURE(StartModes(0));
    char text[16] = "xy";
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 5));
    EXPECT_STREQ("xy", CA_EditTextBuffer());
    CA_EditTextSetKeyboardPage(0);
    // Page key 234 switches between pages 0 and 1; from page 3 it goes to page 0.
    const struct {
        int16_t key, page;
    } pages[] = {{234, 1}, {234, 0}, {237, 4}, {236, 3}, {234, 0}, {238, 5}, {235, 2}, {234, 0}};
    for (const auto& p : pages) {
        Tap(p.key);
        EXPECT_EQ(p.page, CA_EditTextPage()) << "after key " << p.key;
    }
    EXPECT_EQ(RET_OK, Tap(0));            // a
    EXPECT_EQ(RET_OK, Tap(EDIT_KEY_SPACE));
    EXPECT_EQ(RET_OK, Tap(1));            // b: five characters
    EXPECT_STREQ("xya b", CA_EditTextBuffer());
    EXPECT_EQ(ERR_OUT_OF_RANGE, CA_EditTextMakeKeyEvent(2));   // the sixth changes nothing
    EXPECT_STREQ("xya b", CA_EditTextBuffer());
    Tap(EDIT_KEY_DELETE);
    Tap(EDIT_KEY_DELETE);
    EXPECT_STREQ("xya", CA_EditTextBuffer());
    EXPECT_STREQ("xy", text);   // the host's text is written only on confirm
    EXPECT_EQ(RET_OK, Tap(EDIT_KEY_CONFIRM));
    EXPECT_STREQ("xya", text);
    ASSERT_EQ(1u, EditEvents().size());
    EXPECT_EQ(1, EditEvents()[0].kind);
    EXPECT_EQ(RET_OK, EditEvents()[0].result);
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());

    // Cancel leaves the host's buffer alone; confirm of an empty text writes an empty text.
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 5));
    Tap(3);
    EXPECT_EQ(RET_FALSE, CA_EditTextMakeKeyEvent(EDIT_KEY_CANCEL));
    EXPECT_STREQ("xya", text);
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 5));
    for (int i = 0; i < 3; ++i)
        CA_EditTextDeleteCharacter();
    CA_EditTextDeleteCharacter();   // nothing left to delete
    EXPECT_EQ(RET_OK, CA_EditTextMakeKeyEvent(EDIT_KEY_CONFIRM));
    EXPECT_STREQ("", text);
    ASSERT_EQ(3u, EditEvents().size());
    EXPECT_EQ(RET_FALSE, EditEvents()[1].result);
    EXPECT_EQ(RET_OK, EditEvents()[2].result);
    // The end export cancels; a wrong end code is refused and still ends the mode.
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 5));
    EXPECT_EQ(RET_FALSE, DispEndEditTextMode());
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 5));
    EXPECT_EQ(ERR_INVALID_ARG, CA_EditTextEndEditMode(241));
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    EXPECT_EQ(RET_FALSE, DispEndEditTextMode());   // none running
}

TEST_F(ModesHost, MaximumLengthIsClampedToTheEditBuffer)
{
    ASSERT_NO_FATAL_FAILURE(StartModes(0));
    // 256 is accepted, 257 refused; the edit buffer holds 255 characters and its zero, so a
    // maximum of 256 takes 255 and the confirm writes at most those and the zero.
    std::vector<char> host(400, 0);
    std::memset(host.data(), 'q', 300);
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispStartEditTextMode(host.data(), 257));
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispStartEditTextMode(host.data(), -1));
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditTextMode(nullptr, 5));
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    ASSERT_EQ(RET_OK, DispStartEditTextMode(host.data(), 256));
    EXPECT_EQ(255, CA_EditTextMaxLength());
    EXPECT_EQ(255u, std::strlen(CA_EditTextBuffer()));
    EXPECT_EQ(ERR_OUT_OF_RANGE, CA_EditTextAddCharacter('z'));
    ASSERT_EQ(RET_OK, CA_EditTextEndEditMode(EDIT_KEY_CONFIRM));
    EXPECT_EQ(0, host[255]);
    EXPECT_EQ('q', host[256]);   // nothing written past the text and its zero
    // A host text longer than the maximum is taken up to the maximum only.
    std::memset(host.data(), 'r', 300);
    ASSERT_EQ(RET_OK, DispStartEditTextMode(host.data(), 4));
    EXPECT_STREQ("rrrr", CA_EditTextBuffer());
    ASSERT_EQ(RET_OK, CA_EditTextEndEditMode(EDIT_KEY_CONFIRM));
    EXPECT_EQ(0, host[4]);
    EXPECT_EQ('r', host[5]);
}

TEST_F(ModesHost, TouchesAndTheKeyAreaRing)
{
    ASSERT_NO_FATAL_FAILURE(StartModes(0));
    char text[8] = "";
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 7));
    CA_EditTextSetKeyboardPage(1);
    const DispEditKey& k = CA_EditTextKey(39);
    // The right edge of a key (x + width) misses it; moves only press.
    CA_TouchEditText(int16_t(k.x + k.width), int16_t(k.y + 1), DISP_TOUCH_DOWN);
    EXPECT_EQ(-1, CA_EditTextPressedKey());   // the next key begins one pixel on
    CA_TouchEditText(int16_t(k.x + k.width - 1), int16_t(k.y + 1), DISP_TOUCH_MOVE);
    EXPECT_EQ(39, CA_EditTextPressedKey());
    CA_TouchEditText(0, 0, DISP_TOUCH_MOVE);
    EXPECT_EQ(-1, CA_EditTextPressedKey());
    EXPECT_STREQ("", CA_EditTextBuffer());
    EXPECT_EQ(RET_FALSE, CA_TouchEditText(int16_t(k.x + 2), int16_t(k.y + 2), 3));   // ignored
    EXPECT_EQ(-1, CA_EditTextPressedKey());
    // An unknown kind is reported and taken as a touch down.
    CA_TouchEditText(int16_t(k.x + 2), int16_t(k.y + 2), 9);
    EXPECT_EQ(39, CA_EditTextPressedKey());
    EXPECT_STREQ("", CA_EditTextBuffer());

    // Key area: key 1 with none pressed marks the first key of the page, key 0 on 234 marks 242.
    CA_TouchEditText(0, 0, DISP_TOUCH_MOVE);
    EXPECT_EQ(RET_OK, CA_EditTextModeKeyClickEvent(3, 1, 0, 0, DISP_TOUCH_DOWN));   // only releases act
    EXPECT_EQ(-1, CA_EditTextPressedKey());
    CA_EditTextModeKeyClickEvent(3, 1, 0, 0, DISP_TOUCH_UP);
    EXPECT_EQ(39, CA_EditTextPressedKey());
    CA_TouchEditText(0, 0, DISP_TOUCH_MOVE);
    CA_EditTextModeKeyClickEvent(3, 0, 0, 0, DISP_TOUCH_UP);
    EXPECT_EQ(77, CA_EditTextPressedKey());   // last key of page 1
    const struct {
        int16_t from, key, to;
    } ring[] = {{234, 0, 242}, {242, 1, 234}, {239, 1, 39}, {39, 0, 239}, {77, 1, 240}, {240, 0, 77}};
    for (const auto& r : ring) {
        CA_EditTextHighlightKey(nullptr, r.from);
        CA_EditTextKeyClickEvent(r.key, DISP_TOUCH_UP);
        EXPECT_EQ(r.to, CA_EditTextPressedKey()) << r.from << " key " << r.key;
    }
    CA_EditTextHighlightKey(nullptr, 40);
    CA_EditTextKeyClickEvent(2, DISP_TOUCH_UP);
    CA_EditTextKeyClickEvent(2, DISP_TOUCH_UP);
    EXPECT_EQ(std::string(2, char(CA_EditTextKey(40).character)), CA_EditTextBuffer());
    CA_EditTextKeyClickEvent(3, DISP_TOUCH_UP);
    EXPECT_EQ(1u, std::strlen(CA_EditTextBuffer()));
}

TEST_F(ModesHost, KeyboardPagesMatchTheReviewedPictures)
{
    for (uint16_t o : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(StartModes(o));
        char text[32] = "Hallo";
        ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 20));
        CA_EditTextSetKeyboardPage(0);
        const std::string name = o == 1 ? "textedit_portrait" : "textedit_landscape";
        ExpectGolden(name + "_page0");
        Tap(235);   // page 2
        Tap(int16_t(2 * 39 + 5));
        CA_EditTextHighlightKey(nullptr, int16_t(2 * 39 + 12));
        ExpectGolden(name + "_page2_pressed");
        // Each pixel probe: the pressed key's inside in colour 17, a key outline in colour 12.
        const DispEditKey& p = CA_EditTextKey(int16_t(2 * 39 + 12));
        const SDyraColor c17 = DispGetState().frame.colors.Colors[17];
        const SDyraColor c12 = DispGetState().frame.colors.Colors[12];
        Paint();
        EXPECT_EQ(disprig::Rgb(c17.R, c17.G, c17.B), At(p.x + 2, p.y + 2));
        EXPECT_EQ(disprig::Rgb(c12.R, c12.G, c12.B), At(p.x, p.y + 5));
        DispEndEditTextMode();
        DispDone();
    }
}

} // namespace
