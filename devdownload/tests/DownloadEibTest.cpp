// The EIB download job, its bus-coupler access and the user-memory download, against the fake
// tool's display device.
#include <algorithm>
#include <map>
#include <string>

#include "EibFixture.h"
#include "app/include/HexFileData.h"
#include "devdownload/DebugProtokollEib.h"
#include "devdownload/DownloadEIB.h"
#include "devdownload/Exceptions.h"
#include "dialogs/DetailMessageBox.h"
#include "platform/Stream.h"
#include "testing/support/HexText.h"

namespace istrentest {
namespace {

using istren::TDownloadEIB;

// The device-data document with the application image.
std::string Document(const std::map<uint32_t, uint8_t>& bytes) {
    // The header section, a line that names the flash block, then the image as Intel hex text.
    return "[Kopf]\r\n<" + std::string(TDownloadEIB::kFlashBlock) + ">\r\n" + testsupport::IntelHex(bytes);
}

class DownloadEib : public EibFixture {
protected:
    void SetUp() override {
        // The settings name the hardware id and firmware the job expects. The device's hardware id
        // is changed later in this file to make a mismatch.
        EibFixture::SetUp();
        settings.Set("Zielsystem", "HardwareId1", "0x1234");
        settings.Set("Zielsystem", "System.Soll.wFirmware", "0x5678");
        // Each progress dialog the job opens becomes `shown` and takes the abort settings current
        // at that moment. A later job's dialog replaces it.
        holmar::SetEtsProgressDialogFactory([this](holmar::IEtsClient*, void*) {
            auto p = std::make_unique<EibProgress>();
            shown = p.get();
            shown->abortAfterPolls = abortAfterPolls;
            shown->abortOnLine = abortOnLine;
            return p;
        });
        tool->WithDevice([](faketool::DeviceModel& d) {
            // 0x0701 is the mask version the check accepts; 0x0705 below is refused with "Rom Mask
            // Version not 7.01".
            d.maskVersion = 0x0701;
            return 0;
        });
        // A small image: 25 marked bytes from the start of a block, a gap, one more byte.
        for (uint32_t i = 0; i < 25; ++i) image[0x210100 + i] = uint8_t(0x30 + i);
        // The 25 bytes fill 0x210100 to 0x210118. 0x210119 stays unmarked, so this byte is a run
        // of its own.
        image[0x21011A] = 0x77;
        image[0x200036] = 0x11;  // the download information's identifier
        image[0x200037] = 0x22;
    }
    void TearDown() override {
        // The job ends while the dialog factory and the debug runner are still installed; only
        // then are both unhooked.
        job.reset();
        istren::SetDebugProtokollEibRunner({});
        holmar::SetEtsProgressDialogFactory({});
        EibFixture::TearDown();
    }
    TDownloadEIB& Make(uint16_t mode) {
        // The new data is rebuilt from `image` on every call, so tests change `image` before
        // calling Make. Even an empty image leaves a non-empty document.
        newData = platform::TMemoryStream(Document(image));
        job = std::make_unique<TDownloadEIB>(nullptr, &settings, log.get(), client.get(), &oldData, &newData,
                                             nullptr, 7, 0x1105, 0xFFFF, esmund::tagEIB_BASE_PROGRAMMING{}, mode, 0);
        return *job;
    }
    // Empty when the job never opened a dialog.
    std::vector<std::string> Lines() const { return shown ? shown->lines : std::vector<std::string>{}; }
    bool HasLine(const std::string& l) const {
        for (const auto& x : Lines())
            if (x == l) return true;
        return false;
    }

