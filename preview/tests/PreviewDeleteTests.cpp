// Buttons and the surface deleted from inside the mouse handlers of a button or of the surface,
// and from local event loops that those handlers run, with the mouse events delivered the way
// the window system delivers them: through the window, so that Qt also sends its context-menu
// event after a right press, to the widget it pressed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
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
    std::function<void()> onMenu;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        ++menus;
        if (onMenu)
            onMenu();
        e->ignore();
    }
};

// The handler the deletion is made from; the gesture is the one that raises it first.
enum class Point { Down, Up, Click, DblClick, Move, Enter, Leave };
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
    CloseWindowThenRelease,   // the host closes the surface's window, then TPreviewImage::Release
};

const char* Name(Point p)
{
    switch (p) {
    case Point::Down: return "Down";
    case Point::Up: return "Up";
    case Point::Click: return "Click";
    case Point::DblClick: return "DblClick";
    case Point::Move: return "Move";
    case Point::Enter: return "Enter";
    case Point::Leave: return "Leave";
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
    case Deletion::CloseWindowThenRelease: return "CloseWindowThenRelease";
    }
    return "?";
}

bool DeletesSurface(Deletion d)
{
    return d == Deletion::TargetThenDeleteSurface || d == Deletion::DeleteSurface || d == Deletion::ReleaseSurface ||
           d == Deletion::CloseWindowThenRelease;
}

bool DeletesSurfaceWithDelete(Deletion d) { return d == Deletion::TargetThenDeleteSurface || d == Deletion::DeleteSurface; }

// A widget that the host deletes with delete from its own right press, enter or leave is still
// used by Qt after its handler returns; from its own handlers the host deletes the surface with
// Release.
bool HostMayDelete(Source s, Point p, Qt::MouseButton b, Deletion d)
{
    if (s != Source::Surface || !DeletesSurfaceWithDelete(d))
        return true;
    return !(p == Point::Down && b == Qt::RightButton) && p != Point::Enter && p != Point::Leave && p != Point::Move;
}

std::string HandlerName(Source s, Qt::MouseButton b, Point p)
{
    return std::string(s == Source::Button ? "Button" : "Surface") + (b == Qt::LeftButton ? "Left" : "Right") + Name(p);
}

struct TCall {
    const QObject* sender;
    Point point;
};

// A window with the surface and its buttons C, A and B. C comes first, so that both A and B
// have a handle next to theirs and a new button takes the handle of either again.
struct TPreviewWindow {
    TPreviewWindow()
    {
        testsupport::QtApp();
        parent = std::make_unique<TMenuSpy>();
        parent->resize(200, 120);
        surface = new TPreviewImage(parent.get());
        surface->move(10, 20);
        surface->resize(160, 90);
        surface->ImageId = 1;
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

    // In the window: the middle of button A, a place of the surface beside its buttons, and a
    // place outside the surface.
    static constexpr QPoint kOnA{10 + 20 + 15, 20 + 10 + 10};
    static constexpr QPoint kOnSurface{10 + 20, 20 + 60};
    static constexpr QPoint kOutside{195, 115};

    std::unique_ptr<TMenuSpy> parent;
    TPreviewImage* surface = nullptr;
    int a = 0, b = 0, c = 0;
};

// One deletion asked for from a handler: what it takes, the deletion itself with the checks that
// the surface's lookups no longer see what it took, and the checks once the events are done.
class TDeletion {
public:
    TDeletion(TPreviewWindow& w, Source source, Deletion deletion)
        : w_(w), s_(w.surface), deletion_(deletion), surfaceAlive_(w.surface), buttonA_(w.surface->GetImageButton(w.a)),
          buttonB_(w.surface->GetImageButton(w.b)), buttonC_(w.surface->GetImageButton(w.c)), rawA_(buttonA_.data()),
          rawB_(buttonB_.data()), rawC_(buttonC_.data()), rawSurface_(w.surface),
          source_(source == Source::Button ? rawA_ : rawSurface_), target_(source == Source::Button ? w.a : w.b),
          rawTarget_(source == Source::Button ? rawA_ : rawB_)
    {
        switch (deletion) {
        case Deletion::Target: case Deletion::TargetTwice: case Deletion::TargetThenAdd:
            deleted_ = {rawTarget_};
            break;
        case Deletion::Other:
            deleted_ = {rawB_};
            break;
        case Deletion::TargetThenClear: case Deletion::Clear:
            deleted_ = {rawA_, rawB_, rawC_};
            break;
        case Deletion::TargetThenDeleteSurface: case Deletion::DeleteSurface: case Deletion::ReleaseSurface:
        case Deletion::CloseWindowThenRelease:
            deleted_ = {rawA_, rawB_, rawC_, rawSurface_};
            break;
        }
        for (const QObject* o : {rawA_, rawB_, rawC_, rawSurface_})
            CountDestruction(o);
    }

