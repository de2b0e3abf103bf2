/*
 * Tests the private-profile functions on INI text in a single file below the fixture's root
 * folder. Table-driven cases read strings and integers and write values, then compare the whole
 * resulting file byte for byte. Separate tests cover refused writes, replacing the file by rename,
 * deleting, listing and comparing names without regard to case. Each table row rewrites or removes
 * test.ini before its call, so no row sees another row's text. The inode checks use POSIX stat,
 * and two tests change file modes; those tests do not apply to root.
 */
#include "platform/profile/PrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "testing/support/Sandbox.h"

using namespace platform;

namespace {

// Every test in this fixture works on the one file test.ini directly in root, which Path() names.
class ProfileFile : public testsupport::Sandbox {
protected:
    std::string Path() const { return root + "/test.ini"; }
};

// --- reading strings ----------------------------------------------------------------------

struct ReadCase {
    const char* what;
    const char* file;     // nullptr: no file
    const char* section;
    const char* key;
    // Returned when the file, section or key is missing; it loses its trailing blanks and is cut
    // to the buffer like a value.
    const char* def;
    // The size passed to the read; the result holds at most buffer-1 bytes, so "abcdef" with 4
    // gives "abc", and both 1 and 0 give "".
    size_t buffer;
    const char* expected;
};

// Each row is one independent read. The two ";k" rows show that a line starting with ';' is a
// comment, whether it is asked for with or without the semicolon. Rows that repeat a section or
// key in another case show that only the first match counts. Outer quotes are removed only when
// both ends hold the same quote character.
const ReadCase kReads[] = {
    {"plain", "[S]\nk=v\n", "S", "k", "d", 1024, "v"},
    {"section and key without regard to case", "[Options]\nsShowLog=1\n", "OPTIONS", "sshowlog", "d", 1024, "1"},
    {"Windows-1252 letters without regard to case", "[Gr\xC4\xDF" "e]\n\xD6l=1\n", "gr\xE4\xDF" "e", "\xF6L", "d", 1024, "1"},
    {"blanks around key and value", "[S]\n  k \t=   a b  \t\n", "S", "k", "d", 1024, "a b"},
    {"blanks around the section name", "[ S ]\nk=v\n", "S", "k", "d", 1024, "v"},
    {"one pair of double quotes", "[S]\nk=\"  a b \"\n", "S", "k", "d", 1024, "  a b "},
    {"one pair of single quotes", "[S]\nk='x'\n", "S", "k", "d", 1024, "x"},
    {"two pairs: only the outer goes", "[S]\nk=\"\"x\"\"\n", "S", "k", "d", 1024, "\"x\""},
    {"unmatched quotes stay", "[S]\nk=\"x'\n", "S", "k", "d", 1024, "\"x'"},
    {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "d", 1024, "\""},
    {"inner quotes stay", "[S]\nk=a\"b\"\n", "S", "k", "d", 1024, "a\"b\""},
    {"a semicolon inside a value is no comment", "[S]\nk=a ; b\n", "S", "k", "d", 1024, "a ; b"},
    {"the first '=' splits", "[S]\nk=a=b\n", "S", "k", "d", 1024, "a=b"},
    {"empty value is not the default", "[S]\nk=\n", "S", "k", "d", 1024, ""},
    {"comment lines are no keys", "[S]\n;k=1\n", "S", ";k", "d", 1024, "d"},
    {"commented key", "[S]\n;k=1\n", "S", "k", "d", 1024, "d"},
    {"keys before any section belong to none", "k=1\n[S]\n", "S", "k", "d", 1024, "d"},
    {"a key in another section", "[A]\nk=1\n[B]\n", "B", "k", "d", 1024, "d"},
    {"the first of two sections", "[S]\nk=1\n[T]\n[s]\nk=2\n", "S", "k", "d", 1024, "1"},
    {"the first of two keys", "[S]\nk=1\nK=2\n", "S", "k", "d", 1024, "1"},
    {"a line without '=' is no key", "[S]\nk\n", "S", "k", "d", 1024, "d"},
    {"CR LF lines", "[S]\r\nk=v\r\n", "S", "k", "d", 1024, "v"},
    {"no final line break", "[S]\nk=v", "S", "k", "d", 1024, "v"},
    {"byte-order mark before the first section", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "d", 1024, "v"},
    {"8-bit text is kept", "[S]\nk=\xE4\xF6\xFC\x80\n", "S", "k", "d", 1024, "\xE4\xF6\xFC\x80"},
    {"missing key gives the default", "[S]\n", "S", "k", "def", 1024, "def"},
    {"missing section gives the default", "[T]\nk=v\n", "S", "k", "def", 1024, "def"},
    {"missing file gives the default", nullptr, "S", "k", "def", 1024, "def"},
    {"the default loses its trailing blanks", nullptr, "S", "k", "  de f  ", 1024, "  de f"},
    {"value cut to the buffer", "[S]\nk=abcdef\n", "S", "k", "d", 4, "abc"},
    {"default cut to the buffer", nullptr, "S", "k", "abcdef", 3, "ab"},
    {"buffer of one byte", "[S]\nk=abc\n", "S", "k", "d", 1, ""},
    {"buffer of no byte", "[S]\nk=abc\n", "S", "k", "d", 0, ""},
};

// The file is removed first, so a row without a file really reads a missing file rather than the
// previous row's text.
TEST_F(ProfileFile, ReadStringCases) {
    for (const ReadCase& c : kReads) {
        std::filesystem::remove(Path());
        if (c.file) WriteFile(Path(), c.file);
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, c.buffer, Path()), c.expected) << c.what;
    }
}

