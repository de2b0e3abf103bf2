/*
 * Tests the exception classes: the message they build, the log line sent to the handler set with
 * E_Basis::SetLogHandler, the trace call made on construction, and catching the subclasses as
 * E_Basis. Whether an exception logs depends on its log target string.
 */
#include "basic/tests/TestObjects.h"

namespace kavrin::test {
namespace {

// Counted and kept by CountLog, the handler the tests install.
int gLogged = 0;
std::string gLastLine;
void CountLog(const E_Basis&, const AnsiString& line) {
    ++gLogged;
    gLastLine = line;
}

// Installs CountLog with cleared counters and removes it again at scope end, so other tests run
// without a handler.
struct LogHandlerScope {
    LogHandlerScope() {
        gLogged = 0;
        gLastLine.clear();
        E_Basis::SetLogHandler(&CountLog);
    }
    ~LogHandlerScope() { E_Basis::SetLogHandler(nullptr); }
};

TEST(ExceptionTest, MessageHoldsAllSixPartsWhetherLoggingIsOnOrOff) {
    // Message holds number, line and comment even with logging off, while their getters then give
    // zero and empty.
    for (const char* target : {"0", "1"}) {
        E_DataBasis e(-3, "kaputt", target, "DataBasis", -17);
        EXPECT_EQ(e.Message(),
                  "Exceptionclass: E_DataBasis\nError No. : -3\nFile :DataBasis\nLine : -17\nComment : kaputt")
            << target;
        EXPECT_EQ(e.ClassText(), "E_DataBasis");
    }
    E_Handle h(4, "c", "", "Handle", 1);
    EXPECT_EQ(h.ClassText(), "E_Handle");
    EXPECT_EQ(std::string(h.what()).rfind("Exceptionclass: E_Handle\n", 0), 0u);
}

TEST(ExceptionTest, OnlyAnEmptyOrZeroLogTargetKeepsTheLogLineOff) {
    struct Case {
        const char* target;
        int logged;
    } cases[] = {{"", 0}, {"0", 0}, {"00", 1}, {" 0", 1}, {"log.txt", 1}};
    LogHandlerScope scope;
    for (const auto& c : cases) {
        gLogged = 0;
        E_Basis e(5, "comment", c.target, "E_Basis", 42, "E_Basis");
        EXPECT_EQ(gLogged, c.logged) << '"' << c.target << '"';
        if (c.logged) {
            EXPECT_EQ(e.LogTarget(), c.target);
            EXPECT_EQ(e.ErrorNumber(), 5);
            EXPECT_EQ(e.Line(), 42);
            EXPECT_EQ(e.Comment(), "comment");
            // The log line holds the source file, line, class, number and comment, separated by
            // tabs.
            EXPECT_NE(gLastLine.find("\tE_Basis\t42\tE_Basis\t5\tcomment\n"), std::string::npos) << gLastLine;
        } else {
            EXPECT_EQ(e.ErrorNumber(), 0);
            EXPECT_EQ(e.Line(), 0);
            EXPECT_TRUE(e.Comment().empty());
            EXPECT_TRUE(e.SourceFile().empty());
            EXPECT_TRUE(e.LogLine().empty());
        }
    }
}

TEST(ExceptionTest, ConstructionTracesFirstAndTheSubclassesAreCaughtByType) {
    TraceLog trace;
    try {
        throw E_Handle(6, "Unknown Handle: 9", "0", "Handle", 7);
    } catch (const E_Basis& e) {
        EXPECT_EQ(e.ErrorNumber(), 0); // logging off
        EXPECT_NE(dynamic_cast<const E_Handle*>(&e), nullptr);
    }
    ASSERT_EQ(trace.calls.size(), 1u);
    EXPECT_EQ(trace.calls[0].function, "E_Basis::E_Basis");
    EXPECT_EQ(trace.calls[0].sourceFile, "E_Basis");
    // The constructor traces with class 1024 and id -1, passing a null comment and a line given as
    // digits.
    EXPECT_EQ(trace.calls[0].traceClass, 1024);
    EXPECT_EQ(trace.calls[0].traceId, -1);
    EXPECT_TRUE(trace.calls[0].commentIsNull);
    EXPECT_FALSE(trace.calls[0].line.empty());
    EXPECT_EQ(trace.calls[0].line.find_first_not_of("0123456789"), std::string::npos);

    // Built from a text alone, the message is that text, and a copy keeps it.
    E_DatenStruktur d("text");
    E_DatenStruktur copy = d;
    EXPECT_EQ(copy.Message(), "text");
}

} // namespace
} // namespace kavrin::test
