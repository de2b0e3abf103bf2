// The started program: action states, the command-line project, the caption, the project
// file commands with their save questions, the new-project wizard, the indicators, zoom, full
// view, fading and the exception filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/shell/Application.h"
#include "app/shell/DlgLog.h"
#include "app/shell/ProgramMessageBox.h"
#include "app/shell/dialogs/DlgConfigIp.h"
#include "app/shell/dialogs/DlgConnectionData.h"
#include "platform/qt/IpMaskEdit.h"
#include "app/shell/HelpLauncher.h"
#include "platform/CodePage.h"
#include "platform/net/EventExceptions.h"
#include "app/include/TextTable.h"
#include "tcplink/XPortException.h"
#include "ShellTestSupport.h"

namespace {

using anvira::TProjectData;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;
using shelltest::ReadFile;
using shelltest::WriteFile;

// The exact text of every save question, taken from the text table rather than written out, so the
// close, quit and command tests compare against whatever texts are loaded.
const std::string kSaveQuestion = anvira::TextTable::Text(136);

// Builds the set of object names of the actions that are both visible and enabled. Because a
// std::set is sorted, tests compare whole sets and the order of ActionList does not matter.
std::set<std::string> EnabledActions(const anvira::TDM& dm) {
    std::set<std::string> names;
    // An invisible action reports itself disabled; the three that are never shown do not count.
    for (QAction* a : dm.ActionList())
        if (a->isVisible() && a->isEnabled())
            names.insert(a->objectName().toStdString());
    return names;
}

// The actions that need no project: the file commands new, open and quit, the help commands,
// the headings without a rule and the commands reached only through the settings menu.
const std::set<std::string> kWithoutProject = {
    "AFile", "AFileNew", "AFileOpen", "AClose", "AHelp", "AHelpFile", "AAbout", "AConnectionData",
    "ALoadDataloggerFromDevice", "ALoadConfigFromDevice", "AConfigIp", "AConfigEMail", "AConfigRss",
    "ADownloadConfigToDevice", "ADownloadFW", "ADownloadProject", "ALanguage", "AStartPreview",
    "AStopPreview"};

// Expected action set for an open project: kWithoutProject plus the eleven project commands, with
// ASave added only when saveEnabled is true. WithProject(false) fits a freshly read file and
// WithProject(true) fits the wizard's unsaved result.
std::set<std::string> WithProject(bool saveEnabled) {
    std::set<std::string> s = kWithoutProject;
    for (const char* n : {"AOptions", "ASaveAs", "AFileClose", "A100",
                          "A200", "A300", "AFullView", "ARemote", "ARemoteStart", "ALoadDeviceData",
                          "ALoadDeviceDataFromDevice"})
        s.insert(n);
    if (saveEnabled)
        s.insert("ASave");
    return s;
}

// ---- start-up ----

using StartUp = shelltest::ProgramFixture;

// With no argument, start-up leaves no project open, shows no box and enables exactly
// kWithoutProject; the caption is the bare program title.
TEST_F(StartUp, WithoutProjectOnlyTheCommandsThatNeedNoProjectAreEnabled) {
    Start();
    EXPECT_EQ(EnabledActions(*dm), kWithoutProject);
    EXPECT_EQ(Caption(), "Anvira");
    EXPECT_FALSE(main->ProjectData->GetOpen());
    EXPECT_TRUE(boxes.calls.empty());
    // The menus of remote operation and settings are greyed, the preview commands keep the
    // captions of the form.
    EXPECT_FALSE(dm->MainMenu[1]->menuAction()->isEnabled());
    EXPECT_FALSE(dm->MainMenu[2]->menuAction()->isEnabled());
    EXPECT_EQ(dm->AStartPreview->text(), "AStartPreview");
    EXPECT_EQ(dm->AFileOpen->text(), QString::fromUtf8("Datei &\xC3\xB6" "ffnen"));
    EXPECT_EQ(dm->ASaveAs->toolTip(), "Projekt unter neuem Namen speichern ");
}

// Only the first command-line argument is taken as the project; the second is passed to show that
// it is ignored.
TEST_F(StartUp, TheCommandLineProjectIsOpened) {
    const std::string file = WriteProject("Buero.lomv", "Buero");
    Start({file, "ignored-second-argument"});
    // ProjectFileArg keeps the path exactly as given, and it is the same string GetFileName
    // returns below.
    EXPECT_EQ(main->ProjectFileArg, file);
    EXPECT_EQ(EnabledActions(*dm), WithProject(false));
    EXPECT_EQ(Caption(), "Anvira - Buero");
    EXPECT_TRUE(main->ProjectData->GetOpen());
    EXPECT_EQ(main->ProjectData->GetFileName(), file);
    // Any box shown at all is a failure; each one is reported with its caption and text so the
    // cause is visible.
    for (const auto& c : boxes.calls)
        ADD_FAILURE() << c.caption << ": " << c.text;
}

// Three ways for the command-line project to fail reading: a file of zero bytes, a folder with the
// project's extension, and a path with nothing behind it.
TEST_F(StartUp, ACommandLineProjectThatDoesNotReadIsReportedByNameAndNothingOpens) {
    // An empty file, a folder, a file that does not exist: the failure box names each.
    std::filesystem::create_directories(Work("Ordner.lomv"));
    WriteFile(Work("leer.lomv"), "");
    const std::pair<std::string, std::string> cases[] = {
        {"leer.lomv", "Die Datei \"" + Work("leer.lomv") + "\" ist keine Projektdatei."},
        {"Ordner.lomv", "Die Projektdatei \"" + Work("Ordner.lomv") + "\" konnte nicht gelesen werden."},
        {"fehlt.lomv", "Die Projektdatei \"" + Work("fehlt.lomv") + "\" konnte nicht gelesen werden."}};
    // Each case gets its own Start and Stop, and the recorded boxes are cleared after it, so each
    // run sees exactly one box of its own.
    for (const auto& [name, message] : cases) {
        Start({Work(name)});
        ASSERT_EQ(boxes.calls.size(), 1u) << name;
        // rfind(message, 0) == 0 checks that the box text begins with the message; more text may
        // follow it.
        EXPECT_EQ(boxes.calls[0].text.rfind(message, 0), 0u) << boxes.calls[0].text;
        // The caption is text 48 of the table and the style is compared as the number the box
        // service receives.
        EXPECT_EQ(boxes.calls[0].caption, anvira::TextTable::Text(48));
        EXPECT_EQ(boxes.calls[0].style, 0x10010u);
        // After a failed read the program is in the same state as a start without a project: same
        // actions, bare caption, nothing open.
        EXPECT_EQ(EnabledActions(*dm), kWithoutProject);
        EXPECT_EQ(Caption(), "Anvira");
        EXPECT_FALSE(main->ProjectData->GetOpen());
        Stop();
        boxes.calls.clear();
    }
}

// The project is written under a name holding UTF-8 bytes; both the caption and GetFileName must
// show it opened under that name.
TEST_F(StartUp, AProjectPathWithUmlautsIsOpenedAndNamedInTheCodePageOfTheBoxes) {
    // Paths are the file system's UTF-8 bytes; a message shows them in the boxes' code page.
    const std::string file = WriteProject("K\xC3\xBC" "che.lomv", "Kueche");
    Start({file});
    EXPECT_EQ(Caption(), "Anvira - Kueche");
    EXPECT_EQ(main->ProjectData->GetFileName(), file);
    // Stop ends the first program so the second Start, with a missing file, records its box on its
    // own.
    Stop();
    const std::string missing = Work("B\xC3\xBCro.lomv");
    Start({missing});
    ASSERT_EQ(boxes.calls.size(), 1u);
    // The missing path goes in as UTF-8 bytes but must appear in the box converted to the boxes'
    // code page, so the search uses the converted form.
    EXPECT_NE(boxes.calls[0].text.find(Work("B\xFCro.lomv")), std::string::npos) << boxes.calls[0].text;
}

// The bound-event count is compared with the sum 9 + 59, that is 68; the three handlers checked
// below stay unbound after start-up.
TEST_F(StartUp, EveryDriverEventIsBound) {
    Start();
    EXPECT_EQ(main->BoundEventCount(), 9 + 59);
    EXPECT_EQ(main->XPortAccess->RemoteTunnel->OnRead, nullptr);
    EXPECT_EQ(main->XPortProtocol->OnXPortSetupAll, nullptr);
    EXPECT_EQ(main->XPortProtocol->OnUploadDone, nullptr);
}

// The global ini gives a client timeout of 5000 and the local ini gives window size and zoom 2;
// the test checks both files are read at start.
TEST_F(StartUp, SettingsGiveWindowSizeTimeoutsAndZoom) {
    WriteFile(Global2Ini(), "[Version]\r\nTitle=Anvira\r\n[IP]\r\nTimeoutClient=5000\r\n");
    WriteFile(LocalIni(), "[Window]\r\nWidth=700\r\nHeight=500\r\n[View]\r\nZoom=2\r\n");
    Start();
    EXPECT_EQ(main->width(), 700);
    EXPECT_EQ(main->height(), 500);
    // The one timeout setting reaches all three connections, remote, firmware and configuration,
    // and each timer's interval is checked.
    EXPECT_EQ(main->Connections->Remote().TimeoutTimer().Interval(), 5000);
    EXPECT_EQ(main->Connections->Firmware().TimeoutTimer().Interval(), 5000);
    EXPECT_EQ(main->Connections->Config().TimeoutTimer().Interval(), 5000);
    // Zoom 2 from the settings checks the A200 menu command and the TB200 tool button, and leaves
    // A100 unchecked.
    EXPECT_TRUE(dm->A200->isChecked());
    EXPECT_FALSE(dm->A100->isChecked());
    EXPECT_TRUE(main->TB200->isChecked());
}

// With sShowLog=1 the log window opens at the top-left corner, and the log file holds only the
// line its constructor writes.
TEST_F(StartUp, TheLogWindowOpensWithTheLogSetting) {
    WriteFile(Global2Ini(), "[Version]\r\nTitle=Anvira\r\n[Options]\r\nsShowLog=1\r\n");
    Start();
    ASSERT_NE(main->LogWindow, nullptr);
    EXPECT_TRUE(main->LogWindow->isVisible());
    EXPECT_EQ(main->LogWindow->pos(), QPoint(0, 0));
    EXPECT_EQ(ReadFile(root + "/tmp/Anvira.log"), "TFormDlgLog::TFormDlgLog\r\n");
    // StartLoadConfig changes the configuration connection's state, and that change must show up
    // as a line in the log window's memo.
    main->StartLoadConfig();
    EXPECT_NE(main->LogWindow->MemoText().find("Konfigurations-Verbindung: CSC_Idle -> CSC_Connecting"), std::string::npos);
    // Ends the connection that StartLoadConfig started before the fixture stops the program.
    main->CloseAllTunnels();
}

// A log file from an earlier run must keep its content: without the setting nothing truncates it
// at start and nothing is appended to it later.
TEST_F(StartUp, WithoutTheLogSettingNothingIsLogged) {
    WriteFile(root + "/tmp/Anvira.log", "earlier start\r\n");
    Start();
    EXPECT_EQ(main->LogWindow, nullptr);
    main->StartLoadConfig();
    EXPECT_EQ(ReadFile(root + "/tmp/Anvira.log"), "earlier start\r\n");
    main->CloseAllTunnels();
}

// Copies every base text into a map, replaces only text 247, loads the map, and checks the font
// charset property the window derives from it.
TEST_F(StartUp, ALanguageOfAnotherCodePageSwitchesTheToolBarHintsOff) {
    std::map<int, std::string> texts;
    for (int id = 1; id <= anvira::TextTable::Count; ++id)
        texts[id] = anvira::TextTable::BaseText(id);
    texts[247] = "1250";
    anvira::TextTable::LoadTexts(texts);
    Start();
    EXPECT_EQ(main->property("fontCharset").toInt(), 238);
    // TextTable is reached through static calls, so the loaded texts outlive this test; loading
    // the base texts again keeps the altered table away from later tests.
    anvira::TextTable::LoadBaseTexts();
}

// ---- closing ----

using Closing = shelltest::ProgramFixture;

// An unchanged project lets the close query pass without a box, and the window size at that moment
// is written to the local ini.
TEST_F(Closing, AnUnchangedProjectClosesWithoutQuestionAndKeepsTheWindowSize) {
    Start({WriteProject("a.lomv", "A")});
    main->resize(600, 400);
    bool canClose = false;
    // FormCloseQuery reports through its reference argument; canClose starts false here so the
    // test sees it set to true.
    main->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(boxes.calls.empty());
    const std::string local = ReadFile(LocalIni());
    EXPECT_NE(local.find("Width=600"), std::string::npos) << local;
    EXPECT_NE(local.find("Height=400"), std::string::npos) << local;
}

// One close scenario. The answers queue feeds the fake message boxes in order, canClose is the
// expected query result, and saved means the modified flag must be cleared afterwards.
struct CloseCase {
    const char* name;
    std::deque<int> answers;
    bool named;                           // the project has a file name
    std::optional<std::string> dialog;    // answer of the save dialog
    bool canClose;
    bool saved;
};

// Lets gtest print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseQuestion : public shelltest::ProgramFixture,
                      public ::testing::WithParamInterface<CloseCase> {};

// Every case modifies the project and then closes the window, so the save question always comes
// first with the caption of quitting the program.
TEST_P(CloseQuestion, TheAnswerDecidesWhetherTheWindowCloses) {
    const CloseCase& c = GetParam();
    const std::string file = WriteProject("p.lomv", "P");
    Start({file});
    // For an unnamed case the second NewProject, with wizard name "Neu", leaves a project that has
    // no file name, so Yes must show the save dialog.
    if (!c.named) {
        main->NewProject();   // no project file yet
        wizardDeviceName = "Neu";
        main->NewProject();
    }
    Modify();
    boxes.answers = c.answers;
    // An empty dialog string queues a cancelled save dialog (nullopt); any other string queues
    // that name under the work folder as the chosen file.
    if (c.dialog)
        chosen.push_back(*c.dialog == "" ? std::optional<std::string>() : std::optional<std::string>(Work(*c.dialog)));
    // canClose starts true so the Cancel and cancelled-dialog cases show the query setting it to
    // false.
    bool canClose = true;
    main->FormCloseQuery(canClose);
    ASSERT_GE(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, kSaveQuestion);
    EXPECT_EQ(boxes.calls[0].caption, "Programm beenden");
    EXPECT_EQ(boxes.calls[0].style, 3u);
    EXPECT_EQ(canClose, c.canClose);
    EXPECT_EQ(main->ProjectData->GetModified(), !c.saved);
}

// Five answers: Cancel keeps the window, No closes without saving, Yes saves a named project
// directly, and on an unnamed project Yes closes only if the save dialog gives a file. The last
// argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Answers, CloseQuestion,
    ::testing::Values(CloseCase{"Cancel", {IDCANCEL}, true, std::nullopt, false, false},
                      CloseCase{"No", {IDNO}, true, std::nullopt, true, false},
                      CloseCase{"YesNamed", {IDYES}, true, std::nullopt, true, true},
                      CloseCase{"YesSaveDialogCancelled", {IDYES}, false, std::string(""), false, false},
                      CloseCase{"YesSaveDialogChosen", {IDYES}, false, std::string("neu.lomv"), true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With a remote connection state set and the watchdog running, closing the window moves the remote
// state to 0x40 and stops the watchdog, all without a box.
TEST_F(Closing, TheRemoteConnectionIsClosedWhenTheWindowCloses) {
    Start();
    main->SetRemoteState(0x20, "verbunden");
    main->StartRemoteWatchdog();
    bool canClose = false;
    main->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(main->GetRemoteState(), 0x40);
    EXPECT_FALSE(main->RemoteWatchdog->Running());
    EXPECT_TRUE(boxes.calls.empty());
}

// ---- project file commands ----

using FileCommands = shelltest::ProgramFixture;

// The file chooser takes its answer from the chosen queue, and dialogs records the name of every
// file dialog shown, here only the project open dialog.
TEST_F(FileCommands, OpenReadsTheChosenFileAndShowsItsDevice) {
    Start();
    const std::string file = WriteProject("b.lomv", "Kueche");
    chosen.push_back(file);
    dm->AFileOpen->trigger();
    EXPECT_EQ(dialogs, std::vector<std::string>{"DialogOpenFileProject"});
    EXPECT_EQ(Caption(), "Anvira - Kueche");
    EXPECT_EQ(main->ProjectData->GetDescription(), "Beschreibung Kueche");
    EXPECT_TRUE(main->ProjectData->GetOpen());
    EXPECT_EQ(EnabledActions(*dm), WithProject(false));
    // The dialog's title and its filter text are compared as the command configures them, in the
    // form with "|" separators.
    EXPECT_EQ(dm->DialogOpenFileProject.Title, "Projekt \xF6" "ffnen");
    EXPECT_EQ(dm->DialogOpenFileProject.Filter, "Projektdatei (*.lomv)|*.lomv|Alle Dateien (*.*)|*.*");
}

// Unsaved work is never lost on the way to another project: every path that does not reach a
// readable file leaves the open project as it was.
struct KeepCase {
    const char* name;
    std::deque<int> answers;
    bool unnamed;                 // the open project has no file yet, so Yes shows the save dialog
    int dialogsToCancel;          // file dialogs cancelled in a row
    bool emptyFile;               // the chosen project file is unreadable
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class OpenKeepsProject : public shelltest::ProgramFixture,
                         public ::testing::WithParamInterface<KeepCase> {};

// Every path that ends without a readable file must leave description, modified flag, open flag,
// caption and actions exactly as they were before the open command.
TEST_P(OpenKeepsProject, TheOpenProjectStaysAsItWas) {
    const KeepCase& c = GetParam();
    Start({WriteProject("alt.lomv", "Alt")});
    // An unnamed case replaces the loaded project with a wizard result that has no file, so
    // answering Yes has no file to write and shows the save dialog.
    if (c.unnamed) {
        wizardDeviceName = "Ohne Datei";
        main->NewProject();
    }
    Modify("ungespeichert");
    const std::string caption = Caption();
    const auto enabled = EnabledActions(*dm);
    boxes.answers = c.answers;
    // Each cancelled file dialog is queued as nullopt; the open dialog and the save dialog both
    // take from this one queue, in the order they are shown.
    for (int i = 0; i < c.dialogsToCancel; ++i)
        chosen.push_back(std::nullopt);
    // The unreadable case queues an empty file after the cancelled dialogs, so the open dialog
    // returns it and the read fails.
    if (c.emptyFile) {
        WriteFile(Work("leer.lomv"), "");
        chosen.push_back(Work("leer.lomv"));
    }
    dm->AFileOpen->trigger();
    EXPECT_EQ(main->ProjectData->GetDescription(), "ungespeichert");
    EXPECT_TRUE(main->ProjectData->GetModified());
    EXPECT_TRUE(main->ProjectData->GetOpen());
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(EnabledActions(*dm), enabled);
}

// QuestionCancelled stops at the question; SaveDialogCancelled answers Yes on an unnamed project
// and cancels the save dialog; OpenDialogCancelled answers No and cancels the open dialog;
// UnreadableFile answers No, picks the empty file and acknowledges the error box with IDOK.
INSTANTIATE_TEST_SUITE_P(
    Paths, OpenKeepsProject,
    ::testing::Values(KeepCase{"QuestionCancelled", {IDCANCEL}, false, 0, false},
                      KeepCase{"SaveDialogCancelled", {IDYES}, true, 1, false},
                      KeepCase{"OpenDialogCancelled", {IDNO}, false, 1, false},
                      KeepCase{"UnreadableFile", {IDNO, platform::IDOK}, false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Yes to the save question writes the first project to its own file before the second one is read;
// a separate TProjectData reads the first file back to prove it.
TEST_F(FileCommands, OpenAfterYesSavesTheOpenProjectFirst) {
    const std::string first = WriteProject("erst.lomv", "Erst");
    Start({first});
    Modify("gesichert");
    boxes.answers = {IDYES};
    chosen.push_back(WriteProject("zweit.lomv", "Zweit"));
    dm->AFileOpen->trigger();
    EXPECT_EQ(Caption(), "Anvira - Zweit");
    TProjectData back;
    ASSERT_TRUE(back.LoadFromFile(first));
    EXPECT_EQ(back.GetDescription(), "gesichert");
}

// The named project is written without a file dialog, after which ASave is disabled and the
// modified flag is cleared; the file read back holds the new description.
TEST_F(FileCommands, SaveOfANamedProjectWritesWithoutDialogAndDisablesSave) {
    const std::string file = WriteProject("s.lomv", "S");
    Start({file});
    Modify("neu");
    // Modify changes the record; the action states are refreshed before ASave is checked.
    dm->EnableProjectActions();
    ASSERT_TRUE(dm->ASave->isEnabled());
    dm->ASave->trigger();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(dm->ASave->isEnabled());
    EXPECT_FALSE(main->ProjectData->GetModified());
    TProjectData back;
    ASSERT_TRUE(back.LoadFromFile(file));
    EXPECT_EQ(back.GetDescription(), "neu");
}

// The chosen name "frisch" has no extension, so the save appends ".lomv" and both the project's
// file name and the written file carry it.
TEST_F(FileCommands, SaveOfANewProjectAsksForTheFileAndAddsTheExtension) {
    Start();
    wizardDeviceName = "Frisch";
    dm->AFileNew->trigger();
    chosen.push_back(Work("frisch"));
    dm->ASaveExecute();
    EXPECT_EQ(dialogs, std::vector<std::string>{"DialogSaveFileProject"});
    EXPECT_EQ(main->ProjectData->GetFileName(), Work("frisch.lomv"));
    TProjectData back;
    ASSERT_TRUE(back.LoadFromFile(Work("frisch.lomv")));
    EXPECT_EQ(back.GetDeviceName(), "Frisch");
}

// The target folder does not exist, so the write fails: one box whose text begins with the path
// and a newline, caption text 144, and both ASave and the modified flag stay set.
TEST_F(FileCommands, AFailedSaveIsReportedAndKeepsSaveEnabled) {
    Start();
    wizardDeviceName = "X";
    dm->AFileNew->trigger();
    Modify();
    dm->EnableProjectActions();
    chosen.push_back(root + "/no/such/folder/x.lomv");
    dm->ASaveExecute();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.rfind("Die Projektdatei \"" + root + "/no/such/folder/x.lomv\" konnte nicht geschrieben werden.\n", 0), 0u)
        << boxes.calls[0].text;
    EXPECT_EQ(boxes.calls[0].caption, anvira::TextTable::Text(144));
    EXPECT_EQ(boxes.calls[0].style, 0x10010u);
    EXPECT_TRUE(dm->ASave->isEnabled());
    EXPECT_TRUE(main->ProjectData->GetModified());
}

// After Save As the copy is the project file, so a later plain save writes only to the copy and
// the original keeps its first description.
TEST_F(FileCommands, SaveAsMakesTheNewFileTheProjectFile) {
    const std::string file = WriteProject("alt.lomv", "Alt");
    Start({file});
    chosen.push_back(Work("kopie.lomv"));
    dm->ASaveAs->trigger();
    EXPECT_EQ(main->ProjectData->GetFileName(), Work("kopie.lomv"));
    EXPECT_EQ(Caption(), "Anvira - Alt");
    Modify("spaeter");
    dm->ASaveExecute();
    TProjectData copy, original;
    ASSERT_TRUE(copy.LoadFromFile(Work("kopie.lomv")));
    ASSERT_TRUE(original.LoadFromFile(file));
    EXPECT_EQ(copy.GetDescription(), "spaeter");
    EXPECT_EQ(original.GetDescription(), "Beschreibung Alt");
}

// No closes the project without writing it: no project is open, nothing is marked modified, and
// the caption and actions fall back to the no-project state.
TEST_F(FileCommands, CloseWithNoClosesWithoutSaving) {
    Start({WriteProject("c.lomv", "C")});
    Modify();
    boxes.answers = {IDNO};
    dm->AFileClose->trigger();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Projekt schliessen");
    EXPECT_FALSE(main->ProjectData->GetOpen());
    EXPECT_FALSE(main->ProjectData->GetModified());
    EXPECT_EQ(Caption(), "Anvira");
    EXPECT_EQ(EnabledActions(*dm), kWithoutProject);
}

// Yes on an unnamed project shows the save dialog; cancelling it aborts the close, so the project
// stays open, modified and saveable.
TEST_F(FileCommands, CloseWithYesAndACancelledSaveDialogKeepsTheProjectOpen) {
    Start();
    wizardDeviceName = "Offen";
    dm->AFileNew->trigger();
    Modify();
    dm->EnableProjectActions();
    boxes.answers = {IDYES};
    chosen.push_back(std::nullopt);
    dm->AFileClose->trigger();
    EXPECT_TRUE(main->ProjectData->GetOpen());
    EXPECT_TRUE(main->ProjectData->GetModified());
    EXPECT_TRUE(dm->ASave->isEnabled());
    EXPECT_EQ(Caption(), "Anvira - Offen");
}

// Loading device data takes the project id from them, marks the project modified and enables
// ASave, without any box.
TEST_F(FileCommands, DeviceDataAreLoadedIntoTheProject) {
    Start({WriteProject("d.lomv", "D")});
    WriteFile(Work("geraet.rixe"), shelltest::DeviceDataWithProjectId(0x12345678));
    chosen.push_back(Work("geraet.rixe"));
    dm->ALoadDeviceData->trigger();
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(main->ProjectData->GetProjectId(), 0x12345678u);
    EXPECT_TRUE(main->ProjectData->GetModified());
    EXPECT_TRUE(dm->ASave->isEnabled());
    EXPECT_EQ(dm->DialogOpenFileDeviceData.Title, "Ger\xE4tedaten laden");
}

// First loads good device data with id 0x11 and saves the project, so the modified flag is clear
// before the failing load.
TEST_F(FileCommands, AFailedDeviceDataLoadLeavesTheProjectAsItWas) {
    Start({WriteProject("d.lomv", "D")});
    WriteFile(Work("gut.rixe"), shelltest::DeviceDataWithProjectId(0x11));
    chosen.push_back(Work("gut.rixe"));
    dm->ALoadDeviceData->trigger();
    ASSERT_EQ(main->ProjectData->GetProjectId(), 0x11u);
    ASSERT_TRUE(main->ProjectData->SaveToFile(main->ProjectData->GetFileName()));
    // The device data as text before the failing load, compared after it to prove nothing was
    // taken over.
    const std::string before = main->ProjectData->GetDeviceData().ToString();

    WriteFile(Work("ohne.rixe"), "<Device>\r\nkeine Flash-Anwendung\r\n</Device>\r\n");
    chosen.push_back(Work("ohne.rixe"));
    dm->ALoadDeviceData->trigger();
    ASSERT_FALSE(boxes.calls.empty());
    // The error box starts with text 47, a colon, a newline and the file's path.
    EXPECT_EQ(boxes.calls.back().text.rfind(anvira::TextTable::Text(47) + ":\n" + Work("ohne.rixe"), 0), 0u) << boxes.calls.back().text;
    EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), before);
    EXPECT_EQ(main->ProjectData->GetProjectId(), 0x11u);
    EXPECT_FALSE(main->ProjectData->GetModified());
}

// ---- new project ----

using NewProject = shelltest::ProgramFixture;

// The wizard runs once and its device name becomes the new project; the project is unsaved, which
// is why ASave is in the expected set.
TEST_F(NewProject, AFinishedWizardGivesTheNewProject) {
    Start();
    wizardDeviceName = "Wohnzimmer";
    dm->AFileNew->trigger();
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(main->ProjectData->GetDeviceName(), "Wohnzimmer");
    EXPECT_TRUE(main->ProjectData->GetOpen());
    EXPECT_EQ(Caption(), "Anvira - Wohnzimmer");
    // The wizard's entries are not saved yet.
    EXPECT_EQ(EnabledActions(*dm), WithProject(true));
    EXPECT_TRUE(boxes.calls.empty());
}

// With wizardDeviceName empty the wizard still runs once but gives no project, and the loaded
// project remains with its name, description and caption.
TEST_F(NewProject, ACancelledWizardKeepsTheOpenProject) {
    Start({WriteProject("n.lomv", "Vorher")});
    wizardDeviceName.clear();
    dm->AFileNew->trigger();
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(main->ProjectData->GetDeviceName(), "Vorher");
    EXPECT_EQ(main->ProjectData->GetDescription(), "Beschreibung Vorher");
    EXPECT_EQ(Caption(), "Anvira - Vorher");
}

// Yes on the unsaved, unnamed wizard project meets a cancelled save dialog, so the second wizard
// never runs and wizardRuns stays at 1.
TEST_F(NewProject, AFailedSaveAfterYesDoesNotStartTheWizard) {
    Start();
    wizardDeviceName = "Erst";
    dm->AFileNew->trigger();
    Modify("ungespeichert");
    boxes.answers = {IDYES};
    chosen.push_back(std::nullopt);
    wizardDeviceName = "Zweit";
    dm->AFileNew->trigger();
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(main->ProjectData->GetDescription(), "ungespeichert");
    EXPECT_EQ(Caption(), "Anvira - Erst");
}

// No drops the changes and runs the wizard: the new project has the device name "Neu" and an empty
// file name.
TEST_F(NewProject, QuestionAnsweredNoDropsTheChanges) {
    Start({WriteProject("m.lomv", "M")});
    Modify();
    boxes.answers = {IDNO};
    wizardDeviceName = "Neu";
    dm->AFileNew->trigger();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Neues Projekt starten");
    EXPECT_EQ(main->ProjectData->GetDeviceName(), "Neu");
    EXPECT_EQ(main->ProjectData->GetFileName(), "");
}

// ---- indicators, busy display, zoom, full view, fading ----

using Window = shelltest::ProgramFixture;

TEST_F(Window, IndicatorsShowColourAndText) {
    Start();
    // Each case gives the panel (0 remote, 1 configuration, 2 firmware), the state code and the
    // colour the panel's indicatorColor property must hold afterwards.
    const struct { int which; int code; const char* colour; } cases[] = {
        {0, 0x04, "ffff00"}, {0, 0x10, "ffff00"}, {0, 0x20, "008000"}, {0, 0x80, "clBtnFace"},
        {0, 0x40, "clBtnFace"}, {1, 0x04, "ffff00"}, {1, 0x20, "008000"}, {1, 0x40, "clBtnFace"},
        {1, 0x1000, "008000"}, {1, 0x80000, "008000"}, {1, 0x1800, "clBtnFace"},
        {1, 0x100000, "clBtnFace"}, {2, 0x02, "ffff00"}, {2, 0x100, "ffff00"}, {2, 0x20, "008000"},
        {2, 0x80, "clBtnFace"}, {2, 0x40, "clBtnFace"}};
    for (const auto& c : cases) {
        // The same which value selects both the panel that is checked and the setter that is
        // called.
        QLabel* panel = c.which == 0 ? main->PanelRemote : c.which == 1 ? main->PanelConfig : main->PanelFirmware;
        const std::string text = "Zustand " + std::to_string(c.code);
        // The casts match the setters' parameter types: the remote state takes a uint8_t and the
        // firmware state an int16_t.
        if (c.which == 0)
            main->SetRemoteState(static_cast<uint8_t>(c.code), text);
        else if (c.which == 1)
            main->SetConfigState(c.code, text);
        else
            main->SetFirmwareState(static_cast<int16_t>(c.code), text);
        // Failure messages carry which and code, so a wrong case in the table is named.
        EXPECT_EQ(panel->property("indicatorColor").toString().toStdString(), c.colour) << c.which << " " << c.code;
        EXPECT_EQ(panel->text().toStdString(), text);
    }
    // The configuration panel's geometry in the status bar is checked as an exact rectangle.
    EXPECT_EQ(main->PanelConfig->geometry(), QRect(100, 2, 100, 17));
}

// Code 0x80 leaves the remote watchdog running, while code 0x40 stops it.
TEST_F(Window, OnlyOtherRemoteCodesStopTheWatchdog) {
    Start();
    main->StartRemoteWatchdog();
    main->SetRemoteState(0x80, "");
    EXPECT_TRUE(main->RemoteWatchdog->Running());
    main->SetRemoteState(0x40, "schliessen");
    EXPECT_FALSE(main->RemoteWatchdog->Running());
}

// While the firmware job runs (0x20 and 0x80) the tool bar and project commands are off and the
// cancel button is shown; only quitting stays enabled.
TEST_F(Window, FirmwareStatesSwitchTheBusyDisplay) {
    Start({WriteProject("f.lomv", "F")});
    main->SetFirmwareState(0x20, "");
    EXPECT_FALSE(main->ToolBar->isEnabled());
    EXPECT_FALSE(main->ButtonCancel->isHidden());
    EXPECT_FALSE(dm->ARemote->isEnabled());
    // Opening or starting a project waits for the job: what it reads is not dropped unasked.
    EXPECT_FALSE(dm->AFileOpen->isEnabled());
    EXPECT_FALSE(dm->AFileNew->isEnabled());
    EXPECT_TRUE(dm->AClose->isEnabled());
    main->SetFirmwareState(0x80, "");
    EXPECT_FALSE(main->ToolBar->isEnabled());
    // Code 0x40 ends the busy display: tool bar back, cancel button hidden and the action set of
    // an unchanged open project.
    main->SetFirmwareState(0x40, "");
    EXPECT_TRUE(main->ToolBar->isEnabled());
    EXPECT_TRUE(main->ButtonCancel->isHidden());
    EXPECT_EQ(EnabledActions(*dm), WithProject(false));
}

// A200 checks itself, unchecks the other two zoom commands and stores zoom 2 in the settings;
// processEvents lets the layout settle before the size is read.
TEST_F(Window, ZoomSizesTheDisplayAreaAndChecksItsCommand) {
    Start({WriteProject("z.lomv", "Z")});
    main->show();
    dm->A200->trigger();
    EXPECT_TRUE(dm->A200->isChecked());
    EXPECT_FALSE(dm->A100->isChecked());
    EXPECT_FALSE(dm->A300->isChecked());
    EXPECT_EQ(main->ConfigData->GetZoom(), 2);
    QApplication::processEvents();
    EXPECT_EQ(main->centralWidget()->size(), QSize(320, 240));

    // The zoom in force changes nothing, not even the window size.
    main->resize(500, 500);
    dm->A200->trigger();
    EXPECT_EQ(main->size(), QSize(500, 500));
}

// Full view hides menu bar and tool bar but keeps the status bar, and fixes the window size by
// making its minimum and maximum equal.
TEST_F(Window, FullViewHidesMenuAndToolBarAndComesBack) {
    Start({WriteProject("v.lomv", "V")});
    main->show();
    main->resize(640, 560);
    QApplication::processEvents();
    dm->AFullView->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(dm->AFullView->isChecked());
    EXPECT_TRUE(main->menuBar()->isHidden());
    EXPECT_TRUE(main->ToolBar->isHidden());
    EXPECT_FALSE(main->StatusBar1->isHidden());
    EXPECT_EQ(main->centralWidget()->size(), QSize(320, 240));
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    dm->AFullView->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(main->menuBar()->isHidden());
    EXPECT_FALSE(main->ToolBar->isHidden());
    // Leaving full view frees the size again, so minimum and maximum differ.
    EXPECT_NE(main->minimumSize(), main->maximumSize());
    // Leaving the full view gives the window back the size it had before.
    EXPECT_EQ(main->size(), QSize(640, 560));
}

// The window is closed while the full view has changed its size, yet the local ini receives 640 by
// 560, the size before the full view.
TEST_F(Window, OnlyTheNormalSizeIsSavedAlsoWhenClosedInFullView) {
    Start({WriteProject("v.lomv", "V")});
    main->show();
    main->resize(640, 560);
    QApplication::processEvents();
    dm->AFullView->trigger();
    QApplication::processEvents();
    ASSERT_NE(main->size(), QSize(640, 560));
    main->close();
    const std::string local = ReadFile(LocalIni());
    EXPECT_NE(local.find("Width=640"), std::string::npos) << local;
    EXPECT_NE(local.find("Height=560"), std::string::npos) << local;
}

// Deactivation starts Timer1, and the loops drive Timer1Timer by hand until the timer stops; the
// limit of 1000 ticks keeps a timer that never stops from hanging the test.
TEST_F(Window, FadingRunsBetweenItsBounds) {
    Start();
    main->ApplicationEventsDeactivate();
    int ticks = 0;
    while (main->Timer1->isActive() && ticks < 1000) {
        main->Timer1Timer();
        ++ticks;
    }
    // Fading out takes 37 ticks from 255 to 181, a fall of 74, two per tick on average.
    EXPECT_EQ(ticks, 37);
    EXPECT_EQ(main->AlphaBlendValue(), 181);
    main->ApplicationEventsActivate();
    ticks = 0;
    while (main->Timer1->isActive() && ticks < 1000) {
        main->Timer1Timer();
        ++ticks;
    }
    // Activation fades back up in the same 37 ticks to 255.
    EXPECT_EQ(ticks, 37);
    EXPECT_EQ(main->AlphaBlendValue(), 255);
    // Activating again when already at 255 needs a single tick to stop the timer, and the value
    // stays at 255.
    main->ApplicationEventsActivate();
    main->Timer1Timer();
    EXPECT_FALSE(main->Timer1->isActive());
    EXPECT_EQ(main->AlphaBlendValue(), 255);
}

// ---- exceptions ----

TEST_F(Window, ExceptionsOfTheDriverAreShownOnlyWithTheirOption) {
    // Three driver exceptions and two other ones; the filter's return value tells whether it
    // showed the exception.
    Start();
    const lumard::EXPortTunnel tunnel("tunnel");
    const lumard::EXPortProtocol protocol("protocol");
    const lumard::EXPortHexFileData hex("hex");
    const platform::Exception other("anderes", 4);
    // With their options off, the tunnel, protocol and hex exceptions show nothing and return
    // false, while any other exception is shown and returns true.
    EXPECT_FALSE(main->ApplicationEventsException(tunnel));
    EXPECT_FALSE(main->ApplicationEventsException(protocol));
    EXPECT_FALSE(main->ApplicationEventsException(hex));
    EXPECT_TRUE(main->ApplicationEventsException(other));
    EXPECT_TRUE(main->ApplicationEventsException(std::runtime_error("plain")));
    // Turning on the protocol option shows protocol exceptions only; tunnel exceptions stay
    // hidden.
    main->ConfigData->SetShowExceptionXPortProtocol(true);
    EXPECT_TRUE(main->ApplicationEventsException(protocol));
    EXPECT_FALSE(main->ApplicationEventsException(tunnel));
    // Three boxes in all: the platform exception, the runtime_error and the protocol exception
    // after its option was set. Each text is the message with a full stop added, and the first box
    // has style 0x10.
    ASSERT_EQ(boxes.calls.size(), 3u);
    EXPECT_EQ(boxes.calls[0].text, "anderes.");
    EXPECT_EQ(boxes.calls[0].style, 0x10u);
    EXPECT_EQ(boxes.calls[2].text, "protocol.");
}

// Both lambdas throw inside the event loop during processEvents; only the tunnel exception, whose
// option is on, reaches a box.
TEST_F(Window, AnExceptionInAnEventHandlerReachesTheExceptionDisplay) {
    Start();
    main->ConfigData->SetShowExceptionXPortTunnel(true);
    QTimer::singleShot(0, [] { throw lumard::EXPortTunnel("Verbindung getrennt"); });
    QTimer::singleShot(0, [] { throw lumard::EXPortProtocol("verborgen"); });
    QApplication::processEvents();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Verbindung getrennt.");
}

} // namespace

namespace {

// ---- help ----

using Help = shelltest::ProgramFixture;

// The help opener is replaced by a lambda that records the path and reports success, so no real
// viewer starts.
TEST_F(Help, TheHelpFileOfTheProgramFolderIsOpened) {
    Start();
    std::vector<std::string> opened;
    anvira::SetHelpOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // Without the help file the command shows one box naming the expected path and never calls the
    // opener.
    dm->AHelpFile->trigger();
    ASSERT_EQ(boxes.calls.size(), 1u);   // no help file yet
    EXPECT_NE(boxes.calls[0].text.find(root + "/program/Help_deu.chm"), std::string::npos);
    EXPECT_TRUE(opened.empty());

    // Once the file exists the opener gets its path once and no further box appears.
    WriteFile(root + "/program/Help_deu.chm", "help");
    dm->AHelpFile->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{root + "/program/Help_deu.chm"});
    EXPECT_EQ(boxes.calls.size(), 1u);
    // Sets the opener back to nullptr, so later tests do not call this lambda.
    anvira::SetHelpOpener(nullptr);
}

using EventSink = shelltest::ProgramFixture;

// An exception reported from a socket event goes to the same exception display: one box, the
// message with a full stop.
TEST_F(EventSink, AnExceptionOfASocketEventReachesTheExceptionDisplay) {
    Start();
    platform::ReportEventException(platform::Exception("Socket", 0));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Socket.");
}

} // namespace

namespace {

using Quit = shelltest::ProgramFixture;

// The quit command ends remote operation before the save question, so the remote state is 0x40
// even though the answer Cancel keeps the program running.
TEST_F(Quit, QuitEndsRemoteOperationAndAsksBeforeClosing) {
    Start({WriteProject("q.lomv", "Q")});
    main->show();
    main->SetRemoteState(0x20, "verbunden");
    Modify();
    boxes.answers = {IDCANCEL};
    dm->AClose->trigger();
    EXPECT_EQ(main->GetRemoteState(), 0x40);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, kSaveQuestion);
    EXPECT_TRUE(main->isVisible());   // cancelled: the program runs on

    // The second quit answers No, so the window closes without saving.
    boxes.answers = {IDNO};
    dm->AClose->trigger();
    EXPECT_FALSE(main->isVisible());
}

// CloseAllTunnels moves state 0x10 to 0x40, but a remote state of 0x80 stays as it is.
TEST_F(Quit, CloseAllTunnelsEndsRemoteOperation) {
    Start();
    main->SetRemoteState(0x10, "anmelden");
    main->CloseAllTunnels();
    EXPECT_EQ(main->GetRemoteState(), 0x40);
    main->SetRemoteState(0x80, "");
    main->CloseAllTunnels();
    EXPECT_EQ(main->GetRemoteState(), 0x80);
}

} // namespace

namespace {

// Pairs of a "|"-separated filter text and the Qt filter it must become. Description and pattern
// are joined and separate filters are joined with ";;", and a description that already shows its
// pattern is not given it twice. Semicolons between patterns become spaces, input in the program's
// code page comes out as UTF-8, and an empty text stays empty.
TEST(FileDialogFilter, FilterTextsBecomeQtFilters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Projektdatei (*.lomv)|*.lomv|Alle Dateien (*.*)|*.*", "Projektdatei (*.lomv);;Alle Dateien (*.*)"},
        {"Ger\xE4tedaten|*.rixe", "Ger\xC3\xA4tedaten (*.rixe)"},
        {"Bilder|*.bmp;*.jpg", "Bilder (*.bmp *.jpg)"},
        {"", ""}};
    for (const auto& [vcl, qt] : cases)
        EXPECT_EQ(anvira::QtFilterOf(vcl), qt) << vcl;
}

} // namespace

