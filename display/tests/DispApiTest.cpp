// The exported display functions: result codes, argument checks and log reports.
#include "Cendra.h"
#include "base/DispLog.h"
#include "ui/DispState.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Report {
    int16_t code;
    std::string text;
    bool hadText;
};
std::vector<Report> g_reports;

// Log callback passed to DispSetLogFunction; it reads the code word through the pointer at call
// time (0 when the pointer is null) and copies the text, keeping apart a null text and an empty
// one.
int32_t Record(int16_t* codeWord, char* text)
{
    // hadText lets a test tell a null text from an empty string, since both store "" in text.
    g_reports.push_back(Report{codeWord ? *codeWord : int16_t(0), text ? text : "", text != nullptr});
    return 0;
}

// Each test starts with an empty report list and Record registered, writing its code into code_
// and its text into buffer_.
class DispApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        // ASSERT stops the test at once if registration fails, so no check runs against an
        // unregistered log.
        ASSERT_EQ(RET_OK, DispSetLogFunction(Record, &code_, buffer_, sizeof buffer_));
    }
    // The registered pointers point at this fixture's members, so they are cleared before the
    // fixture goes away.
    void TearDown() override { DispSetLogFunction(nullptr, nullptr, nullptr, 0); }
    int16_t code_ = 0;
    char buffer_[200] = {};
};

// One row of the result table: name becomes the test's name, call is run once, expected is
// compared with its result.
struct Call {
    const char* name;
    std::function<CENDRA_RESULT()> call;
    CENDRA_RESULT expected;
};
// Test names show the case by its name, not by its bytes.
inline void PrintTo(const Call& c, std::ostream* os) { *os << c.name; }


// Globals with static storage start zeroed and are shared by all rows; rows that set a field
// (Index) leave it set for later rows.
SDyraPage g_page;
SDyraAnzeigeelement g_element;
SDyraStatusElement g_statusElement;
SDyraDisplay g_display;
SDyraTextViewItem g_item;
SDyraDisplayColor g_colors;

class DispResultTest : public DispApiTest, public ::testing::WithParamInterface<Call> {};

TEST_P(DispResultTest, AnswersWithItsResultCode)
{
    EXPECT_EQ(GetParam().expected, GetParam().call());
}

