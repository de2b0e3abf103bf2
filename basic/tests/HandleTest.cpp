/*
 * Tests cover TEibHandle, which builds a table of handles from a list it is given and hands out
 * new ones up to 0xFFFE. It also converts foreign handles to fresh local ones, passing over a lock
 * list, and looks those conversions up by number or by text. The table stays empty until
 * BuildNewTable runs. When no handle is left, GetNew and Konvert throw E_Handle, and a failed
 * GetNew leaves the table as it was. The static fAktiv flag marks a running Start, and every
 * traced call names the source "Handle".
 */
#include <numeric>

#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {


// The list is declared before the manager, so it exists when the manager is built from it. The
// constructor fills the table at once.
struct Table {
    std::list<int> handles;
    TEibHandle manager;
    explicit Table(std::list<int> h) : handles(std::move(h)), manager(handles) { manager.BuildNewTable(); }
};

// Returns from to to inclusive; for example, Range(1, 3) gives 1, 2, 3. It expects from to be at
// most to + 1.
std::list<int> Range(int from, int to) {
    std::list<int> l(static_cast<size_t>(to - from + 1));
    std::iota(l.begin(), l.end(), from);
    return l;
}

TEST(HandleTest, GetNewTakesTheNextAboveTheLargestAndSearchesAGapAtTheLimit) {
    struct Case {
        const char* name;
        std::list<int> table;
        int expected; // -1: handle overflow
    } cases[] = {
        {"empty", {}, 1},
        {"one entry", {1}, 2},
        {"gap below the largest", {1, 3, 10}, 11},
        {"limit reached, gap at 2", {1, 3, 0xFFFE}, 2},
        {"last free handle", Range(1, 0xFFFD), 0xFFFE},
        {"full", Range(1, 0xFFFE), -1},
        {"free only below the lowest", Range(5, 0xFFFE), -1},
        {"only the last handle", {0xFFFE}, -1},
        {"negative handle does not raise the candidate", {-5, 3}, 4},
        // Handles above the limit can meet no new handle; the candidate is computed without
        // them (and never wraps to a negative number).
        {"largest int listed", {INT32_MAX}, 1},
        {"above the limit beside others", {1, 2, 0xFFFF, INT32_MAX}, 3},
        {"full below an int above", []{ auto l = Range(1, 0xFFFE); l.push_back(INT32_MAX); return l; }(), -1},
        {"limit reached, gap at 2, int above", {1, 3, 0xFFFE, INT32_MAX}, 2},
    };
    for (auto& c : cases) {
        Table t(c.table);
        if (c.expected < 0) {
            auto before = t.manager.HandleTable();
            try {
                t.manager.GetNew();
                ADD_FAILURE() << c.name << ": no exception";
            } catch (const E_Handle& e) {
                // The error number must start right after the first line, which names the
                // exception class.
                EXPECT_EQ(std::string(e.what()).find("Error No. : 4"), std::string("Exceptionclass: E_Handle\n").size())
                    << c.name;
                EXPECT_NE(std::string(e.what()).find("error: handle overflow: override max: 0xFFFF"),
                          std::string::npos);
            }
            // A throwing GetNew must leave the table exactly as it was.
            EXPECT_EQ(t.manager.HandleTable(), before) << c.name;
        } else {
            EXPECT_EQ(t.manager.GetNew(), c.expected) << c.name;
            // A handle that GetNew returns is also entered in the table.
            EXPECT_EQ(t.manager.HandleTable().count(c.expected), 1u) << c.name;
        }
    }
}

TEST(HandleTest, SuccessiveCallsFillEveryGapAndThenRunOut) {
    // Every other handle taken, the largest at the limit: the gaps come in ascending order.
    std::list<int> odd;
    // The odd handles 1 to 0xFFFD plus 0xFFFE fill half the range and put the largest at the
    // limit.
    for (int h = 1; h <= 0xFFFE; h += 2)
        odd.push_back(h);
    odd.push_back(0xFFFE);
    Table t(odd);
    // The gaps 2, 4, ... 0xFFFC come back in ascending order, 0x7FFE calls in all.
    for (int expected = 2; expected < 0xFFFE; expected += 2)
        ASSERT_EQ(t.manager.GetNew(), expected);
    EXPECT_THROW(t.manager.GetNew(), E_Handle);
    // Once full, the table holds 0x8000 odd and limit handles plus 0x7FFE filled gaps, which is
    // 0xFFFE entries.
    EXPECT_EQ(t.manager.HandleTable().size(), 0xFFFEu);
}