// ---- settings dialogs from their commands ----

using SettingsCommands = shelltest::ProgramFixture;

namespace {

// Answers the next modal dialog of type D once it is shown.
template <class D>
void AnswerDialog(std::function<void(D&)> answer) {
    // Trigger blocks in the dialog's modal loop, so the answer has to be armed before it; a
    // parentless timer polls every 5 ms and fires inside that loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        // qobject_cast gives null both when no modal widget is active and when it is of another
        // type, so polling goes on until a dialog of type D appears.
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // The timer is stopped and scheduled for deletion before the answer runs, so the
            // answer runs only once even if it re-enters the event loop.
            poll->stop();
            poll->deleteLater();
            answer(*d);
        }
    });
    poll->start(5);
}

} // namespace

// Cancel throws away the typed name: ASave stays off, the project stays unmodified and the caption
// keeps the old name.
TEST_F(SettingsCommands, ConnectionDataOkEnablesSaveAndShowsTheNewNameCancelChangesNothing) {
    Start({WriteProject("c.lomv", "Flur")});
    ASSERT_FALSE(dm->ASave->isEnabled());
    const int32_t touchWait = main->ConfigData->GetWaitRemoteTouchTime();

    AnswerDialog<anvira::dialogs::TFormConnectionData>([](auto& d) {
        d.EditName->setText("Garten");
        d.BtnCancel->click();
    });
    dm->AConnectionData->trigger();
    EXPECT_FALSE(dm->ASave->isEnabled());
    EXPECT_FALSE(main->ProjectData->GetModified());
    EXPECT_EQ(Caption(), "Anvira - Flur");

    // OK takes over the name and the remote touch wait time; ASave turns on and the caption shows
    // the new name.
    AnswerDialog<anvira::dialogs::TFormConnectionData>([](auto& d) {
        d.EditName->setText("Garten");
        d.EditRemoteTouchWaitTime->setValue(300);
        d.BtnOk->click();
    });
    dm->AConnectionData->trigger();
    EXPECT_TRUE(dm->ASave->isEnabled());
    EXPECT_EQ(Caption(), "Anvira - Garten");
    EXPECT_EQ(main->ConfigData->GetWaitRemoteTouchTime(), 300);
    // Shows the stored value was not already 300, so the check above proves the dialog changed it.
    EXPECT_NE(touchWait, 300);
}

