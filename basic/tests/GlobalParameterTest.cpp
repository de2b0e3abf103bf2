/*
 * Tests cover TGlobalParameter, which holds an enabled flag, a value and a sorted list of
 * dependent cell tags, and the map of such parameters that each object keeps by tag. The map owns
 * what is inserted into it. The tests check how the flag and the value together decide whether
 * ChangeParameter is true and WriteParameter assigns. They also show how a combo selection spreads
 * to a tag's direct dependents, when a caption gets a marker from the host, and how a parameter's
 * cell becomes a combo box.
 */
#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {

TEST(GlobalParameterTest, NewParameterAndItsSortedDependencyList) {
    TraceLog trace;
    TGlobalParameter p;
    EXPECT_FALSE(p.GetEnabled());
    EXPECT_EQ(p.GetValue(), gpvNichtAendern);
    EXPECT_TRUE(p.GetDependencyList().empty());
    EXPECT_EQ(p.fCellTag, -1);
    // The tags come out of order and 3 comes twice. The list keeps both 3s and sorts them, giving
    // 3, 3, 5, 7.
    for (int t : {7, 3, 5, 3})
        p.AddDependentCellTag(t);
    EXPECT_EQ(p.GetDependencyList(), (std::list<int>{3, 3, 5, 7}));
    // Clearing the returned list leaves the parameter's four entries, so the caller gets a copy.
    auto copy = p.GetDependencyList();
    copy.clear();
    EXPECT_EQ(p.GetDependencyList().size(), 4u);
    p.SetValue(gpvAendern);
    EXPECT_EQ(p.GetValue(), gpvAendern);
    // Setting a value does not enable the parameter.
    EXPECT_FALSE(p.GetEnabled());
    EXPECT_EQ(trace.Count("TGlobalParameter::AddDependentCellTag"), 4);
    EXPECT_EQ(trace.Count("TGlobalParameter::TGlobalParameter"), 1);
    for (const auto& c : trace.calls)
        EXPECT_EQ(c.sourceFile, "GlobalParameter");
}

class ObjectGlobalParameterTest : public HostTest {
protected:
    // Builds a parameter on the heap with the given flag, value and dependents. The object's map
    // owns it once it is inserted.
    TGlobalParameter* Param(bool enabled, tagEnumGlobalParameterValue value, std::list<int> dependents = {}) {
        auto* p = new TGlobalParameter;
        p->fEnabled = enabled;
        p->SetValue(value);
        for (int d : dependents)
            p->AddDependentCellTag(d);
        return p;
    }
    TestObject obj{Host(), 0, 0, "o", 0};
};

TEST_F(ObjectGlobalParameterTest, TheMapOwnsItsParametersAndRefusesNegativeTags) {
    auto* p = Param(true, gpvNichtAendern);
    // A negative tag is refused and the map does not take the parameter, so the test deletes it.
    EXPECT_FALSE(obj.InsertGlobalParameterDataIntoMap(-1, p));
    delete p;
    EXPECT_EQ(obj.GetGlobalParameterData(-1), nullptr);
    EXPECT_EQ(obj.GetGlobalParameterData(4), nullptr);
    EXPECT_TRUE(obj.InsertGlobalParameterDataIntoMap(4, Param(true, gpvNichtAendern)));
    auto* second = Param(true, gpvAendern);
    // Inserting at a tag already present replaces the entry, and the map deletes the earlier
    // parameter.
    EXPECT_TRUE(obj.InsertGlobalParameterDataIntoMap(4, second)); // the first one is deleted (ASan checks)
    EXPECT_EQ(obj.GetGlobalParameterData(4), second);
    obj.ClearGlobalParameterMap();
    EXPECT_EQ(obj.GetGlobalParameterData(4), nullptr);
    // This parameter stays in the map so that the object's destructor frees it.
    obj.InsertGlobalParameterDataIntoMap(9, Param(false, gpvNichtAendern)); // the destructor deletes it
}

TEST_F(ObjectGlobalParameterTest, ADisabledChangedParameterCountsForChangeGlobalParameterButWritesNothing) {
    obj.InsertGlobalParameterDataIntoMap(3, Param(false, gpvAendern));
    obj.InsertGlobalParameterDataIntoMap(5, Param(true, gpvAendern));
    obj.InsertGlobalParameterDataIntoMap(6, Param(true, gpvNichtAendern));
    // Parameters holding the change value make this true, even though the one at tag 3 is
    // disabled.
    EXPECT_TRUE(obj.ChangeGlobalParameter());
    struct Case {
        int tag;
        bool writes;
    } cases[] = {{3, false}, {5, true}, {6, false}, {8, false}, {-1, false}};
    for (auto c : cases) {
        int i = 1;
        AnsiString s = "old";
        bool b = false;
        obj.WriteParameter(i, 2, c.tag);
        obj.WriteParameter(s, "new", c.tag);
        obj.WriteParameter(b, true, c.tag);
        EXPECT_EQ(obj.ChangeParameter(c.tag), c.writes) << c.tag;
        EXPECT_EQ(i, c.writes ? 2 : 1) << c.tag;
        EXPECT_EQ(s, c.writes ? "new" : "old") << c.tag;
        EXPECT_EQ(b, c.writes) << c.tag;
    }
    // An object with an empty map neither assigns nor reports a change.
    TestObject empty(Host(), 0, 0, "e", 0);
    int i = 1;
    empty.WriteParameter(i, 2, 0);
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(empty.ChangeGlobalParameter());
}

