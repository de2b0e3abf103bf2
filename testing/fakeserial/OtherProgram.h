#pragma once
// Another program on the same device, as cat or a terminal program is: a child process that
// opens the path (for reading and writing unless told otherwise), without the exclusive flag
// and without a lock, and keeps it open until the object is destroyed. Only its own open
// counts: it closes every descriptor it inherited first.
//
//   fakeserial::TOtherProgram cat(device.SlavePath());
//   ASSERT_TRUE(cat.Holds());
//   ... the PC's open of the port is refused as busy ...
#include <fcntl.h>
#include <string>
#include <sys/types.h>

namespace fakeserial {

class TOtherProgram {
public:
    // access: O_RDWR, O_RDONLY, O_WRONLY or O_PATH.
    explicit TOtherProgram(const std::string& path, int access = O_RDWR);
    ~TOtherProgram();
    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;

    // The child has the path open.
    bool Holds() const { return holds_; }
    pid_t Pid() const { return pid_; }
    // Ends the child (the device is closed once this returns).
    void End();

private:
    pid_t pid_ = -1;
    int release_ = -1;   // closing it lets the child end
    bool holds_ = false;
};

} // namespace fakeserial
