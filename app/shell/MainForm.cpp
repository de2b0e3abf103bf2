#include "app/shell/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/connect/DownloadImage.h"
#include "app/include/HexFileData.h"
#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "app/shell/ActionGuard.h"
#include "app/shell/CursorHourGlass.h"
#include "app/shell/Datamodul.h"
#include "app/shell/DlgLog.h"
#include "app/shell/ProgramMessageBox.h"
#include "app/include/TextTable.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/net/EventExceptions.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"
#include "wizard/WizardNewProject.h"

namespace anvira {

TMain* Main = nullptr;

namespace {

QString QCp(const std::string& cp1252) { return platform::qt::FromCp1252(cp1252); }

constexpr unsigned kYellow = 0xFFFF00;
constexpr unsigned kGreen = 0x008000;

// The new-project wizard of the wizard library; tests replace it through SetNewProjectWizard.
int LibraryWizard(TProjectData& project) {
    jorvel::TWizardNewProject wizard(project);
    return wizard.Start();
}

TNewProjectWizard& Wizard() {
    static TNewProjectWizard wizard;
    return wizard;
}

connect::TTimerService*& InjectedTimers() {
    static connect::TTimerService* timers = nullptr;
    return timers;
}

// Tool-bar hints are switched off for languages of other code pages.
class TNoToolTips : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::ToolTip; }
};

} // namespace

void SetNewProjectWizard(TNewProjectWizard wizard) { Wizard() = std::move(wizard); }

void SetConnectTimerService(connect::TTimerService* service) { InjectedTimers() = service; }

// ---- construction ----

TMain::TMain(const std::vector<std::string>& commandLine, QWidget* owner) : QMainWindow(owner) {
    Main = this;
    BuildComponents();

    // What the project model takes from the program: its texts, its log and the folder of
    // the data-logger files.
    SetProjectTextHook([](int id) { return TextTable::Text(id); });
    SetProjectLogHook([](const std::string& line) {
        if (Main)
            Main->Log(line);
    });
    SetDocumentsFolderHook([] { return platform::ShellFolderPath(platform::ShellFolder::Personal); });
    // Exceptions of the socket and timer events of the driver reach the exception display.
    platform::SetEventExceptionSink([](const std::exception& e) {
        if (Main)
            Main->ApplicationEventsException(e);
    });

    ConfigData = std::make_unique<TConfigData>();
    ProjectData = std::make_unique<TProjectData>();

    LogWindow = nullptr;
    AlphaMax = 255;
    AlphaMin = 180;

    CreateStatusPanel(PanelRemote, 0, StatusPanelWidths[0]);
    CreateStatusPanel(PanelConfig, StatusPanelWidths[0], StatusPanelWidths[1]);
    CreateStatusPanel(PanelFirmware, StatusPanelWidths[0] + StatusPanelWidths[1], StatusPanelWidths[2]);

    // The connections with their timers; they take their settings when they open.
    connect::TTimerService* timers = InjectedTimers();
    if (!timers) {
        ownTimers_ = std::make_unique<connect::TQtTimerService>(this);
        timers = ownTimers_.get();
    }
    timers_ = timers;
    Connections = std::make_unique<connect::TConnections>(*this, *timers);
    Connections->Queue().OnException = [](const std::exception& e) {
        if (Main)
            Main->ApplicationEventsException(e);
    };

    SetRemoteState(0x80, "");
    SetConfigState(0x40, "");
    SetFirmwareState(0x40, "");

    ButtonCancel->setText(QCp(TextTable::Text(2)));

    ResetDownloadJob();

    RemoteFlash = std::make_unique<connect::TProjectFlash>([this]() -> const TProjectData& { return *ProjectData; });
    RemoteDisplay = std::make_unique<connect::TRemoteDisplay>(*this, *this, *RemoteFlash);
    // A silent device: the remote stop action, after the watchdog's own message.
    RemoteWatchdog = std::make_unique<connect::TRemoteWatchdog>(*this, *timers, Connections->Queue(),
                                                                [this] { Connections->Remote().Stop(); });

    XPortAccess = std::make_unique<lumard::TXPortAccess>(QCoreApplication::instance());
    BindTunnelEvents();
    XPortProtocol = std::make_unique<lumard::TXPortProtocol>(XPortAccess.get(), nullptr);
    BindProtocolEvents();
    Connections->Attach(*XPortAccess, *XPortProtocol);

    if (DM)
        DM->DisableProjectActions();

    ProjectFileArg.clear();
    if (!commandLine.empty())
        ProjectFileArg = commandLine.front();
}

