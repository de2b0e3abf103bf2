// The pages one by one: texts, limits, tab order, the address field, and their pictures.
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <gtest/gtest.h>

#include "app/project/ProjectData.h"
#include "platform/MessageBox.h"
#include "testing/support/Files.h"
#include "wizard/WizardPage.h"
#include "wizard/tests/WizardDriver.h"

using namespace wiztest;

namespace {

// Runs the wizard to the page with the given number of Next clicks, runs the check there and cancels.
class OnePage : public WizardTest {
protected:
    // Queues the Next clicks, then the check, then Cancel. The run must end with WizardCancelled,
    // so a check that leaves the page another way fails the test.
    void At(int forward, std::function<void()> check) {
        for (int i = 0; i < forward; ++i)
            script << [] { Click("BtnNext"); };
        script << std::move(check) << [] { Click("BtnCancel"); };
        EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
    }

    platform::RecordingMessageBox boxes;
    anvira::TProjectData caller;
    jorvel::TWizardNewProject wizard{caller};
    Script script;
};

// Returns the control's text as Windows-1252 bytes for labels and buttons. Any other widget gives
// "<no text>", so a control of the wrong type fails the comparison.
std::string TextOf(const char* name) {
    QWidget* w = Child(name);
    if (auto* l = qobject_cast<QLabel*>(w))
        return Cp(l->text());
    if (auto* b = qobject_cast<QPushButton*>(w))
        return Cp(b->text());
    return "<no text>";
}

struct Control { const char* name; std::string text; };

void ExpectPage(const char* page, QSize size, const std::vector<Control>& controls) {
    EXPECT_EQ(PageName(), page);
    QWidget* p = Page();
    ASSERT_NE(p, nullptr);
    // One window shows the pages: the page fills it from its top left corner.
    EXPECT_EQ(Cp(Window()->windowTitle()), "Assistent zur Projektanlage");
    // The window stays 468 x 381 on every page, while the device page itself is 466 x 379.
    EXPECT_EQ(Window()->size(), QSize(468, 381));
    EXPECT_EQ(p->parentWidget(), Window());
    EXPECT_EQ(p->pos(), QPoint(0, 0));
    EXPECT_EQ(p->size(), size);
    // Charset 1 is what FontCharsetOfCodePage gives for 1252, the code page used when the text is
    // not a number.
    EXPECT_EQ(Window()->property("charset").toInt(), 1);
    EXPECT_EQ(static_cast<jorvel::TWizardPage*>(p)->FontCharset(), 1);
    for (const auto& c : controls)
        EXPECT_EQ(TextOf(c.name), c.text) << page << "." << c.name;
    // Buttons in the row from left to right: Back, Next, Cancel, Help, 25 high, 75 wide
    // (wider only for a caption that does not fit), side by side at the bottom.
    int lastRight = 0;
    // Missing buttons are skipped; the introduction has no Back.
    for (const char* b : {"BtnBack", "BtnNext", "BtnCancel", "BtnHelp"}) {
        auto* button = p->findChild<QPushButton*>(QString::fromLatin1(b));
        if (!button)
            continue;
        EXPECT_EQ(button->height(), 25) << b;
        EXPECT_GE(button->width(), 75) << b;
        QString caption = button->text();
        caption.remove(QLatin1Char('&'));
        // A caption that fits with 16 pixels of margin keeps the button exactly 75 wide: a caption
        // 50 pixels wide needs 66, which is at most 75.
        if (button->fontMetrics().horizontalAdvance(caption) + 16 <= 75) {
            EXPECT_EQ(button->width(), 75) << b;
        }
        // Each button starts at or after the right edge of the one before it, so the buttons never
        // overlap.
        EXPECT_GE(button->x(), lastRight) << b;
        // geometry().bottom() is the last pixel row, so on a 381-high page the buttons end at row
        // 372.
        EXPECT_EQ(button->geometry().bottom(), size.height() - 9) << b;
        lastRight = button->x() + button->width();
    }
    EXPECT_LE(lastRight, size.width());
}

// Follows nextInFocusChain from the named control. A count larger than the number of controls
// shows the chain wrapping back to the start.
std::vector<std::string> TabChain(const char* first, int count) {
    std::vector<std::string> names;
    QWidget* w = Child(first);
    for (int i = 0; w && i < count; ++i) {
        names.push_back(w->objectName().toStdString());
        do
            w = w->nextInFocusChain();
        while (w && !((w->focusPolicy() & Qt::TabFocus) && w->isVisible()));   // what Tab reaches
    }
    return names;
}

TEST_F(OnePage, IntroductionShowsItsTexts) {
    At(0, [] {
        ExpectPage("FDlgWizNeu0", {468, 381},
                   {{"LabelDescr", "Ein neues Projekt starten..."},
                    {"LabelHint1", "Damit die Software mit einem Ger\xE4t \xFC" "ber die Ethernetschnittstelle "
                                   "kommunizieren kann, ist es erforderlich, die Ger\xE4te-Verbindungseinstellungen "
                                   "festzulegen. Die eingegebenen Daten k\xF6nnen sp\xE4ter jederzeit ver\xE4ndert "
                                   "oder vervollst\xE4ndigt werden, wenn der Men\xFCpunkt 'Einstellungen->Ger\xE4te-"
                                   "Verbindungseinstellungen' aufgerufen wird."},
                    {"BtnNext", "&Weiter"}, {"BtnCancel", "Abbrechen"}, {"BtnHelp", "&Hilfe"}});
        EXPECT_EQ(Page()->findChild<QPushButton*>(QStringLiteral("BtnBack")), nullptr);
        EXPECT_EQ(Child("LabelHint1")->size(), QSize(453, 229));
        // Four entries for three buttons: the fourth shows that Tab wraps around to BtnNext.
        EXPECT_EQ(TabChain("BtnNext", 4), (std::vector<std::string>{"BtnNext", "BtnCancel", "BtnHelp", "BtnNext"}));
    });
}

TEST_F(OnePage, DevicePageShowsItsTextsLimitsAndTabOrder) {
    At(1, [] {
        ExpectPage("FDlgWizNeu1", {466, 379},
                   {{"LabelDescr", "Geben Sie einen Namen und eine Beschreibung f\xFCr das zu verbindende Ger\xE4t ein."},
                    {"LabelDevDescr", "Ger\xE4tebeschreibung"}, {"LabelDevName", "Ger\xE4tename"},
                    {"BtnBack", "&Zur\xFC" "ck"}, {"BtnNext", "&Weiter"}, {"BtnCancel", "Abbrechen"},
                    {"BtnHelp", "&Hilfe"}});
        EXPECT_EQ(Edit("EditDevName")->text(), QString());
        EXPECT_EQ(Edit("EditDevDescr")->text(), QString());
        Type("EditDevName", "0123456789abcdefg");
        EXPECT_EQ(Edit("EditDevName")->text(), QStringLiteral("0123456789abcde")) << "15 characters";
        // The description is practically unlimited, unlike the 15-character name.
        EXPECT_GT(Edit("EditDevDescr")->maxLength(), 100000);
        EXPECT_EQ(TabChain("EditDevDescr", 7),
                  (std::vector<std::string>{"EditDevDescr", "EditDevName", "BtnBack", "BtnNext", "BtnCancel",
                                            "BtnHelp", "EditDevDescr"}));
    });
}

TEST_F(OnePage, NetworkPageShowsTheDefaultsOfAFreshRecord) {
    At(2, [] {
        ExpectPage("FDlgWizNeu3", {468, 381},
                   {{"LabelDescr", "Geben Sie die IP-Adresse des Ger\xE4tes, sowie die IP-Ports ein.\nWenden Sie "
                                   "sich ggf. an den Netzwerkadministrator, um die geeigneten IP-Einstellungen f\xFCr "
                                   "das Ger\xE4t zu beziehen."},
                    {"LabelIp", "IP-Adresse:"}, {"LabelPW", "Ger\xE4te-Passwort:"},
                    {"LabelRemote", "Remote-Bedienung:"}, {"LabelProject", "Konfiguration:"},
                    {"LabelFW", "Firmware/Projekt:"}, {"BtnBack", "&Zur\xFC" "ck"},
                    {"BtnNext", "&Fertig stellen"}, {"BtnCancel", "Abbrechen"}, {"BtnHelp", "&Hilfe"}});
        EXPECT_EQ(Edit("EditRemote")->text(), QStringLiteral("3261"));
        EXPECT_EQ(Edit("EditProject")->text(), QStringLiteral("3262"));
        EXPECT_EQ(Edit("EditFW")->text(), QStringLiteral("3263"));
        EXPECT_EQ(Edit("MaskEditIp")->text(), QStringLiteral("0.0.0.0"));
        EXPECT_EQ(Edit("EditPW")->text(), QString());
        EXPECT_EQ(Edit("EditFW")->maxLength(), 15);
        EXPECT_EQ(Edit("MaskEditIp")->maxLength(), 15);
        QLineEdit* pw = Edit("EditPW");
        Type("EditPW", "0123456789abcdefg");
        EXPECT_EQ(pw->text(), QStringLiteral("0123456789abcdef")) << "16 characters";
        EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
        // The style hint is the character shown for each hidden password character.
        EXPECT_EQ(pw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pw), '*');
        EXPECT_EQ(TabChain("EditRemote", 9),
                  (std::vector<std::string>{"EditRemote", "EditProject", "EditFW", "MaskEditIp", "EditPW", "BtnBack",
                                            "BtnNext", "BtnCancel", "BtnHelp"}));
    });
}

