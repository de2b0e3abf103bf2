/*
 * Writes a trace file of timestamped, indented lines, and builds text sections from named items:
 * data lines, memory windows and properties. Before output, each item's slash-separated name is
 * filed into a list named after its prefix, and missing parent lists are created as needed. A
 * memory item whose name is that prefix takes the name instead of a list. Build clears the stream,
 * builds the lists, and writes all lists, then all properties, then memory and then data, each
 * line ending in CRLF. Items share the owner's log pointer and may log while they are built.
 */
#include "targetsys/download/CompilerOutput.h"

#include <cstdio>
#include <sys/time.h>

#include "platform/MessageBox.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Pelvane.h"
#include "targetsys/framework/ZielsystemLog.h"

namespace holmar {

// ---- TCompilerLog ----

namespace {
void Box(const std::string& text, const std::string& caption) {
    platform::ShowMessageBox(text, caption, platform::MB_ICONERROR);
}
} // namespace

// When enabled, LogNew truncates the file and writes the header. The destructor later closes the
// trace with "ENDE".
TCompilerLog::TCompilerLog(std::string file, bool enabled) : sFile(std::move(file)), bEnabled(enabled) {
    LogInit(sFile);
    LogNew();
}

TCompilerLog::~TCompilerLog() { Write("ENDE"); }

std::string TCompilerLog::MakeZeit(const std::tm& t, unsigned hundredths) {
    // tm counts years from 1900 and months from 0. Hundredths go through %03u, so 450000 µs gives
    // 45 and prints as ",045".
    return Format("%04d-%02d-%02d %02d:%02d:%02d,%03u", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec, hundredths);
}

std::string TCompilerLog::MakeZeit() const {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm t{};
    time_t s = tv.tv_sec;
    ::localtime_r(&s, &t);
    return MakeZeit(t, unsigned(tv.tv_usec / 10000));
}

std::string TCompilerLog::Header() const { return MakeZeit() + "\tgenerated..."; }

void TCompilerLog::LogNew() {
    if (!bEnabled) return;
    const char* caption = "Zielsystem.log::LogNew()";
    // Mode "w" starts the file anew. Any failure shows an error box but does not stop the caller.
    FILE* f = std::fopen(sFile.c_str(), "w");
    if (!f) {
        Box(Format("fopen('%s')", sFile.c_str()), caption);
        return;
    }
    if (std::fputs((Header() + "\n").c_str(), f) < 0) Box(Format("fputs('%s generated...')", sFile.c_str()), caption);
    std::fclose(f);
}

bool TCompilerLog::LogWrite(const std::string& sLine) {
    if (!bEnabled) return false;
    const char* caption = "Zielsystem.log::LogWrite()";
    FILE* f = std::fopen(sFile.c_str(), "a");
    if (!f) {
        Box(Format("fopen('%s')", sFile.c_str()), caption);
        return false;
    }
    // Seeking to the end makes ftell give the file size. A file that is empty at this point gets
    // the header before the first line.
    std::fseek(f, 0, SEEK_END);
    bool ok = true;
    if (std::ftell(f) == 0 && std::fputs((Header() + "\n").c_str(), f) < 0) {
        Box(Format("fputs('%s generated...')", sFile.c_str()), caption);
        ok = false;
    } else if (std::fputs((sLine + "\n").c_str(), f) < 0) {
        Box(Format("fputs('%s')\nInfo=%s", sFile.c_str(), sLine.c_str()), caption);
        ok = false;
    }
    // A close failure is reported only if nothing else failed, so each call shows at most one box.
    if (std::fclose(f) != 0 && ok) {
        Box(Format("fputs('%s')\nInfo=%s", sFile.c_str(), sLine.c_str()), caption);
        ok = false;
    }
    return ok;
}

void TCompilerLog::New() {
    if (bEnabled) LogNew();
}

void TCompilerLog::WriteRaw(const std::string& sText) {
    if (!bEnabled) return;
    LogWrite(MakeZeit() + ": " + sEinrueckung + sText);
}

// The text is passed through TZielsystemLog::Fold before the timestamp and indentation are added.
void TCompilerLog::Write(const std::string& sText) { WriteRaw(TZielsystemLog::Fold(sText)); }

void TCompilerLog::Dump(const uint8_t* pData, const uint8_t* pPatch, unsigned cbCount, uint32_t dwAddr) {
    if (!bEnabled || !pData) return;
    const std::string saved = sEinrueckung;
    sEinrueckung += "  ";
    // Output is 16 bytes per row, with the row address in six hex digits. For example, 20 bytes at
    // 0x1000 give a full row "001000:" and a row "001010:" with four bytes.
    for (unsigned row = 0; row < cbCount; row += 16) {
        std::string line = Format("%06lX:", static_cast<unsigned long>(dwAddr + row));
        const unsigned n = cbCount - row < 16 ? cbCount - row : 16;
        for (unsigned i = 0; i < n; ++i) {
            // With a patch map, each byte is marked '+' or '-' according to its flag.
            if (pPatch) line += Format(" %02X%c", pData[row + i], pPatch[row + i] ? '+' : '-');
            else line += Format(" %02X", pData[row + i]);
        }
        // Three spaces for each missing byte keep a short last row as wide as a full one.
        for (unsigned i = n; i < 16; ++i) line += "   ";
        WriteRaw(line);
    }
    sEinrueckung = saved;
}

void TCompilerLog::Dump(const uint8_t* pData, unsigned cbCount, uint32_t dwAddr) { Dump(pData, nullptr, cbCount, dwAddr); }

void TCompilerLog::PhysAddr(uint16_t w) {
    if (!bEnabled) return;
    // a is bits 11 to 14, b is bits 8 to 10 and c is the low byte. For example, 0x1105 logs as
    // "2.1.5  2.5", where the second form leaves out b.
    const unsigned a = (w & 0x7800u) >> 11, b = (w & 0x700u) >> 8, c = w & 0xFFu;
    WriteRaw(Format("PhysAddr=0x%04X  %u.%u.%u  %u.%u", w, a, b, c, a, c));
}

// ---- items ----

void TCompilerOutputBasis::AddData(const std::vector<std::string>& lines) {
    Lines.insert(Lines.end(), lines.begin(), lines.end());
}

void TCompilerOutputBasis::LoadFromFile(const std::string& sFile) {
    platform::TMemoryStream s;
    s.LoadFromFile(sFile);
    std::vector<std::string> lines;
    std::string line;
    // Lines are split on LF, and one trailing CR is removed from each. Empty lines inside the file
    // are kept, and a last line without LF is kept only if it is not empty.
    for (char c : s.ToString()) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // The loaded lines replace all earlier ones rather than being appended.
    Lines = std::move(lines);
}

void TCompilerOutputList::Build(std::vector<std::string>& out) {
    BuildStartMarke(out);
    out.insert(out.end(), Members.begin(), Members.end());
    BuildEndeMarke(out);
    BuildNewLine(out);
}

TCompilerOutputData::TCompilerOutputData(TCompilerLog* log, std::string name, const std::vector<std::string>* pLines)
    : TCompilerOutputBasis(log, std::move(name)) {
    if (pLines) Lines = *pLines;
}

void TCompilerOutputData::Build(std::vector<std::string>& out) {
    if (pLog) pLog->Write("TCompilerOutputData::Build \"" + sName + "\"");
    BuildStartMarke(out);
    out.insert(out.end(), Lines.begin(), Lines.end());
    BuildEndeMarke(out);
    BuildNewLine(out);
}

TCompilerOutputMemory::TCompilerOutputMemory(TCompilerLog* log, std::string name, uint32_t start, uint32_t end,
                                             uint32_t offset, uint8_t init, uint8_t fill, uint32_t ppc, uint32_t ps)
    : TCompilerOutputBasis(log, std::move(name)), dwStart(start), dwEnd(end), dwOffset(offset), eInit(init),
      bInit(fill), dwPagePerCluster(ppc), dwPageSize(ps) {}

std::string TCompilerOutputMemory::Descriptor() const {
    return Format("Data:  %05X %05X %05X %02X %02X %04X %04X", dwStart, dwEnd, dwOffset, unsigned(eInit),
                  unsigned(bInit), dwPagePerCluster, dwPageSize);
}

void TCompilerOutputMemory::Build(std::vector<std::string>& out) {
    if (pLog) {
        pLog->Write("TCompilerOutputMemory::Build");
        pLog->Write(Descriptor());
    }
    BuildStartMarke(out);
    // A comment line naming the fields comes before the descriptor line.
    out.push_back("#Data: dwStart dwEnd dwOffset eInit bInit dwPagePerCluster dwPageSize");
    out.push_back(Descriptor());
    out.insert(out.end(), Lines.begin(), Lines.end());
    BuildEndeMarke(out);
    BuildNewLine(out);
}

TCompilerOutputProperty::TCompilerOutputProperty(TCompilerLog* log, std::string name,
                                                 const std::vector<std::string>* pLines, std::string mask, int32_t pid,
                                                 uint32_t start, uint32_t end)
    : TCompilerOutputBasis(log, std::move(name)), sMask(std::move(mask)), iPid(pid), dwStart(start), dwEnd(end) {
    if (pLines) Lines = *pLines;
}

std::string TCompilerOutputProperty::Descriptor() const {
    return Format("SX Property %s %04X %05X %05X", sMask.c_str(), unsigned(iPid), dwStart, dwEnd);
}

void TCompilerOutputProperty::Build(std::vector<std::string>& out) {
    if (pLog) {
        pLog->Write("TCompilerOutputProperty::Build \"" + sName + "\"");
        const std::string saved = pLog->sEinrueckung;
        // The descriptor is logged two spaces deeper, and the previous indentation is restored
        // afterwards.
        pLog->sEinrueckung += "  ";
        pLog->Write(Descriptor());
        pLog->sEinrueckung = saved;
    }
    BuildStartMarke(out);
    out.push_back("SX Comment Mask PID_OBJECT_ID dwStart dwEnd");
    out.push_back(Descriptor());
    out.insert(out.end(), Lines.begin(), Lines.end());
    BuildEndeMarke(out);
    BuildNewLine(out);
}

// ---- TCompilerOutput ----

TCompilerOutput::~TCompilerOutput() { FreeListen(); }

void TCompilerOutput::FreeListen() {
    if (pLog) pLog->Write("TCompilerOutput::FreeListen");
    // The owning pointers free every item. The list items go first, although they hold only names.
    ListItems.clear();
    PropertyItems.clear();
    MemoryItems.clear();
    DataItems.clear();
}

void TCompilerOutput::AddData(const std::string& sName, const std::vector<std::string>& lines) {
    DataItems.push_back(std::make_unique<TCompilerOutputData>(pLog, sName, &lines));
}

void TCompilerOutput::AddMemory(const std::string& sName, uint32_t dwStart, uint32_t dwEnd, uint32_t dwOffset,
                                uint8_t eInit, uint8_t bInit, uint32_t dwPagePerCluster, uint32_t dwPageSize) {
    MemoryItems.push_back(std::make_unique<TCompilerOutputMemory>(pLog, sName, dwStart, dwEnd, dwOffset, eInit, bInit,
                                                                  dwPagePerCluster, dwPageSize));
}

void TCompilerOutput::AddProperty(const std::string& sName, const std::vector<std::string>& lines,
                                  const std::string& sMask, int32_t iPid, uint32_t dwStart, uint32_t dwEnd) {
    PropertyItems.push_back(
        std::make_unique<TCompilerOutputProperty>(pLog, sName, &lines, sMask, iPid, dwStart, dwEnd));
}

bool TCompilerOutput::Split(const std::string& sPath, std::string& sPrefix, std::string& sLast) {
    // The split is at the last slash: "A/B/C" gives "A/B" and "C". A name without a slash gives
    // false and is filed nowhere.
    const size_t slash = sPath.rfind('/');
    if (slash == std::string::npos) return false;
    sPrefix = sPath.substr(0, slash);
    sLast = sPath.substr(slash + 1, 999);
    return true;
}

TCompilerOutputList* TCompilerOutput::FindList(const std::string& sName) {
    for (auto& l : ListItems)
        if (l->sName == sName) return l.get();
    return nullptr;
}

TCompilerOutputMemory* TCompilerOutput::FindMemory(const std::string& sName) {
    for (auto& m : MemoryItems)
        if (m->sName == sName) return m.get();
    return nullptr;
}

void TCompilerOutput::ggfAddToList(const std::string& sName) {
    std::string prefix, last;
    if (!Split(sName, prefix, last)) return;
    // If a memory item carries the prefix's name, it takes the entry, and no list or parent is
    // created.
    if (TCompilerOutputMemory* m = FindMemory(prefix)) {
        m->Add(sName);
        return;
    }
    TCompilerOutputList* list = FindList(prefix);
    if (!list) {
        // The recursion first files the prefix into its own parent, creating that parent if
        // needed. For "A/B/C" with no lists, this creates list "A" holding "A/B" and then list
        // "A/B" holding "A/B/C", so parents come before children in ListItems.
        ggfAddToList(prefix);
        ListItems.push_back(std::make_unique<TCompilerOutputList>(pLog, prefix));
        list = ListItems.back().get();
    }
    list->Add(sName);
}

void TCompilerOutput::BuildLists() {
    for (auto& p : PropertyItems) AddToList(p.get());
    for (auto& m : MemoryItems) AddToList(m.get());
    for (auto& d : DataItems) AddToList(d.get());
}

void TCompilerOutput::BuildOutput(std::vector<std::string>& out) {
    for (auto& l : ListItems) l->Build(out);
    for (auto& p : PropertyItems) p->Build(out);
    for (auto& m : MemoryItems) m->Build(out);
    for (auto& d : DataItems) d->Build(out);
}

void TCompilerOutput::Build(platform::TMemoryStream* pStream) {
    // The stream is cleared first, so it holds only this build's lines.
    pStream->Clear();
    BuildLists();
    std::vector<std::string> out;
    BuildOutput(out);
    for (const auto& line : out) pStream->WriteString(line + "\r\n");
}

} // namespace holmar
