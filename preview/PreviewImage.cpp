#include "preview/PreviewImage.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/qt/QtSupport.h"

namespace marvok {

namespace {

const QRgb kTransparent = qRgb(0xFF, 0x00, 0xFF);

QImage NewBitmap(int w, int h)
{
    QImage image(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
    image.fill(kTransparent);
    return image;
}

// Draws src onto dst at (x, y), leaving out the transparent colour.
void DrawTransparent(QImage& dst, const QImage& src, int x, int y)
{
    const int w = std::min(src.width(), dst.width() - x);
    const int h = std::min(src.height(), dst.height() - y);
    for (int sy = std::max(0, -y); sy < h; ++sy) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(sy + y));
        for (int sx = std::max(0, -x); sx < w; ++sx)
            if ((in[sx] & 0xFFFFFF) != (kTransparent & 0xFFFFFF))
                out[sx + x] = in[sx];
    }
}

// Loads a picture file as 32-bit RGB; a null image when the file is missing or unreadable.
QImage LoadBitmap(const std::string& fileName)
{
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec))
        return {};
    QImage image;
    if (!image.load(platform::qt::FromPath(fileName)))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

// Gives a canvas a new picture: the canvas lets go of the old one first, since its painter must
// end on the memory it began on.
void ReplacePicture(TCanvas& canvas, QImage& picture, QImage replacement)
{
    canvas.Rebind(nullptr);
    picture = std::move(replacement);
    canvas.Rebind(&picture);
}

void PaintPicture(QWidget* widget, const QImage& picture, bool transparent)
{
    QPainter painter(widget);
    if (!transparent) {
        painter.drawImage(0, 0, picture);
        return;
    }
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (kTransparent & 0xFFFFFF))
                line[x] = 0;
    }
    painter.drawImage(0, 0, shown);
}

TMouseButton ButtonOf(const QMouseEvent* e)
{
    switch (e->button()) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
    }
}

TShiftState ShiftOf(const QMouseEvent* e)
{
    TShiftState s = 0;
    const auto mods = e->modifiers();
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    const auto buttons = e->buttons();
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Qt's mouse events reach a picture widget's Windows-style handlers; a click is a release over
// the widget that was pressed in it.
template <class W> void MousePress(W& w, bool& pressed, QMouseEvent* e)
{
    pressed = true;
    const QPoint p = e->position().toPoint();
    w.WMMouseDown(ButtonOf(e), ShiftOf(e), p.x(), p.y());
}

template <class W> void MouseRelease(W& w, bool& pressed, QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    const bool click = pressed && w.rect().contains(p);
    pressed = false;
    // The mouse-up handler may delete the widget with delete (a client deleting the surface it
    // released); one deleted through the library has dropped its handlers instead.
    const QPointer<QWidget> alive(&w);
    w.WMMouseUp(ButtonOf(e), ShiftOf(e), p.x(), p.y());
    if (click && alive)
        w.WMMouseClick();
}

template <class W> void MouseMove(W& w, QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    w.WMMouseMove(ShiftOf(e), p.x(), p.y());
}

// The events of the library's buttons and surfaces that Qt is delivering right now, however
// deep local event loops nest, and the widgets let go of meanwhile. Qt goes on using a widget
// after its handler returns (the context-menu event after a right press, the enter event of a
// widget the mouse moves onto after another's leave event), so a widget let go of while any of
// these events is under way waits until all of them are done. GUI thread only.
struct TUnderWay {
    int delivering = 0;
    std::vector<QPointer<QWidget>> waiting;
};

TUnderWay& UnderWay()
{
    static TUnderWay underWay;
    return underWay;
}

// Counts one event of a button or a surface while Qt delivers it. When the last of them ends,
// the waiting widgets go to deleteLater from there: Qt then deletes them once the window event
// it delivered that event from is done as well (the press still sends its context-menu event,
// the mouse move still enters a widget), and not in a local loop that runs before.
class TDelivery {
public:
    TDelivery() { ++UnderWay().delivering; }
    ~TDelivery()
    {
        TUnderWay& underWay = UnderWay();
        if (--underWay.delivering > 0)
            return;
        const std::vector<QPointer<QWidget>> waiting = std::move(underWay.waiting);
        underWay.waiting.clear();
        for (const auto& widget : waiting)
            if (widget)
                widget->deleteLater();
    }
    TDelivery(const TDelivery&) = delete;
    TDelivery& operator=(const TDelivery&) = delete;
};

// A deferred deletion that Qt carries out while an event of the library is still under way (a
// client's own flush of deferred deletions, say) waits for the end of the events instead. True
// when the event was taken so.
bool PostponedDeletion(QWidget* widget, QEvent* e)
{
    if (e->type() != QEvent::DeferredDelete || UnderWay().delivering == 0)
        return false;
    UnderWay().waiting.emplace_back(widget);
    return true;
}

// Deletes a button or a surface that the library lets go of: at once when none of the library's
// events is under way, else it is retired, hidden and with its handlers dropped, and waits.
void DeleteOrRetire(QWidget* widget, const std::function<void()>& retire)
{
    if (UnderWay().delivering == 0) {
        delete widget;
        return;
    }
    retire();
    UnderWay().waiting.emplace_back(widget);
}

} // namespace