TEST_F(OnePage, ClickIntoTheAddressFieldSelectsItWhileItHoldsNoAddress) {
    At(2, [] {
        QLineEdit* ip = Edit("MaskEditIp");
        QTest::mouseClick(ip, Qt::LeftButton);
        EXPECT_TRUE(ip->hasSelectedText());
        EXPECT_EQ(ip->selectedText(), ip->displayText()) << "0.0.0.0 is selected whole";
        // Texts are set in the field's display format of right-aligned three-character groups.
        ip->setText(QStringLiteral("10.  0.  0.  1"));
        QTest::mouseClick(ip, Qt::LeftButton);
        EXPECT_FALSE(ip->hasSelectedText()) << "a real address is not";
        ip->setText(QStringLiteral("999.  0.  0.  1"));
        QTest::mouseClick(ip, Qt::LeftButton);
        EXPECT_EQ(ip->selectedText(), ip->displayText()) << "an invalid one is";
    });
}

TEST_F(OnePage, DotJumpsToTheStartOfTheNextOctet) {
    At(2, [] {
        QLineEdit* ip = Edit("MaskEditIp");
        QTest::mouseClick(ip, Qt::LeftButton);
        QTest::keyClick(ip, Qt::Key_Delete);
        ip->setCursorPosition(0);
        // Positions 4, 8 and 12 are the group starts, since each group is three characters plus a
        // dot.
        QTest::keyClick(ip, '.');   // at the very start: the first group stays empty
        EXPECT_EQ(ip->cursorPosition(), 4);
        ip->setCursorPosition(0);
        QTest::keyClicks(ip, QStringLiteral("192"));
        QTest::keyClick(ip, '.');   // the caret already went on after the third digit
        EXPECT_EQ(ip->cursorPosition(), 4);
        QTest::keyClicks(ip, QStringLiteral("1"));
        QTest::keyClick(ip, '.');
        EXPECT_EQ(ip->cursorPosition(), 8);
        QTest::keyClicks(ip, QStringLiteral("20."));
        EXPECT_EQ(ip->cursorPosition(), 12);
        QTest::keyClicks(ip, QStringLiteral("7"));
        QTest::keyClick(ip, '.');   // no group behind the last one: the caret goes to the end
        // 15 is the length of the whole display text, so the caret sits at its end.
        EXPECT_EQ(ip->cursorPosition(), 15);
        EXPECT_EQ(ip->displayText(), QStringLiteral("192.  1. 20.  7"));
    });
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(OnePage, AddressesTypedAsUsersTypeThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.50", "192.168.  1. 50"}, {"10.1.1.12", " 10.  1.  1. 12"}, {"1.2.3.4", "  1.  2.  3.  4"}};
    for (auto [typed, shown] : cases) {
        const std::string t = typed, s = shown;
        At(2, [t, s] {
            QLineEdit* ip = Edit("MaskEditIp");
            QTest::mouseClick(ip, Qt::LeftButton);   // 0.0.0.0 is selected whole: typing replaces it
            ASSERT_TRUE(ip->hasSelectedText());
            QTest::keyClicks(ip, QString::fromStdString(t));
            QTest::keyClick(ip, Qt::Key_Tab);
            EXPECT_EQ(ip->displayText().toStdString(), s);
            // Typing over a shown address selected by the user.
            ip->setFocus();
            ip->selectAll();
            QTest::keyClicks(ip, QString::fromStdString(t));
            QTest::keyClick(ip, Qt::Key_Tab);
            EXPECT_EQ(ip->displayText().toStdString(), s);
        });
        EXPECT_TRUE(boxes.calls.empty()) << typed;
    }
    // Finishing stores what was typed.
    script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); }
           << [] {
                  QLineEdit* ip = Edit("MaskEditIp");
                  QTest::mouseClick(ip, Qt::LeftButton);
                  QTest::keyClicks(ip, QStringLiteral("192.168.1.50"));
                  Click("BtnNext");
              };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(caller.GetIpAddressText(), "192.168.1.50");
}

