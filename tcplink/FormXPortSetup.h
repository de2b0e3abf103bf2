#pragma once
// Dialog that shows the network module's own setup record (XPort_SETUP_All) and builds such
// a record from its fields. It watches the remote connection and closes when it is gone.
#include <QDialog>

#include <string>

#include "tcplink/XPortRecords.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace lumard {

class TXPortProtocol;

class TFormXPortSetup : public QDialog {
    Q_OBJECT
public:
    // Binds the protocol's OnXPortSetupAll to ReceiveSetupAll and clears the fields.
    TFormXPortSetup(QWidget* owner, TXPortProtocol* protocol);
    // Unbinds OnXPortSetupAll.
    ~TFormXPortSetup() override;

    void ReceiveSetupAll(XPort_SETUP_All record);
    // Record to controls.
    void Show(const XPort_SETUP_All* record);
    // Controls to record. A field whose text is not a number or does not fit (an IP part of
    // 300) raises platform::Exception naming the field; the record is then left unchanged.
    void Build(XPort_SETUP_All* record);
    // All edits empty, both check boxes unchecked.
    void Clear();

    TXPortProtocol* Protocol;
    XPort_SETUP_All SetupAll;

    QLineEdit* EditPortRemote;
    QLineEdit* EditPortConfig;
    QLineEdit* EditPortFirmware;
    QCheckBox* CheckBoxTelnetEnabled;
    QLineEdit* EditMac[6];
    QCheckBox* CheckBoxDHCPenabled;
    QLineEdit* EditDHCPname;
    QLineEdit* EditAddr[4];
    QLineEdit* EditNetmask[4];
    QLineEdit* EditGateway[4];
    QLineEdit* EditDNS[4];
    QPushButton* ButtonRead;
    QPushButton* ButtonWrite;
    QPushButton* ButtonClear;
    QPushButton* ButtonEnde;
    QTimer* TimerCheckConnection;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void TimerCheckConnectionTimer();
    void ButtonReadClick();
    void ButtonWriteClick();
    void Refuse(const std::string& text, QLineEdit* field);

    bool waitCursor_ = false;
};

// The library's form pointer; nothing in the library sets it.
extern TFormXPortSetup* FormXPortSetup;

} // namespace lumard
