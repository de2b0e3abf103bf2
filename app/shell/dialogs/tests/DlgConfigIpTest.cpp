// The device IP configuration dialog: fields from the record, exit check of the address edits,
// the checks on OK with every passing value stored, DHCP switch, Cancel, texts and picture.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/shell/dialogs/DlgConfigIp.h"
#include "app/shell/dialogs/tests/DialogTesting.h"

using anvira::dialogs::TFormConfigIp;

namespace {

// The project gets a fixed setup with DHCP off, and its modified flag is cleared. Any modified
// flag seen later therefore comes from the dialog.
class ConfigIpDialog : public dialog_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        project.SetDeviceName("Display");
        project.SetDescription("Flur");
        project.SetDHCPEnabled(false);
        project.SetDeviceIpAddressText("192.168.1.10");
        project.SetNetmaskText("255.255.255.0");
        project.SetGatewayText("192.168.1.1");
        project.SetDNSServerText("192.168.1.2");
        project.ClearModified();
        dlg = std::make_unique<TFormConfigIp>(nullptr, &project);
        dlg->show();
        dlg->activateWindow();
        // Waits for activation so that focus moves by Tab, which runs the exit checks, take place.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    std::unique_ptr<TFormConfigIp> dlg;
};

} // namespace

// The dialog opens on the IP tab. The three ports show the project's default values, since SetUp
// sets none.
TEST_F(ConfigIpDialog, ShowsTheDeviceSetupWithTheTexts) {
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Geräte IP- Konfiguration"));
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheetIP);
    EXPECT_EQ(dlg->PageControl1->tabText(0), "Allgemein");
    EXPECT_EQ(dlg->PageControl1->tabText(1), "IP");
    EXPECT_EQ(dlg->RadioButtonDHCPYes->text(), "IP-Adresse automatisch beziehen");
    EXPECT_EQ(dlg->RadioButtonDHCPNo->text(), "Folgende IP-Adresse verwenden:");
    EXPECT_EQ(dlg->BtnOk->text(), "&OK");
    EXPECT_EQ(dlg->BtnCancel->text(), "Abbre&chen");
    EXPECT_EQ(dlg->BtnHelp->text(), "&Hilfe");
    EXPECT_EQ(dlg->EditName->text(), "Display");
    EXPECT_EQ(dlg->EditDescription->text(), "Flur");
    EXPECT_TRUE(dlg->RadioButtonDHCPNo->isChecked());
    EXPECT_EQ(dlg->MaskEditIp->MaskedText(), "192.168.  1. 10");
    EXPECT_EQ(dlg->MaskEditNetmask->MaskedText(), "255.255.255.  0");
    EXPECT_EQ(dlg->EditPortRemoteControl->text(), "3261");
    EXPECT_EQ(dlg->EditPortConfiguration->text(), "3262");
    EXPECT_EQ(dlg->EditPortFWDownload->text(), "3263");
}

TEST_F(ConfigIpDialog, LeavingAnAddressNormalisesOrReports) {
    struct Case {
        const char* typed;
        const char* shown;    // after leaving
        const char* message;  // empty: none
    };
    // Twelve digits fill the mask part by part, and leading zeros are dropped on leaving ("001"
    // shows as "  1"). An empty field is reported too. "256..." keeps its digits as typed and is
    // reported, not normalised.
    const Case cases[] = {
        {"192168001010", "192.168.  1. 10", ""},
        {"", "   .   .   .   ", "Zeichenkette ... ergibt keine g\xFCltige IP."},
        {"256001001001", "256.001.001.001", "Zeichenkette 256.001.001.001 ergibt keine g\xFCltige IP."},
    };
    for (const Case& c : cases) {
        boxes.calls.clear();
        Type(dlg->MaskEditIp, c.typed);
        // Tab leaves the field and so runs its exit check.
        QTest::keyClick(dlg->MaskEditIp, Qt::Key_Tab);
        EXPECT_EQ(dlg->MaskEditIp->MaskedText(), c.shown) << c.typed;
        if (*c.message) {
            ASSERT_EQ(boxes.calls.size(), 1u) << c.typed;
            EXPECT_EQ(boxes.calls[0].text, c.message);
            EXPECT_EQ(boxes.calls[0].caption, "Daten einlesen");
            EXPECT_EQ(boxes.calls[0].style, 0x30u);
        } else {
            EXPECT_TRUE(boxes.calls.empty()) << c.typed;
        }
    }
    EXPECT_FALSE(project.GetModified());   // leaving a field writes nothing
}

