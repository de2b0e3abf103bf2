// The wizard driven through its pages: navigation, results, and what reaches the caller.
#include <gtest/gtest.h>

#include "app/project/tests/ProjectTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/profile/ShellFolders.h"
#include "wizard/tests/WizardDriver.h"

using namespace wiztest;
using anvira::TProjectData;

namespace {

// Expected texts as Windows-1252 bytes, compared byte for byte with the recorded boxes; each
// literal is split after a \xFC escape because the following letters b and e are hex digits and
// would otherwise be taken into the escape.
const std::string kErrors = "Es wurden Fehler festgestellt.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Eingaben:";
const std::string kInputCaption = "Fehler bei Dateneingabe";
const std::string kRemoteRange = "Port Remote-Bedienung: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535";
const std::string kConfigRange = "Port Konfiguration: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535";
const std::string kFirmwareRange = "Port Firmware: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535";

// The address message names the field's text with its blanks removed, as the blankFree column of
// the invalid-address cases shows.
std::string NoIp(const std::string& text) { return "Zeichenkette " + text + " ergibt keine g\xFCltige IP."; }

// What the caller can see of a record.
struct Snapshot {
    // feed0 takes part in == but is not printed by operator<<.
    std::string name, description, ip, auth;
    uint16_t remote, config, firmware;
    uint32_t projectId;
    int64_t deviceDataSize;
    bool modified;
    std::string feed0;

    // Aggregate initialization: the getters must be listed in the order the members are declared.
    static Snapshot Of(const TProjectData& p) {
        return {p.GetDeviceName(), p.GetDescription(), p.GetIpAddressText(), p.GetAuthStr(),
                p.GetPortRemoteControl(), p.GetPortConfiguration(), p.GetPortFWDownload(), p.GetProjectId(),
                p.GetDeviceData().Size(), p.GetModified(), p.GetFeedURL(0)};
    }
    // The defaulted comparison covers every member, so any field the run changes makes two
    // snapshots differ.
    bool operator==(const Snapshot&) const = default;
};

// gtest prints this when a snapshot comparison fails. The auth and feed fields are left out of the
// output, though == still compares them.
std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    return os << "{" << s.name << "|" << s.description << "|" << s.ip << "|" << s.remote << "," << s.config << ","
              << s.firmware << "|id " << s.projectId << "|data " << s.deviceDataSize << "|mod " << s.modified << "}";
}

// A caller whose record holds an open project with device data and a flash image.
class WizardRun : public WizardTest {
protected:
    // Members are built in declaration order before this body runs, so the wizard already exists
    // when the caller's record is filled. The defaults test shows that none of these values appear
    // on the pages.
    WizardRun() {
        // The flash image carries the id 0x12345678, which CallerRecordHoldsDeviceDataBeforeTheRun
        // reads back through GetProjectId.
        const std::string doc = projecttest::DeviceDataWithFlash(projecttest::FlashWithId(0x12345678));
        platform::TMemoryStream stream;
        stream.WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
        caller.SetDeviceData(&stream);
        caller.SetDeviceName("Altprojekt");
        caller.SetDescription("Alte Beschreibung");
        caller.SetIpAddressText("10.1.2.3");
        caller.SetPortRemoteControl(1001);
        caller.SetPortConfiguration(1002);
        caller.SetPortFWDownload(1003);
        caller.SetAuthStr("geheim");
        caller.SetFeedURL("http://feed.example/rss", 0);
        // Taken after every setter, so ExpectCallerUntouched compares the caller with the whole
        // prepared record.
        before = Snapshot::Of(caller);
        // Each help request is recorded instead of opening help, so the help test can compare the
        // paths.
        wizard.SetHelpHandler([this](const std::string& path) { helpCalls.push_back(path); });
    }

    void ExpectCallerUntouched() { EXPECT_EQ(Snapshot::Of(caller), before); }

    // Records every message box the pages show, with its text, caption and style, for the checks
    // after each run.
    platform::RecordingMessageBox boxes;
    TProjectData caller;
    Snapshot before;
    // Must stay declared after caller so that caller is already constructed when it is passed
    // here.
    jorvel::TWizardNewProject wizard{caller};
    std::vector<std::string> helpCalls;
    // Declared last, so it is destroyed first and its timer stops before the wizard and the
    // records go away.
    Script script;
};

