#pragma once
// The display device's bootstrap loader: puts the device into its boot mode with a DTR/RTS
// pattern, asks for the processor id, sends the boot program's data bytes, the flash driver's
// lines (each answered 0x06 or 0x07), waits for the erase (0x01) and sends the firmware's
// lines (each answered 0x02). Pauses and waits go through the tick source (platform/Tick.h).
//
// TBootSequence holds the steps without a window; TFormLoader is the modal window that runs
// them and shows the progress. RunFormLoader is the worker's loader (TLoaderFn).
#include <cstdio>
#include <string>

#include "devdownload/ThreadDownload.h"

namespace istren {

class TComDrv;

// Where the sequence shows its progress. Texts are Windows-1252.
class ILoaderView {
public:
    virtual ~ILoaderView() = default;
    virtual void AddLine(const std::string& text) = 0;
    virtual void Status(int panel, const std::string& text) = 0;
    // The bar's range 0 .. max and its position.
    virtual void Range(int max) = 0;
    virtual void Position(int position) = 0;
    // An error box (caption "Fehler", warning icon).
    virtual void Error(const std::string& text) = 0;
    virtual void Busy(bool on) = 0;
    // Lets the window handle its events; true once the user asked to abort.
    virtual bool ProcessMessages() = 0;
};

class TBootSequence {
public:
    TBootSequence(TComDrv& port, ILoaderView& view, std::string firmware, std::string boot, std::string flash);
    ~TBootSequence();
    TBootSequence(const TBootSequence&) = delete;
    TBootSequence& operator=(const TBootSequence&) = delete;

    // The whole run from the boot-mode pattern to the closed files.
    TLoaderResult Run();

private:
    enum class TStep { Ok, Failed, Aborted };
    TStep BootPattern();
    bool OpenFiles();
    void CloseFiles();
    TStep ProcessorId();
    TStep BootProgram();
    TStep FlashDriver();
    TStep Firmware();
    // Waits up to timeoutMs (polling every sliceMs) for one answer byte; 1 with the byte, 0 on
    // time-out, -1 on abort.
    int WaitByte(int timeoutMs, uint32_t sliceMs, uint8_t& byte);
    int CountLines(std::FILE* file);
    bool ReadLine(std::FILE* file, std::string& line);
    bool BadRecord(const std::string& line, const std::string& name);

    TComDrv& port_;
    ILoaderView& view_;
    std::string firmware_, boot_, flash_;
    std::FILE* bootFile_ = nullptr;
    std::FILE* flashFile_ = nullptr;
    std::FILE* firmwareFile_ = nullptr;
    int position_ = 0;
};

// Parses one Intel-HEX line (without its line end): true when it starts with ':', holds hex
// pairs only, its byte count matches its length and its checksum is right.
bool ParseHexRecord(const std::string& line, uint8_t& type, std::string& data);

// The modal loader window on the GUI thread (asked through a blocking call from another
// thread); Done, Failed, or Aborted for the abort button.
TLoaderResult RunFormLoader(TComDrv& port, const std::string& firmware, const std::string& boot,
                            const std::string& flash);

} // namespace istren
