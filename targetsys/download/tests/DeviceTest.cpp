// The memory model of a whole target read from a compiler output (two CPUs and a property
// segment): segments and their images, the old-data file written and read back, the project
// id around a download, and the choice of download mode with its fallback.
#include "targetsys/download/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "targetsys/framework/Exceptions.h"
#include "targetsys/tests/ZielsystemFixture.h"
#include "testing/support/HexText.h"

using namespace holmar;
using testsupport::IntelHexRecord;

namespace {

// Frames a body between an opening "<name>" line and a closing "</name>" line, the layout the
// compiler output and the old-data file both use here. The body must end in \r\n itself so that
// the closing mark starts its own line: Section("A", "x\r\n") gives "<A>\r\nx\r\n</A>\r\n".
std::string Section(const std::string& name, const std::string& body) {
    return "<" + name + ">\r\n" + body + "</" + name + ">\r\n";
}

// Device 0: an application segment in EEPROM (0x100..0x1FF, one page of 256 bytes per
// cluster) and the address table as a property segment; device 1: firmware in flash.
std::string CompilerOutput(const std::string& appData = "Data:  00100 001FF 00000 01 FF 0001 0100\r\n") {
    // The descriptor's columns follow the header the old-data file writes (dwStart dwEnd dwOffset
    // eInit bInit dwPagePerCluster dwPageSize). The default gives window 0x100..0x1FF, offset 0,
    // eInit 1 (read as edmInit), fill byte 0xFF and one page of 0x100 per cluster. The firmware's
    // line gives two pages of 0x80 and eInit 0, which the first test reads as edmCopy.
    const std::string app = "Device/0/Application/1/Eeprom/0";
    const std::string fw = "Device/1/Firmware/0/Flash/0";
    // "#Device/7" is a comment line and names no device; "#comment" inside the application segment
    // is passed over as well. The application image comes from two data sections: Code puts 0x12
    // 0x34 at 0x100 and Table puts 0x00 0xFF 0x05 at 0x1F0, five present bytes in all. Each data
    // section closes with an end record (type 1). The property line carries PID 1 and the window
    // 0x4000..0x4192.
    return Section("Device", "Device/0\r\n#Device/7\r\nDevice/1\r\n") +
           Section("Device/0", "Device/0/Application\r\nDevice/0/Property\r\n") +
           Section("Device/0/Application", "Device/0/Application/1\r\n") +
           Section("Device/0/Application/1", "Device/0/Application/1/Eeprom\r\n") +
           Section("Device/0/Application/1/Eeprom", app + "\r\n") +
           Section(app, "#comment\r\n" + appData + app + "/Code\r\n" + app + "/Table\r\n") +
           Section(app + "/Code", IntelHexRecord(0, 0x100, "\x12\x34") + IntelHexRecord(1, 0, "")) +
           Section(app + "/Table", IntelHexRecord(0, 0x1F0, std::string("\x00\xFF\x05", 3)) + IntelHexRecord(1, 0, "")) +
           Section("Device/0/Property", "Device/0/Property/AddressTable\r\n") +
           Section("Device/0/Property/AddressTable", "SX Property BIM112 0001 04000 04192\r\n" +
                                                        IntelHexRecord(0, 0x4000, "\x01\x11\x05") +
                                                        IntelHexRecord(1, 0, "")) +
           Section("Device/1", "Device/1/Firmware\r\n") + Section("Device/1/Firmware", "Device/1/Firmware/0\r\n") +
           Section("Device/1/Firmware/0", "Device/1/Firmware/0/Flash\r\n") +
           Section("Device/1/Firmware/0/Flash", fw + "\r\n") +
           Section(fw, "Data:  08000 080FF 00000 00 FF 0002 0080\r\n" + fw + "/Code\r\n") +
           Section(fw + "/Code", IntelHexRecord(0, 0x8000, "\xAA\xBB") + IntelHexRecord(1, 0, ""));
}

// Each test builds one whole target: an EIB system with physical address 0x1105 whose stream holds
// the compiler output, and a TEtsDevice over that system, kept in target. The device is given a
// pointer to the fixture's TZielsystem, so it has to be destroyed before that system is.
class Target : public holmartest::ZielsystemFixture {
protected:
    // May be called more than once in a test; each call makes a new TEtsDevice that replaces the
    // old one. The output goes into the stream before the device is made, so a later Einlesen
    // parses exactly this text.
    TZielsystem& MakeTarget(const std::string& output = CompilerOutput()) {
        TZielsystem& z = Make();
        z.SetMedium(medEib);
        z.SetNewPhysAddr(0x1105);
        *z.pStream = platform::TMemoryStream(output);
        z.ggfInitEIB();  // the tool's progress dialog records the progress lines
        target = std::make_unique<TEtsDevice>(&z);
        return z;
    }
    // target points into the fixture's TZielsystem, so it is released before the fixture tears
    // that system down.
    void TearDown() override {
        target.reset();
        ZielsystemFixture::TearDown();
    }
    // Segments are looked up by their compiler section name and dereferenced at once. GetSpeicher
    // gives nullptr for a name it does not know, so these helpers are only usable after Einlesen
    // has run.
    TSpeicher& App() { return *target->GetSpeicher("Device/0/Application/1/Eeprom/0"); }
    TSpeicher& Prop() { return *target->GetSpeicher("Device/0/Property/AddressTable"); }
    TSpeicher& Fw() { return *target->GetSpeicher("Device/1/Firmware/0/Flash/0"); }
    // The file name comes from the id alone; the tests below treat id 0x0000ABCD as X0000ABCD.epf
    // in root.
    std::string OldDataFile(uint32_t id) { return ReadFile(root + "/" + OldDataFileName(id)); }
    // The requests of the loader's mailbox by command letter, in order.
    std::string Commands() const {
        std::string s;
        // Only writes to the mailbox at 0xFFB00 that carry at least two bytes are counted. Their
        // second byte is the command letter, so a project id write adds 'O'.
        for (const auto& c : client->user)
            if (c.write && c.start == 0xFFB00 && c.data.size() > 1) s += char(c.data[1]);
        return s;
    }
    // Takes the six-byte 'O' writes and joins bytes 2..5 with the most significant first: 12 34 56
    // 78 gives 0x12345678. The value 0xFFFFFFFF is the invalid id a device is sent before its
    // segments go out.
    std::vector<uint32_t> ProjectIds() const {
        std::vector<uint32_t> ids;
        for (const auto& c : client->user)
            if (c.write && c.start == 0xFFB00 && c.data.size() == 6 && c.data[1] == 'O')
                ids.push_back(uint32_t(c.data[2]) << 24 | uint32_t(c.data[3]) << 16 | uint32_t(c.data[4]) << 8 |
                              c.data[5]);
        return ids;
    }
    std::unique_ptr<TEtsDevice> target;
};

// Turns an EZielsystem into "sText|sDetail" so that a case compares a single string. Success gives
// "no error", and any other exception passes through unchanged.
std::string TextOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EZielsystem& e) {
        return e.sText + "|" + e.sDetail;
    }
    return "no error";
}

} // namespace

