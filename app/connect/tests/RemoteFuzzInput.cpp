#include "app/connect/tests/RemoteFuzzInput.h"

#include <algorithm>
#include <memory>

#include "app/connect/RemoteDisplay.h"
#include "app/connect/tests/RemoteTestSupport.h"

namespace remotefuzz {

namespace {

using namespace anvira::connect;

// The flash: texts at 0x200100 + 0x80 i, pictures of growing sizes from 0x204000; the input
// writes over the first 0x1000 bytes (so it can place references to references there).
struct TWorld {
    remotetest::TFlash flash{0x40000};
    remotetest::TCendraHost cendra;
    remotetest::TStubHost host;
    anvira::connect::TManualTimerService timers;
    TClientDisplayInterface ui{timers};
    remotetest::TView view;
    TRemoteDisplay remote{host, view, flash.image};
    std::vector<uint8_t> pristine;

    TWorld() {
        for (uint32_t i = 0; i < 16; ++i)
            flash.Text(0x200100 + 0x80 * i, "Text " + std::to_string(i) + (i % 3 ? "" : std::string(120, 'x')));
        uint32_t at = 0x204000;
        for (uint16_t i = 0; i < 6; ++i) {
            const uint16_t w = uint16_t(1 + 30 * i), h = uint16_t(1 + 20 * i);
            flash.Image(at, i, w, h, [i](uint16_t x, uint16_t y) { return uint16_t(0x8000 | (x * 7 + y * 3 + i)); });
            at += 12 + 2u * w * h + 16;
        }
        view.display = &ui;
        host.logging = true;  // the log's formatting runs on every record too
        ui.SetTouchSender([](const lumard::DISP_TOUCH_Transmit&) {});
        pristine = flash.image.Bytes();
    }
};

TWorld& World() {
    static TWorld* world = new TWorld;
    return *world;
}

} // namespace

void RunOne(const uint8_t* data, std::size_t size) {
    TWorld& w = World();
    std::vector<uint8_t>& flash = w.flash.image.Bytes();
    std::copy(w.pristine.begin(), w.pristine.end(), flash.begin());
    // Two bytes give how many of the following bytes go over the flash's start (at most 0x1000),
    // so that short inputs reach the records too.
    if (size < 2)
        return;
    const std::size_t wanted = std::size_t(data[0] | data[1] << 8) % 0x1001;
    const std::size_t head = std::min(wanted, size - 2);
    std::copy(data + 2, data + 2 + head, flash.begin());
    std::size_t at = 2 + head;

    const auto kinds = RecordKinds();
    for (int n = 0; n < 64 && at + 3 <= size; ++n) {
        const TRecordKind& kind = kinds[data[at] % kinds.size()];
        const std::size_t length = std::min<std::size_t>(std::size_t(data[at + 1] | data[at + 2] << 8), kind.size);
        at += 3;
        const std::size_t take = std::min(length, size - at);
        w.remote.Receive(kind.code, TWireBytes(data + at, take));
        at += take;
    }
    // The next input starts without an edit mode, a text view or memory blocks.
    w.ui.DispEndEditMode();
    w.ui.DispTextViewModeEnd();
    w.remote.Receive(kDispRemoteSetMemoryBlock, remotetest::Record(kDispRemoteSetMemoryBlock));
    w.host.log.clear();
}

} // namespace remotefuzz
