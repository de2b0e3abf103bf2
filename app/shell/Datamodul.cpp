/*
 * Holds the program's commands as QActions, builds the main and pop-up menus from them, and runs
 * each command's handler against the main window Main with its project, settings and connections.
 * The constructor sets the global DM, creates the actions, binds each handler through RunGuarded,
 * builds the menus and disables the project commands; LoadTexts later sets captions and hints from
 * the text table. Commands that replace or close the project go through MaybeSave first, and
 * device jobs close every tunnel before they start. Downloads choose their path through a
 * replaceable chooser, and the hex file is checked against the job's window before anything is
 * sent.
 */
#include "app/shell/Datamodul.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "app/connect/FirmwareDownload.h"
#include "app/connect/ProjectDownload.h"
#include "app/include/HexFileCheck.h"
#include "app/include/HexFileData.h"
#include "app/project/ProjectData.h"
#include "app/project/ProjectFileCheck.h"
#include "app/shell/ActionGuard.h"
#include "app/shell/CursorHourGlass.h"
#include "app/shell/dialogs/DlgAbout.h"
#include "app/shell/dialogs/DlgChoice.h"
#include "app/shell/dialogs/DlgConfigIp.h"
#include "app/shell/dialogs/DlgConnectionData.h"
#include "app/shell/dialogs/DlgEMailSettings.h"
#include "app/shell/dialogs/DlgRssFeed.h"
#include "app/shell/dialogs/LanguageAction.h"
#include "app/shell/HelpLauncher.h"
#include "app/shell/MainForm.h"
#include "app/shell/MenuImages.h"
#include "app/shell/UsbDownload.h"
#include "app/include/TextTable.h"
#include "devdownload/DownloadRS232.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"

