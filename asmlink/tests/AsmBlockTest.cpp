/*
 * Block-level tests for the linker's data structures, run through the assembler that owns the
 * classes and blocks. The OneClass fixture gives each test one output class, and blocks made from
 * it charge their bytes to that class. Tests that expect an error install a RecordingMessageBox,
 * so they can check which errors also showed a box and which were only raised. CatchException lets
 * a test go on after a raise and inspect the exception's message.
 */
#include "asmlink/Assembler.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/MessageBox.h"

using namespace garvo;
using Bytes = std::vector<uint8_t>;

namespace {

// An assembler with one output class of the given range, for block-level checks.
struct OneClass : ::testing::Test {
    // The assembler owns every class and block the fixture creates, so tests never delete them.
    TAssembler as{"test"};
    TAsmKlasse* k = nullptr;
    // Each call adds another class to the assembler, and k then points to the newest one; blocks
    // made by Block() after that belong to it.
    void MakeClass(uint32_t from, uint32_t to) { k = as.NewKlasse("K", 0, from, to, akAusgabe); }
    TAsmBlock* Block(bool swap) { return as.NewBlock(swap ? "BE" : "LE", k, swap); }
    void SetUp() override { MakeClass(0x1000, 0x8FFF); }
};

// Returns the caught exception. If nothing was raised, it records a test failure and returns an
// empty exception, so the rest of the test still runs.
template <class F> platform::Exception CatchException(F&& f) {
    try {
        f();
    } catch (const platform::Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return platform::Exception("");
}

} // namespace

// Offsets trace how each value grows the block: a word at 0 ends at 2, a dword ends at 6, a byte
// ends at 7, and "hi" plus its terminating zero takes 7..9. The empty text is then the single byte
// at 10, for 11 bytes in all.
TEST_F(OneClass, ValuesAppendInTheBlocksByteOrder) {
    struct Case {
        bool swap;
        Bytes expected;
    } cases[] = {
        {false, {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB, 'h', 'i', 0, 0}},
        {true, {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0xAB, 'h', 'i', 0, 0}},
    };
    // Both cases' blocks charge the same class, so its count reaches 2 × 11 = 22.
    for (const auto& c : cases) {
        TAsmBlock* b = Block(c.swap);
        EXPECT_EQ(b->AddData(uint16_t(0x1234)).dwOffset, 0u);
        EXPECT_EQ(b->AddData(uint32_t(0x12345678)).dwOffset, 2u);
        EXPECT_EQ(b->AddData(uint8_t(0xAB)).dwOffset, 6u);
        EXPECT_EQ(b->AddData(std::string("hi")).dwOffset, 7u);
        EXPECT_EQ(b->AddData(std::string()).dwOffset, 10u); // an empty text is one zero byte
        EXPECT_EQ(b->pData, c.expected) << "swap " << c.swap;
        EXPECT_EQ(b->dwSize, c.expected.size());
    }
    EXPECT_EQ(k->dwUsed, 22u);
}

// Each block keeps its own pools, so the same word lands at offset 0 in both blocks, in each
// block's own byte order.
TEST_F(OneClass, ConstantsArePooledPerWidth) {
    TAsmBlock* le = Block(false);
    TAsmBlock* be = Block(true);
    EXPECT_EQ(le->AddConst(uint16_t(0x1234)).dwOffset, 0u);
    EXPECT_EQ(be->AddConst(uint16_t(0x1234)).dwOffset, 0u);
    EXPECT_EQ(le->pData, (Bytes{0x34, 0x12}));
    EXPECT_EQ(be->pData, (Bytes{0x12, 0x34}));

    // The dword 5 takes bytes 2..5. Later constants go to 6 (byte), 7..8 (word), 9..12 ("abc" with
    // its zero) and 13..16 ("abd"), giving a size of 17.
    tagLinkPoint five = le->AddConst(uint32_t(5));
    EXPECT_TRUE(CompLinkPoint(le->AddConst(uint32_t(5)), five));
    EXPECT_EQ(le->dwSize, 6u); // the second 5 added nothing
    // Equal values of another width are separate constants.
    EXPECT_EQ(le->AddConst(uint8_t(5)).dwOffset, 6u);
    EXPECT_EQ(le->AddConst(uint16_t(5)).dwOffset, 7u);
    tagLinkPoint text = le->AddConst(std::string("abc"));
    EXPECT_EQ(text.dwOffset, 9u);
    EXPECT_TRUE(CompLinkPoint(le->AddConst(std::string("abc")), text));
    EXPECT_EQ(le->AddConst(std::string("abd")).dwOffset, 13u);
    EXPECT_EQ(le->dwSize, 17u);
    // Plain AddData does not consult the pools.
    EXPECT_EQ(le->AddData(uint32_t(5)).dwOffset, 17u);
    EXPECT_TRUE(CompLinkPoint(le->AddConst(uint32_t(5)), five));
}

// A zero-length AddData adds nothing and returns the current end, offset 3.
TEST_F(OneClass, AddDataCopiesZerosOrTheBlocksOwnBytes) {
    TAsmBlock* b = Block(false);
    const uint8_t src[] = {1, 2, 3};
    tagLinkPoint at = b->AddData(src, 3);
    EXPECT_TRUE(CompLinkPoint(at, MakeLinkPoint(b, 0)));
    EXPECT_TRUE(CompLinkPoint(b->AddData(src, 0), MakeLinkPoint(b, 3)));
    b->AddSpace(2);
    // The source is the block's own array, which this call enlarges. The expected bytes show that
    // the five bytes are copied as they were before the append.
    b->AddData(b->pData.data(), 5); // source inside the growing array
    EXPECT_EQ(b->pData, (Bytes{1, 2, 3, 0, 0, 1, 2, 3, 0, 0}));
}

// Pointer sizes 4, 2 and 1 follow the single data byte, so each reference starts where the block
// ended and reserves zero bytes. That gives 1 + 4 + 2 + 1 = 8 bytes.
TEST_F(OneClass, AddBlockRefReservesAPointerOfTheClassSize) {
    TAsmBlock* a = Block(false);
    TAsmBlock* b = Block(false);
    a->AddData(uint8_t(9));
    for (int size : {4, 2, 1}) {
        k->nPointerSize = size;
        uint32_t before = a->dwSize;
        tagLinkPoint at = a->AddBlockRef(b, "ref");
        EXPECT_EQ(at.dwOffset, before);
        EXPECT_EQ(a->dwSize, before + size);
    }
    EXPECT_EQ(a->pData, (Bytes{9, 0, 0, 0, 0, 0, 0, 0}));
    int links = 0;
    for (TAsmLink* l = a->Links; l; l = l->Next, ++links) {
        EXPECT_EQ(l->Src.Block, b);
        EXPECT_EQ(l->Des.Block, a);
    }
    EXPECT_EQ(links, 3);
    // SetBlockRef reserves nothing and returns its destination point unchanged.
    tagLinkPoint des = a->SetBlockRef(MakeLinkPoint(a, 1), MakeLinkPoint(b, 2), "set");
    EXPECT_TRUE(CompLinkPoint(des, MakeLinkPoint(a, 1)));
}

// A write ending exactly at dwSize is accepted. One byte more, or an offset near 0xFFFFFFFF that
// would wrap around, is refused with a message box and an exception.
TEST_F(OneClass, ReadAndWriteStayInsideTheBlock) {
    platform::RecordingMessageBox box;
    TAsmBlock* b = Block(false);
    b->AddSpace(8);
    const uint8_t four[] = {1, 2, 3, 4};
    b->Write(MakeLinkPoint(b, b->dwSize - 4), four, 4);
    uint8_t back[4] = {};
    b->Read(MakeLinkPoint(b, 4), back, 4);
    EXPECT_EQ(Bytes(back, back + 4), Bytes(four, four + 4));
    EXPECT_TRUE(box.calls.empty());

    auto e = CatchException([&] { b->Write(MakeLinkPoint(b, b->dwSize - 3), four, 4); });
    EXPECT_EQ(e.Message(), "Block: 'LE'\nFile: AsmBlock\nLine: 429\n");
    e = CatchException([&] { b->Read(MakeLinkPoint(b, 0xFFFFFFFF), back, 2); });
    EXPECT_EQ(e.Message(), "Block: 'LE'\nFile: AsmBlock\nLine: 416\n");
    ASSERT_EQ(box.calls.size(), 2u);
    EXPECT_EQ(box.calls[0].caption, "TAsmBlock::Write-Error");
    EXPECT_EQ(box.calls[0].text, "Block: 'LE'\nFile: AsmBlock\nLine: 429\n");
    EXPECT_EQ(box.calls[0].style, unsigned(platform::MB_OK | platform::MB_ICONERROR));
    EXPECT_EQ(box.calls[1].caption, "TAsmBlock::Read-Error");
    // The refused calls changed no bytes; only the in-range write at offset 4 shows.
    EXPECT_EQ(b->pData, (Bytes{0, 0, 0, 0, 1, 2, 3, 4}));
}

// A block may write into another block. The error text names the block the method was called on,
// not the block it was writing to.
TEST_F(OneClass, ReadAndWriteNameTheBlockTheyAreCalledOn) {
    platform::RecordingMessageBox box;
    TAsmBlock* a = Block(false);
    TAsmBlock* other = as.NewBlock("Other", k, false);
    other->AddSpace(2);
    const uint8_t two[] = {7, 8};
    a->Write(MakeLinkPoint(other, 0), two, 2);
    EXPECT_EQ(other->pData, (Bytes{7, 8}));
    auto e = CatchException([&] { a->Write(MakeLinkPoint(other, 1), two, 2); });
    EXPECT_EQ(e.Message(), "Block: 'LE'\nFile: AsmBlock\nLine: 429\n");
}

// The capacity is held in 64 bits, so the full 32-bit range gives 0x100000000. Each case sets its
// expected capacity explicitly.
TEST(AsmKlasse, CapacityAndCharges) {
    struct Case {
        uint32_t from, to;
        uint64_t capacity;
    } cases[] = {
        {0, 0, 0}, {0x1000, 0x1FFF, 0x1000}, {5, 5, 1}, {0, 0xFFFFFFFF, 0x100000000ull}, {0x200000, 0x3FFFFF, 0x200000},
    };
    for (const auto& c : cases) {
        TAsmKlasse k("K", 7, c.from, c.to, akIntern);
        EXPECT_EQ(k.dwLength, c.capacity) << std::hex << c.from << ".." << c.to;
        EXPECT_EQ(k.Frei(), c.capacity);
        EXPECT_EQ(k.Anfang(), c.from);
        EXPECT_EQ(k.Ende(), c.to);
        EXPECT_EQ(k.nPointerSize, 4);
        EXPECT_EQ(k.nTyp, 7);
    }
    // A charge beyond the free room raises E_Assembler number 1000, but the charge is still
    // counted, so dwUsed passes the capacity.
    TAsmKlasse k("K", 0, 0x1000, 0x1FFF, akIntern);
    k.AddData(0x1000);
    EXPECT_EQ(k.Frei(), 0u);
    try {
        k.AddData(1);
        FAIL();
    } catch (const E_Assembler& e) {
        EXPECT_EQ(e.Number(), 1000);
        EXPECT_EQ(e.Message(), "Assembler: #1000");
    }
    EXPECT_EQ(k.dwUsed, 0x1001u); // the charge stays counted
}

// Filling the class exactly and then adding one more byte raises through AddData with one box. The
// byte is already appended, so both the block and the class count 0x1001.
TEST_F(OneClass, CapacityErrorIsReportedByAddDataAndKeepsTheBytes) {
    platform::RecordingMessageBox box;
    MakeClass(0x1000, 0x1FFF);
    TAsmBlock* b = as.NewBlock("Full", k, false);
    b->AddSpace(0x1000);
    auto e = CatchException([&] { b->AddData(uint8_t(1)); });
    EXPECT_EQ(e.Message(), "Block: 'Full'\nFile: AsmBlock\nLine: 274\n");
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].caption, "TAsmBlock::AddData-Error");
    EXPECT_EQ(b->dwSize, 0x1001u);
    EXPECT_EQ(k->dwUsed, 0x1001u);

    // The fixture's class for 0..0 has no room. Each of the three adds therefore raises and shows
    // its own box, bringing the total to 4.
    MakeClass(0, 0);
    TAsmBlock* none = as.NewBlock("None", k, false);
    CatchException([&] { none->AddData(uint8_t(1)); });
    CatchException([&] { none->AddConst(uint16_t(1)); });
    CatchException([&] { none->AddBlockRef(b, "r"); });
    EXPECT_EQ(box.calls.size(), 4u);
    EXPECT_EQ(none->ConstWORD, nullptr); // a failed constant is not pooled
}

