/*
 * Holds the one length table for the three connections and turns it into a direct code-to-length
 * array, built once. That array is what the receive side uses to cut the byte stream into
 * messages.
 */
#include "tcplink/XPortCodes.h"

#include <array>

namespace lumard {

namespace {

// Each length covers the whole message on the wire, code included; for example, code 0x5000 is
// always 8 bytes.
constexpr TMessageLength kTable[] = {
    // remote connection
    {0x5000, 8, "DISP_HEARTBEAT"},
    {0x5011, 7, "AUTHORIZE_ACK"},
    {0x5020, 1292, "DISP_INIT_DISPLAY"},
    {0x5021, 2174, "DISP_SET_PAGE_DATA"},
    {0x5022, 48, "DISP_SET_STATUSBARELEMENT_FUNC_TEXT"},
    {0x5023, 12, "DISP_SET_STATUSBARELEMENT_FUNC_SYMBOL"},
    {0x5024, 968, "DISP_SET_STATUSBAR_DATA"},
    {0x5025, 48, "DISP_SET_ANZEIGEELEMENT_FUNC_TEXT"},
    {0x5026, 12, "DISP_SET_ANZEIGEELEMENT_FUNC_SYMBOL"},
    {0x5027, 10, "DISP_SET_ANZEIGEELEMENT_FUNC_POSITION_VALUE"},
    {0x5028, 6, "DISP_INIT_WINDOWS"},
    {0x5029, 128, "DISP_INIT_DISPLAY_COLORS"},
    {0x502A, 8, "DISP_BUTTON_PRESSED"},
    {0x502B, 8, "DISP_BUTTON_RELEASED"},
    {0x502C, 12, "DISP_TOUCH"},
    {0x502D, 6, "DISP_END_EDITMODE"},
    {0x502E, 41, "DISP_START_EDIT_TEXTMODE"},
    {0x502F, 70, "DISP_START_EDIT_VALUEMODE"},
    {0x5030, 12, "DISP_START_EDIT_DATEMODE"},
    {0x5031, 12, "DISP_START_EDIT_TIMEMODE"},
    {0x5032, 12, "DISP_START_EDIT_PWMODE"},
    {0x5033, 6, "DISP_END_EDIT_PWMODE"},
    {0x5034, 8, "DISP_SET_SCROLLBAR_BEHAVIOUR"},
    {0x5035, 8, "DISP_SET_DISPLAY_DEFAULTCOLOR"},
    {0x5036, 2172, "DISP_LOAD_STARTUPPAGE"},
    {0x5037, 144, "DISP_SET_ANZ_ELEMENT_DATA"},
    {0x5038, 2512, "DISP_REMOTE_TEXTVIEWMODE_START_RSS"},
    {0x5039, 2512, "DISP_REMOTE_TEXTVIEWMODE_START_EMAIL"},
    {0x503A, 6, "DISP_REMOTE_TEXTVIEWMODE_END"},
    {0x503B, 12, "DISP_START_EDIT_IPMODE"},
    {0x503C, 6, "DISP_END_EDIT_IPMODE"},
    {0x503D, 8, "DISP_START_EDIT_IPPORTMODE"},
    {0x503E, 6, "DISP_END_EDIT_IPPORTMODE"},
    {0x5090, 6, "DISP_DONE"},
    {0x50A0, 68, "DISP_REMOTE_SET_ANZ_ELEMENT_TEXT"},
    {0x50A1, 48, "DISP_REMOTE_SET_ANZ_ELEMENT_FUNC_TEXT"},
    {0x50A2, 2512, "DISP_REMOTE_SET_MEMORYBLOCK"},
    // configuration connection
    {0x2011, 7, "AUTHORIZE_ACK"},
    {0x20EF, 7, "AUTHORIZE_ACK"},
    {0x2040, 252, "RSS_Feed_Url"},
    {0x204D, 8, "RSS_FEED_Url_Request"},
    {0x204F, 8, "RSSFEED_Url_Ack"},
    {0x2050, 45, "KONFIG_NETWORK"},
    {0x205D, 6, "KONFIG_NETWORK_Request"},
    {0x205F, 8, "KONFIG_NETWORK_Ack"},
    {0x2060, 181, "EMAIL_Postfach"},
    {0x206D, 8, "EMAIL_Postfach_Request"},
    {0x206F, 8, "EMAIL_Postfach_Ack"},
    {0x2070, 194, "EMAIL_Smtp"},
    {0x207D, 6, "EMAIL_Smtp_Request"},
    {0x207F, 8, "EMAIL_Smtp_Ack"},
    {0x2080, 48, "DATALOGGER_Datapoint"},
    {0xF0F0, 35, "XPort_SETUP_Network"},
    {0xF0F1, 3, "XPort_SETUP_Telnet"},
    {0xF0F2, 8, "XPort_SETUP_Ports"},
    {0xF0F3, 8, "XPort_SETUP_MAC"},
    {0xF0F4, 48, "XPort_SETUP_All"},
    {0xF0FD, 3, "XPort_SETUP_Request"},
    {0xF0FF, 4, "XPort_SETUP_Ack"},
    // firmware connection
    {0x3006, 8, "FW_STD_Ack"},
    {0x3011, 7, "AUTHORIZE_ACK"},
    {0x30C0, 14, "FW_SYSTEMINFO_Ack"},
    {0x30C4, 8, "FW_CHECKSUMMEGET_Ack"},
    {0x30C7, 249, "FW_DATAREAD_Ack"},
    {0x30CE, 10, "FW_PROJECTIDREAD_Ack"},
    {0x30D2, 14, "FW_SYSTEMSUBVERSIONID_Ack"},
    {0x3020, 12, "(none)"},
    {0x3021, 9, "(none)"},
};

// Direct lookup by code: 64 K entries, built once.
struct Lookup {
    // Value-initialized to zero, so every code missing from the table reads as length 0.
    std::array<uint16_t, 0x10000> length{};
    Lookup() {
        for (const TMessageLength& e : kTable)
            length[e.code] = e.length;
    }
};

// A function-local static, so the table is built on the first call only.
const Lookup& Lengths() {
    static const Lookup lookup;
    return lookup;
}

} // namespace

// Entries come back in table order, not sorted by code.
std::span<const TMessageLength> MessageLengthTable() { return kTable; }

// The array has one entry for every 16-bit value, so any code indexes it directly: 0xF0F4 gives
// 48, and a code that is not listed gives 0.
int MessageLength(uint16_t code) { return Lengths().length[code]; }

} // namespace lumard
