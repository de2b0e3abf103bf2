// The panic report: standard output, the host's log channel and the stop at the export.
#include "GdiTestSupport.h"
#include "ui/DispGuard.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

struct LogCall {
    int16_t code;
    bool hadText;
    std::string text;
};
std::vector<LogCall> g_calls;

int32_t RecordLog(int16_t* codeWord, char* text)
{
    // 12345 marks a call that came without a code word.
    g_calls.push_back(LogCall{codeWord ? *codeWord : int16_t(12345), text != nullptr, text ? text : ""});
    return 0;
}

class PanicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        // Filling the buffer with 0xAA makes any byte that the panic report did not touch
        // detectable.
        std::memset(buffer_, 0xAA, sizeof buffer_);
    }
    void TearDown() override
    {
        // The log function is removed and the last result reset, so that neither carries into the
        // next test.
        DispSetLogFunction(nullptr, nullptr, nullptr, 0);
        DispSetLastResult(RET_OK);
    }
    // Runs one panic and hands back what went to standard output.
    std::string Panic(uint16_t code, const char* module, int line)
    {
        ::testing::internal::CaptureStdout();
        // PanicCode catches the panic, which is why the report can be captured and returned.
        uint16_t caught = PanicCode([&] { GdiPanic(code, module, line); });
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, caught) << "a panic never returns";
        return out;
    }
    int16_t codeWord_ = 0;
    char buffer_[256];
};

struct ReportCase {
    const char* name;
    uint16_t code;
    const char* module;
    const char* stdoutText;
    const char* logText;
};
// Test names show the case by its name, not by its bytes.
inline void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }


class PanicReportTest : public PanicTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(PanicReportTest, ReportsToStandardOutputAndTheLog)
{
    const ReportCase& c = GetParam();
    // The buffer is given a length of 128.
    DispSetLogFunction(RecordLog, &codeWord_, buffer_, 128);
    EXPECT_EQ(c.stdoutText, Panic(c.code, c.module, 57));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(ERR_GDI, g_calls[0].code);
    EXPECT_EQ(c.logText, g_calls[0].text);
    EXPECT_EQ(ERR_GDI, DispLastResult());
}

// Only the last path component of the module is printed, after a '/' or a '\'. A code without a
// name is shown in hexadecimal in both the standard output and the log text.
INSTANTIATE_TEST_SUITE_P(
    Reports, PanicReportTest,
    ::testing::Values(ReportCase{"NamedCode", 7110, "src/gfx/Gdimem.c",
                                 "\nPANIC: GDI_ERR_OUT_OF_MEMORY in module Gdimem.c at line 57\n",
                                 "# 226:GdiPanic / GDI_ERR_OUT_OF_MEMORY"},
                      ReportCase{"BackslashPath", 7104, "c:\\gdi\\gdiresmg.c",
                                 "\nPANIC: GDI_ERR_INVALID_HANDLE in module gdiresmg.c at line 57\n",
                                 "# 226:GdiPanic / GDI_ERR_INVALID_HANDLE"},
                      ReportCase{"PlainModule", 7006, "Gdimem", "\nPANIC: GDI_ERR_CORRUPTED_HEAP in module Gdimem at line 57\n",
                                 "# 226:GdiPanic / GDI_ERR_CORRUPTED_HEAP"},
                      ReportCase{"UnnamedCode", 0x1234, "a/b/x.c",
                                 "\nPANIC: error code 0x1234 in module x.c at line 57\n",
                                 "# 226:GdiPanic / error code 0x1234"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanicTest, WithoutCallbackOnlyStandardOutput)
{
    // Without a log function the report still goes to standard output, and no callback is made.
    EXPECT_FALSE(Panic(7110, "Gdimem", 1).empty());
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PanicTest, ShortBufferIsDroppedButTheCodeWordIsWritten)
{
    // With a length of 100, the buffer is dropped: the callback gets a null text, and the code
    // word is still set.
    DispSetLogFunction(RecordLog, &codeWord_, buffer_, 100);
    Panic(7110, "Gdimem", 1);
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_FALSE(g_calls[0].hadText);
    EXPECT_EQ(ERR_GDI, codeWord_);
    for (uint8_t b : buffer_)
        ASSERT_EQ(0xAA, b) << "the dropped buffer is never written";
}

TEST_F(PanicTest, TextStaysInsideTheGivenLength)
{
    DispSetLogFunction(RecordLog, &codeWord_, buffer_, 128);
    Panic(GDI_ERR_INVALID_ESCAPE_CHARACTER, "Gdimem", 1);
    // No byte at or after the given length is written, and the text ends with its NUL inside the
    // 128 bytes.
    for (size_t i = 128; i < sizeof buffer_; ++i)
        ASSERT_EQ(0xAA, uint8_t(buffer_[i])) << i;
    EXPECT_LT(std::strlen(buffer_), 128u);
    // Without a code word the callback still gets the text.
    DispSetLogFunction(RecordLog, nullptr, buffer_, 128);
    Panic(7110, "Gdimem", 1);
    EXPECT_TRUE(g_calls.back().hadText);
}

TEST_F(PanicTest, ExportBoundaryTurnsAPanicIntoErrGdi)
{
    ::testing::internal::CaptureStdout();
    bool after = false;
    // DispGuard ends the lambda at the panic, and it returns ERR_GDI, which it also stores as the
    // last result.
    CENDRA_RESULT r = DispGuard([&]() -> CENDRA_RESULT {
        GdiPanic(GDI_ERR_NOT_INITIALIZED, "Gdimem", 3);
        after = true;
        return RET_OK;
    });
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ERR_GDI, r);
    EXPECT_FALSE(after);
    EXPECT_EQ(ERR_GDI, DispLastResult());
}

TEST_F(PanicTest, ChecksAreSkippedWithTheSwitchOff)
{
    TestArea area(4096);
    GdiMemInit(area.Start(), area.Size());
    // With g_GdiCheck at 0, the handle check is skipped, so unlocking handle 0 does not panic.
    // Setting it back to 1 restores the panic.
    g_GdiCheck = 0;
    EXPECT_EQ(0, PanicCode([] { GdiMemUnlock(0); }));
    g_GdiCheck = 1;
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiMemUnlock(0));
    StopAllModules();
}

TEST(ErrorNameTest, EveryCodeHasItsName)
{
    EXPECT_STREQ("GDI_ERR_NOT_INITIALIZED", GdiErrName(7000));
    EXPECT_STREQ("GDI_ERR_ACCESS_VIOLATION", GdiErrName(7901));
    EXPECT_STREQ("GDI_ERR_HASH_TABLE_FULL", GdiErrName(7301));
    // A code with no name gives nullptr, not a string.
    EXPECT_EQ(nullptr, GdiErrName(7003));
}

} // namespace
