// The preview surface: handles, selection, mouse events, failures and its picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "platform/Exception.h"
#include "preview/PreviewImage.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"

using namespace marvok;

namespace {

// Builds a description with only its rectangle set. The four values are left, top, width and
// height, as the later checks read them: ButtonAt(20, 10, 30, 20) becomes a widget at (30, 30) of
// size 30 x 20 once the surface's offset of (10, 20) is added.
TButtonData ButtonAt(int left, int top, int w, int h)
{
    TButtonData d;
    d.SetButtonRect(tagRECT{left, top, w, h});
    return d;
}

// Returns a w x h 32-bit RGB image filled with one colour, so the tests can predict every pixel of
// a background or bitmap.
QImage Filled(int w, int h, QRgb c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

} // namespace

// Each test gets a fresh 200 x 120 parent with the surface at (10, 20), sized 160 x 90. Button
// widgets sit in the parent's coordinates, so this offset shows up in expected geometries and
// image rectangles. The parent owns the surface as its Qt child, so destroying the unique_ptr also
// destroys the surface.
class PreviewSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs first, before any widget exists, because Qt widgets need an application object.
        testsupport::QtApp();
        parent = std::make_unique<QWidget>();
        parent->resize(200, 120);
        surface = new TPreviewImage(parent.get());
        surface->move(10, 20);
        surface->resize(160, 90);
    }
    std::unique_ptr<QWidget> parent;
    TPreviewImage* surface = nullptr;
};

// Pins the default values of both descriptions, which other tests rely on: for example, the shade
// of -32 that turns grey 200 into 168, and the all -1 rectangle returned for unknown handles.
TEST(Descriptions, Defaults)
{
    TButtonData b;
    EXPECT_TRUE(b.GetEnabled());
    EXPECT_FALSE(b.GetSelected() || b.GetShade() || b.GetShowHint());
    EXPECT_TRUE(b.GetShowSelected() && b.GetTransparent());
    EXPECT_EQ(b.GetBitmap(), nullptr);
    EXPECT_EQ(b.GetNumberOfGlyphs(), 0);
    EXPECT_EQ(b.GetGlyphNumber(), -1);
    EXPECT_EQ(b.GetPriority(), -1);
    EXPECT_EQ(b.GetShadeValue(), -32);
    EXPECT_EQ(b.GetLParam(), 0);
    EXPECT_EQ(b.GetButtonRect(), (tagRECT{-1, -1, -1, -1}));
    EXPECT_TRUE(b.GetGlyphName().empty() && b.GetHint().empty());

    TImageData i;
    EXPECT_TRUE(i.GetEnabled() && i.GetTransparent());
    EXPECT_FALSE(i.GetMultiSelect() || i.GetShowHint());
    EXPECT_EQ(i.GetImageRect(), (tagRECT{-1, -1, -1, -1}));

    // Assign keeps the very same bitmap pointer rather than a copy of the image. The caller's
    // image must therefore outlive every description that refers to it.
    QImage bitmap = Filled(2, 2, qRgb(1, 2, 3));
    b.SetBitmap(&bitmap);
    TButtonData c;
    c.Assign(b);
    EXPECT_EQ(c.GetBitmap(), &bitmap);
}

