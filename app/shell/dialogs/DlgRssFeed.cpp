// The RSS feed dialog.
#include "app/shell/dialogs/DlgRssFeed.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/project/DeviceRecords.h"
#include "app/project/ProjectData.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "platform/qt/QtSupport.h"

namespace anvira::dialogs {

using platform::qt::FromCp1252;
using platform::qt::ToCp1252;

namespace {

// Width of the URL field in bytes. The edits' length limit and CompleteFeedUrl both use it, so
// completion never makes a URL longer than this width.
constexpr int kUrlWidth = static_cast<int>(RSS_FEED_Url_Transmit::UrlSize);
constexpr std::string_view kHttp = "http://";
// Own message for an interval whose minutes do not fit the record.
const char* const kIntervalRange = ": Das Aktualisierungsintervall muss zwischen 0 und 1092 Stunden liegen.";

bool HasScheme(const std::string& url) {
    // scheme = letter *( letter / digit / "+" / "-" / "." ), then "://"
    const size_t colon = url.find("://");
    // A "://" at position 0 leaves an empty scheme, which the rule does not allow.
    if (colon == std::string::npos || colon == 0) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(url[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

} // namespace

std::string CompleteFeedUrl(const std::string& url) {
    if (HasScheme(url) || url.size() + kHttp.size() > static_cast<size_t>(kUrlWidth)) return url;
    return std::string(kHttp) + url;
}

// Builds eight identical feed rows. Each widget gets a numbered object name ("Edit3", "Edit3_2"
// and "UpDown3Up" for the third feed), so every row can be found by name. Texts and values are
// filled in only after all rows exist.
TFormRssFeed::TFormRssFeed(QWidget* owner, TProjectData* project) : QDialog(owner), Project(project) {
    setObjectName("FormRssFeed");
    setFixedSize(618, 583);
    auto* top = new QVBoxLayout(this);
    top->setSpacing(2);
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 1);
        TFeedControls& f = Feeds[static_cast<size_t>(i)];
        f.group = new QGroupBox;
        f.group->setObjectName("GroupBox" + n);
        f.url = new TExitLineEdit;
        f.url->setObjectName("Edit" + n);
        f.url->setMaxLength(kUrlWidth);
        f.active = new QCheckBox;
        f.active->setObjectName("CheckBox" + n);
        f.before = new QLabel;
        f.before->setObjectName("Label" + n);
        f.interval = new QLineEdit;
        f.interval->setObjectName("Edit" + n + "_2");
        f.interval->setFixedWidth(40);
        f.up = new QToolButton;
        f.up->setObjectName("UpDown" + n + "Up");
        f.up->setArrowType(Qt::UpArrow);
        f.down = new QToolButton;
        f.down->setObjectName("UpDown" + n + "Down");
        f.down->setArrowType(Qt::DownArrow);
        f.after = new QLabel;
        f.after->setObjectName("Label" + n + "_2");
        auto* row = new QHBoxLayout;
        row->addWidget(f.active);
        row->addStretch();
        row->addWidget(f.before);
        row->addWidget(f.interval);
        row->addWidget(f.up);
        row->addWidget(f.down);
        row->addWidget(f.after);
        auto* box = new QVBoxLayout(f.group);
        box->setContentsMargins(6, 2, 6, 2);
        box->setSpacing(2);
        box->addWidget(f.url);
        box->addLayout(row);
        top->addWidget(f.group);

        connect(f.url, &TExitLineEdit::Left, this, [this, e = f.url] { EditExit(e); });
        // The arrows step within 1..24; typing is not limited.
        auto step = [edit = f.interval](int delta) {
            // A text that is no whole number counts as 1 before stepping. An empty field goes to 2
            // with the up arrow and stays at 1 with the down arrow; a typed 30 becomes 24 on the
            // next up.
            const int v = WholeNumber(edit->text()).value_or(1);
            edit->setText(QString::number(std::clamp(v + delta, 1, 24)));
        };
        // Each connection holds its own copy of step, which captures only the row's interval edit.
        connect(f.up, &QToolButton::clicked, this, [step] { step(1); });
        connect(f.down, &QToolButton::clicked, this, [step] { step(-1); });
    }
    BtnOk = new QPushButton;
    BtnOk->setObjectName("BtnOk");
    // Enter in any edit triggers OK.
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton;
    BtnCancel->setObjectName("BtnCancel");
    BtnHelp = new QPushButton;
    BtnHelp->setObjectName("BtnHelp");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnHelp);
    top->addLayout(buttons);

