// The about boxes: the version cut to its parts, the labels from the program's version
// record or the record's texts, the Info button, the picture, and the DLL list they open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include "dialogs/DlgDllInfo.h"
#include "dialogs/DlgInfo.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"

using namespace belkor;

namespace {

// Each test first calls testsupport::QtApp, so the boxes can be built and shown modally.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override { testsupport::QtApp(); }
};

RecDlgInfoEx Record() {
    RecDlgInfoEx r;
    r.Caption = "Info";
    r.Name = "Anvira";
    r.VersionTitle = "Version";
    r.Version = "3.1.1.7";
    r.VersionSuffix = " (Beta)";
    r.CopyrightTitle = "Copyright";
    r.Copyright = "(C) 2026 Torvin";
    r.ExtensionText = "Erweiterung f\xFC" "r den Download";
    r.OkText = "&OK";
    r.InfoText = "&Info";
    r.ShowInfoButton = true;
    r.VersionParts = 2;
    r.DllCaption = "Bibliotheken";
    return r;
}

// A picture file that exists.
std::string Picture() {
    // The picture is 20 by 40 pixels, saved under a temporary path. Boxes given this path show
    // Image1.
    const std::string path = testsupport::TempPath("about.png");
    QImage image(20, 40, QImage::Format_RGB32);
    image.fill(qRgb(0x20, 0x60, 0xA0));
    image.save(QString::fromStdString(path));
    return path;
}

} // namespace

TEST(ShortenVersion, KeepsTheChosenNumberOfParts) {
    const struct {
        const char* version;
        int parts;
        const char* shown;
    } cases[] = {
        {"3.1.1.7", 1, "3"},     {"3.1.1.7", 2, "3.1"},       {"3.1.1.7", 3, "3.1.1"}, {"3.1.1.7", 4, "3.1.1.7"},
        {"3.1.1.7", 0, ""},      {"3.1.1.7", 5, ""},          {"1.2", 4, "1.2.0.0"},   {"", 2, ""},
        {"1, 0, 2, 1", 2, ""},   {"007.-2.3.4", 4, "7.-2.3.4"}, {" 5.6", 2, "5.6"},    {"v1.2", 1, ""},
        {"1.2.3.4.5", 4, "1.2.3.4"}, {"99999999999.1", 2, ""}, {"2147483647.1", 2, "2147483647.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortenVersion(c.version, c.parts), c.shown) << c.version << " " << c.parts;
}

TEST_F(AboutBox, ExtendedBoxTakesTheRecordsTexts) {
    TFDlgInfoEx dlg(nullptr, 238, Record());
    EXPECT_EQ(dlg.windowTitle(), "Info");
    EXPECT_EQ(dlg.LblName->text(), "Anvira");
    // The title and the shortened version are joined by a space, and the suffix follows directly.
    EXPECT_EQ(dlg.LblTitleVersion->text(), "Version 3.1 (Beta)");
    EXPECT_EQ(dlg.LblTitleCopyright->text(), "Copyright (C) 2026 Torvin");
    EXPECT_EQ(dlg.LblExtension->text(), QString::fromUtf8("Erweiterung für den Download"));
    EXPECT_EQ(dlg.BtnOk->text(), "&OK");
    EXPECT_EQ(dlg.BtnInfo->text(), "&Info");
    EXPECT_FALSE(dlg.BtnInfo->isHidden());
    // The record names no picture file, so Image1 is hidden.
    EXPECT_TRUE(dlg.Image1->isHidden());   // no picture file
    EXPECT_EQ(dlg.property("fontCharset").toInt(), 238);

    RecDlgInfoEx r = Record();
    r.VersionParts = 5;
    r.ShowInfoButton = false;
    // Five parts give an empty version. That leaves "Version", a space, nothing and then "
    // (Beta)", hence the two spaces.
    TFDlgInfoEx none(nullptr, 1, r);
    EXPECT_EQ(none.LblTitleVersion->text(), "Version  (Beta)");
    EXPECT_TRUE(none.BtnInfo->isHidden());
}

TEST_F(AboutBox, ExtendedBoxReadsNameVersionAndCopyrightFromTheProgram) {
    RecDlgInfoEx r = Record();
    r.NameFromFile = true;
    r.VersionFromFile = true;
    r.VersionParts = 3;
    TFDlgInfoEx dlg(nullptr, 1, r);
    EXPECT_EQ(dlg.LblName->text(), "Belkor-Tests");
    EXPECT_EQ(dlg.LblTitleVersion->text(), "Version 1.0.0 (Beta)");
    EXPECT_EQ(dlg.LblTitleCopyright->text(), "Copyright Copyright (C) 2026 Torvin");
}

TEST_F(AboutBox, PlainBoxShowsTheProgramsRecord) {
    // The plain box takes a caption, the two titles and a picture path. It shows the program's
    // version in full.
    TFDlgInfo dlg(nullptr, 1, {"\xDC" "ber", "Version:", "Copyright:", Picture()});
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Über"));
    EXPECT_EQ(dlg.LabelName->text(), "Belkor-Tests");
    EXPECT_EQ(dlg.LabelTitleVersion->text(), "Version:");
    EXPECT_EQ(dlg.LabelVersion->text(), "1.0.0.0");   // not shortened
    EXPECT_EQ(dlg.LabelTitleCopyright->text(), "Copyright:");
    EXPECT_EQ(dlg.LabelCopyright->text(), "Copyright (C) 2026 Torvin");
    EXPECT_FALSE(dlg.Image1->isHidden());
    // A picture path that does not exist hides Image1.
    TFDlgInfo missing(nullptr, 1, {"x", "", "", "/nonexistent/picture.png"});
    EXPECT_TRUE(missing.Image1->isHidden());
}

// The Info button is hidden, but BtnInfoClick still opens the list. The queued lambda checks that
// the list is a child of this box and carries its charset 204 and DllCaption. done(1) closes the
// list, so each way returns.
TEST_F(AboutBox, InfoButtonAndDoubleClickOpenTheDllList) {
    RecDlgInfoEx r = Record();
    r.ShowInfoButton = false;
    r.PictureFile = Picture();
    TFDlgInfoEx dlg(nullptr, 204, r);
    for (int way = 0; way < 2; ++way) {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* list = qobject_cast<TFDlgDllInfo*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            opened = true;
            EXPECT_EQ(list->parent(), &dlg);
            EXPECT_EQ(list->windowTitle(), "Bibliotheken");
            EXPECT_EQ(list->property("fontCharset").toInt(), 204);
            list->done(1);
        });
        if (way == 0) dlg.BtnInfoClick();
        else emit dlg.Image1->doubleClicked();
        EXPECT_TRUE(opened) << way;
    }
}

