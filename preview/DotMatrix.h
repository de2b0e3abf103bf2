#pragma once
// The dot-matrix text renderer: a text line (TDisplayZeile) holds a row of character cells
// (TDispRow), each cell (TDispChar) is a stack of dot lines (TDispLine) and each line a run of
// dots (TDispRect). Every level keeps its pattern words and its geometry in step with the
// level below; nothing owns the canvas it paints on.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "preview/Paint.h"

#define MARVOK_EXPORT __attribute__((visibility("default")))

namespace marvok {

// One dot: the inner rectangle is painted in the dot colour (on) or the background colour
// (off); the margins around it are never painted.
class TDispRect {
public:
    explicit TDispRect(TCanvas* canvas);
    virtual ~TDispRect();

    void SetCanvas(TCanvas* canvas) { canvas_ = canvas; }
    TCanvas* GetCanvas() const { return canvas_; }
    void SetColor(TColor color);
    void SetBackgroundColor(TColor color);
    TColor GetColor() const { return onBrush_.Color; }
    TColor GetBackgroundColor() const { return offBrush_.Color; }
    void SetWidth(int value);
    void SetHeight(int value);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    void SetMarginLeft(int value);
    void SetMarginRight(int value);
    void SetMarginTop(int value);
    void SetMarginBottom(int value);
    void SetOffsetLeft(int value);
    void SetOffsetTop(int value);
    // A factor below 1 is taken as 1.
    void SetZoom(int factor);
    void SetMarginZoom(int factor);
    int GetZoom() const { return zoom_; }
    int GetMarginZoom() const { return marginZoom_; }
    void SetZoomLinked(bool linked) { zoomLinked_ = linked; }
    void SetDatenWert(bool on) { state_ = on; }
    bool GetDatenWert() const { return state_; }
    int GetLeft() const { return outer_.Left; }
    int GetTop() const { return outer_.Top; }
    int GetRight() const { return outer_.Right; }
    int GetBottom() const { return outer_.Bottom; }
    TRect GetInnerRect() const { return inner_; }
    void Paint();
    bool IsMouseOver(int x, int y) const;
    bool ChangePixel(int x, int y);

private:
    void SetSize(int& value, int& base, int newValue, bool horizontal);
    void UpdateHorizontal();
    void UpdateVertical();

    TCanvas* canvas_;
    TPen onPen_, offPen_;
    TBrush onBrush_, offBrush_;
    int width_ = 1, height_ = 1;
    int marginLeft_ = 0, marginRight_ = 0, marginTop_ = 0, marginBottom_ = 0;
    int offsetLeft_ = 0, offsetTop_ = 0;
    int zoom_ = 1, marginZoom_ = 1;
    int baseWidth_ = 1, baseHeight_ = 1;
    int baseMarginLeft_ = 0, baseMarginRight_ = 0, baseMarginTop_ = 0, baseMarginBottom_ = 0;
    bool zoomLinked_ = true;
    bool sizeZoomRunning_ = false, marginZoomRunning_ = false;
    bool constructing_ = true;
    bool state_ = true;
    TRect inner_, outer_;
};

// A straight line of dots whose pattern is one 32-bit word: the dot at list position k of n
// shows bit n - 1 - k (the last dot shows bit 0).
class MARVOK_EXPORT TDispLine {
public:
    explicit TDispLine(TCanvas* canvas);
    TDispLine(const TDispLine& other);
    TDispLine& operator=(const TDispLine& other);
    virtual ~TDispLine();

    virtual void SetCount(int count);
    int GetCount() const { return int(dots_.size()); }
    virtual void InitPunkt(TDispRect* dot);

    void SetCanvas(TCanvas* canvas);
    TCanvas* GetCanvas() const { return canvas_; }
    void SetColor(TColor color);
    TColor GetColor() const { return color_; }
    void SetBackgroundColor(TColor color);
    TColor GetBackgroundColor() const { return backgroundColor_; }
    void SetHorizontal(bool horizontal);
    bool GetHorizontal() const { return horizontal_; }
    void SetOffsetTop(int value);
    int GetOffsetTop() const { return offsetTop_; }
    void SetOffsetLeft(int value);
    int GetOffsetLeft() const { return offsetLeft_; }
    void SetZoom(int zoom);
    int GetZoom() const { return zoom_; }
    void SetData(uint32_t data);
    uint32_t GetData() const { return data_; }

