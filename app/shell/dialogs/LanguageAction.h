#pragma once
// The language action: offers the languages of the settings in the language dialog, which
// writes the choice for the next start.
#include "dialogs/DlgSpracheinstellung.h"

class QWidget;
class TConfigData;

namespace anvira::dialogs {

// The dialog's record: the texts of the text table and the languages of the settings, keyed by
// extension (the first name of an extension wins), first entry preselected.
belkor::RecDlgDprache LanguageRecord(const TConfigData& settings);

// Runs the language dialog modally with owner; an exception while it is built or shown ends the
// action without a message.
void RunLanguageAction(QWidget* owner, const TConfigData& settings);

} // namespace anvira::dialogs