void ShadeImage(QImage& image, int shadeValue)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            auto ch = [&](int v) { return std::clamp(v + shadeValue, 0, 255); };
            line[x] = qRgb(ch(qRed(line[x])), ch(qGreen(line[x])), ch(qBlue(line[x])));
        }
    }
}

// ---- TImageButton ----

TImageButton::TImageButton(QWidget* owner) : QWidget(owner)
{
    setGeometry(0, 0, 0, 0);
    overlayCanvas_ = std::make_unique<TCanvas>(nullptr);
}

TImageButton::~TImageButton() = default;

void TImageButton::SetHint(const std::string& hint)
{
    hint_ = hint;
    setToolTip(platform::qt::FromCp1252(hint));
}

void TImageButton::NewStrip()
{
    strip_ = std::make_unique<QImage>(NewBitmap(width(), height()));
}

void TImageButton::ResetOverlay()
{
    ReplacePicture(*overlayCanvas_, overlay_, NewBitmap(width(), height()));
}

void TImageButton::SetButtonRect(tagRECT rect)
{
    buttonRect_ = rect;
    if (!parentImage_)
        return;
    const bool besideSurface = parentWidget() == parentImage_->parentWidget() && parentWidget() != nullptr;
    const int baseLeft = besideSurface ? parentImage_->x() : 0;
    const int baseTop = besideSurface ? parentImage_->y() : 0;
    setGeometry(baseLeft + rect.left, baseTop + rect.top, std::max(rect.right, 0), std::max(rect.bottom, 0));
    if (glyphName_.empty() && !bitmap_ && strip_)
        NewStrip();
    ResetOverlay();
}

void TImageButton::SetGlyph(TBitmapRef bitmap)
{
    NewStrip();
    if (bitmap) {
        *strip_ = bitmap->convertToFormat(QImage::Format_RGB32);
        bitmap_ = bitmap;
        glyphName_.clear();
    }
}

void TImageButton::SetGlyph(const std::string& fileName)
{
    if (fileName.empty() && bitmap_)
        return;
    NewStrip();
    if (fileName.empty())
        return;
    QImage loaded = LoadBitmap(fileName);
    if (loaded.isNull()) {
        strip_.reset();
        glyphName_.clear();
        throw platform::Exception("Datei nicht gefunden!\n" + platform::PathForMessage(fileName));
    }
    bitmap_ = nullptr;
    glyphName_ = fileName;
    *strip_ = std::move(loaded);
}

void TImageButton::SetSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    if (showSelected_)
        RefreshButton();
}

void TImageButton::SetShowSelected(bool show)
{
    if (show == showSelected_)
        return;
    showSelected_ = show;
    if (selected_)
        RefreshButton();
}

void TImageButton::ShowGlyph(int number)
{
    glyphNumber_ = number;
    if (number > numberOfGlyphs_)
        return;
    if (HasGlyph())
        RefreshButton();
}

void TImageButton::RefreshButton()
{
    const int w = width();
    const int h = height();
    QImage work = NewBitmap(w, h);
    const int x = (glyphNumber_ >= 0 && glyphNumber_ < numberOfGlyphs_) ? glyphNumber_ * w : 0;
    if (!strip_) {
        work.fill(qRgb(0xFF, 0, 0));
        picture_ = work;
        update();
        return;
    }
    {
        QPainter p(&work);
        p.drawImage(QPoint(0, 0), *strip_, QRect(x, 0, w, h));
    }
    if (parentImage_ && selected_ && shade_) {
        const QImage& surface = parentImage_->Picture();
        QImage under = NewBitmap(w, h);
        {
            QPainter p(&under);
            p.drawImage(QPoint(0, 0), surface, QRect(buttonRect_.left, buttonRect_.top, w, h));
        }
        ShadeImage(under, shadeValue_);
        work = under;
    }
    if (!overlay_.isNull())
        DrawTransparent(work, overlay_, 0, 0);
    if (selected_ && showSelected_)
        DrawRectSelected(&work, TRect{0, 0, w, h});
    picture_ = work;
    update();
}