    const QObject* Source() const { return source_; }
    bool IsDeleted(const QObject* o) const { return std::find(deleted_.begin(), deleted_.end(), o) != deleted_.end(); }
    bool Done() const { return done_; }

    void Delete()
    {
        done_ = true;
        TPreviewImage* const s = s_;
        switch (deletion_) {
        case Deletion::Target:
            EXPECT_TRUE(s->DeleteButton(target_));
            break;
        case Deletion::Other:
            EXPECT_TRUE(s->DeleteButton(w_.b));
            // Qt may still be on its way to B (the mouse that moves on into it): B waits, hidden.
            ASSERT_FALSE(buttonB_.isNull());
            EXPECT_TRUE(buttonB_->isHidden());
            break;
        case Deletion::TargetTwice:
            EXPECT_TRUE(s->DeleteButton(target_));
            EXPECT_FALSE(s->DeleteButton(target_));
            break;
        case Deletion::TargetThenClear:
            EXPECT_TRUE(s->DeleteButton(target_));
            s->ClearButtonDataList();
            break;
        case Deletion::TargetThenAdd:
            EXPECT_TRUE(s->DeleteButton(target_));
            EXPECT_EQ(s->AddButtonToList(TPreviewWindow::Rect(target_ == w_.a ? 20 : 80, 10)), target_);
            added_ = s->GetImageButton(target_);
            EXPECT_NE(added_.data(), nullptr);
            EXPECT_NE(static_cast<const QObject*>(added_.data()), rawTarget_);
            EXPECT_EQ(s->ButtonCount(), 3);
            CountDestruction(added_.data());
            break;
        case Deletion::Clear:
            s->ClearButtonDataList();
            break;
        case Deletion::TargetThenDeleteSurface:
            EXPECT_TRUE(s->DeleteButton(target_));
            EXPECT_EQ(s->GetImageButton(target_), nullptr);
            delete s;
            break;
        case Deletion::DeleteSurface:
            delete s;
            break;
        case Deletion::CloseWindowThenRelease:
            w_.parent->close();
            [[fallthrough]];
        case Deletion::ReleaseSurface:
            s->Release();
            if (surfaceAlive_) {
                EXPECT_TRUE(s->isHidden());
                EXPECT_EQ(s->ButtonCount(), 0);
                s->Release(); // again, while it waits for the events' end
            }
            break;
        }
        if (DeletesSurface(deletion_) || deletion_ == Deletion::TargetThenAdd)
            return;
        // The surface's lookups no longer see what was deleted.
        for (const QObject* gone : deleted_) {
            const int h = gone == rawA_ ? w_.a : gone == rawB_ ? w_.b : w_.c;
            EXPECT_EQ(s->GetImageButton(h), nullptr);
            TButtonData data;
            EXPECT_FALSE(s->GetButtonData(h, data));
        }
        EXPECT_EQ(s->ButtonCount(), 3 - int(deleted_.size()));
    }

    // While an event of the library is still under way, everything deleted is still there
    // (hidden and deaf), but a surface that the host deleted with delete.
    void ExpectWaiting() const
    {
        for (const auto& [o, alive] : std::vector<std::pair<const QObject*, bool>>{
                 {rawA_, !buttonA_.isNull()}, {rawB_, !buttonB_.isNull()}, {rawC_, !buttonC_.isNull()}})
            if (IsDeleted(o))
                EXPECT_TRUE(alive) << (o == rawA_ ? "A" : o == rawB_ ? "B" : "C") << " deleted while an event was under way";
        if (IsDeleted(rawSurface_) && !DeletesSurfaceWithDelete(deletion_))
            EXPECT_FALSE(surfaceAlive_.isNull()) << "the surface deleted while an event was under way";
    }