// Construction errors raise EAssemblerLinker with every field set and show no box. Message() joins
// the six fields as labelled lines.
TEST(AsmErrors, ConstructorsRaiseWithoutABox) {
    platform::RecordingMessageBox box;
    TAsmKlasse k("K", 0, 0, 10, akAusgabe);
    struct Case {
        std::function<void()> make;
        std::string detail, file, line, function;
    } cases[] = {
        {[] { TAsmKlasse("K", 0, 2, 1, akAusgabe); }, "dwEnde < dwAnfang", "AsmKlasse", "29", "TAsmKlasse::TAsmKlasse()"},
        {[&] { TAsmBlock("", &k, false); }, "Block-Name is not defined!", "AsmBlock", "157", "TAsmBlock::TAsmBlock()"},
        {[] { TAsmBlock("B1", nullptr, false); }, "Klasse == NULL!\nBlock: \"B1\"", "AsmBlock", "165",
         "TAsmBlock::TAsmBlock()"},
    };
    for (const auto& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << c.detail;
        } catch (const EAssemblerLinker& e) {
            EXPECT_EQ(e.Header, "Exception");
            EXPECT_EQ(e.Info, "EAssemblerLinker");
            EXPECT_EQ(e.Detail, c.detail);
            EXPECT_EQ(e.File, c.file);
            EXPECT_EQ(e.Line, c.line);
            EXPECT_EQ(e.Function, c.function);
            EXPECT_EQ(e.Message(), "Header: Exception\nInfo: EAssemblerLinker\nDetail: " + c.detail + "\nFile: " +
                                       c.file + "\nLine: " + c.line + "\nFunction: " + c.function);
        }
    }
    EXPECT_TRUE(box.calls.empty());
}

