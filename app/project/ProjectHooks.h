#pragma once
// What the project model takes from the program around it, settable so that the model builds
// and tests without the shell: the log line sink, the text table and the documents folder.
// Each hook has a working default; an empty function restores it.
#include <functional>
#include <string>

namespace anvira {

// Log lines of the project model (never a secret). Default: standard error.
using TProjectLogHook = std::function<void(const std::string& line)>;
void SetProjectLogHook(TProjectLogHook hook);
void ProjectLog(const std::string& line);

// Texts of the program's text table by number. A hook that returns an empty text, or no
// hook, gives the text table's text.
using TProjectTextHook = std::function<std::string(int id)>;
void SetProjectTextHook(TProjectTextHook hook);
std::string ProjectText(int id);

// The user's documents folder, the default data-logger folder. Default: the shell folder
// "Personal" of the current user from the registry (the mapped XDG documents folder).
using TDocumentsFolderHook = std::function<std::string()>;
void SetDocumentsFolderHook(TDocumentsFolderHook hook);
std::string DocumentsFolder();

} // namespace anvira