TEST_F(Target, ReadsDevicesSegmentsAndTheirWindows) {
    MakeTarget();
    target->Einlesen();
    ASSERT_EQ(target->Devices.size(), 2u) << "the commented device is left out";
    EXPECT_EQ(target->Devices[0]->Speicher.size(), 2u);
    EXPECT_EQ(target->Devices[1]->wDeviceNr, 1);

    TSpeicher& app = App();
    // The name is built from the path: device 0 becomes CPU0, and the segment number is joined to
    // its kind, so Application/1 becomes Application1.
    EXPECT_EQ(app.GetSpeicherNamen(), "CPU0 / Application1 / Eeprom");
    EXPECT_EQ(app.wSegmentNr, 1);
    EXPECT_EQ(app.NewData->AddrStart(), 0x100u);
    EXPECT_EQ(app.NewData->AddrEnd(), 0x1FFu);
    EXPECT_EQ(app.dwPagePerCluster, 1u);
    EXPECT_EQ(app.dwPageSize, 0x100u);
    // eInit comes from the descriptor's eInit column: 01 gives edmInit here, and the firmware's 00
    // gives edmCopy.
    EXPECT_EQ(app.eInit, edmInit);
    EXPECT_EQ(app.NewData->Name, "NewData: Device/0/Application/1/Eeprom/0: CPU0 / Application1 / Eeprom");

    TSpeicher& prop = Prop();
    EXPECT_EQ(prop.eMemory, mtProperty);
    EXPECT_EQ(prop.wPid, 1);
    EXPECT_EQ(prop.NewData->AddrStart(), 0x4000u);
    EXPECT_EQ(prop.NewData->AddrEnd(), 0x4192u);
    // The property keeps its compiler section name for the old-data file, unlike the application
    // segment, whose old-data section is named Device/0/Application1/1/Eeprom/0.
    EXPECT_EQ(prop.OldDataSection(), "Device/0/Property/AddressTable");

    EXPECT_EQ(Fw().dwPagePerCluster, 2u);
    EXPECT_EQ(Fw().eInit, edmCopy);
    // An unknown section name gives nullptr rather than an error.
    EXPECT_EQ(target->GetSpeicher("Device/0/Nothing"), nullptr);

    // Reading again replaces the devices, it does not add to them.
    target->Einlesen();
    EXPECT_EQ(target->Devices.size(), 2u);
}

