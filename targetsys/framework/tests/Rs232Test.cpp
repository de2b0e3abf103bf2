// The RS232 medium and the download command protocol over the serial line, against the fake
// serial device on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/SerialPort.h"
#include "targetsys/framework/BootloaderProtokollQuor1RS232.h"
#include "targetsys/framework/ComDrv.h"
#include "targetsys/framework/ZielsystemRS232.h"
#include "testing/fakeserial/FakeSerial.h"
#include "testing/fakeserial/OtherProgram.h"
#include "targetsys/tests/ZielsystemFixture.h"
#include "testing/support/WaitUntil.h"

namespace {

using namespace holmar;
using fakeserial::Bytes;
using fakeserial::TFault;

// The download command set with a fixed checksum answer; its thread may be slow to answer, as
// on a machine whose cores are all busy.
struct Commands : fakeserial::TQuor1Commands {
    Commands() : TQuor1Commands(0, 0x2000) {}
    // Waits slowMs of real time first, then answers checksum ('D') and data-write ('H') commands
    // itself when their flags are set; every other command, and those two with their flags
    // cleared, goes to the base command set.
    fakeserial::TAnswer Handle(const Bytes& p) override {
        if (slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
        // A checksum request always gets the frame C4 12 34, so the caller reads 0x1234 whatever
        // range it asked for; the byte-for-byte and lower-case tests expect that value.
        if (!p.empty() && p[0] == 'D' && fixedChecksum) return fakeserial::TAnswer::Frame({0xC4, 0x12, 0x34});
        // With frameForWrite set, a data write gets a frame carrying 0xC8 instead of a lone ACK,
        // which the protocol refuses with "No ACK!".
        if (!p.empty() && p[0] == 'H' && frameForWrite) return fakeserial::TAnswer::Frame({0xC8});
        return TQuor1Commands::Handle(p);
    }
    bool fixedChecksum = true;
    bool frameForWrite = false;
    int slowMs = 0;  // real time before each answer
};

class Rs232 : public holmartest::ZielsystemFixture {
protected:
    // The fixture's set-up runs first. Then the fake device is built on its pseudo-terminal, and
    // serial port number 1 is mapped to the device's slave path, so TComDrv(1, ...) and the RS232
    // medium open the fake. If the mapping fails, the test stops.
    void SetUp() override {
        ZielsystemFixture::SetUp();
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::make_unique<Commands>());
        ASSERT_TRUE(platform::SetSerialDevicePath(1, device->SlavePath()));
    }
    // The target system is destroyed before the device, so its port is released while the
    // pseudo-terminal still exists. The fixture's own tear-down would do that only after the
    // device was gone.
    void TearDown() override {
        zs.reset();
        device.reset();
        ZielsystemFixture::TearDown();
    }
    // Default client buffer of 16 bytes. The block tests below show it carries 11 data bytes per
    // read or write frame, and a buffer of 6 carries one.
    TZielsystem& MakeRs232(uint32_t bufferSize = 16) {
        TZielsystem& z = Make();
        z.SetMedium(medRS232);
        z.SetClientBufferSize(bufferSize);
        return z;
    }
    // The decoded payload of each frame the device received, in order, without the STX, checksum
    // and CR LF framing.
    std::vector<Bytes> Payloads() const {
        std::vector<Bytes> out;
        for (const auto& f : device->Frames()) out.push_back(f.payload);
        return out;
    }
    // Runs f and returns the EZielsystem it throws. If nothing is thrown, it adds a non-fatal
    // failure and returns an empty exception, so the caller's field checks fail rather than crash.
    // Other exception types pass through.
    template <class F>
    EZielsystem Raises(F f) {
        try {
            f();
        } catch (const EZielsystem& e) {
            return e;
        }
        ADD_FAILURE() << "no EZielsystem";
        return EZielsystem("", "", "", "", "", "");
    }

    // The device's command set, under the device's lock (its thread uses it meanwhile).
    template <class F>
    auto Device(F f) {
        // Whatever f returns is returned, so a test can copy device state out while the lock is
        // held (see the written bytes read back below).
        return device->WithCommands<Commands>(f);
    }

