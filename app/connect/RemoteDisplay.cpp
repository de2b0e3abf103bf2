/*
 * Replays the display records received over the remote tunnel into the preview's client display.
 * Attach turns each protocol handler into a queued task that drops the record once the connection
 * is idle and otherwise calls Receive. Receive pads the record to its kind's full size, retriggers
 * the watchdog, turns a heartbeat into the busy notice and hands every other record to Handle,
 * provided a preview exists. Handle logs the record through log_, decodes its structures, resolves
 * their references through store_ and calls the matching display method. An element or status
 * index outside the store's range drops the record and counts it in dropped_.
 */
#include "app/connect/RemoteDisplay.h"

#include <algorithm>
#include <cstring>

#include "app/connect/ConnectTexts.h"
#include "app/connect/RemoteConnection.h"
#include "tcplink/XPortProtocol.h"

namespace anvira::connect {

// Both callbacks ask the host on every call, so switching the log window on or off takes effect
// with the next record, with no new wiring needed.
TRemoteDisplay::TRemoteDisplay(IConnectHost& host, IRemoteView& view, const IFlashImage& flash)
    : host_(host), view_(view), store_(flash) {
    log_.Active = [this] { return host_.LogActive(); };
    log_.Line = [this](const std::string& line) { host_.Log(line); };
    // The store's log checks LogActive itself for each line, since TRemoteStore gets no Active
    // callback.
    store_.Log = [this](const std::string& line) {
        if (host_.LogActive())
            host_.Log(line);
    };
}

// The macro is expanded once per record type in LUMARD_REMOTE_RECORDS. queue is captured by
// reference, so it must outlive the protocol's handlers. A null connection skips the idle check
// altogether.
void TRemoteDisplay::Attach(lumard::TXPortProtocol& protocol, TDeliveryQueue& queue,
                            const TRemoteConnection* connection) {
    // Every record of the remote tunnel but the authorization answer, which the connection takes.
#define REMOTE_DISPLAY_BIND(name, record, code, check)                                                    \
    if constexpr (code != 0x5011)                                                                          \
        protocol.On##name = [this, &queue, connection](const lumard::record& r) {                          \
            queue.Deliver([this, r, connection] {                                                          \
                if (connection && connection->State() == TRemoteState::CSR_Idle) {                         \
                    Note(Format("Remote-Anzeige: Datensatz 0x%04X nach dem Ende der Remote-Bedienung "      \
                                "verworfen",                                                               \
                                unsigned(code)));                                                          \
                    return;                                                                                \
                }                                                                                          \
                Receive(code, TWireBytes(r.Bytes.data(), r.Bytes.size()));                                 \
            });                                                                                            \
        };
    // The idle check runs when the queued task runs, not when the record arrives. A record that
    // was already queued when remote operation ended is therefore still dropped.
    LUMARD_REMOTE_RECORDS(REMOTE_DISPLAY_BIND)
#undef REMOTE_DISPLAY_BIND
}

void TRemoteDisplay::Note(const std::string& line) {
    if (host_.LogActive())
        host_.Log(line);
}

// Valid indices run from 0 to store::kElements - 1. An index equal to kElements is rejected,
// counted and noted.
bool TRemoteDisplay::ElementOk(uint16_t element) {
    if (element < store::kElements)
        return true;
    ++dropped_;
    Note("Remote-Anzeige: Element " + std::to_string(element) + " gibt es nicht, Datensatz verworfen");
    return false;
}

bool TRemoteDisplay::StatusOk(uint16_t element) {
    if (element < store::kStatus)
        return true;
    ++dropped_;
    Note("Remote-Anzeige: Statuselement " + std::to_string(element) + " gibt es nicht, Datensatz verworfen");
    return false;
}

