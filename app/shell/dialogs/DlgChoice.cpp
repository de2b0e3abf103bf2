// The device-data source and download path dialogs.
#include "app/shell/dialogs/DlgChoice.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/shell/dialogs/DialogSupport.h"
#include "platform/qt/QtSupport.h"

namespace anvira::dialogs {

using platform::qt::FromCp1252;

TFormLoadDeviceData::TFormLoadDeviceData(QWidget* owner) : QDialog(owner) {
    setObjectName("FormLoadDeviceData");
    setFixedSize(350, 121);
    // This charset from text 246 is set first and replaced at the end by UiCharset once the texts
    // are in, so only the later value stays on the property.
    ApplyCharset(this, TextNumber(246, 1));
    auto* icon = new QLabel;
    // The current style's standard question icon, drawn at 32 x 32.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    LabelDlgText = new QLabel;
    LabelDlgText->setObjectName("LabelDlgText");
    BtnFromFile = new QPushButton;
    BtnFromFile->setObjectName("BtnFromFile");
    BtnFromDevice = new QPushButton;
    BtnFromDevice->setObjectName("BtnFromDevice");
    BtnCancel = new QPushButton;
    BtnCancel->setObjectName("BtnCancel");
    auto* text = new QHBoxLayout;
    text->addWidget(icon, 0, Qt::AlignTop);
    text->addWidget(LabelDlgText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnFromFile);
    buttons->addWidget(BtnFromDevice);
    buttons->addWidget(BtnCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(text);
    top->addLayout(buttons);

    setWindowTitle(T(19));
    LabelDlgText->setText(T(18));
    BtnFromFile->setText(T(5));
    BtnFromDevice->setText(T(4));
    // Texts 5, 4 and 2 caption the file, device and cancel buttons; text 19 is the title and text
    // 18 the question.
    BtnCancel->setText(T(2));
    ApplyCharset(this, UiCharset());

    connect(BtnFromFile, &QPushButton::clicked, this, &TFormLoadDeviceData::BtnFromFileClick);
    connect(BtnFromDevice, &QPushButton::clicked, this, &TFormLoadDeviceData::BtnFromDeviceClick);
    // Cancel goes through reject, which this class overrides to done(2). So the Cancel button,
    // Escape and the close box all end the dialog with 2.
    connect(BtnCancel, &QPushButton::clicked, this, &TFormLoadDeviceData::reject);
}

void TFormLoadDeviceData::BtnFromFileClick() {
    // FromFile is set before done so that the caller can read it once exec returns.
    FromFile = true;
    done(1);
}

void TFormLoadDeviceData::BtnFromDeviceClick() {
    FromFile = false;
    done(1);
}

TFormDownload::TFormDownload(QWidget* owner, const std::string& description) : QDialog(owner) {
    setObjectName("FormDownload");
    ApplyCharset(this, UiCharset());
    auto* panel = new QFrame;
    panel->setObjectName("Panel1");
    panel->setMinimumHeight(78);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    // The description arrives as Windows-1252 and wraps inside the white panel.
    LabelDescr = new QLabel(FromCp1252(description));
    LabelDescr->setObjectName("LabelDescr");
    LabelDescr->setWordWrap(true);
    QFont f = LabelDescr->font();
    f.setPixelSize(12);
    LabelDescr->setFont(f);
    (new QVBoxLayout(panel))->addWidget(LabelDescr);
    auto* bevel = new QFrame;
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    ButtonIp = new QPushButton(T(214));
    ButtonIp->setObjectName("ButtonIp");
    // Both way buttons get the same large fixed size and are centred by the layout below.
    ButtonIp->setFixedSize(257, 61);
    ButtonUSB = new QPushButton(T(213));
    ButtonUSB->setObjectName("ButtonUSB");
    ButtonUSB->setFixedSize(257, 61);
    ButtonCancel = new QPushButton(T(2));
    ButtonCancel->setObjectName("ButtonCancel");
    auto* top = new QVBoxLayout(this);
    // With no top and side margins the white panel reaches the dialog's edges; only the bottom
    // keeps 8 pixels.
    top->setContentsMargins(0, 0, 0, 8);
    top->addWidget(panel);
    top->addWidget(bevel);
    top->addSpacing(8);
    top->addWidget(ButtonIp, 0, Qt::AlignHCenter);
    top->addWidget(ButtonUSB, 0, Qt::AlignHCenter);
    top->addStretch();
    auto* cancel = new QHBoxLayout;
    cancel->addStretch();
    cancel->addWidget(ButtonCancel);
    cancel->addSpacing(8);
    top->addLayout(cancel);
    setWindowTitle(T(217));
    // 367 x 305, taller when the description needs more lines than the panel's 78 pixels hold.
    setFixedSize(367, std::max(305, top->totalHeightForWidth(367)));

    connect(ButtonIp, &QPushButton::clicked, this, &TFormDownload::ButtonIpClick);
    connect(ButtonUSB, &QPushButton::clicked, this, &TFormDownload::ButtonUSBClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormDownload::ButtonCancelClick);
}

void TFormDownload::ButtonIpClick() {
    Choice = Ethernet;
    // close() ends exec with 0, and the choice travels in Choice. The close box and Escape also
    // end with 0 but leave Choice at None.
    close();
}

void TFormDownload::ButtonUSBClick() {
    Choice = Usb;
    close();
}

void TFormDownload::ButtonCancelClick() {
    Choice = Cancelled;
    close();
}

int RunLoadDeviceDataDialog(QWidget* owner, bool& fromFile) {
    TFormLoadDeviceData dlg(owner);
    // Any exec result other than 1 becomes 2. FromFile is read even on cancel, when it still holds
    // its default true.
    const int result = dlg.exec() == 1 ? 1 : 2;
    fromFile = dlg.FromFile;
    return result;
}

int32_t RunDownloadDialog(QWidget* owner, const std::string& description) {
    TFormDownload dlg(owner, description);
    dlg.exec();
    // The return value of exec is ignored and only Choice counts: 10, 20, 30, or 0 when the dialog
    // was closed without a button.
    return dlg.Choice;
}

} // namespace anvira::dialogs
