#pragma once
// The DLL-list dialog: every shared object of the deliverables (file extension ".so", compared
// with case) in the program's folder and the folders below it, with name, version, size, date
// and time; the columns sort on a click, and the list can be saved as an aligned text file.
// The walk does not follow symbolic links into folders and goes at most kMaxDepth folders
// deep. Texts are Windows-1252, file names paths. GUI thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "dialogs/DlgInfo.h"

class QTreeWidget;
class QPushButton;

namespace belkor {

// How many folder levels below the start folder the walk descends.
inline constexpr int kMaxDllListDepth = 8;

struct RFileInfo {
    std::string FileName;   // full path
    std::string Version;    // FileVersion, "" without a (well-formed) version record
    double SizeKB = 0;
    std::string Date;       // dd.mm.yyyy
    std::string Time;       // hh:mm:ss
};

// The listed libraries below folder, depth first, in the order the file system gives them.
std::vector<std::unique_ptr<RFileInfo>> ListLibraries(const std::string& folder, int maxDepth = kMaxDllListDepth);

// The FileVersion of a library file: its loaded module's record, else the record in the file.
std::string LibraryVersion(const std::string& path);

// The file name the save makes of a chosen one: ".txt" is appended unless the name already
// ends in it (compared without case), and the extension is then written in lower case.
std::string ReportFileName(const std::string& chosen);

// The saved list's text: one aligned line per entry, in the given order, lines ending CR LF.
std::string DllListText(const std::vector<const RFileInfo*>& rows);

class TFDlgDllInfo : public QDialog {
    Q_OBJECT
public:
    TFDlgDllInfo(QWidget* owner, int charset, const RecDlgInfoEx& rec);

    // Rebuilds the list from the program's folder (or the given one).
    void BuildList(const std::string& folder);
    void lvDllInfoColumnClick(int column);
    // Compares the entries of two rows by the sort column, negated when descending.
    int lvDllInfoCompare(const RFileInfo* a, const RFileInfo* b) const;
    void BtnSaveAsClick();
    // Writes the list in display order to the file; false (with a message box) when it fails.
    bool SaveList(const std::string& chosen);

    // The entries in display order.
    std::vector<const RFileInfo*> Rows() const { return order_; }
    int SortColumn() const { return sortColumn_; }
    bool Ascending() const { return ascending_; }

    using TChooser = std::function<std::string(const std::string& folder, const std::string& name)>;
    void SetFileChooser(TChooser chooser) { chooser_ = std::move(chooser); }

    QTreeWidget* lvDllInfo;
    QPushButton* BtnSaveAs;
    QPushButton* BtnOk;

private:
    void ShowRows();
    void SetColumnTitles();
    RecDlgInfoEx rec_;
    std::vector<std::unique_ptr<RFileInfo>> entries_;
    std::vector<const RFileInfo*> order_;
    bool ascending_ = true;
    int sortColumn_ = 0;
    TChooser chooser_;
};

} // namespace belkor
