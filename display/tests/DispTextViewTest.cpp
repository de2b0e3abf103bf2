// Text view: line breaking (spaces, line feeds, long words, the 100-character limit and the cut
// at the line buffer), the two screen pages and their buttons, an item without text, the picture
// window with the no-picture mark or a picture shrunk into its box, and the splash picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DispFrameRig.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiWnd.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"
#include "ui/DispContent.h"
#include "ui/DispTextView.h"

namespace {

using disprig::DisplayHost;
using disprig::DisplaySetUp;
using disprig::Rgb;

class TextViewHost : public DisplayHost {
protected:
    void SetUp() override
    {
        DisplayHost::SetUp();
        DispPictureReset();
        ASSERT_NO_FATAL_FAILURE(Start(DisplaySetUp(0)));
        ASSERT_EQ(RET_OK, LoadDisplayColor(0));
        DispFrameState& f = DispGetState().frame;
        if (!f.content) {
            f.content = GdiWndCreate(0, 0, int16_t(width), int16_t(height), nullptr, 0);
            ASSERT_NE(0, f.content);
            GdiWndInsert(f.content, f.root);
            GdiWndSetOrder(f.content, GDI_WND_BOTTOM, 0);
            GdiWndShow(f.content);
        }
        // A host's text-view page: nine lines, picture box, back, forward and an e-mail element.
        for (int i = 0; i < 13; ++i) {
            SDyraAnzeigeelement& e = page.Elements[i];
            e.Index = uint16_t(i);
            e.Used = 1;
            e.Top = int16_t(20 * i);
            e.Height = 20;
            e.Width = 100;
        }
        page.Elements[9].Left = 2;
        page.Elements[9].Top = 5;
        page.Elements[9].Width = 130;
        page.Elements[9].Height = 110;
    }
    void TearDown() override
    {
        DispTextViewModeEnd();
        DispPictureReset();
        DisplayHost::TearDown();
    }
    uint16_t TextWidth(const char* text)
    {
        uint16_t h = 0, w = 0;
        EXPECT_EQ(RET_OK, DispGetTextSize(text, &h, &w));
        return w;
    }
    // Width of an element in which exactly `fitting` is the widest prefix that fits.
    uint16_t WidthFor(const char* fitting) { return uint16_t(TextWidth(fitting) + 4); }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> v;
        for (int16_t i = 0; i < kTextViewLines; ++i)
            v.emplace_back(CA_TextViewModeLine(i));
        return v;
    }
    SDyraPage page{};
};

TEST_F(TextViewHost, LineBreakTable)
{
    const struct {
        const char* text;
        const char* fitting;   // the widest prefix that fits the element
        const char* line;
        size_t used;
        bool ended;
    } table[] = {
        {"a b\nc d", "a b\nc", "a b\n", 4, false},   // the line feed wins over the space
        {"a b\nc d", "a b\nc d", "a b\nc d", 7, true},   // a rest that fits keeps its line feeds
        {"aaa bbb ccc", "aaa bb", "aaa ", 4, false},
        {"abcdefghij", "abcd", "abcd", 4, false},      // a word longer than the line is cut
        {"\r\n  x y", "x y", "x y", 7, true},          // leading breaks and blanks count as used
        {"  \n ", "x", "", 4, true},
        {"", "x", "", 0, true},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.text);
        char line[kTextViewLineBuffer];
        const DispLineBreak b = CA_TextViewModeLineBreak(WidthFor(t.fitting), t.text, line, sizeof line);
        EXPECT_EQ(RET_OK, b.result);
        EXPECT_EQ(std::string(t.line), line);
        EXPECT_EQ(t.used, b.used);
        EXPECT_EQ(t.ended, b.ended);
    }
    // Too narrow for one character: an empty line that uses nothing.
    char line[kTextViewLineBuffer];
    DispLineBreak b = CA_TextViewModeLineBreak(3, "word", line, sizeof line);
    EXPECT_STREQ("", line);
    EXPECT_EQ(0u, b.used);
    EXPECT_FALSE(b.ended);
    EXPECT_EQ(ERR_INVALID_ARG, CA_TextViewModeLineBreak(100, nullptr, line, sizeof line).result);
    // A line that would fit with more characters than its buffer holds ends where the buffer
    // does (at its last blank when it holds one); the rest is the next line's.
    const std::string eighty(80, 'i');
    b = CA_TextViewModeLineBreak(60000, eighty.c_str(), line, sizeof line);
    EXPECT_EQ(RET_OK, b.result);
    EXPECT_EQ(std::string(59, 'i'), line);
    EXPECT_EQ(59u, b.used);
    EXPECT_FALSE(b.ended);
    b = CA_TextViewModeLineBreak(60000, eighty.c_str() + b.used, line, sizeof line);
    EXPECT_EQ(std::string(21, 'i'), line);
    EXPECT_TRUE(b.ended);
    const std::string words = std::string(50, 'i') + " " + std::string(50, 'i');
    b = CA_TextViewModeLineBreak(60000, words.c_str(), line, sizeof line);
    EXPECT_EQ(RET_OK, b.result);
    EXPECT_EQ(std::string(50, 'i') + " ", line);
    EXPECT_EQ(51u, b.used);
    const std::string long150(150, 'i');
    b = CA_TextViewModeLineBreak(60000, long150.c_str(), line, sizeof line);
    EXPECT_EQ(RET_OK, b.result);
    EXPECT_EQ(std::string(59, 'i'), line);
    EXPECT_EQ(59u, b.used);
}