TEST_F(Target, FaultyListsOfTheCompilerOutput) {
    // A letter and 70000 give the same refusal. A misspelled kind (Applikation) and a changed case
    // (EEPROM) both leave the kind undefined, so names are matched exactly.
    struct Case {
        std::string device, seg, num, mem, expected;
    } cases[] = {
        {"Dev/1", "", "", "", "internal error|sDevice.SubString != \"Device\""},
        {"Device/x", "", "", "", "internal error|No Device-Number found!"},
        {"Device/70000", "", "", "", "internal error|No Device-Number found!"},
        {"Device/0", "Device/0/Applikation", "", "", "internal error|eSegment == smtUndefined"},
        {"Device/0", "Device/0/Application", "Device/0/Application/", "",
         "internal error|No Segment-Number found! 'Device/0/Application/'"},
        {"Device/0", "Device/0/Application", "Device/0/Application/1", "Device/0/Application/1/EEPROM",
         "internal error|eMemory == mtUndefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Only the levels a case needs are added, down to the faulty one; a case that fails in the
        // device list never reaches the deeper sections.
        std::string out = Section("Device", c.device + "\r\n");
        if (!c.seg.empty()) out += Section("Device/0", c.seg + "\r\n");
        if (!c.num.empty()) out += Section("Device/0/Application", c.num + "\r\n");
        if (!c.mem.empty()) out += Section("Device/0/Application/1", c.mem + "\r\n");
        MakeTarget(out);
        EXPECT_EQ(TextOf([&] { target->Einlesen(); }), c.expected);
        // Released before the next case makes its own target.
        target.reset();
    }
}

TEST_F(Target, SegmentDescriptors) {
    // Of two descriptors the later one holds, so the end is 0x17F. "Data:" with no space after the
    // colon is not read as a descriptor at all, which leaves the segment without images and
    // without an error. Three fields instead of seven fail the scan. Zero pages per cluster is
    // refused, and the message names both values.
    struct Case {
        std::string data;
        uint32_t end;   // 0: no images
        std::string error;
    } cases[] = {
        {"Data:  00100 001FF 00000 01 FF 0001 0100\r\nData:  00100 0017F 00000 01 FF 0001 0080\r\n", 0x17F, ""},
        {"Data:00100 001FF 00000 01 FF 0001 0100\r\n", 0, ""},
        {"Data: 0 7FFF 0\r\n", 0, "sscanf-Error: nScann != 7|"},
        {"Data:  00100 001FF 00000 01 FF 0000 0100\r\n", 0, "dwPagePerCluster=0x0 dwPageSize=0x100 invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        MakeTarget(CompilerOutput(c.data));
        const std::string text = TextOf([&] { target->Einlesen(); });
        if (!c.error.empty()) {
            // Only the prefix is compared, because the error text may go on with more detail.
            EXPECT_EQ(text.substr(0, c.error.size()), c.error);
        } else {
            ASSERT_EQ(text, "no error");
            if (c.end) {
                EXPECT_EQ(App().NewData->AddrEnd(), c.end) << "the later descriptor holds";
            } else {
                // A segment without a descriptor has no image: collecting its data throws, and
                // writing its old data adds nothing to the stream.
                EXPECT_EQ(App().NewData, nullptr);
                EXPECT_EQ(TextOf([&] { App().DatenErfassen(); }), "internal error|!NewData");
                platform::TMemoryStream s;
                App().WriteToStream(&s);
                EXPECT_EQ(s.Size(), 0);
            }
        }
        target.reset();
    }
}

TEST_F(Target, PropertySectionWithoutLines) {
    std::string out = CompilerOutput();
    const std::string body = Section("Device/0/Property/AddressTable", "SX Property BIM112 0001 04000 04192\r\n" +
                                                                          IntelHexRecord(0, 0x4000, "\x01\x11\x05") +
                                                                          IntelHexRecord(1, 0, ""));
    // Swaps the whole property section for one with the same marks and no lines in between, so the
    // reader finds the section but nothing inside it.
    out.replace(out.find(body), body.size(), Section("Device/0/Property/AddressTable", ""));
    MakeTarget(out);
    EXPECT_EQ(TextOf([&] { target->Einlesen(); }),
              "TSpeicher::EinlesenProperty: ERROR: Keine Daten zwischen den Marken <Device/0/Property/AddressTable>|");
}

TEST_F(Target, CollectsTheNewImages) {
    MakeTarget();
    target->Einlesen();
    target->DatenErfassen();
    // The five bytes of both data sections land in one image. 0x1F1 holds 0xFF, which is the fill
    // byte, and it still counts as present with patch 0xFF.
    THexFileData& app = *App().NewData;
    EXPECT_EQ(app.PatchAnzahl(), 5u) << "both data sections";
    EXPECT_EQ(app.GetData(0x100), 0x12);
    EXPECT_EQ(app.GetData(0x1F1), 0xFF);
    EXPECT_EQ(app.GetPatch(0x1F1), 0xFF);
    // The property and firmware images take only the three and two bytes of their own records.
    EXPECT_EQ(Prop().NewData->PatchAnzahl(), 3u);
    EXPECT_EQ(Prop().NewData->GetData(0x4001), 0x11);
    EXPECT_EQ(Fw().NewData->PatchAnzahl(), 2u);
    // Collecting reports each segment on the progress dialog, with the segment's name after "Daten
    // erfassen".
    EXPECT_NE(std::find(progress->lines.begin(), progress->lines.end(),
                        "2:Daten erfassen: CPU0 / Application1 / Eeprom"),
              progress->lines.end());
}

TEST_F(Target, OldDataFileWrittenAndReadBack) {
    TZielsystem& z = MakeTarget();
    z.dwProjektId = 0x11223344;
    target->Einlesen();
    target->DatenErfassen();
    target->DatenWriteToFile();
    // In the file, each section opens with the column header and gives its values in hex without
    // leading zeros. The image follows as records ending in the end record, and a blank line
    // closes the section. The table's three bytes form one record at 0x1F0, and the property
    // section uses its own header.
    const std::string app = "Device/0/Application1/1/Eeprom/0";
    const std::string expected =
        "<" + app + ">\r\n#Data: dwStart dwEnd dwOffset eInit bInit dwPagePerCluster dwPageSize\r\n"
        "Data: 100 1FF 0 1 FF 1 100\r\n:020100001234B7\r\n:0301F00000FF0508\r\n:00000001FF\r\n</" + app + ">\r\n\r\n"
        "<Device/0/Property/AddressTable>\r\nSX Comment Mask PID_OBJECT_ID dwStart dwEnd\r\n"
        "SX Property BIM112 0001 4000 4192\r\n:03400000011105A6\r\n:00000001FF\r\n</Device/0/Property/AddressTable>\r\n\r\n"
        "<Device/1/Firmware/0/Flash/0>\r\n#Data: dwStart dwEnd dwOffset eInit bInit dwPagePerCluster dwPageSize\r\n"
        "Data: 8000 80FF 0 0 FF 2 80\r\n:02800000AABB19\r\n:00000001FF\r\n</Device/1/Firmware/0/Flash/0>\r\n\r\n";
    EXPECT_EQ(OldDataFile(0x11223344), expected);

    // A new run on the device that carries that id reads every segment's old image.
    target.reset();
    zs.reset();
    TZielsystem& z2 = MakeTarget();
    // dwProjektIdIst, the id the device reports, chooses the file that DatenReadFromFile reads.
    // Every segment's old image comes back byte for byte.
    z2.dwProjektIdIst = 0x11223344;
    target->Einlesen();
    ASSERT_TRUE(target->DatenReadFromFile());
    EXPECT_EQ(App().OldData->PatchAnzahl(), 5u);
    EXPECT_EQ(App().OldData->GetData(0x1F2), 0x05);
    EXPECT_EQ(Prop().OldData->PatchAnzahl(), 3u);
    EXPECT_EQ(Fw().OldData->GetData(0x8001), 0xBB);
}

TEST_F(Target, OldDataOfASkippedOrBrokenSection) {
    TZielsystem& z = MakeTarget();
    // The device reports 0xABCD, so the file looked for is X0000ABCD.epf, and it does not exist
    // yet.
    z.dwProjektIdIst = 0x0000ABCD;
    target->Einlesen();
    // No file: false, nothing read.
    EXPECT_FALSE(target->DatenReadFromFile());

    // Device 0's first segment has records outside its window: its old image stays as it was and
    // the device's later segment is not read; device 1 still is.
    const std::string fw = "Device/1/Firmware/0/Flash/0";
    // The file's application section has a byte at 0x300, which lies outside the window
    // 0x100..0x1FF.
    WriteFile(root + "/X0000ABCD.epf",
              Section("Device/0/Application1/1/Eeprom/0", IntelHexRecord(0, 0x300, "\x01") + IntelHexRecord(1, 0, "")) +
                  Section("Device/0/Property/AddressTable", IntelHexRecord(0, 0x4000, "\x07") + IntelHexRecord(1, 0, "")) +
                  Section(fw, IntelHexRecord(0, 0x8000, "\x42") + IntelHexRecord(1, 0, "")));
    // A byte put in before reading shows that the failed section leaves the old image as it was,
    // without emptying it.
    App().OldData->Insert(0x150, uint8_t(0x99));
    EXPECT_TRUE(target->DatenReadFromFile());
    EXPECT_EQ(App().OldData->PatchAnzahl(), 1u);
    EXPECT_EQ(App().OldData->GetData(0x150), 0x99);
    // Nothing is read here even though this section is valid, because it comes after the failed
    // one on device 0.
    EXPECT_EQ(Prop().OldData->PatchAnzahl(), 0u);
    // Device 1 is read whatever happened on device 0.
    EXPECT_EQ(Fw().OldData->GetData(0x8000), 0x42);

    // A skipped segment reads nothing and writes no section.
    target->DoNotHandleSegment(1, smtFirmware, 0);
    target->DoNotHandleSegment(0, smtApplication, 2);  // another segment number: no effect
    EXPECT_TRUE(Fw().bDoNotHandle);
    EXPECT_FALSE(App().bDoNotHandle);
    // A skipped segment reports success without touching the stream, so even nullptr passes.
    EXPECT_TRUE(Fw().ReadFromStream(nullptr));
    // The new id gives a new file name. Writing that file removes the file of the device's current
    // id.
    z.dwProjektId = 0x0000ABCE;
    target->DatenErfassen();
    target->DatenWriteToFile();
    const std::string written = OldDataFile(0x0000ABCE);
    // The skipped firmware writes no section, while the other segments still do.
    EXPECT_EQ(written.find(fw), std::string::npos);
    EXPECT_NE(written.find("<Device/0/Property/AddressTable>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root + "/X0000ABCD.epf")) << "the old id's file goes";
}

TEST_F(Target, ImportedOldDataFromAPlainHexStream) {
    MakeTarget();
    target->Einlesen();
    // Two bytes inside the firmware window 0x8000..0x80FF, followed by the end record.
    platform::TMemoryStream good(IntelHexRecord(0, 0x8010, "\x01\x02") + IntelHexRecord(1, 0, ""));
    target->ImportOldData(1, smtFirmware, mtFlash, &good);
    EXPECT_EQ(Fw().OldData->PatchAnzahl(), 2u);
    // A stream that fails half-way leaves the old image whole; the failure is only traced.
    platform::TMemoryStream bad(IntelHexRecord(0, 0x8020, "\x03") + IntelHexRecord(0, 0x9000, "\x04"));
    // The second record lies at 0x9000, outside the window, and no end record follows.
    target->ImportOldData(1, smtFirmware, mtFlash, &bad);
    EXPECT_EQ(Fw().OldData->PatchAnzahl(), 2u);
    // 0x8020 came before the failure and is still not kept.
    EXPECT_EQ(Fw().OldData->GetPatch(0x8020), 0);
    EXPECT_NE(Trace().find("ImportData->Read: Fehler!"), std::string::npos);
    // A null stream is ignored.
    target->ImportOldData(1, smtFirmware, mtFlash, nullptr);
    EXPECT_EQ(Fw().OldData->PatchAnzahl(), 2u);
}

TEST_F(Target, ProjectIdAroundTheDownloadOfEachDevice) {
    TZielsystem& z = MakeTarget();
    z.dwProjektId = 0x12345678;
    target->Einlesen();
    target->DatenErfassen();
    std::vector<std::string> blocks;
    // Takes the place of the block download: each segment's image name is recorded and the block
    // is reported as written.
    z.BlockDownloader = [&](THexFileData* d, uint32_t, uint32_t, TEnumDownloadInit) {
        blocks.push_back(d->Name);
        return true;
    };
    // Leave the property and its unload out of this run; device 1 writes its id into flash.
    target->DoNotHandleSegment(0, smtProperty, 0);
    // Device 1 gets its id written into flash at 0x80F0..0x80F3 rather than by mailbox command.
    // With false the least significant byte goes first (0x78 at 0x80F0); with true the most
    // significant goes first, as the second run shows.
    target->SetProjektIdMemoryAccess(1, mtFlash, 0x80F0, false);
    target->Download(dlmNormal);
    EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{0xFFFFFFFF, 0x12345678})) << "device 0 by command";
    EXPECT_EQ(client->Peek(0x80F0), 0x78);
    EXPECT_EQ(client->Peek(0x80F3), 0x12);
    // Two blocks: device 0's application and device 1's firmware; the property is skipped.
    EXPECT_EQ(blocks.size(), 2u);

    // The recorded writes and the fake's memory are cleared so that the second run's bytes stand
    // alone.
    client->user.clear();
    client->mem.clear();
    blocks.clear();
    // This profile entry keeps device 0 out of the download: it gets no id commands and sends no
    // blocks, and only a trace line records the skip.
    client->ProfileWrite("Debug No Download for", "Device0", "1");
    target->SetProjektIdMemoryAccess(1, mtFlash, 0x80F0, true);
    target->Download(dlmNormal);
    EXPECT_TRUE(ProjectIds().empty()) << "device 0 is left alone";
    EXPECT_EQ(client->Peek(0x80F0), 0x12) << "most significant byte first";
    EXPECT_EQ(client->Peek(0x80F3), 0x78);
    EXPECT_EQ(blocks.size(), 1u);
    EXPECT_NE(Trace().find("DEBUG NODOWNLOAD: Device0"), std::string::npos);
}

// The id of this run may be the id of another device's last download (the id's formula gives
// the same value for many times). Before the id goes to the device it is counted on past every
// id whose old-data file lies in the folder, so no other download's file is overwritten. Each
// run takes ids of its own: the process gives no id twice, so a repeated run finds the ids of
// the runs before it given.
TEST_F(Target, AnIdWhoseOldDataFileExistsIsCountedOnBeforeItIsWritten) {
    // Counts the runs in this process so that each run takes ids 0x100 apart. The first run uses
    // 0x12345678, a repeat uses 0x12345778, which keeps clear of files an earlier run left behind.
    static uint32_t runs = 0;
    const uint32_t id = 0x12345678 + 0x100 * runs++;
    auto file = [this](uint32_t n) { return root + "/" + OldDataFileName(n); };
    TZielsystem& z = MakeTarget();
    z.dwProjektId = id;
    z.dwProjektIdIst = 0x0000ABCD;
    // The files for id and id+1 belong to other downloads, so the id is counted on twice, to id+2.
    // The device's own X0000ABCD.epf does not block any id.
    WriteFile(file(id), "another device\r\n");
    WriteFile(file(id + 1), "a third one\r\n");
    WriteFile(root + "/X0000ABCD.epf", "this device's last download\r\n");
    target->Einlesen();
    target->DatenErfassen();
    z.BlockDownloader = [&](THexFileData*, uint32_t, uint32_t, TEnumDownloadInit) { return true; };
    target->DoNotHandleSegment(0, smtProperty, 0);
    target->Download(dlmNormal);
    EXPECT_EQ(z.dwProjektId, id + 2);
    // No flash address is set here, so both devices get their ids by command: first the invalid
    // id, then the new one, once per device.
    EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{0xFFFFFFFF, id + 2, 0xFFFFFFFF, id + 2}));
    target->DatenWriteToFile();
    // The other downloads' files are left as they were, and the new file holds this target's
    // sections.
    EXPECT_EQ(OldDataFile(id), "another device\r\n");
    EXPECT_EQ(OldDataFile(id + 1), "a third one\r\n");
    EXPECT_NE(OldDataFile(id + 2).find("<Device/0/Application1/1/Eeprom/0>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root + "/X0000ABCD.epf")) << "the device's old file goes";

    // The device's own current id counts as taken too: its file is replaced by a new id's.
    client->user.clear();
    // Now the device reports id+2, and the folder holds that id's file, so that id counts as taken
    // too. The next id is id+3, and the id+2 file is removed when the new file is written.
    z.dwProjektIdIst = z.dwProjektId = id + 2;
    target->Download(dlmNormal);
    EXPECT_EQ(z.dwProjektId, id + 3);
    target->DatenWriteToFile();
    EXPECT_FALSE(std::filesystem::exists(file(id + 2)));
    EXPECT_TRUE(std::filesystem::exists(file(id + 3)));
    EXPECT_EQ(OldDataFile(id), "another device\r\n");
}

// No download sends nothing, neither the ids nor a selection nor an unload, and records
// nothing: the devices keep what the old-data file already says.
TEST_F(Target, NoDownloadSendsAndRecordsNothing) {
    TZielsystem& z = MakeTarget();
    z.dwProjektId = 0x12345678;
    target->Einlesen();
    target->DatenErfassen();
    int blocks = 0;
    // Counts the calls and always reports success, so any block that were sent would show up in
    // blocks.
    z.BlockDownloader = [&](THexFileData*, uint32_t, uint32_t, TEnumDownloadInit) { return ++blocks > 0; };
    client->user.clear();
    // ctrl holds the property control frames; clearing it lets the test show that no unload was
    // sent.
    client->ctrl.clear();
    target->Download(dlmNoDownload);
    target->DatenWriteToFile();
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(Commands(), "");
    EXPECT_TRUE(client->ctrl.empty()) << "no unload";
    // A no-download run followed by DatenWriteToFile leaves no file for the id.
    EXPECT_FALSE(std::filesystem::exists(root + "/" + OldDataFileName(0x12345678)));
    // A real download afterwards records again.
    target->Download(dlmNormal);
    target->DatenWriteToFile();
    EXPECT_TRUE(std::filesystem::exists(root + "/" + OldDataFileName(0x12345678)));
}

// The old-data folder comes from the tool's settings: when they cannot be read the folder is
// unknown, and neither the download nor the old-data file may go on with the work folder.
TEST_F(Target, AnUnreadableProjectFolderStopsBeforeAnythingIsSentOrWritten) {
    TZielsystem& z = MakeTarget();
    z.dwProjektId = 0x12345678;
    // ProjektPfad "Proj" puts the old-data folder at root/Proj.
    client->ProfileWrite("Zielsystem", "ProjektPfad", "Proj");
    std::filesystem::create_directories(root + "/Proj");
    target->Einlesen();
    target->DatenErfassen();
    int blocks = 0;
    z.BlockDownloader = [&](THexFileData*, uint32_t, uint32_t, TEnumDownloadInit) { return ++blocks > 0; };
    client->user.clear();
    client->ctrl.clear();
    // With infoOk false the tool's settings cannot be read, so the folder is unknown.
    client->infoOk = false;
    // The download refuses with an error that names ProjektPfad, before any block or mailbox
    // command goes out.
    EXPECT_NE(TextOf([&] { target->Download(dlmNormal); }).find("ProjektPfad"), std::string::npos);
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(Commands(), "");
    // Writing the file fails as well, and neither the work folder nor Proj receives it.
    EXPECT_NE(TextOf([&] { target->DatenWriteToFile(); }), "no error");
    EXPECT_FALSE(std::filesystem::exists(root + "/" + OldDataFileName(0x12345678)));
    EXPECT_FALSE(std::filesystem::exists(root + "/Proj/" + OldDataFileName(0x12345678)));

    client->infoOk = true;
    target->Download(dlmNormal);
    target->DatenWriteToFile();
    EXPECT_TRUE(std::filesystem::exists(root + "/Proj/" + OldDataFileName(0x12345678)));
    EXPECT_FALSE(std::filesystem::exists(root + "/" + OldDataFileName(0x12345678)));
}

TEST_F(Target, AFailedSegmentLeavesTheInvalidId) {
    TZielsystem& z = MakeTarget();
    z.dwProjektId = 0x12345678;
    target->Einlesen();
    target->DatenErfassen();
    // Every block fails.
    z.BlockDownloader = [&](THexFileData*, uint32_t, uint32_t, TEnumDownloadInit) { return false; };
    target->DoNotHandleSegment(0, smtProperty, 0);
    // dlmFast with an empty old image turns into Normal. Normal falls back to Alles, and Alles
    // failing ends the download. The trace records both changes of mode.
    EXPECT_EQ(TextOf([&] { target->Download(dlmFast); }),
              "Download konnte nicht korrekt beendet werden!|DownloadBlock() = false");
    // Only device 0's invalid id was sent: device 1 was never started, and no new id followed.
    EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{0xFFFFFFFF}));
    const std::string t = Trace();
    EXPECT_NE(t.find("OldData->PatchAnzahl() == 0: wechsel DownloadMode: NORMAL"), std::string::npos);
    EXPECT_NE(t.find("dlmNormal => dlmAlles"), std::string::npos);
}

