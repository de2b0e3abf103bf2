// The language dialog: list order and preselection, the registry value that the text table
// reads at the next start, the notices and the modal results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/include/TextTable.h"
#include "dialogs/DlgSpracheinstellung.h"
#include "platform/MessageBox.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

using belkor::RecDlgDprache;
using belkor::TDlgSpracheinstellung;

namespace {

// Builds the full record in the built-in language, and each test copies and changes it. Languages
// is a map, so its rows come out sorted by extension (DEU, ENU, FRA) whatever order is written.
// Index is left at its default, which the first test shows selects row 0.
RecDlgDprache GermanRecord() {
    RecDlgDprache r;
    r.Caption = "Spracheinstellung \xE4ndern";
    r.OkText = "&OK";
    r.CancelText = "Abbre&chen";
    r.LabelText = "Bitte w\xE4hlen Sie eine Sprache:";
    // The literal is split after \xE7 because a hex escape keeps taking hex digits, and "a" is
    // one, so "\xE7ais" would not end at E7.
    r.Languages = {{"ENU", "English"}, {"DEU", "Deutsch"}, {"FRA", "Fran\xE7" "ais"}};
    r.RestartText = "Die \xC4nderungen werden erst nach einem Neustart des Programms wirksam.";
    r.ChangedCaption = "Sprache ge\xE4ndert.";
    r.FailureText = "Die Sprachumschaltung ist fehlgeschlagen.";
    r.FailureCaption = "Fehler";
    // Split after each \xFC for the same reason: "b" is a hex digit and would run on into the
    // escape.
    r.WriteFailureText = "Wert konnte nicht in die Registry eingetragen werden.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Zugriffsrechte.";
    r.OpenFailureText = "Die Registry konnte nicht ge\xF6" "ffnet werden.";
    return r;
}

// The fixture creates the application before the sandbox, because widgets need it. TearDown
// reloads the base texts so that a language module loaded by one test does not carry into the
// next.
class LanguageDialog : public testsupport::Sandbox {
protected:
    void SetUp() override {
        testsupport::QtApp();
        Sandbox::SetUp();
    }
    void TearDown() override {
        anvira::TextTable::LoadBaseTexts();
        Sandbox::TearDown();
    }
    // Reads the stored choice keyed by the program file, as the text table does at start-up; it
    // gives "" when the built-in language was chosen.
    static std::string Chosen() { return anvira::TextTable::ChosenLanguage(platform::ProgramFile()); }
    // Collects every notice the dialog shows through the program's message box: text, caption and
    // style.
    platform::RecordingMessageBox boxes;
};

// A record whose caller offers no language of the built-in one's name.
RecDlgDprache ForeignLanguagesOnly(std::map<std::string, std::string> languages) {
    // Changes only the language list and keeps the texts and Index of GermanRecord; some cases
    // still pass DEU in the list.
    RecDlgDprache r = GermanRecord();
    r.Languages = std::move(languages);
    return r;
}

} // namespace

TEST_F(LanguageDialog, ListsNamesInExtensionOrderAndSelectsByOneBasedIndex) {
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    // Only three rows appear, with no extra built-in row, because DEU is already in the caller's
    // list.
    ASSERT_EQ(dlg.ComboBox->count(), 3);
    EXPECT_EQ(dlg.ComboBox->itemText(0), "Deutsch");
    EXPECT_EQ(dlg.ComboBox->itemText(1), "English");
    EXPECT_EQ(dlg.ComboBox->itemText(2), QString::fromUtf8("Français"));
    // Extensions runs parallel to the rows, giving the value OK stores for each row.
    EXPECT_EQ(dlg.Extensions(), (std::vector<std::string>{"DEU", "ENU", "FRA"}));
    EXPECT_EQ(dlg.ComboBox->currentIndex(), 0);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Spracheinstellung ändern"));
    EXPECT_EQ(dlg.BtnOk->text(), "&OK");
    EXPECT_EQ(dlg.BtnCancel->text(), "Abbre&chen");
    EXPECT_EQ(dlg.LabelText->text(), QString::fromUtf8("Bitte wählen Sie eine Sprache:"));
    // The dialog keys its stored value to the same program file that Chosen reads with.
    EXPECT_EQ(dlg.ProgramPath(), platform::ProgramFile());
    EXPECT_TRUE(dlg.BtnOk->isEnabled());

    // Index is one-based over the caller's languages: 3 selects FRA at row 2, while 0, 4 and -7
    // lie outside 1..3 and select nothing.
    for (auto [index, expected] : {std::pair{0, -1}, {3, 2}, {4, -1}, {-7, -1}}) {
        RecDlgDprache r = GermanRecord();
        r.Index = index;
        TDlgSpracheinstellung d(nullptr, 1, r);
        EXPECT_EQ(d.ComboBox->currentIndex(), expected) << index;
    }
}

