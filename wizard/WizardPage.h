#pragma once
// The common frame of the wizard pages: fixed client size, a header band in the window colour
// with the page's description, a bevel under it and the button row Back, Next (or Finish),
// Cancel, Help at the bottom. A page ends with its page result (1 finish, 2 cancel, 100 back);
// the window close box and Escape end it with the result it holds at that moment.
#include <QDialog>
#include <string>

#include "app/project/ProjectData.h"
#include "wizard/WizardNewProject.h"

class QLabel;
class QPushButton;

namespace jorvel {

enum : int { PageFinish = 1, PageCancel = 2, PageBack = 100 };

class TWizardPage : public QDialog {
public:
    struct Frame {
        int width;
        int height;
        bool ownFont;      // the page's own small dialog font instead of the application's
        int descrText;     // text id of the header label
        bool hasBack;
        int nextText;      // text id of the Next (or Finish) button
    };

    TWizardPage(QWidget* owner, anvira::TProjectData* data, const THelpHandler* help, const Frame& frame);

    int PageResult() const { return pageResult_; }
    // The font character set chosen from the code page of the UI language.
    int FontCharset() const { return charset_; }

    void reject() override;

protected:
    // Shows a following page modally, takes over its result and closes this page on finish
    // or cancel; on back this page stays open.
    template <class Page>
    void OpenNext() {
        int result;
        {
            Page page(this, data_, help_);
            page.exec();
            result = page.PageResult();
        }
        pageResult_ = result;
        if (result == PageFinish || result == PageCancel)
            done(result);
    }
    void EndPage(int result);

    // Places a child at a fixed position, as the form designer would.
    static void Place(QWidget* w, int x, int y, int width, int height);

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
};

} // namespace jorvel
