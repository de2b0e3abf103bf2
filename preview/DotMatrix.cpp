/*
 * Renders text as a dot matrix on a canvas through nested levels: a text line looks up glyph words
 * for each byte code and hands them to a row of character cells, the row slices its word list into
 * per-cell shares and places cells side by side, each cell gives one word to each of its dot lines
 * and stacks them, and each line turns its word into on/off states of its dots and chains their
 * rectangles. Setters push a new value down and then redo layout or data distribution, except
 * while configuring_ is set, when one pass at the end does it. Clicks travel upward: ChangePixel
 * toggles the hit dot, and the line and cell rebuild their words from the dot states.
 */
#include "preview/DotMatrix.h"

#include <algorithm>

namespace marvok {

// ---- TDispRect ----

TDispRect::TDispRect(TCanvas* canvas) : canvas_(canvas)
{
    onPen_.Color = clBlack;
    onBrush_.Color = clBlack;
    offPen_.Color = clWhite;
    offBrush_.Color = clWhite;
    // constructing_ is true from its member initialiser until here, so setters called earlier skip
    // the rectangle update; the two calls below compute the rectangles once for the initial 1 x 1
    // dot with no margins.
    constructing_ = false;
    UpdateHorizontal();
    UpdateVertical();
}

TDispRect::~TDispRect() = default;

void TDispRect::SetColor(TColor color)
{
    // Pen and brush colours are always set together, so comparing the pen alone is enough to spot
    // a no-op.
    if (onPen_.Color == color)
        return;
    onPen_.Color = color;
    onBrush_.Color = color;
}

void TDispRect::SetBackgroundColor(TColor color)
{
    if (offPen_.Color == color)
        return;
    offPen_.Color = color;
    offBrush_.Color = color;
}

// Shared body of the six size and margin setters: value is the live field, base the unzoomed value
// that the zoom setters multiply, and horizontal picks the axis to recompute.
void TDispRect::SetSize(int& value, int& base, int newValue, bool horizontal)
{
    if (value == newValue)
        return;
    value = newValue;
    // A value set from outside a zoom becomes the new base, while one set by a zoom pass leaves
    // the base alone. Example: width 1 then SetZoom(3) gives width 3 with base still 1, so a later
    // SetZoom(2) gives 2, not 6.
    if (!sizeZoomRunning_ && !marginZoomRunning_)
        base = newValue;
    if (constructing_)
        return;
    if (horizontal)
        UpdateHorizontal();
    else
        UpdateVertical();
}

void TDispRect::SetWidth(int value) { SetSize(width_, baseWidth_, value, true); }
void TDispRect::SetHeight(int value) { SetSize(height_, baseHeight_, value, false); }
void TDispRect::SetMarginLeft(int value) { SetSize(marginLeft_, baseMarginLeft_, value, true); }
void TDispRect::SetMarginRight(int value) { SetSize(marginRight_, baseMarginRight_, value, true); }
void TDispRect::SetMarginTop(int value) { SetSize(marginTop_, baseMarginTop_, value, false); }
void TDispRect::SetMarginBottom(int value) { SetSize(marginBottom_, baseMarginBottom_, value, false); }

void TDispRect::SetOffsetLeft(int value)
{
    if (offsetLeft_ == value)
        return;
    offsetLeft_ = value;
    if (!constructing_)
        UpdateHorizontal();
}

void TDispRect::SetOffsetTop(int value)
{
    if (offsetTop_ == value)
        return;
    offsetTop_ = value;
    if (!constructing_)
        UpdateVertical();
}

void TDispRect::SetZoom(int factor)
{
    if (factor < 1)
        factor = 1;
    // The flag keeps SetSize from overwriting the bases and stops a linked SetMarginZoom from
    // calling back into SetZoom.
    sizeZoomRunning_ = true;
    zoom_ = factor;
    SetWidth(baseWidth_ * factor);
    SetHeight(baseHeight_ * factor);
    if (zoomLinked_ && !marginZoomRunning_)
        SetMarginZoom(factor);
    sizeZoomRunning_ = false;
}

void TDispRect::SetMarginZoom(int factor)
{
    if (factor < 1)
        factor = 1;
    marginZoomRunning_ = true;
    marginZoom_ = factor;
    SetMarginLeft(baseMarginLeft_ * factor);
    SetMarginRight(baseMarginRight_ * factor);
    SetMarginTop(baseMarginTop_ * factor);
    SetMarginBottom(baseMarginBottom_ * factor);
    marginZoomRunning_ = false;
    // When called directly, the linked SetZoom below re-enters this method once with the same
    // factor; that nested pass sees sizeZoomRunning_ set and stops there, and its margin setters
    // are no-ops because the values already match.
    if (zoomLinked_ && !sizeZoomRunning_)
        SetZoom(factor);
}

void TDispRect::UpdateHorizontal()
{
    // Example: offset 10, margins 2 and 1, width 3 give outer 10..16 and inner 12..15; only inner_
    // is painted.
    outer_.Left = offsetLeft_;
    inner_.Left = offsetLeft_ + marginLeft_;
    inner_.Right = inner_.Left + width_;
    outer_.Right = inner_.Right + marginRight_;
}

void TDispRect::UpdateVertical()
{
    outer_.Top = offsetTop_;
    inner_.Top = offsetTop_ + marginTop_;
    inner_.Bottom = inner_.Top + height_;
    outer_.Bottom = inner_.Bottom + marginBottom_;
}

void TDispRect::Paint()
{
    if (!canvas_)
        return;
    const TBrush& own = state_ ? onBrush_ : offBrush_;
    // Fast path for an off dot when the canvas brush already has the background colour: no save
    // and restore is needed.
    if (!state_ && canvas_->Brush.Color == own.Color) {
        canvas_->FillRect(inner_);
        return;
    }
    // Otherwise the caller's brush is copied out, recoloured for this fill and put back, so the
    // canvas brush ends as it started.
    TBrush saved;
    saved.Assign(canvas_->Brush);
    canvas_->Brush.Color = own.Color;
    canvas_->FillRect(inner_);
    canvas_->Brush.Assign(saved);
}

bool TDispRect::IsMouseOver(int x, int y) const
{
    // Half-open on outer_, margins included, so two dots sharing an edge never both report a hit.
    return x >= outer_.Left && x < outer_.Right && y >= outer_.Top && y < outer_.Bottom;
}

bool TDispRect::ChangePixel(int x, int y)
{
    if (!IsMouseOver(x, y))
        return false;
    // Only the dot changes here; TDispLine::ChangePixel rebuilds the line word afterwards.
    state_ = !state_;
    return true;
}

// ---- TDispLine ----

TDispLine::TDispLine(TCanvas* canvas) : canvas_(canvas)
{
    // With no dots yet these calls only leave rect_ empty.
    InitPunktDaten();
    InitPunktDatenWert();
    InitPosition();
}

TDispLine::TDispLine(const TDispLine& other) : canvas_(nullptr)
{
    // With configuring_ set the setters only store their values, though SetCount still creates
    // dots; those dots get this object's default settings, which the InitPunktDaten call at the
    // end replaces before the bits and positions are applied once.
    configuring_ = true;
    SetCount(other.GetCount());
    SetCanvas(other.canvas_);
    SetColor(other.color_);
    SetBackgroundColor(other.backgroundColor_);
    SetHorizontal(other.horizontal_);
    SetOffsetTop(other.offsetTop_);
    SetOffsetLeft(other.offsetLeft_);
    SetZoom(other.zoom_);
    SetData(other.data_);
    configuring_ = false;
    InitPunktDaten();
    InitPunktDatenWert();
    InitPosition();
}

TDispLine& TDispLine::operator=(const TDispLine& other)
{
    if (this == &other)
        return *this;
    // configuring_ stays false here, so each setter below re-initialises, re-applies bits or
    // re-lays out on its own.
    SetCount(other.GetCount());
    SetCanvas(other.canvas_);
    SetColor(other.color_);
    SetBackgroundColor(other.backgroundColor_);
    SetHorizontal(other.horizontal_);
    SetOffsetLeft(other.offsetLeft_);
    SetOffsetTop(other.offsetTop_);
    SetZoom(other.zoom_);
    SetData(other.data_);
    return *this;
}

TDispLine::~TDispLine() = default;

void TDispLine::SetCount(int count)
{
    // A negative count leaves no dots.
    const size_t n = size_t(std::max(count, 0));
    if (n == dots_.size())
        return;
    // Shrinking drops trailing dots, freed by their unique_ptrs; growing appends dots set up by
    // InitPunkt with the line's current canvas, colours and zoom.
    if (n < dots_.size()) {
        dots_.resize(n);
    } else {
        while (dots_.size() < n) {
            auto dot = std::make_unique<TDispRect>(canvas_);
            InitPunkt(dot.get());
            dots_.push_back(std::move(dot));
        }
    }
    // Which bit each dot shows depends on the dot count, so the word is re-applied to every dot
    // and the line re-laid out after any change.
    if (!configuring_) {
        InitPunktDatenWert();
        InitPosition();
    }
}

void TDispLine::InitPunkt(TDispRect* dot)
{
    dot->SetCanvas(canvas_);
    dot->SetColor(color_);
    dot->SetBackgroundColor(backgroundColor_);
    // The plain size and margin setters also reset the dot's base values, so repeating this on a
    // zoomed dot gives the same result. Example: zoom_ 3 makes each dot 3 x 3, so neighbours are 3
    // pixels apart.
    dot->SetWidth(1);
    dot->SetHeight(1);
    dot->SetMarginLeft(0);
    dot->SetMarginRight(0);
    dot->SetMarginTop(0);
    dot->SetMarginBottom(0);
    dot->SetZoomLinked(true);
    dot->SetZoom(zoom_);
}

void TDispLine::SetCanvas(TCanvas* canvas)
{
    if (canvas_ == canvas)
        return;
    canvas_ = canvas;
    if (!configuring_)
        InitPunktDaten();
}

void TDispLine::SetColor(TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    if (!configuring_)
        InitPunktDaten();
}

void TDispLine::SetBackgroundColor(TColor color)
{
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    if (!configuring_)
        InitPunktDaten();
}

void TDispLine::SetHorizontal(bool horizontal)
{
    if (horizontal_ == horizontal)
        return;
    horizontal_ = horizontal;
    if (!configuring_)
        InitPosition();
}

void TDispLine::SetOffsetTop(int value)
{
    if (offsetTop_ == value)
        return;
    offsetTop_ = value;
    if (!configuring_)
        InitPosition();
}

void TDispLine::SetOffsetLeft(int value)
{
    if (offsetLeft_ == value)
        return;
    offsetLeft_ = value;
    if (!configuring_)
        InitPosition();
}

void TDispLine::SetZoom(int zoom)
{
    // No equality check: every call re-initialises all dots and re-lays out the line, even for an
    // unchanged zoom.
    zoom_ = zoom;
    if (!configuring_) {
        InitPunktDaten();
        InitPosition();
    }
}

void TDispLine::SetData(uint32_t data)
{
    if (data_ == data)
        return;
    data_ = data;
    if (!configuring_)
        InitPunktDatenWert();
}

void TDispLine::InitPunktDaten()
{
    for (auto& dot : dots_)
        InitPunkt(dot.get());
}

void TDispLine::InitPunktDatenWert()
{
    const size_t n = dots_.size();
    for (size_t i = 0; i < n; ++i)
        dots_[n - 1 - i]->SetDatenWert(((data_ >> (i % 32)) & 1u) != 0);
}

void TDispLine::UpdatePunktDatenWert()
{
    uint32_t word = 0;
    // Inverse of InitPunktDatenWert: one bit shifted in per dot from first to last, so the first
    // dot lands in the highest bit. Example: on, off, on gives 5. Beyond 32 dots the earliest ones
    // are shifted out.
    for (auto& dot : dots_)
        word = (word << 1) + (dot->GetDatenWert() ? 1u : 0u);
    data_ = word;
}

void TDispLine::InitPosition()
{
    int x = offsetLeft_;
    int y = offsetTop_;
    if (dots_.empty()) {
        rect_ = TRect{};
        return;
    }
    // Each dot starts where the previous one ends; rect_ takes its cross-axis extent from the
    // first dot, as InitPunkt gives every dot the same size.
    if (horizontal_) {
        for (auto& dot : dots_) {
            dot->SetOffsetTop(y);
            dot->SetOffsetLeft(x);
            x = dot->GetRight();
            y = dot->GetTop();
        }
        const TDispRect& first = *dots_.front();
        rect_ = TRect{first.GetLeft(), first.GetTop(), dots_.back()->GetRight(), first.GetBottom()};
    } else {
        // Vertical lines are built from the last dot downward, so the last dot (bit 0) sits at
        // offsetTop_ and the first dot lowest; hence rect_ takes its top from the last dot and its
        // bottom from the first.
        for (auto it = dots_.rbegin(); it != dots_.rend(); ++it) {
            (*it)->SetOffsetTop(y);
            (*it)->SetOffsetLeft(x);
            y = (*it)->GetBottom();
            x = (*it)->GetLeft();
        }
        const TDispRect& first = *dots_.front();
        rect_ = TRect{first.GetLeft(), dots_.back()->GetTop(), first.GetRight(), first.GetBottom()};
    }
}

void TDispLine::Paint()
{
    for (auto& dot : dots_)
        dot->Paint();
}

bool TDispLine::IsMouseOver(int x, int y) const
{
    for (auto& dot : dots_)
        if (dot->IsMouseOver(x, y))
            return true;
    return false;
}

bool TDispLine::ChangePixel(int x, int y)
{
    for (auto& dot : dots_) {
        // Only the first dot hit is toggled; the word is then rebuilt from every dot state so
        // GetData reflects the click.
        if (dot->ChangePixel(x, y)) {
            UpdatePunktDatenWert();
            return true;
        }
    }
    return false;
}

const TDispRect* TDispLine::Dot(int index) const
{
    if (index < 0 || size_t(index) >= dots_.size())
        return nullptr;
    return dots_[size_t(index)].get();
}

// ---- TDispCharBasis ----

TDispCharBasis::TDispCharBasis(TCanvas* canvas) : canvas_(canvas)
{
    configuring_ = true;
    // No lines exist yet, so the pure GetNewLine is never reached from here.
    horizontal_ = false;
    offsetTop_ = offsetLeft_ = 0;
    zoom_ = 1;
    color_ = clBlack;
    backgroundColor_ = clWhite;
    configuring_ = false;
    // No lines exist yet, so these calls only leave rect_ empty.
    InitLinePosition();
    InitLineData();
}

// Leaves every member at its default, with no lines and no canvas; TDispChar's copy constructor
// then applies the source's settings through the setters.
TDispCharBasis::TDispCharBasis(const TDispCharBasis&) {}

TDispCharBasis::~TDispCharBasis() = default;

TDispCharBasis& TDispCharBasis::operator=(const TDispCharBasis& other)
{
    if (this == &other)
        return *this;
    SetOffsetLeft(other.offsetLeft_);
    SetOffsetTop(other.offsetTop_);
    SetCanvas(other.canvas_);
    SetColor(other.color_);
    SetBackgroundColor(other.backgroundColor_);
    // Counts are applied under this object's current orientation; the later SetHorizontal keeps
    // the rows x cols shape while swapping which one is the line count.
    SetCountCol(other.GetCountCol());
    SetCountRow(other.GetCountRow());
    SetData(other.data_);
    SetHorizontal(other.horizontal_);
    SetZoom(other.zoom_);
    return *this;
}

void TDispCharBasis::SetCanvas(TCanvas* canvas)
{
    if (canvas_ == canvas)
        return;
    canvas_ = canvas;
    // Each line re-initialises all of its dots with the new canvas.
    for (auto& line : lines_)
        line->SetCanvas(canvas);
}

void TDispCharBasis::SetColor(TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    for (auto& line : lines_)
        line->SetColor(color);
}

void TDispCharBasis::SetBackgroundColor(TColor color)
{
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    for (auto& line : lines_)
        line->SetBackgroundColor(color);
}

void TDispCharBasis::SetOffsetTop(int value)
{
    if (offsetTop_ == value)
        return;
    offsetTop_ = value;
    if (!configuring_)
        InitLinePosition();
}

void TDispCharBasis::SetOffsetLeft(int value)
{
    if (offsetLeft_ == value)
        return;
    offsetLeft_ = value;
    if (!configuring_)
        InitLinePosition();
}

void TDispCharBasis::SetHorizontal(bool horizontal)
{
    if (horizontal_ == horizontal)
        return;
    // Rows and columns are read before the flag flips and written back after, so the shape stays
    // while line count and points per line swap roles. Example: vertical, 6 lines of 8 dots (6
    // cols, 8 rows) becomes horizontal, 8 lines of 6 dots.
    const int rows = GetCountRow();
    const int cols = GetCountCol();
    horizontal_ = horizontal;
    SetCountRow(rows);
    SetCountCol(cols);
    // New lines from CheckCountLinien already carry the new orientation from InitLine; this loop
    // flips the older ones, and the same words are then re-applied line by line.
    for (auto& line : lines_)
        line->SetHorizontal(horizontal);
    if (!configuring_) {
        InitLinePosition();
        InitLineData();
    }
}

void TDispCharBasis::SetZoom(int zoom)
{
    zoom_ = zoom;
    for (auto& line : lines_)
        line->SetZoom(zoom);
    if (!configuring_)
        InitLinePosition();
}

// Horizontal lines are dot rows, so the row count is the line count; vertical lines are dot
// columns, so it is the points per line.
int TDispCharBasis::GetCountRow() const { return horizontal_ ? int(lines_.size()) : pointsPerLine_; }
int TDispCharBasis::GetCountCol() const { return horizontal_ ? pointsPerLine_ : int(lines_.size()); }

void TDispCharBasis::SetCountRow(int rows)
{
    if (horizontal_)
        CheckCountLinien(rows);
    else
        CheckCountPointPerLine(rows);
}

void TDispCharBasis::SetCountCol(int cols)
{
    if (horizontal_)
        CheckCountPointPerLine(cols);
    else
        CheckCountLinien(cols);
}

void TDispCharBasis::SetData(const std::vector<uint32_t>& data)
{
    data_ = data;
    if (!configuring_)
        InitLineData();
}

const TDispLine* TDispCharBasis::Line(int index) const
{
    if (index < 0 || size_t(index) >= lines_.size())
        return nullptr;
    return lines_[size_t(index)].get();
}

void TDispCharBasis::InitLine(TDispLine* line)
{
    line->SetCanvas(canvas_);
    line->SetColor(color_);
    line->SetBackgroundColor(backgroundColor_);
    line->SetHorizontal(horizontal_);
    line->SetOffsetTop(0);
    line->SetOffsetLeft(0);
    line->SetZoom(zoom_);
    line->SetData(0);
    // The dot count comes last so each dot is created already carrying the settings above, while
    // the earlier setters run on an empty line; offsets stay 0 until InitLinePosition places the
    // line.
    line->SetCount(pointsPerLine_);
}

void TDispCharBasis::CheckCountLinien(int count)
{
    // A negative count is taken as 0; new lines come from the virtual GetNewLine and are owned
    // through unique_ptr from here, and shrinking frees trailing lines.
    const size_t n = size_t(std::max(count, 0));
    if (n == lines_.size())
        return;
    if (n < lines_.size()) {
        lines_.resize(n);
    } else {
        while (lines_.size() < n) {
            std::unique_ptr<TDispLine> line(GetNewLine());
            InitLine(line.get());
            lines_.push_back(std::move(line));
        }
    }
    if (!configuring_) {
        InitLineData();
        InitLinePosition();
    }
}

void TDispCharBasis::CheckCountPointPerLine(int count)
{
    if (pointsPerLine_ == count)
        return;
    pointsPerLine_ = count;
    // No data pass is needed here, as each line's SetCount re-applies its own word to its resized
    // dot list.
    for (auto& line : lines_)
        line->SetCount(count);
    if (!configuring_)
        InitLinePosition();
}

void TDispCharBasis::InitLineData()
{
    // Extra words are kept but unused, and lines without a word keep their current pattern.
    for (size_t i = 0; i < data_.size() && i < lines_.size(); ++i)
        lines_[i]->SetData(data_[i]);
}

void TDispCharBasis::InitLinePosition()
{
    if (lines_.empty()) {
        rect_ = TRect{};
        return;
    }
    int x = offsetLeft_;
    int y = offsetTop_;
    // Horizontal lines (dot rows) stack downward from each previous bottom; vertical lines (dot
    // columns) run rightward from each previous right. rect_ takes its cross extent from the first
    // line.
    for (auto& line : lines_) {
        line->SetOffsetTop(y);
        line->SetOffsetLeft(x);
        if (horizontal_) {
            y = line->GetBottom();
            x = line->GetLeft();
        } else {
            y = line->GetTop();
            x = line->GetRight();
        }
    }
    const TDispLine& first = *lines_.front();
    if (horizontal_)
        rect_ = TRect{first.GetLeft(), first.GetTop(), first.GetRight(), lines_.back()->GetBottom()};
    else
        rect_ = TRect{first.GetLeft(), first.GetTop(), lines_.back()->GetRight(), first.GetBottom()};
}

void TDispCharBasis::Paint()
{
    for (auto& line : lines_)
        line->Paint();
}

bool TDispCharBasis::IsMouseOver(int x, int y) const
{
    for (auto& line : lines_)
        if (line->IsMouseOver(x, y))
            return true;
    return false;
}

bool TDispCharBasis::ChangePixel(int x, int y)
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i]->ChangePixel(x, y)) {
            // The line index is the data index; without a slot in data_, the change stays only in
            // the line.
            if (i < data_.size())
                data_[i] = lines_[i]->GetData();
            return true;
        }
    }
    return false;
}