    std::unique_ptr<fakeserial::TFakeSerialDevice> device;
};

// A port that another program has open without the exclusive flag or a lock (cat, a terminal
// program) is not opened (1000): that program would take the device's answers.
TEST_F(Rs232, APortThatAnotherProgramHasOpenIsNotOpened) {
    fakeserial::TOtherProgram cat(device->SlavePath());
    ASSERT_TRUE(cat.Holds());
    TComDrv port(1, 115200);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.Error(), TComDrv::ERR_OPEN);
    EXPECT_FALSE(port.IsOpen());
    cat.End();
    EXPECT_TRUE(port.Open());
}

TEST_F(Rs232, FramesOfTheCommandsByteForByte) {
    TZielsystem& z = MakeRs232();
    uint16_t sum = 0;
    uint8_t data[3] = {1, 2, 3};
    z.ApplicationStop("");
    z.ApplicationStart("");
    z.WatchdogRetrigger(0x20, "");
    z.ChecksummeGet(&sum, 0x001000, 0x0100, "");
    z.DownloadStart(0x123456, 0x100, edmInit, 0xFF, "");
    z.DownloadStop("");
    z.DataWrite(data, 0x10, 3, "");
    z.SelectDevice(0x0102, "");
    z.SelectMemory(mtEeprom, "");
    z.Restart("");
    z.ProjectIdWrite(0xDEADBEEF, "");
    z.ProjectIdRead("");
    // Multi-byte fields go most significant byte first, with addresses and sizes in three bytes.
    // For example, 'D' carries address 0x001000 as 00 10 00 and size 0x0100 as 00 01 00. 'E'
    // carries 12 34 56, size 00 01 00, then edmInit as 01 and the fill byte FF.
    const std::vector<Bytes> expected = {
        {'A'},
        {'B'},
        {'C', 0x20},
        {'D', 0x00, 0x10, 0x00, 0x00, 0x01, 0x00},
        {'E', 0x12, 0x34, 0x56, 0x00, 0x01, 0x00, 0x01, 0xFF},
        {'F'},
        {'H', 0x00, 0x00, 0x10, 1, 2, 3},
        {'I', 0x01, 0x02},
        {'J', 0x02},
        {'M'},
        {'O', 0xDE, 0xAD, 0xBE, 0xEF},
        {'N'},
    };
    EXPECT_EQ(Payloads(), expected);
    // Whole frames on the line: STX, upper-case hex, checksum, CR LF.
    const std::string line = device->Received();
    // The checksum is 0xFF minus the byte sum, modulo 256. For 'A': 0xFF - 0x41 = 0xBE. For the
    // 'D' frame the bytes 44 10 01 sum to 0x55, and 0xFF - 0x55 = 0xAA.
    EXPECT_EQ(line.substr(0, 7), std::string("\x02" "41BE\r\n"));
    EXPECT_NE(line.find("\x02" "44001000000100AA\r\n"), std::string::npos);
    EXPECT_EQ(sum, 0x1234);
    EXPECT_EQ(z.wDevice, 0x0102);
    // mtEeprom travels as 0x02 in the 'J' frame and is kept as 2.
    EXPECT_EQ(z.bMemoryTyp, 2);
    EXPECT_EQ(z.dwProjektIdIst, 0xDEADBEEFu);
    EXPECT_NE(Trace().find("TEnumMemoryTyp=0x02 (mtEeprom)"), std::string::npos);
    EXPECT_NE(Trace().find("wChecksumme=0x1234"), std::string::npos);
}

TEST_F(Rs232, AnswersInUpperAndLowerCase) {
    TZielsystem& z = MakeRs232();
    uint16_t sum = 0;
    // The device now answers in lower-case hex. The answer c4 12 34 sums to 0x10A, so its checksum
    // is 0xFF - 0x0A = 0xF5. It must still parse to 0x1234.
    device->Script(TFault::LowerCase);
    z.ChecksummeGet(&sum, 0x1000, 0x100, "");
    EXPECT_EQ(sum, 0x1234);
    EXPECT_EQ(device->Sent(), "\x02" "c41234f5\r\n");
}

