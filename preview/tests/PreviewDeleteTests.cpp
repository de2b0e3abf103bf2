// Buttons and the surface deleted from inside the mouse handlers of a button or of the surface,
// with the mouse events delivered the way the window system delivers them: through the window,
// so that Qt also sends its context-menu event after a right press, to the widget it pressed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "preview/PreviewImage.h"
#include "testing/support/QtTestApp.h"

using namespace marvok;

namespace preview_deleting {

// The parent window of the surface; it counts the context-menu events that reach it, which
// Qt sends after a right press and which neither the surface nor its buttons take.
class TMenuSpy : public QWidget {
public:
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        ++menus;
        e->ignore();
    }
};

// The handler the deletion is made from; the gesture is the one that raises it first.
enum class Point { Down, Up, Click, DblClick };
// Whose handler: the pressed button's (button A) or the surface's, pressed beside its buttons.
enum class Source { Button, Surface };

// The target is the pressed button A when a button is the source, else button B, whose events
// are not under way.
enum class Deletion {
    Target,                   // DeleteButton(target)
    Other,                    // DeleteButton(B), while A or the surface has the event
    TargetTwice,              // DeleteButton(target) twice; the second finds nothing
    TargetThenClear,          // DeleteButton(target), then ClearButtonDataList
    TargetThenAdd,            // DeleteButton(target), then a new button at its place
    Clear,                    // ClearButtonDataList
    TargetThenDeleteSurface,  // DeleteButton(target), then the host deletes the surface
    DeleteSurface,            // the host deletes the surface
    ReleaseSurface,           // TPreviewImage::Release
};

struct Case {
    Source source;
    Point point;
    Qt::MouseButton button;
    Deletion deletion;
};

const char* Name(Point p)
{
    switch (p) {
    case Point::Down: return "Down";
    case Point::Up: return "Up";
    case Point::Click: return "Click";
    case Point::DblClick: return "DblClick";
    }
    return "?";
}

const char* Name(Deletion d)
{
    switch (d) {
    case Deletion::Target: return "Target";
    case Deletion::Other: return "Other";
    case Deletion::TargetTwice: return "TargetTwice";
    case Deletion::TargetThenClear: return "TargetThenClear";
    case Deletion::TargetThenAdd: return "TargetThenAdd";
    case Deletion::Clear: return "Clear";
    case Deletion::TargetThenDeleteSurface: return "TargetThenDeleteSurface";
    case Deletion::DeleteSurface: return "DeleteSurface";
    case Deletion::ReleaseSurface: return "ReleaseSurface";
    }
    return "?";
}

bool DeletesSurface(Deletion d)
{
    return d == Deletion::TargetThenDeleteSurface || d == Deletion::DeleteSurface || d == Deletion::ReleaseSurface;
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (Source s : {Source::Button, Source::Surface})
        for (Point p : {Point::Down, Point::Up, Point::Click, Point::DblClick})
            for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
                for (Deletion d : {Deletion::Target, Deletion::Other, Deletion::TargetTwice, Deletion::TargetThenClear,
                                   Deletion::TargetThenAdd, Deletion::Clear, Deletion::TargetThenDeleteSurface,
                                   Deletion::DeleteSurface, Deletion::ReleaseSurface}) {
                    if (s == Source::Surface && d == Deletion::Other)
                        continue; // the same as Target: B is not in the event
                    // A widget that the host deletes with delete from its own right press is
                    // still Qt's receiver of the context-menu event that follows; from its own
                    // handlers the host deletes the surface with Release.
                    if (s == Source::Surface && p == Point::Down && b == Qt::RightButton &&
                        (d == Deletion::DeleteSurface || d == Deletion::TargetThenDeleteSurface))
                        continue;
                    cases.push_back({s, p, b, d});
                }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::string(c.source == Source::Button ? "Button" : "Surface") +
           (c.button == Qt::LeftButton ? "Left" : "Right") + Name(c.point) + "_" + Name(c.deletion);
}

struct TCall {
    const QObject* sender;
    Point point;
};

} // namespace preview_deleting

using namespace preview_deleting;

