// Project database reads: one 48-byte request block of an int and up to five longs, one reply of
// the tool's 16-bit result and the record, whose first field must hold the record's size.
#include <cstring>

#include "etsclient/Ets2Cdi.h"
#include "etsclient/WireCodec.h"

namespace esmund {

namespace {

using wire::GetS16;
using wire::Put16;
using wire::Put32;

// One record kind: its code, the number of longs its request carries and the record's size.
struct DalKind {
    // The function code that FindKind matches against the caller's code.
    std::uint16_t code;
    // The exact number of longs DalRead accepts for this code. No entry has more than five, so the
    // longs never pass byte 24 of the request.
    int longs;
    // The record size the caller must pass, and the size the record's first field must state in
    // the reply.
    std::size_t size;
};

// Each wrapper below passes the code, the count of longs and the record size of its own entry. A
// code that has no entry here makes DalRead fail.
constexpr DalKind kDalKinds[] = {
    {FKT_DalGetDeviceData, 5, sizeof(DAL_DEVICE)},
    {FKT_DalGetDeviceObjectData, 2, sizeof(DAL_DEVICE_OBJECT)},
    {FKT_DalGetDeviceParamData, 2, sizeof(DAL_DEVICE_PARAM)},
    {FKT_DalGetDeviceProgData, 1, sizeof(DAL_DEVICE_PROG)},
    {FKT_DalGetCommunicationObjectData, 3, sizeof(DAL_COMM_OBJECT)},
    {FKT_DalGetParameterData, 3, sizeof(DAL_PARAMETER)},
    {FKT_DalGetSubGroupToObjectData, 3, sizeof(DAL_SUB_TO_OBJECT)},
    {FKT_DalGetLineData, 2, sizeof(DAL_LINE)},
    {FKT_DalGetAreaData, 2, sizeof(DAL_AREA)},
    {FKT_DalGetMainGroupData, 2, sizeof(DAL_MAINGROUP)},
    {FKT_DalGetMiddleGroupData, 2, sizeof(DAL_MIDDLEGROUP)},
    {FKT_DalGetSubGroupData, 2, sizeof(DAL_SUBGROUP)},
    {FKT_DalGetProjectData, 1, sizeof(DAL_PROJECT)},
    {FKT_DalGetProgramDescriptionData, 2, sizeof(DAL_PROGRAM_DESCRIPTION)},
};

// A linear search that returns the first match, or nullptr for a code that has no entry.
const DalKind* FindKind(std::uint16_t code) {
    for (const auto& k : kDalKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

// Bytes 0 to 3 hold the int and bytes 4 to 23 hold at most five longs. The rest of the block is
// padding.
constexpr std::size_t kDalRequestSize = 48;

// The request block: the int's low 16 bits, then the longs from byte 4 on, the rest zero.
std::vector<std::uint8_t> DalRequest(int nValue, std::initializer_list<std::int32_t> longs) {
    // The block is zero-filled, so unused long slots and bytes 2 and 3 are sent as zero.
    std::vector<std::uint8_t> b(kDalRequestSize, 0);
    // Only the low 16 bits are sent. For example, nValue 0x12345 goes out as 0x2345.
    Put16(b, 0, static_cast<std::uint16_t>(nValue & 0xFFFF));
    std::size_t at = 4;
    // The longs are packed one after another. For example, two longs fill bytes 4 to 11 and leave
    // bytes 12 to 47 zero.
    for (std::int32_t l : longs) {
        Put32(b, at, static_cast<std::uint32_t>(l));
        at += 4;
    }
    return b;
}

} // namespace

int TEts2Cdi::DalRead(std::uint16_t code, int nValue, std::initializer_list<std::int32_t> longs, void* record,
                      std::size_t size) {
    const DalKind* kind = FindKind(code);
    // A call fails before anything is sent when its code is not in the table, its record size or
    // count of longs differs from the table entry, or the record pointer is null.
    if (!kind || kind->size != size || static_cast<int>(longs.size()) != kind->longs || !record)
        return kEibFailed;
    // Any exception thrown while building or running the request becomes kEibFailed.
    try {
        // Database reads fall under the 10000 ms reply wait. Run adds the acknowledge wait on top
        // of that.
        Exchange ex = Run(code, DalRequest(nValue, longs), ReplyTimeout(code));
        if (!ex.ok)
            return kEibFailed;
        const std::vector<std::uint8_t>& r = ex.reply->Bytes();
        // The reply must hold the 2-byte result followed by exactly one record. For example, a
        // 100-byte record needs a 102-byte reply.
        if (r.size() != 2 + size)
            return kEibFailed;  // "CdsRx->GetcbData() != sizeof(BLOCK_DAL_...)"
        // The record's first field sits in reply bytes 2 and 3. It is read as a signed 16-bit
        // value and must equal the record size.
        if (GetS16(r.data() + 2) != static_cast<std::int16_t>(size))
            return kEibFailed;  // "snMaxBytes != sizeof(DAL_...)"
        // The record is written only after both checks pass, and it includes the size field. On
        // any failure the caller's record is left untouched.
        std::memcpy(record, r.data() + 2, size);
        // The tool's own result, read from reply bytes 0 and 1. It is returned as is, even when
        // negative.
        return GetS16(r.data());
    } catch (...) {
        return kEibFailed;
    }
}

// Each wrapper passes sizeof of its own record type, which keeps the record size consistent with
// the table entry.
int TEts2Cdi::DalGetDeviceData(int n, std::int32_t l1, std::int32_t l2, std::int32_t l3, std::int32_t l4,
                               std::int32_t l5, DAL_DEVICE* p) {
    return DalRead(FKT_DalGetDeviceData, n, {l1, l2, l3, l4, l5}, p, sizeof *p);
}
int TEts2Cdi::DalGetDeviceObjectData(int n, std::int32_t l1, std::int32_t l2, DAL_DEVICE_OBJECT* p) {
    return DalRead(FKT_DalGetDeviceObjectData, n, {l1, l2}, p, sizeof *p);
}
int TEts2Cdi::DalGetDeviceParamData(int n, std::int32_t l1, std::int32_t l2, DAL_DEVICE_PARAM* p) {
    return DalRead(FKT_DalGetDeviceParamData, n, {l1, l2}, p, sizeof *p);
}
int TEts2Cdi::DalGetDeviceProgData(int n, std::int32_t l1, DAL_DEVICE_PROG* p) {
    return DalRead(FKT_DalGetDeviceProgData, n, {l1}, p, sizeof *p);
}
int TEts2Cdi::DalGetCommunicationObjectData(int n, std::int32_t l1, std::int32_t l2, std::int32_t l3,
                                            DAL_COMM_OBJECT* p) {
    return DalRead(FKT_DalGetCommunicationObjectData, n, {l1, l2, l3}, p, sizeof *p);
}
int TEts2Cdi::DalGetParameterData(int n, std::int32_t l1, std::int32_t l2, std::int32_t l3, DAL_PARAMETER* p) {
    return DalRead(FKT_DalGetParameterData, n, {l1, l2, l3}, p, sizeof *p);
}
int TEts2Cdi::DalGetSubgroupToObjectData(int n, std::int32_t l1, std::int32_t l2, std::int32_t l3,
                                         DAL_SUB_TO_OBJECT* p) {
    return DalRead(FKT_DalGetSubGroupToObjectData, n, {l1, l2, l3}, p, sizeof *p);
}
int TEts2Cdi::DalGetLineData(int n, std::int32_t l1, std::int32_t l2, DAL_LINE* p) {
    return DalRead(FKT_DalGetLineData, n, {l1, l2}, p, sizeof *p);
}
int TEts2Cdi::DalGetAreaData(int n, std::int32_t l1, std::int32_t l2, DAL_AREA* p) {
    return DalRead(FKT_DalGetAreaData, n, {l1, l2}, p, sizeof *p);
}
int TEts2Cdi::DalGetMaingroupData(int n, std::int32_t l1, std::int32_t l2, DAL_MAINGROUP* p) {
    return DalRead(FKT_DalGetMainGroupData, n, {l1, l2}, p, sizeof *p);
}
int TEts2Cdi::DalGetMiddlegroupData(int n, std::int32_t l1, std::int32_t l2, DAL_MIDDLEGROUP* p) {
    return DalRead(FKT_DalGetMiddleGroupData, n, {l1, l2}, p, sizeof *p);
}
int TEts2Cdi::DalGetSubgroupData(int n, std::int32_t l1, std::int32_t l2, DAL_SUBGROUP* p) {
    return DalRead(FKT_DalGetSubGroupData, n, {l1, l2}, p, sizeof *p);
}
int TEts2Cdi::DalGetProjectData(int n, std::int32_t l1, DAL_PROJECT* p) {
    return DalRead(FKT_DalGetProjectData, n, {l1}, p, sizeof *p);
}
int TEts2Cdi::DalGetProgramDescriptionData(int n, std::int32_t l1, std::int32_t l2, DAL_PROGRAM_DESCRIPTION* p) {
    return DalRead(FKT_DalGetProgramDescriptionData, n, {l1, l2}, p, sizeof *p);
}

} // namespace esmund
