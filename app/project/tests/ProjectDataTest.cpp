/*
 * Tests TProjectData as an in-memory record. Covered are its defaults, a modified flag that
 * setters raise only on a real change, and length limits on texts. It also checks IP text setters
 * that keep a rejected text, SetDefaults, copying and assignment, Close, and the routing of MsgBox
 * to the platform box. The Record fixture installs a fixed documents folder hook before each test
 * and removes it afterwards, because the data logger folder default is taken from it. The last
 * test runs without the fixture and supplies the folder through the ANVIRA_PERSONAL environment
 * variable instead.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "platform/MessageBox.h"
#include "ProjectTestSupport.h"

using anvira::TProjectData;
using platform::RecordingMessageBox;

namespace {

// Gives the record a fixed documents folder for its defaults.
class Record : public ::testing::Test {
protected:
    void SetUp() override { anvira::SetDocumentsFolderHook([] { return std::string("/home/u/Dokumente"); }); }
    // An empty function removes the hook again, so tests outside the fixture see the lookup
    // without it.
    void TearDown() override { anvira::SetDocumentsFolderHook({}); }
};

// Calls one of the getters that fill a string through a member pointer and returns that string;
// the bool result is ignored.
std::string Ip(bool (TProjectData::*get)(std::string&) const, const TProjectData& d) {
    std::string t;
    (d.*get)(t);
    return t;
}

} // namespace

TEST_F(Record, NewRecordHoldsTheDefaults) {
    TProjectData d;
    EXPECT_EQ(d.GetAuthStr(), "");
    EXPECT_EQ(d.GetDeviceName(), "");
    EXPECT_EQ(d.GetDescription(), "");
    for (auto get : {&TProjectData::GetDeviceIpAddressText, &TProjectData::GetNetmaskText,
                     &TProjectData::GetGatewayText, &TProjectData::GetDNSServerText})
        EXPECT_EQ(Ip(get, d), "0.0.0.0");
    EXPECT_EQ(d.GetIpAddressText(), "0.0.0.0");
    // Pre-set to 1, so the check proves that GetNetmaskValue wrote 0.
    uint32_t v = 1;
    d.GetNetmaskValue(v);
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(d.GetDHCPEnabled());
    EXPECT_EQ(d.GetPortRemoteControl(), 3261);
    EXPECT_EQ(d.GetPortConfiguration(), 3262);
    EXPECT_EQ(d.GetPortFWDownload(), 3263);
    EXPECT_EQ(d.GetDevicePortRemoteControl(), 3261);
    EXPECT_EQ(d.GetDevicePortConfiguration(), 3262);
    EXPECT_EQ(d.GetDevicePortFWDownload(), 3263);
    // Eight feed slots, each numbered by its index, with UpdateInterval 600 while GetFeedUpdateN
    // reports 10: the interval is held in seconds and read in minutes.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d.GetFeedTransmit(i).Index, i);
        EXPECT_EQ(d.GetFeedTransmit(i).UpdateInterval, 600);
        EXPECT_FALSE(d.GetFeedActive(i));
        EXPECT_EQ(d.GetFeedURL(i), "");
    }
    // Five mailbox slots, each numbered by its index, with update 60, port 110, POP server flag 1
    // and inactive.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(d.GetPostfachIndex(j), j);
        EXPECT_EQ(d.GetPostfachUpdate(j), 60);
        EXPECT_EQ(d.GetPostfachPort(j), 110);
        EXPECT_EQ(d.GetPostfachPopServer(j), 1);
        EXPECT_EQ(d.GetPostfachAktiv(j), 0);
    }
    EXPECT_EQ(d.GetSMTPPort(), 25);
    EXPECT_EQ(d.GetSMTPAfterPOP(), 0);
    EXPECT_EQ(d.GetProjectId(), 0u);
    EXPECT_FALSE(d.GetModified());
    EXPECT_FALSE(d.GetOpen());
    EXPECT_EQ(d.GetDataloggerPrefix(), "");
    // The data logger folder defaults to what the documents folder hook returns.
    EXPECT_EQ(d.GetFolderDatalogger(), "/home/u/Dokumente");
    EXPECT_EQ(d.GetDeviceData().Size(), 0);
}

// Each setter: a changed value marks the record, the stored value again does not.
TEST_F(Record, SettersMarkModifiedOnlyOnChange) {
    struct Case {
        const char* name;
        std::function<void(TProjectData&)> change;
        std::function<void(TProjectData&)> same;
    } cases[] = {
        {"DeviceName", [](auto& d) { d.SetDeviceName("A"); }, [](auto& d) { d.SetDeviceName(""); }},
        {"Description", [](auto& d) { d.SetDescription("B"); }, [](auto& d) { d.SetDescription(""); }},
        {"AuthStr", [](auto& d) { d.SetAuthStr("pw"); }, [](auto& d) { d.SetAuthStr(""); }},
        {"DHCP", [](auto& d) { d.SetDHCPEnabled(false); }, [](auto& d) { d.SetDHCPEnabled(true); }},
        {"PortRemote", [](auto& d) { d.SetPortRemoteControl(1); }, [](auto& d) { d.SetPortRemoteControl(3261); }},
        {"PortConfig", [](auto& d) { d.SetPortConfiguration(1); }, [](auto& d) { d.SetPortConfiguration(3262); }},
        {"PortFW", [](auto& d) { d.SetPortFWDownload(1); }, [](auto& d) { d.SetPortFWDownload(3263); }},
        {"DevPortRemote", [](auto& d) { d.SetDevicePortRemoteControl(1); },
         [](auto& d) { d.SetDevicePortRemoteControl(3261); }},
        {"DevPortConfig", [](auto& d) { d.SetDevicePortConfiguration(1); },
         [](auto& d) { d.SetDevicePortConfiguration(3262); }},
        {"DevPortFW", [](auto& d) { d.SetDevicePortFWDownload(1); }, [](auto& d) { d.SetDevicePortFWDownload(3263); }},
        {"DeviceIp", [](auto& d) { d.SetDeviceIpAddressText("10.0.0.5"); },
         [](auto& d) { d.SetDeviceIpAddressText("0.0.0.0"); }},
        {"GatewayValue", [](auto& d) { d.SetGatewayValue(5); }, [](auto& d) { d.SetGatewayValue(0); }},
        {"Folder", [](auto& d) { d.SetFolderDatalogger("/x"); },
         [](auto& d) { d.SetFolderDatalogger("/home/u/Dokumente"); }},
        {"Prefix", [](auto& d) { d.SetDataloggerPrefix("p"); }, [](auto& d) { d.SetDataloggerPrefix(""); }},
        {"FeedURL", [](auto& d) { d.SetFeedURL5("u"); }, [](auto& d) { d.SetFeedURL5(""); }},
        {"FeedActive", [](auto& d) { d.SetFeedActive2(true); }, [](auto& d) { d.SetFeedActive2(false); }},
        {"FeedUpdate", [](auto& d) { d.SetFeedUpdate3(2); }, [](auto& d) { d.SetFeedUpdate3(10); }},
        {"PostfachName", [](auto& d) { d.SetPostfachName("n", 4); }, [](auto& d) { d.SetPostfachName("", 4); }},
        {"PostfachPort", [](auto& d) { d.SetPostfachPort(995, 1); }, [](auto& d) { d.SetPostfachPort(110, 1); }},
        {"SMTPSender", [](auto& d) { d.SetSMTPSender("a@b"); }, [](auto& d) { d.SetSMTPSender(""); }},
        {"SMTPPort", [](auto& d) { d.SetSMTPPort(587); }, [](auto& d) { d.SetSMTPPort(25); }},
    };
    // A fresh record per case, so one setter's change cannot leak into the next case.
    for (const auto& c : cases) {
        TProjectData d;
        // same runs first: writing the stored value must leave the flag clear, and only then may
        // change raise it.
        c.same(d);
        EXPECT_FALSE(d.GetModified()) << c.name;
        c.change(d);
        EXPECT_TRUE(d.GetModified()) << c.name;
    }
}

TEST_F(Record, PasswordAndNameAreComparedBeforeTheCut) {
    TProjectData d;
    d.SetAuthStr(std::string(17, 'a'));
    d.ClearModified();
    // The 20-character input is compared with the stored 17 characters before it is cut, so the
    // flag rises although the stored text ends up the same.
    d.SetAuthStr(std::string(17, 'a') + "bcd");
    EXPECT_EQ(d.GetAuthStr(), std::string(17, 'a'));
    EXPECT_TRUE(d.GetModified());
    // Device names keep 15 characters, so the 18-letter input loses its last three.
    d.SetDeviceName("ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(d.GetDeviceName(), "ABCDEFGHIJKLMNO");
}

TEST_F(Record, IpTextSetterKeepsRejectedTextAndPreviousValue) {
    TProjectData d;
    ASSERT_TRUE(d.SetIpAddressText("192.168.1.7"));
    d.ClearModified();
    EXPECT_FALSE(d.SetIpAddressText("192.168.1.300"));
    EXPECT_TRUE(d.GetModified());
    EXPECT_EQ(d.GetErrorText(), "Zeichenkette 192.168.1.300 ergibt keine g\xFCltige IP.");
    EXPECT_EQ(d.GetIpAddressText(), "192.168.1.300");
    d.ClearModified();
    EXPECT_TRUE(d.SetIpAddressText("192.168.1.300")); // same text: nothing converts
    EXPECT_FALSE(d.GetModified());
    // A text with leading zeros that converts is stored in its normalised form.
    EXPECT_TRUE(d.SetIpAddressText("192.168.001.010"));
    EXPECT_EQ(d.GetIpAddressText(), "192.168.1.10");
}

TEST_F(Record, SetDefaultsKeepsPrefixOpenFlagAndErrorText) {
    TProjectData d;
    d.SetDataloggerPrefix("pre");
    d.SetFolderDatalogger("/elsewhere");
    d.SetOpen();
    d.SetGatewayText("x");
    // SetDefaults resets the folder to the hook's value and clears the modified flag, but keeps
    // the prefix, the open flag and the error left by the failed gateway text.
    d.SetDefaults();
    EXPECT_EQ(d.GetDataloggerPrefix(), "pre");
    EXPECT_EQ(d.GetFolderDatalogger(), "/home/u/Dokumente");
    EXPECT_TRUE(d.GetOpen());
    EXPECT_FALSE(d.GetErrorText().empty());
    EXPECT_FALSE(d.GetModified());
}

TEST_F(Record, AssignmentKeepsTheTargetsDeviceSetupAndFolder) {
    TProjectData src;
    src.SetDeviceIpAddressText("10.0.0.5");
    src.SetDevicePortRemoteControl(1);
    src.SetIpAddressText("10.1.1.1");
    src.SetFolderDatalogger("/src");
    src.SetDataloggerPrefix("srcpre");
    src.SetOpen();
    src.SetPostfachPasswort("geheim", 2);
    TProjectData dst;
    // The expectations show what assignment carries: the connection address and the mailbox
    // passwords. The target keeps its own device address, device ports, folder, prefix and open
    // flag, and it ends up modified.
    dst = src;
    EXPECT_EQ(Ip(&TProjectData::GetDeviceIpAddressText, dst), "0.0.0.0");
    EXPECT_EQ(dst.GetDevicePortRemoteControl(), 3261);
    EXPECT_EQ(dst.GetIpAddressText(), "10.1.1.1");
    EXPECT_EQ(dst.GetFolderDatalogger(), "/home/u/Dokumente");
    EXPECT_EQ(dst.GetDataloggerPrefix(), "");
    EXPECT_FALSE(dst.GetOpen());
    EXPECT_TRUE(dst.GetModified());
    EXPECT_EQ(dst.GetPostfachPasswort(2), "geheim");
    // The copy constructor likewise leaves the device setup at its defaults while taking the
    // passwords.
    TProjectData copy(src);
    EXPECT_EQ(Ip(&TProjectData::GetDeviceIpAddressText, copy), "0.0.0.0");
    EXPECT_EQ(copy.GetPostfachPasswort(2), "geheim");
    TProjectData& alias = copy;
    copy = alias; // self-assignment keeps everything
    EXPECT_EQ(copy.GetPostfachPasswort(2), "geheim");
}

TEST_F(Record, AssignmentCarriesDeviceDataAndRereadsTheFlash) {
    TProjectData src;
    platform::TMemoryStream data(projecttest::DeviceDataWithFlash(projecttest::FlashWithId(77)));
    ASSERT_TRUE(src.SetDeviceData(&data));
    TProjectData dst;
    // The device data are copied and the target reads its flash image from them again, so project
    // id 77 and the flash word at 0x200000 come from the copied data.
    dst = src;
    EXPECT_EQ(dst.GetProjectId(), 77u);
    EXPECT_EQ(dst.GetFlashWord(0x200000), 0x4241);
    EXPECT_EQ(dst.GetDeviceData().ToString(), src.GetDeviceData().ToString());
}

TEST_F(Record, CloseClearsModifiedAndOpen) {
    TProjectData d;
    d.SetOpen();
    d.SetDeviceName("x");
    d.Close();
    EXPECT_FALSE(d.GetModified());
    EXPECT_FALSE(d.GetOpen());
}

TEST_F(Record, MsgBoxPassesTextCaptionAndStyle) {
    RecordingMessageBox box;
    // Only one answer is queued; the second box, whose style decodes to IDOK alone in the decoder
    // table, is expected to return IDOK.
    box.answers = {platform::IDNO};
    TProjectData d;
    EXPECT_EQ(d.MsgBox("Frage", "Titel", 0x24), platform::IDNO);
    EXPECT_EQ(d.MsgBox("Fehler!", "Fehler", 0x10010), platform::IDOK);
    ASSERT_EQ(box.calls.size(), 2u);
    EXPECT_EQ(box.calls[0].text, "Frage");
    EXPECT_EQ(box.calls[0].caption, "Titel");
    EXPECT_EQ(box.calls[1].style, 0x10010u);
}

TEST(RecordDefaults, DataloggerFolderIsTheUsersDocumentsFolder) {
    ::setenv("ANVIRA_PERSONAL", "/srv/dokumente", 1);
    // The folder default comes from ANVIRA_PERSONAL when no hook is set; it is read while the
    // record is built, so unsetting the variable right afterwards does not change the result.
    TProjectData d;
    ::unsetenv("ANVIRA_PERSONAL");
    EXPECT_EQ(d.GetFolderDatalogger(), "/srv/dokumente");
}