class DeletedFromAHandler : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        testsupport::QtApp();
        parent = std::make_unique<TMenuSpy>();
        parent->resize(200, 120);
        surface = new TPreviewImage(parent.get());
        surface->move(10, 20);
        surface->resize(160, 90);
        surface->ImageId = 1;
        // C first, so that both A and B have a handle next to theirs and a new button takes
        // the handle of either again.
        c = surface->AddButtonToList(Rect(120, 50));
        a = surface->AddButtonToList(Rect(20, 10));
        b = surface->AddButtonToList(Rect(80, 10));
        parent->show();
    }

    static TButtonData Rect(int left, int top)
    {
        TButtonData d;
        d.SetButtonRect(tagRECT{left, top, 30, 20});
        return d;
    }

    std::unique_ptr<TMenuSpy> parent;
    TPreviewImage* surface = nullptr;
    int a = 0, b = 0, c = 0;
};

TEST_P(DeletedFromAHandler, LeavesAtOnceIsGoneAfterTheEventAndRaisesNothingMore)
{
    const Case tc = GetParam();
    QPointer<TPreviewImage> surfaceAlive(surface);
    QPointer<TImageButton> buttonA(surface->GetImageButton(a)), buttonB(surface->GetImageButton(b)),
        buttonC(surface->GetImageButton(c));
    QPointer<TImageButton> added;
    const QObject* const rawA = buttonA.data();
    const QObject* const rawB = buttonB.data();
    const QObject* const rawC = buttonC.data();
    const QObject* const rawSurface = surface;
    const QObject* const source = tc.source == Source::Button ? rawA : rawSurface;
    const int target = tc.source == Source::Button ? a : b;
    const QObject* const rawTarget = tc.source == Source::Button ? rawA : rawB;

    // What the deletion takes.
    std::vector<const QObject*> deleted;
    switch (tc.deletion) {
    case Deletion::Target: case Deletion::TargetTwice: case Deletion::TargetThenAdd:
        deleted = {rawTarget};
        break;
    case Deletion::Other:
        deleted = {rawB};
        break;
    case Deletion::TargetThenClear: case Deletion::Clear:
        deleted = {rawA, rawB, rawC};
        break;
    case Deletion::TargetThenDeleteSurface: case Deletion::DeleteSurface: case Deletion::ReleaseSurface:
        deleted = {rawA, rawB, rawC, rawSurface};
        break;
    }
    auto isDeleted = [&](const QObject* o) { return std::find(deleted.begin(), deleted.end(), o) != deleted.end(); };

    std::vector<TCall> calls;
    size_t callsBeforeDeletion = 0;
    bool done = false;
    TPreviewImage* const s = surface;

    auto deleteNow = [&, s] {
        done = true;
        callsBeforeDeletion = calls.size();
        switch (tc.deletion) {
        case Deletion::Target:
            EXPECT_TRUE(s->DeleteButton(target));
            break;
        case Deletion::Other:
            EXPECT_TRUE(s->DeleteButton(b));
            // Not in one of its own events: deleted at once, as outside any handler.
            EXPECT_TRUE(buttonB.isNull());
            break;
        case Deletion::TargetTwice:
            EXPECT_TRUE(s->DeleteButton(target));
            EXPECT_FALSE(s->DeleteButton(target));
            break;
        case Deletion::TargetThenClear:
            EXPECT_TRUE(s->DeleteButton(target));
            s->ClearButtonDataList();
            break;
        case Deletion::TargetThenAdd:
            EXPECT_TRUE(s->DeleteButton(target));
            EXPECT_EQ(s->AddButtonToList(Rect(target == a ? 20 : 80, 10)), target);
            added = s->GetImageButton(target);
            EXPECT_NE(added.data(), nullptr);
            EXPECT_NE(static_cast<const QObject*>(added.data()), rawTarget);
            EXPECT_EQ(s->ButtonCount(), 3);
            break;
        case Deletion::Clear:
            s->ClearButtonDataList();
            break;
        case Deletion::TargetThenDeleteSurface:
            EXPECT_TRUE(s->DeleteButton(target));
            EXPECT_EQ(s->GetImageButton(target), nullptr);
            delete s;
            break;
        case Deletion::DeleteSurface:
            delete s;
            break;
        case Deletion::ReleaseSurface:
            s->Release();
            if (surfaceAlive)
                s->Release(); // again, while it waits for the event's end
            break;
        }
        if (DeletesSurface(tc.deletion))
            return;
        // The surface's lookups no longer see what was deleted.
        if (tc.deletion == Deletion::TargetThenAdd)
            return;
        for (const QObject* gone : deleted) {
            const int h = gone == rawA ? a : gone == rawB ? b : c;
            EXPECT_EQ(s->GetImageButton(h), nullptr);
            TButtonData data;
            EXPECT_FALSE(s->GetButtonData(h, data));
        }
        EXPECT_EQ(s->ButtonCount(), 3 - int(deleted.size()));
    };
    auto record = [&](const QObject* sender, Point p) {
        calls.push_back({sender, p});
        if (!done && sender == source && p == tc.point)
            deleteNow();
    };
    auto mouse = [&](Point p) {
        return [&, p](QObject* sender, TMouseButton, TShiftState, int, int) { record(sender, p); };
    };
    auto notify = [&](Point p) { return [&, p](QObject* sender) { record(sender, p); }; };
    surface->OnButtonMouseDown = mouse(Point::Down);
    surface->OnButtonMouseUp = mouse(Point::Up);
    surface->OnButtonClick = notify(Point::Click);
    surface->OnButtonDblClick = notify(Point::DblClick);
    surface->OnImageMouseDown = mouse(Point::Down);
    surface->OnImageMouseUp = mouse(Point::Up);
    surface->OnImageClick = notify(Point::Click);
    surface->OnImageDblClick = notify(Point::DblClick);

    // The middle of button A, or a place of the surface beside its buttons, in the window.
    const QPoint at = tc.source == Source::Button ? QPoint(10 + 20 + 15, 20 + 10 + 10) : QPoint(10 + 20, 20 + 60);
    QWindow* window = parent->windowHandle();
    ASSERT_NE(window, nullptr);
    std::vector<Point> gesture;
    switch (tc.point) {
    case Point::Down:
        QTest::mousePress(window, tc.button, {}, at);
        QTest::mouseRelease(window, tc.button, {}, at);
        gesture = {Point::Down, Point::Up, Point::Click};
        break;
    case Point::Up: case Point::Click:
        QTest::mouseClick(window, tc.button, {}, at);
        gesture = {Point::Down, Point::Up, Point::Click};
        break;
    case Point::DblClick:
        QTest::mouseDClick(window, tc.button, {}, at);
        gesture = {Point::Down, Point::Up, Point::Click, Point::DblClick, Point::Up};
        break;
    }
    QCoreApplication::processEvents(); // the event loop runs on

    ASSERT_TRUE(done);
    // The source saw the whole gesture, or, when it was deleted, the gesture up to the deletion.
    std::vector<Point> seen;
    for (const TCall& call : calls)
        if (call.sender == source)
            seen.push_back(call.point);
    if (isDeleted(source)) {
        const auto upTo = std::find(gesture.begin(), gesture.end(), tc.point);
        gesture.erase(upTo + 1, gesture.end());
    }
    EXPECT_EQ(seen, gesture);
    // Nothing deleted raised anything after its deletion.
    for (size_t i = callsBeforeDeletion; i < calls.size(); ++i)
        EXPECT_FALSE(isDeleted(calls[i].sender)) << "call " << i << ": " << Name(calls[i].point);
    // The deleted objects are gone once the event is done, the others stay and are found.
    EXPECT_EQ(buttonA.isNull(), isDeleted(rawA));
    EXPECT_EQ(buttonB.isNull(), isDeleted(rawB));
    EXPECT_EQ(buttonC.isNull(), isDeleted(rawC));
    EXPECT_EQ(surfaceAlive.isNull(), isDeleted(rawSurface));
    if (surfaceAlive) {
        const bool readded = tc.deletion == Deletion::TargetThenAdd;
        EXPECT_EQ(surface->GetImageButton(a), readded && target == a ? added.data() : buttonA.data());
        EXPECT_EQ(surface->GetImageButton(b), readded && target == b ? added.data() : buttonB.data());
        EXPECT_EQ(surface->GetImageButton(c), buttonC.data());
        if (readded)
            EXPECT_FALSE(added.isNull());
    }
    if (tc.button == Qt::RightButton)
        EXPECT_GE(parent->menus, 1); // the context-menu event was sent
}

