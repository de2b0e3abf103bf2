/*
 * Looks up and decodes the display records the device sends, field by field, from little-endian
 * bytes. The kind table gives each handled code its full size and a name, and FindRecordKind scans
 * it. The Wire readers return zero for any byte past the end, so a short record decodes with its
 * missing fields at zero and never reads outside the span. Sub and CopyBytes cut nested parts to
 * the bytes present, so the page decoder can hand each element its own window and DecodeElement
 * can read from offset 0. Pointer fields come back as references beside the record; only the
 * diagram and curve decoders refuse short input.
 */
#include "app/connect/RemoteRecords.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace anvira::connect {

namespace {

// Sizes count the 4-byte packet header. For example, status-bar data is 966 bytes: the 4-byte
// header plus the 962-byte wire status bar.
constexpr TRecordKind kKinds[] = {
    {kDispHeartbeat, 6, "DISP_HEARTBEAT"},
    {kDispInitDisplay, 1290, "DISP_INIT_DISPLAY"},
    {kDispSetPageData, 2172, "DISP_SET_PAGE_DATA"},
    {kDispSetStatusBarElementFuncText, 46, "DISP_SET_STATUSBARELEMENT_FUNC_TEXT"},
    {kDispSetStatusBarElementFuncSymbol, 10, "DISP_SET_STATUSBARELEMENT_FUNC_SYMBOL"},
    {kDispSetStatusBarData, 966, "DISP_SET_STATUSBAR_DATA"},
    {kDispSetAnzeigeelementFuncText, 46, "DISP_SET_ANZEIGEELEMENT_FUNC_TEXT"},
    {kDispSetAnzeigeelementFuncSymbol, 10, "DISP_SET_ANZEIGEELEMENT_FUNC_SYMBOL"},
    {kDispSetAnzeigeelementFuncPositionValue, 8, "DISP_SET_ANZEIGEELEMENT_FUNC_POSITION_VALUE"},
    {kDispInitWindows, 4, "DISP_INIT_WINDOWS"},
    {kDispInitDisplayColors, 126, "DISP_INIT_DISPLAY_COLORS"},
    {kDispButtonPressed, 6, "DISP_BUTTON_PRESSED"},
    {kDispButtonReleased, 6, "DISP_BUTTON_RELEASED"},
    {kDispTouch, 10, "DISP_TOUCH"},
    {kDispEndEditMode, 4, "DISP_END_EDITMODE"},
    {kDispStartEditTextMode, 39, "DISP_START_EDIT_TEXTMODE"},
    {kDispStartEditValueMode, 68, "DISP_START_EDIT_VALUEMODE"},
    {kDispStartEditDateMode, 10, "DISP_START_EDIT_DATEMODE"},
    {kDispStartEditTimeMode, 10, "DISP_START_EDIT_TIMEMODE"},
    {kDispStartEditPWMode, 10, "DISP_START_EDIT_PWMODE"},
    {kDispEndEditPWMode, 4, "DISP_END_EDIT_PWMODE"},
    {kDispSetScrollbarBehaviour, 6, "DISP_SET_SCROLLBAR_BEHAVIOUR"},
    {kDispSetDisplayDefaultColor, 6, "DISP_SET_DISPLAY_DEFAULTCOLOR"},
    {kDispLoadStartUpPage, 2170, "DISP_LOAD_STARTUPPAGE"},
    {kDispSetAnzElementData, 142, "DISP_SET_ANZ_ELEMENT_DATA"},
    {kDispRemoteTextViewModeStartRss, 2510, "DISP_REMOTE_TEXTVIEWMODE_START_RSS"},
    {kDispRemoteTextViewModeStartEMail, 2510, "DISP_REMOTE_TEXTVIEWMODE_START_EMAIL"},
    {kDispRemoteTextViewModeEnd, 4, "DISP_REMOTE_TEXTVIEWMODE_END"},
    {kDispStartEditIPMode, 10, "DISP_START_EDIT_IPMODE"},
    {kDispEndEditIPMode, 4, "DISP_END_EDIT_IPMODE"},
    {kDispStartEditIPPortMode, 6, "DISP_START_EDIT_IPPORTMODE"},
    {kDispEndEditIPPortMode, 4, "DISP_END_EDIT_IPPORTMODE"},
    {kDispDone, 4, "DISP_DONE"},
    {kDispRemoteSetAnzElementText, 66, "DISP_REMOTE_SET_ANZ_ELEMENT_TEXT"},
    {kDispRemoteSetAnzElementFuncText, 46, "DISP_REMOTE_SET_ANZ_ELEMENT_FUNC_TEXT"},
    {kDispRemoteSetMemoryBlock, 2510, "DISP_REMOTE_SET_MEMORYBLOCK"},
};

} // namespace

