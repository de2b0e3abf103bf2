// The program's command line: the help option prints the usage and ends the program, an
// argument that begins with '-' is never opened as a project file, and a file of such a name is
// reached through "./" or behind "--".
#include <gtest/gtest.h>


#include <algorithm>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/shell/CommandLine.h"
#include "testing/support/QtTestApp.h"

namespace {

using anvira::ParseCommandLine;
using anvira::TCommandLine;
using TAction = TCommandLine::TAction;

TEST(CommandLine, OptionsAreNeverFilesAndHelpWinsBeforeTheEndOfTheOptions) {
    const struct {
        std::vector<std::string> args;
        TAction action;
        std::string file;
        std::string error;
    } cases[] = {
        {{}, TAction::Run, "", ""},
        {{"Kueche.lomv"}, TAction::Run, "Kueche.lomv", ""},
        {{"a.lomv", "b.lomv"}, TAction::Run, "a.lomv", ""},
        {{"--help"}, TAction::Help, "", ""},
        {{"-h"}, TAction::Help, "", ""},
        {{"a.lomv", "--help"}, TAction::Help, "", ""},
        {{"-x", "--help"}, TAction::Help, "", ""},
        {{"./-x"}, TAction::Run, "./-x", ""},
        {{"--", "-x"}, TAction::Run, "-x", ""},
        {{"--", "--help"}, TAction::Run, "--help", ""},
        {{"--", "--", "a"}, TAction::Run, "--", ""},
        {{"-x"}, TAction::Error, "", "unbekannte Option \"-x\""},
        {{"--hilfe", "a.lomv"}, TAction::Error, "", "unbekannte Option \"--hilfe\""},
        {{"a.lomv", "-"}, TAction::Error, "", "unbekannte Option \"-\""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const TCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.Action, c.action);
        EXPECT_EQ(line.ProjectFile, c.file);
        EXPECT_EQ(line.Error, c.error);
    }
}

// The program as the user starts it from a terminal, in the test's sandbox.
testsupport::TProgramRun RunProgram(const QStringList& args) {
    shelltest::App();
    return testsupport::RunProgram(ANVIRA_PROGRAM, args, 60000);
}

// "--help" prints the usage, naming the optional project file, and ends with 0; an unknown
// option is refused on the terminal with 2 and opens no window and no box.
TEST(CommandLine, TheProgramPrintsItsUsageAndRefusesUnknownOptions) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const testsupport::TProgramRun r = RunProgram({help});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, anvira::UsageText());
        EXPECT_EQ(r.out.rfind("Aufruf: anvira [Projektdatei]\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err.find("anvira"), std::string::npos) << r.err;
    }
    for (const char* option : {"-x", "--hilfe"}) {
        SCOPED_TRACE(option);
        const testsupport::TProgramRun r = RunProgram({option});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Qt may have a warning of its own in front.
        const std::string said = std::string("anvira: unbekannte Option \"") + option + "\"\n\n" + anvira::UsageText();
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), said.size())), said) << r.err;
    }
}

} // namespace
