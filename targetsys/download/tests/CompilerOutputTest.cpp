// The compiler-output writer: the derived list sections, the descriptor lines, a whole output
// of two CPUs and a property segment read back by the target's reader; the writer's log; the
// image dump of the trace log and the tool's image segment.
#include "targetsys/download/CompilerOutput.h"

#include <gtest/gtest.h>

#include "targetsys/download/Device.h"
#include "targetsys/download/SpeicherBeschreibung.h"
#include "targetsys/tests/ZielsystemFixture.h"
#include "testing/support/Files.h"
#include "testing/support/HexText.h"

using namespace holmar;
using testsupport::IntelHexRecord;

namespace {

// Builds the whole output into a memory stream and returns it as text.
std::string Output(TCompilerOutput& out) {
    platform::TMemoryStream s;
    out.Build(&s);
    return s.ToString();
}

std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    // Every line, including the last, ends in CR LF, and an empty entry gives the blank line after
    // each section.
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

// Splits the text into records at each CR LF and drops the separators; the text is expected to end
// with CR LF.
std::vector<std::string> Records(const std::string& text) {
    std::vector<std::string> v;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find("\r\n", p);
        v.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return v;
}

} // namespace

TEST(CompilerOutput, SectionTreeOfOneMemoryAndItsData) {
    TCompilerOutput out;
    out.AddMemory("Device/0/Application/1/Eeprom/0", 0x100, 0x1FF, 0, 1, 0xFF, 1, 0x100);
    out.AddData("Device/0/Application/1/Eeprom/0/Code", {":00000001FF"});
    // A data block whose memory does not exist gets list sections up to "Device" instead.
    out.AddData("Device/1/Orphan", {});
    // List sections come first, parents before children. Then comes the memory section with its
    // descriptor and the names of its data blocks, then the data sections. The descriptor pads
    // start, end and offset to five hex digits, eInit and bInit to two, and cluster and page size
    // to four.
    EXPECT_EQ(Output(out), Lines({
                               "<Device>", "Device/0", "Device/1", "</Device>", "",
                               "<Device/0>", "Device/0/Application", "</Device/0>", "",
                               "<Device/0/Application>", "Device/0/Application/1", "</Device/0/Application>", "",
                               "<Device/0/Application/1>", "Device/0/Application/1/Eeprom", "</Device/0/Application/1>", "",
                               "<Device/0/Application/1/Eeprom>", "Device/0/Application/1/Eeprom/0",
                               "</Device/0/Application/1/Eeprom>", "",
                               "<Device/1>", "Device/1/Orphan", "</Device/1>", "",
                               "<Device/0/Application/1/Eeprom/0>",
                               "#Data: dwStart dwEnd dwOffset eInit bInit dwPagePerCluster dwPageSize",
                               "Data:  00100 001FF 00000 01 FF 0001 0100",
                               "Device/0/Application/1/Eeprom/0/Code",
                               "</Device/0/Application/1/Eeprom/0>", "",
                               "<Device/0/Application/1/Eeprom/0/Code>", ":00000001FF",
                               "</Device/0/Application/1/Eeprom/0/Code>", "",
                               "<Device/1/Orphan>", "</Device/1/Orphan>", "",
                           }));
    // The descriptor is one the segment reader accepts.
    const auto d = ParseDataZeile("Data:  00100 001FF 00000 01 FF 0001 0100");
    // ParseDataZeile reads the padded words back: "001FF" gives 0x1FF.
    EXPECT_EQ(d.dwEnde, 0x1FFu);

    // Null pointers are enough when only the descriptor is needed. PID 1 is padded to 0001 and the
    // addresses to five digits.
    TCompilerOutputProperty p(nullptr, "Device/0/Property/AddressTable", nullptr, "BIM112", 1, 0x4000, 0x4192);
    EXPECT_EQ(p.Descriptor(), "SX Property BIM112 0001 04000 04192");

    std::string prefix, last;
    // A name without a slash cannot be split; any other name is cut at its last slash.
    EXPECT_FALSE(TCompilerOutput::Split("Device", prefix, last));
    EXPECT_TRUE(TCompilerOutput::Split("Device/0/Code", prefix, last));
    EXPECT_EQ(prefix, "Device/0");
    EXPECT_EQ(last, "Code");
}

