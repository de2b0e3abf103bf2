/*
 * Tests TRecordContainer: Filter and Find by a field name, the child containers a filter makes,
 * and walks with GetFirst and GetNext. A child holds its own copies of the matching records. When
 * it is deleted, it deletes its own children first and then hands its changes and deletions back
 * to its parent, so changes travel up level by level. Records added only in a child are not handed
 * back. The last test checks that a walk, which stands on a key, goes on correctly whatever a
 * child, a grandchild or the container itself changed in between.
 */
#include "basic/tests/TestObjects.h"

#include <functional>

namespace kavrin::test {
namespace {

// Builds a record; without a name it is called r plus the handle, so Rec(5, 2) is named r5, which
// the Find test expects.
TDatenStruktur Rec(int handle, int type, const std::string& name = "") {
    TDatenStruktur r;
    r.Handle = handle;
    r.Typ = static_cast<std::int16_t>(type);
    r.Name = name.empty() ? "r" + std::to_string(handle) : name;
    return r;
}

// Builds a record map keyed by handle from handle and type pairs.
TRecordMap Records(std::initializer_list<std::pair<int, int>> handleType) {
    TRecordMap m;
    for (auto [h, t] : handleType)
        m.emplace(h, Rec(h, t));
    return m;
}

TEST(ContainerTest, FilterByTypeGivesTheMatchingRecordsInKeyOrder) {
    // Three of the four records have type 5; the child lists them by key as 2, 7, 9 whatever order
    // they were given in, and becomes the parent's only child.
    TRecordContainer c(Records({{9, 5}, {2, 5}, {4, 6}, {7, 5}}), 3);
    TRecordContainer* child = c.Filter("Typ", 5);
    ASSERT_NE(child, nullptr);
    std::vector<int> keys;
    for (auto& [k, r] : child->Records())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{2, 7, 9}));
    EXPECT_EQ(child->Number(), 3);
    EXPECT_EQ(child->Parent(), &c);
    EXPECT_EQ(c.Children().size(), 1u);
    // A filter that matches nothing still gives a child, now the second; deleting it takes it out
    // of the parent's list, so the count goes from 2 back to 1.
    TRecordContainer* none = c.Filter("Typ", 99);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_EQ(none->GetFirst(), nullptr);
    delete none;
    EXPECT_EQ(c.Children().size(), 1u);
}

TEST(ContainerTest, FindByHandleWithTheStandardWayAndByName) {
    TRecordContainer c(Records({{3, 1}, {5, 2}}));
    // An empty field name, "0" and "Handle" all look a record up by its handle.
    for (const char* field : {"", "0", "Handle"}) {
        TDatenStruktur out;
        EXPECT_TRUE(c.Find(field, 5, out)) << field;
        EXPECT_EQ(out.Name, "r5");
    }
    TDatenStruktur untouched = Rec(1, 1, "untouched");
    // A failed Find leaves the out record as it was.
    EXPECT_FALSE(c.Find("Handle", 4, untouched));
    EXPECT_EQ(untouched.Name, "untouched");
    // Field names are matched by case: lower-case handle is unknown and throws, as does an unknown
    // name in Filter, which then adds no child.
    EXPECT_THROW(c.Find("handle", 5, untouched), E_DatenStruktur);
    EXPECT_THROW(c.Filter("Gibts", 5), E_DatenStruktur);
    EXPECT_TRUE(c.Children().empty());

    // An empty container asks no record: the name is not checked.
    TRecordContainer empty;
    EXPECT_FALSE(empty.Find("Gibts", 1, untouched));
    TRecordContainer* child = empty.Filter("Gibts", 1);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsEmpty());
}

TEST(ContainerTest, TheStandardFilterOnlyShowsItsMessage) {
    platform::RecordingMessageBox boxes;
    TRecordContainer c(Records({{1, 1}}));
    // The standard filter, chosen by "0" or an empty name, only shows its message and gives null,
    // adding no child.
    EXPECT_EQ(c.Filter("0", 1), nullptr);
    EXPECT_EQ(c.Filter("", 1), nullptr);
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text,
              "Bitte Funktion TDatenManager<T>::FilterFeldName benutzen, bnis diese hier repariert ist.\nDanke!");
    EXPECT_EQ(boxes.calls[0].caption, "TDatenManager<T>::FilterStandard");
    EXPECT_TRUE(c.Children().empty());
}

