#pragma once
// Shared pieces of the link's tests: the application object, the event-exception recorder
// and byte helpers.
#include <QCoreApplication>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/net/EventExceptions.h"

namespace lumardtest {

using Bytes = std::vector<uint8_t>;

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "lumard_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Records what reaches the event-exception sink while it lives.
struct SinkRecorder {
    struct Entry {
        std::string text;
        int helpContext;
    };
    std::vector<Entry> entries;
    SinkRecorder() {
        platform::SetEventExceptionSink([this](const std::exception& e) {
            auto* pe = dynamic_cast<const platform::Exception*>(&e);
            entries.push_back({e.what(), pe ? pe->HelpContext() : -1});
        });
    }
    ~SinkRecorder() { platform::SetEventExceptionSink(nullptr); }
};

inline Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One device message: code, packet, count, data padded with zeros to length.
inline Bytes Msg(uint16_t code, uint16_t packet, uint16_t count, std::size_t length, uint8_t fill = 0xA5) {
    Bytes m = Concat({Le16(code), Le16(packet), Le16(count)});
    while (m.size() < length)
        m.push_back(uint8_t(fill + m.size()));
    return m;
}

} // namespace lumardtest