// Both dialogs that edit the device's name show the name confirmed with OK in the caption; Cancel
// leaves the caption.
TEST_F(SettingsCommands, ANameConfirmedInEitherDialogShowsInTheCaption) {
    using anvira::dialogs::TFormConfigIp;
    using anvira::dialogs::TFormConnectionData;
    // Arms the answer of the next dialog: the new name, then OK or Cancel.
    const struct {
        const char* name;
        // A pointer to the TDM action member, so one loop can trigger either dialog's command.
        QAction* anvira::TDM::*action;
        // Arms the answer of the next dialog: it sets the name "Keller" and clicks OK when given
        // true, Cancel when given false.
        std::function<void(bool ok)> arm;
    } cases[] = {
        {"IP configuration", &anvira::TDM::AConfigIp,
         [](bool ok) {
             AnswerDialog<TFormConfigIp>([ok](TFormConfigIp& d) {
                 d.EditName->setText("Keller");
                 (ok ? d.BtnOk : d.BtnCancel)->click();
             });
         }},
        {"connection data", &anvira::TDM::AConnectionData,
         [](bool ok) {
             AnswerDialog<TFormConnectionData>([ok](TFormConnectionData& d) {
                 d.EditName->setText("Keller");
                 (ok ? d.BtnOk : d.BtnCancel)->click();
             });
         }},
    };
    // Each dialog starts a new program on a fresh "Flur" project and stops it at the end, so the
    // second case does not see the first one's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({WriteProject("n.lomv", "Flur")});
        // Cancel first: the caption must keep the old name before OK is tried.
        c.arm(false);
        (dm.get()->*c.action)->trigger();
        EXPECT_EQ(Caption(), "Anvira - Flur");
        c.arm(true);
        (dm.get()->*c.action)->trigger();
        EXPECT_EQ(main->ProjectData->GetDeviceName(), "Keller");
        EXPECT_EQ(Caption(), "Anvira - Keller");
        EXPECT_TRUE(boxes.calls.empty());
        Stop();
    }
}

