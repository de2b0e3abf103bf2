// The log file writer and the log window.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/shell/DlgLog.h"
#include "app/include/ProtokollDatei.h"
#include "ShellTestSupport.h"

namespace {

using shelltest::ReadFile;
using shelltest::WriteFile;

// Each test gets its own sandbox root, and the log lies in root/tmp/Anvira.log, the path that
// LogFilePath is also expected to return in the window test.
class LogFile : public shelltest::Sandbox {
protected:
    std::string Path() const { return root + "/tmp/Anvira.log"; }
};

// The enabled flag is left unset here, so Reset and WriteLine both return false and no file
// appears.
TEST_F(LogFile, DisabledWriterWritesNothing) {
    anvira::TProtokollDatei log(Path());
    EXPECT_FALSE(log.Reset("first"));
    EXPECT_FALSE(log.WriteLine("line"));
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

// Reset truncates a file that is already there and writes only its argument. Each WriteLine then
// appends "hh:mm:ss", a blank, the text byte for byte (an inner newline and the byte 0xE4
// included) and CR LF, so an empty text still gives a timestamped line.
TEST_F(LogFile, ResetStartsANewFileAndLinesAreAppendedWithTheTime) {
    WriteFile(Path(), "old content\r\n");
    anvira::TProtokollDatei log(Path());
    log.enabled = true;
    EXPECT_TRUE(log.Reset("TFormDlgLog::TFormDlgLog"));
    EXPECT_EQ(ReadFile(Path()), "TFormDlgLog::TFormDlgLog\r\n");
    EXPECT_TRUE(log.WriteLine("abc"));
    EXPECT_TRUE(log.WriteLine(""));
    EXPECT_TRUE(log.WriteLine("zwei\nZeilen \xE4"));
    const std::regex expected("TFormDlgLog::TFormDlgLog\r\n"
                              "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] abc\r\n"
                              "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] \r\n"
                              "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] zwei\nZeilen \xE4\r\n");
    EXPECT_TRUE(std::regex_match(ReadFile(Path()), expected)) << ReadFile(Path());
}

// The line is built from the time text and the message with no further change, so it can be
// checked without a clock.
TEST_F(LogFile, LineFormatIsTimeBlankTextCrLf) {
    EXPECT_EQ(anvira::FormatLogLine("14:03:05", "abc"), "14:03:05 abc\r\n");
    EXPECT_EQ(anvira::FormatLogLine("14:03:05", ""), "14:03:05 \r\n");
}

// A parent folder that does not exist still makes Reset and WriteLine return true, and no folder
// is created for the log.
TEST_F(LogFile, AFolderThatIsMissingIsNoError) {
    anvira::TProtokollDatei log(root + "/no/such/folder/Anvira.log");
    log.enabled = true;
    EXPECT_TRUE(log.Reset("x"));
    EXPECT_TRUE(log.WriteLine("y"));
    EXPECT_FALSE(std::filesystem::exists(root + "/no"));
}

// Only Reset creates the file; a WriteLine before any Reset reports success but leaves nothing on
// disk.
TEST_F(LogFile, WriteLineDoesNotCreateTheFile) {
    anvira::TProtokollDatei log(Path());
    log.enabled = true;
    EXPECT_TRUE(log.WriteLine("y"));
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

// A link planted under the log's name in the shared temporary folder is not followed: the
// file it points to keeps its content.
TEST_F(LogFile, ASymbolicLinkUnderTheNameIsNotFollowed) {
    const std::string victim = root + "/work/victim.txt";
    WriteFile(victim, "keep me");
    // The test stops here if the link cannot be made, so the check below always runs against a
    // planted link.
    ASSERT_EQ(::symlink(victim.c_str(), Path().c_str()), 0);
    anvira::TProtokollDatei log(Path());
    log.enabled = true;
    log.Reset("TFormDlgLog::TFormDlgLog");
    log.WriteLine("abc");
    EXPECT_EQ(ReadFile(victim), "keep me");
}

// After Reset, no read, write or execute bit is set for the group or for others.
TEST_F(LogFile, TheFileIsKeptToItsOwner) {
    anvira::TProtokollDatei log(Path());
    log.enabled = true;
    ASSERT_TRUE(log.Reset("x"));
    const auto perms = std::filesystem::status(Path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

// Building the window resets the log with its own name as the first line, so the file holds
// exactly that line before any AddLine. AddLine sends each line to the memo, where the Latin-1
// byte 0xE4 shows as UTF-8 C3 A4, and to the file unchanged.
TEST_F(LogFile, LogWindowWritesEveryLineToMemoAndFile) {
    EXPECT_EQ(anvira::LogFilePath(), root + "/tmp/Anvira.log");
    anvira::TFormDlgLog window(nullptr);
    EXPECT_EQ(ReadFile(Path()), "TFormDlgLog::TFormDlgLog\r\n");
    window.AddLine("abc");
    window.AddLine("");
    window.AddLine("Ger\xE4t");
    EXPECT_EQ(window.MemoText(), "abc\n\nGer\xC3\xA4t");
    const std::string file = ReadFile(Path());
    EXPECT_NE(file.find(" abc\r\n"), std::string::npos);
    EXPECT_NE(file.find(" Ger\xE4t\r\n"), std::string::npos);

    // Clear empties the window; the file keeps its lines.
    window.ButtonClear->click();
    EXPECT_EQ(window.MemoText(), "");
    EXPECT_EQ(ReadFile(Path()), file);
    EXPECT_EQ(window.ButtonClear->text(), QString::fromUtf8("L\xC3\xB6schen"));
    EXPECT_EQ(window.windowTitle(), "Protokoll");
}

} // namespace
