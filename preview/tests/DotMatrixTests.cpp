// The dot-matrix renderer: geometry from the getters and pixels read back from a QImage.
#include <gtest/gtest.h>

#include <QImage>

#include "preview/DotMatrix.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"

using namespace marvok;

namespace {

constexpr TColor kUnpainted = 0x808080;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

// A picture filled with a colour the renderer never uses, and a canvas on it.
struct Picture {
    QImage image;
    std::unique_ptr<TCanvas> canvas;
    Picture(int w, int h) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(ToQColor(kUnpainted));
        canvas = std::make_unique<TCanvas>(&image);
    }
    TColor At(int x, int y) const { return FromQColor(image.pixelColor(x, y)); }
    // The pixels of one picture row from x0 to x1 (exclusive), as '#' (colour), '.' (other
    // painted colour) and ' ' (unpainted).
    std::string Span(int y, int x0, int x1, TColor on) const
    {
        std::string s;
        for (int x = x0; x < x1; ++x) {
            TColor c = At(x, y);
            s += c == on ? '#' : c == kUnpainted ? ' ' : '.';
        }
        return s;
    }
};

std::string GoldenDir() { return testsupport::SourceFolder() + "/golden"; }

} // namespace

class DotMatrix : public ::testing::Test {
protected:
    void SetUp() override { testsupport::QtApp(); }
};

TEST_F(DotMatrix, DotZoomAndBaseValues)
{
    TDispRect dot(nullptr);
    dot.SetZoom(0);
    EXPECT_EQ(dot.GetZoom(), 1);
    EXPECT_EQ(dot.GetWidth(), 1);
    dot.SetZoom(-5);
    EXPECT_EQ(dot.GetZoom(), 1);

    dot.SetZoom(3);
    EXPECT_EQ(dot.GetWidth(), 3);
    // Equal to the current value: nothing changes, the base value stays 1.
    dot.SetWidth(3);
    dot.SetZoom(2);
    EXPECT_EQ(dot.GetWidth(), 2);
    dot.SetZoom(3);
    dot.SetWidth(2);
    dot.SetZoom(3);
    EXPECT_EQ(dot.GetWidth(), 6);
    EXPECT_EQ(dot.GetHeight(), 3);

    // Margin zoom linked to the size zoom: both stay equal.
    dot.SetMarginLeft(1);
    dot.SetMarginZoom(2);
    EXPECT_EQ(dot.GetZoom(), 2);
    EXPECT_EQ(dot.GetMarginZoom(), 2);
    EXPECT_EQ(dot.GetWidth(), 4);
    EXPECT_EQ(dot.GetLeft(), 0);
    EXPECT_EQ(dot.GetInnerRect().Left, 2);
    EXPECT_EQ(dot.GetRight(), 6);
}

TEST_F(DotMatrix, DotHitTestAndPaint)
{
    Picture pic(40, 40);
    TDispRect dot(pic.canvas.get());
    dot.SetWidth(2);
    dot.SetHeight(2);
    dot.SetOffsetLeft(10);
    dot.SetOffsetTop(20);
    EXPECT_TRUE(dot.IsMouseOver(11, 21));
    EXPECT_FALSE(dot.IsMouseOver(12, 20));
    EXPECT_FALSE(dot.IsMouseOver(10, 22));
    dot.SetMarginLeft(1);
    EXPECT_TRUE(dot.IsMouseOver(10, 20)); // in the margin
    EXPECT_FALSE(dot.ChangePixel(13, 20));
    EXPECT_TRUE(dot.ChangePixel(10, 20));
    EXPECT_FALSE(dot.GetDatenWert());

    dot.SetDatenWert(true);
    dot.SetColor(kRed);
    pic.canvas->Brush.Color = kBlue;
    dot.Paint();
    EXPECT_EQ(pic.Span(20, 9, 14, kRed), "  ## ");
    EXPECT_EQ(pic.Span(22, 9, 14, kRed), "     ");
    EXPECT_EQ(pic.canvas->Brush.Color, kBlue); // the canvas brush is given back

    // Off, with the canvas brush already in the background colour: that brush paints, clear
    // style included.
    dot.SetDatenWert(false);
    dot.SetBackgroundColor(kBlue);
    pic.canvas->Brush.Style = TBrushStyle::bsClear;
    dot.Paint();
    EXPECT_EQ(pic.At(11, 20), kRed);
    pic.canvas->Brush.Style = TBrushStyle::bsSolid;
    dot.Paint();
    EXPECT_EQ(pic.At(11, 20), kBlue);
}