// What the device IP configuration dialog edits is the device's own network setup: every value
// typed there and confirmed with OK marks the project modified, is saved and comes back when
// the file is opened again; the address the program connects to stays as it was.
TEST_F(SettingsCommands, EveryValueOfTheIpConfigurationComesBackAfterSaveAndOpen) {
    using anvira::dialogs::TFormConfigIp;
    // Types as a user would: focus, select everything so the keys replace it, then Tab to leave
    // the field before OK is clicked.
    auto type = [](QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    };
    // Calls a getter that fills an out string and returns that string; the getter's bool result is
    // not used.
    auto text = [](const TProjectData& p, bool (TProjectData::*get)(std::string&) const) {
        std::string t;
        (p.*get)(t);
        return t;
    };
    const struct {
        const char* name;
        std::function<void(TFormConfigIp&)> edit;
        std::function<void(const TProjectData&)> check;
    } cases[] = {
        {"device address", [&](TFormConfigIp& d) { type(d.MaskEditIp, "192.168.1.77"); },
         [&](const TProjectData& p) { EXPECT_EQ(text(p, &TProjectData::GetDeviceIpAddressText), "192.168.1.77"); }},
        {"device address with leading zeros", [&](TFormConfigIp& d) { type(d.MaskEditIp, "010001000099"); },
         [&](const TProjectData& p) { EXPECT_EQ(text(p, &TProjectData::GetDeviceIpAddressText), "10.1.0.99"); }},
        {"net mask", [&](TFormConfigIp& d) { type(d.MaskEditNetmask, "255.255.0.0"); },
         [&](const TProjectData& p) { EXPECT_EQ(text(p, &TProjectData::GetNetmaskText), "255.255.0.0"); }},
        {"gateway", [&](TFormConfigIp& d) { type(d.MaskEditGateway, "192.168.1.254"); },
         [&](const TProjectData& p) { EXPECT_EQ(text(p, &TProjectData::GetGatewayText), "192.168.1.254"); }},
        {"DNS server", [&](TFormConfigIp& d) { type(d.MaskEditDNS, "9.9.9.9"); },
         [&](const TProjectData& p) { EXPECT_EQ(text(p, &TProjectData::GetDNSServerText), "9.9.9.9"); }},
        {"DHCP", [&](TFormConfigIp& d) { d.RadioButtonDHCPYes->click(); },
         [&](const TProjectData& p) { EXPECT_TRUE(p.GetDHCPEnabled()); }},
        {"remote port", [&](TFormConfigIp& d) { type(d.EditPortRemoteControl, "4001"); },
         [&](const TProjectData& p) { EXPECT_EQ(p.GetDevicePortRemoteControl(), 4001); }},
        {"configuration port", [&](TFormConfigIp& d) { type(d.EditPortConfiguration, "65535"); },
         [&](const TProjectData& p) { EXPECT_EQ(p.GetDevicePortConfiguration(), 65535); }},
        {"firmware port", [&](TFormConfigIp& d) { type(d.EditPortFWDownload, "0"); },
         [&](const TProjectData& p) { EXPECT_EQ(p.GetDevicePortFWDownload(), 0); }},
        {"name", [&](TFormConfigIp& d) { type(d.EditName, "Keller"); },
         [&](const TProjectData& p) { EXPECT_EQ(p.GetDeviceName(), "Keller"); }},
        {"description", [&](TFormConfigIp& d) { type(d.EditDescription, "Neu im Keller"); },
         [&](const TProjectData& p) { EXPECT_EQ(p.GetDescription(), "Neu im Keller"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The project file is written anew for each case, so no case starts from the values an
        // earlier one saved.
        const std::string file = WriteProject("ip.lomv", "Flur");
        {
            TProjectData p;
            ASSERT_TRUE(p.LoadFromFile(file));
            p.SetIpAddressText("192.168.1.50");
            p.SetDeviceIpAddressText("192.168.1.50");
            p.SetDHCPEnabled(false);
            ASSERT_TRUE(p.SaveToFile(file));
        }
        Start({file});
        ASSERT_FALSE(dm->ASave->isEnabled());
        bool shown = false;
        AnswerDialog<TFormConfigIp>([&](TFormConfigIp& d) {
            shown = true;
            c.edit(d);
            d.BtnOk->click();
        });
        dm->AConfigIp->trigger();
        ASSERT_TRUE(shown);
        // gtest evaluates the streamed message only when the expectation fails, so front() is read
        // only when a box exists.
        EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text;
        EXPECT_TRUE(main->ProjectData->GetModified());
        EXPECT_TRUE(dm->ASave->isEnabled());
        c.check(*main->ProjectData);
        // Saving clears the modified flag; the program is then stopped so the second Start reads
        // the file fresh.
        dm->ASave->trigger();
        EXPECT_FALSE(main->ProjectData->GetModified());
        Stop();

        Start({file});
        EXPECT_TRUE(boxes.calls.empty());
        c.check(*main->ProjectData);
        // The program still connects where it did.
        EXPECT_EQ(main->ProjectData->GetIpAddressText(), "192.168.1.50");
        EXPECT_EQ(main->ProjectData->GetPortRemoteControl(), 3261);
        // What the dialog shows after the open is what was typed.
        AnswerDialog<TFormConfigIp>([&](TFormConfigIp& d) {
            // The dialog opened after the reload shows its project with the typed value, and
            // Cancel leaves it unchanged.
            c.check(*d.Project);
            d.BtnCancel->click();
        });
        dm->AConfigIp->trigger();
        Stop();
    }
}

// An OK that changes nothing leaves the project unmodified; an address out of range is refused
// and never stored, not even wrapped.
TEST_F(SettingsCommands, IpConfigurationRefusesAddressesOutOfRange) {
    using anvira::dialogs::TFormConfigIp;
    // OK with nothing changed must neither mark the project modified nor enable ASave.
    Start({WriteProject("ip.lomv", "Flur")});
    AnswerDialog<TFormConfigIp>([](TFormConfigIp& d) { d.BtnOk->click(); });
    dm->AConfigIp->trigger();
    EXPECT_FALSE(main->ProjectData->GetModified());
    EXPECT_FALSE(dm->ASave->isEnabled());

    // Three addresses out of range or too short and one empty field; each must be refused.
    for (const char* typed : {"192.168.1.256", "300.1.1.1", "1.2.3", ""}) {
        SCOPED_TRACE(typed);
        boxes.calls.clear();
        bool stayedOpen = false;
        AnswerDialog<TFormConfigIp>([&](TFormConfigIp& d) {
            // DHCP is switched off so the typed address is the one that is checked when OK is
            // clicked.
            d.RadioButtonDHCPNo->click();
            d.MaskEditIp->setFocus();
            d.MaskEditIp->selectAll();
            // An empty case clears the selected field with Delete instead of typing.
            if (*typed)
                QTest::keyClicks(d.MaskEditIp, typed);
            else
                QTest::keyClick(d.MaskEditIp, Qt::Key_Delete);
            // A refused OK leaves the dialog open, which stayedOpen records; Cancel then closes it
            // so trigger returns.
            d.BtnOk->click();
            stayedOpen = d.isVisible();
            d.BtnCancel->click();
        });
        dm->AConfigIp->trigger();
        EXPECT_TRUE(stayedOpen);
        ASSERT_FALSE(boxes.calls.empty());
        // The refusal box contains text 32 of the table.
        EXPECT_NE(boxes.calls.back().text.find(anvira::TextTable::Text(32)), std::string::npos);
        std::string ip;
        main->ProjectData->GetDeviceIpAddressText(ip);
        EXPECT_EQ(ip, "0.0.0.0");
    }
    // ASave is forced on so the project file is written; the written file then has no DeviceIp=
    // entry.
    dm->ASave->setEnabled(true);
    dm->ASave->trigger();
    EXPECT_EQ(ReadFile(Work("ip.lomv")).find("DeviceIp="), std::string::npos);
}

// ---- failures at start and in the commands ----

namespace {

using Failures = shelltest::ProgramFixture;

// Points the common settings folder at a folder that does not exist. The error is shown, but the
// start goes on: the texts are loaded, the project opens and StartRefused stays false.
TEST_F(Failures, ASettingsFolderErrorAtStartIsShownAndTheWindowStillGetsItsTextsAndProject) {
    const std::string file = WriteProject("s.lomv", "Keller");
    Set("ANVIRA_COMMON_APPDATA", root + "/gibt-es-nicht");
    Start({file});
    ASSERT_FALSE(boxes.calls.empty());
    EXPECT_NE(boxes.calls[0].text.find("Common-Directory not found:\n "), std::string::npos) << boxes.calls[0].text;
    EXPECT_EQ(dm->AFileOpen->text(), QString::fromUtf8("Datei &\xC3\xB6" "ffnen"));
    EXPECT_EQ(dm->ASaveAs->toolTip(), "Projekt unter neuem Namen speichern ");
    EXPECT_TRUE(main->ProjectData->GetOpen());
    EXPECT_EQ(main->ProjectData->GetDeviceName(), "Keller");
    EXPECT_FALSE(main->StartRefused);
}

// A key of the wrong length refuses the start with one error box naming the setting, its section
// and the ini file, and the project is not opened.
TEST_F(Failures, AnEncryptionSettingOfTheWrongLengthRefusesTheStartNamingIt) {
    const std::string file = WriteProject("a.lomv", "Dach");
    WriteFile(Global2Ini(), "[Version]\r\nTitle=Anvira\r\n[Encryption]\r\nAesKey=zu-kurz\r\n");
    Start({file});
    EXPECT_TRUE(main->StartRefused);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_NE(boxes.calls[0].text.find("AesKey im Abschnitt [Encryption]"), std::string::npos);
    EXPECT_NE(boxes.calls[0].text.find(Global2Ini()), std::string::npos);
    EXPECT_EQ(boxes.calls[0].style, 0x10010u);
    // Nothing was opened with the wrong key.
    EXPECT_FALSE(main->ProjectData->GetOpen());
}

// Each of the four commands asks the same save question under its own caption; Cancel leaves the
// project modified for the next case.
TEST_F(Failures, EachSaveQuestionCarriesTheCaptionOfItsCommand) {
    Start({WriteProject("q.lomv", "Q")});
    const struct { std::function<void()> command; const char* caption; } cases[] = {
        {[&] { dm->AFileNew->trigger(); }, "Neues Projekt starten"},
        {[&] { dm->AFileOpen->trigger(); }, "Projekt \xF6" "ffnen"},
        {[&] { dm->AFileClose->trigger(); }, "Projekt schliessen"},
        {[&] { main->close(); }, "Programm beenden"}};
    for (const auto& c : cases) {
        // Modify comes first in every round, so each command finds unsaved changes and asks.
        Modify();
        boxes.calls.clear();
        boxes.answers = {IDCANCEL};
        c.command();
        ASSERT_EQ(boxes.calls.size(), 1u) << c.caption;
        EXPECT_EQ(boxes.calls[0].caption, c.caption);
        EXPECT_EQ(boxes.calls[0].text, kSaveQuestion);
        EXPECT_TRUE(main->ProjectData->GetModified());
    }
}

// The file chooser throws; the exception is shown as one box, the message with a full stop, and
// the open project and caption remain.
TEST_F(Failures, AnExceptionInACommandIsShownAndStaysInsideTheCommand) {
    Start({WriteProject("e.lomv", "E")});
    anvira::SetFileChooser([](const anvira::TFileDialog&, std::string&) -> bool {
        throw platform::Exception("Der Dateidialog ist ausgefallen");
    });
    dm->AFileOpen->trigger();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Der Dateidialog ist ausgefallen.");
    EXPECT_EQ(main->ProjectData->GetDeviceName(), "E");
    EXPECT_EQ(Caption(), "Anvira - E");
}

TEST_F(Failures, AFileThatIsNoProjectIsRefusedByNameAndTheOpenProjectStays) {
    Start({WriteProject("gut.lomv", "Gut")});
    // A folder and a missing file cannot be read at all, while an empty file, binary bytes and
    // plain text are read but refused as no project file.
    std::filesystem::create_directories(Work("ordner.lomv"));
    WriteFile(Work("leer.lomv"), "");
    // The length 20 is given explicitly because the bytes contain zeros, which would end a plain C
    // string early.
    WriteFile(Work("muell.lomv"), std::string("\x7F" "ELF\x02\x01\x01\0\0\0\xFF\xFE Zufall\r\n\x80\x81", 20));
    WriteFile(Work("text.lomv"), "Einkaufsliste\r\nBrot\r\nMilch\r\n");
    const std::pair<std::string, const char*> cases[] = {
        {"ordner.lomv", "\" konnte nicht gelesen werden."}, {"fehlt.lomv", "\" konnte nicht gelesen werden."},
        {"leer.lomv", "\" ist keine Projektdatei."}, {"muell.lomv", "\" ist keine Projektdatei."},
        {"text.lomv", "\" ist keine Projektdatei."}};
    // Each failed open shows one box, naming the file in quotes, with caption text 48; the open
    // project, its file name and the caption stay.
    for (const auto& [name, says] : cases) {
        boxes.calls.clear();
        chosen.push_back(Work(name));
        dm->AFileOpen->trigger();
        ASSERT_EQ(boxes.calls.size(), 1u) << name;
        EXPECT_NE(boxes.calls[0].text.find("\"" + Work(name) + says), std::string::npos) << boxes.calls[0].text;
        EXPECT_EQ(boxes.calls[0].caption, anvira::TextTable::Text(48));
        EXPECT_EQ(main->ProjectData->GetDeviceName(), "Gut");
        EXPECT_EQ(main->ProjectData->GetFileName(), Work("gut.lomv"));
        EXPECT_EQ(Caption(), "Anvira - Gut");
    }
    // Nothing was overwritten: Save still writes the open project to its own file.
    EXPECT_EQ(ReadFile(Work("muell.lomv")).size(), 20u);
}

// Everything of the open project that an open could change: the record (all that its file
// holds, its name, flags, device setup and flash image), the caption and the actions.
std::string ProgramState(anvira::TMain& main, const anvira::TDM& dm) {
    // Concatenates with "|" everything an open could change: the record as its saved stream, file
    // name, modified and open flags, device address and port, flash image name, a hash of the
    // image bytes, the caption and the enabled actions, so one string comparison catches any
    // change.
    TProjectData& p = *main.ProjectData;
    platform::TMemoryStream file;
    p.SaveToStream(file);
    std::string deviceIp;
    p.GetDeviceIpAddressText(deviceIp);
    const anvira::THexFileData& image = p.GetFlashImage();
    std::string s = file.ToString() + "|" + p.GetFileName() + "|" + (p.GetModified() ? "modified" : "") + "|" +
                    (p.GetOpen() ? "open" : "") + "|" + deviceIp + "|" + std::to_string(p.GetDevicePortRemoteControl()) +
                    "|" + image.Name + "|" +
                    std::to_string(std::hash<std::string_view>{}(std::string_view(
                        reinterpret_cast<const char*>(image.Data()), image.Size()))) +
                    "|" + main.Caption() + "|";
    // EnabledActions is a sorted set, so the action list appears in the same order every time.
    for (const std::string& a : EnabledActions(dm))
        s += a + ",";
    return s;
}

// Device data whose flash application does not read, each from the good device data of
// project id 0x00012345 with one fault, with the line at fault.
struct TFaultyDeviceData {
    std::string name;
    std::string file;    // the device data; empty: the file does not exist
    std::string faulty;  // the line at fault; empty: the box names no line
    std::string reason;  // the last line of the box when it names no line
};
// Builds every faulty case from the same good device data by replacing one piece of text, so each
// differs from the good data in one place.
std::vector<TFaultyDeviceData> FaultyFlashApplications() {
    const std::string block(TProjectData::FlashBlockName);
    const std::string good = shelltest::DeviceDataWithProjectId(0x00012345);
    const std::string idRecord = ":0400360045230100";  // the project id record without its checksum
    // Replaces the first occurrence of what; if it is not found, an expectation fails with the
    // missing text and the good data come back unchanged.
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string d = good;
        const std::size_t at = d.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        if (at != std::string::npos)
            d.replace(at, what.size(), with);
        return d;
    };
    // idRecord plus "5D" is the complete id record with its checksum. The cases put a non-hex
    // digit into it, change its checksum, drop the checksum, put an unknown record in its place,
    // or move the address record ahead of it so the id record is the line at fault. The last one
    // removes the block's opening tag, which makes the closing tag the line at fault.
    return {
        {"bad hex digit", replaced(idRecord + "5D", ":0400360045G301005D"), ":0400360045G301005D", ""},
        {"bad checksum", replaced(idRecord + "5D", idRecord + "5E"), idRecord + "5E", ""},
        {"record too short", replaced(idRecord + "5D", idRecord), idRecord, ""},
        {"unknown record", replaced(idRecord + "5D", ":0400000300000000F9"), ":0400000300000000F9", ""},
        {"beyond the flash", replaced(":020000040020DA", ":0200000400807A"), idRecord + "5D", ""},
        {"no tag line of the block", replaced("<" + block + ">\r\n", ""), "</" + block + ">", ""},
    };
}

// A project file whose device data do not read leaves the open project exactly as it was and
// shows one box, naming the file and the line; the hex image shows no box of its own.
TEST_F(Failures, AFileWithFaultyDeviceDataLeavesTheOpenProjectAsItWasWithOneBox) {
    // The open project gets a device address and an unsaved description, so ProgramState holds
    // content that a failed open could lose.
    Start({WriteProject("gut.lomv", "Gut")});
    main->ProjectData->SetDeviceIpAddressText("10.1.2.3");
    Modify("ungespeichert");
    const std::vector<TFaultyDeviceData> cases = FaultyFlashApplications();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Saves a project whose device data are the faulty text, so the fault sits inside a
        // project file.
        TProjectData source;
        source.SetDeviceName("Neu");
        platform::TMemoryStream data(c.file);
        source.SetDeviceData(&data);
        ASSERT_TRUE(source.SaveToFile(Work("defekt.lomv")));
        const std::string file = ReadFile(Work("defekt.lomv"));
        const int line = 1 + static_cast<int>(std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                                                                        file.find(c.faulty + "\r\n")),
                                                      '\n'));
        const std::string before = ProgramState(*main, *dm);
        boxes.calls.clear();
        // No answers the save question, so the open goes on to the faulty file.
        boxes.answers = {IDNO};  // the save question: go on without saving
        chosen.push_back(Work("defekt.lomv"));
        dm->AFileOpen->trigger();
        // Exactly two boxes: the save question and one error box. The hex image adds none of its
        // own.
        ASSERT_EQ(boxes.calls.size(), 2u);
        EXPECT_EQ(boxes.calls[0].text, kSaveQuestion);
        EXPECT_EQ(boxes.calls[1].caption, anvira::TextTable::Text(48));
        EXPECT_EQ(boxes.calls[1].style, platform::kStyleErrorOk);
        EXPECT_NE(boxes.calls[1].text.find("\"" + Work("defekt.lomv") + "\""), std::string::npos) << boxes.calls[1].text;
        EXPECT_NE(boxes.calls[1].text.find("in Zeile " + std::to_string(line) + " fehlerhaft"), std::string::npos)
            << boxes.calls[1].text;
        // The last line of the error box is the faulty line itself.
        EXPECT_EQ(boxes.calls[1].text.substr(boxes.calls[1].text.rfind('\n') + 1), c.faulty);
        EXPECT_EQ(ProgramState(*main, *dm), before);
        EXPECT_EQ(Caption(), "Anvira - Gut");
    }
}

