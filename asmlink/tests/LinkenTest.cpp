/*
 * Tests TAssembler::Linken, which places the blocks of each class and then writes their fixups,
 * together with the errors of NewKlasse and NewBlock. Within a class, blocks are placed in list
 * order from the class start, and each one after the first begins at the next even address. A
 * fixup writes the placed source address into the block that holds it, using that block class's
 * pointer size and that block's byte order. Failures surface as EAssemblerLinker, whose Info names
 * the failing step. Of the failures tested here, only a fixup running past its block also shows a
 * box, which RecordingMessageBox captures.
 */
#include "asmlink/Assembler.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/MessageBox.h"

using namespace garvo;
using Bytes = std::vector<uint8_t>;

namespace {

// Returns the EAssemblerLinker that Linken throws. If nothing is thrown, it fails the test and
// returns an empty exception so the caller's checks still have something to run on.
EAssemblerLinker LinkError(TAssembler& as) {
    try {
        as.Linken();
    } catch (const EAssemblerLinker& e) {
        return e;
    }
    ADD_FAILURE() << "Linken did not fail";
    return EAssemblerLinker("", "", "", "", "", "");
}

} // namespace

// Each class has its own placement counter, so the order in which classes are listed does not
// matter. Worked example: a 3-byte block at 0x100 ends at 0x103, so the next block in the class
// goes to 0x104. At an odd start of 0x101, a 2-byte block is placed at 0x101 and the next at
// 0x104. An empty block takes its place without moving the counter.
TEST(Linken, PlacesBlocksPerClassInListOrderAtEvenAddresses) {
    struct Block {
        int klasse;
        uint32_t size;
        uint32_t org;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> classStarts;
        std::vector<Block> blocks;
    } cases[] = {
        {"two classes interleaved", {0x100, 0x200}, {{0, 3, 0x100}, {1, 5, 0x200}, {0, 4, 0x104}}},
        {"odd class start", {0x101}, {{0, 2, 0x101}, {0, 1, 0x104}}},
        {"empty blocks take no room", {0x10}, {{0, 0, 0x10}, {0, 1, 0x10}, {0, 0, 0x12}, {0, 2, 0x12}}},
        {"class listed later placed lower", {0x8000, 0x10}, {{0, 1, 0x8000}, {1, 1, 0x10}, {1, 7, 0x12}, {0, 1, 0x8002}}},
        {"device image", {0x200000}, {{0, 0x1234, 0x200000}}},
    };
    for (const auto& c : cases) {
        TAssembler as("t");
        std::vector<TAsmKlasse*> ks;
        for (uint32_t start : c.classStarts)
            ks.push_back(as.NewKlasse("K" + std::to_string(ks.size()), 0, start, start + 0xFFFF, akAusgabe));
        std::vector<TAsmBlock*> bs;
        for (const auto& b : c.blocks) {
            bs.push_back(as.NewBlock("B" + std::to_string(bs.size()), ks[b.klasse], false));
            bs.back()->AddSpace(b.size);
        }
        // The second Linken must reproduce the places, so the counters are not carried over from
        // the first run.
        for (int run = 0; run < 2; ++run) { // linking again gives the same places
            as.Linken();
            for (size_t i = 0; i < bs.size(); ++i) {
                EXPECT_EQ(bs[i]->dwOrg, c.blocks[i].org) << c.name << " block " << i;
                EXPECT_TRUE(bs[i]->bLinked);
            }
        }
    }
}

TEST(Linken, FixupsWriteTheSourceAddressInTheBlocksByteOrder) {
    struct Case {
        int pointerSize;
        bool swap;
        Bytes expected;
    } cases[] = {
        {4, true, {0x00, 0x00, 0x10, 0x12}},
        {4, false, {0x12, 0x10, 0x00, 0x00}},
        {2, true, {0x10, 0x12}},
        {2, false, {0x12, 0x10}},
        {1, true, {0x14}},
    };
    for (const auto& c : cases) {
        TAssembler as("t");
        // The source block lies at 0x1010: the first class puts a 0x10-byte block before it.
        const bool tiny = c.pointerSize == 1; // keep every address within one byte
        // In the one-byte case the 0x10-byte pad puts the source at 0x02+0x10 = 0x12, so the
        // address written is 0x14. In the other cases it is 0x1010+2 = 0x1012.
        TAsmKlasse* data = as.NewKlasse("Data", 0, tiny ? 0x02 : 0x1000, tiny ? 0x7F : 0x1FFF, akAusgabe);
        TAsmKlasse* code = as.NewKlasse("Code", 0, tiny ? 0x80 : 0x3000, tiny ? 0xFF : 0x3FFF, akAusgabe);
        // Only the class of the block that holds the fixup gets the new pointer size; the Data
        // class keeps its own.
        code->nPointerSize = c.pointerSize;
        TAsmBlock* pad = as.NewBlock("Pad", data, false);
        pad->AddSpace(0x10);
        TAsmBlock* src = as.NewBlock("Src", data, false);
        src->AddSpace(8);
        TAsmBlock* b = as.NewBlock("Code", code, c.swap);
        // The leading 0xEE byte stays in place, and the pointer bytes follow it. AddBlockRef
        // therefore appends the pointer's room after the existing data.
        b->AddData(uint8_t(0xEE));
        b->AddBlockRef(MakeLinkPoint(src, 2), "ptr");
        as.Linken();
        EXPECT_EQ(src->dwOrg, tiny ? 0x12u : 0x1010u);
        Bytes written(b->pData.begin() + 1, b->pData.end());
        EXPECT_EQ(written, c.expected) << c.pointerSize << " swap " << c.swap;
        EXPECT_EQ(b->pData[0], 0xEE);
        // A second Linken writes the same bytes, so fixups are rewritten rather than added onto
        // the earlier result.
        as.Linken();
        EXPECT_EQ(Bytes(b->pData.begin() + 1, b->pData.end()), c.expected);
    }
}