class CompilerOutputRoundTrip : public holmartest::ZielsystemFixture {};

TEST_F(CompilerOutputRoundTrip, TwoCpusAndAPropertySegmentReadBack) {
    TCompilerOutput out;
    out.AddMemory("Device/0/Application/0/Eeprom/0", 0x100, 0x1FF, 0, 1, 0xFF, 1, 0x100);
    out.AddData("Device/0/Application/0/Eeprom/0/Code",
                Records(IntelHexRecord(0, 0x100, "\x12\x34") + IntelHexRecord(1, 0, "")));
    out.AddProperty("Device/0/Property/AddressTable",
                    Records(IntelHexRecord(0, 0x4000, "\x01\x11") + IntelHexRecord(1, 0, "")), "BIM112", 1, 0x4000,
                    0x4192);
    out.AddMemory("Device/1/Firmware/0/Flash/0", 0x8000, 0xFFFF, 0, 0, 0xFF, 0x10, 0x100);
    out.AddData("Device/1/Firmware/0/Flash/0/Code",
                Records(IntelHexRecord(4, 0, std::string(2, '\0')) + IntelHexRecord(0, 0x8000, "\xAA") + IntelHexRecord(1, 0, "")));

    TZielsystem& z = Make();
    *z.pStream = platform::TMemoryStream(Output(out));
    TEtsDevice target(&z);
    target.Einlesen();
    // Device/0 and Device/1 give the two devices.
    ASSERT_EQ(target.Devices.size(), 2u);
    target.DatenErfassen();
    TSpeicher* app = target.GetSpeicher("Device/0/Application/0/Eeprom/0");
    TSpeicher* prop = target.GetSpeicher("Device/0/Property/AddressTable");
    TSpeicher* fw = target.GetSpeicher("Device/1/Firmware/0/Flash/0");
    ASSERT_TRUE(app && prop && fw);
    // Byte 0x101 is the second of the two bytes written at 0x100, and those two bytes give two
    // patches.
    EXPECT_EQ(app->NewData->GetData(0x101), 0x34);
    EXPECT_EQ(app->NewData->PatchAnzahl(), 2u);
    EXPECT_EQ(prop->wPid, 1);
    // The property window ends where its SX Property line says, and its data comes from the
    // property's own records.
    EXPECT_EQ(prop->NewData->AddrEnd(), 0x4192u);
    EXPECT_EQ(prop->NewData->GetData(0x4001), 0x11);
    // The cluster of 0x10 passes the Data line's check and is stored in the segment.
    EXPECT_EQ(fw->dwPagePerCluster, 0x10u);
    EXPECT_EQ(fw->NewData->PatchAnzahl(), 1u);
}