TEST_F(TextViewHost, PagingTable)
{
    std::string text;
    for (int i = 1; i <= 25; ++i)
        text += "Zeile " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
    SDyraTextViewItem item{text.c_str(), nullptr};
    ASSERT_EQ(RET_OK, DispTextViewModeStartRss(&item));
    EXPECT_EQ(DISP_MODE_TEXT_RSS, DispModeWord());
    ASSERT_EQ(RET_OK, CA_TextViewModeSetPageData(&page));
    EXPECT_EQ(2, page.Elements[0].Left);
    EXPECT_EQ(width - 40 - 4, page.Elements[0].Width);   // left of the scroll bar
    EXPECT_EQ(0, page.Elements[9].Used);
    EXPECT_EQ(0, page.Elements[12].Used);
    ASSERT_EQ(RET_OK, CA_TextViewModeDraw());
    EXPECT_EQ("Zeile 01\n", Lines()[0]);
    EXPECT_EQ("Zeile 09\n", Lines()[8]);
    EXPECT_EQ(1, page.Elements[11].Used);
    EXPECT_STREQ(CA_TextViewModeLine(3), page.Elements[3].Label);

    struct Touch {
        int16_t element, keyEvent, paging;
    };
    int16_t key = -1, paging = -1;
    const Touch firstPage[] = {{10, 1, 0}, {11, 0, 11}, {3, 1, 0}, {12, 1, 0}};
    for (const Touch& t : firstPage) {
        CA_TextViewModeElementHandler(t.element, &key, &paging);
        EXPECT_EQ(t.keyEvent, key) << t.element;
        EXPECT_EQ(t.paging, paging) << t.element;
    }
    ASSERT_EQ(RET_OK, CA_TextViewModeTurnPage(11));
    ASSERT_EQ(RET_OK, CA_TextViewModeDraw());
    EXPECT_EQ("Zeile 10\n", Lines()[0]);
    EXPECT_EQ("Zeile 18\n", Lines()[8]);
    EXPECT_EQ(0, page.Elements[11].Used);
    const Touch secondPage[] = {{10, 0, 10}, {4, 1, 0}};
    for (const Touch& t : secondPage) {
        CA_TextViewModeElementHandler(t.element, &key, &paging);
        EXPECT_EQ(t.keyEvent, key) << t.element;
        EXPECT_EQ(t.paging, paging) << t.element;
    }
    ASSERT_EQ(RET_OK, CA_TextViewModeTurnPage(10));
    ASSERT_EQ(RET_OK, CA_TextViewModeDraw());
    EXPECT_EQ("Zeile 01\n", Lines()[0]);
    EXPECT_EQ(ERR_INVALID_ARG, CA_TextViewModeTurnPage(12));
    EXPECT_EQ(0, CA_TextViewModePageFlag());
    // Restart: back to the start of the text from the continuation page.
    CA_TextViewModeTurnPage(11);
    CA_TextViewModeRestart();
    CA_TextViewModeDraw();
    EXPECT_EQ("Zeile 01\n", Lines()[0]);

    // A text of six lines: the rest is empty, forward hidden, back raises a key event.
    std::vector<std::string> six;
    std::string sixText;
    for (int i = 1; i <= 6; ++i) {
        six.push_back("Zeile " + std::to_string(i) + " " + std::string(15, 'm'));
        sixText += six.back() + (i < 6 ? "\n" : "");
    }
    // Each line fits an element, two do not.
    ASSERT_LE(TextWidth(six[0].c_str()), width - 40 - 8);
    ASSERT_GT(TextWidth((six[0] + six[1]).c_str()), width - 40 - 8);
    SDyraTextViewItem shortItem{sixText.c_str(), nullptr};
    ASSERT_EQ(RET_OK, DispTextViewModeStartEMail(&shortItem));
    ASSERT_EQ(RET_OK, CA_TextViewModeSetPageData(&page));
    EXPECT_EQ(1, page.Elements[12].Used);
    ASSERT_EQ(RET_OK, CA_TextViewModeDraw());
    EXPECT_EQ((std::vector<std::string>{six[0] + "\n", six[1] + "\n", six[2] + "\n", six[3] + "\n", six[4] + "\n",
                                        six[5], "", "", ""}),
              Lines());
    EXPECT_EQ(0, page.Elements[11].Used);
    CA_TextViewModeElementHandler(10, &key, &paging);
    EXPECT_EQ(1, key);
    EXPECT_EQ(0, paging);
    EXPECT_EQ(ERR_NOTIMPL, CA_TextViewModeKeyClickEvent(3, 0, 1, 0, 5));

    // A null item changes nothing.
    const int16_t mode = DispModeWord();
    EXPECT_EQ(ERR_INVALID_ARG, DispTextViewModeStartRss(nullptr));
    EXPECT_EQ(mode, DispModeWord());
    EXPECT_EQ(ERR_INVALID_ARG, CA_TextViewModeSetPageData(nullptr));
    EXPECT_EQ(RET_OK, DispTextViewModeEnd());
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
}