namespace anvira {

// Set by the constructor; the destructor clears it only while it still points at the object being
// destroyed.
TDM* DM = nullptr;

namespace {

// The text table gives CP1252 text; this turns it into a QString for Qt.
QString QText(int id) {
    return platform::qt::FromCp1252(TextTable::Text(id));
}

// Captions of the save question, by the command that asks it.
constexpr int kSaveQuestion = 136;
constexpr int kCaptionCloseProject = 13;

// A function-local static, so the chooser exists from its first use; when it tests false, the
// dialog is shown instead.
TDownloadWayChooser& WayChooser() {
    static TDownloadWayChooser chooser;
    return chooser;
}

TDeviceDataSourceChooser& SourceChooser() {
    static TDeviceDataSourceChooser chooser;
    return chooser;
}

// With a chooser installed, its answer replaces the dialog's, so the download path can be chosen
// without asking the user.
int32_t ChooseDownloadWay(const std::string& description) {
    if (WayChooser())
        return WayChooser()(description);
    return dialogs::RunDownloadDialog(Main, description);
}

// fromFile goes both in and out: the caller's value goes to the chooser or dialog, which may
// change it.
int ChooseDeviceDataSource(bool& fromFile) {
    if (SourceChooser())
        return SourceChooser()(fromFile);
    return dialogs::RunLoadDeviceDataDialog(Main, fromFile);
}

} // namespace

// Affects every later download; an empty chooser brings back the dialog.
void SetDownloadWayChooser(TDownloadWayChooser chooser) { WayChooser() = std::move(chooser); }
void SetDeviceDataSourceChooser(TDeviceDataSourceChooser chooser) { SourceChooser() = std::move(chooser); }

TDM::TDM(QObject* owner) : QObject(owner) {
    // DM is set before anything else, so code reached from the rest of the constructor can already
    // find it.
    DM = this;
    setObjectName("DM");

    // NewAction adds each action to actions_ in this order; ActionByName and the caption loop
    // below go through that list.
    AFile = NewAction("AFile", "Datei");
    AFileNew = NewAction("AFileNew", "Datei");
    AFileOpen = NewAction("AFileOpen", "Datei");
    ASave = NewAction("ASave", "Datei");
    ASaveAs = NewAction("ASaveAs", "Datei");
    AFileClose = NewAction("AFileClose", "Datei");
    AClose = NewAction("AClose", "Datei");
    AOptions = NewAction("AOptions", "Einstellungen");
    ADlgOption = NewAction("ADlgOption", "Einstellungen");
    AConnectionData = NewAction("AConnectionData", "Einstellungen");
    ALoadDataloggerFromDevice = NewAction("ALoadDataloggerFromDevice", "Einstellungen");
    ALoadConfigFromDevice = NewAction("ALoadConfigFromDevice", "Einstellungen");
    AConfigIp = NewAction("AConfigIp", "Einstellungen");
    AConfigEMail = NewAction("AConfigEMail", "Einstellungen");
    AConfigRss = NewAction("AConfigRss", "Einstellungen");
    ADownloadConfigToDevice = NewAction("ADownloadConfigToDevice", "Einstellungen");
    ADownloadFW = NewAction("ADownloadFW", "Einstellungen");
    ADownloadProject = NewAction("ADownloadProject", "Einstellungen");
    ALanguage = NewAction("ALanguage", "Einstellungen");
    AHelp = NewAction("AHelp", "Hilfe");
    AHelpFile = NewAction("AHelpFile", "Hilfe");
    AAbout = NewAction("AAbout", "Hilfe");
    AAdmin = NewAction("AAdmin", "Administrator");
    AStartPreview = NewAction("AStartPreview", "Administrator");
    AStopPreview = NewAction("AStopPreview", "Administrator");
    AView = NewAction("AView", "Ansicht");
    A100 = NewAction("A100", "Ansicht");
    A200 = NewAction("A200", "Ansicht");
    A300 = NewAction("A300", "Ansicht");
    AFullView = NewAction("AFullView", "Ansicht");
    ARemote = NewAction("ARemote", "Remote");
    ARemoteStart = NewAction("ARemoteStart", "Remote");
    ARemoteStop = NewAction("ARemoteStop", "Remote");
    ALoadDeviceData = NewAction("ALoadDeviceData", "Remote");
    ALoadDeviceDataFromDevice = NewAction("ALoadDeviceDataFromDevice", "Remote");

    // Captions of the form; LoadTexts replaces all but those of the two preview commands.
    for (QAction* a : actions_)
        a->setText(a->objectName());

    // Images of the menus and the tool bar.
    const struct { QAction* action; int image; } images[] = {
        {AFileNew, 7}, {AFileOpen, 15}, {ASave, 4}, {ASaveAs, 5}, {AFileClose, 6}, {AClose, 3},
        {ADlgOption, 8}, {AHelpFile, 1}, {A100, 10}, {A200, 11}, {A300, 9}, {AFullView, 12},
        {ARemoteStart, 13}, {ARemoteStop, 14}};
    // Each icon comes from MenuImage by the number given next to its action.
    for (const auto& i : images)
        i.action->setIcon(MenuImage(i.image));

    A100->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    A200->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    A300->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    AFullView->setShortcut(QKeySequence(Qt::Key_F11));
    // Checkable so that the menus show a tick; the zoom handlers keep exactly one of A100, A200
    // and A300 checked.
    for (QAction* a : {A100, A200, A300, AFullView})
        a->setCheckable(true);

    // Through the heading link in NewMenu, hiding AView and AAdmin also hides their menus.
    ADlgOption->setVisible(false);
    AAdmin->setVisible(false);
    AView->setVisible(false);

    // Each Bind wraps the handler in RunGuarded, so every command triggered from a menu, the tool
    // bar or a shortcut runs the same way.
    Bind(AFileNew, &TDM::AFileNewExecute);
    Bind(AFileOpen, &TDM::AFileOpenExecute);
    Bind(ASave, &TDM::ASaveExecute);
    Bind(ASaveAs, &TDM::ASaveAsExecute);
    Bind(AFileClose, &TDM::AFileCloseExecute);
    Bind(AClose, &TDM::ACloseExecute);
    Bind(ALoadDeviceData, &TDM::ALoadDeviceDataExecute);
    Bind(AHelpFile, &TDM::AHelpFileExecute);
    Bind(AAbout, &TDM::AAboutExecute);
    Bind(AStartPreview, &TDM::AStartPreviewExecute);
    Bind(AStopPreview, &TDM::AStopPreviewExecute);
    Bind(AFullView, &TDM::AFullViewExecute);
    Bind(A100, &TDM::A100Execute);
    Bind(A200, &TDM::A200Execute);
    Bind(A300, &TDM::A300Execute);
    Bind(ADlgOption, &TDM::ADlgOptionExecute);
    Bind(AConfigIp, &TDM::AConfigIpExecute);
    Bind(AConnectionData, &TDM::AConnectionDataExecute);
    Bind(AConfigRss, &TDM::AConfigRssExecute);
    Bind(AConfigEMail, &TDM::AConfigEMailExecute);
    Bind(ALanguage, &TDM::ALanguageExecute);
    Bind(ARemoteStart, &TDM::ARemoteStartExecute);
    Bind(ARemoteStop, &TDM::ARemoteStopExecute);
    Bind(ADownloadFW, &TDM::ADownloadFWExecute);
    Bind(ADownloadProject, &TDM::ADownloadProjectExecute);
    Bind(ALoadDeviceDataFromDevice, &TDM::ALoadDeviceDataFromDeviceExecute);
    Bind(ALoadConfigFromDevice, &TDM::ALoadConfigFromDeviceExecute);
    Bind(ADownloadConfigToDevice, &TDM::ADownloadConfigToDeviceExecute);
    Bind(ALoadDataloggerFromDevice, &TDM::ALoadDataloggerFromDeviceExecute);

    // The save dialog adds "lomv" to a name typed without an extension.
    DialogSaveFileProject.DefaultExt = "lomv";

    // BuildMenus needs every action above to exist, since it puts them into menus.
    BuildMenus();

    TopItemIndent = 0;
    // The program starts without a project: the project commands stay disabled until
    // EnableProjectActions, while help and about stay enabled.
    DisableProjectActions();
}

TDM::~TDM() {
    // The menus go first: they refer to the actions.
    ownedMenus_.clear();
    if (DM == this)
        DM = nullptr;
}

void TDM::Bind(QAction* action, void (TDM::*handler)()) {
    // The handler pointer is copied into the outer lambda; the inner lambda only borrows it for
    // the length of the RunGuarded call.
    connect(action, &QAction::triggered, this, [this, handler] { RunGuarded([&] { (this->*handler)(); }); });
}

QAction* TDM::NewAction(const char* name, const char* category) {
    // Each action is a QObject child of the data module and is deleted with it; actions_ only
    // points at them.
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setProperty("category", category);
    actions_.push_back(a);
    return a;
}

QMenu* TDM::NewMenu(const char* name, QAction* heading, QMenu* parent) {
    QMenu* menu = nullptr;
    if (parent) {
        // A submenu made by addMenu belongs to its parent menu; a top-level menu is owned by
        // ownedMenus_.
        menu = parent->addMenu(QString());
    } else {
        ownedMenus_.push_back(std::make_unique<QMenu>());
        menu = ownedMenus_.back().get();
    }
    menu->setObjectName(name);
    if (heading) {
        // A heading action stands for its menu in every menu tree it appears in.
        QAction* m = menu->menuAction();
        // Copies text, enabled state, visibility and tooltip from the heading; as it runs again on
        // every changed signal, setting AFile's text in LoadTexts renames both "AFile1" and
        // "AFile2".
        auto follow = [m, heading] {
            m->setText(heading->text());
            m->setEnabled(heading->isEnabled());
            m->setVisible(heading->isVisible());
            m->setToolTip(heading->toolTip());
        };
        follow();
        // The menu is the receiver's context, so the connection ends when that menu is destroyed.
        connect(heading, &QAction::changed, menu, follow);
    }
    return menu;
}

void TDM::BuildMenus() {
    // Main menu.
    QMenu* file = NewMenu("AFile1", AFile, nullptr);
    file->addActions({AFileNew, AFileOpen});
    file->addSeparator();
    file->addActions({ASave, ASaveAs, AFileClose});
    file->addSeparator();
    file->addAction(AClose);

    QMenu* remote = NewMenu("ARemote1", ARemote, nullptr);
    remote->addActions({ARemoteStart, ARemoteStop});
    remote->addSeparator();
    remote->addActions({ALoadDeviceData, ALoadDeviceDataFromDevice});
    remote->addSeparator();
    // MZoom has no heading action: LoadTexts gives it its title directly.
    MZoom = NewMenu("MZoom", nullptr, remote);
    MZoom->addActions({A100, A200, A300, AFullView});

    QMenu* options = NewMenu("AOptions1", AOptions, nullptr);
    options->addActions({ADlgOption, AConnectionData});
    options->addSeparator();
    options->addAction(ALoadDataloggerFromDevice);
    options->addSeparator();
    options->addActions({ALoadConfigFromDevice, AConfigIp, AConfigEMail, AConfigRss,
                         ADownloadConfigToDevice});
    MConfiguration = NewMenu("MConfiguration", nullptr, options);
    MConfiguration->addSeparator();
    // MConfiguration and MDownload get titles in LoadTexts but stay hidden in the settings menu.
    MConfiguration->menuAction()->setVisible(false);
    options->addSeparator();
    MDownload = NewMenu("MDownload", nullptr, options);
    MDownload->menuAction()->setVisible(false);
    options->addActions({ADownloadFW, ADownloadProject});
    options->addSeparator();
    options->addAction(ALanguage);

    QMenu* view = NewMenu("AAnsicht2", AView, nullptr);
    view->addActions({A100, A200, A300});
    view->addSeparator();
    view->addAction(AFullView);

    QMenu* help = NewMenu("AHelp1", AHelp, nullptr);
    help->addAction(AHelpFile);
    help->addSeparator();
    help->addAction(AAbout);

    QMenu* admin = NewMenu("AAdmin1", AAdmin, nullptr);
    admin->addActions({AStartPreview, AStopPreview});

    MainMenu = {file, remote, options, view, help, admin};

    // Pop-up menu of the main window.
    PopupMenu1 = NewMenu("PopupMenu1", nullptr, nullptr);
    QMenu* pFile = NewMenu("AFile2", AFile, PopupMenu1);
    pFile->addActions({AFileNew, AFileOpen});
    pFile->addSeparator();
    pFile->addActions({ASave, ASaveAs});
    pFile->addSeparator();
    pFile->addAction(AFileClose);
    pFile->addSeparator();
    pFile->addAction(AClose);
    QMenu* pRemote = NewMenu("ARemote2", ARemote, PopupMenu1);
    pRemote->addActions({ARemoteStart, ARemoteStop});
    pRemote->addSeparator();
    pRemote->addActions({A100, A200, A300, AFullView});
    QMenu* pOptions = NewMenu("AOptions2", AOptions, PopupMenu1);
    pOptions->addAction(ADlgOption);
    QMenu* pView = NewMenu("AAnsicht1", AView, PopupMenu1);
    pView->addSeparator();
}

// Searches by object name, e.g. "ASave"; an unknown name gives nullptr.
QAction* TDM::ActionByName(const std::string& name) const {
    for (QAction* a : actions_)
        if (a->objectName().toStdString() == name)
            return a;
    return nullptr;
}

void TDM::LoadTexts() {
    const struct { QAction* action; int text; } captions[] = {
        {AFile, 105}, {AFileNew, 107}, {AFileOpen, 108}, {AClose, 94}, {AOptions, 113},
        {ASave, 117}, {ASaveAs, 118}, {AFileClose, 106}, {ADlgOption, 99}, {AHelp, 109},
        {AHelpFile, 145}, {AAdmin, 93}, {AView, 122}, {A100, 123}, {A200, 124}, {A300, 125},
        {AFullView, 126}, {ARemote, 114}, {ARemoteStart, 115}, {ARemoteStop, 116},
        {AAbout, 92}, {ALoadDeviceData, 112}, {ALoadDeviceDataFromDevice, 111},
        {ALoadDataloggerFromDevice, 192}, {ALoadConfigFromDevice, 110},
        {ADownloadConfigToDevice, 101}};
    for (const auto& c : captions)
        c.action->setText(QText(c.text));
    // Submenus without a heading action get their titles here, since NewMenu links nothing to
    // them.
    MDownload->setTitle(QText(100));
    MConfiguration->setTitle(QText(97));
    const struct { QAction* action; int text; } more[] = {
        {AConfigRss, 96}, {AConfigEMail, 95}, {AConfigIp, 146}, {ADownloadFW, 103},
        {ADownloadProject, 104}, {AConnectionData, 98}};
    for (const auto& c : more)
        c.action->setText(QText(c.text));
    MZoom->setTitle(QText(127));
    ALanguage->setText(QText(245));

    const struct { QAction* action; int text; } hints[] = {
        {AFile, 69}, {AFileNew, 71}, {AFileOpen, 72}, {AClose, 65}, {AOptions, 78},
        {ASave, 82}, {ASaveAs, 83}, {AFileClose, 70}, {ADlgOption, 66}, {AHelp, 73},
        {AHelpFile, 74}, {AAdmin, 64}, {AView, 84}, {A100, 85}, {A200, 86}, {A300, 87},
        {AFullView, 88}, {ARemoteStart, 80}, {ARemoteStop, 81}, {AAbout, 63},
        {ALoadDeviceData, 77}, {ALoadDeviceDataFromDevice, 76}, {ADownloadProject, 68},
        {ALoadConfigFromDevice, 75}, {ADownloadConfigToDevice, 67}};
    // The same text serves as tooltip and as status-bar hint.
    for (const auto& h : hints) {
        h.action->setToolTip(QText(h.text));
        h.action->setStatusTip(QText(h.text));
    }

    // Shows the project caption again so that the window takes the new texts at once.
    if (Main)
        Main->ShowProjectCaption();

    // The file dialogs' titles and filters come from the text table as well, so they follow the
    // language chosen.
    DialogOpenFileProject.Title = TextTable::Text(143);
    DialogOpenFileProject.Filter = TextTable::Text(61);
    DialogOpenFileDeviceData.Title = TextTable::Text(142);
    DialogOpenFileDeviceData.Filter = TextTable::Text(62);
    DialogSaveFileProject.Title = TextTable::Text(144);
    DialogSaveFileProject.Filter = TextTable::Text(61);
}

void TDM::EnableProjectActions() {
    AFile->setEnabled(true);
    AFileNew->setEnabled(true);
    AClose->setEnabled(true);
    AOptions->setEnabled(true);
    // ASave is enabled only for a modified project and otherwise left as it was; nothing here
    // disables it.
    if (Main && Main->ProjectData->GetModified())
        ASave->setEnabled(true);
    for (QAction* a : {ASaveAs, AFileClose, ADlgOption, AHelp, AHelpFile, AAdmin, AView, A100,
                       A200, A300, AFullView, ARemote, ARemoteStart, AAbout, ALoadDeviceData,
                       ALoadDeviceDataFromDevice})
        a->setEnabled(true);
}

// AFile, AFileNew and AClose are not touched here, so a new or opened project stays possible
// without one loaded.
void TDM::DisableProjectActions() {
    for (QAction* a : {AOptions, ASave, ASaveAs, AFileClose, ADlgOption, AAdmin, AView, A100,
                       A200, A300, AFullView, ARemote, ARemoteStart, ARemoteStop,
                       ALoadDeviceData, ALoadDeviceDataFromDevice})
        a->setEnabled(false);
    for (QAction* a : {AHelp, AHelpFile, AAbout})
        a->setEnabled(true);
}

// Every box of the data module goes through here to the platform's message box service, which
// RunAnvira replaces with the Qt one.
int TDM::ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    return platform::ShowMessageBox(text, caption, style);
}