void TImageButton::DrawRectSelected(QImage* target, TRect r) const
{
    if (!target || target->isNull())
        return;
    QPainter p(target);
    QPen pen(ToQColor(0xFF0000));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(0);
    p.setPen(pen);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QPoint points[] = {{r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1}, {r.Left, r.Top}};
    p.drawPolyline(points, 5);
}

TButtonData TImageButton::GetButtonData() const
{
    TButtonData d;
    d.Enabled = isEnabled();
    d.Selected = selected_;
    d.Shade = shade_;
    d.ShowHint = showHint_;
    d.ShowSelected = showSelected_;
    d.Transparent = transparent_;
    d.Bitmap = bitmap_;
    d.NumberOfGlyphs = numberOfGlyphs_;
    d.GlyphNumber = glyphNumber_;
    d.Priority = priority_;
    d.ShadeValue = shadeValue_;
    d.LParam = lParam_;
    d.ButtonRect = buttonRect_;
    d.GlyphName = glyphName_;
    d.Hint = hint_;
    return d;
}

// Each event calls a copy of its handler: a handler that deletes the button or the surface
// deletes the handler's field with it.
void TImageButton::WMMouseClick() { if (auto f = OnButtonClick) f(this); }
void TImageButton::WMMouseDblClick() { if (auto f = OnButtonDblClick) f(this); }
void TImageButton::WMMouseDown(TMouseButton b, TShiftState s, int x, int y) { if (auto f = OnButtonMouseDown) f(this, b, s, x, y); }
void TImageButton::WMMouseUp(TMouseButton b, TShiftState s, int x, int y) { if (auto f = OnButtonMouseUp) f(this, b, s, x, y); }
void TImageButton::WMMouseMove(TShiftState s, int x, int y) { if (auto f = OnButtonMouseMove) f(this, s, x, y); }

void TImageButton::Retire()
{
    OnButtonClick = nullptr;
    OnButtonDblClick = nullptr;
    OnButtonMouseDown = nullptr;
    OnButtonMouseUp = nullptr;
    OnButtonMouseMove = nullptr;
    parentImage_ = nullptr;
    hide();
}

bool TImageButton::event(QEvent* e)
{
    if (PostponedDeletion(this, e))
        return true;
    const TDelivery delivery;
    return QWidget::event(e);
}

void TImageButton::paintEvent(QPaintEvent*) { PaintPicture(this, picture_, transparent_); }

void TImageButton::mousePressEvent(QMouseEvent* e) { MousePress(*this, pressed_, e); }
void TImageButton::mouseReleaseEvent(QMouseEvent* e) { MouseRelease(*this, pressed_, e); }
void TImageButton::mouseDoubleClickEvent(QMouseEvent*) { WMMouseDblClick(); }
void TImageButton::mouseMoveEvent(QMouseEvent* e) { MouseMove(*this, e); }

// ---- TPreviewImage ----

TPreviewImage::TPreviewImage(QWidget* owner) : QWidget(owner)
{
    overlayCanvas_ = std::make_unique<TCanvas>(nullptr);
    setMouseTracking(true);
}

TPreviewImage::~TPreviewImage()
{
    // Deleting the button under the mouse makes Qt send the surface its enter event at once; a
    // surface that is going raises nothing more.
    DropHandlers();
    ClearButtonDataList();
    // Buttons made while the surface had no parent window are the surface's own children; those
    // that wait for the end of the events under way must outlive the surface.
    for (const auto& widget : UnderWay().waiting)
        if (widget && widget->parent() == this)
            widget->setParent(nullptr);
}

void TPreviewImage::Release()
{
    if (released_)
        return;
    DeleteOrRetire(this, [this] { Retire(); });
}

void TPreviewImage::Retire()
{
    released_ = true;
    DropHandlers();
    ClearButtonDataList();
    hide();
}

