// The device-data source and download path dialogs: texts, answers, close box.
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/shell/dialogs/DlgChoice.h"
#include "app/shell/dialogs/tests/DialogTesting.h"

using anvira::dialogs::TFormDownload;
using anvira::dialogs::TFormLoadDeviceData;

namespace {
using ChoiceDialogs = dialog_testing::DialogTest;
}

// The device button gives result 1 and sets FromFile to false, and the file button sets it back to
// true. The close box gives 2 and leaves FromFile at its initial true.
TEST_F(ChoiceDialogs, LoadDeviceDataAnswersFileDeviceOrCancel) {
    TFormLoadDeviceData dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("fehlende Gerätedaten"));
    EXPECT_EQ(dlg.BtnFromFile->text(), "Aus &Datei laden");
    EXPECT_EQ(dlg.BtnFromDevice->text(), QString::fromUtf8("Aus &Gerät laden"));
    EXPECT_EQ(dlg.LabelDlgText->text(), QText(18));
    EXPECT_TRUE(dlg.FromFile);
    dlg.BtnFromDevice->click();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_FALSE(dlg.FromFile);
    dlg.BtnFromFile->click();
    EXPECT_TRUE(dlg.FromFile);

    // A fresh dialog, so the close case starts from the initial FromFile.
    TFormLoadDeviceData closed(nullptr);
    closed.show();
    closed.close();
    EXPECT_EQ(closed.result(), 2);
    EXPECT_TRUE(closed.FromFile);
}

// Each button ends RunDownloadDialog with its own Choice. The button is looked up by object name
// once the modal loop is running.
TEST_F(ChoiceDialogs, DownloadReportsTheWayThroughChoice) {
    const std::pair<const char*, int32_t> cases[] = {
        {"ButtonIp", TFormDownload::Ethernet}, {"ButtonUSB", TFormDownload::Usb},
        {"ButtonCancel", TFormDownload::Cancelled}};
    for (const auto& [name, choice] : cases) {
        // A structured binding cannot be captured by a lambda before C++20, so the name is first
        // copied into a plain pointer.
        const char* button = name;
        QTimer::singleShot(0, [button] {
            auto* dlg = qobject_cast<TFormDownload*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            dlg->findChild<QPushButton*>(button)->click();
        });
        EXPECT_EQ(anvira::dialogs::RunDownloadDialog(nullptr, "Firmware"), choice) << button;
    }
    // The description passed in becomes the label text unchanged.
    TFormDownload dlg(nullptr, "Achtung");
    EXPECT_EQ(dlg.windowTitle(), "Download");
    EXPECT_EQ(dlg.ButtonIp->text(), "Download \xC3\xBC" "ber Ethernet starten");
    EXPECT_EQ(dlg.ButtonUSB->text(), "Donwload \xC3\xBC" "ber USB starten");
    EXPECT_EQ(dlg.LabelDescr->text(), "Achtung");
    dlg.show();
    dlg.close();
    // The close box leaves Choice at None, which differs from the Cancelled that the cancel button
    // sets.
    EXPECT_EQ(dlg.Choice, TFormDownload::None);
}

TEST_F(ChoiceDialogs, LoadDeviceDataLooksLikeItsReference) {
    TFormLoadDeviceData dlg(nullptr);
    ExpectLooksLike(&dlg, "load_device_data");
}

TEST_F(ChoiceDialogs, DownloadLooksLikeItsReference) {
    TFormDownload dlg(nullptr, "Die Firmware des Ger\xE4tes wird ersetzt. Das Ger\xE4t darf w\xE4hrend des Downloads nicht ausgeschaltet werden.");
    ExpectLooksLike(&dlg, "download");
}

// A description of several lines makes the dialog taller instead of being cut off.
TEST_F(ChoiceDialogs, DownloadShowsALongDescriptionWhole) {
    // Four copies of a long sentence force the label onto several lines.
    const std::string line = "Das Ger\xE4t wird w\xE4hrend des Downloads neu gestartet und ist so lange nicht bedienbar. ";
    TFormDownload dlg(nullptr, line + line + line + line);
    dlg.show();
    // Lets the layout settle before any size is read.
    QApplication::processEvents();
    // The label is at least as tall as its wrapped text needs at its width. The dialog keeps its
    // width of 367, so it grows only in height.
    EXPECT_GE(dlg.LabelDescr->height(), dlg.LabelDescr->heightForWidth(dlg.LabelDescr->width()));
    EXPECT_EQ(dlg.width(), 367);
}