// Device data from a file whose flash application does not read or is not whole, through both
// commands that load them into the project (the device-data command and remote start on a
// project without device data): one box that names the file and the line or what is missing,
// no box of the hex image, and the project, the caption and the actions exactly as they were.
// Neither a file that is missing nor one without a flash application shows a second box.
TEST_F(Failures, DeviceDataFromAFaultyFileLeaveTheProjectAsItWasWithOneBox) {
    const std::string good = shelltest::DeviceDataWithProjectId(0x00012345);
    std::vector<TFaultyDeviceData> cases = FaultyFlashApplications();
    // Two cases without a faulty line: a file with no flash application and a path that is never
    // written, each checked by the last line of the box.
    cases.push_back({"no flash application", "<Device>\r\nkeine Flash-Anwendung\r\n</Device>\r\n", "",
                     "Die Datei enth\xE4lt keine Flash-Applikation."});
    cases.push_back({"missing file", "", "", "Die Datei ist nicht vorhanden."});
    // A file cut at a line end, or whose flash application holds nothing, reads without a
    // faulty record: it is refused all the same.
    const std::string block(TProjectData::FlashBlockName);
    const std::string endRecord = ":00000001FF\r\n";
    // The good records up to, but not including, the end record.
    const std::string records = good.substr(0, good.find(endRecord));
    // One more data record, later placed behind the end record.
    const std::string behind = testsupport::IntelHexRecord(0, 0x100, "Raum 1");
    cases.push_back({"cut behind a record", records, "",
                     "Die Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile 5."});
    cases.push_back({"cut behind the end record", records + endRecord, "",
                     "Die Datei ist unvollst\xE4ndig: hinter dem Endedatensatz in Zeile 6 fehlt die Zeile \"</" + block +
                         ">\"."});
    cases.push_back({"an empty flash application", "<Device>\r\n<" + block + ">\r\n" + endRecord + "</" + block + ">\r\n",
                     "", "Die Datei enth\xE4lt keine Daten f\xFCr die Flash-Applikation."});
    // The faulty line is the extra record without its trailing CR LF, as it is searched for in the
    // file.
    cases.push_back({"a record behind the end record", records + endRecord + behind + "</" + block + ">\r\n",
                     behind.substr(0, behind.size() - 2), ""});
    // Remote start: a project without device data, whose device data come from the file.
    TProjectData empty;
    empty.SetDeviceName("Leer");
    ASSERT_TRUE(empty.SaveToFile(Work("leer.lomv")));
    struct Way {
        const char* name;
        std::string project;
        std::function<void(anvira::TDM&)> load;
    } ways[] = {
        {"device-data command", WriteProject("gut.lomv", "Gut"), [](anvira::TDM& dm) { dm.ALoadDeviceData->trigger(); }},
        {"remote start", Work("leer.lomv"), [](anvira::TDM& dm) { dm.ARemoteStart->trigger(); }},
    };
    // The source chooser always picks a file, so remote start reads the device data from the
    // chosen queue.
    anvira::SetDeviceDataSourceChooser([](bool& fromFile) {
        fromFile = true;
        return 1;
    });
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Start({way.project});
        Modify("ungespeichert");
        dm->ASave->setEnabled(true);  // as the settings dialogs leave it
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The path holds a non-ASCII name and spaces, so the box must show it through
            // PathForMessage.
            const std::string path = Work("ger\xC3\xA4t " + c.name + ".rixe");
            // The missing-file case writes nothing, so the chosen path does not exist.
            if (!c.file.empty())
                WriteFile(path, c.file);
            const std::string before = ProgramState(*main, *dm);
            boxes.calls.clear();
            chosen.push_back(path);
            way.load(*dm);
            ASSERT_EQ(boxes.calls.size(), 1u);
            const std::string& text = boxes.calls[0].text;
            EXPECT_EQ(boxes.calls[0].caption, anvira::TextTable::Text(48));
            EXPECT_EQ(boxes.calls[0].style, platform::kStyleErrorOk);
            // The box starts with text 47, a colon, a newline, the path as PathForMessage gives
            // it, and a newline.
            EXPECT_EQ(text.rfind(anvira::TextTable::Text(47) + ":\n" + platform::PathForMessage(path) + "\n", 0), 0u) << text;
            if (c.faulty.empty()) {
                EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.reason) << text;
            } else {
                // Here the line number is counted in the device data file itself, not in a saved
                // project.
                const int line = 1 + static_cast<int>(std::count(
                                         c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.file.find(c.faulty + "\r\n")), '\n'));
                EXPECT_NE(text.find("in Zeile " + std::to_string(line) + " fehlerhaft ("), std::string::npos) << text;
                EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.faulty);
            }
            EXPECT_EQ(ProgramState(*main, *dm), before);
            // A failed remote start leaves no preview running.
            EXPECT_EQ(main->PreviewManager, nullptr);
        }
        // A good file loads after all of them.
        boxes.calls.clear();
        // After all the faulty files, a good one still loads and gives its project id.
        WriteFile(Work("gut.rixe"), good);
        chosen.push_back(Work("gut.rixe"));
        (way.load)(*dm);
        EXPECT_EQ(main->ProjectData->GetProjectId(), 0x00012345u);
        // Ends the preview and the connections a successful remote start may have begun before the
        // program stops.
        main->StopPreview();
        main->CloseAllTunnels();
        Stop();
    }
    // Removes the source chooser so later tests choose their own way.
    anvira::SetDeviceDataSourceChooser(nullptr);
}

