/*
 * Tests cover how objects move their fields to and from TDatenStruktur records. Write fills the
 * object's own fields, and Einfuegen, QuorImport and InitFromDB read from a map or a record. Paste
 * and Import look up a record container, and side records come from the host. Decimal values are
 * stored as scaled integers. The last test saves a tree as text lines, reads it back, imports it
 * into a second host under converted handles and pastes it back.
 */
#include <memory>

#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {

using PersistenceTest = HostTest;

// Builds a record whose ParamN(1) holds the position id, which Write, QuorImport and Import use.
TDatenStruktur Rec(int handle, int type, const std::string& name, int parent = 0, int pos = 0) {
    TDatenStruktur r;
    r.Handle = handle;
    r.Typ = static_cast<std::int16_t>(type);
    r.Name = name;
    r.Parent = parent;
    r.ParamN(1) = pos;
    return r;
}

TEST_F(PersistenceTest, WriteSetsItsFieldsAndLeavesTheRest) {
    TestObject o(Host(), 4, 2, "Licht", 0, 20);
    o.SetPosId(3);
    TDatenStruktur r;
    r.Next = 9;
    r.ParamN(2) = 55;
    r.StringN(1) = "keep";
    // Write sets handle, type, Next, name, parent, system and ParamN(1). It resets Next to 0 and
    // leaves ParamN(2) and StringN(1) alone.
    o.Write(r);
    EXPECT_EQ(r.Handle, o.GetHandle());
    EXPECT_EQ(r.Typ, 20);
    EXPECT_EQ(r.Next, 0);
    EXPECT_EQ(r.Name, "Licht");
    EXPECT_EQ(r.Parent, 2);
    EXPECT_EQ(r.System, 4);
    EXPECT_EQ(r.ParamN(1), 3);
    EXPECT_EQ(r.ParamN(2), 55);
    EXPECT_EQ(r.StringN(1), "keep");
}

TEST_F(PersistenceTest, EinfuegenAndQuorImportTakeTheFirstRecordOfTheType) {
    TestObject o(Host(), 0, 0, "o", 0, 20);
    TRecordMap m{{9, Rec(9, 20, "nine", 0, 2)}, {4, Rec(4, 20, "four", 0, 7)}, {1, Rec(1, 21, "other")}};
    // The first record of type 20 in key order is key 4, not 9. Einfuegen takes its name but not
    // its position.
    EXPECT_TRUE(o.Einfuegen(m));
    EXPECT_EQ(o.GetName(false), "four");
    EXPECT_EQ(o.GetPosId(), 0);
    EXPECT_TRUE(o.QuorImport(m, false));
    // QuorImport takes position 7 from that record and stores it without calling SetPosId, while
    // InitFromDB goes through SetPosId.
    EXPECT_EQ(o.GetPosId(), 7);
    EXPECT_EQ(o.setPosIdCalls, 0); // stored directly
    TRecordMap none{{1, Rec(1, 21, "other")}};
    // With no record of the type, both return false and the name stays.
    EXPECT_FALSE(o.Einfuegen(none));
    EXPECT_FALSE(o.QuorImport(none, true));
    EXPECT_EQ(o.GetName(false), "four");
    TDatenStruktur r = Rec(1, 20, "x", 0, 12);
    o.InitFromDB(r);
    EXPECT_EQ(o.GetPosId(), 12);
    EXPECT_EQ(o.setPosIdCalls, 1);
}