TMain::~TMain() {
    FormDestroy();
    UnbindTunnelEvents();
    UnbindProtocolEvents();
    XPortProtocol.reset();
    XPortAccess.reset();
    RemoteWatchdog.reset();
    RemoteDisplay.reset();
    RemoteFlash.reset();
    Connections.reset();
    ownTimers_.reset();
    if (LogWindow) {
        LogWindow->hide();
        delete LogWindow;
        LogWindow = nullptr;
    }
    ProjectData.reset();
    ConfigData.reset();
    if (Main == this) {
        Main = nullptr;
        SetProjectLogHook(nullptr);
        platform::SetEventExceptionSink(nullptr);
    }
}

void TMain::BuildComponents() {
    setObjectName("Main");
    setWindowTitle("-");
    resize(501, 507);
    setMinimumWidth(280);
    setFont(QFont("DejaVu Sans", 8));

    if (DM) {
        for (QMenu* m : DM->MainMenu)
            menuBar()->addMenu(m);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { RunGuarded([&] { DM->PopupMenu1->popup(mapToGlobal(p)); }); });
        // The shortcuts work also in full view, when menu and tool bar are hidden.
        for (QAction* a : DM->ActionList())
            addAction(a);
    }

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setFixedHeight(29);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, ToolBar);
    if (DM) {
        ToolBar->addActions({DM->AFileNew, DM->AFileOpen, DM->ASave});
        ToolBar->addSeparator();
        ToolBar->addActions({DM->A100, DM->A200, DM->A300});
        ToolBar->addSeparator();
        ToolBar->addAction(DM->AFullView);
        ToolBar->addSeparator();
        ToolBar->addActions({DM->ARemoteStart, DM->ARemoteStop});
        ToolBar->addSeparator();
        ToolBar->addAction(DM->AHelpFile);
        TB100 = qobject_cast<QToolButton*>(ToolBar->widgetForAction(DM->A100));
        TB200 = qobject_cast<QToolButton*>(ToolBar->widgetForAction(DM->A200));
        TB300 = qobject_cast<QToolButton*>(ToolBar->widgetForAction(DM->A300));
    }

    StatusBar1 = statusBar();
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(19);

    Panel = new QWidget(this);
    Panel->setObjectName("Panel");
    auto* grid = new QGridLayout(Panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    PanelBusy = new QFrame(Panel);
    PanelBusy->setObjectName("PanelBusy");
    PanelBusy->setFixedHeight(123);
    auto* busyLayout = new QGridLayout(PanelBusy);
    LabelBusy = new QLabel(PanelBusy);
    LabelBusy->setObjectName("LabelBusy");
    LabelBusy->setAlignment(Qt::AlignCenter);
    LabelBusy->setWordWrap(true);
    busyLayout->addWidget(LabelBusy, 0, 0);
    PanelBusy->hide();
    ScrollBox = new QScrollArea(Panel);
    ScrollBox->setObjectName("ScrollBox");
    ScrollBox->setFrameShape(QFrame::NoFrame);
    auto* busy = new QProgressBar(Panel);
    busy->setObjectName("AnimateBusy");
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setCursor(Qt::WaitCursor);
    AnimateBusy = busy;
    ButtonCancel = new QPushButton(Panel);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->hide();
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { RunGuarded([this] { ButtonCancelClick(); }); });
    grid->addWidget(PanelBusy, 0, 0);
    grid->addWidget(ScrollBox, 1, 0);
    grid->addWidget(AnimateBusy, 1, 0);
    grid->addWidget(ButtonCancel, 1, 0, Qt::AlignBottom | Qt::AlignHCenter);
    grid->setRowStretch(1, 1);
    setCentralWidget(Panel);

    auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        return t;
    };
    Timer1 = timer("Timer1", 1);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        RunGuarded([&] {
            if (s == Qt::ApplicationActive)
                ApplicationEventsActivate();
            else if (s == Qt::ApplicationInactive)
                ApplicationEventsDeactivate();
        });
    });
}