TEST_F(WizardRun, CallerRecordHoldsDeviceDataBeforeTheRun) {
    EXPECT_EQ(before.projectId, 0x12345678u);
    EXPECT_GT(before.deviceDataSize, 0);
}

TEST_F(WizardRun, CancelOnAnyPageReturnsCancelAndLeavesTheCallerAlone) {
    // forward 0, 1 and 2 cancel on the introduction, device and network pages; the same wizard
    // object is started three times.
    for (int forward = 0; forward < 3; ++forward) {
        SCOPED_TRACE("pages forward: " + std::to_string(forward));
        for (int i = 0; i < forward; ++i) {
            script << [] { Click("BtnNext"); };
            // Only after the first Next, so the name is typed on the device page. With forward 2
            // it is carried on to the network page and still must not reach the caller.
            if (i == 0)
                script << [] { Type("EditDevName", "Unterwegs"); };
        }
        script << [] { Click("BtnCancel"); };
        EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
        ExpectCallerUntouched();
    }
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(WizardRun, FinishWithTheDefaultsGivesAFreshUnmodifiedRecord) {
    // Two Next clicks reach the network page, whose Next finishes the run.
    script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); }
           << [] { EXPECT_EQ(PageName(), "FDlgWizNeu3"); Click("BtnNext"); };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    EXPECT_TRUE(boxes.calls.empty());
    const Snapshot got = Snapshot::Of(caller);
    // Port defaults 3261..3263, id and device data size 0, and not modified because nothing was
    // typed; the caller's prepared name, address and device data are all replaced.
    EXPECT_EQ(got, (Snapshot{"", "", "0.0.0.0", "", 3261, 3262, 3263, 0, 0, false, ""}));
    // After a finish, the wizard's own record and the caller's are equal.
    EXPECT_EQ(Snapshot::Of(wizard.GetProjectData()), got);
}

TEST_F(WizardRun, FinishHandsTheInputToTheCaller) {
    script << [] { Click("BtnNext"); }
           << [] {
                  // The u-umlauts arrive as text events and are stored as \xFC bytes, as the
                  // expected description shows.
                  Type("EditDevDescr", "K\u00fcche S\u00fcd, Wand links");
                  Type("EditDevName", "Display-Erdgeschoss-1");   // 21 characters, the edit keeps 15
                  EXPECT_EQ(Edit("EditDevName")->text(), QStringLiteral("Display-Erdgesc"));
                  Click("BtnNext");
              }
           << [] {
                  Type("EditRemote", "4001");
                  Type("EditProject", "4002");
                  Type("EditFW", "4003");
                  Type("MaskEditIp", "192.168.001.010");
                  Type("EditPW", "0123456789abcdefXYZ");   // the edit keeps 16
                  Click("BtnNext");
              };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    EXPECT_TRUE(boxes.calls.empty());
    const Snapshot got = Snapshot::Of(caller);
    // modified is true here because fields were typed into, unlike the defaults run.
    EXPECT_EQ(got, (Snapshot{"Display-Erdgesc", "K\xFC" "che S\xFC" "d, Wand links", "192.168.1.10",
                             "0123456789abcdef", 4001, 4002, 4003, 0, 0, true, ""}));
    EXPECT_EQ(Snapshot::Of(wizard.GetProjectData()), got);
}

