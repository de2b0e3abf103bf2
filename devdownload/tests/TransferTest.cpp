// The download modes and the block transfer against the fake device's command log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "app/include/HexFileData.h"
#include "devdownload/ProtokollRS232.h"
#include "devdownload/Settings.h"
#include "devdownload/Transfer.h"
#include "devdownload/tests/Fixture.h"
#include "dialogs/DetailMessageBox.h"
#include "platform/Stream.h"
#include "platform/Tick.h"
#include "testing/support/HexText.h"

namespace {

using fakeserial::Bytes;
using istren::TDownloadTransfer;
using istren::dlmAlles;
using istren::dlmFast;
using istren::dlmNormal;

struct RecordingView : istren::IDownloadView {
    void Percent(int p) override { percents.push_back(p); }
    void Bar(bool on) override { bars += on ? "1" : "0"; }
    void Line(int line, const std::string& text) override { lines[line] = text, line3.push_back(line == 3 ? text : "-"); }
    bool AbortRequested() override { return abort.load(); }
    void Done(bool result) override { done.push_back(result); }
    bool AskRetry(const std::string& caption, const std::string& text) override {
        questions.push_back(caption + "|" + text);
        if (answers.empty()) return false;
        const bool retry = answers.front();
        answers.erase(answers.begin());
        return retry;
    }
    std::vector<int> percents;
    std::string bars;
    std::map<int, std::string> lines;
    std::vector<std::string> line3;
    std::atomic<bool> abort{false};   // the abort button; may be pressed from the device's thread
    std::vector<bool> done;
    std::vector<std::string> questions;
    std::vector<bool> answers;
};

std::unique_ptr<anvira::THexFileData> Image(const std::map<uint32_t, uint8_t>& bytes) {
    auto image = std::make_unique<anvira::THexFileData>(TDownloadTransfer::kWindowStart, TDownloadTransfer::kWindowEnd,
                                                        0, 0);
    platform::TMemoryStream stream(testsupport::IntelHex(bytes));
    EXPECT_TRUE(image->Read(stream, ""));
    return image;
}

// Payload of a frame in hex without its checksum byte.
std::string Hex(const Bytes& b) { return testsupport::HexOf(std::string(b.begin(), b.end())); }

class Transfer : public istrentest::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        settings.Set("DownloadRS232", "DelayAfterError", "1");
        // A receive wait in real time long enough that only a silent device ends it: a slow answer of
        // a loaded machine is no time-out and no further try.
        settings.Set("DownloadRS232", "RxTimeout", "10000");
        settings.Set("Download", "ErrorStop", "0");
        protokoll = std::make_unique<istren::TDyraProtokollRS232>(&settings, root + "/commondocs", port.get());
        protokoll->SetMaxRepeat(1);
        transfer = std::make_unique<TDownloadTransfer>(*protokoll, view, protokoll->Log());
        transfer->DelayShow = 0;
        transfer->SetDetailBox([this](const std::string& message, const std::string&, const std::string& details,
                                      const std::string&, const std::string&, const std::string& function, int) {
            boxes.push_back(message + "|" + details + "|" + function);
        });
    }
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        for (const auto& p : Payloads()) out.push_back(Hex(p));
        return out;
    }
    void PutDevice(const std::map<uint32_t, uint8_t>& bytes) {
        for (auto [a, v] : bytes) commands->memory[a - fakeserial::TDyraCommands::kMemoryStart] = v;
    }
    uint8_t DeviceAt(uint32_t a) const { return commands->At(a); }

    istren::TMapDyraSettings settings;
    std::unique_ptr<istren::TDyraProtokollRS232> protokoll;
    RecordingView view;
    std::unique_ptr<TDownloadTransfer> transfer;
    std::vector<std::string> boxes;
};

TEST(TransferMode, ChoiceByFlagOldImageAndIdentifier) {
    const uint8_t same[12] = {1, 2, 3, 4, 9};
    const uint8_t other[12] = {1, 2, 3, 5, 9};
    const uint8_t tailDiffers[12] = {1, 2, 3, 4, 8};
    auto marked = Image({{0x200000, 0x11}});
    anvira::THexFileData empty(TDownloadTransfer::kWindowStart, TDownloadTransfer::kWindowEnd, 0, 0);
    struct Case {
        bool all;
        const anvira::THexFileData* old;
        const uint8_t* ziel;
        uint8_t mode;
    };
    const Case cases[] = {
        {true, marked.get(), same, dlmAlles},   {false, marked.get(), same, dlmFast},
        {false, marked.get(), tailDiffers, dlmFast}, {false, marked.get(), other, dlmNormal},
        {false, &empty, same, dlmNormal},       {false, nullptr, same, dlmNormal},
    };
    for (const Case& c : cases) EXPECT_EQ(TDownloadTransfer::ChooseMode(c.all, c.old, c.ziel, same), c.mode);
}

