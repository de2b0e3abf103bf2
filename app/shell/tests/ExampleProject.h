#pragma once
// The example files of the repository, built with the program's own writers:
// - examples/Example.lomv, the example project (the project writer): a device on loopback with
//   one feed, one mailbox and SMTP, whose device data hold valid display settings, the eight
//   colour schemes and the texts and the symbol that the emulated device's screen refers to;
// - examples/Example.rixe, those device data as a device-data file to download;
// - examples/Example.h86, a small firmware file to download.
// The Intel-HEX text of both comes from Garvo, the assembler that also writes uploaded device
// data.
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/connect/PreviewManager.h"
#include "app/project/ProjectData.h"
#include "asmlink/Assembler.h"
#include "platform/Stream.h"
#include "ShellTestSupport.h"
#include "testing/support/Files.h"
#include "testing/fakedevice/DeviceScreen.h"

namespace shelltest {

inline std::string TestSourceFolder() { return testsupport::SourceFolder(); }   // app/shell/tests

inline std::string RepositoryRoot() {
    return std::filesystem::weakly_canonical(TestSourceFolder() + "/../../..").string();
}

inline std::string ExampleProjectPath() { return RepositoryRoot() + "/examples/Example.lomv"; }
inline std::string ExampleDeviceDataPath() { return RepositoryRoot() + "/examples/Example.rixe"; }
inline std::string ExampleFirmwarePath() { return RepositoryRoot() + "/examples/Example.h86"; }
inline std::string ExampleImagesFolder() { return RepositoryRoot() + "/examples/Images/"; }

// The example device's display settings as the preview reads them from the flash.
struct TExampleDisplay {
    static constexpr uint32_t kProjectId = 0x00012345;
    static constexpr uint16_t kOrientation = 0;     // landscape
    static constexpr uint16_t kScrollbarMode = 2;   // automatic
    static constexpr uint16_t kCharset = 2;         // code page 1252
    static constexpr uint16_t kKeyboardSet = 0;     // German
    static constexpr uint16_t kDefaultScheme = 0;   // the user's scheme 1
    static constexpr uint16_t kStatusbarHeight = 20, kScrollbarWidth = 30, kKeyAreaHeight = 40;
    static constexpr uint16_t kFirmwareId = 0;      // the firmware the project needs
    static constexpr uint32_t kSchemes = 0x200600;  // eight schemes of 29 colour words
    static constexpr uint32_t kSchemeBytes = 29 * 4;
    static constexpr uint32_t kFirmwareIdAddress = 0x20056E;