// Returns true when the caller may go on: the project is unmodified, the answer was no, or the
// save succeeded.
bool TDM::MaybeSave(int captionText) {
    // A job that still runs ends first, as cancelled: what it would still bring into the
    // project would otherwise arrive after the answer, or be dropped with the project unasked.
    Main->EndJobs();
    if (!Main->ProjectData->GetModified())
        return true;
    const int answer = ShowMessageBox(TextTable::Text(kSaveQuestion), TextTable::Text(captionText),
                                      platform::kStyleYesNoCancel);
    if (answer == platform::IDNO)
        return true;
    // Cancel, or any answer other than yes or no, stops the command.
    if (answer != platform::IDYES)
        return false;
    // Unsaved work is never dropped: a save that failed or was cancelled stops the command.
    ASaveExecute();
    // ASaveExecute returns nothing, so success is read from the modified flag afterwards.
    return !Main->ProjectData->GetModified();
}

// ---- project file commands ----

void TDM::AFileNewExecute() {
    Main->NewProject();
}

void TDM::AFileOpenExecute() {
    if (!MaybeSave(kCaptionOpenProject))
        return;
    // The open project stays in memory until the new one has been read.
    if (!DialogOpenFileProject.Execute())
        return;
    TCursorHourGlass hourGlass;
    // The tunnels are closed only once a file has been chosen; cancelling the dialog leaves them
    // open.
    Main->CloseAllTunnels();
    // An empty result leaves the open project in place; only a project that was read replaces it.
    if (auto loaded = Main->ReadProject(DialogOpenFileProject.FileName))
        Main->AdoptProject(std::move(loaded));
}

