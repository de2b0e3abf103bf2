#include <gtest/gtest.h>

#include <algorithm>

#include "app/project/ProjectData.h"
#include "platform/MessageBox.h"
#include "ProjectTestSupport.h"
#include "testing/support/Oracles.h"

using anvira::TProjectData;
using platform::TMemoryStream;
using namespace projecttest;

namespace {

// A record whose flash image holds the given bytes.
TProjectData WithFlash(const std::map<uint32_t, uint8_t>& bytes) {
    TProjectData d;
    TMemoryStream s(DeviceDataWithFlash(bytes));
    EXPECT_TRUE(d.SetDeviceData(&s));
    return d;
}

} // namespace

TEST(Flash, ProjectIdAndImageNameComeFromTheImage) {
    auto d = WithFlash(FlashWithId(0x80000001));
    EXPECT_EQ(d.GetProjectId(), 0x80000001u);
    EXPECT_EQ(d.GetFlashImage().Name, "2147483649");
    EXPECT_TRUE(d.GetModified());
}

TEST(Flash, WordsAndDoubleWordsAtTheWindowEdges) {
    std::map<uint32_t, uint8_t> m = FlashWithId(1);
    for (uint32_t a = 0x7FFEF0; a <= 0x7FFEFF; ++a)
        m[a] = static_cast<uint8_t>(a & 0xFF);
    auto d = WithFlash(m);
    struct Case {
        uint32_t address;
        uint16_t word;
        uint32_t dword;
    } cases[] = {
        {0x7FFEFD, 0xFEFD, 0},
        {0x7FFEFE, 0, 0},
        {0x7FFEFB, 0xFCFB, 0xFEFDFCFB},
        {0x7FFEFC, 0xFDFC, 0},
        {0x1FFFFF, 0, 0},
        {0x200000, 0x4241, 0x43004241},
        {0x200010, 0xFFFF, 0xFFFFFFFF}, // never given by a record
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.GetFlashWord(c.address), c.word) << std::hex << c.address;
        EXPECT_EQ(d.GetFlashDWord(c.address), c.dword) << std::hex << c.address;
    }
}

TEST(Flash, BufferReadsStopInsideTheWindow) {
    auto d = WithFlash(FlashWithId(1));
    uint8_t buf[16];
    std::fill(std::begin(buf), std::end(buf), 0xAA);
    EXPECT_EQ(d.GetFlashBuffer(0x200000, 10, buf, true), 3);
    EXPECT_EQ(buf[0], 0x41);
    EXPECT_EQ(buf[2], 0x00);
    EXPECT_EQ(buf[3], 0xAA);
    EXPECT_EQ(d.GetFlashBuffer(0x200000, 10, buf, false), 10);
    EXPECT_EQ(buf[3], 0x43);
    EXPECT_EQ(d.GetFlashBuffer(0x7FFEFF - 4, 4, buf, false), 4);
    std::fill(std::begin(buf), std::end(buf), 0xAA);
    EXPECT_EQ(d.GetFlashBuffer(0x7FFEFF - 4, 5, buf, false), 0);
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(buf[5], 0xAA);
    EXPECT_EQ(d.GetFlashBuffer(0xFFFFFFF0, 8, buf, false), 0);
    buf[0] = 7;
    EXPECT_EQ(d.GetFlashBuffer(0x200000, 0, buf, false), 0);
    EXPECT_EQ(d.GetFlashBuffer(0x200000, -5, buf, false), 0);
    EXPECT_EQ(buf[0], 7);
}

TEST(Flash, DeviceDataWithoutTheBlockKeepsTheOldImage) {
    auto d = WithFlash(FlashWithId(99));
    TMemoryStream other("<Device>\r\nnichts\r\n");
    EXPECT_FALSE(d.SetDeviceData(&other));
    EXPECT_EQ(d.GetProjectId(), 0u);
    EXPECT_EQ(d.GetFlashDWord(0x200036), 99u); // the former image stays readable
}

