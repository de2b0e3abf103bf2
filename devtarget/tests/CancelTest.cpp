// A cancel belongs to the job in which it was pressed: each job of the plug-in (a reading, a
// download, a firmware download, a table read) has a progress dialog of its own that starts not
// cancelled and is gone when the job ends, however it ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <map>
#include <memory>

#include "devtarget/tests/NerrinFixture.h"
#include "targetsys/framework/EtsProgressDialog.h"
#include "testing/support/HexText.h"
#include "testing/support/QtTestApp.h"

namespace {

using namespace nerrin;
using nerrintest::Nerrin;
using testsupport::IntelHex;

using nerrintest::DeviceData;

class Cancel : public Nerrin {
protected:
    void SetUp() override {
        Nerrin::SetUp();
        WantedFirmwareOnTheDevice(0x11223344);
    }
    TDyraZielsystem& MakeWithProject(bool cachedSettings = false) {
        TDyraZielsystem& t = Make(holmar::medEib, cachedSettings);
        *t.pZielsystem->pStream = platform::TMemoryStream(DeviceData({}, application));
        return t;
    }
    // The user presses "Abbrechen" once more, at the next abort query.
    void PressAtTheNextQuery() {
        user.pressed = false;
        user.queries = 0;
        user.abortAfter = abortAfter = 0;
    }
    void PressNever() {
        user.pressed = false;
        user.abortAfter = abortAfter = -1;
        user.abortWhen = abortWhen = {};
    }
    // Every bus request of the jobs below fails, or none.
    void FailEveryRequest(bool fail) {
        tool->WithDevice([](faketool::DeviceModel& d) {
            d.results.clear();
            return 0;
        });
        if (fail)
            for (const uint16_t code : {5100, 5101, 5304, 5305, 5400, 5401}) tool->FailTimes(code, 1000, -1);
    }
    std::string Boxes() const {
        std::string out;
        for (const auto& b : boxes) out += b.message + " | " + b.details + " | " + b.function + "\n";
        return out;
    }

    std::map<uint32_t, uint8_t> application = {{0x10000, 0x12}, {0x10001, 0x34}, {0x10100, 0x56}};
};

// One press during a reading ends that reading; the next reading and the download on the same
// object run as if nothing had happened.
TEST_F(Cancel, ACancelledReadingLeavesTheNextReadingAndTheDownloadAlone) {
    abortAfter = 3;
    TDyraZielsystem& t = MakeWithProject();
    EXPECT_FALSE(t.Auslesen());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Benutzer-Abbruch");
    EXPECT_EQ(user.open, 0) << "the dialog closes with its job";
    ASSERT_TRUE(user.pressed);
    EXPECT_TRUE(t.Auslesen());
    EXPECT_TRUE(t.Download());
    EXPECT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(Written(), application);
    EXPECT_EQ(user.open, 0);
}

// A cancelled firmware download leaves the next one alone, which then sends the whole image.
TEST_F(Cancel, AFirmwareDownloadAfterACancelledOneRuns) {
    Ini("Zielsystem", "Log", "0");
    const std::map<uint32_t, uint8_t> image = {{0x000000, 0x01}, {0x000100, 0x02}, {0x000200, 0x03}};
    abortWhen = [](const std::vector<std::string>& lines) {
        return !lines.empty() && lines.back().find("0x000100") != std::string::npos;
    };
    TDyraZielsystem& t = Make(holmar::medEib, true);
    platform::TMemoryStream fw(IntelHex(image));
    t.DownloadFirmware(&fw, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Benutzer-Abbruch");
    EXPECT_EQ(user.open, 0);
    const auto sentBefore = Written();
    EXPECT_NE(sentBefore, image) << "the cancel came before the end";
    PressNever();
    fw.SetPosition(0);
    t.DownloadFirmware(&fw, nullptr);
    EXPECT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(Written(), image);
    EXPECT_EQ(user.open, 0);
}

// Every job of the plug-in that uses the dialog leaves none open, whether it succeeded, failed
// or was cancelled; and a job cancelled at its first abort query does not reach into the next.
TEST_F(Cancel, EveryJobClosesItsDialog) {
    const uint32_t kUid = 0x4800, kDriver = 0x5000, kModules = 0x5100;
    dyra->Put(kUid, std::vector<uint8_t>(95, 0x11));
    dyra->Put(kDriver, {0, 0});
    dyra->Put(kModules, {0, 0});
    // Each job and whether it succeeded; the physical address is programmed by one request of
    // the tool, with no abort query on the way.
    struct Job {
        const char* name;
        std::function<bool(TDyraZielsystem&)> run;
        bool cancellable = true;
    };
    platform::TMemoryStream fw(IntelHex({{0x000000, 0x01}}));
    const Job jobs[] = {
        {"Auslesen", [](TDyraZielsystem& t) { return t.Auslesen(); }},
        {"Download", [](TDyraZielsystem& t) { return t.Auslesen() && t.Download(); }},
        {"ProgPhysAddress",
         [](TDyraZielsystem& t) {
             t.SetMode(1);
             return t.ProgPhysAddress();
         },
         false},
        {"DownloadFirmware",
         [&](TDyraZielsystem& t) {
             fw.SetPosition(0);
             t.DownloadFirmware(&fw, nullptr);
             return boxes.empty();
         }},
        {"DownloadDummyAppl",
         [&](TDyraZielsystem& t) {
             t.DownloadDummyAppl("Standard Applikation laden");
             return boxes.empty();
         }},
        {"ReadUniqueIds", [](TDyraZielsystem& t) { return t.ReadUniqueIds(); }},
        {"ReadDownloadKennung", [](TDyraZielsystem& t) { return t.ReadDownloadKennung(); }},
        {"ReadModulTreiberTabelle", [](TDyraZielsystem& t) { return t.ReadModulTreiberTabelle(); }},
        {"ReadModulTabelle", [](TDyraZielsystem& t) { return t.ReadModulTabelle(); }},
    };
    enum class Outcome { Success, Failure, Cancel };
    Ini("Zielsystem", "Log", "0");  // the firmware job walks the whole flash window
    for (const Job& job : jobs) {
        for (const Outcome outcome : {Outcome::Success, Outcome::Failure, Outcome::Cancel}) {
            SCOPED_TRACE(std::string(job.name) + (outcome == Outcome::Success   ? ", success"
                                                  : outcome == Outcome::Failure ? ", failure"
                                                                                : ", cancel"));
            PressNever();
            TDyraZielsystem& t = MakeWithProject(true);
            t.pKonfigTabelle = Record(kUid, kDriver, kModules);
            const int madeBefore = user.made;
            FailEveryRequest(outcome == Outcome::Failure);
            if (outcome == Outcome::Cancel) PressAtTheNextQuery();
            boxes.clear();
            bool ok = false;
            try {
                ok = job.run(t);
            } catch (...) {
                // the table reads pass the framework's failures on
            }
            FailEveryRequest(false);
            EXPECT_EQ(ok, outcome == Outcome::Success || (outcome == Outcome::Cancel && !job.cancellable)) << Boxes();
            EXPECT_EQ(user.pressed, outcome == Outcome::Cancel && job.cancellable);
            EXPECT_GT(user.made, madeBefore) << "the job used the dialog";
            EXPECT_EQ(user.open, 0);
            // The next job on the object is not cancelled by the press.
            PressNever();
            boxes.clear();
            EXPECT_TRUE(t.ReadUniqueIds());
            EXPECT_EQ(user.open, 0);
            EXPECT_TRUE(boxes.empty()) << Boxes();
            zs.reset();
        }
    }
}

// A cancel pressed in a nested job (the standard application that a reading loads) ends the
// reading it belongs to, with one report.
TEST_F(Cancel, ACancelWhileTheStandardApplicationLoadsEndsTheReadingWithOneBox) {
    dyra->SetRunState(0);
    dyra->With([](faketool::DyraDeviceState& s) {
        s.runStateAfterSet = {0};
        return 0;
    });
    abortWhen = [](const std::vector<std::string>& lines) {
        return !lines.empty() && lines.back() == "2:Standard Applikation laden";
    };
    TDyraZielsystem& t = Make();
    EXPECT_FALSE(t.Auslesen());
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0].message, "Benutzer-Abbruch");
    EXPECT_EQ(user.open, 0);
    EXPECT_EQ(dyra->With([](faketool::DyraDeviceState& s) { return s.commands; }), "") << "nothing stopped";
}

