/*
 * Builds the help file's path from the program folder and wizard text 248, and opens it with the
 * desktop's viewer, showing a box under the wizard's title when the file is missing or cannot be
 * opened.
 */
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"
#include "wizard/WizardNewProject.h"
#include "wizard/WizardSupport.h"

namespace jorvel {

std::string TWizardNewProject::HelpFilePath() { return platform::ProgramFolder() + WizText(248); }

void TWizardNewProject::DefaultHelp(const std::string& helpFilePath) {
    // The path is the file system's bytes; the box shows it in the UI code page.
    const std::string shown = platform::PathForMessage(helpFilePath);
    // A missing file returns here, so only an existing one ever reaches the viewer.
    if (!platform::FileExists(helpFilePath)) {
        platform::ShowMessageBox("Die Hilfedatei \"" + shown + "\" wurde nicht gefunden.", WizText(40),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    if (!platform::qt::OpenDocument(helpFilePath))
        platform::ShowMessageBox("Die Hilfedatei \"" + shown + "\" konnte nicht ge\xF6" "ffnet werden.",
                                 WizText(40), platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

} // namespace jorvel