TEST(Flash, BlockNameOnlyInAClosingLineIsAFailure) {
    platform::RecordingMessageBox box;
    auto d = WithFlash(FlashWithId(99));
    TMemoryStream s(std::string("<Device>\r\n</") + kFlashBlock + ">\r\n");
    EXPECT_FALSE(d.SetDeviceData(&s));
    // The image reports the missing tag line in its error box.
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].caption, "THexFileData::Read()-Error");
    EXPECT_EQ(box.calls[0].style, 0x10010u);
    const std::string head = std::string("THexFileData::Read: <") + kFlashBlock +
                             "> not found!\nTHexFileData::Name: '99'\nTHexFileData::Info: ''\n\nFile: HexFileData\nLine: ";
    EXPECT_EQ(box.calls[0].text.substr(0, head.size()), head);
    // The project id is gone, the former image stays readable and keeps its name.
    EXPECT_EQ(d.GetProjectId(), 0u);
    EXPECT_EQ(d.GetFlashDWord(0x200036), 99u);
    EXPECT_EQ(d.GetFlashImage().Name, "99");
}

TEST(Flash, ZeroByteEndsTheSearchedText) {
    TProjectData d;
    TMemoryStream s(std::string("<Device>\r\n\0", 11) + DeviceDataWithFlash(FlashWithId(5)));
    EXPECT_FALSE(d.SetDeviceData(&s));
}

TEST(Flash, NullStreamChangesNothing) {
    TProjectData d;
    EXPECT_FALSE(d.SetDeviceData(nullptr));
    EXPECT_FALSE(d.GetModified());
}

TEST(Flash, CompilerDataFileIsLoadedOrReported) {
    platform::RecordingMessageBox box;
    TProjectData d;
    const std::string missing = TempPath("missing.rixe");
    EXPECT_FALSE(d.SetCompilerData(missing));
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].text,
              "TProjectData::SetCompilerData:\r\nDatei konnte nicht gelesen werden:\r\n\r\n" + missing);
    EXPECT_EQ(box.calls[0].caption, "Fehler");
    EXPECT_EQ(box.calls[0].style, 0x10010u);
    EXPECT_FALSE(d.GetModified());

    // A path in a message is shown in the message's code page.
    box.calls.clear();
    EXPECT_FALSE(d.SetCompilerData(TempPath("Ger\xC3\xA4tedaten K\xC3\xBC" "che.rixe")));
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].text, "TProjectData::SetCompilerData:\r\nDatei konnte nicht gelesen werden:\r\n\r\n" +
                                     TempPath("Ger\xE4tedaten K\xFC" "che.rixe"));
    // A folder is no device-data file.
    box.calls.clear();
    EXPECT_FALSE(d.SetCompilerData(testsupport::TempFolder()));
    EXPECT_EQ(box.calls.size(), 1u);

    const std::string file = TempPath("good.rixe");
    WriteFile(file, DeviceDataWithFlash(FlashWithId(1234)));
    EXPECT_TRUE(d.SetCompilerData(file));
    EXPECT_EQ(d.GetProjectId(), 1234u);
    EXPECT_TRUE(d.GetModified());
    std::remove(file.c_str());
}

