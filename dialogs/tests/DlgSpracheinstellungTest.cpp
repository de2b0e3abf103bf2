// The language dialog: list order and preselection, the registry value that the text table
// reads at the next start, the notices and the modal results.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/include/TextTable.h"
#include "dialogs/DlgSpracheinstellung.h"
#include "dialogs/VersionRecord.h"
#include "dialogs/tests/QtTestApp.h"
#include "platform/MessageBox.h"
#include "platform/profile/tests/ProfileSandbox.h"

using belkor::RecDlgDprache;
using belkor::TDlgSpracheinstellung;

namespace {

RecDlgDprache GermanRecord() {
    RecDlgDprache r;
    r.Caption = "Spracheinstellung \xE4ndern";
    r.OkText = "&OK";
    r.CancelText = "Abbre&chen";
    r.LabelText = "Bitte w\xE4hlen Sie eine Sprache:";
    r.Languages = {{"ENU", "English"}, {"DEU", "Deutsch"}, {"FRA", "Fran\xE7" "ais"}};
    r.RestartText = "Die \xC4nderungen werden erst nach einem Neustart des Programms wirksam.";
    r.ChangedCaption = "Sprache ge\xE4ndert.";
    r.FailureText = "Die Sprachumschaltung ist fehlgeschlagen.";
    r.FailureCaption = "Fehler";
    r.WriteFailureText = "Wert konnte nicht in die Registry eingetragen werden.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Zugriffsrechte.";
    r.OpenFailureText = "Die Registry konnte nicht ge\xF6" "ffnet werden.";
    return r;
}

class LanguageDialog : public profile_testing::Sandbox {
protected:
    platform::RecordingMessageBox boxes;
};

} // namespace

TEST_F(LanguageDialog, ListsNamesInExtensionOrderAndSelectsByOneBasedIndex) {
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    ASSERT_EQ(dlg.ComboBox->count(), 3);
    EXPECT_EQ(dlg.ComboBox->itemText(0), "Deutsch");
    EXPECT_EQ(dlg.ComboBox->itemText(1), "English");
    EXPECT_EQ(dlg.ComboBox->itemText(2), QString::fromUtf8("Français"));
    EXPECT_EQ(dlg.Extensions(), (std::vector<std::string>{"DEU", "ENU", "FRA"}));
    EXPECT_EQ(dlg.ComboBox->currentIndex(), 0);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Spracheinstellung ändern"));
    EXPECT_EQ(dlg.BtnOk->text(), "&OK");
    EXPECT_EQ(dlg.BtnCancel->text(), "Abbre&chen");
    EXPECT_EQ(dlg.LabelText->text(), QString::fromUtf8("Bitte wählen Sie eine Sprache:"));
    EXPECT_EQ(dlg.ProgramPath(), belkor::ProgramFilePath());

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
    EXPECT_EQ(TextTable::ChosenLanguage(belkor::ProgramFilePath()), "ENU");
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, GermanRecord().RestartText);
    EXPECT_EQ(boxes.calls[0].caption, GermanRecord().ChangedCaption);
    EXPECT_EQ(boxes.calls[0].style, 0x30u);

    // A later choice replaces the value.
    TDlgSpracheinstellung again(nullptr, 1, GermanRecord());
    again.ComboBox->setCurrentIndex(2);
    again.BtnOk->click();
    EXPECT_EQ(TextTable::ChosenLanguage(belkor::ProgramFilePath()), "FRA");
}

TEST_F(LanguageDialog, OkWithoutSelectionReportsTheWriteFailure) {
    RecDlgDprache r = GermanRecord();
    r.Index = 0;
    TDlgSpracheinstellung dlg(nullptr, 1, r);
    dlg.BtnOk->click();
    EXPECT_EQ(dlg.result(), 2);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, r.FailureText + ":\n" + r.WriteFailureText);
    EXPECT_EQ(boxes.calls[0].caption, "Fehler");
    EXPECT_EQ(boxes.calls[0].style, 0x30u);
    EXPECT_EQ(TextTable::ChosenLanguage(belkor::ProgramFilePath()), "");
}

TEST_F(LanguageDialog, UnwritableStoreReportsTheWriteFailure) {
    WriteFile(root + "/blocker", "x");
    Set("ANVIRA_REGISTRY_FILE", root + "/blocker/registry.reg");
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    dlg.BtnOk->click();
    EXPECT_EQ(dlg.result(), 2);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, GermanRecord().FailureText + ":\n" + GermanRecord().WriteFailureText);
}

TEST_F(LanguageDialog, CancelAndCloseBoxWriteNothingAndShowNothing) {
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    dlg.BtnCancel->click();
    EXPECT_EQ(dlg.result(), 2);
    TDlgSpracheinstellung closed(nullptr, 1, GermanRecord());
    closed.reject();
    EXPECT_EQ(closed.result(), 2);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_FALSE(Exists(root + "/registry.reg"));
}

TEST_F(LanguageDialog, ExportRunsModallyAndReportsTheResult) {
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TDlgSpracheinstellung*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->BtnOk->click();
    });
    EXPECT_TRUE(belkor::StartDlgSpracheinstellung(GermanRecord()));
    EXPECT_EQ(TextTable::ChosenLanguage(belkor::ProgramFilePath()), "DEU");
}

TEST_F(LanguageDialog, LooksLikeItsReference) {
    TDlgSpracheinstellung dlg(nullptr, 1, GermanRecord());
    qt_testing::ExpectLooksLike(&dlg, "language_dialog");
}
