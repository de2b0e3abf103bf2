#pragma once
// Fixture of the dialog tests: a sandbox for every settings file, a recording message box, a
// fresh project, and helpers to type into edits.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/project/ProjectData.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "dialogs/tests/QtTestApp.h"
#include "platform/MessageBox.h"
#include "platform/profile/tests/ProfileSandbox.h"

namespace dialog_testing {

class DialogTest : public profile_testing::Sandbox {
protected:
    // Replaces the edit's text as a user would: select all, type.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        else QTest::keyClicks(edit, text);
    }
    static std::string Text(int id) { return TextTable::Text(id); }
    static QString QText(int id) { return anvira::dialogs::T(id); }

    platform::RecordingMessageBox boxes;
    anvira::TProjectData project;
};

} // namespace dialog_testing