// With a 1024-byte buffer, a 2000-byte value keeps 1023 bytes. The 'y' at index 1022 must be the
// last byte kept, which pins the cut to exactly buffer-1.
TEST_F(ProfileFile, LongValueIsCutTo1023Bytes) {
    std::string value(2000, 'x');
    value[1022] = 'y';
    WriteFile(Path(), "[S]\nk=" + value + "\n");
    std::string got = GetPrivateProfileString("S", "k", "", 1024, Path());
    EXPECT_EQ(got.size(), 1023u);
    EXPECT_EQ(got.back(), 'y');
}

// A directory at the file's path reads like a missing file: both the string read and the integer
// read fall back to their defaults.
TEST_F(ProfileFile, FolderInPlaceOfTheFileGivesTheDefault) {
    std::filesystem::create_directories(Path());
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", 1024, Path()), "d");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 7, Path()), 7);
}

// --- reading integers ---------------------------------------------------------------------

struct IntCase {
    const char* value;    // nullptr: no key
    int32_t def;
    int32_t expected;
};

// The value is read as a decimal number after leading blanks and an optional sign, and reading
// stops at the first non-digit. So "  12abc" and "12 34" give 12, and "0x10" gives 0. Text without
// digits gives 0, not the default; only a missing key gives the default. Outer quotes go first, so
// the quoted 42 gives 42. Out-of-range numbers clamp to INT32_MIN and INT32_MAX.
const IntCase kInts[] = {
    {"5", 1, 5},
    {"-5", 1, -5},
    {"+7", 1, 7},
    {"0", 1, 0},
    {"  12abc", 1, 12},
    {"12 34", 1, 12},
    {"abc", 1, 0},
    {"", 9, 0},
    {"-", 9, 0},
    {"0x10", 1, 0},
    {"\"42\"", 1, 42},
    {"2147483647", 1, INT32_MAX},
    {"-2147483648", 1, INT32_MIN},
    {"99999999999999999999", 1, INT32_MAX},
    {"-99999999999999999999", 1, INT32_MIN},
    {nullptr, 115200, 115200},
    {nullptr, -3, -3},
};

// Section and key are asked for in the opposite case to the file's "[S]" and "k", so each row also
// checks lookup without regard to case.
TEST_F(ProfileFile, ReadIntCases) {
    for (const IntCase& c : kInts) {
        WriteFile(Path(), c.value ? std::string("[S]\nk=") + c.value + "\n" : std::string("[S]\n"));
        EXPECT_EQ(GetPrivateProfileInt("s", "K", c.def, Path()), c.expected) << (c.value ? c.value : "(none)");
    }
    // Once the file is removed, the last check covers the default for a missing file.
    std::filesystem::remove(Path());
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 42, Path()), 42);
}

// --- writing ------------------------------------------------------------------------------

TEST_F(ProfileFile, WriteCreatesAMissingFile) {
    // A missing file is created holding just the section and key as given, with CR LF line
    // endings, because there is no existing line whose ending could be copied.
    EXPECT_TRUE(WritePrivateProfileString("Window", "Width", "640", Path()));
    EXPECT_EQ(ReadFile(Path()), "[Window]\r\nWidth=640\r\n");
    EXPECT_EQ(GetPrivateProfileString("window", "width", "", 1024, Path()), "640");
}

TEST_F(ProfileFile, WriteIntoAMissingFolderFails) {
    // The write does not create missing folders: it fails, and not even the first missing level
    // appears below root.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", root + "/no/such/folder/test.ini"));
    EXPECT_FALSE(Exists(root + "/no"));
}

