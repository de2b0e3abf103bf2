// The date dialog: the calendar shows the caller's day, OK writes the chosen day back (the
// time of day stays), Cancel and the close box write nothing, a missing record shows nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <limits>

#include "dialogs/DlgDate.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"

using namespace belkor;

namespace {

// Each test first calls testsupport::QtApp, so widgets can be built and the modal dialog can run
// its event loop.
class DateDialog : public ::testing::Test {
protected:
    void SetUp() override { testsupport::QtApp(); }
};

// WhenShown must be called before the StartDlgDate call that opens the dialog modally. The
// zero-delay single-shot timer runs act only once that dialog's event loop is turning. The dialog
// is found as the active modal widget. If there is none, or it is no TDlgDateTime, the ASSERT ends
// the lambda without acting.
void WhenShown(std::function<void(TDlgDateTime*)> act) {
    QTimer::singleShot(0, [act] {
        auto* dlg = qobject_cast<TDlgDateTime*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        act(dlg);
    });
}

} // namespace

TEST(DateValue, DaysCountFromTheEndOf1899) {
    EXPECT_EQ(DateOfDateTime(0), QDate(1899, 12, 30));
    EXPECT_EQ(DateOfDateTime(2.75), QDate(1900, 1, 1));
    EXPECT_EQ(DateOfDateTime(46000.5), QDate(2025, 12, 9));
    EXPECT_EQ(DateOfDateTime(-1.25), QDate(1899, 12, 29));
    // Only the fraction of the second argument is kept. Day 2 plus .25 taken from 7.25 gives 2.25.
    EXPECT_DOUBLE_EQ(DateTimeOfDate(QDate(1900, 1, 1), 7.25), 2.25);
    EXPECT_DOUBLE_EQ(DateTimeOfDate(QDate(1899, 12, 29), 0.5), -1.5);
    // NaN falls back to day 0, and a value beyond the calendar is clamped to 31 December 9999.
    EXPECT_EQ(DateOfDateTime(std::numeric_limits<double>::quiet_NaN()), QDate(1899, 12, 30));
    EXPECT_EQ(DateOfDateTime(1e300), QDate(9999, 12, 31));
}

TEST_F(DateDialog, OkWritesTheChosenDayBackAndKeepsTheTimeOfDay) {
    double date = 46000.5;   // 9 December 2025, noon
    RecDlgDate rec{"Datum w\xE4hlen", &date};
    WhenShown([](TDlgDateTime* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Datum wählen"));
        EXPECT_EQ(dlg->MonthCalendar->selectedDate(), QDate(2025, 12, 9));
        // The charset argument of StartDlgDate ends up on the dialog as its fontCharset property.
        EXPECT_EQ(dlg->property("fontCharset").toInt(), 238);
        dlg->MonthCalendar->setSelectedDate(QDate(2025, 12, 24));
        dlg->BitBtnOk->click();
    });
    // 24 December is 15 days after 9 December. So 46000.5 becomes 46015.5: the day changes and the
    // noon fraction .5 stays.
    EXPECT_TRUE(StartDlgDate(&rec, 238));
    EXPECT_DOUBLE_EQ(date, 46015.5);

    WhenShown([](TDlgDateTime* dlg) { dlg->BitBtnOk->click(); });   // untouched: the shown day
    EXPECT_TRUE(StartDlgDate(&rec, 1));
    EXPECT_DOUBLE_EQ(date, 46015.5);
}

TEST_F(DateDialog, CancelAndTheCloseBoxWriteNothing) {
    // Both ways out without OK are run with a fresh date. A new day is selected first, so any
    // write would change the date.
    for (bool viaCancel : {true, false}) {
        double date = 46000.5;
        RecDlgDate rec{"Datum", &date};
        WhenShown([viaCancel](TDlgDateTime* dlg) {
            dlg->MonthCalendar->setSelectedDate(QDate(2026, 1, 1));
            if (viaCancel) dlg->BitBtnCancel->click();
            else dlg->close();
        });
        EXPECT_FALSE(StartDlgDate(&rec, 1));
        EXPECT_DOUBLE_EQ(date, 46000.5);
    }
}

// A repeating zero-interval timer records whether a modal widget ever exists. A null record and a
// record with a null date pointer must each return false without showing one.
TEST_F(DateDialog, MissingRecordShowsNothing) {
    bool shown = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { shown |= QApplication::activeModalWidget() != nullptr; });
    timer.start(0);
    EXPECT_FALSE(StartDlgDate(nullptr, 1));
    RecDlgDate noDate{"Datum", nullptr};
    EXPECT_FALSE(StartDlgDate(&noDate, 1));
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

// The dialog is built directly, not through StartDlgDate, so nothing runs modally. Its rendering
// is compared with the stored picture "date_dialog" in the golden folder beside the sources.
TEST_F(DateDialog, LooksLikeItsReference) {
    double date = 46000;
    TDlgDateTime dlg(nullptr, 1, {"Datum", &date});
    testsupport::ExpectLooksLike(&dlg, "date_dialog", testsupport::SourceFolder() + "/golden");
}