// The fixup is kept in A, while its destination names B at offset 0 and its source B+4. A lies at
// 0x100 with 4 bytes, so B lies at 0x104, and 0x108 lands in A's first bytes, least significant
// first, while B stays zero. The destination offset is therefore applied to the block that keeps
// the fixup.
TEST(Linken, DestinationIsTakenInTheBlockThatKeepsTheFixup) {
    TAssembler as("t");
    TAsmKlasse* k = as.NewKlasse("K", 0, 0x100, 0x1FF, akAusgabe);
    TAsmBlock* a = as.NewBlock("A", k, false);
    TAsmBlock* b = as.NewBlock("B", k, false);
    a->AddSpace(4);
    b->AddSpace(8);
    a->SetBlockRef(MakeLinkPoint(b, 0), MakeLinkPoint(b, 4), "names B, written in A");
    as.Linken();
    EXPECT_EQ(a->pData, (Bytes{0x08, 0x01, 0, 0}));
    EXPECT_EQ(b->pData, Bytes(8, 0));
}

// B is created first, so it lies at 0x100, and Early follows it. A 4-byte pointer at offset 5 of
// the 8-byte B would run to byte 9, so the fixup step fails. It shows one error box whose text is
// the exception's Detail.
TEST(Linken, FixupOutsideItsBlockShowsTheBoxAndNamesTheStep) {
    platform::RecordingMessageBox box;
    TAssembler as("t");
    TAsmKlasse* k = as.NewKlasse("Code", 0, 0x100, 0x1FF, akAusgabe);
    TAsmBlock* b = as.NewBlock("B", k, false);
    TAsmBlock* early = as.NewBlock("Early", k, false);
    early->AddSpace(4);
    // Early's fixup fits, so the failure comes only from B's fixup.
    early->AddBlockRef(b, "fine");
    b->AddSpace(8);
    b->SetBlockRef(MakeLinkPoint(b, b->dwSize - 3), MakeLinkPoint(b, 0), "too far");
    auto e = LinkError(as);
    EXPECT_EQ(e.Header, "Exception: AssemblerLinkler");
    EXPECT_EQ(e.Info, "Links eintragen (aufl\xF6sen)");
    EXPECT_EQ(e.File, "Assembler");
    EXPECT_EQ(e.Line, "222");
    EXPECT_EQ(e.Function, "TAssembler::Linken");
    const std::string text =
        "Klasse: 'Code'\nBlock: 'B'\nDes.dwOffset = 0x00000005\nnPointerSize = 4\ndwSize = 0x00000008\n"
        "File: Assembler\nLine: 192\n";
    EXPECT_EQ(e.Detail, text);
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].caption, "TAssembler::Linken()-Error");
    EXPECT_EQ(box.calls[0].text, text);
    EXPECT_EQ(box.calls[0].style, unsigned(platform::MB_OK | platform::MB_ICONERROR));

    b->Links->Des.dwOffset = b->dwSize - 4; // exactly at the end is inside
    as.Linken();
    // B lies at 0x100, so the four bytes at offsets 4 to 7 are that address written least
    // significant first.
    EXPECT_EQ(Bytes(b->pData.begin() + 4, b->pData.end()), (Bytes{0x00, 0x01, 0, 0}));
}

