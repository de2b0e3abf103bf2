// The target-system object: its construction on the framework with the display device's
// memory constants, the forwarders, the settings access, the failure report and the texts.
#include <gtest/gtest.h>

#include "devtarget/DyraTexts.h"
#include "devtarget/tests/NerrinFixture.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/ZielsystemProfile.h"

namespace {

using namespace nerrin;
using nerrintest::Box;
using nerrintest::Nerrin;

// Opens the failure report to the tests.
struct Reporting : TDyraZielsystem {
    using TDyraZielsystem::Report;
};

// Checks the state straight after construction: both id arrays come filled with 0xFF, the record,
// the tables and the reserve are unset, and the framework carries the memory constants, the
// fixture's cdi and its work path.
TEST_F(Nerrin, ANewObjectHoldsNothingButItsFramework) {
    TDyraZielsystem& t = Make();
    for (uint8_t b : t.abUniqueIds) EXPECT_EQ(b, 0xFF);
    for (uint8_t b : t.abDownloadKennung) EXPECT_EQ(b, 0xFF);
    // The sizes are checked on their own, since the two loops above would also pass for arrays of
    // any length, including zero.
    EXPECT_EQ(t.abUniqueIds.size(), 80u);
    EXPECT_EQ(t.abDownloadKennung.size(), 15u);
    // Nothing is assigned yet to the record or the two tables, so at this point destruction has
    // none of them to delete.
    EXPECT_FALSE(t.pKonfigTabelle);
    EXPECT_FALSE(t.ModulTreiberTabelle);
    EXPECT_FALSE(t.ModulTabelle);
    EXPECT_EQ(t.pReserve, nullptr);
    // The object and its framework must share the one cdi the fixture owns; the framework side is
    // checked again below.
    EXPECT_EQ(t.Ets2Cdi, cdi.get());
    ASSERT_NE(t.pZielsystem, nullptr);
    // The allocations of the application program object in the bus interface module.
    EXPECT_EQ(t.pZielsystem->dwRamStart, 0x700u);
    EXPECT_EQ(t.pZielsystem->dwRamSize, 0x1C0u);
    EXPECT_EQ(t.pZielsystem->dwEepromStart, 0x468Cu);
    EXPECT_EQ(t.pZielsystem->dwEepromSize, 0x74u);
    EXPECT_EQ(t.pZielsystem->pCdi, cdi.get());
    EXPECT_EQ(t.pZielsystem->sWorkPath, root);
    zs.reset();  // deletes the framework; the tool got no bus request
    // The check comes after the reset, so neither construction nor destruction may have produced a
    // block.
    EXPECT_TRUE(BlocksOf(5304).empty());
}

// There is no expectation of its own here: the test passes when destruction runs cleanly after all
// three members have been set.
TEST_F(Nerrin, DestructionDeletesTheAssignedRecordAndTables) {
    TDyraZielsystem& t = Make();
    t.pKonfigTabelle = Record(0x1000, 0x2000, 0x3000);
    t.ModulTreiberTabelle = std::vector<uint8_t>{0, 0};
    t.ModulTabelle = std::vector<uint8_t>{0, 0};
    zs.reset();  // the sanitizer build finds a leak or a double delete here
}

// Each setter must land in the framework and each getter must read from it, so values are written
// on one side and read on the other, in both directions.
TEST_F(Nerrin, ForwardersReachTheFramework) {
    // Make passes the medium on to the framework, as the next check shows.
    TDyraZielsystem& t = Make(holmar::medRS232);
    EXPECT_EQ(t.pZielsystem->GetMedium(), holmar::medRS232);
    int handle = 0;
    esmund::tagEIB_BASE_PROGRAMMING prog{};
    t.SetWndSupport(&handle);
    // A negative id, a high address and a negative mode would come back changed if a forwarder
    // narrowed or recast the value.
    t.SetDeviceId(-123456789L);
    t.SetNewPhysAddr(0xFFFE);
    t.SetOldPhysAddr(0x0102);
    t.SetProg(&prog);
    t.SetMode(-2);
    // Reading through a const reference also requires the framework's getters to be const member
    // functions.
    const holmar::TZielsystem& z = *t.pZielsystem;
    EXPECT_EQ(z.GetWndSupport(), &handle);
    EXPECT_EQ(z.GetDeviceId(), -123456789L);
    EXPECT_EQ(z.GetNewPhysAddr(), 0xFFFE);
    EXPECT_EQ(z.GetOldPhysAddr(), 0x0102);
    EXPECT_EQ(z.GetProg(), &prog);
    EXPECT_EQ(z.GetMode(), -2);
    // Now the framework is changed directly, so the object's getters must read the framework and
    // not a value kept in the object.
    t.pZielsystem->SetMedium(holmar::medUndefined);
    t.pZielsystem->SetMode(5);
    EXPECT_EQ(t.GetMedium(), holmar::medUndefined);
    EXPECT_EQ(t.GetMode(), 5);
    EXPECT_EQ(t.GetWndSupport(), &handle);
    EXPECT_EQ(t.GetDeviceId(), -123456789L);
    EXPECT_EQ(t.GetNewPhysAddr(), 0xFFFE);
    EXPECT_EQ(t.GetOldPhysAddr(), 0x0102);
    EXPECT_EQ(t.GetProg(), &prog);
}

TEST_F(Nerrin, DownloadFirmwareSettingsAreReadWithTheirDefault) {
    TDyraZielsystem& t = Make();
    // A missing key yields the default, and the next check shows that the default is then written
    // into the settings as text.
    EXPECT_EQ(t.GetDlFwProfile("Timeout", 4000), 4000);
    EXPECT_EQ(Get("DownloadFirmware", "Timeout"), "4000");
    // "0x10" is read as 16, so hexadecimal notation is accepted.
    Ini("DownloadFirmware", "Pages", "0x10");
    EXPECT_EQ(t.GetDlFwProfile("Pages", 1), 16);
    // An empty value does not fall back to the default; it raises EZielsystem, whose detail quotes
    // the section, the key and the empty value.
    Ini("DownloadFirmware", "Leer", "");
    try {
        t.GetDlFwProfile("Leer", 7);
        // This is reached only when nothing was thrown.
        ADD_FAILURE() << "no EZielsystem";
    } catch (const holmar::EZielsystem& e) {
        EXPECT_EQ(e.sTitel, "Zielsystem");
        EXPECT_EQ(e.sText, "Error");
        EXPECT_EQ(e.sDetail, "[DownloadFirmware] Leer=''");
        EXPECT_EQ(e.sFunktion, "TDyraZielsystem::GetDlFwProfile");
    }
    Ini("DownloadFirmware", "Text", "abc");
    // Text that is not a number raises EConvertError instead, so the two failure kinds can be told
    // apart.
    EXPECT_THROW(t.GetDlFwProfile("Text", 7), holmar::EConvertError);
}

// Report runs a callable and catches what it throws; for each throw it shows exactly one box and
// leaves a trace, and it returns false. The table pins every box field per kind of exception.
TEST_F(Nerrin, TheFailureReportShowsEachKindOfException) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string trace;
        Box box;
    };
    // The box takes an EZielsystem's own fields as they stand (message from the error text,
    // caption from the title) with icon 16, while the other kinds get the caption Dyra, the fixed
    // file and function, and icon 0.
    const holmar::EZielsystem zsError("Titel", "Fehlertext", "Detail", "Quelle", "42", "TFoo::Bar");
    const std::vector<Case> cases = {
        {"abort", [] { throw holmar::EBenutzerAbbruch("TFoo::Warte"); }, "Benutzer-Abbruch: TFoo::Warte",
         {"Benutzer-Abbruch", "Dyra", "TFoo::Warte", "DyraZielsystem", "", "TDyraZielsystem", 0}},
        {"target system", [&] { throw zsError; }, zsError.Log(),
         {"Fehlertext", "Titel", "Detail", "Quelle", "42", "TFoo::Bar", 16}},
        {"library", [] { throw platform::Exception("kaputt"); }, "kaputt",
         {"Exception", "Dyra", "kaputt", "DyraZielsystem", "", "TDyraZielsystem", 0}},
        {"unknown", [] { throw 17; }, "nicht spezifizierter Abbruch",
         {"nicht spezifizierter Abbruch", "Dyra", "", "DyraZielsystem", "", "TDyraZielsystem", 0}},
    };
    Make();
    // The cast serves only to reach Report through Reporting's using-declaration.
    auto& t = static_cast<Reporting&>(*zs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case makes the expected single box belong to this case alone.
        boxes.clear();
        EXPECT_FALSE(t.Report(c.raise));
        ASSERT_EQ(boxes.size(), 1u);
        const Box& b = boxes[0];
        EXPECT_EQ(b.message, c.box.message);
        EXPECT_EQ(b.caption, c.box.caption);
        EXPECT_EQ(b.details, c.box.details);
        EXPECT_EQ(b.file, c.box.file);
        // An empty expected line means the report fills in its own source line, whose exact value
        // is not pinned; it only has to be a positive number.
        if (!c.box.line.empty()) EXPECT_EQ(b.line, c.box.line);
        else EXPECT_GT(std::stoi(b.line), 0);
        EXPECT_EQ(b.function, c.box.function);
        EXPECT_EQ(b.icon, c.box.icon);
        // The expected trace goes through TZielsystemLog::Fold before Traced looks it up, and a
        // miss prints the unfolded text.
        EXPECT_TRUE(Traced(holmar::TZielsystemLog::Fold(c.trace))) << c.trace;
    }
    boxes.clear();
    // A callable that throws nothing makes Report return true, with no box.
    EXPECT_TRUE(t.Report([] {}));
    EXPECT_TRUE(boxes.empty());
}