// ---- creation ----

void TMain::FormCreate() {
    // Each step keeps its own failures, so that a settings error still leaves the window its
    // texts and still opens the command-line project.
    RunGuarded([&] {
        const int codePage = TextTableCodePage();
        if (codePage != 1252)
            for (QWidget* w : ToolBar->findChildren<QWidget*>())
                w->installEventFilter(new TNoToolTips(w));
        setProperty("fontCharset", CharsetOfCodePage(codePage));
    });
    PreviewManager = nullptr;
    std::string settingsError;
    try {
        LoadSettings();
    } catch (const std::exception& e) {
        settingsError = e.what();
        ApplySettings();
    }
    RunGuarded([&] { LocalizeDM(); });
    if (!settingsError.empty())
        ShowException(settingsError);

    // Passwords must not be decrypted, or encrypted anew, with a key that is not the
    // installation's: with a broken key setting the program does not start.
    if (!ConfigData->EncryptionProblem().empty()) {
        platform::ShowMessageBox(ConfigData->EncryptionProblem() +
                                     "\n\nAnvira wird beendet, damit keine Passw\xF6rter falsch entschl\xFCsselt "
                                     "oder mit einem falschen Schl\xFCssel gespeichert werden.",
                                 TextTable::Text(41), platform::kStyleErrorOk);
        StartRefused = true;
        return;
    }

    RunGuarded([&] {
        if (ConfigData->GetShowLog()) {
            LogWindow = new TFormDlgLog(this);
            LogWindow->PlaceAtScreenEdge();
            LogWindow->show();
        }
    });

    RunGuarded([&] {
        if (ProjectFileArg.empty())
            return;
        TCursorHourGlass hourGlass;
        if (auto loaded = ReadProject(ProjectFileArg))
            AdoptProject(std::move(loaded));
    });
}

std::unique_ptr<TProjectData> TMain::ReadProject(const std::string& path) {
    auto loaded = std::make_unique<TProjectData>();
    TProjectFileError error;
    if (loaded->LoadFromFile(path, &error))
        return loaded;
    // The reader's message names the file and the reason.
    platform::ShowMessageBox(error.Message, TextTable::Text(TDM::kReadFailureCaption), platform::kStyleErrorOk);
    return nullptr;
}

void TMain::AdoptProject(std::unique_ptr<TProjectData> project) {
    ProjectData.swap(project);
    if (DM)
        DM->EnableProjectActions();
    ProjectData->SetOpen();
    ShowProjectCaption();
}

void TMain::FormCloseQuery(bool& CanClose) {
    // A job that still runs ends first, as cancelled, so that the save question covers all it
    // has brought into the project.
    EndJobs();
    CanClose = !DM || DM->MaybeSave(TDM::kCaptionQuit);
    if (CanClose) {
        try {
            // In full view the window has the display's size: the size of the normal view is kept.
            const QSize normal = FullViewActive ? NormalSize : size();
            ConfigData->SetWidth(normal.width());
            ConfigData->SetHeight(normal.height());
            ConfigData->Save(platform::ProgramFile());
        } catch (const platform::Exception& e) {
            ShowException(e.Message());
        }
    }
    if (CanClose) {
        Connections->Queue().Deliver([this] {
            if (GetRemoteState() != 0x80) {
                SetRemoteState(0x40, "");
                Tunnel(0).Close();
                StopPreview();
                StopRemoteWatchdog();
            }
            if (ConfigState != 0x40)
                Tunnel(1).Close();
            if (GetFirmwareState() != 0x40 && Tunnel(2).Active())
                Tunnel(2).Close();
        });
    }
}

