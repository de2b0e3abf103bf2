// The language dialog.
#include "dialogs/DlgSpracheinstellung.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "dialogs/DialogText.h"
#include "app/include/MyRegistry.h"
#include "dialogs/LanguageMessageBox.h"
#include "platform/MessageBox.h"
#include "platform/profile/Registry.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"

namespace belkor {
namespace {


// The caller's languages with the built-in one in front of them (it has the smallest key),
// unless the caller offers it already, by its key or by its name; true when it was added.
bool WithBaseLanguage(const std::map<std::string, std::string>& languages, std::map<std::string, std::string>& all) {
    all = languages;
    const bool named = std::any_of(languages.begin(), languages.end(),
                                   [](const auto& entry) { return entry.second == kBaseLanguageName; });
    return !named && all.emplace(kBaseLanguageExt, kBaseLanguageName).second;
}

} // namespace

TDlgSpracheinstellung::TDlgSpracheinstellung(QWidget* owner, int32_t charset, const RecDlgDprache& rec)
    : QDialog(owner), texts_(rec), charset_(charset), notice_([](const std::string& text, const std::string& caption) {
          platform::ShowMessageBox(text, caption, platform::MB_ICONWARNING);
      }) {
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

    setWindowTitle(UiText(this, rec.Caption));
    BtnOk->setText(UiText(this, rec.OkText));
    BtnCancel->setText(UiText(this, rec.CancelText));
    LabelText->setText(UiText(this, rec.LabelText));
    LabelText->adjustSize();

    programPath_ = platform::ProgramFile();

    std::map<std::string, std::string> all;
    const bool baseAdded = WithBaseLanguage(rec.Languages, all);
    for (const auto& [ext, name] : all) {
        ComboBox->addItem(UiText(this, name));
        extensions_.push_back(ext);
    }
    // The index counts the caller's languages: the built-in entry added in front of them
    // moves them one place down, and the index selects it only when the caller lists it.
    // (Any int may come in: the position is computed without overflow.)
    const long long callerIndex = static_cast<long long>(rec.Index) - 1;
    const int callerCount = ComboBox->count() - (baseAdded ? 1 : 0);
    initialIndex_ = callerIndex >= 0 && callerIndex < callerCount ? static_cast<int>(callerIndex) + (baseAdded ? 1 : 0) : -1;
    ComboBox->setCurrentIndex(initialIndex_);

    BtnOk->setEnabled(ComboBox->currentIndex() >= 0);
    connect(ComboBox, &QComboBox::currentIndexChanged, this, [this](int index) { BtnOk->setEnabled(index >= 0); });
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
        notice_(texts_.FailureText + ":\n" + e.Message(), texts_.FailureCaption);
        return WriteKeyError;
    } catch (...) {
        notice_(texts_.FailureText, texts_.FailureCaption);
        return WriteKeyError;
    }
    anvira::TMyRegistryCl reg;
    return reg.WriteRegString(platform::HKEY_CURRENT_USER, kLocalesKey, programPath_, extension) ? WriteOk
                                                                                                : WriteFailed;
}

void TDlgSpracheinstellung::BtnOkClick() {
    if (ComboBox->currentIndex() < 0) return;   // nothing chosen: nothing to write
    switch (WriteLanguage()) {
    case WriteOk:
        notice_(texts_.RestartText, texts_.ChangedCaption);
        done(1);
        break;
    case WriteFailed:
        notice_(texts_.FailureText + ":\n" + texts_.WriteFailureText, texts_.FailureCaption);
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
        dlg.SetNoticeBox([](const std::string& text, const std::string& caption) {
            LanguageMessageBox("Messsage", text, caption, platform::MB_ICONWARNING);
        });
        return dlg.exec() == 1;
    } catch (...) {
        return false;
    }
}

} // namespace belkor
