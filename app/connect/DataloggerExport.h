#pragma once
// The data-logger export: a datapoint record of the device taken apart, one CSV line per
// datapoint (semicolons, Windows-1252, CR LF, values with six decimals and a decimal comma),
// the file name from a channel's last datapoint, and the file written into the project's
// data-logger folder under a temporary name that is renamed when it is complete.
#include <cstdint>
#include <string>

#include "tcplink/XPortRecords.h"

namespace anvira::connect {

inline constexpr int kDataloggerChannels = 20;

// One datapoint as the device sends it (record of 46 bytes, packet header included).
struct TDatapoint {
    uint16_t Index = 0;
    uint16_t Count = 0;  // datapoints of the channel; 0: the channel is empty
    uint8_t Year = 0;    // within the century
    uint8_t Month = 0;
    uint8_t Day = 0;
    uint8_t Hour = 0;
    uint8_t Minute = 0;
    float Mean = 0;
    float Min = 0;
    float Max = 0;
    bool Valid = false;
};
TDatapoint ParseDatapoint(const lumard::DATALOGGER_Datapoint& record);

// A value as the file shows it: six decimals, the decimal point a comma ("21,500000").
std::string DataloggerValue(float value);
std::string DataloggerHeaderLine();
std::string DataloggerLine(const TDatapoint& point);
// "ChNN_20YYMMDD_HHMM.csv" for the channel numbered 1 to 20 and its last datapoint.
std::string DataloggerFileName(int channelNumber, const TDatapoint& last);
// A prefix is taken only when it keeps the file in the folder: no separator, no "..".
bool DataloggerPrefixAllowed(const std::string& prefix);

// The text of the channel being read.
struct TDataloggerChannelFile {
    std::string Text;
};

// Writes text to folder/prefix+fileName, making the folder first when it is missing. On
// failure the message for the user is in errorText and nothing is left at the path.
bool WriteDataloggerFile(const std::string& folder, const std::string& prefix, const std::string& fileName,
                         const std::string& text, std::string& path, std::string& errorText);

} // namespace anvira::connect
