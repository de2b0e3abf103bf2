// The language message box: buttons and icon from the style word, the library's button
// texts, the Windows results, and the code-page rule of the caption.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QKeyEvent>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <set>

#include "app/include/TextTable.h"
#include "dialogs/DlgSpracheinstellung.h"
#include "dialogs/LanguageMessageBox.h"
#include "dialogs/LibraryLanguage.h"
#include "platform/profile/Registry.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

using belkor::LanguageMessageBox;
using platform::qt::ToCp1252;

namespace {

// What the box showed, and the button that was pressed (by its text; "" closes the box).
struct Seen {
    // The title and text are turned back into Windows-1252 bytes, while the shown fields keep the
    // QStrings for code pages where the bytes differ.
    std::string title, text;
    QString shownTitle, shownText;
    std::vector<QString> shownButtons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::set<std::string> buttons;
    // The box's fontCharset property; it stays 0 if the box never ran.
    int charset = 0;
    // Lets the caller tell a box that was never found from one that was found but showed wrong
    // values.
    bool shown = false;
};

// The timer is set up before the blocking call and fires inside the box's modal loop. Capturing by
// reference is valid because LanguageMessageBox does not return until the lambda has run. "Escape"
// sends the key, "" uses the close box, a matching text clicks that button, and anything else ends
// the box with done(0).
int ShowAndPress(const std::string& ascii, const std::string& text, const std::string& caption, int style,
                 const std::string& press, Seen& seen) {
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.shown = true;
        seen.title = ToCp1252(box->windowTitle());
        seen.text = ToCp1252(box->text());
        seen.shownTitle = box->windowTitle();
        seen.shownText = box->text();
        seen.icon = box->icon();
        seen.charset = box->property("fontCharset").toInt();
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons.insert(ToCp1252(b->text()));
            seen.shownButtons.push_back(b->text());
            // The press text is given as bytes, so each button is compared in its Windows-1252
            // form.
            if (ToCp1252(b->text()) == press) target = b;
        }
        if (press == "Escape") {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        } else if (press.empty()) box->close();
        else if (target) target->click();
        else box->done(0);
    });
    return LanguageMessageBox(ascii, text, caption, style);
}

class LanguageBox : public ::testing::Test {
protected:
    void SetUp() override { testsupport::QtApp(); }
    // Tests load other tables, so the library's base texts are put back after each one.
    void TearDown() override { belkor::LoadBaseLanguageTexts(); }
    // Copies the current texts from TextCancel to TextYes and changes only the code page entry, so
    // the buttons keep their wording.
    void UseCodePage(const std::string& codePage) {
        std::map<int, std::string> t;
        for (int id = belkor::TextCancel; id <= belkor::TextYes; ++id) t[id] = belkor::LanguageText(id);
        t[belkor::TextCodePage] = codePage;
        belkor::LoadLanguageTexts(t);
    }
};

} // namespace

