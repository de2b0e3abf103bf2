#include "app/project/ProjectHooks.h"

#include <cstdio>
#include <cstdlib>

namespace anvira {

namespace {

TProjectLogHook g_log;
TProjectTextHook g_text;
TDocumentsFolderHook g_documents;

// The texts the project model shows, German, in the UI code page.
const char* BuiltInText(int id) {
    switch (id) {
    case 11: return "Daten einlesen";
    case 41: return "Fehler";
    case 46: return "Hinweis";
    case 50: return "Beim Einlesen der DNS-Server Adresse ist ein Fehler aufgetreten.";
    case 51: return "Beim Einlesen der Gateway Adresse ist ein Fehler aufgetreten.";
    case 52: return "Beim Einlesen der IP Adresse ist ein Fehler aufgetreten.";
    case 53: return "Beim Einlesen der Netzmaske ist ein Fehler aufgetreten.";
    case 55: return "Es sind noch keine Ger\xE4tedaten im Projekt vorhanden.";
    case 173: return "Das Zugangskennwort ist ung\xFCltig und wird zur\xFC" "ckgesetzt.";
    case 174: return "Das Kennwort f\xFCr Email-Postfach %ld ist ung\xFCltig und wird zur\xFC" "ckgesetzt.";
    case 175: return "Das Kennwort f\xFCr das SMTP Postfach ist ung\xFCltig und wird zur\xFC" "ckgesetzt.";
    default: return "";
    }
}

} // namespace

void SetProjectLogHook(TProjectLogHook hook) { g_log = std::move(hook); }

void ProjectLog(const std::string& line) {
    if (g_log)
        g_log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void SetProjectTextHook(TProjectTextHook hook) { g_text = std::move(hook); }

std::string ProjectText(int id) {
    if (g_text) {
        std::string t = g_text(id);
        if (!t.empty())
            return t;
    }
    return BuiltInText(id);
}

void SetDocumentsFolderHook(TDocumentsFolderHook hook) { g_documents = std::move(hook); }

std::string DocumentsFolder() {
    if (g_documents)
        return g_documents();
    if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d)
        return d;
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/Documents";
    return {};
}

} // namespace anvira
