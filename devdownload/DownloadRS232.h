#pragma once
// The exported serial download job: one object per USB download. The constructor finds the
// bridge's port (automatic search by the bridge's ids, or the configured port); Execute shows
// the progress window modally while the download worker talks to the device on its own thread,
// and returns the worker's result. Nothing raised inside Execute reaches the caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace platform {
class TMemoryStream;
class TSerialPort;
}

namespace istren {

class TComDrv;
class TDyraProtokollRS232;
class TMyRegistryDyraCl;
class TThreadDownload;

// The information box of a failed bridge call (statuses 1, 2, 3 and 255).
void ShowCp210xStatus(int status);

// The text of a port that exists but may not be opened by this user (errno EACCES or EPERM):
// it names the device and the missing read and write permission (and the device's group,
// when known); "" for any other failure.
std::string PortPermissionText(int err, const std::string& path);
// The text of a port that did not open for a reason the user can mend: the permission text
// above, or, for a device that another program has open, one that names the device (and that
// program, when it is known); "" for any other failure.
std::string PortOpenFailureText(const platform::TSerialPort& port);

class TDownloadRS232 {
public:
    // Throws EConfigDataDyraCl when the common documents folder or a settings folder is missing.
    TDownloadRS232(QWidget* owner, void* ets2, void* windowHandle, const std::string& distributor,
                   const std::string& programFile, bool keepApplication, const std::string& unused = {});
    ~TDownloadRS232();
    TDownloadRS232(const TDownloadRS232&) = delete;
    TDownloadRS232& operator=(const TDownloadRS232&) = delete;

    // What a download loads, in which its file must hold data: a project's flash image from this
    // window; a firmware file's data in this one (the bootstrap loader sends every line of it).
    static constexpr uint32_t kSoftwareFirst = 0x200000;
    static constexpr uint32_t kSoftwareLast = 0x7FFEFF;
    static constexpr uint32_t kFirmwareFirst = 0x000000;
    static constexpr uint32_t kFirmwareLast = 0x23EDFF;

    // True when the worker reported success.
    bool Execute(platform::TMemoryStream* oldData, platform::TMemoryStream* newData, bool software, bool firmware,
                 bool firmwareFromFile, const std::string& firmwareFile);

    // Direct operations on the caller's thread; they throw anvira::E_ErrorStr on failure.
    bool IdentifySystem(uint16_t* hardwareId, uint16_t* firmwareVersion);
    bool GetMemoryData(uint32_t address, uint8_t count, uint8_t* buffer);
    bool WatchdogRetrigger(uint8_t time);

    void Delay(uint32_t ms);
    bool SetupRS232();
    bool SetupRS232ForUSB();

    // True when the automatic port search found no usable bridge.
    bool bNoDevice = false;

    TComDrv& Port() { return *port_; }
    TMyRegistryDyraCl& Settings() { return *settings_; }
    const std::string& DocumentsFolder() const { return documents_; }
    const std::string& ProgramFolder() const { return program_; }

private:
    void PreparePort(const char* operation, int line);
    // The box of a port that did not open: the missing permission when that was the cause,
    // else the given box.
    void ShowOpenFailure(void (*otherwise)());
    [[noreturn]] void Fail(const char* operation, const std::string& reason, int line);

    QWidget* owner_;
    void* ets2_;
    void* windowHandle_;
    std::unique_ptr<TMyRegistryDyraCl> settings_;
    platform::TMemoryStream* oldData_ = nullptr;
    platform::TMemoryStream* newData_ = nullptr;
    bool software_ = false;
    bool firmware_ = false;
    uint16_t maxRepeat_ = 3;
    bool keepApplication_;
    std::unique_ptr<TComDrv> port_;
    uint32_t delayAfterDtr_ = 1000;
    std::unique_ptr<TDyraProtokollRS232> protokoll_;
    std::string documents_;
    std::string program_;
    std::string denied_;  // why the found bridge's port did not open (no permission, another program)
};

// The class the main program constructs.
class TDyraDownloadRS232 : public TDownloadRS232 {
public:
    using TDownloadRS232::TDownloadRS232;
};

} // namespace istren
