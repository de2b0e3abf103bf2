/*
 * Tests the comma-separated record line of TDatenStruktur: the exact text a default record writes,
 * how SplitCommaText and JoinCommaText quote and split items, that Fill reads back every written
 * field, and how Fill and the Equals* lookups fail. Each test builds fresh records. Several tests
 * split kNewRecordLine, replace single items by index and join them again, so the indices follow
 * the header order: 0 Handle, 1 Name, 2 Typ, 6 Param1, 25 Bool1 and 35 String1.
 */
#include "basic/CommaText.h"
#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {

// The line a default-constructed record writes, 41 items in header order: Handle 0, a quoted empty
// Name, 23 zeros for Typ through Param19, ten false flags, five empty strings and the end marker.
const std::string kNewRecordLine =
    "0,\"\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
    "false,false,false,false,false,false,false,false,false,false,,,,,,Ende";

// The comment and header texts are fixed. The header names the same 41 columns the record line
// holds.
TEST(RecordTest, ANewRecordWritesItsLineByteForByte) {
    TDatenStruktur r;
    EXPECT_EQ(r.WriteDatensatz(), kNewRecordLine);
    EXPECT_EQ(r.GetComment(), "#Torvin");
    EXPECT_EQ(r.GetHeader(),
              "#Handle,Name,Typ,Parent,System,Next,Param1,Param2,Param3,Param4,Param5,Param6,Param7,Param8,Param9,"
              "Param10,Param11,Param12,Param13,Param14,Param15,Param16,Param17,Param18,Param19,Bool1,Bool2,Bool3,"
              "Bool4,Bool5,Bool6,Bool7,Bool8,Bool9,Bool10,String1,String2,String3,String4,String5,Endekennung");
    // Both lines must split into 41 items, so a change in the field count shows in both checks at
    // once.
    EXPECT_EQ(SplitCommaText(r.WriteDatensatz()).size(), 41u);
    EXPECT_EQ(SplitCommaText(r.GetHeader()).size(), 41u);
}

TEST(RecordTest, AnEmptyNameReadsBackEmpty) {
    TDatenStruktur r;
    r.Name = "old";
    // Name is preset so the test shows that Fill overwrites it with the empty item instead of
    // keeping the old value.
    r.Fill(kNewRecordLine);
    EXPECT_EQ(r.Name, "");
    // Lines of older writers carry it as six double quotes.
    std::string older = kNewRecordLine;
    // Positions 2 and 3 are the two quotes of Name that follow the leading "0,".
    older.replace(2, 2, "\"\"\"\"\"\"");
    r.Name = "old";
    r.Fill(older);
    EXPECT_EQ(r.Name, "");
}

TEST(RecordTest, QuotingOnWriteAndRead) {
    // value is what the record holds, and written is how it must appear in the line. Commas,
    // spaces, tabs and quotes force quoting, with inner quotes doubled. Plain text, a byte above
    // 0x7F and the empty string stay bare.
    struct Case {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"a b", "\"a b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"\xE4nderung", "\xE4nderung"},
        {"", ""},
    };
    for (const auto& c : cases) {
        TDatenStruktur r;
        r.Name = "n";
        r.StringN(1) = c.value;
        std::string line = r.WriteDatensatz();
        auto items = SplitCommaText(line);
        ASSERT_EQ(items.size(), 41u) << line;
        // String1 is item 35: find it in the text after the 35th comma of the unquoted part.
        EXPECT_NE(line.find("false," + c.written + ",,,,,Ende"), std::string::npos) << line;
        TDatenStruktur back;
        back.Fill(line);
        EXPECT_EQ(back.StringN(1), c.value);
    }
}

