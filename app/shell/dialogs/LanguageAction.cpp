// The language action.
#include "app/shell/dialogs/LanguageAction.h"

#include "app/shell/Configurationdata.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"

namespace anvira::dialogs {

belkor::RecDlgDprache LanguageRecord(const TConfigData& settings) {
    using TextTable::Text;
    belkor::RecDlgDprache r;
    r.Caption = Text(237);
    r.OkText = Text(8);
    r.CancelText = Text(2);
    r.LabelText = Text(238);
    // A std::map keyed by extension lists the languages in key order. emplace leaves an existing
    // key alone, so for "ENU"/"English" followed by "ENU"/"Englisch" the first name stays.
    for (int i = 0; i < settings.GetLanguageCount(); ++i)
        r.Languages.emplace(settings.GetLanguageExt(i), settings.GetLanguageName(i));   // keeps the first
    r.RestartText = Text(239);
    r.ChangedCaption = Text(240);
    r.FailureText = Text(241);
    r.FailureCaption = Text(242);
    r.WriteFailureText = Text(243);
    r.OpenFailureText = Text(244);
    r.Index = 1;
    r.Charset = UiCharset();
    return r;
}

void RunLanguageAction(QWidget* owner, const TConfigData& settings) {
    try {
        const belkor::RecDlgDprache rec = LanguageRecord(settings);
        belkor::TDlgSpracheinstellung dlg(owner, UiCharset(), rec);
        // The exec result is not used: the dialog itself writes the chosen extension and shows
        // RestartText.
        dlg.exec();
    } catch (...) {
        // The action ends silently.
    }
}

} // namespace anvira::dialogs
