#pragma once
// One application-wide sink for exceptions that escape an event handler.
// Socket and timer events run from the Qt event loop, which must never see an exception:
// the dispatchers catch it and hand it here. The main window filters it by help context.
#include <exception>
#include <functional>
#include <stdexcept>

namespace platform {

using TEventExceptionSink = std::function<void(const std::exception&)>;

// Installs the sink; an empty function restores the default (the message on standard error).
void SetEventExceptionSink(TEventExceptionSink sink);

// Hands an exception to the sink. Never throws: a sink that throws is ignored.
void ReportEventException(const std::exception& e) noexcept;

// Runs f and reports whatever it throws; returns false when it threw.
template <typename F>
bool RunEventHandler(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ReportEventException(e);
    } catch (...) {
        ReportEventException(std::runtime_error("unknown exception in an event handler"));
    }
    return false;
}

} // namespace platform