// The library's own Qt dialog: a press that reaches the event queue after the last look of its
// job (the job ended before the event was handled) is the press of a job that is over; the
// dialog is gone with its job, and the next reading is not cancelled by the late press.
TEST_F(Cancel, APressThatArrivesAfterItsJobCancelsNoOtherJob) {
    testsupport::QtApp();
    struct LateClick : holmar::IEtsProgressDialog {
        explicit LateClick(bool armed) : armed(armed) {}
        ~LateClick() override {
            // The press reaches the queue as the job ends, after its last look at the flag.
            if (armed) Press(dialog.Widget()->findChild<QPushButton*>());
        }
        static void Press(QPushButton* button) {
            const QPointF at(button->width() / 2.0, button->height() / 2.0);
            QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                                button->mapToGlobal(at), Qt::LeftButton,
                                                                Qt::NoButton, Qt::NoModifier));
        }
        void EtsMeterSetText1(const std::string& s) override { dialog.EtsMeterSetText1(s); }
        void EtsMeterSetText2(const std::string& s) override { dialog.EtsMeterSetText2(s); }
        bool EtsGetAbortFlag() override { return dialog.EtsGetAbortFlag(); }
        holmar::TEtsProgressDialog dialog;
        bool armed;
    };
    std::vector<QPointer<QWidget>> dialogs;
    holmar::SetEtsProgressDialogFactory([&](holmar::IEtsClient*, void*) {
        auto d = std::make_unique<LateClick>(dialogs.empty());
        dialogs.emplace_back(d->dialog.Widget());
        return d;
    });
    TDyraZielsystem& t = Make();
    ASSERT_TRUE(t.Auslesen());
    ASSERT_EQ(dialogs.size(), 1u);
    // A dialog still on screen after its job: the user presses it now.
    if (dialogs[0]) {
        ADD_FAILURE() << "the dialog of the reading outlived it";
        LateClick::Press(dialogs[0]->findChild<QPushButton*>());
    }
    EXPECT_TRUE(t.Auslesen());
    EXPECT_TRUE(boxes.empty()) << Boxes();
    for (const auto& d : dialogs) EXPECT_TRUE(d.isNull());
    zs.reset();
    holmar::SetEtsProgressDialogFactory({});
}

} // namespace