TEST(Linken, ErrorsWithoutABoxNameTheirStep) {
    struct Case {
        const char* name;
        std::function<void(TAssembler&)> build;
        const char* step;
        std::string detailStart;
    } cases[] = {
        {"pointer size 3",
         [](TAssembler& as) {
             TAsmKlasse* k = as.NewKlasse("K", 0, 0, 0xFF, akAusgabe);
             TAsmBlock* b = as.NewBlock("B", k, false);
             b->AddSpace(4);
             // The pointer size is changed after the block exists, and a size of 3 is refused when
             // the fixup is written.
             k->nPointerSize = 3;
             b->SetBlockRef(MakeLinkPoint(b, 0), MakeLinkPoint(b, 0), "p3");
         },
         "Links eintragen (aufl\xF6sen)", "TAssembler::Linken: 'BlockLauf->Klasse->nPointerSize' not supported!"},
        {"two-byte pointer to 0x10000",
         [](TAssembler& as) {
             TAsmKlasse* far = as.NewKlasse("Far", 0, 0x10000, 0x1FFFF, akAusgabe);
             // Ptr's 2-byte pointer would have to hold Target's address 0x10000, one past the
             // largest 16-bit value.
             TAsmKlasse* near = as.NewKlasse("Near", 0, 0, 0xFFFF, akAusgabe);
             near->nPointerSize = 2;
             TAsmBlock* target = as.NewBlock("Target", far, false);
             target->AddSpace(1);
             as.NewBlock("Ptr", near, false)->AddBlockRef(target, "far data");
         },
         "Links eintragen (aufl\xF6sen)", "TAssembler::Linken: address 0x00010000 of fix-up 'far data'"},
        {"one-byte pointer to 0x100",
         [](TAssembler& as) {
             TAsmKlasse* k = as.NewKlasse("K", 0, 0xFE, 0x1FF, akAusgabe);
             k->nPointerSize = 1;
             TAsmBlock* b = as.NewBlock("B", k, false);
             b->AddSpace(1);
             b->AddBlockRef(MakeLinkPoint(b, 2), "past end"); // 0xFE + 2
         },
         "Links eintragen (aufl\xF6sen)", "TAssembler::Linken: address 0x00000100 of fix-up 'past end'"},
        {"four-byte pointer past 4 GiB",
         [](TAssembler& as) {
             TAsmKlasse* k = as.NewKlasse("K", 0, 0xFFFFFF00, 0xFFFFFFFF, akAusgabe);
             TAsmBlock* b = as.NewBlock("B", k, false);
             // 0xFFFFFF00 + 0x100 = 0x100000000 does not fit in four bytes. The message shows the
             // nine-digit value, so the sum is formed wider than 32 bits.
             b->AddBlockRef(MakeLinkPoint(b, 0x100), "wraps");
         },
         "Links eintragen (aufl\xF6sen)", "TAssembler::Linken: address 0x100000000 of fix-up 'wraps'"},
        {"source without block",
         [](TAssembler& as) {
             TAsmKlasse* k = as.NewKlasse("K", 0, 0, 0xFF, akAusgabe);
             as.NewBlock("B", k, false)->AddBlockRef(MakeLinkPoint(nullptr, 0), "null");
         },
         "Links eintragen (aufl\xF6sen)", "TAssembler::Linken: the source of fix-up 'null'"},
        {"block past the class end",
         [](TAssembler& as) {
             TAsmKlasse* k = as.NewKlasse("K", 0, 0x1000, 0x1FFF, akAusgabe);
             // B1 fills the class from 0x1000 to 0x1FFF, and B3 would start at 0x2000, past the
             // class end. The failure is reported in the step that looks for unlinked blocks, not
             // while placing.
             as.NewBlock("B1", k, false)->AddSpace(0x1000);
             as.NewBlock("B2", k, false)->AddSpace(0);
             TAsmBlock* b3 = as.NewBlock("B3", k, false);
             platform::RecordingMessageBox quiet;
             try {
                 b3->AddSpace(1); // over capacity: the byte stays in the block
             } catch (const platform::Exception&) {
             }
         },
         "ungelinkte Blocks suchen", "TAssembler::Linken: Block 'B3' (0x00000001 bytes at 0x00002000)"},
        {"empty block beyond 4 GiB",
         [](TAssembler& as) {
             TAsmKlasse* k = as.NewKlasse("K", 0, 0xFFFFFFFE, 0xFFFFFFFF, akAusgabe);
             // A takes 0xFFFFFFFE, so the next even start is 0x100000000. Even the empty E cannot
             // be placed there.
             as.NewBlock("A", k, false)->AddSpace(1);
             as.NewBlock("E", k, false); // would start at 0x100000000
         },
         "ungelinkte Blocks suchen", "TAssembler::Linken: Block 'E' (0x00000000 bytes at 0x100000000)"},
        {"alignment gap counted against the class end",
         [](TAssembler& as) {
             TAsmKlasse* k = as.NewKlasse("K", 0, 0x100, 0x104, akAusgabe); // 5 bytes
             // A takes 0x100 to 0x102, and B starts at the even 0x104. The padding byte at 0x103
             // counts against the 5-byte class, and B's two bytes run to 0x105, past its end at
             // 0x104.
             as.NewBlock("A", k, false)->AddSpace(3);
             as.NewBlock("B", k, false)->AddSpace(2); // would need 0x104..0x105
         },
         "ungelinkte Blocks suchen", "TAssembler::Linken: Block 'B' (0x00000002 bytes at 0x00000104) does not fit"},
    };
    // Every one of these failures reports the same Linken line while Info names the step, and none
    // of them shows a box.
    for (const auto& c : cases) {
        platform::RecordingMessageBox box;
        TAssembler as("t");
        c.build(as);
        auto e = LinkError(as);
        EXPECT_EQ(e.Info, c.step) << c.name;
        EXPECT_EQ(e.Detail.rfind(c.detailStart, 0), 0u) << c.name << ": " << e.Detail;
        EXPECT_EQ(e.Line, "222");
        EXPECT_TRUE(box.calls.empty()) << c.name;
    }
}

