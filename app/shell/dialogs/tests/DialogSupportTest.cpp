// Shared pieces: padded address form, whole numbers, character sets, feed URL completion and
// the entry of the masked IP edit.
#include <gtest/gtest.h>

#include <QTest>

#include "app/shell/dialogs/DialogSupport.h"
#include "app/shell/dialogs/DlgRssFeed.h"
#include "dialogs/tests/QtTestApp.h"

using namespace anvira::dialogs;

TEST(DialogSupport, AddressesArePaddedToRightAlignedGroups) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.1.1.12", " 10.  1.  1. 12"},
        {"192.168.1.10", "192.168.  1. 10"},
        {"0.0.0.0", "  0.  0.  0.  0"},
        {"", "   .   .   .   "},
        {" 10.  1.  1. 12", " 10.  1.  1. 12"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(PadAddress(in), out) << in;
}

TEST(DialogSupport, WholeNumbersAcceptOnlyDecimalIntegers) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"65535", 65535}, {"0", 0}, {"-1", -1}, {"  12", 12}, {"+7", 7},
        {"", std::nullopt}, {"12a", std::nullopt}, {"12 ", std::nullopt}, {"0x10", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (auto [in, out] : cases) EXPECT_EQ(WholeNumber(in), out) << in;
}

TEST(DialogSupport, CodePagesGiveTheirCharacterSets) {
    const std::pair<int, int> cases[] = {{1250, 238}, {1251, 204}, {1252, 1}, {1253, 161}, {1254, 162}, {437, 1}};
    for (auto [cp, cs] : cases) EXPECT_EQ(CharsetOfCodePage(cp), cs) << cp;
}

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

TEST(DialogSupport, DotKeyRightAlignsTheGroupAndMovesOn) {
    TIpMaskEdit edit;
    edit.show();
    edit.setFocus();
    edit.SetAddressText("");
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, "10.1.1.12");
    EXPECT_EQ(edit.MaskedText(), " 10.  1.  1.12 ");
    // '.' at the very start leaves the group empty and goes to the next one.
    edit.SetAddressText("");
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, ".5");
    EXPECT_EQ(edit.MaskedText(), "   .5  .   .   ");
}

TEST(DialogSupport, HelpButtonsCallTheInstalledHandler) {
    int calls = 0;
    SetHelpHandler([&] { ++calls; });
    ShowHelp();
    SetHelpHandler({});
    ShowHelp();   // default: a log line only
    EXPECT_EQ(calls, 1);
}

TEST(DialogSupport, StoredTextLongerThanTheLimitIsShownWhole) {
    QLineEdit edit;
    SetLimitedText(&edit, QString(20, 'x'), 17);   // e.g. a password read from a project file
    EXPECT_EQ(edit.text().size(), 20);
    SetLimitedText(&edit, "kurz", 17);
    EXPECT_EQ(edit.maxLength(), 17);
}
