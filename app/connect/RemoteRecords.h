#pragma once
// Codec of the display records that the device sends during remote operation. The device
// sends Cendra's records in its own layout (packed, little-endian, 32-bit pointer fields);
// each decoder reads the fields one by one at their wire offsets into Cendra's native
// structure and leaves every pointer null. What a pointer field held on the wire (a flash
// address or a memory-block identifier) comes back beside the record as a reference, for the
// resolution to turn into a pointer. Nothing is ever cast onto the received bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Cendra.h"

namespace anvira::connect {

using TWireBytes = std::span<const uint8_t>;

// Wire sizes of the embedded display records.
namespace wire {
inline constexpr std::size_t kPacketHeader = 4;
inline constexpr std::size_t kDisplay = 276;
inline constexpr std::size_t kStatusBar = 962;
inline constexpr std::size_t kStatusElement = 96;
inline constexpr std::size_t kPage = 2166;  // the 2164-byte page and its font-set word
inline constexpr std::size_t kElement = 134;
inline constexpr std::size_t kTaste = 16;
inline constexpr std::size_t kImageHeader = 12;
inline constexpr std::size_t kDisplayColor = 120;
inline constexpr std::size_t kDiagram = 56;
inline constexpr std::size_t kCurve = 18;
inline constexpr std::size_t kValuesHeader = 4;
inline constexpr std::size_t kLoggerRecord = 38;
inline constexpr std::size_t kLoggerEntry = 12;
inline constexpr std::size_t kKeyLabels = 12;
inline constexpr std::size_t kBlockData = 2500;  // data bytes of a memory block or text-view record
} // namespace wire

// Codes and full sizes (with the packet header) of the records of the remote tunnel that the
// remote display handles.
enum : uint16_t {
    kDispHeartbeat = 0x5000,
    kDispInitDisplay = 0x5020,
    kDispSetPageData = 0x5021,
    kDispSetStatusBarElementFuncText = 0x5022,
    kDispSetStatusBarElementFuncSymbol = 0x5023,
    kDispSetStatusBarData = 0x5024,
    kDispSetAnzeigeelementFuncText = 0x5025,
    kDispSetAnzeigeelementFuncSymbol = 0x5026,
    kDispSetAnzeigeelementFuncPositionValue = 0x5027,
    kDispInitWindows = 0x5028,
    kDispInitDisplayColors = 0x5029,
    kDispButtonPressed = 0x502A,
    kDispButtonReleased = 0x502B,
    kDispTouch = 0x502C,
    kDispEndEditMode = 0x502D,
    kDispStartEditTextMode = 0x502E,
    kDispStartEditValueMode = 0x502F,
    kDispStartEditDateMode = 0x5030,
    kDispStartEditTimeMode = 0x5031,
    kDispStartEditPWMode = 0x5032,
    kDispEndEditPWMode = 0x5033,
    kDispSetScrollbarBehaviour = 0x5034,
    kDispSetDisplayDefaultColor = 0x5035,
    kDispLoadStartUpPage = 0x5036,
    kDispSetAnzElementData = 0x5037,
    kDispRemoteTextViewModeStartRss = 0x5038,
    kDispRemoteTextViewModeStartEMail = 0x5039,
    kDispRemoteTextViewModeEnd = 0x503A,
    kDispStartEditIPMode = 0x503B,
    kDispEndEditIPMode = 0x503C,
    kDispStartEditIPPortMode = 0x503D,
    kDispEndEditIPPortMode = 0x503E,
    kDispDone = 0x5090,
    kDispRemoteSetAnzElementText = 0x50A0,
    kDispRemoteSetAnzElementFuncText = 0x50A1,
    kDispRemoteSetMemoryBlock = 0x50A2,
};

struct TRecordKind {
    uint16_t code;
    std::size_t size;  // full size with the packet header
    const char* name;
};
// The record kind of a code; null for a code the remote display does not handle.
const TRecordKind* FindRecordKind(uint16_t code);
// Every kind, in code order of the table.
std::span<const TRecordKind> RecordKinds();

// Little-endian field readers; a field that reaches past the bytes reads as 0.
uint8_t WireU8(TWireBytes b, std::size_t off);
uint16_t WireU16(TWireBytes b, std::size_t off);
int16_t WireS16(TWireBytes b, std::size_t off);
uint32_t WireU32(TWireBytes b, std::size_t off);
float WireF32(TWireBytes b, std::size_t off);

// References of a display element: flash addresses, and the diagram's block identifier.
struct TElementRefs {
    uint32_t Label = 0;
    uint32_t Symbol = 0;
    uint32_t Line1[CENDRA_SOFT_KEYS] = {};
    uint32_t Line2[CENDRA_SOFT_KEYS] = {};
    uint32_t Diagram = 0;
    uint32_t BackgroundImage = 0;
};
struct TPageRefs {
    uint32_t BackgroundImage = 0;
    uint32_t Heading = 0;
    TElementRefs Elements[CENDRA_PAGE_ELEMENTS];
};
struct TStatusBarRefs {
    uint32_t Image[CENDRA_STATUS_ELEMENTS] = {};
};
struct TDiagramRefs {
    uint32_t Title = 0, YText = 0, XText = 0, YLabelFormat = 0;  // flash texts
    uint32_t Curve1 = 0, Curve2 = 0;                             // block identifiers
};
struct TCurveRefs {
    uint32_t Name = 0;    // flash text
    uint32_t Values = 0;  // block identifier
};

// Each decoder takes the record's bytes from its first field; all pointers come back null.
SDyraDisplay DecodeDisplay(TWireBytes b);
SDyraStatusBar DecodeStatusBar(TWireBytes b, TStatusBarRefs& refs);
SDyraAnzeigeelement DecodeElement(TWireBytes b, TElementRefs& refs);
SDyraPage DecodePage(TWireBytes b, TPageRefs& refs);
SDyraDisplayColor DecodeDisplayColor(TWireBytes b);
// Blocks may be short: false when the block holds fewer bytes than the record.
bool DecodeDiagram(TWireBytes b, SDyraDiagram& diagram, TDiagramRefs& refs);
bool DecodeCurve(TWireBytes b, SDyraDataloggerCurve& curve, TCurveRefs& refs);
// The count of a values block, cut to the records the block holds.
uint16_t ValuesRecordCount(TWireBytes b);
SDyraDataloggerRecord DecodeLoggerRecord(TWireBytes b);

} // namespace anvira::connect