// Filling a class to its last byte links. B's bytes end on the class end 0x105, and a 0x100-byte
// block at 0xFFFFFF00 ends on 0xFFFFFFFF without the overflow error above. The second Linken also
// places a class added after the first link.
TEST(Linken, ClassFilledExactlyLinks) {
    TAssembler as("t");
    TAsmKlasse* k = as.NewKlasse("K", 0, 0x100, 0x105, akAusgabe);
    TAsmBlock* a = as.NewBlock("A", k, false);
    TAsmBlock* b = as.NewBlock("B", k, false);
    a->AddSpace(3);
    b->AddSpace(2);
    as.Linken();
    EXPECT_EQ(b->dwOrg, 0x104u);
    TAsmKlasse* top = as.NewKlasse("Top", 0, 0xFFFFFF00, 0xFFFFFFFF, akAusgabe);
    as.NewBlock("T", top, false)->AddSpace(0x100);
    as.Linken();
}

// NewKlasse is given a negative type, an end below its start and kind 7, and it throws. The class
// is not added, so Klassen stays null. A block with an empty name or a null class is refused by
// the block constructor, its exception passes through NewBlock unchanged, and Blocks stays null.
// None of these failures shows a box.
TEST(AssemblerErrors, NewKlasseAndNewBlock) {
    platform::RecordingMessageBox box;
    TAssembler as("t");
    try {
        as.NewKlasse("Bad", -3, 0x2000, 0x1000, TEnumAsmKlasse(7));
        FAIL();
    } catch (const EAssemblerLinker& e) {
        EXPECT_EQ(e.Header, "Exception: AssemblerLinkler");
        EXPECT_EQ(e.Info, "THROW_EAssemblerLinker");
        EXPECT_EQ(e.Detail, "AsmKlasse konnte nicht instanziert werden\nsName = 'Bad'\nnTyp = -3\n"
                            "dwStart = 0x00002000\ndwEnde = 0x00001000\nTEnumAsmKlasse = 7");
        EXPECT_EQ(e.File, "Assembler");
        EXPECT_EQ(e.Line, "73");
        EXPECT_EQ(e.Function, "TAssembler::NewKlasse");
    }
    EXPECT_EQ(as.Klassen, nullptr);
    TAsmKlasse* k = as.NewKlasse("K", 0, 0, 0xFF, akAusgabe);
    try {
        as.NewBlock("", k, false);
        FAIL();
    } catch (const EAssemblerLinker& e) { // passes unchanged from the block
        EXPECT_EQ(e.Line, "157");
        EXPECT_EQ(e.Function, "TAsmBlock::TAsmBlock()");
    }
    EXPECT_THROW(as.NewBlock("B", nullptr, false), EAssemblerLinker);
    EXPECT_EQ(as.Blocks, nullptr);
    EXPECT_TRUE(box.calls.empty());
}

// Klassen and Blocks are singly linked through Next in creation order, whatever class a block
// belongs to.
TEST(Assembler, ListsKeepCreationOrder) {
    TAssembler as("0");
    EXPECT_EQ(as.sName, "0");
    TAsmKlasse* k1 = as.NewKlasse("K1", 0, 0, 0xFF, akAusgabe);
    TAsmKlasse* k2 = as.NewKlasse("K2", 0, 0x100, 0x1FF, akIntern);
    TAsmBlock* b1 = as.NewBlock("B1", k2, false);
    TAsmBlock* b2 = as.NewBlock("B2", k1, true);
    TAsmBlock* b3 = as.NewBlock("B3", k1, false);
    EXPECT_EQ(as.Klassen, k1);
    EXPECT_EQ(k1->Next, k2);
    EXPECT_EQ(as.Blocks, b1);
    EXPECT_EQ(b1->Next, b2);
    EXPECT_EQ(b2->Next, b3);
    EXPECT_EQ(b3->Next, nullptr);
}