TEST_F(PersistenceTest, SwappingPositionIds) {
    TestObject a(Host(), 0, 0, "a", 0), b(Host(), 0, 0, "b", 0);
    a.SetPosId(2);
    b.SetPosId(5);
    // Passing an object swaps the two ids. Null throws error 0 and leaves a at 5.
    a.SetPosId(&b);
    EXPECT_EQ(a.GetPosId(), 5);
    EXPECT_EQ(b.GetPosId(), 2);
    try {
        a.SetPosId(static_cast<TDataBasis*>(nullptr));
        ADD_FAILURE();
    } catch (const E_DataBasis& e) {
        EXPECT_NE(std::string(e.what()).find("\nError No. : 0\n"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Comment : Error: change PositionsId"), std::string::npos);
    }
    EXPECT_EQ(a.GetPosId(), 5);
}

TEST_F(PersistenceTest, SideRecordsNewAndExisting) {
    TestObject o(Host(), 2, 0, "Licht", 5);
    TDatenStruktur rec;
    TDatenStruktur* side = o.GetNewNebenDatensatz(rec);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side, &host.newSideRecords.back());
    EXPECT_EQ(side->Handle, 6);
    // The new side record gets handle 6 from the manager and rec.Next is set to it. Its name is
    // built from the object's name and handle, and the object's handle and system become its
    // parent and system.
    EXPECT_EQ(rec.Next, 6);
    EXPECT_EQ(side->Typ, 2);
    EXPECT_EQ(side->Name, "Next from Licht 5");
    EXPECT_EQ(side->Parent, 5);
    EXPECT_EQ(side->System, 2);

    host.records[30] = Rec(30, 2, "old name");
    rec.Next = 30;
    o.SetName("Neu");
    // With rec.Next pointing at host record 30, that record is returned under its own handle and
    // only its name is rebuilt.
    TDatenStruktur* existing = o.GetNewNebenDatensatz(rec);
    EXPECT_EQ(existing, &host.records[30]);
    EXPECT_EQ(rec.Next, 30);
    EXPECT_EQ(existing->Handle, 30);
    EXPECT_EQ(existing->Name, "Next from Neu 5");
}

TEST_F(PersistenceTest, ANullSideRecordAnswerIsAnError) {
    TestObject o(Host(), 2, 0, "o", 5);
    host.answerSideRecord = false;
    TDatenStruktur rec;
    try {
        o.GetNewNebenDatensatz(rec);
        ADD_FAILURE();
    } catch (const E_DataBasis& e) {
        EXPECT_NE(std::string(e.what()).find("\nError No. : 7\n"), std::string::npos);
    }
    // A null answer from the host throws error 7 and leaves rec.Next at 0.
    EXPECT_EQ(rec.Next, 0);
    host.answerSideRecord = true;
    host.manager = nullptr; // a new side record needs the manager
    EXPECT_THROW(o.GetNewNebenDatensatz(rec), E_DataBasis);
}

TEST_F(PersistenceTest, PasteAndImportFindTheirRecordOrSayWhy) {
    TestObject o(Host(), 0, 9, "Licht", 0, 20);
    o.SetPosId(1);
    TRecordContainer c({{3, Rec(3, 21, "other")}, {8, Rec(8, 20, "mine", 44, 6)}, {12, Rec(12, 20, "second", 45, 7)}});
    AnsiString t;
    // Paste succeeds on finding a type-20 record but copies no field.
    EXPECT_TRUE(o.Paste(&c, t));
    EXPECT_EQ(o.GetName(false), "Licht"); // paste takes no field
    EXPECT_TRUE(c.Children().empty());

    // With handle 0, Import takes the first type-20 record, key 8. With 12, it takes that record;
    // position and parent change, the name does not.
    EXPECT_TRUE(o.Import(&c, false, false, t, 0));
    EXPECT_EQ(o.GetPosId(), 6);
    EXPECT_EQ(o.GetParentHandle(), 44);
    EXPECT_TRUE(o.Import(&c, false, false, t, 12));
    EXPECT_EQ(o.GetPosId(), 7);
    EXPECT_EQ(o.GetParentHandle(), 45);
    EXPECT_EQ(o.GetName(false), "Licht");
    EXPECT_TRUE(c.Children().empty());

    struct Case {
        TRecordContainer* container;
        int handle;
        bool paste;
        std::string text;
    };
    TRecordContainer wrongType({{3, Rec(3, 21, "other")}});
    TRecordContainer empty;
    Case cases[] = {
        {&wrongType, 0, true, "Es wurden keine g\xFCltigen Daten gefunden."},
        {&wrongType, 0, false, "Es wurden keine g\xFCltigen Daten gefunden."},
        {&empty, 0, true, "Es wurden keine g\xFCltigen Daten gefunden."},
        {nullptr, 0, true, "Datenquelle f\xFCr den Import wurde nicht gefunden."},
        {nullptr, 0, false, "Datenquelle f\xFCr den Import wurde nicht gefunden."},
        {&c, 17, false, "Gesuchter Datensatz nicht gefunden.\nHandle:17"},
    };
    // Each failure throws error 3 with a comment "[position] name:" followed by the reason.
    // Position and parent stay at 7 and 45.
    for (auto& k : cases) {
        o.SetPosId(7);
        o.SetParentHandle(45);
        try {
            k.paste ? o.Paste(k.container, t) : o.Import(k.container, false, false, t, k.handle);
            ADD_FAILURE() << k.text;
        } catch (const E_DataBasis& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find("\nError No. : 3\n"), std::string::npos);
            std::string tail = "Comment : [7] Licht:\n" + k.text;
            EXPECT_EQ(msg.substr(msg.size() - std::min(msg.size(), tail.size())), tail);
        }
        EXPECT_EQ(o.GetPosId(), 7);
        EXPECT_EQ(o.GetParentHandle(), 45);
        if (k.container) {
            EXPECT_TRUE(k.container->Children().empty());
        }
    }
}

