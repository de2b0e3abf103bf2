// The facade: construction, project ids, progress and abort, Delay, sections, medium dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bus/MessageBus.h"
#include "platform/profile/ShellFolders.h"
#include "targetsys/framework/EtsProgressDialog.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/ZielsystemRS232.h"
#include "testing/support/QtTestApp.h"
#include "targetsys/tests/ZielsystemFixture.h"

namespace {

using namespace holmar;
using holmartest::ZielsystemFixture;

TEST(ProjektId, OfAGivenTime) {
    std::tm t{};
    t.tm_year = 2005 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 2;
    t.tm_hour = 7;
    t.tm_min = 18;
    t.tm_sec = 38;
    EXPECT_EQ(TZielsystem::MakeProjektID(t), 197105448u);
}

using Facade = ZielsystemFixture;

TEST_F(Facade, ConstructionReadsItsSettingsAndStartsTheTrace) {
    TZielsystem& z = Make();
    EXPECT_EQ(z.sWorkPath, root);
    EXPECT_EQ(z.RS232Options.wComPort, 1);
    EXPECT_EQ(z.RS232Options.dwBaudRate, 9600u);
    EXPECT_EQ(z.ClientBufferSize, 1u);
    EXPECT_EQ(z.wDevice, 0xFFFF);
    EXPECT_EQ(ReadFile(ini), "[Zielsystem]\r\nLogDatei=Zielsystem.log\r\nLog=1\r\n");
    EXPECT_NE(Trace().find("generated..."), std::string::npos);
    zs.reset();
    EXPECT_NE(Trace().find(": ENDE\n"), std::string::npos);
}

TEST_F(Facade, WithoutTheToolsFolderTheTraceGoesToTheTemporaryFolder) {
    client->work.clear();
    TZielsystem& z = Make();
    EXPECT_EQ(z.pLog->File(), platform::TempFolder() + "Zielsystem.log");
}

TEST_F(Facade, ObjectsOfOneSecondGetDifferentProjectIds) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(TZielsystem(client.get(), 0, 0, 0, 0).dwProjektId);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
}

// Ids given out in this process are never given twice, whatever base the clock gives: the
// same base twice, a base that an earlier count already reached (00:00:05 counted on is the id
// of 00:00:06), and the edges 0 and 0xFFFFFFFF, which are never given. The ids are counted from
// the first one each run gets: a process keeps what earlier runs of this test were given.
TEST(ProjektId, NeverGivenTwiceInOneProcess) {
    // Below every id the clock gives (the year alone shifts it past 0x76C000), so only this test
    // gives them, each run the ones after those of the run before.
    const uint32_t b = 0x00100000;
    const uint32_t x = TZielsystem::NextProjektID(b);  // b itself in a new process
    EXPECT_GE(x, b);
    EXPECT_LT(x, 0x00200000u);
    EXPECT_EQ(TZielsystem::NextProjektID(b), x + 1);
    EXPECT_EQ(TZielsystem::NextProjektID(x + 1), x + 2);
    EXPECT_EQ(TZielsystem::NextProjektID(b), x + 3);
    // 0xFFFFFFFE is given (or refused) once; after it the count passes 0xFFFFFFFF and 0 to the
    // low ids, of which only this test gives any (1 in a new process).
    const auto top = [](uint32_t id) { return id == 0xFFFFFFFEu; };
    const uint32_t w = TZielsystem::NextProjektID(0xFFFFFFFE, top);
    EXPECT_GE(w, 1u);
    EXPECT_LT(w, 0x00100000u);
    EXPECT_EQ(TZielsystem::NextProjektID(0), w + 1);
    EXPECT_EQ(TZielsystem::NextProjektID(0xFFFFFFFF), w + 2);
}

