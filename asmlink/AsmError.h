#pragma once
// The two exception types of the assembler and linker and the error box of its block operations.
#include <string>

#include "platform/Exception.h"

namespace garvo {

// A failure with its place: the message lists the six texts as "Name: value" lines.
class EAssemblerLinker : public platform::Exception {
public:
    EAssemblerLinker(std::string header, std::string info, std::string detail, std::string file,
                     std::string line, std::string function);

    std::string Header;
    std::string Info;
    std::string Detail;
    std::string File;
    std::string Line;
    std::string Function;
};

// A numbered assembler error; the message is "Assembler: #<number>".
class E_Assembler : public platform::Exception {
public:
    explicit E_Assembler(int number);
    int Number() const noexcept { return number_; }

private:
    int number_;
};

namespace detail {

// printf-style formatting into a string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// detail + "\nFile: " + file + "\nLine: " + line + "\n": the text of the library's located errors.
std::string LocatedText(const std::string& detail, const char* file, int line);

// Shows the modal error box (caption operation + "-Error", error icon, OK) with the located
// text and then raises platform::Exception with the same text.
[[noreturn]] void RaiseWithBox(const std::string& operation, const std::string& detail,
                               const char* file, int line);

} // namespace detail
} // namespace garvo