void TPreviewImage::DropHandlers()
{
    OnButtonClick = nullptr;
    OnButtonDblClick = nullptr;
    OnButtonMouseDown = nullptr;
    OnButtonMouseUp = nullptr;
    OnImageClick = nullptr;
    OnImageDblClick = nullptr;
    OnImageMouseDown = nullptr;
    OnImageMouseUp = nullptr;
    OnImageMouseMove = nullptr;
    OnImageMouseEnter = nullptr;
    OnImageMouseLeave = nullptr;
}

bool TPreviewImage::event(QEvent* e)
{
    if (PostponedDeletion(this, e))
        return true;
    const TDelivery delivery;
    return QWidget::event(e);
}

void TPreviewImage::SetHint(const std::string& hint)
{
    hint_ = hint;
    setToolTip(platform::qt::FromCp1252(hint));
}

void TPreviewImage::ApplyBackground(QImage background, bool sizeToPicture, bool clearOverlay)
{
    background_ = std::make_unique<QImage>(std::move(background));
    if (sizeToPicture)
        resize(background_->width(), background_->height());
    QImage overlay = NewBitmap(width(), height());
    if (!clearOverlay && !overlay_.isNull()) {
        QPainter p(&overlay);
        p.drawImage(0, 0, overlay_);
    }
    ReplacePicture(*overlayCanvas_, overlay_, std::move(overlay));
}

void TPreviewImage::SetImage(TBitmapRef bitmap, bool sizeToPicture, bool clearOverlay)
{
    if (!bitmap)
        return;
    ApplyBackground(bitmap->convertToFormat(QImage::Format_RGB32), sizeToPicture, clearOverlay);
    pathFileName_.clear();
    bitmap_ = bitmap;
    RefreshImage(false);
}

void TPreviewImage::SetImage(const std::string& fileName, bool sizeToPicture, bool clearOverlay)
{
    if (fileName.empty() && bitmap_)
        return;
    QImage loaded = LoadBitmap(fileName);
    if (loaded.isNull()) {
        // The surface keeps its background, its ImageId and so its button handles.
        pathFileName_.clear();
        throw platform::Exception("File not found!\n" + platform::PathForMessage(fileName));
    }
    ApplyBackground(std::move(loaded), sizeToPicture, clearOverlay);
    bitmap_ = nullptr;
    pathFileName_ = fileName;
    RefreshImage(false);
}

bool TPreviewImage::RefreshImage(bool alsoButtons)
{
    QImage work = NewBitmap(width(), height());
    if (background_)
        DrawTransparent(work, *background_, 0, 0);
    if (!overlay_.isNull())
        DrawTransparent(work, overlay_, 0, 0);
    picture_ = std::move(work);
    update();
    if (alsoButtons)
        RefreshAllButton();
    return true;
}

tagRECT TPreviewImage::GetImageRect() const { return tagRECT{x(), y(), width(), height()}; }

TImageData TPreviewImage::GetImageData() const
{
    TImageData d;
    d.Enabled = isEnabled();
    d.MultiSelect = multiSelect_;
    d.Transparent = transparent_;
    d.ShowHint = showHint_;
    d.Bitmap = bitmap_;
    d.LParam = LParam;
    d.ImageRect = GetImageRect();
    d.PathFileName = pathFileName_;
    d.Hint = hint_;
    return d;
}

void TPreviewImage::SetMultiSelect(bool multi)
{
    multiSelect_ = multi;
    if (!multi)
        DeselectAllButton();
}

int TPreviewImage::GetFreeButtonHandle() const
{
    if (buttons_.empty())
        return ImageId > 0 && ImageId <= 0x7FFF ? ImageId * 65536 + 1 : -1;
    std::vector<int> handles;
    handles.reserve(buttons_.size());
    for (auto* b : buttons_)
        handles.push_back(b->GetHandle());
    std::sort(handles.begin(), handles.end());
    for (size_t i = 0; i + 1 < handles.size(); ++i)
        if (handles[i + 1] != handles[i] + 1)
            return handles[i] + 1;
    const int m = handles.back();
    if (m > 0 && (m & 0xFFFF) < 0xFFFF)
        return m + 1;
    return -1;
}

