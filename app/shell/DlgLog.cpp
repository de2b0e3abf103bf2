#include "app/shell/DlgLog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/ProtokollDatei.h"
#include "app/shell/ShellPlatform.h"
#include "platform/CodePage.h"

namespace anvira {

std::string LogFilePath() {
    return ShellTempFolder() + "Anvira.log";
}

TFormDlgLog::TFormDlgLog(QWidget* owner, const std::string& logFile)
    : QWidget(owner, Qt::Window),
      logFile_(std::make_unique<TProtokollDatei>(logFile.empty() ? LogFilePath() : logFile)) {
    setObjectName("FormDlgLog");
    setWindowTitle("FormDlgLog");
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
    ButtonClear = new QPushButton("Clear", Panel2);
    ButtonClear->setObjectName("ButtonClear");
    side->addWidget(ButtonClear);
    side->addStretch(1);
    outer->addWidget(Panel2);
    connect(ButtonClear, &QPushButton::clicked, this, &TFormDlgLog::ButtonClearClick);

    logFile_->enabled = true;
    logFile_->Reset("TFormDlgLog::TFormDlgLog");
}

TFormDlgLog::~TFormDlgLog() = default;

void TFormDlgLog::AddLine(const std::string& text) {
    Memo1->appendPlainText(QString::fromStdString(platform::Cp1252ToUtf8(text)));
    logFile_->WriteLine(text);
}

std::string TFormDlgLog::MemoText() const {
    return Memo1->toPlainText().toStdString();
}

void TFormDlgLog::ButtonClearClick() {
    Memo1->clear();
}

} // namespace anvira
