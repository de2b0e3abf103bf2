// The detail error box: form, report file, language texts and the exported function.
#include "dialogs/DetailMessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dialogs/DialogText.h"
#include "dialogs/LibraryLanguage.h"
#include "platform/CodePage.h"
#include "platform/Stream.h"
#include "platform/qt/QtSupport.h"

namespace dorvel {
namespace {

using belkor::UiText;

// The built-in German texts by id: the base that Texts starts from and that LoadBaseDetailTexts
// restores.
const std::map<int, std::string>& BaseTexts() {
    static const std::map<int, std::string> texts{
        {TextOk, "&Ok"},
        {TextDetailsOpen, "&Details >>"},
        {TextDetailsClose, "<< &Details"},
        {TextSaveAs, "Speichern &unter ..."},
        {TextFile, "Dateiname"},
        {TextLine, "Zeile"},
        {TextFunction, "Funktion"},
        {TextDateTime, "Datum/Uhrzeit"},
        {TextCaption, "\xDC" "berschrift"},
        {TextMessage, "Fehlermeldung"},
        {TextDetails, "Fehler Details"},
        {TextFilter, "Textdatei (*.txt)"},
        {TextSaveFailed, "Der Bericht konnte nicht gespeichert werden"},
    };
    return texts;
}

std::map<int, std::string>& Texts() {
    // A mutable copy made on first use, so that loading a language and restoring the base only
    // ever change this copy.
    static std::map<int, std::string> texts = BaseTexts();
    return texts;
}

// At load: the texts of the language chosen for the program, when its module is there.
const bool kLanguageLoaded = [] {
    std::map<int, std::string> table;
    if (!dialogs::ReadLibraryLanguage(reinterpret_cast<const void*>(&DetailText), table)) return false;
    LoadDetailTexts(table);
    return true;
}();

// For example, Labelled(TextLine, "42") gives "Zeile: 42" with the built-in texts.
std::string Labelled(int id, const std::string& value) { return DetailText(id) + ": " + value; }

// Pixel sizes of the design.
constexpr int kClientWidth = 342;
constexpr int kLabelWidth = 250;
constexpr int kLabelMinHeight = 40;
constexpr int kPaneMinHeight = 50;
constexpr int kPaneMaxHeight = 100;
// Line height of the pane's font (11 pixels high characters, plus half of that between lines).
constexpr int kPaneLineHeight = 11 + 11 / 2;

} // namespace

// An unknown id returns a reference to a static empty string, so the result can be held by
// reference in every case.
const std::string& DetailText(int id) {
    static const std::string none;
    const auto& t = Texts();
    auto it = t.find(id);
    return it == t.end() ? none : it->second;
}

// Only ids of the base set are touched: extra ids in the table are ignored, and base ids the table
// lacks become empty instead of keeping the German text.
void LoadDetailTexts(const std::map<int, std::string>& table) {
    for (auto& [id, text] : Texts()) {
        auto it = table.find(id);
        text = it == table.end() ? std::string() : it->second;
    }
}

// Assigning a fresh copy of the base undoes any loaded language.
void LoadBaseDetailTexts() { Texts() = BaseTexts(); }

std::string FormatReportTime(const std::tm& t) {
    char buf[40];
    // Each field is taken modulo 100 so it prints as two digits within the buffer; tm_mon + 1
    // gives the month counted from 1, and (tm_year + 1900) % 100 gives the two-digit year.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d / %02d:%02d:%02d ", t.tm_mday % 100, (t.tm_mon + 1) % 100,
                  (t.tm_year + 1900) % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return buf;
}

// For example, "a\r\n\nb" gives "a" and "b": the CR is dropped and the empty piece between the two
// LFs is not kept.
void AddSplitLines(std::vector<std::string>& lines, const std::string& text) {
    std::string piece;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            if (!piece.empty()) lines.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) lines.push_back(piece);
}

E_DetailMsgBox::~E_DetailMsgBox() = default;

// Any value not listed, 0 included, gives index 0, which shows no picture.
int TMessageBoxDetail::IconIndexOf(int icon) {
    switch (icon) {
    case 16: return 4;
    case 32: return 3;
    case 48: return 1;
    case 64: return 2;
    default: return 0;
    }
}

