/*
 * Tests the rows that TDataBasis appends to a TDrawGridSE property grid. Each AddRow* call writes
 * a caption cell in column 0 and an editor cell in column 1 of the last row. After
 * BeginGlobalParameter the editor becomes plain text (Kind 6) and a third global-parameter column
 * is added. The fixture keeps one TestObject and one grid for the whole test, so the mode set by
 * Begin/EndGlobalParameter holds for every later call until it is changed.
 */
#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {

class RowsTest : public HostTest {
protected:
    // The test object sits on the fake host window with system, parent and handle 0 and the name
    // "o".
    TestObject obj{Host(), 0, 0, "o", 0};
    TDrawGridSE grid;
    // Returns the cell in the given column of the grid's last row. A missing cell fails the test
    // and yields a shared empty cell so the caller's checks still run.
    const TCell& At(int col) {
        const TCell* c = grid.Cell(col, grid.RowCount() - 1);
        EXPECT_NE(c, nullptr) << "column " << col;
        static const TCell empty;
        return c ? *c : empty;
    }
    // Registers an enabled global parameter with value v under tag, so rows with that tag can show
    // it. The new parameter is handed to the object and is not deleted here.
    void EnabledParameter(int tag, tagEnumGlobalParameterValue v) {
        auto* p = new TGlobalParameter;
        p->fEnabled = true;
        p->SetValue(v);
        obj.InsertGlobalParameterDataIntoMap(tag, p);
    }
};

// With help index 0, both cells use the object's offset plus the tag, 1000 + 5 = 1005. A nonzero
// help index, here 12, is used as is for the editor cell.
TEST_F(RowsTest, HelpIndexAndGrow) {
    obj.AddRowTextFeld(&grid, "Cap", 5, "t", 0, true);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(At(0).HelpIndex, 1005);
    EXPECT_EQ(At(1).HelpIndex, 1005);
    obj.AddRowTextFeld(&grid, "Cap2", 5, "t2", 12, false); // fills the current last row
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(At(0).Text, "Cap2");
    EXPECT_EQ(At(1).HelpIndex, 12);
    // The caption cell is Kind 6 and carries the row's tag. Outside global-parameter mode the row
    // has only two cells.
    EXPECT_EQ(At(0).Kind, 6);
    EXPECT_EQ(At(0).Tag, 5);
    EXPECT_EQ(grid.CellsInRow(0), 2);
}

// Each two-valued combo shows its no/yes texts. In normal mode it is a Kind 2 combo with both
// items and index 1 for ebTrue; in global-parameter mode it is Kind 6 text with a third cell.
TEST_F(RowsTest, FixedTwoValuedRows) {
    struct Case {
        // Member pointer with the signature shared by the four two-valued adders.
        void (TDataBasis::*add)(TDrawGridSE*, AnsiString, int, T_DB_EnumDataBasis::TEnumBool, int, bool);
        const char* no;
        const char* yes;
    } cases[] = {
        {&TDataBasis::AddRowComboBoxYes, "Nein", "Ja"},
        {&TDataBasis::AddRowComboBoxOn, "Aus", "Ein"},
        {&TDataBasis::AddRowComboBoxEnable, "Gesperrt", "Freigegeben"},
        {&TDataBasis::AddRowComboBoxTelegram, "0-Telegramm", "1-Telegramm"},
    };
    for (auto& c : cases) {
        for (bool mode : {false, true}) {
            // false calls EndGlobalParameter and true calls BeginGlobalParameter, so each adder is
            // tried in both modes.
            mode ? obj.BeginGlobalParameter() : obj.EndGlobalParameter();
            (obj.*c.add)(&grid, "Cap", 3, T_DB_EnumDataBasis::ebTrue, 0, true);
            EXPECT_EQ(At(1).Kind, mode ? 6 : 2) << c.yes;
            EXPECT_EQ(At(1).Text, c.yes);
            if (!mode) {
                EXPECT_EQ(At(1).Items, (std::vector<AnsiString>{c.no, c.yes}));
                EXPECT_EQ(At(1).ItemIndex, 1);
            }
            EXPECT_EQ(grid.CellsInRow(grid.RowCount() - 1), mode ? 3 : 2) << c.yes;
        }
    }
    // A TEnumBool of 2, beyond the two item texts, throws EStringListError.
    EXPECT_THROW(obj.AddRowComboBoxYes(&grid, "Cap", 3, static_cast<T_DB_EnumDataBasis::TEnumBool>(2), 0, true),
                 EStringListError);
}

