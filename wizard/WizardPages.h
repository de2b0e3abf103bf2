#pragma once
// The three wizard pages. Each page is created when it is opened and destroyed when it
// ends; Next opens the following page on top of itself in the wizard window.
#include <QLineEdit>

#include "wizard/WizardPage.h"

class QLabel;

namespace platform::qt {
class IpMaskEdit;
}

namespace jorvel {

// Introduction.
class TFDlgWizNeu0 : public TWizardPage {
public:
    explicit TFDlgWizNeu0(TWizardWindow* window);

private:
    void BtnNextClick();
    QLabel* labelHint1_;
};

// A text field whose text is stored in Windows-1252. The edit composes what is typed (a letter
// and its combining mark are one character, also for the length limit). When its page stores
// it, a character the code page lacks is refused with a message and the field gets the focus
// back (nothing is stored then); leaving the field checks nothing.
struct TTextField {
    QLineEdit* edit = nullptr;
    int labelText = 0;   // the field's label, which names it in the message
};

// Device name and description.
class TFDlgWizNeu1 : public TWizardPage {
public:
    explicit TFDlgWizNeu1(TWizardWindow* window);

private:
    void BtnNextClick();
    void BtnBackClick();
    QLineEdit* editDevDescr_;
    QLineEdit* editDevName_;
    TTextField fields_[2];
};

// IP address, the three ports and the device password.
class TFDlgWizNeu3 : public TWizardPage {
public:
    explicit TFDlgWizNeu3(TWizardWindow* window);
    ~TFDlgWizNeu3() override;

    // Checks the address field and stores the address; true when it is valid.
    bool CheckIpAddress();
    // Stores the ports and the password; false (after the field's message) when a port edit
    // holds a number outside 0..65535 or the password a character outside Windows-1252.
    bool StoreValues();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Port {
        QLineEdit* edit;
        int messageText;
        uint16_t defaultValue;
    };
    void BtnNextClick();
    void BtnBackClick();
    // The port check on leaving the edit; false when it refused the text.
    bool PortExit(const Port& port);
    void StorePort(const Port& port, uint16_t value);
    void MaskEditIpClick();
    void MaskEditIpExit();
    void ShowPortError(const Port& port);
    void Refocus(QLineEdit* edit);

    Port ports_[3];
    platform::qt::IpMaskEdit* maskEditIp_;
    QLineEdit* editPW_;
    TTextField password_;
    bool refocusing_ = false;
    // Next or Back, when the mouse press (or double click) that moved the focus to it was
    // refused by the exit check of the port edit left: that press is dropped, so the click
    // makes no second box.
    QWidget* dropPress_ = nullptr;
};

} // namespace jorvel
