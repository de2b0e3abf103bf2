// The remote display: the records' codec, the references resolved from the flash image into
// the store's slots, the memory blocks, the replay into Cendra, the busy notice, the text view
// and the watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/connect/ConnectTexts.h"
#include "app/connect/RemoteDisplay.h"
#include "app/connect/RemoteWatchdog.h"
#include "app/connect/tests/RemoteTestSupport.h"

namespace {

using namespace anvira::connect;
using namespace remotetest;

// Flash addresses of three texts and one picture, used as references throughout the tests.
constexpr uint32_t kText1 = 0x201000, kText2 = 0x201100, kText3 = 0x201200;
constexpr uint32_t kPicture = 0x210000;

// ---- codec ----

TEST(RemoteCodec, ElementFieldsComeFromTheirWireOffsetsAndEveryPointerIsNull) {
    // A zeroed element record of wire size. PutElement writes the fields of w at their wire
    // offsets.
    Bytes b(wire::kElement, 0);
    TWireElement w;
    w.index = 7;
    w.top = -3;
    w.left = 12;
    w.label = kText1;
    w.symbol = kPicture;
    w.diagram = 99;
    w.background = kPicture + 2;
    w.line1[2] = kText2;
    w.line2[3] = kText3;
    w.funcKind = 4;
    PutElement(b, 0, w);
    TElementRefs refs;
    // Decoding copies the plain fields and puts every flash address into refs. Each pointer stays
    // null until the store resolves it.
    const SDyraAnzeigeelement e = DecodeElement(b, refs);
    EXPECT_EQ(e.Index, 7);
    EXPECT_EQ(e.Top, -3);
    EXPECT_EQ(e.Left, 12);
    EXPECT_EQ(e.Width, 100);
    EXPECT_EQ(e.FuncOffset, 60);
    EXPECT_EQ(e.FuncKind, 4);
    EXPECT_EQ(refs.Label, kText1);
    EXPECT_EQ(refs.Symbol, kPicture);
    EXPECT_EQ(refs.Diagram, 99u);
    EXPECT_EQ(refs.BackgroundImage, kPicture + 2);
    EXPECT_EQ(refs.Line1[2], kText2);
    EXPECT_EQ(refs.Line2[3], kText3);
    EXPECT_EQ(e.Label, nullptr);
    EXPECT_EQ(e.FuncText, nullptr);
    EXPECT_EQ(e.Symbol, nullptr);
    EXPECT_EQ(e.Diagram, nullptr);
    EXPECT_EQ(e.BackgroundImage, nullptr);
    for (const SDyraTaste& k : e.Keys) {
        EXPECT_EQ(k.Line1, nullptr);
        EXPECT_EQ(k.Line2, nullptr);
    }
}

// Page layout on the wire: page number at 0, next page at 4, status bar flag at 6, and element i
// at 10 + 134 * i. Sixteen slots end exactly at 10 + 134 * 16 = 2154, where the background
// reference starts; the heading follows at 2158, the colour scheme at 2162 and the font set at
// 2164.
TEST(RemoteCodec, PageAndDisplayFields) {
    Bytes p(wire::kPage, 0);
    // -2 is stored as its 16-bit pattern and must come back signed.
    PutU16(p, 0, uint16_t(-2));
    PutU16(p, 4, 9);
    PutU16(p, 6, 1);
    PutU32(p, 2154, kPicture);
    PutU32(p, 2158, kText1);
    PutU16(p, 2162, uint16_t(-1));
    PutU16(p, 2164, 6);
    TWireElement w;
    w.index = 15;
    PutElement(p, 10 + 134 * 15, w);
    TPageRefs refs;
    const SDyraPage page = DecodePage(p, refs);
    EXPECT_EQ(page.PageNumber, -2);
    EXPECT_EQ(page.NextPage, 9);
    EXPECT_EQ(page.ShowStatusbar, 1);
    EXPECT_EQ(page.ColorScheme, -1);
    EXPECT_EQ(page.FontSet, 6);
    EXPECT_EQ(page.Elements[15].Index, 15);
    EXPECT_EQ(refs.BackgroundImage, kPicture);
    EXPECT_EQ(refs.Heading, kText1);
    EXPECT_EQ(page.BackgroundImage, nullptr);
    EXPECT_EQ(page.Heading, nullptr);

    // Display layout: orientation at 0, font set at 12, a 256-byte keyboard map from 14 to 269,
    // default colour scheme at 270 and the clock flag at 274.
    Bytes d(wire::kDisplay, 0);
    PutU16(d, 0, 1);
    PutU16(d, 12, 5);
    d[14] = 'q';
    d[269] = 'z';
    PutU16(d, 270, 3);
    PutU16(d, 274, 1);
    const SDyraDisplay display = DecodeDisplay(d);
    EXPECT_EQ(display.Orientation, 1);
    EXPECT_EQ(display.FontSet, 5);
    EXPECT_EQ(display.KeyboardMap[0], 'q');
    EXPECT_EQ(display.KeyboardMap[255], 'z');
    EXPECT_EQ(display.DefaultColorScheme, 3);
    EXPECT_EQ(display.Clock24h, 1);
}

// A diagram needs 56 bytes and a curve 18; one byte less is refused. A values block has a 4-byte
// header with the count at 0, followed by 38-byte records. This buffer holds two whole records and
// 37 bytes, so a count of 500 is cut to 2, a count of 1 stays 1, and 3 bytes give 0.
TEST(RemoteCodec, ShortBlocksAreRefusedAndValueCountsCutToTheRecordsHeld) {
    SDyraDiagram d;
    TDiagramRefs dr;
    EXPECT_FALSE(DecodeDiagram(Bytes(55, 0), d, dr));
    EXPECT_TRUE(DecodeDiagram(Bytes(56, 0), d, dr));
    SDyraDataloggerCurve c;
    TCurveRefs cr;
    EXPECT_FALSE(DecodeCurve(Bytes(17, 0), c, cr));
    EXPECT_TRUE(DecodeCurve(Bytes(18, 0), c, cr));
    Bytes v(4 + 38 * 2 + 37, 0);
    PutU16(v, 0, 500);
    EXPECT_EQ(ValuesRecordCount(v), 2);
    PutU16(v, 0, 1);
    EXPECT_EQ(ValuesRecordCount(v), 1);
    EXPECT_EQ(ValuesRecordCount(Bytes(3, 0)), 0);
}

// ---- the store ----

class Store : public ::testing::Test {
protected:
    // The flash is declared before the store so that its image exists when the store is built from
    // it.
    TFlash flash;
    TRemoteStore store{flash.image};
};

// A ranged read copies a text from inside the image. Reference 0 and an address past the window
// both leave the slot's earlier text in place.
TEST_F(Store, TextWithRangeTestKeepsTheSlotForAnAddressOutsideTheImage) {
    flash.Text(kText1, "Wohnzimmer");
    EXPECT_STREQ(store.ReadTextRanged(kText1, store.Labels[3]), "Wohnzimmer");
    // Reference 0 or an address past the window: the slot keeps its text.
    EXPECT_STREQ(store.ReadTextRanged(0, store.Labels[3]), "Wohnzimmer");
    EXPECT_STREQ(store.ReadTextRanged(0x7FFEFF - 100, store.Labels[3]), "Wohnzimmer");
    // Without range test the same addresses empty the slot.
    store.ReadTextUnranged(kText1, store.KeyFirst[0][3]);
    EXPECT_STREQ(store.KeyFirst[0][3].data(), "Wohnzimmer");
    EXPECT_STREQ(store.ReadTextUnranged(0, store.KeyFirst[0][3]), "");
}

// A 150-character text is cut to 100 characters in a label slot and to 40 in a key-line slot, each
// ended by a zero. A 40-byte field without a zero still gives all 40 characters.
TEST_F(Store, TextsLongerThanTheirSlotAreCutAndTerminated) {
    flash.Text(kText1, std::string(150, 'a'));
    EXPECT_EQ(std::string(store.ReadTextRanged(kText1, store.Labels[0])), std::string(100, 'a'));
    EXPECT_EQ(std::string(store.ReadTextUnranged(kText1, store.KeyFirst[1][2])), std::string(40, 'a'));
    Bytes field(40, 'b');
    EXPECT_EQ(std::string(TRemoteStore::CopyText(field, store.FuncTexts[0])), std::string(40, 'b'));
}

struct ImageCase {
    const char* name;
    uint16_t width, height;
    bool taken;
};
class StoreImage : public Store, public ::testing::WithParamInterface<ImageCase> {};

// The pixel function x * 7 + y makes the last pixel's value depend on both dimensions. Checking
// index width * height - 1 therefore proves the row order; for 3 x 2 that is index 5 with value 2
// * 7 + 1 = 15.
TEST_P(StoreImage, OnlyAPictureThatFitsTheSlotIsTaken) {
    const ImageCase& c = GetParam();
    flash.Image(kPicture, 42, c.width, c.height, [](uint16_t x, uint16_t y) { return uint16_t(x * 7 + y); });
    const SDyraImage* image = store.ReadImage(kPicture, store.Symbols[2]);
    if (!c.taken) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    // A picture that fits is decoded into the slot's own record, whose pixel pointer refers to the
    // slot's buffer.
    ASSERT_EQ(image, &store.Symbols[2].Image);
    EXPECT_EQ(image->Id, 42);
    EXPECT_EQ(image->Width, c.width);
    EXPECT_EQ(image->Height, c.height);
    EXPECT_EQ(image->Pixels, store.Symbols[2].Pixels.data());
    const std::size_t last = std::size_t(c.width) * c.height - 1;
    EXPECT_EQ(image->Pixels[last], uint16_t((c.width - 1) * 7 + c.height - 1));
}

// 320 x 240 and 240 x 320 both fit. A side of 321 is refused, and so is 320 x 241 = 77120 pixels,
// more than the 76800 of the slot.
const ImageCase kImages[] = {
    {"Small", 3, 2, true},
    {"FillsTheSlot320x240", 320, 240, true},
    {"Portrait240x320", 240, 320, true},
    {"TooWide", 321, 1, false},
    {"TooHigh", 1, 321, false},
    {"TooManyPixels", 320, 241, false},
};
INSTANTIATE_TEST_SUITE_P(Remote, StoreImage, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return std::string(info.param.name); });

