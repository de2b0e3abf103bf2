#include "app/shell/Application.h"

#include <cstdio>
#include <string>
#include <vector>

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "app/shell/CommandLine.h"
#include "app/shell/Datamodul.h"
#include "app/shell/HelpLauncher.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "app/shell/MainForm.h"
#include "app/shell/ProgramMessageBox.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/profile/ShellFolders.h"

namespace anvira {

TAnviraApplication::TAnviraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TAnviraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (Main)
            Main->ApplicationEventsException(e);
    } catch (...) {
        if (Main)
            Main->ApplicationEventsException(platform::Exception(""));
    }
    return false;
}

void ApplyProgramLook(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create("Fusion"))
        app.setStyle(fusion);
    QFont font("DejaVu Sans", 8);
    app.setFont(font);
}

void InstallQtTranslations(QApplication& app) {
    static QTranslator translator;
    if (translator.isEmpty() &&
        translator.load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

namespace {

// The class library's exception display, used when no main window is left to show it.
void ShowStandardException(const std::string& message) {
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    platform::ShowMessageBox(text, "Anvira", platform::MB_OK | platform::MB_ICONERROR);
}

// The arguments after the program's name.
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

} // namespace

int RunAnvira(int argc, char** argv) {
    // The usage needs no display: it is printed before the application object exists.
    if (ParseCommandLine(Arguments(argc, argv)).Action == TCommandLine::TAction::Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    TAnviraApplication app(argc, argv);
    // Qt has taken its own options out of the arguments; what is left is the program's.
    const TCommandLine commandLine = ParseCommandLine(Arguments(argc, argv));
    if (commandLine.Action != TCommandLine::TAction::Run) {
        std::fprintf(stderr, "anvira: %s\n\n%s", commandLine.Error.c_str(), UsageText().c_str());
        return 2;
    }
    TQtMessageBox messageBox;
    platform::IMessageBox* previous = &platform::MessageBoxService();
    try {
        ApplyProgramLook(app);
        platform::SetMessageBoxService(&messageBox);

        // Qt's own dialogs and buttons in German, like the program.
        InstallQtTranslations(app);
        // The texts of the language chosen in the language dialog, when its module is there.
        TextTable::LoadChosenLanguage(platform::ProgramFile());
        dialogs::SetHelpHandler([] { ShowHelpFile(); });

        std::vector<std::string> args;
        if (!commandLine.ProjectFile.empty())
            args.push_back(commandLine.ProjectFile);

        auto dm = std::make_unique<TDM>();
        auto main = std::make_unique<TMain>(args);
        messageBox.SetParent(main.get());
        main->FormCreate();
        if (!main->StartRefused) {
            main->show();
            app.exec();
        }

        // Reverse order of creation: main window, then data module.
        messageBox.SetParent(nullptr);
        main.reset();
        dm.reset();
    } catch (const platform::Exception& e) {
        platform::ShowMessageBox("Anvira", "30", 0);
        ShowStandardException(e.Message());
    } catch (...) {
        ShowStandardException("");
    }
    platform::SetMessageBoxService(previous);
    return 0;
}

} // namespace anvira