TEST_F(PersistenceTest, DecimalConversions) {
    struct Case {
        double value;
        int decimals;
        int expected;
    } cases[] = {{1.25, 1, 13}, {-1.25, 1, -13}, {0.25, 0, 0}, {0.75, 0, 1}, {-0.75, 0, -1}, {2.5, 0, 3},
                 {-2.5, 0, -3}, {0.0, 3, 0}, {12.345, 2, 1235}, {1e12, 3, INT32_MAX}, {-1e12, 3, INT32_MIN}};
    for (auto c : cases)
        EXPECT_EQ(TDataBasis::MakeDoubleToInt(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
    EXPECT_DOUBLE_EQ(TDataBasis::MakeIntToDouble(13, 1), 1.3);
    EXPECT_DOUBLE_EQ(TDataBasis::MakeIntToDouble(-1235, 2), -12.35);
    EXPECT_DOUBLE_EQ(TDataBasis::MakeIntToDouble(7, 0), 7.0);
}

// A project tree saved as lines, read back into a container, imported into a second host with
// fresh handles and pasted back, compared field by field.
TEST_F(PersistenceTest, AProjectTreeSavedImportedAndPastedBack) {
    TestSystem sys(Host(), 0, 0, "Anlage", 0, false);
    TestFolder folder(Host(), sys.GetHandle(), sys.GetHandle(), "Geb\xE4ude", 0);
    // The quotes, comma and accented byte in one name and the empty name in the next check that
    // the line format keeps such names.
    TestObject lamp(Host(), sys.GetHandle(), folder.GetHandle(), "Licht, \"K\xFC" "che\"", 0, 20);
    TestObject blind(Host(), sys.GetHandle(), folder.GetHandle(), "", 0, 21);
    lamp.SetPosId(2);
    blind.SetPosId(5);
    std::vector<TDataBasis*> tree{&sys, &folder, &lamp, &blind};

    std::vector<std::string> file;
    TDatenStruktur header;
    // The comment and header lines both start with '#', which the reading loop skips, so four
    // records load.
    file.push_back(header.GetComment());
    file.push_back(header.GetHeader());
    for (auto* o : tree) {
        TDatenStruktur r;
        o->Write(r);
        file.push_back(r.WriteDatensatz());
    }
    // Each Write posted one notice, four in all.
    EXPECT_EQ(host.ProcessPosted(), 4);

    TRecordContainer loaded;
    for (const auto& line : file) {
        if (line[0] == '#')
            continue;
        TDatenStruktur r;
        r.Fill(line);
        loaded.Add(r);
    }
    ASSERT_EQ(loaded.Count(), 4);
    for (auto* o : tree) {
        TDatenStruktur written;
        o->Write(written);
        ASSERT_NE(loaded.Get(o->GetHandle()), nullptr);
        // Every record read back equals what a fresh Write gives.
        EXPECT_TRUE(*loaded.Get(o->GetHandle()) == written) << loaded.Get(o->GetHandle())->WriteDatensatz();
    }

    // Import into a second host whose tree holds live objects 1 and 2 already: the new handles
    // (3 to 6) overlap the old ones (1 to 4), and old handles 1 and 2 are those of live objects.
    fakehost::FakeHost second;
    std::list<int> used{1, 2};
    TEibHandle manager(used);
    manager.BuildNewTable();
    second.manager = &manager;
    TestObject present1(second.Window(), 0, 0, "eins", 1), present2(second.Window(), 0, 0, "zwei", 2);
    second.objects[1] = &present1;
    second.objects[2] = &present2;
    manager.ClearKonvertListe();
    std::list<int> lock;
    manager.MakeSperrListe(lock);
    for (auto& [key, rec] : loaded.Records())
        manager.Konvert(key);
    ASSERT_EQ(loaded.Records().begin()->first, 1);
    ASSERT_EQ(manager.Get(1), 3);

    std::vector<std::unique_ptr<TDataBasis>> imported;
    AnsiString t;
    for (auto& [key, rec] : loaded.Records()) {
        std::unique_ptr<TDataBasis> obj;
        // Type 1 builds a system, type 3 a folder, and any other type a plain object of that type.
        if (rec.Typ == 1)
            obj = std::make_unique<TestSystem>(second.Window(), rec.System, rec.Parent, rec.Name, key, false);
        else if (rec.Typ == 3)
            obj = std::make_unique<TestFolder>(second.Window(), rec.System, rec.Parent, rec.Name, key);
        else
            obj = std::make_unique<TestObject>(second.Window(), rec.System, rec.Parent, rec.Name, key, rec.Typ);
        ASSERT_TRUE(obj->Import(&loaded, false, false, t, key));
        // KonvertHandle moves the object's own, parent and system handles to their converted
        // values.
        ASSERT_TRUE(obj->KonvertHandle(&manager));
        second.objects[obj->GetHandle()] = obj.get(); // live in the tree under its new handle
        imported.push_back(std::move(obj));
    }
    ASSERT_EQ(imported.size(), 4u);
    for (size_t i = 0; i < tree.size(); ++i) {
        TDatenStruktur a, b;
        tree[i]->Write(a);
        imported[i]->Write(b);
        EXPECT_EQ(b.Handle, manager.Get(a.Handle));
        // A zero parent or system stays zero and is not converted.
        EXPECT_EQ(b.Parent, a.Parent ? manager.Get(a.Parent) : 0);
        EXPECT_EQ(b.System, a.System ? manager.Get(a.System) : 0);
        EXPECT_GT(b.Handle, 2);
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Typ, a.Typ);
        EXPECT_EQ(b.ParamN(1), a.ParamN(1));
        EXPECT_EQ(b.Next, a.Next);
    }

    // Paste back: every object finds the record of its type and the container stays whole.
    for (auto& obj : imported)
        EXPECT_TRUE(obj->Paste(&loaded, t));
    EXPECT_EQ(loaded.Count(), 4);
    EXPECT_TRUE(loaded.Children().empty());
    EXPECT_TRUE(loaded.Deleted().empty());
}

} // namespace
} // namespace kavrin::test
