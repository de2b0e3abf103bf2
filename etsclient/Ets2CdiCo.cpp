// Project changes and the tool's progress meter: one request block of an object id, five
// parameter slots and six text lengths with their text area; a 4-byte reply or none.
#include <cstring>

#include "etsclient/Ets2Cdi.h"
#include "etsclient/WireCodec.h"

namespace esmund {

namespace {

using wire::Get16;
using wire::GetS16;
using wire::Get32;
using wire::Put32;

// Size of the fixed request block. Bytes 0-3 hold the object id, 4-23 the five parameter slots and
// 24-47 the six text lengths, so any text starts at byte 48.
constexpr std::size_t kCoHead = 48;
// Count of text-length slots. With a text area, EncodeCoRequest adds this many extra zero bytes
// after the text itself.
constexpr std::size_t kCoTexts = 6;
// A request that awaits data must get a reply of exactly this size; RunCo treats any other length
// as a failure.
constexpr std::size_t kCoReturn = 4;

// How a request reads its reply.
enum class CoReply {
    // For these codes RunCo passes a timeout of 0 to Run and returns 0 as soon as Run succeeds,
    // without looking at any reply.
    AckOnly,  // no reply is awaited
    S16,      // bytes 0-1, signed
    NonZero,  // 1 when bytes 0-1 are not zero
    S32,      // bytes 0-3, signed
    U16,      // bytes 0-1, unsigned
};

// One row per request code: how RunCo decodes the reply, and which value it returns when the
// request fails.
struct CoKind {
    std::uint16_t code;
    CoReply reply;
    // Returned when the exchange fails, the reply has the wrong size or an exception is caught. It
    // is 0 for the unlink and meter rows, so a failed unlink reads as false and a failed meter
    // open as 0.
    int failure;
};

// RunCo rejects codes absent from this table before anything is sent. Each Sql code must also
// appear in kSqlKinds, because SqlSet looks it up there first and RunCo looks it up again here.
constexpr CoKind kCoKinds[] = {
    {FKT_CoSetDeviceParameterValueLong, CoReply::S16, kCoFailed},
    {FKT_CoLinkObjectToSubGroup, CoReply::S16, kCoFailed},
    {FKT_CoUnlinkObjectFromSubGroup, CoReply::NonZero, 0},
    {FKT_CoCreateGroupAddress, CoReply::S32, kCoFailed},
    {FKT_CoSetDeviceParameterValueString, CoReply::S16, kCoFailed},
    {FKT_CoMeterDlgOpen, CoReply::U16, 0},
    {FKT_CoMeterDlgClose, CoReply::AckOnly, 0},
    {FKT_CoMeterSetPosition, CoReply::AckOnly, 0},
    {FKT_CoMeterSetCaption, CoReply::AckOnly, 0},
    {FKT_CoMeterSetText, CoReply::AckOnly, 0},
    {FKT_CoMeterSetText1, CoReply::AckOnly, 0},
    {FKT_CoMeterSetText2, CoReply::AckOnly, 0},
    {FKT_SqlSetCommObjectFunction, CoReply::S16, kCoFailed},
    {FKT_SqlSetCommObjectName, CoReply::S16, kCoFailed},
    {FKT_SqlSetCommObjectNumber, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectCommFlag, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectNumber, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectReadFlag, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectTransFlag, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectType, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectUpdateFlag, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectVisible, CoReply::S16, kCoFailed},
    {FKT_SqlSetDeviceObjectWriteFlag, CoReply::S16, kCoFailed},
    {FKT_SqlSetMainGroupName, CoReply::S16, kCoFailed},
    {FKT_SqlSetMiddleGroupName, CoReply::S16, kCoFailed},
    {FKT_SqlSetSubGroupName, CoReply::S16, kCoFailed},
    {FKT_SqlSetSubGroupToObjectSendFlag, CoReply::S16, kCoFailed},
};

// Linear search that returns the first row with the code, or nullptr when no row has it.
const CoKind* FindKind(std::uint16_t code) {
    for (const auto& k : kCoKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

// Keeps only the low 16 bits, without sign extension: -1 becomes 65535 and 70000 becomes 4464.
std::uint32_t U16Of(std::int32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
std::uint32_t FlagOf(bool v) { return v ? 1u : 0u; }
// Only the low 16 bits of the pointer value go out as the id, so a handle of 0x12345 is sent as
// 0x2345.
std::uint32_t HandleOf(void* h) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(h) & 0xFFFF); }

// Where a field update puts its value.
enum class SqlValue { Text, Number, Flag };

// Maps each field-update code to where its value goes: Text uses the text area, while Number and
// Flag write params[0].
struct SqlKind {
    std::uint16_t code;
    SqlValue value;
};

// Unlike FindKind, SqlSet scans this whole table and keeps the last match, so a duplicated code
// would take its later row.
constexpr SqlKind kSqlKinds[] = {
    {FKT_SqlSetCommObjectFunction, SqlValue::Text},   {FKT_SqlSetCommObjectName, SqlValue::Text},
    {FKT_SqlSetCommObjectNumber, SqlValue::Number},   {FKT_SqlSetDeviceObjectCommFlag, SqlValue::Flag},
    {FKT_SqlSetDeviceObjectNumber, SqlValue::Number}, {FKT_SqlSetDeviceObjectReadFlag, SqlValue::Flag},
    {FKT_SqlSetDeviceObjectTransFlag, SqlValue::Flag}, {FKT_SqlSetDeviceObjectType, SqlValue::Number},
    {FKT_SqlSetDeviceObjectUpdateFlag, SqlValue::Flag}, {FKT_SqlSetDeviceObjectVisible, SqlValue::Flag},
    {FKT_SqlSetDeviceObjectWriteFlag, SqlValue::Flag}, {FKT_SqlSetMainGroupName, SqlValue::Text},
    {FKT_SqlSetMiddleGroupName, SqlValue::Text},      {FKT_SqlSetSubGroupName, SqlValue::Text},
    {FKT_SqlSetSubGroupToObjectSendFlag, SqlValue::Flag},
};

} // namespace

// Builds a zero-filled block. Example: text "abc" with textArea set gives n = 3 and a 57-byte
// buffer (48 + 3 + 6), with length 4 at byte 24 (terminator included) and "abc" at bytes 48-50,
// followed by six zero bytes. Without textArea the block is 48 bytes and the text is ignored. With
// textArea but a null text it is 54 bytes and the length stays 0.
std::vector<std::uint8_t> EncodeCoRequest(const TEts2CdiCoRequest& r) {
    const std::size_t n = r.text ? std::strlen(r.text) : 0;
    std::vector<std::uint8_t> b(kCoHead + (r.textArea ? n + kCoTexts : 0), 0);
    Put32(b, 0, r.id);
    // Slot i goes at byte 4 + 4*i, so with five slots the last one ends at byte 23, just before
    // the first text length.
    for (std::size_t i = 0; i < r.params.size(); ++i)
        Put32(b, 4 + 4 * i, r.params[i]);
    if (r.textArea && r.text) {
        // Only the first of the six length slots is written; the other five stay zero.
        Put32(b, 24, static_cast<std::uint32_t>(n + 1));
        std::memcpy(b.data() + kCoHead, r.text, n);
    }
    return b;
}

// Looks up the reply kind, runs the exchange and decodes the 4-byte reply. On every failure path
// it returns the row's failure value and, if failure is non-null, a describing text; success
// leaves failure untouched. An unknown code returns kCoFailed and is never sent.
int TEts2Cdi::RunCo(std::uint16_t code, const CoRequest& request, std::string* failure) {
    const CoKind* kind = FindKind(code);
    if (!kind) {
        if (failure)
            *failure = "FKT_?";
        return kCoFailed;
    }
    try {
        const bool ackOnly = kind->reply == CoReply::AckOnly;
        // A timeout of 0 means no reply is awaited; every other code gets its wait from
        // ReplyTimeout.
        Exchange ex = Run(code, EncodeCoRequest(request), ackOnly ? 0 : ReplyTimeout(code));
        if (!ex.ok) {
            if (failure)
                *failure = ex.failure;
            return kind->failure;
        }
        if (ackOnly)
            return 0;
        const std::vector<std::uint8_t>& r = ex.reply->Bytes();
        // A reply shorter or longer than 4 bytes is rejected as a whole rather than partly read.
        if (r.size() != kCoReturn) {
            if (failure)
                *failure = "CdsRx->GetcbData() != sizeof(BLOCK_CO_RETURN)";
            return kind->failure;
        }
        // Example with reply bytes 0-1 decoding to 0xFFFF: S16 gives -1, U16 gives 65535 and
        // NonZero gives 1.
        switch (kind->reply) {
        case CoReply::S16: return GetS16(r.data());
        case CoReply::NonZero: return Get16(r.data()) != 0 ? 1 : 0;
        case CoReply::S32: return static_cast<std::int32_t>(Get32(r.data()));
        case CoReply::U16: return Get16(r.data());
        // Unreachable, because ack-only codes returned 0 above; it falls through to the failure
        // value.
        case CoReply::AckOnly: break;
        }
        return kind->failure;
    } catch (...) {
        if (failure)
            *failure = "unknown";
        return kind->failure;
    }
}

// ---- project changes ----

int TEts2Cdi::CoSetDeviceParameterValueLong(std::int32_t l1, std::int32_t l2, bool b3, bool b4) {
    // The signed id and value are sent bit for bit as unsigned 32-bit words, the flags as 1 or 0,
    // and the last two slots as 0.
    CoRequest r;
    r.id = static_cast<std::uint32_t>(l1);
    r.params = {static_cast<std::uint32_t>(l2), FlagOf(b3), FlagOf(b4), 0, 0};
    return RunCo(FKT_CoSetDeviceParameterValueLong, r);
}

int TEts2Cdi::CoLinkObjectToSubGroup(std::int32_t l1, std::int32_t l2, std::int16_t s3, bool b4, bool b5, bool b6) {
    CoRequest r;
    r.id = static_cast<std::uint32_t>(l1);
    // s3 goes as its low 16 bits, so -2 arrives as 65534 rather than sign-extended.
    r.params = {static_cast<std::uint32_t>(l2), U16Of(s3), FlagOf(b4), FlagOf(b5), FlagOf(b6)};
    return RunCo(FKT_CoLinkObjectToSubGroup, r);
}

bool TEts2Cdi::CoUnlinkObjectFromSubGroup(std::int32_t l1, std::int32_t l2, bool b3) {
    CoRequest r;
    r.id = static_cast<std::uint32_t>(l1);
    r.params = {static_cast<std::uint32_t>(l2), FlagOf(b3), 0, 0, 0};
    // The unlink row fails with 0, so any failure yields false. Success yields true only when
    // reply bytes 0-1 are non-zero.
    return RunCo(FKT_CoUnlinkObjectFromSubGroup, r) != 0;
}

int TEts2Cdi::CoCreateGroupAddress(std::int32_t l1, std::int16_t s2, std::int16_t s3, std::int16_t s4,
                                   std::string s5, bool b6, bool b7) {
    CoRequest r;
    r.id = static_cast<std::uint32_t>(l1);
    r.params = {U16Of(s2), U16Of(s3), U16Of(s4), FlagOf(b6), FlagOf(b7)};
    r.textArea = true;
    // r.text points into the by-value s5, which lives until this method returns, so it stays valid
    // while RunCo encodes it. The reply is read as a signed 32-bit value.
    r.text = s5.c_str();
    return RunCo(FKT_CoCreateGroupAddress, r);
}

int TEts2Cdi::CoSetDeviceParameterValueString(std::int32_t l1, std::string s2, bool b3, bool b4) {
    CoRequest r;
    r.id = static_cast<std::uint32_t>(l1);
    // This request has no value slot: only the two flags go into the parameters, and the string
    // travels in the text area.
    r.params = {FlagOf(b3), FlagOf(b4), 0, 0, 0};
    r.textArea = true;
    r.text = s2.c_str();
    return RunCo(FKT_CoSetDeviceParameterValueString, r);
}

// ---- progress meter ----

unsigned TEts2Cdi::CoMeterDlgOpen(void* hHandle, std::uint32_t nNumber) {
    CoRequest r;
    r.id = HandleOf(hHandle);
    // The count is cut to 16 bits, so 70000 goes as 4464. The reply is read as unsigned 16 bits,
    // and a failure returns 0.
    r.params[0] = U16Of(static_cast<std::int32_t>(nNumber));
    return static_cast<unsigned>(RunCo(FKT_CoMeterDlgOpen, r));
}

void TEts2Cdi::CoMeterDlgClose(void* hHandle) {
    CoRequest r;
    r.id = HandleOf(hHandle);
    // Ack-only, so RunCo returns 0 on success and 0 on failure alike; the result is dropped and
    // failures go unreported.
    RunCo(FKT_CoMeterDlgClose, r);
}

void TEts2Cdi::CoMeterSetPosition(void* hHandle, std::uint16_t wPosition) {
    CoRequest r;
    r.id = HandleOf(hHandle);
    r.params[0] = wPosition;
    RunCo(FKT_CoMeterSetPosition, r);
}

namespace {
// A null pText still gets a text area, giving a 54-byte block whose length slot stays 0.
TEts2CdiCoRequest MeterText(void* hHandle, const char* pText) {
    TEts2CdiCoRequest r;
    r.id = HandleOf(hHandle);
    r.textArea = true;
    r.text = pText;
    return r;
}
} // namespace

// Like the other meter setters except CoMeterSetText2, this collects no failure text, so errors
// pass silently.
void TEts2Cdi::CoMeterSetCaption(void* hHandle, const char* pText) {
    RunCo(FKT_CoMeterSetCaption, MeterText(hHandle, pText));
}
void TEts2Cdi::CoMeterSetText(void* hHandle, const char* pText) { RunCo(FKT_CoMeterSetText, MeterText(hHandle, pText)); }
void TEts2Cdi::CoMeterSetText1(void* hHandle, const char* pText) {
    RunCo(FKT_CoMeterSetText1, MeterText(hHandle, pText));
}

// The one meter request that reports its failures to the user.
void TEts2Cdi::CoMeterSetText2(void* hHandle, const char* pText) {
    // The check runs before anything is built. A client that is not ready sends nothing and shows
    // the same box as a "not in order" failure.
    if (!Betriebsbereit()) {
        ErrorBox("TEts2Cdi::CoMeterSetText2: !Betriebsbereit()", "Ets2CdiCo", __LINE__);
        return;
    }
    // Starts empty and stays empty on success, because RunCo writes it only on its failure paths.
    std::string failure;
    RunCo(FKT_CoMeterSetText2, MeterText(hHandle, pText), &failure);
    // rfind(prefix, 0) == 0 is a prefix test, so any text starting with "TakeTurn(" matches,
    // whatever follows it.
    if (failure.empty() || failure == kClientGone || failure.rfind("TakeTurn(", 0) == 0)
        return;  // done, the client was deleted by a handler during the wait, or the user was told
    // Any text not matched here, including "unknown" from a caught exception, ends in the generic
    // unknown-error box.
    if (failure == "not in order")
        ErrorBox("TEts2Cdi::CoMeterSetText2: !Betriebsbereit()", "Ets2CdiCo", __LINE__);
    else if (failure.rfind("WaitSvAck(", 0) == 0)
        ErrorBox("TEts2Cdi::CoMeterSetText2: !WaitSvAck(nEtsFunktion)", "Ets2CdiCo", __LINE__);
    else
        ErrorBox("TEts2Cdi::CoMeterSetText2: unknown Error!", "Ets2CdiCo", __LINE__);
}

// ---- field updates ----

int TEts2Cdi::SqlSet(std::uint16_t code, std::int32_t lId, std::int32_t value, const char* text) {
    // An unknown code returns kCoFailed without sending. Text kinds ignore value, and Number and
    // Flag kinds ignore text. For example, Number 70000 goes as 4464 and Flag -5 goes as 1.
    const SqlKind* kind = nullptr;
    for (const auto& k : kSqlKinds)
        if (k.code == code)
            kind = &k;
    if (!kind)
        return kCoFailed;
    CoRequest r;
    r.id = static_cast<std::uint32_t>(lId);
    switch (kind->value) {
    case SqlValue::Text:
        r.textArea = true;
        r.text = text;
        break;
    case SqlValue::Number: r.params[0] = U16Of(value); break;
    case SqlValue::Flag: r.params[0] = FlagOf(value != 0); break;
    }
    // RunCo looks the code up again in kCoKinds, where every Sql row reads a signed 16-bit reply
    // and fails with kCoFailed.
    return RunCo(code, r);
}

// Text wrappers pass value 0, and number and flag wrappers pass a null text; the flag wrappers
// reduce the bool to 1 or 0 before SqlSet does the same.
int TEts2Cdi::SqlSetCommObjectFunction(std::int32_t id, const char* t) { return SqlSet(FKT_SqlSetCommObjectFunction, id, 0, t); }
int TEts2Cdi::SqlSetCommObjectName(std::int32_t id, const char* t) { return SqlSet(FKT_SqlSetCommObjectName, id, 0, t); }
int TEts2Cdi::SqlSetCommObjectNumber(std::int32_t id, std::int32_t n) { return SqlSet(FKT_SqlSetCommObjectNumber, id, n, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectCommFlag(std::int32_t id, bool f) { return SqlSet(FKT_SqlSetDeviceObjectCommFlag, id, f ? 1 : 0, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectNumber(std::int32_t id, std::int32_t n) { return SqlSet(FKT_SqlSetDeviceObjectNumber, id, n, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectReadFlag(std::int32_t id, bool f) { return SqlSet(FKT_SqlSetDeviceObjectReadFlag, id, f ? 1 : 0, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectTransFlag(std::int32_t id, bool f) { return SqlSet(FKT_SqlSetDeviceObjectTransFlag, id, f ? 1 : 0, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectType(std::int32_t id, std::int32_t n) { return SqlSet(FKT_SqlSetDeviceObjectType, id, n, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectUpdateFlag(std::int32_t id, bool f) { return SqlSet(FKT_SqlSetDeviceObjectUpdateFlag, id, f ? 1 : 0, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectVisible(std::int32_t id, bool f) { return SqlSet(FKT_SqlSetDeviceObjectVisible, id, f ? 1 : 0, nullptr); }
int TEts2Cdi::SqlSetDeviceObjectWriteFlag(std::int32_t id, bool f) { return SqlSet(FKT_SqlSetDeviceObjectWriteFlag, id, f ? 1 : 0, nullptr); }
int TEts2Cdi::SqlSetMainGroupName(std::int32_t id, const char* t) { return SqlSet(FKT_SqlSetMainGroupName, id, 0, t); }
int TEts2Cdi::SqlSetMiddleGroupName(std::int32_t id, const char* t) { return SqlSet(FKT_SqlSetMiddleGroupName, id, 0, t); }
int TEts2Cdi::SqlSetSubGroupName(std::int32_t id, const char* t) { return SqlSet(FKT_SqlSetSubGroupName, id, 0, t); }
int TEts2Cdi::SqlSetSubGroupToObjectSendFlag(std::int32_t id, bool f) { return SqlSet(FKT_SqlSetSubGroupToObjectSendFlag, id, f ? 1 : 0, nullptr); }

} // namespace esmund
