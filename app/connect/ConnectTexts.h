#pragma once
// Texts of the device connections: the text table, the system text of a socket error code,
// printf-style formatting in the C locale, and the record that opens every connection.
#include <cstdint>
#include <string>

#include "tcplink/XPortRecords.h"

namespace platform {
class TStream;
}

namespace anvira::connect {

// Text table entries the connections show (8-bit text in the UI code page).
const std::string& Text(int id);

// The system's text for a socket error code, as the system gives it (ending in CR LF), or
// text 59 "unbekannter Fehler" for a code without text.
std::string GetSystemErrorText(int errorCode);

// printf into a string (C locale formatting, as every message of the connections).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fills the authorization request afresh: every byte zero first, then the project id (low byte
// first) and up to 17 bytes of the encrypted password read from the stream's position. Nothing
// of an earlier request, of this connection or another, stays in it.
void BuildAuthorizeRequest(lumard::AUTHORIZE_REQ& request, uint32_t projectId, platform::TStream* encryptedPassword);

// The caption of the connection state machines' internal errors.
inline constexpr const char* kRemoteMachineCaption = "TMain::DoRemoteAuthorize";
inline constexpr const char* kFirmwareMachineCaption = "TMain::DoFirmwareAuthorize";

} // namespace anvira::connect
