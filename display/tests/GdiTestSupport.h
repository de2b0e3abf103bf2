#pragma once
// Helpers for the graphics library's tests: a memory area for the heap, the started modules,
// and expectations on panics.
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiHash.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>

// A 64-aligned memory area with room for an offset from the alignment.
class TestArea {
public:
    explicit TestArea(uint32_t size) : raw_(new uint8_t[size + 128]), size_(size) {}
    // The area's start, `misalign` bytes past a multiple of 64.
    uint8_t* Start(uint32_t misalign = 0) const
    {
        uintptr_t p = reinterpret_cast<uintptr_t>(raw_.get());
        p = (p + 63) & ~uintptr_t(63);
        return reinterpret_cast<uint8_t*>(p + misalign);
    }
    uint32_t Size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> raw_;
    uint32_t size_;
};

// The code of the panic that `body` raises, or 0 when it returns normally.
template <class F>
uint16_t PanicCode(F&& body)
{
    try {
        body();
    } catch (const GdiPanicError& e) {
        return e.code;
    }
    return 0;
}

#define EXPECT_PANIC(code, stmt) EXPECT_EQ(uint16_t(code), PanicCode([&] { stmt; }))

// Ends every module that a test may have started, whatever state a panic left.
inline void StopAllModules()
{
    GdiBmpDone();
    GdiColorDone();
    GdiResDone();
    GdiHashDone();
    GdiMemDone();
    GdiMemSetDeviceBase(0);
    g_GdiCheck = 1;
}

// The heap alone on an area of `size` bytes.
class HeapFixture : public ::testing::Test {
protected:
    explicit HeapFixture(uint32_t size = 64 * 1024) : area_(size) {}
    void SetUp() override { GdiMemInit(area_.Start(), area_.Size()); }
    void TearDown() override
    {
        EXPECT_EQ(1, GdiMemCheck());
        StopAllModules();
    }
    uint32_t UnitOf(GDI_HANDLE h)
    {
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
        GdiMemUnlock(h);
        return uint32_t((p - area_.Start()) / kGdiMemUnit);
    }
    uint32_t UsedBytes()
    {
        uint32_t used = 0;
        GdiMemGetUsage(&used, nullptr);
        return used;
    }
    TestArea area_;
};

// Heap, hash tables, resources, colours and bitmaps, as the library start brings them up.
class GdiFixture : public ::testing::Test {
protected:
    explicit GdiFixture(uint32_t size = 256 * 1024) : area_(size) {}
    void SetUp() override
    {
        GdiMemInit(area_.Start(), area_.Size());
        GdiHashInit();
        GdiResInit();
        GdiColorInit();
        GdiBmpInit();
    }
    void TearDown() override
    {
        EXPECT_EQ(1, GdiMemCheck());
        StopAllModules();
    }
    uint32_t UsedBytes()
    {
        uint32_t used = 0;
        GdiMemGetUsage(&used, nullptr);
        return used;
    }
    TestArea area_;
};
