// The date dialog.
#include "dialogs/DlgDate.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "dialogs/DialogText.h"
#include "platform/qt/QtSupport.h"

namespace belkor {
namespace {

// Day 0 of the date-time value: a value of n falls n days after this date, so 2 is 1 January 1900
// and -1 is 29 December 1899.
const QDate kDayZero(1899, 12, 30);
// The calendar's range: what a QDate and the date-time value can both carry.
constexpr double kMaxDays = 2958465;   // 31 December 9999
constexpr double kMinDays = -693593;   // 1 January 0001

} // namespace

// A value that is not finite becomes day 0. Any other value is clamped to the calendar's range,
// then cut toward zero. For example, 2.75 gives 1 January 1900, and -1.5 gives -1, that is 29
// December 1899, because the fraction is a time of day on either side of day zero.
QDate DateOfDateTime(double value) {
    if (!std::isfinite(value)) value = 0;
    value = std::clamp(value, kMinDays, kMaxDays);
    return kDayZero.addDays(static_cast<qint64>(std::trunc(value)));
}

double DateTimeOfDate(const QDate& date, double keep) {
    const double days = static_cast<double>(kDayZero.daysTo(date));
    // The time of day is taken as the size of keep's fraction, whatever keep's sign. A keep that
    // is not finite gives midnight.
    const double fraction = std::isfinite(keep) ? std::fabs(keep - std::trunc(keep)) : 0;
    // The fraction is added away from zero so that its size stays the time of day. With keep
    // 45000.25, 1 January 1900 gives 2.25 and 29 December 1899 gives -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

TDlgDateTime::TDlgDateTime(QWidget* owner, int charset, const RecDlgDate& rec) : QDialog(owner) {
    setObjectName("DlgDateTime");
    setFixedSize(265, 178);
    setProperty("fontCharset", charset);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setGeometry(0, 4, 169, 161);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    MonthCalendar = new QCalendarWidget(this);
    MonthCalendar->setObjectName("MonthCalendar");
    MonthCalendar->setGeometry(4, 8, 162, 153);
    MonthCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar->setGridVisible(false);
    // Month and day names come from the German locale, and each week starts on Monday, whatever
    // the user's locale.
    MonthCalendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    MonthCalendar->setFirstDayOfWeek(Qt::Monday);
    BitBtnOk = new QPushButton("OK", this);
    BitBtnOk->setObjectName("BitBtnOk");
    BitBtnOk->setGeometry(176, 104, 75, 25);
    BitBtnOk->setDefault(true);
    BitBtnCancel = new QPushButton("Abbrechen", this);
    BitBtnCancel->setObjectName("BitBtnCancel");
    BitBtnCancel->setGeometry(176, 140, 75, 25);
    // Only OK ends the dialog with 1, which is the one result StartDlgDate accepts. Cancel gives
    // 2, and closing the window gives 0.
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // The calendar and the buttons grow to what their texts need in the user's font; the
    // buttons stay beside the calendar.
    const QSize need = MonthCalendar->sizeHint();
    // The geometries above are the minimum. With a size hint of 180 x 160, the buttons move to x
    // 194, OK to y 111 and Cancel to y 147, and the dialog becomes 283 x 185. With the minimum
    // sizes, the positions set above are kept.
    const int calWidth = std::max(162, need.width()), calHeight = std::max(153, need.height());
    MonthCalendar->resize(calWidth, calHeight);
    Bevel1->resize(calWidth + 7, calHeight + 8);
    const int buttonWidth = std::max({75, BitBtnOk->sizeHint().width(), BitBtnCancel->sizeHint().width()});
    const int buttonLeft = calWidth + 14;
    BitBtnOk->setGeometry(buttonLeft, calHeight - 49, buttonWidth, 25);
    BitBtnCancel->setGeometry(buttonLeft, calHeight - 13, buttonWidth, 25);
    setFixedSize(std::max(265, buttonLeft + buttonWidth + 14), std::max(178, calHeight + 25));

    // A caller that passes no caption gets an empty title.
    setWindowTitle(UiText(this, rec.Caption ? rec.Caption : ""));
    // Without a date, the calendar keeps the date it selects on its own.
    if (rec.Date) MonthCalendar->setSelectedDate(DateOfDateTime(*rec.Date));
}

bool StartDlgDate(RecDlgDate* rec, int charset) {
    // The date pointer is both read and written, so a record without one is refused before any
    // dialog is shown.
    if (!rec || !rec->Date) return false;
    TDlgDateTime dlg(platform::qt::DialogOwner(), charset, *rec);
    if (dlg.exec() != 1) return false;
    *rec->Date = DateTimeOfDate(dlg.MonthCalendar->selectedDate(), *rec->Date);
    return true;
}

} // namespace belkor

namespace belkor {

// The library's form pointers (see Belkor.h).
QDialog* DlgDateTime = nullptr;
QDialog* FDlgInfo = nullptr;
QDialog* FDlgInfoEx = nullptr;
QDialog* DlgSpracheinstellung = nullptr;

} // namespace belkor
