#include "app/include/ProtokollDatei.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace anvira {

namespace {

// Writes all bytes; false on a write error (the caller ignores it, as for a file that
// cannot be opened).
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The log lies in a shared temporary folder: never follow a symbolic link planted under its
// name, and keep the file to its owner.
constexpr int kNoFollow = O_NOFOLLOW | O_CLOEXEC;

} // namespace

std::string FormatLogLine(const std::string& timeOfDay, const std::string& text) {
    return timeOfDay + " " + text + "\r\n";
}

std::string CurrentTimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

bool TProtokollDatei::Reset(const std::string& text) {
    if (!enabled)
        return false;
    try {
        int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kNoFollow, 0600);
        if (fd < 0)
            return true;
        WriteAll(fd, text + "\r\n");
        ::close(fd);
        return true;
    } catch (...) {
        return false;
    }
}

bool TProtokollDatei::WriteLine(const std::string& text) {
    if (!enabled)
        return false;
    try {
        const std::string line = FormatLogLine(CurrentTimeOfDay(), text);
        int fd = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | kNoFollow);
        if (fd < 0)
            return true;
        WriteAll(fd, line);
        ::close(fd);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace anvira
