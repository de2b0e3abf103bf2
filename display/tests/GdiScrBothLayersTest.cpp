// One window shown on both screen layers: it stays a layer window, which cannot be destroyed or
// lose its view, for as long as either layer shows it, whichever layer lets it go first.
#include "GdiDrawRig.h"

namespace {

class BothLayers : public DrawRig {
protected:
    GdiWndInfo InfoOf(GDI_HANDLE w)
    {
        GdiWndInfo i;
        GdiWndGetInfo(w, &i);
        return i;
    }
};

} // namespace

TEST_F(BothLayers, TheWindowStaysALayerWindowUntilNoLayerShowsIt)
{
    struct Order {
        const char* name;
        uint16_t first, second;
    };
    for (const Order& o : {Order{"additional first", GDI_SCR_ADDITIONAL, GDI_SCR_MAIN},
                           Order{"main first", GDI_SCR_MAIN, GDI_SCR_ADDITIONAL}}) {
        const GDI_HANDLE w = GdiWndCreate(0, 0, 60, 40, nullptr, 0);
        ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, w)) << o.name;
        ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_MAIN, w)) << o.name;
        EXPECT_EQ(2, InfoOf(w).viewCount) << o.name;

        // One layer lets it go; the other still shows it.
        GdiScrSetLayerWindow(o.first, 0);
        EXPECT_EQ(w, GdiScrGetLayerWindow(o.second)) << o.name;
        EXPECT_TRUE(GdiWndGetFlags(w) & GDI_WND_LAYER) << o.name;
        EXPECT_EQ(1, InfoOf(w).viewCount) << o.name;
        EXPECT_NE(0, InfoOf(w).view) << o.name;
        EXPECT_PANIC(GDI_ERR_LAYER_WINDOW, GdiWndDestroy(w)) << o.name;
        EXPECT_PANIC(GDI_ERR_LAYER_WINDOW, GdiWndDetachView(w)) << o.name;
        EXPECT_EQ(GDI_MEMCLASS_WINDOW, GdiMemGetClass(w)) << o.name << ": the window is still there";
        EXPECT_PANIC(0, GdiScrUpdate()) << o.name;

        // The other layer lets it go too: now it is an ordinary window again.
        GdiScrSetLayerWindow(o.second, 0);
        EXPECT_FALSE(GdiWndGetFlags(w) & GDI_WND_LAYER) << o.name;
        EXPECT_EQ(0, InfoOf(w).viewCount) << o.name;
        EXPECT_PANIC(0, GdiWndDestroy(w)) << o.name;
        EXPECT_PANIC(0, GdiScrUpdate()) << o.name;
    }
}

// The window replaced on one layer by another window, and shown again on the layer that shows it
// already: the layer flag follows what the layers show.
TEST_F(BothLayers, ReplacingOrRepeatingTheWindowOnOneLayerKeepsTheFlagRight)
{
    const GDI_HANDLE w = GdiWndCreate(0, 0, 60, 40, nullptr, 0);
    const GDI_HANDLE other = GdiWndCreate(0, 0, 30, 20, nullptr, 0);
    ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, w));
    ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_MAIN, w));
    // The same window again on the main layer.
    ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_MAIN, w));
    EXPECT_TRUE(GdiWndGetFlags(w) & GDI_WND_LAYER);
    EXPECT_EQ(2, InfoOf(w).viewCount);
    // Another window takes the additional layer: the main layer still shows w.
    ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, other));
    EXPECT_TRUE(GdiWndGetFlags(w) & GDI_WND_LAYER);
    EXPECT_TRUE(GdiWndGetFlags(other) & GDI_WND_LAYER);
    EXPECT_EQ(1, InfoOf(w).viewCount);
    // And the root takes the main layer back: w is free.
    ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_MAIN, root));
    EXPECT_FALSE(GdiWndGetFlags(w) & GDI_WND_LAYER);
    EXPECT_EQ(0, InfoOf(w).viewCount);
    EXPECT_PANIC(0, GdiWndDestroy(w));
    EXPECT_PANIC(GDI_ERR_LAYER_WINDOW, GdiWndDestroy(other));
    GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, 0);
    EXPECT_PANIC(0, GdiWndDestroy(other));
    EXPECT_PANIC(0, GdiScrUpdate());
}
