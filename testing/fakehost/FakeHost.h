#pragma once
// A host window of the tool family on the window-message bus, for tests of the base-class
// library: it answers the data objects' messages from a small project tree and records every
// message it received.
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "basic/Kavrin.h"

namespace fakehost {

class FakeHost {
public:
    struct Message {
        platform::UINT msg;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
        // A copy of the record of message 1161, taken while it was valid.
        std::optional<kavrin::tagRecDatenTransport> transport;
    };

    // Creates the window on the calling thread; the handle manager starts empty.
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    platform::HWND Window() const { return window_; }

    // The messages received, in order, and those of one number.
    const std::vector<Message>& Messages() const { return messages_; }
    std::vector<Message> MessagesOf(platform::UINT msg) const;
    void ClearMessages() { messages_.clear(); }
    // Handles the posted messages waiting for this thread (message 1130).
    int ProcessPosted() { return platform::ProcessPendingMessages(); }

    // The handle manager handed out for message 1131 (null: the host has none).
    kavrin::TEibHandle* manager;
    // The project tree: objects by handle (messages 1125 and 1161 command 16).
    std::map<int, kavrin::TDataBasis*> objects;
    // The records of the tree by handle; message 1127 finds side records here by Next, and 1128
    // deletes the record of the handle in lParam.
    std::map<int, kavrin::TDatenStruktur> records;
    // New side records handed out for a Next of 0 (stable addresses).
    std::list<kavrin::TDatenStruktur> newSideRecords;

    // Answers.
    bool answerSideRecord = true;           // 1127: false answers 0
    platform::LRESULT deleteAnswer = 1;     // 1128
    platform::LRESULT transportAnswer = 1;  // 1161
    platform::LRESULT datensatzAnswer = 0;  // 1164
    platform::LRESULT showTagsAnswer = 0;   // 1208
    kavrin::AnsiString folderName;          // written for command 15

private:
    platform::LRESULT Handle(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);

    platform::HWND window_ = 0;
    std::list<int> noHandles_;
    kavrin::TEibHandle ownManager_;
    std::vector<Message> messages_;
};

} // namespace fakehost