void TMain::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    RunGuarded([&] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TMain::FormDestroy() {
    delete PreviewManager;
    PreviewManager = nullptr;
}

void TMain::SetCaption(const std::string& caption) {
    setWindowTitle(QCp(caption));
}

std::string TMain::Caption() const {
    return platform::qt::ToCp1252(windowTitle());
}

void TMain::ShowProjectCaption() {
    std::string caption = ConfigData->GetTitle();
    if (ProjectData->GetOpen())
        caption += " - " + ProjectData->GetDeviceName();
    SetCaption(caption);
}

// ---- indicators ----

void TMain::CreateStatusPanel(QLabel*& place, int left, int width) {
    place = new QLabel(StatusBar1);
    place->setText(QString());
    place->setAutoFillBackground(true);
    place->setGeometry(left, 2, width, StatusBar1->height() - 2);
    place->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    place->setLineWidth(1);
    place->setAlignment(Qt::AlignCenter);
    SetIndicator(place, 0, true, "");
}

void TMain::SetIndicator(QLabel* panel, unsigned rgb, bool buttonFace, const std::string& text) {
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, buttonFace ? QApplication::palette().color(QPalette::Button)
                                              : QColor(QRgb(rgb)));
    panel->setPalette(pal);
    panel->setProperty("indicatorColor", buttonFace ? QString("clBtnFace")
                                                    : QString::number(rgb, 16).rightJustified(6, '0'));
    panel->setText(QCp(text));
}

// The remote state lives in its connection, which changes it in one place and shows it here.
void TMain::SetRemoteState(uint8_t code, const std::string& text) {
    Connections->Remote().SetState(static_cast<connect::TRemoteState>(code), text);
}

void TMain::ShowRemoteState(connect::TRemoteState state, const std::string& text) {
    switch (static_cast<uint8_t>(state)) {
    case 0x04:
    case 0x10: SetIndicator(PanelRemote, kYellow, false, text); break;
    case 0x20: SetIndicator(PanelRemote, kGreen, false, text); break;
    case 0x80:
        SetIndicator(PanelRemote, 0, true, text);
        // Remote operation is over: the device's busy notice goes with it, so that a later
        // preview takes input again.
        if (!ScrollBox->isEnabled() || !PanelBusy->isHidden())
            HideBusyNotice();
        break;
    default:
        SetIndicator(PanelRemote, 0, true, text);
        StopRemoteWatchdog();
        break;
    }
}

void TMain::SetConfigState(int32_t code, const std::string& text) {
    Connections->Config().SetState(static_cast<connect::TConfigState>(code), text);
}

void TMain::ShowConfigState(connect::TConfigState state, const std::string& text) {
    const auto code = static_cast<int32_t>(state);
    ConfigState = code;
    bool green = false;
    bool yellow = false;
    if (code == 0x04 || code == 0x10)
        yellow = true;
    else if (code == 0x20)
        green = true;
    else if (code >= 0x80 && code <= 0x80000 && (code & (code - 1)) == 0)
        green = true;   // the steps of a configuration job
    if (yellow)
        SetIndicator(PanelConfig, kYellow, false, text);
    else if (green)
        SetIndicator(PanelConfig, kGreen, false, text);
    else
        SetIndicator(PanelConfig, 0, true, text);
    busyConfig_ = state != connect::TConfigState::CSC_Idle;
    ApplyBusy();
}

void TMain::SetFirmwareState(int16_t code, const std::string& text) {
    Connections->Firmware().SetState(static_cast<connect::TFirmwareState>(code), text);
}

void TMain::ShowFirmwareState(connect::TFirmwareState state, const std::string& text) {
    switch (static_cast<int16_t>(state)) {
    case 0x02:
    case 0x04:
    case 0x10:
    case 0x100: SetIndicator(PanelFirmware, kYellow, false, text); break;
    case 0x20: SetIndicator(PanelFirmware, kGreen, false, text); break;
    default: SetIndicator(PanelFirmware, 0, true, text); break;
    }
    // Busy from the moment the job connects (the pause and the authorization take up to the
    // time-out twice and a second): no second job can be started meanwhile, and the cancel
    // button is there.
    busyFirmware_ = state != connect::TFirmwareState::CSF_Idle;
    ApplyBusy();
}