TEST(HandleTest, GetNewNextFree) {
    struct Case {
        std::list<int> table;
        int expected;
    } cases[] = {
        {{}, 1}, {{0xFFFE}, 0xFFFF}, {{4}, 5}, {{2, 3, 4, 9}, 5}, {{-3, 0, 1}, -2}, {{0xFFFF}, 0xFFFF}, {{7, 8}, 9},
    };
    // For example, {2, 3, 4, 9} gives 5 and {-3, 0, 1} gives -2: the first value above the lowest
    // entry that is not in the table.
    for (auto& c : cases) {
        Table t(c.table);
        EXPECT_EQ(t.manager.GetNewNextFree(), c.expected);
        // The size stays the number of distinct handles, so GetNewNextFree enters nothing in the
        // table.
        EXPECT_EQ(t.manager.HandleTable().size(), std::set<int>(c.table.begin(), c.table.end()).size());
    }
}

TEST(HandleTest, TheTableStartsEmptyUntilBuiltAndKeepsOneEntryPerHandle) {
    std::list<int> handles{4, 4, 2};
    TEibHandle m(handles);
    EXPECT_TRUE(m.HandleTable().empty());
    EXPECT_EQ(m.LogTarget(), "0");
    m.BuildNewTable();
    // The duplicate 4 leaves one entry, and each handle maps to itself.
    EXPECT_EQ(m.HandleTable(), (std::map<int, int>{{2, 2}, {4, 4}}));
    // No Start ran, so the flag is still false.
    EXPECT_FALSE(TEibHandle::fAktiv);
}

TEST(HandleTest, KonvertSkipsLockedHandlesAndKeepsTheFirstConversion) {
    Table t({1, 2, 3});
    std::list<int> locked{4, 5};
    t.manager.MakeSperrListe(locked);
    // With 1 to 3 used and 4 and 5 locked, foreign 7 becomes 6. A second Konvert(7) returns 7, but
    // Get(7) still gives the first conversion, 6.
    EXPECT_EQ(t.manager.Konvert(7), 6);
    EXPECT_EQ(t.manager.Get(7), 6);
    EXPECT_EQ(t.manager.Konvert(7), 7);
    EXPECT_EQ(t.manager.Get(7), 6);
    EXPECT_EQ(t.manager.Get_E(7), 6);
    t.manager.ClearKonvertListe();
    // After the list is cleared, an unknown foreign handle gives -1.
    EXPECT_EQ(t.manager.Get(7), -1);
}

TEST(HandleTest, KonvertSearchesAFreeUnlockedHandleAtTheLimitAndRunsOutWithAnError) {
    // Largest at the limit; 2 is locked, 3 is free.
    Table t({1, 4, 0xFFFE});
    std::list<int> locked{2};
    t.manager.MakeSperrListe(locked);
    // 100 takes the free 3. 101 then takes 5, since 4 is in the table.
    EXPECT_EQ(t.manager.Konvert(100), 3);
    EXPECT_EQ(t.manager.Konvert(101), 5);
    EXPECT_EQ(t.manager.Get(101), 5);

    Table full(Range(1, 0xFFFE));
    EXPECT_THROW(full.manager.Konvert(9), E_Handle);
    // A failed Konvert records no conversion.
    EXPECT_EQ(full.manager.Get(9), -1);

    // The last free handle is locked: nothing is left either.
    Table nearly(Range(1, 0xFFFD));
    std::list<int> last{0xFFFE};
    nearly.manager.MakeSperrListe(last);
    EXPECT_THROW(nearly.manager.Konvert(9), E_Handle);
}