// Linear scan that returns the first matching entry. The pointer refers into the static table, so
// it stays valid for the whole run.
const TRecordKind* FindRecordKind(uint16_t code) {
    for (const TRecordKind& k : kKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

// A view over the same static table, in the table's own order.
std::span<const TRecordKind> RecordKinds() { return kKinds; }

// An offset at or past the end gives 0 instead of a read outside the span; every wider reader
// builds on this.
uint8_t WireU8(TWireBytes b, std::size_t off) { return off < b.size() ? b[off] : 0; }
// Low byte first: bytes 0x34 0x12 give 0x1234. If only the low byte is present, the high byte
// reads as 0.
uint16_t WireU16(TWireBytes b, std::size_t off) { return uint16_t(WireU8(b, off) | WireU8(b, off + 1) << 8); }
int16_t WireS16(TWireBytes b, std::size_t off) { return int16_t(WireU16(b, off)); }
// Two 16-bit halves, low half first, so a field cut after two bytes keeps its low half.
uint32_t WireU32(TWireBytes b, std::size_t off) { return uint32_t(WireU16(b, off)) | uint32_t(WireU16(b, off + 2)) << 16; }
// The 32-bit pattern is reinterpreted as a float with bit_cast, so the byte order comes from
// WireU32 and alignment does not matter.
float WireF32(TWireBytes b, std::size_t off) { return std::bit_cast<float>(WireU32(b, off)); }

namespace {

// Returns an empty span when the offset is past the end; otherwise the window is cut to what
// remains. For example, off 90 and size 16 on 100 bytes gives 10 bytes.
TWireBytes Sub(TWireBytes b, std::size_t off, std::size_t size) {
    if (off >= b.size())
        return {};
    return b.subspan(off, std::min(size, b.size() - off));
}

// The destination is zero-filled first, so bytes the wire does not hold stay zero, and at most
// size bytes are copied.
void CopyBytes(TWireBytes b, std::size_t off, void* dest, std::size_t size) {
    std::memset(dest, 0, size);
    const TWireBytes s = Sub(b, off, size);
    if (!s.empty())
        std::memcpy(dest, s.data(), s.size());
}

} // namespace

// The keyboard map is copied raw from offset 14 at its native size; the words after it are read at
// fixed offsets 270 to 274.
SDyraDisplay DecodeDisplay(TWireBytes b) {
    SDyraDisplay d{};
    d.Orientation = WireU16(b, 0);
    d.ScrollbarMode = WireS16(b, 2);
    d.Reserved = WireU16(b, 4);
    d.StatusbarHeight = WireU16(b, 6);
    d.ScrollbarWidth = WireU16(b, 8);
    d.KeyAreaHeight = WireU16(b, 10);
    d.FontSet = WireS16(b, 12);
    CopyBytes(b, 14, d.KeyboardMap, sizeof d.KeyboardMap);
    d.DefaultColorScheme = WireU16(b, 270);
    d.DateFormat = WireS16(b, 272);
    d.Clock24h = WireU16(b, 274);
    return d;
}

// Each status element is decoded from its own 96-byte window that starts after the 2-byte Visible
// word. Element 3 therefore starts at 2 + 96 * 3 = 290, and an element past the received bytes
// reads as all zero.
SDyraStatusBar DecodeStatusBar(TWireBytes b, TStatusBarRefs& refs) {
    SDyraStatusBar s{};
    refs = {};
    s.Visible = WireU16(b, 0);
    for (std::size_t i = 0; i < CENDRA_STATUS_ELEMENTS; ++i) {
        const TWireBytes e = Sub(b, 2 + wire::kStatusElement * i, wire::kStatusElement);
        SDyraStatusElement& t = s.Elements[i];
        t.Index = WireU16(e, 0);
        t.Used = WireU16(e, 2);
        t.X = WireU16(e, 4);
        t.Kind = WireU16(e, 6);
        refs.Image[i] = WireU32(e, 8);
        // 12: the text pointer, always set by the resolution to the element's text slot.
        CopyBytes(e, 16, t.TextCopy, sizeof t.TextCopy);
    }
    return s;
}

// Offsets are relative to the element's own bytes. The four bytes at 30 are skipped, and refs is
// reset so stale references never survive.
SDyraAnzeigeelement DecodeElement(TWireBytes b, TElementRefs& refs) {
    SDyraAnzeigeelement e{};
    refs = {};
    e.Index = WireU16(b, 0);
    e.Used = WireU16(b, 2);
    e.Top = WireS16(b, 4);
    e.Left = WireS16(b, 6);
    e.Width = WireU16(b, 8);
    e.Height = WireU16(b, 10);
    e.FuncOffset = WireU16(b, 12);
    e.Indent = WireU16(b, 14);
    e.Style = WireU16(b, 16);
    e.TransparentBackground = WireU16(b, 18);
    refs.Label = WireU32(b, 20);
    e.Value = WireU16(b, 24);
    e.Min = WireU16(b, 26);
    e.Max = WireU16(b, 28);
    // 30: FuncText is no reference; the resolution points it to the element's slot.
    refs.Symbol = WireU32(b, 34);
    // Each soft key takes 16 bytes from offset 38: two text references, then two positions and two
    // alignments. Key 1, for example, occupies bytes 54 to 69.
    for (std::size_t k = 0; k < CENDRA_SOFT_KEYS; ++k) {
        const std::size_t t = 38 + wire::kTaste * k;
        refs.Line1[k] = WireU32(b, t + 0);
        refs.Line2[k] = WireU32(b, t + 4);
        e.Keys[k].Line1X = WireU16(b, t + 8);
        e.Keys[k].Line2X = WireU16(b, t + 10);
        e.Keys[k].Align1 = WireU16(b, t + 12);
        e.Keys[k].Align2 = WireU16(b, t + 14);
    }
    e.HasKeys = WireU16(b, 102);
    e.NotSelectable = WireU16(b, 104);
    e.NoKeyEvent = WireU16(b, 106);
    e.FuncKind = WireU16(b, 108);
    e.LabelVAlign = WireU16(b, 110);
    e.LabelHAlign = WireU16(b, 112);
    e.FuncVAlign = WireU16(b, 114);
    e.FuncHAlign = WireU16(b, 116);
    refs.Diagram = WireU32(b, 118);
    refs.BackgroundImage = WireU32(b, 122);
    e.ImageVPlace = WireU16(b, 126);
    e.ImageHPlace = WireU16(b, 128);
    e.ImageX = WireU16(b, 130);
    e.ImageY = WireU16(b, 132);
    return e;
}

// Elements start at 10 + 134 * i, so element 2 begins at 278. Each element gets a clipped window,
// and the fields after the element array are read from the whole record.
SDyraPage DecodePage(TWireBytes b, TPageRefs& refs) {
    SDyraPage p{};
    refs = {};
    p.PageNumber = WireS16(b, 0);
    p.PrevPage = WireS16(b, 2);
    p.NextPage = WireS16(b, 4);
    p.ShowStatusbar = WireU16(b, 6);
    p.ShowHeading = WireU16(b, 8);
    for (std::size_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i)
        p.Elements[i] = DecodeElement(Sub(b, 10 + wire::kElement * i, wire::kElement), refs.Elements[i]);
    refs.BackgroundImage = WireU32(b, 2154);
    refs.Heading = WireU32(b, 2158);
    p.ColorScheme = WireS16(b, 2162);
    p.FontSet = WireS16(b, 2164);
    return p;
}

// Four bytes per color in R, G, B, attribute order; color 5 is read from bytes 20 to 23.
SDyraDisplayColor DecodeDisplayColor(TWireBytes b) {
    SDyraDisplayColor c{};
    for (std::size_t i = 0; i < CENDRA_SCHEME_COLORS; ++i) {
        c.Colors[i].R = WireU8(b, 4 * i + 0);
        c.Colors[i].G = WireU8(b, 4 * i + 1);
        c.Colors[i].B = WireU8(b, 4 * i + 2);
        c.Colors[i].Attr = WireU8(b, 4 * i + 3);
    }
    return c;
}

// The outputs are reset before the size check, so a false return leaves a zeroed diagram and
// zeroed references. A short block is refused instead of being zero-filled.
bool DecodeDiagram(TWireBytes b, SDyraDiagram& d, TDiagramRefs& refs) {
    d = {};
    refs = {};
    if (b.size() < wire::kDiagram)
        return false;
    d.ShowLegend = WireU16(b, 0);
    d.ShowTitle = WireU16(b, 2);
    refs.Title = WireU32(b, 4);
    d.ShowYText = WireU16(b, 8);
    refs.YText = WireU32(b, 10);
    d.ShowXText = WireU16(b, 14);
    refs.XText = WireU32(b, 16);
    d.AutoScale = WireU16(b, 20);
    d.Max = WireF32(b, 22);
    d.Min = WireF32(b, 26);
    d.ShowTimeLabels = WireU16(b, 30);
    d.ShowYLabels = WireU16(b, 32);
    refs.YLabelFormat = WireU32(b, 34);
    d.XDivisions = WireU16(b, 38);
    d.YDivisions = WireU16(b, 40);
    d.YGrid = WireS16(b, 42);
    d.XGrid = WireS16(b, 44);
    d.TimeRange = WireS16(b, 46);
    refs.Curve1 = WireU32(b, 48);
    refs.Curve2 = WireU32(b, 52);
    return true;
}

// Same contract as the diagram: outputs are cleared, and a block shorter than 18 bytes is refused.
bool DecodeCurve(TWireBytes b, SDyraDataloggerCurve& c, TCurveRefs& refs) {
    c = {};
    refs = {};
    if (b.size() < wire::kCurve)
        return false;
    refs.Name = WireU32(b, 0);
    refs.Values = WireU32(b, 4);
    c.Selector = WireS16(b, 8);
    c.Offset = WireF32(b, 10);
    c.Factor = WireF32(b, 14);
    return true;
}

// Word 0 is the count the device claims, and held is the number of whole records after the 4-byte
// header. For example, a 200-byte block holds (200 - 4) / 38 = 5 records, so a claimed 9 becomes
// 5. Under 4 bytes the result is 0.
uint16_t ValuesRecordCount(TWireBytes b) {
    if (b.size() < wire::kValuesHeader)
        return 0;
    const std::size_t held = (b.size() - wire::kValuesHeader) / wire::kLoggerRecord;
    return uint16_t(std::min<std::size_t>(WireU16(b, 0), held));
}

// Three 12-byte entries, each with its stamp copied raw from the entry's start and a float at +8.
// The Valid word follows at 36 = 3 * 12.
SDyraDataloggerRecord DecodeLoggerRecord(TWireBytes b) {
    SDyraDataloggerRecord r{};
    for (std::size_t k = 0; k < 3; ++k) {
        CopyBytes(b, wire::kLoggerEntry * k, r.Entries[k].Stamp, sizeof r.Entries[k].Stamp);
        r.Entries[k].Value = WireF32(b, wire::kLoggerEntry * k + 8);
    }
    r.Valid = WireU16(b, 36);
    return r;
}

} // namespace anvira::connect
