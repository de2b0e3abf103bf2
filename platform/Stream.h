#pragma once
// Seekable byte streams in the manner of the class library: an abstract stream,
// a growable memory stream and a file stream. Positions and sizes are 64-bit.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace platform {

// Raised by ReadBuffer/WriteBuffer on a short transfer and by file streams that cannot open.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

enum class SeekOrigin { Beginning = 0, Current = 1, End = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t Size() const = 0;
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Beginning); }

    // Exact transfers: raise EStreamError when fewer bytes move.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Reads one byte; false at the end of the stream.
    bool ReadByte(uint8_t& b) { return Read(&b, 1) == 1; }
    void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }

    // Copies count bytes from source's position; count 0 copies all of source from its start.
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view bytes) { Write(bytes.data(), static_cast<int64_t>(bytes.size())); pos_ = 0; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    std::string ToString() const { return std::string(data_.begin(), data_.end()); }
    void Clear() { data_.clear(); pos_ = 0; }

    // Whole-file transfers; LoadFromFile leaves the position at 0.
    void LoadFromFile(const std::string& path);
    // Writes to a temporary file beside path and renames it over path, so a failed save keeps the old file.
    void SaveToFile(const std::string& path) const;
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target) const;

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

enum class FileMode { Create, OpenRead, OpenWrite, OpenReadWrite };

class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, FileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() const override;
    void SetSize(int64_t size) override;
    const std::string& FileName() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Writes bytes to a temporary file in path's folder, flushes it and renames it over path, so
// that the old file stays whole on any failure and no temporary file stays behind. An existing
// file that the user may not write, or whose permission bits give nobody write access (the
// read-only attribute, refused also for the superuser), is left alone: ReadOnly. Failed sets
// err (errno). The replaced file keeps its permissions; a new one gets 0644.
enum class TWriteResult { Ok, ReadOnly, Failed };
TWriteResult TryWriteFileAtomically(const std::string& path, const void* data, size_t size, int& err);

// TryWriteFileAtomically that throws EStreamError naming the file when the write is refused or fails.
void WriteFileAtomically(const std::string& path, const void* data, size_t size);

} // namespace platform