    std::map<uint32_t, uint8_t> image;
    platform::TMemoryStream oldData, newData;
    std::unique_ptr<TDownloadEIB> job;
    EibProgress* shown = nullptr;
    int abortAfterPolls = -1;
    std::string abortOnLine;
};

// ---- bus coupler ----

TEST_F(DownloadEib, CouplerTestAndMaskCheckAskTheToolInOrder) {
    TDownloadEIB& j = Make(0x0002);
    EXPECT_TRUE(j.TestBcuVerbindung());
    // The coupler test is only start and stop of the communication.
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5200, 5201, 5202}));
    tool->ClearRecords();
    j.CheckHerstellerCodeAndWriteSysdefConfigsys();
    // The mask check puts its 5102 query between start and stop.
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5200, 5201, 5102, 5202}));
    EXPECT_TRUE(details.empty());

    // Another mask version: the detail box, and the communication stays open.
    tool->WithDevice([](faketool::DeviceModel& d) {
        d.maskVersion = 0x0705;
        return 0;
    });
    tool->ClearRecords();
    EXPECT_THROW(j.CheckHerstellerCodeAndWriteSysdefConfigsys(), dorvel::E_DetailMsgBox);
    // The refused mask throws before 5202, so the communication stays open.
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5200, 5201, 5102}));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].details, "Rom Mask Version not 7.01");
    EXPECT_EQ(details[0].message, "Fehler: Download EIB");
    EXPECT_EQ(details[0].function, "TDownloadEIB::CheckHerstellerCodeAndWriteSysdefConfigsys()");

    // A coupler that does not answer: its detail box and false.
    tool->FailTimes(5201, 1, 3);
    EXPECT_FALSE(j.TestBcuVerbindung());
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[1].message, "BCU nicht zu erreichen, bitte pr\xFC" "fen Sie die physikalische Adresse.");
    EXPECT_EQ(details[1].details, "Ets2Cdi->EibStartComm()");
}

TEST_F(DownloadEib, WaitingForTheCouplerShowsTheRestTimeAndEndsOnAnswerTimeOrAbort) {
    TDownloadEIB& j = Make(0x0002);
    // Two refusals and then an answer: three starts and one stop, with one rest-time line for each
    // try.
    tool->FailTimes(5201, 2, 3);
    // Each line shows the whole seconds left at the moment it is shown. The client's waits for the
    // tool's answers move the manual time too, by as much as the tool took, so the seconds are
    // checked against the tick of each line rather than against fixed values.
    const uint32_t start = platform::GetTickCount();
    EXPECT_TRUE(j.WarteAufBcu(30000));
    EXPECT_EQ(Count(5201), 3u);
    EXPECT_EQ(Count(5202), 1u);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->shownAt.size(), shown->lines.size());
    int restLines = 0;
    for (size_t i = 0; i < shown->lines.size(); ++i) {
        if (shown->lines[i].rfind("2:auf BCU warten...  ", 0) != 0) continue;
        ++restLines;
        const uint32_t elapsed = shown->shownAt[i] - start;
        ASSERT_LT(elapsed, 30000u);
        // The seconds are whole seconds, rounded down. For example, a line shown 1500 ms after the
        // start reads "28s", since (30000 - 1500) / 1000 = 28.
        EXPECT_EQ(shown->lines[i], "2:auf BCU warten...  " + std::to_string((30000 - elapsed) / 1000) + "s")
            << "at " << elapsed << " ms";
    }
    EXPECT_EQ(restLines, 3);

    tool->ClearRecords();
    // With no time at all, the wait gives up without asking the tool.
    EXPECT_FALSE(j.WarteAufBcu(0));
    EXPECT_EQ(Count(5201), 0u);

    // A coupler that keeps refusing: false once the time is over.
    tool->FailTimes(5201, 1000000, 3);
    EXPECT_FALSE(j.WarteAufBcu(2000));
    // ... or the user's abort.
    shown->abort = true;
    EXPECT_THROW(j.WarteAufBcu(30000), istren::E_UserAbbruch);
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details.back().details, "Abbruch durch Benutzer");
}

TEST_F(DownloadEib, AddressProgrammingCountsAWrongManufacturerAsDoneButReportsIt) {
    // Mode 0x0001 programs only the address, so the tool sees just 5101.
    TDownloadEIB& j = Make(0x0001);
    EXPECT_TRUE(j.ProgPhysAddress());
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5101}));
    EXPECT_TRUE(boxes.calls.empty());

    tool->FailTimes(5101, 1, 42);
    EXPECT_TRUE(j.ProgPhysAddress());
    EXPECT_TRUE(boxes.calls.empty());
    const std::string manufacturer =
        "ETS: The manufacturer of the target device is not identical with the projected device manufacturer!";
    EXPECT_TRUE(HasLine("1:Hersteller-Code ist nicht korrekt! " + manufacturer));
    EXPECT_NE(Log().find("TDownloadEIB::ProgPhysAddress(): " + manufacturer), std::string::npos);

    // This refusal fails the step. It opens one box that starts with the tool's text and adds the
    // file reference.
    tool->FailTimes(5101, 1, 3);
    EXPECT_FALSE(j.ProgPhysAddress());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.rfind("ETS: Error while starting comunication.", 0), 0u);
    EXPECT_NE(boxes.calls[0].text.find("\n\nPhysikalische Adresse konnte nicht geschrieben werden!\nFile: "),
              std::string::npos);
    EXPECT_EQ(boxes.calls[0].caption, "Download");
    EXPECT_EQ(boxes.calls[0].style, 0x10040u);
}

