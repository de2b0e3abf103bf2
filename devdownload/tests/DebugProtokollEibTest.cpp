// The EIB command test window, offscreen: each button against the fake tool's display device.
#include "EibFixture.h"  // first: the tool client's field names clash with Qt's keyword macros

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "devdownload/DebugProtokollEib.h"
#include "testing/support/QtTestApp.h"

namespace istrentest {
namespace {

using istren::TFormDebugProtokollEib;

class DebugWindow : public EibFixture {
protected:
    // The application object comes first because a widget needs one. The protocol is built only
    // after the fixture's own set-up, over the fixture's job. The window gets it as a raw pointer
    // it does not own.
    void SetUp() override {
        testsupport::QtApp();
        EibFixture::SetUp();
        eib = std::make_unique<istren::TDyraProtokollEIB>(&job);
        window = std::make_unique<TFormDebugProtokollEib>();
        window->Protokoll = eib.get();
    }
    void TearDown() override {
        // The window goes first because it still points at the protocol, and both go before the
        // fixture tears down what they use.
        window.reset();
        eib.reset();
        EibFixture::TearDown();
    }
    static std::string TextOf(QLineEdit* e) { return e->text().toStdString(); }

    std::unique_ptr<istren::TDyraProtokollEIB> eib;
    std::unique_ptr<TFormDebugProtokollEib> window;
};

TEST_F(DebugWindow, EachButtonRunsItsCommandBetweenStartAndStop) {
    TFormDebugProtokollEib& w = *window;
    EXPECT_EQ(w.windowTitle().toStdString(), "Debug: Protokoll EIB");
    EXPECT_EQ(w.size(), QSize(775, 274));
    EXPECT_TRUE(TextOf(w.EditResultFunktion).empty());
    EXPECT_TRUE(w.EditResultFunktion->isReadOnly());
    EXPECT_EQ(w.EditResultFunktion->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w.GroupBoxFunktionen->title().toStdString(), "Funktionen");
    EXPECT_EQ(w.ButtonOk->text().toStdString(), "&Ok");

    // One row per button: the result field it writes, the text expected there, and the request
    // frame it should send.
    struct Case {
        QPushButton* button;
        QLineEdit* field;
        std::string text;
        Bytes frame;  // empty: no command
    };
    const Case cases[] = {
        {w.ButtonSystemAbfrage, w.EditResultFunktion, "Ok", {0xAA, 0x40}},
        {w.ButtonWatchdogRetrigger, w.EditResultFunktion, "Ok", {0xAA, 0x43, 0x12}},
        {w.ButtonChecksummenAbfrage, w.EditResultFunktion, "Checksumme = 0xF00F",
         {0xAA, 0x44, 0x01, 0x23, 0x45, 0x00, 0x00, 0x10}},
        {w.ButtonApplicationStart, w.EditResultApplikation, "Ok", {0xAA, 0x42}},
        {w.ButtonApplicationStop, w.EditResultApplikation, "Ok", {0xAA, 0x41}},
        {w.ButtonDownloadStart, w.EditResultDownload, "Ok", {0xAA, 0x45, 0x01, 0x23, 0x45, 0x00, 0x00, 0x05, 0x01, 0x5A}},
        {w.ButtonDownloadStop, w.EditResultDownload, "Ok", {0xAA, 0x46}},
        {w.ButtonDownloadData, w.EditResultDownload, "nicht implementiert", {}},
    };
    // Records are cleared for each case so the codes checked are this click's own. The field is
    // preset to "alt" so a text left over from an earlier case cannot pass as the expected one.
    for (const auto& c : cases) {
        tool->ClearRecords();
        c.field->setText(QStringLiteral("alt"));
        c.button->click();
        EXPECT_EQ(TextOf(c.field), c.text) << c.button->text().toStdString();
        // Every button opens the communication with 5200 and 5201 and closes it with 5202.
        // Whatever its command needs lies between them.
        const auto codes = Codes();
        ASSERT_GE(codes.size(), 3u);
        EXPECT_EQ(codes.front(), 5200);
        EXPECT_EQ(codes[1], 5201);
        EXPECT_EQ(codes.back(), 5202);
        // The request frame (a command with an answer marks the answer area before it).
        std::vector<UserCall> calls;
        // Only writes to 0xFFB00 count. The first of them is compared with the row's frame,
        // because a command with an answer writes more there after the request.
        for (const auto& u : UserCalls())
            if (u.write && u.start == 0xFFB00) calls.push_back(u);
        // DownloadData has no frame and makes no user-memory call at all, though it still opens
        // and closes the communication.
        if (c.frame.empty()) {
            EXPECT_TRUE(UserCalls().empty());
        } else {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls[0].data, c.frame);
        }
    }
    // After all the clicks, no button may leave a busy cursor set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DebugWindow, AFailedStepNamesItselfAndLeavesTheCommunicationOpen) {
    TFormDebugProtokollEib& w = *window;
    // The tool refuses the start of the communication: every button says so.
    for (QPushButton* b : {w.ButtonSystemAbfrage, w.ButtonWatchdogRetrigger, w.ButtonChecksummenAbfrage,
                           w.ButtonApplicationStart, w.ButtonApplicationStop, w.ButtonDownloadStart,
                           w.ButtonDownloadStop, w.ButtonDownloadData}) {
        // Armed again before each click, so each button meets its own refused start.
        tool->FailTimes(5201, 1, 3);
        b->click();
    }
    EXPECT_EQ(TextOf(w.EditResultFunktion), "Fehler: StartComm()");
    EXPECT_EQ(TextOf(w.EditResultApplikation), "Fehler: StartComm()");
    EXPECT_EQ(TextOf(w.EditResultDownload), "Fehler: StartComm()");
    // No 5202 in any of the runs: a failed start leaves the communication open.
    EXPECT_EQ(Count(5202), 0u);

    // A refused DownloadStart: its name, and no StopComm.
    tool->ClearRecords();
    // The start itself now succeeds, and the download start is the step that fails.
    tool->FailTimes(5304, 1, 5);
    w.ButtonDownloadStart->click();
    EXPECT_EQ(TextOf(w.EditResultDownload), "Fehler: DownloadStart()");
    EXPECT_EQ(Count(5202), 0u);

    // A device that never answers the system query.
    device->With([](faketool::DyraState& s) {
        // The device stays silent from now on, so the system query gets no answer.
        s.silent = true;
        return 0;
    });
    w.ButtonSystemAbfrage->click();
    EXPECT_EQ(TextOf(w.EditResultFunktion), "Fehler: SystemAbfrage()");
    // DownloadData sends no command, so the refused stop is its only failing step and names
    // itself.
    tool->FailTimes(5202, 1, 3);
    w.ButtonDownloadData->click();
    EXPECT_EQ(TextOf(w.EditResultDownload), "Fehler: StopComm()");
}

} // namespace
} // namespace istrentest
