#pragma once
// A client of module "ABC" found by the fake tool, with its log lines and boxes recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "etsclient/Ets2Cdi.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "testing/faketool/FakeTool.h"
#include "testing/support/Sandbox.h"

namespace esmundtest {

using esmund::TEts2Cdi;
using esmund::TEts2Cdi_Extended1;
using esmund::TEts2CdiWmUser;
using faketool::AckMode;
using faketool::FakeTool;
using faketool::ReplyMode;
using faketool::Script;
using Bytes = std::vector<std::uint8_t>;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;

class ClientTest : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        client = std::make_unique<TEts2Cdi_Extended1>(nullptr, "ABC", false);
        client->OnLog = [this](bool&, int&, int, const std::string& line) { log.push_back(line); };
        ASSERT_EQ(tool.Discover("ABC"), client->GethWndClient());
        log.clear();
    }
    void TearDown() override {
        client.reset();
        Sandbox::TearDown();
    }

    // The last block the tool received.
    faketool::Block Last() const {
        auto all = tool.Blocks();
        return all.empty() ? faketool::Block{} : all.back();
    }

    platform::RecordingMessageBox boxes;
    FakeTool tool;
    std::unique_ptr<TEts2Cdi_Extended1> client;
    std::vector<std::string> log;
};

inline Bytes Le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

} // namespace esmundtest