    // Once the events are done: what was deleted is gone, each once; the others stay and are found.
    void ExpectDone() const
    {
        EXPECT_EQ(buttonA_.isNull(), IsDeleted(rawA_));
        EXPECT_EQ(buttonB_.isNull(), IsDeleted(rawB_));
        EXPECT_EQ(buttonC_.isNull(), IsDeleted(rawC_));
        EXPECT_EQ(surfaceAlive_.isNull(), IsDeleted(rawSurface_));
        for (const auto& [o, count] : destructions_)
            EXPECT_EQ(*count, IsDeleted(o) ? 1 : 0) << (o == rawA_ ? "A" : o == rawB_ ? "B" : o == rawC_ ? "C" : "surface or the added button");
        if (!surfaceAlive_)
            return;
        const bool readded = deletion_ == Deletion::TargetThenAdd;
        EXPECT_EQ(s_->GetImageButton(w_.a), readded && target_ == w_.a ? added_.data() : buttonA_.data());
        EXPECT_EQ(s_->GetImageButton(w_.b), readded && target_ == w_.b ? added_.data() : buttonB_.data());
        EXPECT_EQ(s_->GetImageButton(w_.c), buttonC_.data());
        if (readded)
            EXPECT_FALSE(added_.isNull());
    }

    QPointer<QObject> SourcePointer() const
    {
        return source_ == rawA_ ? QPointer<QObject>(buttonA_.data()) : QPointer<QObject>(surfaceAlive_.data());
    }

private:
    void CountDestruction(const QObject* o)
    {
        auto count = std::make_shared<int>(0); // shared with the connection, which may outlive this
        destructions_[o] = count;
        QObject::connect(o, &QObject::destroyed, [count] { ++*count; });
    }

    TPreviewWindow& w_;
    TPreviewImage* const s_;
    const Deletion deletion_;
    QPointer<TPreviewImage> surfaceAlive_;
    QPointer<TImageButton> buttonA_, buttonB_, buttonC_, added_;
    const QObject* const rawA_;
    const QObject* const rawB_;
    const QObject* const rawC_;
    const QObject* const rawSurface_;
    const QObject* const source_;
    const int target_;
    const QObject* const rawTarget_;
    std::vector<const QObject*> deleted_;
    std::map<const QObject*, std::shared_ptr<int>> destructions_;
    bool done_ = false;
};

// Records every event the surface and button A raise, and calls `at` for the first one that
// the source raises at the chosen point.
class TCallLog {
public:
    TCallLog(TPreviewWindow& w, const QObject* source, Point point, std::function<void(TCallLog&)> at)
        : source_(source), point_(point), at_(std::move(at))
    {
        auto mouse = [this](Point p) {
            return [this, p](QObject* sender, TMouseButton, TShiftState, int, int) { Record(sender, p); };
        };
        auto notify = [this](Point p) { return [this, p](QObject* sender) { Record(sender, p); }; };
        TPreviewImage* s = w.surface;
        s->OnButtonMouseDown = mouse(Point::Down);
        s->OnButtonMouseUp = mouse(Point::Up);
        s->OnButtonClick = notify(Point::Click);
        s->OnButtonDblClick = notify(Point::DblClick);
        s->OnImageMouseDown = mouse(Point::Down);
        s->OnImageMouseUp = mouse(Point::Up);
        s->OnImageClick = notify(Point::Click);
        s->OnImageDblClick = notify(Point::DblClick);
        s->OnImageMouseMove = [this](QObject* sender, TShiftState, int, int) { Record(sender, Point::Move); };
        s->OnImageMouseEnter = notify(Point::Enter);
        s->OnImageMouseLeave = notify(Point::Leave);
        s->GetImageButton(w.a)->OnButtonMouseMove = [this](QObject* sender, TShiftState, int, int) {
            Record(sender, Point::Move);
        };
    }

    // The presses, releases and clicks that the source raised.
    std::vector<Point> Seen() const
    {
        std::vector<Point> seen;
        for (const TCall& call : calls_)
            if (call.sender == source_ && call.point != Point::Move && call.point != Point::Enter && call.point != Point::Leave)
                seen.push_back(call.point);
        return seen;
    }