// A faulty answer is not a time-out: it raises at once, without a further try, also when the
// device's thread takes longer in real time than the receive wait's manual time does.
TEST_F(Rs232, FaultyAnswersRaiseWithoutAFurtherTry) {
    TZielsystem& z = MakeRs232();
    const struct { TFault fault; const char* text; const char* detail; } cases[] = {
        {TFault::BadChecksum, "TestChecksumme()", "Checksum = 0xFF"},
        {TFault::OddLength, "AsciiToBin()", "No valid characters received!"},
        {TFault::NonHex, "AsciiToBin()", "No valid characters received!"},
        {TFault::LoneAck, "Received wrong function!", "funct: 0x06"},
    };
    // Each fault runs twice: once with an immediate answer and once with the device sleeping 600
    // ms of real time. The delay must not turn a bad answer into a silence that is retried.
    for (const int slowMs : {0, 600}) {
        Device([&](Commands& c) { c.slowMs = slowMs; });
        for (const auto& c : cases) {
            SCOPED_TRACE(slowMs);
            // Clearing the log per case makes FrameCount count only this case's frames, and one
            // frame proves there was no resend.
            device->ClearLog();
            device->Script(c.fault);
            uint16_t sum = 0;
            EZielsystem e = Raises([&] { z.ChecksummeGet(&sum, 0x1000, 0x100, ""); });
            EXPECT_EQ(e.sText, c.text) << int(c.fault);
            EXPECT_EQ(e.sDetail, c.detail) << int(c.fault);
            EXPECT_EQ(e.sTitel, "RS232-Zielsystem");
            EXPECT_EQ(device->FrameCount(), 1u) << int(c.fault);
        }
    }
}

TEST_F(Rs232, TwoTimeOutsThenSuccess) {
    TZielsystem& z = MakeRs232();
    // The device ignores the first two frames and answers the third. Under the default settings
    // (MaxRepeat=3, RS232ReceiveTimeout=1000, DelayAfterRS232Error=1000) that means two time-outs
    // and two pauses, at least 4000 ms.
    device->Script(TFault::Silence, 2);
    const uint32_t start = platform::GetTickCount();
    EXPECT_NO_THROW(z.ApplicationStop(""));
    EXPECT_EQ(device->FrameCount(), 3u);
    // Two receive time-outs of 1000 ms and two pauses of 1000 ms.
    EXPECT_GE(platform::TicksSince(start, platform::GetTickCount()), 4000u);
}

TEST_F(Rs232, ThreeTimeOutsFailWithTheLastResult) {
    TZielsystem& z = MakeRs232();
    // Three silences use up all three tries. The error reports the last result, 0x0200, the same
    // 512 that ReceiveData returns on a time-out.
    device->Script(TFault::Silence, 3);
    EZielsystem e = Raises([&] { z.ApplicationStop(""); });
    EXPECT_EQ(e.sText, "Fehler in der Zielsystem-Kommunikation");
    EXPECT_EQ(e.sDetail, "wRepeat >= wMaxRepeat\nEIBLIB_RESULT: 0x0200=512\norg=???\ntyp=E_ERROR\nnum=0");
    EXPECT_EQ(e.sFunktion, "TBootloaderProtokollQuor1RS232::TransferData");
}

TEST_F(Rs232, ARepeatCountOfZeroStillMakesOneTry) {
    // With MaxRepeat=0 each command still gets exactly one try. The two frames are
    // ApplicationStop's answered one and ApplicationStart's single silent one, and only the fixed
    // start of the detail is compared.
    WriteFile(ini, "[ProtokollQuor1]\r\nMaxRepeat=0\r\n");
    TZielsystem& z = MakeRs232();
    EXPECT_NO_THROW(z.ApplicationStop(""));
    device->Script(TFault::Silence);
    EZielsystem e = Raises([&] { z.ApplicationStart(""); });
    EXPECT_EQ(e.sDetail.substr(0, 37), "wRepeat >= wMaxRepeat\nEIBLIB_RESULT: ");
    EXPECT_EQ(device->FrameCount(), 2u);
}

