// The descriptor lines of the compiler output and the names of a segment's values.
#include "targetsys/download/SpeicherBeschreibung.h"

#include <gtest/gtest.h>

#include "targetsys/download/HexFileData.h"
#include "targetsys/framework/Exceptions.h"

using namespace holmar;

namespace {
// Runs the chosen parser and returns its error text, or "accepted" when the line parses; every
// refusal must carry the title "Zielsystem".
std::string TextOf(const std::string& line, bool property = false) {
    try {
        if (property) ParsePropertyZeile(line);
        else ParseDataZeile(line);
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sTitel, "Zielsystem");
        return e.sText;
    }
    return "accepted";
}
} // namespace

TEST(SpeicherBeschreibung, MemoryDescriptor) {
    // A data line is "Data:" followed by seven hex fields: start, end, offset, init mode, fill
    // value, pages per cluster and page size.
    EXPECT_TRUE(IstDataZeile("Data:  00000 07FFF 00000 01 FF 0010 0100"));
    EXPECT_FALSE(IstDataZeile("Data:00000"));
    // A commented header line that holds field names is not a descriptor.
    EXPECT_FALSE(IstDataZeile("#Data: dwStart"));
    const auto d = ParseDataZeile("Data:  00000 07FFF 00000 01 FF 0010 0100");
    EXPECT_EQ(d.dwStart, 0u);
    EXPECT_EQ(d.dwEnde, 0x7FFFu);
    EXPECT_EQ(d.dwOffset, 0u);
    EXPECT_EQ(d.eInit, 1);
    EXPECT_EQ(d.bInit, 0xFF);
    // The fields are hex, so "0010" gives 16 pages per cluster and "0100" a page size of 256.
    EXPECT_EQ(d.dwPagePerCluster, 16u);
    EXPECT_EQ(d.dwPageSize, 256u);
    const auto w = ParseDataZeile("Data: 100 1FF 0 1 1FF 1 100");
    EXPECT_EQ(w.bInit, 0xFF) << "the low 8 bits of the fill value";

    // Too few fields, a non-hex field and a nine-digit value all end in the same scan error.
    EXPECT_EQ(TextOf("Data: 0 7FFF 0"), "sscanf-Error: nScann != 7");
    EXPECT_EQ(TextOf("Data: 0 7FFF 0 1 FF 10 xyz"), "sscanf-Error: nScann != 7");
    EXPECT_EQ(TextOf("Data: 0 7FFF 0 1 FF 10 100000000"), "sscanf-Error: nScann != 7") << "beyond 32 bits";
    // Sizes the downloaders divide by or multiply are refused when read.
    EXPECT_EQ(TextOf("Data: 0 7FFF 0 1 FF 0 100"), "dwPagePerCluster=0x0 dwPageSize=0x100 invalid");
    EXPECT_EQ(TextOf("Data: 0 7FFF 0 1 FF 10 0"), "dwPagePerCluster=0x10 dwPageSize=0x0 invalid");
    EXPECT_EQ(TextOf("Data: 0 7FFF 0 1 FF 10000 10000"), "dwPagePerCluster=0x10000 dwPageSize=0x10000 invalid");
    EXPECT_EQ(TextOf("Data: 0 7FFF 0 1 FF FFFF 10000"), "accepted");
}

TEST(SpeicherBeschreibung, PropertyDescriptor) {
    // A property line gives the mask, pid, start and end, the last three in hex.
    EXPECT_TRUE(IstPropertyZeile("SX Property BIM112 0001 04000 04192"));
    const auto p = ParsePropertyZeile("SX Property BIM112 0001 04000 04192");
    EXPECT_EQ(p.sMask, "BIM112");
    EXPECT_EQ(p.wPid, 1);
    EXPECT_EQ(p.dwStart, 0x4000u);
    EXPECT_EQ(p.dwEnde, 0x4192u);
    // The pid "10003" is read as 0x10003, and only its low 16 bits, 3, are kept.
    EXPECT_EQ(ParsePropertyZeile("SX Property M 10003 0 1").wPid, 3) << "the low 16 bits of the pid";
    EXPECT_EQ(TextOf("SX Property BIM112 0001 04000", true), "sscanf-Error: nScann != 4");
    // A mask of 256 characters makes the scan fail rather than being cut short.
    EXPECT_EQ(TextOf("SX Property " + std::string(256, 'M') + " 1 0 1", true), "sscanf-Error: nScann != 4");
}

