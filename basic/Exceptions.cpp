/*
 * E_Basis builds its message from number, comment, source file, line and class text. When a log
 * target is given, it also keeps these fields and writes a tab-separated log line that goes to the
 * handler installed for the whole process.
 */
#include "basic/Exceptions.h"

#include <ctime>

#include "basic/Trace.h"

namespace kavrin {

namespace {
E_Basis::LogHandler gLogHandler = nullptr;
}

void E_Basis::SetLogHandler(LogHandler handler) { gLogHandler = handler; }

AnsiString E_Basis::Compose(int number, const AnsiString& comment, const AnsiString& sourceFile, int line,
                            const AnsiString& classText) {
    return "Exceptionclass: " + classText + "\nError No. : " + std::to_string(number) + "\nFile :" + sourceFile +
           "\nLine : " + std::to_string(line) + "\nComment : " + comment;
}

E_Basis::E_Basis(int number, const AnsiString& comment, const AnsiString& logTarget, const AnsiString& sourceFile,
                 int line, const AnsiString& classText)
    : platform::Exception(Compose(number, comment, sourceFile, line, classText)) {
    KAVRIN_TRACE("E_Basis::E_Basis", "E_Basis");
    fClassText = classText;
    // An empty target or "0" turns logging off: only the class text is kept, and the other fields
    // stay at their defaults.
    if (!logTarget.empty() && logTarget != "0") {
        fLogTarget = logTarget;
        fSourceFile = sourceFile;
        fLine = line;
        fErrorNumber = number;
        fComment = comment;
        WriteMessage();
    }
}

void E_Basis::WriteMessage() {
    KAVRIN_TRACE("E_Basis::WriteMessage", "E_Basis");
    char date[64] = {0}, time[64] = {0};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form and fills the caller's struct.
    localtime_r(&now, &local);
    // %x and %X give the date and time in the form of the current locale.
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    fLogLine = AnsiString(date) + "\t" + time + "\t" + fSourceFile + "\t" + std::to_string(fLine) + "\t" + fClassText +
               "\t" + std::to_string(fErrorNumber) + "\t" + fComment + "\n";
    // Without a handler, the line is only kept in fLogLine.
    if (gLogHandler)
        gLogHandler(*this, fLogLine);
}

} // namespace kavrin
