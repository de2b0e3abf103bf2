/*
 * Tests run folder and system objects against a fake host fixture. A folder shows its name as
 * given and refuses every child type and drop tried. It refreshes its name through a transport
 * message to the host and clears an info grid, marking it only while printing. A system gets its
 * handle from the host's handle manager and reports that handle as its own system. TraceLog
 * records each traced call with its function and source name, so the tests count calls and check
 * where they come from.
 */
#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {

using FolderSystemTest = HostTest;

TEST_F(FolderSystemTest, AFolderShowsItsPlainNameAndAcceptsNoChild) {
    TestFolder f(Host(), 0, 0, "Ordner", 0);
    f.SetPosId(3);
    EXPECT_EQ(f.GetName(true), "Ordner");
    EXPECT_EQ(f.GetQuickHelpIndexOffset(), 0);
    EXPECT_EQ(f.ListStyle(), 0);
    EXPECT_FALSE(f.GlobalParameterEnabled());
    TestObject o(Host(), 0, 0, "o", 0);
    // The values cover a low type, a higher one and a negative one, and AllowChild refuses each.
    for (int t : {0, 3, 20, -1})
        EXPECT_FALSE(f.AllowChild(t));
    EXPECT_FALSE(f.AllowDrop(&o));
}

TEST_F(FolderSystemTest, DatenAbgleichTakesTheNameFromTheHost) {
    TestFolder f(Host(), 0, 0, "alt", 0);
    struct Case {
        platform::LRESULT answer;
        const char* hostName;
        bool result;
        const char* name;
    } cases[] = {{1, "neu", true, "neu"}, {0, "anders", false, "neu"}, {1, "", true, ""}};
    for (auto c : cases) {
        host.transportAnswer = c.answer;
        host.folderName = c.hostName;
        host.ClearMessages();
        EXPECT_EQ(f.DatenAbgleich(false, false), c.result);
        EXPECT_EQ(f.GetName(false), c.name);
        // Each call sends one message: a transport with command 15 that carries the folder's
        // handle, its pointer and a non-null Data1.
        ASSERT_EQ(host.Messages().size(), 1u);
        const auto& t = *host.Messages()[0].transport;
        EXPECT_EQ(t.Command, 15);
        EXPECT_EQ(t.SenderHandle, f.GetHandle());
        EXPECT_EQ(t.Sender, &f);
        EXPECT_NE(t.Data1, nullptr);
    }
}

TEST_F(FolderSystemTest, BuildInfoWindowMarksTheGridOnlyWhenPrinting) {
    TestFolder f(Host(), 0, 0, "f", 0);
    TDrawGridSE grid;
    grid.SetRowCount(3);
    grid.Tag = 5;
    // Before BeginPrinting the grid loses its rows but keeps Tag 5. After it, the Tag becomes -1
    // and the grid counts two clears.
    f.BuildInfoWindow(&grid, nullptr, false, 0, 0);
    EXPECT_EQ(grid.Tag, 5);
    EXPECT_EQ(grid.RowCount(), 0);
    f.BeginPrinting();
    f.BuildInfoWindow(&grid, nullptr, false, 0, 0);
    EXPECT_EQ(grid.Tag, -1);
    EXPECT_EQ(grid.ClearCount(), 2);
    // A null grid is passed too, and the test asks only that the call returns.
    f.BuildInfoWindow(nullptr, nullptr, false, 0, 0);
}

TEST_F(FolderSystemTest, ASystemIsItsOwnSystem) {
    TraceLog trace;
    std::list<int> used{1, 2, 3};
    // Handles 1 to 3 are taken, so the system built next gets 4 once the host holds this manager.
    TEibHandle m(used);
    m.BuildNewTable();
    host.manager = &m;
    TestSystem s(Host(), 9, 0, "Anlage", 0, true);
    EXPECT_EQ(s.GetHandle(), 4);
    EXPECT_EQ(s.GetSystemHandle(), 4);
    EXPECT_EQ(s.SystemValue(), 0);
    EXPECT_TRUE(s.SystemFlag());
    TDatenStruktur r;
    s.Write(r);
    EXPECT_EQ(r.Handle, 4);
    EXPECT_EQ(r.System, 4);
    AnsiString t;
    EXPECT_TRUE(s.Reset(t));
    EXPECT_EQ(trace.Count("TSystem::TSystem"), 1);
    EXPECT_EQ(trace.Count("TSystem::Write"), 1);
    EXPECT_EQ(trace.Count("TSystem::Reset"), 1);
    EXPECT_EQ(trace.Count("TDataBasis::Reset"), 1);
    // A failed import passes through.
    TRecordContainer empty;
    // The empty container makes Import throw E_DataBasis, yet the TSystem::Import trace entry is
    // still counted.
    EXPECT_THROW(s.Import(&empty, false, false, t, 3), E_DataBasis);
    EXPECT_EQ(trace.Count("TSystem::Import"), 1);
    // Every traced call whose function starts with "TSystem::" must carry the source "System".
    for (const auto& c : trace.calls)
        if (c.function.rfind("TSystem::", 0) == 0) {
            EXPECT_EQ(c.sourceFile, "System");
        }
}

TEST_F(FolderSystemTest, FolderTracesWithItsSource) {
    TraceLog trace;
    {
        // The inner scope destroys the folder before the counts, so its destructor entries are in
        // the log.
        TestFolder f(Host(), 0, 0, "f", 0);
        TDatenStruktur r;
        f.Write(r);
        f.GetName(true); // not traced by the folder
    }
    EXPECT_EQ(trace.Count("TOrdner::TOrdner"), 1);
    EXPECT_EQ(trace.Count("TOrdner::Write"), 1);
    EXPECT_EQ(trace.Count("TDataBasis::Write"), 1);
    EXPECT_EQ(trace.Count("TOrdner::~TOrdner"), 1);
    EXPECT_EQ(trace.Count("TOrdner::GetName"), 0);
    // The destructors run derived first.
    auto fns = trace.Functions();
    auto derived = std::find(fns.begin(), fns.end(), "TOrdner::~TOrdner");
    auto base = std::find(fns.begin(), fns.end(), "TDataBasis::~TDataBasis");
    // The positions are found in call order, so the derived destructor's entry must come before
    // the base one.
    EXPECT_LT(derived, base);
}

} // namespace
} // namespace kavrin::test