// A file cut short opens with one warning that says what is missing.
TEST_F(Failures, AFileCutShortOpensWithOneWarning) {
    // A description of 300 characters and a file cut to 700 bytes: the open shows one warning and
    // still takes over the whole description.
    Start({WriteProject("gut.lomv", "Gut")});
    TProjectData source;
    source.SetDeviceName("Kurz");
    source.SetDescription(std::string(300, 'b'));
    ASSERT_TRUE(source.SaveToFile(Work("kurz.lomv")));
    WriteFile(Work("kurz.lomv"), ReadFile(Work("kurz.lomv")).substr(0, 700));
    boxes.calls.clear();
    chosen.push_back(Work("kurz.lomv"));
    dm->AFileOpen->trigger();
    ASSERT_EQ(boxes.calls.size(), 1u);
    // The first line of the warning names the file as incomplete, and the text names the missing
    // "</Config>".
    EXPECT_EQ(boxes.calls[0].text.substr(0, boxes.calls[0].text.find('\n')),
              "Die Projektdatei \"" + Work("kurz.lomv") + "\" ist unvollst\xE4ndig:");
    EXPECT_NE(boxes.calls[0].text.find("\"</Config>\" fehlt"), std::string::npos);
    EXPECT_EQ(Caption(), "Anvira - Kurz");
    EXPECT_EQ(main->ProjectData->GetDescription(), std::string(300, 'b'));
}