// Rows named "OnlyReported" pass a bad argument whose refusal is logged while the call still
// returns RET_OK.
const Call kCalls[] = {
    {"InitDisplayColorsScheme8", [] { return DispInitDisplayColors(g_colors, 8); }, ERR_OUT_OF_RANGE},
    {"InitDisplayColorsSchemeMinus1", [] { return DispInitDisplayColors(g_colors, -1); }, ERR_OUT_OF_RANGE},
    {"InitDisplayColorsScheme7", [] { return DispInitDisplayColors(g_colors, 7); }, RET_OK},
    {"UpdateColorsScheme8", [] { return DispUpdateColors(g_colors, 8); }, ERR_OUT_OF_RANGE},
    {"DefaultColorScheme8", [] { return DispSetDisplayDefaultColor(8); }, ERR_OUT_OF_RANGE},
    {"SetDisplayDataNull", [] { return DispSetDisplayData(nullptr); }, ERR_INVALID_ARG},
    {"InitDisplayNullOnlyReported", [] { return DispInitDisplay(nullptr, nullptr, nullptr, 1); }, RET_OK},
    {"SetPageDataNull", [] { return DispSetPageData(nullptr, -1); }, ERR_INVALID_ARG},
    {"LoadStartUpPageNull", [] { return DispLoadStartUpPage(nullptr); }, ERR_INVALID_ARG},
    {"SetElementDataNull", [] { return DispSetAnzeigeelementData(nullptr); }, ERR_INVALID_ARG},
    {"SetElementDataIndex16",
     [] {
         // 16 is one past the indices the other element rows accept (those passing 16 are
         // refused).
         g_element.Index = 16;
         return DispSetAnzeigeelementData(&g_element);
     },
     ERR_INVALID_ARG},
    {"UpdateElementDataNull", [] { return DispUpdateAnzeigeelementData(nullptr, 0); }, ERR_INVALID_ARG},
    {"UpdateElementDataElement16", [] { return DispUpdateAnzeigeelementData(&g_page, 16); }, ERR_INVALID_ARG},
    {"UpdateElement16", [] { return DispUpdateAnzeigeelement(16, 0); }, ERR_INVALID_ARG},
    {"UpdateElementMinus1", [] { return DispUpdateAnzeigeelement(-1, 1); }, ERR_INVALID_ARG},
    {"FuncText16", [] { return DispSetAnzeigeelementFuncText(16, "x"); }, ERR_INVALID_ARG},
    {"FuncSymbol16", [] { return DispSetAnzeigeelementFuncSymbol(16, nullptr); }, ERR_INVALID_ARG},
    {"FuncValueMinus1", [] { return DispSetAnzeigeelementFuncPositionValue(-1, 3); }, ERR_INVALID_ARG},
    {"UpdateKeyDataNull", [] { return DispUpdateKeyData(nullptr, 0, 0); }, ERR_INVALID_ARG},
    {"UpdateKeyDataElement16", [] { return DispUpdateKeyData(&g_page, 16, 0); }, ERR_OUT_OF_RANGE},
    {"UpdateKeyDataKey4", [] { return DispUpdateKeyData(&g_page, 0, 4); }, ERR_OUT_OF_RANGE},
    {"TextSizeNullHeight",
     [] {
         // w starts at 77 so a write can be seen; the row turns into the mismatch 99 unless the
         // refused call leaves w untouched.
         uint16_t w = 77;
         CENDRA_RESULT r = DispGetTextSize("abc", nullptr, &w);
         return w == 77 ? r : CENDRA_RESULT(99);
     },
     ERR_INVALID_ARG},
    {"TextSizeOfEmptyText",
     [] {
         // Both outputs start at 5, so the row passes only if the empty text sets height and width
         // to 0 and returns RET_OK.
         uint16_t h = 5, w = 5;
         CENDRA_RESULT r = DispGetTextSize("", &h, &w);
         return h == 0 && w == 0 ? r : CENDRA_RESULT(99);
     },
     RET_OK},
    {"StatusBarNull", [] { return DispSetStatusBarData(nullptr); }, ERR_INVALID_ARG},
    {"StatusElementNullOnlyReported", [] { return DispSetStatusBarElementData(nullptr); }, RET_OK},
    {"StatusElementIndex10OnlyReported",
     [] {
         g_statusElement.Index = 10;
         return DispSetStatusBarElementData(&g_statusElement);
     },
     RET_OK},
    {"StatusFuncText10", [] { return DispSetStatusBarElementFuncText(10, "x"); }, ERR_INVALID_ARG},
    {"StatusFuncSymbolMinus1", [] { return DispSetStatusBarElementFuncSymbol(-1, nullptr); }, ERR_INVALID_ARG},
    {"ButtonPressed6", [] { return DispButtonPressed(6); }, ERR_INVALID_ARG},
    {"ButtonReleasedMinus1", [] { return DispButtonReleased(-1); }, ERR_INVALID_ARG},
    {"TextViewRssNull", [] { return DispTextViewModeStartRss(nullptr); }, ERR_INVALID_ARG},
    {"TextViewEMailNull", [] { return DispTextViewModeStartEMail(nullptr); }, ERR_INVALID_ARG},
    {"SplashNull", [] { return DispShowSplashScreen(nullptr); }, ERR_INVALID_ARG},
    {"SetKeyEvent", [] { return DispSetKeyEvent(nullptr); }, RET_OK},
    {"SetClickEvent", [] { return DispSetClickEvent(nullptr); }, RET_OK},
    {"SetEditEvent", [] { return DispSetEditEvent(nullptr); }, RET_OK},
    {"SetClientMode", [] { return DispSetClientMode(1); }, RET_OK},
    {"DemoText", [] { return DemoText(1, 2, 3); }, RET_OK},
    // Valid calls of exports whose work comes with the display's parts.
    // Without a started display the set-up is taken and nothing is drawn.
    {"SetDisplayDataWithoutDisplay", [] { return DispSetDisplayData(&g_display); }, RET_OK},
    {"TextViewRssWithoutDisplay",
     [] {
         // The text view is closed again right away; a failing DispTextViewModeEnd turns the row
         // into 99.
         const CENDRA_RESULT r = DispTextViewModeStartRss(&g_item);
         return DispTextViewModeEnd() == RET_OK ? r : CENDRA_RESULT(99);
     },
     RET_OK},
    {"TouchWithoutDisplay", [] { return DispTouch(10, 10, DISP_TOUCH_DOWN); }, ERR_GDI},
    {"DemoBitmap", [] { return DemoBitmap(1, 2); }, RET_OK},
    {"DemoButton", [] { return DemoButton(1, 2, 3, 4); }, RET_OK},
};