INSTANTIATE_TEST_SUITE_P(EveryHandlerAndDeletion, DeletedFromAHandler, ::testing::ValuesIn(AllCases()), CaseName);

namespace preview_deleting {

// A window with a surface and its two buttons A and B.
struct TScene {
    TScene()
    {
        testsupport::QtApp();
        parent = std::make_unique<QWidget>();
        parent->resize(200, 120);
        surface = new TPreviewImage(parent.get());
        surface->move(10, 20);
        surface->resize(160, 90);
        surface->ImageId = 1;
        TButtonData d;
        d.SetButtonRect(tagRECT{20, 10, 30, 20});
        a = surface->AddButtonToList(d);
        d.SetButtonRect(tagRECT{80, 10, 30, 20});
        b = surface->AddButtonToList(d);
        parent->show();
    }

    std::unique_ptr<QWidget> parent;
    TPreviewImage* surface = nullptr;
    int a = 0, b = 0;
};

} // namespace preview_deleting

// Outside the events of what is deleted, a deletion is done at once, as it always was.
TEST(DeletedAroundAnEvent, OutsideItsOwnEventsGoesAtOnce)
{
    TScene scene;
    TPreviewImage* surface = scene.surface;
    QPointer<TImageButton> buttonA(surface->GetImageButton(scene.a)), buttonB(surface->GetImageButton(scene.b));
    EXPECT_TRUE(surface->DeleteButton(scene.a));
    EXPECT_TRUE(buttonA.isNull());
    surface->ClearButtonDataList();
    EXPECT_TRUE(buttonB.isNull());
    EXPECT_EQ(surface->ButtonCount(), 0);

    TButtonData d;
    d.SetButtonRect(tagRECT{20, 10, 30, 20});
    QPointer<TImageButton> button(surface->GetImageButton(surface->AddButtonToList(d)));
    QPointer<TPreviewImage> alive(surface);
    surface->Release();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(button.isNull());
}