TEST_F(WizardRun, InvalidAddressOnFinishOrBackKeepsThePageOpen) {
    // blankFree is the field's text without blanks: an empty field is only its three dots, and
    // 1.2.3 leaves the last group empty, which gives 1.2.3.
    const struct { const char* typed; std::string blankFree; const char* button; } cases[] = {
        {"", "...", "BtnNext"},
        {"256.1.1.1", "256.1.1.1", "BtnNext"},
        {"1.2.3", "1.2.3.", "BtnBack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " with " + c.button);
        boxes.calls.clear();
        const std::string button = c.button;
        const std::string typed = c.typed;
        script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); }
               << [typed, button] {
                      Type("MaskEditIp", typed);
                      Click(button.c_str());
                      EXPECT_EQ(PageName(), "FDlgWizNeu3");
                      Click("BtnCancel");
                  };
        EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
        // Leaving the field for the button reports first, then the button's check.
        ASSERT_EQ(boxes.calls.size(), 2u);
        EXPECT_EQ(boxes.calls[0].text, NoIp(c.blankFree));
        EXPECT_EQ(boxes.calls[0].caption, "Daten einlesen");
        EXPECT_EQ(boxes.calls[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        EXPECT_EQ(boxes.calls[1].text, kErrors + "\nIP-Adresse:" + NoIp(c.blankFree));
        EXPECT_EQ(boxes.calls[1].caption, kInputCaption);
        EXPECT_EQ(boxes.calls[1].style, platform::MB_OK);
        // A refused address is not stored, so the wizard's record keeps 0.0.0.0.
        EXPECT_EQ(wizard.GetProjectData().GetIpAddressText(), "0.0.0.0");
    }
    ExpectCallerUntouched();
}

TEST_F(WizardRun, PortEditsAreCheckedWhenLeft) {
    // A null message marks an accepted text. 0 and 65535 are the range ends, -1, 65536 and 70000
    // lie just outside, and abc and x1 are not numbers.
    const struct { const char* edit; const char* text; const std::string* message; } cases[] = {
        {"EditRemote", "70000", &kRemoteRange}, {"EditRemote", "-1", &kRemoteRange},
        {"EditRemote", "abc", &kRemoteRange},   {"EditRemote", "0", nullptr},
        {"EditRemote", "65535", nullptr},       {"EditProject", "65536", &kConfigRange},
        {"EditProject", "17", nullptr},         {"EditFW", "x1", &kFirmwareRange},
        {"EditFW", "4711", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " = " + c.text);
        // A fresh record and wizard for each case, so a port stored in one case cannot appear in
        // the next; the fixture's wizard is not used here.
        TProjectData fresh;
        jorvel::TWizardNewProject w(fresh);
        boxes.calls.clear();
        const std::string edit = c.edit, text = c.text;
        const bool bad = c.message != nullptr;
        script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); }
               << [edit, text, bad] {
                      Type(edit.c_str(), text);
                      // Tab leaves the edit, which runs its exit check.
                      Tab();
                      QWidget* focus = QApplication::focusWidget();
                      ASSERT_NE(focus, nullptr);
                      if (bad)
                          EXPECT_EQ(focus->objectName().toStdString(), edit) << "the focus goes back";
                      else
                          EXPECT_NE(focus->objectName().toStdString(), edit);
                      // click() emits clicked without a mouse press, so the focus never leaves the
                      // edit and a refused text is not checked a second time.
                      Child<QPushButton>("BtnCancel")->click();   // without leaving the edit again
                  };
        EXPECT_EQ(script.Run(w), jorvel::WizardCancelled);
        const TProjectData got = w.GetProjectData();
        const uint16_t stored = edit == "EditRemote"    ? got.GetPortRemoteControl()
                                : edit == "EditProject" ? got.GetPortConfiguration()
                                                        : got.GetPortFWDownload();
        if (bad) {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, kErrors + "\n" + *c.message);
            EXPECT_EQ(boxes.calls[0].caption, kInputCaption);
            EXPECT_EQ(boxes.calls[0].style, platform::MB_OK);
            // A refused text stores nothing, so the port keeps its default and the record stays
            // unmodified.
            EXPECT_EQ(stored, edit == "EditRemote" ? 3261 : edit == "EditProject" ? 3262 : 3263);
            EXPECT_FALSE(got.GetModified());
        } else {
            EXPECT_TRUE(boxes.calls.empty());
            // An accepted value is stored when the edit is left, before any Next.
            EXPECT_EQ(stored, std::stoi(text)) << "stored at once";
            EXPECT_TRUE(got.GetModified());
        }
        // Cancelling leaves the caller's record equal to a new one.
        EXPECT_EQ(Snapshot::Of(fresh), Snapshot::Of(TProjectData()));
    }
}