// Reference 0 means no picture at all. An address outside the image still gives a record, with
// zero size and a non-null pixel pointer.
TEST_F(Store, PictureOutsideTheImageIsAnEmptyRecordAndReferenceZeroIsNone) {
    EXPECT_EQ(store.ReadImage(0, store.Symbols[0]), nullptr);
    const SDyraImage* image = store.ReadImage(0x7FFF00, store.Symbols[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 0);
    EXPECT_EQ(image->Height, 0);
    EXPECT_NE(image->Pixels, nullptr);
}

// Blocks are kept by identifier, and a second block with the same identifier replaces the first.
// Up to 2500 bytes are taken; 2501 are refused and nothing is stored. A size of 0 empties the
// whole table, whatever its identifier, even one never stored.
TEST_F(Store, MemoryBlocksReplaceTheirPredecessorAndSizeZeroEmptiesTheTable) {
    Bytes data(2500, 0);
    data[0] = 1;
    EXPECT_TRUE(store.SetMemoryBlock(5, data, 10));
    data[0] = 2;
    EXPECT_TRUE(store.SetMemoryBlock(5, data, 20));
    ASSERT_EQ(store.BlockCount(), 1u);
    EXPECT_EQ(store.FindBlock(5)->size(), 20u);
    EXPECT_EQ(store.FindBlock(5)->at(0), 2);
    EXPECT_TRUE(store.SetMemoryBlock(6, data, 2500));
    EXPECT_FALSE(store.SetMemoryBlock(7, data, 2501));
    EXPECT_EQ(store.FindBlock(7), nullptr);
    EXPECT_TRUE(store.SetMemoryBlock(12345, data, 0));
    EXPECT_EQ(store.BlockCount(), 0u);
}

// A data-logger element: diagram block 10 with curve blocks 11 and 12, values block 13.
class StoreChart : public Store {
protected:
    // Diagram block: title reference at 4, Y-label format at 34, curve block ids at 48 and 52.
    // Curve block: name at 0, values block id at 4, factor at 14. Values block: count 2 at 0,
    // first record from 4 with its first value at record offset 8 and its valid flag at 36.
    void SetUp() override {
        flash.Text(kText1, "Titel");
        flash.Text(kText2, "%.1f");
        flash.Text(kText3, "Kurve");
        Bytes diagram(56, 0);
        PutU32(diagram, 4, kText1);
        PutU32(diagram, 34, kText2);
        PutU32(diagram, 48, 11);
        PutU32(diagram, 52, 12);
        Block(10, diagram);
        Bytes curve(18, 0);
        PutU32(curve, 0, kText3);
        PutU32(curve, 4, 13);
        PutF32(curve, 14, 1.0f);
        Block(11, curve);
        // Seventeen bytes, one short of a curve, so curve 2 resolves to null.
        Block(12, Bytes(17, 0));  // too short for a curve
        Bytes values(4 + 38 * 2, 0);
        PutU16(values, 0, 2);
        PutF32(values, 4 + 8, 21.5f);
        PutU16(values, 4 + 36, 1);
        Block(13, values);
        // funcKind 4 marks a chart element; only such an element follows its diagram reference,
        // here block 10.
        w.funcKind = 4;
        w.diagram = 10;
    }
    // The size is passed as 16 bits; every block in these tests is far below that limit.
    void Block(uint32_t id, const Bytes& b) { ASSERT_TRUE(store.SetMemoryBlock(id, b, uint16_t(b.size()))); }
    SDyraAnzeigeelement Resolve() {
        // Each call encodes and decodes w afresh, so changes to w between calls take effect.
        Bytes b(wire::kElement, 0);
        PutElement(b, 0, w);
        TElementRefs refs;
        SDyraAnzeigeelement e = DecodeElement(b, refs);
        store.ResolveElement(e, refs, 4);
        return e;
    }
    TWireElement w;
};

TEST_F(StoreChart, DiagramCurvesAndValuesAreDecodedIntoTheElementsSlot) {
    const SDyraAnzeigeelement e = Resolve();
    ASSERT_NE(e.Diagram, nullptr);
    EXPECT_STREQ(e.Diagram->Title, "Titel");
    EXPECT_STREQ(e.Diagram->YLabelFormat, "%.1f");
    ASSERT_NE(e.Diagram->Curve1, nullptr);
    EXPECT_STREQ(e.Diagram->Curve1->Name, "Kurve");
    EXPECT_FLOAT_EQ(e.Diagram->Curve1->Factor, 1.0f);
    ASSERT_NE(e.Diagram->Curve1->Values, nullptr);
    EXPECT_EQ(e.Diagram->Curve1->Values->Count, 2);
    EXPECT_FLOAT_EQ(e.Diagram->Curve1->Values->Records[0].Entries[0].Value, 21.5f);
    EXPECT_EQ(e.Diagram->Curve1->Values->Records[0].Valid, 1);
    EXPECT_EQ(e.Diagram->Curve2, nullptr) << "a curve block shorter than a curve is refused";
    // The blocks stay as received: resolving again gives the same.
    const SDyraAnzeigeelement again = Resolve();
    ASSERT_NE(again.Diagram, nullptr);
    ASSERT_NE(again.Diagram->Curve1, nullptr);
    EXPECT_STREQ(again.Diagram->Curve1->Name, "Kurve");
}

TEST_F(StoreChart, MissingOrShortBlocksGiveNullPointers) {
    // A size of 0 empties the whole table, not only block 13, which is why blocks 11 and 10 are
    // stored again.
    Block(13, Bytes{});  // size 0: the whole table goes
    Block(11, Bytes(18, 0));
    Block(10, Bytes(55, 0));
    // With a 55-byte diagram the element gets no diagram.
    EXPECT_EQ(Resolve().Diagram, nullptr) << "a diagram block shorter than a diagram is refused";
    Bytes diagram(56, 0);
    // This diagram names only curve block 11, whose values reference is 0, so the curve resolves
    // without values.
    PutU32(diagram, 48, 11);
    Block(10, diagram);
    const SDyraAnzeigeelement e = Resolve();
    ASSERT_NE(e.Diagram, nullptr);
    ASSERT_NE(e.Diagram->Curve1, nullptr);
    EXPECT_EQ(e.Diagram->Curve1->Values, nullptr) << "the values block is absent";
    // Block 77 does not exist.
    w.diagram = 77;
    EXPECT_EQ(Resolve().Diagram, nullptr);
    w.funcKind = 3;
    w.diagram = 10;
    EXPECT_EQ(Resolve().Diagram, nullptr) << "only a chart element has a diagram";
}

// ---- replay ----

class Replay : public ::testing::Test {
protected:
    // With a display attached, records reach the preview. One test below clears it to check the
    // dropping path.
    void SetUp() override { view.display = &ui; }
    void Send(uint16_t code, const Bytes& r) { remote.Receive(code, r); }

    // A page record with the given elements.
    Bytes Page(const std::vector<TWireElement>& elements, uint32_t heading = 0, uint32_t background = 0) {
        // Page fields lie 6 bytes into the record, each element at 6 + 10 + 134 * index as in the
        // codec test; the heading and background references go at their page offsets.
        Bytes r = Record(kDispSetPageData);
        PutU16(r, 4, uint16_t(-1));
        for (const TWireElement& e : elements)
            PutElement(r, 6 + 10 + 134 * e.index, e);
        PutU32(r, 6 + 2158, heading);
        PutU32(r, 6 + 2154, background);
        return r;
    }

    TCendraHost cendra;
    TManualTimerService timers;
    TClientDisplayInterface ui{timers};
    TStubHost host;
    TView view;
    TFlash flash;
    TRemoteDisplay remote{host, view, flash.image};
};

// The device's default scheme of 5 is replaced by 0 in the record kept for the library. Key label
// references are 4 bytes each from offset 1242; key 7's reference lies outside the image and gives
// an empty label.
TEST_F(Replay, InitDisplayHandsDefaultSchemeZeroAndTheKeyLabels) {
    flash.Text(kText1, "OK");
    Bytes r = Record(kDispInitDisplay);
    PutU16(r, 4 + 270, 5);
    PutU32(r, 1242 + 4 * 6, kText1);
    PutU32(r, 1242 + 4 * 7, 0x100);  // outside the image: empty
    host.logging = true;
    Send(kDispInitDisplay, r);
    EXPECT_EQ(remote.InitDisplayRecord[274], 0);
    EXPECT_STREQ(remote.KeyLabelTable[6], "OK");
    EXPECT_STREQ(remote.KeyLabelTable[7], "");
    // Every record received counts as one proof of life for the watchdog.
    EXPECT_EQ(host.retriggers, 1);
    // The log shows the scheme the library got.
    const std::vector<std::string> lines = CommandLogLines(kDispInitDisplay, TWireBytes(remote.InitDisplayRecord));
    ASSERT_GE(host.log.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(host.log.begin(), host.log.begin() + std::ptrdiff_t(lines.size())), lines);
    EXPECT_EQ(lines[1 + 12 + 8], "0");
}

// The device sets element 3's label before the page arrives. Element 3's page reference is 0, so
// the device's label remains, while element 2 takes its text from the flash.
TEST_F(Replay, PageResolvesUsedElementsOnlyAndARemoteLabelShowsForReferenceZero) {
    flash.Text(kText1, "Licht");
    flash.Text(kText2, "Kopf");
    Bytes text = Record(kDispRemoteSetAnzElementText);
    PutU16(text, 4, 3);
    PutText(text, 6, "Vom Ger\xE4t");
    Send(kDispRemoteSetAnzElementText, text);
    TWireElement a;
    a.index = 2;
    a.label = kText1;
    TWireElement b;
    b.index = 3;
    TWireElement unused;
    unused.index = 5;
    unused.used = 0;
    unused.label = kText2;
    Send(kDispSetPageData, Page({a, b, unused}, kText2));
    EXPECT_STREQ(remote.Store().Labels[2].data(), "Licht");
    EXPECT_STREQ(remote.Store().Labels[3].data(), "Vom Ger\xE4t");
    EXPECT_STREQ(remote.Store().Heading.data(), "Kopf");
    // An element whose used field is 0 is skipped, so its slot stays empty even though it names a
    // text.
    EXPECT_STREQ(remote.Store().Labels[5].data(), "") << "an unused element is not resolved";
}

TEST_F(Replay, ARemoteLabelEndsAtSixtyCharactersWhateverTheSlotHeldBefore) {
    // An element label from the flash fills the slot's 100 bytes; the device then sets a label
    // of 60 characters and one of 5.
    flash.Text(kText1, std::string(99, 'a'));
    TWireElement e;
    e.index = 4;
    e.label = kText1;
    Send(kDispSetPageData, Page({e}));
    ASSERT_EQ(std::string(remote.Store().Labels[4].data()), std::string(99, 'a'));
    // Each device label replaces the whole slot: after 60 'b' characters, "kurz" shows alone, so
    // nothing of the longer label remains.
    for (const std::string& label : {std::string(60, 'b'), std::string("kurz"), std::string(60, 'c')}) {
        Bytes r = Record(kDispRemoteSetAnzElementText);
        PutU16(r, 4, 4);
        std::copy(label.begin(), label.end(), r.begin() + 6);
        Send(kDispRemoteSetAnzElementText, r);
        EXPECT_EQ(std::string(remote.Store().Labels[4].data()), label);
    }
    // A page naming no label shows the device's label as it was set.
    e.label = 0;
    Send(kDispSetPageData, Page({e}));
    EXPECT_EQ(std::string(remote.Store().Labels[4].data()), std::string(60, 'c'));
}

// Each case names an element beyond its table (16 for elements, 10 for the status bar, 200 and
// 0xFFFF for others). Each such record increments the drop count once and writes nothing.
TEST_F(Replay, RecordsNamingSlotsThatDoNotExistAreDropped) {
    struct Case {
        uint16_t code;
        std::size_t offset;  // of the element number
        uint16_t element;
    };
    const Case cases[] = {
        {kDispSetAnzeigeelementFuncText, 4, 16},
        {kDispSetAnzeigeelementFuncSymbol, 4, 16},
        {kDispSetAnzeigeelementFuncPositionValue, 4, 0xFFFF},
        {kDispRemoteSetAnzElementText, 4, 16},
        {kDispRemoteSetAnzElementFuncText, 4, 200},
        {kDispSetStatusBarElementFuncText, 4, 10},
        {kDispSetStatusBarElementFuncSymbol, 4, 10},
        {kDispSetAnzElementData, 8, 16},
    };
    int expected = 0;
    for (const Case& c : cases) {
        Bytes r = Record(c.code);
        PutU16(r, c.offset, c.element);
        // Element data carries its element from offset 8, so its text field lies further into the
        // record.
        PutText(r, c.code == kDispSetAnzElementData ? 30 : 6, "x");
        Send(c.code, r);
        EXPECT_EQ(remote.Dropped(), ++expected) << std::hex << c.code;
    }
}

// Unlike a page, an element-data record is resolved into the slot of its own index even when its
// used field is 0.
TEST_F(Replay, ElementDataResolvesAtItsOwnIndexWhateverItsUsedField) {
    flash.Text(kText1, "Einzeln");
    flash.Image(kPicture, 1, 2, 2, [](uint16_t, uint16_t) { return Direct(15, 0, 0); });
    Bytes r = Record(kDispSetAnzElementData);
    TWireElement e;
    e.index = 9;
    e.used = 0;
    e.label = kText1;
    e.symbol = kPicture;
    e.funcKind = 2;
    PutElement(r, 8, e);
    Send(kDispSetAnzElementData, r);
    EXPECT_STREQ(remote.Store().Labels[9].data(), "Einzeln");
    EXPECT_EQ(remote.Store().Symbols[9].Image.Pixels, remote.Store().Symbols[9].Pixels.data());
    EXPECT_EQ(remote.Store().Symbols[9].Image.Width, 2);
}

// The length at 4 limits the copy: a length of 10 takes 10 of the 20 characters. A length of 500
// is cut to the buffer, and the 33-character text field fills it, with a zero at kEditTextChars.
TEST_F(Replay, EditBuffersAreFilledAndBounded) {
    Bytes t = Record(kDispStartEditTextMode);
    PutU16(t, 4, 10);
    PutText(t, 6, std::string(20, 'k'));
    Send(kDispStartEditTextMode, t);
    EXPECT_EQ(std::string(remote.EditText.data()), std::string(10, 'k'));

    // A length beyond the buffer is cut to it; the text field carries at most 33 characters.
    PutU16(t, 4, 500);
    PutText(t, 6, std::string(33, 'm'));
    Send(kDispStartEditTextMode, t);
    EXPECT_EQ(std::string(remote.EditText.data()), std::string(33, 'm'));
    EXPECT_EQ(remote.EditText[kEditTextChars], 0);
    // Each edit mode is ended before the next one starts.
    Send(kDispEndEditMode, Record(kDispEndEditMode));

    // Value mode: the value at 14 and a 50-byte format field at 18. The format is kept exactly as
    // sent, all 50 characters.
    Bytes v = Record(kDispStartEditValueMode);
    PutU16(v, 4, 1);
    PutF32(v, 6, 0);
    PutF32(v, 10, 100);
    PutF32(v, 14, 42.5f);
    PutText(v, 18, std::string(50, '%'));  // no terminating zero, and no usable format
    Send(kDispStartEditValueMode, v);
    EXPECT_FLOAT_EQ(remote.EditValue, 42.5f);
    EXPECT_EQ(std::string(remote.EditFormat.data()), std::string(50, '%'));
    Send(kDispEndEditMode, Record(kDispEndEditMode));

    Bytes p = Record(kDispStartEditPWMode);
    PutU32(p, 4, 4711);
    Send(kDispStartEditPWMode, p);
    EXPECT_EQ(remote.EditPin, 4711u);
    Send(kDispEndEditPWMode, Record(kDispEndEditPWMode));

    Bytes ip = Record(kDispStartEditIPMode);
    ip[4] = 192, ip[5] = 168, ip[6] = 1, ip[7] = 20;
    Send(kDispStartEditIPMode, ip);
    EXPECT_EQ(remote.EditIp[0], 192);
    EXPECT_EQ(remote.EditIp[3], 20);
    Send(kDispEndEditIPMode, Record(kDispEndEditIPMode));
}

// Text view: the length at 8 and the text from 10. A length of 2500 gives a stream of 2501 bytes,
// including the zero, and the view item points into that stream with no picture.
TEST_F(Replay, TextViewKeepsItsTextWithTheZeroAndCutsAnOversizedOne) {
    Bytes r = Record(kDispRemoteTextViewModeStartRss);
    PutU16(r, 8, 2500);
    for (std::size_t i = 0; i < 2500; ++i)
        r[10 + i] = 'a' + i % 26;
    Send(kDispRemoteTextViewModeStartRss, r);
    EXPECT_EQ(remote.TextViewStream.size(), 2501u);
    EXPECT_EQ(remote.TextViewItem.Text, remote.TextViewStream.data());
    EXPECT_EQ(remote.TextViewItem.Picture, nullptr);
    Send(kDispRemoteTextViewModeEnd, Record(kDispRemoteTextViewModeEnd));

    // A length of 65535 is larger than the record holds, and the stream stays at 2501 bytes.
    PutU16(r, 8, 65535);
    Send(kDispRemoteTextViewModeStartEMail, r);
    EXPECT_EQ(remote.TextViewStream.size(), 2501u);
    Send(kDispRemoteTextViewModeEnd, Record(kDispRemoteTextViewModeEnd));

    // A length of 0 leaves the view item without text.
    PutU16(r, 8, 0);
    Send(kDispRemoteTextViewModeStartRss, r);
    EXPECT_EQ(remote.TextViewItem.Text, nullptr);
    Send(kDispRemoteTextViewModeEnd, Record(kDispRemoteTextViewModeEnd));
}

// A text-view start without text (size 0) after a long message shows an empty view: the same
// screen as a message of one blank, none of the old lines and no forward button.
TEST_F(Replay, AnEmptyTextViewRecordShowsNoneOfTheMessageBefore) {
    // Thirteen text lines, 18 pixels apart, each with kind 0.
    std::vector<TWireElement> lines;
    for (uint16_t i = 0; i < 13; ++i) {
        TWireElement e;
        e.index = i;
        e.top = int16_t(18 * i);
        e.height = 18;
        e.funcKind = 0;
        lines.push_back(e);
    }
    // show sends the text-view start and then the page, and returns the pixels the page paints, so
    // screens can be compared.
    const auto show = [&](uint16_t code, const std::string& text) {
        Bytes r = Record(code);
        PutU16(r, 8, uint16_t(text.size()));
        std::copy(text.begin(), text.end(), r.begin() + 10);
        Send(code, r);
        Send(kDispSetPageData, Page(lines));
        return cendra.Paint().rgb;
    };
    // Twenty lines are more than the 13 on screen, so the full message differs from the blank one.
    std::string old;
    for (int i = 1; i <= 20; ++i)
        old += "Alte Zeile " + std::to_string(i) + " der vorigen Nachricht\n";
    for (const uint16_t code : {kDispRemoteTextViewModeStartEMail, kDispRemoteTextViewModeStartRss}) {
        SCOPED_TRACE(code);
        const std::vector<uint8_t> blank = show(code, " ");
        const std::vector<uint8_t> full = show(kDispRemoteTextViewModeStartRss, old);
        EXPECT_NE(full, blank);
        EXPECT_TRUE(show(code, "") == blank) << "the screen shows the message before";
        EXPECT_EQ(remote.TextViewItem.Text, nullptr);
        Send(kDispRemoteTextViewModeEnd, Record(kDispRemoteTextViewModeEnd));
    }
}

// Without a display the record is dropped, yet it still retriggers the watchdog once.
TEST_F(Replay, WithoutAPreviewRecordsAreDroppedButStillProveTheDeviceLives) {
    view.display = nullptr;
    Bytes r = Record(kDispRemoteSetAnzElementFuncText);
    PutText(r, 6, "weg");
    Send(kDispRemoteSetAnzElementFuncText, r);
    EXPECT_STREQ(remote.Store().FuncTexts[0].data(), "");
    EXPECT_EQ(host.retriggers, 1);
}

TEST_F(Replay, EchoedTouchReleasesTheNextQueuedTouch) {
    std::vector<lumard::DISP_TOUCH_Transmit> sent;
    ui.SetTouchSender([&](const lumard::DISP_TOUCH_Transmit& t) { sent.push_back(t); });
    ui.DispTouch(10, 10, DISP_TOUCH_DOWN, true);
    // The advance passes the pacing time, so only the missing echo of the first touch holds back
    // the second.
    timers.Advance(kDefaultTouchPacingMs + 1);
    ui.DispTouch(12, 10, DISP_TOUCH_UP, true);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(ui.QueuedTouches(), 1u);
    Bytes echo = Record(kDispTouch);
    PutU16(echo, 4, 10);
    PutU16(echo, 6, 10);
    PutU16(echo, 8, DISP_TOUCH_DOWN);
    // The echo matches the first touch's position and kind, which releases the queued touch up.
    Send(kDispTouch, echo);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].U16(0), 12);
    EXPECT_EQ(sent[1].U16(4), DISP_TOUCH_UP);
}

