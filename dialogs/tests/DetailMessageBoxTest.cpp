// The detail error box: icon choice, the detail pane's text and folding, the layout rules,
// the saved report's bytes, a failed save, the exported function and the exception.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "dialogs/DetailMessageBox.h"
#include "dialogs/LanguageMessageBox.h"
#include "platform/qt/QtSupport.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

using dorvel::TMessageBoxDetail;
using platform::qt::ToCp1252;

namespace {

// Builds on testsupport::Sandbox, whose root folder the saving tests write into; TearDown reloads
// the base detail texts so a test that replaced them leaves the defaults for the next.
class DetailBox : public testsupport::Sandbox {
protected:
    void SetUp() override {
        testsupport::QtApp();
        Sandbox::SetUp();
    }
    void TearDown() override {
        dorvel::LoadBaseDetailTexts();
        Sandbox::TearDown();
    }
};

// A box as Istren shows one, laid out as when it is shown.
struct ShownBox {
    // Only details, icon and message vary; caption, source file, line and function stay fixed, and
    // FormShow runs so the geometry is that of a shown box.
    explicit ShownBox(const std::string& details = "wRepeat >= wMaxRepeat", int icon = 16,
                      const std::string& message = "USB Protokoll-Fehler")
        : box(nullptr, message, "Dyra Download-Fehler", details, "ProtokollRS232.cpp", "412",
              "TDyraProtokollRS232::SystemAbfrage()", icon) {
        box.FormShow();
    }
    std::string Pane() const { return ToCp1252(box.reDetails->toPlainText()); }
    TMessageBoxDetail box;
};

} // namespace

// Icon values 16, 32, 48 and 64 pick pictures 4, 3, 1 and 2; any other value, including 17, 0x31
// and -16, gives index 0, no pixmap and the message label at x 8 instead of 64.
TEST_F(DetailBox, IconValueChoosesThePictureAndNoneMovesTheMessageLeft) {
    const struct {
        int icon, index;
    } cases[] = {{16, 4}, {32, 3}, {48, 1}, {64, 2}, {0, 0}, {17, 0}, {0x30 | 1, 0}, {-16, 0}};
    for (const auto& c : cases) {
        ShownBox b("", c.icon);
        EXPECT_EQ(b.box.IconIndex(), c.index) << c.icon;
        EXPECT_EQ(b.box.Image->pixmap().isNull(), c.index == 0) << c.icon;
        EXPECT_EQ(b.box.lText->x(), c.index == 0 ? 8 : 64) << c.icon;
    }
}

// The pane holds the details, an empty line, then file name, line and function; with empty details
// the empty line goes too.
TEST_F(DetailBox, PaneNamesSourceLineAndFunctionAfterTheDetails) {
    ShownBox with("wRepeat >= wMaxRepeat");
    EXPECT_EQ(with.Pane(), "wRepeat >= wMaxRepeat\n\nDateiname: ProtokollRS232.cpp\nZeile: 412\n"
                           "Funktion: TDyraProtokollRS232::SystemAbfrage()");
    ShownBox without("");
    EXPECT_EQ(without.Pane(), "Dateiname: ProtokollRS232.cpp\nZeile: 412\nFunktion: TDyraProtokollRS232::SystemAbfrage()");
    EXPECT_EQ(with.box.windowTitle(), "Dyra Download-Fehler");
    EXPECT_EQ(with.box.lText->text(), "USB Protokoll-Fehler");
    EXPECT_EQ(with.box.btnOk->text(), "&Ok");
    EXPECT_EQ(with.box.btnDetail->text(), "&Details >>");
    EXPECT_EQ(with.box.btnSaveToFile->text(), "Speichern &unter ...");
    EXPECT_TRUE(with.box.reDetails->isReadOnly());
}

