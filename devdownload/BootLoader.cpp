/*
 * Runs the display device's serial bootstrap download and hosts the modal window that shows it.
 * Run chains BootPattern, OpenFiles, ProcessorId, BootProgram, FlashDriver and Firmware, and the
 * first step that is not Ok decides the result. Each file step sizes the progress bar with
 * CountLines, which rewinds the file, and checks every line with ParseHexRecord before sending any
 * of it. The sequence runs on the GUI thread inside a TFormLoader timer callback. Abort requests
 * therefore reach it only through ProcessMessages, which pumps the event loop between device
 * exchanges.
 */
#include "devdownload/BootLoader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "devdownload/ComDrv.h"
#include "devdownload/Texts.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "platform/qt/QtSupport.h"

namespace istren {

namespace {

// CountLines counts a line of L characters as L / 254 + 1 bar units, e.g. 600 characters give 3.
constexpr int kLineLength = 254;

// Two hex digits at text[at] and text[at + 1], either case, e.g. "1F" gives 31; -1 on any other
// character.
int Hex(const std::string& text, size_t at) {
    int v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= c - '0';
        else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
        else return -1;
    }
    return v;
}

constexpr uint8_t kEndRecord = 0x01;

// A sound Intel-HEX end-of-file record (type 01).
bool IsEndRecord(const std::string& line) {
    uint8_t type = 0;
    std::string data;
    return ParseHexRecord(line, type, data) && type == kEndRecord;
}

// Only the first %s is replaced, e.g. "X %s" with Boot.hex gives "X Boot.hex"; a text without %s
// comes back unchanged.
std::string Format(int id, const std::string& value) {
    const std::string& pattern = Text(id);
    const size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + value + pattern.substr(at + 2);
}

} // namespace

bool ParseHexRecord(const std::string& line, uint8_t& type, std::string& data) {
    // 11 characters is the shortest record (colon, count, 4 address digits, type, checksum), and
    // everything after the colon must be whole hex pairs.
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2) return false;
    unsigned sum = 0;
    // Sums every byte including the checksum; a sound record adds up to 0 mod 256, e.g.
    // :00000001FF gives 0x100.
    for (size_t i = 1; i < line.size(); i += 2) {
        const int v = Hex(line, i);
        if (v < 0) return false;
        sum += unsigned(v);
    }
    const int count = Hex(line, 1);
    // The length must match the count byte exactly; type and data are written only after every
    // check passed, so a failed parse leaves them untouched.
    if (line.size() != size_t(11 + 2 * count) || (sum & 0xFF) != 0) return false;
    type = uint8_t(Hex(line, 7));
    data.clear();
    for (int i = 0; i < count; ++i) data += char(Hex(line, 9 + 2 * size_t(i)));
    return true;
}

TBootSequence::TBootSequence(TComDrv& port, ILoaderView& view, std::string firmware, std::string boot,
                             std::string flash)
    : port_(port), view_(view), firmware_(std::move(firmware)), boot_(std::move(boot)), flash_(std::move(flash)) {}

TBootSequence::~TBootSequence() { CloseFiles(); }

// An aborted boot pattern ends the run before any file is opened; after OpenFiles succeeds, the
// files are closed and the closing line shown whatever the later steps return.
TLoaderResult TBootSequence::Run() {
    view_.AddLine(Text(22112));
    TStep step = BootPattern();
    if (step == TStep::Ok) {
        if (!OpenFiles()) return TLoaderResult::Failed;
        step = ProcessorId();
        if (step == TStep::Ok) step = BootProgram();
        if (step == TStep::Ok) step = FlashDriver();
        if (step == TStep::Ok) step = Firmware();
        CloseFiles();
        view_.AddLine(Text(22113));
    }
    switch (step) {
    case TStep::Ok: return TLoaderResult::Done;
    case TStep::Aborted: return TLoaderResult::Aborted;
    case TStep::Failed: break;
    }
    return TLoaderResult::Failed;
}

