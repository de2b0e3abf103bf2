// The RSS feed dialog: the eight feeds from the record, URL completion on leaving, OK with the
// 16-bit interval check, Cancel, texts and picture.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/shell/dialogs/DlgRssFeed.h"
#include "app/shell/dialogs/tests/DialogTesting.h"

using anvira::dialogs::TFormRssFeed;

namespace {

// Fixture that stores eight URLs, an interval of 2 for feed 1 and feed 3 as active, then clears
// the modified flag.
class RssFeedDialog : public dialog_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (int i = 0; i < 8; ++i) project.SetFeedURL("http://feed" + std::to_string(i) + ".example/rss", i);
        project.SetFeedUpdate(2, 1);
        project.SetFeedActive(true, 3);
        project.ClearModified();
        dlg = std::make_unique<TFormRssFeed>(nullptr, &project);
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    // Gives the control set of feed n from the dialog's Feeds array.
    TFormRssFeed::TFeedControls& Feed(int n) { return dlg->Feeds[static_cast<size_t>(n)]; }
    std::unique_ptr<TFormRssFeed> dlg;
};

} // namespace

TEST_F(RssFeedDialog, ShowsTheFeedsWithTheTexts) {
    EXPECT_EQ(dlg->windowTitle(), "RSS Feed eintragen");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Feed(i).group->title(), "RSS Feed " + QString::number(i + 1));
        EXPECT_EQ(Feed(i).active->text(), "Feed aktiv");
        EXPECT_EQ(Feed(i).before->text(), "Aktualisieren alle ");
        EXPECT_EQ(Feed(i).after->text(), "Stunden");
        EXPECT_EQ(Feed(i).url->maxLength(), 240);
        EXPECT_EQ(Feed(i).url->text(), "http://feed" + QString::number(i) + ".example/rss");
    }
    EXPECT_EQ(Feed(0).interval->text(), "10");   // a new project's 600 minutes
    EXPECT_EQ(Feed(1).interval->text(), "2");
    EXPECT_TRUE(Feed(3).active->isChecked());
    EXPECT_FALSE(Feed(2).active->isChecked());
}

TEST_F(RssFeedDialog, LeavingAUrlCompletesItsScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"example.com/a", "http://example.com/a"},
        {"https://secure.example/rss", "https://secure.example/rss"},
        {"", "http://"},
    };
    for (auto [typed, shown] : cases) {
        Type(Feed(4).url, typed);
        QTest::keyClick(Feed(4).url, Qt::Key_Tab);
        EXPECT_EQ(Feed(4).url->text(), shown) << typed;
    }
}

// OK stores every feed; hours go into the transmit record as minutes, and zero and non-numbers
// both store 0.
TEST_F(RssFeedDialog, OkStoresAllFeeds) {
    Type(Feed(7).url, "https://last.example");
    Type(Feed(0).interval, "24");
    Type(Feed(2).interval, "0");
    Type(Feed(5).interval, "abc");
    Feed(6).active->click();
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(project.GetFeedURL(7), "https://last.example");
    // 24 hours times 60 gives 1440 minutes.
    EXPECT_EQ(project.GetFeedTransmit(0).UpdateInterval, 1440);
    EXPECT_EQ(project.GetFeedUpdate(0), 24);
    EXPECT_EQ(project.GetFeedUpdate(2), 0);
    EXPECT_EQ(project.GetFeedUpdate(5), 0);
    EXPECT_TRUE(project.GetFeedActive(6));
}