struct WriteCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// The rows show that a write changes only the line it needs. A replaced line is rewritten as
// key=value, losing its old blanks and trailing note, and keeping the file's spelling of the key.
// A new key goes after the section's last key and before any blank line. A new section is appended
// after one blank line. Inserted lines copy the first line's ending; an empty file gets CR LF; an
// unterminated last line is ended with LF only when a line is added after it.
const WriteCase kWrites[] = {
    {"replaces in place and keeps every other line",
     "; installed\n[A]\nx = 1 ; note\n\nk = old\nodd line\n[B]\nk=b\n",
     "a", "K", "new",
     "; installed\n[A]\nx = 1 ; note\n\nk=new\nodd line\n[B]\nk=b\n"},
    {"keeps the key's spelling from the file", "[Opt]\nShowLog=0\n", "OPT", "SHOWLOG", "1", "[Opt]\nShowLog=1\n"},
    {"adds a key behind the section's last key", "[A]\nx=1\n\n[B]\ny=2\n", "A", "k", "v", "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
    {"adds a key to an empty section", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
    {"adds a section at the end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
    {"keeps CR LF lines", "[A]\r\nx=1\r\n", "A", "x", "2", "[A]\r\nx=2\r\n"},
    {"keeps each line's own ending", "[A]\r\nx=1\ny=2\r\n", "A", "x", "3", "[A]\r\nx=3\ny=2\r\n"},
    {"new lines take the first line's ending", "[A]\nx=1\r\n", "A", "y", "2", "[A]\nx=1\r\ny=2\n"},
    {"ends an unterminated last line", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
    {"keeps a missing final line break elsewhere", "[A]\nx=1\n[B]\ny=1", "A", "x", "2", "[A]\nx=2\n[B]\ny=1"},
    {"writes the value raw", "", "A", "k", "  \"q\" ", "[A]\r\nk=  \"q\" \r\n"},
    {"writes an empty value", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
    {"changes the first of two keys", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
    {"keeps a byte-order mark", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
    {"8-bit text", "", "\xC4nderung", "Gr\xF6\xDF" "e", "\xE4", "[\xC4nderung]\r\nGr\xF6\xDF" "e=\xE4\r\n"},
};

// Each row starts from its own before text, so a failed row cannot change the next one.
TEST_F(ProfileFile, WriteCases) {
    for (const WriteCase& c : kWrites) {
        WriteFile(Path(), c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, Path())) << c.what;
        EXPECT_EQ(ReadFile(Path()), c.after) << c.what;
    }
}

// The value is stored raw with its blanks, but reading trims them again, so "  padded  " comes
// back as "padded".
TEST_F(ProfileFile, WriteThenReadGivesTheValueWithoutSurroundingBlanks) {
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "  padded  ", Path()));
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", 1024, Path()), "padded");
}

// A name or value that would add or break lines is refused and the file stays as it was.
TEST_F(ProfileFile, WriteRefusesTextThatBreaksTheLineStructure) {
    // Each row holds a line break or CR, an '=' or an empty or blank key, a ']' in the section, or
    // a key starting with ';' or '['. Any of these would be read back as a different line, section
    // or comment.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {
        {"A", "k", "v\n[Evil]\nx=1"}, {"A", "k", "v\r"}, {"A", "k=x", "v"}, {"A", "", "v"}, {"A", "  ", "v"},
        {"A]", "k", "v"}, {"A\n", "k", "v"}, {"A", "k\n", "v"}, {"A", ";k", "v"}, {"A", "[k", "v"},
    };
    // The file is rewritten before each row and compared afterwards, so a refused write must leave
    // the bytes untouched, not merely return false.
    const std::string before = "[A]\nk=1\n";
    for (const auto& b : bad) {
        WriteFile(Path(), before);
        EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, Path())) << b.key << "|" << b.value;
        EXPECT_EQ(ReadFile(Path()), before);
    }
}

// The write goes to a temporary file that is renamed over the old one: the file is a new
// inode afterwards and nothing else is left in the folder.
TEST_F(ProfileFile, WriteReplacesTheFileByRename) {
    WriteFile(Path(), "[A]\nk=1\n");
    struct stat before {};
    ASSERT_EQ(::stat(Path().c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "2", Path()));
    struct stat after {};
    ASSERT_EQ(::stat(Path().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(root)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Writing the value the file holds already changes nothing: the file stays the same inode.
TEST_F(ProfileFile, WriteOfTheSameValueLeavesTheFileAlone) {
    WriteFile(Path(), "[A]\r\nk=1\r\n");
    struct stat first {};
    ASSERT_EQ(::stat(Path().c_str(), &first), 0);
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "1", Path()));
    struct stat same {};
    ASSERT_EQ(::stat(Path().c_str(), &same), 0);
    EXPECT_EQ(first.st_ino, same.st_ino);
    // A change is written.
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "2", Path()));
    struct stat changed {};
    ASSERT_EQ(::stat(Path().c_str(), &changed), 0);
    EXPECT_NE(first.st_ino, changed.st_ino);
    EXPECT_EQ(ReadFile(Path()), "[A]\r\nk=2\r\n");
}