TEST_F(Facade, DelayWaitsItsTimeAcrossTheWrapOfTheTicks) {
    ticks.reset();  // one manual source at a time: the old one restores the system's when it goes
    ticks = std::make_unique<platform::ManualTickSource>(0xFFFFFFFFu - 100);
    TZielsystem& z = Make();
    const uint32_t start = platform::GetTickCount();
    z.Delay(500);
    EXPECT_GE(platform::TicksSince(start, platform::GetTickCount()), 500u);
    EXPECT_LT(platform::TicksSince(start, platform::GetTickCount()), 520u);
}

// A client progress window on the bus: records the copy-data lines, answers the abort query.
struct ClientWindow {
    ClientWindow() {
        hwnd = platform::CreateBusWindow([this](platform::HWND, platform::UINT msg, platform::WPARAM, platform::LPARAM l) {
            if (msg == platform::WM_COPYDATA) {
                auto* cds = reinterpret_cast<platform::COPYDATASTRUCT*>(l);
                lines.push_back(std::to_string(cds->dwData) + ":" + std::to_string(cds->cbData) + ":" +
                                std::string(static_cast<char*>(cds->lpData), cds->cbData));
                return platform::LRESULT(1);
            }
            if (msg == WM_ZIELSYSTEM_ABORTQUERY) {
                ++queries;
                return platform::LRESULT(abort ? 1 : 0);
            }
            return platform::LRESULT(0);
        }, "progress");
    }
    ~ClientWindow() { platform::DestroyBusWindow(hwnd); }
    platform::HWND hwnd;
    std::vector<std::string> lines;
    int queries = 0;
    bool abort = false;
};

TEST_F(Facade, ProgressLinesAndAbortQueriesGoToTheClientWindow) {
    TZielsystem& z = Make();
    ClientWindow w;
    z.SetProgressDialog(w.hwnd);
    z.MeterText1("Download");
    z.MeterText2("");
    EXPECT_EQ(w.lines, (std::vector<std::string>{"1:8:Download", "2:0:"}));
    z.Delay(0);
    EXPECT_EQ(w.queries, 0);
    z.Delay(20);
    EXPECT_GT(w.queries, 0);
    w.abort = true;
    try {
        z.Delay(100);
        FAIL() << "no abort";
    } catch (const EBenutzerAbbruch& e) {
        EXPECT_EQ(e.Message(), "Benutzer-Abbruch");
    }
    EXPECT_EQ(w.lines.back(), "1:22:Abbruch durch Benutzer");
}

TEST_F(Facade, WithoutAnyProgressDisplayNothingIsShownAndNothingAborts) {
    TZielsystem& z = Make();
    z.MeterText1("x");
    EXPECT_NO_THROW(z.ggfBenutzerAbbruch("y"));
    EXPECT_EQ(progress, nullptr);
}

TEST_F(Facade, TheToolsProgressDialogAborts) {
    TZielsystem& z = Make();
    z.SetMedium(medEib);
    z.ggfInitEIB();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->lines, (std::vector<std::string>{"1:Zielsystem"}));
    z.MeterText2("zwei");
    progress->abort = true;
    EXPECT_THROW(z.ggfBenutzerAbbruch("weg"), EBenutzerAbbruch);
    EXPECT_EQ(progress->lines.back(), "1:Abbruch durch Benutzer");
}

TEST_F(Facade, SectionsOfTheCompilerOutput) {
    TZielsystem& z = Make();
    platform::TMemoryStream s;
    const std::string text = "x\r\n<Device>\r\n a \r\n\r\nb\r\n</Device>\r\n<Open>\nl1\nl2";
    s.Write(text.data(), int64_t(text.size()));
    std::vector<std::string> list;
    z.GetMarkenInhalt(&s, &list, "Device");
    EXPECT_EQ(list, (std::vector<std::string>{" a ", "", "b"}));
    z.GetMarkenInhalt(&s, &list, "Open");
    EXPECT_EQ(list, (std::vector<std::string>{"l1", "l2"}));
    try {
        z.GetMarkenInhalt(&s, &list, "device");
        FAIL();
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sText, "<device> not found!");
        EXPECT_EQ(e.sTitel, "Zielsystem");
    }
    EXPECT_NE(Trace().find("*** TZielsystem::GetMarkenInhalt\n"), std::string::npos);
    EXPECT_NE(Trace().find(":   \"Device\"\n"), std::string::npos);
}

