#pragma once
// Drives the modal wizard window from the event loop. Steps run one after another inside the
// window's modal loop; each acts on the page that is on top at that moment.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>

#include "platform/qt/QtSupport.h"
#include "testing/support/QtTestApp.h"
#include "wizard/WizardNewProject.h"

namespace wiztest {

inline std::string Cp(const QString& s) { return platform::qt::ToCp1252(s); }

// The wizard window, made the active window so that focus moves as with a user.
inline QDialog* Window() {
    auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (window && QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    return window;
}

// The page on top: the one visible page of the window.
inline QWidget* Page() {
    QDialog* window = Window();
    if (!window)
        return nullptr;
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName().startsWith(QStringLiteral("FDlgWizNeu")) && w->isVisible())
            return w;
    return nullptr;
}

inline std::string PageName() {
    QWidget* p = Page();
    return p ? p->objectName().toStdString() : std::string("<none>");
}

template <class W = QWidget>
W* Child(const char* name) {
    QWidget* p = Page();
    W* w = p ? p->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(w, nullptr) << name << " on " << PageName();
    return w;
}

inline QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }

// A mouse click on a button (the focus moves to it first, as with the mouse).
inline void Click(const char* name) {
    if (auto* b = Child<QPushButton>(name))
        QTest::mouseClick(b, Qt::LeftButton);
}

// Replaces an edit's text by typing, after a click into it.
inline void Type(const char* name, const std::string& utf8) {
    QLineEdit* e = Edit(name);
    if (!e)
        return;
    QTest::mouseClick(e, Qt::LeftButton);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (QChar ch : QString::fromStdString(utf8)) {
        if (ch.unicode() < 128)
            QTest::keyClick(e, static_cast<char>(ch.unicode()));
        else   // keys without a key code arrive as text
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Tab to the next control.
inline void Tab() {
    if (QWidget* f = QApplication::focusWidget())
        QTest::keyClick(f, Qt::Key_Tab);
}

// Every wizard test runs in the test application with the reference look.
class WizardTest : public ::testing::Test {
protected:
    WizardTest() { testsupport::QtApp(); }
};

class Script {
public:
    Script& operator<<(std::function<void()> step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    // Runs the wizard with the steps; pages left open at the end fail the test and are closed.
    int Run(jorvel::TWizardNewProject& wizard) {
        Schedule();
        const int result = wizard.Start();
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps did not run";
        steps_.clear();
        return result;
    }

private:
    void Schedule() {
        if (!timer_) {
            timer_ = std::make_unique<QTimer>();
            timer_->setSingleShot(true);
            QObject::connect(timer_.get(), &QTimer::timeout, [this] { Next(); });
        }
        timer_->start(0);
    }
    void Next() {
        if (steps_.empty()) {
            if (QDialog* open = Window()) {
                ADD_FAILURE() << "page " << PageName() << " left open";
                open->done(2);
                Schedule();
            }
            return;
        }
        auto step = std::move(steps_.front());
        steps_.pop_front();
        Schedule();
        step();
    }

    std::deque<std::function<void()>> steps_;
    std::unique_ptr<QTimer> timer_;   // stops with the script, so nothing fires after it
};

} // namespace wiztest