// Only the fixed design geometry is set here; the texts and the final layout wait for FormShow,
// because the heights depend on how the message wraps.
TMessageBoxDetail::TMessageBoxDetail(QWidget* owner, const std::string& message, const std::string& caption,
                                     const std::string& details, const std::string& file, const std::string& line,
                                     const std::string& function, int icon)
    : QDialog(owner), caption_(caption), message_(message), details_(details) {
    setObjectName("MessageBoxDetail");
    // 184 is only a starting height; FormShow replaces it with the collapsed height.
    setFixedSize(kClientWidth, 184);

    btnDetail = new QPushButton(this);
    btnDetail->setObjectName("btnDetail");
    btnDetail->setGeometry(200, 64, 85, 25);
    btnOk = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(96, 64, 85, 25);
    btnOk->setDefault(true);
    reDetails = new QPlainTextEdit(this);
    reDetails->setObjectName("reDetails");
    reDetails->setGeometry(8, 96, 327, kPaneMinHeight);
    reDetails->setReadOnly(true);
    reDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    reDetails->setBackgroundRole(QPalette::Window);
    lText = new QLabel(this);
    lText->setObjectName("lText");
    lText->setGeometry(64, 16, kLabelWidth, kLabelMinHeight);
    lText->setWordWrap(true);
    lText->setTextFormat(Qt::PlainText);
    lText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image = new QLabel(this);
    Image->setObjectName("Image");
    Image->setGeometry(16, 16, 32, 32);
    btnSaveToFile = new QPushButton(this);
    btnSaveToFile->setObjectName("btnSaveToFile");
    btnSaveToFile->setGeometry(240, 152, 95, 25);
    // The save button stays hidden until the detail pane is opened.
    btnSaveToFile->hide();
    lSaveResult = new QLabel(this);
    lSaveResult->setObjectName("lSaveResult");
    lSaveResult->setGeometry(8, 152, 225, 25);
    lSaveResult->setWordWrap(true);
    lSaveResult->setTextFormat(Qt::PlainText);
    lSaveResult->hide();
    setTabOrder(btnDetail, btnOk);
    setTabOrder(btnOk, reDetails);
    setTabOrder(reDetails, btnSaveToFile);

    // The entries are built once, at construction, so the date line records when the box was
    // created, not when the report is saved.
    fileEntry_ = Labelled(TextFile, file);
    lineEntry_ = Labelled(TextLine, line);
    functionEntry_ = Labelled(TextFunction, function);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    dateEntry_ = Labelled(TextDateTime, FormatReportTime(local));

    iconIndex_ = IconIndexOf(icon);
    // Index 0 would give SP_CustomBase, but the check below never draws it.
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_CustomBase, QStyle::SP_MessageBoxWarning,
                                               QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion,
                                               QStyle::SP_MessageBoxCritical};
    if (iconIndex_ != 0) Image->setPixmap(style()->standardIcon(pictures[iconIndex_]).pixmap(32, 32));

    // OK ends the dialog with result 3; ShowDetailMessageBox does not look at that result.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(3); });
    connect(btnDetail, &QPushButton::clicked, this, &TMessageBoxDetail::btnDetailClick);
    connect(btnSaveToFile, &QPushButton::clicked, this, &TMessageBoxDetail::btnSaveToFileClick);
}

void TMessageBoxDetail::showEvent(QShowEvent* event) {
    // shownOnce_ limits the layout to the first show, so a later show keeps the pane state and the
    // size as they are.
    if (!shownOnce_) FormShow();
    QDialog::showEvent(event);
}

void TMessageBoxDetail::FormShow() {
    shownOnce_ = true;
    setWindowTitle(UiText(caption_));
    lText->setText(UiText(message_));
    // The label keeps its width and takes the height its wrapped text needs, never less than
    // kLabelMinHeight.
    lText->resize(kLabelWidth, std::max(kLabelMinHeight, lText->heightForWidth(kLabelWidth)));

    std::string pane;
    // When there are details, an empty line separates them from the location lines.
    if (!details_.empty()) pane = details_ + "\r\n\r\n";
    pane += fileEntry_ + "\r\n" + lineEntry_ + "\r\n" + functionEntry_;
    reDetails->setPlainText(UiText(pane));   // Qt takes CR LF as one line break

    // Without an icon, the text moves left into the picture's place.
    if (iconIndex_ == 0) lText->move(8, lText->y());
    btnOk->setText(UiText(DetailText(TextOk)));
    btnDetail->setText(UiText(DetailText(TextDetailsOpen)));
    btnSaveToFile->setText(UiText(DetailText(TextSaveAs)));
    // The button keeps its right edge and grows to the width its text needs.
    const int saveWidth = std::max(95, btnSaveToFile->sizeHint().width());
    // For example, a size hint of 120 gives x = 240 + 95 - 120 = 215, so the right edge stays at
    // 335.
    btnSaveToFile->setGeometry(240 + 95 - saveWidth, btnSaveToFile->y(), saveWidth, 25);
    // The notice runs from x 8 to 7 pixels short of the save button.
    lSaveResult->resize(btnSaveToFile->x() - 8 - 7, lSaveResult->height());

    const int lines = reDetails->document()->blockCount();
    reDetails->resize(reDetails->width(),
                      std::max(kPaneMinHeight, std::min(kPaneMaxHeight, lines * kPaneLineHeight)));

    const int below = lText->y() + lText->height();
    // The buttons sit 15 pixels below the text, leaving 10 beneath them; for example, a label at y
    // 16 with height 40 gives 56 + 25 + 25 = 106.
    collapsedHeight_ = below + btnOk->height() + 25;
    setFixedSize(kClientWidth, collapsedHeight_);
    const int half = width() / 2;
    btnOk->move(half - btnOk->width() - 5, below + 15);
    btnDetail->move(half + 5, below + 15);
    // The pane sits just below the collapsed area, outside the window until btnDetailClick
    // enlarges it.
    reDetails->move(reDetails->x(), collapsedHeight_);
}

