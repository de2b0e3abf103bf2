/*
 * Runs a unit of work and stops every exception it throws. The exception goes to the main window's
 * exception display when Main exists, and to an error box otherwise. If that display throws,
 * standard error is used instead.
 */
#include "app/shell/ActionGuard.h"

#include <exception>
#include <iostream>

#include "app/shell/MainForm.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"

namespace anvira {

namespace {

void Report(const std::exception& e) noexcept {
    try {
        if (Main) {
            Main->ApplicationEventsException(e);
            return;
        }
        platform::ShowMessageBox(e.what(), "Anvira", platform::kStyleErrorOk);
    } catch (...) {
        // The display itself failed: the last place left is standard error.
        std::cerr << "Anvira: " << e.what() << '\n';
    }
}

} // namespace

void RunGuarded(const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (const std::exception& e) {
        Report(e);
    } catch (...) {
        // Anything not derived from std::exception has no text, so a generic exception is reported
        // in its place.
        Report(platform::Exception("Unbekannter Fehler"));
    }
}

} // namespace anvira
