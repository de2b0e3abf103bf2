/*
 * Runs one USB download. It sets up the folders from the configuration, creates a serial download
 * job, loads the file into memory and passes it to the job's Execute with the three flags of the
 * kind. A failing step shows one message box and ends the run, and a missing file ends it
 * silently.
 */
#include "app/shell/UsbDownload.h"

#include <memory>

#include "app/include/TextTable.h"
#include "app/shell/Configurationdata.h"
#include "app/shell/CursorHourGlass.h"
#include "devdownload/DownloadRS232.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/profile/ShellFolders.h"

namespace anvira {

void RunUsbDownload(QWidget* owner, TConfigData& config, const std::string& programFile, const std::string& file,
                    TUsbDownloadKind kind) {
    TCursorHourGlass hourGlass;
    std::unique_ptr<istren::TDyraDownloadRS232> job;
    try {
        std::string global2Ini, localIni;
        // InitFolders fills both ini paths, but only localIni is passed on to the job.
        config.InitFolders(programFile, global2Ini, localIni);
        job = std::make_unique<istren::TDyraDownloadRS232>(owner, nullptr, nullptr, config.GetDistributorFolder(),
                                                           programFile, false, localIni);
    } catch (const platform::Exception& e) {
        // A missing settings or documents folder: the library cannot work without them.
        platform::ShowMessageBox(e.Message(), TextTable::Text(41), platform::kStyleErrorOk);
        return;
    }
    // A file that does not exist ends the run without any message.
    if (!platform::FileExists(file)) return;

    platform::TMemoryStream newData, oldData;
    try {
        newData.LoadFromFile(file);
    } catch (const platform::Exception& e) {
        platform::ShowMessageBox(e.Message(), TextTable::Text(41), platform::kStyleErrorOk);
        return;
    }
    // This check comes after the file is loaded, so a load error is reported before a missing
    // device.
    if (job->bNoDevice) {
        platform::ShowMessageBox(TextTable::Text(211), TextTable::Text(41), platform::MB_OK);
        return;
    }
    try {
        // A false return is reported with text 212. Exceptions from the job are shown with fixed
        // English texts, not text-table texts.
        if (!job->Execute(&oldData, &newData, kind.software, kind.firmware, kind.firmwareFromFile, file))
            platform::ShowMessageBox(TextTable::Text(212), TextTable::Text(41), platform::MB_OK);
    } catch (const platform::Exception& e) {
        platform::ShowMessageBox("Exception from Server:\r\n" + e.Message(), "Download", platform::MB_OK);
    } catch (...) {
        platform::ShowMessageBox("Unknown Exception from Server", "Download", platform::MB_OK);
    }
}

} // namespace anvira