// ---- TDispChar ----

TDispChar::TDispChar(TCanvas* canvas) : TDispCharBasis(canvas) {}

TDispChar::TDispChar(const TDispChar& other) : TDispCharBasis(other)
{
    // The protected base copy left this object empty; configuring_ defers layout and data to the
    // single pair of passes at the end.
    configuring_ = true;
    SetCountCol(0);
    SetCountRow(0);
    SetOffsetLeft(other.offsetLeft_);
    SetOffsetTop(other.offsetTop_);
    // Orientation comes before the counts so rows and columns map as in the source, and canvas and
    // colours too so new lines are created with them.
    SetHorizontal(other.horizontal_);
    SetZoom(other.zoom_);
    SetCanvas(other.canvas_);
    SetColor(other.color_);
    SetBackgroundColor(other.backgroundColor_);
    // Lines are built fresh through GetNewLine, not copied; the dot pattern comes across only
    // through the copied words.
    SetCountCol(other.GetCountCol());
    SetCountRow(other.GetCountRow());
    SetData(other.data_);
    configuring_ = false;
    InitLinePosition();
    InitLineData();
}

TDispChar::~TDispChar() = default;

// The caller takes ownership of the returned line.
TDispLine* TDispChar::GetNewLine() { return new TDispLine(canvas_); }