// A device-data file replaces the record's device data only when its flash application reads;
// otherwise nothing is shown, the record keeps its device data, image and flags, and the one
// message names the file and, for a faulty record, its line.
TEST(Flash, DeviceDataFileLoadsWholeOrNotAtAll) {
    platform::RecordingMessageBox box;
    TProjectData d = WithFlash(FlashWithId(77));
    d.ClearModified();
    const std::string before = d.GetDeviceData().ToString();
    std::string faulty = DeviceDataWithFlash(FlashWithId(1234));
    const size_t id = faulty.find(":04003600");
    ASSERT_NE(id, std::string::npos);
    faulty[id + 9] = 'x';  // the first data digit
    const std::string line = faulty.substr(id, faulty.find('\r', id) - id);
    const std::string file = TempPath("faulty.rixe");
    WriteFile(file, faulty);
    anvira::TProjectFileError error;
    EXPECT_FALSE(d.LoadDeviceDataFile(file, &error));
    EXPECT_TRUE(box.calls.empty());
    EXPECT_EQ(error.Kind, anvira::TProjectFileError::TKind::Damaged);
    const int lineNumber = 1 + static_cast<int>(std::count(faulty.begin(), faulty.begin() + std::ptrdiff_t(id), '\n'));
    EXPECT_EQ(lineNumber, 6);  // behind the tags and the two records before it
    EXPECT_EQ(error.Line, lineNumber);
    EXPECT_EQ(error.Message, "Fehler beim Lesen der Ger\xE4tedaten:\n" + file +
                                 "\nDie Datei ist in Zeile 6 fehlerhaft (ein Zeichen ist keine Hexadezimalziffer):\n" + line);
    EXPECT_EQ(d.GetDeviceData().ToString(), before);
    EXPECT_EQ(d.GetProjectId(), 77u);
    EXPECT_EQ(d.GetFlashImage().Name, "77");
    EXPECT_FALSE(d.GetModified());

    EXPECT_FALSE(d.LoadDeviceDataFile(TempPath("missing.rixe"), &error));
    EXPECT_EQ(error.Kind, anvira::TProjectFileError::TKind::Unreadable);
    EXPECT_EQ(error.Message, "Fehler beim Lesen der Ger\xE4tedaten:\n" + TempPath("missing.rixe") +
                                 "\nDie Datei ist nicht vorhanden.");
    EXPECT_TRUE(box.calls.empty());

    WriteFile(file, DeviceDataWithFlash(FlashWithId(1234)));
    EXPECT_TRUE(d.LoadDeviceDataFile(file, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(d.GetProjectId(), 1234u);
    EXPECT_EQ(d.GetFlashImage().Name, "1234");
    EXPECT_EQ(d.GetDeviceData().ToString(), DeviceDataWithFlash(FlashWithId(1234)));
    EXPECT_TRUE(d.GetModified());
    EXPECT_TRUE(box.calls.empty());
    std::remove(file.c_str());
}

// A device-data file cut at any line end before its flash application closes reads without a
// faulty record but is not whole: each cut (CR LF and LF) is refused with the record untouched
// and no box. The whole file, also with blank lines behind it, loads, and so does the file
// without its last line "</Device>": its flash application is whole, and a document that ends
// with a closing tag line is whole to the project file reader as well.
TEST(Flash, DeviceDataFileCutAtAnyLineEndDoesNotLoad) {
    platform::RecordingMessageBox box;
    const std::string whole = DeviceDataWithFlash(FlashWithId(1234));
    const std::string file = TempPath("teil.rixe");
    std::string lf = whole;
    std::erase(lf, '\r');
    for (const std::string& text : {whole, lf}) {
        const size_t closed = text.find("</" + std::string(kFlashBlock) + ">");
        ASSERT_NE(closed, std::string::npos);
        for (size_t end = text.find('\n'); end < closed; end = text.find('\n', end + 1)) {
            const std::string cut = text.substr(0, end + 1);
            SCOPED_TRACE(cut);
            TProjectData d = WithFlash(FlashWithId(77));
            d.ClearModified();
            const std::string before = d.GetDeviceData().ToString();
            WriteFile(file, cut);
            anvira::TProjectFileError error;
            EXPECT_FALSE(d.LoadDeviceDataFile(file, &error));
            EXPECT_EQ(error.Message.rfind("Fehler beim Lesen der Ger\xE4tedaten:\n" + file + "\nDie Datei ", 0), 0u)
                << error.Message;
            EXPECT_EQ(d.GetDeviceData().ToString(), before);
            EXPECT_EQ(d.GetProjectId(), 77u);
            EXPECT_FALSE(d.GetModified());
        }
        for (const std::string& taken : {text, text + "\r\n\r\n", text.substr(0, text.find('\n', closed) + 1)}) {
            TProjectData d;
            WriteFile(file, taken);
            EXPECT_TRUE(d.LoadDeviceDataFile(file)) << taken;
            EXPECT_EQ(d.GetProjectId(), 1234u);
        }
    }
    EXPECT_TRUE(box.calls.empty());
    // The cut behind the flash application's records names what is missing and where.
    const std::string records = whole.substr(0, whole.find(":00000001FF"));
    WriteFile(file, records);
    TProjectData d;
    anvira::TProjectFileError error;
    EXPECT_FALSE(d.LoadDeviceDataFile(file, &error));
    EXPECT_EQ(error.Kind, anvira::TProjectFileError::TKind::Damaged);
    const int last = static_cast<int>(std::count(records.begin(), records.end(), '\n'));
    EXPECT_EQ(error.Line, last);
    EXPECT_EQ(error.Message, "Fehler beim Lesen der Ger\xE4tedaten:\n" + file +
                                 "\nDie Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile " +
                                 std::to_string(last) + ".");
    std::remove(file.c_str());
}

// The device-data commands load the flash application into the project's image of 0x200000 to
// 0x7FFEFF, the window its check asks for data in. A file (made by srec_cat) whose flash
// application holds data only above or below the window, or across its end, is refused with the
// record named and leaves the project as it was; one with data in the window's first and last
// byte loads.
TEST(Flash, DeviceDataFileIsJudgedByTheFlashWindow) {
    platform::RecordingMessageBox box;
    const std::string run = "ABCDEFGHIJKLMNOP";
    const std::string outside = "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs";
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> runs;
        std::string refusedRecord;  // the record the message names; empty: the file loads
    };
    const std::pair<uint32_t, std::string> id{0x200036, std::string("\x39\x30\x00\x00", 4)};  // 12345
    const Case cases[] = {
        {"only above the window", {{0x7FFF00, run}}, testsupport::IntelHexRecord(0, 0xFF00, run)},
        {"only below the window", {{0x1FFFF0, run}}, testsupport::IntelHexRecord(0, 0xFFF0, run)},
        // Two records of 16 bytes, as srec_cat and the builder both write them: the second one out.
        {"across the window's end", {id, {0x7FFEF0, run + run}}, testsupport::IntelHexRecord(0, 0xFF00, run)},
        {"the window's first and last byte", {{0x200000, "A"}, id, {0x7FFEFF, "Z"}}, ""},
    };
    const std::string file = TempPath("rand.rixe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProjectData d = WithFlash(FlashWithId(77));
        d.ClearModified();
        const std::string before = d.GetDeviceData().ToString();
        const std::string text = std::string("<Device>\r\n<") + kFlashBlock + ">\r\n" + testsupport::SrecCatIntelHex(c.runs) +
                                 "</" + kFlashBlock + ">\r\n</Device>\r\n";
        WriteFile(file, text);
        anvira::TProjectFileError error;
        if (c.refusedRecord.empty()) {
            EXPECT_TRUE(d.LoadDeviceDataFile(file, &error)) << error.Message;
            EXPECT_EQ(d.GetProjectId(), 12345u);
            EXPECT_EQ(d.GetFlashImage().GetData(0x200000), 'A');
            EXPECT_EQ(d.GetFlashImage().GetData(0x7FFEFF), 'Z');
            EXPECT_EQ(d.GetDeviceData().ToString(), text);
            continue;
        }
        const std::string record = c.refusedRecord.substr(0, c.refusedRecord.size() - 2);
        const size_t at = text.find(record);
        ASSERT_NE(at, std::string::npos);
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
        EXPECT_FALSE(d.LoadDeviceDataFile(file, &error));
        EXPECT_EQ(error.Kind, anvira::TProjectFileError::TKind::Damaged);
        EXPECT_EQ(error.Line, line);
        EXPECT_EQ(error.Message, "Fehler beim Lesen der Ger\xE4tedaten:\n" + file + "\nDie Datei ist in Zeile " +
                                     std::to_string(line) + " fehlerhaft (" + outside + "):\n" + record);
        EXPECT_EQ(d.GetDeviceData().ToString(), before);
        EXPECT_EQ(d.GetProjectId(), 77u);
        EXPECT_FALSE(d.GetModified());
    }
    EXPECT_TRUE(box.calls.empty());
    std::remove(file.c_str());
}

namespace {
int g_languageBoxCalls = 0;
int LanguageBox(const std::string&, const std::string&, const std::string&, int) { return ++g_languageBoxCalls; }
} // namespace

TEST(Flash, RecordsReportThroughTheChosenErrorPolicy) {
    platform::RecordingMessageBox box;
    static const anvira::TLanguageBoxHexErrorPolicy policy(&LanguageBox);
    TProjectData::SetFlashErrorPolicy(&policy);
    TProjectData d;
    TProjectData::SetFlashErrorPolicy(nullptr);
    TMemoryStream s(std::string("<Device>\r\n</") + kFlashBlock + ">\r\n");
    g_languageBoxCalls = 0;
    EXPECT_FALSE(d.SetDeviceData(&s));
    EXPECT_EQ(g_languageBoxCalls, 1);
    EXPECT_TRUE(box.calls.empty());
    TProjectData e;
    EXPECT_FALSE(e.SetDeviceData(&s));
    EXPECT_EQ(box.calls.size(), 1u);
}
