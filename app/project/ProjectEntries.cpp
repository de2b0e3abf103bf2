// Accessors of the feed, mailbox and SMTP entries of the project record.
#include "app/project/ProjectData.h"

#include "app/project/ProjectHooks.h"

namespace anvira {

// Range check shared by every feed accessor. An index outside 0..FeedCount-1 is logged with the
// calling method's name and refused, so the caller does nothing or returns its empty value instead
// of indexing past feeds_.
bool TProjectData::FeedOk(int feed, const char* where) {
    if (feed >= 0 && feed < FeedCount)
        return true;
    ProjectLog(std::string("TProjectData::") + where + ": Feed-Nummer " + std::to_string(feed) +
               " nicht im Bereich 0..7, ignoriert");
    return false;
}

// The same check against PostfachCount. The macro-generated accessors pass their expanded names,
// such as "SetPostfachPort", for the log line.
bool TProjectData::BoxOk(int box, const char* where) {
    if (box >= 0 && box < PostfachCount)
        return true;
    ProjectLog(std::string("TProjectData::") + where + ": Postfach-Nummer " + std::to_string(box) +
               " nicht im Bereich 0..4, ignoriert");
    return false;
}

// ---- feeds ----

void TProjectData::SetFeedURL(const std::string& url, int feed) {
    if (FeedOk(feed, "SetFeedURL"))
        SetText(feeds_[feed].Data.Url, url);
}

std::string TProjectData::GetFeedURL(int feed) const {
    // A bad index gives an empty string, which callers cannot tell apart from an unset URL.
    return FeedOk(feed, "GetFeedURL") ? FixedTextGet(feeds_[feed].Data.Url) : std::string();
}

void TProjectData::SetFeedUpdate(int32_t hours, int feed) {
    if (!FeedOk(feed, "SetFeedUpdate"))
        return;
    // The interval is kept in minutes: the low 16 bits of the product.
    const int64_t minutes = static_cast<int64_t>(hours) * 60;
    auto& stored = feeds_[feed].Data.UpdateInterval;
    // Example: 2 hours gives 120 minutes; the record is marked modified only when that value
    // differs from the stored one.
    if (minutes != stored) {
        stored = static_cast<uint16_t>(minutes);
        modified_ = true;
    }
}

int32_t TProjectData::GetFeedUpdate(int feed) const {
    // Integer division turns the minutes back into whole hours, so a stored 90 reads as 1.
    return FeedOk(feed, "GetFeedUpdate") ? feeds_[feed].Data.UpdateInterval / 60 : 0;
}

void TProjectData::SetFeedActive(bool active, int feed) {
    if (FeedOk(feed, "SetFeedActive"))
        SetChanged(feeds_[feed].Data.Active, static_cast<uint16_t>(active ? 1 : 0));
}

bool TProjectData::GetFeedActive(int feed) const {
    // Any nonzero stored value reads as active, including one that came in through
    // SetFeedTransmit.
    return FeedOk(feed, "GetFeedActive") && feeds_[feed].Data.Active != 0;
}

// Copies the stored entry into a transmit record; on a bad index the default-constructed record is
// returned.
RSS_FEED_Url_Transmit TProjectData::GetFeedTransmit(int feed) const {
    RSS_FEED_Url_Transmit r;
    if (!FeedOk(feed, "GetFeedTransmit"))
        return r;
    const auto& f = feeds_[feed].Data;
    r.Index = f.Index;
    r.UpdateInterval = f.UpdateInterval;
    r.Active = f.Active;
    FixedTextSet(r.Url, FixedTextGet(f.Url));
    return r;
}

bool TProjectData::SetFeedTransmit(RSS_Feed_Url record) {
    // The slot comes from the record's own Index, and that Index field is never copied into the
    // stored entry.
    const int n = record.Data.Index;
    if (!FeedOk(n, "SetFeedTransmit"))
        return false;
    auto& f = feeds_[n].Data;
    const std::string url = FixedTextGet(record.Data.Url);
    // Unchanged content still returns true but leaves modified_ as it was.
    if (f.UpdateInterval == record.Data.UpdateInterval && f.Active == record.Data.Active &&
        FixedTextGet(f.Url) == url)
        return true;
    f.UpdateInterval = record.Data.UpdateInterval;
    f.Active = record.Data.Active;
    FixedTextSet(f.Url, url);
    modified_ = true;
    return true;
}

// ---- mailboxes ----

#define ANVIRA_BOX_NUMBER(Name, Field)                                              \
    void TProjectData::Set##Name(uint16_t value, int box) {                          \
        if (BoxOk(box, "Set" #Name))                                                 \
            SetChanged(postfach_[box].Data.Field, value);                            \
    }                                                                                \
    uint16_t TProjectData::Get##Name(int box) const {                                \
        return BoxOk(box, "Get" #Name) ? postfach_[box].Data.Field : uint16_t(0);    \
    }

// Each line expands to a setter and a getter for one numeric mailbox field. The setter goes
// through SetChanged, and the getter returns 0 for a bad index.
ANVIRA_BOX_NUMBER(PostfachIndex, Index)
ANVIRA_BOX_NUMBER(PostfachAktiv, Active)
ANVIRA_BOX_NUMBER(PostfachPopServer, PopServer)
ANVIRA_BOX_NUMBER(PostfachPort, Port)
#undef ANVIRA_BOX_NUMBER

#define ANVIRA_BOX_TEXT(Name, Field)                                                 \
    void TProjectData::Set##Name(const std::string& text, int box) {                 \
        if (BoxOk(box, "Set" #Name))                                                 \
            SetText(postfach_[box].Data.Field, text);                                \
    }                                                                                \
    std::string TProjectData::Get##Name(int box) const {                             \
        return BoxOk(box, "Get" #Name) ? FixedTextGet(postfach_[box].Data.Field)     \
                                       : std::string();                              \
    }

ANVIRA_BOX_TEXT(PostfachName, Name)
ANVIRA_BOX_TEXT(PostfachUserName, UserName)
ANVIRA_BOX_TEXT(PostfachServerName, ServerName)
ANVIRA_BOX_TEXT(PostfachPasswort, Password)
#undef ANVIRA_BOX_TEXT

void TProjectData::SetPostfachUpdate(uint16_t minutes, int box) {
    if (!BoxOk(box, "SetPostfachUpdate"))
        return;
    auto& stored = postfach_[box].Data.UpdateInterval;
    // Compared before the minimum is applied, so 5 over a stored 10 still marks the record.
    if (minutes != stored) {
        // Values below 10 are stored as 10, so this setter never leaves less than 10 in the field.
        stored = minutes < 10 ? uint16_t(10) : minutes;
        modified_ = true;
    }
}

// Not const because a stored interval below 10, for example one loaded from a file, is raised to
// 10 through the setter before it is returned, which also marks the record modified.
uint16_t TProjectData::GetPostfachUpdate(int box) {
    if (!BoxOk(box, "GetPostfachUpdate"))
        return 0;
    if (postfach_[box].Data.UpdateInterval < 10)
        SetPostfachUpdate(10, box);
    return postfach_[box].Data.UpdateInterval;
}

} // namespace anvira