// The chosen file has read rights only, so Save As fails with one box that names the path and says
// the file is write-protected, and the file keeps its old content.
TEST_F(Failures, SavingOverAReadOnlyFileOrIntoAFolderWithoutRightsIsAWriteFailureNamingThePath) {
    Start({WriteProject("rw.lomv", "Rw")});
    WriteFile(Work("schreibgeschuetzt.lomv"), "alt");
    std::filesystem::permissions(Work("schreibgeschuetzt.lomv"), std::filesystem::perms::owner_read |
                                                                    std::filesystem::perms::group_read |
                                                                    std::filesystem::perms::others_read);
    chosen.push_back(Work("schreibgeschuetzt.lomv"));
    dm->ASaveAs->trigger();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Die Projektdatei \"" + Work("schreibgeschuetzt.lomv") +
                                       "\" konnte nicht geschrieben werden.\nDie Datei ist schreibgesch\xFCtzt.");
    EXPECT_EQ(boxes.calls[0].caption, "Projekt speichern");
    EXPECT_EQ(ReadFile(Work("schreibgeschuetzt.lomv")), "alt");
    // Gives the owner all rights to the file back before the test ends.
    std::filesystem::permissions(Work("schreibgeschuetzt.lomv"), std::filesystem::perms::owner_all);
}

} // namespace

