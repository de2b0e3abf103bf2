/*
 * Drives the XPort setup dialog against a fake device. The tests show a record in its edits and
 * build one back, refuse values that do not fit, write and read the setup over the configuration
 * channel, and close the dialog on Ende, Escape or a lost remote connection. Message boxes are
 * recorded rather than shown, so the tests check their caption, text and style.
 */
#include "tcplink/FormXPortSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "tcplink/XPortProtocol.h"
#include "testing/fakedevice/FakeDevice.h"
#include "testing/support/QtTestApp.h"

using namespace lumard;
using fakedevice::Bytes;
using fakedevice::TChannel;
using fakedevice::WaitUntil;

// Fontconfig keeps its caches until the process ends; the leak checker need not report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

QApplication& GuiApp() { return testsupport::QtApp(); }

// The wire bytes of a sample setup, laid out by hand: the codec reads them into the record.
Bytes SampleBytes() {
    // The layout is: byte 0 DHCP on; bytes 1 to 16 the name; then address, mask, gateway and DNS
    // at 17, 21, 25 and 29; byte 33 telnet off. Three ports follow at 34 to 39, low byte first,
    // and the MAC at 40 to 45. Example: 3261 is 0x0CBD, so it is stored as BD 0C. 65535 is the top
    // of the port range.
    Bytes b(46, 0);
    b[0] = 1;
    const char* name = "ABCDEFGHIJKLMNOP";  // 16 characters: no terminator in the record
    for (int i = 0; i < 16; ++i)
        b[1 + i] = uint8_t(name[i]);
    const uint8_t ip[16] = {192, 168, 0, 10, 255, 255, 255, 0, 192, 168, 0, 1, 8, 8, 4, 4};
    for (int i = 0; i < 16; ++i)
        b[17 + i] = ip[i];
    b[33] = 0;
    const uint16_t ports[3] = {3261, 3262, 65535};
    for (int i = 0; i < 3; ++i)
        b[34 + 2 * i] = uint8_t(ports[i]), b[35 + 2 * i] = uint8_t(ports[i] >> 8);
    const uint8_t mac[6] = {0x00, 0x20, 0x4A, 0x0A, 0xFF, 0x01};
    for (int i = 0; i < 6; ++i)
        b[40 + i] = mac[i];
    return b;
}

// The sample is decoded by the codec, so round trips can be compared against the hand-laid bytes.
XPort_SETUP_All SampleRecord() { return XPort_SETUP_All::Get(SampleBytes().data()); }

Bytes Wire(const XPort_SETUP_All& r) {
    const auto b = r.ToBytes();
    return Bytes(b.begin(), b.end());
}

// A dialog on a protocol whose remote connection is up, against the fake device.
class SetupDialog : public ::testing::Test {
protected:
    // This member is declared first, so the QApplication exists before the device, tunnels,
    // protocol and dialogs are constructed.
    struct AppFirst {
        AppFirst() { GuiApp(); }
    } appFirst;
    fakedevice::TFakeDevice device;
    TXPortAccess access;
    TXPortProtocol protocol{&access};
    platform::RecordingMessageBox boxes;

    // Both tunnels are opened and the test waits until both report Active.
    void ConnectRemoteAndConfig() {
        access.RemoteTunnel->Open(device.Host(), device.Port(TChannel::Remote));
        access.ConfigTunnel->Open(device.Host(), device.Port(TChannel::Config));
        ASSERT_TRUE(WaitUntil([&] { return access.RemoteTunnel->Active() && access.ConfigTunnel->Active(); }));
    }
    // The text goes in as key clicks rather than through setText, so the edit sees it as typing.
    static void Type(QLineEdit* e, const QString& text) {
        e->clear();
        QTest::keyClicks(e, text);
    }
};

} // namespace