// A code that FindRecordKind does not know is ignored silently: it is not logged and does not
// retrigger the watchdog.
void TRemoteDisplay::Receive(uint16_t code, TWireBytes received) {
    const TRecordKind* kind = FindRecordKind(code);
    if (!kind)
        return;
    // The record at its full size, zero behind the received bytes.
    std::array<uint8_t, 2510> bytes{};
    // A short record leaves its missing tail zero, and bytes beyond kind->size are ignored. Every
    // later read therefore stays inside a record of the full expected length.
    std::memcpy(bytes.data(), received.data(), std::min(received.size(), kind->size));
    const TWireBytes r(bytes.data(), kind->size);

    // Every known record, including the heartbeat, keeps the remote watchdog alive, even when
    // there is no preview to draw into.
    host_.RetriggerRemoteWatchdog();
    if (code == kDispHeartbeat) {
        // The heartbeat only drives the busy notice and never reaches the command log.
        ShowRemoteBusy(WireU16(r, 4));
        return;
    }
    TClientDisplayInterface* display = view_.ClientDisplay();
    if (!display)
        return;  // no preview: nothing to replay into
    Handle(code, r, *display);
}

// Does nothing while the busy flag setting is off. State 0 hides the notice only while the display
// host is disabled, 1 and 2 show one of two texts, and any other value hides it.
void TRemoteDisplay::ShowRemoteBusy(uint16_t state) {
    if (!host_.Settings().UseRemoteBusyFlag)
        return;
    if (state == 0) {
        if (!view_.DisplayHostEnabled())
            view_.HideBusyNotice();
    } else if (state == 1 || state == 2) {
        view_.ShowBusyNotice(Text(state == 1 ? 229 : 230));
    } else {
        view_.HideBusyNotice();
    }
}

void TRemoteDisplay::TextView(uint16_t code, TWireBytes r, TClientDisplayInterface& d) {
    log_.LogRecord(code, r);
    // A size beyond the record's data is cut to the data it carries.
    const std::size_t size = std::min<std::size_t>(WireU16(r, 8), wire::kBlockData);
    TextViewStream.clear();
    TextViewItem = {};
    if (size > 0) {
        TextViewStream.assign(r.begin() + 10, r.begin() + 10 + std::ptrdiff_t(size));
        // The data carries no terminator of its own, so a zero is appended. TextViewStream is a
        // member, so the pointer stays valid until the next text view replaces it.
        TextViewStream.push_back(0);
        TextViewItem.Text = TextViewStream.data();
    }
    if (code == kDispRemoteTextViewModeStartRss)
        d.DispTextViewModeStartRss(&TextViewItem);
    else
        d.DispTextViewModeStartEMail(&TextViewItem);
}