    // The deletion is done now.
    void Deleted() { callsBefore_ = calls_.size(); }

    // Nothing that the deletion took raised anything after it.
    void ExpectNothingFromTheDeletedAfter(const TDeletion& deletion) const
    {
        for (size_t i = callsBefore_; i < calls_.size(); ++i)
            EXPECT_FALSE(deletion.IsDeleted(calls_[i].sender)) << "call " << i << ": " << Name(calls_[i].point);
    }

private:
    void Record(const QObject* sender, Point p)
    {
        calls_.push_back({sender, p});
        if (started_ || sender != source_ || p != point_)
            return;
        started_ = true;
        at_(*this);
    }

    const QObject* const source_;
    const Point point_;
    const std::function<void(TCallLog&)> at_;
    std::vector<TCall> calls_;
    size_t callsBefore_ = 0;
    bool started_ = false;
};

// Moves the mouse as the user would to raise the point's handler first on the source, and
// returns the points that the source raises on the way (none listed for moves, enter and leave).
std::vector<Point> Gesture(QWindow* window, Source source, Point point, Qt::MouseButton button)
{
    const QPoint at = source == Source::Button ? TPreviewWindow::kOnA : TPreviewWindow::kOnSurface;
    switch (point) {
    case Point::Down:
        QTest::mousePress(window, button, {}, at);
        QTest::mouseRelease(window, button, {}, at);
        return {Point::Down, Point::Up, Point::Click};
    case Point::Up: case Point::Click:
        QTest::mouseClick(window, button, {}, at);
        return {Point::Down, Point::Up, Point::Click};
    case Point::DblClick:
        QTest::mouseDClick(window, button, {}, at);
        return {Point::Down, Point::Up, Point::Click, Point::DblClick, Point::Up};
    case Point::Move:
        if (source == Source::Button) { // a drag on the button
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            QTest::mouseMove(window, at + QPoint(2, 2));
            QTest::mouseMove(window, at + QPoint(4, 4));
            QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(4, 4));
            return {};
        }
        [[fallthrough]];
    case Point::Enter: case Point::Leave:
        for (QPoint p : {TPreviewWindow::kOutside, at, at + QPoint(3, 3), TPreviewWindow::kOutside, at,
                         TPreviewWindow::kOutside})
            QTest::mouseMove(window, p);
        return {};
    }
    return {};
}

} // namespace preview_deleting

using namespace preview_deleting;

// ---- Deleted from the handler itself ----

namespace preview_deleting {

struct Case {
    Source source;
    Point point;
    Qt::MouseButton button;
    Deletion deletion;
};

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
                    if (HostMayDelete(s, p, b, d))
                        cases.push_back({s, p, b, d});
                }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return HandlerName(c.source, c.button, c.point) + "_" + Name(c.deletion);
}

} // namespace preview_deleting

class DeletedFromAHandler : public ::testing::TestWithParam<Case>, protected TPreviewWindow {};

TEST_P(DeletedFromAHandler, LeavesAtOnceIsGoneAfterTheEventAndRaisesNothingMore)
{
    const Case tc = GetParam();
    TDeletion deletion(*this, tc.source, tc.deletion);
    TCallLog log(*this, deletion.Source(), tc.point, [&](TCallLog& self) {
        deletion.Delete();
        self.Deleted();
    });

    QWindow* window = parent->windowHandle();
    ASSERT_NE(window, nullptr);
    std::vector<Point> gesture = Gesture(window, tc.source, tc.point, tc.button);
    QCoreApplication::processEvents(); // the event loop runs on

    ASSERT_TRUE(deletion.Done());
    // The source saw the whole gesture, or, when it was deleted, the gesture up to the deletion.
    if (deletion.IsDeleted(deletion.Source())) {
        const auto upTo = std::find(gesture.begin(), gesture.end(), tc.point);
        gesture.erase(upTo + 1, gesture.end());
    }
    EXPECT_EQ(log.Seen(), gesture);
    log.ExpectNothingFromTheDeletedAfter(deletion);
    deletion.ExpectDone();
    if (tc.button == Qt::RightButton)
        EXPECT_GE(parent->menus, 1); // the context-menu event was sent
}

