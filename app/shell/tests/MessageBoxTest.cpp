// The program message box: style decoding, icon, button captions from the text table and the
// button code returned.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/shell/ProgramMessageBox.h"
#include "app/include/TextTable.h"
#include "platform/CodePage.h"
#include "ShellTestSupport.h"

namespace {

// Captions and codes pair up by index: captions[i] is the button that returns codes[i].
struct StyleCase {
    unsigned style;
    QMessageBox::Icon icon;
    std::vector<std::string> captions;   // UTF-8, in the order shown
    std::vector<int> codes;
};

// Lets gtest name a failing parameter by its style in hex.
void PrintTo(const StyleCase& c, std::ostream* os) { *os << "style 0x" << std::hex << c.style; }

class MessageBoxStyles : public ::testing::TestWithParam<StyleCase> {
protected:
    void SetUp() override { shelltest::App(); }
};

TEST_P(MessageBoxStyles, BoxShowsTheButtonsAndIconOfTheStyle) {
    const StyleCase& c = GetParam();
    auto box = anvira::BuildMessageBox("Text", "Caption", c.style, nullptr);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->windowTitle(), "Caption");
    EXPECT_EQ(box->text(), "Text");
    std::vector<std::string> captions;
    std::vector<int> codes;
    for (QAbstractButton* b : box->buttons()) {
        captions.push_back(b->text().toStdString());
        // Each button carries the code it returns in its "modalResult" property.
        codes.push_back(b->property("modalResult").toInt());
    }
    // The dialog may lay the buttons out in its own order; the set and the codes count.
    std::vector<std::pair<int, std::string>> got, want;
    for (size_t i = 0; i < codes.size(); ++i)
        got.emplace_back(codes[i], captions[i]);
    for (size_t i = 0; i < c.codes.size(); ++i)
        want.emplace_back(c.codes[i], c.captions[i]);
    // Sorting the (code, caption) pairs makes the check ignore the dialog's layout order while a
    // caption that is missing, extra or on the wrong code still fails.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// The icon comes from the 0x?0 bits and the button set from the low bits. For example, 0x24 gives
// Information with Ja and Nein returning 6 and 7, and 0x10010 still gives Critical with OK. The
// codes are the Windows button ids, such as 1 for OK, 2 for Cancel and 6 for Yes.
INSTANTIATE_TEST_SUITE_P(
    Styles, MessageBoxStyles,
    ::testing::Values(
        StyleCase{0x0, QMessageBox::NoIcon, {"&OK"}, {1}},
        StyleCase{0x10010, QMessageBox::Critical, {"&OK"}, {1}},
        StyleCase{0x3, QMessageBox::NoIcon, {"Ja", "Nein", "Abbre&chen"}, {6, 7, 2}},
        StyleCase{0x24, QMessageBox::Information, {"Ja", "Nein"}, {6, 7}},
        StyleCase{0x34, QMessageBox::Warning, {"Ja", "Nein", "&OK"}, {6, 7, 1}},
        StyleCase{0x2, QMessageBox::NoIcon, {"&Abort", "Wiederholen", "&Ignore"}, {3, 4, 5}},
        StyleCase{0x1, QMessageBox::NoIcon, {"&OK", "Abbre&chen"}, {1, 2}},
        StyleCase{0x5, QMessageBox::NoIcon, {"Wiederholen", "Abbre&chen"}, {4, 2}},
        StyleCase{0x40, QMessageBox::Information, {"&OK"}, {1}},
        StyleCase{0x50, QMessageBox::NoIcon, {"&OK"}, {1}},
        StyleCase{0x36, QMessageBox::Warning, {"&OK"}, {1}}));

// The lookup ignores case and single ampersands: "Y&es", "yes" and "&Yes" all become "Ja". A
// doubled "&&" and captions without an entry, such as Help, Abort and Ignore, pass through
// unchanged.
TEST(MessageBoxCaptions, PlatformCaptionsAreTranslatedByTheirLetters) {
    const struct { const char* platform; std::string shown; } cases[] = {
        {"&Yes", anvira::TextTable::Text(249)}, {"yes", "Ja"}, {"&No", "Nein"}, {"OK", "&OK"},
        {"&Ok", "&OK"}, {"Cancel", "Abbre&chen"}, {"&Retry", "Wiederholen"}, {"&Abort", "&Abort"},
        {"&Ignore", "&Ignore"}, {"&&Yes", "&&Yes"}, {"Y&es", "Ja"}, {"Help", "Help"}};
    for (const auto& c : cases)
        EXPECT_EQ(anvira::TranslatedButtonCaption(c.platform), c.shown) << c.platform;
}

// The code page maps to the Windows character-set number: 1250 gives 238 and 1251 gives 204, while
// 1255 and 0 fall back to 1.
TEST(MessageBoxCaptions, CodePageGivesTheCharacterSet) {
    const std::pair<int, int> cases[] = {{1250, 238}, {1251, 204}, {1252, 1}, {1253, 161},
                                         {1254, 162}, {1255, 1}, {0, 1}};
    for (auto [cp, cs] : cases)
        EXPECT_EQ(anvira::CharsetOfCodePage(cp), cs) << cp;
    EXPECT_EQ(anvira::TextTableCodePage(), 1252);
}

// The Qt box returns the Windows code of the button pressed.
TEST(QtMessageBox, ReturnsTheCodeOfThePressedButton) {
    shelltest::App();
    anvira::TQtMessageBox service;
    const struct { unsigned style; const char* press; int code; } cases[] = {
        {3, "Nein", 7}, {3, "Ja", 6}, {3, "Abbre&chen", 2}, {0x10010, "&OK", 1}, {2, "Wiederholen", 4}};
    for (const auto& c : cases) {
        // The zero timer is queued before Show, so it fires inside the box's modal loop and clicks
        // the button whose caption matches. An ASSERT failure in it leaves only the lambda.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromStdString(c.press))
                    b->click();
        });
        // Show returns only after that click, with the code of the pressed button.
        EXPECT_EQ(service.Show("Frage", "Titel", c.style), c.code) << c.press;
    }
}

} // namespace