// The expected checksum is that of the block as the device holds it afterwards: the image's data
// where the image holds a byte, the init byte the download start filled the rest with.
TEST(TransferChecksum, SumOverTheWholeBlockWithTheInitByteWhereTheImageHoldsNothing) {
    auto image = Image({{0x7F0000, 0x01}, {0x7FFEFF, 0x02}, {0x7F0010, 0xFF}});
    anvira::THexFileData blank(TDownloadTransfer::kWindowStart, TDownloadTransfer::kWindowEnd, 0, 0);
    for (const int init : {0xFF, 0x00, 0x55}) {
        // The last page holds 0xFF00 bytes: 0xFFFF minus init times the size, in 16 bits.
        EXPECT_EQ(TDownloadTransfer::ExpectedChecksum(blank, 0x7F0000, 0x7FFEFF, uint8_t(init)),
                  uint16_t(0xFFFF - init * 0xFF00))
            << init;
        EXPECT_EQ(TDownloadTransfer::ExpectedChecksum(*image, 0x7F0000, 0x7FFEFF, uint8_t(init)),
                  uint16_t(0xFFFF - init * 0xFEFD - 0x01 - 0x02 - 0xFF))
            << init;
    }
    // A byte the image holds counts with its data also when it is not marked (any longer).
    image->ClrPatchForData(0x01);
    std::vector<uint8_t> held(image->Size(), 0);
    held[0x7F0000 - TDownloadTransfer::kWindowStart] = 1;
    EXPECT_EQ(TDownloadTransfer::ExpectedChecksum(*image, 0x7F0000, 0x7F00FF, 0x00), uint16_t(0xFFFF - 0xFF));
    EXPECT_EQ(TDownloadTransfer::ExpectedChecksum(*image, 0x7F0000, 0x7F00FF, 0x00, &held),
              uint16_t(0xFFFF - 0xFF - 0x01));
}

// Fast: a block without marked bytes gets only the watchdog retrigger; the blocks follow the
// 64 KB pages up to the window end 0x7FFEFF.
TEST_F(Transfer, FastSendsOnlyTheWatchdogForUnchangedBlocks) {
    const std::map<uint32_t, uint8_t> old = {{0x200000, 0x10}, {0x200001, 0x20}, {0x7FFE00, 0x30}};
    PutDevice(old);
    auto oldImage = Image(old);
    auto newImage = Image({{0x200000, 0x10}, {0x200001, 0x21}, {0x7FFE00, 0x30}, {0x7FFEFF, 0x40}});
    ASSERT_TRUE(transfer->DoDownload("Software", *newImage, oldImage.get(), 0xFF, TDownloadTransfer::kWindowStart,
                                     TDownloadTransfer::kWindowEnd, dlmFast));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 5u + 94u + 5u);
    const std::vector<std::string> first = {"4364", "4520000001000001FF", "4820000121", "46",
                                            "44200000010000"};
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(sent[i], first[i]) << i;
    for (size_t i = 5; i < 99; ++i) EXPECT_EQ(sent[i], "4364") << i;
    const std::vector<std::string> last = {"4364", "457F000000FF0001FF", "487FFEFF40", "46", "447F000000FF00"};
    for (size_t i = 0; i < last.size(); ++i) EXPECT_EQ(sent[99 + i], last[i]) << i;
    EXPECT_EQ(DeviceAt(0x200001), 0x21);
    EXPECT_EQ(DeviceAt(0x7FFEFF), 0x40);
    EXPECT_EQ(transfer->dwBytesToProg, 2u);
    EXPECT_EQ(transfer->dwAddrStart, 0u);
    EXPECT_EQ(view.bars, "10");
    EXPECT_EQ(view.lines[1], "Download - Software");
    EXPECT_EQ(view.lines[2], "Download-Mode: Fast");
}

