/*
 * Implements the streams declared beside it: exact transfers and copying on the abstract stream, a
 * vector-backed memory stream, a file stream over a POSIX descriptor, and the save through a
 * temporary file and rename that SaveToFile uses. Read and Write report short counts without
 * throwing; ReadBuffer and WriteBuffer turn any shortfall into EStreamError, and CopyFrom and
 * LoadFromStream are built on them, so a short source aborts them with that exception.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A count of 0 never calls Read, so an empty transfer succeeds even at the end of the stream;
    // asking for 10 bytes and getting 4 throws.
    if (count != 0 && Read(buffer, count) != count)
        throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EStreamError("Stream write error");
}

// With count 0 the source is rewound and its whole Size() is copied: a 100 KiB source moves as a
// 64 KiB chunk and then a 36 KiB chunk, and 102400 is returned. A negative count copies nothing
// and is returned as given.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char buf[64 * 1024];
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, sizeof buf);
        source.ReadBuffer(buf, n);
        WriteBuffer(buf, n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // A position at or past the end reads nothing and is no error here; ReadBuffer is what turns
    // it into an exception.
    if (count <= 0 || pos_ >= Size())
        return 0;
    // Size 10, position 7, count 5: 3 bytes are copied and the position ends at 10.
    int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    // The vector grows only when the write reaches beyond the current end; overwriting inside the
    // data keeps the size.
    if (pos_ + count > Size())
        data_.resize(static_cast<size_t>(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? pos_ : Size();
    int64_t p = base + offset;
    pos_ = p < 0 ? 0 : p; // a position past the end is kept; a write there fills the gap with zeros
    return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
    // A negative size is taken as 0, and the position is pulled back so that it does not lie
    // beyond the new end.
    data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (pos_ > Size())
        pos_ = Size();
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    // The file stream is a local, so its descriptor is closed when this returns or when
    // LoadFromStream throws.
    TFileStream f(path, FileMode::OpenRead);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    // The whole contents are saved whatever the current position is.
    WriteFileAtomically(path, data_.data(), data_.size());
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    int64_t n = source.Size();
    // The bytes go into a separate vector that is swapped in only after ReadBuffer succeeds, so a
    // failed read leaves the old contents and position.
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    source.ReadBuffer(bytes.data(), n);
    data_.swap(bytes);
    pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
    // Writes all bytes from the start, at the target's own position, regardless of this stream's
    // position.
    target.WriteBuffer(data_.data(), Size());
}

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    // Only Create makes a missing file (mode 0644, reduced by the umask) and empties an existing
    // one; the open modes fail on a missing file.
    case FileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileMode::OpenRead: flags |= O_RDONLY; break;
    case FileMode::OpenWrite: flags |= O_WRONLY; break;
    case FileMode::OpenReadWrite: flags |= O_RDWR; break;
    }
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) {
        const char* what = mode == FileMode::Create ? "Cannot create file" : "Cannot open file";
        throw EStreamError(std::string(what) + " \"" + path + "\". " + std::strerror(errno));
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    // Loops until count bytes have arrived, the file ends (read returns 0) or an error other than
    // EINTR occurs; the partial total is returned and errno is not reported.
    int64_t total = 0;
    auto* p = static_cast<char*>(buffer);
    while (total < count) {
        ssize_t n = ::read(fd_, p + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    // Same loop as Read: interrupted calls are retried and the partial total is returned on end or
    // error.
    int64_t total = 0;
    auto* p = static_cast<const char*>(buffer);
    while (total < count) {
        ssize_t n = ::write(fd_, p + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Beginning ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, offset, whence);
    // An lseek failure becomes -1, which Position() then passes on.
    return r < 0 ? -1 : r;
}

int64_t TFileStream::Size() const {
    struct stat st {};
    // A failing fstat reads as an empty file.
    return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

void TFileStream::SetSize(int64_t size) {
    // ftruncate may shrink or extend the file; the descriptor's position is not moved.
    if (::ftruncate(fd_, size) != 0)
        throw EStreamError("Stream write error");
}

TWriteResult TryWriteFileAtomically(const std::string& path, const void* data, size_t size, int& err) {
    err = 0;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    // The mode-bit test catches files that access() would let the superuser write.
    if (exists && ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        err = EACCES;
        return TWriteResult::ReadOnly;
    }
    // The temporary file lies in path's own folder, so rename stays within one file system and
    // replaces path in a single step.
    std::string tmpl = path + ".XXXXXX";
    // mkstemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated buffer rather
    // than the string's contents.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        err = errno;
        return TWriteResult::Failed;
    }
    // Every failure after mkstemp goes through here so the temporary file is removed; open tells
    // whether the descriptor still has to be closed.
    auto fail = [&](int e, bool open) {
        if (open)
            ::close(fd);
        ::unlink(name.data());
        err = e;
        return TWriteResult::Failed;
    };
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno, true);
        // A write that moves zero bytes is reported as EIO instead of looping forever.
        if (n == 0)
            return fail(EIO, true);
        done += static_cast<size_t>(n);
    }
    ::fchmod(fd, exists && S_ISREG(existing.st_mode) ? (existing.st_mode & 07777) : 0644);
    // Flushing before the rename means the name never points at data that is not yet on disk.
    if (::fsync(fd) != 0)
        return fail(errno, true);
    if (::close(fd) != 0)
        return fail(errno, false);
    if (::rename(name.data(), path.c_str()) != 0)
        return fail(errno, false);
    return TWriteResult::Ok;
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    int err = 0;
    // A ReadOnly result carries EACCES, so its message reads as a permission error.
    if (TryWriteFileAtomically(path, data, size, err) != TWriteResult::Ok)
        throw EStreamError("Cannot write file \"" + path + "\". " + std::strerror(err));
}

} // namespace platform