TEST_F(LanguageBox, StyleChoosesButtonsIconAndResult) {
    using Buttons = std::set<std::string>;
    const struct {
        int style;
        QMessageBox::Icon icon;
        Buttons buttons;
        const char* press;
        int result;
    } cases[] = {
        {0x10, QMessageBox::Critical, {"&OK"}, "&OK", 1},
        {0x00, QMessageBox::NoIcon, {"&OK"}, "&OK", 1},
        {0x01, QMessageBox::NoIcon, {"&OK", "Abbrechen"}, "Abbrechen", 2},
        {0x24, QMessageBox::Information, {"Ja", "Nein"}, "Nein", 7},   // the question shows the information icon
        {0x03, QMessageBox::NoIcon, {"Ja", "Nein", "Abbrechen"}, "Ja", 6},
        {0x12, QMessageBox::Critical, {"&OK", "Abbruch", "Wiederholen", "Ignorieren"}, "Wiederholen", 4},
        {0x12, QMessageBox::Critical, {"&OK", "Abbruch", "Wiederholen", "Ignorieren"}, "Ignorieren", 5},
        {0x32, QMessageBox::Warning, {"&OK", "Abbruch", "Wiederholen", "Ignorieren"}, "Abbruch", 3},
        {0x45, QMessageBox::Information, {"&OK", "Wiederholen", "Abbrechen"}, "&OK", 1},
        {0x10034, QMessageBox::Warning, {"Ja", "Nein"}, "Ja", 6},   // higher bits are ignored
        // The question adds Yes and No to the buttons of bits 0..3, OK and Cancel included.
        {0x20, QMessageBox::Information, {"&OK", "Ja", "Nein"}, "&OK", 1},
        {0x20, QMessageBox::Information, {"&OK", "Ja", "Nein"}, "Ja", 6},
        {0x21, QMessageBox::Information, {"&OK", "Abbrechen", "Ja", "Nein"}, "Nein", 7},
        {0x21, QMessageBox::Information, {"&OK", "Abbrechen", "Ja", "Nein"}, "Abbrechen", 2},
        {0x23, QMessageBox::Information, {"Ja", "Nein", "Abbrechen"}, "Ja", 6},
        // Values 6 to 15 have no buttons; an icon other than the question adds OK.
        {0x06, QMessageBox::NoIcon, {}, "", 2},
        {0x0F, QMessageBox::NoIcon, {}, "Escape", 2},
        {0x26, QMessageBox::Information, {"Ja", "Nein"}, "Nein", 7},
        {0x17, QMessageBox::Critical, {"&OK"}, "&OK", 1},
        {0x49, QMessageBox::Information, {"&OK"}, "&OK", 1},
        {0x56, QMessageBox::NoIcon, {}, "", 2},
    };
    for (const auto& c : cases) {
        Seen seen;
        const int result = ShowAndPress("Message", "Text", "Titel", c.style, c.press, seen);
        ASSERT_TRUE(seen.shown) << std::hex << c.style;
        EXPECT_EQ(result, c.result) << std::hex << c.style << " " << c.press;
        EXPECT_EQ(seen.icon, c.icon) << std::hex << c.style;
        EXPECT_EQ(seen.buttons, c.buttons) << std::hex << c.style;
        EXPECT_EQ(seen.title, "Titel");
        EXPECT_EQ(seen.text, "Text");
        // With the base code page 1252 the character set is 1.
        EXPECT_EQ(seen.charset, 1);
    }
}

TEST_F(LanguageBox, CloseBoxGivesCancel) {
    // The close box gives 2 both with OK alone (0x10) and with OK and Cancel (0x31).
    for (int style : {0x10, 0x31}) {
        Seen seen;
        EXPECT_EQ(ShowAndPress("Message", "Text", "Titel", style, "", seen), 2) << style;
        EXPECT_TRUE(seen.shown);
    }
}

// The texts are decoded by the code page of the library's language (text 3005): the bytes
// CC E5 ED FE read "Меню" in Windows-1251 and "Μενώ" in Windows-1253.
TEST_F(LanguageBox, TextsAreDecodedByTheLanguagesCodePage) {
    const std::string menu = "\xCC\xE5\xED\xFE";
    // For 1251 and 1253 the title becomes the ascii argument and the caption moves in front of the
    // text, followed by "\n\n". The other pages keep the caption as the title, and a page that is
    // not a number counts as 1252 with character set 1.
    const struct {
        const char* codePage;
        int charset;
        const char* title;   // UTF-8
        const char* text;
    } cases[] = {
        {"1251", 204, "Message", "Меню\n\nМеню ok"},
        {"1253", 161, "Message", "Μενώ\n\nΜενώ ok"},
        {"1254", 162, "Ìåíş", "Ìåíş ok"},
        {"1250", 238, "Ěĺíţ", "Ěĺíţ ok"},
        {"1252", 1, "Ìåíþ", "Ìåíþ ok"},
        {"abc", 1, "Ìåíþ", "Ìåíþ ok"},
        {"", 1, "Ìåíþ", "Ìåíþ ok"},
    };
    for (const auto& c : cases) {
        UseCodePage(c.codePage);
        std::map<int, std::string> t;
        // Copies up to TextCodePage so the page just set survives, and puts the test bytes in as
        // the OK text.
        for (int id = belkor::TextCancel; id <= belkor::TextCodePage; ++id) t[id] = belkor::LanguageText(id);
        t[belkor::TextOk] = menu;
        belkor::LoadLanguageTexts(t);
        Seen seen;
        // Style 0x30 gives one OK button. Closing the box gives 2.
        EXPECT_EQ(ShowAndPress("Message", menu + " ok", menu, 0x30, "", seen), 2);
        EXPECT_EQ(seen.shownTitle, QString::fromUtf8(c.title)) << c.codePage;
        EXPECT_EQ(seen.shownText, QString::fromUtf8(c.text)) << c.codePage;
        ASSERT_EQ(seen.shownButtons.size(), 1u);
        // The OK button decodes by the same page, so it equals the first four characters of the
        // expected text.
        EXPECT_EQ(seen.shownButtons[0], QString::fromUtf8(c.text).left(4)) << c.codePage;   // text 3002
        EXPECT_EQ(seen.charset, c.charset) << c.codePage;
    }
    EXPECT_EQ(belkor::LanguageCodePage(), 1252);   // "" is no number
}