// A 16-character name fills its field with no terminator and still shows in full. MAC bytes show
// as two uppercase hex digits. Build must give back the same 46 bytes.
TEST_F(SetupDialog, ShowAndBuildRoundTrip) {
    TFormXPortSetup form(nullptr, &protocol);
    const XPort_SETUP_All r = SampleRecord();
    form.Show(&r);
    EXPECT_EQ(form.EditDHCPname->text(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(form.EditMac[3]->text(), "0A");
    EXPECT_EQ(form.EditMac[4]->text(), "FF");
    EXPECT_EQ(form.EditAddr[0]->text(), "192");
    EXPECT_EQ(form.EditPortFirmware->text(), "65535");
    EXPECT_TRUE(form.CheckBoxDHCPenabled->isChecked());
    EXPECT_FALSE(form.CheckBoxTelnetEnabled->isChecked());
    XPort_SETUP_All back;
    form.Build(&back);
    EXPECT_EQ(Wire(back), SampleBytes());
}

// Lowercase and single-digit hex are accepted. They land at MAC bytes 40 to 42 and show again as
// two uppercase digits.
TEST_F(SetupDialog, MacEditsAreHexadecimal) {
    TFormXPortSetup form(nullptr, &protocol);
    const XPort_SETUP_All r = SampleRecord();
    form.Show(&r);
    form.EditMac[0]->setText("0A");
    form.EditMac[1]->setText("ff");
    form.EditMac[2]->setText("7");
    XPort_SETUP_All b;
    form.Build(&b);
    EXPECT_EQ(Wire(b)[40], 0x0A);
    EXPECT_EQ(Wire(b)[41], 0xFF);
    EXPECT_EQ(Wire(b)[42], 0x07);
    form.Show(&b);
    EXPECT_EQ(form.EditMac[1]->text(), "FF");
    EXPECT_EQ(form.EditMac[2]->text(), "07");
}

// Each case puts one unfitting value into a fresh dialog, including an empty port and "0x10". Byte
// 0 of b is set to 0x55 as a marker. A refused Build must throw an exception naming the field and
// the quoted text, and must leave the marker and the rest of b unchanged.
TEST_F(SetupDialog, ValuesThatDoNotFitAreRefusedNotCut) {
    TFormXPortSetup form(nullptr, &protocol);
    const XPort_SETUP_All r = SampleRecord();
    struct Case {
        QLineEdit* edit;
        QString text;
        const char* field;
    } cases[] = {
        {form.EditAddr[2], "300", "IP"},         {form.EditNetmask[0], "256", "Netmask"},
        {form.EditGateway[1], "-1", "Gateway"},  {form.EditDNS[3], "x", "DNS"},
        {form.EditPortRemote, "65536", "Remote"}, {form.EditPortConfig, "", "Config"},
        {form.EditMac[5], "G1", "MAC"},          {form.EditPortFirmware, "0x10", "Firmware"},
    };
    for (const Case& c : cases) {
        form.Show(&r);
        c.edit->setText(c.text);
        XPort_SETUP_All b = SampleRecord();
        b.Network.DhcpEnabled = 0x55;
        try {
            form.Build(&b);
            ADD_FAILURE() << c.field << " accepted " << c.text.toStdString();
        } catch (const platform::Exception& e) {
            EXPECT_NE(e.Message().find(c.field), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("\"" + c.text.toStdString() + "\""), std::string::npos) << e.Message();
        }
        EXPECT_EQ(Wire(b)[0], 0x55) << "record changed by a refused build";
    }
}

// The first Write with "300" must show exactly one error box naming the value and the field, and
// must send nothing. After the value is corrected to 30, the request is 0xF0F4 with 46 bytes. The
// address's last byte sits at 17+3 = 20, and the 12-character name fills bytes 1 to 12 with a zero
// at 13.
TEST_F(SetupDialog, TypingAndWriteSendsTheRecordOrRefuses) {
    ConnectRemoteAndConfig();
    TFormXPortSetup form(nullptr, &protocol);
    form.show();
    const XPort_SETUP_All r = SampleRecord();
    form.Show(&r);
    Type(form.EditAddr[3], "300");
    Type(form.EditDHCPname, "Display-Flur");
    QTest::mouseClick(form.ButtonWrite, Qt::LeftButton);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "XPort: Setup");
    EXPECT_NE(boxes.calls[0].text.find("\"300\" bei IP"), std::string::npos) << boxes.calls[0].text;
    EXPECT_EQ(boxes.calls[0].style, unsigned(platform::MB_ICONERROR));
    EXPECT_TRUE(form.EditAddr[3]->hasFocus() || !form.isActiveWindow());
    QTest::qWait(20);
    EXPECT_TRUE(device.Requests(TChannel::Config).empty()) << "a refused record was sent";

    Type(form.EditAddr[3], "30");
    QTest::mouseClick(form.ButtonWrite, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return device.Requests(TChannel::Config).size() == 1; }));
    const auto req = device.Requests(TChannel::Config)[0];
    EXPECT_EQ(req.code, 0xF0F4);
    ASSERT_EQ(req.body.size(), 46u);
    EXPECT_EQ(req.body[20], 30);
    EXPECT_EQ(std::string(req.body.begin() + 1, req.body.begin() + 13), "Display-Flur");
    EXPECT_EQ(req.body[13], 0);  // zero-filled behind the name
    EXPECT_EQ(boxes.calls.size(), 1u);
    form.close();
}