TEST_F(Facade, ValuesOfTheSettingsFileAndTheModuleName) {
    TZielsystem& z = Make();
    EXPECT_EQ(z.MakeHerstellerCodeFromFileName(), 83);
    EXPECT_THROW(z.GetApplikationsNrFromIniFile(), EZielsystem);
    WriteFile(ini, "[Applikationsdaten]\r\nAppNr=4660\r\nDBVersion=300\r\n");
    EXPECT_EQ(z.GetApplikationsNrFromIniFile(), 4660);
    EXPECT_EQ(z.GetDBVersionFromIniFile(), 44);
}

TEST_F(Facade, DispatchRefusesUndefinedAndUnknownMediaWithoutMakingOne) {
    TZielsystem& z = Make();
    const struct { uint8_t medium; const char* text; } cases[] = {
        {0, "Das Medium ist nicht definiert!"},
        {2, "Das gew\xE4hlte Medium ist nicht bekannt!"},
        {3, "Das gew\xE4hlte Medium ist nicht bekannt!"},
    };
    for (const auto& c : cases) {
        z.SetMedium(TEnumMedium(c.medium));
        try {
            z.Connect();
            FAIL();
        } catch (const EZielsystem& e) {
            EXPECT_EQ(e.sText, c.text);
            EXPECT_EQ(e.sFunktion, "TZielsystem::Connect");
            EXPECT_EQ(e.sDetail, "");
        }
        EXPECT_THROW(z.SystemInfo("s"), EZielsystem);
    }
    EXPECT_EQ(z.pZielsystemRS232, nullptr);
    EXPECT_EQ(z.pZielsystemEib, nullptr);
    EXPECT_EQ(z.pProtokollRS232, nullptr);
}

TEST_F(Facade, ModeGatesTheProgrammingAndRS232RefusesIt) {
    TZielsystem& z = Make();
    z.SetMedium(medRS232);
    EXPECT_TRUE(z.ProgPhysAddress());
    EXPECT_TRUE(z.ProgApplication());
    EXPECT_EQ(z.pZielsystemRS232, nullptr);
    z.SetMode(3);
    try {
        z.ProgPhysAddress();
        FAIL();
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sText, Text(2258));
        EXPECT_EQ(e.sTitel, "RS232-Zielsystem");
    }
    EXPECT_THROW(z.ProgApplication(), EZielsystem);
    try {
        z.RunStateGet("");
        FAIL();
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sText, "Run-States f\xFCr RS232 nicht implementiert");
    }
    EXPECT_THROW(z.RunStateSet(1, 1, ""), EZielsystem);
}

TEST_F(Facade, OptionsSetAfterTheFirstRS232UseDoNotReachTheMedium) {
    TZielsystem& z = Make();
    z.SetMedium(medRS232);
    z.ggfInitRS232();
    z.SetRS232Options({7, 115200, 3});
    z.SetClientBufferSize(64);
    z.ggfInitRS232();
    EXPECT_EQ(z.pZielsystemRS232->ComPort(), 1);
    EXPECT_EQ(z.pZielsystemRS232->BaudRate(), 9600u);
}

TEST(EtsProgressDialog, TwoLinesAndTheAbortButton) {
    testsupport::QtApp();
    TEtsProgressDialog d;
    d.EtsMeterSetText1("Zielsystem");
    d.EtsMeterSetText2("Speicher ausw\xE4hlen");
    EXPECT_EQ(d.Line1(), "Zielsystem");
    EXPECT_EQ(d.Line2(), "Speicher ausw\xE4hlen");
    EXPECT_FALSE(d.EtsGetAbortFlag());
    d.ClickAbort();
    EXPECT_TRUE(d.EtsGetAbortFlag());
    EXPECT_TRUE(d.EtsGetAbortFlag());  // never reset
}

} // namespace