// Something that cannot be read is never replaced: a directory at the path stays a directory, and
// a file in write-only mode 0200 keeps its lines.
TEST_F(ProfileFile, WriteNeverReplacesSomethingItCannotRead) {
    std::filesystem::create_directories(Path());
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", Path()));
    EXPECT_TRUE(std::filesystem::is_directory(Path()));
    if (::getuid() != 0) {   // root reads any file
        std::filesystem::remove(Path());
        WriteFile(Path(), "[A]\nk=1\n");
        ::chmod(Path().c_str(), 0200);
        EXPECT_FALSE(WritePrivateProfileString("A", "x", "v", Path()));
        ::chmod(Path().c_str(), 0600);
        // The mode is set back to 0600 before this check so that ReadFile can see the content.
        EXPECT_EQ(ReadFile(Path()), "[A]\nk=1\n");
    }
}

// Mode 0500 on the folder still lets the file be read but forbids creating a new file beside it,
// so the rename-based write fails and the old text stays.
TEST_F(ProfileFile, WriteIntoAReadOnlyFolderFailsAndKeepsTheFile) {
    if (::getuid() == 0) GTEST_SKIP() << "root writes into any folder";
    const std::string dir = root + "/ro";
    WriteFile(dir + "/test.ini", "[A]\nk=1\n");
    ::chmod(dir.c_str(), 0500);
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "2", dir + "/test.ini"));
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(ReadFile(dir + "/test.ini"), "[A]\nk=1\n");
}

// --- deleting and listing -----------------------------------------------------------------

TEST_F(ProfileFile, DeleteKeyAndSection) {
    // Names are given in the other case. Deleting a key removes only its line; deleting a section
    // removes its header and its keys up to the next section.
    WriteFile(Path(), "[A]\nk=1\nx=2\n[B]\ny=3\n[C]\n");
    EXPECT_TRUE(DeletePrivateProfileKey("a", "K", Path()));
    EXPECT_EQ(ReadFile(Path()), "[A]\nx=2\n[B]\ny=3\n[C]\n");
    EXPECT_TRUE(DeletePrivateProfileSection("b", Path()));
    EXPECT_EQ(ReadFile(Path()), "[A]\nx=2\n[C]\n");
    // Deleting a key that is missing, or deleting from a missing file, still counts as success,
    // and the missing file is not created.
    EXPECT_TRUE(DeletePrivateProfileKey("A", "missing", Path()));
    EXPECT_TRUE(DeletePrivateProfileKey("A", "k", root + "/missing.ini"));
    EXPECT_FALSE(Exists(root + "/missing.ini"));
}

TEST_F(ProfileFile, ListsSectionsAndKeysOnce) {
    // The text has a key before any section, a comment, a key repeated in another case and a
    // section repeated in another case. The lists skip the first two and name each section and key
    // once, in its first spelling. The z under the repeated [a] is not listed under A, so keys
    // come from the first matching section only.
    WriteFile(Path(), "k0=1\n[A]\nk=1\n;c=1\nK=2\nx=3\n[B]\n[a]\nz=1\n");
    EXPECT_EQ(GetPrivateProfileSectionNames(Path()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(GetPrivateProfileKeys("a", Path()), (std::vector<std::string>{"k", "x"}));
    EXPECT_TRUE(GetPrivateProfileKeys("none", Path()).empty());
}

// Bytes are compared under Windows-1252 case rules: upper- and lower-case forms match, including
// the high-byte rows. The pair 0xD7/0xF7 does not match, "\xDF" does not equal "SS", a trailing
// blank counts, and two empty names are equal.
TEST(ProfileNames, CompareWithoutCase) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Options", "OPTIONS", true}, {"\xC4", "\xE4", true}, {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},
        {"\xD7", "\xF7", false}, {"\xDF", "SS", false}, {"a", "a ", false}, {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ProfileNamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

} // namespace
