/*
 * Forks a child that opens the path and reports through one pipe whether the open succeeded. The
 * child then blocks reading a second pipe until every write end is closed. End closes the parent's
 * write end and reaps the child, so the child's open lasts from construction until End or
 * destruction.
 */
#include "testing/fakeserial/OtherProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fakeserial {

TOtherProgram::TOtherProgram(const std::string& path, int access) {
    int ready[2], release[2];
    // On a pipe failure no child is forked, and Holds stays false.
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const std::string device = path;   // no allocation in the child
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child of a threaded process: only calls that are safe after fork.
        for (int fd = 3; fd < 4096; ++fd)
            if (fd != ready[1] && fd != release[0]) ::close(fd);
        const int fd = ::open(device.c_str(), access | O_NOCTTY | O_NONBLOCK);
        const char answer = fd >= 0 ? '1' : '0';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
        char none;
        // Read returns 0 only when every write end is closed. The closing loop removed the child's
        // own copy, so only the parent's End ends the child.
        while (::read(release[0], &none, 1) != 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    // After a failed fork nothing is read. If the child exits without writing, read returns 0 and
    // Holds is false.
    if (pid_ > 0) {
        char answer = 0;
        ssize_t n;
        do n = ::read(ready[0], &answer, 1);
        while (n < 0 && errno == EINTR);
        holds_ = n == 1 && answer == '1';
    }
    ::close(ready[0]);
}

TOtherProgram::~TOtherProgram() { End(); }

// Safe to call twice: the second call finds nothing to close or reap.
void TOtherProgram::End() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    holds_ = false;
}

} // namespace fakeserial