    void InitPunktDaten();
    void InitPunktDatenWert();
    void UpdatePunktDatenWert();
    void InitPosition();
    void Paint();
    int GetLeft() const { return rect_.Left; }
    int GetTop() const { return rect_.Top; }
    int GetRight() const { return rect_.Right; }
    int GetBottom() const { return rect_.Bottom; }
    bool IsMouseOver(int x, int y) const;
    bool ChangePixel(int x, int y);
    // The dot at list position index, or null.
    const TDispRect* Dot(int index) const;

private:
    TCanvas* canvas_;
    TColor color_ = clBlack;
    TColor backgroundColor_ = clWhite;
    bool horizontal_ = false;
    int zoom_ = 1;
    int offsetTop_ = 0, offsetLeft_ = 0;
    std::vector<std::unique_ptr<TDispRect>> dots_;
    uint32_t data_ = 0;
    TRect rect_;
    bool configuring_ = false;
};

// A matrix of dots made of dot lines: horizontal, each line is a dot row (bit columns - 1 the
// leftmost dot); vertical, each line is a dot column (bit 0 the top dot).
class MARVOK_EXPORT TDispCharBasis {
public:
    explicit TDispCharBasis(TCanvas* canvas);
    virtual ~TDispCharBasis();
    TDispCharBasis& operator=(const TDispCharBasis& other);

    virtual TDispLine* GetNewLine() = 0;

    void SetCanvas(TCanvas* canvas);
    TCanvas* GetCanvas() const { return canvas_; }
    void SetColor(TColor color);
    TColor GetColor() const { return color_; }
    void SetBackgroundColor(TColor color);
    TColor GetBackgroundColor() const { return backgroundColor_; }
    void SetOffsetTop(int value);
    int GetOffsetTop() const { return offsetTop_; }
    void SetOffsetLeft(int value);
    int GetOffsetLeft() const { return offsetLeft_; }
    void SetHorizontal(bool horizontal);
    bool GetHorizontal() const { return horizontal_; }
    void SetZoom(int zoom);
    int GetZoom() const { return zoom_; }
    void SetCountRow(int rows);
    int GetCountRow() const;
    void SetCountCol(int cols);
    int GetCountCol() const;
    void SetData(const std::vector<uint32_t>& data);
    std::vector<uint32_t> GetData() const { return data_; }
    const std::vector<uint32_t>& GetDataRef() const { return data_; }
    void SetCountPointPerLine(int count) { pointsPerLine_ = count; }
    int GetCountPointPerLine() const { return pointsPerLine_; }
    int GetCountLines() const { return int(lines_.size()); }
    const TDispLine* Line(int index) const;

    TRect GetRect() const { return rect_; }
    int GetLeft() const { return rect_.Left; }
    int GetTop() const { return rect_.Top; }
    int GetRight() const { return rect_.Right; }
    int GetBottom() const { return rect_.Bottom; }

    void InitLine(TDispLine* line);
    void CheckCountLinien(int count);
    void CheckCountPointPerLine(int count);
    void InitLineData();
    void InitLinePosition();
    void Paint();
    bool IsMouseOver(int x, int y) const;
    bool ChangePixel(int x, int y);

protected:
    // For a derived class's copy constructor, which sets every property itself.
    TDispCharBasis(const TDispCharBasis& other);

    std::vector<std::unique_ptr<TDispLine>> lines_;
    std::vector<uint32_t> data_;
    TCanvas* canvas_ = nullptr;
    TColor color_ = clBlack;
    TColor backgroundColor_ = clWhite;
    int offsetTop_ = 0, offsetLeft_ = 0;
    bool horizontal_ = false;
    int zoom_ = 1;
    int pointsPerLine_ = 0;
    TRect rect_;
    bool configuring_ = false;
};

class MARVOK_EXPORT TDispChar : public TDispCharBasis {
public:
    explicit TDispChar(TCanvas* canvas);
    TDispChar(const TDispChar& other);
    TDispChar& operator=(const TDispChar& other) = default;
    ~TDispChar() override;
    TDispLine* GetNewLine() override;
};

// A row of 6 x 8 character cells side by side, with a gap before each cell and below the row.
class MARVOK_EXPORT TDispRow {
public:
    explicit TDispRow(TCanvas* canvas);
    TDispRow(const TDispRow& other);
    TDispRow& operator=(const TDispRow& other);
    ~TDispRow();

