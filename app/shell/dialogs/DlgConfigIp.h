#pragma once
// TFormConfigIp: the device's own network setup (DHCP, address, mask, gateway, DNS server, the
// three ports it listens on) with its name and description. The dialog edits a working copy
// of these values; only an OK that finds every field valid assigns them to the project, so
// Cancel leaves the project as it was when the dialog opened.
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>

#include "app/project/ProjectData.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace platform::qt {
class IpMaskEdit;
}

namespace anvira {
namespace dialogs {

using platform::qt::IpMaskEdit;

class TFormConfigIp : public QDialog {
    Q_OBJECT
public:
    TFormConfigIp(QWidget* owner, TProjectData* project);

    void FormShow();
    void RadioButtonDHCPClick();
    void EnableAddressFields(bool on);
    // Checks every field and stores what passed in the working copy; only when all passed
    // are the values assigned to the project and the dialog closes with 1.
    void BtnOkClick();
    void BtnHelpClick();
    void PanelTabSheetCommonClick();
    void PanelTabSheetIPClick();
    // The close box and Cancel end with 2.
    void reject() override { done(2); }

    TProjectData* Project;
    // The values this dialog edits, taken from the project when it was built.
    TProjectData WorkCopy;
    QTabWidget* PageControl1;
    QWidget* TabSheetCommon;
    QWidget* TabSheetIP;
    QGroupBox* GroupBoxNames;
    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelDescription;
    QLineEdit* EditDescription;
    QRadioButton* RadioButtonDHCPYes;
    QRadioButton* RadioButtonDHCPNo;
    QGroupBox* GroupBoxAdresses;
    QLabel* LabelIPAdress;
    IpMaskEdit* MaskEditIp;
    QLabel* LabelNetMask;
    IpMaskEdit* MaskEditNetmask;
    QLabel* LabelGateway;
    IpMaskEdit* MaskEditGateway;
    QLabel* LabelDNSServer;
    IpMaskEdit* MaskEditDNS;
    QGroupBox* GroupBoxPorts;
    QLabel* LabelPortRemoteControl;
    QLineEdit* EditPortRemoteControl;
    QLabel* LabelPortConfiguration;
    QLineEdit* EditPortConfiguration;
    QLabel* LabelPortFWDownload;
    QLineEdit* EditPortFWDownload;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetTexts();
    void AssignWorkCopy();
    bool shown_ = false;
};

// Runs the dialog modally on the project; 1 after a successful OK, else 2.
int RunConfigIpDialog(QWidget* owner, TProjectData& project);

// Reads a port edit for the checks on OK: the value 0..65535, or appends "\n" and the range
// text and gives nullopt.
std::optional<uint16_t> CheckedPort(const QLineEdit* edit, int rangeTextId, std::string& message);

} // namespace dialogs
} // namespace anvira
