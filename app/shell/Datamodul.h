#pragma once
// The data module: every user command of the program as an action, the main and pop-up menus,
// the file dialogs of the project commands and the program message box. The main window
// shows the menus and binds its tool bar to the actions; the actions forward to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/shell/FileDialog.h"

class QAction;
class QMenu;

namespace anvira {

class THexFileData;
struct TProjectFileError;

// The choice of the download path dialog (10 Ethernet, 20 USB, anything else no download) and
// the answer of the device-data source dialog (1 with fromFile, or 2); tests replace them, an
// empty function restores the dialogs.
using TDownloadWayChooser = std::function<int32_t(const std::string& description)>;
void SetDownloadWayChooser(TDownloadWayChooser chooser);
using TDeviceDataSourceChooser = std::function<int(bool& fromFile)>;
void SetDeviceDataSourceChooser(TDeviceDataSourceChooser chooser);

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* owner = nullptr);
    ~TDM() override;

    // Puts the texts of the text table on the actions, menus and dialogs and the program title
    // on the main window's caption.
    void LoadTexts();
    // The project-action rule: switch the commands that need an open project.
    void EnableProjectActions();
    void DisableProjectActions();

    // The program's message box: Windows style word in, Windows button code out.
    int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);

    // Every action, by its name ("AFileOpen", ...); null for an unknown name.
    QAction* ActionByName(const std::string& name) const;
    const std::vector<QAction*>& ActionList() const { return actions_; }

    int32_t TopItemIndent = 0;

    // ---- actions (owned by the data module) ----
    QAction* AFile = nullptr;
    QAction* AFileNew = nullptr;
    QAction* AFileOpen = nullptr;
    QAction* ASave = nullptr;
    QAction* ASaveAs = nullptr;
    QAction* AFileClose = nullptr;
    QAction* AClose = nullptr;
    QAction* AOptions = nullptr;
    QAction* ADlgOption = nullptr;
    QAction* AConnectionData = nullptr;
    QAction* ALoadDataloggerFromDevice = nullptr;
    QAction* ALoadConfigFromDevice = nullptr;
    QAction* AConfigIp = nullptr;
    QAction* AConfigEMail = nullptr;
    QAction* AConfigRss = nullptr;
    QAction* ADownloadConfigToDevice = nullptr;
    QAction* ADownloadFW = nullptr;
    QAction* ADownloadProject = nullptr;
    QAction* ALanguage = nullptr;
    QAction* AHelp = nullptr;
    QAction* AHelpFile = nullptr;
    QAction* AAbout = nullptr;
    QAction* AAdmin = nullptr;
    QAction* AStartPreview = nullptr;
    QAction* AStopPreview = nullptr;
    QAction* AView = nullptr;
    QAction* A100 = nullptr;
    QAction* A200 = nullptr;
    QAction* A300 = nullptr;
    QAction* AFullView = nullptr;
    QAction* ARemote = nullptr;
    QAction* ARemoteStart = nullptr;
    QAction* ARemoteStop = nullptr;
    QAction* ALoadDeviceData = nullptr;
    QAction* ALoadDeviceDataFromDevice = nullptr;

    // ---- menus ----
    // The top-level menus of the main menu, in order; the main window puts them on its menu bar.
    std::vector<QMenu*> MainMenu;
    QMenu* MZoom = nullptr;
    QMenu* MConfiguration = nullptr;
    QMenu* MDownload = nullptr;
    QMenu* PopupMenu1 = nullptr;

    // ---- file dialogs ----
    TFileDialog DialogOpenFileProject{"DialogOpenFileProject", TFileDialog::Kind::Open};
    TFileDialog DialogSaveFileProject{"DialogSaveFileProject", TFileDialog::Kind::Save};
    TFileDialog DialogOpenFileDeviceData{"DialogOpenFileDeviceData", TFileDialog::Kind::Open};

public slots:
    void AFileNewExecute();
    void AFileOpenExecute();
    void ASaveExecute();
    void ASaveAsExecute();
    void AFileCloseExecute();
    void ACloseExecute();
    void ALoadDeviceDataExecute();
    void AHelpFileExecute();
    void AAboutExecute();
    void AStartPreviewExecute();
    void AStopPreviewExecute();
    void AFullViewExecute();
    void A100Execute();
    void A200Execute();
    void A300Execute();
    void ADlgOptionExecute();
    void AConfigIpExecute();
    void AConnectionDataExecute();
    void AConfigRssExecute();
    void AConfigEMailExecute();
    void ALanguageExecute();
    void ARemoteStartExecute();
    void ARemoteStopExecute();
    void ALoadDeviceDataFromDeviceExecute();
    void ALoadConfigFromDeviceExecute();
    void ADownloadConfigToDeviceExecute();
    void ALoadDataloggerFromDeviceExecute();
    void ADownloadFWExecute();
    void ADownloadProjectExecute();
    // Commands of the device connections and the downloads that this build does not have yet:
    // the user is told so.
    void NotYetAvailable(QAction* action);
    void NotYetAvailable(const std::string& name, const std::string& caption);

public:
    // The save question before a command that would drop the open project's unsaved changes,
    // with the caption text of that command; a job that still runs is ended first, as
    // cancelled. Yes saves (ASave), No goes on without saving; true when the command may go
    // on: the project was unchanged, saved, or No was chosen.
    bool MaybeSave(int captionText);

    // Captions of the save question besides closing the project (text 13).
    static constexpr int kCaptionQuit = 12;
    static constexpr int kCaptionNewProject = 71;
    static constexpr int kCaptionOpenProject = 143;
    // The failure box of reading a project or device-data file.
    static constexpr int kReadFailureCaption = 48;
    // The caption of the box of a project file that could not be written: "Projekt speichern".
    static constexpr int kWriteFailureCaption = 144;

private:
    QAction* NewAction(const char* name, const char* category);
    QMenu* NewMenu(const char* name, QAction* heading, QMenu* parent);
    void BuildMenus();
    void SettingsDialogConfirmed();
    // Connects an action to its handler through the exception guard.
    void Bind(QAction* action, void (TDM::*handler)());
    // Writes the open project to path; a failure is reported naming the path.
    bool WriteProject(const std::string& path);
    // The one box of a device-data file that did not load into the project.
    void ShowDeviceDataFailure(const TProjectFileError& error);
    // The two download actions: the file, the download image, the path, then the Ethernet job.
    struct TDownloadWindow;
    struct TDownloadAction;
    void RunDownload(const TDownloadAction& action);
    // Reads the action's file into image; false after the one box that names the file and what
    // is wrong with it: unreadable, empty, no flash application, a faulty record, records that
    // are not whole or hold no data in loaded, the window the path's job loads, or (sendsData
    // given) no byte the job sends. Without an image the lines go to the device's bootstrap
    // loader as they are: only the loader's rule applies, under which each line before the end
    // record must be a sound record.
    bool ReadDownloadFile(const TDownloadAction& action, const std::string& path, THexFileData* image,
                          const TDownloadWindow& loaded, bool (*sendsData)(const THexFileData*) = nullptr);

    std::vector<QAction*> actions_;
    std::vector<std::unique_ptr<QMenu>> ownedMenus_;
};

// The data module of the running program (created first at start, destroyed last).
extern TDM* DM;

} // namespace anvira
