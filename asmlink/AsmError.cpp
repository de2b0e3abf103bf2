/*
 * Builds the texts of the linker's exceptions and raises block errors: EAssemblerLinker keeps its
 * six parts and joins them into one message, while RaiseWithBox first shows the located text in an
 * error box and then throws it.
 */
#include "asmlink/AsmError.h"

#include <cstdarg>
#include <cstdio>

#include "platform/MessageBox.h"

namespace garvo {

namespace {
std::string LinkerMessage(const std::string& header, const std::string& info, const std::string& detail,
                          const std::string& file, const std::string& line, const std::string& function) {
    // Header "Exception" and info "EAssemblerLinker" give a message starting "Header:
    // Exception\nInfo: EAssemblerLinker", with no trailing newline, unlike LocatedText.
    return "Header: " + header + "\nInfo: " + info + "\nDetail: " + detail + "\nFile: " + file +
           "\nLine: " + line + "\nFunction: " + function;
}
} // namespace

EAssemblerLinker::EAssemblerLinker(std::string header, std::string info, std::string detail, std::string file,
                                   std::string line, std::string function)
    : platform::Exception(LinkerMessage(header, info, detail, file, line, function)),
      Header(std::move(header)), Info(std::move(info)), Detail(std::move(detail)), File(std::move(file)),
      Line(std::move(line)), Function(std::move(function)) {}

E_Assembler::E_Assembler(int number)
    : platform::Exception("Assembler: #" + std::to_string(number)), number_(number) {}

namespace detail {

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf consumes args, so the second pass needs its own copy of the list.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        // One extra byte holds the terminating zero that vsnprintf writes; the resize below drops
        // it again. A count of zero or less yields an empty string.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

std::string LocatedText(const std::string& detail, const char* file, int line) {
    return detail + "\nFile: " + file + "\nLine: " + std::to_string(line) + "\n";
}

void RaiseWithBox(const std::string& operation, const std::string& detail, const char* file, int line) {
    std::string text = LocatedText(detail, file, line);
    platform::ShowMessageBox(text, operation + "-Error", platform::MB_OK | platform::MB_ICONERROR);
    throw platform::Exception(text);
}

} // namespace detail
} // namespace garvo
