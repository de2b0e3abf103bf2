/*
 * Acts as a window on the message bus whose callback passes every message to Handle. Handle first
 * records the message, copying the transport record when one is given, and then answers from
 * public fields the test fills in beforehand: the handle manager, the objects and records by
 * handle, and fixed answer values. Side-record requests may add to newSideRecords, and delete
 * requests remove entries from records.
 */
#include "testing/fakehost/FakeHost.h"

namespace fakehost {

using namespace kavrin;

// noHandles_ is declared before ownManager_, so it already exists when ownManager_ is built from
// it. manager is a public field that a test may set to null or to another manager afterwards.
FakeHost::FakeHost() : manager(nullptr), ownManager_(noHandles_) {
    manager = &ownManager_;
    window_ = platform::CreateBusWindow(
        [this](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) { return Handle(msg, w, l); },
        "FakeKavrinHost");
}

FakeHost::~FakeHost() { platform::DestroyBusWindow(window_); }

std::vector<FakeHost::Message> FakeHost::MessagesOf(platform::UINT msg) const {
    std::vector<Message> out;
    for (const auto& m : messages_)
        if (m.msg == msg)
            out.push_back(m);
    return out;
}

platform::LRESULT FakeHost::Handle(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) {
    Message m{msg, wParam, lParam, std::nullopt};
    // The message is recorded before the switch, so every message is in the log, including ones
    // answered with 0.
    if (msg == KM_DATENTRANSPORT && lParam)
        m.transport = *reinterpret_cast<const tagRecDatenTransport*>(lParam);
    messages_.push_back(m);

    switch (msg) {
    case KM_GETHANDLEMANAGER:
        return reinterpret_cast<platform::LRESULT>(manager);
    case KM_GETDATAPOINTER: {
        auto it = objects.find(static_cast<int>(wParam));
        return it == objects.end() ? 0 : reinterpret_cast<platform::LRESULT>(it->second);
    }
    case KM_GETNEBENDATENSATZ: {
        if (!answerSideRecord)
            return 0;
        int next = static_cast<int>(lParam);
        if (next != 0) {
            auto it = records.find(next);
            if (it != records.end())
                return reinterpret_cast<platform::LRESULT>(&it->second);
        }
        // Both a Next of 0 and an unknown Next receive a freshly appended default record.
        newSideRecords.emplace_back();
        return reinterpret_cast<platform::LRESULT>(&newSideRecords.back());
    }
    case KM_DELETEDS:
        // Erasing a handle that is not present changes nothing; deleteAnswer is returned either
        // way.
        records.erase(static_cast<int>(lParam));
        return deleteAnswer;
    case KM_WRITTEN:
        return 0;
    case KM_DATENTRANSPORT: {
        auto* rec = reinterpret_cast<tagRecDatenTransport*>(lParam);
        if (!rec)
            return 0;
        if (rec->Command == kCmdFolderName && rec->Data1)
            *static_cast<AnsiString*>(rec->Data1) = folderName;
        if (rec->Command == kCmdObjectsOfType && rec->Data2) {
            auto* list = static_cast<std::list<TDataBasis*>*>(rec->Data2);
            // Appends the objects in ascending handle order, skipping null entries and keeping
            // only those whose GetDatentyp equals Value1.
            for (auto& [h, obj] : objects)
                if (obj && obj->GetDatentyp() == rec->Value1)
                    list->push_back(obj);
        }
        return transportAnswer;
    }
    case KM_GETDATENSATZ:
        return datensatzAnswer;
    case KM_SHOWGLOBALPARAMETERTAG:
        return showTagsAnswer;
    default:
        return 0;
    }
}

} // namespace fakehost