TEST_F(LanguageBox, ButtonsCarryTheLibrarysLanguageTexts) {
    // The table has only Yes, No and the code page, and buttons take whatever the loaded table
    // holds.
    belkor::LoadLanguageTexts({{belkor::TextYes, "Yes"}, {belkor::TextNo, "No"}, {belkor::TextCodePage, "1252"}});
    Seen seen;
    EXPECT_EQ(ShowAndPress("Message", "Text", "Titel", 0x04, "No", seen), 7);
    EXPECT_EQ(seen.buttons, (std::set<std::string>{"Yes", "No"}));
    belkor::LoadBaseLanguageTexts();
    EXPECT_EQ(belkor::LanguageText(belkor::TextOk), "&OK");
    EXPECT_EQ(belkor::LanguageText(belkor::TextCodePage), "1252");
    // An id outside the table gives "".
    EXPECT_EQ(belkor::LanguageText(2999), "");
}

// The language module of the library for the program's chosen language: the library file
// with the language's extension in place of its own, beside it.
class LibraryLanguage : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        // Finds the library file from the address of one of its functions, and builds the module
        // path with the extension ZZT beside it.
        library = dialogs::LibraryFileOf(reinterpret_cast<const void*>(&belkor::LanguageText));
        module = anvira::TextTable::LanguageModuleFile(library, "ZZT");
    }
    void TearDown() override {
        // The module sits beside the library, so it is removed to keep later tests from finding a
        // language for the library.
        std::filesystem::remove(module);
        Sandbox::TearDown();
    }
    // Stores the choice in the same place the dialog writes, keyed by the program file. The key is
    // opened with creation allowed.
    void Choose(const std::string& extension) {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(belkor::kLocalesKey, true));
        reg.WriteString(platform::ProgramFile(), extension);
    }
    std::string library, module;
};

TEST_F(LibraryLanguage, TextsComeFromTheModuleOfTheChosenLanguage) {
    ASSERT_FALSE(library.empty());
    EXPECT_TRUE(library.ends_with("/libBelkor.so")) << library;
    std::map<int, std::string> table;
    // With neither a module nor a choice, reading fails.
    EXPECT_FALSE(dialogs::ReadLibraryLanguage(reinterpret_cast<const void*>(&belkor::LanguageText), table));
    // The lines end in CR LF, which the reader must accept.
    testsupport::WriteFile(module, "[Texts]\r\n3000=Cancel\r\n3004=Yes\r\n3005=1251\r\n");
    Choose("ZZT");
    ASSERT_TRUE(dialogs::ReadLibraryLanguage(reinterpret_cast<const void*>(&belkor::LanguageText), table));
    EXPECT_EQ(table[3000], "Cancel");
    EXPECT_EQ(table[3005], "1251");
    belkor::LoadLanguageTexts(table);
    EXPECT_EQ(belkor::LanguageText(belkor::TextYes), "Yes");
    // An id missing from the module gives "" and does not fall back to the base text.
    EXPECT_EQ(belkor::LanguageText(belkor::TextNo), "");   // not in the module
    EXPECT_EQ(belkor::LanguageCodePage(), 1251);
    belkor::LoadBaseLanguageTexts();
    // An extension that would lead out of the library's folder is no language.
    Choose("../ZZT");
    EXPECT_FALSE(dialogs::ReadLibraryLanguage(reinterpret_cast<const void*>(&belkor::LanguageText), table));
}