// One OK with two failures, the gateway "300" and the remote-control port 70000. Both lines appear
// in one box after the header, while description, name, DHCP and the ports 0 and 65535 pass.
TEST_F(ConfigIpDialog, OkCollectsEveryFailureAndStoresWhatPassedInTheWorkingCopy) {
    Type(dlg->EditDescription, "Keller");
    Type(dlg->EditName, "Neu");
    Type(dlg->MaskEditGateway, "300");
    Type(dlg->EditPortRemoteControl, "70000");
    Type(dlg->EditPortConfiguration, "0");
    Type(dlg->EditPortFWDownload, "65535");
    dlg->RadioButtonDHCPYes->click();
    boxes.calls.clear();   // the gateway's exit check has already complained
    dlg->BtnOk->click();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(boxes.calls.size(), 1u);
    std::string gatewayError;
    {
        // The expected gateway line uses the error text the project itself produces for the same
        // masked text.
        anvira::TProjectData probe;
        probe.SetGatewayText(dlg->MaskEditGateway->MaskedText());
        gatewayError = probe.GetErrorText();
    }
    EXPECT_EQ(boxes.calls[0].text, Text(27) + "\n" + Text(31) + " " + gatewayError + "\n" + Text(54));
    EXPECT_EQ(boxes.calls[0].caption, "Fehler bei Dateneingabe");
    EXPECT_EQ(boxes.calls[0].style, 0u);
    // What passed is kept in the dialog's working copy ...
    const anvira::TProjectData& w = dlg->WorkCopy;
    EXPECT_EQ(w.GetDescription(), "Keller");
    EXPECT_EQ(w.GetDeviceName(), "Neu");
    EXPECT_TRUE(w.GetDHCPEnabled());
    // The remote-control port stays at 3261 because 70000 was refused.
    EXPECT_EQ(w.GetDevicePortRemoteControl(), 3261);
    EXPECT_EQ(w.GetDevicePortConfiguration(), 0);
    EXPECT_EQ(w.GetDevicePortFWDownload(), 65535);
    // ... and the project is not touched before an OK that passes.
    EXPECT_EQ(project.GetDeviceName(), "Display");
    EXPECT_FALSE(project.GetDHCPEnabled());
    EXPECT_FALSE(project.GetModified());

    dlg->RadioButtonDHCPNo->click();   // the address edits take input again
    Type(dlg->MaskEditGateway, "192168001254");
    Type(dlg->EditPortRemoteControl, "4000");
    dlg->BtnOk->click();
    // On the passing OK every value in the working copy reaches the project, including those
    // accepted by the failed OK, and the project is marked modified.
    EXPECT_EQ(dlg->result(), 1);
    std::string gw;
    project.GetGatewayText(gw);
    EXPECT_EQ(gw, "192.168.1.254");
    EXPECT_EQ(project.GetDevicePortRemoteControl(), 4000);
    EXPECT_EQ(project.GetDescription(), "Keller");
    EXPECT_EQ(project.GetDeviceName(), "Neu");
    EXPECT_EQ(project.GetDevicePortConfiguration(), 0);
    EXPECT_TRUE(project.GetModified());
}

// A failed OK followed by Cancel discards the working copy holding "Umbenannt", 4711 and DHCP on.
TEST_F(ConfigIpDialog, CancelAfterAFailedOkLeavesTheProjectAsItWas) {
    Type(dlg->EditName, "Umbenannt");
    // Only three parts, so it is refused as an address.
    Type(dlg->MaskEditDNS, "1.2.3");
    Type(dlg->EditPortConfiguration, "4711");
    dlg->RadioButtonDHCPYes->click();
    dlg->BtnOkClick();
    EXPECT_TRUE(dlg->isVisible());
    dlg->BtnCancel->click();
    EXPECT_EQ(dlg->result(), 2);
    EXPECT_EQ(project.GetDeviceName(), "Display");
    EXPECT_EQ(project.GetDevicePortConfiguration(), 3262);
    EXPECT_FALSE(project.GetDHCPEnabled());
    std::string dns;
    project.GetDNSServerText(dns);
    EXPECT_EQ(dns, "192.168.1.2");
    EXPECT_FALSE(project.GetModified());
}

// The refused text stays in the edit, so each OK checks it again and reports the line with
// Text(29). The project's DNS stays 192.168.1.2.
TEST_F(ConfigIpDialog, AnAddressRefusedOnceIsRefusedByTheNextOkToo) {
    Type(dlg->MaskEditDNS, "1.2.3");
    for (int ok = 0; ok < 2; ++ok) {
        boxes.calls.clear();
        dlg->BtnOkClick();
        EXPECT_TRUE(dlg->isVisible()) << ok;
        ASSERT_EQ(boxes.calls.size(), 1u) << ok;
        EXPECT_NE(boxes.calls[0].text.find(Text(29)), std::string::npos) << boxes.calls[0].text;
    }
    std::string dns;
    project.GetDNSServerText(dns);
    EXPECT_EQ(dns, "192.168.1.2");
    EXPECT_FALSE(project.GetModified());
}