void TMessageBoxDetail::btnDetailClick() {
    if (!detailOpen_) {
        // The save row starts 5 pixels below the pane, and the window height adds the button
        // height plus 10, which leaves 5 pixels under the row.
        const int saveTop = reDetails->height() + collapsedHeight_ + 5;
        setFixedSize(kClientWidth, reDetails->height() + collapsedHeight_ + btnSaveToFile->height() + 10);
        btnDetail->setText(UiText(DetailText(TextDetailsClose)));
        btnSaveToFile->move(btnSaveToFile->x(), saveTop);
        btnSaveToFile->show();
        // The notice moves with the row but stays hidden; only a failed save shows it.
        lSaveResult->move(lSaveResult->x(), saveTop);
        detailOpen_ = true;
    } else {
        setFixedSize(kClientWidth, collapsedHeight_);
        btnDetail->setText(UiText(DetailText(TextDetailsOpen)));
        btnSaveToFile->hide();
        // Closing the pane also hides any failure notice.
        lSaveResult->hide();
        detailOpen_ = false;
    }
}

// First come the location and date lines, then one empty line, then the caption, message and
// details with their labels; multi-line texts are split, and the empty line added here is the only
// empty one.
std::vector<std::string> TMessageBoxDetail::ReportLines() const {
    std::vector<std::string> lines;
    AddSplitLines(lines, fileEntry_);
    AddSplitLines(lines, lineEntry_);
    AddSplitLines(lines, functionEntry_);
    AddSplitLines(lines, dateEntry_);
    lines.emplace_back();
    AddSplitLines(lines, Labelled(TextCaption, caption_));
    AddSplitLines(lines, Labelled(TextMessage, message_));
    AddSplitLines(lines, Labelled(TextDetails, details_));
    return lines;
}

bool TMessageBoxDetail::SaveReport(const std::string& path) {
    std::string bytes;
    // Every line ends with CR LF, the last one included.
    for (const std::string& line : ReportLines()) bytes += line + "\r\n";
    int err = 0;
    const platform::TWriteResult result = platform::TryWriteFileAtomically(path, bytes.data(), bytes.size(), err);
    if (result == platform::TWriteResult::Ok) {
        lSaveResult->hide();
        return true;
    }
    QString notice = UiText(DetailText(TextSaveFailed) + ": ") + platform::qt::FromPath(path);
    // The system error text is appended only for Failed with a nonzero errno; other results show
    // just the notice and the path.
    if (result == platform::TWriteResult::Failed && err != 0)
        notice += QString::fromLocal8Bit(" (" + std::string(std::strerror(err)) + ")");
    lSaveResult->setText(notice);
    lSaveResult->setToolTip(notice);
    // The notice is set in any case but stays hidden while the pane is closed.
    lSaveResult->setVisible(detailOpen_);
    return false;
}

void TMessageBoxDetail::btnSaveToFileClick() {
    std::string path;
    // A chooser set through SetFileChooser replaces the file dialog entirely and receives the
    // suggested name.
    if (chooser_) {
        path = chooser_("ErrorLog.txt");
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("txt");
        // The text names the pattern in its wording; one that does not gets it added.
        QString filter = UiText(DetailText(TextFilter));
        // The Qt filter needs the pattern in parentheses; a language text that leaves it out gets
        // it appended.
        if (!filter.contains("(*.txt)")) filter += " (*.txt)";
        dialog.setNameFilter(filter);
        dialog.selectFile("ErrorLog");
        // Cancelling, or accepting with no file selected, leaves the path empty, and nothing is
        // written.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = platform::qt::ToPath(dialog.selectedFiles().front());
    }
    // The result of SaveReport is not used here; a failure shows only through the notice.
    if (!path.empty()) SaveReport(path);
}

bool ShowDetailMessageBox(std::string message, std::string caption, std::string details, std::string file,
                          std::string line, std::string function, int icon) {
    TMessageBoxDetail box(platform::qt::DialogOwner(), message, caption, details, file, line, function, icon);
    box.exec();
    // True is returned whatever exec reported.
    return true;
}

} // namespace dorvel