// The *List variants fill Entries with text/value pairs and select the entry whose value matches.
// The yes list puts value 1 first, and the telegram list puts 0 first.
TEST_F(RowsTest, ValueListRows) {
    struct Case {
        int which;
        int value;
        std::vector<TComboWert> entries;
        const char* text;
    } cases[] = {
        {0, 0, {{"Ja", 1}, {"Nein", 0}}, "Nein"},
        {1, 1, {{"0-Telegramm", 0}, {"1-Telegramm", 1}}, "1-Telegramm"},
        {2, 1, {{"Ein", 1}, {"Aus", 0}}, "Ein"},
        {3, 0, {{"Freigegeben", 1}, {"Gesperrt", 0}}, "Gesperrt"},
    };
    // Records trace calls for the whole loop, so each List adder must log its own function name
    // exactly once.
    TraceLog trace;
    for (auto& c : cases) {
        // The On and Enable variants take a TEnumBool, and the other two take an int.
        auto v = static_cast<T_DB_EnumDataBasis::TEnumBool>(c.value);
        switch (c.which) {
        case 0: obj.AddRowComboBoxYesList(&grid, "Cap", 1, c.value, 0, true); break;
        case 1: obj.AddRowComboBoxTelegramList(&grid, "Cap", 1, c.value, 0, true); break;
        case 2: obj.AddRowComboBoxOnList(&grid, "Cap", 1, v, 0, true); break;
        default: obj.AddRowComboBoxEnableList(&grid, "Cap", 1, v, 0, true); break;
        }
        EXPECT_EQ(At(1).Kind, 2);
        EXPECT_EQ(At(1).Entries, c.entries);
        EXPECT_EQ(At(1).Text, c.text);
        // Every case has two entries, so the index is 0 when the first entry's value matches and 1
        // otherwise.
        EXPECT_EQ(At(1).ItemIndex, c.value == c.entries[0].Value ? 0 : 1);
    }
    for (auto fn : {"TDataBasis::AddRowComboBoxYesList", "TDataBasis::AddRowComboBoxTelegramList",
                    "TDataBasis::AddRowComboBoxOnList", "TDataBasis::AddRowComboBoxEnableList"})
        EXPECT_EQ(trace.Count(fn), 1) << fn;
}

// A value of no entry gives empty text and index -1. In global-parameter mode only the matching
// text is shown, with no items.
TEST_F(RowsTest, ComboBoxWithValuesAndAValueThatMatchesNothing) {
    std::vector<TComboWert> values{{"a", 10}, {"b", 20}};
    obj.AddRowComboBox(&grid, "Cap", 1, values, 20, 0, true);
    EXPECT_EQ(At(1).Text, "b");
    EXPECT_EQ(At(1).ItemIndex, 1);
    obj.AddRowComboBox(&grid, "Cap", 1, values, 30, 0, true);
    EXPECT_EQ(At(1).Text, "");
    EXPECT_EQ(At(1).ItemIndex, -1);
    obj.BeginGlobalParameter();
    obj.AddRowComboBox(&grid, "Cap", 1, values, 10, 0, true);
    EXPECT_EQ(At(1).Kind, 6);
    EXPECT_EQ(At(1).Text, "a");
    EXPECT_TRUE(At(1).Items.empty());

    TImageList pics;
    pics.Pictures = {"p1", "p2"};
    // An entry with text, value 1 and three more numbers; Entries must keep all of them.
    std::vector<TComboWert> withInts{{"x", 1, 7, 8, 9}};
    // Leaves global-parameter mode so the image combo is built as an editor, Kind 8.
    obj.EndGlobalParameter();
    obj.AddRowComboBoxImage(&grid, "Cap", 1, withInts, &pics, false, false, 1, 0, true);
    EXPECT_EQ(At(1).Kind, 8);
    EXPECT_EQ(At(1).Images.Pictures, pics.Pictures);
    EXPECT_EQ(At(1).Entries, withInts);
    EXPECT_EQ(At(1).Text, "x");
}

