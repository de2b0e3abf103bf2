#include "wizard/WizardNewProject.h"

#include "wizard/WizardPages.h"

namespace jorvel {

TWizardNewProject::TWizardNewProject(anvira::TProjectData& project) : project_(&project) {}

TWizardNewProject::~TWizardNewProject() = default;

int TWizardNewProject::Start() {
    int result;
    {
        TFDlgWizNeu0 page(nullptr, &data_, &help_);
        page.exec();
        result = page.PageResult();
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
