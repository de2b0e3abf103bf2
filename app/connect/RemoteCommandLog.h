#pragma once
// The command log of the remote display: with the log window on, every display record the
// device sends is written to it, one value per line, so that a developer can follow the
// device's display commands. The heartbeat and the authorization answer are not logged. The
// PIN of the PIN edit mode is a secret and never reaches the log.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/connect/RemoteRecords.h"

namespace anvira::connect {

// The lines of one record (the whole record with its packet header, zero-filled to its full
// size); empty for a code that is not logged. Floats are written with decimalSeparator.
std::vector<std::string> CommandLogLines(uint16_t code, TWireBytes record, char decimalSeparator = '.');

// The user's decimal separator (from the process's locale).
char UserDecimalSeparator();

class TRemoteCommandLog {
public:
    // Whether the log window exists, and one line for it.
    std::function<bool()> Active;
    std::function<void(const std::string&)> Line;

    void LogRecord(uint16_t code, TWireBytes record) const;
};

} // namespace anvira::connect