// The notice of a differing manufacturer stays in line 1 until the job ends, through the
// whole download and its end.
TEST_F(DownloadEib, TheWrongManufacturerNoticeStaysShownUntilTheJobEnds) {
    for (const uint16_t mode : {uint16_t(0x0001), uint16_t(0x0003)}) {
        tool->FailTimes(5101, 1, 42);
        TDownloadEIB& j = Make(mode);
        ASSERT_TRUE(j.Execute()) << mode;
        const std::string notice = "1:Hersteller-Code ist nicht korrekt! ETS: The manufacturer of the target device "
                                   "is not identical with the projected device manufacturer!";
        const auto lines = Lines();
        auto at = std::find(lines.begin(), lines.end(), notice);
        ASSERT_NE(at, lines.end()) << mode;
        // From the notice on, each later "1:" line must repeat it. Only "2:" lines may change.
        for (; at != lines.end(); ++at)
            if (at->rfind("1:", 0) == 0) EXPECT_EQ(*at, notice) << mode;
        EXPECT_EQ(lines.back(), "2:fertig") << mode;
        // The job ends before the next mode arms its refusal.
        job.reset();
    }
}

// ---- user memory ----

TEST_F(DownloadEib, BlocksGoAsRunsOfElevenBytesWithTheirCheckBytes) {
    // The block at 0x220000 holds 255 bytes of 0xFF plus 0x12. The sum is 255 × 0xFF + 0x12 =
    // 65043, which is 0x13 modulo 256, so its check byte is 0xFF − 0x13 = 0xEC.
    image[0x220005] = 0x12;  // a block of 255 x 0xFF and one 0x12
    image[0x230300] = 0x01;  // the block at page offset 0x300
    TDownloadEIB& j = Make(0x0002);
    j.FileEinlesen();
    j.DownloadMode = TDownloadEIB::TMode::Fast;
    j.MaxRepeat = 3;
    j.DoDownload64kBlock(j.NewSoftware.get(), 0x210000, 0x10000);

    auto state = device->With([](faketool::DyraState& st) { return st; });
    ASSERT_EQ(state.starts.size(), 1u);
    EXPECT_EQ(state.starts[0].start, 0x210000u);
    EXPECT_EQ(state.starts[0].size, 0x10000u);
    // In Fast mode the page starts with mode 1 and the init byte 0xFF.
    EXPECT_EQ(state.starts[0].mode, 1);
    EXPECT_EQ(state.starts[0].init, 0xFF);
    // 25 marked bytes: 11, 11 and 3; the unmarked byte behind them starts a new run.
    ASSERT_EQ(state.directWrites.size(), 4u);
    // 11 + 11 + 3 bytes cover 0x210100 to 0x210118. The gap at 0x210119 breaks the run, so
    // 0x21011A is written alone.
    const uint32_t at[] = {0x210100, 0x21010B, 0x210116, 0x21011A};
    const size_t len[] = {11, 11, 3, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(state.directWrites[i].address, at[i]);
        EXPECT_EQ(state.directWrites[i].bytes.size(), len[i]);
    }
    EXPECT_EQ(state.directWrites[2].bytes, (Bytes{0x30 + 22, 0x30 + 23, 0x30 + 24}));
    ASSERT_EQ(state.checkWrites.size(), 1u);
    // The check bytes go to 0xFFC00 plus the block's index in its page: block 0x100 goes to
    // 0xFFC01, and block 0x300 below goes to 0xFFC03.
    EXPECT_EQ(state.checkWrites[0].address, 0xFFC01u);
    uint8_t sum = 0;
    // The sum covers the whole 0x100-byte block, with unmarked bytes counted as 0xFF, and is
    // truncated to 8 bits.
    for (uint32_t i = 0; i < 0x100; ++i) sum = uint8_t(sum + (image.count(0x210100 + i) ? image[0x210100 + i] : 0xFF));
    EXPECT_EQ(state.checkWrites[0].bytes, (Bytes{0xAA, uint8_t(0xFF - sum)}));
    for (const auto& [a, v] : image) {
        if (a >= 0x210000 && a < 0x220000) {
            // The device's flash is indexed from 0x200000.
            EXPECT_EQ(state.flash[a - 0x200000], v) << std::hex << a;
        }
    }
    // The procedure's steps: connect, the four writes, the verified check bytes, 15, end.
    const Bytes steps = tool->WithDevice([](faketool::DeviceModel& d) {
        Bytes codes;
        // The procedure is read in 16-byte records from offset 16. The first byte of each record
        // is its step code.
        for (size_t i = 16; i + 16 <= d.procedure.size(); i += 16) codes.push_back(d.procedure[i]);
        return codes;
    });
    EXPECT_EQ(steps, (Bytes{14, 58, 58, 58, 58, 57, 15, 255}));
    // The log names a run by the low 16 bits of its address, with the bytes 0x30 + 22 to 0x30 +
    // 24.
    EXPECT_NE(Log().find("ADM1_WriteDirectUserMem 0x0116: 46 47 48"), std::string::npos);
    EXPECT_NE(Log().find("16-Bit-Checksummen: ETS=0x"), std::string::npos);

    j.DoDownload64kBlock(j.NewSoftware.get(), 0x220000, 0x10000);
    j.DoDownload64kBlock(j.NewSoftware.get(), 0x230000, 0x10000);
    state = device->With([](faketool::DyraState& st) { return st; });
    ASSERT_EQ(state.checkWrites.size(), 3u);
    EXPECT_EQ(state.checkWrites[1].address, 0xFFC00u);
    EXPECT_EQ(state.checkWrites[1].bytes, (Bytes{0xAA, 0xEC}));
    EXPECT_EQ(state.checkWrites[2].address, 0xFFC03u);
    EXPECT_TRUE(details.empty());
}