INSTANTIATE_TEST_SUITE_P(EveryHandlerAndDeletion, DeletedFromAHandler, ::testing::ValuesIn(AllCases()), CaseName);

// ---- Deleted from a local event loop that the handler runs ----

namespace preview_deleting {

// The local loop that the handler runs: a bare event loop (as when waiting on an answer), one
// run inside another, and a modal dialog.
enum class Loop { Events, EventsTwice, Dialog };
// Who asks for the deletion while the loop runs: the loop's own timer, or an event that another
// widget of the host gets inside the loop.
enum class Asker { LoopTimer, OtherWidget };

const char* Name(Loop l)
{
    switch (l) {
    case Loop::Events: return "EventLoop";
    case Loop::EventsTwice: return "EventLoopTwice";
    case Loop::Dialog: return "Dialog";
    }
    return "?";
}

// Another widget of the host, which does what it is asked when its event comes.
class THostWidget : public QWidget {
public:
    static QEvent::Type Ask()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    std::function<void()> onAsk;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != Ask())
            return QWidget::event(e);
        if (auto f = std::move(onAsk))
            f();
        return true;
    }
};

// Runs a local loop of the given kind until `ask` has been called inside it and what was
// posted up to then (Qt's own deferred deletions among it) has been handled. False when the
// loop ran into its bound instead.
bool RunLocalLoop(Loop kind, Asker asker, THostWidget& host, const std::function<void()>& ask)
{
    QObject context; // drops what is still queued for the loop once it is over
    std::function<void()> end;
    bool asked = false;
    auto askThenEnd = [&] {
        ask();
        asked = true;
        QMetaObject::invokeMethod(&context, [&] { end(); }, Qt::QueuedConnection);
    };
    auto arm = [&] {
        if (asker == Asker::LoopTimer) {
            QTimer::singleShot(0, &context, askThenEnd);
        } else {
            host.onAsk = askThenEnd;
            QCoreApplication::postEvent(&host, new QEvent(THostWidget::Ask()));
        }
    };
    bool bounded = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &context, [&] {
        bounded = true;
        end();
    });
    bound.start(20000);
    switch (kind) {
    case Loop::Events: {
        QEventLoop loop;
        end = [&] { loop.quit(); };
        arm();
        loop.exec();
        break;
    }
    case Loop::EventsTwice: {
        QEventLoop outer;
        end = [&] { outer.quit(); };
        QTimer::singleShot(0, &context, [&] {
            QEventLoop inner;
            end = [&] { inner.quit(); };
            arm();
            inner.exec();
            end = [&] { outer.quit(); };
            QMetaObject::invokeMethod(&context, [&] { end(); }, Qt::QueuedConnection);
        });
        outer.exec();
        break;
    }
    case Loop::Dialog: {
        QDialog dialog;
        end = [&] { dialog.done(QDialog::Accepted); };
        arm();
        dialog.exec();
        break;
    }
    }
    host.onAsk = nullptr;
    return asked && !bounded;
}

struct LoopCase {
    Source source;
    Point point;
    Qt::MouseButton button;
    Loop loop;
    Asker asker;
    Deletion deletion;
};

std::vector<LoopCase> AllLoopCases()
{
    struct Handler {
        Source source;
        Point point;
        Qt::MouseButton button;
    };
    std::vector<Handler> handlers;
    for (Source s : {Source::Button, Source::Surface})
        for (Point p : {Point::Down, Point::Up, Point::Click, Point::DblClick})
            for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
                handlers.push_back({s, p, b});
    for (Handler h : {Handler{Source::Button, Point::Move, Qt::LeftButton}, Handler{Source::Surface, Point::Move, Qt::LeftButton},
                      Handler{Source::Surface, Point::Enter, Qt::LeftButton}, Handler{Source::Surface, Point::Leave, Qt::LeftButton}})
        handlers.push_back(h);
    std::vector<LoopCase> cases;
    for (const Handler& h : handlers)
        for (Loop l : {Loop::Events, Loop::EventsTwice, Loop::Dialog})
            for (Asker k : {Asker::LoopTimer, Asker::OtherWidget})
                for (Deletion d : {Deletion::Target, Deletion::Other, Deletion::TargetThenAdd, Deletion::Clear,
                                   Deletion::DeleteSurface, Deletion::ReleaseSurface, Deletion::CloseWindowThenRelease}) {
                    if (h.source == Source::Surface && d == Deletion::Other)
                        continue;
                    if (HostMayDelete(h.source, h.point, h.button, d))
                        cases.push_back({h.source, h.point, h.button, l, k, d});
                }
    return cases;
}

