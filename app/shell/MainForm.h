#pragma once
// The main window: owner of the settings, the project record, the three device connections
// and the state of the remote display and of the transfer jobs. It shows the connection
// indicators, the busy display and the display area with its zoom, full view and fading.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QSize>

#include "app/connect/Connections.h"
#include "app/connect/PreviewManager.h"
#include "app/connect/RemoteDisplay.h"
#include "app/connect/RemoteWatchdog.h"
#include "app/shell/Configurationdata.h"
#include "tcplink/XPortProtocol.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace platform {
class TMemoryStream;
}

namespace anvira {

class THexFileData;
class TProjectData;
class TFormDlgLog;

// Opens the new-project wizard on a fresh project record; returns 1 when the user finished it
// (the wizard has filled the record), any other value when it was cancelled.
using TNewProjectWizard = std::function<int(TProjectData& project)>;
// Replaces the wizard (tests); an empty function restores the program's own.
void SetNewProjectWizard(TNewProjectWizard wizard);

// The clock and timers of the device connections of main windows created from now on (tests
// and benchmarks pass a manual one); nullptr restores Qt's timers. Not owned.
void SetConnectTimerService(connect::TTimerService* service);

// The record events of the driver that the main window handles: Lumard's own table of the
// device's records, X(name, record, code, size check); the handler of event On<name> is
// Receive<name>. The network-module setup and the upload slots stay unbound.
#define ANVIRA_MAIN_RECEIVERS(X) LUMARD_DEVICE_RECORDS(X)

// The main window wires the device connections: it is their host (message box, log,
// indicators, busy display, remote actions, preview, watchdog, settings, project) and routes
// the driver's events to them. The state machines and jobs live in app/connect.
class TMain : public QMainWindow,
              public connect::IConnectHost,
              public connect::IPreviewHost,
              public connect::IRemoteView {
    Q_OBJECT
public:
    // commandLine: the program's arguments after its own name; the first names the project
    // file opened by FormCreate.
    explicit TMain(const std::vector<std::string>& commandLine, QWidget* owner = nullptr);
    ~TMain() override;

    // Window creation: settings, texts, log window, the command-line project.
    void FormCreate();
    // Set by FormCreate when the program must not run (a broken encryption setting): the
    // user was told; the program ends without entering its message loop.
    bool StartRefused = false;

    // Reads a project file into a fresh record; on failure the failure box names the file and
    // the reason, and the result is null (the open project is never touched).
    std::unique_ptr<TProjectData> ReadProject(const std::string& path);
    // Makes a read or new project the open one: project actions, caption, open flag.
    void AdoptProject(std::unique_ptr<TProjectData> project);

    // Close query: the save question, window settings, closing the connections.
    void FormCloseQuery(bool& CanClose);
    void FormDestroy();

    // ---- caption (8-bit UI code page) ----
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    // The one place that shows the project in the caption: the program title, and while a
    // project is open " - " and its device name. Called wherever the name or the project changes.
    void ShowProjectCaption();

    // ---- indicators ----
    void CreateStatusPanel(QLabel*& place, int left, int width);
    void SetRemoteState(uint8_t code, const std::string& text);
    void SetConfigState(int32_t code, const std::string& text);
    void SetFirmwareState(int16_t code, const std::string& text);
    uint8_t GetRemoteState() const { return static_cast<uint8_t>(Connections->Remote().State()); }
    int32_t GetConfigState() const { return ConfigState; }
    int16_t GetFirmwareState() const { return static_cast<int16_t>(Connections->Firmware().State()); }

    // ---- settings, zoom, full view, fading ----
    void LoadSettings();
    // Puts the loaded settings to work (key of the secrets, window size, time-outs, zoom).
    void ApplySettings();
    void LocalizeDM();
    void ApplyZoom(int32_t factor);
    void SetFullView(bool on);
    void ApplicationEventsActivate();
    void ApplicationEventsDeactivate();
    void Timer1Timer();
    int AlphaBlendValue() const { return alphaBlendValue_; }

    // ---- project, preview, exceptions ----
    void NewProject();
    void StartPreview() override;
    void StopPreview() override;
    // The program-wide exception filter; true when the exception was shown.
    bool ApplicationEventsException(const std::exception& e);

    // ---- device connections: entries forwarded to the connection set ----
    void CloseAllTunnels();
    void CloseRemoteTunnel();
    // Ends a running configuration or firmware job at once, as cancelled (its one box); true
    // when one ran. The commands that drop or replace the project call it before they ask.
    bool EndJobs();
    // The busy display (tool bar, project actions, the job commands and the commands that
    // replace the project disabled, the busy bar and the cancel button shown): on while a
    // firmware or a configuration job runs, from its connect on, and while a caller asks for it
    // with ShowBusy(true).
    void ShowBusy(bool on) override;
    void StopRemoteWatchdog() override;
    void StartRemoteWatchdog() override;
    void RetriggerRemoteWatchdog() override;
    void ResetDownloadJob();
    uint32_t GetHexDWord(uint32_t address) const;
    // The download image of the Ethernet jobs (the previous one goes) and its project id.
    void InstallDownloadImage(std::unique_ptr<THexFileData> image);
    THexFileData* DownloadImage() const;
    void SetDownloadProjectId(uint32_t id);
    void DoRemoteAuthorize(uint8_t result);
    void DoConfigAuthorize(uint16_t answer);
    void DoFirmwareAuthorize(uint8_t result);
    void StartDownloadFirmware(int unused = 0);
    void StartDownloadProject(int unused = 0);
    void StartLoadProject(int unused = 0);
    void StartLoadConfig(int unused = 0);
    void StartDownloadConfig(int unused = 0);
    void StartLoadDatalogger(int unused = 0);
    void ButtonCancelClick();

    // Handlers of the tunnel events.
    void RemoteTunnelConnect(lumard::TXPortTunnel& sender);
    void RemoteTunnelDisconnect(lumard::TXPortTunnel& sender);
    void RemoteTunnelError(lumard::TXPortTunnel& sender, platform::TErrorEvent kind, int& errorCode);
    void ConfigTunnelConnect(lumard::TXPortTunnel& sender);
    void ConfigTunnelDisconnect(lumard::TXPortTunnel& sender);
    void ConfigTunnelError(lumard::TXPortTunnel& sender, platform::TErrorEvent kind, int& errorCode);
    void FirmwareTunnelConnect(lumard::TXPortTunnel& sender);
    void FirmwareTunnelDisconnect(lumard::TXPortTunnel& sender);
    void FirmwareTunnelError(lumard::TXPortTunnel& sender, platform::TErrorEvent kind, int& errorCode);

    // Handlers of the record events.
#define ANVIRA_DECLARE_RECEIVER(name, record, code, check) void Receive##name(const lumard::record& rec);
    ANVIRA_MAIN_RECEIVERS(ANVIRA_DECLARE_RECEIVER)
#undef ANVIRA_DECLARE_RECEIVER

    // Tunnel 0 remote operation, 1 configuration, 2 firmware and project transfer.
    lumard::TXPortTunnel& Tunnel(int index);
    // Number of event slots of the driver bound to this window (tunnels and records).
    int BoundEventCount() const;

    // Writes a line to the log window when there is one.
    void Log(const std::string& line) override;

    // ---- host of the device connections ----
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;
    bool LogActive() const override { return LogWindow != nullptr; }
    void ShowRemoteState(connect::TRemoteState state, const std::string& text) override;
    void ShowFirmwareState(connect::TFirmwareState state, const std::string& text) override;
    void ShowConfigState(connect::TConfigState state, const std::string& text) override;
    void ShowFirmwareProgress(const std::string& text) override;
    void SetRemoteActions(bool running) override;
    void EnableSave() override;
    void ProjectRead() override { ShowProjectCaption(); }
    connect::TConnectSettings Settings() const override;
    std::string DeviceAddress() const override;
    uint16_t RemotePort() const override;
    uint16_t FirmwarePort() const override;
    uint16_t ConfigPort() const override;
    TProjectData& Project() override { return *ProjectData; }
    uint32_t ProjectId() const override;
    std::unique_ptr<platform::TMemoryStream> EncryptedPassword() const override;
    // StartPreview and StopPreview above serve the connections too.

    // ---- host of the preview (message box and log as above) ----
    void ShowLogWindow() override;
    void PreviewException(const std::exception& e) override;

    // ---- view of the remote display ----
    connect::TClientDisplayInterface* ClientDisplay() override;
    bool DisplayHostEnabled() const override;
    void ShowBusyNotice(const std::string& text) override;
    void HideBusyNotice() override;

    // ---- members ----
    int32_t AlphaMin = 180;
    int32_t AlphaMax = 255;
    int32_t FadeIn = 0;
    TFormDlgLog* LogWindow = nullptr;
    uint8_t NetworkInformation = 0;
    std::string ProjectFileArg;
    std::unique_ptr<TConfigData> ConfigData;
    std::unique_ptr<TProjectData> ProjectData;
    QLabel* PanelRemote = nullptr;
    QLabel* PanelConfig = nullptr;
    QLabel* PanelFirmware = nullptr;
    int32_t ConfigState = 0x40;  // as the indicator shows it
    // The remote, the configuration and the firmware connection with their jobs and the
    // shared delivery queue.
    std::unique_ptr<connect::TConnections> Connections;
    // The replay of the device's display records into the running preview, with the texts and
    // pictures they refer to taken from the project's flash image; bound to the driver while
    // remote operation runs.
    std::unique_ptr<connect::TProjectFlash> RemoteFlash;
    std::unique_ptr<connect::TRemoteDisplay> RemoteDisplay;
    // Ends remote operation when the device stays silent for a whole period.
    std::unique_ptr<connect::TRemoteWatchdog> RemoteWatchdog;
    std::unique_ptr<lumard::TXPortAccess> XPortAccess;
    std::unique_ptr<lumard::TXPortProtocol> XPortProtocol;
    // The running preview, null while none runs.
    connect::TPreviewManagerDyra* PreviewManager = nullptr;
    // While the full view is on: the window size of the normal view, restored when it ends.
    bool FullViewActive = false;
    QSize NormalSize;

    // ---- components ----
    QToolBar* ToolBar = nullptr;
    QToolButton* TB100 = nullptr;
    QToolButton* TB200 = nullptr;
    QToolButton* TB300 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QWidget* Panel = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QWidget* AnimateBusy = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QFrame* PanelBusy = nullptr;
    QLabel* LabelBusy = nullptr;
    QTimer* Timer1 = nullptr;
    // The time-outs of the three connections are timers of the connections (Connections), the
    // remote watchdog's is RemoteWatchdog's.

    // Widths of the four status-bar panels.
    static constexpr int StatusPanelWidths[4] = {100, 100, 100, 70};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildComponents();
    void BindTunnelEvents();
    void UnbindTunnelEvents();
    void BindProtocolEvents();
    void UnbindProtocolEvents();
    // The remote display records to the remote display, or back to the log only.
    void AttachRemoteDisplay();
    void DetachRemoteDisplay();
    void ShowException(const std::string& message);
    void ReapplyZoom();
    void SetIndicator(QLabel* panel, unsigned rgb, bool buttonFace, const std::string& text);

    // Switches the busy display to what the three reasons for it ask, on a change only.
    void ApplyBusy();

    bool busyAsked_ = false;     // ShowBusy(true) of a caller
    bool busyFirmware_ = false;  // the firmware connection is not idle
    bool busyConfig_ = false;    // the configuration connection is not idle
    bool busyShown_ = false;
    bool busyApplied_ = false;
    int alphaBlendValue_ = 255;
    std::unique_ptr<connect::TTimerService> ownTimers_;
    connect::TTimerService* timers_ = nullptr;  // the connections' timers, also the touches' pacing
};

// The main window of the running program.
extern TMain* Main;

} // namespace anvira