TEST(ContainerTest, AChildHandsItsChangesAndDeletionsBackWhenItGoes) {
    TRecordContainer parent(Records({{1, 5}, {2, 5}, {3, 6}}));
    TRecordContainer* child = parent.Filter("Typ", 5);
    child->GetFirst()->Name = "changed";
    child->Add(Rec(50, 5)); // only in the child: not handed to the parent
    child->Delete(2);
    // Deleting the child hands back the changed name and the deletion of 2, which the parent keeps
    // in Deleted with its old record, so its count goes from 3 to 2.
    delete child;
    EXPECT_TRUE(parent.Children().empty());
    EXPECT_EQ(parent.Get(1)->Name, "changed");
    EXPECT_EQ(parent.Get(2), nullptr);
    ASSERT_EQ(parent.Deleted().count(2), 1u);
    EXPECT_EQ(parent.Deleted().at(2).Name, "r2");
    EXPECT_EQ(parent.Get(50), nullptr);
    EXPECT_EQ(parent.Count(), 2);
}

// A record that a child deleted and then added again is the child's record when it goes, and
// the parent keeps it: the changed one is handed back, the unchanged one left as it is.
TEST(ContainerTest, ARecordDeletedAndAddedAgainInAChildStaysInTheParent) {
    TRecordContainer parent(Records({{1, 5}, {2, 5}}));
    TRecordContainer* child = parent.Filter("Typ", 5);
    child->Delete(1);
    child->Add(Rec(1, 5));
    child->Delete(2);
    child->Add(Rec(2, 5, "new"));
    delete child;
    ASSERT_NE(parent.Get(1), nullptr);
    EXPECT_EQ(parent.Get(1)->Name, "r1");
    ASSERT_NE(parent.Get(2), nullptr);
    EXPECT_EQ(parent.Get(2)->Name, "new");
    // Deleting a key and adding it again leaves no deletion to hand back.
    EXPECT_TRUE(parent.Deleted().empty());
}

TEST(ContainerTest, AChangeToTheParentAfterTheFilterSurvivesAnUntouchedChild) {
    TRecordContainer parent(Records({{1, 5}, {2, 5}}));
    TRecordContainer* child = parent.Filter("Typ", 5);
    // The child hands back only the record it changed; its untouched copy of 1 does not overwrite
    // the parent's later change.
    parent.Get(1)->Name = "parent's change";
    child->Get(2)->Name = "child's change";
    delete child;
    EXPECT_EQ(parent.Get(1)->Name, "parent's change");
    EXPECT_EQ(parent.Get(2)->Name, "child's change");
}

TEST(ContainerTest, DeletingTheParentDeletesItsChildrenFirstAndChangesTravelUp) {
    auto* root = new TRecordContainer(Records({{1, 5}, {2, 6}}));
    TRecordContainer* mid = root->Filter("Typ", 5);
    // A Handle filter on mid gives the root a grandchild holding only record 1.
    TRecordContainer* leaf = mid->Filter("Handle", 1);
    leaf->Get(1)->Name = "from the leaf";
    delete mid; // deletes the leaf, whose change reaches mid and then the root
    EXPECT_EQ(root->Get(1)->Name, "from the leaf");
    EXPECT_TRUE(root->Children().empty());
    // Children still there when their parent goes are deleted with it (ASan sees a leak otherwise).
    root->Filter("Typ", 6);
    root->Filter("Typ", 5)->Filter("Typ", 5);
    delete root;
}

TEST(ContainerTest, WalkingTheRecords) {
    TRecordContainer c(Records({{8, 1}, {3, 1}, {5, 1}}));
    std::vector<int> seen;
    // The walk goes in key order, 3, 5, 8, though the records were given as 8, 3, 5; on an empty
    // container both calls give null.
    for (auto* r = c.GetFirst(); r; r = c.GetNext())
        seen.push_back(r->Handle);
    EXPECT_EQ(seen, (std::vector<int>{3, 5, 8}));
    TRecordContainer empty;
    EXPECT_EQ(empty.GetFirst(), nullptr);
    EXPECT_EQ(empty.GetNext(), nullptr);
}