std::string LoopCaseName(const ::testing::TestParamInfo<LoopCase>& info)
{
    const LoopCase& c = info.param;
    return HandlerName(c.source, c.button, c.point) + "_" + Name(c.loop) + "_" +
           (c.asker == Asker::LoopTimer ? "Timer" : "OtherWidget") + "_" + Name(c.deletion);
}

} // namespace preview_deleting

class DeletedFromALocalLoop : public ::testing::TestWithParam<LoopCase>, protected TPreviewWindow {};

// The handler waits in a local loop, and the deletion is asked for inside it; whatever loops run
// meanwhile, what was deleted outlives the events that were under way, the press's
// context-menu event included, and is gone once they are done.
TEST_P(DeletedFromALocalLoop, OutlivesTheEventsUnderWayAndIsGoneAfterThem)
{
    const LoopCase tc = GetParam();
    TDeletion deletion(*this, tc.source, tc.deletion);
    THostWidget host;
    bool ended = false;
    TCallLog log(*this, deletion.Source(), tc.point, [&](TCallLog& self) {
        ended = RunLocalLoop(tc.loop, tc.asker, host, [&] {
            deletion.Delete();
            self.Deleted();
        });
        deletion.ExpectWaiting();
    });
    int menusOnTheWaiting = 0;
    const QPointer<QObject> source = deletion.SourcePointer();
    parent->onMenu = [&] {
        // Qt sent the context-menu event to the pressed widget first, which passed it on.
        if (deletion.Done() && deletion.IsDeleted(deletion.Source())) {
            ++menusOnTheWaiting;
            if (!DeletesSurfaceWithDelete(tc.deletion) || tc.source == Source::Button)
                EXPECT_FALSE(source.isNull());
        }
    };

    QWindow* window = parent->windowHandle();
    ASSERT_NE(window, nullptr);
    std::vector<Point> gesture = Gesture(window, tc.source, tc.point, tc.button);
    QCoreApplication::processEvents();

    ASSERT_TRUE(deletion.Done());
    EXPECT_TRUE(ended) << "the local loop ran into its bound";
    // A modal dialog shown during a press ends the press for Qt: the rest of the gesture reaches
    // no one.
    if (!gesture.empty() && tc.deletion != Deletion::CloseWindowThenRelease && tc.loop != Loop::Dialog) {
        if (deletion.IsDeleted(deletion.Source())) {
            const auto upTo = std::find(gesture.begin(), gesture.end(), tc.point);
            gesture.erase(upTo + 1, gesture.end());
        }
        EXPECT_EQ(log.Seen(), gesture);
    }
    log.ExpectNothingFromTheDeletedAfter(deletion);
    deletion.ExpectDone();
    if (tc.button == Qt::RightButton && tc.point == Point::Down && tc.deletion != Deletion::CloseWindowThenRelease &&
        deletion.IsDeleted(deletion.Source()))
        EXPECT_GE(menusOnTheWaiting, 1); // the context-menu event came after the deletion
}

INSTANTIATE_TEST_SUITE_P(EveryHandlerLoopAndDeletion, DeletedFromALocalLoop, ::testing::ValuesIn(AllLoopCases()),
                         LoopCaseName);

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