// Through the exports: the content area takes the host's page, the text view breaks the text
// into the line elements and the content area draws them with the forward element.
TEST_F(TextViewHost, ReferenceScreenOfTheLines)
{
    std::string text;
    for (int i = 1; i <= 12; ++i)
        text += "Zeile " + std::to_string(i) + " der Nachricht\n";
    for (int i = 0; i < 13; ++i)
        page.Elements[i].Label = "";
    page.Elements[11].Label = ">>";
    SDyraTextViewItem item{text.c_str(), nullptr};
    ASSERT_EQ(RET_OK, DispTextViewModeStartRss(&item));
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    Paint();
    EXPECT_EQ(1, CA_State().page.Elements[11].Used);
    EXPECT_EQ("Zeile 1 der Nachricht\n", std::string(CA_TextViewModeLine(0)));
    ExpectGolden("textview_lines");
}

// An item without text (a device's empty e-mail or RSS message) shows an empty view: none of the
// lines of the item before it and no forward button, the same screen as a text of one blank.
TEST_F(TextViewHost, AnItemWithoutTextShowsAnEmptyView)
{
    std::string old;
    for (int i = 1; i <= 20; ++i)
        old += "Alte Zeile " + std::to_string(i) + " der vorigen Nachricht\n";
    for (int i = 0; i < 13; ++i)
        page.Elements[i].Label = "";
    page.Elements[11].Label = ">>";
    const auto start = [](bool email, const SDyraTextViewItem* item) {
        return email ? DispTextViewModeStartEMail(item) : DispTextViewModeStartRss(item);
    };
    for (const bool email : {false, true}) {
        SCOPED_TRACE(email ? "e-mail" : "RSS");
        SDyraTextViewItem blank{" ", nullptr};
        ASSERT_EQ(RET_OK, start(email, &blank));
        ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
        Paint();
        const std::vector<uint8_t> empty = disprig::Captured().pixels;

        SDyraTextViewItem full{old.c_str(), nullptr};
        ASSERT_EQ(RET_OK, DispTextViewModeStartRss(&full));
        ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
        Paint();
        ASSERT_EQ("Alte Zeile 1 der vorigen Nachricht\n", std::string(CA_TextViewModeLine(0)));
        ASSERT_EQ(1, CA_State().page.Elements[kTextViewForward].Used);

        SDyraTextViewItem none{nullptr, nullptr};
        ASSERT_EQ(RET_OK, start(email, &none));
        EXPECT_EQ(RET_OK, DispSetPageData(&page, -1));
        Paint();
        EXPECT_EQ(std::vector<std::string>(kTextViewLines, ""), Lines());
        EXPECT_EQ(0, CA_State().page.Elements[kTextViewForward].Used);
        EXPECT_EQ(RET_OK, CA_TextViewModeDraw());
        EXPECT_TRUE(empty == disprig::Captured().pixels) << "the screen differs from that of an empty text";
        DispTextViewModeEnd();
    }
}

