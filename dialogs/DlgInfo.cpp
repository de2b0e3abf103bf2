// The about boxes.
#include "dialogs/DlgInfo.h"

#include <QFrame>
#include <QPixmap>
#include <QPushButton>

#include <cctype>
#include <climits>

#include "dialogs/DialogText.h"
#include "dialogs/DlgDllInfo.h"
#include "dialogs/FileInfo.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"

namespace belkor {
namespace {

using platform::qt::FromCp1252;

// One decimal number as a scan of "%d" reads it (blanks, a sign, digits); false when there
// is none or it does not fit an int.
bool ScanInt(const std::string& s, size_t& at, long long& value) {
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    bool negative = false;
    // A sign is read before the digits and sets negative only when it is '-'.
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
    const size_t digits = at;
    long long v = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        v = v * 10 + (s[at++] - '0');
        // Reading stops once the value passes INT_MAX + 1, so the long long cannot overflow.
        // INT_MAX + 1 is allowed so that "-2147483648" can be read.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    // A sign or blanks with no digit after them are not a number.
    if (at == digits) return false;
    value = negative ? -v : v;
    // "2147483648" is refused and "-2147483648" is accepted. On failure, at has still moved, but
    // every caller gives up at once.
    return value >= INT_MIN && value <= INT_MAX;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->move(left, top);
    // Plain text, so '&' and '<' in the given texts show as they are.
    l->setTextFormat(Qt::PlainText);
    return l;
}

void SetLabel(QLabel* label, const std::string& text) {
    label->setText(UiText(label, text));
    // Only the position was set; the size follows the text.
    label->adjustSize();
}

QLabel* MakeNameLabel(QWidget* parent, const char* name) {
    auto* l = MakeLabel(parent, name, 128, 20);
    l->resize(257, 69);
    // The name label keeps its 257 x 69 box and wraps within it.
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(16);
    l->setFont(f);
    return l;
}

void MakePicture(QWidget* parent, QFrame*& panel, TClickImage*& image, const std::string& file) {
    panel = new QFrame(parent);
    panel->setObjectName("PanelImage");
    panel->setGeometry(8, 12, 106, 206);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The image is always created, so the double-click connection in TFDlgInfoEx always has an
    // object. It is hidden when there is no usable picture.
    image = new TClickImage(panel);
    image->setObjectName("Image1");
    image->setGeometry(panel->contentsRect());
    image->setScaledContents(true);
    QPixmap picture;
    // An empty name, a missing file or a file that does not load hides the picture but keeps its
    // frame.
    if (file.empty() || !platform::FileExists(file) || !picture.load(platform::qt::FromPath(file))) {
        image->hide();
    } else {
        image->setPixmap(picture);
    }
}

void SetUpForm(QDialog* dlg, int charset) {
    dlg->setFixedSize(386, 229);
    // UiText in the labels reads this property, so it must be set before any text is set.
    dlg->setProperty("fontCharset", charset);
}

} // namespace

std::string ShortenVersion(const std::string& version, int parts) {
    // Zero parts, negative parts and more than 4 parts all give an empty string.
    if (version.empty() || parts <= 0 || parts > 4) return {};
    // The added zeros fill in missing parts: "5.2" with 3 parts gives "5.2.0".
    const std::string s = version + ".0.0.0";
    long long numbers[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= s.size() || s[at] != '.') return {};
            ++at;
        }
        if (!ScanInt(s, at, numbers[i])) return {};
    }
    std::string out;
    // The numbers are joined with points again, in decimal.
    for (int i = 0; i < parts; ++i) out += (i ? "." : "") + std::to_string(numbers[i]);
    return out;
}