// Transfer progress: the panel's text, its colour stays. A percentage moves the busy bar beside
// it to the same figure, so that the two never tell different things; an address leaves the
// bar as it is.
void TMain::ShowFirmwareProgress(const std::string& text) {
    PanelFirmware->setText(QCp(text));
    auto* bar = qobject_cast<QProgressBar*>(AnimateBusy);
    if (!bar || text.size() < 2 || text.size() > 4 || text.back() != '%')
        return;
    int percent = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return;
        percent = percent * 10 + (text[i] - '0');
    }
    if (percent > 100)
        return;
    bar->setRange(0, 100);
    bar->setValue(percent);
}

// ---- settings, zoom, full view, fading ----

void TMain::LoadSettings() {
    ConfigData->Load(platform::ProgramFile());
    ApplySettings();
}

void TMain::ApplySettings() {
    // The secrets of the project file are protected with the key of the settings.
    TProjectData::SetCipherSecrets(ConfigData->GetAesKey(), ConfigData->GetAesIV());
    resize(ConfigData->GetWidth(), ConfigData->GetHeight());
    // The window opens in the middle of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Connections->Remote().TimeoutTimer().SetInterval(ConfigData->GetTimeoutRemote());
    Connections->Config().TimeoutTimer().SetInterval(ConfigData->GetTimeoutConfig());
    Connections->Firmware().TimeoutTimer().SetInterval(ConfigData->GetTimeoutFirmware());
    if (DM) {
        const int z = ConfigData->GetZoom();
        DM->A100->setChecked(z != 2 && z != 3);
        DM->A200->setChecked(z == 2);
        DM->A300->setChecked(z == 3);
    }
}

void TMain::LocalizeDM() {
    if (DM)
        DM->LoadTexts();
}

void TMain::ApplyZoom(int32_t factor) {
    // The preview divides by the zoom: only 1 to 3 are taken (0 forces a new layout, see
    // ReapplyZoom, and is never stored by this call).
    factor = std::clamp<int32_t>(factor, 1, 3);
    if (factor == ConfigData->GetZoom())
        return;
    ConfigData->SetZoom(factor);
    int32_t w = 320;
    int32_t h = 240;
    if (PreviewManager) {
        PreviewManager->SetZoom(factor);
        PreviewManager->GetDisplaySize(w, h);
    }
    // The menu lies inside the client area of a Qt window; the display area keeps its size.
    int32_t height = h;
    if (!StatusBar1->isHidden())
        height += StatusBar1->height();
    if (!ToolBar->isHidden())
        height += ToolBar->height();
    if (menuBar() && !menuBar()->isHidden())
        height += menuBar()->sizeHint().height();
    resize(w, height);
    QCoreApplication::processEvents();
}

void TMain::ReapplyZoom() {
    const int32_t z = ConfigData->GetZoom();
    ConfigData->SetZoom(0);
    ApplyZoom(z);
}