TEST_F(Rs232, AnAnswerEndedByLfOnlyIsATimeOut) {
    TZielsystem& z = MakeRs232();
    // CR LF ends an answer but LF alone does not, so the first answer times out and the resent
    // frame is answered: two frames, no exception.
    device->Script(TFault::LfOnly);
    EXPECT_NO_THROW(z.ProjectIdRead(""));
    EXPECT_EQ(device->FrameCount(), 2u);
}

TEST_F(Rs232, ALateAnswerIsNotTakenForTheNextOne) {
    TZielsystem& z = MakeRs232();
    z.ApplicationStop("");  // opens the port
    // A stray ACK arrives after the command has finished. The wait makes sure the driver has
    // received it before the next command runs, and SystemInfo must not take it as its answer.
    device->SendRaw("\x06");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return z.pZielsystemRS232->ComDrv()->RxCount() > 0; }));
    // The expected bootloader id is 0x0000 (see the detail below), so 0 lets the id check pass.
    Device([](Commands& c) { c.bootloaderId = 0; });
    EXPECT_NO_THROW(z.SystemInfo(""));
}

TEST_F(Rs232, SystemInfoChecksTheIds) {
    TZielsystem& z = MakeRs232();
    Device([](Commands& c) {
        c.bootloaderId = 0x0102;
        c.hardwareId = 7;
        c.firmwareId = 9;
    });
    // The check raises only after the ids have been stored: the firmware id 9 is kept although the
    // bootloader id was wrong.
    EZielsystem e = Raises([&] { z.SystemInfo(""); });
    EXPECT_EQ(e.sText, "falsche Bootloader-ID");
    EXPECT_EQ(e.sDetail, "Ist = 0x0102\nSoll = 0x0000");
    EXPECT_EQ(z.System.Ist.wFirmware, 9);
    WriteFile(ini, ReadFile(ini) + "");
    Device([](Commands& c) { c.bootloaderId = 0; });
    e = Raises([&] { z.SystemInfo(""); });
    EXPECT_EQ(e.sText, "falsche Hardware-ID");
    // With the bootloader and hardware ids both 0, the call succeeds while the firmware id is
    // still 9.
    Device([](Commands& c) { c.hardwareId = 0; });
    EXPECT_NO_THROW(z.SystemInfo("Info"));
    EXPECT_NE(Trace().find("wBootloader=0x0000, wHardware=0x0000, wFirmware=0x0009"), std::string::npos);
}

TEST_F(Rs232, DataReadInBlocksOfTheBufferSize) {
    TZielsystem& z = MakeRs232(16);
    Device([](Commands& c) {
        for (int i = 0; i < 25; ++i) c.memory[0x100 + i] = uint8_t(i + 1);
    });
    uint8_t buf[25] = {};
    z.DataRead(buf, 0x100, 25, "");
    // 25 bytes from 0x100 go in blocks of 11, 11 and 3, at 0x100, 0x10B and 0x116. Each payload is
    // 'G', a three-byte address and a three-byte count.
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{'G', 0, 1, 0x00, 0, 0, 11}, {'G', 0, 1, 0x0B, 0, 0, 11}, {'G', 0, 1, 0x16, 0, 0, 3}}));
    for (int i = 0; i < 25; ++i) EXPECT_EQ(buf[i], i + 1);
    device->ClearLog();
    std::vector<uint8_t> big(256);
    // The 0xFF limit applies to the whole request, not per block, so 256 bytes are refused before
    // any frame although the buffer would have split them.
    EZielsystem e = Raises([&] { z.DataRead(big.data(), 0, 256, ""); });
    EXPECT_EQ(e.sText, "TBootloaderProtokollQuor1RS232::DataRead\n_Size > 0xFF");
    EXPECT_EQ(device->FrameCount(), 0u);
    // The device answers with address 0x000101 for a read of 0x000100, and the mismatch raises
    // with both addresses.
    device->Script(TFault::WrongAddress);
    e = Raises([&] { z.DataRead(buf, 0x100, 4, ""); });
    EXPECT_EQ(e.sText, "Wrong address!");
    EXPECT_EQ(e.sDetail, "dwAddrStart:    0x000100\ndwAddrReceived: 0x000101");
}

