#pragma once
// TFormRssFeed: the eight RSS feeds the device fetches (URL, interval in hours, active flag),
// edited straight in the project record on OK.
#include <array>
#include <string>

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace anvira {
class TProjectData;
namespace dialogs {

class TExitLineEdit;

// What leaving a URL edit makes of its text: "http://" in front of a text without a scheme
// (an empty text included), as long as the result fits the 240-byte field; a text that
// begins with a scheme ("https://", "ftp://", any letters followed by "://") is kept.
std::string CompleteFeedUrl(const std::string& url);

// Largest interval in hours whose minutes fit the record's 16-bit field.
inline constexpr int kMaxFeedHours = 65535 / 60;

class TFormRssFeed : public QDialog {
    Q_OBJECT
public:
    TFormRssFeed(QWidget* owner, TProjectData* project);

    void BtnOkClick();
    void EditExit(TExitLineEdit* sender);
    void BtnHelpClick();
    void reject() override { done(2); }

    struct TFeedControls {
        QGroupBox* group;
        TExitLineEdit* url;
        QCheckBox* active;
        QLabel* before;
        QLineEdit* interval;
        QToolButton* up;
        QToolButton* down;
        QLabel* after;
    };

    TProjectData* Project;
    std::array<TFeedControls, 8> Feeds;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

private:
    void SetTexts();
    void ShowFeeds();
};

// Runs the dialog modally; 1 after OK, else 2.
int RunRssFeedDialog(QWidget* owner, TProjectData& project);

} // namespace dialogs
} // namespace anvira