// Handles are ImageId * 65536 plus a running number that starts at 1, so ImageId 3 gives 196609
// first. A freed handle between two live ones is given out again. Once 196609 and 196610 are both
// gone, though, the next button gets 196612: the gaps below the smallest live handle, 196611, are
// not reused.
TEST_F(PreviewSurface, HandlesCountUpReuseGapsAndNeverFillBelowSmallest)
{
    surface->ImageId = 3;
    EXPECT_EQ(surface->GetFreeButtonHandle(), 196609);
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(0, 0, 4, 4)), 196609);
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(4, 0, 4, 4)), 196610);
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(8, 0, 4, 4)), 196611);
    EXPECT_TRUE(surface->DeleteButton(196610));
    // Deleting an absent handle returns false and changes nothing.
    EXPECT_FALSE(surface->DeleteButton(196610));
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(4, 0, 4, 4)), 196610);
    EXPECT_TRUE(surface->DeleteButton(196609));
    EXPECT_TRUE(surface->DeleteButton(196610));
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(0, 0, 4, 4)), 196612);
    EXPECT_EQ(surface->ButtonCount(), 2);

    // Lookups with values that are not handles (1, 0, -5) return fixed defaults instead of
    // failing: the all -1 rectangle, -1 glyphs and an lParam of 0.
    EXPECT_EQ(surface->GetButtonRect(1), (tagRECT{-1, -1, -1, -1}));
    EXPECT_EQ(surface->GetButtonNumberOfGlyphs(0), -1);
    EXPECT_EQ(surface->GetButtonLParam(-5), 0);
    surface->SetButtonLParam(196611, 77);
    EXPECT_EQ(surface->GetButtonLParam(196611), 77);
    TButtonData read;
    read.SetLParam(5);
    // A failed lookup leaves the output description untouched, so its lParam is still 5.
    EXPECT_FALSE(surface->GetButtonData(42, read));
    EXPECT_EQ(read.GetLParam(), 5);
    EXPECT_TRUE(surface->GetButtonData(196611, read));
    // The rectangle comes back exactly as given, in surface coordinates rather than the parent's.
    EXPECT_EQ(read.GetButtonRect(), (tagRECT{8, 0, 4, 4}));
}

TEST_F(PreviewSurface, WithoutImageIdNoUnreachableButtonIsMade)
{
    // A surface without a number has no handle to give: the button is refused, not made with
    // the handle -1 that nothing could reach.
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(0, 0, 4, 4)), -1);
    EXPECT_EQ(surface->ButtonCount(), 0);
    // 0x8000 * 65536 is 2^31, one past the largest int32, so the surface reports no free handle.
    surface->ImageId = 0x8000; // would overflow the handle
    EXPECT_EQ(surface->GetFreeButtonHandle(), -1);
    // With ImageId 1, three buttons take 65537 to 65539, so the next free handle is 65540.
    surface->ImageId = 1;
    for (int i = 0; i < 3; ++i)
        surface->AddButtonToList(ButtonAt(0, 0, 1, 1));
    EXPECT_EQ(surface->GetFreeButtonHandle(), 65540);
}

TEST_F(PreviewSurface, SelectionOneOrSeveral)
{
    surface->ImageId = 1;
    const int a = surface->AddButtonToList(ButtonAt(0, 0, 4, 4));
    const int b = surface->AddButtonToList(ButtonAt(4, 0, 4, 4));
    const int c = surface->AddButtonToList(ButtonAt(8, 0, 4, 4));
    // Without multi-select, selecting one button clears the previous one.
    surface->SetButtonSelected(a, true);
    surface->SetButtonSelected(b, true);
    EXPECT_FALSE(surface->GetButtonSelected(a));
    EXPECT_TRUE(surface->GetButtonSelected(b));
    surface->SetButtonSelected(b, false);
    EXPECT_FALSE(surface->GetButtonSelected(b));
    surface->SetButtonSelected(c, true);
    surface->SetButtonSelected(0, true); // deselects all, selects nothing
    EXPECT_FALSE(surface->GetButtonSelected(c));

    // With multi-select, several buttons stay selected, yet deselecting a clears b as well.
    surface->SetMultiSelect(true);
    surface->SetButtonSelected(a, true);
    surface->SetButtonSelected(b, true);
    EXPECT_TRUE(surface->GetButtonSelected(a) && surface->GetButtonSelected(b));
    surface->SetButtonSelected(a, false);
    EXPECT_FALSE(surface->GetButtonSelected(a) || surface->GetButtonSelected(b));
    surface->SetButtonSelected(a, true);
    surface->SetButtonSelected(c, true);
    // Switching multi-select off drops every selection.
    surface->SetMultiSelect(false);
    EXPECT_FALSE(surface->GetButtonSelected(a) || surface->GetButtonSelected(c));

    // Adding a description that is already selected counts as a selection, so in single mode it
    // takes the selection from a.
    TButtonData selected = ButtonAt(12, 0, 4, 4);
    selected.SetSelected(true);
    surface->SetButtonSelected(a, true);
    const int d = surface->AddButtonToList(selected);
    EXPECT_FALSE(surface->GetButtonSelected(a));
    EXPECT_TRUE(surface->GetButtonSelected(d));
}

