#pragma once
// The handle manager of a host's project tree: hands out handles 1 to 0xFFFE, converts the
// handles of imported objects into fresh ones and remembers each conversion.
#include <list>
#include <map>
#include <set>

#include "basic/Export.h"

namespace kavrin {

class KAVRIN_EXPORT TEibHandle {
public:
    static constexpr int kMaxHandle = 0xFFFE;

    // The handles already in use; BuildNewTable enters them into the handle table.
    explicit TEibHandle(std::list<int>& handles);
    ~TEibHandle();
    TEibHandle(const TEibHandle&) = delete;
    TEibHandle& operator=(const TEibHandle&) = delete;

    void Start();
    void End();
    void BuildNewTable();

    // A new handle, entered in the handle table; E_Handle 4 when none is left.
    int GetNew();
    // The first free handle after the lowest one in use; enters nothing.
    int GetNewNextFree();

    // The new handle converted from old, or -1.
    int Get(const int old);
    int Get(const char* old);
    int Get(const AnsiString& old);
    // As Get, but an unknown handle throws E_Handle 6.
    int Get_E(const int old);
    // A new handle for the old one, recorded in the conversion table; E_Handle 4 when none is left.
    int Konvert(const int old);
    void ClearKonvertListe();
    void MakeSperrListe(std::list<int>& locked);

    // Whether the old handle is converted and no object was built with it since the conversion
    // table was last emptied; MarkOldHandleBuilt records the object built with it.
    bool OldHandleUnbuilt(int old) const { return konvertTable_.count(old) != 0 && builtOld_.count(old) == 0; }
    void MarkOldHandleBuilt(int old);

    static bool InRange(long long handle) { return handle >= 1 && handle <= kMaxHandle; }
    // Enters a handle that an object took explicitly, so that it is never handed out again;
    // false (and nothing entered) for a handle outside 1..kMaxHandle.
    bool Reserve(int handle);

    const std::map<int, int>& HandleTable() const { return handleTable_; }
    const std::map<int, int>& KonvertTable() const { return konvertTable_; }
    const AnsiString& LogTarget() const { return logTarget_; }
    void SetLogTarget(const AnsiString& target) { logTarget_ = target; }

    static bool fAktiv;

private:
    void Enter(int handle);
    // The largest handle in use that a new handle could meet (at most kMaxHandle), or 0.
    long long Largest() const;
    bool Locked(int h) const { return lockSet_.count(h) != 0; }
    int FreeUnlocked();

    std::map<int, int> handleTable_;
    std::map<int, int> konvertTable_;
    std::list<int> handleList_;
    std::list<int> lockList_;
    AnsiString logTarget_ = "0";

    std::set<int> lockSet_;
    // The converted old handles an object was built with since ClearKonvertListe.
    std::set<int> builtOld_;
    // The walk of GetNewNextFree resumes here: every handle from the lowest one in the table up
    // to this one is in use. The table only grows, so this stays true until it is rebuilt or a
    // handle below the lowest arrives.
    bool runValid_ = false;
    int runEnd_ = 0;
    // Every handle from 1 below this one is in use or locked (for Konvert's search).
    int freeHint_ = 1;
};

} // namespace kavrin