bool TDM::WriteProject(const std::string& path) {
    TProjectFileError error;
    // On failure, error carries the writer's message for the box below.
    if (Main->ProjectData->SaveToFile(path, &error))
        return true;
    // The writer's message names the file and the reason.
    ShowMessageBox(error.Message, TextTable::Text(kWriteFailureCaption), platform::kStyleErrorOk);
    return false;
}

void TDM::ASaveExecute() {
    std::string fileName = Main->ProjectData->GetFileName();
    // A project without a file name asks for one; cancelling leaves ASave enabled and the project
    // modified.
    if (fileName.empty()) {
        if (!DialogSaveFileProject.Execute())
            return;
        fileName = DialogSaveFileProject.FileName;
    }
    // ASave is disabled only after a successful write.
    if (WriteProject(fileName))
        ASave->setEnabled(false);
}

void TDM::ASaveAsExecute() {
    // Save As leaves ASave as it was, whether the write succeeds or not.
    if (DialogSaveFileProject.Execute())
        WriteProject(DialogSaveFileProject.FileName);
}

void TDM::AFileCloseExecute() {
    if (!MaybeSave(kCaptionCloseProject))
        return;
    // Order: connections first, then the project data, then the commands and the caption.
    Main->CloseAllTunnels();
    Main->ProjectData->Close();
    DisableProjectActions();
    Main->ShowProjectCaption();
}