TBootSequence::TStep TBootSequence::BootPattern() {
    // 400 passes, each with DTR low between two 3 ms sleeps; RTS is low from pass 202 through 301,
    // and the abort flag is checked once per pass.
    for (int pass = 1; pass <= 400; ++pass) {
        if (view_.ProcessMessages()) return TStep::Aborted;
        platform::Sleep(3);
        port_.SetDtr(false);
        platform::Sleep(3);
        port_.SetDtr(true);
        if (pass == 202) port_.SetRts(false);
        if (pass == 302) port_.SetRts(true);
    }
    return TStep::Ok;
}

bool TBootSequence::OpenFiles() {
    struct Item {
        const std::string& path;
        std::FILE*& file;
        int error;
    };
    for (const Item& item : {Item{boot_, bootFile_, 22095}, Item{flash_, flashFile_, 22096},
                             Item{firmware_, firmwareFile_, 22097}}) {
        item.file = std::fopen(item.path.c_str(), "rb");
        // The first file that fails closes those already open and shows its own error text; binary
        // mode keeps the CR for ReadLine to drop.
        if (!item.file) {
            CloseFiles();
            view_.Error(Text(item.error));
            return false;
        }
    }
    view_.AddLine(Text(22098));
    return true;
}

void TBootSequence::CloseFiles() {
    for (std::FILE** f : {&bootFile_, &flashFile_, &firmwareFile_}) {
        if (*f) std::fclose(*f);
        *f = nullptr;
    }
}