TEST_F(DetailBox, PaneHeightIsBoundedAndMessageGrowthPushesTheButtonsDown) {
    // Three lines stay at the lower bound of 50, many lines stop at 100.
    EXPECT_EQ(ShownBox("").box.reDetails->height(), 50);
    // Details a and b, the empty line and three source lines make six lines; at 16 each that is
    // 96, inside the bounds, while three lines would give 48, raised to 50.
    EXPECT_EQ(ShownBox("a\r\nb").box.reDetails->height(), 6 * 16);
    // A 200-character first line and six more lines go past the upper bound and are held at 100.
    EXPECT_EQ(ShownBox(std::string(200, 'x') + "\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6").box.reDetails->height(), 100);

    ShownBox small;
    const int labelBottom = small.box.lText->y() + small.box.lText->height();
    EXPECT_EQ(small.box.lText->height(), 40);   // at least 40 high
    // Collapsed, the box ends 50 below the message label, the buttons start 15 below it, and the
    // pane starts right where the collapsed box ends.
    EXPECT_EQ(small.box.CollapsedHeight(), labelBottom + 25 + 25);
    EXPECT_EQ(small.box.height(), small.box.CollapsedHeight());
    EXPECT_EQ(small.box.btnOk->y(), labelBottom + 15);
    EXPECT_EQ(small.box.btnDetail->y(), labelBottom + 15);
    // The buttons flank the middle of the 342-wide box: with 171 as the middle, OK starts at 81
    // and Details at 176.
    EXPECT_EQ(small.box.btnOk->x(), 342 / 2 - 85 - 5);
    EXPECT_EQ(small.box.btnDetail->x(), 342 / 2 + 5);
    EXPECT_EQ(small.box.reDetails->y(), small.box.CollapsedHeight());

    std::string longMessage;
    for (int i = 0; i < 12; ++i) longMessage += "Eine lange Fehlermeldung ";
    ShownBox tall("", 16, longMessage);
    EXPECT_GT(tall.box.lText->height(), 40);
    // Every pixel the label grows past 40 moves the collapsed height and the buttons down by the
    // same amount.
    EXPECT_EQ(tall.box.CollapsedHeight() - small.box.CollapsedHeight(), tall.box.lText->height() - 40);
    EXPECT_EQ(tall.box.btnOk->y() - small.box.btnOk->y(), tall.box.lText->height() - 40);
}

TEST_F(DetailBox, DetailsButtonOpensAndClosesThePane) {
    ShownBox b;
    const int collapsed = b.box.CollapsedHeight();
    EXPECT_FALSE(b.box.DetailOpen());
    b.box.btnDetail->click();
    EXPECT_TRUE(b.box.DetailOpen());
    // Opening grows the box by the pane's height plus 35, room for the Save button placed 5 below
    // the pane.
    EXPECT_EQ(b.box.height(), b.box.reDetails->height() + collapsed + 25 + 10);
    EXPECT_EQ(b.box.btnDetail->text(), "<< &Details");
    EXPECT_FALSE(b.box.btnSaveToFile->isHidden());
    EXPECT_EQ(b.box.btnSaveToFile->y(), b.box.reDetails->height() + collapsed + 5);
    b.box.btnDetail->click();
    EXPECT_FALSE(b.box.DetailOpen());
    EXPECT_EQ(b.box.height(), collapsed);
    EXPECT_EQ(b.box.btnDetail->text(), "&Details >>");
    EXPECT_TRUE(b.box.btnSaveToFile->isHidden());
}