TEST_F(Rs232, DataReadOf255BytesWithABigBuffer) {
    TZielsystem& z = MakeRs232(300);
    std::vector<uint8_t> buf(255);
    // With a 300-byte buffer the largest allowed read, 255 bytes, fits one frame with the count 00
    // 00 FF.
    z.DataRead(buf.data(), 0, 255, "");
    ASSERT_EQ(device->FrameCount(), 1u);
    EXPECT_EQ(device->Frames()[0].payload, (Bytes{'G', 0, 0, 0, 0, 0, 0xFF}));
}

TEST_F(Rs232, DataWriteInBlocksAndEveryBlockAcknowledged) {
    TZielsystem& z = MakeRs232(16);
    std::vector<uint8_t> data(25);
    for (int i = 0; i < 25; ++i) data[i] = uint8_t(0xA0 + i);
    z.DataWrite(data.data(), 0x200, 25, "");
    auto p = Payloads();
    ASSERT_EQ(p.size(), 3u);
    // The first block is 15 bytes: 'H', the three-byte address and 11 data bytes. The third starts
    // at 0x200 + 0x16 and carries 0xA0 + 22 = 0xB6 and the next two.
    EXPECT_EQ(p[0].size(), 15u);
    EXPECT_EQ(p[2], (Bytes{'H', 0, 2, 0x16, 0xB6, 0xB7, 0xB8}));
    const Bytes written = Device([](Commands& c) { return Bytes(c.memory.begin() + 0x200, c.memory.begin() + 0x200 + 25); });
    for (int i = 0; i < 25; ++i) EXPECT_EQ(written[i], 0xA0 + i);
    // A block answered with a frame instead of the ACK stops the write there.
    device->ClearLog();
    Device([](Commands& c) { c.frameForWrite = true; });
    // The first block already gets the 0xC8 frame, so the write stops after one frame.
    EZielsystem e = Raises([&] { z.DataWrite(data.data(), 0x200, 25, ""); });
    EXPECT_EQ(e.sText, "No ACK!");
    EXPECT_EQ(e.sDetail, "Data: 0xC8");
    EXPECT_EQ(device->FrameCount(), 1u);
    // Nothing to write sends nothing.
    device->ClearLog();
    z.DataWrite(data.data(), 0x200, 0, "");
    EXPECT_EQ(device->FrameCount(), 0u);
}

TEST_F(Rs232, ABufferSizeBelowSixIsRefusedBeforeAnythingIsSent) {
    // Buffer sizes 0, 1 and 5 are refused by both DataRead and DataWrite without a frame.
    // Resetting zs destroys the old system before MakeRs232 builds the next one.
    for (uint32_t size : {0u, 1u, 5u}) {
        TZielsystem& z = MakeRs232(size);
        uint8_t buf[8] = {};
        EZielsystem e = Raises([&] { z.DataRead(buf, 0, 8, ""); });
        EXPECT_EQ(e.sDetail, "ClientBufferSize = " + std::to_string(size) + " < 6");
        e = Raises([&] { z.DataWrite(buf, 0, 8, ""); });
        EXPECT_EQ(e.sTitel, "RS232-Zielsystem");
        EXPECT_EQ(device->FrameCount(), 0u);
        zs.reset();
    }
    TZielsystem& z = MakeRs232(6);
    uint8_t buf[2] = {};
    z.DataRead(buf, 0, 2, "");
    EXPECT_EQ(device->FrameCount(), 2u);  // one byte per frame
}