TEST_F(LanguageDialog, OkWritesTheValueTheTextTableReadsAtTheNextStart) {
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    dlg.ComboBox->setCurrentIndex(1);
    dlg.BtnOk->click();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(Chosen(), "ENU");
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, GermanRecord().RestartText);
    EXPECT_EQ(boxes.calls[0].caption, GermanRecord().ChangedCaption);
    // 0x30 is the style that the export test shows as a box with the warning icon.
    EXPECT_EQ(boxes.calls[0].style, 0x30u);

    // A later choice replaces the value.
    TDlgSpracheinstellung again(nullptr, 1, GermanRecord());
    // The second dialog overwrites the stored value rather than adding another one.
    again.ComboBox->setCurrentIndex(2);
    again.BtnOk->click();
    EXPECT_EQ(Chosen(), "FRA");
}

TEST_F(LanguageDialog, WithoutSelectionOkIsDisabledAndWritesNothing) {
    RecDlgDprache r = GermanRecord();
    r.Index = 0;
    TDlgSpracheinstellung dlg(nullptr, 1, r);
    EXPECT_EQ(dlg.ComboBox->currentIndex(), -1);
    EXPECT_FALSE(dlg.BtnOk->isEnabled());
    // Calling the handler directly, past the disabled button, must still store nothing and show
    // nothing.
    dlg.BtnOkClick();   // as by a stray accelerator
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_FALSE(Exists(root + "/registry.reg"));
    // OK follows the selection: it is enabled as soon as a row is chosen.
    dlg.ComboBox->setCurrentIndex(1);
    EXPECT_TRUE(dlg.BtnOk->isEnabled());
}

TEST_F(LanguageDialog, TheBuiltInLanguageIsAlwaysOffered) {
    // The index counts the caller's languages (Anvira always gives 1): the built-in entry in
    // front of them does not shift it, and is selected only when the caller lists it.
    const struct {
        std::map<std::string, std::string> languages;
        int index;
        std::vector<std::string> names;
        // The expected selected row, or -1 when the index names none of the caller's languages.
        int selected;
    } cases[] = {
        {{}, 1, {"Deutsch"}, -1},                                             // no language module installed
        {{{"ENU", "English"}, {"FRA", "Fran\xE7" "ais"}}, 1, {"Deutsch", "English", "Fran\xE7" "ais"}, 1},
        {{{"ENU", "English"}, {"FRA", "Fran\xE7" "ais"}}, 2, {"Deutsch", "English", "Fran\xE7" "ais"}, 2},
        {{{"ENU", "English"}, {"FRA", "Fran\xE7" "ais"}}, 3, {"Deutsch", "English", "Fran\xE7" "ais"}, -1},
        {{{"ENU", "English"}, {"FRA", "Fran\xE7" "ais"}}, 0, {"Deutsch", "English", "Fran\xE7" "ais"}, -1},
        {{{"ENU", "English"}, {"FRA", "Fran\xE7" "ais"}}, INT32_MIN, {"Deutsch", "English", "Fran\xE7" "ais"}, -1},
        {{{"ENU", "English"}, {"FRA", "Fran\xE7" "ais"}}, INT32_MAX, {"Deutsch", "English", "Fran\xE7" "ais"}, -1},
        {{{"DEU", "Deutsch"}, {"ENU", "English"}}, 1, {"Deutsch", "English"}, 0},   // offered by the caller
        {{{"DEU", "Deutsch"}, {"ENU", "English"}}, 2, {"Deutsch", "English"}, 1},
    };
    // Trace of case two: Deutsch is put in front as row 0, and index 1 names ENU, the first caller
    // language, which sits at row 1. INT32_MIN and INT32_MAX test that the index arithmetic cannot
    // overflow into a valid row.
    for (const auto& c : cases) {
        RecDlgDprache r = ForeignLanguagesOnly(c.languages);
        r.Index = c.index;
        TDlgSpracheinstellung dlg(nullptr, 1, r);
        std::vector<std::string> names;
        // The rows are turned back into Windows-1252 bytes to compare them with the byte strings
        // of the cases.
        for (int i = 0; i < dlg.ComboBox->count(); ++i) names.push_back(platform::qt::ToCp1252(dlg.ComboBox->itemText(i)));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(dlg.ComboBox->currentIndex(), c.selected) << c.index << " " << c.names.size();
        EXPECT_EQ(dlg.BtnOk->isEnabled(), c.selected >= 0);
    }
}

