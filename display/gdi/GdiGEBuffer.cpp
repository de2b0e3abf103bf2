// The graphics engine's instruction buffer: words grow upward from its start, release entries
// downward from its end; chunks of at most 510 words go to the accelerator, and the buffer is
// reset (its release entries carried out) once everything written has run.
#include "gdi/GdiExt.h"
#include "gdi/GdiGa.h"
#include "gdi/GdiGEWriter.h"
#include "gdi/GdiRes.h"
#include "gdi/GaWords.h"
#include <cstring>

namespace {

struct Engine {
    bool started = false;
    GDI_HANDLE buffer = 0;
    GDI_HANDLE work = 0;
    uint8_t* start = nullptr;     // first word of the buffer
    uint8_t* workBlock = nullptr;
    // Positions in words from the start.
    uint32_t write = 0;
    uint32_t nextToSend = 0;
    uint32_t chunkStart = 0;
    uint32_t releaseBottom = kGdiGEBufferWords;
    uint16_t batch = 0;
    bool idle = true;
    bool sent = false;
    uint16_t paletteCache[256] = {};
};
Engine g_ge;

void CheckStarted() { GDI_CHECK(g_ge.started, GDI_ERR_NOT_INITIALIZED); }

uint32_t EntryAt(uint32_t index) { return ga::ReadWord(g_ge.start + 4 * index); }

// Carries out one release entry.
void Release(uint32_t entry)
{
    switch (entry & 0xF0000000) {
    case kGdiGEReleaseResource:
        GdiResUnlock(GDI_HANDLE(entry & 0xFFFF));
        break;
    case kGdiGEReleaseGlyph: {
        // The slot header's third field is its use count.
        uint8_t* slot = GdiGaMemoryBase() + (entry & 0x00FFFFFF);
        uint16_t uses;
        std::memcpy(&uses, slot + 4, 2);
        if (uses > 0)
            --uses;
        std::memcpy(slot + 4, &uses, 2);
        break;
    }
    default:
        break;
    }
}

// Everything written has run: rewind the positions and carry out the release entries from the
// top down, in the order they were written.
void Reset()
{
    g_ge.write = g_ge.nextToSend = g_ge.chunkStart = 0;
    // The list is emptied first, so a panic inside one entry leaves no entry to run twice.
    const uint32_t bottom = g_ge.releaseBottom;
    g_ge.releaseBottom = kGdiGEBufferWords;
    for (uint32_t i = kGdiGEBufferWords; i-- > bottom;)
        Release(EntryAt(i));
}

void SendChunk(bool screen)
{
    uint32_t count = g_ge.write - g_ge.nextToSend;
    if (count > kGdiGEChunkWords)
        count = kGdiGEChunkWords;
    g_ge.chunkStart = g_ge.nextToSend;
    g_ge.nextToSend += count;
    if (count == 0)
        return;
    g_ge.idle = false;
    g_ge.sent = true;
    const uint8_t* words = g_ge.start + 4 * g_ge.chunkStart;
    if (screen)
        GdiGaSendScreenSequence(words, uint16_t(count));
    else
        GdiGaSendSequence(words, uint16_t(count));
}

}  // namespace

void GdiGEInit()
{
    GDI_CHECK(!g_ge.started, GDI_ERR_ALREADY_INITIALIZED);
    GDI_HANDLE buffer = GdiMemAlloc(kGdiGEBufferBytes, GDI_MEMCLASS_ENGINE, GDI_MEM_PAGE);
    GDI_CHECK(buffer != 0, GDI_ERR_OUT_OF_MEMORY);
    GDI_HANDLE work = GdiMemAlloc(kGdiGEWorkBytes, GDI_MEMCLASS_ENGINE, 0);
    GDI_CHECK(work != 0, GDI_ERR_OUT_OF_MEMORY);
    if (buffer == 0 || work == 0)
        return;
    g_ge = Engine{};
    g_ge.buffer = buffer;
    g_ge.work = work;
    g_ge.start = static_cast<uint8_t*>(GdiMemLock(buffer));
    g_ge.workBlock = static_cast<uint8_t*>(GdiMemLock(work));
    for (uint16_t& v : g_ge.paletteCache)
        v = 0xFFFF;
    GdiGaSetHook(GdiGESequenceDone);
    g_ge.idle = true;
    g_ge.started = true;
}

void GdiGEDone()
{
    GdiGaSetHook(nullptr);
    g_ge.started = false;
}

bool GdiGEIsStarted() { return g_ge.started; }

void GdiGESend()
{
    CheckStarted();
    SendChunk(false);
}

void GdiGESendScreen()
{
    CheckStarted();
    SendChunk(true);
}

void GdiGESequenceDone()
{
    g_ge.sent = false;
    g_ge.idle = false;
    SendChunk(false);
    if (!g_ge.sent)
        g_ge.idle = true;
}

void GdiGEWaitSpace(int16_t n)
{
    CheckStarted();
    const uint32_t need = n < 0 ? 0 : uint32_t(n);
    uint16_t attempt = 0;
    while (g_ge.chunkStart != g_ge.write) {
        if (GdiGEFreeWords() >= need)
            return;
        if (g_ge.idle)
            SendChunk(false);
        GdiGaWait(++attempt);
    }
    if (g_ge.write != 0 || g_ge.releaseBottom != kGdiGEBufferWords)
        Reset();
}

void GdiGEFlush()
{
    CheckStarted();
    if (GdiGEFreeWords() < kGdiGEBufferWords)
        GdiGEWaitSpace(int16_t(kGdiGEBufferWords));
}

void GdiGEBeginBatch()
{
    CheckStarted();
    if (g_ge.batch++ == 0)
        GdiGEFlush();
}

void GdiGEEndBatch()
{
    CheckStarted();
    if (g_ge.batch > 0 && --g_ge.batch == 0 && g_ge.idle)
        SendChunk(false);
}

uint32_t GdiGEFreeWords() { return g_ge.releaseBottom - g_ge.write; }

void GdiGEWrite(uint32_t word)
{
    if (GdiGEFreeWords() < 1)
        GdiGEWaitSpace(1);
    ga::WriteWord(g_ge.start + 4 * g_ge.write, word);
    ++g_ge.write;
}

void GdiGEWrite(const uint32_t* words, uint32_t count)
{
    if (GdiGEFreeWords() < count)
        GdiGEWaitSpace(int16_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        ga::WriteWord(g_ge.start + 4 * g_ge.write, words[i]);
        ++g_ge.write;
    }
}

void GdiGEAddRelease(uint32_t entry)
{
    if (GdiGEFreeWords() < 1)
        GdiGEWaitSpace(1);
    --g_ge.releaseBottom;
    ga::WriteWord(g_ge.start + 4 * g_ge.releaseBottom, entry);
}

bool GdiGEIdle() { return g_ge.idle; }

uint16_t GdiGEBatchDepth() { return g_ge.batch; }

uint8_t* GdiGEWorkBlock() { return g_ge.workBlock; }

int32_t GdiGEOffset(const void* address)
{
    return int32_t(static_cast<const uint8_t*>(address) - GdiGaMemoryBase());
}

uint16_t* GdiGEScreenPaletteCache() { return g_ge.paletteCache; }

GdiGEPositions GdiGEGetPositions() { return {g_ge.write, g_ge.nextToSend, g_ge.chunkStart, g_ge.releaseBottom}; }

const uint8_t* GdiGEBufferStart() { return g_ge.start; }