// A receive time-out of 0 would wait for ever without an abort test: the default stands in.
TEST_F(Rs232, AReceiveTimeoutOfZeroIsTheDefault) {
    // A stored time-out of 0 reads as 1000 ms once ggfInitRS232 has run. MaxRepeat=1 makes a
    // single silence fail after at least that long.
    WriteFile(ini, "[ProtokollQuor1]\r\nRS232ReceiveTimeout=0\r\nMaxRepeat=1\r\n");
    TZielsystem& z = MakeRs232();
    z.ggfInitRS232();
    ASSERT_EQ(z.pProtokollRS232->RS232ReceiveTimeout, 1000u);
    device->Script(TFault::Silence);
    const uint32_t start = platform::GetTickCount();
    EXPECT_THROW(z.ApplicationStop(""), EZielsystem);
    EXPECT_GE(platform::TicksSince(start, platform::GetTickCount()), 1000u);
}

// Addresses and sizes travel in 3 bytes: a range they cannot carry is refused before its
// frame, never sent modulo 16 MB.
TEST_F(Rs232, RangesAbove0xFFFFFFAreRefusedBeforeAnythingIsSent) {
    TZielsystem& z = MakeRs232(16);
    uint8_t buf[4] = {};
    uint16_t sum = 0;
    // Each range ends past 0xFFFFFF, with the end taken as start + size - 1. For example, 0xFFFF00
    // + 0x101 - 1 = 0x1000000, and a write of 2 bytes at 0xFFFFFF ends at 0x1000000.
    const std::function<void()> calls[] = {
        [&] { z.ChecksummeGet(&sum, 0xFFFF00, 0x101, ""); },
        [&] { z.ChecksummeGet(&sum, 0, 0x1000000, ""); },
        [&] { z.DownloadStart(0x1000000, 1, edmInit, 0xFF, ""); },
        [&] { z.DataWrite(buf, 0xFFFFFF, 2, ""); },
        [&] { z.DataRead(buf, 0x1000000, 1, ""); },
    };
    for (const auto& c : calls) {
        const EZielsystem e = Raises(c);
        EXPECT_EQ(e.sTitel, "RS232-Zielsystem");
        EXPECT_EQ(e.sText, "Adressbereich \xFC" "ber 0xFFFFFF!");
    }
    EXPECT_EQ(device->FrameCount(), 0u);
    // 0xFFFF00 + 0x100 - 1 = 0xFFFFFF is the highest range allowed, and it is sent.
    z.ChecksummeGet(&sum, 0xFFFF00, 0x100, "");
    EXPECT_EQ(device->FrameCount(), 1u) << "a range ending at 0xFFFFFF goes";
}

TEST_F(Rs232, SettingsFileAfterOneOperation) {
    TZielsystem& z = MakeRs232();
    z.ApplicationStop("");
    // The first operation writes the default settings back to the module file, in both sections,
    // with CR LF line ends.
    EXPECT_EQ(ReadFile(ini),
              "[Zielsystem]\r\nLogDatei=Zielsystem.log\r\nLog=1\r\n\r\n"
              "[ProtokollQuor1]\r\nMaxRepeat=3\r\nDelayAfterRS232Error=1000\r\nRS232ReceiveTimeout=1000\r\n");
}

// ---- the medium's line operations and the port driver ----