TEST_F(DownloadEib, PagesAreCutAt64KBAndAnEmptyPageIsSkippedOnlyInFastMode) {
    TDownloadEIB& j = Make(0x0002);
    j.FileEinlesen();
    j.DownloadMode = TDownloadEIB::TMode::Normal;
    j.MaxRepeat = 3;
    // The last page holds 0xFF00 bytes, all 0xFF: the checksum 0xFEFF on both sides.
    j.DoDownload64kBlock(j.NewSoftware.get(), 0x7F0000, 0xFF00);
    EXPECT_NE(Log().find("16-Bit-Checksummen: ETS=0xFEFF  Dyra=0xFEFF"), std::string::npos);
    EXPECT_EQ(istren::TDownloadEibUser::PageChecksum(*j.NewSoftware, 0x7F0000, 0xFF00), 0xFEFF);
    EXPECT_EQ(istren::TDownloadEibUser::PageChecksum(*j.NewSoftware, 0x220000, 0x10000), 0xFFFF);

    j.DownloadMode = TDownloadEIB::TMode::Fast;
    device->With([](faketool::DyraState& st) {
        st.starts.clear();
        return 0;
    });
    j.DoDownload(j.NewSoftware.get());
    auto starts = device->With([](faketool::DyraState& st) { return st.starts; });
    // These are 0x200000 with the identifier bytes and 0x210000 with the image. The pages in
    // between are all 0xFF and are left out.
    ASSERT_EQ(starts.size(), 2u);  // only the pages with marked bytes
    EXPECT_EQ(starts[0].start, 0x200000u);
    EXPECT_EQ(starts[1].start, 0x210000u);

    j.DownloadMode = TDownloadEIB::TMode::Normal;
    device->With([](faketool::DyraState& st) {
        st.starts.clear();
        return 0;
    });
    j.DoDownload(j.NewSoftware.get());
    starts = device->With([](faketool::DyraState& st) { return st.starts; });
    // Normal mode starts every page from 0x200000 to 0x7F0000, which is 0x60 = 96 pages. The last
    // one is cut to 0xFF00 bytes and starts with mode 0.
    ASSERT_EQ(starts.size(), 96u);
    EXPECT_EQ(starts.back().start, 0x7F0000u);
    EXPECT_EQ(starts.back().size, 0xFF00u);
    EXPECT_EQ(starts.back().mode, 0);
    EXPECT_TRUE(details.empty());
}