TFDlgInfo::TFDlgInfo(QWidget* owner, int charset, const RecDlgInfo& rec) : QDialog(owner) {
    setObjectName("FDlgInfo");
    SetUpForm(this, charset);
    LabelName = MakeNameLabel(this, "LabelName");
    LabelTitleVersion = MakeLabel(this, "LabelTitleVersion", 148, 92);
    LabelVersion = MakeLabel(this, "LabelVersion", 164, 112);
    LabelTitleCopyright = MakeLabel(this, "LabelTitleCopyright", 148, 136);
    LabelCopyright = MakeLabel(this, "LabelCopyright", 164, 156);
    BitBtn1 = new QPushButton("&OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(216, 184, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });

    const TFileInfo info("");
    setWindowTitle(UiText(this, rec.Caption));
    // The name label keeps its wrapped box, so SetLabel is not used for it.
    LabelName->setText(FromCp1252(info.Get(TFileInfo::FileDescription)));
    SetLabel(LabelTitleVersion, rec.VersionTitle);
    SetLabel(LabelVersion, info.Get(TFileInfo::FileVersion));
    SetLabel(LabelTitleCopyright, rec.CopyrightTitle);
    SetLabel(LabelCopyright, info.Get(TFileInfo::LegalCopyright));
    MakePicture(this, PanelImage, Image1, rec.PictureFile);
}

TFDlgInfoEx::TFDlgInfoEx(QWidget* owner, int charset, const RecDlgInfoEx& rec) : QDialog(owner), rec_(rec) {
    setObjectName("FDlgInfoEx");
    SetUpForm(this, charset);
    LblName = MakeNameLabel(this, "LblName");
    LblTitleVersion = MakeLabel(this, "LblTitleVersion", 148, 92);
    LblTitleCopyright = MakeLabel(this, "LblTitleCopyright", 148, 112);
    LblExtension = MakeLabel(this, "LblExtension", 148, 140);
    LblExtension->resize(237, 45);
    LblExtension->setWordWrap(true);
    LblExtension->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BtnOk = new QPushButton(this);
    BtnOk->setObjectName("BtnOk");
    BtnOk->setGeometry(204, 196, 75, 25);
    BtnOk->setDefault(true);
    BtnInfo = new QPushButton(this);
    BtnInfo->setObjectName("BtnInfo");
    BtnInfo->setGeometry(296, 196, 75, 25);
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(BtnInfo, &QPushButton::clicked, this, &TFDlgInfoEx::BtnInfoClick);

    const TFileInfo info("");
    const std::string version = rec.VersionFromFile ? info.Get(TFileInfo::FileVersion) : rec.Version;
    const std::string copyright = rec.VersionFromFile ? info.Get(TFileInfo::LegalCopyright) : rec.Copyright;
    const std::string shortened = ShortenVersion(version, rec.VersionParts);
    setWindowTitle(UiText(this, rec.Caption));
    BtnOk->setText(UiText(this, rec.OkText));
    BtnInfo->setText(UiText(this, rec.InfoText));
    LblName->setText(rec.NameFromFile ? FromCp1252(info.Get(TFileInfo::FileDescription)) : UiText(this, rec.Name));
    SetLabel(LblTitleVersion, rec.VersionTitle + " " + shortened + rec.VersionSuffix);
    SetLabel(LblTitleCopyright, rec.CopyrightTitle + " " + copyright);
    LblExtension->setText(UiText(this, rec.ExtensionText));
    // A hidden Info button still leaves a double click on a shown picture to open the list.
    BtnInfo->setVisible(rec.ShowInfoButton);
    MakePicture(this, PanelImage, Image1, rec.PictureFile);
    connect(Image1, &TClickImage::doubleClicked, this, &TFDlgInfoEx::Image1DblClick);
}

void TFDlgInfoEx::BtnInfoClick() {
    // Freed with this box, as the list is owned by it.
    auto* list = new TFDlgDllInfo(this, property("fontCharset").toInt(), rec_);
    list->exec();
}

void TFDlgInfoEx::Image1DblClick() { BtnInfoClick(); }

bool StartDlgInfo(RecDlgInfo rec, int charset) {
    TFDlgInfo dlg(platform::qt::DialogOwner(), charset, rec);
    // The result is true only for OK. Closing the box gives false.
    return dlg.exec() == 1;
}

bool StartDlgInfoEx(QWidget* owner, RecDlgInfoEx rec, int charset) {
    TFDlgInfoEx dlg(owner, charset, rec);
    return dlg.exec() == 1;
}

} // namespace belkor