void TRemoteDisplay::Handle(uint16_t code, TWireBytes r, TClientDisplayInterface& d) {
    TRemoteStore& s = store_;
    // Most records put their first parameter at offset 4. Each case gives that word its own
    // meaning.
    const uint16_t first = WireU16(r, 4);  // element, key, scheme or length, as the record has it
    switch (code) {
    case kDispInitDisplay: {
        // The record is kept in a member because the display receives pointers into the decoded
        // data and the key-label table rather than into a local.
        std::copy(r.begin(), r.end(), InitDisplayRecord.begin());
        // The default scheme is the PC's own: always 0.
        InitDisplayRecord[274] = 0;
        InitDisplayRecord[275] = 0;
        const TWireBytes rec(InitDisplayRecord.data(), InitDisplayRecord.size());
        // The log is written from the patched copy, so it shows 0 at offset 274 rather than the
        // value the device sent.
        log_.LogRecord(code, rec);
        for (std::size_t i = 0; i < wire::kKeyLabels; ++i)
            KeyLabelTable[i] = s.ReadTextUnranged(WireU32(rec, 1242 + 4 * i), s.KeyLabels[i]);
        const SDyraDisplay display = DecodeDisplay(rec.subspan(4, wire::kDisplay));
        d.DispInitDisplay(&display, nullptr, KeyLabelTable, 0);
        break;
    }
    case kDispSetPageData: {
        log_.LogRecord(code, r);
        TPageRefs refs;
        // The page number is at offset 4 and the page block at 6. DecodePage collects references
        // into refs, and ResolvePage uses them to fill the page with stored texts and images.
        SDyraPage page = DecodePage(r.subspan(6, wire::kPage), refs);
        s.ResolvePage(page, refs);
        d.DispSetPageData(&page, WireS16(r, 4));
        break;
    }
    case kDispLoadStartUpPage: {
        log_.LogRecord(code, r);
        TPageRefs refs;
        SDyraPage page = DecodePage(r.subspan(4, wire::kPage), refs);
        s.ResolvePage(page, refs);
        d.DispLoadStartUpPage(&page);
        break;
    }
    case kDispSetAnzElementData: {
        TElementRefs refs;
        // The element is decoded, and the record logged, before the index check. A rejected
        // element therefore still shows up in the log.
        SDyraAnzeigeelement element = DecodeElement(r.subspan(8, wire::kElement), refs);
        log_.LogRecord(code, r);
        if (!ElementOk(element.Index))
            break;
        s.ResolveElement(element, refs, element.Index);
        d.DispSetAnzeigeelementData(&element);
        break;
    }
    case kDispSetStatusBarElementFuncText:
        log_.LogRecord(code, r);
        // first is the status-element index here. The 40-byte text is copied into that element's
        // store slot, and the display receives the stored copy.
        if (StatusOk(first))
            d.DispSetStatusBarElementFuncText(first, TRemoteStore::CopyText(r.subspan(6, 40), s.StatusFuncTexts[first]));
        break;
    case kDispSetStatusBarElementFuncSymbol:
        log_.LogRecord(code, r);
        if (StatusOk(first))
            d.DispSetStatusBarElementFuncSymbol(first, s.ReadImage(WireU32(r, 6), s.StatusImages[first]));
        break;
    case kDispSetStatusBarData: {
        log_.LogRecord(code, r);
        TStatusBarRefs refs;
        SDyraStatusBar bar = DecodeStatusBar(r.subspan(4, wire::kStatusBar), refs);
        s.ResolveStatusBar(bar, refs);
        d.DispSetStatusBarData(&bar);
        break;
    }
    case kDispSetAnzeigeelementFuncText:
        log_.LogRecord(code, r);
        if (ElementOk(first))
            d.DispSetAnzeigeelementFuncText(first, TRemoteStore::CopyText(r.subspan(6, 40), s.FuncTexts[first]));
        break;
    case kDispSetAnzeigeelementFuncSymbol:
        log_.LogRecord(code, r);
        if (ElementOk(first))
            d.DispSetAnzeigeelementFuncSymbol(first, s.ReadImage(WireU32(r, 6), s.Symbols[first]));
        break;
    case kDispSetAnzeigeelementFuncPositionValue:
        log_.LogRecord(code, r);
        if (ElementOk(first))
            d.DispSetAnzeigeelementFuncPositionValue(first, WireU16(r, 6));
        break;
    case kDispInitWindows:
        log_.LogRecord(code, r);
        d.DispInitWindows();
        break;
    case kDispInitDisplayColors:
        log_.LogRecord(code, r);
        // The colour block starts at offset 6, and first is passed as the second argument.
        d.DispInitDisplayColors(DecodeDisplayColor(r.subspan(6, wire::kDisplayColor)), first);
        break;
    case kDispButtonPressed:
        log_.LogRecord(code, r);
        d.DispButtonPressed(first);
        break;
    case kDispButtonReleased:
        log_.LogRecord(code, r);
        d.DispButtonReleased(first);
        break;
    case kDispTouch:
        log_.LogRecord(code, r);
        d.DispTouch(first, WireU16(r, 6), WireU16(r, 8), false);
        break;
    case kDispEndEditMode:
        log_.LogRecord(code, r);
        d.DispEndEditMode();
        break;
    case kDispStartEditTextMode: {
        log_.LogRecord(code, r);
        // The length the library may fill is cut to the edit buffer.
        const uint16_t length = uint16_t(std::min<std::size_t>(first, kEditTextChars));
        EditText.fill(0);
        for (std::size_t i = 0; i < length && i < 33 && r[6 + i] != 0; ++i)
            EditText[i] = char(r[6 + i]);
        d.DispStartEditTextMode(EditText.data(), length);
        break;
    }
    case kDispStartEditValueMode:
        log_.LogRecord(code, r);
        // The current value is at offset 14, after the two bounds at 6 and 10. It is held in a
        // member because the display receives its address.
        EditValue = WireF32(r, 14);
        TRemoteStore::CopyText(r.subspan(18, kEditFormatChars), EditFormat);
        // The library checks the format itself before it formats anything with it.
        d.DispStartEditValueMode(first, WireF32(r, 6), WireF32(r, 10), &EditValue, EditFormat.data());
        break;
    case kDispStartEditDateMode:
        log_.LogRecord(code, r);
        // The three words at 4, 6 and 8 go into a member array, and the display receives a pointer
        // to each one.
        EditDate[0] = first;
        EditDate[1] = WireU16(r, 6);
        EditDate[2] = WireU16(r, 8);
        d.DispStartEditDateMode(&EditDate[0], &EditDate[1], &EditDate[2]);
        break;
    case kDispStartEditTimeMode:
        log_.LogRecord(code, r);
        // first is passed by value. Only the words at 6 and 8 are handed over by address.
        EditTime[0] = WireU16(r, 6);
        EditTime[1] = WireU16(r, 8);
        d.DispStartEditTimeMode(first, &EditTime[0], &EditTime[1]);
        break;
    case kDispStartEditPWMode:
        log_.LogRecord(code, r);
        // The PIN is kept only in EditPin for the display. The log of this record shows asterisks
        // in its place.
        EditPin = WireU32(r, 4);
        d.DispStartEditPWMode(&EditPin, WireU16(r, 8));
        break;
    case kDispEndEditPWMode:
        log_.LogRecord(code, r);
        d.DispEndEditPWMode();
        break;
    case kDispSetScrollbarBehaviour:
        log_.LogRecord(code, r);
        d.DispSetScrollbarBehaviour(first);
        break;
    case kDispSetDisplayDefaultColor:
        log_.LogRecord(code, r);
        d.DispSetDisplayDefaultColor(first);
        break;
    case kDispRemoteTextViewModeStartRss:
    case kDispRemoteTextViewModeStartEMail: TextView(code, r, d); break;
    case kDispRemoteTextViewModeEnd:
        log_.LogRecord(code, r);
        d.DispTextViewModeEnd();
        break;
    case kDispStartEditIPMode:
        log_.LogRecord(code, r);
        // The four address bytes at 4 to 7 are copied into EditIp, and the word at 8 goes with
        // them.
        std::copy(r.begin() + 4, r.begin() + 8, EditIp);
        d.DispStartEditIPMode(EditIp, WireU16(r, 8));
        break;
    case kDispEndEditIPMode:
        log_.LogRecord(code, r);
        d.DispEndEditIPMode();
        break;
    case kDispStartEditIPPortMode:
        log_.LogRecord(code, r);
        EditPort = first;
        d.DispStartEditIPPortMode(&EditPort);
        break;
    case kDispEndEditIPPortMode:
        log_.LogRecord(code, r);
        d.DispEndEditIPPortMode();
        break;
    case kDispDone:
        log_.LogRecord(code, r);
        d.DispDone();
        break;
    case kDispRemoteSetAnzElementText:
        log_.LogRecord(code, r);
        if (ElementOk(first)) {
            // At most 60 characters and zeros behind them, ended by a zero at 60 at the latest,
            // so that no tail of a longer earlier label shows behind a full one.
            char* slot = s.Labels[first].data();
            // Clears 61 bytes, the 60 characters plus their terminator. Only the store changes
            // here: no display method is called.
            std::memset(slot, 0, 61);
            for (std::size_t i = 0; i < 60 && r[6 + i] != 0; ++i)
                slot[i] = char(r[6 + i]);
        }
        break;
    case kDispRemoteSetAnzElementFuncText:
        log_.LogRecord(code, r);
        if (ElementOk(first))
            TRemoteStore::CopyText(r.subspan(6, 40), s.FuncTexts[first]);
        break;
    case kDispRemoteSetMemoryBlock: {
        log_.LogRecord(code, r);
        const uint32_t id = WireU32(r, 4);
        const uint16_t size = WireU16(r, 8);
        // The block data starts at offset 10, and the claimed size is passed along with it. When
        // SetMemoryBlock refuses the block, the record is counted as dropped and noted.
        if (!s.SetMemoryBlock(id, r.subspan(10, wire::kBlockData), size)) {
            ++dropped_;
            Note("Remote-Anzeige: Speicherblock " + std::to_string(id) + " mit " + std::to_string(size) +
                 " Bytes ist zu gro\xDF, verworfen");
        }
        break;
    }
    // Known codes without a case here have already retriggered the watchdog, but they neither log
    // nor draw.
    default: break;
    }
}

} // namespace anvira::connect
