#pragma once
// The date dialog: the user picks a date in a month calendar; OK writes it back into the
// caller's date value (the class library's date-time: days since 30 December 1899, the
// fraction being the time of day, which the dialog keeps). GUI thread only.
#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QFrame;
class QPushButton;

namespace belkor {

struct RecDlgDate {
    const char* Caption = nullptr;   // window caption, Windows-1252
    double* Date = nullptr;          // read at start, written on OK
};

// The calendar day of a date-time value and back (the time of day of `keep` is kept).
QDate DateOfDateTime(double value);
double DateTimeOfDate(const QDate& date, double keep);

class TDlgDateTime : public QDialog {
    Q_OBJECT
public:
    TDlgDateTime(QWidget* owner, int charset, const RecDlgDate& rec);

    QFrame* Bevel1;
    QCalendarWidget* MonthCalendar;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCancel;
};

// False without a record; true when OK was pressed and the date written back.
bool StartDlgDate(RecDlgDate* rec, int charset);

} // namespace belkor