// ---- TDispRow ----

TDispRow::TDispRow(TCanvas* canvas) : canvas_(canvas) {}

TDispRow::TDispRow(const TDispRow& other) : canvas_(nullptr)
{
    // Cells are created before canvas and colours are copied; the later setters push those values
    // to every cell, and each setter lays the row out again.
    SetCount(other.GetCount());
    SetHorizontal(other.horizontal_);
    SetOffsetLeft(other.offsetLeft_);
    SetOffsetTop(other.offsetTop_);
    SetCharOffsetTop(other.charOffsetTop_);
    SetCharOffsetLeft(other.charOffsetLeft_);
    SetZoom(other.zoom_);
    SetCanvas(other.canvas_);
    SetColor(other.color_);
    SetBackgroundColor(other.backgroundColor_);
    SetData(other.data_);
}

TDispRow& TDispRow::operator=(const TDispRow& other)
{
    if (this == &other)
        return *this;
    SetOffsetLeft(other.offsetLeft_);
    SetOffsetTop(other.offsetTop_);
    SetCanvas(other.canvas_);
    SetColor(other.color_);
    SetBackgroundColor(other.backgroundColor_);
    SetCount(other.GetCount());
    SetData(other.data_);
    SetHorizontal(other.horizontal_);
    SetZoom(other.zoom_);
    return *this;
}

