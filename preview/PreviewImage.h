#pragma once
// The preview surface: a background picture with a drawing layer (the image overlay) on top,
// and image buttons that it creates over itself in its parent widget. Each button has a
// handle: the high half names the surface (ImageId), the low half numbers its buttons from 1.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "preview/Paint.h"
#include "preview/Descriptions.h"

#define MARVOK_EXPORT __attribute__((visibility("default")))

namespace marvok {

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Bits of the shift state.
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;

class TPreviewImage;

// Shade: every channel plus the shade value, limited to 0..255.
MARVOK_EXPORT void ShadeImage(QImage& image, int shadeValue);

class MARVOK_EXPORT TImageButton : public QWidget {
public:
    explicit TImageButton(QWidget* owner);
    ~TImageButton() override;

    void RefreshButton();
    void SetButtonRect(tagRECT rect);
    // Takes the strip from a bitmap (a null bitmap clears the strip to the transparent colour).
    void SetGlyph(TBitmapRef bitmap);
    // Loads the strip from a picture file; a missing or unreadable file throws
    // platform::Exception and leaves the button without a strip.
    void SetGlyph(const std::string& fileName);
    void SetSelected(bool selected);
    void SetShowSelected(bool show);
    void ShowGlyph(int number);
    void SetShade(bool v) { shade_ = v; }
    void SetShadeValue(int v) { shadeValue_ = v; }
    void SetNumberOfGlyphs(int v) { numberOfGlyphs_ = v; }
    void SetPriority(int v) { priority_ = v; }
    void SetLParam(int v) { lParam_ = v; }
    void SetHandle(int v) { handle_ = v; }
    void SetParentImage(TPreviewImage* image) { parentImage_ = image; }
    void SetTransparent(bool v) { transparent_ = v; }
    void SetHint(const std::string& hint);
    void SetShowHint(bool v) { showHint_ = v; }

    bool GetSelected() const { return selected_; }
    bool GetShowSelected() const { return showSelected_; }
    bool GetShade() const { return shade_; }
    int GetNumberOfGlyphs() const { return numberOfGlyphs_; }
    int GetGlyphNumber() const { return glyphNumber_; }
    int GetPriority() const { return priority_; }
    int GetLParam() const { return lParam_; }
    int GetHandle() const { return handle_; }
    tagRECT GetButtonRect() const { return buttonRect_; }
    std::string GetGlyphName() const { return glyphName_; }
    bool HasGlyphStrip() const { return strip_ != nullptr; }
    TCanvas* GetButtonCanvas() { return overlayCanvas_.get(); }
    TButtonData GetButtonData() const;
    // The picture the button shows.
    const QImage& Picture() const { return picture_; }
    void DrawRectSelected(QImage* target, TRect rect) const;

    TNotifyEvent OnButtonClick, OnButtonDblClick;
    TMouseEvent OnButtonMouseDown, OnButtonMouseUp;
    TMouseMoveEvent OnButtonMouseMove;

    void WMMouseClick();
    void WMMouseDblClick();
    void WMMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void WMMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void WMMouseMove(TShiftState shift, int x, int y);

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    friend class TPreviewImage;
    // Makes a button that has left its surface's list hidden and deaf until it is deleted.
    void Retire();
    void NewStrip();
    void ResetOverlay();
    bool HasGlyph() const { return !glyphName_.empty() || bitmap_ != nullptr; }

    bool selected_ = false, showSelected_ = true, shade_ = false;
    bool transparent_ = true, showHint_ = false;
    TBitmapRef bitmap_ = nullptr;
    std::unique_ptr<QImage> strip_;
    QImage overlay_;
    std::unique_ptr<TCanvas> overlayCanvas_;
    int handle_ = -1, numberOfGlyphs_ = -1, glyphNumber_ = -1, priority_ = -1, shadeValue_ = -32, lParam_ = 0;
    tagRECT buttonRect_{-1, -1, -1, -1};
    std::string glyphName_;
    std::string hint_;
    QImage picture_;
    TPreviewImage* parentImage_ = nullptr;
    bool pressed_ = false;
};

class MARVOK_EXPORT TPreviewImage : public QWidget {
public:
    explicit TPreviewImage(QWidget* owner);
    ~TPreviewImage() override;
    // Deletes the surface and its buttons, like delete, also from inside the handlers of the
    // library's surfaces and buttons and from local event loops that they run: there the
    // surface is hidden, its buttons are gone and it raises no further event at once, and it is
    // deleted once Qt is done with every such event (Qt still sends the context-menu event that
    // follows a right press). Elsewhere it is deleted at once. A client deletes a surface from
    // those handlers with Release, not delete.
    void Release();

