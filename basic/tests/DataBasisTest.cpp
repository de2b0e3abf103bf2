#include "basic/tests/TestObjects.h"

#include <functional>
#include <memory>

namespace kavrin::test {
namespace {

using DataBasisTest = HostTest;

TEST_F(DataBasisTest, ConstructionAsksForTheManagerAndTakesAHandle) {
    TraceLog trace;
    TestObject a(Host(), 2, 1, "a", 0);
    TestObject b(Host(), 2, 1, "b", 0);
    EXPECT_EQ(a.GetHandle(), 1);
    EXPECT_EQ(b.GetHandle(), 2);
    TestObject c(Host(), 2, 1, "c", 7); // explicit: taken as it is
    EXPECT_EQ(c.GetHandle(), 7);
    EXPECT_EQ(host.MessagesOf(KM_GETHANDLEMANAGER).size(), 3u); // asked also for an explicit handle
    TestObject d(Host(), 2, 1, "d", 0);
    EXPECT_EQ(d.GetHandle(), 8); // the explicit handle is never handed out again
    EXPECT_EQ(a.GetName(false), "a");
    EXPECT_EQ(a.GetParentHandle(), 1);
    EXPECT_EQ(a.GetSystemHandle(), 2);
    EXPECT_EQ(a.GetPosId(), 0);
    EXPECT_EQ(a.GetMainHandle(), Host());
    EXPECT_EQ(a.fExceptionLog, "0");
    EXPECT_FALSE(a.IsPrinting());
    EXPECT_FALSE(a.InGlobalParameterMode());
    ASSERT_FALSE(trace.calls.empty());
    EXPECT_EQ(trace.calls[0].function, "TDataBasis::TDataBasis");
    EXPECT_EQ(trace.calls[0].sourceFile, "DataBasis");
}

bool RefusedWith(platform::HWND host, int handle, int number) {
    try {
        TestObject o(host, 0, 0, "o", handle);
        return false;
    } catch (const E_DataBasis& e) {
        return std::string(e.what()).find("\nError No. : " + std::to_string(number) + "\n") != std::string::npos;
    }
}

// An explicit handle is checked against the live objects of the host's tree (message 1125),
// not against what the manager ever handed out, and must lie in the manager's range.
TEST_F(DataBasisTest, AnExplicitHandleOfAnotherLiveObjectIsRefused) {
    std::list<int> loaded{10, 11};
    TEibHandle manager(loaded);
    manager.BuildNewTable();
    host.manager = &manager;
    TestObject x(Host(), 0, 0, "x", 10); // loaded with the project: the object's own
    host.objects[10] = &x;
    EXPECT_TRUE(RefusedWith(Host(), 10, 9)); // a second live object with a loaded handle
    EXPECT_EQ(host.MessagesOf(KM_GETDATAPOINTER).back().wParam, 10u);
    TestObject y(Host(), 0, 0, "y", 11);
    host.objects[11] = &y;

    // An object made since the project was opened, then deleted: its handle may be taken again.
    auto made = std::make_unique<TestObject>(Host(), 0, 0, "made", 0);
    const int h = made->GetHandle();
    EXPECT_EQ(h, 12);
    host.objects[h] = made.get();
    EXPECT_TRUE(RefusedWith(Host(), h, 9));
    host.objects.erase(h);
    made.reset();
    TestObject again(Host(), 0, 0, "again", h);
    EXPECT_EQ(again.GetHandle(), h);
    EXPECT_EQ(TestObject(Host(), 0, 0, "z", 0).GetHandle(), 13);

    // Out of the manager's range: refused, and nothing enters the handle table.
    for (int bad : {-5, -1, 0xFFFF, 70000, INT32_MAX, INT32_MIN})
        EXPECT_TRUE(RefusedWith(Host(), bad, 2)) << bad;
    EXPECT_EQ(manager.HandleTable().rbegin()->first, 13);
    TestObject last(Host(), 0, 0, "last", 0xFFFE);
    EXPECT_EQ(last.GetHandle(), 0xFFFE);
    TestObject inRange(Host(), 0, 0, "in range", 40000);
    // At the limit the first gap above the lowest handle in use.
    EXPECT_EQ(TestObject(Host(), 0, 0, "gap", 0).GetHandle(), 14);
}

// A copy pasted into the same tree: the host converts the handles of the clipboard's records
// and builds the copy with the old handle, which its original still holds, before renumbering.
TEST_F(DataBasisTest, APastedCopyOfALiveObjectIsBuiltAndRenumbered) {
    TestObject original(Host(), 0, 0, "Licht", 0);
    host.objects[original.GetHandle()] = &original;
    host.manager->ClearKonvertListe();
    std::list<int> none;
    host.manager->MakeSperrListe(none);
    const int fresh = host.manager->Konvert(original.GetHandle());
    TestObject copy(Host(), 0, 0, "Licht", original.GetHandle());
    ASSERT_TRUE(copy.KonvertHandle(host.manager));
    EXPECT_EQ(copy.GetHandle(), fresh);
    host.objects[fresh] = &copy;
    // The next import starts a new conversion: the old handle is a live object's again.
    host.manager->ClearKonvertListe();
    EXPECT_TRUE(RefusedWith(Host(), original.GetHandle(), 9));
    EXPECT_TRUE(RefusedWith(Host(), fresh, 9));
}

// The conversion table outlives the import until the host empties it for the next one. An old
// handle whose object was renumbered already, and a handle that the import gave to a live copy,
// are live objects' handles like any other.
TEST_F(DataBasisTest, ALeftOverConversionLetsNoSecondObjectTakeALiveHandle) {
    TestObject original(Host(), 0, 0, "Licht", 0);
    host.objects[original.GetHandle()] = &original;
    host.manager->ClearKonvertListe();
    std::list<int> none;
    host.manager->MakeSperrListe(none);
    const int fresh = host.manager->Konvert(original.GetHandle());
    TestObject copy(Host(), 0, 0, "Licht", original.GetHandle());
    ASSERT_TRUE(copy.KonvertHandle(host.manager));
    host.objects[fresh] = &copy;
    // The paste is over; the host has not emptied the table.
    EXPECT_TRUE(RefusedWith(Host(), fresh, 9));
    // A second paste that converts the same old handle again keeps the first conversion, so a
    // second copy would be renumbered to the first copy's handle.
    host.manager->Konvert(original.GetHandle());
    EXPECT_TRUE(RefusedWith(Host(), original.GetHandle(), 9));
    // Once the host starts a new conversion, the paste works again.
    host.manager->ClearKonvertListe();
    const int second = host.manager->Konvert(original.GetHandle());
    TestObject copy2(Host(), 0, 0, "Licht", original.GetHandle());
    ASSERT_TRUE(copy2.KonvertHandle(host.manager));
    EXPECT_EQ(copy2.GetHandle(), second);
    EXPECT_NE(second, fresh);
}

// The host's paste of a copy of the object with the handle old into the same tree: it
// converts the clipboard's handle, builds the copy with the old handle and, unless told
// otherwise, renumbers it and enters it in the tree under its new handle.
std::unique_ptr<TestObject> PasteCopy(fakehost::FakeHost& host, int old, bool emptyTable, bool renumber = true) {
    if (emptyTable)
        host.manager->ClearKonvertListe();
    std::list<int> none;
    host.manager->MakeSperrListe(none);
    host.manager->Konvert(old);
    auto copy = std::make_unique<TestObject>(host.Window(), 0, 0, "Kopie", old);
    if (renumber) {
        EXPECT_TRUE(copy->KonvertHandle(host.manager));
        host.objects[copy->GetHandle()] = copy.get();
    }
    return copy;
}

// A conversion lets one object, the copy that the paste renumbers, be built with the old handle
// while its original lives; after that the old handle is the original's like any other, also
// once the copy is gone, until the host starts a new conversion.
TEST_F(DataBasisTest, AConversionLetsOnlyItsCopyTakeTheHandleOfALiveObject) {
    using Then = std::function<void(TEibHandle&, int old)>;
    const Then nothing = [](TEibHandle&, int) {};
    const Then convertedAgain = [](TEibHandle& m, int old) { m.Konvert(old); };
    const Then newConversion = [](TEibHandle& m, int old) {
        m.ClearKonvertListe();
        m.Konvert(old);
    };
    struct Case {
        const char* what;
        int original;     // its handle; 0: one from the manager
        bool renumbered;  // the copy was renumbered and entered in the tree
        bool copyDeleted; // and deleted again
        Then then;
        bool refused; // an object built with the original's handle then
    } cases[] = {
        {"copy deleted, a new object or one loaded with the handle", 0, true, true, nothing, true},
        {"copy deleted, at the top of the range", 0xFFFE, true, true, nothing, true},
        {"copy deleted, the old handle converted again without a new conversion", 0, true, true, convertedAgain, true},
        {"copy built, not yet renumbered", 0, false, false, nothing, true},
        {"copy built, not yet renumbered, at the top of the range", 0xFFFE, false, false, nothing, true},
        {"copy alive", 0, true, false, nothing, true},
        {"copy alive, converted again", 0, true, false, convertedAgain, true},
        {"copy deleted, the next paste", 0, true, true, newConversion, false},
        {"copy alive, the next paste", 0, true, false, newConversion, false},
        {"copy deleted, the next paste, at the top of the range", 0xFFFE, true, true, newConversion, false},
    };
    for (const auto& c : cases) {
        fakehost::FakeHost tree;
        TestObject original(tree.Window(), 0, 0, "Licht", c.original);
        const int old = original.GetHandle();
        tree.objects[old] = &original;
        auto copy = PasteCopy(tree, old, true, c.renumbered);
        const int first = copy->GetHandle();
        if (c.copyDeleted) {
            tree.objects.erase(first);
            copy.reset();
        }
        c.then(*tree.manager, old);
        if (c.refused) {
            EXPECT_TRUE(RefusedWith(tree.Window(), old, 9)) << c.what;
            continue;
        }
        // The next paste builds and renumbers its copy to a handle of its own.
        TestObject next(tree.Window(), 0, 0, "Kopie", old);
        ASSERT_TRUE(next.KonvertHandle(tree.manager)) << c.what;
        EXPECT_NE(next.GetHandle(), old) << c.what;
        EXPECT_EQ(next.GetHandle(), tree.manager->Get(old)) << c.what;
        if (copy)
            EXPECT_NE(next.GetHandle(), first) << c.what;
        tree.objects[next.GetHandle()] = &next;
        EXPECT_TRUE(RefusedWith(tree.Window(), old, 9)) << c.what << ": a third object";
    }
}

// Cut and paste: the original goes before its copy is built, so the copy takes the free old
// handle; that uses the conversion up, and an original restored later keeps its handle alone.
TEST_F(DataBasisTest, AfterACutAndPasteARestoredOriginalKeepsItsHandleAlone) {
    auto original = std::make_unique<TestObject>(Host(), 0, 0, "Licht", 0);
    const int old = original->GetHandle();
    original.reset();
    auto copy = PasteCopy(host, old, true);
    EXPECT_NE(copy->GetHandle(), old);
    host.objects.erase(copy->GetHandle());
    copy.reset();
    TestObject restored(Host(), 0, 0, "Licht", old);
    host.objects[old] = &restored;
    EXPECT_TRUE(RefusedWith(Host(), old, 9));
    // A new object gets a handle of its own.
    TestObject made(Host(), 0, 0, "neu", 0);
    EXPECT_NE(made.GetHandle(), old);
}

// An import from another project: its old handle names no object here, so the copy is built
// with it as with any free handle. A second import of it without a new conversion would
// renumber its copy to the first copy's handle; KonvertHandle refuses that and leaves the
// object as it was.
TEST_F(DataBasisTest, KonvertHandleMovesNoObjectOntoTheHandleOfAnotherLiveOne) {
    const int old = 500;
    auto first = PasteCopy(host, old, true);
    const int taken = first->GetHandle();
    ASSERT_NE(taken, old);

    host.manager->Konvert(old); // the table was not emptied: old still converts to taken
    TestObject second(Host(), old, old, "zweite", old);
    EXPECT_FALSE(second.KonvertHandle(host.manager));
    EXPECT_EQ(second.GetHandle(), old);
    EXPECT_EQ(second.GetParentHandle(), old);
    EXPECT_EQ(second.GetSystemHandle(), old);

    // The object already in the tree under its new handle is renumbered to it as before.
    host.objects.erase(taken);
    TestObject third(Host(), 0, 0, "dritte", old);
    host.objects[taken] = &third;
    EXPECT_TRUE(third.KonvertHandle(host.manager));
    EXPECT_EQ(third.GetHandle(), taken);

    // A new conversion gives the next copy a handle of its own.
    auto next = PasteCopy(host, old, true);
    EXPECT_NE(next->GetHandle(), taken);
    EXPECT_NE(next->GetHandle(), old);
}

TEST_F(DataBasisTest, WithoutAHandleManagerNoObjectIsConstructed) {
    host.manager = nullptr;
    for (int handle : {0, 7}) {
        try {
            TestObject o(Host(), 0, 0, "o", handle);
            ADD_FAILURE() << handle;
        } catch (const E_DataBasis& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Exceptionclass: E_DataBasis\nError No. : 1\nFile :DataBasis\nLine : " +
                          std::string(e.what()).substr(std::string(e.what()).find("Line : ") + 7,
                                                       std::string(e.what()).find("\nComment") -
                                                           std::string(e.what()).find("Line : ") - 7) +
                          "\nComment : HandleManagment not found");
        }
    }
}

TEST_F(DataBasisTest, HandleOverflowPassesOutOfTheConstructor) {
    std::list<int> full;
    for (int h = 1; h <= 0xFFFE; ++h)
        full.push_back(h);
    TEibHandle manager(full);
    manager.BuildNewTable();
    host.manager = &manager;
    EXPECT_THROW(TestObject(Host(), 0, 0, "o", 0), E_Handle);
}

TEST_F(DataBasisTest, NameWithPositionId) {
    TestObject o(Host(), 0, 0, "Licht", 0);
    EXPECT_EQ(o.GetName(true), "Licht");
    o.SetPosId(3);
    EXPECT_EQ(o.GetName(true), "[3] Licht");
    EXPECT_EQ(o.GetName(false), "Licht");
    o.SetPosId(-2);
    EXPECT_EQ(o.GetName(true), "Licht");
}

TEST_F(DataBasisTest, KonvertHandleConvertsAllThreeOrNone) {
    std::list<int> none;
    TEibHandle m(none);
    m.BuildNewTable();
    m.Konvert(1); // 1 -> 1
    m.Konvert(5); // 5 -> 2
    m.Konvert(6); // 6 -> 3
    struct Case {
        int handle, parent, system;
        bool ok;
        int eh, ep, es;
    } cases[] = {
        {5, 0, 0, true, 2, 0, 0},   // only the handle
        {5, 6, 1, true, 2, 3, 1},   // all three
        {5, 9, 1, false, 5, 9, 1},  // unknown parent: nothing changes
        {5, 6, 9, false, 5, 6, 9},  // unknown system: nothing changes
        {9, 6, 1, false, 9, 6, 1},  // unknown handle
    };
    for (auto c : cases) {
        TestObject o(Host(), c.system, c.parent, "o", c.handle);
        EXPECT_EQ(o.KonvertHandle(&m), c.ok);
        EXPECT_EQ(o.GetHandle(), c.eh);
        EXPECT_EQ(o.GetParentHandle(), c.ep);
        EXPECT_EQ(o.GetSystemHandle(), c.es);
        host.manager->BuildNewTable(); // forget the explicit handles of this case
    }
}

TEST_F(DataBasisTest, AssignmentKeepsTheTargetsSystemPositionAndHost) {
    fakehost::FakeHost other;
    TestObject a(Host(), 4, 2, "a", 0);
    a.SetPosId(6);
    a.SetKept(11, 12);
    TestObject b(other.Window(), 8, 3, "b", 0);
    b.SetPosId(9);
    b.BeginPrinting();
    b = a;
    EXPECT_EQ(b.GetHandle(), a.GetHandle());
    EXPECT_EQ(b.GetParentHandle(), 2);
    EXPECT_EQ(b.GetName(false), "a");
    EXPECT_EQ(b.Kept1(), 11);
    EXPECT_EQ(b.Kept2(), 12);
    EXPECT_EQ(b.GetSystemHandle(), 8);
    EXPECT_EQ(b.GetPosId(), 9);
    EXPECT_EQ(b.GetMainHandle(), other.Window());
    EXPECT_TRUE(b.IsPrinting());
    b = b;
    EXPECT_EQ(b.GetName(false), "a");
}

TEST_F(DataBasisTest, DefaultsOfTheOperationTable) {
    TestObject o(Host(), 0, 0, "o", 0);
    TestObject child(Host(), 0, 0, "c", 0, 33);
    o.allowedChild = 33;
    EXPECT_EQ(o.GetHelpIndex(), 10);
    EXPECT_TRUE(o.AllowDelete());
    EXPECT_EQ(o.AddObjekt2NeededList(1), 0);
    EXPECT_TRUE(o.IsVisible());
    EXPECT_FALSE(o.RemoveLink(&child));
    EXPECT_FALSE(o.AllowLink(&child));
    EXPECT_TRUE(o.AllowDrop(&child));
    EXPECT_FALSE(child.AllowDrop(&o));
    EXPECT_FALSE(o.AllowDrop(nullptr));
    EXPECT_FALSE(o.SetLink(&child));
    EXPECT_FALSE(o.HasMember(true));
    EXPECT_EQ(o.GetMember(0, true), nullptr);
    EXPECT_FALSE(o.AllowIdMove());
    EXPECT_TRUE(o.AllowNameEdit());
    EXPECT_TRUE(o.DatenAbgleich(true, true));
    EXPECT_FALSE(o.GlobalParameterEnabled());
    AnsiString text;
    EXPECT_TRUE(o.WriteGlobalParameter(nullptr, nullptr, text));
    EXPECT_EQ(o.GetPointerFromHandle(o.GetHandle()), &o);
    EXPECT_EQ(o.GetPointerFromHandle(o.GetHandle() + 1), nullptr);
    o.SetSpeicherPosition(4);
    EXPECT_EQ(o.setPosIdCalls, 1);
    EXPECT_EQ(o.GetSpeicherPosition(), 4);
    o.BeginGlobalParameter();
    EXPECT_TRUE(o.InGlobalParameterMode());
    o.EndGlobalParameter();
    EXPECT_FALSE(o.InGlobalParameterMode());
    o.SetName("neu");
    o.SetParentHandle(17);
    EXPECT_EQ(o.GetName(false), "neu");
    EXPECT_EQ(o.GetParentHandle(), 17);
}

TEST_F(DataBasisTest, TheUnimplementedOperationsShowTheirMessage) {
    TestObject o(Host(), 0, 0, "o", 0);
    EXPECT_EQ(o.CountChild(), -1);
    EXPECT_EQ(o.GetFirstChild(), -1);
    EXPECT_EQ(o.GetNextChild(), -1);
    EXPECT_EQ(o.DeleteDBEntry(), platform::IDOK);
    EXPECT_EQ(o.DeleteDBDatensatz(1), platform::IDOK);
    std::vector<std::string> captions;
    for (auto& c : boxes.calls) {
        EXPECT_EQ(c.text, "Fkt nicht implementiert!!!");
        EXPECT_EQ(c.style, platform::MB_OK);
        captions.push_back(c.caption);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"int TDataBasis::CountChild()", "TDataBasis::GetFirstChild()",
                                                  "int TDataBasis::GetNextChild()", "int TDataBasis::DeleteDBEntry()",
                                                  "int TDataBasis::DeleteDBDatensatz()"}));
}

TEST_F(DataBasisTest, TraceClassesOfGetNameAndReset) {
    TestObject o(Host(), 0, 0, "o", 0);
    TraceLog trace;
    o.GetName(false);
    AnsiString t;
    o.Reset(t);
    o.BeginPrinting(); // a one-line default: no trace
    o.GetHandle();
    ASSERT_EQ(trace.calls.size(), 2u);
    EXPECT_EQ(trace.calls[0].function, "TDataBasis::GetName");
    EXPECT_EQ(trace.calls[0].traceClass, 512);
    EXPECT_EQ(trace.calls[1].function, "TDataBasis::Reset");
    EXPECT_EQ(trace.calls[1].traceClass, 256);
}

} // namespace
} // namespace kavrin::test