TDispRow::~TDispRow() = default;

void TDispRow::SetCanvas(TCanvas* canvas)
{
    if (canvas_ == canvas)
        return;
    canvas_ = canvas;
    for (auto& cell : cells_)
        cell.SetCanvas(canvas);
}

void TDispRow::SetColor(TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    for (auto& cell : cells_)
        cell.SetColor(color);
}

void TDispRow::SetBackgroundColor(TColor color)
{
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    for (auto& cell : cells_)
        cell.SetBackgroundColor(color);
}

void TDispRow::SetOffsetTop(int value)
{
    if (offsetTop_ == value)
        return;
    offsetTop_ = value;
    // Row setters have no configuring flag: each geometry change re-lays out all cells
    // immediately.
    InitCharPosition();
}

void TDispRow::SetOffsetLeft(int value)
{
    if (offsetLeft_ == value)
        return;
    offsetLeft_ = value;
    InitCharPosition();
}

void TDispRow::SetCharOffsetTop(int value)
{
    if (charOffsetTop_ == value)
        return;
    charOffsetTop_ = value;
    InitCharPosition();
}

void TDispRow::SetCharOffsetLeft(int value)
{
    if (charOffsetLeft_ == value)
        return;
    charOffsetLeft_ = value;
    InitCharPosition();
}

