#pragma once
// Dorvel: the detail error box of the engineering-tool side and its exception.
//
// ShowDetailMessageBox shows an error in a modal box: an icon, the message, and a collapsible
// detail pane with the details, the source file, the line and the function where the error
// was raised; a button in the pane saves the whole report as a text file (Windows-1252, lines
// ending CR LF). The callers throw E_DetailMsgBox right after the box is closed. Every text is
// Windows-1252; the file name the user chooses is a path (file-system bytes). GUI thread only.
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/Exception.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace dorvel {

// Ids of the library's language texts.
enum : int {
    TextOk = 1,            // "&Ok"
    TextDetailsOpen = 2,   // "&Details >>"  (pane closed)
    TextDetailsClose = 3,  // "<< &Details"  (pane open)
    TextSaveAs = 4,        // "Speichern &unter ..."
    TextFile = 5,          // "Dateiname"
    TextLine = 6,          // "Zeile"
    TextFunction = 7,      // "Funktion"
    TextDateTime = 8,      // "Datum/Uhrzeit"
    TextCaption = 9,       // "Überschrift"
    TextMessage = 10,      // "Fehlermeldung"
    TextDetails = 11,      // "Fehler Details"
    TextFilter = 12,       // "Textdatei (*.txt)"
    TextSaveFailed = 13,   // notice in the box when the report could not be saved
};

// The language text of an id (1..13); "" for any other id.
const std::string& DetailText(int id);
// Replaces the texts by those of a language table; ids it lacks become empty.
void LoadDetailTexts(const std::map<int, std::string>& table);
// Restores the built-in German texts.
void LoadBaseDetailTexts();

// Thrown by the callers right after the box; its message is the text it was given.
class E_DetailMsgBox : public platform::Exception {
public:
    explicit E_DetailMsgBox(std::string message) : platform::Exception(std::move(message)) {}
    // Defined in the library, so that its type information is the library's one.
    ~E_DetailMsgBox() override;
};

// The time stamp of the report's date line: "dd.mm.yy / hh:nn:ss " (24-hour clock, trailing blank).
std::string FormatReportTime(const std::tm& local);

// Splits a labelled text into report lines: CRs are dropped, the text is cut at each LF and
// empty pieces are dropped; an empty text gives no line.
void AddSplitLines(std::vector<std::string>& lines, const std::string& text);

class TMessageBoxDetail : public QDialog {
    Q_OBJECT
public:
    TMessageBoxDetail(QWidget* owner, const std::string& message, const std::string& caption,
                      const std::string& details, const std::string& file, const std::string& line,
                      const std::string& function, int icon);

    // Image-list index of an icon value: 16 -> 4, 32 -> 3, 48 -> 1, 64 -> 2, else 0 (none).
    static int IconIndexOf(int icon);

    // Texts, layout and the collapsed height; run when the box is shown.
    void FormShow();
    // Opens or closes the detail pane.
    void btnDetailClick();
    // Asks for a file and saves the report; a failure is shown in the box.
    void btnSaveToFileClick();

    // The report's lines (without line ends).
    std::vector<std::string> ReportLines() const;
    // Writes the report to path (temporary name, then renamed); on failure the box shows the
    // notice and false is returned; an existing file then stays as it was.
    bool SaveReport(const std::string& path);

    // The file chooser of btnSaveToFileClick: suggested name in, chosen path out ("" cancels).
    using TChooser = std::function<std::string(const std::string& suggested)>;
    void SetFileChooser(TChooser chooser) { chooser_ = std::move(chooser); }

    bool DetailOpen() const { return detailOpen_; }
    int CollapsedHeight() const { return collapsedHeight_; }
    int IconIndex() const { return iconIndex_; }
    const std::string& DateEntry() const { return dateEntry_; }

    QPushButton* btnDetail;
    QPushButton* btnOk;
    QPlainTextEdit* reDetails;
    QLabel* lText;
    QLabel* Image;
    QPushButton* btnSaveToFile;
    QLabel* lSaveResult;   // the notice of a failed save, beside the save button

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool detailOpen_ = false;
    int collapsedHeight_ = 0;
    bool shownOnce_ = false;
    std::string caption_, message_, details_;
    std::string fileEntry_, lineEntry_, functionEntry_, dateEntry_;
    int iconIndex_ = 0;
    TChooser chooser_;
};

// Shows the box modally without owner and returns true however it was closed.
bool ShowDetailMessageBox(std::string message, std::string caption, std::string details, std::string file,
                          std::string line, std::string function, int icon);

} // namespace dorvel