// Hours above 1092 or below 0 are refused; 1092 times 60 is 65520, which fits 16 bits, while 1093
// times 60 is 65580, which does not.
TEST_F(RssFeedDialog, IntervalsThatDoNotFitSixteenBitsAreRefused) {
    Type(Feed(1).interval, "1093");
    Type(Feed(4).interval, "-1");
    Type(Feed(0).interval, "1092");
    Type(Feed(2).url, "http://changed.example");
    boxes.calls.clear();
    dlg->BtnOkClick();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(boxes.calls.size(), 1u);
    // Feed numbers in the message count from 1, so indexes 1 and 4 appear as feeds 2 and 5.
    EXPECT_EQ(boxes.calls[0].text,
              Text(27) + "\nRSS Feed 2: Das Aktualisierungsintervall muss zwischen 0 und 1092 Stunden liegen."
                         "\nRSS Feed 5: Das Aktualisierungsintervall muss zwischen 0 und 1092 Stunden liegen.");
    EXPECT_EQ(boxes.calls[0].caption, Text(42));
    // A refused OK stores nothing, also not what passed.
    EXPECT_EQ(project.GetFeedUpdate(1), 2);
    EXPECT_EQ(project.GetFeedTransmit(0).UpdateInterval, 600);
    EXPECT_EQ(project.GetFeedURL(2), "http://feed2.example/rss");
    Type(Feed(1).interval, "3");
    Type(Feed(4).interval, "0");
    dlg->BtnOkClick();
    EXPECT_EQ(dlg->result(), 1);
    // After the corrections the OK passes and feed 0's 1092 hours are stored as 65520 minutes.
    EXPECT_EQ(project.GetFeedTransmit(0).UpdateInterval, 65520);
    EXPECT_EQ(project.GetFeedURL(2), "http://changed.example");
}

// The arrows step the interval only between 1 and 24: up at 24 and down at 1 leave the value as it
// is.
TEST_F(RssFeedDialog, ArrowsStepWithinOneToTwentyFour) {
    Type(Feed(0).interval, "24");
    Feed(0).up->click();
    EXPECT_EQ(Feed(0).interval->text(), "24");
    Type(Feed(0).interval, "1");
    Feed(0).down->click();
    EXPECT_EQ(Feed(0).interval->text(), "1");
    Feed(0).up->click();
    EXPECT_EQ(Feed(0).interval->text(), "2");
}

TEST_F(RssFeedDialog, CancelLeavesTheFeedsAsTheyWere) {
    // Copy of the project before the edits, compared feed by feed after Cancel.
    const anvira::TProjectData before = project;
    Type(Feed(0).url, "neu.example");
    Type(Feed(0).interval, "5");
    Feed(0).active->click();
    dlg->BtnCancel->click();
    EXPECT_EQ(dlg->result(), 2);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(project.GetFeedURL(i), before.GetFeedURL(i));
        EXPECT_EQ(project.GetFeedUpdate(i), before.GetFeedUpdate(i));
        EXPECT_EQ(project.GetFeedActive(i), before.GetFeedActive(i));
    }
    EXPECT_FALSE(project.GetModified());
}

// A refused OK followed by Cancel keeps even the URL that passed out of the project.
TEST_F(RssFeedDialog, RefusedOkStoresNothing) {
    Type(Feed(0).url, "http://neu.example/rss");
    Type(Feed(2).interval, "2000");
    boxes.calls.clear();
    dlg->BtnOkClick();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(boxes.calls.size(), 1u);
    dlg->BtnCancel->click();
    EXPECT_EQ(project.GetFeedURL(0), "http://feed0.example/rss");
    EXPECT_FALSE(project.GetModified());
}

TEST_F(RssFeedDialog, OkWithoutAnyChangeLeavesTheProjectUnmodified) {
    // Minutes that are no whole hours (here the low 16 bits of 1093 hours: 44 minutes) show
    // as whole hours and must not be stored again.
    dlg.reset();
    // 1093 hours make 65580 minutes; kept to 16 bits this is 65580 minus 65536, 44 minutes.
    project.SetFeedUpdate(1093, 5);
    project.ClearModified();
    dlg = std::make_unique<TFormRssFeed>(nullptr, &project);
    // 44 minutes show as 0 whole hours; OK must not store 0 back over them.
    EXPECT_EQ(Feed(5).interval->text(), "0");
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_FALSE(project.GetModified());
}

TEST_F(RssFeedDialog, LooksLikeItsReference) {
    // Compares the dialog's look with the stored reference "rss_feed".
    ExpectLooksLike(dlg.get(), "rss_feed");
}
