/*
 * Keeps one exception sink for the whole application under a mutex and hands reported exceptions
 * to it, or prints them to standard error when no sink is installed.
 */
#include "platform/net/EventExceptions.h"

#include <cstdio>
#include <mutex>

#include "platform/Exception.h"

namespace platform {

namespace {

std::mutex g_mutex;
TEventExceptionSink g_sink;

void DefaultSink(const std::exception& e) {
    auto* pe = dynamic_cast<const Exception*>(&e);
    std::fprintf(stderr, "exception in event handler (help context %d): %s\n",
                 pe ? pe->HelpContext() : 0, e.what());
}

} // namespace

void SetEventExceptionSink(TEventExceptionSink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

void ReportEventException(const std::exception& e) noexcept {
    // The sink is copied under the lock and called after the lock is released, so a sink may
    // itself call SetEventExceptionSink without deadlocking on the non-recursive mutex.
    TEventExceptionSink sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        sink = g_sink;
    }
    try {
        if (sink)
            sink(e);
        else
            DefaultSink(e);
    } catch (...) {
    }
}

} // namespace platform
