/*
 * Builds a fixed-layout dialog of edits and check boxes for the network module's ports, Telnet
 * switch, MAC and network settings, and moves an XPort_SETUP_All record between them and the
 * protocol. Read sends a setup request and shows a wait cursor until the protocol's
 * OnXPortSetupAll hands the answer to ReceiveSetupAll, which fills the controls through Show.
 * Write converts every field through Build and Number, then transmits the record; a refused field
 * or a failing send ends in Refuse, which shows a box and focuses the field if there is one. While
 * the dialog is visible, a 100 ms timer polls the remote connection and closes the dialog when the
 * connection is lost. waitCursor_ makes sure the override cursor is set once and restored once, by
 * the answer or by the destructor.
 */
#include "tcplink/FormXPortSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "tcplink/XPortProtocol.h"

namespace lumard {

// Global form pointer; the destructor clears it only when it still points at the dialog being
// destroyed.
TFormXPortSetup* FormXPortSetup = nullptr;

namespace {

const char* const kCaption = "XPort: Setup";

// A field whose text failed: the message and the edit to focus.
struct EField : platform::Exception {
    // Carries the offending edit so Refuse can focus it and select its text.
    EField(const std::string& text, QLineEdit* e) : Exception(text), edit(e) {}
    QLineEdit* edit;
};

// Every edit is 21 pixels high at the given position; the parent widget owns it.
QLineEdit* Edit(QWidget* parent, const char* name, int left, int top, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(left, top, width, 21);
    return e;
}

QLabel* Label(QWidget* parent, const char* text, int left, int top) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    // Moved down 3 pixels so the label's text lines up with an edit placed at the same top.
    l->move(left, top + 3);
    return l;
}

// Text of an edit converted as an unsigned number of the given base, checked against max.
unsigned Number(QLineEdit* e, const std::string& field, int base, unsigned max) {
    // Surrounding blanks are ignored, so " 80 " is read as 80.
    const QString text = e->text().trimmed();
    bool ok = false;
    const uint value = text.toUInt(&ok, base);
    // toUInt alone would also accept a leading '+' or a 0x prefix; digitsOnly refuses both and
    // refuses empty text. With base 16 and max 0xFF, "1f" gives 31, while "0x1F", "" and "100"
    // (256) are all refused.
    const bool digitsOnly = !text.isEmpty() && !text.startsWith('+') && !text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    if (!ok || !digitsOnly || value > max) {
        char range[64];
        // The allowed range is written in the field's own base, as two hex digits for a MAC part.
        if (base == 16)
            std::snprintf(range, sizeof range, "00 bis %02X (hexadezimal)", max);
        else
            std::snprintf(range, sizeof range, "0 bis %u", max);
        // The edit goes with the exception so the caller can put the cursor back into the field
        // that failed.
        throw EField(platform::Utf8ToCp1252("Ungültiger Wert \"" + text.toStdString() + "\" bei " + field +
                                            ": erlaubt ist " + range + "."),
                     e);
    }
    return value;
}

} // namespace