// tm_mon counts from 0 and tm_year from 1900, shown by its last two digits: month 2 is written 03,
// year 126 as 26, year 99 as 99, and the stamp ends in a blank.
TEST(DetailReport, TimeStampAndSplittingRule) {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 126;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(dorvel::FormatReportTime(t), "05.03.26 / 07:08:09 ");
    t.tm_year = 99;
    t.tm_hour = 23;
    EXPECT_EQ(dorvel::FormatReportTime(t), "05.03.99 / 23:08:09 ");

    // AddSplitLines drops empty lines and a lone CR: in the last case the CR between x and y
    // vanishes and they join as xy.
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n\r\nc\r\n", {"a", "b", "c"}},
        {"\n\nx\ry\n", {"xy"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        dorvel::AddSplitLines(lines, c.text);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

// Every line ends in CRLF; the caller's line breaks split message and details into lines of their
// own, empty detail lines are dropped, and bytes above 127 are written as given.
TEST_F(DetailBox, SavedReportIsWindows1252WithCrLfAndOneLinePerPiece) {
    TMessageBoxDetail box(nullptr, "Gr\xF6\xDF" "e falsch\r\nzweite Zeile", "\xDC" "berlauf",
                          "Zeile eins\r\nZeile zwei\r\n\r\nZeile drei", "Datei.cpp", "7", "TKlasse::Tu()", 48);
    const std::string path = root + "/bericht.txt";
    ASSERT_TRUE(box.SaveReport(path));
    const std::string expected = "Dateiname: Datei.cpp\r\n"
                                 "Zeile: 7\r\n"
                                 "Funktion: TKlasse::Tu()\r\n" +
                                 box.DateEntry() + "\r\n"
                                 "\r\n"
                                 "\xDC" "berschrift: \xDC" "berlauf\r\n"
                                 "Fehlermeldung: Gr\xF6\xDF" "e falsch\r\n"
                                 "zweite Zeile\r\n"
                                 "Fehler Details: Zeile eins\r\n"
                                 "Zeile zwei\r\n"
                                 "Zeile drei\r\n";
    EXPECT_EQ(ReadFile(path), expected);
    // DateEntry is its 15-byte label followed by the 20-byte stamp of FormatReportTime, which ends
    // in a blank.
    EXPECT_EQ(box.DateEntry().substr(0, 15), "Datum/Uhrzeit: ");
    EXPECT_EQ(box.DateEntry().size(), 15u + 20u);
    EXPECT_EQ(box.DateEntry().back(), ' ');
    // No temporary file stays behind.
    std::vector<std::string> files;
    // Only regular files are listed, so this checks that the save left no second file in root.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"bericht.txt"});
}

// With empty details the label Fehler Details: still ends the report, followed by nothing, and the
// empty fifth line stays.
TEST_F(DetailBox, EmptyDetailsAddNoDetailLineButTheFifthLineStaysEmpty) {
    TMessageBoxDetail box(nullptr, "M", "C", "", "F", "L", "X", 16);
    const std::string path = root + "/r.txt";
    ASSERT_TRUE(box.SaveReport(path));
    EXPECT_EQ(ReadFile(path), "Dateiname: F\r\nZeile: L\r\nFunktion: X\r\n" + box.DateEntry() +
                                  "\r\n\r\n\xDC" "berschrift: C\r\nFehlermeldung: M\r\nFehler Details: \r\n");
}

TEST_F(DetailBox, FailedSaveIsReportedInTheBoxAndKeepsTheOldFile) {
    ShownBox b;
    b.box.btnDetail->click();
    // A folder that does not exist.
    EXPECT_FALSE(b.box.SaveReport(root + "/fehlt/bericht.txt"));
    EXPECT_FALSE(b.box.lSaveResult->isHidden());
    EXPECT_TRUE(ToCp1252(b.box.lSaveResult->text()).starts_with("Der Bericht konnte nicht gespeichert werden: "))
        << ToCp1252(b.box.lSaveResult->text());
    // A read-only report of an earlier run stays as it was.
    const std::string old = root + "/alt.txt";
    WriteFile(old, "alter Bericht");
    ::chmod(old.c_str(), 0444);
    EXPECT_FALSE(b.box.SaveReport(old));
    EXPECT_EQ(ReadFile(old), "alter Bericht");
    // A later save that works clears the notice.
    EXPECT_TRUE(b.box.SaveReport(root + "/neu.txt"));
    EXPECT_TRUE(b.box.lSaveResult->isHidden());
}

TEST_F(DetailBox, SaveButtonWritesToTheChosenFile) {
    ShownBox b;
    b.box.btnDetail->click();
    std::string suggested;
    const std::string path = root + "/gew\xC3\xA4hlt.txt";   // a UTF-8 path stays as it is
    // The chooser replaces the file dialog: it is given the suggested name and returns the chosen
    // path, empty meaning cancelled.
    b.box.SetFileChooser([&](const std::string& s) {
        suggested = s;
        return path;
    });
    b.box.btnSaveToFile->click();
    EXPECT_EQ(suggested, "ErrorLog.txt");
    EXPECT_TRUE(ReadFile(path).starts_with("Dateiname: ProtokollRS232.cpp\r\n"));
    b.box.SetFileChooser([](const std::string&) { return std::string(); });   // cancelled: nothing
    b.box.btnSaveToFile->click();
    EXPECT_TRUE(b.box.lSaveResult->isHidden());
}

// Both the OK button and the close box must make ShowDetailMessageBox return true; the single shot
// acts inside its modal loop.
TEST_F(DetailBox, ExportReturnsTrueForOkAndForTheCloseBox) {
    for (bool viaOk : {true, false}) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TMessageBoxDetail*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = true;
            EXPECT_EQ(box->windowTitle(), "Titel");
            if (viaOk) box->btnOk->click();
            else box->close();
        });
        EXPECT_TRUE(dorvel::ShowDetailMessageBox("Meldung", "Titel", "Bedingung", "f.cpp", "1", "f()", 16));
        EXPECT_TRUE(shown);
    }
}