// An OK that changes no value leaves the modified flag clear and the address as it was.
TEST_F(ConfigIpDialog, OkWithoutAnyChangeLeavesTheProjectUnmodified) {
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_FALSE(project.GetModified());
    std::string ip;
    project.GetDeviceIpAddressText(ip);
    EXPECT_EQ(ip, "192.168.1.10");
}

TEST_F(ConfigIpDialog, AddressesTypedAsUsersTypeThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.50", "192.168.  1. 50"}, {"10.1.1.12", " 10.  1.  1. 12"}, {"1.2.3.4", "  1.  2.  3.  4"}};
    for (auto [typed, shown] : cases) {
        boxes.calls.clear();
        // Over the selected shown address, as after a double click into the field.
        dlg->MaskEditIp->setFocus();
        dlg->MaskEditIp->selectAll();
        QTest::keyClicks(dlg->MaskEditIp, typed);
        QTest::keyClick(dlg->MaskEditIp, Qt::Key_Tab);
        EXPECT_EQ(dlg->MaskEditIp->MaskedText(), shown) << typed;
        // Into the emptied field, the caret at its start.
        dlg->MaskEditNetmask->setFocus();
        dlg->MaskEditNetmask->SetAddressText("");
        dlg->MaskEditNetmask->setCursorPosition(0);
        QTest::keyClicks(dlg->MaskEditNetmask, typed);
        QTest::keyClick(dlg->MaskEditNetmask, Qt::Key_Tab);
        EXPECT_EQ(dlg->MaskEditNetmask->MaskedText(), shown) << typed;
        EXPECT_TRUE(boxes.calls.empty()) << typed;
    }
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    std::string ip, mask;
    project.GetDeviceIpAddressText(ip);
    project.GetNetmaskText(mask);
    EXPECT_EQ(ip, "1.2.3.4");
    EXPECT_EQ(mask, "1.2.3.4");
}

TEST_F(ConfigIpDialog, PortsThatAreNoNumbersAreReported) {
    // Empty, non-numeric, above 65535 and negative texts in the FW download port all give the same
    // single line after the header.
    for (const char* bad : {"", "12a", "65536", "-1"}) {
        boxes.calls.clear();
        Type(dlg->EditPortFWDownload, bad);
        dlg->BtnOkClick();
        ASSERT_EQ(boxes.calls.size(), 1u) << bad;
        EXPECT_EQ(boxes.calls[0].text, Text(27) + "\n" + Text(45)) << bad;
    }
}

// DHCP yes disables the address labels and edits, and DHCP no enables them again.
TEST_F(ConfigIpDialog, DhcpDisablesTheAddressFields) {
    dlg->RadioButtonDHCPYes->click();
    for (QWidget* w : std::initializer_list<QWidget*>{dlg->LabelIPAdress, dlg->MaskEditIp, dlg->LabelNetMask,
                                                      dlg->MaskEditNetmask, dlg->MaskEditGateway, dlg->MaskEditDNS})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    dlg->RadioButtonDHCPNo->click();
    EXPECT_TRUE(dlg->MaskEditDNS->isEnabled());
}

TEST_F(ConfigIpDialog, NameEditTakesNoMoreThanTheRecordKeeps) {
    // Twenty letters are typed and fifteen are kept, because the edit stops input at the record's
    // width.
    Type(dlg->EditName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(dlg->EditName->text(), "ABCDEFGHIJKLMNO");
}

TEST_F(ConfigIpDialog, CancelLeavesTheProjectUntouched) {
    Type(dlg->EditName, "Anders");
    Type(dlg->MaskEditIp, "010001001001");
    // Changing the tab keeps the typed name. Cancel afterwards leaves the project's name and
    // modified flag as they were.
    dlg->PanelTabSheetCommonClick();
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheetCommon);
    EXPECT_EQ(dlg->EditName->text(), "Anders");   // tab change keeps the value
    dlg->BtnCancel->click();
    EXPECT_EQ(dlg->result(), 2);
    EXPECT_EQ(project.GetDeviceName(), "Display");
    EXPECT_FALSE(project.GetModified());
}

TEST_F(ConfigIpDialog, LooksLikeItsReference) {
    ExpectLooksLike(dlg.get(), "config_ip");
}