TEST_F(DownloadEib, ABlockThatFailsEveryTryEndsWithMaxRepeat) {
    TDownloadEIB& j = Make(0x0002);
    j.FileEinlesen();
    j.DownloadMode = TDownloadEIB::TMode::Fast;
    j.MaxRepeat = 3;
    // The tool refuses three times and MaxRepeat is 3, so every try fails and the third ends the
    // block with the "MaxRepeat" detail box.
    tool->FailTimes(5100, 3, 5);
    EXPECT_THROW(j.DoDownload64kBlock(j.NewSoftware.get(), 0x210000, 0x10000), dorvel::E_DetailMsgBox);
    EXPECT_EQ(Count(5100), 3u);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].details, "MaxRepeat");
    EXPECT_EQ(details[0].function, "TDownloadEibUser::Uebertragung0x100()");

    // The progress with the address: 50.0 at 0x500000.
    j.ProgressByAdress = true;
    // 0x500000 lies about halfway through the span the 96 pages cover, from 0x200000 to just under
    // 0x800000.
    j.dwCurrentAddr = 0x500000;
    j.Anzeige();
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back().substr(Lines().back().size() - 7), "  50.0%");
}

// ---- the job ----

TEST_F(DownloadEib, ANormalDownloadWritesTheImageBetweenStopAndStart) {
    TDownloadEIB& j = Make(0x0002);
    ASSERT_TRUE(j.Execute());
    auto state = device->With([](faketool::DyraState& st) { return st; });
    for (const auto& [a, v] : image) EXPECT_EQ(state.flash[a - 0x200000], v) << std::hex << a;
    EXPECT_TRUE(state.running);
    std::vector<uint8_t> codes;
    // Byte 1 of each frame is the command after 0xAA. By the debug window's buttons, these are the
    // system query, application stop, watchdog and download start, and the run ends with
    // application start.
    for (const auto& f : state.frames) codes.push_back(f[1]);
    ASSERT_GE(codes.size(), 7u);
    EXPECT_EQ((std::vector<uint8_t>(codes.begin(), codes.begin() + 6)),
              (std::vector<uint8_t>{0x40, 0x51, 0x51, 0x41, 0x43, 0x45}));
    EXPECT_EQ(codes.back(), 0x42);
    EXPECT_EQ(state.watchdog, 50);
    EXPECT_EQ(state.starts.size(), 96u);
    EXPECT_NE(Log().find("dlmNormal"), std::string::npos);
    EXPECT_NE(Log().find("OldDownloadInfo: 0xFFFFFFFF 255.255.65535 255:255:255/255"), std::string::npos);
    ASSERT_GE(Lines().size(), 2u);
    EXPECT_EQ(Lines()[Lines().size() - 2], "1:Download");
    EXPECT_EQ(Lines().back(), "2:fertig");
    EXPECT_TRUE(details.empty());
    EXPECT_TRUE(boxes.calls.empty());
}

// A Normal download opens each page with the init byte 0xFF: only bytes equal to it may stay
// unwritten, whatever byte the settings name; every other byte reaches the device.
TEST_F(DownloadEib, ANormalDownloadWritesEveryByteOtherThanThePagesInitByte) {
    for (const char* setting : {"", "254", "0"}) {
        // With an empty setting, the key stays as the previous round left it, so on a fresh
        // fixture it is unset.
        if (*setting) settings.Set("Download", "DownloadNormaInit", setting);
        image[0x210200] = 0xFE;
        image[0x210201] = 0xFF;
        image[0x210202] = 0x00;
        device->With([](faketool::DyraState& st) {
            // The flash is preset to 0x55 so that any byte the download skips shows up as a
            // mismatch.
            st.flash.assign(st.flash.size(), 0x55);
            st.directWrites.clear();
            return 0;
        });
        TDownloadEIB& j = Make(0x0002);
        EXPECT_TRUE(j.Execute()) << setting;
        auto state = device->With([](faketool::DyraState& st) { return st; });
        for (const auto& [a, v] : image) EXPECT_EQ(state.flash[a - 0x200000], v) << std::hex << a << " " << setting;
        bool wroteFF = false;
        for (const auto& w : state.directWrites)
            for (size_t i = 0; i < w.bytes.size(); ++i) wroteFF |= w.address + i == 0x210201;
        EXPECT_FALSE(wroteFF) << setting;
        EXPECT_TRUE(details.empty()) << (details.empty() ? "" : details[0].details);
        // Cleared so that the next setting starts with no detail boxes.
        details.clear();
    }
}

