#pragma once
// The port dialog of the manual configuration: the user picks the "COMn" of the download port.
//
// The list holds COM<Min> to COM<Max> of [Setup RS232 ComX] as the port map leads them (see
// platform/serial), then every USB serial bridge found under the sysfs root of TCp210xWrapper.
// A bridge the port map has no number for is offered under the first free number; that number
// is written to the port map only when the user confirms it, so Cancel changes nothing at all.
// On OK the number behind the prefix becomes the driver's port, ComX and Baud go to
// [Setup RS232 Default] and the port is opened.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace istren {

class IDyraSettings;
class TComDrv;
class TCp210xWrapper;

// One entry of the port list.
struct TPortChoice {
    uint16_t port = 0;    // the n of "COMn"
    std::string device;   // the device path it leads to
    bool mapped = true;   // false: a bridge whose number is written to the port map on OK
    std::string detail;   // what the entry is, for its tool tip (UTF-8)
};

// The port list: COMmin..COMmax (clamped to 1..255), then the bridges not yet among them.
std::vector<TPortChoice> PortChoices(uint16_t min, uint16_t max, const TCp210xWrapper& wrapper);

// The port number in a text of the list: the up to three characters behind the prefix "COM".
// nullopt when they are no decimal number of 1 to 255.
std::optional<uint16_t> PortNumberOfText(const std::string& text);

class TFormRs232Setup : public QDialog {
public:
    // Modal results of the buttons (the Escape key gives QDialog::Rejected).
    enum : int { mrOk = QDialog::Accepted, mrAbort = 3 };

    explicit TFormRs232Setup(QWidget* owner = nullptr);

    QGroupBox* GroupBoxSetup;
    QLabel* LabelComX;
    QLabel* LabelBaud;
    QComboBox* ComboBoxComX;
    QComboBox* ComboBoxBaud;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnAbbruch;

    void BitBtnOk_1Click();
    void BitBtnAbbruch_1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

// TDownloadRS232::SetupRS232: fills the dialog, shows it modally on the GUI thread and applies
// the choice. False only for the cancel button; every other way out is true. Without a widget
// application no dialog can be shown: the configured port stays and the result is true.
bool RunRs232Setup(QWidget* owner, IDyraSettings& settings, TComDrv& port, const TCp210xWrapper& wrapper);

} // namespace istren
