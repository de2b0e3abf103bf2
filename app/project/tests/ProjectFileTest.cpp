/*
 * Tests how TProjectData writes and reads project files. The cases are byte-exact golden output,
 * round trips of every field, and device setup lines written only where they differ. They also
 * cover saves that leave the old file whole on failure, and the error kinds and German messages
 * for unreadable, foreign, damaged and cut-short files. A file is a "<Config>" block of Key=value
 * lines ending in CRLF, closed by "</Config>" and followed by device data, whose flash application
 * is read as hex records. RecordingMessageBox captures every box, so text, caption and style are
 * compared exactly. The fixture fixes the documents folder and gives each test its own temporary
 * file, removed afterwards.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "platform/MessageBox.h"
#include "ProjectTestSupport.h"

using anvira::ProjectText;
using anvira::TProjectData;
using platform::RecordingMessageBox;
using namespace projecttest;

namespace {

// Golden files and other fixtures lie next to the test sources.
std::string SourceFile(const std::string& name) { return testsupport::SourceFolder() + "/" + name; }

using TKind = anvira::TProjectFileError::TKind;

// A golden header with every "{secret:text}" replaced by the hex text openssl gives for it.
std::string ExpandGolden(const std::string& golden) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        // "{secret:" is 8 characters, so the secret runs from m + 8 up to the next closing brace,
        // e.g. "{secret:ab}" expands to SecretHex("ab").
        const size_t m = golden.find("{secret:", pos);
        if (m == std::string::npos)
            return out + golden.substr(pos);
        const size_t end = golden.find('}', m);
        out += golden.substr(pos, m - pos) + SecretHex(golden.substr(m + 8, end - m - 8));
        pos = end + 1;
    }
}

// The flash image's project id, 0x80000001, is what a record holding these data reports from
// GetProjectId.
const std::string kDeviceData = DeviceDataWithFlash(FlashWithId(0x80000001));

// Every field at its widest, with umlauts, as the full golden header lists them.
void FillFull(TProjectData& d) {
    // Literals are split after each \x byte so that following letters that are hex digits, such as
    // the c in "che", are not read into the escape.
    d.SetAuthStr("Geheim\xE4\xF6\xFC" "12345678");
    d.SetDeviceName("Anzeige K\xFC" "che 1");
    d.SetDescription("Beschreibung \xC4\xD6\xDC\xE4\xF6\xFC\xDF " + std::string(280, 'D'));
    d.SetIpAddressText("192.168.178.20");
    d.SetGatewayText("192.168.178.1");
    d.SetDNSServerText("8.8.4.4");
    d.SetNetmaskText("255.255.255.0");
    d.SetDHCPEnabled(false);
    d.SetPortRemoteControl(4001);
    d.SetPortConfiguration(4002);
    d.SetPortFWDownload(65535);
    // The device's own setup, as the IP configuration dialog sets it.
    d.SetDeviceIpAddressText("192.168.178.30");
    d.SetDevicePortRemoteControl(5001);
    d.SetDevicePortConfiguration(5002);
    d.SetDevicePortFWDownload(5003);
    for (int i = 0; i < 8; ++i) {
        // Feed 0 gets exactly 240 characters, 22 of prefix plus 218, the width a feed URL keeps.
        d.SetFeedURL(i == 0 ? "http://rss.example.de/" + std::string(218, 'x')
                            : "http://feed" + std::to_string(i) + ".example.de/n\xFCtzlich",
                     i);
        d.SetFeedUpdate(i + 1, i);
        d.SetFeedActive(i % 2 == 1, i);
    }
    for (int j = 0; j < 5; ++j) {
        const std::string n = std::to_string(j);
        d.SetPostfachAktiv(j % 2 == 0 ? 1 : 0, j);
        d.SetPostfachPopServer(j == 1 ? 0 : 1, j);
        d.SetPostfachName(j == 0 ? std::string(40, 'N') : "Postfach " + n + " M\xFCller", j);
        d.SetPostfachUserName(j == 0 ? std::string(39, 'U') : "user" + n, j);
        d.SetPostfachServerName(j == 0 ? std::string(37, 'S') : "pop" + n + ".example.de", j);
        // Mailbox 0's password has 49 characters, far more than the 17 bytes a transmit record
        // carries, so the file must hold it whole.
        d.SetPostfachPasswort(j == 0 ? std::string(49, 'P') : "kennw\xF6rt" + n, j);
        d.SetPostfachPort(static_cast<uint16_t>(995 + j), j);
        // Intervals 10, 15, 20, 25 and 30 all stay at or above the floor of ten, so no setter
        // changes them.
        d.SetPostfachUpdate(static_cast<uint16_t>(10 + 5 * j), j);
    }
    d.SetSMTPPort(587);
    d.SetSMTPUserName(std::string(39, 'u'));
    d.SetSMTPServerName(std::string(37, 's'));
    d.SetSMTPPasswort("smtp-Kennw\xF6rt");
    d.SetSMTPSender(std::string(50, 'a') + "@beisp.de");
    d.SetSMTPAfterPOP(1);
    d.SetFolderDatalogger("/home/nutzer/Dokumente/Datenlogger \xDC");
    d.SetDataloggerPrefix("Log\xE4_");
    platform::TMemoryStream data(kDeviceData);
    d.SetDeviceData(&data);
}

// Same helper as in the record tests: returns the text a member-pointer getter fills.
std::string Text(bool (TProjectData::*get)(std::string&) const, const TProjectData& d) {
    std::string t;
    (d.*get)(t);
    return t;
}

// Compares every field a file carries: feeds by their stored seconds, and the flash by the double
// word at 0x200000 besides the raw device data.
void ExpectSameRecord(TProjectData& a, TProjectData& b) {
    EXPECT_EQ(a.GetAuthStr(), b.GetAuthStr());
    EXPECT_EQ(a.GetDeviceName(), b.GetDeviceName());
    EXPECT_EQ(a.GetDescription(), b.GetDescription());
    EXPECT_EQ(a.GetIpAddressText(), b.GetIpAddressText());
    for (auto get : {&TProjectData::GetGatewayText, &TProjectData::GetDNSServerText, &TProjectData::GetNetmaskText})
        EXPECT_EQ(Text(get, a), Text(get, b));
    EXPECT_EQ(a.GetDHCPEnabled(), b.GetDHCPEnabled());
    EXPECT_EQ(a.GetPortRemoteControl(), b.GetPortRemoteControl());
    EXPECT_EQ(a.GetPortConfiguration(), b.GetPortConfiguration());
    EXPECT_EQ(a.GetPortFWDownload(), b.GetPortFWDownload());
    EXPECT_EQ(Text(&TProjectData::GetDeviceIpAddressText, a), Text(&TProjectData::GetDeviceIpAddressText, b));
    EXPECT_EQ(a.GetDevicePortRemoteControl(), b.GetDevicePortRemoteControl());
    EXPECT_EQ(a.GetDevicePortConfiguration(), b.GetDevicePortConfiguration());
    EXPECT_EQ(a.GetDevicePortFWDownload(), b.GetDevicePortFWDownload());
    EXPECT_EQ(a.GetProjectId(), b.GetProjectId());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.GetFeedURL(i), b.GetFeedURL(i)) << i;
        EXPECT_EQ(a.GetFeedTransmit(i).UpdateInterval, b.GetFeedTransmit(i).UpdateInterval) << i;
        EXPECT_EQ(a.GetFeedActive(i), b.GetFeedActive(i)) << i;
    }
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(a.GetPostfachAktiv(j), b.GetPostfachAktiv(j)) << j;
        EXPECT_EQ(a.GetPostfachPopServer(j), b.GetPostfachPopServer(j)) << j;
        EXPECT_EQ(a.GetPostfachName(j), b.GetPostfachName(j)) << j;
        EXPECT_EQ(a.GetPostfachUserName(j), b.GetPostfachUserName(j)) << j;
        EXPECT_EQ(a.GetPostfachServerName(j), b.GetPostfachServerName(j)) << j;
        EXPECT_EQ(a.GetPostfachPasswort(j), b.GetPostfachPasswort(j)) << j;
        EXPECT_EQ(a.GetPostfachPort(j), b.GetPostfachPort(j)) << j;
        EXPECT_EQ(a.GetPostfachUpdate(j), b.GetPostfachUpdate(j)) << j;
    }
    EXPECT_EQ(a.GetSMTPPort(), b.GetSMTPPort());
    EXPECT_EQ(a.GetSMTPUserName(), b.GetSMTPUserName());
    EXPECT_EQ(a.GetSMTPServerName(), b.GetSMTPServerName());
    EXPECT_EQ(a.GetSMTPPasswort(), b.GetSMTPPasswort());
    EXPECT_EQ(a.GetSMTPSender(), b.GetSMTPSender());
    EXPECT_EQ(a.GetSMTPAfterPOP(), b.GetSMTPAfterPOP());
    EXPECT_EQ(a.GetFolderDatalogger(), b.GetFolderDatalogger());
    EXPECT_EQ(a.GetDataloggerPrefix(), b.GetDataloggerPrefix());
    EXPECT_EQ(a.GetDeviceData().ToString(), b.GetDeviceData().ToString());
    EXPECT_EQ(a.GetFlashDWord(0x200000), b.GetFlashDWord(0x200000));
}

class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override {
        anvira::SetDocumentsFolderHook([] { return std::string("/home/u/Dokumente"); });
        // The file is named after the running test, so tests never share a file.
        path = TempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".lomv");
    }
    void TearDown() override {
        anvira::SetDocumentsFolderHook({});
        std::remove(path.c_str());
    }
    std::string path;
};

} // namespace

TEST_F(ProjectFile, DefaultRecordWritesExactlyTheGoldenLines) {
    TProjectData d;
    ASSERT_TRUE(d.SaveToFile(path));
    // The default record must write the golden file byte for byte once its secret placeholders are
    // expanded.
    EXPECT_EQ(ReadFile(path), ExpandGolden(ReadFile(SourceFile("golden_defaults.lomv"))));
}

TEST_F(ProjectFile, FullRecordMatchesTheGoldenHeaderAndReadsBackEqual) {
    RecordingMessageBox box;
    TProjectData d;
    FillFull(d);
    ASSERT_EQ(d.GetProjectId(), 0x80000001u);
    ASSERT_TRUE(d.SaveToFile(path));
    EXPECT_FALSE(d.GetModified());
    EXPECT_EQ(d.GetFileName(), path);
    const std::string file = ReadFile(path);
    const std::string golden = ExpandGolden(ReadFile(SourceFile("golden_full_header.lomv")));
    // The file is the golden header followed by the device data unchanged.
    ASSERT_GE(file.size(), golden.size());
    EXPECT_EQ(file.substr(0, golden.size()), golden);
    EXPECT_EQ(file.substr(golden.size()), kDeviceData);

    TProjectData back;
    // Set first so the check proves that a load clears the flag.
    back.SetModified();
    ASSERT_TRUE(back.LoadFromFile(path));
    // No box appears, because the device data are present and every value is valid.
    EXPECT_TRUE(box.calls.empty());
    EXPECT_FALSE(back.GetModified());
    EXPECT_EQ(back.GetFileName(), path);
    ExpectSameRecord(d, back);
    EXPECT_EQ(Text(&TProjectData::GetDeviceIpAddressText, back), "192.168.178.30");
    EXPECT_EQ(back.GetDevicePortFWDownload(), 5003);
}

// The device's own address and ports are written only where they differ from the connection
// values, which the reader gives the device otherwise: files of a device reached at its own
// address keep the lines of the format and nothing else. Every combination reads back as it was.
TEST_F(ProjectFile, TheDeviceSetupReadsBackAndIsWrittenOnlyWhereItDiffers) {
    RecordingMessageBox box;
    struct Case {
        const char* name;
        const char* deviceIp;  // nullptr: as the connection address
        int devicePorts[3];    // 0: as the connection port
        const char* lines;     // the lines behind "DataloggerPrefix="
        const char* readIp;    // the device address read back
    } cases[] = {
        {"as the connection", nullptr, {0, 0, 0}, "", "10.0.0.5"},
        {"address only", "10.0.0.77", {0, 0, 0}, "DeviceIp=10.0.0.77\r\n", "10.0.0.77"},
        {"one port", nullptr, {0, 3262, 0}, "DeviceConfigPort=3262\r\n", "10.0.0.5"},
        {"all", "192.168.001.010", {1, 65535, 3261},
         "DeviceIp=192.168.1.10\r\nDeviceRemotePort=1\r\nDeviceConfigPort=65535\r\nDeviceFirmwarePort=3261\r\n",
         "192.168.1.10"},
        // 0.0.0.0 is no address of the device's own: it gets the connection address, as before.
        {"no address of its own", "0.0.0.0", {0, 0, 0}, "", "10.0.0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProjectData d;
        d.SetIpAddressText("10.0.0.5");
        d.SetPortRemoteControl(4001);
        d.SetPortConfiguration(4002);
        d.SetPortFWDownload(4003);
        d.SetDeviceIpAddressText(c.deviceIp ? c.deviceIp : "10.0.0.5");
        d.SetDevicePortRemoteControl(static_cast<uint16_t>(c.devicePorts[0] ? c.devicePorts[0] : 4001));
        d.SetDevicePortConfiguration(static_cast<uint16_t>(c.devicePorts[1] ? c.devicePorts[1] : 4002));
        d.SetDevicePortFWDownload(static_cast<uint16_t>(c.devicePorts[2] ? c.devicePorts[2] : 4003));
        ASSERT_TRUE(d.SaveToFile(path));
        const std::string file = ReadFile(path);
        const size_t prefix = file.find("DataloggerPrefix=\r\n");
        ASSERT_NE(prefix, std::string::npos);
        // 19 is the length of "DataloggerPrefix=\r\n"; the device lines must come right after that
        // key and just before the closing line.
        EXPECT_EQ(file.substr(prefix + 19), std::string(c.lines) + "</Config>\r\n");

        TProjectData back;
        ASSERT_TRUE(back.LoadFromFile(path));
        EXPECT_EQ(Text(&TProjectData::GetDeviceIpAddressText, back), c.readIp);
        EXPECT_EQ(back.GetIpAddressText(), "10.0.0.5");
        EXPECT_EQ(back.GetDevicePortRemoteControl(), d.GetDevicePortRemoteControl());
        EXPECT_EQ(back.GetDevicePortConfiguration(), d.GetDevicePortConfiguration());
        EXPECT_EQ(back.GetDevicePortFWDownload(), d.GetDevicePortFWDownload());
        EXPECT_EQ(back.GetPortRemoteControl(), 4001);
        EXPECT_FALSE(back.GetModified());
    }
    // The lines are read wherever they stand; a bad address is reported like the others, and the
    // device keeps the connection address and a port that was out of range.
    WriteFile(path, "IpAddress=10.0.0.5\r\nDeviceIp=10.0.0.300\r\nDeviceRemotePort=70000\r\nPortRemoteControl=4001\r\n"
                    "DeviceConfigPort=-1\r\nDeviceFirmwarePort=0\r\n</Config>\r\n");
    box.calls.clear();
    TProjectData back;
    ASSERT_TRUE(back.LoadFromFile(path));
    // Two boxes appear: the bad DeviceIp with the converter's message, and the notice of missing
    // device data.
    ASSERT_EQ(box.calls.size(), 2u);
    EXPECT_EQ(box.calls[0].text, ProjectText(52) + "\nZeichenkette 10.0.0.300 ergibt keine g\xFCltige IP.");
    EXPECT_EQ(box.calls[0].caption, ProjectText(11));
    EXPECT_EQ(box.calls[1].text, ProjectText(55));
    // Out-of-range ports are ignored and fall back as if absent: 70000 gives the connection port
    // 4001, -1 gives the default 3262 because the file has no PortConfiguration, and 0 is taken as
    // it stands.
    EXPECT_EQ(Text(&TProjectData::GetDeviceIpAddressText, back), "10.0.0.5");
    EXPECT_EQ(back.GetDevicePortRemoteControl(), 4001);
    EXPECT_EQ(back.GetDevicePortConfiguration(), 3262);
    EXPECT_EQ(back.GetDevicePortFWDownload(), 0);
}

TEST_F(ProjectFile, LineBreaksInValuesBecomeBlanks) {
    TProjectData d;
    d.SetDescription("erste\r\nDeviceName=Falsch\rdritte\nvierte");
    d.SetDeviceName("Richtig");
    ASSERT_TRUE(d.SaveToFile(path));
    // CR and LF each become one blank, so "\r\n" gives two blanks, and the injected DeviceName
    // text stays inside the description.
    EXPECT_NE(ReadFile(path).find("Description=erste  DeviceName=Falsch dritte vierte\r\n"), std::string::npos);
    TProjectData back;
    back.LoadFromFile(path);
    // The injected key does not override the real device name.
    EXPECT_EQ(back.GetDeviceName(), "Richtig");
    EXPECT_EQ(back.GetDescription(), "erste  DeviceName=Falsch dritte vierte");
}

TEST_F(ProjectFile, FailedSaveLeavesTheOldFileWhole) {
    const std::string old = "<Config>\r\nDeviceName=Alt\r\n</Config>\r\n";
    WriteFile(path, old);
    TProjectData d;
    FillFull(d);
    // Limit file sizes so that writing the new content fails part way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 512 bytes is far less than the full record's file, so the write stops part way.
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = d.SaveToFile(path);
    // Restored right after the save, so the checks and the fixture can write files again.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(d.GetModified());
    EXPECT_EQ(d.GetFileName(), path);
    // The old content is intact although the record has already taken over the new file name and
    // stays modified.
    EXPECT_EQ(ReadFile(path), old);
    // No temporary file stays behind.
    const auto target = std::filesystem::path(path);
    // Any entry whose name begins with the target's name and a dot counts as a temporary file left
    // behind.
    for (const auto& e : std::filesystem::directory_iterator(target.parent_path()))
        EXPECT_NE(e.path().filename().string().rfind(target.filename().string() + ".", 0), 0u) << e.path();
}

TEST_F(ProjectFile, SaveIntoAMissingFolderFails) {
    TProjectData d;
    d.SetDeviceName("x");
    const std::string bad = TempPath("no/such/folder/p.lomv");
    anvira::TProjectFileError error;
    // The error record receives kind, path, errno and a message; the record still takes the new
    // name and stays modified.
    EXPECT_FALSE(d.SaveToFile(bad, &error));
    EXPECT_EQ(d.GetFileName(), bad);
    EXPECT_TRUE(d.GetModified());
    EXPECT_EQ(error.Kind, TKind::Unwritable);
    EXPECT_EQ(error.Path, bad);
    EXPECT_EQ(error.SystemError, ENOENT);
    EXPECT_EQ(error.Message, "Die Projektdatei \"" + bad + "\" konnte nicht geschrieben werden.\n"
                             "Der Ordner ist nicht vorhanden.");
    // A success clears what a failure left.
    EXPECT_TRUE(d.SaveToFile(path, &error));
    // An error that holds no failure converts to false.
    EXPECT_FALSE(error);
    EXPECT_EQ(error.Message, "");
}

// A file without any write permission bit is read-only, as the read-only attribute makes a
// file on Windows, also for the superuser: the save fails and the file stays as it was.
TEST_F(ProjectFile, SavingOverAReadOnlyFileFailsAndKeepsIt) {
    const std::string old = "<Config>\r\nDeviceName=Alt\r\n</Config>\r\n";
    WriteFile(path, old);
    // 0444 clears every write bit.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    TProjectData d;
    d.SetDeviceName("Neu");
    anvira::TProjectFileError error;
    EXPECT_FALSE(d.SaveToFile(path, &error));
    EXPECT_TRUE(d.GetModified());
    EXPECT_EQ(d.GetFileName(), path);
    EXPECT_EQ(error.Kind, TKind::Unwritable);
    EXPECT_EQ(error.Path, path);
    EXPECT_EQ(error.Message, "Die Projektdatei \"" + path + "\" konnte nicht geschrieben werden.\n"
                             "Die Datei ist schreibgesch\xFCtzt.");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode, mode and modification time show that the file was neither replaced nor
    // rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFile(path), old);
    ::chmod(path.c_str(), 0644);
}

TEST_F(ProjectFile, SavingThroughALinkWritesItsTarget) {
    const std::string link = TempPath("link.lomv");
    WriteFile(path, "alt");
    std::remove(link.c_str());
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    TProjectData d;
    d.SetDeviceName("Neu");
    // The save writes the link's target, and the link stays a link rather than being replaced by a
    // regular file.
    EXPECT_TRUE(d.SaveToFile(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadFile(path).find("DeviceName=Neu\r\n"), std::string::npos);
    std::remove(link.c_str());
}

namespace {

// Runs f in a child process as the user nobody when the tests run as the superuser, whom no
// permission stops, else as the tests' own user; returns what f returned there.
std::string AsPlainUser(const std::function<std::string()>& f) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // setgid comes first, because after setuid to an unprivileged user the process could no
        // longer change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // The child's result must travel through the pipe, since its memory is not shared with the
        // parent.
        const std::string r = f();
        const ssize_t n = ::write(fds[1], r.data(), r.size());
        ::_exit(n == static_cast<ssize_t>(r.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    // Reading until end of file ends only because the parent closed its own write end; with it
    // open, read would block after the child exits.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code 2 (user switch failed), 3 (short write) or an abnormal end all give "<child
    // failed>".
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "<child failed>";
}

// What a save or an open reported, as one comparable text.
std::string Outcome(bool ok, const anvira::TProjectFileError& e, const TProjectData& d) {
    // Joins result, error kind, errno, modified flag, path and message, so a child process can
    // report everything as one string.
    return std::string(ok ? "true" : "false") + " kind " + std::to_string(static_cast<int>(e.Kind)) + " errno " +
           std::to_string(e.SystemError) + " modified " + (d.GetModified() ? "1" : "0") + " path " + e.Path +
           "\n" + e.Message;
}

// The text Outcome gives for a failed operation with these values.
std::string Expected(TKind kind, int err, bool modified, const std::string& path, const std::string& message) {
    return std::string("false kind ") + std::to_string(static_cast<int>(kind)) + " errno " + std::to_string(err) +
           " modified " + (modified ? "1" : "0") + " path " + path + "\n" + message;
}

} // namespace

// A folder the user may not write: the save reports a write failure that names the file.
TEST_F(ProjectFile, SaveIntoAFolderWithoutWritePermissionFails) {
    const std::string folder = TempPath("closed folder");
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), ::geteuid() == 0 ? 0755 : 0555);
    const std::string file = folder + "/p.lomv";
    const std::string got = AsPlainUser([&] {
        TProjectData d;
        d.SetDeviceName("x");
        anvira::TProjectFileError error;
        const bool ok = d.SaveToFile(file, &error);
        return Outcome(ok, error, d);
    });
    EXPECT_EQ(got, Expected(TKind::Unwritable, EACCES, true, file,
                            "Die Projektdatei \"" + file + "\" konnte nicht geschrieben werden.\n"
                            "Keine Berechtigung zum Schreiben."));
    // A refused save leaves no file behind.
    EXPECT_FALSE(Exists(file));
    ::chmod(folder.c_str(), 0755);
    std::filesystem::remove_all(folder);
}

// A file the user may not write, in a folder the user may write: the rename would replace it,
// but the save refuses and the file stays.
TEST_F(ProjectFile, SavingOverAFileOfAnotherUserFailsAndKeepsIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user";
    const std::string folder = TempPath("open folder");
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    const std::string file = folder + "/fremd.lomv";
    const std::string old = "<Config>\r\nDeviceName=Fremd\r\n</Config>\r\n";
    WriteFile(file, old);
    ::chmod(file.c_str(), 0644);
    const std::string got = AsPlainUser([&] {
        TProjectData d;
        d.SetDeviceName("x");
        anvira::TProjectFileError error;
        const bool ok = d.SaveToFile(file, &error);
        return Outcome(ok, error, d);
    });
    EXPECT_EQ(got, Expected(TKind::Unwritable, EACCES, true, file,
                            "Die Projektdatei \"" + file + "\" konnte nicht geschrieben werden.\n"
                            "Die Datei ist schreibgesch\xFCtzt."));
    EXPECT_EQ(ReadFile(file), old);
    std::filesystem::remove_all(folder);
}

// Descriptions of every length read back whole, around the former 498-byte line window and far
// beyond it, with umlauts; and a description holding the device tag.
TEST_F(ProjectFile, DescriptionsOfAnyLengthReadBackWhole) {
    RecordingMessageBox box;
    const std::string umlauts = "\xC4\xD6\xDC\xE4\xF6\xFC\xDF";
    std::vector<std::string> texts;
    // Lengths on both sides of 498 and far past it, cut from repeated text with umlauts so the cut
    // can fall anywhere in it.
    for (size_t n : {497u, 498u, 499u, 4711u}) {
        std::string t;
        while (t.size() < n)
            t += umlauts + " Flur ";
        t.resize(n);
        texts.push_back(t);
    }
    // Tags inside a value must not end the configuration when the writer puts a "</Config>" line
    // after it.
    texts.push_back("vor <Device> nach und </Config> auch");
    for (bool withDeviceData : {false, true}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(text.size()) + (withDeviceData ? " with device data" : ""));
            TProjectData d;
            d.SetDescription(text);
            d.SetDeviceName("Ger\xE4t");
            if (withDeviceData) {
                platform::TMemoryStream data(kDeviceData);
                d.SetDeviceData(&data);
            }
            ASSERT_TRUE(d.SaveToFile(path));
            TProjectData back;
            box.calls.clear();
            ASSERT_TRUE(back.LoadFromFile(path));
            EXPECT_EQ(back.GetDescription(), text);
            EXPECT_EQ(back.GetDeviceName(), "Ger\xE4t");
            EXPECT_EQ(back.GetDataloggerPrefix(), "");
            EXPECT_EQ(back.GetDeviceData().ToString(), withDeviceData ? kDeviceData : "");
            EXPECT_EQ(box.calls.size(), withDeviceData ? 0u : 1u);  // the notice of missing device data
        }
    }
}

// Device data are what follows the "</Config>" line, whatever they begin with.
TEST_F(ProjectFile, DeviceDataReadBackWhole) {
    RecordingMessageBox box;
    // Data that is no hex image, data with text before the tag, and data starting with an empty
    // line all come back byte for byte with the same project id.
    for (const std::string& data : {std::string("x"), "vorweg " + kDeviceData, std::string("\r\n") + kDeviceData}) {
        TProjectData d;
        platform::TMemoryStream stream(data);
        d.SetDeviceData(&stream);
        ASSERT_TRUE(d.SaveToFile(path));
        TProjectData back;
        ASSERT_TRUE(back.LoadFromFile(path));
        EXPECT_EQ(back.GetDeviceData().ToString(), data);
        EXPECT_EQ(back.GetProjectId(), d.GetProjectId());
    }
}

// Files that cannot be read: false, no exception, the record as it was, a German message
// that names the file.
TEST_F(ProjectFile, UnreadableFilesAreReportedAndLeaveTheRecord) {
    RecordingMessageBox box;
    const std::string folder = TempPath("Projekte K\xC3\xBC" "che");  // UTF-8 path
    std::filesystem::create_directories(folder);
    const std::string shown = TempPath("Projekte K\xFC" "che");        // as a message shows it
    const std::string fifo = folder + "/pipe.lomv";
    ::mkfifo(fifo.c_str(), 0644);
    struct Case {
        std::string file, shownFile;
        int err;
        std::string reason;
    } cases[] = {
        {folder + "/fehlt.lomv", shown + "/fehlt.lomv", ENOENT, "Die Datei ist nicht vorhanden."},
        {folder, shown, EISDIR, "Der Name bezeichnet einen Ordner."},
        {fifo, shown + "/pipe.lomv", EINVAL, "Der Name bezeichnet keine gew\xF6hnliche Datei."},
        {folder + "/datei.lomv/x.lomv", shown + "/datei.lomv/x.lomv", ENOTDIR, "Ein Teil des Pfades ist kein Ordner."},
    };
    // A regular file standing where the last case's path needs a folder gives ENOTDIR.
    WriteFile(folder + "/datei.lomv", "<Config>\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TProjectData d;
        d.SetDeviceName("offen");
        anvira::TProjectFileError error;
        bool ok = true;
        // ok starts true, so the check fails if the call throws before assigning it.
        EXPECT_NO_THROW(ok = d.LoadFromFile(c.file, &error));
        EXPECT_FALSE(ok);
        EXPECT_EQ(d.GetDeviceName(), "offen");
        EXPECT_TRUE(d.GetModified());
        // A failed read does not take over the file name.
        EXPECT_EQ(d.GetFileName(), "");
        EXPECT_EQ(error.Kind, TKind::Unreadable);
        EXPECT_EQ(error.Path, c.file);
        EXPECT_EQ(error.SystemError, c.err);
        EXPECT_EQ(error.Message,
                  "Die Projektdatei \"" + c.shownFile + "\" konnte nicht gelesen werden.\n" + c.reason);
    }
    // Read failures are reported through the error record only; no box is shown.
    EXPECT_TRUE(box.calls.empty());

    // No read permission.
    const std::string closed = folder + "/gesperrt.lomv";
    WriteFile(closed, "<Config>\r\nDeviceName=x\r\n</Config>\r\n");
    ::chmod(closed.c_str(), 0);
    ::chmod(folder.c_str(), 0755);
    const std::string got = AsPlainUser([&] {
        TProjectData d;
        d.SetDeviceName("offen");
        anvira::TProjectFileError error;
        const bool ok = d.LoadFromFile(closed, &error);
        return Outcome(ok, error, d) + (d.GetDeviceName() == "offen" ? "" : " record changed");
    });
    EXPECT_EQ(got, Expected(TKind::Unreadable, EACCES, true, closed,
                            "Die Projektdatei \"" + shown + "/gesperrt.lomv\" konnte nicht gelesen werden.\n"
                            "Keine Berechtigung zum Lesen."));
    std::filesystem::remove_all(folder);
}

// Files that are no project files: refused, the record as it was, no box, a message that names
// the file. Every file the writer writes and every file of the format is taken.
TEST_F(ProjectFile, OnlyProjectFilesReplaceTheRecord) {
    RecordingMessageBox box;
    // A binary file that begins with a PNG signature.
    std::string binary = "\x89PNG\r\n\x1A\n";
    for (int i = 0; i < 300; ++i)
        binary += static_cast<char>(i * 37);
    struct Case {
        const char* name;
        std::string content;
        bool empty;
    } refused[] = {
        {"empty file", "", true},
        {"text file", "Liebe Gr\xFC\xDF" "e,\r\nhier ist der Bericht.\r\nDeviceName ist: x\r\n", false},
        {"binary file", binary, false},
        {"garbage with a key inside a line", std::string("\0\0", 2) + "DeviceName=Foo\r\n\xFF=\x01\r\n", false},
        {"device data alone", "<Device>\r\n<" + std::string(kFlashBlock) + ">\r\n:00000001FF\r\n", false},
        {"config tag not on a line of its own", "<Config>x\r\nkein Schl\xFCssel\r\n", false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.content);
        TProjectData d;
        d.SetDeviceName("offen");
        // The earlier save gives the record a file name, so the check proves a refused open keeps
        // that name.
        d.SaveToFile(TempPath("previous.lomv"));
        d.SetModified();
        anvira::TProjectFileError error;
        EXPECT_FALSE(d.LoadFromFile(path, &error));
        EXPECT_EQ(d.GetDeviceName(), "offen");
        EXPECT_TRUE(d.GetModified());
        EXPECT_EQ(d.GetFileName(), TempPath("previous.lomv"));
        EXPECT_EQ(error.Kind, TKind::NotAProject);
        EXPECT_EQ(error.Path, path);
        EXPECT_EQ(error.SystemError, 0);
        EXPECT_EQ(error.Message, "Die Datei \"" + path + "\" ist keine Projektdatei." +
                                     (c.empty ? "\nSie ist leer." : ""));
        EXPECT_EQ(ReadFile(path), c.content);  // and nothing is written
        EXPECT_TRUE(box.calls.empty());
    }
    std::remove(TempPath("previous.lomv").c_str());

    struct Taken {
        const char* name;
        std::string content;
        std::string deviceName;
    } taken[] = {
        {"the block alone", "<Config>\r\n</Config>\r\n", ""},
        {"the start line alone", "<Config>", ""},
        {"key lines without the block", "DeviceName=Ohne\r\n", "Ohne"},
        {"a key line after other text", "Notiz\r\nDeviceName=Notiz\r\n", "Notiz"},
        {"a family line", "FeedURL9=x\r\n", ""},
        {"device data first, then key lines", "<Device>\r\nDeviceName=Foo\r\n", "Foo"},
    };
    // A leading "<Config>" line or any Key=value line of a known key or key family is enough, even
    // after other text, after device data or with an index out of range.
    for (const Taken& c : taken) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.content);
        TProjectData d;
        d.SetDeviceName("offen");
        anvira::TProjectFileError error;
        // Pre-set to a failure, so the check proves a successful open resets the error.
        error.Kind = TKind::Unreadable;
        EXPECT_TRUE(d.LoadFromFile(path, &error));
        EXPECT_FALSE(error);
        EXPECT_EQ(d.GetDeviceName(), c.deviceName);
        EXPECT_EQ(d.GetFileName(), path);
    }
}

// ---- hostile and odd files ----

namespace {

// One expected message box.
struct Box {
    std::string text;
    std::string caption;
    unsigned style;
};

// A file content to read, the expected result and boxes, whether the content holds a flash image,
// and the checks on the loaded record.
struct ReadCase {
    const char* name;
    std::string content;
    bool result;
    std::vector<Box> boxes; // the "no device data" notice is expected after these unless flash is present
    bool flash;
    std::function<void(TProjectData&)> check;
};

// The notice of missing device data, with caption ProjectText(46) and style 0x40.
Box NoDeviceData() { return {ProjectText(55), ProjectText(46), 0x40}; }

// The one warning of a file without its line "</Config>"; it tells of missing device data, too.
Box NoConfigEnd(const std::string& path, bool noFlash) {
    // When the flash is missing too, the device data notice joins the same box instead of
    // following as a second one.
    return {"Die Projektdatei \"" + path + "\" ist unvollst\xE4ndig:\nDie Zeile \"</Config>\" fehlt; Einstellungen, die in "
            "der Datei fehlen, haben ihre Vorgabewerte." + (noFlash ? "\n" + ProjectText(55) : std::string()),
            ProjectText(11), 0x30};
}

// Cases for line endings, lengths, indexes, numbers, secrets and stray bytes;
// LineFillingTheWindowIsTaken builds a line of exactly 498 bytes: 12 for "Description=", 484
// letters and 2 for CRLF.
std::vector<ReadCase> ReadCases() {
    const std::string flash = DeviceDataWithFlash(FlashWithId(42));
    return {
        {"LfOnlyLinesLoadNothing", "DeviceName=Foo\nIpAddress=1.2.3.4\n", true, {}, false,
         [](TProjectData& d) {
             // Lines ending in LF alone are not read as key lines, so both values keep their
             // defaults.
             EXPECT_EQ(d.GetDeviceName(), "");
             EXPECT_EQ(d.GetIpAddressText(), "0.0.0.0");
         }},
        {"LfLineTakenWhenACrFollowsInTheWindow", "DeviceName=Foo\nx\r\n", true, {}, false,
         [](TProjectData& d) { EXPECT_EQ(d.GetDeviceName(), "Foo"); }},
        {"LongLinesAreTakenWhole",
         "Description=" + std::string(600, 'd') + "\r\nDeviceName=Ok\r\nFeedURL1=" + std::string(300, 'u') + "\r\n",
         true, {}, false,
         [](TProjectData& d) {
             // A 600-character description comes back whole, while the 300-character feed URL is
             // cut to the 240 a feed keeps.
             EXPECT_EQ(d.GetDescription(), std::string(600, 'd'));
             EXPECT_EQ(d.GetDeviceName(), "Ok");
             EXPECT_EQ(d.GetFeedURL(1), std::string(240, 'u'));
         }},
        {"LineFillingTheWindowIsTaken", "Description=" + std::string(498 - 14, 'd') + "\r\n", true, {}, false,
         [](TProjectData& d) { EXPECT_EQ(d.GetDescription(), std::string(484, 'd')); }},
        {"StartsWithDevice", "<Device>\r\nDeviceName=Foo\r\n" + flash, true, {}, false,
         [](TProjectData& d) {
             // Device data at the very start of the file are not kept, yet the key line after the
             // tag is still read.
             EXPECT_EQ(d.GetDeviceData().Size(), 0);
             EXPECT_EQ(d.GetDeviceName(), "Foo");
         }},
        {"DeviceDataKept", "DeviceName=Foo\r\n" + flash, true, {}, true,
         [flash](TProjectData& d) {
             // Device data behind key lines, with no tags at all, are kept byte for byte and give
             // project id 42.
             EXPECT_EQ(d.GetDeviceData().ToString(), flash);
             EXPECT_EQ(d.GetProjectId(), 42u);
         }},
        {"IndexesOutOfRange",
         "FeedURL8=http://acht\r\nPostfachName5=fuenf\r\nFeedURLx=x\r\nFeedURL-3=minus\r\nFeedURL=leer\r\n"
         "PostfachPort\n4=1\r\nPostfachPort99999999999=7\r\n",
         true, {}, false,
         [](TProjectData& d) {
             // Only FeedURL-3 lands, in slot 3, the sign dropped as with ProjectId=-1; the other
             // lines are out of range, malformed, split by an LF or overflowing, and are ignored.
             EXPECT_EQ(d.GetFeedURL(3), "minus");
             for (int i : {0, 1, 2, 4, 5, 6, 7})
                 EXPECT_EQ(d.GetFeedURL(i), "");
             for (int j = 0; j < 5; ++j) {
                 EXPECT_EQ(d.GetPostfachName(j), "");
                 EXPECT_EQ(d.GetPostfachPort(j), 110);
             }
         }},
        {"NumbersWithDefaults",
         "fDHCPEnabled=abc\r\nPortRemoteControl=zz\r\nProjectId=12a\r\nFeedUpdate0=\r\nPortFWDownload=-5\r\n"
         "PortConfiguration=70000\r\nFeedActive1= 7\r\nSMTPPort=99999999999\r\n",
         true, {}, false,
         [](TProjectData& d) {
             // "abc" leaves DHCP at its default, and "zz", "12a" and the overflowing SMTP port
             // give 0. An empty feed update keeps 600 seconds, -5 gives 5, 70000 wraps to 4464
             // (70000 - 65536), and " 7" gives 7. The device config port then follows the
             // connection port.
             EXPECT_TRUE(d.GetDHCPEnabled());
             EXPECT_EQ(d.GetPortRemoteControl(), 0);
             EXPECT_EQ(d.GetProjectId(), 0u);
             EXPECT_EQ(d.GetFeedTransmit(0).UpdateInterval, 600);
             EXPECT_EQ(d.GetPortFWDownload(), 5);
             EXPECT_EQ(d.GetPortConfiguration(), 4464);
             EXPECT_EQ(d.GetFeedTransmit(1).Active, 7);
             EXPECT_EQ(d.GetSMTPPort(), 0);
             EXPECT_EQ(d.GetDevicePortConfiguration(), 4464);
         }},
        {"DhcpOtherNumberKeepsTheFlag", "fDHCPEnabled=0\r\nfDHCPEnabled=7\r\n", true, {}, false,
         [](TProjectData& d) { EXPECT_FALSE(d.GetDHCPEnabled()); }},
        {"NegativeIdComesBackAsMagnitude", "ProjectId=-1\r\n", true, {}, false,
         [](TProjectData& d) { EXPECT_EQ(d.GetProjectId(), 1u); }},
        {"BadAddress", "IpAddress=1.2.3\r\nNetmask=255.255.255.0\r\n", true,
         {{ProjectText(52) + "\nZeichenkette 1.2.3 ergibt keine g\xFCltige IP.", ProjectText(11), 0x30}}, false,
         [](TProjectData& d) {
             EXPECT_EQ(d.GetIpAddressText(), "0.0.0.0");
             EXPECT_EQ(Text(&TProjectData::GetDeviceIpAddressText, d), "0.0.0.0");
             EXPECT_EQ(Text(&TProjectData::GetNetmaskText, d), "255.255.255.0");
         }},
        {"BadSecrets", "AuthStr=XYZ\r\nPostfachPasswort2=0G\r\nSMTPPasswort=QQ\r\n", true,
         {{ProjectText(173), ProjectText(41), 0},
          {"Das Kennwort f\xFCr Email-Postfach 3 ist ung\xFCltig und wird zur\xFC" "ckgesetzt.", ProjectText(41), 0},
          {ProjectText(175), ProjectText(41), 0}},
         false,
         [](TProjectData& d) {
             // Hex that does not decrypt is reported in one box per secret and reset to empty,
             // with the mailbox counted from 1, so slot 2 is named 3; in the next case a trailing
             // odd hex digit is dropped.
             EXPECT_EQ(d.GetAuthStr(), "");
             EXPECT_EQ(d.GetPostfachPasswort(2), "");
             EXPECT_EQ(d.GetSMTPPasswort(), "");
         }},
        {"OddHexLosesItsLastDigit", "AuthStr=" + SecretHex("abc") + "F\r\n", true, {}, false,
         [](TProjectData& d) { EXPECT_EQ(d.GetAuthStr(), "abc"); }},
        {"KeyInsideAValueIsNoKey", "DeviceName=Echt\r\nDescription=xDeviceName=Foo\r\n", true, {}, false,
         [](TProjectData& d) {
             // A key must start its line, so "DeviceName=" inside the description belongs to the
             // value.
             EXPECT_EQ(d.GetDeviceName(), "Echt");
             EXPECT_EQ(d.GetDescription(), "xDeviceName=Foo");
         }},
        {"LongTextsComeBackWhole",
         "DeviceName=" + std::string(20, 'n') + "\r\nFolderDatalogger=" + std::string(300, 'f') +
             "\r\nPostfachName0=" + std::string(45, 'p') + "\r\n",
         true, {}, false,
         [](TProjectData& d) {
             // Texts read from a file keep lengths the setters would cut, 20 characters for a name
             // and 300 for a folder, but a mailbox name is still cut to 40.
             EXPECT_EQ(d.GetDeviceName(), std::string(20, 'n'));
             EXPECT_EQ(d.GetFolderDatalogger(), std::string(300, 'f'));
             EXPECT_EQ(d.GetPostfachName(0), std::string(40, 'p'));
         }},
        {"BinaryAroundKeyLines",
         std::string("\0\0", 2) + "DeviceName=" + std::string(1, '\0') + "\r\n=\r\n\r\r\n\xFF=\x01\r\n" +
             std::string(1, '\0') + "Description=z\r\nDeviceName=\xFF\x01\r\n",
         true, {}, false,
         [](TProjectData& d) {
             // NULs, bare CRs and keyless lines are skipped, and the last DeviceName wins;
             // "Description=z" follows a NUL at its line start, so it is no key and the
             // description stays empty.
             EXPECT_EQ(d.GetDeviceName(), "\xFF\x01");
             EXPECT_EQ(d.GetDescription(), "");
         }},
        // Without a "</Config>" line the first "<Device>" starts the device data.
        {"ValueContainingDeviceEndsTheConfiguration", "Description=a<Device>b\r\nDeviceName=x\r\n</Device>\r\n", true,
         {}, false,
         [](TProjectData& d) {
             // The device data begin at the tag inside the value, so the rest of that line and
             // everything after it belong to them and no key is read.
             EXPECT_EQ(d.GetDescription(), "");
             EXPECT_EQ(d.GetDeviceName(), "");
             EXPECT_EQ(d.GetDeviceData().ToString().substr(0, 9), "<Device>b");
         }},
    };
}

} // namespace

TEST_F(ProjectFile, HostileAndOddFilesReadAsSpecified) {
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        RecordingMessageBox box;
        WriteFile(path, c.content);
        TProjectData d;
        // Set beforehand so every case proves that a load clears the flag.
        d.SetModified();
        EXPECT_EQ(d.LoadFromFile(path), c.result);
        EXPECT_FALSE(d.GetModified());
        // Files without "</Config>" are read with one warning first, which also tells of
        // missing device data.
        const bool cut = c.content.find("</Config>") == std::string::npos;
        std::vector<Box> expected;
        if (cut)
            expected.push_back(NoConfigEnd(path, !c.flash));
        expected.insert(expected.end(), c.boxes.begin(), c.boxes.end());
        // The separate notice of missing device data comes last, and only when the warning has not
        // already included it.
        if (!c.flash && !cut)
            expected.push_back(NoDeviceData());
        ASSERT_EQ(box.calls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(box.calls[i].text, expected[i].text);
            EXPECT_EQ(box.calls[i].caption, expected[i].caption);
            EXPECT_EQ(box.calls[i].style, expected[i].style);
        }
        c.check(d);
    }
}

TEST_F(ProjectFile, StreamsCarryTheSameContentAsFiles) {
    RecordingMessageBox box;
    TProjectData d;
    FillFull(d);
    d.SaveToFile(path);
    d.SetModified();
    platform::TMemoryStream mem;
    // SaveToStream writes the same bytes as SaveToFile but leaves the modified flag set.
    d.SaveToStream(mem);
    EXPECT_EQ(mem.ToString(), ReadFile(path));
    EXPECT_TRUE(d.GetModified());
    TProjectData back;
    // The save gives back a file name and the file is removed again; a stream load keeps that name
    // because a stream carries none.
    back.SaveToFile(TempPath("named.lomv"));
    std::remove(TempPath("named.lomv").c_str());
    ASSERT_TRUE(back.LoadFromStream(mem));
    EXPECT_EQ(back.GetFileName(), TempPath("named.lomv"));
    EXPECT_FALSE(back.GetModified());
    ExpectSameRecord(d, back);
}

// ---- files that must not replace the record, and files cut short ----

namespace {

// Everything of a record that an open could change, the flash image by its bytes.
std::string State(TProjectData& d) {
    // Combines the record's serialised content with everything the file does not hold: name,
    // flags, device setup, the flash image's name and a hash of its bytes, and the error text.
    platform::TMemoryStream file;
    d.SaveToStream(file);
    const anvira::THexFileData& image = d.GetFlashImage();
    const std::string_view bytes(reinterpret_cast<const char*>(image.Data()), image.Size());
    return file.ToString() + "|" + d.GetFileName() + "|" + (d.GetModified() ? "modified" : "") + "|" +
           (d.GetOpen() ? "open" : "") + "|" + Text(&TProjectData::GetDeviceIpAddressText, d) + "|" +
           std::to_string(d.GetDevicePortRemoteControl()) + "," + std::to_string(d.GetDevicePortConfiguration()) +
           "," + std::to_string(d.GetDevicePortFWDownload()) + "|" + image.Name + "|" +
           std::to_string(std::hash<std::string_view>{}(bytes)) + "|" + d.GetErrorText();
}

// Line number (from 1) of the first occurrence of text in file.
int LineOf(const std::string& file, const std::string& text) {
    const size_t at = file.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return 1 + static_cast<int>(std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Wraps hex records in the device data tags; with tagLine false the opening flash tag is left out.
std::string Document(const std::string& records, bool tagLine = true) {
    return "<Device>\r\n<Device/0/Application/0>\r\n" + (tagLine ? "<" + std::string(kFlashBlock) + ">\r\n" : "") +
           records + "</" + kFlashBlock + ">\r\n</Device>\r\n";
}

} // namespace

// A project file whose flash application does not read is refused as a whole: the record stays
// exactly as it was, no box is shown (the image's own error box neither), and the one message
// for the caller names the file and the line at fault.
TEST_F(ProjectFile, AFileWhoseFlashApplicationDoesNotReadLeavesTheRecordAsItWas) {
    const std::string ext = ":020000040020DA\r\n";
    const std::string data = ":040000004142004336\r\n";
    const std::string id = ":040036002A0000009C\r\n";
    const std::string end = ":00000001FF\r\n";
    struct Case {
        const char* name;
        std::string records;
        std::string faulty;  // the line the message names
        std::string reason;
        bool tagLine = true;
    } cases[] = {
        {"bad digit in the data", ext + ":0400000041G2004336\r\n" + id + end, ":0400000041G2004336",
         "ein Zeichen ist keine Hexadezimalziffer"},
        {"bad digit in the count", ext + ":0G0000004142004336\r\n" + end, ":0G0000004142004336",
         "ein Zeichen ist keine Hexadezimalziffer"},
        {"bad digit in the checksum", ext + data + ":040036002A0000009G\r\n" + end, ":040036002A0000009G",
         "ein Zeichen ist keine Hexadezimalziffer"},
        {"bad digit in an extended address", ":0200000400G0DA\r\n" + data + end, ":0200000400G0DA",
         "ein Zeichen ist keine Hexadezimalziffer"},
        {"wrong checksum", ext + data + ":040036002A0000009D\r\n" + end, ":040036002A0000009D",
         "die Pr\xFC" "fsumme des Datensatzes stimmt nicht"},
        {"wrong checksum of the end record", ext + data + ":00000001FE\r\n", ":00000001FE",
         "die Pr\xFC" "fsumme des Datensatzes stimmt nicht"},
        {"record too long", ext + ":04000000414200433600\r\n" + end, ":04000000414200433600",
         "der Datensatz hat die falsche L\xE4nge"},
        {"record cut in a complete file", ext + ":0400000041420043\r\n" + end, ":0400000041420043",
         "der Datensatz hat die falsche L\xE4nge"},
        {"start address record", ext + ":0400000300000000F9\r\n" + end, ":0400000300000000F9",
         "der Datensatztyp ist unbekannt"},
        {"S2 record", ext + "S2080000000102030405\r\n" + end, "S2080000000102030405",
         "der Motorola-Datensatztyp wird nicht unterst\xFCtzt"},
        {"S3 record", "S30500000000FA\r\n", "S30500000000FA", "der Motorola-Datensatztyp wird nicht unterst\xFCtzt"},
        {"S1 checksum", "S1050000414278\r\n", "S1050000414278", "die Pr\xFC" "fsumme des Datensatzes stimmt nicht"},
        {"S1 below the flash", "S1050000414277\r\n", "S1050000414277",
         "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs"},
        {"data below the flash", data + ext + id + end, ":040000004142004336",
         "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs"},
        {"data beyond the flash", ext + data + ":0200000400807A\r\n:0100000041BE\r\n" + end, ":0100000041BE",
         "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs"},
        {"no tag line before the records", ext + data + end, "</" + std::string(kFlashBlock) + ">",
         "die Kopfzeile \"<" + std::string(kFlashBlock) + ">\" der Flash-Applikation fehlt", false},
    };
    // The cases cover bad digits in each part of a record, wrong checksums and lengths,
    // unsupported record types, addresses outside the flash, and a missing tag line, which is
    // reported at the closing tag.
    const std::string previous = TempPath("previous.lomv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProjectData source;
        source.SetDeviceName("Neu");
        platform::TMemoryStream doc(Document(c.records, c.tagLine));
        source.SetDeviceData(&doc);
        // The writer saves the faulty data unchanged, so only the reader meets the fault.
        ASSERT_TRUE(source.SaveToFile(path));
        const std::string file = ReadFile(path);

        RecordingMessageBox box;
        TProjectData d;
        FillFull(d);
        // A saved name, an unsaved change and the open flag make State cover everything an open
        // might reset.
        d.SaveToFile(previous);
        d.SetDescription("ungespeichert");
        d.SetOpen();
        const std::string before = State(d);
        anvira::TProjectFileError error;
        EXPECT_FALSE(d.LoadFromFile(path, &error));
        EXPECT_TRUE(box.calls.empty());
        EXPECT_EQ(State(d), before);
        EXPECT_EQ(error.Kind, TKind::Damaged);
        EXPECT_EQ(error.Path, path);
        // The line reported is counted from the top of the file, the configuration block included.
        EXPECT_EQ(error.Line, LineOf(file, c.faulty + "\r\n"));
        EXPECT_EQ(error.Message, "Die Projektdatei \"" + path + "\" konnte nicht ge\xF6" "ffnet werden.\nIhre Ger\xE4tedaten sind in Zeile " +
                                     std::to_string(error.Line) + " fehlerhaft (" + c.reason + "):\n" + c.faulty);
        // The same from a stream.
        platform::TMemoryStream stream(file);
        EXPECT_FALSE(d.LoadFromStream(stream, &error));
        EXPECT_EQ(error.Kind, TKind::Damaged);
        EXPECT_EQ(State(d), before);
        EXPECT_TRUE(box.calls.empty());
    }
    // The records of the cases are faulty only where the cases say: the good ones read.
    TProjectData good;
    // With only good records the same layout opens silently, with project id 42 and the expected
    // double word at 0x200000.
    platform::TMemoryStream doc(Document(ext + data + id + end));
    good.SetDeviceData(&doc);
    ASSERT_TRUE(good.SaveToFile(path));
    RecordingMessageBox box;
    TProjectData back;
    EXPECT_TRUE(back.LoadFromFile(path));
    EXPECT_TRUE(box.calls.empty());
    EXPECT_EQ(back.GetProjectId(), 42u);
    EXPECT_EQ(back.GetFlashDWord(0x200000), 0x43004241u);
    std::remove(previous.c_str());
}

// A file cut short never opens silently with defaults: cut at every line end and in the middle
// of lines, it opens with one warning that names what is missing, and every line that is whole
// is read. Only a cut that leaves the file whole in its meaning opens as before: right behind
// "</Config>" (a project without device data, with its notice) or behind the device data's
// last tag lines.
TEST_F(ProjectFile, AFileCutShortOpensWithOneWarningNamingWhatIsMissing) {
    TProjectData full;
    FillFull(full);
    ASSERT_TRUE(full.SaveToFile(path));
    const std::string file = ReadFile(path);
    const size_t configEnd = file.find("</Config>");
    // 11 is the length of "</Config>\r\n", so device marks where the device data begin.
    const size_t device = configEnd + 11;
    const std::string flashClose = "</" + std::string(kFlashBlock) + ">";
    const size_t flashCloseAt = file.find(flashClose);
    const size_t deviceClose = file.rfind("</Device>");
    // The writer ends the file with "</Device>\r\n", whose 11 bytes close it.
    ASSERT_EQ(deviceClose + 11, file.size());

    // Cuts at every line end, at every 37th byte and right around each closing tag.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < file.size(); ++i)
        if (file[i] == '\n')
            cuts.push_back(i + 1);
    for (size_t i = 1; i + 1 < file.size(); i += 37)
        cuts.push_back(i);
    for (size_t extra : {configEnd + 5, configEnd + 9, configEnd + 10, device + 3, device + 8, flashCloseAt + 4,
                         flashCloseAt + flashClose.size(), flashCloseAt + flashClose.size() + 1, deviceClose + 3,
                         deviceClose + 9, deviceClose + 10})
        cuts.push_back(extra);

    const std::string lead = "Die Projektdatei \"" + path + "\" ist unvollst\xE4ndig:\n";
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(file.size()));
        const std::string part = file.substr(0, cut);
        WriteFile(path, part);
        RecordingMessageBox box;
        TProjectData d;
        anvira::TProjectFileError error;
        if (cut < 8) {
            // Less than the line "<Config>" is nothing of a project.
            EXPECT_FALSE(d.LoadFromFile(path, &error));
            EXPECT_EQ(error.Kind, TKind::NotAProject);
            EXPECT_TRUE(box.calls.empty());
            continue;
        }
        ASSERT_TRUE(d.LoadFromFile(path));
        // A cut from behind the 9 characters of "</Config>" up to the start of the device data
        // leaves a project without device data, so only the notice appears.
        const bool noDeviceData = cut >= configEnd + 9 && cut <= device;
        // The device data count as whole from the end of the flash close tag up to "</Device>", or
        // once "</Device>" is fully in; a cut inside that tag is not whole.
        const bool wholeDocument =
            (cut >= flashCloseAt + flashClose.size() && cut <= deviceClose) || cut >= deviceClose + 9;
        if (wholeDocument) {
            EXPECT_TRUE(box.calls.empty());
            EXPECT_EQ(d.GetDeviceData().ToString(), part.substr(device));
            EXPECT_EQ(d.GetProjectId(), 0x80000001u);
            continue;
        }
        ASSERT_EQ(box.calls.size(), 1u);
        const auto& shown = box.calls[0];
        if (noDeviceData) {
            EXPECT_EQ(shown.text, ProjectText(55));
            EXPECT_EQ(d.GetDeviceData().Size(), 0);
        } else {
            EXPECT_EQ(shown.text.substr(0, lead.size()), lead);
            EXPECT_EQ(shown.caption, ProjectText(11));
            EXPECT_EQ(shown.style, 0x30u);
            // Only a cut before "</Config>" is complete makes the warning name that line; every
            // warning in this branch also mentions the device data.
            const bool inConfig = cut < configEnd + 9;
            EXPECT_EQ(shown.text.find("\"</Config>\" fehlt") != std::string::npos, inConfig) << shown.text;
            EXPECT_EQ(shown.text.find("Ger\xE4tedaten") != std::string::npos, !inConfig || cut < device) << shown.text;
            // The device data are kept up to their last whole line, and read again as they were
            // read here: a copy of the record (the preview's) shows no box of the hex image.
            const std::string kept = inConfig ? "" : part.substr(device, part.rfind('\n') + 1 - device);
            // A partial last line of device data is dropped, so the kept data end at the last LF.
            EXPECT_EQ(d.GetDeviceData().ToString(), part.rfind('\n') + 1 < device ? "" : kept);
            TProjectData copy(d);
            EXPECT_EQ(copy.GetFlashDWord(0x200036), d.GetFlashDWord(0x200036));
            EXPECT_EQ(box.calls.size(), 1u);
        }
        // No value is taken from a line that the cut left unfinished, and every whole line is read.
        auto lineIsWhole = [&](const std::string& key) {
            const size_t at = file.find("\r\n" + key + "=");
            return file.find("\r\n", at + 2) + 2 <= cut;
        };
        EXPECT_EQ(d.GetDeviceName(), lineIsWhole("DeviceName") ? full.GetDeviceName() : "");
        EXPECT_EQ(d.GetIpAddressText(), lineIsWhole("IpAddress") ? full.GetIpAddressText() : "0.0.0.0");
        EXPECT_EQ(d.GetPortFWDownload(), lineIsWhole("PortFWDownload") ? full.GetPortFWDownload() : 3263);
        EXPECT_EQ(d.GetPostfachPasswort(0), lineIsWhole("PostfachPasswort0") ? full.GetPostfachPasswort(0) : "");
        EXPECT_EQ(d.GetSMTPSender(), lineIsWhole("SMTPSender") ? full.GetSMTPSender() : "");
        EXPECT_EQ(d.GetDataloggerPrefix(), lineIsWhole("DataloggerPrefix") ? full.GetDataloggerPrefix() : "");
        // Without a whole device port line the device firmware port equals the connection port
        // that was read.
        EXPECT_EQ(d.GetDevicePortFWDownload(), lineIsWhole("DeviceFirmwarePort") ? 5003 : d.GetPortFWDownload());
        // The flash application holds the records whose lines end.
        const size_t idRecord = file.find(":04003600");
        // The id record's double word is expected only once that record's line is complete within
        // the cut.
        EXPECT_EQ(d.GetFlashDWord(0x200036), file.find("\r\n", idRecord) + 2 <= cut ? 0x80000001u : 0xFFFFFFFFu);
    }
}

// The file of the report: 700 bytes of the example project. It opens with the one warning.
TEST_F(ProjectFile, TheExampleCutAfter700BytesSaysThatItsEndIsMissing) {
    // The example project lies three folders above the test sources.
    const std::string example = ReadFile(testsupport::SourceFolder() + "/../../../examples/Example.lomv");
    ASSERT_GT(example.size(), 700u);
    WriteFile(path, example.substr(0, 700));
    RecordingMessageBox box;
    TProjectData d;
    ASSERT_TRUE(d.LoadFromFile(path));
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].text, "Die Projektdatei \"" + path + "\" ist unvollst\xE4ndig:\nDie Zeile \"</Config>\" fehlt; "
                                 "Einstellungen, die in der Datei fehlen, haben ihre Vorgabewerte.\n" + ProjectText(55));
    EXPECT_EQ(box.calls[0].caption, ProjectText(11));
    // The name in the lines before the cut still applies.
    EXPECT_EQ(d.GetDeviceName(), "Beispiel");
}
