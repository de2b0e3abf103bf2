// The character check of name, description and password, and the port check, as the user meets
// them: one box for each click that would store the field, none for leaving, cancelling,
// going back without storing or closing; a letter typed as base letter and combining mark is
// the code page's letter.
#include <gtest/gtest.h>

#include "app/project/ProjectData.h"
#include "platform/MessageBox.h"
#include "wizard/tests/WizardDriver.h"

namespace wiztest::fields {
namespace {

const std::string kErrors = "Es wurden Fehler festgestellt.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Eingaben:";
const std::string kRefused = ": Zul\xE4ssig sind nur Zeichen des Zeichensatzes Windows-1252.";
const std::string kRemoteRange = "Port Remote-Bedienung: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535";

// What the user does after typing into the field.
enum class Act { NextMouse, NextKey, BackMouse, CancelMouse, Escape, CloseBox, Tab, ClickOther };

const char* NameOf(Act a) {
    switch (a) {
    case Act::NextMouse: return "Next clicked";
    case Act::NextKey: return "Next by its accelerator";
    case Act::BackMouse: return "Back clicked";
    case Act::CancelMouse: return "Cancel clicked";
    case Act::Escape: return "Escape";
    case Act::CloseBox: return "close box";
    case Act::Tab: return "Tab";
    case Act::ClickOther: return "click into another field";
    }
    return "?";
}

std::string Utf8(const QString& s) { return s.toStdString(); }

void Do(Act a, const char* other) {
    switch (a) {
    case Act::NextMouse: Click("BtnNext"); break;
    case Act::NextKey: Child<QPushButton>("BtnNext")->click(); break;   // the focus stays in the field
    case Act::BackMouse: Click("BtnBack"); break;
    case Act::CancelMouse: Click("BtnCancel"); break;
    case Act::Escape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
    case Act::CloseBox: Window()->close(); break;
    case Act::Tab: Tab(); break;
    case Act::ClickOther: QTest::mouseClick(Edit(other), Qt::LeftButton); break;
    }
}

class WizardFields : public WizardTest {
protected:
    platform::RecordingMessageBox boxes;
    anvira::TProjectData caller;
    Script script;
};

// A field holding text that is refused, and every way of going on from it.
TEST_F(WizardFields, OneBoxForEachClickThatStoresTheFieldAndNoneOtherwise) {
    struct Field {
        int page;            // Next clicks from the introduction
        const char* edit;
        const char* text;    // refused by the field's check
        const char* other;   // another field of the page
        std::string message;
        bool backStores;     // Back stores the page (and so checks it)
    };
    const Field fields[] = {
        {1, "EditDevDescr", "Flur \u2192 Bad", "EditDevName", kErrors + "\nGer\xE4tebeschreibung" + kRefused, false},
        {1, "EditDevName", "q\u0308", "EditDevDescr", kErrors + "\nGer\xE4tename" + kRefused, false},
        {2, "EditPW", "geheim\u03a9", "EditRemote", kErrors + "\nGer\xE4te-Passwort" + kRefused, true},
        {2, "EditRemote", "70000", "EditProject", kErrors + "\n" + kRemoteRange, true},
    };
    const Act acts[] = {Act::NextMouse, Act::NextKey,  Act::BackMouse, Act::CancelMouse,
                        Act::Escape,    Act::CloseBox, Act::Tab,       Act::ClickOther};
    for (const Field& f : fields) {
        // The port is checked when its edit is left, as it is stored at once when valid.
        const bool checkedOnLeaving = std::string(f.edit) == "EditRemote";
        for (Act a : acts) {
            SCOPED_TRACE(std::string(f.edit) + ", " + NameOf(a));
            boxes.calls.clear();
            const bool stores = a == Act::NextMouse || a == Act::NextKey || (a == Act::BackMouse && f.backStores);
            const bool leaves = a == Act::Tab || a == Act::ClickOther || a == Act::NextMouse ||
                                a == Act::BackMouse || a == Act::CancelMouse;
            const bool ends = a == Act::CancelMouse || a == Act::Escape || a == Act::CloseBox;
            const size_t wantBoxes = stores || (checkedOnLeaving && leaves) ? 1 : 0;
            std::string pageAfter = f.page == 1 ? "FDlgWizNeu1" : "FDlgWizNeu3";
            if (ends)
                pageAfter = "<none>";
            else if (a == Act::BackMouse && !f.backStores)
                pageAfter = "FDlgWizNeu0";

            jorvel::TWizardNewProject wizard(caller);
            for (int i = 0; i < f.page; ++i)
                script << [] { Click("BtnNext"); };
            script << [&, a] {
                Type(f.edit, f.text);
                Do(a, f.other);
                EXPECT_EQ(boxes.calls.size(), wantBoxes);
                for (const auto& call : boxes.calls) {
                    EXPECT_EQ(call.text, f.message);
                    EXPECT_EQ(call.caption, "Fehler bei Dateneingabe");
                    EXPECT_EQ(call.style, platform::MB_OK);
                }
                EXPECT_EQ(PageName(), pageAfter);
                if (wantBoxes && !ends) {
                    ASSERT_NE(QApplication::focusWidget(), nullptr);
                    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), f.edit)
                        << "the field at fault has the focus again";
                }
                if (QDialog* w = Window())
                    w->done(jorvel::WizardCancelled);
            };
            script.Run(wizard);
            const anvira::TProjectData got = wizard.GetProjectData();
            EXPECT_EQ(got.GetDeviceName(), "");
            EXPECT_EQ(got.GetDescription(), "");
            EXPECT_EQ(got.GetAuthStr(), "");
            EXPECT_EQ(got.GetPortRemoteControl(), 3261);
        }
    }
    EXPECT_EQ(caller.GetDeviceName(), "");
}

