// The about box.
#include "app/shell/dialogs/DlgAbout.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/shell/Configurationdata.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "platform/qt/QtSupport.h"
#include "dialogs/FileInfo.h"

namespace anvira::dialogs {

using platform::qt::FromCp1252;
namespace {

// Every centred label of the panel uses the same 265-pixel-wide row starting at x 8; only the top
// differs.
QLabel* CentredLabel(QWidget* parent, const char* name, int top) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignHCenter);
    l->setGeometry(8, top, 265, 20);
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget* owner, const TConfigData& settings) : QDialog(owner), settings_(settings) {
    setObjectName("AboutBox");
    // The size is fixed because the children below are placed with setGeometry and no layout, so a
    // resize would not move them.
    setFixedSize(294, 209);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 281, 161);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    ProductName = CentredLabel(Panel1, "ProductName", 16);
    QFont bold = font;
    bold.setPixelSize(13);
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = CentredLabel(Panel1, "Version", 48);
    Copyright = CentredLabel(Panel1, "Copyright", 80);
    Comments = new QLabel(Panel1);
    Comments->setObjectName("Comments");
    Comments->setGeometry(8, 104, 267, 53);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    // done(1) ends exec() with 1; RunAboutBox does not look at the result.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });

    // The TFileInfo is built from an empty name, and only its FileVersion entry is read.
    const belkor::TFileInfo info("");
    // The charset is kept as a property on the dialog and the OK button only; the labels get none.
    const int charset = UiCharset();
    ApplyCharset(this, charset);
    ApplyCharset(OKButton, charset);
    setWindowTitle(T(141));
    ProductName->setText(FromCp1252(settings_.GetTitle()));
    Version->setText(FromCp1252(info.Get(belkor::TFileInfo::FileVersion)));
    Copyright->setText(FromCp1252(settings_.GetCopyright()));
    Comments->setText(FromCp1252(settings_.GetPatchText()));
}

void RunAboutBox(QWidget* owner, const TConfigData& settings) {
    // The dialog holds settings by reference, so settings must outlive this modal run.
    TAboutBox box(owner, settings);
    box.exec();
}

} // namespace anvira::dialogs
