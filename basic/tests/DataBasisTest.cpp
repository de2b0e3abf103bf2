#include "basic/tests/TestObjects.h"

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

TEST_F(DataBasisTest, AnExplicitHandleTheManagerGaveToAnotherObjectIsRefused) {
    TestObject a(Host(), 0, 0, "a", 0);
    try {
        TestObject twin(Host(), 0, 0, "twin", a.GetHandle());
        ADD_FAILURE() << "constructed";
    } catch (const E_DataBasis& e) {
        EXPECT_NE(std::string(e.what()).find("\nError No. : 9\n"), std::string::npos) << e.what();
    }
    // Handles loaded with the project are the objects' own: taking them explicitly works.
    std::list<int> loaded{10, 11};
    TEibHandle manager(loaded);
    manager.BuildNewTable();
    host.manager = &manager;
    TestObject x(Host(), 0, 0, "x", 10);
    TestObject y(Host(), 0, 0, "y", 11);
    EXPECT_EQ(TestObject(Host(), 0, 0, "z", 0).GetHandle(), 12);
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
