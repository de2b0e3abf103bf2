#pragma once
// The EIB side's tests: a sandbox, the fake engineering tool with the display device behind its
// mailbox, a real tool client found by the tool, the manual tick source, settings in memory, a
// download log, a recording progress dialog and recorded boxes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/include/ProtokollDatei.h"
#include "devdownload/ProtokollEIB.h"
#include "devdownload/Settings.h"
#include "etsclient/Ets2Cdi.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "targetsys/framework/Pelvane.h"
#include "testing/faketool/DyraMailbox.h"
#include "testing/faketool/FakeTool.h"
#include "testing/support/Sandbox.h"

namespace istrentest {

using Bytes = std::vector<uint8_t>;

// A progress dialog that records its lines, each with the tick at which it was shown, and aborts
// once told to (or after n abort polls).
struct EibProgress : holmar::IEtsProgressDialog {
    void EtsMeterSetText1(const std::string& s) override { Line("1:" + s); }
    void EtsMeterSetText2(const std::string& s) override { Line("2:" + s); }
    void Line(const std::string& l) {
        lines.push_back(l);
        shownAt.push_back(platform::GetTickCount());
        if (!abortOnLine.empty() && l == abortOnLine) abort = true;
    }
    bool EtsGetAbortFlag() override {
        ++polls;
        if (abortAfterPolls >= 0 && polls > abortAfterPolls) abort = true;
        return abort;
    }
    std::vector<std::string> lines;
    std::vector<uint32_t> shownAt;
    bool abort = false;
    int polls = 0;
    int abortAfterPolls = -1;
    std::string abortOnLine;  // the user aborts when this line is shown
};

struct DetailCall {
    std::string message, caption, details, file, line, function;
};

class EibFixture : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        ticks = std::make_unique<platform::ManualTickSource>();
        tool = std::make_unique<faketool::FakeTool>();
        device = std::make_unique<faketool::DyraMailbox>(*tool);
        client = std::make_unique<esmund::TEts2Cdi_Extended1>(nullptr, "Dyra", false);
        ASSERT_EQ(tool->Discover("Dyra"), client->GethWndClient());
        istren::SetEibDetailBox([this](const std::string& m, const std::string& c, const std::string& d,
                                       const std::string& f, const std::string& l, const std::string& fn, int) {
            details.push_back({m, c, d, f, l, fn});
        });
        log = std::make_unique<anvira::TProtokollDatei>(root + "/eib.log");
        log->enabled = true;
        log->Reset("start");
        job.settings = &settings;
        job.log = log.get();
        job.ets2 = client.get();
        job.progress = &progress;
        job.newPhysAddr = 0x1105;
    }
    void TearDown() override {
        istren::SetEibDetailBox({});
        client.reset();
        device.reset();
        tool.reset();
        ticks.reset();
        Sandbox::TearDown();
    }

    // The user-memory requests the tool received: write (5304) or read (5305), range, bytes.
    struct UserCall {
        bool write;
        uint32_t start, end;
        Bytes data;
    };
    std::vector<UserCall> UserCalls() const {
        std::vector<UserCall> out;
        for (const auto& b : tool->Blocks()) {
            auto u32 = [&](size_t at) {
                return uint32_t(b.bytes[at]) | uint32_t(b.bytes[at + 1]) << 8 | uint32_t(b.bytes[at + 2]) << 16 |
                       uint32_t(b.bytes[at + 3]) << 24;
            };
            if (b.code == 5304) {
                const uint32_t s = u32(4), e = u32(8);
                out.push_back({true, s, e, Bytes(b.bytes.begin() + 12, b.bytes.begin() + 12 + (e - s + 1))});
            } else if (b.code == 5305) {
                out.push_back({false, u32(4), u32(8), {}});
            }
        }
        return out;
    }
    std::vector<uint16_t> Codes() const {
        std::vector<uint16_t> out;
        for (const auto& b : tool->Blocks()) out.push_back(b.code);
        return out;
    }
    size_t Count(uint16_t code) const {
        size_t n = 0;
        for (const auto& b : tool->Blocks()) n += b.code == code;
        return n;
    }
    std::string Log() const { return testsupport::ReadFile(root + "/eib.log"); }

    std::unique_ptr<platform::ManualTickSource> ticks;
    std::unique_ptr<faketool::FakeTool> tool;
    std::unique_ptr<faketool::DyraMailbox> device;
    std::unique_ptr<esmund::TEts2Cdi_Extended1> client;
    std::unique_ptr<anvira::TProtokollDatei> log;
    istren::TMapDyraSettings settings;
    EibProgress progress;
    istren::TEibJobContext job;
    std::vector<DetailCall> details;
    platform::RecordingMessageBox boxes;
};

} // namespace istrentest
