#include "wizard/WizardNewProject.h"

#include <QApplication>

#include "dialogs/LanguageMessageBox.h"
#include "wizard/WizardPages.h"

namespace jorvel {

namespace {

// The wizard's records report errors of their hex images through Belkor's language box
// (ASCII caption "Message", style 0x10, result ignored). Installed when the library is
// loaded, before any record of the library exists.
const anvira::TLanguageBoxHexErrorPolicy kHexErrors(&belkor::LanguageMessageBox);
[[maybe_unused]] const bool kHexErrorsInstalled = (anvira::TProjectData::SetFlashErrorPolicy(&kHexErrors), true);

} // namespace

TWizardNewProject::TWizardNewProject(anvira::TProjectData& project) : project_(&project) {}

TWizardNewProject::~TWizardNewProject() = default;

int TWizardNewProject::Start() {
    int result;
    {
        // One modal window over the caller's active window; its pages change inside it, and
        // message boxes shown meanwhile belong to it as the active modal window.
        TWizardWindow window(QApplication::activeWindow(), &data_, &help_);
        window.Open(new TFDlgWizNeu0(&window));
        result = window.exec();
    }
    // Everything the assignment copies goes over: the input, the defaults of the other fields,
    // the modified flag and the (empty) device data.
    if (result == WizardFinished)
        *project_ = data_;
    return result;
}

anvira::TProjectData TWizardNewProject::GetProjectData() const { return anvira::TProjectData(data_); }

void TWizardNewProject::SetHelpHandler(THelpHandler handler) { help_ = std::move(handler); }

} // namespace jorvel
