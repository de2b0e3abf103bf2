// Tool information, blobs and the module settings file.
#include <filesystem>

#include "ClientTestSupport.h"
#include "platform/profile/PrivateProfile.h"
#include "testing/support/Files.h"

namespace esmundtest {
namespace {

using namespace esmund;

// The information request carries no bytes; only the two folders are set here, so the other fields
// checked below come from the fake tool as it stands, and the 260-character work folder shows that
// the client copies the whole area.
TEST_F(ClientTest, EtsInfoFillsEveryField) {
    tool.WithDevice([](faketool::DeviceModel& d) {
        d.settingsFolder = "/opt/ets/Modules/";
        d.workFolder = std::string(260, 'W');  // no zero byte in its area
        return 0;
    });
    tagETSINFO info;
    ASSERT_TRUE(client->GetEtsInfo(info));
    EXPECT_EQ(Last().code, FKT_GetEtsInfo);
    EXPECT_TRUE(Last().bytes.empty());
    EXPECT_EQ(info.dwInfo0, 0x02000001u);
    EXPECT_EQ(info.sInfo1, std::string(260, 'W'));
    EXPECT_EQ(info.sInfo2, "ETS2 V1.3");
    EXPECT_EQ(info.sInfo3, "/opt/ets/Modules/");
    EXPECT_EQ(info.dwInfo4, 4u);
    EXPECT_EQ(info.dwInfo5, 5u);
    EXPECT_EQ(info.abInfo6[0], 0x66);
    EXPECT_EQ(info.abInfo6[51], 0x66);
}

// A reply one byte short and one byte long are both refused, and the record passed in must keep
// its old text, so the length is checked before any field is written.
TEST_F(ClientTest, EtsInfoOfTheWrongLengthLeavesTheRecord) {
    for (ReplyMode m : {ReplyMode::OneShort, ReplyMode::OneLong}) {
        tool.ScriptFor(FKT_GetEtsInfo, Script{AckMode::Right, m});
        tagETSINFO info;
        info.sInfo1 = "kept";
        EXPECT_FALSE(client->GetEtsInfo(info));
        EXPECT_EQ(info.sInfo1, "kept");
    }
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ClientTest, BlobWriteAndReadGiveBackACopy) {
    Bytes blob = {9, 8, 7, 6, 5};
    // Handle 0 is refused before anything is sent, so the tool counts no block.
    EXPECT_FALSE(client->BlobWrite(blob.data(), 5, 0));
    EXPECT_EQ(tool.BlockCount(), 0u);
    EXPECT_TRUE(client->BlobWrite(blob.data(), 5, 42));
    EXPECT_EQ(Last().code, FKT_ClBlobWrite);
    // The block holds the handle and the length as four little-endian bytes each, then the data:
    // 42 gives 42,0,0,0 and 5 gives 5,0,0,0.
    EXPECT_EQ(Last().bytes, (Bytes{42, 0, 0, 0, 5, 0, 0, 0, 9, 8, 7, 6, 5}));
    Bytes got;
    EXPECT_TRUE(client->BlobRead(got, 42));
    EXPECT_EQ(Last().bytes, (Bytes{42, 0, 0, 0}));
    // The data stay when the next block replaces the received one.
    EXPECT_EQ(client->EibStartComm(), 0);
    EXPECT_EQ(got, blob);
    Bytes none = {1};
    // An unknown handle still succeeds, but it empties the vector, so the old content {1} does not
    // survive.
    EXPECT_TRUE(client->BlobRead(none, 43));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(client->BlobRead(none, 0));
    tool.ScriptFor(FKT_ClBlobRead, Script{AckMode::Right, ReplyMode::OneShort});
    EXPECT_FALSE(client->BlobRead(got, 42));  // shorter than its own length says
}

// The file name is the folder text, then the module name, then ".ini", with no separator added in
// between.
TEST(ModuleSettings, FileNameIsFolderTextAndModuleName) {
    EXPECT_EQ(TEts2Cdi::ModuleSettingsFile("C:\\Tool\\Modules\\", "ABC"), "C:\\Tool\\Modules\\ABC.ini");
    EXPECT_EQ(TEts2Cdi::ModuleSettingsFile("C:\\Tool", "ABC"), "C:\\ToolABC.ini");
}

TEST_F(ClientTest, ProfileReadsAndWritesTheModuleSettingsFile) {
    const std::string folder = root + "/Modules/";
    std::filesystem::create_directories(folder);
    tool.WithDevice([&](faketool::DeviceModel& d) { d.settingsFolder = folder; return 0; });
    testsupport::WriteFile(folder + "ABC.ini", "[Zielsystem]\r\nBcuSoftwareVersion=17\r\nLong=" + std::string(300, 'x') + "\r\n");
    std::string v;
    // Section and key names match whatever their case, and a value longer than 255 characters is
    // cut to 255.
    EXPECT_TRUE(client->ProfileRead("zielsystem", "BCUSOFTWAREVERSION", "0", v));
    EXPECT_EQ(v, "17");
    EXPECT_TRUE(client->ProfileRead("Zielsystem", "Long", "", v));
    EXPECT_EQ(v, std::string(255, 'x'));
    EXPECT_TRUE(client->ProfileRead("Zielsystem", "Missing", "dflt", v));
    EXPECT_EQ(v, "dflt");
    EXPECT_TRUE(client->ProfileWrite("Compiler", "DebugAbbruch1", "1"));
    // The written value is read back with other letter cases, so the write goes to the same
    // section and key.
    EXPECT_EQ(platform::GetPrivateProfileString("COMPILER", "debugabbruch1", "", 256, folder + "ABC.ini"), "1");
    // Without a folder separator the module name follows the folder text directly.
    tool.WithDevice([&](faketool::DeviceModel& d) { d.settingsFolder = root + "/Tool"; return 0; });
    EXPECT_TRUE(client->ProfileWrite("S", "K", "V"));
    EXPECT_TRUE(testsupport::Exists(root + "/ToolABC.ini"));
    // Every settings call costs one tool information request.
    tool.ClearRecords();
    EXPECT_TRUE(client->ProfileRead("S", "K", "", v));
    EXPECT_EQ(v, "V");
    ASSERT_EQ(tool.BlockCount(), 1u);
    EXPECT_EQ(Last().code, FKT_GetEtsInfo);
    // A folder that cannot be written is reported.
    tool.WithDevice([&](faketool::DeviceModel& d) { d.settingsFolder = root + "/no/such/folder/"; return 0; });
    EXPECT_FALSE(client->ProfileWrite("S", "K", "V"));
}

TEST_F(ClientTest, ProfileWithoutToolInformationLeavesTheValue) {
    // A wrong-length tool information reply leaves no folder to use, so both the read and the
    // write fail and the value passed in stays as it was.
    tool.ScriptFor(FKT_GetEtsInfo, Script{AckMode::Right, ReplyMode::OneLong, 0, 2});
    std::string v = "kept";
    EXPECT_FALSE(client->ProfileRead("S", "K", "d", v));
    EXPECT_EQ(v, "kept");
    EXPECT_FALSE(client->ProfileWrite("S", "K", "V"));
}

} // namespace
} // namespace esmundtest