// text is the number of the notice expected; 0 means no notice is shown.
struct BusyCase {
    const char* name;
    bool setting;
    bool enabledBefore;
    uint16_t state;
    bool enabledAfter;
    int text;  // 0: no notice shown
};
class Busy : public Replay, public ::testing::WithParamInterface<BusyCase> {};

// Every heartbeat retriggers the watchdog once. The state at offset 4 and the busy setting decide
// whether the view is enabled and which notice appears.
TEST_P(Busy, HeartbeatStateDrivesTheNotice) {
    const BusyCase& c = GetParam();
    host.settings.UseRemoteBusyFlag = c.setting;
    view.enabled = c.enabledBefore;
    Bytes r = Record(kDispHeartbeat);
    PutU16(r, 4, c.state);
    Send(kDispHeartbeat, r);
    EXPECT_EQ(host.retriggers, 1);
    EXPECT_EQ(view.enabled, c.enabledAfter);
    if (c.text)
        EXPECT_EQ(view.notice, Text(c.text));
    else
        EXPECT_TRUE(view.shown.empty());
}

// States 1 and 2 disable the view with their notices only while the setting is on. State 0 enables
// a disabled view, and state 5 hides the notice and enables.
const BusyCase kBusy[] = {
    {"SettingOffRss", false, true, 1, true, 0},
    {"SettingOffEMail", false, true, 2, true, 0},
    {"Rss", true, true, 1, false, 229},
    {"EMail", true, true, 2, false, 230},
    {"IdleWhileEnabledChangesNothing", true, true, 0, true, 0},
    {"IdleWhileBusyEnables", true, false, 0, true, 0},
    {"StateFiveHidesTheNotice", true, false, 5, true, 0},
};
INSTANTIATE_TEST_SUITE_P(Remote, Busy, ::testing::ValuesIn(kBusy),
                         [](const auto& info) { return std::string(info.param.name); });

