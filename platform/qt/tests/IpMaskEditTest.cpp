// The masked IP edit typed as a user types: digits, dots after groups of any length, typing
// over a selected address, and the signals its users check the address with.
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/qt/IpMaskEdit.h"
#include "testing/support/QtTestApp.h"

using platform::qt::IpMaskEdit;
using platform::qt::PadAddress;

namespace {

class IpMaskEditTyping : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::QtApp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        edit = new IpMaskEdit;
        other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus();
    }
    std::unique_ptr<QWidget> window;
    IpMaskEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST(IpMaskEditPadding, GroupsStandRightAlignedInFifteenPlaces) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.1.1.12", " 10.  1.  1. 12"}, {"192.168.1.10", "192.168.  1. 10"}, {"0.0.0.0", "  0.  0.  0.  0"},
        {"", "   .   .   .   "},          {" 10.  1.  1. 12", " 10.  1.  1. 12"}, {"1.2.3", "  1.  2.  3.   "},
        {"1234.5.6.7", "234.  5.  6.  7"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(PadAddress(in), out) << in;
}

TEST_F(IpMaskEditTyping, DotEndsTheGroupWhateverItsLength) {
    const struct {
        const char* shown;   // before typing, caret at the start
        const char* typed;
        const char* result;
    } cases[] = {
        {"", "192.168.1.50", "192.168.  1.50 "},
        {"", "10.1.1.12", " 10.  1.  1.12 "},
        {"", "1.2.3.4", "  1.  2.  3.4  "},
        {"", "255.255.255.255", "255.255.255.255"},
        {"", "1.2.3.4.", "  1.  2.  3.  4"},   // a dot after the last group right-aligns it
        {"", ".5", "   .5  .   .   "},         // a dot at the very start leaves the first group empty
        {"", "192..1", "192.   .1  .   "},     // a second dot after a full group is a group of its own
    };
    for (const auto& c : cases) {
        edit->SetAddressText(c.shown);
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->MaskedText(), c.result) << c.typed;
    }
}

TEST_F(IpMaskEditTyping, TypingOverTheSelectedAddressReplacesIt) {
    for (const char* typed : {"192.168.1.50", "10.1.1.12", "1.2.3.4"}) {
        edit->SetAddressText("172.16.254.3");
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        QTest::keyClick(edit, Qt::Key_Tab);   // leaving: the users normalise the text
        EXPECT_EQ(edit->BlankFreeText(), typed) << typed;
        EXPECT_EQ(PadAddress(edit->BlankFreeText()), PadAddress(typed));
        edit->setFocus();
    }
    // A dot typed over the selection clears it and ends the (now empty) first group.
    edit->SetAddressText("172.16.254.3");
    edit->selectAll();
    QTest::keyClicks(edit, ".7");
    EXPECT_EQ(edit->MaskedText(), "   .7  .   .   ");
}

TEST_F(IpMaskEditTyping, LeavingForAnotherControlAndClicksAreSignalled) {
    QSignalSpy left(edit, &IpMaskEdit::Left);
    QSignalSpy clicked(edit, &IpMaskEdit::Clicked);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(left.count(), 1);
    EXPECT_TRUE(other->hasFocus());
    // Losing the focus to another window is no leaving.
    edit->setFocus();
    QWidget popup;
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(edit->BlankFreeText(), "...");
}