    // Colour c (1 to 29) of scheme n: red, green, blue of 4 bits and the attribute. The schemes
    // share their greys and differ in the accent of status bar, selection, bars and headings.
    static std::array<uint8_t, 4> Color(int n, int c) {
        static const uint8_t accents[8][3] = {{2, 6, 12}, {2, 10, 4}, {12, 3, 2}, {14, 8, 1},
                                              {1, 10, 10}, {8, 3, 12}, {6, 6, 7}, {1, 2, 4}};
        const uint8_t* a = accents[n];
        const std::array<uint8_t, 4> accent{a[0], a[1], a[2], 0};
        const std::array<uint8_t, 4> dark{uint8_t(a[0] / 2), uint8_t(a[1] / 2), uint8_t(a[2] / 2), 0};
        auto grey = [](uint8_t v) { return std::array<uint8_t, 4>{v, v, v, 0}; };
        switch (c) {
        case 1: return grey(14);            // content background
        case 2: return grey(8);             // disabled scroll-bar symbol
        case 3: return grey(11);            // scroll-bar background
        case 4: case 17: case 19: case 25: return accent;  // status bar, selection, bar, chart
        case 5: return grey(12);            // key face
        case 6: return grey(15);            // element background
        case 7: case 24: return dark;       // pressed frame, heading
        case 8: return grey(6);             // frame
        case 9: return {15, 0, 15, 2};      // transparent
        case 10: case 21: return grey(0);   // texts
        case 11: case 20: return grey(15);  // active and status-bar texts
        case 12: return {13, 13, 15, 0};    // edit modes
        case 18: return grey(10);           // bar background
        case 22: return grey(9);
        case 23: return grey(5);
        case 26: return grey(3);            // chart axes
        case 27: return {15, 4, 0, 0};
        case 28: return {0, 12, 4, 0};
        default: return grey(12);
        }
    }
};

// The example device's flash: project id, display settings, colour schemes, the firmware id it
// needs and the emulated device's screen contents, as byte runs at device addresses.
inline fakedevice::TFlashPieces ExampleFlash() {
    using D = TExampleDisplay;
    namespace pf = anvira::connect::preview_flash;
    auto words = [](std::initializer_list<uint32_t> values, int width) {
        fakedevice::Bytes b;
        for (uint32_t v : values)
            for (int i = 0; i < width; ++i)
                b.push_back(uint8_t(v >> (8 * i)));
        return b;
    };
    fakedevice::TFlashPieces pieces = {
        {0x200036, words({D::kProjectId}, 4)},
        {pf::kScrollbarMode, words({D::kScrollbarMode}, 2)},
        {pf::kOrientation, words({D::kOrientation}, 2)},
        {pf::kDefaultColorScheme, words({D::kDefaultScheme}, 2)},
        {pf::kCharset, words({D::kCharset, D::kKeyboardSet, D::kStatusbarHeight, D::kScrollbarWidth, D::kKeyAreaHeight}, 2)},
        {D::kFirmwareIdAddress, words({D::kFirmwareId}, 2)},
    };
    fakedevice::Bytes table, schemes;
    for (int n = 0; n < 8; ++n) {
        const fakedevice::Bytes address = words({D::kSchemes + D::kSchemeBytes * uint32_t(n)}, 4);
        table.insert(table.end(), address.begin(), address.end());
        for (int c = 1; c <= 29; ++c) {
            const std::array<uint8_t, 4> color = D::Color(n, c);
            schemes.insert(schemes.end(), color.begin(), color.end());
        }
    }
    pieces.emplace_back(pf::kColorSchemeTable, table);
    pieces.emplace_back(D::kSchemes, schemes);
    for (auto& piece : fakedevice::TDeviceScreen::Flash())
        pieces.push_back(std::move(piece));
    return pieces;
}

// Intel-HEX text of byte runs as Garvo writes it: each run of consecutive addresses one output
// class of its own with one block.
inline std::string GarvoIntelHex(const fakedevice::TFlashPieces& pieces) {
    std::map<uint32_t, uint8_t> bytes;
    for (const auto& [address, run] : pieces)
        for (std::size_t i = 0; i < run.size(); ++i)
            bytes[address + uint32_t(i)] = run[i];
    garvo::TAssembler assembler("0");
    std::vector<std::pair<uint32_t, fakedevice::Bytes>> runs;
    for (const auto& [address, byte] : bytes) {
        if (runs.empty() || runs.back().first + runs.back().second.size() != address)
            runs.emplace_back(address, fakedevice::Bytes{});
        runs.back().second.push_back(byte);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& [address, run] = runs[i];
        garvo::TAsmKlasse* klasse = assembler.NewKlasse("Klasse" + std::to_string(i), 1, address,
                                                        address + uint32_t(run.size()), garvo::akAusgabe);
        assembler.NewBlock("Block" + std::to_string(i), klasse, false)->AddData(run.data(), uint32_t(run.size()));
    }
    assembler.Linken();
    platform::TMemoryStream text;
    assembler.MakeIntelHex(text);
    return text.ToString();
}

// The example's device data: the device-data document with the flash application.
inline std::string ExampleDeviceData() {
    const std::string block(anvira::TProjectData::FlashBlockName);
    return "<Device>\r\n<Device/0/Application/0>\r\n<" + block + ">\r\n" + GarvoIntelHex(ExampleFlash()) + "</" +
           block + ">\r\n</Device>\r\n";
}

// The example firmware: 1 KiB from address 0, a counting pattern behind a small header.
inline fakedevice::Bytes ExampleFirmwareBytes() {
    fakedevice::Bytes b(1024);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t((i * 7 + 3) & 0xFF);
    const std::string header = "Anvira Beispiel-Firmware";
    std::copy(header.begin(), header.end(), b.begin());
    return b;
}
inline std::string ExampleFirmware() { return GarvoIntelHex({{0, ExampleFirmwareBytes()}}); }

inline void FillExampleProject(anvira::TProjectData& p) {
    platform::TMemoryStream data(ExampleDeviceData());
    p.SetDeviceData(&data);
    p.SetAuthStr("anvira");
    p.SetDeviceName("Beispiel");
    p.SetDescription("Beispielprojekt: Bediengeraet im Buero");
    // The device Anvira connects to: fakedevice_server on this machine. The device's own
    // address, which a settings write gives it, lies on the example's office network.
    p.SetIpAddressText("127.0.0.1");
    p.SetDeviceIpAddressText("192.168.1.50");
    p.SetGatewayText("192.168.1.1");
    p.SetDNSServerText("192.168.1.1");
    p.SetNetmaskText("255.255.255.0");
    p.SetDHCPEnabled(false);
    p.SetFeedURL("http://example.com/news.rss", 0);
    p.SetFeedActive(true, 0);
    p.SetPostfachName("Buero", 0);
    p.SetPostfachServerName("pop.example.com", 0);
    p.SetPostfachUserName("buero", 0);
    p.SetPostfachPasswort("postfach", 0);
    p.SetPostfachAktiv(1, 0);
    p.SetSMTPServerName("smtp.example.com");
    p.SetSMTPUserName("buero");
    p.SetSMTPPasswort("versand");
    p.SetSMTPSender("buero@example.com");
    p.SetFolderDatalogger("");
    p.SetDataloggerPrefix("Buero_");
}

} // namespace shelltest
