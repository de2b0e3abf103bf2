// The language dialog.
#include "dialogs/DlgSpracheinstellung.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/include/MyRegistry.h"
#include "dialogs/VersionRecord.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/profile/Registry.h"

namespace belkor {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

} // namespace

TDlgSpracheinstellung::TDlgSpracheinstellung(QWidget* owner, int32_t charset, const RecDlgDprache& rec)
    : QDialog(owner), texts_(rec), charset_(charset) {
    setObjectName("DlgSpracheinstellung");
    setFixedSize(274, 119);
    // Qt has no font character sets; the value is kept for the texts' code page.
    setProperty("fontCharset", charset);

    LabelText = new QLabel(this);
    LabelText->setObjectName("LabelText");
    LabelText->move(16, 16);
    ComboBox = new QComboBox(this);
    ComboBox->setObjectName("ComboBox");
    ComboBox->setGeometry(16, 40, 145, 21);
    BtnOk = new QPushButton(this);
    BtnOk->setObjectName("BtnOk");
    BtnOk->setGeometry(176, 40, 93, 25);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName("BtnCancel");
    BtnCancel->setGeometry(176, 80, 93, 25);
    setTabOrder(ComboBox, BtnOk);
    setTabOrder(BtnOk, BtnCancel);

    setWindowTitle(Q(rec.Caption));
    BtnOk->setText(Q(rec.OkText));
    BtnCancel->setText(Q(rec.CancelText));
    LabelText->setText(Q(rec.LabelText));
    LabelText->adjustSize();

    programPath_ = ProgramFilePath();

    for (const auto& [ext, name] : rec.Languages) {
        ComboBox->addItem(Q(name));
        extensions_.push_back(ext);
    }
    initialIndex_ = rec.Index - 1;
    ComboBox->setCurrentIndex(initialIndex_ >= 0 && initialIndex_ < ComboBox->count() ? initialIndex_ : -1);

    connect(BtnOk, &QPushButton::clicked, this, &TDlgSpracheinstellung::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

int TDlgSpracheinstellung::WriteLanguage() {
    const int sel = ComboBox->currentIndex();
    if (sel < 0 || sel >= static_cast<int>(extensions_.size())) return WriteFailed;
    const std::string& extension = extensions_[static_cast<size_t>(sel)];
    try {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        if (!reg.KeyExists(kLocalesKey)) reg.OpenKey(kLocalesKey, true);
    } catch (const platform::Exception& e) {
        platform::ShowMessageBox(texts_.FailureText + ":\n" + e.Message(), texts_.FailureCaption, platform::MB_ICONWARNING);
        return WriteKeyError;
    } catch (...) {
        platform::ShowMessageBox(texts_.FailureText, texts_.FailureCaption, platform::MB_ICONWARNING);
        return WriteKeyError;
    }
    TMyRegistryCl reg;
    return reg.WriteRegString(platform::HKEY_CURRENT_USER, kLocalesKey, programPath_, extension) ? WriteOk
                                                                                                : WriteFailed;
}

void TDlgSpracheinstellung::BtnOkClick() {
    switch (WriteLanguage()) {
    case WriteOk:
        platform::ShowMessageBox(texts_.RestartText, texts_.ChangedCaption, platform::MB_ICONWARNING);
        done(1);
        break;
    case WriteFailed:
        platform::ShowMessageBox(texts_.FailureText + ":\n" + texts_.WriteFailureText, texts_.FailureCaption,
                                 platform::MB_ICONWARNING);
        done(2);
        break;
    default:
        done(2);
        break;
    }
}

bool StartDlgSpracheinstellung(RecDlgDprache rec) {
    try {
        TDlgSpracheinstellung dlg(nullptr, rec.Charset, rec);
        return dlg.exec() == 1;
    } catch (...) {
        return false;
    }
}

} // namespace belkor