TEST_F(PreviewSurface, MouseEventsReachTheClient)
{
    surface->ImageId = 2;
    const int h = surface->AddButtonToList(ButtonAt(20, 10, 30, 20));
    TImageButton* button = surface->GetImageButton(h);
    ASSERT_NE(button, nullptr);
    // The expected position is the surface offset plus the button rectangle: (10 + 20, 20 + 10) =
    // (30, 30), with size 30 x 20.
    EXPECT_EQ(button->geometry(), QRect(30, 30, 30, 20)); // placed beside the surface

    int clickedHandle = 0, downX = -1, downY = -1, imageUps = 0;
    TMouseButton downButton = TMouseButton::mbLeft;
    // The click handler gets the button widget as sender and reads the handle from it.
    surface->OnButtonClick = [&](QObject* s) { clickedHandle = static_cast<TImageButton*>(s)->GetHandle(); };
    surface->OnButtonMouseDown = [&](QObject*, TMouseButton b, TShiftState, int x, int y) {
        downButton = b;
        downX = x;
        downY = y;
    };
    surface->OnImageMouseUp = [&](QObject* s, TMouseButton, TShiftState, int, int) {
        EXPECT_EQ(s, surface);
        ++imageUps;
    };
    const QPointF at(5, 6);
    // Press and release at (5, 6) in the button's own coordinates with the right button. The
    // release carries no held buttons, as a real release would.
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
    // A right-button press and release still counts as a click, and the down handler receives the
    // button kind and the button-local position unchanged.
    EXPECT_EQ(clickedHandle, h);
    EXPECT_EQ(downButton, TMouseButton::mbRight);
    EXPECT_EQ(downX, 5);
    EXPECT_EQ(downY, 6);
    EXPECT_FALSE(surface->GetButtonSelected(h)); // clicks select nothing by themselves
    // Only the release sent to the surface itself reaches OnImageMouseUp, with the surface as
    // sender. The earlier release on the button did not, or the count would be 2.
    QCoreApplication::sendEvent(surface, &release);
    EXPECT_EQ(imageUps, 1);
}

// A glyph file that cannot be read makes AddButtonToList throw, and nothing of the attempt
// remains: the list, the parent's child widgets and the next handle are as before.
TEST_F(PreviewSurface, FailedGlyphLeavesNoButtonAndHandlesIntact)
{
    surface->ImageId = 4;
    const int first = surface->AddButtonToList(ButtonAt(0, 0, 4, 4));
    TButtonData bad = ButtonAt(4, 0, 4, 4);
    bad.SetGlyphName(testsupport::TempPath("no-such-glyph.bmp"));
    // Counting the parent's children catches any button widget made before the glyph failed.
    const int childrenBefore = int(parent->children().size());
    try {
        surface->AddButtonToList(bad);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        // rfind at position 0 checks only that the message starts with the fixed text and a
        // newline.
        EXPECT_EQ(e.Message().rfind("Datei nicht gefunden!\n", 0), 0u);
    }
    EXPECT_EQ(surface->ButtonCount(), 1);
    EXPECT_EQ(int(parent->children().size()), childrenBefore); // no stray button widget
    // The handle the failed call would have used, first + 1, is still free.
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(4, 0, 4, 4)), first + 1);
}