TEST_F(DotMatrix, LineBitOrderInBothOrientations)
{
    Picture pic(40, 40);
    TDispLine line(pic.canvas.get());
    line.SetHorizontal(true);
    line.SetCount(6);
    line.SetData(0x21);
    line.SetOffsetLeft(2);
    line.SetOffsetTop(3);
    line.Paint();
    EXPECT_EQ(pic.Span(3, 1, 9, clBlack), " #....# ");
    EXPECT_EQ((TRect{line.GetLeft(), line.GetTop(), line.GetRight(), line.GetBottom()}), (TRect{2, 3, 8, 4}));

    Picture v(10, 20);
    TDispLine col(v.canvas.get());
    col.SetCount(8);
    col.SetZoom(2);
    col.SetData(0x01);
    col.Paint();
    std::string top;
    for (int y = 0; y < 17; ++y)
        top += v.At(0, y) == clBlack ? '#' : v.At(0, y) == kUnpainted ? ' ' : '.';
    EXPECT_EQ(top, "##.............. ");
    EXPECT_EQ((TRect{col.GetLeft(), col.GetTop(), col.GetRight(), col.GetBottom()}), (TRect{0, 0, 2, 16}));
    col.SetData(0x80);
    col.Paint();
    EXPECT_EQ(v.At(0, 0), clWhite);
    EXPECT_EQ(v.At(1, 15), clBlack);
    EXPECT_EQ(v.At(1, 13), clWhite);
}

TEST_F(DotMatrix, LineDataWordAndChangePixel)
{
    TDispLine line(nullptr);
    EXPECT_EQ((TRect{line.GetLeft(), line.GetTop(), line.GetRight(), line.GetBottom()}), (TRect{}));
    line.SetHorizontal(true);
    line.SetCount(6);
    line.SetData(0xFFFFFFFF);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(line.Dot(k)->GetDatenWert());
    EXPECT_EQ(line.GetData(), 0xFFFFFFFFu);
    EXPECT_TRUE(line.ChangePixel(5, 0));
    EXPECT_EQ(line.GetData(), 0x3Eu);

    line.SetData(0);
    EXPECT_TRUE(line.ChangePixel(0, 0));
    EXPECT_EQ(line.GetData(), 0x20u);
    EXPECT_FALSE(line.ChangePixel(6, 0));
    EXPECT_FALSE(line.IsMouseOver(0, 1));
    EXPECT_EQ(line.GetData(), 0x20u);

    line.SetCount(-3); // a negative count leaves no dots
    EXPECT_EQ(line.GetCount(), 0);
}

TEST_F(DotMatrix, CellGeometryAndOrientation)
{
    TDispChar cell(nullptr);
    EXPECT_EQ(cell.GetRect(), TRect{});
    cell.SetHorizontal(true);
    cell.SetCountRow(8); // lines before dots a line
    cell.SetCountCol(6);
    cell.SetZoom(2);
    cell.SetOffsetLeft(10);
    cell.SetOffsetTop(20);
    EXPECT_EQ(cell.GetRect(), (TRect{10, 20, 22, 36}));
    EXPECT_FALSE(cell.IsMouseOver(22, 20));
    EXPECT_FALSE(cell.IsMouseOver(10, 36));
    cell.SetCountCol(10);
    EXPECT_EQ(cell.GetRect(), (TRect{10, 20, 30, 36}));
    cell.SetCountCol(6);

    cell.SetData(std::vector<uint32_t>(8, 0));
    EXPECT_TRUE(cell.ChangePixel(10, 20));
    EXPECT_EQ(cell.GetData()[0], 0x20u);

    cell.SetData(std::vector<uint32_t>(8, 0x20));
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(cell.Line(r)->GetData(), 0x20u);
    cell.SetData({0x01, 0x01, 0x01});
    EXPECT_EQ(cell.Line(2)->GetData(), 0x01u);
    EXPECT_EQ(cell.Line(3)->GetData(), 0x20u);

    // Vertical: 6 column lines of 8 dots; 0x20 lights the sixth dot from the top.
    Picture pic(20, 20);
    TDispChar v(pic.canvas.get());
    v.SetCountRow(8);
    v.SetCountCol(6);
    v.SetData(std::vector<uint32_t>(8, 0x20));
    EXPECT_EQ(v.GetCountLines(), 6);
    EXPECT_EQ(v.GetRect(), (TRect{0, 0, 6, 8}));
    v.Paint();
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(pic.At(x, y), y == 5 ? clBlack : clWhite) << x << "," << y;
    EXPECT_EQ(v.GetData().size(), 8u);
}