void TMain::SetFullView(bool on) {
    if (on) {
        if (!FullViewActive)
            NormalSize = size();
        FullViewActive = true;
        menuBar()->hide();
        ToolBar->hide();
        ReapplyZoom();
        setFixedSize(size());   // a dialog border: no resizing
    } else {
        setMinimumSize(280, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        menuBar()->show();
        ToolBar->show();
        ReapplyZoom();
        // Back to the size the window had before the full view.
        if (FullViewActive && NormalSize.isValid())
            resize(NormalSize);
        FullViewActive = false;
    }
}

void TMain::ApplicationEventsActivate() {
    FadeIn = 1;
    Timer1->start();
}

void TMain::ApplicationEventsDeactivate() {
    FadeIn = 0;
    Timer1->start();
}

void TMain::Timer1Timer() {
    int v = alphaBlendValue_;
    if (FadeIn == 1) {
        v = std::min(v + 2, 255);
        if (v >= AlphaMax - 1)
            Timer1->stop();
    } else {
        v = v - 2;
        if (v <= AlphaMin + 1)
            Timer1->stop();
    }
    alphaBlendValue_ = v;
}

// ---- new project, preview, exceptions ----

void TMain::NewProject() {
    if (DM && !DM->MaybeSave(TDM::kCaptionNewProject))
        return;
    // The wizard fills a fresh record; the open project stays until it has finished.
    auto fresh = std::make_unique<TProjectData>();
    const int result = Wizard() ? Wizard()(*fresh) : LibraryWizard(*fresh);
    if (result != 1)
        return;
    CloseAllTunnels();
    AdoptProject(std::move(fresh));
}

void TMain::StartPreview() {
    const bool showLog = ConfigData->GetShowLog();
    if (PreviewManager)
        return;
    PreviewManager = new connect::TPreviewManagerDyra(*this, this, 0, *ProjectData, ConfigData->GetPathImages(),
                                                      ConfigData->GetZoom(), ScrollBox, showLog,
                                                      uint32_t(std::max<int32_t>(ConfigData->GetWaitRemoteTouchTime(), 0)),
                                                      XPortProtocol.get(), timers_);
    PreviewManager->Start(0, true);
    // Remote start begins with the preview: from now on the device's records replay into it.
    AttachRemoteDisplay();
    PreviewManager->Refresh();
    ReapplyZoom();
    PreviewManager->SetWrapperState(2);
    if (showLog && LogWindow) {
        TFormDlgLog* log = LogWindow;
        XPortProtocol->SetLog([log](const std::string& line) { log->AddLine(line); });
    } else {
        XPortProtocol->SetLog(nullptr);
    }
}

void TMain::StopPreview() {
    if (!PreviewManager)
        return;
    DetachRemoteDisplay();
    delete PreviewManager;
    PreviewManager = nullptr;
    if (DM && DM->AFullView->isChecked()) {
        DM->AFullView->setChecked(false);
        SetFullView(false);
    }
}

void TMain::ShowLogWindow() {
    if (LogWindow && LogWindow->isHidden())
        LogWindow->show();
}

void TMain::PreviewException(const std::exception& e) { ApplicationEventsException(e); }

// ---- view of the remote display ----

connect::TClientDisplayInterface* TMain::ClientDisplay() {
    return PreviewManager ? &PreviewManager->ClientDisplay() : nullptr;
}

bool TMain::DisplayHostEnabled() const { return ScrollBox->isEnabled(); }

void TMain::ShowBusyNotice(const std::string& text) {
    ScrollBox->setCursor(Qt::WaitCursor);
    ScrollBox->setEnabled(false);
    LabelBusy->setText(QCp(text));
    PanelBusy->show();
}

void TMain::HideBusyNotice() {
    ScrollBox->setCursor(Qt::PointingHandCursor);
    ScrollBox->setEnabled(true);
    PanelBusy->hide();
}

bool TMain::ApplicationEventsException(const std::exception& e) {
    int helpContext = 0;
    std::string message = e.what();
    if (auto* pe = dynamic_cast<const platform::Exception*>(&e)) {
        helpContext = pe->HelpContext();
        message = pe->Message();
    }
    bool show = true;
    switch (helpContext) {
    case 1: show = ConfigData->GetShowExceptionXPortTunnel(); break;
    case 2: show = ConfigData->GetShowExceptionXPortProtocol(); break;
    case 3: show = ConfigData->GetShowExceptionXPortHexData(); break;
    default: break;
    }
    if (show)
        ShowException(message);
    return show;
}

void TMain::ShowException(const std::string& message) {
    // The class library's exception display: the message ending in a full stop, the program
    // name as caption, a stop icon and OK.
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    platform::ShowMessageBox(text, "Anvira", platform::MB_OK | platform::MB_ICONERROR);
}

// ---- device connections ----

void TMain::CloseAllTunnels() { Connections->CloseAllTunnels(); }

void TMain::CloseRemoteTunnel() { Connections->Remote().CloseTunnel(); }

bool TMain::EndJobs() { return Connections->EndJobs(); }

void TMain::ShowBusy(bool on) {
    busyAsked_ = on;
    ApplyBusy();
}

void TMain::ApplyBusy() {
    const bool on = busyAsked_ || busyFirmware_ || busyConfig_;
    if (busyApplied_ && on == busyShown_)
        return;
    busyApplied_ = true;  // the first call (at construction) sets the controls either way
    busyShown_ = on;
    ToolBar->setEnabled(!on);
    if (DM) {
        if (on)
            DM->DisableProjectActions();
        else
            DM->EnableProjectActions();
        // The commands that start a job on a device connection, and those that replace the
        // project the job works for (their tool-bar buttons are off with the tool bar).
        for (QAction* a : {DM->ALoadDataloggerFromDevice, DM->ALoadConfigFromDevice, DM->ADownloadConfigToDevice,
                           DM->ADownloadFW, DM->ADownloadProject, DM->AFileNew, DM->AFileOpen})
            a->setEnabled(!on);
    }
    // Until a job reports a figure the bar only shows that the program is busy.
    if (auto* bar = qobject_cast<QProgressBar*>(AnimateBusy))
        bar->setRange(0, 0);
    AnimateBusy->setVisible(on);
    ButtonCancel->setVisible(on);
}

void TMain::StopRemoteWatchdog() { RemoteWatchdog->Stop(); }

void TMain::StartRemoteWatchdog() { RemoteWatchdog->Start(); }

void TMain::RetriggerRemoteWatchdog() { RemoteWatchdog->Retrigger(); }

void TMain::ResetDownloadJob() { Connections->Firmware().ResetDownloadJob(); }

uint32_t TMain::GetHexDWord(uint32_t address) const {
    return connect::GetHexDWord(Connections->Firmware().DownloadImage(), address);
}

void TMain::InstallDownloadImage(std::unique_ptr<THexFileData> image) {
    Connections->Firmware().InstallDownloadImage(std::move(image));
}

THexFileData* TMain::DownloadImage() const { return Connections->Firmware().DownloadImage(); }

void TMain::SetDownloadProjectId(uint32_t id) { Connections->Firmware().SetDownloadProjectId(id); }

// ---- host of the connections ----

int TMain::ShowMessage(const std::string& text, const std::string& caption, unsigned style) {
    return DM ? DM->ShowMessageBox(text, caption, style) : platform::ShowMessageBox(text, caption, style);
}

void TMain::SetRemoteActions(bool running) {
    if (!DM)
        return;
    // A remote connection that ends during a job leaves the remote start to the job's end.
    DM->ARemoteStart->setEnabled(!running && !busyShown_);
    DM->ARemoteStop->setEnabled(running);
}

connect::TConnectSettings TMain::Settings() const {
    connect::TConnectSettings s;
    s.TimeoutRemote = ConfigData->GetTimeoutRemote();
    s.TimeoutFirmware = ConfigData->GetTimeoutFirmware();
    s.TimeoutConfig = ConfigData->GetTimeoutConfig();
    s.UseRemoteBusyFlag = ConfigData->GetUseRemoteBusyFlag();
    s.ShowDLAddr = ConfigData->GetShowDLAddr();
    s.HardwareId[0] = ConfigData->GetHardwareId1();
    s.HardwareId[1] = ConfigData->GetHardwareId2();
    s.HardwareId[2] = ConfigData->GetHardwareId3();
    return s;
}

std::string TMain::DeviceAddress() const { return ProjectData->GetIpAddressText(); }
uint16_t TMain::RemotePort() const { return ProjectData->GetPortRemoteControl(); }
uint16_t TMain::FirmwarePort() const { return ProjectData->GetPortFWDownload(); }
uint16_t TMain::ConfigPort() const { return ProjectData->GetPortConfiguration(); }

void TMain::EnableSave() {
    if (DM)
        DM->ASave->setEnabled(true);
}
uint32_t TMain::ProjectId() const { return ProjectData->GetProjectId(); }
std::unique_ptr<platform::TMemoryStream> TMain::EncryptedPassword() const { return ProjectData->GetAuthStrEncrypted(); }

void TMain::Log(const std::string& line) {
    if (LogWindow)
        LogWindow->AddLine(line);
}

} // namespace anvira