// Deleting the widget under the mouse makes Qt send its enter event at once to the widget now
// under the mouse, here the surface. A surface that goes while the mouse rests on one of its
// buttons (deleted, released outside its events, or deleted with its window) raises nothing on
// the way: a host that keeps the surface under the mouse from its enter and leave handlers is not
// left holding the deleted one. A button deleted alone leaves the surface under the mouse.
TEST(DeletedAroundAnEvent, ASurfaceGoingWhileTheMouseRestsOnOneOfItsButtonsRaisesNothing)
{
    enum class How { ButtonDeleted, SurfaceDeleted, SurfaceReleased, WindowDeleted };
    const QPoint cursorBefore = QCursor::pos();
    for (How how : {How::ButtonDeleted, How::SurfaceDeleted, How::SurfaceReleased, How::WindowDeleted}) {
        SCOPED_TRACE(int(how));
        TScene scene;
        TPreviewImage* surface = scene.surface;
        QPointer<TPreviewImage> surfaceAlive(surface);
        QObject* underMouse = nullptr;
        bool going = false;
        int raisedWhileGoing = 0;
        surface->OnImageMouseEnter = [&](QObject* sender) {
            underMouse = sender;
            raisedWhileGoing += going && how != How::ButtonDeleted;
        };
        surface->OnImageMouseLeave = [&](QObject* sender) {
            if (underMouse == sender)
                underMouse = nullptr;
            raisedWhileGoing += going && how != How::ButtonDeleted;
        };
        QWindow* window = scene.parent->windowHandle();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)); // placed where the cursor is put below
        const QPoint onSurface(10 + 20, 20 + 60), onButton(10 + 20 + 15, 20 + 10 + 10), outside(195, 115);
        for (QPoint p : {outside, onSurface, onSurface + QPoint(2, 2), onButton})
            QTest::mouseMove(window, p);
        // Qt finds the widget under the mouse after a deletion from the cursor's place.
        const QPoint cursorOnButton = scene.parent->mapToGlobal(onButton);
        QCursor::setPos(cursorOnButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == cursorOnButton; }, 20000));
        QCoreApplication::processEvents();
        ASSERT_EQ(underMouse, nullptr); // the mouse left the surface for button A

        going = true;
        switch (how) {
        case How::ButtonDeleted: EXPECT_TRUE(surface->DeleteButton(scene.a)); break;
        case How::SurfaceDeleted: delete surface; break;
        case How::SurfaceReleased: surface->Release(); break;
        case How::WindowDeleted: scene.parent.reset(); break;
        }
        going = false;
        EXPECT_TRUE(surfaceAlive.isNull() != (how == How::ButtonDeleted));
        EXPECT_EQ(raisedWhileGoing, 0);
        if (how == How::ButtonDeleted)
            EXPECT_EQ(underMouse, surface);
        else
            EXPECT_EQ(underMouse, nullptr) << "the host holds the deleted surface as the one under the mouse";
        QCursor::setPos(cursorBefore);
        QCoreApplication::processEvents();
    }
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
                // Released from inside an event: its buttons leave with it and wait as well.
                EXPECT_EQ(surface->ButtonCount(), 0);
                EXPECT_TRUE(button && button->isHidden() && other && other->isHidden());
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
            // Deleted outside any event: at once.
            if (!surfaceWaits || then == Then::WindowDeleted)
                EXPECT_TRUE(other.isNull());
            QCoreApplication::processEvents();
            EXPECT_TRUE(other.isNull());
            EXPECT_TRUE(button.isNull());
            EXPECT_TRUE(surfaceAlive.isNull());
        }
}

// The mouse moving from the surface onto button A: Qt sends the surface its leave event and
// then A its enter event. A deleted from the surface's leave handler, at once or from a local
// loop there, is still there for that enter event and gone after it.
TEST(DeletedAroundAnEvent, TheButtonTheMouseMovesOntoFromTheSurfaceLeaveHandler)
{
    enum class What { DeleteButtonA, Clear, Release };
    for (bool fromALoop : {false, true})
        for (What what : {What::DeleteButtonA, What::Clear, What::Release}) {
            SCOPED_TRACE(testing::Message() << (fromALoop ? "from a local loop, " : "") << "deleting " << int(what));
            TPreviewWindow w;
            TPreviewImage* surface = w.surface;
            QPointer<TPreviewImage> surfaceAlive(surface);
            QPointer<TImageButton> buttonA(surface->GetImageButton(w.a));
            THostWidget host;
            bool done = false, ended = true;
            surface->OnImageMouseLeave = [&](QObject*) {
                if (done)
                    return;
                auto deleteNow = [&] {
                    done = true;
                    switch (what) {
                    case What::DeleteButtonA: EXPECT_TRUE(surface->DeleteButton(w.a)); break;
                    case What::Clear: surface->ClearButtonDataList(); break;
                    case What::Release: surface->Release(); break;
                    }
                };
                if (fromALoop)
                    ended = RunLocalLoop(Loop::Events, Asker::LoopTimer, host, deleteNow);
                else
                    deleteNow();
                EXPECT_FALSE(buttonA.isNull());
            };
            QWindow* window = w.parent->windowHandle();
            ASSERT_NE(window, nullptr);
            for (QPoint p : {TPreviewWindow::kOnSurface, TPreviewWindow::kOnSurface + QPoint(2, 2), TPreviewWindow::kOnA})
                QTest::mouseMove(window, p);
            QCoreApplication::processEvents();
            EXPECT_TRUE(done);
            EXPECT_TRUE(ended);
            EXPECT_TRUE(buttonA.isNull());
            EXPECT_EQ(surfaceAlive.isNull(), what == What::Release);
        }
}