// The mode a user segment is sent in, by old image, declared id and start mode.
TEST_F(Target, ModeChoiceAndFallback) {
    struct Attempt {
        TEnumDownloadInit init;
        uint32_t bytes;
    };
    struct Case {
        const char* name;
        TEnumDownloadMode start;
        bool oldImage;       // old image = the new one, but 0x101 differs and 0x1F0 was never held
        uint32_t declaredId; // dwIstProjectId; the device reports 0x77
        int failures;        // attempts that fail before one succeeds
        std::vector<Attempt> attempts;
        std::string result;
        TEnumDownloadMode modeAfter;
    } cases[] = {
        {"fast sends the differences", dlmFast, true, 0, 0, {{edmCopy, 3}}, "no error", dlmFast},
        {"fast without old data is normal", dlmFast, false, 0, 0, {{edmInit, 4}}, "no error", dlmNormal},
        {"declared id differs", dlmFast, true, 0x55, 0, {{edmInit, 4}}, "no error", dlmNormal},
        {"declared id matches", dlmFast, true, 0x77, 0, {{edmCopy, 3}}, "no error", dlmFast},
        {"normal leaves out the fill byte", dlmNormal, true, 0, 0, {{edmInit, 4}}, "no error", dlmNormal},
        {"all sends the window", dlmAlles, true, 0, 0, {{edmInit, 256}}, "no error", dlmAlles},
        {"fast falls back twice", dlmFast, true, 0, 2, {{edmCopy, 3}, {edmInit, 4}, {edmInit, 256}}, "no error",
         dlmAlles},
        {"all fails", dlmAlles, true, 0, 9, {{edmInit, 256}},
         "Download konnte nicht korrekt beendet werden!|DownloadBlock() = false", dlmAlles},
        {"no download", dlmNoDownload, true, 0, 0, {}, "no error", dlmUndefined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZielsystem& z = MakeTarget();
        target->Einlesen();
        target->DatenErfassen();
        // The device reports 0x77. In these cases a declared id of 0 leaves Fast as it is; 0x55
        // differs and forces Normal; 0x77 matches and keeps Fast.
        z.dwProjektIdIst = 0x77;
        // Reset here so that modeAfter shows the mode Download leaves behind; a no-download run
        // leaves it undefined.
        z.eDownloadMode = dlmUndefined;
        TSpeicher& app = App();
        if (c.oldImage) {
            // Old image: 0x100 is equal, 0x101 differs (0x35 against the new 0x34), 0x1F2 is
            // equal, and 0x1F0 and 0x1F1 are absent. Fast copies 0x101, 0x1F0 and 0x1F1, three
            // bytes. Normal sends the five new bytes less 0x1F1, the fill byte, four bytes. Alles
            // sends the whole window, 256 bytes.
            app.OldData->Insert(0x100, uint8_t(0x12));
            app.OldData->Insert(0x101, uint8_t(0x35));
            app.OldData->Insert(0x1F2, uint8_t(0x05));
        }
        app.SetIstProjectId(0, c.declaredId);
        std::vector<Attempt> seen;
        int failures = c.failures;
        z.BlockDownloader = [&](THexFileData* d, uint32_t ppc, uint32_t ps, TEnumDownloadInit init) {
            // Every attempt gets the segment's one page per cluster and page size 0x100, and
            // dwToWrite is set to the size of that attempt's image.
            EXPECT_EQ(ppc, 1u);
            EXPECT_EQ(ps, 0x100u);
            EXPECT_EQ(z.dwToWrite, d->PatchAnzahl());
            seen.push_back({init, d->PatchAnzahl()});
            if (c.start == dlmFast && init == edmCopy) {
                // The differing byte and the new 0xFF the old image never held are sent.
                EXPECT_NE(d->GetPatch(0x101), 0);
                EXPECT_NE(d->GetPatch(0x1F1), 0);
                EXPECT_EQ(d->GetPatch(0x100), 0);
            }
            // The first `failures` calls fail. With 2, the calls see 2, 1 and 0 and return false,
            // false, true.
            return failures-- <= 0;
        };
        EXPECT_EQ(TextOf([&] { app.Download(c.start); }), c.result);
        ASSERT_EQ(seen.size(), c.attempts.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].init, c.attempts[i].init) << i;
            EXPECT_EQ(seen[i].bytes, c.attempts[i].bytes) << i;
        }
        EXPECT_EQ(z.eDownloadMode, c.modeAfter);
        EXPECT_EQ(app.NewData->PatchAnzahl(), 5u) << "the new image is left as it was";
        target.reset();
        zs.reset();
    }
}