TEST_F(DotMatrix, RowGeometryAndBackgroundSpan)
{
    // Computed: cell k from 10 + 2 + k*(6*2 + 2) to 10 + (k+1)*14, y 5 to 21.
    Picture pic(60, 30);
    TDispRow row(pic.canvas.get());
    row.SetCount(3);
    row.SetZoom(2);
    row.SetCharOffsetLeft(2);
    row.SetOffsetLeft(10);
    row.SetOffsetTop(5);
    row.SetBackgroundColor(kBlue);
    EXPECT_EQ(row.GetCharRect(0), (TRect{12, 5, 24, 21}));
    EXPECT_EQ(row.GetCharRect(1), (TRect{26, 5, 38, 21}));
    EXPECT_EQ(row.GetCharRect(2), (TRect{40, 5, 52, 21}));
    EXPECT_EQ(row.GetCharRect(-4), row.GetCharRect(0));
    EXPECT_EQ(row.GetCharRect(3), (TRect{-1, -1, -1, -1}));
    EXPECT_EQ(row.GetRect(), (TRect{12, 5, 52, 21}));
    EXPECT_EQ(row.IsMouseOverChar(24, 6), -1);
    EXPECT_EQ(row.IsMouseOverChar(26, 6), 1);

    row.SetCharData(1, std::vector<uint32_t>(8, 0x20));
    row.Paint();
    // Background from x 11 to 52 (exclusive); cell 1 has its left column lit.
    EXPECT_EQ(pic.Span(5, 9, 55, kBlue), "  ###############..########################   ");
    EXPECT_EQ(pic.Span(21, 9, 55, kBlue), std::string(46, ' '));

    row.SetCharOffsetTop(3);
    EXPECT_EQ(row.GetRect(), (TRect{12, 5, 52, 24}));
    row.Paint();
    EXPECT_EQ(pic.At(30, 23), kBlue);
    EXPECT_EQ(pic.At(30, 24), kUnpainted);
}

TEST_F(DotMatrix, RowWordsAndCounts)
{
    TDispRow row(nullptr);
    EXPECT_EQ(row.GetRect(), TRect{});
    EXPECT_EQ(row.GetCharRect(0), (TRect{-1, -1, -1, -1}));
    EXPECT_EQ(row.IsMouseOverChar(0, 0), -1);

    row.SetCount(3);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 10; ++i)
        words.push_back(i + 1);
    row.SetData(words);
    EXPECT_EQ(row.GetCharData(0), std::vector<uint32_t>(words.begin(), words.begin() + 8));
    EXPECT_EQ(row.GetCharData(1), (std::vector<uint32_t>{9, 10}));
    EXPECT_EQ(row.Cell(1)->Line(1)->GetData(), 10u);
    EXPECT_EQ(row.Cell(1)->Line(2)->GetData(), 0u);
    EXPECT_TRUE(row.GetCharData(2).empty());

    // SetCharData beyond the cells rebuilds the row's words from the cells.
    row.SetCharData(5, {0x3F});
    EXPECT_EQ(row.GetData(), words);

    // 24 words, then vertical: each cell keeps its 8 words; the next SetData hands out 6.
    row.SetData(std::vector<uint32_t>(24, 1));
    row.SetHorizontal(false);
    EXPECT_EQ(row.GetCharData(2).size(), 8u);
    EXPECT_EQ(row.Cell(0)->GetCountLines(), 6);
    row.SetData(std::vector<uint32_t>(24, 2));
    EXPECT_EQ(row.GetCharData(0).size(), 6u);
    EXPECT_EQ(row.GetCharData(2).size(), 6u);

    // Copy keeps the gaps; assignment keeps the target's own.
    row.SetCharOffsetLeft(4);
    TDispRow copy(row);
    EXPECT_EQ(copy.GetCharOffsetLeft(), 4);
    EXPECT_EQ(copy.GetCount(), 3);
    TDispRow target(nullptr);
    target.SetCharOffsetLeft(1);
    target = row;
    EXPECT_EQ(target.GetCharOffsetLeft(), 1);
    EXPECT_EQ(target.GetData(), row.GetData());

    row.SetCount(-1);
    EXPECT_EQ(row.GetCount(), 0);
}

TEST_F(DotMatrix, RowIndexBelowZeroOnEmptyRowNamesNoCell)
{
    // An index below 0 stands for the first cell; an empty row has none to read or change.
    TDispRow row(nullptr);
    EXPECT_EQ(row.GetCharRect(-1), (TRect{-1, -1, -1, -1}));
    EXPECT_TRUE(row.GetCharData(-1).empty());
    row.SetCharData(-1, {1, 2, 3});
    EXPECT_EQ(row.GetCountData(), 0);
}