void TDM::ALoadDeviceDataExecute() {
    // Title and filter are set again on every call, because RunDownload and remote start use the
    // same dialog, RunDownload with other texts.
    DialogOpenFileDeviceData.Title = TextTable::Text(142);
    DialogOpenFileDeviceData.Filter = TextTable::Text(62);
    if (!DialogOpenFileDeviceData.Execute())
        return;
    const std::string path = DialogOpenFileDeviceData.FileName;
    Main->CloseAllTunnels();
    // The busy display is switched off before the failure box, so the box does not appear under
    // it.
    Main->ShowBusy(true);
    TProjectFileError error;
    const bool ok = Main->ProjectData->LoadDeviceDataFile(path, &error);
    Main->ShowBusy(false);
    if (!ok)
        ShowDeviceDataFailure(error);
}

void TDM::ShowDeviceDataFailure(const TProjectFileError& error) {
    // One box: the file, and for a damaged one the line at fault.
    ShowMessageBox(error.Message, TextTable::Text(kReadFailureCaption), platform::kStyleErrorOk);
}

// ---- small commands ----

void TDM::AHelpFileExecute() {
    ShowHelpFile();
}

void TDM::AAboutExecute() { dialogs::RunAboutBox(Main, *Main->ConfigData); }

void TDM::ALanguageExecute() { dialogs::RunLanguageAction(Main, *Main->ConfigData); }

