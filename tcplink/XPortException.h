#pragma once
// Exceptions of the TCP link. The help context tells the application's handler the source:
// 1 the tunnel, 2 the protocol, 3 the hex image.
#include <string>

#include "platform/Exception.h"

namespace lumard {

class EXPortTunnel : public platform::Exception {
public:
    explicit EXPortTunnel(const std::string& message) : Exception(message, 1) {}
};

class EXPortProtocol : public platform::Exception {
public:
    explicit EXPortProtocol(const std::string& message) : Exception(message, 2) {}
};

class EXPortHexFileData : public platform::Exception {
public:
    explicit EXPortHexFileData(const std::string& message) : Exception(message, 3) {}
};

// Raised by nothing in the library; offered to callers.
class XPortException : public platform::Exception {
public:
    explicit XPortException(const std::string& message) : Exception(message, 0) {}
};

} // namespace lumard