// Bytes given to the constructor are appended and charged to the class at once. Swap reverses the
// byte order of a word or dword in place.
TEST(AsmBlock, ConstructorAppendsTheGivenBytesAndSwapHelpersReverse) {
    TAsmKlasse k("K", 0, 0, 0xFF, akAusgabe);
    const uint8_t data[] = {1, 2, 3};
    TAsmBlock b("B", &k, true, data, 3);
    EXPECT_EQ(b.pData, (Bytes{1, 2, 3}));
    EXPECT_EQ(k.dwUsed, 3u);
    uint16_t w = 0x1234;
    uint32_t d = 0x12345678;
    TAsmBlock::Swap(w);
    TAsmBlock::Swap(d);
    EXPECT_EQ(w, 0x3412);
    EXPECT_EQ(d, 0x78563412u);
}

// 200000 links and 5000 distinct dword constants (5000 × 4 = 20000 bytes) are freed when the
// assembler leaves scope at the end of the test.
TEST(AsmLists, LongListsAreDeletedWithoutDeepRecursion) {
    TAssembler as("many");
    TAsmKlasse* k = as.NewKlasse("K", 0, 0, 0xFFFFFFFF, akIntern);
    TAsmBlock* b = as.NewBlock("B", k, false);
    for (int i = 0; i < 200000; ++i)
        b->SetBlockRef(MakeLinkPoint(b, 0), MakeLinkPoint(b, 0), "x");
    for (uint32_t i = 0; i < 5000; ++i)
        b->AddConst(i);
    EXPECT_EQ(b->dwSize, 20000u);
}