TEST_F(DetailBox, LanguageTextsReplaceTheLabels) {
    // LoadDetailTexts replaces the whole table: ids it lacks, such as the line label and
    // TextDetails, become empty, hence ": 412" with no label.
    dorvel::LoadDetailTexts({{dorvel::TextFile, "File"}, {dorvel::TextOk, "OK"}});
    ShownBox b;
    EXPECT_TRUE(b.Pane().starts_with("wRepeat >= wMaxRepeat\n\nFile: ProtokollRS232.cpp\n: 412\n"));
    EXPECT_EQ(b.box.btnOk->text(), "OK");
    EXPECT_EQ(dorvel::DetailText(dorvel::TextDetails), "");
    // The base texts bring the German labels back, and an id outside the table such as 99 gives an
    // empty text.
    dorvel::LoadBaseDetailTexts();
    EXPECT_EQ(dorvel::DetailText(dorvel::TextDetails), "Fehler Details");
    EXPECT_EQ(dorvel::DetailText(99), "");
}

TEST(DetailException, CarriesItsMessageAndIsCaughtAsTheBaseException) {
    try {
        // E_DetailMsgBox derives from platform::Exception: Message() and what() give the same
        // text, and the caught reference keeps its dynamic type.
        throw dorvel::E_DetailMsgBox("USB Protokoll-Fehler");
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "USB Protokoll-Fehler");
        EXPECT_STREQ(e.what(), "USB Protokoll-Fehler");
        EXPECT_NE(dynamic_cast<const dorvel::E_DetailMsgBox*>(&e), nullptr);
    }
}

TEST_F(DetailBox, LooksLikeItsReference) {
    ShownBox b;
    b.box.btnDetail->click();
    testsupport::ExpectLooksLike(&b.box, "detail_message_box", testsupport::SourceFolder() + "/golden");
}

// Dorvel's module is of the language whose code page Belkor's language texts give (3005):
// its texts and the caller's are decoded by it.
TEST_F(DetailBox, TextsAreDecodedByTheLanguagesCodePage) {
    // Only text 3005 is given; Belkor's other texts stay empty until the base texts are reloaded
    // below.
    belkor::LoadLanguageTexts({{belkor::TextCodePage, "1253"}});
    dorvel::LoadDetailTexts({{dorvel::TextOk, "\xCF\xEA"}, {dorvel::TextDetailsOpen, "\xCB\xE5\xF0\xF4\xEF"}});
    {
        // Built in its own scope so the box is gone before the base texts come back.
        TMessageBoxDetail box(nullptr, "\xCC\xE5\xED\xFE", "\xCC\xE5\xED\xFE", "", "f.cpp", "1", "f()", 16);
        box.FormShow();
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8("Μενώ"));
        EXPECT_EQ(box.lText->text(), QString::fromUtf8("Μενώ"));
        EXPECT_EQ(box.btnOk->text(), QString::fromUtf8("Οκ"));
        EXPECT_EQ(box.btnDetail->text(), QString::fromUtf8("Λεπτο"));
    }
    // Restores Belkor's texts; Dorvel's are restored by the fixture's TearDown.
    belkor::LoadBaseLanguageTexts();
}