// With a zeroed record, state 0 on an enabled view must not call hide.
TEST_F(Replay, IdleHeartbeatWhileEnabledLeavesTheCursorAlone) {
    host.settings.UseRemoteBusyFlag = true;
    Bytes r = Record(kDispHeartbeat);
    Send(kDispHeartbeat, r);
    EXPECT_EQ(view.hides, 0);
}

// ---- watchdog ----

class Watchdog : public ::testing::Test {
protected:
    TStubHost host;
    TManualTimerService timers;
    TDeliveryQueue queue;
    int stops = 0;
    // The end callback counts each call and stops the watchdog. 400 is the tick interval in ms.
    TRemoteWatchdog watchdog{host, timers, queue, [this] {
                                 ++stops;
                                 watchdog.Stop();
                             },
                             400};
};

// Start itself counts as proof of life, so the first tick passes. The second tick finds none and
// ends remote operation with one box; after that no tick runs.
TEST_F(Watchdog, SilentDeviceEndsRemoteOperationOnceWithItsMessage) {
    watchdog.Start();
    timers.Advance(400);  // the first tick finds the start's proof of life
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(watchdog.Running());
    timers.Advance(400);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, Text(235));
    EXPECT_EQ(host.boxes[0].caption, Text(157));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(watchdog.Running());
    timers.Advance(4000);
    EXPECT_EQ(host.boxes.size(), 1u) << "no further message";
}