// After a confirmed settings dialog, saving is offered when the project changed; the caption
// follows a new device name.
void TDM::SettingsDialogConfirmed() {
    if (Main->ProjectData->GetModified())
        ASave->setEnabled(true);
    Main->ShowProjectCaption();
}

void TDM::AConfigIpExecute() {
    // Only a confirmed dialog (1) enables saving and renews the caption.
    if (dialogs::RunConfigIpDialog(Main, *Main->ProjectData) == 1)
        SettingsDialogConfirmed();
}

void TDM::AConfigRssExecute() {
    if (dialogs::RunRssFeedDialog(Main, *Main->ProjectData) == 1)
        SettingsDialogConfirmed();
}

void TDM::AConfigEMailExecute() {
    if (dialogs::RunEMailSettingsDialog(Main, *Main->ProjectData, Main->ConfigData->GetCBPwd()) == 1)
        SettingsDialogConfirmed();
}

void TDM::AConnectionDataExecute() {
    // The dialog edits touchWait in place; the value is taken over only when the dialog is
    // confirmed.
    int32_t touchWait = Main->ConfigData->GetWaitRemoteTouchTime();
    if (dialogs::RunConnectionDataDialog(Main, *Main->ProjectData, touchWait,
                                         Main->ConfigData->GetShwTiming()) != 1)
        return;
    // Kept in ConfigData; Save writes it to Global2.ini.
    Main->ConfigData->SetWaitRemoteTouchTime(touchWait);
    SettingsDialogConfirmed();
}

void TDM::AStartPreviewExecute() { Main->StartPreview(); }
void TDM::AStopPreviewExecute() { Main->StopPreview(); }

void TDM::AFullViewExecute() {
    // AFullView is checkable, so when triggered fires its check state already holds the new
    // choice.
    Main->SetFullView(AFullView->isChecked());
}

void TDM::A100Execute() {
    // The zoom actions are not in an exclusive group, so each handler sets all three checks itself
    // after applying its factor.
    Main->ApplyZoom(1);
    A100->setChecked(true);
    A200->setChecked(false);
    A300->setChecked(false);
}

void TDM::A200Execute() {
    Main->ApplyZoom(2);
    A100->setChecked(false);
    A200->setChecked(true);
    A300->setChecked(false);
}

void TDM::A300Execute() {
    Main->ApplyZoom(3);
    A100->setChecked(false);
    A200->setChecked(false);
    A300->setChecked(true);
}

void TDM::ADlgOptionExecute() {}

void TDM::ACloseExecute() {
    // Order on closing: remote state, remote tunnel, preview, then the window itself.
    Main->SetRemoteState(0x40, "");
    Main->CloseRemoteTunnel();
    Main->StopPreview();
    Main->close();
}

void TDM::NotYetAvailable(QAction* action) {
    // For the action "AConfigRss" the name becomes "AConfigRssExecute"; without an action it is
    // "?" with an empty caption.
    const std::string name = action ? action->objectName().toStdString() + "Execute" : std::string("?");
    NotYetAvailable(name, action ? platform::qt::ToCp1252(action->text()) : std::string());
}

void TDM::NotYetAvailable(const std::string& name, const std::string& caption) {
    std::string shown = caption;
    // The '&' that marks a mnemonic in a Qt caption is removed before the caption goes into the
    // message.
    std::erase(shown, '&');
    Main->Log("TDM::" + name + ": not available in this build");
    ShowMessageBox("Die Funktion \"" + shown + "\" steht in dieser Version von Anvira noch nicht zur Verf\xFCgung.",
                   TextTable::Text(46), platform::kStyleInformation);
}

// ---- remote operation ----