// The plain box's OK button is named BitBtn1 and the extended box's is BtnOk. reject, the same
// path as the close box, makes each Start function return false.
TEST_F(AboutBox, ExportsReturnTrueOnlyForOk) {
    for (bool ok : {true, false}) {
        QTimer::singleShot(0, [ok] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (ok) box->findChild<QPushButton*>("BitBtn1")->click();
            else box->reject();
        });
        EXPECT_EQ(StartDlgInfo({"Info", "", "", ""}, 1), ok);
        QTimer::singleShot(0, [ok] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (ok) box->findChild<QPushButton*>("BtnOk")->click();
            else box->reject();
        });
        EXPECT_EQ(StartDlgInfoEx(nullptr, Record(), 1), ok);
    }
}

// Compares the plain box with the stored picture "info_dialog".
TEST_F(AboutBox, PlainBoxLooksLikeItsReference) {
    TFDlgInfo dlg(nullptr, 1, {"Info", "Version:", "Copyright:", Picture()});
    testsupport::ExpectLooksLike(&dlg, "info_dialog", testsupport::SourceFolder() + "/golden");
}

TEST_F(AboutBox, ExtendedBoxLooksLikeItsReference) {
    RecDlgInfoEx r = Record();
    r.PictureFile = Picture();
    TFDlgInfoEx dlg(nullptr, 1, r);
    // Compares the extended box, picture included, with "info_dialog_ex".
    testsupport::ExpectLooksLike(&dlg, "info_dialog_ex", testsupport::SourceFolder() + "/golden");
}
