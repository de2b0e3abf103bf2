/*
 * Detects whether loaded device data were cut short and turns hex-image read errors into German
 * reasons with a line position. MissingEnds looks for a missing Config end, an unfinished flash
 * application block or a last line that is no closing tag, and MissingWarning turns that result
 * into warning text. ReadHexKept installs a TKeptHexErrors policy in the image so that the first
 * error is recorded, then restores the usual policy. HexFaultReason, LineAt and LineTextAt turn
 * what was kept into a reason, a line number and the shown line.
 */
#include "app/project/ProjectFileCheck.h"

#include <algorithm>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "platform/Stream.h"

namespace anvira::projectfile {

namespace {

constexpr size_t kShownLineMax = 80;

std::string WithoutCr(std::string_view line) {
    std::string s(line);
    std::erase(s, '\r');
    return s;
}

std::string Shown(std::string_view line) {
    std::string s = WithoutCr(line);
    // Example: a 100-character line is shown as its first 80 characters followed by "...".
    if (s.size() > kShownLineMax)
        s = s.substr(0, kShownLineMax) + "...";
    return s;
}

} // namespace

TMissing MissingEnds(bool configEndFound, std::string_view device) {
    TMissing m;
    m.configEnd = !configEndFound;
    // Data not starting with '<' get only the Config check.
    if (device.empty() || device[0] != '<')
        return m;  // device data that are no document are kept without a look into them

    // The flash application block, as the hex image finds it: behind the first line that equals
    // its tag, up to the next line that begins with "<".
    const std::string tag = "<" + std::string(TProjectData::FlashBlockName) + ">";
    bool inBlock = false;
    bool closed = false;
    for (size_t pos = 0; pos < device.size() && !closed;) {
        const size_t lf = device.find('\n', pos);
        const std::string_view raw = device.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
        if (!inBlock) {
            // Only an exact tag line opens the block, and a CR at its end is ignored.
            inBlock = WithoutCr(raw) == tag;
        } else {
            const size_t first = raw.find_first_not_of('\r');  // the image drops every CR
            // An empty line or one holding only CRs does not end the block.
            closed = first != std::string_view::npos && raw[first] == '<';
        }
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    // Example: the tag line followed by two record lines and then the end of the data gives
    // flashEnd, and the last-line check is skipped.
    m.flashEnd = inBlock && !closed;
    if (m.flashEnd)
        return m;

    // The document ends with a whole closing tag line (blanks and line ends behind it do not
    // count): the documents of the program end with "</Device>" or with the closing line of
    // their flash application block.
    const size_t end = device.find_last_not_of(" \t\r\n");
    // end cannot be npos here because the data start with '<'; body keeps everything up to the
    // last non-blank character.
    const std::string_view body = device.substr(0, end + 1);
    const size_t lineEnd = body.find_last_of("\r\n");
    std::string_view last = body.substr(lineEnd == std::string_view::npos ? 0 : lineEnd + 1);
    last.remove_prefix(std::min(last.find_first_not_of(" \t"), last.size()));
    // Example: data ending in "</Device>" plus blanks pass, while data ending in "<Data v=" keep
    // that text as cutLine.
    if (last.size() < 3 || last.substr(0, 2) != "</" || last.back() != '>')
        m.cutLine = Shown(last);
    return m;
}

std::string MissingWarning(const TMissing& missing, const std::string& lead, bool noFlash) {
    std::string text = lead;
    if (missing.configEnd)
        text += "\nDie Zeile \"</Config>\" fehlt; Einstellungen, die in der Datei fehlen, haben ihre Vorgabewerte.";
    if (missing.flashEnd)
        text += "\nDie Flash-Applikation der Ger\xE4tedaten bricht ab, die Zeile \"</" +
                std::string(TProjectData::FlashBlockName) + ">\" fehlt.";
    if (!missing.cutLine.empty())
        text += "\nDie Ger\xE4tedaten enden vor ihrem Abschluss, ihre letzte Zeile ist \"" + missing.cutLine + "\".";
    if (noFlash)
        text += "\n" + ProjectText(55);
    return text;
}

std::string_view WithoutCutLine(std::string_view device) {
    const size_t lf = device.rfind('\n');
    // Keeps everything up to and including the last LF. Data without any LF give an empty view,
    // and data ending in an LF stay whole.
    return lf == std::string_view::npos ? std::string_view() : device.substr(0, lf + 1);
}

void TKeptHexErrors::Keep(std::string_view method, std::string_view core, uint32_t linePos) const {
    if (raised_)
        return;  // the first error is the one that ended the read
    raised_ = true;
    method_ = method;
    core_ = core;
    linePos_ = linePos;
}

void TKeptHexErrors::Raise(const THexFileData& image, std::string_view method, std::string_view core, int) const {
    Keep(method, core, image.dwLinePos);
    // This exception ends the image's read once the error is kept; the trailing int is not used.
    throw E_ErrorStr(std::string(core));
}

void TKeptHexErrors::ShowReadException(const std::string& message) const { Keep("", message, 0); }

bool ReadHexKept(THexFileData& image, std::string_view bytes, const std::string& section, size_t& faultAt,
                 std::string& reason) {
    const THexErrorPolicy& usual = image.Policy();
    TKeptHexErrors kept(usual);
    image.SetPolicy(kept);
    platform::TMemoryStream data(bytes);
    bool ok = false;
    try {
        ok = image.Read(data, section);
    } catch (...) {
        ok = false;  // kept
    }
    // Restored on both paths, because every exception of the read is caught above.
    image.SetPolicy(usual);
    if (ok)
        return true;
    // No line position is given for a missing header or when nothing was kept, and npos tells the
    // caller so.
    faultAt = kept.Method() == "THexFileData::Read()" || !kept.Raised() ? std::string_view::npos : kept.LinePos();
    // The reason stays empty when the read failed without any kept error.
    reason = kept.Raised() ? HexFaultReason(kept.Method(), kept.Core()) : std::string();
    return false;
}

std::string HexFaultReason(std::string_view method, std::string_view core) {
    static constexpr struct {
        std::string_view coreStart;
        const char* reason;
    } kReasons[] = {
        {"Convert-Error", "ein Zeichen ist keine Hexadezimalziffer"},
        {"IntelHex-Record too short", "der Datensatz hat die falsche L\xE4nge"},
        {"Motorola-S1-Record too short", "der Datensatz hat die falsche L\xE4nge"},
        {"checksumme-error", "die Pr\xFC" "fsumme des Datensatzes stimmt nicht"},
        {"Motorola-S1-Record ChkSum-Error", "die Pr\xFC" "fsumme des Datensatzes stimmt nicht"},
        {"unknown code", "der Datensatztyp ist unbekannt"},
        {"unknown Motorola-S", "der Motorola-Datensatztyp wird nicht unterst\xFCtzt"},
        {"Hex-Addr lower", "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs"},
        {"Hex-Data bigger", "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs"},
        {"S1-Addr lower", "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs"},
        {"S1-Data bigger", "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs"},
    };
    // The missing-header case is recognised by the method name before the core text is examined.
    if (method == "THexFileData::Read()")
        return "die Kopfzeile \"<" + std::string(TProjectData::FlashBlockName) + ">\" der Flash-Applikation fehlt";
    // Matched by prefix of the core text; a core that matches no prefix yields its own first line.
    for (const auto& r : kReasons)
        if (core.substr(0, r.coreStart.size()) == r.coreStart)
            return r.reason;
    return std::string(core.substr(0, core.find('\n')));
}

int LineAt(std::string_view bytes, size_t offset) {
    offset = std::min(offset, bytes.size());
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string LineTextAt(std::string_view bytes, size_t offset) {
    offset = std::min(offset, bytes.size());
    // Searching back from offset-1 makes an offset just after an LF start its own line; for
    // example, offset 2 in "a\nb\nc" gives "b".
    const size_t lf = offset == 0 ? std::string_view::npos : bytes.rfind('\n', offset - 1);
    const size_t from = lf == std::string_view::npos ? 0 : lf + 1;
    const size_t to = bytes.find('\n', from);
    return Shown(bytes.substr(from, to == std::string_view::npos ? to : to - from));
}

} // namespace anvira::projectfile