void TDispRow::SetHorizontal(bool horizontal)
{
    if (horizontal_ == horizontal)
        return;
    horizontal_ = horizontal;
    for (auto& cell : cells_)
        cell.SetHorizontal(horizontal);
}

void TDispRow::SetZoom(int zoom)
{
    zoom_ = zoom;
    for (auto& cell : cells_)
        cell.SetZoom(zoom);
    InitCharPosition();
}

void TDispRow::SetData(const std::vector<uint32_t>& data)
{
    data_ = data;
    InitCharData();
}

// Example with 3 cells: index -5 gives 0, 2 gives 2 and 3 gives -1; an empty row always gives -1.
int TDispRow::CellIndex(int index) const
{
    if (cells_.empty() || index >= int(cells_.size()))
        return -1;
    return index < 0 ? 0 : index;
}

TRect TDispRow::GetCharRect(int index) const
{
    const int i = CellIndex(index);
    if (i < 0)
        return TRect{-1, -1, -1, -1};
    return cells_[size_t(i)].GetRect();
}

int TDispRow::IsMouseOverChar(int x, int y) const
{
    // Points in the gaps between cells hit no dot and give -1.
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].IsMouseOver(x, y))
            return int(i);
    return -1;
}

void TDispRow::SetCharData(int index, const std::vector<uint32_t>& data)
{
    const int i = CellIndex(index);
    if (i >= 0)
        cells_[size_t(i)].SetData(data);
    // data_ is rebuilt as the concatenation of every cell's words, so GetData reflects per-cell
    // edits; this happens even when the index names no cell.
    data_.clear();
    for (auto& cell : cells_) {
        const std::vector<uint32_t>& words = cell.GetDataRef();
        data_.insert(data_.end(), words.begin(), words.end());
    }
}

