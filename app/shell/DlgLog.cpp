/*
 * The log window: a read-only, unwrapped text view beside a narrow column with a clear button,
 * where every added line is also written to a log file. AddLine converts the text from
 * Windows-1252 for display and hands it to the file unchanged. The constructor enables the file
 * and calls its Reset. PlaceAtScreenEdge puts the window at the top left of the primary screen's
 * free area.
 */
#include "app/shell/DlgLog.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/include/ProtokollDatei.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"

namespace anvira {

std::string LogFilePath() {
    // The name is appended as is, with no separator in between.
    return platform::TempFolder() + "Anvira.log";
}

TFormDlgLog::TFormDlgLog(QWidget* owner, const std::string& logFile)
    : QWidget(owner, Qt::Window),
      logFile_(std::make_unique<TProtokollDatei>(logFile.empty() ? LogFilePath() : logFile)) {
    setObjectName("FormDlgLog");
    setWindowTitle("Protokoll");
    resize(540, 474);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    inner->addWidget(Memo1);
    outer->addWidget(Panel1, 1);

    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(98);
    auto* side = new QVBoxLayout(Panel2);
    ButtonClear = new QPushButton(QString::fromUtf8("L\xC3\xB6schen"), Panel2);
    ButtonClear->setObjectName("ButtonClear");
    side->addWidget(ButtonClear);
    side->addStretch(1);
    outer->addWidget(Panel2);
    connect(ButtonClear, &QPushButton::clicked, this, &TFormDlgLog::ButtonClearClick);

    logFile_->enabled = true;
    logFile_->Reset("TFormDlgLog::TFormDlgLog");
}

TFormDlgLog::~TFormDlgLog() = default;

void TFormDlgLog::PlaceAtScreenEdge() {
    // Without a primary screen the window goes to (0,0) with height 1024.
    int height = 1024;
    QPoint topLeft(0, 0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        topLeft = free.topLeft();
        // The window manager adds the title bar above the client area.
        const int frame = std::max(0, frameGeometry().height() - geometry().height());
        // The frame allowance is at least 30: free height 1040 with a 22-pixel frame gives
        // min(1024, 1040 - 30) = 1010.
        height = std::min(height, free.height() - std::max(frame, 30));
    }
    move(topLeft);
    // The height never drops below the layout's minimum size hint.
    resize(width(), std::max(height, minimumSizeHint().height()));
}

void TFormDlgLog::AddLine(const std::string& text) {
    Memo1->appendPlainText(platform::qt::FromCp1252(text));
    logFile_->WriteLine(text);
}

std::string TFormDlgLog::MemoText() const {
    return Memo1->toPlainText().toStdString();
}

void TFormDlgLog::ButtonClearClick() {
    // Only the view is emptied; lines already written to the file stay there.
    Memo1->clear();
}

} // namespace anvira
