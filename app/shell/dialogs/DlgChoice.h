#pragma once
// Two small choice dialogs: where missing device data come from (TFormLoadDeviceData) and
// which way a download goes (TFormDownload). Neither touches the project.
#include <cstdint>
#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

namespace anvira::dialogs {

class TFormLoadDeviceData : public QDialog {
    Q_OBJECT
public:
    explicit TFormLoadDeviceData(QWidget* owner);
    void BtnFromFileClick();
    void BtnFromDeviceClick();
    void reject() override { done(2); }

    bool FromFile = true;
    QLabel* LabelDlgText;
    QPushButton* BtnFromFile;
    QPushButton* BtnFromDevice;
    QPushButton* BtnCancel;
};

class TFormDownload : public QDialog {
    Q_OBJECT
public:
    enum : int32_t { None = 0, Ethernet = 10, Usb = 20, Cancelled = 30 };

    TFormDownload(QWidget* owner, const std::string& description);
    void ButtonIpClick();
    void ButtonUSBClick();
    void ButtonCancelClick();

    int32_t Choice = None;
    QLabel* LabelDescr;
    QPushButton* ButtonIp;
    QPushButton* ButtonUSB;
    QPushButton* ButtonCancel;
};

// Asks where the device data come from: 1 and fromFile (true: from a file, false: from the
// device), or 2 when the user cancelled.
int RunLoadDeviceDataDialog(QWidget* owner, bool& fromFile);
// Asks the download way: 10 Ethernet, 20 USB, 30 or 0 (close box) no download.
int32_t RunDownloadDialog(QWidget* owner, const std::string& description);

} // namespace anvira::dialogs
