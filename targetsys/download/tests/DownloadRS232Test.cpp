// The serial download of an image against the fake serial device: the DataWrite runs of a
// page by client buffer size, the cluster checksum with its echo answer, and a failing page.
#include "targetsys/download/DownloadRS232.h"

#include "targetsys/download/Device.h"
#include "targetsys/download/Speicher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "platform/serial/SerialPort.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/tests/ZielsystemFixture.h"
#include "testing/fakeserial/FakeSerial.h"

using namespace holmar;
using fakeserial::Bytes;
using fakeserial::TFault;

namespace {

// The download command set with scripted checksum echoes and unanswered data writes.
struct Commands : fakeserial::TQuor1Commands {
    Commands() : TQuor1Commands(0, 0x2000) {}
    fakeserial::TAnswer Handle(const Bytes& p) override {
        if (!p.empty() && p[0] == 'D') {
            ++checksumRequests;
            if (echoes > 0) {
                --echoes;
                return fakeserial::TAnswer::Frame({0xC4, 0xAA, 0x44});
            }
        }
        if (!p.empty() && p[0] == 'H' && silentWrites) return fakeserial::TAnswer::Nothing();
        return TQuor1Commands::Handle(p);
    }
    int echoes = 0;
    int checksumRequests = 0;
    bool silentWrites = false;
};

class Rs232Download : public holmartest::ZielsystemFixture {
protected:
    void SetUp() override {
        ZielsystemFixture::SetUp();
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::make_unique<Commands>());
        ASSERT_TRUE(platform::SetSerialDevicePath(1, device->SlavePath()));
    }
    void TearDown() override {
        zs.reset();
        device.reset();
        ZielsystemFixture::TearDown();
    }
    TZielsystem& MakeRs232(uint32_t bufferSize) {
        TZielsystem& z = Make();
        z.SetMedium(medRS232);
        z.SetClientBufferSize(bufferSize);
        return z;
    }
    static std::unique_ptr<THexFileData> Image(uint32_t start, uint32_t end, const std::map<uint32_t, uint8_t>& bytes) {
        auto d = std::make_unique<THexFileData>(true, start, end, 0, 0xFF, 0);
        for (const auto& [a, v] : bytes) d->Insert(a, v);
        return d;
    }
    // The (address, length) of every DataWrite sent.
    std::vector<std::pair<uint32_t, size_t>> Sent() const {
        std::vector<std::pair<uint32_t, size_t>> w;
        for (const auto& f : device->Frames())
            if (!f.payload.empty() && f.payload[0] == 'H')
                w.push_back({uint32_t(f.payload[1]) << 16 | uint32_t(f.payload[2]) << 8 | f.payload[3],
                             f.payload.size() - 4});
        return w;
    }
    // The device's command set, under the device's lock (its thread uses it meanwhile).
    template <class F>
    auto Device(F f) {
        return device->WithCommands<Commands>(f);
    }
    Bytes Memory() {
        return Device([](Commands& c) { return c.memory; });
    }

    std::unique_ptr<fakeserial::TFakeSerialDevice> device;
};

using WriteList = std::vector<std::pair<uint32_t, size_t>>;

} // namespace