TEST_F(TextViewHost, PictureBoxWithMarkOrPicture)
{
    // A picture the decoder does not know: mode 7, the load fails, the mark shows.
    SDyraTextViewItem item{"Text neben dem Bild", "bild.png"};
    ASSERT_EQ(RET_OK, DispTextViewModeStartRss(&item));
    EXPECT_EQ(DISP_MODE_TEXT_RSS_PICTURE, DispModeWord());
    ASSERT_EQ(RET_OK, CA_TextViewModeSetPageData(&page));
    EXPECT_EQ(2 + 130 + 2, page.Elements[0].Left);        // lines 0 to 4 beside the box
    EXPECT_EQ(width - 40 - 132 - 4, page.Elements[4].Width);
    EXPECT_EQ(2, page.Elements[5].Left);
    ASSERT_EQ(RET_OK, CA_TextViewModeDraw());
    EXPECT_EQ(ERR_INVALID_ARG, CA_TextViewModeDrawPicture());
    Paint();
    EXPECT_EQ(Rgb(8, 8, 8), At(2, 5));        // top row of the mark
    EXPECT_EQ(Rgb(15, 15, 15), At(3, 6));
    EXPECT_EQ(Rgb(15, 0, 0), At(2 + 4, 5 + 5));   // the cross
    EXPECT_EQ(Rgb(0, 0, 0), At(2 + 13, 5 + 3));
    EXPECT_EQ(Rgb(10, 10, 10), At(2 + 60, 5 + 60));   // colour 1 around it
    DispTextViewModeEnd();

    if (!testsupport::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    const std::string path = testsupport::TempPath("wide.gif");
    ASSERT_EQ(0, testsupport::RunCommand("convert -size 260x110 gradient:yellow-blue -colors 16 " +
                                         testsupport::ShellQuote(path)));
    const std::string bytes = testsupport::ReadFile(path);
    ASSERT_TRUE(DispPictureStore("wide.gif", bytes.data(), bytes.size()));
    SDyraTextViewItem withPicture{"Ein Bild", "wide.gif"};
    ASSERT_EQ(RET_OK, DispTextViewModeStartRss(&withPicture));
    ASSERT_EQ(RET_OK, CA_TextViewModeSetPageData(&page));
    ASSERT_EQ(RET_OK, CA_TextViewModeDraw());
    ASSERT_EQ(RET_OK, CA_TextViewModeDrawPicture());
    Paint();
    // Shown at 130 x 55: the picture's last row at y 5 + 54, colour 1 below it.
    EXPECT_NE(Rgb(10, 10, 10), At(2 + 65, 5 + 54));
    EXPECT_EQ(Rgb(10, 10, 10), At(2 + 65, 5 + 55));
    EXPECT_EQ(Rgb(15, 15, 0), At(2 + 65, 5));   // yellow at the top
    ExpectGolden("textview_picture");
    EXPECT_EQ(RET_OK, DispTextViewModeEnd());
    EXPECT_EQ(0, GdiWndGetFlags(CA_TextViewModePictureWindow()) & GDI_WND_VISIBLE);
}

TEST_F(TextViewHost, SplashPicture)
{
    EXPECT_EQ(ERR_INVALID_ARG, DispShowSplashScreen(nullptr));
    EXPECT_EQ(ERR_INVALID_ARG, DispShowSplashScreen("fehlt.jpg"));
    if (!testsupport::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    const std::string path = testsupport::TempPath("splash.jpg");
    ASSERT_EQ(0, testsupport::RunCommand("convert -size 320x240 xc:red -fill blue -draw 'rectangle 0,120 319,239' "
                                         "-quality 95 " + testsupport::ShellQuote(path)));
    std::string bytes = testsupport::ReadFile(path);
    ASSERT_TRUE(DispPictureStore("splash.jpg", bytes.data(), bytes.size()));
    ASSERT_EQ(RET_OK, DispShowSplashScreen("splash.jpg"));
    Paint();
    EXPECT_EQ(Rgb(15, 0, 0), At(100, 40));
    EXPECT_EQ(Rgb(0, 0, 15), At(100, 200));
    EXPECT_NE(0, GdiWndGetFlags(CA_TextViewModeSplashWindow()) & GDI_WND_VISIBLE);
    // A corrupt picture cannot be decoded.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(DispPictureStore("splash.jpg", bytes.data(), bytes.size()));
    EXPECT_EQ(ERR_UNKNOWN, DispShowSplashScreen("splash.jpg"));
}


// ---- Lines inside what the screen shows ------------------------------------------------------------

// The lines of an RSS or e-mail text are measured in the font they are drawn in (the page's) and
// end left of the scroll bar when it shows; no character of the text is lost between lines.
TEST_F(TextViewHost, LinesFitTheirFontAndTheScrollBar)
{
    const std::string text = "Der Wetterbericht meldet fuer morgen kraeftige Schauer und einzelne Gewitter "
                             "aus Suedwest " + std::string(80, 'i') + " am Abend Aufklarung";
    for (const uint16_t orientation : {0, 1})
        for (const int16_t scrollbarMode : {0, 1})
            for (const bool email : {false, true}) {
                SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", scroll bar mode "
                                                << scrollbarMode << (email ? ", e-mail" : ", RSS"));
                DispDone();
                SDyraDisplay d = DisplaySetUp(orientation);
                d.ScrollbarMode = scrollbarMode;
                ASSERT_NO_FATAL_FAILURE(Start(d));
                SDyraPage p = page;
                p.FontSet = 3;   // wider than the display font of set 2
                for (int i = 0; i < 13; ++i)
                    p.Elements[i].Label = "";
                SDyraTextViewItem item{text.c_str(), nullptr};
                ASSERT_EQ(RET_OK, email ? DispTextViewModeStartEMail(&item) : DispTextViewModeStartRss(&item));
                ASSERT_EQ(RET_OK, DispSetPageData(&p, -1));
                const DispFrameState& f = DispGetState().frame;
                const bool shown = (GdiWndGetFlags(f.scrollBar) & GDI_WND_VISIBLE) != 0;
                EXPECT_EQ(scrollbarMode == 0, shown);
                const int right = width - (shown ? d.ScrollbarWidth : 0);
                std::string joined;
                for (const int16_t screenPage : {10, 11}) {
                    if (screenPage == 11) {
                        if (CA_State().page.Elements[kTextViewForward].Used != 1)
                            break;
                        ASSERT_EQ(RET_OK, CA_TextViewModeTurnPage(11));
                    }
                    for (int16_t i = 0; i < kTextViewLines; ++i) {
                        const SDyraAnzeigeelement& e = CA_State().page.Elements[i];
                        uint16_t w = 0, h = 0;
                        GdiFontMeasureText(f.pageFont, CA_TextViewModeLine(i), &w, &h);
                        EXPECT_LE(w + 4, e.Width) << "line " << i << ": " << CA_TextViewModeLine(i);
                        EXPECT_LE(e.Left + e.Width, right) << "line " << i;
                        joined += CA_TextViewModeLine(i);
                    }
                }
                EXPECT_EQ(text, joined);
                DispTextViewModeEnd();
            }
}

} // namespace