TEST_F(RowsTest, EditEllipsisAndSpinRows) {
    obj.AddRowEditFeld(&grid, "Cap", 1, "text", 0, true, 42);
    // Edit rows are Kind 1 and keep their edit parameter.
    EXPECT_EQ(At(1).Kind, 1);
    EXPECT_EQ(At(1).EditParameter, 42);
    obj.AddRowEllipse(&grid, "Cap", 1, "dots", 0, true);
    // Ellipsis rows are Kind 3 and point to the object as their owner.
    EXPECT_EQ(At(1).Kind, 3);
    EXPECT_EQ(At(1).Owner, &obj);
    EXPECT_TRUE(At(1).EllipsisFlag);
    obj.AddRowSpinEdit(&grid, "Cap", 1, 0, 100000, 5, 70000, 0, true);
    EXPECT_EQ(At(1).Kind, 4);
    // 70000 does not fit the 16-bit spin value and wraps to 70000 - 65536 = 4464. The maximum of
    // 100000 does not clamp it.
    EXPECT_EQ(At(1).Text, "4464");
    EXPECT_EQ(At(1).SpinValue, 4464);
    EXPECT_EQ(At(1).SpinIncrement, 5);
    obj.AddRowSpinEditComma(&grid, "Cap", 1, 0.0, 10.0, 1, 2.5, 2, 0, true);
    EXPECT_TRUE(At(1).Comma);
    EXPECT_EQ(At(1).Text, "2.5");
    EXPECT_EQ(At(1).Decimals, 2);
    obj.AddRowSpinEditComma(&grid, "Cap", 1, 0.0, 10.0, 1, 1e20, 3, 0, true);
    // Large values are written in exponent form with a three-digit exponent.
    EXPECT_EQ(At(1).Text, "1E+020");
    obj.AddRowSpinEditComma(&grid, "Cap", 1, 0.0, 10.0, 1, 0.1 + 0.2, 0, 0, true);
    // 0.1 + 0.2 is slightly above 0.3 as a double but still prints as 0.3, and the 0 decimals
    // argument does not round the text.
    EXPECT_EQ(At(1).Text, "0.3");

    obj.BeginGlobalParameter();
    obj.AddRowSpinEdit(&grid, "Cap", 1, 0, 100000, 5, 70000, 0, true);
    EXPECT_EQ(At(1).Kind, 6);
    // In global-parameter mode the spin value is printed unwrapped as 70000.
    EXPECT_EQ(At(1).Text, "70000");
    obj.AddRowEditFeld(&grid, "Cap", 1, "text", 0, true, 42);
    EXPECT_EQ(At(1).Kind, 6);
    // Plain-text rows drop both the edit parameter and the owner.
    EXPECT_EQ(At(1).EditParameter, 0);
    obj.AddRowEllipse(&grid, "Cap", 1, "dots", 0, true);
    EXPECT_EQ(At(1).Kind, 6);
    EXPECT_EQ(At(1).Owner, nullptr);
}

// With an enabled parameter under tag 2 and showTagsAnswer 1, the caption is marked with "* ". In
// global-parameter mode the mark goes and column 2 holds the parameter as a Kind 2 combo with the
// row's tag and help index 1000 + 2. A tag without a parameter, 3, gets an empty Kind 6 cell.
TEST_F(RowsTest, TheGlobalParameterColumnAndTheCaptionTag) {
    EnabledParameter(2, gpvAendern);
    host.showTagsAnswer = 1;
    obj.AddRowTextFeld(&grid, "Cap", 2, "t", 0, true);
    EXPECT_EQ(At(0).Text, "* Cap");
    EXPECT_EQ(grid.CellsInRow(0), 2);
    obj.BeginGlobalParameter();
    obj.AddRowTextFeld(&grid, "Cap", 2, "t", 0, true);
    EXPECT_EQ(At(0).Text, "Cap");
    EXPECT_EQ(At(2).Kind, 2);
    // The third cell shows the text of the gpvAendern value.
    EXPECT_EQ(At(2).Text, "\xC4ndern");
    EXPECT_EQ(At(2).Tag, 2);
    EXPECT_EQ(At(2).HelpIndex, 1002);
    obj.AddRowTextFeld(&grid, "Other", 3, "t", 0, true);
    EXPECT_EQ(At(2).Kind, 6);
    EXPECT_EQ(At(2).Text, "");
}

