#pragma once
// The library's exceptions: E_Basis with number, comment, source file and line, and its two
// subclasses for data objects and the handle manager; E_DatenStruktur carries a text only.
#include <cstdint>
#include <utility>
#include <string>

#include "basic/Export.h"
#include "platform/Exception.h"

namespace kavrin {

class KAVRIN_EXPORT E_Basis : public platform::Exception {
public:
    E_Basis(int number, const AnsiString& comment, const AnsiString& logTarget, const AnsiString& sourceFile,
            int line, const AnsiString& classText);
    ~E_Basis() override = default;

    // Composes the log line of the failure and hands it to the installed log handler. The
    // constructor calls it when logging is on; as a constructor cannot reach an override of a
    // subclass, hosts that want the line install a handler (or call their override themselves).
    virtual void WriteMessage();

    using LogHandler = void (*)(const E_Basis& failure, const AnsiString& line);
    // Installs the process-wide handler (null: the line is only kept in LogLine).
    static void SetLogHandler(LogHandler handler);

    const AnsiString& ClassText() const { return fClassText; }
    const AnsiString& LogTarget() const { return fLogTarget; }
    const AnsiString& SourceFile() const { return fSourceFile; }
    std::int32_t Line() const { return fLine; }
    std::int32_t ErrorNumber() const { return fErrorNumber; }
    const AnsiString& Comment() const { return fComment; }
    // The line WriteMessage composed last; empty while logging is off.
    const AnsiString& LogLine() const { return fLogLine; }

protected:
    AnsiString fClassText;
    AnsiString fLogTarget;
    AnsiString fSourceFile;
    std::int32_t fLine = 0;
    std::int32_t fErrorNumber = 0;
    AnsiString fComment;
    AnsiString fLogLine;

private:
    static AnsiString Compose(int number, const AnsiString& comment, const AnsiString& sourceFile, int line,
                              const AnsiString& classText);
};

class KAVRIN_EXPORT E_DataBasis : public E_Basis {
public:
    E_DataBasis(int number, const AnsiString& comment, const AnsiString& logTarget, const AnsiString& sourceFile,
                int line)
        : E_Basis(number, comment, logTarget, sourceFile, line, "E_DataBasis") {}
};

class KAVRIN_EXPORT E_Handle : public E_Basis {
public:
    E_Handle(int number, const AnsiString& comment, const AnsiString& logTarget, const AnsiString& sourceFile,
             int line)
        : E_Basis(number, comment, logTarget, sourceFile, line, "E_Handle") {}
};

// Failures of the comma-text record. Not a member of the E_Basis family.
class KAVRIN_EXPORT E_DatenStruktur {
public:
    explicit E_DatenStruktur(AnsiString message) : fMessage(std::move(message)) {}
    const AnsiString& Message() const { return fMessage; }

private:
    AnsiString fMessage;
};

// The conversion error of a text that is not an integer as a whole.
class KAVRIN_EXPORT EConvertError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The index error of a string list.
class KAVRIN_EXPORT EStringListError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// Error numbers of the library.
enum : int {
    kErrPositionsId = 0,
    kErrNoHandleManager = 1,
    kErrInvalidNewHandle = 2,
    kErrImport = 3,
    kErrHandleOverflow = 4,
    kErrUnknownHandle = 6,
    kErrNoHostRecord = 7,     // the host answered a record request with none
    kErrHandleTooWide = 8,    // a handle that a message carries in 16 bits does not fit them
    kErrHandleInUse = 9,      // an explicit handle of another live object of the host's tree
};

} // namespace kavrin