// A line without its line end; a CR before the LF is dropped as a text-mode read would.
bool TBootSequence::ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') break;
        line += char(c);
    }
    // False only when nothing was read before end of file; a last line without LF is still
    // returned, and a blank line comes back empty and then fails ParseHexRecord.
    if (c == EOF && line.empty()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

int TBootSequence::CountLines(std::FILE* file) {
    int count = 0;
    std::string line;
    while (ReadLine(file, line)) count += int(line.size() / kLineLength) + 1;
    // Rewinding hands the file back at its start to the step that sends it, and position_ restarts
    // at 0 for the new bar.
    std::rewind(file);
    view_.Range(count);
    position_ = 0;
    view_.Position(0);
    return count;
}

bool TBootSequence::BadRecord(const std::string& line, const std::string& name) {
    uint8_t type = 0;
    std::string data;
    if (ParseHexRecord(line, type, data)) return false;
    view_.Error(Format(22101, name));
    return true;
}

// Abort is checked before each read and the deadline after it, so even a zero time-out takes a
// byte already waiting; ReadByte is called only when RxCount reports one.
int TBootSequence::WaitByte(int timeoutMs, uint32_t sliceMs, uint8_t& byte) {
    const platform::Deadline deadline{uint32_t(timeoutMs)};
    for (;;) {
        if (view_.ProcessMessages()) return -1;
        if (port_.RxCount() > 0 && port_.ReadByte(&byte)) return 1;
        if (deadline.Expired()) return 0;
        platform::Sleep(sliceMs);
    }
}

TBootSequence::TStep TBootSequence::ProcessorId() {
    // The single 0 byte needs the std::string overload of Write, which sends embedded zeros.
    if (!port_.Write(std::string(1, '\0'))) return TStep::Failed;
    platform::Sleep(50);
    // Two bytes because ReadBlock stores a 0 behind the byte it read; the id is shown as hex, e.g.
    // 0x5A as CPU-ID: 5A.
    unsigned char id[2] = {};
    if (!port_.ReadBlock(id, 1)) {
        view_.Error(Text(22099));
        return TStep::Failed;
    }
    char text[32];
    std::snprintf(text, sizeof text, "CPU-ID: %X", unsigned(id[0]));
    view_.Status(2, text);
    return TStep::Ok;
}

TBootSequence::TStep TBootSequence::BootProgram() {
    CountLines(bootFile_);
    view_.AddLine(Text(22100));
    platform::Sleep(100);
    view_.Position(0);
    std::string line;
    while (ReadLine(bootFile_, line)) {
        if (view_.ProcessMessages()) return TStep::Aborted;
        if (BadRecord(line, "Boot.hex")) return TStep::Failed;
        uint8_t type = 0;
        std::string data;
        ParseHexRecord(line, type, data);
        // Only data records send bytes: their data without the address, one byte per write with 5
        // ms before each; other types only move the bar.
        if (type == 0) {
            for (char c : data) {
                platform::Sleep(5);
                if (!port_.Write(std::string(1, c))) return TStep::Failed;
            }
            platform::Sleep(5);
        }
        view_.Position(++position_);
        if (type == kEndRecord) break;  // nothing behind the end record belongs to the program
    }
    platform::Sleep(50);
    view_.Position(0);
    return TStep::Ok;
}

TBootSequence::TStep TBootSequence::FlashDriver() {
    CountLines(flashFile_);
    view_.AddLine(Text(22102));
    std::string line;
    while (ReadLine(flashFile_, line)) {
        if (view_.ProcessMessages()) return TStep::Aborted;
        if (BadRecord(line, "Flash.hex")) return TStep::Failed;
        for (char c : line + "\n")
            if (!port_.Write(std::string(1, c))) return TStep::Failed;
        uint8_t answer = 0;
        // Each line needs 0x06 or 0x07 within 500 ms, polled every 1 ms; silence shows 22104 and
        // any other byte 22103.
        const int got = WaitByte(500, 1, answer);
        if (got < 0) return TStep::Aborted;
        if (got == 0) {
            view_.Error(Text(22104));
            return TStep::Failed;
        }
        if (answer != 0x06 && answer != 0x07) {
            view_.Error(Text(22103));
            return TStep::Failed;
        }
        view_.Position(++position_);
        // The driver's end record starts the erase: a line behind it would reach the device as
        // a line of the firmware.
        if (IsEndRecord(line)) break;
    }
    view_.Position(0);
    view_.AddLine(Text(22105));
    // Busy(false) follows the 12 s wait for the erase answer 0x01 on every outcome, so the wait
    // cursor is always restored; a driver file without an end record also reaches this wait.
    view_.Busy(true);
    uint8_t answer = 0;
    const int got = WaitByte(12000, 10, answer);
    view_.Busy(false);
    if (got < 0) return TStep::Aborted;
    if (got == 0) {
        view_.Error(Text(22104));
        return TStep::Failed;
    }
    if (answer != 0x01) {
        view_.Error(Text(22103));
        return TStep::Failed;
    }
    view_.AddLine(Text(22106));
    view_.Position(0);
    return TStep::Ok;
}

TBootSequence::TStep TBootSequence::Firmware() {
    CountLines(firmwareFile_);
    view_.AddLine(Text(22107));
    view_.Position(0);
    // Bytes still waiting from the flash step are dropped so the first answer read belongs to the
    // first firmware line.
    uint8_t stale = 0;
    while (port_.RxCount() > 0 && port_.ReadByte(&stale)) {
    }
    std::string line;
    while (ReadLine(firmwareFile_, line)) {
        if (view_.ProcessMessages()) return TStep::Aborted;
        if (BadRecord(line, firmware_)) return TStep::Failed;
        // Unlike the flash driver, a firmware line goes out in one write, and each needs 0x02
        // within 10 s.
        if (!port_.Write(line + "\n")) return TStep::Failed;
        uint8_t answer = 0;
        const int got = WaitByte(10000, 10, answer);
        if (got < 0) return TStep::Aborted;
        if (got == 0) {
            view_.Error(Text(22104));
            return TStep::Failed;
        }
        if (answer != 0x02) {
            view_.Error(Text(22103));
            return TStep::Failed;
        }
        view_.Position(++position_);
        // With the end record the device starts its new firmware and takes no further line.
        if (IsEndRecord(line)) break;
    }
    for (int id : {22108, 22109, 22110, 22111}) view_.AddLine(Text(id));
    view_.Position(0);
    return TStep::Ok;
}

namespace {

// The modal loader window: memo, progress bar, three status panels and the abort button. The
// button before the run ends the window with the abort result; during the run it stops the
// sequence at its next step.
class TFormLoader : public QDialog, private ILoaderView {
public:
    static constexpr int kAbort = 3;

    TFormLoader(TComDrv& port, std::string firmware, std::string boot, std::string flash)
        : port_(port), firmware_(std::move(firmware)), boot_(std::move(boot)), flash_(std::move(flash)) {
        using platform::qt::FromCp1252;
        setWindowTitle(FromCp1252(Text(TXT_BOOTSTRAP_LOADER)));
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint);
        setFixedSize(495, 307);
        auto* layout = new QVBoxLayout(this);
        memo_ = new QPlainTextEdit(this);
        memo_->setReadOnly(true);
        memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        button_ = new QPushButton(FromCp1252(Text(TXT_ABBRECHEN)), this);
        progress_ = new QProgressBar(this);
        progress_->setRange(0, 100);
        status_ = new QStatusBar(this);
        const int widths[3] = {150, 120, 70};
        for (int i = 0; i < 3; ++i) {
            panels_[i] = new QLabel(this);
            panels_[i]->setFixedWidth(widths[i]);
            status_->addWidget(panels_[i]);
        }
        layout->addWidget(memo_);
        layout->addWidget(button_);
        layout->addWidget(progress_);
        layout->addWidget(status_);
        connect(button_, &QPushButton::clicked, this, [this] { Abort(); });
    }

    TLoaderResult result = TLoaderResult::Failed;

    // Escape counts as the abort button: the window closes only when the sequence has ended.
    void reject() override { Abort(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignored so the window stays until the sequence ends; before the run starts, Abort closes
        // it through done.
        event->ignore();
        Abort();
    }

    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        memo_->clear();
        panels_[0]->clear();
        panels_[2]->clear();
        // Chained timers let the window appear first; the sequence then runs to its end inside the
        // inner callback, with DTR and RTS raised 20 ms before the boot pattern starts.
        QTimer::singleShot(100, this, [this] {
            memo_->clear();
            port_.Purge();
            port_.SetDtr(true);
            port_.SetRts(true);
            QTimer::singleShot(20, this, [this] {
                running_ = true;
                TBootSequence sequence(port_, *this, firmware_, boot_, flash_);
                result = sequence.Run();
                running_ = false;
                finished_ = true;
                done(result == TLoaderResult::Aborted ? kAbort : QDialog::Rejected);
            });
        });
    }

private:
    // During the run only the flag is set, for the sequence to see at its next ProcessMessages;
    // after the run this does nothing.
    void Abort() {
        if (running_) abort_ = true;
        else if (!finished_) done(kAbort);
    }
    void AddLine(const std::string& text) override {
        memo_->appendPlainText(platform::qt::FromCp1252(text));
        // Painted at once because the event loop does not run between ProcessMessages calls.
        memo_->repaint();
    }
    void Status(int panel, const std::string& text) override {
        if (panel >= 0 && panel < 3) panels_[panel]->setText(platform::qt::FromCp1252(text));
    }
    // A range below 1 becomes 0..1, since QProgressBar shows a busy indicator when minimum and
    // maximum are both 0.
    void Range(int max) override { progress_->setRange(0, max > 0 ? max : 1); }
    void Position(int position) override { progress_->setValue(position); }
    void Error(const std::string& text) override {
        platform::ShowMessageBox(text, Text(TXT_FEHLER), platform::MB_ICONWARNING);
    }
    void Busy(bool on) override {
        if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
    }
    bool ProcessMessages() override {
        QCoreApplication::processEvents();
        return abort_;
    }

    TComDrv& port_;
    std::string firmware_, boot_, flash_;
    QPlainTextEdit* memo_;
    QPushButton* button_;
    QProgressBar* progress_;
    QStatusBar* status_;
    QLabel* panels_[3];
    bool running_ = false;
    bool finished_ = false;
    bool abort_ = false;
};

} // namespace

TLoaderResult RunFormLoader(TComDrv& port, const std::string& firmware, const std::string& boot,
                            const std::string& flash) {
    TLoaderResult result = TLoaderResult::Failed;
    auto run = [&] {
        TFormLoader form(port, firmware, boot, flash);
        const int code = form.exec();
        // kAbort covers an abort before the run, when form.result is still Failed, as well as one
        // during it.
        result = code == TFormLoader::kAbort ? TLoaderResult::Aborted : form.result;
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return TLoaderResult::Failed;
    // A blocking queued call to the caller's own thread would deadlock, so the GUI thread runs the
    // form directly; another thread waits until run has stored result.
    if (QThread::currentThread() == app->thread()) run();
    else QMetaObject::invokeMethod(app, run, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace istren