// A caption row has a bold, non-flagged Kind 7 title carrying the group state and the tag. Its
// text cell is indented by two spaces and has tag 0 and help index 0.
TEST_F(RowsTest, CaptionRows) {
    obj.AddRowCaption(&grid, 4, "Titel", "Text", TCell::gtsExpanded, true);
    EXPECT_EQ(grid.CellsInRow(0), 2);
    EXPECT_EQ(At(0).Kind, 7);
    EXPECT_EQ(At(0).FontStyle, TCell::fsBold);
    EXPECT_FALSE(At(0).CellFlag);
    EXPECT_EQ(At(0).GroupTitleState, TCell::gtsExpanded);
    EXPECT_EQ(At(0).Tag, 4);
    EXPECT_EQ(At(1).Text, "  Text");
    EXPECT_EQ(At(1).Tag, 0);
    EXPECT_EQ(At(1).HelpIndex, 0);
    obj.BeginGlobalParameter();
    obj.AddRowCaption(&grid, 4, "Titel", "Text", TCell::gtsExpanded, true);
    // The second caption row is row 1, and in global-parameter mode its empty third cell carries
    // the caption tag.
    EXPECT_EQ(grid.CellsInRow(1), 3);
    EXPECT_EQ(At(2).Text, "");
    EXPECT_EQ(At(2).Tag, 4);

    // ChangeGroupTitleState swaps expanded and collapsed in place and returns true, while gtsNone
    // stays unchanged and returns false.
    struct Case {
        TCell::TEnumGroupTitleState in, out;
        bool result;
    } cases[] = {{TCell::gtsExpanded, TCell::gtsCollapsed, true},
                 {TCell::gtsCollapsed, TCell::gtsExpanded, true},
                 {TCell::gtsNone, TCell::gtsNone, false}};
    for (auto c : cases) {
        auto s = c.in;
        EXPECT_EQ(obj.ChangeGroupTitleState(s), c.result);
        EXPECT_EQ(s, c.out);
    }
}

// Position is rounded to the nearest multiple of Increment, with halves going away from zero: 17/5
// gives 15, 18/5 gives 20, 25/10 gives 30. A negative increment acts as its magnitude. An
// increment of 0 or of magnitude 0x8000 returns false and leaves Position unchanged, while 0x7FFF
// rounds 7 to 0.
TEST_F(RowsTest, SpinEditPositionRoundsToTheIncrement) {
    struct Case {
        int position, increment;
        bool result;
        int expected;
    } cases[] = {
        {17, 5, true, 15},   {18, 5, true, 20},   {-17, 5, true, -15},   {-18, 5, true, -20},
        {25, 10, true, 30},  {-25, 10, true, -30}, {17, -5, true, 15},   {7, 0x8000, false, 7},
        {7, -0x8000, false, 7}, {7, 0x7FFF, true, 0}, {7, 0, false, 7},
    };
    for (auto c : cases) {
        rendal::TUpDown updown;
        TSpinEdit spin;
        spin.UpDown = &updown;
        // Position is 16-bit, so the case values are narrowed to int16_t.
        spin.Position = static_cast<std::int16_t>(c.position);
        spin.Increment = c.increment;
        EXPECT_EQ(obj.SetValidSpinEditPosition(&spin), c.result) << c.position << "/" << c.increment;
        EXPECT_EQ(spin.Position, c.expected) << c.position << "/" << c.increment;
    }
    // Without an UpDown the call returns true but does not round.
    TSpinEdit noUpDown;
    noUpDown.Position = 17;
    noUpDown.Increment = 5;
    EXPECT_TRUE(obj.SetValidSpinEditPosition(&noUpDown));
    EXPECT_EQ(noUpDown.Position, 17);
    EXPECT_FALSE(obj.SetValidSpinEditPosition(nullptr));
}

// BuildInfoWindow empties the grid, leaving no rows and no cells, and clears the list view's
// items. A null grid and list are accepted.
TEST_F(RowsTest, BuildInfoWindowClearsGridAndList) {
    obj.AddRowTextFeld(&grid, "Cap", 2, "t", 0, true);
    TListView list;
    list.Items = {"x"};
    obj.BuildInfoWindow(&grid, &list, false, 0, 0);
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.Cell(0, 0), nullptr);
    EXPECT_TRUE(list.Items.empty());
    obj.BuildInfoWindow(nullptr, nullptr, false, 0, 0);
}

} // namespace
} // namespace kavrin::test
