// The progress dialogs, their running block and gauge, and the exports.
#include "dialogs/DlgProgress.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <chrono>

#include "dialogs/DialogText.h"
#include "platform/qt/QtSupport.h"

namespace belkor {
namespace {

using platform::qt::FromCp1252;

// The one open dialog of each kind. Start refuses a second one while this is set, and Stop deletes
// the dialog and clears the pointer.
TDlgProgressBar* gDlgProgress = nullptr;
TDlgProgressBarEx* gDlgProgressEx = nullptr;

// Colours and sizes of the running block.
const QColor kBackground(0xC0, 0xC0, 0xC0);
const QColor kBlock(0, 0, 0x80);
constexpr int kBlockWidth = 40;
constexpr int kTrailSegments = 16;
constexpr int kSegmentWidth = 5;
constexpr int kTrailLength = kTrailSegments * kSegmentWidth;   // 80
// Each trail segment is 16 lighter per channel, capped at the background: red and green reach 0xC0
// after 12 segments and blue after 4, so the last four segments match the background.
constexpr int kColourStep = 16;
constexpr int kStep = 3;
// With 3 pixels per frame and a 30 ms pause, the block moves at most about 100 pixels a second.
constexpr auto kFramePause = std::chrono::milliseconds(30);

void SetUpWindow(QDialog* dlg, int charset, const RecDlgProgress& rec) {
    // A title bar without a close button: the dialog goes away only when the caller stops it.
    dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dlg->setFixedSize(275, 120);
    // Qt has no font character sets: the value is kept as the widget property "fontCharset".
    dlg->setProperty("fontCharset", charset);
    // The title is decoded after the property is set, because UiText reads the property from the
    // window.
    dlg->setWindowTitle(UiText(dlg, rec.Caption));
}

QLabel* MakeLabel(QWidget* parent, const RecDlgProgress& rec) {
    auto* label = new QLabel(parent);
    label->setObjectName("Label1");
    label->setGeometry(8, 8, 257, 33);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(UiText(parent, rec.Text));
    return label;
}

QProgressBar* MakeBar(QWidget* parent, const RecDlgProgress& rec) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName("ProgressBar");
    bar->setGeometry(8, 56, 257, 25);
    bar->setTextVisible(false);
    // A maximum below the minimum is raised to the minimum, which leaves a range of one value.
    bar->setRange(rec.Min, std::max(rec.Min, rec.Max));
    bar->setValue(std::clamp(rec.Position, bar->minimum(), bar->maximum()));
    // The chunk style draws the bar in separate 8-pixel blocks.
    bar->setProperty("segmented", rec.Segmented);
    if (rec.Segmented) bar->setStyleSheet("QProgressBar::chunk { width: 8px; margin: 1px; }");
    return bar;
}

// The bar's update: range from the record, then the position. A maximum below the minimum is
// refused as the class library refuses it: the bar keeps its values.
bool UpdateBar(QProgressBar* bar, int32_t min, int32_t max, int32_t position) {
    if (max < min) return false;
    bar->setRange(min, max);
    bar->setValue(std::clamp(position, min, max));
    return true;
}

} // namespace

// --- running block ---

void DrawAnimationFrame(QImage& image, const TAnimationState& s) {
    QPainter p(&image);
    const int h = image.height();
    p.fillRect(QRect(0, 0, image.width(), h), kBackground);
    // The block covers the 40 pixels left of x. Its trail lies behind it in the direction of
    // motion: to the left when it moves right, and to the right when it moves left.
    const int blockLeft = s.x - kBlockWidth / 2;
    const int blockRight = s.x;
    auto fill = [&](int left, int right, const QColor& c) {
        // Parts left of 0 are cut, and a part lying entirely left of 0 is not drawn. The painter
        // cuts parts right of the image.
        left = std::max(left, 0);
        right = std::max(right, 0);
        if (right > left) p.fillRect(QRect(left, 0, right - left, h), c);
    };
    fill(blockLeft, blockRight, kBlock);
    int r = kBlock.red(), g = kBlock.green(), b = kBlock.blue();
    for (int i = 0; i < kTrailSegments; ++i) {
        const QColor c(r, g, b);
        if (s.right) fill(blockLeft - kSegmentWidth * i - kSegmentWidth, blockLeft - kSegmentWidth * i, c);
        else fill(blockRight + kSegmentWidth * i, blockRight + kSegmentWidth * i + kSegmentWidth, c);
        r = std::min(r + kColourStep, kBackground.red());
        g = std::min(g + kColourStep, kBackground.green());
        b = std::min(b + kColourStep, kBackground.blue());
    }
}