TEST_F(PreviewSurface, MissingBackgroundKeepsSurfaceAndHandles)
{
    surface->ImageId = 5;
    QImage background = Filled(50, 40, qRgb(0, 128, 0));
    // Given a bitmap, the image rectangle is the surface position (10, 20) with the bitmap's size,
    // 50 x 40.
    surface->SetImage(&background, true, true);
    EXPECT_EQ(surface->GetImageRect(), (tagRECT{10, 20, 50, 40}));
    surface->SetImage(std::string(), true, true); // a bitmap stays
    EXPECT_EQ(surface->GetImageData().GetBitmap(), &background);
    // Adding and deleting a button frees handle 5 * 65536 + 1 before the failing call. Its reuse
    // at the end shows that the failure left both the handle list and ImageId alone.
    const int h = surface->AddButtonToList(ButtonAt(0, 0, 4, 4));
    surface->DeleteButton(h);
    // A missing background file throws, but the old green picture is kept.
    EXPECT_THROW(surface->SetImage(testsupport::TempPath("missing.bmp"), true, true), platform::Exception);
    EXPECT_EQ(surface->Picture().pixel(3, 3), qRgb(0, 128, 0));
    EXPECT_EQ(surface->ImageId, 5);
    EXPECT_EQ(surface->AddButtonToList(ButtonAt(0, 0, 4, 4)), 5 * 65536 + 1);
}

TEST_F(PreviewSurface, ButtonWidgetDeletedFromOutsideLeavesTheList)
{
    surface->ImageId = 7;
    const int a = surface->AddButtonToList(ButtonAt(0, 0, 4, 4));
    const int b = surface->AddButtonToList(ButtonAt(4, 0, 4, 4));
    // Deleting a button widget directly, outside the surface, removes its entry. The list shrinks
    // and the handle no longer finds a widget, while later calls that walk the list still work.
    delete surface->GetImageButton(a);
    EXPECT_EQ(surface->ButtonCount(), 1);
    EXPECT_EQ(surface->GetImageButton(a), nullptr);
    surface->SetButtonSelected(b, true);
    surface->DeselectAllButton();
    EXPECT_FALSE(surface->GetButtonSelected(b));
    surface->ClearButtonDataList();
    EXPECT_EQ(surface->ButtonCount(), 0);
}

// Shading adds the value to each channel and limits the result to 0..255. White with -32 gives
// 223, (10, 20, 30) with -32 gives 0 in every channel, and red 230 with +40 stops at 255.
TEST(Shade, ChannelsAreLimited)
{
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(10, 20, 30));
    image.setPixel(2, 0, qRgb(230, 0, 0));
    QImage plus = image;
    ShadeImage(image, -32);
    EXPECT_EQ(image.pixel(0, 0), qRgb(223, 223, 223));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
    ShadeImage(plus, 40);
    EXPECT_EQ(qRed(plus.pixel(2, 0)), 255);
}