TEST_F(DownloadEib, TheOldImageStillInTheDeviceGivesAFastDownloadOfTheChanges) {
    std::map<uint32_t, uint8_t> old = image;
    image[0x210105] = 0x99;  // one changed byte
    oldData = platform::TMemoryStream(Document(old));
    // The device already holds the old image, and the old data document matches it. Only the page
    // with the changed byte is started, and only that byte is written.
    device->With([&](faketool::DyraState& st) {
        for (const auto& [a, v] : old) st.flash[a - 0x200000] = v;
        return 0;
    });
    TDownloadEIB& j = Make(0x0002);
    ASSERT_TRUE(j.Execute());
    auto state = device->With([](faketool::DyraState& st) { return st; });
    ASSERT_EQ(state.starts.size(), 1u);
    EXPECT_EQ(state.starts[0].start, 0x210000u);
    EXPECT_EQ(state.starts[0].mode, 1);
    ASSERT_EQ(state.directWrites.size(), 1u);
    EXPECT_EQ(state.directWrites[0].address, 0x210105u);
    EXPECT_EQ(state.flash[0x10105], 0x99);
    EXPECT_NE(Log().find("dlmFast"), std::string::npos);
}

TEST_F(DownloadEib, ModeWordAndDeviceChecks) {
    // Bit 3: refused before anything is sent.
    {
        // Bit 3 in 0x000A makes the job refuse before any block reaches the tool.
        TDownloadEIB& j = Make(0x000A);
        EXPECT_THROW(j.Execute(), anvira::E_ErrorStr);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, "Lokal-Programmierung ist nicht m\xF6glich!");
        EXPECT_EQ(boxes.calls[0].caption, "Download");
        EXPECT_EQ(tool->BlockCount(), 0u);
    }
    // Bit 0 alone with empty new data: only the address.
    {
        image.clear();
        newData.Clear();
        // Built directly rather than through Make, because Make would refill the new data with the
        // document header.
        job = std::make_unique<TDownloadEIB>(nullptr, &settings, log.get(), client.get(), &oldData, &newData,
                                             nullptr, 7, 0x1105, 0xFFFF, esmund::tagEIB_BASE_PROGRAMMING{}, 1, 0);
        EXPECT_TRUE(job->Execute());
        EXPECT_EQ(Codes(), (std::vector<uint16_t>{5101}));
        EXPECT_EQ(Lines().back(), "2:fertig");
    }
    // Bit 1 with empty new data: the constructor's detail box.
    {
        job.reset();
        // Bit 1 needs new data, so the constructor itself throws.
        EXPECT_THROW(TDownloadEIB(nullptr, &settings, log.get(), client.get(), &oldData, &newData, nullptr, 7, 0x1105,
                                  0xFFFF, esmund::tagEIB_BASE_PROGRAMMING{}, 2, 0),
                     dorvel::E_DetailMsgBox);
        ASSERT_EQ(details.size(), 1u);
        EXPECT_EQ(details[0].details, "_NewData->Size() == NULL");
    }
}

TEST_F(DownloadEib, AnUnknownHardwareIdEndsBeforeTheApplicationStops) {
    image[0x210000] = 1;
    device->With([](faketool::DyraState& st) {
        // 0x4321 differs from the HardwareId1 setting 0x1234.
        st.hardwareId = 0x4321;
        return 0;
    });
    TDownloadEIB& j = Make(0x0002);
    try {
        j.Execute();
        ADD_FAILURE() << "no failure";
    } catch (const anvira::E_ErrorStr& e) {
        EXPECT_EQ(e.ErrorText, "falsches Zielsystem, unbekannte Hardware");
    }
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.rfind("falsches Zielsystem, unbekannte Hardware\nFile: ", 0), 0u);
    // The job stops before halting the application, so the device is still running.
    EXPECT_TRUE(device->With([](faketool::DyraState& st) { return st.running; }));
}

TEST_F(DownloadEib, TheDebugSettingShowsTheTestWindowInsteadOfDownloading) {
    settings.Set("DownloadEIB", "DebugProtokollEib", "1");
    istren::TDyraProtokollEIB* given = nullptr;
    // The runner stands in for the test window and records which protocol it was given.
    istren::SetDebugProtokollEibRunner([&](QWidget*, istren::TDyraProtokollEIB* p) { given = p; });
    TDownloadEIB& j = Make(0x0002);
    try {
        j.Execute();
        ADD_FAILURE() << "no failure";
    } catch (const anvira::E_ErrorStr& e) {
        EXPECT_EQ(e.ErrorText.rfind("TDownloadEIB::Execute()\nDebugProtokollEib() beendet\nFile: ", 0), 0u);
    }
    EXPECT_EQ(given, j.Protokoll.get());
    // No block reaches the tool: the job throws once the window closes.
    EXPECT_EQ(tool->BlockCount(), 0u);
}

} // namespace
} // namespace istrentest
