/*
 * Builds the wizard's modal window and the frame shared by every page, and keeps the open pages on
 * a stack inside it. Open hides the top page and shows the new one. PageEnded pops the ending page
 * and hands its result down, cascading on finish or cancel until the stack empties and the dialog
 * closes with that result. reject sends the close box and Escape through the top page's held
 * result, which starts as cancel.
 */
#include "wizard/WizardPage.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <algorithm>

#include "platform/qt/QtSupport.h"
#include "wizard/WizardSupport.h"

namespace jorvel {

using platform::qt::FromCp1252;

namespace {
// Height of the header band; the description label fills it, less 8 pixels above and below.
constexpr int kHeaderHeight = 78;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 8;
} // namespace

// ---- the window ----

namespace {
constexpr int kWindowWidth = 468;    // the largest page
constexpr int kWindowHeight = 381;
} // namespace

TWizardWindow::TWizardWindow(QWidget* owner, anvira::TProjectData* data, const THelpHandler* help)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      data_(data), help_(help) {
    setObjectName(QStringLiteral("WizardNewProject"));
    setWindowTitle(FromCp1252(WizText(40)));
    setFixedSize(kWindowWidth, kWindowHeight);
    // The window carries the same font charset the pages compute, as a dynamic property.
    setProperty("charset", FontCharsetOfCodePage(WizText(247)));
}

void TWizardWindow::Open(TWizardPage* page) {
    if (TWizardPage* below = CurrentPage())
        below->hide();
    pages_.push_back(page);
    page->move(0, 0);
    page->show();
    page->FocusFirst();
}

void TWizardWindow::PageEnded(TWizardPage* page, int result) {
    // Only the top page may end; a call from a page that is no longer on top does nothing.
    if (pages_.empty() || pages_.back() != page)
        return;
    pages_.pop_back();
    // Hidden first, so that its controls' exit checks see it gone; deleted once its own
    // button handler has returned.
    page->hide();
    page->deleteLater();
    if (pages_.empty()) {
        done(result);
        return;
    }
    TWizardPage* below = pages_.back();
    below->TakeOver(result);
    // Finish and cancel cascade: with three pages and the last finishing, each lower page takes
    // over 1 and ends in turn, until the stack is empty and done(1) closes the window; back (100)
    // stops here and shows the page below.
    if (result == PageFinish || result == PageCancel) {
        PageEnded(below, result);
        return;
    }
    below->show();
    below->FocusFirst();
}

void TWizardWindow::reject() {
    // With no page on top, the window closes as cancelled.
    if (TWizardPage* page = CurrentPage())
        page->EndWithItsResult();
    else
        done(PageCancel);
}

// ---- the pages ----

TWizardPage::TWizardPage(TWizardWindow* window, const Frame& frame)
    : QWidget(window), window_(window), data_(window->Data()), help_(window->Help()) {
    setFixedSize(frame.width, frame.height);
    charset_ = FontCharsetOfCodePage(WizText(247));
    if (frame.ownFont) {
        // The small dialog font; where it is not installed, the application's family at its size.
        QFont f = QApplication::font();
        f.setFamilies({QStringLiteral("MS Sans Serif"), QApplication::font().family()});
        // A pixel size rather than a point size keeps the text the same height whatever the
        // screen's DPI setting.
        f.setPixelSize(11);
        setFont(f);
    }

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("PanelHeader"));
    QPalette pal = header->palette();
    // Fills the header with the palette's Base colour instead of its Window colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    header->setPalette(pal);
    header->setAutoFillBackground(true);
    Place(header, 0, 0, frame.width, kHeaderHeight);

    labelDescr_ = new QLabel(FromCp1252(WizText(frame.descrText)), header);
    labelDescr_->setObjectName(QStringLiteral("LabelDescr"));
    labelDescr_->setTextFormat(Qt::PlainText);
    labelDescr_->setWordWrap(true);
    labelDescr_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(labelDescr_, 16, 8, frame.width - 32, kHeaderHeight - 16);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    Place(bevel, 0, kHeaderHeight, frame.width, 2);

    // Buttons from the right edge: Help, Cancel, then Next with Back right beside it. A button
    // is 75 pixels wide, wider only where its caption would not fit in the font at hand.
    const int y = frame.height - kButtonHeight - kMargin;
    int right = frame.width - kMargin;
    auto makeButton = [this, y, &right](const char* name, int textId, int gap) {
        auto* b = new QPushButton(FromCp1252(WizText(textId)), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);   // Enter in an edit does not press any button
        QString caption = b->text();
        caption.remove(QLatin1Char('&'));
        // The ampersands are stripped first, since accelerator marks take no width; a 70-pixel
        // caption gives 86 pixels, a 50-pixel one keeps 75.
        const int width = std::max(kButtonWidth, b->fontMetrics().horizontalAdvance(caption) + 16);
        Place(b, right - width, y, width, kButtonHeight);
        // Next and Back use gap 0, so they touch: on a 468-pixel page with 75-pixel buttons, Help
        // sits at 385, Cancel at 302, Next at 219 and Back at 144.
        right -= width + gap;
        return b;
    };
    btnHelp_ = makeButton("BtnHelp", 6, kMargin);
    btnCancel_ = makeButton("BtnCancel", 2, kMargin);
    btnNext_ = makeButton("BtnNext", frame.nextText, 0);
    if (frame.hasBack)
        btnBack_ = makeButton("BtnBack", 1, 0);
    // Back exists only on pages whose frame asks for it; otherwise the tab chain starts at Next.
    if (btnBack_)
        setTabOrder(btnBack_, btnNext_);
    setTabOrder(btnNext_, btnCancel_);
    setTabOrder(btnCancel_, btnHelp_);

    // Next takes the focus by default; pages with fields replace it through SetFirstFocus.
    firstFocus_ = btnNext_;

    connect(btnCancel_, &QPushButton::clicked, this, [this] { EndPage(PageCancel); });
    connect(btnHelp_, &QPushButton::clicked, this, [this] {
        const std::string path = TWizardNewProject::HelpFilePath();
        // Both the pointer and the function it points to may be empty; either case falls back to
        // DefaultHelp.
        if (help_ && *help_)
            (*help_)(path);
        else
            TWizardNewProject::DefaultHelp(path);
    });
}

void TWizardPage::EndPage(int result) {
    pageResult_ = result;
    window_->PageEnded(this, result);
}

void TWizardPage::FocusFirst() {
    if (firstFocus_)
        firstFocus_->setFocus(Qt::TabFocusReason);   // as when tabbing into the page: an edit selects its text
}

void TWizardPage::Place(QWidget* w, int x, int y, int width, int height) { w->setGeometry(x, y, width, height); }

} // namespace jorvel