void TDM::ARemoteStartExecute() {
    if (Main->ProjectData->GetProjectId() == 0) {
        // The project has no device data yet: from a file, or read from the device.
        bool fromFile = true;
        // Only a confirmed choice (1) goes on; fromFile starts as true, so reading from a file is
        // what is offered first.
        if (ChooseDeviceDataSource(fromFile) != 1)
            return;
        if (!fromFile) {
            // The upload starts preview and remote operation when it succeeds; whatever the job
            // has done by the time it returns (it may have failed already), this command is done.
            Main->Connections->Firmware().RemoteStartAfterUpload = true;
            Main->StartLoadProject();
            return;
        }
        DialogOpenFileDeviceData.Title = TextTable::Text(142);
        DialogOpenFileDeviceData.Filter = TextTable::Text(62);
        if (!DialogOpenFileDeviceData.Execute())
            return;
        bool loaded = false;
        TProjectFileError error;
        {
            // The wait cursor covers only the load, so the failure box appears with the normal
            // cursor.
            TCursorHourGlass hourGlass;
            loaded = Main->ProjectData->LoadDeviceDataFile(DialogOpenFileDeviceData.FileName, &error);
        }
        if (!loaded) {
            ShowDeviceDataFailure(error);
            return;
        }
    }
    // Reached with device data either already in the project or just loaded from a file; the
    // preview is started before authorizing.
    TCursorHourGlass hourGlass;
    Main->StartPreview();
    Main->DoRemoteAuthorize(0);
}

void TDM::ARemoteStopExecute() { Main->Connections->Remote().Stop(); }

// ---- device jobs: every connection closed first, then the job's state machine ----

void TDM::ALoadDeviceDataFromDeviceExecute() {
    Main->CloseAllTunnels();
    Main->StartLoadProject();
}

void TDM::ALoadConfigFromDeviceExecute() {
    Main->CloseAllTunnels();
    Main->StartLoadConfig();
}

void TDM::ADownloadConfigToDeviceExecute() {
    Main->CloseAllTunnels();
    Main->StartDownloadConfig();
}

void TDM::ALoadDataloggerFromDeviceExecute() {
    Main->CloseAllTunnels();
    Main->StartLoadDatalogger();
}

// ---- downloads ----

struct TDM::TDownloadWindow {
    uint32_t first;
    uint32_t last;
};

struct TDM::TDownloadAction {
    int title;
    int filter;
    int description;
    TDownloadWindow image;  // window of the download image
    // What the job of each path loads, the job's own window: a file without data there is refused.
    TDownloadWindow ethernetJob;
    TDownloadWindow usbJob;
    // Whether the Ethernet job has a byte of the image to send; null: any byte in its window.
    bool (*ethernetSends)(const THexFileData* image);
    bool project;      // the flash section of a device-data file, else the whole firmware file
    const char* name;  // the handler, caption of its file errors
    const char* usb;   // the routine of the USB path
};

void TDM::ADownloadFWExecute() {
    using connect::TFirmwareDownload;
    using istren::TDownloadRS232;
    // A static built once, in the field order of TDownloadAction: title, filter and description
    // texts, then the image, Ethernet and USB windows, the send check, the project flag and both
    // names.
    static const TDownloadAction firmware{
        219, 218, 215, {0x000000, 0x23EDFF}, {TFirmwareDownload::kRangeStart, TFirmwareDownload::kRangeEnd},
        {TDownloadRS232::kFirmwareFirst, TDownloadRS232::kFirmwareLast}, &TFirmwareDownload::SendsData, false,
        "TDM::ADownloadFWExecute", "UsbFWDownload"};
    RunDownload(firmware);
}

void TDM::ADownloadProjectExecute() {
    using connect::TProjectDownload;
    using istren::TDownloadRS232;
    static const TDownloadAction project{
        220, 62, 216, {TProjectData::FlashStart, TProjectData::FlashEnd},
        {TProjectDownload::kAreaStart, TProjectDownload::kAreaEnd},
        {TDownloadRS232::kSoftwareFirst, TDownloadRS232::kSoftwareLast}, nullptr, true,
        "TDM::ADownloadProjectExecute", "UsbDownload"};
    RunDownload(project);
}

