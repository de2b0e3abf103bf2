#pragma once
// Fixture of the dialog tests: a sandbox for every settings file, a recording message box, a
// fresh project, and helpers to type into edits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "app/project/ProjectData.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "platform/MessageBox.h"
#include "platform/qt/IpMaskEdit.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

namespace dialog_testing {

class DialogTest : public testsupport::Sandbox {
protected:
    void SetUp() override {
        testsupport::QtApp();
        Sandbox::SetUp();
    }
    // Compares the widget with its reference picture in the test folder's golden/.
    static void ExpectLooksLike(QWidget* widget, const std::string& name) {
        testsupport::ExpectLooksLike(widget, name, testsupport::SourceFolder() + "/golden");
    }
    // Replaces the edit's text as a user would: select all, type.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        for (QChar ch : text) {
            if (ch.unicode() < 128) QTest::keyClick(edit, static_cast<char>(ch.unicode()));
            else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);   // no key code: text only
        }
    }
    static std::string Text(int id) { return anvira::TextTable::Text(id); }
    static QString QText(int id) { return anvira::dialogs::T(id); }

    platform::RecordingMessageBox boxes;
    anvira::TProjectData project;
};

} // namespace dialog_testing
