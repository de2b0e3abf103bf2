#pragma once
// The new-project wizard: one modal window with three pages (introduction; device name and
// description; IP address, ports and device password) that fill a fresh project record. Only
// when the user finishes on the last page is that record assigned to the caller's. Errors of
// the hex images of the library's records are shown in Belkor's LanguageMessageBox.
//
// Needs a running QApplication; call from the GUI thread.
#include <functional>
#include <string>

#include "app/project/ProjectData.h"

namespace jorvel {

// Results of TWizardNewProject::Start.
enum : int {
    WizardFinished = 1,   // the caller's record now holds the wizard's record
    WizardCancelled = 2,  // Cancel, or a page closed while its result was still "cancel"
    WizardBack = 100,     // the first page closed after a later page had gone back to it
};

// Shows the help file given by its full path.
using THelpHandler = std::function<void(const std::string& helpFilePath)>;

class TWizardNewProject {
public:
    // Keeps the address of the caller's record; the working copy starts from the defaults,
    // not from the caller's record.
    explicit TWizardNewProject(anvira::TProjectData& project);
    ~TWizardNewProject();
    TWizardNewProject(const TWizardNewProject&) = delete;
    TWizardNewProject& operator=(const TWizardNewProject&) = delete;

    // Runs the pages modally. On WizardFinished the working copy has been assigned to the
    // caller's record; on any other result the caller's record is untouched.
    int Start();

    // A copy of the working copy (after a cancelled run: the partial input).
    anvira::TProjectData GetProjectData() const;

    // Replaces what the Help buttons do; an empty handler restores DefaultHelp.
    void SetHelpHandler(THelpHandler handler);

    // The help file the Help buttons name: the program folder and "Help_deu.chm".
    static std::string HelpFilePath();
    // Opens an existing help file with the desktop's viewer; reports a missing one in a box.
    static void DefaultHelp(const std::string& helpFilePath);

private:
    anvira::TProjectData* project_;
    anvira::TProjectData data_;
    THelpHandler help_;
};

} // namespace jorvel