TEST_F(Rs232Download, RunsOfThePagesByClientBufferSize) {
    struct Case {
        uint32_t buffer;
        std::map<uint32_t, uint8_t> bytes;
        WriteList blocks;  // (offset in the cluster, length)
    } cases[] = {
        {1, {{0x110, 1}, {0x111, 2}, {0x112, 3}}, {{0x110, 1}, {0x111, 1}, {0x112, 1}}},
        {16, {{0x100, 1}, {0x101, 2}, {0x102, 3}, {0x103, 4}, {0x108, 5}}, {{0x100, 4}, {0x108, 1}}},
        {0, {{0x120, 1}, {0x121, 2}}, {{0x120, 1}, {0x121, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        TZielsystem& z = MakeRs232(c.buffer);
        auto img = Image(0x1000, 0x11FF, {});
        for (const auto& [a, v] : c.bytes) img->Insert(0x1000 + a, v);
        {
            TDownloadRS232ClusterPool pool(&z, img.get(), 2, 0x100, edmInit);
            pool.Erstellen();
            ASSERT_EQ(pool.Cluster.size(), 1u);
            WriteList blocks;
            for (const auto& p : pool.Cluster[0]->Pages)
                if (p->pTxData)
                    for (const auto& b : p->pTxData->Blocks) blocks.push_back({b.dwAddr, b.data.size()});
            EXPECT_EQ(blocks, c.blocks);
        }
        zs.reset();
    }
}

TEST_F(Rs232Download, ImageIntoTheDeviceMemory) {
    // 100 present bytes with room for 64 a block; the empty second cluster sends nothing.
    TZielsystem& z = MakeRs232(64);
    auto img = Image(0, 0x3FF, {});
    for (uint32_t a = 0; a < 100; ++a) img->Insert(a, uint8_t(a + 1));
    z.dwToWrite = img->PatchAnzahl();
    ASSERT_TRUE(TDownloadRS232(&z).Download(img.get(), 2, 0x100, edmInit));
    const Bytes memory = Memory();
    for (uint32_t a = 0; a < 100; ++a) ASSERT_EQ(memory[a], a + 1) << a;
    EXPECT_EQ(memory[100], 0xFF);
    EXPECT_EQ(Device([](Commands& c) { return c.downloadStarts; }), 1);
    EXPECT_EQ(Device([](Commands& c) { return c.downloadStops; }), 1);
    EXPECT_EQ(z.dwWritten, 100u);
    size_t bytes = 0;
    for (const auto& w : Sent()) bytes += w.second;
    EXPECT_EQ(bytes, 100u);
}

// Windows above 0, on and off a cluster boundary: each byte lands at its own address in the
// device's memory (the data writes count from the address the cluster's DownloadStart
// announced), the checksums agree and nothing outside the window changes.
TEST_F(Rs232Download, WindowsAboveZeroLandAtTheirOwnAddresses) {
    struct Case {
        uint32_t start, end;
        std::map<uint32_t, uint8_t> bytes;
    } cases[] = {
        {0x1000, 0x13FF, {{0x1000, 0x11}, {0x1234, 0x22}, {0x13FF, 0x33}}},
        {0x1080, 0x12FF, {{0x1080, 0x44}, {0x10FF, 0x45}, {0x1100, 0x46}, {0x1200, 0x47}, {0x12FF, 0x48}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        TZielsystem& z = MakeRs232(16);
        Device([](Commands& d) { std::fill(d.memory.begin(), d.memory.end(), 0x55); });
        auto img = Image(c.start, c.end, c.bytes);
        z.dwToWrite = img->PatchAnzahl();
        ASSERT_NO_THROW(TDownloadRS232(&z).Download(img.get(), 2, 0x100, edmInit));
        const Bytes memory = Memory();
        for (uint32_t a = 0; a < 0x2000; ++a) {
            const auto it = c.bytes.find(a);
            const uint8_t want = a < c.start || a > c.end ? 0x55 : it != c.bytes.end() ? it->second : 0xFF;
            ASSERT_EQ(memory[a], want) << std::hex << a;
        }
        zs.reset();
    }
}

TEST_F(Rs232Download, ClusterChecksum) {
    struct Case {
        int echoes;
        bool ok;
    } cases[] = {{0, true}, {1, true}, {11, true}, {12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.echoes);
        TZielsystem& z = MakeRs232(16);
        Device([&](Commands& d) { d.echoes = c.echoes; });
        auto img = Image(0, 0xFF, {{0x10, 0x42}});
        try {
            TDownloadRS232(&z).Download(img.get(), 1, 0x100, edmInit);
            EXPECT_TRUE(c.ok);
        } catch (const EZielsystem& e) {
            EXPECT_FALSE(c.ok) << e.what();
            EXPECT_EQ(e.sText, "Download-RS232");
            EXPECT_EQ(e.sDetail, "16-Bit-Checksummen: ETS=0x01BC  Device=0xAA44");
            EXPECT_EQ(e.sFile, "DownloadRS232Cluster");
        }
        EXPECT_EQ(Device([](Commands& d) { return std::exchange(d.checksumRequests, 0); }), std::min(c.echoes, 11) + 1);
        zs.reset();
    }
}

TEST_F(Rs232Download, APageThatFailsOnEveryTry) {
    TZielsystem& z = MakeRs232(16);
    auto img = Image(0, 0xFF, {{0x10, 0x42}});
    Device([](Commands& c) { c.silentWrites = true; });
    const uint32_t before = platform::GetTickCount();
    std::string message;
    try {
        TDownloadRS232(&z).Download(img.get(), 1, 0x100, edmInit);
        ADD_FAILURE() << "no EPageChkSum";
    } catch (const EPageChkSum& e) {
        message = e.what();
    }
    EXPECT_GE(platform::TicksSince(before, platform::GetTickCount()), 300u) << "three pauses after the failed tries";
    EXPECT_EQ(Device([](Commands& c) { return c.downloadStops; }), 0) << "the cluster stays open";
    // Each try's reason is traced; the page's failure names the last one.
    EXPECT_EQ(message.rfind("TDownloadRS232Page::Uebertragung\n"
                            "Fehler in der Zielsystem-Kommunikation\nwRepeat >= wMaxRepeat",
                            0),
              0u)
        << message;
    const std::string t = Trace();
    for (const char* line : {"ERROR: Versuch 1/3: Fehler in der Zielsystem-Kommunikation",
                             "ERROR: Versuch 3/3: Fehler in der Zielsystem-Kommunikation"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
}

// A client buffer size that leaves no data byte in a frame (the default 1 does) is refused with
// its own message before the first command: no download start has erased anything, and the
// device's project id was not invalidated.
TEST_F(Rs232Download, ABufferTooSmallForDataIsRefusedBeforeTheFirstCommand) {
    for (uint32_t size : {0u, 1u, 5u}) {
        SCOPED_TRACE(size);
        struct Way {
            const char* name;
            std::function<void(TZielsystem&)> run;
        } ways[] = {
            {"block download", [](TZielsystem& z) {
                 auto img = Image(0, 0xFF, {{0x10, 0x42}});
                 TDownloadRS232(&z).Download(img.get(), 1, 0x100, edmInit);
             }},
            {"segment", [](TZielsystem& z) {
                 TSpeicher s(&z, "Device/0/Firmware/0/Flash/0", 0, smtFirmware, 0, mtFlash, 0);
                 s.SetMemoryTyp(0, smtFirmware, mtFlash, 0, 0xFF, 0, 0xFF, 0, edmInit, 1, 0x100);
                 s.NewData->Insert(0x10, uint8_t(0x42));
                 s.Download(dlmNormal);
             }},
            {"device", [](TZielsystem& z) {
                 TDevice d(&z, "Device/0", 0);
                 auto s = std::make_unique<TSpeicher>(&z, "Device/0/Firmware/0/Flash/0", 0, smtFirmware, 0, mtFlash, 0);
                 s->SetMemoryTyp(0, smtFirmware, mtFlash, 0, 0xFF, 0, 0xFF, 0, edmInit, 1, 0x100);
                 s->NewData->Insert(0x10, uint8_t(0x42));
                 d.Speicher.push_back(std::move(s));
                 d.Download(dlmNormal);
             }},
        };
        for (const auto& w : ways) {
            SCOPED_TRACE(w.name);
            TZielsystem& z = MakeRs232(size);
            try {
                w.run(z);
                ADD_FAILURE() << "no error";
            } catch (const EZielsystem& e) {
                EXPECT_EQ(e.sTitel, "RS232-Zielsystem");
                EXPECT_EQ(e.sText, "Die Puffergr\xF6\xDF" "e des Ger\xE4ts ist f\xFCr den Download zu klein!");
                EXPECT_EQ(e.sDetail, "ClientBufferSize = " + std::to_string(size) + " < 6");
            }
            EXPECT_EQ(device->FrameCount(), 0u) << "nothing sent";
            zs.reset();
        }
    }
}

// The protocol keeps the buffer size it was made with: a size set after the first serial command
// does not reach it, and the refusal says so.
TEST_F(Rs232Download, ABufferSizeSetAfterTheFirstCommandIsNamedInTheRefusal) {
    TZielsystem& z = MakeRs232(1);
    z.ApplicationStop("");
    z.SetClientBufferSize(64);
    auto img = Image(0, 0xFF, {{0x10, 0x42}});
    try {
        TDownloadRS232(&z).Download(img.get(), 1, 0x100, edmInit);
        ADD_FAILURE() << "no error";
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sDetail, "ClientBufferSize = 1 < 6\nSetClientBufferSize(64) erst nach dem ersten RS232-Befehl");
    }
    EXPECT_EQ(device->FrameCount(), 1u) << "only the stop";
}

// Over RS232 the clusters may be as large as DataWrite's 3-byte address carries, but the window
// must end below 16 MB: above it every address would be sent modulo 16 MB.
TEST_F(Rs232Download, ClusterSizeAndWindowLimits) {
    TZielsystem& z = MakeRs232(16);
    auto big = Image(0x10000, 0x1FFFF, {{0x10000, 1}});
    TDownloadRS232ClusterPool pool(&z, big.get(), 256, 0x200, edmInit);
    EXPECT_NO_THROW(pool.Erstellen()) << "128 KB clusters are fine on the serial line";
    auto high = Image(0xFFFF00, 0x10000FF, {{0x1000010, 1}});
    try {
        TDownloadRS232(&z).Download(high.get(), 1, 0x100, edmInit);
        ADD_FAILURE() << "no error";
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sDetail, "dwAddrStart=0x00FFFF00 dwAddrEnd=0x010000FF > 0xFFFFFF");
    }
    EXPECT_EQ(device->FrameCount(), 0u);
}