// A button deleted from, or the surface released from, its own press waits for the end of the
// event; when the surface or the whole window goes first, the waiting one is deleted once and
// not left behind.
TEST(DeletedAroundAnEvent, WhatWaitsIsDeletedOnceWhateverGoesFirst)
{
    enum class Then { SurfaceDeleted, SurfaceReleased, WindowDeleted };
    for (bool surfaceWaits : {false, true})
        for (Then then : {Then::SurfaceDeleted, Then::SurfaceReleased, Then::WindowDeleted}) {
            SCOPED_TRACE(testing::Message() << (surfaceWaits ? "surface" : "button") << " waits, then " << int(then));
            TScene scene;
            TPreviewImage* surface = scene.surface;
            QPointer<TPreviewImage> surfaceAlive(surface);
            QPointer<TImageButton> button(surface->GetImageButton(scene.a));
            QPointer<TImageButton> other(surface->GetImageButton(scene.b));
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            if (surfaceWaits) {
                surface->OnImageMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) { surface->Release(); };
                QCoreApplication::sendEvent(surface, &press);
                EXPECT_TRUE(button.isNull() && other.isNull());
            } else {
                surface->OnButtonMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) {
                    surface->DeleteButton(scene.a);
                };
                QCoreApplication::sendEvent(button.data(), &press);
                EXPECT_EQ(surface->GetImageButton(scene.a), nullptr);
            }
            switch (then) {
            case Then::SurfaceDeleted: delete surface; break;
            case Then::SurfaceReleased: surface->Release(); break;
            case Then::WindowDeleted: scene.parent.reset(); break;
            }
            EXPECT_TRUE(other.isNull());
            QCoreApplication::processEvents();
            EXPECT_TRUE(button.isNull());
            EXPECT_TRUE(surfaceAlive.isNull());
        }
}

// A surface made without a parent window carries its buttons as its own children. Released
// from the right press of one of them while it is a window of its own (after deleting that
// button or not), or deleted while it has been put into a window since, it leaves that button
// to Qt's context-menu event that follows.
TEST(DeletedAroundAnEvent, ASurfaceWithItsButtonsAsChildrenDeletedFromTheRightPressOfOne)
{
    testsupport::QtApp();
    enum class How { Released, ButtonDeletedThenReleased, DeletedInAWindow };
    for (How how : {How::Released, How::ButtonDeletedThenReleased, How::DeletedInAWindow}) {
        SCOPED_TRACE(int(how));
        std::unique_ptr<QWidget> window;
        auto* surface = new TPreviewImage(nullptr);
        surface->resize(160, 90);
        surface->ImageId = 2;
        TButtonData d;
        d.SetButtonRect(tagRECT{20, 10, 30, 20});
        const int h = surface->AddButtonToList(d);
        QPointer<TImageButton> button(surface->GetImageButton(h));
        ASSERT_EQ(button->parentWidget(), surface);
        QWidget* shown = surface;
        if (how == How::DeletedInAWindow) {
            window = std::make_unique<QWidget>();
            window->resize(160, 90);
            surface->setParent(window.get());
            shown = window.get();
        }
        shown->show();
        QPointer<TPreviewImage> alive(surface);
        int downs = 0;
        surface->OnButtonMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) {
            ++downs;
            switch (how) {
            case How::Released: surface->Release(); break; // a window deleted from its own event: Release only
            case How::ButtonDeletedThenReleased:
                surface->DeleteButton(h);
                surface->Release();
                break;
            case How::DeletedInAWindow: delete surface; break;
            }
        };
        ASSERT_NE(shown->windowHandle(), nullptr);
        QTest::mouseClick(shown->windowHandle(), Qt::RightButton, {}, QPoint(30, 20));
        QCoreApplication::processEvents();
        EXPECT_EQ(downs, 1);
        EXPECT_TRUE(alive.isNull());
        EXPECT_TRUE(button.isNull());
    }
}

