#pragma once
// The wizard window and the common frame of its pages.
//
// The wizard is one modal window; its pages change inside it. A page is created when it is
// opened and destroyed when it ends; the page it came from stays, hidden, below it. A page
// ends with its page result (1 finish, 2 cancel, 100 back): the page below takes the result
// over and ends as well on finish or cancel, or shows again on back. The window's close box
// and Escape end the page on top with the result it holds at that moment; the window closes
// when its first page has ended, with that page's result.
//
// Every page has a fixed size, a header band in the window colour with the page's
// description, a bevel under it and the button row Back, Next (or Finish), Cancel, Help at
// the bottom.
#include <QDialog>
#include <QWidget>
#include <string>
#include <vector>

#include "app/project/ProjectData.h"
#include "wizard/WizardNewProject.h"

class QLabel;
class QPushButton;

namespace jorvel {

enum : int { PageFinish = 1, PageCancel = 2, PageBack = 100 };

class TWizardPage;

class TWizardWindow : public QDialog {
public:
    TWizardWindow(QWidget* owner, anvira::TProjectData* data, const THelpHandler* help);

    // Shows a new page on top of the current one (the window takes it over).
    void Open(TWizardPage* page);
    // A page ended with its result; see the header comment.
    void PageEnded(TWizardPage* page, int result);

    TWizardPage* CurrentPage() const { return pages_.empty() ? nullptr : pages_.back(); }
    anvira::TProjectData* Data() const { return data_; }
    const THelpHandler* Help() const { return help_; }

    // The close box and Escape end the page on top with the result it holds.
    void reject() override;

private:
    anvira::TProjectData* data_;
    const THelpHandler* help_;
    std::vector<TWizardPage*> pages_;   // bottom to top; owned as children of the window
};

class TWizardPage : public QWidget {
public:
    struct Frame {
        int width;
        int height;
        bool ownFont;      // the page's own small dialog font instead of the application's
        int descrText;     // text id of the header label
        bool hasBack;
        int nextText;      // text id of the Next (or Finish) button
    };

    TWizardPage(TWizardWindow* window, const Frame& frame);

    // The font character set chosen from the code page of the UI language.
    int FontCharset() const { return charset_; }

    // The page below took over the result of the page above it.
    void TakeOver(int result) { pageResult_ = result; }
    // Ends the page with the result it holds.
    void EndWithItsResult() { EndPage(pageResult_); }
    // Gives the focus to the control that has it when the page is (again) on top.
    void FocusFirst();

protected:
    // Opens the following page on top of this one.
    template <class Page>
    void OpenNext() {
        window_->Open(new Page(window_));
    }
    void EndPage(int result);
    void SetFirstFocus(QWidget* w) { firstFocus_ = w; }

    // Places a child at a fixed position, as the form designer would.
    static void Place(QWidget* w, int x, int y, int width, int height);

    TWizardWindow* window_;
    anvira::TProjectData* data_;
    const THelpHandler* help_;
    int pageResult_ = PageCancel;
    QLabel* labelDescr_ = nullptr;
    QPushButton* btnBack_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnHelp_ = nullptr;

private:
    int charset_ = 1;
    QWidget* firstFocus_ = nullptr;
};

} // namespace jorvel
