#pragma once
// The common set-up of the target-system tests: a sandbox with the module settings file, a fake tool
// client, the manual tick source and a recording message box.
#include <memory>
#include <string>

#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "targetsys/framework/Pelvane.h"
#include "targetsys/framework/Zielsystem.h"
#include "testing/support/Sandbox.h"
#include "targetsys/tests/FakeEtsClient.h"

namespace holmartest {

// A progress dialog that records its lines and can be told to abort.
struct RecordingProgress : holmar::IEtsProgressDialog {
    void EtsMeterSetText1(const std::string& s) override { lines.push_back("1:" + s); }
    void EtsMeterSetText2(const std::string& s) override { lines.push_back("2:" + s); }
    bool EtsGetAbortFlag() override { return abort; }
    std::vector<std::string> lines;
    bool abort = false;
};

class ZielsystemFixture : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        ini = root + "/Modul.ini";
        client = std::make_unique<FakeEtsClient>(ini, root);
        ticks = std::make_unique<platform::ManualTickSource>();
        holmar::SetEtsProgressDialogFactory([this](holmar::IEtsClient*, void*) {
            auto p = std::make_unique<RecordingProgress>();
            progress = p.get();
            return p;
        });
    }
    void TearDown() override {
        zs.reset();
        holmar::SetEtsProgressDialogFactory({});
        ticks.reset();
        Sandbox::TearDown();
    }
    holmar::TZielsystem& Make() {
        zs = std::make_unique<holmar::TZielsystem>(client.get(), 0x700, 0x1C0, 0x468C, 0x74);
        return *zs;
    }
    std::string Trace() const { return ReadFile(root + "/Zielsystem.log"); }

    std::string ini;
    std::unique_ptr<FakeEtsClient> client;
    std::unique_ptr<platform::ManualTickSource> ticks;
    std::unique_ptr<holmar::TZielsystem> zs;
    RecordingProgress* progress = nullptr;
    platform::RecordingMessageBox boxes;
};

} // namespace holmartest