// A walk goes on from the key it stands on, whoever changed the records meanwhile: GetNext gives
// the next live record with a larger key, also when the record the walk stands on was deleted
// (through this container, or handed back by a child or grandchild as it went), or ends the
// walk. A record added behind the walk's key is met, one added before it is not.
TEST(ContainerTest, AWalkGoesOnToTheNextLiveRecordWhateverChangedMeanwhile) {
    using Walked = std::function<TRecordContainer*(TRecordContainer& root)>;
    struct Case {
        const char* what;
        Walked walk; // starts a walk, changes the records, and gives the container walked on
        // The handles GetNext gives after the walk function returns, until the walk ends.
        std::vector<int> rest;
    } cases[] = {
        {"the filtered child deletes the record the walk stands on, the host a later one",
         [](TRecordContainer& root) {
             // The walk stands on 1; the deletion of 1 reaches the root when the child goes, so
             // the walk goes on at 2, skipping the deleted 4.
             root.GetFirst();
             TRecordContainer* child = root.Filter("Typ", 20);
             child->Delete(1);
             delete child;
             root.Delete(4);
             return &root;
         },
         {2, 5, 6}},
        {"the child deletes the record the walk stands on and the one after it",
         [](TRecordContainer& root) {
             root.GetFirst();
             root.GetNext(); // on 2
             TRecordContainer* child = root.Filter("Typ", 20);
             child->Delete(2);
             child->Delete(4);
             delete child;
             return &root;
         },
         {5, 6}},
        {"a grandchild deletes the record the walk stands on",
         [](TRecordContainer& root) {
             root.GetFirst();
             TRecordContainer* grandchild = root.Filter("Typ", 20)->Filter("Handle", 1);
             grandchild->Delete(1);
             // The grandchild's deletion of 1 passes through the child to the root.
             delete root.Children().front(); // the child and, first, the grandchild
             return &root;
         },
         {2, 4, 5, 6}},
        {"the host deletes the record the walk stands on",
         [](TRecordContainer& root) {
             root.GetFirst();
             root.Delete(1);
             return &root;
         },
         {2, 4, 5, 6}},
        {"the host deletes the record after the walk's",
         [](TRecordContainer& root) {
             root.GetFirst();
             root.Delete(2);
             return &root;
         },
         {4, 5, 6}},
        {"the child deletes every record after the walk's",
         [](TRecordContainer& root) {
             root.GetFirst();
             root.GetNext();
             root.GetNext(); // on 4
             TRecordContainer* child = root.Filter("Typ", 20);
             child->Delete(5);
             delete child;
             root.Delete(6);
             return &root;
         },
         {}},
        {"the record the walk stands on is deleted and added again",
         [](TRecordContainer& root) {
             root.GetFirst();
             root.Delete(1);
             // The walk goes on from key 1, so the record added again under that key is not met.
             root.Add(Rec(1, 20, "again"));
             return &root;
         },
         {2, 4, 5, 6}},
        {"records added before and behind the walk's",
         [](TRecordContainer& root) {
             root.GetFirst();
             root.GetNext(); // on 2
             // Key 0 lies before the walk's key 2 and is not met; 3 and 9 lie behind it and are.
             root.Add(Rec(0, 20));
             root.Add(Rec(3, 20));
             root.Add(Rec(9, 20));
             return &root;
         },
         {3, 4, 5, 6, 9}},
        {"the host deletes the record of a child's walk: the child walks its own copies",
         [](TRecordContainer& root) {
             // Records deleted in the root after the filter stay in the child, so the child's walk
             // on 1 goes on to 2, 4, 5; 6 never matched its filter.
             TRecordContainer* child = root.Filter("Typ", 20);
             child->GetFirst();
             root.Delete(1);
             root.Delete(2);
             return child;
         },
         {2, 4, 5}},
        {"a grandchild hands back the deletion of the record the child's walk stands on",
         [](TRecordContainer& root) {
             TRecordContainer* child = root.Filter("Typ", 20);
             child->GetFirst();
             child->GetNext(); // on 2
             TRecordContainer* grandchild = child->Filter("Typ", 20);
             // The child's walk stands on 2; both deletions reach it when the grandchild goes,
             // leaving only 5.
             grandchild->Delete(2);
             grandchild->Delete(4);
             delete grandchild;
             return child;
         },
         {5}},
        {"every record goes while the walk stands on one",
         [](TRecordContainer& root) {
             root.GetFirst();
             TRecordContainer* child = root.Filter("Typ", 20);
             for (int k : {1, 2, 4, 5})
                 child->Delete(k);
             delete child;
             root.Delete(6);
             EXPECT_EQ(root.GetFirst(), nullptr); // empty: leaves the walk where it was
             return &root;
         },
         {}},
    };
    for (const auto& c : cases) {
        // The Typ 20 filter takes 1, 2, 4 and 5; 6 stays only in the root.
        TRecordContainer root(Records({{1, 20}, {2, 20}, {4, 20}, {5, 20}, {6, 21}}));
        TRecordContainer* walked = c.walk(root);
        std::vector<int> rest;
        // The limit of ten ends the loop should a walk not end.
        for (auto* r = walked->GetNext(); r && rest.size() < 10; r = walked->GetNext())
            rest.push_back(r->Handle);
        EXPECT_EQ(rest, c.rest) << c.what;
        EXPECT_EQ(walked->GetNext(), nullptr) << c.what << ": the walk stays at its end";
        // 99 lies behind every key walked, yet once the walk has ended it is not met.
        walked->Add(Rec(99, 20));
        EXPECT_EQ(walked->GetNext(), nullptr) << c.what << ": a record added after the end starts no walk";
    }
}

} // namespace
} // namespace kavrin::test