// Normal: bytes equal to the init byte are not written, runs are at most 16 bytes long and a
// gap starts a new one; the block is started, stopped and checked.
TEST_F(Transfer, NormalWritesRunsOfSixteenAndSkipsTheInitByte) {
    std::map<uint32_t, uint8_t> bytes;
    for (uint32_t i = 0; i < 17; ++i) bytes[0x200000 + i] = uint8_t(i + 1);
    bytes[0x200011] = 0xFF;   // equal to the init byte: not written
    bytes[0x200020] = 0xAB;
    auto image = Image(bytes);
    ASSERT_TRUE(transfer->DoDownload("Software", *image, nullptr, 0xFF, 0x200000, 0x20003F, dlmNormal));
    const std::vector<std::string> expected = {
        "4364", "4520000000004000FF", "48200000" + testsupport::HexOf(std::string("\x01\x02\x03\x04\x05\x06\x07\x08"
                                                                                   "\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10")),
        "4820001011", "48200020AB", "46", "44200000000040"};
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(transfer->dwBytesToProg, 18u);
    EXPECT_EQ(transfer->dwBytesProged, 18u);
    EXPECT_EQ(DeviceAt(0x200010), 0x11);
    EXPECT_EQ(DeviceAt(0x200011), 0xFF);
    EXPECT_EQ(view.lines[2], "Download-Mode: Normal");
}

TEST_F(Transfer, AllesStartsStopsAndChecksAnEmptyBlock) {
    PutDevice({{0x200000, 0x12}});
    auto image = Image({{0x210000, 0x01}});
    ASSERT_TRUE(transfer->DoDownload("Software", *image, nullptr, 0xFF, 0x200000, 0x20000F, dlmAlles));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"4364", "4520000000001000FF", "46", "44200000000010"}));
    // Mode byte 0 erases: the device holds the init byte now, as the checksum expects.
    EXPECT_EQ(DeviceAt(0x200000), 0xFF);
}

// [Download] InitValue other than 255: the download start fills each block with the init byte
// and the device's checksum counts it where the image holds nothing. Every mode's blocks check
// good at once, with no question, and the device holds the image's bytes and the init byte.
TEST_F(Transfer, EveryModeChecksGoodWithAnyInitByte) {
    constexpr uint32_t kStart = 0x200000, kEnd = 0x21FFFF;   // two blocks
    struct Case {
        uint8_t mode, init;
        bool fastRefused = false;   // the Fast pass's first start is refused: a Normal pass follows
    };
    const Case cases[] = {{dlmNormal, 0x00}, {dlmNormal, 0x55}, {dlmNormal, 0xFF}, {dlmAlles, 0x00},
                          {dlmAlles, 0x55},  {dlmAlles, 0xFF},  {dlmFast, 0x00},   {dlmFast, 0x55},
                          {dlmFast, 0xFF},   {dlmFast, 0x00, true}, {dlmFast, 0x55, true}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " init 0x" << std::hex << int(c.init)
                                        << (c.fastRefused ? " then Normal" : ""));
        const uint8_t lastMode = c.fastRefused ? dlmNormal : c.mode;
        // The image holds bytes equal to the init byte, 0xFF and others; most of it holds nothing.
        const std::map<uint32_t, uint8_t> now = {{0x200000, 0x12}, {0x200001, c.init}, {0x200002, 0xFF},
                                                 {0x200003, 0x00}, {0x210005, 0x55},    {0x21FFFF, 0x34}};
        // Fast: the device holds an old image, as its download with the same init byte left it.
        const std::map<uint32_t, uint8_t> old = {{0x200000, 0x12}, {0x200001, c.init}, {0x200008, 0x77}};
        std::fill(commands->memory.begin(), commands->memory.begin() + (kEnd - kStart + 1),
                  c.mode == dlmFast ? c.init : 0xA5);
        if (c.mode == dlmFast) PutDevice(old);
        auto oldImage = Image(old);
        auto image = Image(now);
        device->ClearLog();
        view.questions.clear();
        if (c.fastRefused) {
            commands->refuseCode = 0x45;
            commands->refuseCount = 1;
        }
        EXPECT_TRUE(transfer->DoDownload("Software", *image, c.mode == dlmFast ? oldImage.get() : nullptr, c.init,
                                         kStart, kEnd, c.mode));
        EXPECT_TRUE(view.questions.empty());
        const char* modeText = lastMode == dlmFast ? "Fast" : lastMode == dlmAlles ? "Alles" : "Normal";
        EXPECT_EQ(view.lines[2], std::string("Download-Mode: ") + modeText);
        // Also a byte only the old image held (0x200008) holds the init byte now, as after a
        // Normal download, so that the next Fast download finds what its old image says.
        Bytes want(kEnd - kStart + 1, c.init);
        for (auto [a, v] : now) want[a - kStart] = v;
        const Bytes memory = commands->memory;
        const auto differs = std::mismatch(want.begin(), want.end(), memory.begin()).first;
        EXPECT_EQ(differs, want.end()) << std::hex << "at 0x" << kStart + (differs - want.begin());
        bool first = true;
        for (const std::string& frame : Sent())
            if (frame.rfind("45", 0) == 0) {
                const bool fast = c.mode == dlmFast && (!c.fastRefused || first);
                EXPECT_EQ(frame.substr(14), (fast ? "01" : "00") + Hex({c.init})) << frame;
                first = false;
            }
    }
}