// Name, description and password are stored in Windows-1252: a character the code page lacks
// is refused in its field when its page would store it (leaving the field checks nothing); the
// field gets the focus back and nothing reaches the record.
TEST_F(WizardRun, TextFieldsRefuseCharactersOutsideWindows1252) {
    // The common ending of the three refusal messages, each preceded by the field's label.
    const std::string refusedLine = ": Zul\xE4ssig sind nur Zeichen des Zeichensatzes Windows-1252.";
    script << [] { Click("BtnNext"); }
           << [this] {
                  Type("EditDevDescr", "\u041a\u0443\u0445\u043d\u044f");   // Cyrillic "Кухня"
                  Tab();                                                  // leaving it checks nothing
                  EXPECT_EQ(QApplication::focusWidget(), Edit("EditDevName"));
                  EXPECT_TRUE(boxes.calls.empty());
                  Click("BtnNext");                                       // storing it: refused
                  EXPECT_EQ(PageName(), "FDlgWizNeu1");
                  EXPECT_EQ(QApplication::focusWidget(), Edit("EditDevDescr"));
                  Type("EditDevDescr", "K\u00fcche \u20ac");             // ü and € are in the code page
                  Type("EditDevName", "Flur \u2192 Bad");                 // an arrow is not
                  Child<QPushButton>("BtnNext")->click();                 // as by its accelerator
                  EXPECT_EQ(PageName(), "FDlgWizNeu1");
                  EXPECT_EQ(QApplication::focusWidget(), Edit("EditDevName"));
                  Type("EditDevName", "Flur - Bad");
                  Click("BtnNext");
              }
           << [] {
                  EXPECT_EQ(PageName(), "FDlgWizNeu3");
                  Type("EditPW", "geheim\u03a9");   // Greek Omega
                  Child<QPushButton>("BtnNext")->click();
                  EXPECT_EQ(PageName(), "FDlgWizNeu3");
                  EXPECT_EQ(QApplication::focusWidget(), Edit("EditPW"));
                  Type("EditPW", "geheim");
                  Click("BtnNext");
              };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    // One box for each refused store, in the order the refusals happened.
    ASSERT_EQ(boxes.calls.size(), 3u);
    EXPECT_EQ(boxes.calls[0].text, kErrors + "\nGer\xE4tebeschreibung" + refusedLine);
    EXPECT_EQ(boxes.calls[1].text, kErrors + "\nGer\xE4tename" + refusedLine);
    EXPECT_EQ(boxes.calls[2].text, kErrors + "\nGer\xE4te-Passwort" + refusedLine);
    for (const auto& call : boxes.calls) {
        EXPECT_EQ(call.caption, kInputCaption);
        EXPECT_EQ(call.style, platform::MB_OK);
    }
    // The euro sign is stored as byte 0x80, its Windows-1252 code.
    EXPECT_EQ(caller.GetDescription(), "K\xFC" "che \x80");
    EXPECT_EQ(caller.GetDeviceName(), "Flur - Bad");
    EXPECT_EQ(caller.GetAuthStr(), "geheim");
}

TEST_F(WizardRun, PortOutOfRangeReachingFinishWithoutLeavingTheEditIsRefused) {
    script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); }
           << [] {
                  Type("EditProject", "99999");
                  Child<QPushButton>("BtnNext")->click();   // as by its accelerator: the focus stays
                  EXPECT_EQ(PageName(), "FDlgWizNeu3");
                  EXPECT_EQ(QApplication::focusWidget(), Edit("EditProject"));
                  Type("EditProject", "");
                  Child<QPushButton>("BtnNext")->click();   // not a number: the default
              };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    ASSERT_EQ(boxes.calls.size(), 1u);
    // Only the out-of-range text shows a box. The empty text is not a number, so the default 3262
    // is stored without a message.
    EXPECT_EQ(boxes.calls[0].text, kErrors + "\n" + kConfigRange);
    EXPECT_EQ(caller.GetPortConfiguration(), 3262);
}

TEST_F(WizardRun, BackOnTheNetworkPageStoresItsValues) {
    script << [] { Click("BtnNext"); } << [] { Type("EditDevName", "Flur"); Click("BtnNext"); }
           << [] {
                  Type("MaskEditIp", "10.0.0.5");
                  Type("EditPW", "pw");
                  Type("EditRemote", "5000");
                  Child<QPushButton>("BtnBack")->click();
              }
           << [this] {
                  EXPECT_EQ(PageName(), "FDlgWizNeu1");
                  const TProjectData now = wizard.GetProjectData();
                  EXPECT_EQ(now.GetIpAddressText(), "10.0.0.5");
                  EXPECT_EQ(now.GetAuthStr(), "pw");
                  EXPECT_EQ(now.GetPortRemoteControl(), 5000);
                  Click("BtnNext");
              }
           << [] {
                  EXPECT_EQ(Edit("MaskEditIp")->displayText(), QStringLiteral(" 10.  0.  0.  5"));
                  EXPECT_EQ(Edit("EditPW")->text(), QStringLiteral("pw"));
                  EXPECT_EQ(Edit("EditRemote")->text(), QStringLiteral("5000"));
                  Click("BtnCancel");
              };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
    ExpectCallerUntouched();
    EXPECT_EQ(wizard.GetProjectData().GetDeviceName(), "Flur") << "the partial input stays in the wizard";
}