// Test names come from Call::name, so every name in kCalls must stay unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Exports, DispResultTest, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispApiTest, NotImplementedExportsChangeNothing)
{
    // Each entry is expected to return ERR_NOTIMPL without touching the last result or the log.
    const std::function<CENDRA_RESULT()> calls[] = {
        DispBeginUpdate,        DispEndUpdate,
        DispOpenStartUpDialog,  DispCloseStartUpDialog,
        DispSetDisplaySettings, DispTouchCalibrate,
        [] { return DispSetStartUpMessage(1, 2); },
        [] { return DispSetStatusBarElementFuncPositionValue(0, 5); },
    };
    DispInitDisplayColors(g_colors, 8);   // leaves ERR_OUT_OF_RANGE as the last result
    // Reports from the set-up call are dropped, so only the calls below can fill g_reports.
    g_reports.clear();
    for (const auto& call : calls) {
        EXPECT_EQ(ERR_NOTIMPL, call());
        EXPECT_EQ(ERR_OUT_OF_RANGE, DispLastResult());
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(DispApiTest, RefusalsAreReportedWithTheLogFormat)
{
    DispSetPageData(nullptr, 0);
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_EQ(ERR_INVALID_ARG, g_reports[0].code);
    // Example of a matching text: "#" then four characters, right-aligned digits with leading
    // spaces, then ":" and the function name without its Disp prefix.
    EXPECT_TRUE(std::regex_match(g_reports[0].text, std::regex("#[ 0-9]{3}[0-9]:SetPageData"))) << g_reports[0].text;
}

TEST_F(DispApiTest, ShortLogBufferGivesNullTexts)
{
    char small[100];
    // The 0x55 fill shows any byte the log might write into this too-small buffer.
    std::memset(small, 0x55, sizeof small);
    DispSetLogFunction(Record, &code_, small, sizeof small);
    // Reset so the check below proves the code word is still written when the text is left out.
    code_ = 0;
    DispButtonPressed(9);
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_FALSE(g_reports[0].hadText);
    EXPECT_EQ(ERR_INVALID_ARG, code_);
    for (char c : small)
        ASSERT_EQ(0x55, c);
    // A null callback stops the reports.
    DispSetLogFunction(nullptr, &code_, buffer_, sizeof buffer_);
    // With the callback cleared, this refusal adds no report, so the count stays 1.
    DispButtonPressed(9);
    EXPECT_EQ(1u, g_reports.size());
}

TEST_F(DispApiTest, ReleasingAnElementButtonKeepsTheLastResult)
{
    // Key 9 is out of range (the table already refuses key 4), leaving ERR_OUT_OF_RANGE as the
    // last result for the release below.
    DispUpdateKeyData(&g_page, 0, 9);
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispButtonReleased(0));
    // A successful call sets RET_OK as the last result, which the next release returns.
    DispInitDisplayColors(g_colors, 2);
    EXPECT_EQ(RET_OK, DispButtonReleased(1));
    DispSetPageData(nullptr, 0);
    // The scroll-bar call answers with the last result, ERR_INVALID_ARG from DispSetPageData, yet
    // the check below shows mode 2 was stored.
    EXPECT_EQ(ERR_INVALID_ARG, DispSetSCrollbarBehaviour(2));
    EXPECT_EQ(2, DispGetState().display.ScrollbarMode);
}

TEST_F(DispApiTest, SchemesAreStored)
{
    SDyraDisplayColor colors{};
    // Only Colors[29] is set; scheme 3 is checked through its B component, 3 after init and 9
    // after DispUpdateColors.
    colors.Colors[29] = SDyraColor{1, 2, 3, 0};
    ASSERT_EQ(RET_OK, DispInitDisplayColors(colors, 3));
    EXPECT_EQ(3, DispGetState().schemes[3].Colors[29].B);
    colors.Colors[29].B = 9;
    // DispUpdateColors overwrites the scheme stored by DispInitDisplayColors rather than adding to
    // it.
    ASSERT_EQ(RET_OK, DispUpdateColors(colors, 3));
    EXPECT_EQ(9, DispGetState().schemes[3].Colors[29].B);
}

} // namespace
