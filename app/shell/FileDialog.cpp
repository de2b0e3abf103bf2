/*
 * Runs a file dialog through a chooser kept in a function-local static, which SetFileChooser
 * replaces and Execute consults. When no chooser is set, the Qt file dialog is used instead. A
 * chosen save path without an extension gets DefaultExt, and the result lands in FileName.
 */
#include "app/shell/FileDialog.h"

#include <vector>

#include <QApplication>
#include <QFileDialog>

#include "platform/CodePage.h"
#include "platform/qt/QtSupport.h"

namespace anvira {

namespace {

TFileChooser& Chooser() {
    // An empty function here makes Execute fall back to QtChoose.
    static TFileChooser chooser;
    return chooser;
}

bool QtChoose(const TFileDialog& d, std::string& path) {
    const QString title = platform::qt::FromCp1252(d.Title);
    const QString filter = QString::fromStdString(QtFilterOf(d.Filter));
    const QString start = platform::qt::FromPath(d.FileName);
    QWidget* parent = platform::qt::DialogOwner();
    QString chosen;
    if (d.GetKind() == TFileDialog::Kind::Open)
        chosen = QFileDialog::getOpenFileName(parent, title, start, filter);
    else   // an existing file is overwritten without a question
        chosen = QFileDialog::getSaveFileName(parent, title, start, filter, nullptr,
                                              QFileDialog::DontConfirmOverwrite);
    // QFileDialog returns an empty string when the user cancels.
    if (chosen.isEmpty())
        return false;
    path = platform::qt::ToPath(chosen);
    return true;
}

} // namespace

void SetFileChooser(TFileChooser chooser) { Chooser() = std::move(chooser); }

bool TFileDialog::Execute() {
    std::string path;
    const bool chosen = Chooser() ? Chooser()(*this, path) : QtChoose(*this, path);
    // A chooser that returns true but leaves the path empty also counts as cancelled.
    if (!chosen || path.empty())
        return false;
    if (kind_ == Kind::Save && !DefaultExt.empty()) {
        // Only the name after the last '/' is checked for a dot, so "dir.v2/report" with
        // DefaultExt "txt" becomes "dir.v2/report.txt", while "notes.old" stays.
        size_t slash = path.rfind('/');
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (base.find('.') == std::string::npos)
            path += "." + DefaultExt;
    }
    FileName = path;
    return true;
}

std::string QtFilterOf(const std::string& vclFilter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The "<=" lets a trailing '|' add a final empty part, and an empty filter yields one part and
    // no output.
    while (start <= vclFilter.size()) {
        size_t bar = vclFilter.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(vclFilter.substr(start));
            break;
        }
        parts.push_back(vclFilter.substr(start, bar - start));
        start = bar + 1;
    }
    std::string out;
    // The parts are taken as description and pattern pairs, and an unpaired last part is dropped:
    // "Projektdatei|*.lomv;*.bak" gives "Projektdatei (*.lomv *.bak)".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string desc = platform::Cp1252ToUtf8(parts[i]);
        std::string pattern = parts[i + 1];
        for (char& c : pattern)
            if (c == ';')
                c = ' ';
        const std::string tail = "(" + pattern + ")";
        // The pattern is appended only if the description does not already end with it.
        if (desc.size() < tail.size() || desc.compare(desc.size() - tail.size(), tail.size(), tail) != 0)
            desc += " " + tail;
        if (!out.empty())
            out += ";;";
        out += desc;
    }
    return out;
}

} // namespace anvira
