/*
 * Tests TMemoryStream and TFileStream. It covers reading past the end, seeking, growing and
 * shrinking, copying from another stream, and saving to a file. A save that replaces a file must
 * keep its permissions, and a failed save must leave the old file and no extra file behind.
 * Loading must reset the position.
 */
#include "platform/Stream.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The folder is emptied and recreated under the system temp directory. The directory counts at 690
// and 711 depend on it starting empty on every run.
fs::path TempDir(const char* name) {
    fs::path d = fs::temp_directory_path() / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(MemoryStream, ReadWriteSeekAndGrowth) {
    TMemoryStream s;
    s.WriteString("hello");
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    // Seeking -2 from the end of 5 bytes lands on position 3. Read then returns the 2 bytes "lo",
    // and the next Read returns 0. buf was zeroed so that STREQ finds the terminator.
    s.Seek(-2, SeekOrigin::End);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_STREQ(buf, "lo");
    EXPECT_EQ(s.Read(buf, 8), 0);

    // Writing past the end fills the gap with zero bytes.
    s.Seek(7, SeekOrigin::Beginning);
    // Position 7 is two bytes past the size of 5. Bytes 5 and 6 become zero, and the size becomes
    // 8.
    s.WriteString("!");
    EXPECT_EQ(s.ToString(), std::string("hello\0\0!", 8));

    // Shrinking to 2 also pulls the position back from 8 to 2. At the end, Read returns 0 but
    // ReadBuffer throws.
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.ToString(), "he");
    EXPECT_THROW(s.ReadBuffer(buf, 1), EStreamError);
}

TEST(MemoryStream, CopyFromWholeAndPart) {
    TMemoryStream src("abcdef");
    TMemoryStream dst;
    src.SetPosition(4);
    // A count of 0 copies the whole source from its start, whatever the source position is (4
    // here), so 6 bytes are copied.
    EXPECT_EQ(dst.CopyFrom(src, 0), 6); // 0 = whole stream from its start
    EXPECT_EQ(dst.ToString(), "abcdef");
    src.SetPosition(1);
    TMemoryStream part;
    // This copies 3 bytes from position 1, giving "bcd". At position 5 only 1 byte is left, so
    // asking for 3 throws.
    part.CopyFrom(src, 3);
    EXPECT_EQ(part.ToString(), "bcd");
    src.SetPosition(5);
    EXPECT_THROW(part.CopyFrom(src, 3), EStreamError);
}

TEST(FileStream, SaveIsAtomicAndKeepsOldFileOnFailure) {
    fs::path dir = TempDir("anvira_stream_test");
    fs::path file = dir / "a.bin";
    TMemoryStream s(std::string("first", 5));
    s.SaveToFile(file.string());
    EXPECT_EQ(Slurp(file), "first");
    ::chmod(file.c_str(), 0600);

    TMemoryStream t(std::string("second", 6));
    t.SaveToFile(file.string());
    EXPECT_EQ(Slurp(file), "second");
    // After the second save, the file keeps the 0600 mode set before it.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A folder that does not exist: the save fails with a clear error and leaves nothing behind.
    EXPECT_THROW(t.SaveToFile((dir / "missing" / "b.bin").string()), EStreamError);
    // The failed save must leave no file behind in the folder, so only a.bin remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    TMemoryStream back;
    back.LoadFromFile(file.string());
    EXPECT_EQ(back.ToString(), "second");
    EXPECT_EQ(back.Position(), 0);
    EXPECT_THROW(back.LoadFromFile((dir / "nope").string()), EStreamError);
}

TEST(FileStream, AReadOnlyFileIsNotReplaced) {
    fs::path dir = TempDir("anvira_stream_readonly");
    fs::path file = dir / "r.ini";
    TMemoryStream(std::string("alt", 3)).SaveToFile(file.string());
    ::chmod(file.c_str(), 0444);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // The throw must come without the file being replaced. The inode and the content stay the
    // same, and no temporary file remains.
    EXPECT_THROW(TMemoryStream(std::string("neu", 3)).SaveToFile(file.string()), EStreamError);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Slurp(file), "alt");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    ::chmod(file.c_str(), 0644);
}

TEST(FileStream, CreateReadWrite) {
    fs::path file = TempDir("anvira_filestream_test") / "f.bin";
    {
        // The file is closed at the end of this scope, before it is opened again for reading.
        TFileStream f(file.string(), FileMode::Create);
        f.WriteString("0123456789");
        EXPECT_EQ(f.Size(), 10);
    }
    TFileStream f(file.string(), FileMode::OpenRead);
    f.Seek(3, SeekOrigin::Beginning);
    uint8_t b = 0;
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ(b, '3');
    EXPECT_EQ(f.Position(), 4);
    f.Seek(0, SeekOrigin::End);
    // At the end, ReadByte returns false instead of throwing.
    EXPECT_FALSE(f.ReadByte(b));
}
