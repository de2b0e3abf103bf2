// Log channel of the display library: the host's callback, code word and text buffer.
#include "base/DispLog.h"
#include <cstdio>

namespace {
struct LogChannel {
    DispLogCallback callback = nullptr;
    int16_t* codeWord = nullptr;
    char* buffer = nullptr;
    uint16_t length = 0;
};

LogChannel g_log;
int16_t g_lastResult = RET_OK;

void Deliver(int16_t code)
{
    if (g_log.codeWord)
        *g_log.codeWord = code;
    g_log.callback(g_log.codeWord, g_log.buffer);
}
} // namespace

void DispLogInstall(DispLogCallback callback, int16_t* codeWord, char* buffer, uint16_t length)
{
    g_log.callback = callback;
    g_log.codeWord = codeWord;
    // A short buffer is dropped as a whole: reports then carry a null text.
    g_log.buffer = (buffer && length >= kDispLogMinBuffer) ? buffer : nullptr;
    g_log.length = g_log.buffer ? length : 0;
}

void DispLogReport(int16_t code, int line, const char* function)
{
    if (!g_log.callback)
        return;
    if (g_log.buffer)
        std::snprintf(g_log.buffer, g_log.length, "#%4d:%.40s", line, function ? function : "");
    Deliver(code);
}

void DispLogReportDetail(int16_t code, int line, const char* function, const char* detail)
{
    if (!g_log.callback)
        return;
    if (g_log.buffer)
        std::snprintf(g_log.buffer, g_log.length, "#%4d:%.40s / %.40s", line, function ? function : "",
                      detail ? detail : "");
    Deliver(code);
}

int16_t DispLastResult() { return g_lastResult; }

int16_t DispSetLastResult(int16_t code)
{
    g_lastResult = code;
    return code;
}