TEST_F(CompilerOutputRoundTrip, WriterLog) {
    std::vector<std::string> inits;
    // The hook collects each log file that is initialised. Only one entry is expected, even though
    // New starts the log anew.
    SetLogInitHook([&](const std::string& f) { inits.push_back(f); });
    const std::string file = root + "/Compiler.log";
    {
        TCompilerLog log(file, true);
        log.Write("vorher");
        log.New();
        TCompilerOutput out(&log);
        out.AddMemory("Device/0/Ram/0", 0, 0xF, 0, 0, 0, 1, 0x10);
        out.AddProperty("Device/0/Property/AssocTable", {}, "BIM112", 2, 0x10, 0x1F);
        Output(out);
        log.PhysAddr(0x1203);
    }
    SetLogInitHook({});
    EXPECT_EQ(inits, std::vector<std::string>{file});
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find("vorher"), std::string::npos) << "New starts the file anew";
    // The writer's trace holds each build step with its descriptor, the physical address and the
    // closing ENDE.
    for (const char* want : {": TCompilerOutputMemory::Build\n", ": Data: 00000 0000F 00000 00 00 0001 0010\n",
                             ": TCompilerOutputProperty::Build \"Device/0/Property/AssocTable\"\n",
                             ":   SX Property BIM112 0002 00010 0001F\n", ": PhysAddr=0x1203  2.2.3  2.3\n",
                             ": ENDE\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    std::tm t{};
    t.tm_year = 126;
    // tm_mon counts from 0, so 11 prints as 12. The fraction is printed with three digits, so 42
    // becomes 042.
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = 9;
    t.tm_min = 8;
    t.tm_sec = 7;
    EXPECT_EQ(TCompilerLog::MakeZeit(t, 42), "2026-12-15 09:08:07,042") << "hundredths as they are";

    // Without a log nothing is traced and nothing fails.
    TCompilerOutput quiet;
    // A data block with no lines still gets its own empty section.
    quiet.AddData("Device/0/X", {});
    EXPECT_NE(Output(quiet).find("<Device/0/X>"), std::string::npos);
}

TEST_F(CompilerOutputRoundTrip, ImageDumpAndToolSegment) {
    TZielsystem& z = Make();
    // The window 0x1000 to 0x1012 holds 0x13 bytes with fill 0xFF; its first four bytes are then
    // set.
    THexFileData h(true, 0x1000, 0x1012, 0, 0xFF, 0);
    h.Name = "Bild";
    h.Insert(0x1000, reinterpret_cast<const uint8_t*>("AB\x01~"), 4);
    z.pLog->Dump(&h, 0x1000, 0x13);
    z.pLog->Dump(nullptr);
    const std::string t = Trace();
    // A page of 0x13 bytes prints as a 16-byte row at 0x1000 and a 3-byte row at 0x1010.
    EXPECT_NE(t.find(": " "  CdiHexData='Bild'  dwAddrStart=0x001000  wPageSize=0x0013\n"), std::string::npos);
    // A '+' marks a set byte and a '-' an unset one, which shows the fill 0xFF.
    EXPECT_NE(t.find("  001000: 41+ 42+ 01+ 7E+ FF-"), std::string::npos);
    EXPECT_NE(t.find("FF-  AB..............\n"), std::string::npos) << "0x7E and 0xFF show as '.'";
    // The short row is padded with three spaces for each of its 13 missing columns so that the
    // text column lines up.
    EXPECT_NE(t.find("  001010: FF- FF- FF-" + std::string(13 * 3, ' ') + "  ...\n"), std::string::npos);
    // A null image is traced, not thrown.
    EXPECT_NE(t.find("TZielsystemLog::Dump(THexFileData *Data): Data == NULL!"), std::string::npos);
    // 0x10 bytes from 0x1010 run to 0x101F, which is beyond 0x1012.
    EXPECT_THROW(z.pLog->Dump(&h, 0x1010, 0x10), EZielsystem) << "past the window";

    esmund::EIB_DOWNLOAD_IMAGE_SEGMENT seg;
    // The segment covers the whole window, and its unset bytes hold the fill with mask 0.
    h.MakeSegmentDataUndMask(&seg);
    EXPECT_EQ(seg.first, 0x1000u);
    EXPECT_EQ(seg.last, 0x1012u);
    EXPECT_EQ(seg.data[1], 'B');
    EXPECT_EQ(seg.data[4], 0xFF);
    EXPECT_EQ(seg.mask[3], 0xFF);
    EXPECT_EQ(seg.mask[4], 0x00);
    // MakeSegmentDataUndMask allocates both arrays with new[], and the caller frees them.
    delete[] seg.data;
    delete[] seg.mask;
}