TEST_F(OnePage, LeavingTheAddressFieldRewritesOrReportsButStoresNothing) {
    At(2, [this] {
        QLineEdit* ip = Edit("MaskEditIp");
        // On leaving, leading zeros are dropped and each group is right-aligned again.
        ip->setText(QStringLiteral("010.001.  0.200"));
        QTest::mouseClick(ip, Qt::LeftButton);
        Tab();
        EXPECT_EQ(ip->displayText(), QStringLiteral(" 10.  1.  0.200"));
        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_EQ(wizard.GetProjectData().GetIpAddressText(), "0.0.0.0");

        // An empty last group makes the address invalid. The message names the text without its
        // blanks.
        ip->setText(QStringLiteral("1  .2  .3  .   "));
        QTest::mouseClick(ip, Qt::LeftButton);
        Tab();
        EXPECT_EQ(ip->displayText(), QStringLiteral("1  .2  .3  .   ")) << "the field keeps its text";
        EXPECT_EQ(QApplication::focusWidget(), Edit("EditPW")) << "the focus is not held";
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, "Zeichenkette 1.2.3. ergibt keine g\xFCltige IP.");
        EXPECT_EQ(boxes.calls[0].caption, "Daten einlesen");
        EXPECT_EQ(boxes.calls[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    });
}

// ---- reference pictures ----

// Grabs the page on top and compares it with its reference picture.
void ExpectLooksLike(const std::string& name) {
    QWidget* page = Page();
    ASSERT_NE(page, nullptr);
    // The reference pictures are kept in the golden folder under the test sources.
    testsupport::ExpectImageMatchesGolden(page->grab().toImage(), name, testsupport::SourceFolder() + "/golden");
}

// Each picture is grabbed inside the modal loop while the page is on top, then the run is
// cancelled.
TEST_F(OnePage, IntroductionLooksAsReviewed) {
    At(0, [] { ExpectLooksLike("page_introduction"); });
}

TEST_F(OnePage, DevicePageLooksAsReviewed) {
    At(1, [] { ExpectLooksLike("page_device"); });
}

TEST_F(OnePage, NetworkPageLooksAsReviewed) {
    At(2, [] { ExpectLooksLike("page_network"); });
}

} // namespace