// The texts are composed (NFC) before they are checked and stored: a letter and its combining
// mark are the code page's letter. Compatibility forms are not folded.
TEST_F(WizardFields, TextsAreComposedBeforeTheyAreCheckedAndStored) {
    const struct {
        const char* typed;
        bool accepted;
        std::string stored;   // Windows-1252
        bool typeable = true; // else only pasted
    } texts[] = {
        {"Ku\u0308che", true, "K\xFC" "che"},
        {"A\u030A / \u212B", true, "\xC5 / \xC5"},                     // ring above, Angstrom sign
        {"c\u0327a e\u0301", true, "\xE7" "a \xE9"},
        {"\u20ac \u0160 \u0178 \u201e \u2030", true, "\x80 \x8A \x9F \x84 \x89"},   // 0x80..0x9F
        {"", true, ""},
        {"q\u0308", false, ""},                                         // no such letter even composed
        {"Ku\u0308che \u2192", false, ""},
        {"\ufb01le", false, ""},                                        // the ligature is not "fi"
        {"\u2126", false, ""},                                          // Ohm sign composes to Omega
        {"\u0081", false, "", false},                                   // a byte the code page leaves out
    };
    const struct { const char* edit; int page; std::string label; } fields[] = {
        {"EditDevDescr", 1, "Ger\xE4tebeschreibung"},
        {"EditDevName", 1, "Ger\xE4tename"},
        {"EditPW", 2, "Ger\xE4te-Passwort"},
    };
    auto run = [this](const auto& f, const auto& t, bool pasted) {
        SCOPED_TRACE(std::string(f.edit) + (pasted ? " pasted " : " typed ") + t.typed);
        boxes.calls.clear();
        anvira::TProjectData record;
        jorvel::TWizardNewProject wizard(record);
        const std::string edit = f.edit, typed = t.typed;
        const bool accepted = t.accepted;
        for (int i = 0; i < f.page; ++i)
            script << [] { Click("BtnNext"); };
        script << [edit, typed, accepted, pasted] {
            if (pasted) {
                Type(edit.c_str(), "");
                Edit(edit.c_str())->insert(QString::fromUtf8(typed));
            } else {
                Type(edit.c_str(), typed);
            }
            Click("BtnNext");
            if (!accepted)
                Window()->done(jorvel::WizardCancelled);
        };
        if (f.page == 1 && accepted)
            script << [] { Click("BtnNext"); };
        const int result = script.Run(wizard);
        if (accepted) {
            EXPECT_EQ(result, jorvel::WizardFinished);
            EXPECT_TRUE(boxes.calls.empty());
            const std::string got = edit == "EditDevDescr" ? record.GetDescription()
                                    : edit == "EditDevName" ? record.GetDeviceName()
                                                            : record.GetAuthStr();
            EXPECT_EQ(got, t.stored);
        } else {
            EXPECT_EQ(result, jorvel::WizardCancelled);
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, kErrors + "\n" + f.label + kRefused);
        }
    };
    for (const auto& f : fields)
        for (const auto& t : texts) {
            if (t.typeable)
                run(f, t, false);
            run(f, t, true);
        }
}

