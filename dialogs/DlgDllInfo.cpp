// The DLL-list dialog.
#include "dialogs/DlgDllInfo.h"

#include <sys/stat.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "dialogs/DialogText.h"
#include "dialogs/FileInfo.h"
#include "dialogs/VersionRecord.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/profile/ShellFolders.h"
#include "platform/qt/QtSupport.h"

namespace belkor {
namespace {

namespace fs = std::filesystem;
using platform::qt::FromCp1252;
using platform::qt::FromPath;

// Compares byte by byte with tolower, so "LIB" and "lib" are equal. When one text is a prefix of
// the other, the shorter one comes first, as with "lib" before "libA". The result is only -1, 0 or
// 1.
int CompareText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string SizeText(double kb) {
    char buf[64];
    // Always two decimals: 1536 bytes give 1.5 KB, shown as "1.50".
    std::snprintf(buf, sizeof buf, "%.2f", kb);
    return buf;
}

std::unique_ptr<RFileInfo> EntryOf(const fs::path& path) {
    auto e = std::make_unique<RFileInfo>();
    e->FileName = path.string();
    struct stat st {};
    // stat follows symbolic links, so a listed link shows the size and time of the file it points
    // to.
    if (::stat(e->FileName.c_str(), &st) == 0) {
        // The version is read only when the file could be examined. Otherwise it stays empty and
        // the size stays 0.
        e->Version = LibraryVersion(e->FileName);
        e->SizeKB = static_cast<double>(st.st_size) / 1024.0;
        std::tm t{};
        localtime_r(&st.st_mtime, &t);
        char date[32], time[32];
        // The time is local, day first, for example "05.03.2021" and "14:07:09".
        std::snprintf(date, sizeof date, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
        e->Date = date;
        e->Time = time;
    } else {
        // Gone while listed: the date of day 0.
        e->Date = "30.12.1899";
        e->Time = "00:00:00";
    }
    return e;
}

void Walk(const fs::path& folder, int depth, int maxDepth, std::vector<std::unique_ptr<RFileInfo>>& out) {
    std::error_code ec;
    // A folder that cannot be opened adds nothing, and no error is shown. Folders without
    // permission are skipped by the iterator.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // The first error while stepping through a folder ends the walk of that folder, keeping the
    // entries already found.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code sec;
        // symlink_status describes the entry itself, not the target of a link, so a link to a
        // folder is not treated as a folder.
        const fs::file_status own = entry.symlink_status(sec);
        if (sec) continue;
        // Links are not followed into folders: a link loop cannot make the walk endless.
        if (fs::is_directory(own)) {
            // The start folder is depth 0, so with maxDepth 8 the walk lists the start folder and
            // at most 8 levels below it.
            if (depth < maxDepth) Walk(entry.path(), depth + 1, maxDepth, out);
            continue;
        }
        // Only an exact final ".so" counts: "libx.so.1" has the extension ".1" and is left out,
        // and so is "libx.SO".
        if (entry.path().extension() != ".so") continue;
        // Regular files and links to regular files are listed. Dangling links and links to other
        // kinds of file are not.
        if (!fs::is_regular_file(own) && !(fs::is_symlink(own) && fs::is_regular_file(entry.status(sec)))) continue;
        out.push_back(EntryOf(entry.path()));
    }
}

std::string Padded(const std::string& text, size_t width, bool right) {
    // An empty text gives an empty string, not a run of blanks.
    if (text.empty()) return {};
    // DllListText always asks for at least two more than the longest text, so the text is not cut
    // there.
    if (text.size() >= width) return text.substr(0, width);
    const std::string blanks(width - text.size(), ' ');
    return right ? blanks + text : text + blanks;
}

} // namespace

std::vector<std::unique_ptr<RFileInfo>> ListLibraries(const std::string& folder, int maxDepth) {
    std::vector<std::unique_ptr<RFileInfo>> out;
    // An empty folder name gives an empty list without walking anything.
    if (!folder.empty()) Walk(fs::path(folder), 0, maxDepth, out);
    return out;
}

std::string LibraryVersion(const std::string& path) {
    const TFileInfo info(path);
    std::string version = info.Get(TFileInfo::FileVersion);
    // The version comes from TFileInfo. An empty version is still returned as it is when
    // FindVersionRecord finds a record, so the file image is read only when neither gives
    // anything.
    if (!version.empty() || FindVersionRecord(path)) return version;
    // The values read from the image are indexed one below the TFileInfo constants.
    if (auto values = ReadVersionImage(path)) return (*values)[TFileInfo::FileVersion - 1];
    return {};
}

std::string ReportFileName(const std::string& chosen) {
    const size_t slash = chosen.find_last_of('/');
    const size_t dot = chosen.find_last_of('.');
    std::string ext;
    // Only a dot after the last slash starts an extension, so "/a.b/log" has none.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = chosen.substr(dot);
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // For example, "/tmp/log.csv" becomes "/tmp/log.csv.txt" and "/tmp/log" becomes
    // "/tmp/log.txt".
    if (upper != ".TXT") return chosen + ".txt";
    // "/tmp/log.TXT" becomes "/tmp/log.txt".
    return chosen.substr(0, dot) + ".txt";
}

std::string DllListText(const std::vector<const RFileInfo*>& rows) {
    size_t w1 = 0, w2 = 0, w3 = 0;
    for (const RFileInfo* r : rows) {
        // The saved list holds full paths, not only the file names the dialog shows.
        w1 = std::max(w1, r->FileName.size());
        w2 = std::max(w2, r->Version.size());
        w3 = std::max(w3, SizeText(r->SizeKB).size());
    }
    std::string text;
    for (const RFileInfo* r : rows) {
        text += Padded(r->FileName, w1 + 2, false);
        text += Padded(r->Version, w2 + 2, false);
        // The size column is right-aligned to the widest number plus three for " KB". With "1.50"
        // and "12.00", w3 is 5, so "1.50 KB" gets one leading blank and "12.00 KB" gets none.
        text += Padded(SizeText(r->SizeKB) + " KB", w3 + 3, true);
        // Each line ends in CR LF, whatever platform it is written on.
        text += "  " + r->Date + "  " + r->Time + "\r\n";
    }
    return text;
}

// The record is copied, because the column titles are set again after each sort and the filter
// names are needed when saving.
TFDlgDllInfo::TFDlgDllInfo(QWidget* owner, int charset, const RecDlgInfoEx& rec) : QDialog(owner), rec_(rec) {
    setObjectName("FDlgDllInfo");
    setFixedSize(464, 262);
    setProperty("fontCharset", charset);
    lvDllInfo = new QTreeWidget(this);
    lvDllInfo->setObjectName("lvDllInfo");
    lvDllInfo->setGeometry(0, 0, 464, 225);
    lvDllInfo->setRootIsDecorated(false);
    lvDllInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDllInfo->setColumnCount(5);
    const int widths[] = {150, 70, 80, 80, 60};
    for (int c = 0; c < 5; ++c) lvDllInfo->setColumnWidth(c, widths[c]);
    lvDllInfo->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lvDllInfo->header()->setSectionsClickable(true);
    // Qt's sort arrow stays hidden; the sorted column is marked with " *" in its title.
    lvDllInfo->header()->setSortIndicatorShown(false);
    lvDllInfo->setIconSize(QSize(18, 18));
    BtnSaveAs = new QPushButton(this);
    BtnSaveAs->setObjectName("BtnSaveAs");
    BtnSaveAs->setGeometry(288, 232, 121, 25);
    BtnOk = new QPushButton(this);
    BtnOk->setObjectName("BtnOk");
    BtnOk->setGeometry(144, 232, 121, 25);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(BtnSaveAs, &QPushButton::clicked, this, &TFDlgDllInfo::BtnSaveAsClick);
    connect(lvDllInfo->header(), &QHeaderView::sectionClicked, this, &TFDlgDllInfo::lvDllInfoColumnClick);

    setWindowTitle(UiText(this, rec.DllCaption));
    BtnOk->setText(UiText(this, rec.OkText));
    BtnSaveAs->setText(UiText(this, rec.DllSaveAs));
    SetColumnTitles();
    // The walk runs here, inside the constructor, before the dialog is shown.
    BuildList(platform::ProgramFolder());
}

void TFDlgDllInfo::SetColumnTitles() {
    const std::string* titles[] = {&rec_.DllColName, &rec_.DllColVersion, &rec_.DllColSize, &rec_.DllColDate,
                                   &rec_.DllColTime};
    QStringList labels;
    for (int c = 0; c < 5; ++c) labels << UiText(this, *titles[c]);
    lvDllInfo->setHeaderLabels(labels);
}

void TFDlgDllInfo::BuildList(const std::string& folder) {
    // entries_ owns the entries, and order_ holds pointers into them. Both are replaced together,
    // so the old pointers are never shown. The sort column and direction are kept, and the new
    // rows come in walk order.
    entries_ = ListLibraries(folder);
    order_.clear();
    for (const auto& e : entries_) order_.push_back(e.get());
    ShowRows();
    // The Save button works only when there is something to write.
    BtnSaveAs->setEnabled(!entries_.empty());
}

void TFDlgDllInfo::ShowRows() {
    lvDllInfo->clear();
    const QIcon mark = style()->standardIcon(QStyle::SP_FileIcon);
    for (const RFileInfo* e : order_) {
        auto* item = new QTreeWidgetItem(lvDllInfo);
        // The row shows only the file name; the path stays in the entry.
        item->setText(0, FromPath(fs::path(e->FileName).filename().string()));
        item->setText(1, FromCp1252(e->Version));
        item->setText(2, FromCp1252(SizeText(e->SizeKB) + " KB"));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(3, FromCp1252(e->Date));
        item->setText(4, FromCp1252(e->Time));
        item->setIcon(0, mark);
    }
    // The first row is made current after each rebuild, including after a sort.
    if (lvDllInfo->topLevelItemCount() > 0) lvDllInfo->setCurrentItem(lvDllInfo->topLevelItem(0));
}

int TFDlgDllInfo::lvDllInfoCompare(const RFileInfo* a, const RFileInfo* b) const {
    // The comparison gives 0 for a missing entry and for an unknown sort column.
    if (!a || !b) return 0;
    int r = 0;
    switch (sortColumn_) {
    case 0:
        r = CompareText(fs::path(a->FileName).filename().string(), fs::path(b->FileName).filename().string());
        break;
    case 1: r = CompareText(a->Version, b->Version); break;
    // Sizes never compare as equal: two equal sizes give -1 both ways.
    case 2: r = a->SizeKB > b->SizeKB ? 1 : -1; break;
    // Dates and times compare as text.
    case 3: r = CompareText(a->Date, b->Date); break;
    case 4: r = CompareText(a->Time, b->Time); break;
    default: break;
    }
    // In descending order, the result is negated.
    return ascending_ ? r : -r;
}

void TFDlgDllInfo::lvDllInfoColumnClick(int column) {
    // A column index outside 0..4 is ignored.
    if (column < 0 || column > 4) return;
    // A click on the sorted column reverses the order. A click on any other column sorts that
    // column ascending.
    if (column == sortColumn_) {
        ascending_ = !ascending_;
    } else {
        sortColumn_ = column;
        ascending_ = true;
    }
    // Equal sizes never compare equal: a strict order is one where a goes first and b not.
    std::stable_sort(order_.begin(), order_.end(), [this](const RFileInfo* a, const RFileInfo* b) {
        // Two 4.00 KB entries give -1 both ways, so neither goes first, and stable_sort keeps
        // their earlier order. For the other columns, both calls agree.
        return lvDllInfoCompare(a, b) < 0 && lvDllInfoCompare(b, a) > 0;
    });
    ShowRows();
    // The titles are set again from the record before the marker is added. Without this, each
    // click would add another " *".
    SetColumnTitles();
    lvDllInfo->headerItem()->setText(column, lvDllInfo->headerItem()->text(column) + " *");
}

bool TFDlgDllInfo::SaveList(const std::string& chosen) {
    if (chosen.empty()) {
        // Reached only when a chooser was accepted with no file selected. The message text is
        // "Error" and the title is empty.
        platform::ShowMessageBox("Error", "", platform::MB_ICONERROR);
        return false;
    }
    const std::string path = ReportFileName(chosen);
    // The file gets the rows in the order they are shown, so a sort changes it.
    const std::string text = DllListText(order_);
    int err = 0;
    if (platform::TryWriteFileAtomically(path, text.data(), text.size(), err) != platform::TWriteResult::Ok) {
        // The message names the path after ".txt" was added, not the name the user chose.
        platform::ShowMessageBox("Die Datei " + platform::PathForMessage(path) + " konnte nicht geschrieben werden.",
                                 "Error", platform::MB_ICONERROR);
        return false;
    }
    return true;
}

void TFDlgDllInfo::BtnSaveAsClick() {
    const std::string folder = platform::ProgramFolder();
    const std::string name = "LogInstalledDll.txt";
    std::string chosen;
    // A chooser set with SetFileChooser replaces the file dialog. An empty answer from it cancels
    // without a message.
    if (chooser_) {
        chosen = chooser_(folder, name);
        if (chosen.empty()) return;
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(FromPath(folder));
        dialog.selectFile(FromPath(name));
        // The file dialog adds "txt" only to a name typed without a suffix. ReportFileName still
        // adds ".txt" to other suffixes, such as ".csv".
        dialog.setDefaultSuffix("txt");
        dialog.setNameFilters({UiText(this, rec_.DllFilterAll) + " (*.*)", UiText(this, rec_.DllFilterText) + " (*.txt)"});
        // Text files are the filter selected first.
        dialog.selectNameFilter(UiText(this, rec_.DllFilterText) + " (*.txt)");
        if (dialog.exec() != QDialog::Accepted) return;
        // An accepted dialog with no selected file gives an empty name, which SaveList reports as
        // an error.
        chosen = dialog.selectedFiles().isEmpty() ? std::string() : platform::qt::ToPath(dialog.selectedFiles().front());
    }
    SaveList(chosen);
}

} // namespace belkor