TEST_F(Target, AUserAbortEndsTheDownloadWithoutFallback) {
    TZielsystem& z = MakeTarget();
    target->Einlesen();
    target->DatenErfassen();
    int calls = 0;
    z.BlockDownloader = [&](THexFileData*, uint32_t, uint32_t, TEnumDownloadInit) -> bool {
        ++calls;
        // A user abort thrown from the block download leaves Download at once; no fallback attempt
        // follows.
        throw EBenutzerAbbruch("abort");
    };
    EXPECT_THROW(App().Download(dlmNormal), EBenutzerAbbruch);
    EXPECT_EQ(calls, 1);
}

// A failed attempt falls back to the next mode; a user break while that happens ends the whole
// download: no later mode or device is tried and the device keeps the invalid project id.
TEST_F(Target, AUserBreakDuringTheFallbackEndsTheWholeDownload) {
    for (const bool inTheSecondAttempt : {false, true}) {
        SCOPED_TRACE(inTheSecondAttempt ? "break inside the fallback's attempt" : "break before the fallback");
        TZielsystem& z = MakeTarget();
        z.dwProjektId = 0x12345678;
        target->Einlesen();
        target->DatenErfassen();
        target->DoNotHandleSegment(0, smtProperty, 0);
        // One old byte equal to the new one keeps the old image non-empty, so Fast starts with a
        // copy attempt.
        App().OldData->Insert(0x100, uint8_t(0x12));
        std::vector<TEnumDownloadInit> attempts;
        z.BlockDownloader = [&](THexFileData*, uint32_t, uint32_t, TEnumDownloadInit init) {
            attempts.push_back(init);
            if (attempts.size() == 1) {
                // When the break is set together with the first failure, the fallback stops before
                // its own attempt.
                if (!inTheSecondAttempt) progress->abort = true;
                return false;
            }
            progress->abort = true;
            // Inside the second attempt the abort flag is set first, so this call raises the user
            // break.
            z.ggfBenutzerAbbruch("Benutzer-Abbruch");
            return true;
        };
        EXPECT_THROW(target->Download(dlmFast), EBenutzerAbbruch);
        EXPECT_EQ(attempts, inTheSecondAttempt ? (std::vector<TEnumDownloadInit>{edmCopy, edmInit})
                                               : (std::vector<TEnumDownloadInit>{edmCopy}));
        EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{0xFFFFFFFF})) << "no new id, device 1 untouched";
        EXPECT_EQ(z.eDownloadMode, dlmNormal) << "the fallback had begun";
        target.reset();
        zs.reset();
        // The user writes are cleared on each pass so that ProjectIds sees only this pass.
        client->user.clear();
    }
}

