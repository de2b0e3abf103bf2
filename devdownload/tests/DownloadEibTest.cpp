// The EIB download job, its bus-coupler access and the user-memory download, against the fake
// tool's display device.
#include <map>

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
    return "[Kopf]\r\n<" + std::string(TDownloadEIB::kFlashBlock) + ">\r\n" + testsupport::IntelHex(bytes);
}

class DownloadEib : public EibFixture {
protected:
    void SetUp() override {
        EibFixture::SetUp();
        settings.Set("Zielsystem", "HardwareId1", "0x1234");
        settings.Set("Zielsystem", "System.Soll.wFirmware", "0x5678");
        holmar::SetEtsProgressDialogFactory([this](holmar::IEtsClient*, void*) {
            auto p = std::make_unique<EibProgress>();
            shown = p.get();
            shown->abortAfterPolls = abortAfterPolls;
            return p;
        });
        tool->WithDevice([](faketool::DeviceModel& d) {
            d.maskVersion = 0x0701;
            return 0;
        });
        // A small image: 25 marked bytes from the start of a block, a gap, one more byte.
        for (uint32_t i = 0; i < 25; ++i) image[0x210100 + i] = uint8_t(0x30 + i);
        image[0x21011A] = 0x77;
        image[0x200036] = 0x11;  // the download information's identifier
        image[0x200037] = 0x22;
    }
    void TearDown() override {
        job.reset();
        istren::SetDebugProtokollEibRunner({});
        holmar::SetEtsProgressDialogFactory({});
        EibFixture::TearDown();
    }
    TDownloadEIB& Make(uint16_t mode) {
        newData = platform::TMemoryStream(Document(image));
        job = std::make_unique<TDownloadEIB>(nullptr, &settings, log.get(), client.get(), &oldData, &newData,
                                             nullptr, 7, 0x1105, 0xFFFF, esmund::tagEIB_BASE_PROGRAMMING{}, mode, 0);
        return *job;
    }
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
};

// ---- bus coupler ----

TEST_F(DownloadEib, CouplerTestAndMaskCheckAskTheToolInOrder) {
    TDownloadEIB& j = Make(0x0002);
    EXPECT_TRUE(j.TestBcuVerbindung());
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5200, 5201, 5202}));
    tool->ClearRecords();
    j.CheckHerstellerCodeAndWriteSysdefConfigsys();
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5200, 5201, 5102, 5202}));
    EXPECT_TRUE(details.empty());

    // Another mask version: the detail box, and the communication stays open.
    tool->WithDevice([](faketool::DeviceModel& d) {
        d.maskVersion = 0x0705;
        return 0;
    });
    tool->ClearRecords();
    EXPECT_THROW(j.CheckHerstellerCodeAndWriteSysdefConfigsys(), dorvel::E_DetailMsgBox);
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
    tool->FailTimes(5201, 2, 3);
    EXPECT_TRUE(j.WarteAufBcu(30000));
    EXPECT_EQ(Count(5201), 3u);
    EXPECT_EQ(Count(5202), 1u);
    int restLines = 0;
    for (const auto& l : Lines()) restLines += l.rfind("2:auf BCU warten...  ", 0) == 0;
    EXPECT_EQ(restLines, 3);
    EXPECT_TRUE(HasLine("2:auf BCU warten...  30s"));

    tool->ClearRecords();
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
    TDownloadEIB& j = Make(0x0001);
    EXPECT_TRUE(j.ProgPhysAddress());
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{5101}));
    EXPECT_TRUE(boxes.calls.empty());

    tool->FailTimes(5101, 1, 42);
    EXPECT_TRUE(j.ProgPhysAddress());
    EXPECT_TRUE(boxes.calls.empty());
    const std::string manufacturer =
        "ETS: The manufacturer of the target device is not identical with the projected device manufacturer!";
    EXPECT_TRUE(HasLine("2:Hersteller-Code ist nicht korrekt! " + manufacturer));
    EXPECT_NE(Log().find("TDownloadEIB::ProgPhysAddress(): " + manufacturer), std::string::npos);

    tool->FailTimes(5101, 1, 3);
    EXPECT_FALSE(j.ProgPhysAddress());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.rfind("ETS: Error while starting comunication.", 0), 0u);
    EXPECT_NE(boxes.calls[0].text.find("\n\nPhysikalische Adresse konnte nicht geschrieben werden!\nFile: "),
              std::string::npos);
    EXPECT_EQ(boxes.calls[0].caption, "Download");
    EXPECT_EQ(boxes.calls[0].style, 0x10040u);
}

} // namespace
} // namespace istrentest