void StepAnimation(TAnimationState& s, int width) {
    if (s.right) {
        s.x += kStep;
        // With a width of 250, the block turns once x passes 330 and starts back to the left at x
        // 290.
        if (s.x > width + kTrailLength) {
            s.x = width + kBlockWidth;
            s.right = false;
        }
    } else {
        s.x -= kStep;
        // Moving left, the block turns once x is below -80, when the block and its trail lie left
        // of the image, and starts again at x 0.
        if (s.x < -kTrailLength) {
            s.x = 0;
            s.right = true;
        }
    }
}

TAnimationImage::TAnimationImage(QWidget* parent) : QWidget(parent) { setObjectName("Image"); }

QImage TAnimationImage::Snapshot() {
    std::lock_guard<std::mutex> guard(lock_);
    // The copy is made under the lock, so the caller gets a frame the animation thread no longer
    // draws into.
    return picture_.copy();
}

// Each resize replaces the picture with one of the new size in the background colour. The thread
// skips a null picture.
void TAnimationImage::resizeEvent(QResizeEvent*) { ResetPicture(); }

void TAnimationImage::ResetPicture() {
    std::lock_guard<std::mutex> guard(lock_);
    // The thread draws into picture_ under the same mutex, so it never sees a half-replaced
    // picture.
    QImage fresh(size(), QImage::Format_RGB32);
    fresh.fill(kBackground);
    picture_ = fresh;
}

void TAnimationImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The lock is held while drawing, so a frame is never shown half drawn.
    std::lock_guard<std::mutex> guard(lock_);
    p.drawImage(0, 0, picture_);
}

TDlgProgressBarExThread::TDlgProgressBarExThread(TAnimationImage* image) : image_(image) {
    // The thread starts drawing as soon as it is constructed.
    thread_ = std::thread([this] { Run(); });
}

TDlgProgressBarExThread::~TDlgProgressBarExThread() { Stop(); }

void TDlgProgressBarExThread::Stop() {
    // Stop waits for the current frame and pause, up to about 30 ms plus drawing. A second call
    // does nothing, because the thread is no longer joinable.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void TDlgProgressBarExThread::Run() {
    TAnimationState state;
    while (!stop_) {
        {
            std::lock_guard<std::mutex> guard(image_->Lock());
            QImage& picture = image_->Picture();
            if (!picture.isNull()) {
                // The frame is drawn and stepped under the image's lock. The pause below comes
                // after the lock is released, so the GUI thread can paint in between.
                DrawAnimationFrame(picture, state);
                StepAnimation(state, picture.width());
            }
        }
        ++frames_;
        // Widgets are painted on the GUI thread only: ask it for the repaint.
        QMetaObject::invokeMethod(image_, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        std::this_thread::sleep_for(kFramePause);
    }
}

// --- gauge ---

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) { setObjectName("CGauge"); }

bool TCGauge::SetValues(int32_t min, int32_t max, int32_t progress) {
    // A maximum below the minimum is refused, and the gauge keeps its values.
    if (max < min) return false;
    min_ = min;
    max_ = max;
    // The progress is held within the range.
    progress_ = std::clamp(progress, min, max);
    update();
    return true;
}

