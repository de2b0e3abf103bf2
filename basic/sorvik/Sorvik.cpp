/*
 * Passes each LogFktStart call to the recorder set through SetTraceRecorder, turning null strings
 * into empty ones, and drops the call while no recorder is set.
 */
#include "basic/sorvik/Sorvik.h"

namespace {
sorvik::TraceRecorder& Recorder() {
    static sorvik::TraceRecorder recorder;
    return recorder;
}
} // namespace

extern "C" void LogFktStart(const char* function, std::int32_t traceClass, std::int32_t traceId,
                            const char* sourceFile, const char* line, const char* comment) {
    auto& r = Recorder();
    if (!r)
        return;
    // Of the comment only whether it was null is kept.
    r(sorvik::TraceCall{function ? function : "", traceClass, traceId, sourceFile ? sourceFile : "",
                        line ? line : "", comment == nullptr});
}

namespace sorvik {
void SetTraceRecorder(TraceRecorder recorder) { Recorder() = std::move(recorder); }
} // namespace sorvik
