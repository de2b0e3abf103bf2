#include "app/shell/HelpLauncher.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "app/shell/ShellPlatform.h"
#include "app/include/TextTable.h"
#include "platform/MessageBox.h"

namespace anvira {

namespace {

bool DesktopOpen(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str())));
}

THelpOpener& Opener() {
    static THelpOpener opener;
    return opener;
}

} // namespace

void SetHelpOpener(THelpOpener opener) { Opener() = std::move(opener); }

std::string HelpFilePath() {
    return ShellProgramFolder() + TextTable::Text(248);
}

bool ShowHelpFile() {
    const std::string path = HelpFilePath();
    if (!ShellFileExists(path)) {
        platform::ShowMessageBox("Die Hilfedatei wurde nicht gefunden:\n" + path,
                                 TextTable::Text(41), 0x10010);
        return false;
    }
    const bool started = Opener() ? Opener()(path) : DesktopOpen(path);
    if (!started)
        platform::ShowMessageBox("Die Hilfedatei konnte nicht ge\xF6" "ffnet werden:\n" + path,
                                 TextTable::Text(41), 0x10010);
    return started;
}

} // namespace anvira