TEST_F(WizardRun, BackOnTheDevicePageDiscardsItsEditsAndTheCloseBoxGivesBack) {
    script << [] { Click("BtnNext"); }
           << [] { Type("EditDevName", "Verworfen"); Click("BtnBack"); }
           << [] { EXPECT_EQ(PageName(), "FDlgWizNeu0"); Click("BtnNext"); }
           << [] { EXPECT_EQ(Edit("EditDevName")->text(), QString()); Click("BtnBack"); }
           << [] { Window()->close(); };
    // The close box on the introduction after a Back ends the whole run with WizardBack.
    EXPECT_EQ(script.Run(wizard), jorvel::WizardBack);
    ExpectCallerUntouched();
    // The device page's Back discarded the typed name, so the wizard's record is still empty.
    EXPECT_EQ(wizard.GetProjectData().GetDeviceName(), "");
}

TEST_F(WizardRun, CloseBoxEndsAPageWithTheResultItHolds) {
    // A device page that the network page came back to ends with "back"; the first page stays.
    script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); } << [] { Click("BtnBack"); }
           << [] { EXPECT_EQ(PageName(), "FDlgWizNeu1"); Window()->close(); }
           << [] { EXPECT_EQ(PageName(), "FDlgWizNeu0"); Window()->close(); };
    // The device page ends with back, and closing the first page then returns WizardBack.
    EXPECT_EQ(script.Run(wizard), jorvel::WizardBack);
    // A page closed before any Back ends with "cancel".
    script << [] { Click("BtnNext"); } << [] { Window()->close(); };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
    // Escape on the introduction ends the run like Cancel.
    script << [] { QTest::keyClick(Window(), Qt::Key_Escape); };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
    ExpectCallerUntouched();
}

// The wizard's record persists between Start calls: the name typed in a cancelled run is shown
// again and stored by the next finish.
TEST_F(WizardRun, ASecondRunStartsFromWhatTheFirstLeft) {
    script << [] { Click("BtnNext"); } << [] { Type("EditDevName", "Erster"); Click("BtnNext"); }
           << [] { Click("BtnCancel"); };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
    script << [] { Click("BtnNext"); }
           << [] { EXPECT_EQ(Edit("EditDevName")->text(), QStringLiteral("Erster")); Click("BtnNext"); }
           << [] { Click("BtnNext"); };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    EXPECT_EQ(caller.GetDeviceName(), "Erster");
    EXPECT_TRUE(caller.GetModified());
}

TEST_F(WizardRun, HelpOnEveryPageNamesTheHelpFileOfTheProgramFolder) {
    script << [] { Click("BtnHelp"); Click("BtnNext"); } << [] { Click("BtnHelp"); Click("BtnNext"); }
           << [] { Click("BtnHelp"); Click("BtnCancel"); };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
    // The file name is appended directly to ProgramFolder(), with no separator added.
    const std::string path = platform::ProgramFolder() + "Help_deu.chm";
    EXPECT_EQ(jorvel::TWizardNewProject::HelpFilePath(), path);
    // One press on each page, each passing the same path to the handler set in the fixture.
    EXPECT_EQ(helpCalls, (std::vector<std::string>{path, path, path}));
}

// DefaultHelp is called directly with a path that does not exist and must report it with exactly
// one box.
TEST(WizardHelp, MissingHelpFileIsReported) {
    platform::RecordingMessageBox boxes;
    jorvel::TWizardNewProject::DefaultHelp("/nonexistent/Help_deu.chm");
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Die Hilfedatei \"/nonexistent/Help_deu.chm\" wurde nicht gefunden.");
    EXPECT_EQ(boxes.calls[0].caption, "Assistent zur Projektanlage");
    EXPECT_EQ(boxes.calls[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

} // namespace