TEST(SpeicherBeschreibung, Names) {
    // Known codes map to names, 99 means no download, and an unknown code is shown as two hex
    // digits.
    EXPECT_EQ(GetDownloadModeName(1), "All");
    EXPECT_EQ(GetDownloadModeName(2), "Fast");
    EXPECT_EQ(GetDownloadModeName(3), "Normal");
    EXPECT_EQ(GetDownloadModeName(99), "NoDownload");
    EXPECT_EQ(GetDownloadModeName(0), "Undefined");
    EXPECT_EQ(GetDownloadModeName(7), "unknown Mode (0x07)");
    EXPECT_EQ(GetDeviceName(1), "CPU1");
    // The index is appended only when it is non-zero; unknown segment and memory types give
    // placeholder names.
    EXPECT_EQ(GetSegmentName(smtApplication, 0), "Application");
    EXPECT_EQ(GetSegmentName(smtApplication, 2), "Application2");
    EXPECT_EQ(GetSegmentName(smtProperty, 0), "Property");
    EXPECT_EQ(GetSegmentName(smtUndefined, 0), "Undefined");
    EXPECT_EQ(GetSegmentName(5, 0), "TEnumSegmentTyp::smt<\?\?\?>");
    EXPECT_EQ(GetMemoryName(mtEeprom, 0), "Eeprom");
    EXPECT_EQ(GetMemoryName(mtFlash, 1), "Flash1");
    EXPECT_EQ(GetMemoryName(mtUndefined, 0), "TEnumMemoryTyp::mt<\?\?\?>");
    EXPECT_EQ(GetPropertyName(1), "AddressTable");
    EXPECT_EQ(GetPropertyName(4), "PropertyObjectId<\?\?\?>");
    EXPECT_EQ(GetInitName(0), "edmCopy");
    EXPECT_EQ(GetInitName(1), "edmInit");
    EXPECT_EQ(GetInitName(5), "edm\?\?\?=5dez");
}

TEST(SpeicherBeschreibung, OldDataSectionsReadBackAsTheirSegment) {
    // A memory section path joins device, segment name, segment index, memory name and memory
    // index. A property section ends with the property's name instead.
    EXPECT_EQ(OldDataSectionName(0, smtApplication, 0, mtEeprom, 0, 0), "Device/0/Application/0/Eeprom/0");
    EXPECT_EQ(OldDataSectionName(0, smtApplication, 2, mtEeprom, 0, 0), "Device/0/Application2/2/Eeprom/0");
    EXPECT_EQ(OldDataSectionName(1, smtProperty, 0, mtProperty, 0, 1), "Device/1/Property/AddressTable");
    // The descriptor text is a "#Data:" header plus a Data line in the parser's own format, so its
    // second line parses back to the same end and page size.
    const std::string m = OldDataMemoryLines(0x100, 0x1FF, 0, 1, 0xFF, 1, 0x100);
    EXPECT_EQ(m, "#Data: dwStart dwEnd dwOffset eInit bInit dwPagePerCluster dwPageSize\r\nData: 100 1FF 0 1 FF 1 100");
    const auto d = ParseDataZeile(m.substr(m.find("\r\n") + 2));
    EXPECT_EQ(d.dwEnde, 0x1FFu);
    EXPECT_EQ(d.dwPageSize, 0x100u);
    const std::string p = OldDataPropertyLines(1, 0x4000, 0x4192);
    EXPECT_EQ(p, "SX Comment Mask PID_OBJECT_ID dwStart dwEnd\r\nSX Property BIM112 0001 4000 4192");
    EXPECT_EQ(ParsePropertyZeile(p.substr(p.find("\r\n") + 2)).dwEnde, 0x4192u);
}

TEST(SpeicherBeschreibung, OldDataSectionOfAMemorySegment) {
    THexFileData h(true, 0x100, 0x1FF, 0, 0xFF, 0);
    h.Insert(0x100, uint8_t(0x12));
    h.Insert(0x101, uint8_t(0x34));
    platform::TMemoryStream s;
    const std::string name = OldDataSectionName(0, smtApplication, 0, mtEeprom, 0, 0);
    // The descriptor lines sit between the opening marker and the first record. In
    // ":020100001234B7" the bytes sum to 0x49, and 0x100 − 0x49 gives the checksum 0xB7.
    ASSERT_TRUE(h.Write(&s, name, OldDataMemoryLines(0x100, 0x1FF, 0, 1, 0xFF, 1, 0x100), "", nullptr));
    s.WriteString("\r\n");
    const std::string text = s.ToString();
    EXPECT_EQ(text,
              "<Device/0/Application/0/Eeprom/0>\r\n"
              "#Data: dwStart dwEnd dwOffset eInit bInit dwPagePerCluster dwPageSize\r\n"
              "Data: 100 1FF 0 1 FF 1 100\r\n"
              ":020100001234B7\r\n"
              ":00000001FF\r\n"
              "</Device/0/Application/0/Eeprom/0>\r\n"
              "\r\n");
    // Read back from a file of two sections: the descriptor lines are skipped.
    platform::TMemoryStream two("<Device/0/Other/0/Ram/0>\r\n:0100000099\r\n</Device/0/Other/0/Ram/0>\r\n\r\n" + text);
    // Reading by name passes over the earlier Ram section and the descriptor lines and takes only
    // the two bytes.
    THexFileData old(true, 0x100, 0x1FF, 0, 0xFF, 0);
    ASSERT_TRUE(old.Read(&two, name, "", nullptr));
    EXPECT_EQ(old.PatchAnzahl(), 2u);
    EXPECT_EQ(old.GetData(0x101), 0x34);
}