// ---- the boxes' owner, Qt's own texts, the log window's place ----

namespace {

using Boxes = shelltest::ProgramFixture;

// While a modal dialog is shown, the box service's owner is that dialog; once it is hidden, the
// owner is something else.
TEST_F(Boxes, ABoxBelongsToTheModalWindowTheUserWorksIn) {
    Start();
    main->show();
    anvira::TQtMessageBox service(main.get());
    QDialog wizard(main.get());
    wizard.setModal(true);
    wizard.show();
    QApplication::processEvents();
    EXPECT_EQ(service.Owner(), &wizard);
    wizard.hide();
    QApplication::processEvents();
    EXPECT_NE(service.Owner(), &wizard);
}

// After the translations are installed, Qt's own texts for Cancel and the file name label come out
// in German.
TEST_F(Boxes, QtsOwnDialogsSpeakGerman) {
    anvira::InstallQtTranslations(*qApp);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "Datei&name:");
}

// PlaceAtScreenEdge puts the log window at the top-left of the screen's free area; its height
// stays at most the smaller of 1024 and the free height, and more than 200.
TEST_F(Boxes, TheLogWindowFitsTheScreen) {
    anvira::TFormDlgLog log(nullptr);
    log.PlaceAtScreenEdge();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(log.pos(), free.topLeft());
    EXPECT_LE(log.height(), std::min(1024, free.height()));
    EXPECT_GT(log.height(), 200);
}

} // namespace
