/*
 * Builds and reads the framework's failure exceptions. EZielsystem keeps its six texts as fields
 * and also joins them with line feeds into the base message. ThrowZielsystem shortens the source
 * path before raising one. Ursache turns any exception into a reason text, and Format prints into
 * a std::string.
 */
#include "targetsys/framework/Exceptions.h"

#include <cstdarg>
#include <cstdio>

namespace holmar {

EZielsystem::EZielsystem(std::string titel, std::string text, std::string detail, std::string file,
                         std::string zeile, std::string funktion)
    : platform::Exception(titel + "\n" + text + "\n" + detail + "\n" + file + "\n" + zeile + "\n" + funktion),
      sTitel(std::move(titel)),
      sText(std::move(text)),
      sDetail(std::move(detail)),
      sFile(std::move(file)),
      sZeile(std::move(zeile)),
      sFunktion(std::move(funktion)) {}

std::string EZielsystem::Log() const {
    return "EZielsystem: Detail=\"" + sDetail + "\", File=\"" + sFile + "\", Zeile=#" + sZeile + ", Funkt=" + sFunktion;
}

std::string Ursache(const std::exception& e) {
    if (const auto* z = dynamic_cast<const EZielsystem*>(&e)) {
        // A detail that is empty or only repeats the text adds nothing, so the text alone is the
        // reason.
        if (z->sDetail.empty() || z->sDetail == z->sText) return z->sText;
        return z->sText + "\n" + z->sDetail;
    }
    return e.what();
}

void ThrowZielsystem(const std::string& titel, const std::string& text, const std::string& detail, const char* file,
                     int line, const std::string& func) {
    // A null file pointer leaves the name empty, with no folder or extension to strip.
    std::string name = file ? file : "";
    // The extension is searched for only after the folder is cut, so dots in folder names stay out
    // of it: "targetsys/framework/Zielsystem.cpp" becomes "Zielsystem".
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    throw EZielsystem(titel, text, detail, name, std::to_string(line), func);
}

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // The measuring call uses up its va_list, so it gets a copy and ap stays fresh for the writing
    // call.
    va_copy(copy, ap);
    // A null buffer of size zero writes nothing and returns the length the output needs.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    // A length of zero or less (empty output or a failed conversion) returns an empty string.
    if (n > 0) {
        // One byte more leaves room for the terminating null that vsnprintf writes; the next
        // resize drops it.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap);
        out.resize(size_t(n));
    }
    va_end(ap);
    return out;
}

} // namespace holmar