TEST_F(PreviewSurface, ButtonPicturesAndReference)
{
    surface->ImageId = 6;
    // This grey 200 background is what the shaded button later shows through.
    QImage background = Filled(60, 30, qRgb(200, 200, 200));
    surface->SetImage(&background, true, true);
    // A strip of two glyphs, 12 x 10 each: yellow, then green. Neither is the solid red of a
    // button whose glyph failed, so that the reference picture tells the two apart.
    const QRgb yellow = qRgb(255, 200, 0);
    // Glyph 0 covers columns 0 to 11 in yellow, and glyph 1 covers columns 12 to 23 in green.
    QImage strip(24, 10, QImage::Format_RGB32);
    strip.fill(yellow);
    for (int y = 0; y < 10; ++y)
        for (int x = 12; x < 24; ++x)
            strip.setPixel(x, y, qRgb(0, 160, 0));
    TButtonData d = ButtonAt(4, 4, 12, 10);
    d.SetBitmap(&strip);
    d.SetNumberOfGlyphs(2);
    // Glyph number 1 picks the second, green glyph, so glyph numbers count from 0.
    d.SetGlyphNumber(1);
    const int green = surface->AddButtonToList(d);
    d.SetButtonRect(tagRECT{20, 4, 12, 10});
    // The second button reuses the strip with glyph number -1 and is selected. Its picture shows
    // the yellow first glyph inside a blue dotted frame.
    d.SetGlyphNumber(-1);
    d.SetSelected(true);
    const int selected = surface->AddButtonToList(d);
    d.SetBitmap(nullptr);
    d.SetSelected(false);
    d.SetButtonRect(tagRECT{36, 4, 12, 10});
    const int noGlyph = surface->AddButtonToList(d);
    ASSERT_GT(noGlyph, 0);
    surface->RefreshImage(true);

    // g refers to the button's picture and is read again after RefreshButton. The test relies on
    // the button redrawing that same image object in place.
    const QImage& g = surface->GetImageButton(green)->Picture();
    EXPECT_EQ(g.pixel(0, 0), qRgb(0, 160, 0));
    const QImage& s = surface->GetImageButton(selected)->Picture();
    EXPECT_EQ(s.pixel(0, 0), qRgb(0, 0, 255));  // frame starts on the corner
    // The dotted right and bottom lines lie on the last column and the last row.
    int rightDots = 0, bottomDots = 0;
    for (int y = 0; y < 10; ++y)
        rightDots += s.pixel(11, y) == qRgb(0, 0, 255);
    for (int x = 0; x < 12; ++x)
        bottomDots += s.pixel(x, 9) == qRgb(0, 0, 255);
    EXPECT_GE(rightDots, 3);
    EXPECT_GE(bottomDots, 3);
    // The frame is one pixel wide, so column 10, next to the last, is not blue.
    EXPECT_NE(s.pixel(10, 5), qRgb(0, 0, 255));
    EXPECT_EQ(s.pixel(5, 5), yellow);
    // No glyph given: the strip is the transparent colour.
    EXPECT_EQ(surface->GetImageButton(noGlyph)->Picture().pixel(5, 5), qRgb(255, 0, 255));
    // A glyph file that fails leaves the button without a strip: it shows solid red.
    EXPECT_THROW(surface->SetButtonGlyph(noGlyph, testsupport::TempPath("gone.bmp")), platform::Exception);
    surface->RefreshButton(noGlyph);
    EXPECT_EQ(surface->GetImageButton(noGlyph)->Picture().pixel(5, 5), qRgb(255, 0, 0));

    // The client's drawing layer shows over the glyph after a refresh.
    TCanvas* canvas = surface->GetButtonCanvas(green);
    ASSERT_NE(canvas, nullptr);
    // 0xFFFFFF is white in either byte order, so this check does not depend on how the canvas
    // orders its channels.
    canvas->Brush.Color = 0xFFFFFF;
    canvas->FillRect(TRect{2, 2, 4, 4});
    surface->RefreshButton(green);
    // The canvas layer is drawn over the glyph. Pixel (3, 3), inside the filled area, is white
    // both through the held reference and through a fresh lookup.
    EXPECT_EQ(g.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(surface->GetImageButton(green)->Picture().pixel(3, 3), qRgb(255, 255, 255));

    // Shaded: the surface's picture under a selected button, each channel minus 32.
    surface->SetMultiSelect(true); // the framed button stays selected
    surface->SetButtonSelected(green, true);
    TImageButton* gb = surface->GetImageButton(green);
    gb->SetShade(true);
    gb->SetShowSelected(false);
    gb->RefreshButton();
    // Grey 200 under the button, minus the default shade of 32, gives 168 in each channel.
    EXPECT_EQ(gb->Picture().pixel(5, 5), qRgb(168, 168, 168));

    parent->show();
    // Compares the shown parent, surface and buttons with the stored reference picture
    // surface_with_buttons in the golden folder.
    testsupport::ExpectLooksLike(parent.get(), "surface_with_buttons", testsupport::SourceFolder() + "/golden");
}

// Replacing a picture that a canvas paints on: moving a button, applying a description and
// changing the background (twice each) leave canvases that still paint into the new pictures.
TEST_F(PreviewSurface, ReplacedPicturesKeepTheirCanvasesWorking)
{
    surface->ImageId = 8;
    QImage first = Filled(40, 30, qRgb(0, 0, 200));
    QImage second = Filled(50, 40, qRgb(0, 200, 0));
    // Starts with the 40 x 30 blue background. The loop swaps to green and then back, so first is
    // the picture in use at the end.
    surface->SetImage(&first, true, false);
    const int h = surface->AddButtonToList(ButtonAt(2, 2, 8, 6));
    ASSERT_GT(h, 0);
    for (int i = 0; i < 2; ++i) {
        // Each round replaces the button picture twice, first by a new rectangle and then by a
        // full description. After two rounds the rectangle is (7, 6) with size 10 x 8.
        surface->SetButtonRect(h, tagRECT{4 + i, 4, 10, 8});
        TButtonData d = ButtonAt(6 + i, 6, 10, 8);
        ASSERT_TRUE(surface->SetButtonData(h, d));
        surface->SetImage(i ? &first : &second, true, i == 1);
    }
    TCanvas* image = surface->GetImageCanvas();
    ASSERT_NE(image, nullptr);
    // Fills around (2, 2) of the surface's drawing layer. (5, 5) lies outside that area and must
    // still show the blue background.
    image->Brush.Color = 0x0000FF; // red
    image->FillRect(TRect{1, 1, 3, 3});
    surface->RefreshImage(true);
    EXPECT_EQ(surface->Picture().pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(surface->Picture().pixel(5, 5), qRgb(0, 0, 200));

    TCanvas* button = surface->GetButtonCanvas(h);
    ASSERT_NE(button, nullptr);
    button->Brush.Color = 0xFFFFFF;
    // Covers the whole 10 x 8 button. A white last pixel at (9, 7) and a size of 10 x 8 show that
    // the canvas paints into the picture made by the last description.
    button->FillRect(TRect{0, 0, 10, 8});
    surface->RefreshButton(h);
    EXPECT_EQ(surface->GetImageButton(h)->Picture().pixel(9, 7), qRgb(255, 255, 255));
    EXPECT_EQ(surface->GetImageButton(h)->Picture().size(), QSize(10, 8));
    parent->show();
    parent->repaint();
}

// A client may delete a button from any of its mouse handlers; the button's own handling of
// the event then ends without touching it, and the button is deleted once the event is done.
TEST_F(PreviewSurface, AButtonDeletedFromItsMouseHandlers)
{
    surface->ImageId = 9;
    QImage background = Filled(40, 30, qRgb(0, 0, 200));
    surface->SetImage(&background, true, true);
    parent->show();
    enum Handler { Down, Up, Click };
    for (Handler which : {Down, Up, Click}) {
        const int h = surface->AddButtonToList(ButtonAt(2, 2, 8, 6));
        ASSERT_GT(h, 0);
        int clicks = 0;
        auto remove = [this, h](QObject*, TMouseButton, TShiftState, int, int) { surface->DeleteButton(h); };
        // An empty TMouseEvent clears a handler, so only the handler chosen for this round deletes
        // the button.
        surface->OnButtonMouseDown = which == Down ? remove : TMouseEvent();
        surface->OnButtonMouseUp = which == Up ? remove : TMouseEvent();
        // The click handler is always set and counts clicks, but it deletes only in the Click
        // round.
        surface->OnButtonClick = [&, which](QObject*) {
            ++clicks;
            if (which == Click)
                surface->DeleteButton(h);
        };
        // QPointer turns null when the widget is destroyed, so the test can tell whether the
        // button still exists.
        QPointer<TImageButton> button(surface->GetImageButton(h));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(button.data(), &press);
        // If the press has already led to destruction, no release is sent to a widget that is
        // gone.
        if (button) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button.data(), &release);
        }
        // Runs the deferred deletion. After it, every round must find the widget gone and the
        // handle unknown.
        QCoreApplication::processEvents();
        EXPECT_TRUE(button.isNull()) << which;
        EXPECT_EQ(surface->GetImageButton(h), nullptr) << which;
        // A button deleted on press or on release gets no click, so only the Click round counts
        // one.
        EXPECT_EQ(clicks, which == Click ? 1 : 0) << which;
    }
}
