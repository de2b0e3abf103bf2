// The about box and the language action: settings texts, the program's version, the
// character set of the code page, the language record and its registry round trip.
#include <QFrame>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/shell/Configurationdata.h"
#include "app/shell/dialogs/DlgAbout.h"
#include "app/shell/dialogs/LanguageAction.h"
#include "app/shell/dialogs/tests/DialogTesting.h"
#include "dialogs/VersionRecord.h"
#include "platform/profile/ShellFolders.h"

#include <filesystem>

using anvira::dialogs::TAboutBox;

namespace {

// Places a link to the running program in the sandbox. After each test it reloads the base texts,
// because one test loads an altered text table.
class AboutAndLanguage : public dialog_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The program folder of the sandbox holds the program, as an installation does.
        const auto exe = std::filesystem::read_symlink("/proc/self/exe");
        // The link keeps the executable's own file name inside the sandbox's program folder.
        std::filesystem::create_symlink(exe, root + "/program/" + exe.filename().string());
    }
    void TearDown() override {
        // Without the reload, the code page set by the character-set test would stay in the shared
        // text table for later tests.
        anvira::TextTable::LoadBaseTexts();
        DialogTest::TearDown();
    }
    TConfigData settings;
};

} // namespace

TEST_F(AboutAndLanguage, AboutBoxShowsSettingsAndProgramVersion) {
    settings.SetTitle("Demo");
    settings.SetCopyright("X");
    settings.SetPatchText("P1");
    TAboutBox box(nullptr, settings);
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8("Über..."));
    EXPECT_EQ(box.ProductName->text(), "Demo");
    EXPECT_EQ(box.Version->text(), "1.0.0.0");
    EXPECT_EQ(box.Copyright->text(), "X");
    EXPECT_EQ(box.Comments->text(), "P1");
    EXPECT_EQ(box.OKButton->text(), "OK");
    EXPECT_EQ(box.property("fontCharset").toInt(), 1);
    box.OKButton->click();
    EXPECT_EQ(box.result(), 1);
}

TEST_F(AboutAndLanguage, CodePageOfTheTextTableGivesTheCharacterSet) {
    // Each code page gives the charset the box applies. "437" and the non-number "abc" both fall
    // back to 1.
    const std::pair<const char*, int> cases[] = {{"1251", 204}, {"437", 1}, {"abc", 1}, {"1250", 238}};
    for (auto [cp, charset] : cases) {
        std::map<int, std::string> table;
        // Every base text is copied, so only text 247, the code page, differs from the default
        // table.
        for (int id = 1; id <= anvira::TextTable::Count; ++id) table[id] = anvira::TextTable::BaseText(id);
        table[247] = cp;
        anvira::TextTable::LoadTexts(table);
        TAboutBox box(nullptr, settings);
        EXPECT_EQ(box.property("fontCharset").toInt(), charset) << cp;
        // The OK button carries the same property, so the charset reaches the child widgets too.
        EXPECT_EQ(box.OKButton->property("fontCharset").toInt(), charset) << cp;
    }
}

// Of four entries, "ENU" appears twice. The record keeps the first name, "English", and lists DAN,
// DEU, ENU in key order.
TEST_F(AboutAndLanguage, LanguageRecordOffersEachExtensionOnceInKeyOrder) {
    settings.SetLanguageCount(4);
    for (auto [name, ext] : {std::pair{"English", "ENU"}, {"Deutsch", "DEU"}, {"Englisch", "ENU"}, {"Dansk", "DAN"}}) {
        settings.AddLanguageName(name);
        settings.AddLanguageExt(ext);
    }
    const belkor::RecDlgDprache r = anvira::dialogs::LanguageRecord(settings);
    EXPECT_EQ(r.Caption, Text(237));
    EXPECT_EQ(r.OkText, "&OK");
    EXPECT_EQ(r.CancelText, "Abbre&chen");
    EXPECT_EQ(r.RestartText, Text(239));
    EXPECT_EQ(r.WriteFailureText, Text(243));
    EXPECT_EQ(r.OpenFailureText, Text(244));
    EXPECT_EQ(r.Index, 1);
    const std::map<std::string, std::string> expected{{"DAN", "Dansk"}, {"DEU", "Deutsch"}, {"ENU", "English"}};
    EXPECT_EQ(r.Languages, expected);

    // A language count of zero gives no languages at all.
    settings.SetLanguageCount(0);
    EXPECT_TRUE(anvira::dialogs::LanguageRecord(settings).Languages.empty());
    settings.SetLanguageCount(3);   // entries beyond the lists read "---" and appear once
    settings.ClearLanguageNames();
    settings.ClearLanguageExts();
    EXPECT_EQ(anvira::dialogs::LanguageRecord(settings).Languages,
              (std::map<std::string, std::string>{{"---", "---"}}));
}

TEST_F(AboutAndLanguage, LanguageActionWritesWhatTheTextTableReadsAtTheNextStart) {
    settings.SetLanguageCount(2);
    settings.AddLanguageName("Deutsch");
    settings.AddLanguageExt("DEU");
    settings.AddLanguageName("English");
    settings.AddLanguageExt("ENU");
    // The single shot fires once exec's event loop runs. In key order DEU, ENU, index 1 is ENU.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<belkor::TDlgSpracheinstellung*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->ComboBox->setCurrentIndex(1);
        dlg->BtnOk->click();
    });
    anvira::dialogs::RunLanguageAction(nullptr, settings);
    // The choice is read back through the text table for the sandboxed program file, the same way
    // it would be read at the next start.
    EXPECT_EQ(anvira::TextTable::ChosenLanguage(platform::ProgramFile()), "ENU");
    // Exactly one message appears: the restart notice with its caption.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(239));
    EXPECT_EQ(boxes.calls[0].caption, Text(240));
    EXPECT_EQ(boxes.calls[0].style, 0x30u);
}

TEST_F(AboutAndLanguage, AboutBoxLooksLikeItsReference) {
    settings.SetTitle("Anvira");
    settings.SetCopyright("Copyright (C) 2026 Torvin");
    settings.SetPatchText("Patch 1: Verbindungsdaten werden beim Speichern des Projekts mitgesichert und beim Laden wiederhergestellt.");
    TAboutBox box(nullptr, settings);
    ExpectLooksLike(&box, "about_box");
}
