#pragma once
// TFormConfigIp: the device's own network setup (DHCP, address, mask, gateway, DNS server, the
// three ports it listens on) with its name and description, edited straight in the project.
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace anvira {
class TProjectData;
namespace dialogs {

class TIpMaskEdit;

class TFormConfigIp : public QDialog {
    Q_OBJECT
public:
    TFormConfigIp(QWidget* owner, TProjectData* project);

    void FormShow();
    void RadioButtonDHCPClick();
    void EnableAddressFields(bool on);
    // Checks every field, stores what passed; closes with 1 only when all passed.
    void BtnOkClick();
    void BtnHelpClick();
    void PanelTabSheetCommonClick();
    void PanelTabSheetIPClick();
    // The close box and Cancel end with 2.
    void reject() override { done(2); }

    TProjectData* Project;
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
    TIpMaskEdit* MaskEditIp;
    QLabel* LabelNetMask;
    TIpMaskEdit* MaskEditNetmask;
    QLabel* LabelGateway;
    TIpMaskEdit* MaskEditGateway;
    QLabel* LabelDNSServer;
    TIpMaskEdit* MaskEditDNS;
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
    bool shown_ = false;
};

// Runs the dialog modally on the project; 1 after a successful OK, else 2.
int RunConfigIpDialog(QWidget* owner, TProjectData& project);

// Reads a port edit for the checks on OK: the value 0..65535, or appends "\n" and the range
// text and gives nullopt.
std::optional<uint16_t> CheckedPort(const QLineEdit* edit, int rangeTextId, std::string& message);

} // namespace dialogs
} // namespace anvira