    void SetImage(TBitmapRef bitmap, bool sizeToPicture, bool clearOverlay);
    // A missing or unreadable file throws platform::Exception; the surface stays as it was.
    void SetImage(const std::string& fileName, bool sizeToPicture, bool clearOverlay);
    bool RefreshImage(bool alsoButtons);
    TCanvas* GetImageCanvas() { return overlayCanvas_.get(); }
    tagRECT GetImageRect() const;
    TImageData GetImageData() const;
    void SetMultiSelect(bool multi);
    bool GetMultiSelect() const { return multiSelect_; }

    // The new button's handle; -1 (and no button) when the surface has no handle to give.
    int AddButtonToList(TButtonData data);
    bool SetButtonData(int handle, TButtonData data);
    bool GetButtonData(int handle, TButtonData& data) const;
    // A deleted button leaves the list at once. One deleted while an event of the library's
    // surfaces or buttons is under way (from a handler, or from a local event loop that a
    // handler runs) is hidden and raises nothing more, and is deleted once Qt is done with all
    // of them; one deleted elsewhere is deleted at once.
    bool DeleteButton(int handle);
    void ClearButtonDataList();
    int GetFreeButtonHandle() const;
    TImageButton* GetImageButton(int handle) const;
    TCanvas* GetButtonCanvas(int handle) const;
    void DeselectAllButton();
    void SetButtonSelected(int handle, bool selected);
    bool RefreshAllButton();
    void RefreshButton(int handle);
    int ButtonCount() const { return int(buttons_.size()); }

    bool GetButtonSelected(int h) const;
    bool GetButtonShowSelected(int h) const;
    int GetButtonNumberOfGlyphs(int h) const;
    int GetButtonGlyphNumber(int h) const;
    int GetButtonPriority(int h) const;
    int GetButtonLParam(int h) const;
    tagRECT GetButtonRect(int h) const;
    std::string GetButtonGlyphName(int h) const;
    void SetButtonShowSelected(int h, bool v);
    void SetButtonNumberOfGlyphs(int h, int v);
    void ShowButtonGlyph(int h, int v);
    void SetButtonPriority(int h, int v);
    void SetButtonRect(int h, tagRECT r);
    void SetButtonGlyph(int h, TBitmapRef b);
    void SetButtonGlyph(int h, const std::string& fileName);
    void SetButtonLParam(int h, int v);
    void SetButtonHint(int h, const std::string& hint);

    // The composed picture (background and overlay).
    const QImage& Picture() const { return picture_; }
    void SetTransparent(bool v) { transparent_ = v; }
    void SetHint(const std::string& hint);
    void SetShowHint(bool v) { showHint_ = v; }

    bool CursorVisible = true;
    int ImageId = -1;
    int LParam = 0;
    Qt::CursorShape ButtonCursor = Qt::PointingHandCursor;
    TNotifyEvent OnButtonClick, OnButtonDblClick;
    TMouseEvent OnButtonMouseDown, OnButtonMouseUp;
    TNotifyEvent OnImageClick, OnImageDblClick;
    TMouseEvent OnImageMouseDown, OnImageMouseUp;
    TMouseMoveEvent OnImageMouseMove;
    TNotifyEvent OnImageMouseEnter, OnImageMouseLeave;

    void WMMouseClick();
    void WMMouseDblClick();
    void WMMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void WMMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void WMMouseMove(TShiftState shift, int x, int y);

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void ApplyBackground(QImage background, bool sizeToPicture, bool clearOverlay);
    // Deletes a button that has left the list (see DeleteButton).
    void DisposeButton(TImageButton* button);
    // Makes a released surface hidden and deaf until it is deleted, and deletes its buttons.
    void Retire();
    // Drops the client's handlers of the surface and of its buttons.
    void DropHandlers();

    bool multiSelect_ = false;
    bool transparent_ = true, showHint_ = false;
    TBitmapRef bitmap_ = nullptr;
    std::unique_ptr<QImage> background_;
    QImage overlay_;
    std::unique_ptr<TCanvas> overlayCanvas_;
    std::string pathFileName_;
    std::string hint_;
    std::vector<TImageButton*> buttons_;
    QImage picture_;
    bool pressed_ = false;
    bool released_ = false;
};

} // namespace marvok