// The caller must keep the protocol alive for the whole life of the dialog, because the destructor
// writes to it.
TFormXPortSetup::TFormXPortSetup(QWidget* owner, TXPortProtocol* protocol) : QDialog(owner), Protocol(protocol) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setFixedSize(376, 278);

    auto* ports = new QGroupBox(QStringLiteral("Ports"), this);
    ports->setGeometry(8, 8, 145, 97);
    Label(ports, "Remote", 8, 24);
    Label(ports, "Config", 8, 48);
    Label(ports, "Firmware", 8, 72);
    EditPortRemote = Edit(ports, "EditPortRemote", 80, 24, 49);
    EditPortConfig = Edit(ports, "EditPortConfig", 80, 48, 49);
    EditPortFirmware = Edit(ports, "EditPortFirmware", 80, 72, 49);

    auto* telnet = new QGroupBox(QStringLiteral("Telnet"), this);
    telnet->setGeometry(160, 8, 209, 41);
    CheckBoxTelnetEnabled = new QCheckBox(QStringLiteral("Telnet enabled"), telnet);
    CheckBoxTelnetEnabled->setObjectName("CheckBoxTelnetEnabled");
    CheckBoxTelnetEnabled->move(8, 16);

    auto* mac = new QGroupBox(QStringLiteral("MAC"), this);
    mac->setGeometry(160, 56, 209, 49);
    // Six MAC edits, 32 pixels apart, each limited to two characters, which is one hex byte.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "EditMac" + std::to_string(i);
        EditMac[i] = Edit(mac, name.c_str(), 8 + 32 * i, 20, 25);
        EditMac[i]->setMaxLength(2);
    }

    auto* network = new QGroupBox(QStringLiteral("Network"), this);
    network->setGeometry(8, 112, 217, 161);
    CheckBoxDHCPenabled = new QCheckBox(QStringLiteral("DHCP enabled"), network);
    CheckBoxDHCPenabled->setObjectName("CheckBoxDHCPenabled");
    CheckBoxDHCPenabled->move(8, 16);
    Label(network, "DHCP Name", 8, 40);
    EditDHCPname = Edit(network, "EditDHCPname", 80, 40, 121);
    EditDHCPname->setMaxLength(16);
    // Each row ties a label to one of the four-element member arrays, so the loop below fills
    // EditAddr, EditNetmask, EditGateway and EditDNS.
    struct Row {
        const char* label;
        const char* name;
        QLineEdit** edits;
        int top;
    } rows[] = {{"IP", "EditAddr", EditAddr, 64},
                {"Netmask", "EditNetmask", EditNetmask, 88},
                {"Gateway", "EditGateway", EditGateway, 112},
                {"DNS", "EditDNS", EditDNS, 136}};
    for (const Row& r : rows) {
        Label(network, r.label, 8, r.top);
        for (int i = 0; i < 4; ++i) {
            const std::string name = r.name + std::to_string(i);
            r.edits[i] = Edit(network, name.c_str(), 80 + 32 * i, r.top, 25);
        }
    }

    // Without auto-default, a focused button does not become the dialog's default button, so
    // Return in an edit does not press it.
    auto button = [this](const char* text, const char* name, int top) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(name);
        b->setGeometry(296, top, 75, 25);
        b->setAutoDefault(false);
        return b;
    };
    ButtonRead = button("&Read", "ButtonRead", 112);
    ButtonWrite = button("&Write", "ButtonWrite", 144);
    ButtonClear = button("Clear", "ButtonClear", 216);
    ButtonEnde = button("&Ende", "ButtonEnde", 248);
    connect(ButtonRead, &QPushButton::clicked, this, [this] { ButtonReadClick(); });
    connect(ButtonWrite, &QPushButton::clicked, this, [this] { ButtonWriteClick(); });
    connect(ButtonClear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(ButtonEnde, &QPushButton::clicked, this, [this] { close(); });

    // The watch runs while the dialog is shown.
    TimerCheckConnection = new QTimer(this);
    // The timer is stopped at every tick and restarted only while the dialog is visible (see
    // TimerCheckConnectionTimer).
    TimerCheckConnection->setInterval(100);
    connect(TimerCheckConnection, &QTimer::timeout, this, [this] { TimerCheckConnectionTimer(); });

    // Assigning the callback replaces any handler bound before, so the most recently built dialog
    // receives the answers; the destructor clears it again.
    Protocol->OnXPortSetupAll = [this](const XPort_SETUP_All& r) { ReceiveSetupAll(r); };
    // The dialog starts with every field empty, not with the contents of SetupAll.
    Clear();
}

TFormXPortSetup::~TFormXPortSetup() {
    Protocol->OnXPortSetupAll = nullptr;
    // A Read whose answer never arrived still holds the override cursor, so it is released here.
    if (waitCursor_)
        QApplication::restoreOverrideCursor();
    if (FormXPortSetup == this)
        FormXPortSetup = nullptr;
}

void TFormXPortSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Polling starts only once the dialog is on screen and stops before it hides.
    TimerCheckConnection->start();
}

void TFormXPortSetup::hideEvent(QHideEvent* event) {
    TimerCheckConnection->stop();
    QDialog::hideEvent(event);
}

// Keeps its own copy of the answer in SetupAll and shows it; an answer ends a pending wait cursor.
void TFormXPortSetup::ReceiveSetupAll(XPort_SETUP_All record) {
    SetupAll = record;
    Show(&SetupAll);
    if (waitCursor_) {
        waitCursor_ = false;
        QApplication::restoreOverrideCursor();
    }
}

void TFormXPortSetup::Show(const XPort_SETUP_All* r) {
    const XPort_SETUP_Network& net = r->Network;
    EditPortRemote->setText(QString::number(r->Ports.PortRemote));
    EditPortConfig->setText(QString::number(r->Ports.PortConfig));
    EditPortFirmware->setText(QString::number(r->Ports.PortFirmware));
    for (int i = 0; i < 6; ++i)
        EditMac[i]->setText(QStringLiteral("%1").arg(r->Mac.Mac[i], 2, 16, QLatin1Char('0')).toUpper());
    for (int i = 0; i < 4; ++i) {
        EditAddr[i]->setText(QString::number(net.IpAddress[i]));
        EditNetmask[i]->setText(QString::number(net.Netmask[i]));
        EditGateway[i]->setText(QString::number(net.Gateway[i]));
        EditDNS[i]->setText(QString::number(net.DnsServer[i]));
    }
    // The fixed-size name field is read with FixedTextGet and converted from CP1252 for display;
    // Build does the reverse conversion.
    EditDHCPname->setText(QString::fromStdString(platform::Cp1252ToUtf8(FixedTextGet(net.DhcpName))));
    CheckBoxDHCPenabled->setChecked(net.DhcpEnabled != 0);
    CheckBoxTelnetEnabled->setChecked(r->Telnet.TelnetEnabled != 0);
}

