#pragma once
// The program's command line: at most one project file to open at start, and the help option.
// An argument that begins with '-' is an option, never a file: a project file whose name begins
// with '-' is given as "./-name" or behind "--".
#include <string>
#include <vector>

namespace anvira {

struct TCommandLine {
    enum class TAction {
        Run,    // start the program (with ProjectFile when it is not empty)
        Help,   // print the usage and end
        Error,  // refuse the arguments: Error says why
    };
    TAction Action = TAction::Run;
    std::string ProjectFile;  // the first file argument; further ones are not used
    std::string Error;        // German, UTF-8, for the terminal
};

// Reads the arguments after the program's name (Qt's own options already taken out).
// "-h" or "--help" anywhere before "--" asks for the usage, whatever else is wrong.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage, UTF-8 for the terminal, ending with a line end.
std::string UsageText();

} // namespace anvira
