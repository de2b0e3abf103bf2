#pragma once
// The download library's own exceptions.
#include <string>

#include "platform/Exception.h"

namespace istren {

// A settings or folder problem found while a job is set up; the main program shows its text.
class EConfigDataDyraCl : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The user aborted a step; Name is the step ("TThreadDownload::FirmwareDownload()").
class E_UserAbbruch {
public:
    explicit E_UserAbbruch(std::string name) : Name(std::move(name)) {}
    std::string Name;
};

} // namespace istren
