#pragma once
// TAboutBox: program title, the version of the program file, copyright and patch lines.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class TConfigData;

namespace anvira::dialogs {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(QWidget* owner, const TConfigData& settings);

    QFrame* Panel1;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* OKButton;

private:
    const TConfigData& settings_;
};

// Shows the about box modally.
void RunAboutBox(QWidget* owner, const TConfigData& settings);

} // namespace anvira::dialogs