// After a right press Qt sends the context-menu event to the pressed button, which passes it on
// to its window. The window's menu (a local loop, as a popup menu runs one) that deletes the
// button comes after the button's events: the button goes at once.
TEST(DeletedAroundAnEvent, FromTheWindowsMenuAfterARightPress)
{
    enum class What { DeleteButtonA, Clear, Release };
    for (bool fromALoop : {false, true})
        for (What what : {What::DeleteButtonA, What::Clear, What::Release}) {
            SCOPED_TRACE(testing::Message() << (fromALoop ? "from a local loop, " : "") << "deleting " << int(what));
            TPreviewWindow w;
            TPreviewImage* surface = w.surface;
            QPointer<TPreviewImage> surfaceAlive(surface);
            QPointer<TImageButton> buttonA(surface->GetImageButton(w.a));
            THostWidget host;
            bool ended = true;
            w.parent->onMenu = [&] {
                auto deleteNow = [&] {
                    switch (what) {
                    case What::DeleteButtonA: EXPECT_TRUE(surface->DeleteButton(w.a)); break;
                    case What::Clear: surface->ClearButtonDataList(); break;
                    case What::Release: surface->Release(); break;
                    }
                    EXPECT_TRUE(buttonA.isNull());
                    EXPECT_EQ(surfaceAlive.isNull(), what == What::Release);
                };
                if (fromALoop)
                    ended = RunLocalLoop(Loop::Events, Asker::LoopTimer, host, deleteNow);
                else
                    deleteNow();
            };
            QWindow* window = w.parent->windowHandle();
            ASSERT_NE(window, nullptr);
            QTest::mouseClick(window, Qt::RightButton, {}, TPreviewWindow::kOnA);
            QCoreApplication::processEvents();
            EXPECT_EQ(w.parent->menus, 1);
            EXPECT_TRUE(ended);
            EXPECT_TRUE(buttonA.isNull());
        }
}

// Qt carries out a deferred deletion asked for inside a local loop in that loop. The host's own
// deleteLater of the pressed button, or of the surface, from a local loop of the button's right
// press leaves them to that press and its context-menu event; they are gone after it.
TEST(DeletedAroundAnEvent, TheHostsDeleteLaterFromALocalLoopOfTheRightPress)
{
    for (bool surface : {false, true}) {
        SCOPED_TRACE(surface ? "the surface" : "the button");
        TPreviewWindow w;
        QPointer<TPreviewImage> surfaceAlive(w.surface);
        QPointer<TImageButton> buttonA(w.surface->GetImageButton(w.a));
        QPointer<QWidget> deleted = surface ? static_cast<QWidget*>(w.surface) : buttonA.data();
        THostWidget host;
        bool ended = false;
        bool aliveAtMenu = false;
        w.surface->OnButtonMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) {
            ended = RunLocalLoop(Loop::Events, Asker::LoopTimer, host, [&] { deleted->deleteLater(); });
            EXPECT_FALSE(deleted.isNull());
        };
        w.parent->onMenu = [&] { aliveAtMenu = !deleted.isNull(); };
        QWindow* window = w.parent->windowHandle();
        ASSERT_NE(window, nullptr);
        QTest::mouseClick(window, Qt::RightButton, {}, TPreviewWindow::kOnA);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(aliveAtMenu);
        EXPECT_TRUE(deleted.isNull());
        EXPECT_TRUE(buttonA.isNull());
        EXPECT_EQ(surfaceAlive.isNull(), surface);
        if (!surface)
            EXPECT_EQ(w.surface->GetImageButton(w.a), nullptr);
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
