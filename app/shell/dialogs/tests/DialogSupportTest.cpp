// Shared pieces: addresses compared by value, whole numbers, feed URL completion, help and
// edit limits.
#include <gtest/gtest.h>

#include <QTest>

#include <tuple>

#include "app/shell/dialogs/DialogSupport.h"
#include "app/shell/dialogs/DlgRssFeed.h"
#include "testing/support/QtTestApp.h"

using namespace anvira::dialogs;

TEST(DialogSupport, AddressesCompareByValue) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"10.1.1.12", " 10.  1.  1. 12", true}, {"192.168.001.010", "192.168.1.10", true},
        {"10.1.1.12", "10.1.1.13", false},      {"1.2.3", "1.2.3", true},
        {"1.2.3", "1.2.3.0", false},            {"", "0.0.0.0", false},
    };
    for (auto [a, b, same] : cases) EXPECT_EQ(SameAddress(a, b), same) << a << " / " << b;
}

// Accepted are optional leading spaces, an optional sign, then decimal digits. Trailing spaces,
// letters, hex and values beyond 32 bits give no number.
TEST(DialogSupport, WholeNumbersAcceptOnlyDecimalIntegers) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"65535", 65535}, {"0", 0}, {"-1", -1}, {"  12", 12}, {"+7", 7},
        {"", std::nullopt}, {"12a", std::nullopt}, {"12 ", std::nullopt}, {"0x10", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (auto [in, out] : cases) EXPECT_EQ(WholeNumber(in), out) << in;
}

// The two long cases sit on the 240-byte edge: 233 + 7 fits, 234 + 7 does not. A "://" later in
// the text is not a scheme.
TEST(DialogSupport, FeedUrlsGetHttpOnlyWithoutScheme) {
    const std::string long233(233, 'a');
    const std::string long234(234, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"example.com/rss", "http://example.com/rss"},
        {"", "http://"},
        {"http://example.com/rss", "http://example.com/rss"},
        {"https://example.com/rss", "https://example.com/rss"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"feed.example/?u=http://x", "http://feed.example/?u=http://x"},
        {long233, "http://" + long233},   // 240 characters: fits
        {long234, long234},               // would not fit the field: kept
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CompleteFeedUrl(in), out) << in;
}

TEST(DialogSupport, HelpButtonsCallTheInstalledHandler) {
    int calls = 0;
    SetHelpHandler([&] { ++calls; });
    ShowHelp();
    // Installing an empty handler restores the default, so the second ShowHelp leaves the counter
    // at 1.
    SetHelpHandler({});
    ShowHelp();   // default: a log line only
    EXPECT_EQ(calls, 1);
}

// A stored text longer than the limit is not cut. After a text that fits, the edit has the limit
// of 17.
TEST(DialogSupport, StoredTextLongerThanTheLimitIsShownWhole) {
    testsupport::QtApp();
    QLineEdit edit;
    SetLimitedText(&edit, QString(20, 'x'), 17);   // e.g. a password read from a project file
    EXPECT_EQ(edit.text().size(), 20);
    SetLimitedText(&edit, "kurz", 17);
    EXPECT_EQ(edit.maxLength(), 17);
}