// The handlers of the mouse moving over the surface, entering and leaving it, and of a drag on
// a button: Release, DeleteButton and ClearButtonDataList from inside them.
TEST(DeletedAroundAnEvent, FromTheMoveEnterAndLeaveHandlers)
{
    enum class From { SurfaceMove, SurfaceEnter, SurfaceLeave, ButtonMove };
    enum class What { ReleaseSurface, DeleteButtonA, Clear };
    for (From from : {From::SurfaceMove, From::SurfaceEnter, From::SurfaceLeave, From::ButtonMove})
        for (What what : {What::ReleaseSurface, What::DeleteButtonA, What::Clear}) {
            SCOPED_TRACE(testing::Message() << "from " << int(from) << ", deleting " << int(what));
            TScene scene;
            TPreviewImage* surface = scene.surface;
            QPointer<TPreviewImage> surfaceAlive(surface);
            QPointer<TImageButton> buttonA(surface->GetImageButton(scene.a)), buttonB(surface->GetImageButton(scene.b));
            const QObject* const rawA = buttonA.data();
            const QObject* const rawB = buttonB.data();
            const QObject* const rawSurface = surface;
            std::vector<const QObject*> deleted = {rawA};
            if (what != What::DeleteButtonA)
                deleted.push_back(rawB);
            if (what == What::ReleaseSurface)
                deleted.push_back(rawSurface);

            std::vector<const QObject*> senders;
            size_t sendersBefore = 0;
            bool done = false;
            auto handle = [&](const QObject* sender, From kind) {
                senders.push_back(sender);
                if (done || kind != from)
                    return;
                done = true;
                sendersBefore = senders.size();
                switch (what) {
                case What::ReleaseSurface: surface->Release(); break;
                case What::DeleteButtonA:
                    EXPECT_TRUE(surface->DeleteButton(scene.a));
                    EXPECT_EQ(surface->GetImageButton(scene.a), nullptr);
                    break;
                case What::Clear:
                    surface->ClearButtonDataList();
                    EXPECT_EQ(surface->ButtonCount(), 0);
                    break;
                }
            };
            surface->OnImageMouseMove = [&](QObject* s, TShiftState, int, int) { handle(s, From::SurfaceMove); };
            surface->OnImageMouseEnter = [&](QObject* s) { handle(s, From::SurfaceEnter); };
            surface->OnImageMouseLeave = [&](QObject* s) { handle(s, From::SurfaceLeave); };
            buttonA->OnButtonMouseMove = [&](QObject* s, TShiftState, int, int) { handle(s, From::ButtonMove); };

            QWindow* window = scene.parent->windowHandle();
            ASSERT_NE(window, nullptr);
            const QPoint onSurface(10 + 20, 20 + 60), onButton(10 + 20 + 15, 20 + 10 + 10), outside(195, 115);
            if (from == From::ButtonMove) {
                QTest::mousePress(window, Qt::LeftButton, {}, onButton);
                QTest::mouseMove(window, onButton + QPoint(2, 2));
                QTest::mouseMove(window, onButton + QPoint(4, 4));
                QTest::mouseRelease(window, Qt::LeftButton, {}, onButton + QPoint(4, 4));
            } else {
                for (QPoint p : {outside, onSurface, onSurface + QPoint(3, 3), outside, onSurface, outside})
                    QTest::mouseMove(window, p);
            }
            QCoreApplication::processEvents();

            ASSERT_TRUE(done);
            auto isDeleted = [&](const QObject* o) {
                return std::find(deleted.begin(), deleted.end(), o) != deleted.end();
            };
            for (size_t i = sendersBefore; i < senders.size(); ++i)
                EXPECT_FALSE(isDeleted(senders[i])) << "event " << i;
            EXPECT_EQ(buttonA.isNull(), isDeleted(rawA));
            EXPECT_EQ(buttonB.isNull(), isDeleted(rawB));
            EXPECT_EQ(surfaceAlive.isNull(), isDeleted(rawSurface));
        }
}