// The length limits of name and password count the letters as composed.
TEST_F(WizardFields, LengthLimitsCountComposedLetters) {
    auto repeat = [](const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string ue15 = Utf8(QString(15, QChar(0xFC))), ae16 = Utf8(QString(16, QChar(0xE4)));
    script << [] { Click("BtnNext"); }
           << [&] {
                  QLineEdit* name = Edit("EditDevName");
                  Type("EditDevName", repeat("u\u0308", 16));
                  EXPECT_EQ(Utf8(name->text()), ue15) << "15 letters, the 16th is refused";
                  Type("EditDevName", repeat("a", 14) + "u\u0308");
                  EXPECT_EQ(Utf8(name->text()), std::string(14, 'a') + "\u00fc")
                      << "the mark of the 15th letter is taken";
                  Type("EditDevName", "");
                  name->insert(QString::fromUtf8(repeat("u\u0308", 20)));   // as pasted
                  EXPECT_EQ(Utf8(name->text()), ue15);
                  name->setCursorPosition(3);
                  QTest::keyClick(name, 'x');
                  EXPECT_EQ(Utf8(name->text()), ue15) << "a full name takes nothing more";
                  Type("EditDevDescr", repeat("o\u0308", 300));
                  EXPECT_EQ(Utf8(Edit("EditDevDescr")->text()), Utf8(QString(300, QChar(0xF6)))) << "no limit";
                  Click("BtnNext");
              }
           << [&] {
                  ASSERT_EQ(PageName(), "FDlgWizNeu3");
                  Type("EditPW", repeat("a\u0308", 17));
                  EXPECT_EQ(Utf8(Edit("EditPW")->text()), ae16);
                  Click("BtnNext");
              };
    jorvel::TWizardNewProject wizard(caller);
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(caller.GetDeviceName(), std::string(15, '\xFC'));
    EXPECT_EQ(caller.GetDescription(), std::string(300, '\xF6'));
    EXPECT_EQ(caller.GetAuthStr(), std::string(16, '\xE4'));
}

// A refused port takes the focus back and the click on Finish does no more: a double click on
// Finish shows the message once for each of its two presses and finishes nothing; once the
// port is mended, the next click finishes.
TEST_F(WizardFields, ClicksOnFinishRefusedByThePortCheckEndWithTheirBox) {
    jorvel::TWizardNewProject wizard(caller);
    script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); }
           << [this] {
                  Type("EditRemote", "70000");
                  // A double click as Qt delivers it to a widget: press, release, double click, release.
                  QPushButton* finish = Child<QPushButton>("BtnNext");
                  QTest::mousePress(finish, Qt::LeftButton);
                  QTest::mouseRelease(finish, Qt::LeftButton);
                  QTest::mouseDClick(finish, Qt::LeftButton);
                  QTest::mouseRelease(finish, Qt::LeftButton);
                  EXPECT_EQ(boxes.calls.size(), 2u);
                  EXPECT_EQ(PageName(), "FDlgWizNeu3");
                  EXPECT_FALSE(finish->isDown());
                  EXPECT_EQ(QApplication::focusWidget(), Edit("EditRemote"));
                  Type("EditRemote", "4000");
                  Click("BtnNext");
              };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    ASSERT_EQ(boxes.calls.size(), 2u);
    for (const auto& call : boxes.calls)
        EXPECT_EQ(call.text, kErrors + "\n" + kRemoteRange);
    EXPECT_EQ(caller.GetPortRemoteControl(), 4000);
}

} // namespace
} // namespace wiztest::fields