// A block whose checksum keeps failing asks after every attempt; the user ends it either with
// Cancel or with the window's abort button, also one pressed while the device computes the
// checksum, which is then not followed by the question.
TEST_F(Transfer, ARepeatedChecksumFailureEndsWhenTheUserSaysSo) {
    auto image = Image({{0x200000, 0x5A}});
    commands->wrongChecksums = 1000;
    // Retry three times, then Cancel.
    view.answers = {true, true, true, false};
    EXPECT_FALSE(transfer->BlockUebertragung(dlmNormal, 0xFF, *image, 0x200000, 0x20000F));
    EXPECT_EQ(view.questions.size(), 4u);
    EXPECT_TRUE(view.done.empty());

    // Retry twice; the abort button is pressed during the third checksum query. The count is
    // kept by the device's thread under the device's lock, and read under it.
    int queries = 0;
    device->With([&](fakeserial::ICommandSet& c) {
        static_cast<fakeserial::TDyraCommands&>(c).onRequest = [&](const Bytes& p) {
            if (p[0] == 0x44 && ++queries == 3) view.abort = true;
        };
    });
    view.questions.clear();
    view.answers = {true, true, true};
    transfer->bResult = true;
    EXPECT_FALSE(transfer->BlockUebertragung(dlmNormal, 0xFF, *image, 0x200000, 0x20000F));
    EXPECT_EQ(device->With([&](fakeserial::ICommandSet&) { return queries; }), 3);
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.done, std::vector<bool>{false});
    EXPECT_FALSE(transfer->bResult);
    device->With([](fakeserial::ICommandSet& c) { static_cast<fakeserial::TDyraCommands&>(c).onRequest = nullptr; });
}

TEST_F(Transfer, ChecksumMismatchRetryThenCancel) {
    auto image = Image({{0x200000, 0x5A}});
    commands->wrongChecksums = 2;
    view.answers = {true, false};
    EXPECT_FALSE(transfer->DoDownload("Software", *image, nullptr, 0xFF, 0x200000, 0x20000F, dlmNormal));
    const std::vector<std::string> block = {"4364", "4520000000001000FF", "482000005A", "46", "44200000000010"};
    std::vector<std::string> expected = block;
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(Sent(), expected);
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.questions[0], "Download|Checksummen-Fehler!\nBlock noch einmal \xFC" "bertragen?");
    // The repeated block counts its bytes again.
    EXPECT_EQ(transfer->dwBytesProged, 2u);
    EXPECT_EQ(transfer->dwBytesToProg, 1u);
}

TEST_F(Transfer, AbortEndsTheTransferAtOnce) {
    auto oldImage = Image({{0x200000, 0x01}});
    auto newImage = Image({{0x200000, 0x02}});
    view.abort = true;
    transfer->bResult = true;
    EXPECT_FALSE(transfer->DoDownload("Software", *newImage, oldImage.get(), 0xFF, 0x200000, 0x20FFFF, dlmFast));
    EXPECT_EQ(Sent(), std::vector<std::string>{"4364"});   // no Normal pass after the abort
    EXPECT_EQ(view.done, std::vector<bool>{false});
    EXPECT_FALSE(transfer->bResult);
}

