#include "platform/MessageBox.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBox, RecordingDoubleAnswersAndRestores) {
    IMessageBox* before = &MessageBoxService();
    {
        RecordingMessageBox box;
        box.answers.push_back(IDNO);
        EXPECT_EQ(ShowMessageBox("Text", "Caption", MB_YESNOCANCEL), IDNO);
        EXPECT_EQ(ShowMessageBox("Again", "C", MB_YESNOCANCEL), IDYES); // queue empty: first button
        ASSERT_EQ(box.calls.size(), 2u);
        EXPECT_EQ(box.calls[0].caption, "Caption");
        EXPECT_EQ(box.calls[1].style, unsigned(MB_YESNOCANCEL));
    }
    EXPECT_EQ(&MessageBoxService(), before);
}

TEST(MessageBox, DefaultButtonPerStyle) {
    const std::pair<unsigned, int> cases[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_YESNOCANCEL, IDYES}, {MB_YESNO, IDYES}, {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_ICONHAND | MB_SETFOREGROUND, IDOK}, {0xF, IDOK},
    };
    for (auto [style, button] : cases)
        EXPECT_EQ(DefaultButton(style), button) << style;
}