    ApplyCharset(this, UiCharset());
    // Texts come before values. ShowFeeds only reads the project, so nothing is written before OK.
    SetTexts();
    ShowFeeds();

    connect(BtnOk, &QPushButton::clicked, this, &TFormRssFeed::BtnOkClick);
    // Cancel and the close box both end in done(2) with the project unchanged.
    connect(BtnCancel, &QPushButton::clicked, this, &TFormRssFeed::reject);
    connect(BtnHelp, &QPushButton::clicked, this, &TFormRssFeed::BtnHelpClick);
}

void TFormRssFeed::SetTexts() {
    setWindowTitle(T(21));
    BtnOk->setText(T(8));
    BtnCancel->setText(T(2));
    BtnHelp->setText(T(6));
    for (int i = 0; i < 8; ++i) {
        TFeedControls& f = Feeds[static_cast<size_t>(i)];
        f.group->setTitle(T(60) + " " + QString::number(i + 1));
        f.active->setText(T(208));
        f.before->setText(T(138));
        f.after->setText(T(137));
    }
}

void TFormRssFeed::ShowFeeds() {
    // URLs are converted from the project's code-page bytes. The interval edit shows the project's
    // value in hours and the checkbox shows the active flag.
    for (int i = 0; i < 8; ++i) Feeds[static_cast<size_t>(i)].url->setText(FromCp1252(Project->GetFeedURL(i)));
    for (int i = 0; i < 8; ++i)
        Feeds[static_cast<size_t>(i)].interval->setText(QString::number(Project->GetFeedUpdate(i)));
    for (int i = 0; i < 8; ++i) Feeds[static_cast<size_t>(i)].active->setChecked(Project->GetFeedActive(i));
}

void TFormRssFeed::EditExit(TExitLineEdit* sender) {
    if (!sender) return;
    // The round trip through the code page makes the scheme check and the length limit work on the
    // bytes that will be stored. A null sender does nothing.
    sender->setText(FromCp1252(CompleteFeedUrl(ToCp1252(sender->text()))));
}

void TFormRssFeed::BtnOkClick() {
    // Starts with the header text. Each refused feed appends one line, so several bad intervals
    // appear in a single message.
    std::string message = TextTable::Text(27);
    bool valid = true;
    // Every interval is checked before anything is stored: a refused OK leaves the project
    // as it was. No number stores 0; a number whose minutes do not fit 16 bits is refused.
    std::array<int32_t, 8> hours{};
    for (int i = 0; i < 8; ++i) {
        const std::optional<int32_t> h = WholeNumber(Feeds[static_cast<size_t>(i)].interval->text());
        // Only parsed numbers are range-checked: 1092 passes (65520 minutes), 1093 is refused
        // (65580 minutes is more than 65535), and -1 is refused.
        if (h && (*h < 0 || *h > kMaxFeedHours)) {
            message += "\n" + TextTable::Text(60) + " " + std::to_string(i + 1) + kIntervalRange;
            valid = false;
        }
        hours[static_cast<size_t>(i)] = h.value_or(0);
    }
    if (!valid) {
        // The dialog stays open with its edits as typed, so the user can correct the refused
        // intervals.
        Project->MsgBox(message, TextTable::Text(42), 0);
        return;
    }
    // URLs and active flags are written for every feed, changed or not.
    for (int i = 0; i < 8; ++i) Project->SetFeedURL(ToCp1252(Feeds[static_cast<size_t>(i)].url->text()), i);
    // The shown hours are the stored minutes divided by 60: an unchanged interval is not
    // stored again, so that minutes that are no whole hours stay as they are.
    for (int i = 0; i < 8; ++i)
        if (hours[static_cast<size_t>(i)] != Project->GetFeedUpdate(i)) Project->SetFeedUpdate(hours[static_cast<size_t>(i)], i);
    for (int i = 0; i < 8; ++i) Project->SetFeedActive(Feeds[static_cast<size_t>(i)].active->isChecked(), i);
    // This is the only path that makes exec return 1.
    done(1);
}

void TFormRssFeed::BtnHelpClick() { ShowHelp(); }

int RunRssFeedDialog(QWidget* owner, TProjectData& project) {
    TFormRssFeed dlg(owner, &project);
    // Every other result, including the 2 from Cancel and the close box, is reported as 2.
    return dlg.exec() == 1 ? 1 : 2;
}

} // namespace anvira::dialogs
