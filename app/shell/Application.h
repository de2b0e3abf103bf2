#pragma once
// The program's start and end: the application object, the data module and the main window,
// the message loop, and the last-resort display of an exception that escapes it.
#include <QApplication>

namespace anvira {

// The application object: an exception that escapes an event handler goes to the main
// window's exception display instead of ending the program.
class TAnviraApplication : public QApplication {
public:
    TAnviraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Fixed look of the program's windows: the Fusion style and the DejaVu Sans font, so that
// every machine draws them alike.
void ApplyProgramLook(QApplication& app);

// Loads Qt's German translations (standard buttons, file dialogs) into the application.
void InstallQtTranslations(QApplication& app);

// Runs the program; returns 0 (also after printing the usage for "--help"), or 2 when it
// refuses its arguments.
int RunAnvira(int argc, char** argv);

} // namespace anvira