// A retrigger every 300 ms, within each 400 ms tick, keeps the watchdog running. After Stop no box
// appears.
TEST_F(Watchdog, RecordsKeepItRunning) {
    watchdog.Start();
    for (int i = 0; i < 20; ++i) {
        timers.Advance(300);
        watchdog.Retrigger();
    }
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(watchdog.Running());
    watchdog.Stop();
    timers.Advance(4000);
    EXPECT_TRUE(host.boxes.empty());
}

// ---- command log ----

struct LogCase {
    // fill writes the record's fields, and lines are the expected log lines in order.
    const char* name;
    uint16_t code;
    std::function<void(Bytes&)> fill;
    std::vector<std::string> lines;
};
class CommandLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(CommandLog, LinesOfTheRecord) {
    const LogCase& c = GetParam();
    Bytes r = Record(c.code);
    if (c.fill)
        c.fill(r);
    // ',' is the decimal separator, so 0.5 is logged as "0,5".
    EXPECT_EQ(CommandLogLines(c.code, r, ','), c.lines);
}

// Expected lines for a default element whose label is 0x201000, logged as 2101248. They are
// followed by four key blocks of six zeros; only the kind and the diagram field vary.
std::vector<std::string> ElementBlock(const std::string& n, const std::string& kind, const std::string& diagram) {
    std::vector<std::string> l = {"AnzeigeElement: " + n, "3", "1", "0", "0", "100", "20", "60", "2", "1", "0",
                                  "2101248", "0", "0", "100", "3735928559", "0", "0", "0", "0", kind, "0", "0", "0", "0",
                                  diagram};
    for (int j = 0; j < 4; ++j) {
        const std::string s = std::to_string(j);
        for (const std::string& x : {"Taste: " + s, std::string("0"), std::string("0"), std::string("0"),
                                     std::string("0"), std::string("0"), std::string("0"), "Taste Ende: " + s})
            l.push_back(x);
    }
    l.push_back("AnzeigeElement Ende: " + n);
    return l;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cases: the PIN is masked. -1.5 becomes 4294967295, its whole part -1 read as an unsigned 32-bit
// value. The IP digits run together, "192168120". A memory block's data is left out. The status
// bar logs only elements whose used value is exactly 1. A page numbers its used elements from 1,
// so slots 3 and 7 appear as 1 and 2, slot 7 keeping its used value of 2.
const LogCase kLogs[] = {
    {"PinIsMasked", kDispStartEditPWMode, [](Bytes& r) { PutU32(r, 4, 4711); PutU16(r, 8, 1); },
     {"DispStartEditPWMode", "****", "HidePW: TRUE"}},
    {"FuncTextWithoutZeroIsItsFortyCharacters", kDispSetAnzeigeelementFuncText,
     [](Bytes& r) { PutU16(r, 4, 3); PutText(r, 6, std::string(40, 'x')); },
     {"DispSetAnzeigeelementFuncText", "3", std::string(40, 'x')}},
    {"ValueModeTruncatesTheValue", kDispStartEditValueMode,
     [](Bytes& r) { PutU16(r, 4, 2); PutF32(r, 6, 0.5f); PutF32(r, 10, -3); PutF32(r, 14, -1.5f); PutText(r, 18, "%f"); },
     {"DispStartEditValueMode", "2", "0,5", "-3", "4294967295", "%f"}},
    {"IpDigitsRunTogether", kDispStartEditIPMode,
     [](Bytes& r) { r[4] = 192, r[5] = 168, r[6] = 1, r[7] = 20; PutU16(r, 8, 1); },
     {"DispStartEditIPMode", "192168120", "1"}},
    {"PositionValueTitle", kDispSetAnzeigeelementFuncPositionValue, [](Bytes& r) { PutU16(r, 4, 1); PutU16(r, 6, 50); },
     {"ReceiveDispSetAnzeigeelementFuncPositionValue", "1", "50"}},
    {"MemoryBlockDataNotLogged", kDispRemoteSetMemoryBlock,
     [](Bytes& r) { PutU32(r, 4, 4000000000u); PutU16(r, 8, 3); PutText(r, 10, "geheim"); },
     {"DispRemoteSetMemoryBlock", "u32_Identifier: 4000000000", "u16_Size: 3"}},
    {"Touch", kDispTouch, [](Bytes& r) { PutU16(r, 4, 10); PutU16(r, 6, 20); PutU16(r, 8, 5); },
     {"DispTouch", "10", "20", "5"}},
    {"Done", kDispDone, nullptr, {"DispDone"}},
    {"StatusBarLogsOnlyElementsUsedExactlyOnce", kDispSetStatusBarData,
     [](Bytes& r) {
         // Status bar: visible flag at 4, then 96-byte elements from 6. Element 2 has used 1 and
         // is logged; element 5 has used 2 and is not.
         PutU16(r, 4, 1);
         PutU16(r, 4 + 2 + 96 * 2 + 0, 2);
         PutU16(r, 4 + 2 + 96 * 2 + 2, 1);
         PutU16(r, 4 + 2 + 96 * 2 + 6, 1);
         PutText(r, 4 + 2 + 96 * 2 + 16, "12:00");
         PutU16(r, 4 + 2 + 96 * 5 + 2, 2);
     },
     {"DispSetStatusBarData", "Statusbar visible: TRUE", "2", "0", "1", "0", "0", "12:00"}},
    {"ElementDataNumberedByItsIndex", kDispSetAnzElementData,
     [](Bytes& r) {
         TWireElement e;
         e.index = 3;
         e.label = 0x201000;
         PutElement(r, 8, e);
     },
     Join({"DispSetAnzElementData"}, ElementBlock("3", "1", "No Datalogger"))},
    {"PageNumbersItsUsedElementsFromOne", kDispSetPageData,
     [](Bytes& r) {
         TWireElement e;
         e.index = 3;
         e.label = 0x201000;
         e.funcKind = 4;
         e.diagram = 77;
         PutElement(r, 6 + 10 + 134 * 3, e);
         e.used = 2;  // any non-zero value counts in a page
         e.funcKind = 1;
         e.diagram = 0;
         PutElement(r, 6 + 10 + 134 * 7, e);
         PutU16(r, 4, uint16_t(-1));
         PutU16(r, 6 + 8, 1);
     },
     Join(Join({"DispSetPageData", "-1", "0", "0", "0", "ShowStatusbar: FALSE", "ShowHeading: TRUE", "0", "0", "0",
                "0"},
               ElementBlock("1", "4", "77")),
          [] {
              std::vector<std::string> b = ElementBlock("2", "1", "No Datalogger");
              b[2] = "2";
              return b;
          }())},
};
INSTANTIATE_TEST_SUITE_P(Remote, CommandLog, ::testing::ValuesIn(kLogs),
                         [](const auto& info) { return std::string(info.param.name); });

// With Active returning false, LogRecord writes no line.
TEST(CommandLogOff, WritesNothing) {
    TRemoteCommandLog log;
    std::vector<std::string> lines;
    log.Active = [] { return false; };
    log.Line = [&](const std::string& l) { lines.push_back(l); };
    log.LogRecord(kDispDone, Record(kDispDone));
    EXPECT_TRUE(lines.empty());
}

// The PIN is checked across the start and end records. The log must not be empty, so the check
// does not pass by default.
TEST(CommandLogPin, NoDigitOfThePinReachesTheLogWindow) {
    TCendraHost cendra;
    TStubHost host;
    host.logging = true;
    TView view;
    TManualTimerService timers;
    TClientDisplayInterface ui{timers};
    view.display = &ui;
    TFlash flash;
    TRemoteDisplay remote{host, view, flash.image};
    Bytes r = Record(kDispStartEditPWMode);
    PutU32(r, 4, 987654);
    remote.Receive(kDispStartEditPWMode, r);
    remote.Receive(kDispEndEditPWMode, Record(kDispEndEditPWMode));
    for (const std::string& line : host.log)
        EXPECT_EQ(line.find("987654"), std::string::npos) << line;
    EXPECT_FALSE(host.log.empty());
}

} // namespace
