#pragma once
// The USB path of the two download actions: one job of the serial download library per file,
// blocking in the library's modal progress window; every outcome is reported here.
#include <string>

class QWidget;
class TConfigData;

namespace anvira {

// The three flags of a USB download.
struct TUsbDownloadKind {
    bool software;
    bool firmware;
    bool firmwareFromFile;
};
inline constexpr TUsbDownloadKind kUsbFirmware{false, true, true};
inline constexpr TUsbDownloadKind kUsbProject{true, false, false};

// Downloads the file over the USB serial bridge. owner: the parent of the progress window.
void RunUsbDownload(QWidget* owner, TConfigData& config, const std::string& programFile, const std::string& file,
                    TUsbDownloadKind kind);

} // namespace anvira