TEST_F(ObjectGlobalParameterTest, AComboBoxSetsTheTagAndItsDirectDependentsOnly) {
    // Tag 3 lists itself, 5 and 7 as dependents, and 5 in turn lists 9.
    obj.InsertGlobalParameterDataIntoMap(3, Param(true, gpvNichtAendern, {3, 5, 7}));
    obj.InsertGlobalParameterDataIntoMap(5, Param(true, gpvNichtAendern, {9}));
    obj.InsertGlobalParameterDataIntoMap(7, Param(true, gpvNichtAendern));
    obj.InsertGlobalParameterDataIntoMap(9, Param(true, gpvNichtAendern));
    TComboBox combo;
    combo.ItemIndex = 1;
    // Index 1 gives the change value to 3 and its listed dependents 5 and 7, but not to 9, which
    // is a dependent of a dependent.
    EXPECT_TRUE(obj.SetGlobalParameterValue(3, &combo));
    for (int t : {3, 5, 7})
        EXPECT_EQ(obj.GetGlobalParameterData(t)->GetValue(), gpvAendern) << t;
    EXPECT_EQ(obj.GetGlobalParameterData(9)->GetValue(), gpvNichtAendern);

    combo.ItemIndex = -1; // nothing selected: 255, neither keep nor change
    EXPECT_TRUE(obj.SetGlobalParameterValue(7, &combo));
    EXPECT_EQ(obj.GetGlobalParameterData(7)->GetValue(), 255);
    // A value of 255 makes ChangeParameter false.
    EXPECT_FALSE(obj.ChangeParameter(7));

    EXPECT_TRUE(obj.SetGlobalParameterValue(42, &combo)); // no parameter: still true
    EXPECT_FALSE(obj.SetGlobalParameterValue(-1, &combo));
    // A null combo box is refused, as are the enum overload and the dependency setter for an
    // absent tag.
    EXPECT_FALSE(obj.SetGlobalParameterValue(3, static_cast<TComboBox*>(nullptr)));
    EXPECT_FALSE(obj.SetGlobalParameterValue(42, gpvAendern));
    EXPECT_FALSE(obj.SetGlobalParameterDependenciesToValue(42, gpvAendern));
}

TEST_F(ObjectGlobalParameterTest, CaptionTagAsksTheHostEveryTime) {
    obj.InsertGlobalParameterDataIntoMap(1, Param(true, gpvNichtAendern));
    obj.InsertGlobalParameterDataIntoMap(2, Param(false, gpvNichtAendern));
    struct Case {
        platform::LRESULT hostShows;
        bool mode;
        int tag;
        const char* expected;
    } cases[] = {
        {1, false, 1, "* Cap"}, {0, false, 1, "Cap"}, {1, true, 1, "Cap"}, {1, false, 2, "Cap"}, {1, false, 3, "Cap"},
    };
    // The marker "* " appears only when the host answers nonzero, the mode is ended and the tag is
    // enabled in the map. Each case breaks one of these.
    for (auto c : cases) {
        host.showTagsAnswer = c.hostShows;
        host.ClearMessages();
        c.mode ? obj.BeginGlobalParameter() : obj.EndGlobalParameter();
        EXPECT_EQ(obj.ShowGlobalParameterTag("Cap", c.tag), c.expected);
        // The host is asked once per call, with zero wParam and lParam, even when the mode or the
        // tag already decides the result.
        ASSERT_EQ(host.MessagesOf(KM_SHOWGLOBALPARAMETERTAG).size(), 1u);
        EXPECT_EQ(host.Messages()[0].wParam, 0u);
        EXPECT_EQ(host.Messages()[0].lParam, 0);
    }
}

TEST_F(ObjectGlobalParameterTest, TheComboCellOfAnEnabledParameter) {
    obj.InsertGlobalParameterDataIntoMap(1, Param(true, gpvAendern));
    obj.InsertGlobalParameterDataIntoMap(2, Param(false, gpvAendern));
    obj.InsertGlobalParameterDataIntoMap(3, Param(true, static_cast<tagEnumGlobalParameterValue>(255)));
    TCell cell;
    cell.Kind = 6;
    // An enabled parameter holding the change value turns kind 6 into 2, with two items, index 1
    // and the second item as text.
    obj.ChangeToComboBoxGlobalParameter(&cell, 1);
    EXPECT_EQ(cell.Kind, 2);
    EXPECT_EQ(cell.Items, (std::vector<AnsiString>{"Nicht \xE4ndern", "\xC4ndern"}));
    EXPECT_EQ(cell.ItemIndex, 1);
    EXPECT_EQ(cell.Text, "\xC4ndern");
    // A disabled tag and an absent tag leave the cell's kind and items as they were.
    for (int tag : {2, 4}) {
        TCell plain;
        plain.Kind = 6;
        obj.ChangeToComboBoxGlobalParameter(&plain, tag);
        EXPECT_EQ(plain.Kind, 6);
        EXPECT_TRUE(plain.Items.empty());
    }
    TCell odd;
    // Value 255 matches neither item, so the index is -1 and the text is empty.
    obj.ChangeToComboBoxGlobalParameter(&odd, 3);
    EXPECT_EQ(odd.ItemIndex, -1);
    EXPECT_EQ(odd.Text, "");
    // A null cell is accepted without a throw.
    obj.ChangeToComboBoxGlobalParameter(nullptr, 1);
}

} // namespace
} // namespace kavrin::test