TEST_F(Target, UnloadOfThePropertyObject) {
    TZielsystem& z = MakeTarget();
    target->Einlesen();
    // A memory segment sends nothing on unload.
    App().Unload();
    EXPECT_TRUE(client->log.empty()) << "a memory segment needs no unload";

    // The first control write fails with -100; communication is stopped and started again, and the
    // second write succeeds.
    client->results["WriteCtrl"] = {-100, 0};
    Prop().Unload();
    EXPECT_EQ(client->log, (std::vector<std::string>{"WriteCtrl 4", "StopComm", "StartComm", "WriteCtrl 4"}));

    client->log.clear();
    // Three failures give three writes and then an error naming the section, taking at least 3000
    // ticks in all.
    client->results["WriteCtrl"] = {-100, -100, -100};
    const uint32_t before = platform::GetTickCount();
    EXPECT_EQ(TextOf([&] { Prop().Unload(); }), "Unload(Device/0/Property/AddressTable) failed!|");
    EXPECT_EQ(std::count(client->log.begin(), client->log.end(), "WriteCtrl 4"), 3);
    EXPECT_GE(platform::TicksSince(before, platform::GetTickCount()), 3000u) << "a pause after each failure";
    (void)z;
}

TEST_F(Target, AFailedSaveKeepsThePreviousOldData) {
    TZielsystem& z = MakeTarget();
    z.dwProjektIdIst = 0x0000ABCD;
    z.dwProjektId = 0x0000ABCE;
    target->Einlesen();
    target->DatenErfassen();
    // The file of the device's current id has to survive a save that fails.
    WriteFile(root + "/X0000ABCD.epf", "previous");
    // A folder in the place of the new file makes the save fail.
    std::filesystem::create_directory(root + "/X0000ABCE.epf");
    EXPECT_ANY_THROW(target->DatenWriteToFile());
    EXPECT_EQ(OldDataFile(0x0000ABCD), "previous");
}