int TCGauge::PercentDone() const {
    // An empty range shows 0%.
    if (max_ == min_) return 0;
    // The arithmetic is 64-bit, so the widest range cannot overflow. With min INT_MIN, max INT_MAX
    // and progress 0, the result is 50. The result is truncated.
    return static_cast<int>((static_cast<int64_t>(progress_) - min_) * 100 / (static_cast<int64_t>(max_) - min_));
}

void TCGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor fore(0, 0, 0x80);
    const QColor back = palette().color(QPalette::Window);
    const QRect all = rect();
    // At 50% of a 255-pixel width, 127 pixels are filled.
    const int filled = all.width() * PercentDone() / 100;
    const QRect done(0, 0, filled, all.height());
    p.fillRect(all, back);
    p.fillRect(done, fore);
    const QString text = QString::number(PercentDone()) + "%";
    // The percentage is drawn in the fore colour over the empty part and in the back colour
    // over the filled part.
    p.setPen(fore);
    // The same text is drawn twice, each time clipped to one part.
    p.setClipRect(QRect(filled, 0, all.width() - filled, all.height()));
    p.drawText(all, Qt::AlignCenter, text);
    p.setPen(back);
    p.setClipRect(done);
    p.drawText(all, Qt::AlignCenter, text);
}

// --- plain dialog ---