int TPreviewImage::AddButtonToList(TButtonData d)
{
    const int handle = GetFreeButtonHandle();
    if (handle <= 0)
        return -1;
    QWidget* parent = parentWidget() ? parentWidget() : this;
    auto button = std::make_unique<TImageButton>(parent);
    button->SetParentImage(this);
    button->setCursor(ButtonCursor);
    button->OnButtonClick = [this](QObject* s) { if (auto f = OnButtonClick) f(s); };
    button->OnButtonDblClick = [this](QObject* s) { if (auto f = OnButtonDblClick) f(s); };
    button->OnButtonMouseDown = [this](QObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        if (auto f = OnButtonMouseDown) f(s, b, sh, x, y);
    };
    button->OnButtonMouseUp = [this](QObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        if (auto f = OnButtonMouseUp) f(s, b, sh, x, y);
    };
    button->SetHandle(handle);
    button->SetShowSelected(d.ShowSelected);
    button->SetShade(d.Shade);
    button->SetShadeValue(d.ShadeValue);
    button->SetNumberOfGlyphs(d.NumberOfGlyphs);
    button->ShowGlyph(d.GlyphNumber);
    button->SetPriority(d.Priority);
    button->SetButtonRect(d.ButtonRect);
    // A glyph file that fails to load throws; the button is then deleted with the unique_ptr
    // and never reaches the list.
    if (d.Bitmap)
        button->SetGlyph(d.Bitmap);
    else
        button->SetGlyph(d.GlyphName);
    button->SetLParam(d.LParam);
    button->setEnabled(d.Enabled);
    button->SetTransparent(d.Transparent);
    button->SetShowHint(d.ShowHint);
    button->SetHint(d.Hint);
    button->show();
    // A button widget deleted from outside (with its parent window, say) leaves the list.
    QObject::connect(button.get(), &QObject::destroyed, this, [this](QObject* gone) {
        buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), gone), buttons_.end());
    });
    buttons_.push_back(button.release());
    SetButtonSelected(handle, d.Selected);
    return handle;
}

bool TPreviewImage::SetButtonData(int handle, TButtonData d)
{
    TImageButton* b = GetImageButton(handle);
    if (!b)
        return false;
    b->SetShade(d.Shade);
    b->SetShadeValue(d.ShadeValue);
    b->SetNumberOfGlyphs(d.NumberOfGlyphs);
    b->ShowGlyph(d.GlyphNumber);
    b->SetPriority(d.Priority);
    b->SetButtonRect(d.ButtonRect);
    b->SetGlyph(d.GlyphName);
    b->SetLParam(d.LParam);
    b->setEnabled(d.Enabled);
    b->SetTransparent(d.Transparent);
    b->SetShowHint(d.ShowHint);
    b->SetHint(d.Hint);
    SetButtonSelected(handle, d.Selected);
    b->SetShowSelected(d.ShowSelected);
    return true;
}

bool TPreviewImage::GetButtonData(int handle, TButtonData& data) const
{
    TImageButton* b = GetImageButton(handle);
    if (!b)
        return false;
    data = b->GetButtonData();
    return true;
}

bool TPreviewImage::DeleteButton(int handle)
{
    auto it = std::find_if(buttons_.begin(), buttons_.end(), [&](TImageButton* b) { return b->GetHandle() == handle; });
    if (it == buttons_.end())
        return false;
    TImageButton* b = *it;
    buttons_.erase(it);
    DisposeButton(b);
    return true;
}

void TPreviewImage::ClearButtonDataList()
{
    std::vector<TImageButton*> buttons;
    buttons.swap(buttons_);
    for (auto* b : buttons)
        DisposeButton(b);
}

void TPreviewImage::DisposeButton(TImageButton* button)
{
    QObject::disconnect(button, &QObject::destroyed, this, nullptr);
    DeleteOrRetire(button, [button] { button->Retire(); });
}

TImageButton* TPreviewImage::GetImageButton(int handle) const
{
    if (handle <= 0)
        return nullptr;
    for (auto* b : buttons_)
        if (b->GetHandle() == handle)
            return b;
    return nullptr;
}

TCanvas* TPreviewImage::GetButtonCanvas(int handle) const
{
    TImageButton* b = GetImageButton(handle);
    return b ? b->GetButtonCanvas() : nullptr;
}

void TPreviewImage::DeselectAllButton()
{
    for (auto* b : buttons_)
        b->SetSelected(false);
}

void TPreviewImage::SetButtonSelected(int handle, bool selected)
{
    if (selected == !multiSelect_)
        DeselectAllButton();
    if (TImageButton* b = GetImageButton(handle))
        b->SetSelected(selected);
}