std::vector<uint32_t> TDispRow::GetCharData(int index) const
{
    const int i = CellIndex(index);
    if (i < 0)
        return {};
    return cells_[size_t(i)].GetData();
}

const TDispChar* TDispRow::Cell(int index) const
{
    if (index < 0 || size_t(index) >= cells_.size())
        return nullptr;
    return &cells_[size_t(index)];
}

void TDispRow::InitChar(TDispChar& cell)
{
    cell.SetCanvas(canvas_);
    cell.SetColor(color_);
    cell.SetBackgroundColor(backgroundColor_);
    cell.SetHorizontal(horizontal_);
    cell.SetOffsetTop(0);
    cell.SetOffsetLeft(0);
    cell.SetZoom(zoom_);
    // Columns first: when horizontal, the 8 lines are then created with their 6 dots in one step.
    cell.SetCountCol(6);
    cell.SetCountRow(8);
}

void TDispRow::CheckCount(int count)
{
    const size_t n = size_t(std::max(count, 0));
    if (n == cells_.size())
        return;
    if (n < cells_.size()) {
        cells_.erase(cells_.begin() + std::ptrdiff_t(n), cells_.end());
    } else {
        // Growth copies one model cell set up once by InitChar; reserve keeps the vector from
        // reallocating during the loop.
        TDispChar model(canvas_);
        InitChar(model);
        cells_.reserve(n);
        while (cells_.size() < n)
            cells_.push_back(model);
    }
    // The data split and positions depend on the cell count, so both are redone.
    InitCharData();
    InitCharPosition();
}

