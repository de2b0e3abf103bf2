#pragma once
// Stand-in for the maker's trace library: its one entry function, and a hook through which a
// test (or a host) sees the calls. Without a recorder the calls are dropped.
#include <cstdint>
#include <functional>
#include <string>

extern "C" __attribute__((visibility("default"))) void LogFktStart(const char* function, std::int32_t traceClass,
                                                                   std::int32_t traceId, const char* sourceFile,
                                                                   const char* line, const char* comment);

namespace sorvik {

struct TraceCall {
    std::string function;
    std::int32_t traceClass;
    std::int32_t traceId;
    std::string sourceFile;
    std::string line;
    bool commentIsNull;
};

using TraceRecorder = std::function<void(const TraceCall&)>;

// Installs the recorder (an empty function removes it). Not synchronised: set it while no
// other thread traces.
__attribute__((visibility("default"))) void SetTraceRecorder(TraceRecorder recorder);

} // namespace sorvik
