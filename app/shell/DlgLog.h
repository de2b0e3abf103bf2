#pragma once
// The log window: every log line of the program goes to its memo and to the log file
// "Anvira.log" in the temporary folder, which each new window starts afresh.
#include <memory>
#include <string>

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace anvira {

class TProtokollDatei;

// Full path of the program's log file: "Anvira.log" in the per-user temporary folder.
std::string LogFilePath();

class TFormDlgLog : public QWidget {
    Q_OBJECT
public:
    // Creates the window (not shown) and starts the log file with "TFormDlgLog::TFormDlgLog".
    // An empty file name means LogFilePath().
    explicit TFormDlgLog(QWidget* owner, const std::string& logFile = {});
    ~TFormDlgLog() override;

    // Appends the text (8-bit UI code page) as a new memo line and writes it to the log file.
    void AddLine(const std::string& text);

    // Places the window at the screen's top left edge, 1024 pixels high, or as high as the
    // screen's free area allows (frame included).
    void PlaceAtScreenEdge();

    // The memo's whole text, lines separated by '\n' (UTF-8).
    std::string MemoText() const;
    const TProtokollDatei& LogFile() const { return *logFile_; }

    QFrame* Panel1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* ButtonClear = nullptr;

public slots:
    // Empties the memo; the log file keeps its lines.
    void ButtonClearClick();

private:
    std::unique_ptr<TProtokollDatei> logFile_;
};

} // namespace anvira
