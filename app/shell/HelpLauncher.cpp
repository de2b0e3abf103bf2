/*
 * Opens the help file, text 248 in the program folder, through an opener kept in a function-local
 * static. When no opener is set, the Qt desktop opener is used. A missing file or a failed start
 * is reported in a message box.
 */
#include "app/shell/HelpLauncher.h"

#include "app/include/TextTable.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtSupport.h"
#include "platform/profile/ShellFolders.h"

namespace anvira {

namespace {

THelpOpener& Opener() {
    static THelpOpener opener;
    return opener;
}

} // namespace

void SetHelpOpener(THelpOpener opener) { Opener() = std::move(opener); }

std::string HelpFilePath() {
    return platform::ProgramFolder() + TextTable::Text(248);
}

bool ShowHelpFile() {
    const std::string path = HelpFilePath();
    // The existence check comes first, so a missing file never reaches the opener and gets its own
    // message.
    if (!platform::FileExists(path)) {
        platform::ShowMessageBox("Die Hilfedatei wurde nicht gefunden:\n" + platform::PathForMessage(path),
                                 TextTable::Text(41), 0x10010);
        return false;
    }
    const bool started = Opener() ? Opener()(path) : platform::qt::OpenDocument(path);
    if (!started)
        platform::ShowMessageBox("Die Hilfedatei konnte nicht ge\xF6" "ffnet werden:\n" + platform::PathForMessage(path),
                                 TextTable::Text(41), 0x10010);
    return started;
}

} // namespace anvira
