/*
 * Keeps the handles in use in a table whose keys equal their values, the old-to-new pairs of
 * converted handles, and a set of locked handles. BuildNewTable fills the table from the list
 * copied at construction, between Start and End, which set and clear a flag shared by every
 * instance. GetNew takes the handle above the largest in use and falls back to the first gap;
 * Konvert does the same while skipping locked handles, and records the pair that Get and Get_E
 * look up.
 */
#include "basic/EibHandle.h"

#include <cerrno>
#include <cstdlib>

#include "basic/Exceptions.h"
#include "basic/Trace.h"
#include "platform/MessageBox.h"

namespace kavrin {

namespace {
constexpr const char* kSource = "Handle";
}

#define TRACE(fn) KAVRIN_TRACE(fn, kSource)

bool TEibHandle::fAktiv = false;

TEibHandle::TEibHandle(std::list<int>& handles) : handleList_(handles) { TRACE("TEibHandle::TEibHandle"); }

TEibHandle::~TEibHandle() { TRACE("TEibHandle::~TEibHandle"); }

void TEibHandle::Start() {
    TRACE("TEibHandle::Start");
    if (fAktiv) {
        platform::ShowMessageBox("Funktion Write wird schon benutztAusf\xFChrung abgebrochen", "TEibHandle::Write",
                                 platform::MB_OK);
        return;
    }
    fAktiv = true;
}

void TEibHandle::End() {
    TRACE("TEibHandle::End");
    fAktiv = false;
}

void TEibHandle::BuildNewTable() {
    TRACE("TEibHandle::BuildNewTable");
    Start();
    handleTable_.clear();
    runValid_ = false;
    freeHint_ = 1;
    for (int h : handleList_)
        Enter(h);
    End();
}

// A handle below the current lowest breaks the rule that the remembered run starts at the lowest
// handle, so the run is dropped.
void TEibHandle::Enter(int handle) {
    if (!handleTable_.empty() && handle < handleTable_.begin()->first)
        runValid_ = false;
    handleTable_.emplace(handle, handle); // an entry that is there already stays
}

long long TEibHandle::Largest() const {
    // Keys and values are equal, so the largest key is the largest of both. A handle above the
    // limit, which the host may list, can meet no new handle and does not push the candidate
    // past the limit.
    auto it = handleTable_.upper_bound(kMaxHandle);
    // upper_bound returns the first key above kMaxHandle; if that is the first key, no handle at
    // or below the limit exists. Table {3, 7, 70000}: the iterator stops at 70000, so prev gives
    // 7.
    if (it == handleTable_.begin())
        return 0;
    int last = std::prev(it)->first;
    // A largest handle of 0 or below yields 0, so new handles start at 1.
    return last > 0 ? last : 0;
}

int TEibHandle::GetNew() {
    TRACE("TEibHandle::GetNew");
    long long candidate = Largest() + 1;
    // Only reached when the largest handle is kMaxHandle. Table {1, 2, 4, …, 0xFFFE}: the
    // candidate is 0xFFFF, and the gap search returns 3.
    if (candidate >= 0xFFFF) {
        candidate = GetNewNextFree();
        if (candidate >= 0xFFFF)
            throw E_Handle(kErrHandleOverflow, "error: handle overflow: override max: 0xFFFF", logTarget_, kSource,
                           __LINE__);
    }
    const int h = static_cast<int>(candidate);
    Enter(h);
    return h;
}

int TEibHandle::GetNewNextFree() {
    TRACE("TEibHandle::GetNewNextFree");
    if (handleTable_.empty())
        return 1;
    // Resuming at runEnd_ skips the handles already known to be consecutive; the find falls back
    // to the start if runEnd_ is no longer in the table.
    auto it = runValid_ ? handleTable_.find(runEnd_) : handleTable_.begin();
    if (it == handleTable_.end())
        it = handleTable_.begin();
    for (;;) {
        auto next = std::next(it);
        if (next == handleTable_.end())
            break;
        // Widened so that adding 1 to INT_MAX cannot overflow. Table {1, 2, 4}: at 2 the next key
        // is 4, so 3 is returned and 2 is remembered.
        if (static_cast<long long>(next->first) != static_cast<long long>(it->first) + 1) {
            runValid_ = true;
            runEnd_ = it->first;
            return it->first + 1;
        }
        it = next;
    }
    runValid_ = true;
    runEnd_ = it->first;
    int last = it->first;
    // With no gap, the handle after the last one is returned, capped at 0xFFFF, which GetNew
    // treats as none left.
    return last >= 0xFFFF ? 0xFFFF : last + 1;
}

int TEibHandle::Get(const int old) {
    TRACE("TEibHandle::Get");
    auto it = konvertTable_.find(old);
    return it == konvertTable_.end() ? -1 : it->second;
}

int TEibHandle::Get(const char* old) {
    TRACE("TEibHandle::Get");
    errno = 0;
    // A null text counts as 0; only the leading digits are read, so "12abc" reads as 12.
    long long v = old ? std::strtoll(old, nullptr, 10) : 0;
    // A number that does not fit 32 bits names no handle (it is not cut to one that does).
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return -1;
    return Get(static_cast<int>(v));
}

int TEibHandle::Get(const AnsiString& old) {
    TRACE("TEibHandle::Get");
    const char* s = old.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // The whole text must be the number. Empty text, any whitespace or trailing characters make it
    // invalid, so " 12" and "12x" throw.
    bool whole = !old.empty() && end == s + old.size() && old.find_first_of(" \t\n\r\f\v") == AnsiString::npos;
    if (!whole || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        throw EConvertError("'" + old + "' ist kein g\xFCltiger Integerwert");
    return Get(static_cast<int>(v));
}

int TEibHandle::Get_E(const int old) {
    TRACE("TEibHandle::Get_E");
    int h = Get(old);
    // Converted handles are at least 1, so a negative result can only mean that the old handle has
    // no entry.
    if (h < 0)
        throw E_Handle(kErrUnknownHandle, "Unknown Handle: " + std::to_string(old), logTarget_, kSource, __LINE__);
    return h;
}

int TEibHandle::FreeUnlocked() {
    for (int h = freeHint_; h <= kMaxHandle; ++h) {
        if (!handleTable_.count(h) && !Locked(h)) {
            // Everything below the handle found counts as used, because Konvert enters it at once;
            // the next scan starts here.
            freeHint_ = h;
            return h;
        }
    }
    // Moving the hint past the limit makes later scans end at once until BuildNewTable or
    // MakeSperrListe resets it.
    freeHint_ = kMaxHandle + 1;
    return 0xFFFF;
}

int TEibHandle::Konvert(const int old) {
    TRACE("TEibHandle::Konvert");
    // The next handle above every one in use and not locked; past the limit, the lowest free one.
    long long candidate = Largest() + 1;
    // Skips locked handles above the largest one: with largest 10 and locked {11, 12}, the result
    // is 13.
    while (candidate <= kMaxHandle && Locked(static_cast<int>(candidate)))
        ++candidate;
    if (candidate > kMaxHandle) {
        candidate = FreeUnlocked();
        if (candidate > kMaxHandle)
            throw E_Handle(kErrHandleOverflow, "error: handle overflow: override max: 0xFFFF", logTarget_, kSource,
                           __LINE__);
    }
    int c = static_cast<int>(candidate);
    Enter(c);
    konvertTable_.emplace(old, c); // an earlier conversion of the same old handle stays
    return c;
}

void TEibHandle::ClearKonvertListe() {
    TRACE("TEibHandle::ClearKonvertListe");
    konvertTable_.clear();
    // OldHandleUnbuilt reads both sets, so they are emptied together.
    builtOld_.clear();
}

void TEibHandle::MarkOldHandleBuilt(int old) {
    TRACE("TEibHandle::MarkOldHandleBuilt");
    // Only converted old handles are recorded.
    if (konvertTable_.count(old))
        builtOld_.insert(old);
}

void TEibHandle::MakeSperrListe(std::list<int>& locked) {
    TRACE("TEibHandle::MakeSperrListe");
    lockList_ = locked;
    lockSet_ = std::set<int>(locked.begin(), locked.end());
    // The new lock set can free handles that the scan skipped before, so the scan starts over at
    // 1.
    freeHint_ = 1;
}

bool TEibHandle::Reserve(int handle) {
    TRACE("TEibHandle::Reserve");
    if (!InRange(handle))
        return false;
    Enter(handle);
    return true;
}

} // namespace kavrin