TEST(HandleTest, GetByTextAndUnknownHandles) {
    Table t({1});
    t.manager.Konvert(12); // 12 -> 2
    // The char text is read as a leading number, skipping leading spaces and ignoring trailing
    // text. The AnsiString form needs the whole text to be a number and throws EConvertError
    // otherwise, including on an empty text.
    EXPECT_EQ(t.manager.Get("12abc"), 2);
    EXPECT_EQ(t.manager.Get("  12"), 2);
    EXPECT_EQ(t.manager.Get(static_cast<const char*>("x")), -1); // no digits give 0
    EXPECT_EQ(t.manager.Get(AnsiString("12")), 2);
    EXPECT_THROW(t.manager.Get(AnsiString("12abc")), EConvertError);
    EXPECT_THROW(t.manager.Get(AnsiString("")), EConvertError);
    EXPECT_EQ(t.manager.Get(99), -1);
    try {
        t.manager.Get_E(99);
        ADD_FAILURE();
    } catch (const E_Handle& e) {
        // Get_E throws E_Handle number 6 with the handle in its comment, where Get would give -1.
        EXPECT_NE(std::string(e.what()).find("\nError No. : 6\n"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Comment : Unknown Handle: 99"), std::string::npos);
    }
}

TEST(HandleTest, TextsBeyond32BitsNameNoHandle) {
    Table t({});
    t.manager.Konvert(1);  // 1 -> 1
    t.manager.Konvert(-1); // -1 -> 2
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"1", 1}, {"-1", 2}, {"4294967297", -1}, {"-4294967295", -1}, {"4294967295", -1},
        {"99999999999999999999999", -1}, {"2147483648", -1}, {"-2147483649", -1},
    };
    // Out-of-range texts give -1 rather than wrapping. Read modulo 2^32, "4294967297" would be 1
    // and "4294967295" would be -1, both converted here.
    for (auto c : cases) {
        EXPECT_EQ(t.manager.Get(c.text), c.expected) << c.text;
        if (c.expected < 0)
            EXPECT_THROW(t.manager.Get(AnsiString(c.text)), EConvertError) << c.text;
        else
            EXPECT_EQ(t.manager.Get(AnsiString(c.text)), c.expected) << c.text;
    }
}

TEST(HandleTest, ReserveTakesOnlyHandlesOfTheRange) {
    Table t({1});
    for (int bad : {0, -5, 0xFFFF, INT32_MAX})
        EXPECT_FALSE(t.manager.Reserve(bad)) << bad;
    EXPECT_TRUE(t.manager.Reserve(0xFFFE));
    EXPECT_EQ(t.manager.HandleTable(), (std::map<int, int>{{1, 1}, {0xFFFE, 0xFFFE}}));
    const int fresh = t.manager.Konvert(40); // at the limit: the lowest free handle, 2
    EXPECT_EQ(fresh, 2);
    EXPECT_EQ(t.manager.Get(40), fresh);
    // Handle 1 is in the table but was never converted, and Get looks only at conversions.
    EXPECT_EQ(t.manager.Get(1), -1);
    t.manager.ClearKonvertListe();
    EXPECT_EQ(t.manager.Get(40), -1);
}

TEST(HandleTest, StartTwiceShowsTheMessageAndEndClearsTheFlag) {
    platform::RecordingMessageBox boxes;
    std::list<int> none;
    TEibHandle a(none), b(none);
    // a's Start sets the flag, so b's BuildNewTable shows the message box. b's run then ends and
    // clears the flag.
    a.Start();
    b.BuildNewTable(); // another manager during the run
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Funktion Write wird schon benutztAusf\xFChrung abgebrochen");
    EXPECT_EQ(boxes.calls[0].caption, "TEibHandle::Write");
    EXPECT_EQ(boxes.calls[0].style, platform::MB_OK);
    EXPECT_FALSE(TEibHandle::fAktiv); // b's End cleared the flag of a's run
}

TEST(HandleTest, EveryOperationTracesWithTheHandleSource) {
    TraceLog trace;
    Table t({1});
    t.manager.GetNew();
    // The single GetNew traces once, and the Table constructor adds the BuildNewTable entry.
    EXPECT_EQ(trace.Count("TEibHandle::GetNew"), 1);
    EXPECT_EQ(trace.Count("TEibHandle::BuildNewTable"), 1);
    for (const auto& c : trace.calls)
        EXPECT_EQ(c.sourceFile, "Handle") << c.function;
}

} // namespace
} // namespace kavrin::test