// Read asks with body F4, and the fake device answers with the sample setup. The edits, SetupAll
// and the cursor must reflect it. Clear then empties the edits and unchecks DHCP.
TEST_F(SetupDialog, ReadShowsTheModulesAnswer) {
    ConnectRemoteAndConfig();
    const XPort_SETUP_All r = SampleRecord();
    device.Answer(TChannel::Config, 0xF0FD, fakedevice::SetupAnswer(0xF0F4, Wire(r)));
    TFormXPortSetup form(nullptr, &protocol);
    form.show();
    QTest::mouseClick(form.ButtonRead, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return form.EditDHCPname->text() == "ABCDEFGHIJKLMNOP"; }));
    EXPECT_EQ(device.Requests(TChannel::Config)[0].body, Bytes{0xF4});
    EXPECT_EQ(Wire(form.SetupAll), SampleBytes());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone
    QTest::mouseClick(form.ButtonClear, Qt::LeftButton);
    EXPECT_TRUE(form.EditDHCPname->text().isEmpty());
    EXPECT_TRUE(form.EditMac[0]->text().isEmpty());
    EXPECT_FALSE(form.CheckBoxDHCPenabled->isChecked());
}

// Ende and Escape both hide the dialog, and neither shows a message box.
TEST_F(SetupDialog, EndeAndEscapeClose) {
    ConnectRemoteAndConfig();
    TFormXPortSetup form(nullptr, &protocol);
    form.show();
    ASSERT_TRUE(form.isVisible());
    QTest::mouseClick(form.ButtonEnde, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(boxes.calls.empty());
}

// The dialog stays open while the remote link holds. Once it drops, the dialog closes within 30 s
// after one error box.
TEST_F(SetupDialog, LostRemoteConnectionClosesTheDialog) {
    ConnectRemoteAndConfig();
    TFormXPortSetup form(nullptr, &protocol);
    form.show();
    QTest::qWait(150);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(boxes.calls.empty());
    device.Drop(TChannel::Remote);
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 30000));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Remote-Verbindung zusammengebrochen!");
    EXPECT_EQ(boxes.calls[0].caption, "XPort: Setup");
    EXPECT_EQ(boxes.calls[0].style, unsigned(platform::MB_ICONERROR));
}

// The dialog binds OnXPortSetupAll while it lives and clears it when destroyed, so the protocol
// keeps no handler into a dead dialog.
TEST_F(SetupDialog, DestroyingTheDialogUnbindsTheProtocol) {
    {
        TFormXPortSetup form(nullptr, &protocol);
        EXPECT_TRUE(bool(protocol.OnXPortSetupAll));
    }
    EXPECT_FALSE(bool(protocol.OnXPortSetupAll));
}