TEST_F(Target, WholeTargetOverTheEibDownloader) {
    TZielsystem& z = MakeTarget();
    z.dwProjektId = 0x12345678;
    // The fake computes the device's checksum from its own memory, so pages sent correctly pass.
    // No BlockDownloader is set, so the real EIB download runs.
    client->checksumFromMemory = true;
    target->Einlesen();
    target->DatenErfassen();
    target->DoNotHandleSegment(0, smtProperty, 0);
    target->Download(dlmNormal);
    EXPECT_EQ(client->Peek(0x100), 0x12);
    EXPECT_EQ(client->Peek(0x101), 0x34);
    EXPECT_EQ(client->Peek(0x1F2), 0x05);
    EXPECT_EQ(client->Peek(0x8001), 0xBB);
    // Both devices get their ids by command, the invalid id first each time.
    EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{0xFFFFFFFF, 0x12345678, 0xFFFFFFFF, 0x12345678}));
    EXPECT_NE(z.pDownloadEib, nullptr);

    // A device whose sums never match: every mode is tried once, then the download fails and the
    // device keeps the invalid id.
    client->user.clear();
    // From here on the device reports 0x1234 whatever it holds.
    client->checksumFromMemory = false;
    client->checksum = 0x1234;
    // The error names the last cause: the device's sum.
    EXPECT_EQ(TextOf([&] { target->Download(dlmFast); }),
              "Download konnte nicht korrekt beendet werden!|Download-EIB\n"
              "16-Bit-Checksummen: ETS=0x04B0  Device=0x1234");
    EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{0xFFFFFFFF}));
    EXPECT_EQ(client->downloadStarts.size(), 2u + 2u);
}
