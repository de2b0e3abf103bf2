#pragma once
// A set of comma-text records keyed by handle. Filter makes a child container with copies of
// the matching records; the child belongs to this container and, when it goes, hands the
// records it changed and the keys it deleted back here. A walk keeps the key it stands on, not
// a position in the map, so that no deletion (here, or handed back by a child) leaves it on a
// freed record.
#include <algorithm>
#include <list>
#include <map>

#include "basic/DatenStruktur.h"
#include "basic/Export.h"
#include "platform/MessageBox.h"

namespace kavrin {

template <class T>
class TDatenManager {
public:
    using Map = std::map<int, T>;

    explicit TDatenManager(const Map& source = {}, int number = 0, TDatenManager* parent = nullptr)
        : records_(source), parent_(parent), number_(number) {
        if (parent_)
            original_ = records_;
    }

    ~TDatenManager() {
        while (!children_.empty())
            delete children_.front(); // takes itself out of the list
        if (parent_) {
            // Only records changed here go back, so that a change the parent's record got in
            // the meantime survives when the child left its copy alone.
            for (auto& [key, rec] : records_) {
                auto p = parent_->records_.find(key);
                if (p == parent_->records_.end())
                    continue;
                auto o = original_.find(key);
                if (o == original_.end() || !(o->second == rec))
                    p->second = rec;
            }
            for (auto& [key, rec] : deleted_) {
                auto p = parent_->records_.find(key);
                if (p == parent_->records_.end())
                    continue;
                parent_->deleted_.insert_or_assign(key, p->second);
                parent_->records_.erase(p);
            }
            parent_->children_.remove(this);
        }
    }

    TDatenManager(const TDatenManager&) = delete;
    TDatenManager& operator=(const TDatenManager&) = delete;

    int Count() const { return static_cast<int>(records_.size()); }
    bool IsEmpty() const { return records_.empty(); }

    T* GetFirst() {
        if (records_.empty())
            return nullptr;
        walking_ = true;
        walkKey_ = records_.begin()->first;
        return &records_.begin()->second;
    }
    // The live record with the next larger key after the last one GetFirst or GetNext gave, also
    // when that one was deleted meanwhile; null at the end, which stays the end until GetFirst.
    T* GetNext() {
        if (!walking_)
            return nullptr;
        auto it = records_.upper_bound(walkKey_);
        if (it == records_.end()) {
            walking_ = false;
            return nullptr;
        }
        walkKey_ = it->first;
        return &it->second;
    }

    bool Find(const AnsiString& field, int value, T& out) {
        return Standard(field) ? FindStandard(value, out) : FindFeldName(field, value, out);
    }
    bool FindStandard(int value, T& out) {
        for (auto& [key, rec] : records_)
            if (rec.Handle == value) {
                out = rec;
                return true;
            }
        return false;
    }
    bool FindFeldName(const AnsiString& field, int value, T& out) {
        for (auto& [key, rec] : records_)
            if (rec.EqualsInt(field, value)) {
                out = rec;
                return true;
            }
        return false;
    }

    TDatenManager* Filter(const AnsiString& field, int value) {
        return Standard(field) ? FilterStandard(value) : FilterFeldName(field, value);
    }
    TDatenManager* FilterStandard(int) {
        platform::ShowMessageBox("Bitte Funktion TDatenManager<T>::FilterFeldName benutzen, bnis diese hier repariert "
                                 "ist.\nDanke!",
                                 "TDatenManager<T>::FilterStandard", platform::MB_OK);
        return nullptr;
    }
    TDatenManager* FilterFeldName(const AnsiString& field, int value) {
        Map matching;
        for (auto& [key, rec] : records_)
            if (rec.EqualsInt(field, value))
                matching.emplace(key, rec);
        auto* child = new TDatenManager(matching, number_, this);
        children_.push_back(child);
        return child;
    }

    // Host side: adding, reading and deleting records.
    // A record added under a key deleted before is live again: the deletion is not handed on.
    void Add(int key, const T& record) {
        records_.insert_or_assign(key, record);
        deleted_.erase(key);
    }
    void Add(const T& record) { Add(record.Handle, record); }
    T* Get(int key) {
        auto it = records_.find(key);
        return it == records_.end() ? nullptr : &it->second;
    }
    // Moves the record into the deletion map, which a child reports to its parent. A walk that
    // stands on the record goes on with the record after it.
    bool Delete(int key) {
        auto it = records_.find(key);
        if (it == records_.end())
            return false;
        deleted_.insert_or_assign(key, it->second);
        records_.erase(it);
        return true;
    }

    const Map& Records() const { return records_; }
    const Map& Deleted() const { return deleted_; }
    const std::list<TDatenManager*>& Children() const { return children_; }
    TDatenManager* Parent() const { return parent_; }
    int Number() const { return number_; }

private:
    static bool Standard(const AnsiString& field) { return field.empty() || field == "0"; }

    Map records_;
    Map deleted_;
    bool walking_ = false; // between GetFirst and the end of its walk
    int walkKey_ = 0;      // the key of the record the walk gave last
    std::list<TDatenManager*> children_;
    TDatenManager* parent_;
    int number_;
    Map original_; // the records as the filter copied them
};

} // namespace kavrin