TDlgProgressBar::TDlgProgressBar(QWidget* owner, int charset, const RecDlgProgress& rec)
    : QDialog(owner), notifyWindow_(rec.NotifyWindow), notifyValue_(rec.NotifyValue) {
    setObjectName("DlgProgressBar");
    SetUpWindow(this, charset, rec);
    Label1 = MakeLabel(this, rec);
    ProgressBar = MakeBar(this, rec);
    BitBtn1 = new QPushButton(FromCp1252("Abbrechen"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(104, 88, 75, 25);
    BitBtn1->setVisible(rec.ShowCancel);
    connect(BitBtn1, &QPushButton::clicked, this, &TDlgProgressBar::BitBtn1Click);
}

bool TDlgProgressBar::Update(int position, const RecDlgProgress& rec) {
    Label1->setText(UiText(this, rec.Text));
    const int before = ProgressBar->value();
    // The range is set from the record, but the position argument then takes the place of
    // rec.Position.
    if (!UpdateBar(ProgressBar, rec.Min, rec.Max, rec.Position)) {
        ProgressBar->setValue(before);
        // The label text has already been changed when the range is refused.
        return false;
    }
    ProgressBar->setValue(std::clamp(position, ProgressBar->minimum(), ProgressBar->maximum()));
    return true;
}

// The dialog stays open until the caller stops it.
void TDlgProgressBar::BitBtn1Click() { PostNotify(notifyWindow_, kMsgProgressCancel, 0, notifyValue_); }

// --- extended dialog ---

TDlgProgressBarEx::TDlgProgressBarEx(QWidget* owner, int charset, const RecDlgProgressEx& rec)
    : QDialog(owner), notifyWindow_(rec.NotifyWindow), notifyValue_(rec.NotifyValue), animated_(rec.Animated),
      gauge_(rec.Gauge) {
    setObjectName("DlgProgressBarEx");
    SetUpWindow(this, charset, rec);
    Label1 = MakeLabel(this, rec);
    ProgressBar = MakeBar(this, rec);
    BitBtn1 = new QPushButton(FromCp1252("Abbrechen"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(92, 88, 75, 25);
    BitBtn1->setVisible(rec.ShowCancel);
    PanelProgress = new QFrame(this);
    PanelProgress->setObjectName("PanelProgress");
    PanelProgress->setGeometry(8, 56, 257, 25);
    PanelProgress->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelProgress->setLineWidth(1);
    Image = new TAnimationImage(PanelProgress);
    Image->setGeometry(PanelProgress->contentsRect());
    Image->ResetPicture();
    CGauge = new TCGauge(PanelProgress);
    CGauge->setGeometry(PanelProgress->contentsRect());
    // A maximum below the minimum is raised to the minimum, as for the bar.
    CGauge->SetValues(rec.Min, std::max(rec.Min, rec.Max), rec.Position);
    CGauge->hide();
    Image->hide();

    // With neither option set, the plain bar is shown. Otherwise the panel is shown, and when both
    // are set, the gauge is raised over the running picture while the thread keeps drawing beneath
    // it.
    if (!animated_ && !gauge_) {
        ProgressBar->show();
        PanelProgress->hide();
    } else {
        ProgressBar->hide();
        PanelProgress->show();
        if (animated_) {
            Image->show();
            // The thread is started only after the picture has its size, so its first frame has
            // something to draw into.
            thread_ = new TDlgProgressBarExThread(Image);
        }
        if (gauge_) {
            CGauge->show();
            CGauge->raise();
        }
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TDlgProgressBarEx::BitBtn1Click);
}

// The destructor's body runs before the widgets are deleted, so the thread is joined while Image
// still exists.
TDlgProgressBarEx::~TDlgProgressBarEx() { StopAnimation(); }

void TDlgProgressBarEx::StopAnimation() {
    delete thread_;   // ends and joins the thread
    // Clearing the pointer lets cancel and the destructor both call this safely.
    thread_ = nullptr;
}

bool TDlgProgressBarEx::Update(int position, const RecDlgProgressEx& rec) {
    Label1->setText(UiText(this, rec.Text));
    if (gauge_) {
        // The gauge takes the record's range as it is and refuses a maximum below the minimum.
        return CGauge->SetValues(rec.Min, rec.Max, position);
    }
    // In running-block mode, only the text changes.
    if (animated_) return true;
    const int before = ProgressBar->value();
    if (!UpdateBar(ProgressBar, rec.Min, rec.Max, position)) {
        ProgressBar->setValue(before);
        return false;
    }
    return true;
}

void TDlgProgressBarEx::BitBtn1Click() {
    // The block stops at its last frame before the caller is told, and it does not start again.
    StopAnimation();
    PostNotify(notifyWindow_, kMsgProgressExCancel, 0, notifyValue_);
}

// --- exports ---

TDlgProgressBar* OpenDlgProgress() { return gDlgProgress; }
TDlgProgressBarEx* OpenDlgProgressEx() { return gDlgProgressEx; }

bool StartDlgProgress(RecDlgProgress rec, int charset) {
    if (gDlgProgress) return false;
    // Without an owner, the dialog is a top-level window. show returns at once, without waiting.
    gDlgProgress = new TDlgProgressBar(nullptr, charset, rec);
    gDlgProgress->show();
    return true;
}

bool SetDlgProgress(int position, RecDlgProgress rec) {
    if (!gDlgProgress) return false;
    // Update's result is ignored: true means only that a dialog was open.
    gDlgProgress->Update(position, rec);
    gDlgProgress->raise();
    // Pending messages are processed after each update, while the caller is still in its work.
    ProcessPendingMessages();
    return true;
}

bool StopDlgProgress() {
    // Deleting a null pointer does nothing, so Stop reports true even when no dialog is open.
    delete gDlgProgress;
    gDlgProgress = nullptr;
    return true;
}

// These three always report failure without doing anything.
bool StartDlgProgressThread(RecDlgProgress) { return false; }
bool SetDlgProgressThread(int, RecDlgProgress) { return false; }
bool StopDlgProgressThread() { return false; }

bool StartDlgProgressEx(RecDlgProgressEx rec, int charset) {
    if (gDlgProgressEx) return false;
    gDlgProgressEx = new TDlgProgressBarEx(nullptr, charset, rec);
    gDlgProgressEx->show();
    return true;
}

bool SetDlgProgressEx(int position, RecDlgProgressEx rec) {
    if (!gDlgProgressEx) return false;
    gDlgProgressEx->Update(position, rec);
    gDlgProgressEx->raise();
    ProcessPendingMessages();
    return true;
}

bool StopDlgProgressEx() {
    // Deleting the dialog joins the animation thread before returning.
    delete gDlgProgressEx;
    gDlgProgressEx = nullptr;
    return true;
}

} // namespace belkor