// The caller's texts are in the code page of the character set it gives: Cyrillic with 204.
TEST_F(LanguageDialog, TextsAreDecodedByTheCodePageOfTheCharacterSet) {
    RecDlgDprache r = GermanRecord();
    r.Caption = "\xDF\xE7\xFB\xEA";   // "Язык" in Windows-1251
    r.Languages = {{"RUS", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9"}, {"ENU", "English"}};
    // Character set 204 decodes by the Cyrillic code page. The rows are Deutsch (built in),
    // English, then RUS, and the default index 1 names ENU at row 1.
    TDlgSpracheinstellung cyrillic(nullptr, 204, r);
    EXPECT_EQ(cyrillic.windowTitle(), QString::fromUtf8("Язык"));
    EXPECT_EQ(cyrillic.ComboBox->itemText(2), QString::fromUtf8("Русский"));
    EXPECT_EQ(cyrillic.ComboBox->currentIndex(), 1);
    // Under character set 1 the same caption bytes decode as Western letters.
    TDlgSpracheinstellung western(nullptr, 1, r);
    EXPECT_EQ(western.windowTitle(), QString::fromUtf8("ßçûê"));
}

TEST_F(LanguageDialog, ChoosingTheBuiltInLanguageMakesTheNextStartUseTheBuiltInTexts) {
    // An English module is installed and chosen: the next start would load it.
    const std::string module = anvira::TextTable::LanguageModuleFile(platform::ProgramFile(), "ENU");
    // Writes a module that gives text 237 an English wording, so the later check can tell which
    // table is loaded.
    WriteFile(module, "[Texts]\n237=Change language\n");
    {
        // Row 1 is ENU, because the built-in Deutsch takes row 0.
        TDlgSpracheinstellung dlg(nullptr, 1, ForeignLanguagesOnly({{"ENU", "English"}}));
        dlg.ComboBox->setCurrentIndex(1);
        dlg.BtnOk->click();
        ASSERT_EQ(Chosen(), "ENU");
        ASSERT_TRUE(anvira::TextTable::LoadChosenLanguage(platform::ProgramFile()));
        // The base texts are restored before the second dialog, so text 237 later shows which
        // table the next start would load.
        anvira::TextTable::LoadBaseTexts();
    }
    // Clears the first notice, so that only the second dialog's notice is counted.
    boxes.calls.clear();
    // Without any module offered the list still holds the built-in language, and OK works.
    TDlgSpracheinstellung dlg(nullptr, 1, ForeignLanguagesOnly({}));
    EXPECT_EQ(dlg.ComboBox->currentIndex(), -1);   // index 1 names no language of the caller
    dlg.ComboBox->setCurrentIndex(0);
    dlg.BtnOk->click();
    EXPECT_EQ(dlg.result(), 1);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, GermanRecord().RestartText);
    // Choosing the built-in row leaves Chosen empty, so no module file is looked for.
    EXPECT_EQ(Chosen(), "");
    // With nothing to load, text 237 keeps its built-in caption.
    EXPECT_FALSE(anvira::TextTable::LoadChosenLanguage(platform::ProgramFile()));
    EXPECT_EQ(anvira::TextTable::Text(237), "Spracheinstellung \xE4ndern");
}

TEST_F(LanguageDialog, UnwritableStoreReportsTheWriteFailure) {
    // The blocker is a plain file, so the store path below it cannot be created and writing fails.
    WriteFile(root + "/blocker", "x");
    Set("ANVIRA_REGISTRY_FILE", root + "/blocker/registry.reg");
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    dlg.BtnOk->click();
    // A failed write gives result 2, the same as Cancel. The notice joins the general failure text
    // and the write failure text with ":\n".
    EXPECT_EQ(dlg.result(), 2);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, GermanRecord().FailureText + ":\n" + GermanRecord().WriteFailureText);
}

TEST_F(LanguageDialog, CancelAndCloseBoxWriteNothingAndShowNothing) {
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    dlg.BtnCancel->click();
    EXPECT_EQ(dlg.result(), 2);
    TDlgSpracheinstellung closed(nullptr, 1, GermanRecord());
    // reject stands in for the close box. Both ways give 2, and neither stores a value nor shows a
    // notice.
    closed.reject();
    EXPECT_EQ(closed.result(), 2);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_FALSE(Exists(root + "/registry.reg"));
}

TEST_F(LanguageDialog, ExportRunsModallyAndShowsItsNoticesInTheLanguageBox) {
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The outer timer fires once the modal loop runs. It sets up the inner timer before clicking
    // OK, because the click blocks inside the notice's own modal loop, where only the inner timer
    // can close it.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TDlgSpracheinstellung*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        QTimer::singleShot(0, [&] {   // the notice, shown while OK is handled
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            title = platform::qt::ToCp1252(box->windowTitle());
            text = platform::qt::ToCp1252(box->text());
            icon = box->icon();
            box->buttons().front()->click();
        });
        dlg->BtnOk->click();
    });
    EXPECT_TRUE(belkor::StartDlgSpracheinstellung(GermanRecord()));
    // OK is clicked on the default row 0, which is DEU from the caller's list.
    EXPECT_EQ(Chosen(), "DEU");
    EXPECT_EQ(title, GermanRecord().ChangedCaption);
    EXPECT_EQ(text, GermanRecord().RestartText);
    EXPECT_EQ(icon, QMessageBox::Warning);
    // The modal path shows a QMessageBox directly, so the recording box stays empty.
    EXPECT_TRUE(boxes.calls.empty()) << "not the program's box";
}

TEST_F(LanguageDialog, LooksLikeItsReference) {
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    // Compares the dialog's look with the reference stored as language_dialog in the golden
    // folder.
    testsupport::ExpectLooksLike(&dlg, "language_dialog", testsupport::SourceFolder() + "/golden");
}