// Text maps numeric ids to operation texts; an id outside the table, whether between entries like
// 23002 or far off like 0, gives an empty string rather than failing.
TEST_F(Nerrin, TextsOfTheOperations) {
    const std::pair<int, const char*> texts[] = {
        {23000, "Dyra"},
        {23001, "Zielsystem"},
        {23036, "Benutzer-Abbruch"},
        {23037, "nicht spezifizierter Abbruch"},
        {23038, "Exception"},
        {23040, "Modultreiber-Tabelle lesen"},
        {23044, "Keine Modul-Tabelle definiert"},
        {23045, "Modul-Tabelle lesen"},
        {23047, "Download"},
        {23053, "Applikation anhalten"},
        {23054, "Device adressieren"},
        {23055, "System-Info lesen"},
        {23056, "Projekt-ID lesen"},
        {23057, "Es konnte keine g\xFCltige Firmware geladen werden!"},
        {23061, "Kein Firmware-Pfad definiert!"},
        {23063, "Keine Firmware-Datei vorhanden!"},
        {23064, "Firmware konnte nicht gelesen werden!"},
        {23065, "Applikation wird gestartet"},
        {23070, "Daten einlesen"},
        {23071, "Speicher aufr\xE4umen"},
        {23072, "Daten speichern"},
        {23073, "Speicher ausw\xE4hlen"},
        {23074, "Unique Id lesen"},
        {23075, "Run-State der Applikation ermitteln"},
        {23076, "Run-State der Applikation auf Running setzen"},
        {23077, "Standard Applikation laden"},
        {23078, "Standard Applikation einlesen"},
        {23079, "Downloadvariablen lesen"},
    };
    // The id is streamed into the failure message, so a mismatch names its entry.
    for (const auto& [id, text] : texts) EXPECT_EQ(Text(id), text) << id;
    EXPECT_EQ(Text(23002), "");
    EXPECT_EQ(Text(0), "");
    // The section and key names are pinned as constants as well.
    EXPECT_STREQ(kSectionDownload, "Download");
    EXPECT_STREQ(kKeyUserMemAlles, "UserMemAlles");
}

} // namespace
