#include "devdownload/Fortschritt.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include "devdownload/Texts.h"
#include "platform/Tick.h"
#include "platform/qt/QtSupport.h"

namespace istren {

// ---- TWmFortschritt ----------------------------------------------------------------------------

void TWmFortschritt::SetProzent(int percent) {
    platform::SendMessageA(hWnd, WM_FORTSCHRITT_PROZENT, platform::WPARAM(percent), 0);
}

void TWmFortschritt::SetText0(const std::string& text) {
    platform::SendMessageA(hWnd, WM_FORTSCHRITT_TEXT0, 0, platform::LPARAM(text.c_str()));
}

void TWmFortschritt::SetText1(const std::string& text) {
    platform::SendMessageA(hWnd, WM_FORTSCHRITT_TEXT1, 0, platform::LPARAM(text.c_str()));
}

void TWmFortschritt::SetText2(const std::string& text) {
    platform::SendMessageA(hWnd, WM_FORTSCHRITT_TEXT2, 0, platform::LPARAM(text.c_str()));
}

void TWmFortschritt::ShowBalken(bool on) { platform::SendMessageA(hWnd, WM_FORTSCHRITT_BALKEN, on ? 1 : 0, 0); }

void TWmFortschritt::Fertig(bool result) { platform::SendMessageA(hWnd, WM_FORTSCHRITT_FERTIG, result ? 1 : 0, 0); }

bool TWmFortschritt::Abbruch() {
    if (abortFlag_) return abortFlag_->load();
    return platform::SendMessageA(hWnd, WM_FORTSCHRITT_ABBRUCH, 0, 0) != 0;
}

void SleepSlice(uint32_t start, uint32_t ms) {
    const uint32_t passed = platform::TicksSince(start, platform::GetTickCount());
    platform::Sleep(passed >= ms ? 1 : std::min(ms - passed, kWaitSliceMs));
}

void SleepTicks(uint32_t ms) {
    const uint32_t start = platform::GetTickCount();
    while (platform::TicksSince(start, platform::GetTickCount()) < ms) SleepSlice(start, ms);
}

void TWmFortschritt::WaitUntil(uint32_t start, uint32_t ms) {
    while (platform::TicksSince(start, platform::GetTickCount()) < ms) {
        if (Abbruch()) return;
        SleepSlice(start, ms);
    }
}

void TWmFortschritt::Warten(uint32_t ms) { WaitUntil(platform::GetTickCount(), ms); }

void TWmFortschritt::WartenSeitMarke(uint32_t ms) { WaitUntil(dwMarke, ms); }

// ---- TFormFortschrittAnzeige -------------------------------------------------------------------

// The worker's messages wait in the GUI thread's bus queue. The bus's wake hook runs on the
// worker's thread as soon as one is queued and posts one Qt event to the application (which
// outlives every window), and the GUI thread's event loop then handles the queue: the window
// wakes when the worker sends, not on a timer. One event at a time is on its way; a message that
// comes while it is being handled posts the next one.
struct TFormFortschrittAnzeige::TPump {
    std::atomic<bool> scheduled{false};
    bool active = true;   // GUI thread only: false once the window is gone
};

namespace {

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, Qt::Alignment align) {
    auto* label = new QLabel(parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

} // namespace

TFormFortschrittAnzeige::TFormFortschrittAnzeige(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(375, 168);
    Text0 = MakeLabel(this, 16, 16, 345, 21, Qt::AlignHCenter);
    QFont bold = Text0->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    Text0->setFont(bold);
    Text1 = MakeLabel(this, 16, 48, 345, 13 + 4, Qt::AlignHCenter);
    Text2 = MakeLabel(this, 16, 72, 345, 13 + 4, Qt::AlignHCenter);
    LabelProzent = MakeLabel(this, 336, 105, 28, 13 + 2, Qt::AlignRight);
    LabelProzent->setText("100%");
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(8, 104, 321, 16);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ButtonAbbruch = new QPushButton(this);
    ButtonAbbruch->setGeometry(150, 136, 75, 25);
    connect(ButtonAbbruch, &QPushButton::clicked, this, [this] { ButtonAbbruchClick(); });

    // FormCreate
    abort_ = false;
    setWindowTitle(platform::qt::FromCp1252(Text(TXT_DOWNLOAD) + " - " + Text(22033)));
    ButtonAbbruch->setText(platform::qt::FromCp1252(Text(TXT_ABBRECHEN)));

    handle_ = platform::CreateBusWindow(
        [this](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) {
            return Message(msg, w, l);
        },
        "TFormFortschrittAnzeige");
    pump_ = std::make_shared<TPump>();
    auto wake = [pump = pump_] {
        if (pump->scheduled.exchange(true)) return;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            pump->scheduled = false;
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [pump] {
                pump->scheduled = false;
                if (pump->active) platform::ProcessPendingMessages();
            },
            Qt::QueuedConnection);
    };
    wakeHook_ = platform::AddWakeHook(wake);
    // Messages queued before the hook was in place.
    wake();
}

TFormFortschrittAnzeige::~TFormFortschrittAnzeige() {
    wakeHook_.Remove();
    pump_->active = false;
    if (handle_) platform::DestroyBusWindow(handle_);
}

void TFormFortschrittAnzeige::ButtonAbbruchClick() {
    abort_ = true;
    ButtonAbbruch->hide();
    Text0->clear();
    Text1->clear();
    Text2->clear();
    LabelProzent->clear();
}

void TFormFortschrittAnzeige::reject() {
    // Only the worker's done message closes the window.
    if (!abort_) ButtonAbbruchClick();
}

int TFormFortschrittAnzeige::exec() {
    // A done message handled while the GUI thread waited elsewhere has closed no window yet; a
    // window shown after it would wait for ever. Each done message ends one run.
    if (std::exchange(finished_, false)) return result();
    const int code = QDialog::exec();
    finished_ = false;
    return code;
}

void TFormFortschrittAnzeige::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

platform::LRESULT TFormFortschrittAnzeige::Message(platform::UINT msg, platform::WPARAM wParam,
                                                   platform::LPARAM lParam) {
    auto text = [lParam] { return lParam ? platform::qt::FromCp1252(reinterpret_cast<const char*>(lParam)) : QString(); };
    switch (msg) {
    case WM_FORTSCHRITT_PROZENT: {
        const int percent = int(platform::LPARAM(wParam));
        LabelProzent->setText(QString::number(percent) + "%");
        ProgressBar->setValue(std::clamp(percent, ProgressBar->minimum(), ProgressBar->maximum()));
        return 0;
    }
    case WM_FORTSCHRITT_TEXT0: Text0->setText(text()); return 0;
    case WM_FORTSCHRITT_TEXT1: Text1->setText(text()); return 0;
    case WM_FORTSCHRITT_TEXT2: Text2->setText(text()); return 0;
    case WM_FORTSCHRITT_BALKEN:
        ProgressBar->setVisible(wParam != 0);
        LabelProzent->setVisible(wParam != 0);
        return 0;
    case WM_FORTSCHRITT_FERTIG:
        finished_ = true;
        done(QDialog::Accepted);
        return 0;
    case WM_FORTSCHRITT_ABBRUCH: return abort_ ? 1 : 0;
    default: return platform::DefWindowProcA(handle_, msg, wParam, lParam);
    }
}

} // namespace istren