bool TPreviewImage::RefreshAllButton()
{
    for (auto* b : buttons_)
        b->RefreshButton();
    return true;
}

void TPreviewImage::RefreshButton(int handle)
{
    if (TImageButton* b = GetImageButton(handle))
        b->RefreshButton();
}

#define MARVOK_GET(name, call, none) \
    { TImageButton* b = GetImageButton(h); return b ? b->call : none; }
bool TPreviewImage::GetButtonSelected(int h) const MARVOK_GET(Selected, GetSelected(), false)
bool TPreviewImage::GetButtonShowSelected(int h) const MARVOK_GET(ShowSelected, GetShowSelected(), false)
int TPreviewImage::GetButtonNumberOfGlyphs(int h) const MARVOK_GET(N, GetNumberOfGlyphs(), -1)
int TPreviewImage::GetButtonGlyphNumber(int h) const MARVOK_GET(G, GetGlyphNumber(), -1)
int TPreviewImage::GetButtonPriority(int h) const MARVOK_GET(P, GetPriority(), -1)
int TPreviewImage::GetButtonLParam(int h) const MARVOK_GET(L, GetLParam(), 0)
tagRECT TPreviewImage::GetButtonRect(int h) const MARVOK_GET(R, GetButtonRect(), (tagRECT{-1, -1, -1, -1}))
std::string TPreviewImage::GetButtonGlyphName(int h) const MARVOK_GET(GN, GetGlyphName(), std::string())
#undef MARVOK_GET

#define MARVOK_SET(call) \
    { if (TImageButton* b = GetImageButton(h)) b->call; }
void TPreviewImage::SetButtonShowSelected(int h, bool v) MARVOK_SET(SetShowSelected(v))
void TPreviewImage::SetButtonNumberOfGlyphs(int h, int v) MARVOK_SET(SetNumberOfGlyphs(v))
void TPreviewImage::ShowButtonGlyph(int h, int v) MARVOK_SET(ShowGlyph(v))
void TPreviewImage::SetButtonPriority(int h, int v) MARVOK_SET(SetPriority(v))
void TPreviewImage::SetButtonRect(int h, tagRECT r) MARVOK_SET(SetButtonRect(r))
void TPreviewImage::SetButtonGlyph(int h, TBitmapRef bm) MARVOK_SET(SetGlyph(bm))
void TPreviewImage::SetButtonGlyph(int h, const std::string& f) MARVOK_SET(SetGlyph(f))
void TPreviewImage::SetButtonLParam(int h, int v) MARVOK_SET(SetLParam(v))
void TPreviewImage::SetButtonHint(int h, const std::string& hint) MARVOK_SET(SetHint(hint))
#undef MARVOK_SET

void TPreviewImage::WMMouseClick() { if (auto f = OnImageClick) f(this); }
void TPreviewImage::WMMouseDblClick() { if (auto f = OnImageDblClick) f(this); }
void TPreviewImage::WMMouseDown(TMouseButton b, TShiftState s, int x, int y) { if (auto f = OnImageMouseDown) f(this, b, s, x, y); }
void TPreviewImage::WMMouseUp(TMouseButton b, TShiftState s, int x, int y) { if (auto f = OnImageMouseUp) f(this, b, s, x, y); }
void TPreviewImage::WMMouseMove(TShiftState s, int x, int y) { if (auto f = OnImageMouseMove) f(this, s, x, y); }

void TPreviewImage::paintEvent(QPaintEvent*) { PaintPicture(this, picture_, transparent_); }

void TPreviewImage::mousePressEvent(QMouseEvent* e) { MousePress(*this, pressed_, e); }
void TPreviewImage::mouseReleaseEvent(QMouseEvent* e) { MouseRelease(*this, pressed_, e); }
void TPreviewImage::mouseDoubleClickEvent(QMouseEvent*) { WMMouseDblClick(); }
void TPreviewImage::mouseMoveEvent(QMouseEvent* e) { MouseMove(*this, e); }

void TPreviewImage::enterEvent(QEnterEvent*)
{
    setCursor(CursorVisible ? Qt::ArrowCursor : Qt::BlankCursor);
    if (auto f = OnImageMouseEnter)
        f(this);
}

void TPreviewImage::leaveEvent(QEvent*)
{
    unsetCursor();
    if (auto f = OnImageMouseLeave)
        f(this);
}

} // namespace marvok