TEST_F(DotMatrix, ZeroOrNegativeZoomDrawsOnePixelDots)
{
    for (int zoom : {0, -3}) {
        Picture pic(20, 12);
        TDispRow row(pic.canvas.get());
        row.SetCount(1);
        row.SetZoom(zoom);
        EXPECT_EQ(row.GetZoom(), zoom);
        EXPECT_EQ(row.GetRect(), (TRect{0, 0, 6, 8}));
        row.SetData(std::vector<uint32_t>(8, 0x21));
        row.Paint();
        EXPECT_EQ(pic.Span(7, 0, 8, clBlack), "#....#  ");
        EXPECT_EQ(pic.At(0, 8), kUnpainted);
    }
}

TEST_F(DotMatrix, TextLineCharsetAndCount)
{
    TDisplayZeile::Charset charset{{65, std::vector<uint32_t>(8, 0x3F)}};
    Picture pic(60, 10);
    TDisplayZeile line(pic.canvas.get(), -1, 1, charset, clBlack, clWhite);
    EXPECT_EQ(line.Row().GetCount(), 0);
    line.SetText("hello");
    EXPECT_EQ(line.Row().GetCount(), 5);
    line.SetText("");
    EXPECT_EQ(line.Row().GetCount(), 0);
    line.Draw();
    EXPECT_EQ(pic.At(0, 0), kUnpainted);

    line.SetText("AB");
    line.Draw();
    EXPECT_EQ(pic.Span(0, 0, 13, clBlack), "#######..... ");
    EXPECT_EQ(pic.Span(7, 0, 13, clBlack), "#######..... ");

    line.SetText("\xE4");
    EXPECT_EQ(line.Codes(), std::vector<int>{228});

    // Count 8 and a text of 3: cells 3 to 7 keep their glyphs.
    TDisplayZeile fixed(pic.canvas.get(), 8, 1, charset, clBlack, clWhite);
    fixed.SetText("AAAAAAAA");
    fixed.Draw();
    fixed.SetText("BBB");
    fixed.Draw();
    EXPECT_EQ(fixed.Row().GetCharData(2), std::vector<uint32_t>(16, 0x20));
    EXPECT_EQ(fixed.Row().GetCharData(3), std::vector<uint32_t>(8, 0x3F));

    // A count below -1 is kept and leaves the cells as they are.
    fixed.SetCount(-2);
    fixed.SetText("A");
    EXPECT_EQ(fixed.Row().GetCount(), 8);

    // From a canvas alone: an empty default glyph leaves an unknown code's cell unchanged.
    TDisplayZeile plain(pic.canvas.get());
    EXPECT_EQ(plain.Row().GetCount(), 1);
    plain.SetText("Z");
    plain.Draw();
    EXPECT_TRUE(plain.Row().GetCharData(0).empty());

    const TRect before = line.GetRect();
    line.SetZoom(4);
    line.SetSelected(true);
    EXPECT_EQ(line.GetRect(), before);
}

TEST_F(DotMatrix, TextLineReferencePicture)
{
    // "Hi 42?" at zoom 2, red on dark blue; "?" is not in the set and shows the default bar.
    TDisplayZeile::Charset charset{
        {'H', {0x22, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x22, 0x00}},
        {'i', {0x08, 0x00, 0x18, 0x08, 0x08, 0x08, 0x1C, 0x00}},
        {' ', {0, 0, 0, 0, 0, 0, 0, 0}},
        {'4', {0x04, 0x0C, 0x14, 0x24, 0x3E, 0x04, 0x04, 0x00}},
        {'2', {0x1C, 0x22, 0x02, 0x04, 0x08, 0x10, 0x3E, 0x00}},
    };
    QImage image(6 * 2 * 6 + 8, 8 * 2 + 8, QImage::Format_RGB32);
    image.fill(ToQColor(kUnpainted));
    {
        TCanvas canvas(&image);
        TDisplayZeile line(&canvas, -1, 2, charset, kRed, 0x400000);
        line.SetOffset(4);
        line.SetOffsetTop(4);
        line.SetText("Hi 42?");
        line.Draw();
    }
    // Top row of the H (0x22): its leftmost dot on, the next off.
    EXPECT_EQ(FromQColor(image.pixelColor(5, 4)), kRed);
    EXPECT_EQ(FromQColor(image.pixelColor(6, 4)), 0x400000u);
    EXPECT_EQ(FromQColor(image.pixelColor(3, 4)), kUnpainted);
    testsupport::ExpectImageMatchesGolden(image, "text_line", GoldenDir());
}