void TFormXPortSetup::Build(XPort_SETUP_All* record) {
    // Every field is converted first: a refused field leaves the record as it was.
    XPort_SETUP_All r;
    // The casts cannot truncate, because Number has already checked each value against the field's
    // maximum.
    r.Ports.PortRemote = uint16_t(Number(EditPortRemote, "Remote", 10, 0xFFFF));
    r.Ports.PortConfig = uint16_t(Number(EditPortConfig, "Config", 10, 0xFFFF));
    r.Ports.PortFirmware = uint16_t(Number(EditPortFirmware, "Firmware", 10, 0xFFFF));
    for (int i = 0; i < 6; ++i)
        r.Mac.Mac[i] = uint8_t(Number(EditMac[i], "MAC", 16, 0xFF));
    XPort_SETUP_Network& net = r.Network;
    for (int i = 0; i < 4; ++i) {
        net.IpAddress[i] = uint8_t(Number(EditAddr[i], "IP", 10, 255));
        net.Netmask[i] = uint8_t(Number(EditNetmask[i], "Netmask", 10, 255));
        net.Gateway[i] = uint8_t(Number(EditGateway[i], "Gateway", 10, 255));
        net.DnsServer[i] = uint8_t(Number(EditDNS[i], "DNS", 10, 255));
    }
    const std::string name = platform::Utf8ToCp1252(EditDHCPname->text().toStdString());
    // The length is counted in CP1252 bytes, after conversion, against the record's fixed name
    // size.
    if (name.size() > XPort_SETUP_Network::DhcpNameSize)
        throw EField(platform::Utf8ToCp1252("Der DHCP-Name ist länger als 16 Zeichen."), EditDHCPname);
    FixedTextSet(net.DhcpName, name);
    net.DhcpEnabled = CheckBoxDHCPenabled->isChecked() ? 1 : 0;
    r.Telnet.TelnetEnabled = CheckBoxTelnetEnabled->isChecked() ? 1 : 0;
    *record = r;
}

// findChildren searches recursively, so it also reaches the edits inside the group boxes,
// including every MAC and address part.
void TFormXPortSetup::Clear() {
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->clear();
    CheckBoxDHCPenabled->setChecked(false);
    CheckBoxTelnetEnabled->setChecked(false);
}

// field is null for errors that come from the protocol rather than from a single edit.
void TFormXPortSetup::Refuse(const std::string& text, QLineEdit* field) {
    platform::ShowMessageBox(text, kCaption, platform::MB_ICONERROR);
    if (field) {
        field->setFocus();
        field->selectAll();
    }
}

// If SETUP_Request throws, no wait cursor is set; pressing Read again while one is pending does
// not stack another override cursor.
void TFormXPortSetup::ButtonReadClick() {
    try {
        Protocol->SETUP_Request();
        if (!waitCursor_) {
            waitCursor_ = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    } catch (const platform::Exception& e) {
        Refuse(e.Message(), nullptr);
    }
}

// Conversion errors point at their edit and stop before anything is sent; send errors are shown
// without a field.
void TFormXPortSetup::ButtonWriteClick() {
    XPort_SETUP_All record;
    try {
        Build(&record);
    } catch (const EField& e) {
        Refuse(e.Message(), e.edit);
        return;
    }
    try {
        Protocol->SETUPAll_Transmit(&record);
    } catch (const platform::Exception& e) {
        Refuse(e.Message(), nullptr);
    }
}

// The timer is stopped first so that no further ticks arrive while the modal message box runs its
// own event loop. An exception from the check counts as the connection still being there.
void TFormXPortSetup::TimerCheckConnectionTimer() {
    TimerCheckConnection->stop();
    bool lost = false;
    try {
        lost = !Protocol->CheckRemoteConnection();
    } catch (...) {
    }
    if (lost) {
        platform::ShowMessageBox("Remote-Verbindung zusammengebrochen!", kCaption, platform::MB_ICONERROR);
        close();
        return;  // hidden: the watch ends with the dialog
    }
    if (isVisible())
        TimerCheckConnection->start();
}

} // namespace lumard