void TDM::RunDownload(const TDownloadAction& a) {
    DialogOpenFileDeviceData.Title = TextTable::Text(a.title);
    DialogOpenFileDeviceData.Filter = TextTable::Text(a.filter);
    if (!DialogOpenFileDeviceData.Execute())
        return;
    const std::string path = DialogOpenFileDeviceData.FileName;
    Main->CloseAllTunnels();
    // The empty image is installed before the path is chosen, so an earlier image is replaced even
    // when the user then cancels.
    Main->InstallDownloadImage(std::make_unique<THexFileData>(a.image.first, a.image.last, 0, 0));
    const int32_t way = ChooseDownloadWay(TextTable::Text(a.description));
    if (way == dialogs::TFormDownload::Usb) {
        // The library sends what the file holds: a file that is not whole never reaches it. One
        // that is gone by now is left to the USB routine, which ends without a message. The
        // library reads a project into an image of its own window; a firmware goes line by line
        // to the bootstrap loader, which takes what the image does not (and no more).
        if (platform::FileExists(path)) {
            if (a.project) {
                // A project is read into a throwaway image of the USB job's window, so a damaged
                // file is caught before the USB routine starts; a firmware is checked without an
                // image.
                THexFileData image(a.usbJob.first, a.usbJob.last, 0, 0);
                if (!ReadDownloadFile(a, path, &image, a.usbJob))
                    return;
            } else if (!ReadDownloadFile(a, path, nullptr, a.usbJob)) {
                return;
            }
        }
        // Also reached when the file no longer exists, as the comment above allows.
        RunUsbDownload(Main, *Main->ConfigData, platform::ProgramFile(), path, a.project ? kUsbProject : kUsbFirmware);
        return;
    }
    if (way != dialogs::TFormDownload::Ethernet)
        return;  // the connections stay closed, the empty image stays installed

    // Read into an image of its own: a file that is refused leaves the empty image installed.
    auto image = std::make_unique<THexFileData>(a.image.first, a.image.last, 0, 0);
    // Only the Ethernet path passes ethernetSends; the USB path checks the file without it.
    if (!ReadDownloadFile(a, path, image.get(), a.ethernetJob, a.ethernetSends))
        return;
    Main->InstallDownloadImage(std::move(image));
    if (a.project) {
        // The project id is read from the image just installed, so the installation must come
        // first.
        Main->SetDownloadProjectId(Main->GetHexDWord(TProjectData::ProjectIdAddress));
        Main->StartDownloadProject();
    } else {
        Main->StartDownloadFirmware();
    }
}

bool TDM::ReadDownloadFile(const TDownloadAction& a, const std::string& path, THexFileData* image,
                           const TDownloadWindow& loaded, bool (*sendsData)(const THexFileData*)) {
    platform::TMemoryStream file;
    try {
        // Any exception while loading becomes one box naming the handler and the file.
        file.LoadFromFile(path);
    } catch (...) {
        ShowMessageBox(std::string(a.name) + ":\r\nDatei konnte nicht gelesen werden:\r\n\r\n" + platform::PathForMessage(path),
                       TextTable::Text(41), platform::kStyleErrorOk);
        return false;
    }
    // Only a project names a section; a firmware uses an empty section name.
    const std::string section = a.project ? std::string(TProjectData::FlashBlockName) : std::string();
    const std::string_view bytes(reinterpret_cast<const char*>(file.Memory()), static_cast<std::size_t>(file.Size()));
    std::string fault;  // what the box says below the file's name
    if (bytes.empty()) {
        // An empty file is checked with no window only to get the standard text for its gap.
        fault = HexGapText(CheckHexWhole(bytes, section, {}), section, {});
    } else if (a.project && bytes.find(section) == std::string_view::npos) {
        fault = "Die Datei enth\xE4lt keine Flash-Applikation.";
    } else {
        // The image's errors are kept for the one box below, which names the file and the line.
        size_t faultAt = 0;
        std::string reason;
        if (image && !projectfile::ReadHexKept(*image, bytes, section, faultAt, reason)) {
            // A fault without a position gives the reason alone; with one, the message names the
            // line number and shows that line.
            if (faultAt != std::string_view::npos)
                fault = "Die Datei ist in Zeile " + std::to_string(projectfile::LineAt(bytes, faultAt)) + " fehlerhaft (" +
                        reason + "):\n" + projectfile::LineTextAt(bytes, faultAt);
            else
                fault = reason;
        } else {
            // The image takes records that stop at the end of the file as read; sent, they would
            // be loaded and reported as the whole firmware or project. Data only where the job
            // loads nothing would have the device take its erased range for the download.
            THexWhole whole = CheckHexWhole(bytes, section, {loaded.first, loaded.last, image == nullptr});
            // Bytes of 0xFF alone are no block the job sends: data beside them beyond its range
            // would be dropped while the device takes its erased range for the download.
            if (whole && sendsData && !sendsData(image))
                whole.gap = THexGap::NoData;
            // Reached only when the file has been read; a whole file returns true and shows no
            // box.
            if (!whole)
                fault = HexGapText(whole, section, a.project ? "die Flash-Applikation" : "die Firmware");
            else
                return true;
        }
    }
    // One box for every refusal, with the handler's name as its caption and the file's path above
    // the fault.
    ShowMessageBox("kein g\xFCltiges Hex-File\n\n" + platform::PathForMessage(path) + (fault.empty() ? "" : "\n" + fault),
                   a.name, platform::kStyleErrorOk);
    return false;
}

} // namespace anvira