// A failed Fast pass is repeated in Normal mode, which erases the block: the bytes that the Fast
// preparation left out because the device held them already must be written again.
TEST_F(Transfer, NormalAfterAFailedFastPassWritesTheUnchangedBytesToo) {
    std::map<uint32_t, uint8_t> old;
    for (uint32_t i = 0; i < 8; ++i) old[0x200000 + i] = uint8_t(0x30 + i);
    PutDevice(old);
    auto oldImage = Image(old);
    std::map<uint32_t, uint8_t> fresh = old;
    fresh[0x200008] = 0x99;
    auto newImage = Image(fresh);
    commands->refuseCode = 0x45;   // the Fast pass's download start is refused
    commands->refuseCount = 1;
    ASSERT_TRUE(transfer->DoDownload("Software", *newImage, oldImage.get(), 0xFF, 0x200000, 0x20000F, dlmFast));
    EXPECT_TRUE(view.questions.empty());
    for (auto [a, v] : fresh) EXPECT_EQ(DeviceAt(a), v) << std::hex << a;
    const auto sent = Sent();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[1], "4520000000001001FF");   // Fast start, refused
    EXPECT_EQ(sent[3], "4520000000001000FF");   // Normal start
    EXPECT_EQ(transfer->dwBytesToProg, 9u);
    EXPECT_EQ(view.lines[2], "Download-Mode: Normal");
}

TEST_F(Transfer, AFailedCommandFailsTheBlock) {
    auto image = Image({{0x200000, 0x01}});
    struct Case {
        int code;
        size_t frames;
    };
    for (const Case c : {Case{0x43, 1}, Case{0x45, 2}, Case{0x48, 3}, Case{0x44, 5}}) {
        commands->refuseCode = c.code;
        commands->refuseCount = 1;
        const size_t before = device->FrameCount();
        EXPECT_FALSE(transfer->BlockUebertragung(dlmNormal, 0xFF, *image, 0x200000, 0x20000F)) << c.code;
        EXPECT_EQ(device->FrameCount() - before, c.frames) << c.code;
    }
}

TEST_F(Transfer, UnknownModeShowsTheDetailBox) {
    auto image = Image({{0x200000, 0x01}});
    EXPECT_THROW(transfer->DoDownload("Software", *image, nullptr, 0xFF, 0x200000, 0x20000F, 7),
                 dorvel::E_DetailMsgBox);
    EXPECT_THROW(transfer->BlockUebertragung(7, 0xFF, *image, 0x200000, 0x20000F), dorvel::E_DetailMsgBox);
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Fehler USB Download|unbekannter DownloadMode|TThreadDownload::DoDownload()",
                         "Fehler USB Download|unbekannter DownloadMode|TThreadDownload::BlockUebertragung()"}));
    EXPECT_EQ(device->FrameCount(), 0u);
}

TEST_F(Transfer, ProgressTextsAndThrottle) {
    platform::ManualTickSource ticks(1000);
    transfer->dwAddrStart = 0x200000;
    transfer->dwAddrEnde = 0x200064;
    transfer->dwProgStartTime = 1000;
    struct Case {
        uint32_t advance;   // ms before the call
        uint32_t proged, toProg;
        bool byAddress;
        uint32_t address;
        int percent;        // -1: none sent
        const char* line3;  // nullptr: the call does nothing
    };
    const Case cases[] = {
        {0, 0, 10, false, 0x200000, -1, ""},                       // nothing written yet
        {100, 5, 10, false, 0x200005, -1, nullptr},                // within 250 ms
        {30000, 5, 10, false, 0x200010, 50, "\xDC" "bertragen 0x200010...  Zeit: 0:30   Rest: 0:30"},
        {250, 5, 10, false, 0x200010, -1, nullptr},                // exactly 250 ms later: still throttled
        {61000, 20, 10, false, 0x200020, 200, "\xDC" "bertragen 0x200020...  Zeit: 1:31   Rest: 0:-46"},
        {300, 1, 10, true, 0x200032, 50, "\xDC" "bertragen 0x200032...  Zeit: 1:31   Rest: 13:39"},
    };
    for (const Case& c : cases) {
        ticks.Advance(c.advance);
        transfer->dwBytesProged = c.proged;
        transfer->dwBytesToProg = c.toProg;
        transfer->ProgressByAdress = c.byAddress;
        view.percents.clear();
        view.line3.clear();
        transfer->Anzeige(c.address, 16);
        if (!c.line3) {
            EXPECT_TRUE(view.line3.empty()) << c.address;
            continue;
        }
        ASSERT_EQ(view.line3.size(), 1u) << c.address;
        EXPECT_EQ(view.line3[0], c.line3);
        EXPECT_EQ(view.percents, c.percent < 0 ? std::vector<int>{} : std::vector<int>{c.percent}) << c.address;
    }
}

} // namespace