    void SetCanvas(TCanvas* canvas);
    TCanvas* GetCanvas() const { return canvas_; }
    void SetColor(TColor color);
    TColor GetColor() const { return color_; }
    void SetBackgroundColor(TColor color);
    TColor GetBackgroundColor() const { return backgroundColor_; }
    void SetOffsetTop(int value);
    int GetOffsetTop() const { return offsetTop_; }
    void SetOffsetLeft(int value);
    int GetOffsetLeft() const { return offsetLeft_; }
    void SetCharOffsetTop(int value);
    int GetCharOffsetTop() const { return charOffsetTop_; }
    void SetCharOffsetLeft(int value);
    int GetCharOffsetLeft() const { return charOffsetLeft_; }
    void SetHorizontal(bool horizontal);
    bool GetHorizontal() const { return horizontal_; }
    void SetZoom(int zoom);
    int GetZoom() const { return zoom_; }
    void SetCount(int count) { CheckCount(count); }
    int GetCount() const { return int(cells_.size()); }
    void SetData(const std::vector<uint32_t>& data);
    std::vector<uint32_t> GetData() const { return data_; }
    int GetCountData() const { return int(data_.size()); }

    TRect GetRect() const { return rect_; }
    int GetLeft() const { return rect_.Left; }
    int GetTop() const { return rect_.Top; }
    int GetRight() const { return rect_.Right; }
    int GetBottom() const { return rect_.Bottom; }
    // Index below 0: the first cell; at or beyond the count (or on an empty row): (-1, -1, -1, -1).
    TRect GetCharRect(int index) const;
    int IsMouseOverChar(int x, int y) const;
    void SetCharData(int index, const std::vector<uint32_t>& data);
    std::vector<uint32_t> GetCharData(int index) const;
    const TDispChar* Cell(int index) const;

    void InitChar(TDispChar& cell);
    void CheckCount(int count);
    void InitCharData();
    void InitCharPosition();
    void Paint();

private:
    // The cell an index from a caller names: below 0 the first; null when there is none.
    int CellIndex(int index) const;

    std::vector<TDispChar> cells_;
    std::vector<uint32_t> data_;
    TCanvas* canvas_;
    TColor color_ = clBlack;
    TColor backgroundColor_ = clWhite;
    int offsetTop_ = 0, offsetLeft_ = 0;
    bool horizontal_ = true;
    int zoom_ = 1;
    int charOffsetLeft_ = 0, charOffsetTop_ = 0;
    TRect rect_;
};

// One line of text: a character row, a character set from code to glyph words (word 0 the
// top dot row, bit 5 the leftmost dot) and the codes of the current text.
class MARVOK_EXPORT TDisplayZeile {
public:
    using Charset = std::map<int, std::vector<uint32_t>>;

    TDisplayZeile(TCanvas* canvas, int count, int zoom, const Charset& charset, TColor pixelColor,
                  TColor backgroundColor);
    explicit TDisplayZeile(TCanvas* canvas);
    virtual ~TDisplayZeile();

    TRect GetRect() const { return row_.GetRect(); }
    // The zoom is fixed when the line is constructed.
    void SetZoom(int) {}
    // -1: the row takes the length of each new text.
    void SetCount(int count);
    int GetCount() const { return count_; }
    // The bytes of the text (Windows-1252), each a code from 0 to 255.
    void SetText(const std::string& text);
    void Draw();
    void SetCharset(const Charset& charset) { charset_ = charset; }
    void SetBackgroundColor(TColor color);
    void SetPixelColor(TColor color);
    void SetSelected(bool selected) { selected_ = selected; }
    bool GetSelected() const { return selected_; }
    void SetOffset(int left) { row_.SetOffsetLeft(left); }
    void SetOffsetTop(int top) { row_.SetOffsetTop(top); }
    void Clear();
    const TDispRow& Row() const { return row_; }
    const std::vector<int>& Codes() const { return codes_; }

private:
    TCanvas* canvas_;
    TDispRow row_;
    Charset charset_;
    std::vector<int> codes_;
    int count_ = 1;
    TColor backgroundColor_ = clWhite;
    TColor pixelColor_ = clBlack;
    bool selected_ = false;
    std::vector<uint32_t> defaultGlyph_;
};

} // namespace marvok
