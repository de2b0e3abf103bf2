#pragma once
// The exceptions through which every failure leaves the target-system framework.
#include <string>

#include "platform/Exception.h"

namespace holmar {

// A failed command, check or read: who reports, what failed, a detail, and where it was raised.
// The message is the six texts joined by line feeds.
class EZielsystem : public platform::Exception {
public:
    EZielsystem(std::string sTitel, std::string sText, std::string sDetail, std::string sFile, std::string sZeile,
                std::string sFunktion);
    // One trace line: detail, file, line and function.
    std::string Log() const;

    std::string sTitel, sText, sDetail, sFile, sZeile, sFunktion;
};

// The user asked to abort; the message names the operation.
class EBenutzerAbbruch : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The preparation of a segment's download failed; ends the download without fallback.
class EErrorAbbruch : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// A page transfer still failed after its last try.
class EPageChkSum : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// Raises EZielsystem with the raising source file (its name without folder and extension)
// and line; func is the qualified name of the operation.
[[noreturn]] void ThrowZielsystem(const std::string& titel, const std::string& text, const std::string& detail,
                                  const char* file, int line, const std::string& func);

#define ZS_THROW(titel, text, detail, func) ::holmar::ThrowZielsystem((titel), (text), (detail), __FILE__, __LINE__, (func))

// The reason a failure gives, for trace lines and the message of the failure it causes: the
// text and detail of an EZielsystem, the message of any other exception.
std::string Ursache(const std::exception& e);

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace holmar