// SplitCommaText trims blanks around items and splits on a space outside quotes as it does on a
// comma. It keeps empty items between commas and after a trailing comma, and undoes doubled
// quotes. An unclosed quote runs to the end of the text, and an empty text gives no items.
TEST(RecordTest, ReadingRules) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {"  a , b ", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"\"x\"\"y\",z", {"x\"y", "z"}},
        {"\"open,end", {"open,end"}},
        {"\"\"", {""}},
        {"", {}},
        {"a,", {"a", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
    // A lone empty item is quoted, so it is not read back as no items. Two empty items join to a
    // bare comma without quotes.
    EXPECT_EQ(JoinCommaText({""}), "\"\"");
    EXPECT_EQ(JoinCommaText({"", ""}), ",");
}

TEST(RecordTest, EveryFieldSurvivesARoundTrip) {
    TDatenStruktur r;
    r.Handle = 4711;
    r.Name = "Raum 1, \"Nord\"";
    r.Typ = -7;
    r.Parent = 12;
    r.System = 3;
    r.Next = 99;
    for (int i = 1; i <= 19; ++i)
        r.ParamN(i) = i * (i % 2 ? -1000 : 1000);
    for (int i = 1; i <= 10; ++i)
        r.BoolN(i) = i % 3 == 0;
    for (int i = 1; i <= 5; ++i)
        r.StringN(i) = i == 2 ? "" : "s " + std::to_string(i);
    TDatenStruktur back;
    back.Fill(r.WriteDatensatz());
    // Both lines are printed on failure so the differing item can be found.
    EXPECT_TRUE(back == r) << back.WriteDatensatz() << "\n" << r.WriteDatensatz();
    // Copy construction and assignment must carry every field that == compares.
    TDatenStruktur copy(r), assigned;
    assigned = r;
    EXPECT_TRUE(copy == r);
    EXPECT_TRUE(assigned == r);
}

// Fill accepts 40 items, that is, a line without the end marker. Fewer items throw
// E_DatenStruktur, whose message names the function and lists Handle and Name only as far as the
// items reach.
TEST(RecordTest, FillNeedsFortyItemsAndLeavesTheRecordOnFailure) {
    auto items = SplitCommaText(kNewRecordLine);
    items[0] = "5";
    items[1] = "Name";
    // All items except the final Ende.
    std::vector<std::string> forty(items.begin(), items.begin() + 40);
    TDatenStruktur r;
    r.Fill(JoinCommaText(forty));
    EXPECT_EQ(r.Handle, 5);

    // With 39 items the message shows Handle and Name, with a single item it shows only Handle,
    // and an empty line gives no items and an empty message.
    struct Case {
        std::vector<std::string> items;
        std::string message;
    } cases[] = {
        {std::vector<std::string>(items.begin(), items.begin() + 39), "TDatenStruktur::Fill(String Datensatz)\nHandle: 5\nName  : Name"},
        {{"8"}, "TDatenStruktur::Fill(String Datensatz)\nHandle: 8"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        TDatenStruktur kept;
        kept.Handle = 77;
        kept.Name = "keep";
        try {
            kept.Fill(JoinCommaText(c.items));
            // Reached only if Fill returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const E_DatenStruktur& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // After a failed Fill, even Handle and Name, which the line did carry, keep their old
        // values.
        EXPECT_EQ(kept.Handle, 77);
        EXPECT_EQ(kept.Name, "keep");
    }
}

// Flags, integers and Typ each follow their own parsing rule, and each case changes one item of
// the default line.
TEST(RecordTest, FlagsIntegersAndTheSixteenBitType) {
    auto items = SplitCommaText(kNewRecordLine);
    // Each pair is the Bool1 item and '1' if it must read true. Only "true" and "TRUE" set the
    // flag, while "True", "1" and an empty item leave it false.
    const char* spellings[][2] = {{"true", "1"}, {"TRUE", "1"}, {"True", "0"}, {"1", "0"}, {"", "0"}};
    for (auto& s : spellings) {
        items[25] = s[0];
        TDatenStruktur r;
        r.Fill(JoinCommaText(items));
        EXPECT_EQ(r.BoolN(1), s[1][0] == '1') << s[0];
    }
    // Resets Bool1 so the integer cases start from the default flags.
    items[25] = "false";
    // Each pair is the Param1 item and the value it must read as. A trailing letter, a non-number,
    // a value beyond int range and an empty item all read as 0.
    const char* ints[][2] = {{"12", "12"}, {"-3", "-3"}, {"12x", "0"}, {"x", "0"}, {"99999999999", "0"}, {"", "0"}};
    for (auto& s : ints) {
        items[6] = s[0];
        TDatenStruktur r;
        r.Fill(JoinCommaText(items));
        EXPECT_EQ(r.ParamN(1), std::stoi(s[1])) << s[0];
    }
    // Typ is 16-bit, so 65535 is stored as -1. EqualsTyp matches it against an int16_t, while
    // EqualsInt compares the stored -1.
    items[2] = "65535";
    TDatenStruktur r;
    r.Fill(JoinCommaText(items));
    EXPECT_EQ(r.Typ, -1);
    EXPECT_TRUE(r.EqualsTyp("Typ", static_cast<std::int16_t>(65535)));
    EXPECT_FALSE(r.EqualsInt("Typ", 65535));
    EXPECT_TRUE(r.EqualsInt("Typ", -1));
    // The stored Typ is written back as -1, not 65535.
    EXPECT_NE(r.WriteDatensatz().find(",-1,"), std::string::npos);
}

// EqualsInt covers Handle, Parent, System, Next and Param1 to Param19. EqualsString covers Name
// and String1 to String5 and is case sensitive. EqualsBool covers Bool1 to Bool10.
TEST(RecordTest, FieldAccessByName) {
    TDatenStruktur r;
    r.Handle = 1;
    r.Parent = 2;
    r.System = 3;
    r.Next = 4;
    r.ParamN(19) = 19;
    r.BoolN(10) = true;
    r.Name = "N";
    r.StringN(5) = "S5";
    EXPECT_TRUE(r.EqualsInt("Handle", 1));
    EXPECT_TRUE(r.EqualsInt("Parent", 2));
    EXPECT_TRUE(r.EqualsInt("System", 3));
    EXPECT_TRUE(r.EqualsInt("Next", 4));
    EXPECT_TRUE(r.EqualsInt("Param19", 19));
    EXPECT_FALSE(r.EqualsInt("Param1", 19));
    EXPECT_TRUE(r.EqualsBool("Bool10", true));
    EXPECT_TRUE(r.EqualsString("Name", "N"));
    EXPECT_FALSE(r.EqualsString("Name", "n"));
    EXPECT_TRUE(r.EqualsString("String5", "S5"));
    // kind picks the lookup: 0 EqualsInt, 1 EqualsString, 2 EqualsBool, 3 EqualsTyp. Names must
    // match exactly, so wrong case, a number out of range or zero-padded, and a field of another
    // type all throw.
    struct Bad {
        int kind;
        const char* name;
    } bad[] = {{0, "handle"}, {0, "Param20"}, {0, "Param0"}, {0, "Param01"}, {0, "Name"}, {1, "Handle"},
               {1, "String6"}, {2, "Bool11"}, {2, "Bool0"}, {3, "Handle"}};
    for (auto& b : bad) {
        try {
            switch (b.kind) {
            case 0: r.EqualsInt(b.name, 0); break;
            case 1: r.EqualsString(b.name, ""); break;
            case 2: r.EqualsBool(b.name, false); break;
            default: r.EqualsTyp(b.name, 0); break;
            }
            ADD_FAILURE() << b.name;
        } catch (const E_DatenStruktur& e) {
            // The message is a fixed prefix followed by the name exactly as passed.
            EXPECT_EQ(e.Message(), std::string("Feld nicht vorhanden: ") + b.name);
        }
    }
}

} // namespace
} // namespace kavrin::test
