/*
 * Gives the tests concrete subclasses of TDataBasis, TOrdner and TSystem whose abstract hooks
 * return fixed values or public fields. TraceLog collects sorvik trace calls while it exists, and
 * HostTest provides a fake host and a message box recorder to each test. TestObject also reaches
 * protected fields through setters and counts SetPosId calls.
 */
#pragma once
// Concrete data objects for the tests, and a recorder of the trace calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/Kavrin.h"
#include "basic/sorvik/Sorvik.h"
#include "platform/MessageBox.h"
#include "testing/fakehost/FakeHost.h"

namespace kavrin::test {

class TestObject : public TDataBasis {
public:
    // The data type defaults to 20, and GetDatentyp returns whatever was passed.
    TestObject(platform::HWND host, int system, int parent, AnsiString name, int handle, Datentyp type = 20)
        : TDataBasis(host, system, parent, std::move(name), handle), type_(type) {}
    // Tests change helpOffset to move the quick help index; in RowsTest the default gives 1000 +
    // tag.
    int GetQuickHelpIndexOffset() const override { return helpOffset; }
    Datentyp GetDatentyp() override { return type_; }
    int ListStyle() override { return 0; }
    int ClassOperation() override { return 0; }
    // Only the type held in allowedChild is accepted, and the default of -1 accepts only a child
    // type of -1.
    bool AllowChild(int type) override { return type == allowedChild; }
    // An override that does more than store, to see which callers go through the table.
    void SetPosId(int posId) override {
        ++setPosIdCalls;
        // Forwards to the base after counting, so the stored position is the same as without the
        // override.
        TDataBasis::SetPosId(posId);
    }
    using TDataBasis::SetPosId;

    int Kept1() const { return fKept1; }
    // Sets both kept fields in one comma expression.
    void SetKept(int a, int b) { fKept1 = a, fKept2 = b; }
    int Kept2() const { return fKept2; }
    void SetSystemHandleForTest(int s) { fSystemHandle = s; }
    void SetHandleForTest(int h) { fHandle = h; }

    int helpOffset = 1000;
    int allowedChild = -1;
    int setPosIdCalls = 0;

private:
    Datentyp type_;
};

class TestFolder : public TOrdner {
public:
    using TOrdner::TOrdner;
    // The folder reports type 3 and the system reports type 1.
    Datentyp GetDatentyp() override { return 3; }
    int ClassOperation() override { return 0; }
};

class TestSystem : public TSystem {
public:
    using TSystem::TSystem;
    int GetQuickHelpIndexOffset() const override { return 0; }
    Datentyp GetDatentyp() override { return 1; }
    int ListStyle() override { return 0; }
    int ClassOperation() override { return 0; }
    // The system accepts every child type and enables global parameters.
    bool AllowChild(int) override { return true; }
    bool GlobalParameterEnabled() override { return true; }
    int SystemOperation() override { return 0; }
};

// Records the trace calls while it lives.
class TraceLog {
public:
    TraceLog() {
        // The lambda captures this, so a TraceLog must not be copied or moved while its recorder
        // is installed.
        sorvik::SetTraceRecorder([this](const sorvik::TraceCall& c) { calls.push_back(c); });
    }
    // Removes the recorder so no later trace call reaches a destroyed log.
    ~TraceLog() { sorvik::SetTraceRecorder({}); }
    std::vector<std::string> Functions() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(c.function);
        return out;
    }
    // Counts the calls whose function name matches exactly.
    int Count(const std::string& fn) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.function == fn;
        return n;
    }
    std::vector<sorvik::TraceCall> calls;
};

// A fake host on the test's thread and a message box recorder.
class HostTest : public ::testing::Test {
protected:
    fakehost::FakeHost host;
    platform::RecordingMessageBox boxes;
    // The fake host's window, passed to TestObject as its host handle.
    platform::HWND Host() const { return host.Window(); }
};

} // namespace kavrin::test