void TDispRow::InitCharData()
{
    if (cells_.empty())
        return;
    const TDispChar& first = cells_.front();
    // Each cell takes one word per line, rows when horizontal and columns when vertical, read from
    // the first cell since every cell is a copy of the same model.
    const size_t w = size_t(std::max(horizontal_ ? first.GetCountRow() : first.GetCountCol(), 0));
    size_t next = 0;
    std::vector<uint32_t> share;
    for (auto& cell : cells_) {
        // Cells past the end of data_ get an empty share, and a short share leaves that cell's
        // remaining lines unchanged. Example: 2 horizontal 8-row cells and 12 words give words 0-7
        // to the first and 8-11 to the second.
        const size_t end = std::min(next + w, data_.size());
        share.assign(data_.begin() + std::ptrdiff_t(std::min(next, end)), data_.begin() + std::ptrdiff_t(end));
        cell.SetData(share);
        next = end;
    }
}

void TDispRow::InitCharPosition()
{
    if (cells_.empty()) {
        rect_ = TRect{};
        return;
    }
    int x = offsetLeft_;
    int y = offsetTop_;
    for (auto& cell : cells_) {
        cell.SetOffsetTop(y);
        // The gap precedes every cell, the first included. Example: offset 0, gap 2 and 6-dot
        // cells at zoom 1 land at 2..8 and 10..16.
        cell.SetOffsetLeft(x + charOffsetLeft_);
        y = cell.GetTop();
        x = cell.GetRight();
    }
    const TDispChar& first = cells_.front();
    // rect_ starts at the first cell, leaving the leading gap outside, and reaches charOffsetTop_
    // below the cells.
    rect_ = TRect{first.GetLeft(), first.GetTop(), cells_.back().GetRight(), first.GetBottom() + charOffsetTop_};
}

