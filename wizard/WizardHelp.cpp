#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/profile/ShellFolders.h"
#include "wizard/WizardNewProject.h"
#include "wizard/WizardSupport.h"

namespace jorvel {

std::string TWizardNewProject::HelpFilePath() { return platform::ProgramFolder() + WizText(248); }

void TWizardNewProject::DefaultHelp(const std::string& helpFilePath) {
    // File names are UTF-8 on this system; the box wants the UI code page.
    const std::string shown = platform::Utf8ToCp1252(helpFilePath);
    if (!platform::FileExists(helpFilePath)) {
        platform::ShowMessageBox("Die Hilfedatei \"" + shown + "\" wurde nicht gefunden.", WizText(40),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(helpFilePath))))
        platform::ShowMessageBox("Die Hilfedatei \"" + shown + "\" konnte nicht ge\xF6" "ffnet werden.",
                                 WizText(40), platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

} // namespace jorvel
