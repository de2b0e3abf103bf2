/*
 * Keeps one replaceable function per service in file-scope state. Each public call uses the hook
 * when one is set, and otherwise falls back to standard error, the text table or the registry. A
 * setter moves the given function in, so passing an empty function brings the fallback back.
 */
#include "app/project/ProjectHooks.h"

#include <cstdio>

#include "app/include/MyRegistry.h"
#include "app/include/TextTable.h"

namespace anvira {

namespace {

TProjectLogHook g_log;
TProjectTextHook g_text;
TDocumentsFolderHook g_documents;

} // namespace

void SetProjectLogHook(TProjectLogHook hook) { g_log = std::move(hook); }

void ProjectLog(const std::string& line) {
    if (g_log)
        g_log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void SetProjectTextHook(TProjectTextHook hook) { g_text = std::move(hook); }

// An empty text from the hook counts as no answer, so the hook can override some ids and leave the
// rest to the text table.
std::string ProjectText(int id) {
    if (g_text) {
        std::string t = g_text(id);
        if (!t.empty())
            return t;
    }
    return TextTable::Text(id);
}

void SetDocumentsFolderHook(TDocumentsFolderHook hook) { g_documents = std::move(hook); }

// The hook, when set, replaces the registry read entirely, so no registry access happens in builds
// or tests that set it.
std::string DocumentsFolder() {
    if (g_documents)
        return g_documents();
    // The shell folder "Personal" of the current user, read-only; missing gives empty.
    std::string folder;
    TMyRegistryCl(platform::KEY_READ)
        .ReadRegString(platform::HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       "Personal", folder, "");
    return folder;
}

} // namespace anvira