void TDispRow::Paint()
{
    const int g = charOffsetLeft_;
    for (auto& cell : cells_) {
        if (canvas_) {
            // Each cell's background is its rectangle widened by the gap on both sides and
            // extended down by charOffsetTop_, filled with pen and brush restored afterwards.
            TRect back = cell.GetRect();
            back.Left -= g;
            // At the row's ends the widened background is pulled back to half a gap past rect_.
            // Example: gap 2 and cells at 2..8 and 10..16 give backgrounds 1..10 and 8..16.
            if (back.Left < rect_.Left)
                back.Left = rect_.Left - g / 2;
            back.Right += g;
            if (back.Right > rect_.Right)
                back.Right = rect_.Right + g / 2 - 1;
            back.Bottom += charOffsetTop_;
            TPen savedPen;
            TBrush savedBrush;
            savedPen.Assign(canvas_->Pen);
            savedBrush.Assign(canvas_->Brush);
            canvas_->Pen.Color = backgroundColor_;
            canvas_->Brush.Color = backgroundColor_;
            canvas_->FillRect(back);
            canvas_->Pen.Assign(savedPen);
            canvas_->Brush.Assign(savedBrush);
        }
        cell.Paint();
    }
}

// ---- TDisplayZeile ----

TDisplayZeile::TDisplayZeile(TCanvas* canvas, int count, int zoom, const Charset& charset, TColor pixelColor,
                             TColor backgroundColor)
    : canvas_(canvas), row_(canvas), count_(count), backgroundColor_(backgroundColor), pixelColor_(pixelColor)
{
    // Every word sets bit 5, the leftmost dot of a 6-dot row, so a code missing from the charset
    // shows a bar down the cell's left column; only one word per line is used.
    defaultGlyph_.assign(16, 0x20);
    selected_ = false;
    row_.SetOffsetTop(0);
    row_.SetOffsetLeft(0);
    row_.SetCharOffsetTop(0);
    row_.SetCharOffsetLeft(0);
    row_.SetHorizontal(true);
    // Cells exist before zoom and colours are set, so those setters reach every cell.
    row_.SetCount(count);
    row_.SetZoom(zoom);
    row_.SetBackgroundColor(backgroundColor);
    row_.SetColor(pixelColor);
    SetCharset(charset);
}

TDisplayZeile::TDisplayZeile(TCanvas* canvas) : canvas_(canvas), row_(canvas)
{
    // defaultGlyph_ and the charset stay empty here, so Draw hands cells empty word lists and they
    // keep their current patterns.
    row_.SetHorizontal(true);
    row_.SetCount(1);
    row_.SetZoom(1);
}

TDisplayZeile::~TDisplayZeile() = default;

void TDisplayZeile::SetCount(int count)
{
    // Only -1 is acted on later, by SetText; any negative count leaves the row's cell count as it
    // is.
    count_ = count;
    if (count >= 0)
        row_.SetCount(count);
}

void TDisplayZeile::SetText(const std::string& text)
{
    const int n = int(text.size());
    // Otherwise the cell count stays, and Draw changes no cell for codes past it.
    if (count_ == -1)
        row_.SetCount(n);
    // With more cells than bytes, the row is painted once here with the cells' current patterns;
    // Draw later updates only cells that have a code.
    if (row_.GetCount() > n)
        row_.Paint();
    codes_.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        codes_[i] = int(static_cast<unsigned char>(text[i]));
}

void TDisplayZeile::Draw()
{
    for (size_t i = 0; i < codes_.size(); ++i) {
        auto it = charset_.find(codes_[i]);
        // SetCharData rebuilds the row's whole word list on every call.
        row_.SetCharData(int(i), it != charset_.end() ? it->second : defaultGlyph_);
    }
    row_.Paint();
}

void TDisplayZeile::SetBackgroundColor(TColor color)
{
    backgroundColor_ = color;
    row_.SetBackgroundColor(color);
}

void TDisplayZeile::SetPixelColor(TColor color)
{
    pixelColor_ = color;
    row_.SetColor(color);
}

void TDisplayZeile::Clear()
{
    if (!canvas_)
        return;
    TBrush saved;
    saved.Assign(canvas_->Brush);
    canvas_->Brush.Color = backgroundColor_;
    // The row rectangle includes the strip below the cells but not the gap before the first cell.
    canvas_->FillRect(row_.GetRect());
    canvas_->Brush.Assign(saved);
}

} // namespace marvok
