/*
 * Parses the program's arguments in one pass, returning early when help is asked for, and builds
 * the usage text that RunAnvira prints for "--help" or for refused arguments.
 */
#include "app/shell/CommandLine.h"

namespace anvira {

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    bool optionsEnded = false;
    bool haveFile = false;
    std::string unknown;
    for (const std::string& arg : args) {
        // Only the first "--" ends the options; a later "--" is handled like any other argument
        // and becomes the project file if none is set yet.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            return TCommandLine{TCommandLine::TAction::Help, "", ""};
        } else if (!optionsEnded && !arg.empty() && arg[0] == '-') {
            // Only the first unknown option is kept for the message, so "-x -y" reports "-x";
            // scanning goes on so that a later "-h" still wins.
            if (unknown.empty())
                unknown = arg;
        } else if (!haveFile) {
            haveFile = true;
            line.ProjectFile = arg;
        }
    }
    if (!unknown.empty()) {
        line.Action = TCommandLine::TAction::Error;
        line.Error = "unbekannte Option \"" + unknown + "\"";
        line.ProjectFile.clear();
    }
    return line;
}

std::string UsageText() {
    return "Aufruf: anvira [Projektdatei]\n"
           "Startet Anvira und \xC3\xB6" "ffnet die Projektdatei (*.lomv), wenn eine angegeben ist.\n"
           "\n"
           "  -h, --help   zeigt diese Hilfe und beendet das Programm\n"
           "  --           was folgt, ist die Projektdatei, auch wenn ihr Name mit \"-\" beginnt\n"
           "               (ebenso: ./-name.lomv)\n";
}

} // namespace anvira
