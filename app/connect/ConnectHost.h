#pragma once
// What the device connections need of the program around them: the message box, the log
// window, the indicators and the busy display of the main window, the remote actions, the
// preview and the remote watchdog, the save action, the settings and the open project. The main window
// implements it; tests implement it without a window.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class TMemoryStream;
}

namespace anvira {
class TProjectData;
}

namespace anvira::connect {

enum class TRemoteState : uint8_t;
enum class TFirmwareState : int16_t;
enum class TConfigState : uint32_t;

// The settings the connections read, taken afresh whenever a connection opens or checks one.
struct TConnectSettings {
    int32_t TimeoutRemote = 10000;    // ms, "TimeoutClient"
    int32_t TimeoutFirmware = 10000;  // ms, "TimeoutClient"
    int32_t TimeoutConfig = 10000;    // ms, "TimeoutClient"
    bool UseRemoteBusyFlag = false;   // a device busy with feeds or e-mails refuses remote operation
    bool ShowDLAddr = false;          // progress shows the transfer address, not the percentage
    int32_t HardwareId[3] = {1, 1, 1};  // "HardwareId1" to "HardwareId3"; their low 16 bits count
};

class IConnectHost {
public:
    virtual ~IConnectHost() = default;

    // The program's message box: Windows style word in, button code out.
    virtual int ShowMessage(const std::string& text, const std::string& caption, unsigned style) = 0;
    // The log window: whether it exists, and one line for it.
    virtual bool LogActive() const = 0;
    virtual void Log(const std::string& line) = 0;

    // Indicators: the state with the text it shows; the firmware panel also takes progress.
    // The firmware indicator switches the busy display: on when authorized, off when idle.
    virtual void ShowRemoteState(TRemoteState state, const std::string& text) = 0;
    virtual void ShowFirmwareState(TFirmwareState state, const std::string& text) = 0;
    virtual void ShowConfigState(TConfigState state, const std::string& text) = 0;
    virtual void ShowFirmwareProgress(const std::string& text) = 0;
    virtual void ShowBusy(bool busy) = 0;

    // Remote operation: running disables the start action and enables the stop action.
    virtual void SetRemoteActions(bool running) = 0;
    virtual void StartPreview() = 0;
    virtual void StopPreview() = 0;
    virtual void StartRemoteWatchdog() = 0;
    virtual void RetriggerRemoteWatchdog() = 0;
    virtual void StopRemoteWatchdog() = 0;
    // A job changed the project: saving is offered.
    virtual void EnableSave() = 0;
    // What a settings read brought has gone into the project: what shows the project follows it
    // (the window caption names the device). Nothing by default.
    virtual void ProjectRead() {}

    virtual TConnectSettings Settings() const = 0;

    // The open project: where the device is and how it is authorized.
    virtual std::string DeviceAddress() const = 0;
    virtual uint16_t RemotePort() const = 0;
    virtual uint16_t FirmwarePort() const = 0;
    virtual uint16_t ConfigPort() const = 0;
    virtual uint32_t ProjectId() const = 0;
    // A new stream holding the encrypted device password, positioned at its start.
    virtual std::unique_ptr<platform::TMemoryStream> EncryptedPassword() const = 0;
    // The project record the configuration jobs read and change and the upload replaces the
    // device data of.
    virtual TProjectData& Project() = 0;
};

} // namespace anvira::connect
