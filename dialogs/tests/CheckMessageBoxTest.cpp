// The check-box message dialog: null flag, icons and buttons, the results, and the check
// state written back whichever way the dialog closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <set>

#include "dialogs/CheckMessageBox.h"
#include "dialogs/LanguageMessageBox.h"
#include "platform/qt/QtSupport.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"

using namespace belkor;
using platform::qt::ToCp1252;

namespace {

class CheckBox : public ::testing::Test {
protected:
    // Runs before every test of the fixture: the dialogs under test are Qt widgets, which need a
    // Qt application to exist.
    void SetUp() override { testsupport::QtApp(); }
};

// Runs act on the dialog once it is shown.
void WhenShown(std::function<void(QMessageBox*)> act) {
    // A zero-delay single shot fires only once an event loop runs, here the modal loop of the call
    // under test, so the active modal widget is then the dialog; WhenShown must come before that
    // call.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(box);
    });
}

// Compares each label after conversion to code page 1252, so it matches byte strings such as "&OK"
// with the ampersand; nullptr when no button matches.
QAbstractButton* ButtonLabelled(QMessageBox* box, const std::string& label) {
    for (QAbstractButton* b : box->buttons())
        if (ToCp1252(b->text()) == label) return b;
    return nullptr;
}

} // namespace

// With a null flag the call returns -1 at once; the repeating timer records whether a modal widget
// ever became active.
TEST_F(CheckBox, NullFlagShowsNothingAndGivesMinusOne) {
    bool shown = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { shown |= QApplication::activeModalWidget() != nullptr; });
    // Interval 0 fires on every pass of an event loop, so any dialog the call ran would be caught
    // while shown.
    timer.start(0);
    EXPECT_EQ(CheckMessageBox("Text", mtWarning, mbOK, "Nicht mehr zeigen", nullptr, 0), -1);
    // One more pass lets the timer fire at least once even if the call ran no event loop.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

// Each case gives a type and button set, the icon and labels expected, the label to press and its
// result; for example mbYes | mbNo with "Nein" pressed gives mrNo.
TEST_F(CheckBox, ButtonsIconsAndResults) {
    const struct {
        uint8_t type;
        uint16_t buttons;
        QMessageBox::Icon icon;
        std::set<std::string> labels;
        const char* press;
        int result;
    } cases[] = {
        {mtWarning, mbOK, QMessageBox::Warning, {"&OK"}, "&OK", mrOk},
        {mtError, mbOK | mbCancel, QMessageBox::Critical, {"&OK", "Abbrechen"}, "Abbrechen", mrCancel},
        {mtInformation, mbYes | mbNo, QMessageBox::Information, {"Ja", "Nein"}, "Nein", mrNo},
        {mtConfirmation, mbYes | mbNo | mbCancel, QMessageBox::Question, {"Ja", "Nein", "Abbrechen"}, "Ja", mrYes},
        {mtCustom, mbAbort | mbRetry | mbIgnore, QMessageBox::NoIcon, {"Abbruch", "Wiederholen", "Ignorieren"},
         "Wiederholen", mrRetry},
        {mtWarning, mbAll | mbNoToAll | mbYesToAll, QMessageBox::Warning, {"Alle", "Alle nein", "Alle ja"}, "Alle ja",
         mrYesToAll},
    };
    for (const auto& c : cases) {
        std::set<std::string> labels;
        QMessageBox::Icon icon{};
        std::string text, check;
        WhenShown([&](QMessageBox* box) {
            // Labels go into a set, so only which buttons appear is checked, not their order.
            for (QAbstractButton* b : box->buttons()) labels.insert(ToCp1252(b->text()));
            icon = box->icon();
            text = ToCp1252(box->text());
            check = ToCp1252(box->checkBox()->text());
            // Looked up twice so that the ASSERT leaves the lambda before a null button could be
            // clicked.
            ASSERT_NE(ButtonLabelled(box, c.press), nullptr);
            ButtonLabelled(box, c.press)->click();
        });
        bool flag = false;
        // The text has a byte above 127; the check below expects it back unchanged through
        // ToCp1252.
        EXPECT_EQ(CheckMessageBox("Datei \xFC" "berschreiben?", c.type, c.buttons, "Nicht mehr fragen", &flag, 0),
                  c.result);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(text, "Datei \xFC" "berschreiben?");
        EXPECT_EQ(check, "Nicht mehr fragen");
    }
}

// The dialog must show the flag's initial state, and after closing the flag is initial != toggle;
// for example initial true, toggled, closed by "Abbrechen", gives false and mrCancel.
TEST_F(CheckBox, CheckStateReachesTheFlagWhicheverWayTheDialogCloses) {
    const struct {
        bool initial;
        bool toggle;
        const char* press;   // "" closes the dialog by its close box
        int result;
    } cases[] = {
        {false, true, "&OK", mrOk},
        {true, false, "&OK", mrOk},
        {true, true, "Abbrechen", mrCancel},
        {false, true, "", mrCancel},
    };
    for (const auto& c : cases) {
        // Starts opposite to initial so that a lambda that never ran fails the check below.
        bool seenInitial = !c.initial;
        WhenShown([&](QMessageBox* box) {
            seenInitial = box->checkBox()->isChecked();
            if (c.toggle) box->checkBox()->toggle();
            // An empty press closes through close(), the close box's path, which must still give
            // mrCancel and write the flag.
            if (*c.press) ButtonLabelled(box, c.press)->click();
            else box->close();
        });
        bool flag = c.initial;
        EXPECT_EQ(CheckMessageBox("Text", mtInformation, mbOK | mbCancel, "Merken", &flag, 0), c.result) << c.press;
        EXPECT_EQ(seenInitial, c.initial);
        EXPECT_EQ(flag, c.initial != c.toggle) << c.press;
    }
}

