#pragma once
// TFormConnectionData: how the program reaches the device (name, description, address, the
// three ports, device password), where data-logger files go, and the touch delay. The dialog
// edits a working copy of these values; only an OK that finds every field valid assigns them
// to the project. The data-logger folder is a path: the file system's UTF-8 bytes.
#include <cstdint>
#include <functional>

#include <QDialog>
#include <QString>

#include "app/project/ProjectData.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace platform::qt {
class IpMaskEdit;
}

namespace anvira {
namespace dialogs {

class TExitLineEdit;
using platform::qt::IpMaskEdit;

// Folder chooser of the data-logger page: shows caption, starts at folder; true and the chosen
// folder when the user confirmed. Default: QFileDialog::getExistingDirectory.
using TFolderChooser = std::function<bool(QWidget* parent, const QString& caption, QString& folder)>;
// Installs a chooser; an empty function restores the default.
void SetFolderChooser(TFolderChooser chooser);

class TFormConnectionData : public QDialog {
    Q_OBJECT
public:
    TFormConnectionData(QWidget* owner, TProjectData* project, int32_t* remoteTouchWaitTime, bool showTiming);

    void FormShow();
    void BtnOkClick();
    void MaskEditIpExit();
    void BtnDataloggerpfadClick();
    void EditDataloggerPathExit();
    void BtnHelpClick();
    void PanelTabSheetCommonClick();
    void PanelTabSheetIPClick();
    void PanelTabSheetDataloggerClick();
    void PanelTabSheetTimingClick();
    void EnableAddressField(bool on);
    void reject() override { done(2); }

    TProjectData* Project;
    // The values this dialog edits, taken from the project when it was built.
    TProjectData WorkCopy;
    int32_t* RemoteTouchWaitTime;
    bool ShowTiming;

    QTabWidget* PageControl1;
    QWidget* TabSheetCommon;
    QWidget* TabSheetIP;
    QWidget* TabSheetDatalogger;
    QWidget* TabSheetTiming;
    QLabel* LabelDlgConnection;
    QGroupBox* GroupBoxNames;
    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelDescription;
    QLineEdit* EditDescription;
    QGroupBox* GroupBoxAddresses;
    QLabel* LabelIPAdress;
    IpMaskEdit* MaskEditIp;
    QGroupBox* GroupBoxPW;
    QLabel* LabelPW;
    QLineEdit* EditPW;
    QGroupBox* GroupBoxPorts;
    QLabel* LabelPortRemoteControl;
    QLineEdit* EditPortRemoteControl;
    QLabel* LabelPortConfiguration;
    QLineEdit* EditPortConfiguration;
    QLabel* LabelPortFWDownload;
    QLineEdit* EditPortFWDownload;
    QLabel* LabelFolderDatalogger;
    TExitLineEdit* EditDataloggerPath;
    QPushButton* BtnDataloggerpfad;
    QLabel* LabelPrefixDatalogger;
    QLineEdit* EditDataloggerPrefix;
    QLabel* LabelRemoteTouchWaitTime;
    QSpinBox* EditRemoteTouchWaitTime;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetTexts();
    bool shown_ = false;
};

// Runs the dialog modally; 1 after a successful OK (the touch delay is then written), else 2.
int RunConnectionDataDialog(QWidget* owner, TProjectData& project, int32_t& remoteTouchWaitTime, bool showTiming);

} // namespace dialogs
} // namespace anvira