TEST_F(Rs232, ReceiveDataTakesTheLastFrameOrALoneAck) {
    TZielsystem& z = MakeRs232();
    z.ggfInitRS232();
    TZielsystemRS232& m = *z.pZielsystemRS232;
    ASSERT_TRUE(m.Connect());
    std::string rx;
    // Bytes before an STX are dropped, and a later STX starts the frame again, so "zz" is lost.
    // The LF before the CR LF is not part of the result "C0".
    device->SendRaw("noise\x02" "zz\x02" "C0\n\r\n");
    EXPECT_EQ(m.ReceiveData(rx, 1000), 0);
    EXPECT_EQ(rx, "C0");
    // An ACK inside a frame ends the receive at once as a lone ACK. The rest of the line, "34", is
    // taken by the next receive without a new STX.
    device->SendRaw("\x02" "12\x06" "34\r\n");
    EXPECT_EQ(m.ReceiveData(rx, 1000), 0);
    EXPECT_EQ(rx, "\x06");
    // The rest of that line is what the next receive reads.
    EXPECT_EQ(m.ReceiveData(rx, 1000), 0);
    EXPECT_EQ(rx, "34");
    // Without a CR this frame never ends: the 200 ms receive returns 512 and leaves rx empty. An
    // empty send also returns 512.
    device->SendRaw("\x02" "C0\n");
    EXPECT_EQ(m.ReceiveData(rx, 200), 512);
    EXPECT_EQ(rx, "");
    EXPECT_EQ(m.SendData(""), 512);
    m.Disconnect();
    EXPECT_EQ(m.ReceiveData(rx, 0), 512);  // a closed port fails at once, even without a time-out
}

TEST_F(Rs232, DriverOpensRawWithTheLinesAndRefusesUnknownBauds) {
    TComDrv drv(1, 9600);
    EXPECT_TRUE(drv.Open());
    EXPECT_EQ(drv.Error(), 0);
    // The fake device answers frame 'A' with a single ACK byte, 0x06.
    EXPECT_TRUE(drv.Write("\x02" "41BE\r\n"));
    char c = 0;
    EXPECT_TRUE(drv.ReadByte(&c));
    EXPECT_EQ(c, 0x06);
    drv.Close();
    // These rates open as well as the common ones. 12345 is refused with ERR_BAUDRATE and leaves
    // the underlying port closed.
    for (uint32_t baud : {110u, 14400u, 28800u, 56000u, 128000u, 250000u, 256000u}) {
        TComDrv d(1, baud);
        EXPECT_TRUE(d.Open()) << baud;
    }
    TComDrv bad(1, 12345);
    EXPECT_FALSE(bad.Open());
    EXPECT_EQ(bad.Error(), TComDrv::ERR_BAUDRATE);
    EXPECT_FALSE(bad.IsOpen());
    EXPECT_FALSE(bad.Port().IsOpen());
    // Port number 0 does not open. Port 2, mapped to a path that does not exist in the sandbox,
    // fails with ERR_OPEN.
    TComDrv none(0, 9600);
    EXPECT_FALSE(none.Open());
    platform::SetSerialDevicePath(2, root + "/no-such-port");
    TComDrv missing(2, 9600);
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.Error(), TComDrv::ERR_OPEN);
}

// Records the line changes in order.
struct RecordingLines : platform::ILineControl {
    // Each call appends D+/D- or R+/R- and reports success, so the log keeps the order in which
    // the lines change.
    bool SetDtr(int, bool on) override { log += on ? "D+" : "D-"; return true; }
    bool SetRts(int, bool on) override { log += on ? "R+" : "R-"; return true; }
    std::string log;
};

TEST_F(Rs232, DriverRaisesDtrAndRtsWhileOpen) {
    TComDrv drv(1, 9600);
    RecordingLines lines;
    drv.Port().SetLineControl(&lines);
    ASSERT_TRUE(drv.Open());
    drv.Close();
    // Open raises DTR and then RTS; Close drops them in reverse order.
    EXPECT_EQ(lines.log, "D+R+R-D-");
}

TEST_F(Rs232, AnUnknownBaudRateFailsTheCommandInsteadOfOpeningAt9600) {
    TZielsystem& z = Make();
    z.SetMedium(medRS232);
    // Options with port 1 and baud 12345. The command fails without a frame, and the driver keeps
    // ERR_BAUDRATE instead of opening at another rate.
    z.SetRS232Options({1, 12345, 3});
    EXPECT_THROW(z.ApplicationStop(""), EZielsystem);
    EXPECT_EQ(device->FrameCount(), 0u);
    EXPECT_EQ(z.pZielsystemRS232->ComDrv()->Error(), TComDrv::ERR_BAUDRATE);
}

} // namespace