// The close box closes the dialog with Cancel also when no button of the set is a Cancel or
// No button (the check state still reaches the flag).
TEST_F(CheckBox, TheCloseBoxClosesEveryButtonSet) {
    // None of these sets has a Cancel or No button, the case in which Qt's own box ignores its
    // close box.
    const uint16_t sets[] = {mbOK | mbRetry, mbOK | mbIgnore, mbAll | mbYesToAll, mbYes | mbYesToAll, mbOK | mbHelp,
                             mbOK};
    for (uint16_t set : sets) {
        bool stillOpen = false;
        WhenShown([&stillOpen](QMessageBox* box) {
            box->checkBox()->toggle();
            box->close();
            // A box that stayed open is closed by its first button, so that the test goes on.
            if (box->isVisible()) {
                stillOpen = true;
                // Clicking the first button only ends the modal loop; stillOpen already marks the
                // case as failed.
                box->buttons().front()->click();
            }
        });
        bool flag = false;
        // The set is streamed so that a failing case names its bit mask.
        EXPECT_EQ(CheckMessageBox("Text", mtInformation, set, "Merken", &flag, 0), mrCancel) << set;
        EXPECT_FALSE(stillOpen) << set;
        EXPECT_TRUE(flag) << set;
    }
}

TEST_F(CheckBox, CheckBoxLiesBetweenTheTextAndTheButtons) {
    TDlgCheckMessageBox dlg(nullptr, "Eine Meldung", mtWarning, mbOK, "Nicht mehr zeigen");
    bool flag = false;
    TDlgCheckMessageBox withFlag(&flag, "Eine Meldung", mtWarning, mbOK, "Nicht mehr zeigen");
    withFlag.CheckBox()->setChecked(true);
    QMessageBox* box = withFlag.Dialog();
    box->show();
    QApplication::processEvents();
    QAbstractButton* ok = box->buttons().front();
    // Both tops are mapped into the box's coordinates, since the two widgets need not share a
    // parent.
    const QPoint checkTop = withFlag.CheckBox()->mapTo(box, QPoint(0, 0));
    const QPoint okTop = ok->mapTo(box, QPoint(0, 0));
    // OK starts at or below the check box's bottom edge, so the two neither overlap nor swap
    // places.
    EXPECT_GE(okTop.y(), checkTop.y() + withFlag.CheckBox()->height());
    box->hide();
    // The flag is written when the object goes.
    {
        // No dialog is shown: ticking the box and letting the object go out of scope is enough to
        // set the flag.
        TDlgCheckMessageBox scoped(&flag, "x", mtWarning, mbOK, "y");
        scoped.CheckBox()->setChecked(true);
    }
    EXPECT_TRUE(flag);
}

TEST_F(CheckBox, LooksLikeItsReference) {
    bool flag = true;
    TDlgCheckMessageBox dlg(&flag, "Die Datei ist schon vorhanden.", mtConfirmation, mbYes | mbNo,
                            "Nicht mehr fragen");
    // Compares the dialog with the reference named check_message_box in the golden folder of the
    // test's sources.
    testsupport::ExpectLooksLike(dlg.Dialog(), "check_message_box", testsupport::SourceFolder() + "/golden");
}

// Text, check text and the library's button texts are decoded by the language's code page.
TEST_F(CheckBox, TextsAreDecodedByTheLanguagesCodePage) {
    // Code page 1251 is chosen through text 3005; the table leaves every other id empty, which an
    // OK-only box does not show.
    belkor::LoadLanguageTexts({{belkor::TextOk, "\xC4\xE0"}, {belkor::TextCodePage, "1251"}});   // "Да"
    QString text, check, ok;
    WhenShown([&](QMessageBox* box) {
        text = box->text();
        check = box->checkBox()->text();
        ok = box->buttons().front()->text();
        box->buttons().front()->click();
    });
    bool flag = false;
    // Caller text and check text are bytes in the same code page; the expectations compare decoded
    // QStrings, not bytes.
    EXPECT_EQ(CheckMessageBox("\xCC\xE5\xED\xFE", mtWarning, mbOK, "\xDF\xE7\xFB\xEA", &flag, 0), mrOk);
    // The base texts come back straight after the dialog, so later tests see the defaults.
    belkor::LoadBaseLanguageTexts();
    EXPECT_EQ(text, QString::fromUtf8("Меню"));
    EXPECT_EQ(check, QString::fromUtf8("Язык"));
    EXPECT_EQ(ok, QString::fromUtf8("Да"));
}

// An empty button set shows no button (Qt would add an OK that gives no result); the close
// box and Escape end the dialog with Cancel, and the check state still reaches the flag.
TEST_F(CheckBox, AnEmptyButtonSetShowsNoButton) {
    // Button set 0 is run twice: closed by close() and by an Escape press sent straight to the
    // box.
    for (bool viaEscape : {false, true}) {
        int shownButtons = -1;
        WhenShown([&](QMessageBox* box) {
            shownButtons = int(box->buttons().size());
            box->checkBox()->setChecked(true);
            if (viaEscape) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
            } else {
                box->close();
            }
            // Still being the active modal widget means it did not close; done(0) ends it so the
            // loop goes on after the recorded failure.
            if (QApplication::activeModalWidget() == box) {
                ADD_FAILURE() << "still open";
                box->done(0);
            }
        });
        bool flag = false;
        EXPECT_EQ(CheckMessageBox("Text", mtInformation, 0, "Merken", &flag, 0), mrCancel) << viaEscape;
        // shownButtons starts at -1 so a lambda that never ran is told apart from a box with zero
        // buttons.
        EXPECT_EQ(shownButtons, 0);
        EXPECT_TRUE(flag);
    }
}
