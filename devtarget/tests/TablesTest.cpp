// The module-driver and module tables read from the device through the fake tool (full, over
// their maximum, empty, absent, changed between the reads), their entries, and the comparison
// of the module-driver table with the wanted table of the module settings file.
#include <gtest/gtest.h>

#include "devtarget/tests/NerrinFixture.h"
#include "targetsys/framework/Exceptions.h"

namespace {

using namespace nerrin;
using faketool::DyraDevice;
using nerrintest::Nerrin;

// Addresses that the configuration record gives for the module-driver table and the module table,
// unless a test passes others.
constexpr uint32_t kDriverAddr = 0x20000, kModuleAddr = 0x30000;

class Tables : public Nerrin {
protected:
    TDyraZielsystem& MakeWithRecord(uint32_t driverAddr = kDriverAddr, uint32_t moduleAddr = kModuleAddr) {
        TDyraZielsystem& t = Make();
        t.pKonfigTabelle = Record(0xFFFFFFFF, driverAddr, moduleAddr);
        return t;
    }
    // The bytes read from the device's user memory, over all reads.
    size_t BytesRead() const {
        size_t n = 0;
        for (const auto& b : BlocksOf(5305)) {
            const uint32_t start = uint32_t(b.bytes[4] | b.bytes[5] << 8 | b.bytes[6] << 16);
            const uint32_t end = uint32_t(b.bytes[8] | b.bytes[9] << 8 | b.bytes[10] << 16);
            n += end - start + 1;
        }
        return n;
    }
    void Wanted(std::vector<std::string> entries) {
        // Writes the wanted count first, then one key per entry named "0", "1", …
        Ini("SollModulTreiberDescriptor", "Anzahl", std::to_string(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) Ini("SollModulTreiberDescriptor", std::to_string(i), entries[i]);
    }
    // Entry i in the form the fake device fills its table with, so it compares equal to present
    // entry i. For example, i = 1 gives "0x1001 0x1  0x81  0x2001".
    static std::string WantedOf(unsigned i) {
        char s[64];
        std::snprintf(s, sizeof s, "0x%X 0x%X  0x%X  0x%X", 0x1000 + i, i, 0x80 + i, 0x2000 + i);
        return s;
    }
};

TEST_F(Tables, ModuleDriverTablesOfSeveralSizes) {
    struct Case {
        const char* name;
        uint16_t count;
        unsigned entries;
        const char* max;  // [Zielsystem] wMaxModulTreiberAnzahl, nullptr for the default
        unsigned short held;
        size_t kept;  // bytes of the held table
        size_t read;  // bytes read from the device
    };
    // kept is the 2-byte count word plus 6 bytes per held entry (25 → 152, 30 → 182). read is the
    // 2-byte count read plus, when the table is accepted, the whole table again. A refused table
    // is held as its count word alone and reads only 2 bytes.
    const Case cases[] = {
        {"full", 25, 25, nullptr, 25, 152, 2 + 152},
        {"over its maximum", 30, 30, nullptr, 0, 2, 2},
        {"empty", 0, 0, nullptr, 0, 2, 2 + 2},
        {"maximum raised", 30, 30, "30", 30, 182, 2 + 182},
        {"over a lowered maximum", 3, 3, "2", 0, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the key each time keeps a maximum set by an earlier case from carrying into the
        // next.
        platform::DeletePrivateProfileKey("Zielsystem", "wMaxModulTreiberAnzahl", ini);
        if (c.max) Ini("Zielsystem", "wMaxModulTreiberAnzahl", c.max);
        dyra->Put(kDriverAddr, DyraDevice::ModulTreiberTabelle(c.count, c.entries));
        // Clearing the tool's records lets BytesRead count this case's reads only.
        tool->ClearRecords();
        TDyraZielsystem& t = MakeWithRecord();
        EXPECT_TRUE(t.ReadModulTreiberTabelle());
        ASSERT_TRUE(t.ModulTreiberTabelle);
        EXPECT_EQ(t.ModulTreiberTabelle->size(), c.kept);
        EXPECT_EQ(t.GetModulTreiberDescriptorAnzahl(), c.held);
        EXPECT_EQ(BytesRead(), c.read);
        // With no maximum set, reading the table leaves the default 25 in the settings file.
        EXPECT_EQ(Get("Zielsystem", "wMaxModulTreiberAnzahl"), c.max ? c.max : "25");
        if (c.held > 0) {
            const tagMODULTREIBER_DESCRIPTOR last = t.GetModulTreiberDescriptor(uint16_t(c.held - 1));
            const unsigned i = c.held - 1;
            EXPECT_EQ(last.wWert1, 0x1000 + i);
            EXPECT_EQ(last.bWert2, i);
            EXPECT_EQ(last.bWert3, 0x80 + i);
            EXPECT_EQ(last.wWert4, 0x2000 + i);
        }
        // Index held is one past the last entry, so it throws for every case, including 0 for an
        // empty or refused table.
        EXPECT_THROW(t.GetModulTreiberDescriptor(c.held), holmar::EZielsystem);
    }
}

TEST_F(Tables, ModuleTablesOfSeveralSizes) {
    struct Case {
        const char* name;
        uint16_t count;
        unsigned short held;
        size_t kept;
    };
    // Module entries are 2 bytes each after the count word, so 50 entries give 2 + 100 = 102
    // bytes. 51 is over the default maximum of 50 checked below.
    const Case cases[] = {{"full", 50, 50, 102}, {"over its maximum", 51, 0, 2}, {"empty", 0, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dyra->Put(kModuleAddr, DyraDevice::ModulTabelle(c.count, c.count));
        TDyraZielsystem& t = MakeWithRecord();
        EXPECT_TRUE(t.ReadModulTabelle());
        ASSERT_TRUE(t.ModulTabelle);
        EXPECT_EQ(t.ModulTabelle->size(), c.kept);
        EXPECT_EQ(t.GetModulDescriptorAnzahl(), c.held);
        if (c.held > 0) {
            EXPECT_EQ(t.GetModulDescriptor(uint16_t(c.held - 1)), 0x3000 + c.held - 1);
        }
        // Raises hands back the caught EZielsystem, so its text, detail and function can be
        // checked.
        const holmar::EZielsystem e = Raises([&] { t.GetModulDescriptor(c.held); });
        EXPECT_EQ(e.sText, "GetModulDescriptor()");
        EXPECT_EQ(e.sDetail, "wNr >= wModulAnzahl\nwNr = " + std::to_string(c.held) + "\nwModulAnzahl = " +
                                 std::to_string(c.held));
        EXPECT_EQ(e.sFunktion, "TDyraZielsystem::GetModulDescriptor");
    }
    EXPECT_EQ(Get("Zielsystem", "wMaxModulAnzahl"), "50");
}

TEST_F(Tables, WithoutAValidAddressTheTablesAreAbsent) {
    struct Case {
        const char* name;
        bool record;
        uint32_t addr;
    };
    // Three ways to have no usable table address: no configuration record at all, an address of
    // 0x800000, and 0xFFFFFFFF.
    const Case cases[] = {{"no record", false, 0}, {"beyond the window", true, 0x800000}, {"invalid", true, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tool->ClearRecords();
        TDyraZielsystem& t = Make();
        if (c.record) t.pKonfigTabelle = Record(0xFFFFFFFF, c.addr, c.addr);
        // A table set before the read must be gone afterwards, which shows that the read drops it
        // instead of keeping it.
        t.ModulTreiberTabelle = std::vector<uint8_t>{0, 0};  // a table held before is dropped
        EXPECT_TRUE(t.ReadModulTreiberTabelle());
        EXPECT_TRUE(t.ReadModulTabelle());
        EXPECT_FALSE(t.ModulTreiberTabelle);
        EXPECT_FALSE(t.ModulTabelle);
        EXPECT_EQ(t.GetModulTreiberDescriptorAnzahl(), 0);
        // Unlike the module-driver count, which reads 0 without a table, the module count throws
        // when no module table is held.
        const holmar::EZielsystem e = Raises([&] { t.GetModulDescriptorAnzahl(); });
        EXPECT_EQ(e.sText, "Keine Modul-Tabelle definiert");
        EXPECT_EQ(e.sDetail, "Keine Modul-Tabelle definiert");
        EXPECT_EQ(e.sTitel, "Zielsystem");
        EXPECT_TRUE(BlocksOf(5305).empty());
    }
}

TEST_F(Tables, ARecordTooShortForTheAddressesReadsAsNoAddress) {
    TDyraZielsystem& t = Make();
    t.pKonfigTabelle = std::make_unique<std::vector<uint8_t>>(30, 0);  // byte 28 only half there
    EXPECT_TRUE(t.ReadModulTreiberTabelle());
    EXPECT_TRUE(t.ReadModulTabelle());
    EXPECT_FALSE(t.ModulTreiberTabelle);
    EXPECT_FALSE(t.ModulTabelle);
    EXPECT_TRUE(BlocksOf(5305).empty());
}

TEST_F(Tables, ATableRunningPastTheAddressWindowIsHeldEmpty) {
    // 25 entries from 0x7FFF00 would end behind 0x7FFEFF.
    tool->WithDevice([](faketool::DeviceModel& d) {
        // The queued reply answers the first 5305 read. Its byte 14 carries the count, here 25, in
        // place of the device memory.
        d.replies[5305].push_back([] {
            std::vector<uint8_t> b(16, 0);
            b[14] = 25;
            return b;
        }());
        return 0;
    });
    TDyraZielsystem& t = MakeWithRecord(0x7FFEF0);
    EXPECT_TRUE(t.ReadModulTreiberTabelle());
    ASSERT_TRUE(t.ModulTreiberTabelle);
    EXPECT_EQ(t.GetModulTreiberDescriptorAnzahl(), 0);
    // Only the count read goes out; the entry read is never sent because the table would run past
    // the window.
    EXPECT_EQ(BlocksOf(5305).size(), 1u);
}

TEST_F(Tables, ACountThatGrowsBetweenTheTwoReadsIsRefused) {
    // The first read of the count gives 2; when the entries are read, the device's table
    // announces 30 entries, more than the 14 bytes read hold.
    dyra->Put(kDriverAddr, DyraDevice::ModulTreiberTabelle(30, 2));
    // The queued first reply gives the count 2. The second read returns the stored table, whose
    // count word is 30.
    tool->WithDevice([](faketool::DeviceModel& d) {
        std::vector<uint8_t> b(16, 0);
        b[14] = 2;
        d.replies[5305].push_back(b);
        return 0;
    });
    TDyraZielsystem& t = MakeWithRecord();
    EXPECT_TRUE(t.ReadModulTreiberTabelle());
    ASSERT_TRUE(t.ModulTreiberTabelle);
    // The refused table holds no entry, so even index 5 throws.
    EXPECT_EQ(t.GetModulTreiberDescriptorAnzahl(), 0);
    EXPECT_THROW(t.GetModulTreiberDescriptor(5), holmar::EZielsystem);
    EXPECT_TRUE(Traced("Anzahl beim zweiten Lesen anders: 30 != 2"));
}

// A refused module-driver table is held empty, but it is not an empty table of the device: its
// reason is traced and left in the last message, and it never equals the wanted table.
TEST_F(Tables, ARefusedDriverTableIsReportedAndNeverEqualsTheWantedTable) {
    struct Case {
        const char* name;
        uint16_t count;
        const char* max;
        bool growsWhileRead;
        std::string reason;
    };
    const Case cases[] = {
        {"over the default maximum", 30, nullptr, false,
         "#*#*#*# Tabelle 0x020000 abgewiesen: wAnzahl > wMaxModulTreiberAnzahl (30 > 25)!"},
        {"over a lowered maximum", 3, "2", false,
         "#*#*#*# Tabelle 0x020000 abgewiesen: wAnzahl > wMaxModulTreiberAnzahl (3 > 2)!"},
        {"count changed between the reads", 30, nullptr, true, "Anzahl beim zweiten Lesen anders: 30 != 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log lets Traced see only this case's lines.
        std::filesystem::remove(root + "/Zielsystem.log");
        platform::DeletePrivateProfileKey("Zielsystem", "wMaxModulTreiberAnzahl", ini);
        if (c.max) Ini("Zielsystem", "wMaxModulTreiberAnzahl", c.max);
        platform::DeletePrivateProfileSection("SollModulTreiberDescriptor", ini);
        // Nothing is wanted (count 0). A refused table must still compare unequal, which sets the
        // refusal message instead of "Ist == Soll".
        Wanted({});
        dyra->Put(kDriverAddr, DyraDevice::ModulTreiberTabelle(c.count, c.count));
        if (c.growsWhileRead)
            tool->WithDevice([](faketool::DeviceModel& d) {
                std::vector<uint8_t> b(16, 0);
                b[14] = 2;
                d.replies[5305].push_back(b);
                return 0;
            });
        TDyraZielsystem& t = MakeWithRecord();
        EXPECT_TRUE(t.ReadModulTreiberTabelle());
        EXPECT_EQ(t.GetModulTreiberDescriptorAnzahl(), 0);
        EXPECT_EQ(t.sLastMessage, c.reason);
        EXPECT_TRUE(Traced("  " + c.reason));
        EXPECT_FALSE(t.SollPluginsGleichIstPlugins()) << "nothing wanted, but the device's table is unknown";
        EXPECT_EQ(t.sLastMessage, "#*#*#*# ModulTreiberTabelle abgewiesen: Ist != Soll!");
        EXPECT_FALSE(Traced("#*#*#*# Ist == Soll"));
        // Resetting the object makes the next case's Make start from a fresh instance.
        zs.reset();
    }
    // A table read in full after a refused one compares again.
    platform::DeletePrivateProfileKey("Zielsystem", "wMaxModulTreiberAnzahl", ini);
    // The first read here is refused (30 > 25). The second read of an empty table is accepted, and
    // the comparison then succeeds, so a refusal does not stick to the object.
    dyra->Put(kDriverAddr, DyraDevice::ModulTreiberTabelle(30, 30));
    TDyraZielsystem& t = MakeWithRecord();
    t.ReadModulTreiberTabelle();
    dyra->Put(kDriverAddr, DyraDevice::ModulTreiberTabelle(0, 0));
    t.ReadModulTreiberTabelle();
    EXPECT_TRUE(t.SollPluginsGleichIstPlugins());
}

TEST_F(Tables, AHeldTableNeverServesMoreEntriesThanItsBytes) {
    TDyraZielsystem& t = Make();
    // A host that put a table of its own there: the count word says 9, the bytes hold 1.
    t.ModulTreiberTabelle = DyraDevice::ModulTreiberTabelle(9, 1);
    t.ModulTabelle = DyraDevice::ModulTabelle(9, 1);
    EXPECT_EQ(t.GetModulTreiberDescriptorAnzahl(), 1);
    EXPECT_EQ(t.GetModulDescriptorAnzahl(), 1);
    EXPECT_THROW(t.GetModulTreiberDescriptor(1), holmar::EZielsystem);
    EXPECT_THROW(t.GetModulDescriptor(1), holmar::EZielsystem);
}

TEST_F(Tables, AnEntryOutOfRangeNamesNumberAndCount) {
    // A 3-entry table; index 3 is the first invalid number, and the detail names both 3s.
    dyra->Put(kDriverAddr, DyraDevice::ModulTreiberTabelle(3, 3));
    TDyraZielsystem& t = MakeWithRecord();
    t.ReadModulTreiberTabelle();
    const holmar::EZielsystem e = Raises([&] { t.GetModulTreiberDescriptor(3); });
    EXPECT_EQ(e.sTitel, "Zielsystem");
    EXPECT_EQ(e.sText, "GetModulTreiberDescriptor()");
    EXPECT_EQ(e.sDetail, "wNr >= wModulTreiberAnzahl\nwNr = 3\nwModulTreiberAnzahl = 3");
    EXPECT_EQ(e.sFunktion, "TDyraZielsystem::GetModulTreiberDescriptor");
}

TEST_F(Tables, WantedEntriesAreParsedInTheirHexForm) {
    struct Case {
        const char* text;
        bool ok;
        tagMODULTREIBER_DESCRIPTOR d;
    };
    // Values that are too wide are cut to the field: 0x12345 becomes 0x2345, 0x1FF becomes 0xFF
    // and 0xabc becomes 0xBC. Overflowing and negative forms give 0xFFFF, and trailing text is
    // ignored. A missing "0x" (or an upper-case "0X"), a missing field or a non-hex digit yields a
    // zero descriptor and the sscanf-ERROR message.
    const Case cases[] = {
        {"0x1 0x2 0x3 0x4", true, {1, 2, 3, 4}},
        {"0x12345 0x2 0x3 0x4", true, {0x2345, 2, 3, 4}},
        {"0x1000 0x0  0x80  0x2000", true, {0x1000, 0, 0x80, 0x2000}},
        {"0xFFFF 0x1FF 0xabc 0x0", true, {0xFFFF, 0xFF, 0xBC, 0}},
        {"0x1 0x2 0x3 0x4 trailing", true, {1, 2, 3, 4}},
        {"0x0x5 0x1 0x1 0x1", true, {5, 1, 1, 1}},
        {"0x-1 0x1 0x1 0x1", true, {0xFFFF, 1, 1, 1}},
        {"0x0x 0x1 0x1 0x1", true, {0, 1, 1, 1}},
        {"0x123456789ABCDEF012 0x1 0x1 0x1", true, {0xFFFF, 1, 1, 1}},
        {"0x-123456789ABCDEF012 0x1 0x1 0x1", true, {0xFFFF, 1, 1, 1}},
        {"0x 1 0x2 0x3 0x4", true, {1, 2, 3, 4}},
        {"1 2 3 4", false, {}},
        {"0x1 0x2 0x3", false, {}},
        {"0x1 0xG 0x3 0x4", false, {}},
        {"0X1 0x2 0x3 0x4", false, {}},
    };
    TDyraZielsystem& t = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ini("SollModulTreiberDescriptor", "0", c.text);
        // Clearing the message first lets a well-formed entry show that it leaves no message.
        t.sLastMessage.clear();
        const tagMODULTREIBER_DESCRIPTOR d = t.GetSollModulTreiberDescriptor(0);
        EXPECT_EQ(d, c.d);
        if (c.ok) EXPECT_EQ(t.sLastMessage, "");
        else EXPECT_EQ(t.sLastMessage, std::string("sscanf-ERROR - '") + c.text + "'");
    }
    // Key 7 is absent, so the lookup gives a zero descriptor, a message naming the module, and a
    // trace line; the key stays empty in the file.
    const tagMODULTREIBER_DESCRIPTOR none = t.GetSollModulTreiberDescriptor(7);
    EXPECT_EQ(none, tagMODULTREIBER_DESCRIPTOR{});
    EXPECT_EQ(t.sLastMessage, "ERROR - keine Daten f\xFCr Modul #7");
    EXPECT_EQ(Get("SollModulTreiberDescriptor", "7"), "");
    EXPECT_TRUE(Traced("  ERROR - keine Daten f\xFCr Modul #7"));
}

TEST_F(Tables, TheWantedCountIsWrittenAndRead) {
    TDyraZielsystem& t = Make();
    // Reading the count with no key writes "0" into the file, since Get of an absent key gives ""
    // (as for key 7 above).
    EXPECT_EQ(t.GetSollModulTreiberDescriptorAnzahl(), 0);
    EXPECT_EQ(Get("SollModulTreiberDescriptor", "Anzahl"), "0");
    t.SetSollModulTreiberDescriptorAnzahl(12);
    EXPECT_EQ(Get("SollModulTreiberDescriptor", "Anzahl"), "12");
    EXPECT_EQ(t.GetSollModulTreiberDescriptorAnzahl(), 12);
}

TEST_F(Tables, TheComparisonWithTheWantedTable) {
    struct Case {
        const char* name;
        int entries;  // present table entries; -1 no table
        std::vector<std::string> wanted;
        bool equal;
        std::string last;  // the last message afterwards
        std::vector<std::string> lines;  // trace lines that must appear, in order
    };
    // When the tables match, the last message is the last "ist" line traced. A malformed wanted
    // entry compares as zeros, so entry 0 differs.
    const Case cases[] = {
        {"no table, nothing wanted", -1, {}, true, "",
         {"#*#*#*# Keine ModulTreiberTabelle vorhanden!", "#*#*#*# Ist == Soll"}},
        {"no table, one wanted", -1, {WantedOf(0)}, false, "#*#*#*# wAnzahl != wSollAnzahl (0 != 1)!", {}},
        {"two equal", 2, {WantedOf(0), WantedOf(1)}, true, "  1: ist : 0x1001 0x01  0x81  0x2001",
         {"0: soll: 0x1000 0x00 0x80 0x2000", "0: ist : 0x1000 0x00 0x80 0x2000", "1: soll: 0x1001 0x01 0x81 0x2001",
          "1: ist : 0x1001 0x01 0x81 0x2001", "#*#*#*# Ist == Soll"}},
        {"entry 1 differs", 2, {WantedOf(0), "0x1001 0x1 0x82 0x2001"}, false, "#*#*#*# 1.er Eintrag ist anders!",
         {"1: soll: 0x1001 0x01 0x82 0x2001", "1: ist : 0x1001 0x01 0x81 0x2001", "#*#*#*# 1.er Eintrag ist anders!"}},
        {"more present", 3, {WantedOf(0), WantedOf(1)}, false, "#*#*#*# wAnzahl != wSollAnzahl (3 != 2)!", {}},
        {"wanted entry malformed", 1, {"1 2 3 4"}, false, "#*#*#*# 0.er Eintrag ist anders!",
         {"sscanf-ERROR - '1 2 3 4'", "0: soll: 0x0000 0x00 0x00 0x0000"}},
        {"empty table, nothing wanted", 0, {}, true, "", {"#*#*#*# Ist == Soll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root + "/Zielsystem.log");
        platform::DeletePrivateProfileSection("SollModulTreiberDescriptor", ini);
        Wanted(c.wanted);
        TDyraZielsystem& t = Make();
        // A case of -1 leaves the object without a table; 0 gives a table whose count word is 0.
        if (c.entries >= 0) t.ModulTreiberTabelle = DyraDevice::ModulTreiberTabelle(uint16_t(c.entries), unsigned(c.entries));
        EXPECT_EQ(t.SollPluginsGleichIstPlugins(), c.equal);
        // Both sides pass through TZielsystemLog::Fold before they are compared.
        EXPECT_EQ(holmar::TZielsystemLog::Fold(t.sLastMessage), holmar::TZielsystemLog::Fold(c.last));
        const std::string trace = Trace();
        // Each expected line is searched from the end of the previous match, so the lines must
        // appear in the given order.
        size_t at = 0;
        for (const auto& l : c.lines) {
            const size_t found = trace.find(l, at);
            EXPECT_NE(found, std::string::npos) << l;
            if (found != std::string::npos) at = found + l.size();
        }
        // Every comparison traces its function name, whatever the outcome.
        EXPECT_NE(trace.find("TDyraZielsystem::SollPluginsGleichIstPlugins"), std::string::npos);
        zs.reset();
    }
}

} // namespace
