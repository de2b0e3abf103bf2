/*
 * Builds the EIB test dialog by hand at fixed pixel positions. Each button goes through Run, which
 * brackets that button's command with StartComm and StopComm on the shared Protokoll object and
 * writes the outcome into the result field of its group. RunDebugProtokollEib shows the dialog
 * modally, unless SetDebugProtokollEibRunner has installed a replacement runner. That runner lives
 * in a function-local static guarded by a mutex.
 */
#include "devdownload/DebugProtokollEib.h"

#include <mutex>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "devdownload/ProtokollEIB.h"

namespace istren {
namespace {

// The hour-glass cursor for the lifetime of a button's run.
class THourGlass {
public:
    // The cursor is only changed when a QApplication exists; the destructor restores it on every
    // return path of Run.
    THourGlass() {
        if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~THourGlass() {
        if (qApp) QApplication::restoreOverrideCursor();
    }
};

QPushButton* Button(QWidget* parent, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setGeometry(x, y, w, h);
    // Without auto-default, focusing a command button does not make it the dialog's default, so
    // Enter does not trigger it.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* ResultField(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(10, 158, 218, 24);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    QPalette p = e->palette();
    // The base colour is taken from the button colour, so the read-only field looks like a panel
    // rather than an input box.
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    e->setPalette(p);
    return e;
}

QGroupBox* Group(QWidget* parent, const char* title, int x, int w) {
    auto* g = new QGroupBox(QString::fromLatin1(title), parent);
    g->setGeometry(x, 10, w, 198);
    return g;
}

// The mutex guards only the reading and replacing of the runner.
std::mutex runnerMutex;
TDebugProtokollEibRunner& Runner() {
    static TDebugProtokollEibRunner runner;
    return runner;
}

} // namespace

TFormDebugProtokollEib::TFormDebugProtokollEib(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Debug: Protokoll EIB"));
    // A dialog border with only the system menu: no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The size is fixed because all child geometry below is absolute and does not follow resizing.
    setFixedSize(775, 274);
    ButtonOk = Button(this, "&Ok", 342, 236, 92, 31);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    PanelMain = new QWidget(this);
    PanelMain->setGeometry(10, 10, 759, 218);

    GroupBoxFunktionen = Group(PanelMain, "Funktionen", 10, 237);
    ButtonSystemAbfrage = Button(GroupBoxFunktionen, "SystemAbfrage", 10, 30, 218, 30);
    ButtonWatchdogRetrigger = Button(GroupBoxFunktionen, "WatchdogRetrigger", 10, 69, 218, 31);
    ButtonChecksummenAbfrage = Button(GroupBoxFunktionen, "ChecksummenAbfrage", 10, 108, 218, 31);
    EditResultFunktion = ResultField(GroupBoxFunktionen);

    GroupBox1 = Group(PanelMain, "Applikation", 266, 237);
    EditResultApplikation = ResultField(GroupBox1);
    ButtonApplicationStop = Button(GroupBox1, "Stop", 10, 69, 218, 31);
    // Start sits above Stop on screen (y 30 against 69), although it is created second.
    ButtonApplicationStart = Button(GroupBox1, "Start", 10, 30, 218, 30);

    GroupBoxDownload = Group(PanelMain, "Download", 512, 238);
    EditResultDownload = ResultField(GroupBoxDownload);
    ButtonDownloadStop = Button(GroupBoxDownload, "Stop", 10, 69, 218, 31);
    ButtonDownloadStart = Button(GroupBoxDownload, "Start", 10, 30, 218, 30);
    // This button has no caption; its handler runs only StartComm and StopComm.
    ButtonDownloadData = Button(GroupBoxDownload, "", 10, 108, 218, 31);

    // Tab order within the boxes; the result fields take no focus.
    setTabOrder(ButtonSystemAbfrage, ButtonWatchdogRetrigger);
    setTabOrder(ButtonWatchdogRetrigger, ButtonChecksummenAbfrage);
    setTabOrder(ButtonApplicationStop, ButtonApplicationStart);
    setTabOrder(ButtonDownloadStop, ButtonDownloadStart);
    setTabOrder(ButtonDownloadStart, ButtonDownloadData);

    connect(ButtonSystemAbfrage, &QPushButton::clicked, this, [this] { ButtonSystemAbfrageClick(); });
    connect(ButtonWatchdogRetrigger, &QPushButton::clicked, this, [this] { ButtonWatchdogRetriggerClick(); });
    connect(ButtonChecksummenAbfrage, &QPushButton::clicked, this, [this] { ButtonChecksummenAbfrageClick(); });
    connect(ButtonApplicationStart, &QPushButton::clicked, this, [this] { ButtonApplicationStartClick(); });
    connect(ButtonApplicationStop, &QPushButton::clicked, this, [this] { ButtonApplicationStopClick(); });
    connect(ButtonDownloadStart, &QPushButton::clicked, this, [this] { ButtonDownloadStartClick(); });
    connect(ButtonDownloadStop, &QPushButton::clicked, this, [this] { ButtonDownloadStopClick(); });
    connect(ButtonDownloadData, &QPushButton::clicked, this, [this] { ButtonDownloadDataClick(); });
    FormCreate();
}

void TFormDebugProtokollEib::FormCreate() {
    EditResultFunktion->clear();
    EditResultApplikation->clear();
    EditResultDownload->clear();
}

void TFormDebugProtokollEib::FormShow() {
    raise();
    activateWindow();
}

void TFormDebugProtokollEib::showEvent(QShowEvent* event) {
    // The base handler runs first, so the window is already shown when it is raised and activated.
    QDialog::showEvent(event);
    FormShow();
}

void TFormDebugProtokollEib::Run(QLineEdit* field, const std::vector<Step>& steps,
                                 const std::function<QString()>& okText) {
    THourGlass hourGlass;
    // The old result is cleared first, so a stale outcome never stays next to a new run.
    field->clear();
    // Without a Protokoll object, the run is reported as a StartComm failure and nothing is sent.
    if (!Protokoll) {
        field->setText(QStringLiteral("Fehler: StartComm()"));
        return;
    }
    std::vector<Step> all;
    all.push_back({"StartComm", [this] { return Protokoll->StartComm(); }});
    all.insert(all.end(), steps.begin(), steps.end());
    all.push_back({"StopComm", [this] { return Protokoll->StopComm(); }});
    // The steps run in order: StartComm, then the button's own steps, then StopComm. The first
    // step that returns false names the failure and ends the run.
    for (const Step& s : all) {
        if (!s.run()) {
            field->setText(QStringLiteral("Fehler: ") + QString::fromLatin1(s.name) + QStringLiteral("()"));
            return;
        }
    }
    // okText runs only after every step succeeded, so it can read values that the steps filled in.
    field->setText(okText());
}

void TFormDebugProtokollEib::ButtonSystemAbfrageClick() {
    Run(EditResultFunktion, {{"SystemAbfrage", [this] { return Protokoll->SystemAbfrage(); }}},
        [] { return QStringLiteral("Ok"); });
}

void TFormDebugProtokollEib::ButtonWatchdogRetriggerClick() {
    Run(EditResultFunktion, {{"WatchdogRetrigger", [this] { return Protokoll->WatchdogRetrigger(0x12); }}},
        [] { return QStringLiteral("Ok"); });
}

void TFormDebugProtokollEib::ButtonChecksummenAbfrageClick() {
    // sum is filled by the step and formatted by okText, both inside Run, before this method
    // returns; when a step fails, it is not shown.
    uint16_t sum = 0;
    Run(EditResultFunktion, {{"ChecksummeAbfrage", [this, &sum] { return Protokoll->ChecksummeAbfrage(0x12345, 16, &sum); }}},
        [&sum] { return QString::asprintf("Checksumme = 0x%04X", unsigned(sum)); });
}

void TFormDebugProtokollEib::ButtonApplicationStartClick() {
    Run(EditResultApplikation, {{"ApplikationStart", [this] { return Protokoll->ApplikationStart(); }}},
        [] { return QStringLiteral("Ok"); });
}

void TFormDebugProtokollEib::ButtonApplicationStopClick() {
    Run(EditResultApplikation, {{"ApplikationStop", [this] { return Protokoll->ApplikationStop(); }}},
        [] { return QStringLiteral("Ok"); });
}

void TFormDebugProtokollEib::ButtonDownloadStartClick() {
    Run(EditResultDownload, {{"DownloadStart", [this] { return Protokoll->DownloadStart(0x12345, 5, 1, 0x5A); }}},
        [] { return QStringLiteral("Ok"); });
}

void TFormDebugProtokollEib::ButtonDownloadStopClick() {
    Run(EditResultDownload, {{"DownloadStop", [this] { return Protokoll->DownloadStop(); }}},
        [] { return QStringLiteral("Ok"); });
}

void TFormDebugProtokollEib::ButtonDownloadDataClick() {
    // No command steps: only StartComm and StopComm run, and on success the field reads "nicht
    // implementiert".
    Run(EditResultDownload, {}, [] { return QStringLiteral("nicht implementiert"); });
}

void RunDebugProtokollEib(QWidget* owner, TDyraProtokollEIB* protokoll) {
    // The runner is copied under the lock and called after the lock is released. A runner may
    // therefore call SetDebugProtokollEibRunner itself without deadlock, and a replacement made
    // during the call does not affect it.
    TDebugProtokollEibRunner runner;
    {
        std::lock_guard<std::mutex> lock(runnerMutex);
        runner = Runner();
    }
    if (runner) {
        runner(owner, protokoll);
        return;
    }
    // Without a runner, the window lives on the stack and exec blocks until it is closed.
    TFormDebugProtokollEib window(owner);
    window.Protokoll = protokoll;
    window.exec();
}

void SetDebugProtokollEibRunner(TDebugProtokollEibRunner runner) {
    std::lock_guard<std::mutex> lock(runnerMutex);
    // Storing an empty function here makes RunDebugProtokollEib fall back to the modal window.
    Runner() = std::move(runner);
}

} // namespace istren
