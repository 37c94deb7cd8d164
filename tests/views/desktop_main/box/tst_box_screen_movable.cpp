/*
 * Checks the box editor's page layer end to end: records go into a store, the layer builds frames,
 * tags and a selection shape from them, and synthetic mouse events travel back through the widgets
 * into the records. A Page fixture owns store, key state and host widget, and its helpers send
 * events in layer coordinates and then settle the event loop, after which the tests read records,
 * selection and undo kinds. Records hold page units, 1280 across, while widgets work in pixels, so
 * expected values are converted by the scale s. The picture tests compare the page scaling and
 * blur code with slow floating-point references kept here, within a few levels per channel, and
 * compare its threaded and single-threaded results exactly.
 */
#include "support/vopa_test.h"

#include "views/desktop_main/box/box_item_maps.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "platform/vopa_image_source.h"
#include "views/desktop_main/box/box_inputtem_movable.h"
#include "views/desktop_main/box/box_inputtem_static.h"
#include "views/desktop_main/box/box_page_image.h"
#include "views/desktop_main/box/box_screen_movable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <cmath>

// The page layer, its editor frames and the selection shape, driven by mouse events on a 640-px page
// (s = 0.5) over a store of their own.
namespace {

using namespace box_item_maps;

// Page units run 1280 across, so a record at px 100 stands at pixel 50 here. The ratio 905 to 640
// also gives the height for other widths: a page 1280 wide is 1810 high.
constexpr double kWidth = 640;
constexpr double kHeight = 905;

// A page with coloured marks, clear (or white) where it has nothing, and some half-covered pixels.
QImage markedPage(QSize size, QImage::Format format) {
    // The marks are painted in straight ARGB whatever format is asked for and converted at the
    // end, so the rows of a test differ in storage and ground but not in what was drawn.
    QImage page(size, QImage::Format_ARGB32);
    page.fill(format == QImage::Format_RGB32 ? QColor(Qt::white) : QColor(Qt::transparent));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 30, 60), 3));
    p.drawLine(QPointF(5, 7), QPointF(size.width() - 9, size.height() / 2.0));
    // Alpha 160 gives a broad band of part-covered pixels, besides the thin ones that antialiasing
    // leaves along the edges.
    p.setPen(QPen(QColor(20, 140, 220, 160), 5));
    p.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.4, size.width() * 0.5, size.height() * 0.45));
    p.fillRect(QRectF(2, size.height() - 20, 30, 12), QColor(10, 200, 40));
    // Painting has to be finished before the picture is converted and handed out, because the
    // painter still refers to it.
    p.end();
    return page.convertToFormat(format);
}

// The page on white, averaged over each cell of the grid of `size` in floating point.
QImage plainOnWhite(const QImage& page, QSize size) {
    // With straight alpha the blend below multiplies each colour by its alpha exactly once;
    // premultiplied values would be darkened twice.
    const QImage src = page.convertToFormat(QImage::Format_ARGB32);
    // Source pixels per target pixel on each axis. Shrinking 203 to 71 gives about 2.86, so most
    // cells cut through source pixels instead of ending on their borders.
    const double fx = double(src.width()) / size.width();
    const double fy = double(src.height()) / size.height();
    // Length of the stretch from a0 to a1 that falls inside pixel i. With fx = 2.5, cell 1 covers
    // 2.5 to 5: pixel 2 gives 0.5, pixels 3 and 4 give 1 each, and any other pixel gives 0.
    const auto overlap = [](double a0, double a1, int i) { return std::max(0.0, std::min(a1, i + 1.0) - std::max(a0, double(i))); };
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            double sum[3] = {0, 0, 0};
            // The upper end is capped at the source size because (y + 1) * fy can round to
            // slightly more than the height, and its ceiling would then name a row past the last.
            for (int sy = int(y * fy); sy < std::min(src.height(), int(std::ceil((y + 1) * fy))); ++sy)
                for (int sx = int(x * fx); sx < std::min(src.width(), int(std::ceil((x + 1) * fx))); ++sx) {
                    // Dividing by the cell area makes the weights of one cell add up to 1. In a
                    // row with fx = 2.5, a half-covered pixel weighs 0.2 and a whole one 0.4.
                    const double w = overlap(x * fx, (x + 1) * fx, sx) * overlap(y * fy, (y + 1) * fy, sy) / (fx * fy);
                    const QRgb px = src.pixel(sx, sy);
                    const double a = qAlpha(px) / 255.0;
                    // White shows through by whatever the alpha lacks: red 20 at alpha 160 gives
                    // 20 * 0.627 + 95, about 107.5, and a clear pixel gives 255.
                    sum[0] += w * (qRed(px) * a + 255 * (1 - a));
                    sum[1] += w * (qGreen(px) * a + 255 * (1 - a));
                    sum[2] += w * (qBlue(px) * a + 255 * (1 - a));
                }
            // Rounding happens once, after the whole cell is summed, so the reference is at most
            // half a level from the exact average.
            out.setPixel(x, y, qRgb(int(std::lround(sum[0])), int(std::lround(sum[1])), int(std::lround(sum[2]))));
        }
    return out;
}

// Three box passes of radius r along rows and then columns, edges repeated, in floating point.
QImage plainBlur(const QImage& image, int r) {
    const int w = image.width();
    const int h = image.height();
    // Four doubles per pixel, in the order alpha, red, green, blue; the write-back at the end
    // relies on the same order.
    std::vector<double> c(std::size_t(w) * h * 4);
    // The stored values, premultiplied or not: the blur sums them as they are.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Reading the scan line as QRgb needs a format of 32 bits per pixel, which the
            // callers' RGB32 and premultiplied ARGB pictures are.
            const QRgb px = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
            double* d = &c[(std::size_t(y) * w + x) * 4];
            d[0] = qAlpha(px), d[1] = qRed(px), d[2] = qGreen(px), d[3] = qBlue(px);
        }
    const auto pass = [&](bool rows) {
        // Each pass reads from a copy. Averaging in place would feed values already blurred into
        // the neighbours that come after them.
        const std::vector<double> before = c;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k) {
                    double sum = 0;
                    for (int d = -r; d <= r; ++d) {
                        // Positions outside the picture take the edge pixel: at x = 0 with radius
                        // 2 the five samples are columns 0, 0, 0, 1 and 2.
                        const int sx = rows ? std::clamp(x + d, 0, w - 1) : x;
                        const int sy = rows ? y : std::clamp(y + d, 0, h - 1);
                        sum += before[(std::size_t(sy) * w + sx) * 4 + k];
                    }
                    // The window has 2r + 1 samples, 5 for radius 2 and 17 for radius 8. The
                    // divisor is the same at the edges because the repeated pixels count too.
                    c[(std::size_t(y) * w + x) * 4 + k] = sum / (2 * r + 1);
                }
    };
    // Rows and columns alternate, six passes in total, and fractions are kept between them. A
    // version in whole numbers can lose up to a level per pass, hence the tolerance of 6 in the
    // tests.
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    QImage out(image.size(), image.format());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double* d = &c[(std::size_t(y) * w + x) * 4];
            // The fraction is cut off, not rounded, so the reference loses less than one level and
            // does so only here.
            reinterpret_cast<QRgb*>(out.scanLine(y))[x] = qRgba(int(d[1]), int(d[2]), int(d[3]), int(d[0]));
        }
    return out;
}

// The largest difference of any stored channel between two pictures of one size and format.
int largestDifference(const QImage& a, const QImage& b) {
    // The loops take their bounds from a and read b without a check, so the sizes have to agree
    // beforehand; pagePictures compares them before its first call.
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// Pictures for the sketch image: a fixed picture, or none for a failed load.
class FakeImages : public VopaImageSource {
public:
    QImage answer;
    // Whatever `answer` holds when the coroutine runs is returned, so a test sets it before the
    // widget that loads it is built.
    QCoro::Task<QImage> loadImage(QString) override { co_return answer; }
};

// An opaque page with a centred heading and a rule every 36 pixels from 40 down, which gives the
// frames' blurred backdrop something to show.
QImage samplePage(QSize size) {
    QImage page(size, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    for (int y = 40; y < size.height(); y += 36)
        p.drawLine(40, y, size.width() - 40, y);
    p.setFont(vopaFont(28, 700));
    p.drawText(QRect(0, 8, size.width(), 40), Qt::AlignCenter, QStringLiteral("현장체험학습 신청서"));
    return page;
}

// The page area with the page drawn and the layer over it.
class PageHost : public QWidget {
public:
    // Null until a test sets it; paintEvent then draws just the grey ground. The layer is a child
    // widget, so it is painted over whatever is drawn here.
    QImage page;
    QRectF pageRect;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE9, 0xEB, 0xEE));
        if (!page.isNull())
            p.drawImage(pageRect, page);
    }
};

// Members are destroyed in reverse order, so the host, with the layer inside it, goes while the
// store and the key state it was given still exist. Moving `host` above them would break that.
struct Page {
    BOX_INTERFACE_PROVIDER store;
    KEY_INTERFACE_PROVIDER keys;
    PageHost host;
    MovableBoxScreen* layer = nullptr;
    double s = kWidth / 1280;

    // Fills the store first, then builds the layer over it, so the layer has its records from the
    // start. Other widths than 640 change the scale; the offset shifts the page inside the host.
    explicit Page(const Json& maps, MovableBoxScreen::Options options = {}, double width = kWidth,
                  QPointF offset = QPointF(0, 0)) {
        // Pixels per page unit: 0.5 at a width of 640 and 1 at 1280.
        s = width / 1280;
        store.loadBoxData(1, maps, true);
        const double height = width * kHeight / kWidth;
        // The offset is added on both sides, so a 640-pixel page at (24, 24) gets a host of 688 by
        // 953 with an even margin.
        host.resize(int(width + 2 * offset.x()), int(height + 2 * offset.y()));
        host.pageRect = QRectF(offset, QSizeF(width, height));
        // Height comes before width in this argument list. Both are doubles, so swapping them
        // would still compile.
        layer = new MovableBoxScreen(offset, 1, height, width, s, options, &host, &store, &keys);
        // The layer covers the whole host, margins included, so layer and host coordinates are the
        // same and the page begins at `offset` in both.
        layer->setGeometry(host.rect());
        host.show();
        settle();
    }
    // The store document at approval step `order`, and the layer built again for it.
    void atApprovalOrder(std::int64_t order) {
        // A fresh document that carries nothing but the approval step, so the order the layer
        // finds can come from no other field of it.
        auto doc = std::make_shared<BoxMain>();
        ApprovalInfo info;
        info.approval_order = order;
        doc->approvalInfo = info.toJson();
        store.boxDocument = doc;
        // The document was replaced by a plain assignment, so the layer is told to build itself
        // again by hand.
        layer->rebuild();
    }
    void settle() {
        // processEvents() leaves widgets given to deleteLater() alive, so their deletion events
        // are sent separately. Several rounds are run because handling one event may post another.
        // A frame or handle fetched before this call may have been replaced by the end of it.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Looks up by place in the list, whereas frame() goes by the record's index. The two agree as
    // long as the maps are numbered from 0 in order. A place outside the list gives a null
    // pointer.
    MovableBoxDataPtr item(int index) const { return store.boxes.value(index); }
    // Searches the layer's own frames and gives null when none has the index. Items inside a radio
    // or approval group are reached through childFrames() of the group's frame.
    BoxInputItem_movable* frame(int index) const {
        for (BoxInputItem_movable* f : layer->frames())
            if (f->boxData()->index == index)
                return f;
        return nullptr;
    }
    // Keeps the store's order, which is the order of selecting, so comparisons with it depend on
    // that order as well.
    QList<std::int64_t> selected() const {
        QList<std::int64_t> out;
        for (const MovableBoxDataPtr& b : store.selectedBoxes)
            out.append(b->index);
        return out;
    }
    // Adds to whatever is selected already and does not clear it first.
    void select(std::initializer_list<int> indexes) {
        for (int i : indexes)
            store.addSelection(i);
        settle();
    }

    // One mouse event to a widget at a point of the layer.
    void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // Points are given in layer coordinates and converted anew for each event, because a
        // dragged frame moves under the pointer and its local coordinates shift with it. The
        // target has to lie inside the layer.
        const QPointF local = target->mapFrom(layer, at);
        const QPointF global = layer->mapToGlobal(at);
        // Follows Qt's convention: a move names no button of its own and reports the held ones in
        // `buttons`, while a release names the left button with none held any more.
        QMouseEvent e(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        // Delivery goes straight to the target with no search for the widget under the pointer, so
        // a covered widget would still get the event. Tests that care about this ask childAt().
        QApplication::sendEvent(target, &e);
    }
    // A press on `target` at `from`, moves in `steps` to `to`, a release; the layer follows after each move.
    void drag(QWidget* target, QPointF from, QPointF to, int steps = 4) {
        send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            // The path is cut into equal parts: 40 pixels in four steps gives moves at 10, 20, 30
            // and 40. The last one lands on `to`, so the release adds no distance.
            send(target, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
            settle();
        }
        send(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
        settle();
    }
    // A point a little inside the frame's top left corner, in layer coordinates, ready for send()
    // and drag(). The frame must exist, as the result of frame() is used unchecked.
    QPointF inside(int index, QPointF at = QPointF(4, 4)) const { return frame(index)->frameRect().topLeft() + at; }
    // Kinds in buffer order, so last() names the step that the latest action recorded; it needs a
    // buffer that is not empty.
    QStringList undoKinds() const {
        QStringList out;
        for (const BoxUndoObject& step : store.undoBuffer)
            out.append(step.kind);
        return out;
    }
};

Json maps(std::initializer_list<Json> list) { return Json(list); }

// The map is taken by value, so the name goes into a copy and the caller's map stays as it was.
Json named(Json m, const char* name) {
    m["name"] = name;
    return m;
}

} // namespace

// QtTest runs each private slot as a test, and one with a `_data` twin once per row. Tests build
// their own Page with its own store and keys, so they do not depend on each other's records or
// selection.
class TestBoxScreenMovable : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests and fixes the language, so texts that depend on the locale do not
    // vary with the machine.
    void initTestCase() { setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea)); }

    // ---- taps

    void tapSelection_data() {
        QTest::addColumn<bool>("shift");
        // `before` is applied in order and `after` is compared in order: with shift, tapping 0
        // after 1 must give 1, 0.
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<QList<std::int64_t>>("after");
        QTest::newRow("unselected becomes the only one") << false << QList<int>{1, 2} << 0 << QList<std::int64_t>{0};
        QTest::newRow("selected one leaves, others stay") << false << QList<int>{0, 1} << 0 << QList<std::int64_t>{1};
        QTest::newRow("shift adds") << true << QList<int>{1} << 0 << QList<std::int64_t>{1, 0};
        QTest::newRow("shift takes out") << true << QList<int>{0, 1} << 1 << QList<std::int64_t>{0};
    }
    void tapSelection() {
        QFETCH(bool, shift);
        QFETCH(QList<int>, before);
        QFETCH(int, tapped);
        QFETCH(QList<std::int64_t>, after);
        // itemMap takes index, type, left, top, width and height in page units; a seventh
        // argument, used in other tests, is the index of the parent.
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 100, 300, 200, 60),
                        itemMap(2, "text", 100, 500, 200, 60)}));
        for (int i : before)
            page.store.addSelection(i);
        page.settle();
        // Shift comes from the key provider, not from the mouse event, and the click below is
        // therefore sent with no modifier.
        page.keys.isShift = shift;
        // Selecting through the store leaves the workspace flag off; the check after the click
        // shows that the tap turned it on.
        QVERIFY(!page.store.workSpaceOn());
        QTest::mouseClick(page.frame(tapped), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        page.settle();
        QCOMPARE(page.selected(), after);
        QVERIFY(page.store.workSpaceOn());
        // The flag on the record and the store's selection list are separate data and have to tell
        // the same story.
        QCOMPARE(page.item(tapped)->isselected, after.contains(tapped));
    }

    // ---- drags

    void dragUnselectedSelectsItAloneAndMoves() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 400, 400, 200, 60)}));
        page.select({1});
        // A move of 40 by 20 pixels is 80 by 40 page units at s = 0.5, which takes the item from
        // (100, 100) to (180, 140). The selected item 1 must be dropped from the selection before
        // the move, or it would come along.
        page.drag(page.frame(0), page.inside(0), page.inside(0) + QPointF(40, 20));
        QCOMPARE(page.selected(), (QList<std::int64_t>{0}));
        QCOMPARE(QPointF(page.item(0)->px, page.item(0)->py), QPointF(180, 140));
        QCOMPARE(QPointF(page.item(1)->px, page.item(1)->py), QPointF(400, 400));
        QVERIFY(!page.item(1)->isselected);
        QCOMPARE(page.undoKinds().last(), QStringLiteral("MOVE_INPUT_ITEM"));
        // The frame follows its record.
        QCOMPARE(page.frame(0)->frameRect().topLeft(), QPointF(90, 70));
        // The state of the drag has to be gone after the release, on the frame and on the record,
        // so that the next press starts from the new position.
        QVERIFY(!page.frame(0)->panStartPosition());
        QVERIFY(!page.item(0)->bufferOffset);
    }

    void multiDragStopsEachAtThePageEdge() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 500, 300, 200, 60),
                        itemMap(2, "text", 1000, 500, 200, 60)}));
        page.select({0, 1, 2});
        // Five steps of 20 pixels, 40 units each. Items 0 and 1 travel the full 200 units, while
        // item 2 reaches 1080, its 200 width short of 1280, after two steps and waits there as the
        // others go on.
        page.drag(page.frame(1), page.inside(1), page.inside(1) + QPointF(100, 0), 5);
        QCOMPARE(page.item(0)->px, 300.0);
        QCOMPARE(page.item(1)->px, 700.0);
        QCOMPARE(page.item(2)->px, 1280.0 - 200);
        QCOMPARE(page.item(2)->py, 500.0);
        QCOMPARE(page.selected().size(), 3);
    }

    void ctrlLocksTheAxisAndSwitchesIt() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 500, 300, 200, 60)}));
        page.select({0, 1});
        // Ctrl, like shift, is read from the key provider and stays set through the whole drag.
        page.keys.isCtrl = true;
        BoxInputItem_movable* f = page.frame(0);
        const QPointF start = page.inside(0);
        page.send(f, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Mostly right: both keep their starting height.
        for (const QPointF p : {QPointF(10, 2), QPointF(20, 4), QPointF(30, 6)}) {
            page.send(f, QEvent::MouseMove, start + p, Qt::LeftButton);
            page.settle();
        }
        // The pointer is 30 right and 6 down, which is 60 and 12 units. The 60 are added to both
        // lefts and the 12 are dropped.
        QCOMPARE(QPointF(page.item(0)->px, page.item(0)->py), QPointF(160, 100));
        QCOMPARE(QPointF(page.item(1)->px, page.item(1)->py), QPointF(560, 300));
        // Turning mostly down: back to the starting left, moving down.
        page.send(f, QEvent::MouseMove, start + QPointF(30, 60), Qt::LeftButton);
        page.settle();
        // The axis is chosen again during the drag: at 30 right and 60 down the vertical wins, and
        // the 60 units already moved sideways are taken back.
        QCOMPARE(page.item(0)->px, 100.0);
        QCOMPARE(page.item(1)->px, 500.0);
        QVERIFY(page.item(0)->py > 100);
        // The distance moved down is not fixed here, but both items must have moved by the same
        // amount.
        QCOMPARE(page.item(1)->py - 300, page.item(0)->py - 100);
        page.send(f, QEvent::MouseButtonRelease, start + QPointF(30, 60), Qt::NoButton);
        page.settle();
    }

    void shiftDragMovesOnlyTheCopies() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 500, 300, 200, 60)}));
        page.select({0});
        page.keys.isShift = true;
        // 50 by 30 pixels is 100 by 60 units, so the copy ends at (200, 160) while the original
        // stays at (100, 100).
        page.drag(page.frame(0), page.inside(0), page.inside(0) + QPointF(50, 30));
        QCOMPARE(page.store.boxes.size(), 3);
        QCOMPARE(QPointF(page.item(0)->px, page.item(0)->py), QPointF(100, 100));
        // With two boxes to begin with, the copy is appended at place 2 and carries index 2, as
        // the selection check below shows.
        QCOMPARE(QPointF(page.item(2)->px, page.item(2)->py), QPointF(200, 160));
        QCOMPARE(page.selected(), (QList<std::int64_t>{2}));
        QCOMPARE(page.undoKinds().last(), QStringLiteral("MOVE_INPUT_ITEM"));
        // The mark that this drag has made its copies is cleared at the release, so a later shift
        // drag can copy again.
        QVERIFY(!page.frame(0)->isDuplicated());
        // Each frame of the layer is placed once; the copy got a frame of its own.
        QCOMPARE(page.layer->frames().size(), 3);
    }

    void heightHandleKeepsFifteenThenRaisesToTwentyFour() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 41)}));
        page.select({0});
        QWidget* h = page.frame(0)->handle(BoxInputItem_movable::Handle::height);
        QVERIFY(h->isVisibleTo(page.frame(0)));
        // A point inside the handle, turned into layer coordinates because drag() expects those.
        const QPointF on = QPointF(h->mapTo(page.layer, QPoint(10, 1)));
        page.drag(h, on, on - QPointF(0, 13), 1);
        // 13 pixels up is 26 units, and 41 - 26 = 15, still allowed for a height set by this
        // handle.
        QCOMPARE(page.item(0)->height, 15.0);
        QCOMPARE(page.undoKinds().last(), QStringLiteral("HEIGHT_UPDATE_INPUT_ITEM"));
        QVERIFY(page.item(0)->focus);
        // The width handle changes nothing while the height is below 24.
        QWidget* w = page.frame(0)->handle(BoxInputItem_movable::Handle::width);
        const QPointF wOn = QPointF(w->mapTo(page.layer, QPoint(1, 2)));
        page.drag(w, wOn, wOn + QPointF(20, 0), 2);
        // The width stays at 200 after a 20-pixel drag, yet the gesture still records its undo
        // step, as the next line checks.
        QCOMPARE(page.item(0)->width, 200.0);
        QCOMPARE(page.undoKinds().last(), QStringLiteral("WIDTH_UPDATE_INPUT_ITEM"));
        // Fetched again, since the drags before it may have replaced the frame's widgets.
        h = page.frame(0)->handle(BoxInputItem_movable::Handle::height);
        const QPointF again = QPointF(h->mapTo(page.layer, QPoint(10, 1)));
        page.drag(h, again, again + QPointF(0, 20), 1);
        // The single move of 20 pixels is 40 units, which added to 15 would make 55. Coming from
        // below 24, it lifts the height just to 24.
        QCOMPARE(page.item(0)->height, 24.0);
        // Sizes never go below 24 with the size handle.
        QWidget* sz = page.frame(0)->handle(BoxInputItem_movable::Handle::size);
        const QPointF sOn = QPointF(sz->mapTo(page.layer, QPoint(sz->width() - 1, sz->height() - 1)));
        // 200 pixels is 400 units, twice the item's width, so the drag asks for a negative size
        // and is held at 24 on both axes.
        page.drag(sz, sOn, sOn - QPointF(200, 200), 4);
        QCOMPARE(page.item(0)->width, 24.0);
        QCOMPARE(page.item(0)->height, 24.0);
        QCOMPARE(page.undoKinds().last(), QStringLiteral("SIZE_UPDATE_INPUT_ITEM"));
    }

    void checkboxIsAlwaysThirtySixSquare() {
        Json radio = itemMap(1, "radio", 400, 400, 300, 200);
        // The maps ask for 80 by 50 and 70 by 70, one as an item of the page and one as a child of
        // the radio with index 1.
        Page page(maps({itemMap(0, "checkbox", 100, 100, 80, 50), radio, itemMap(2, "checkbox", 20, 20, 70, 70, 1)}));
        page.select({0});
        BoxInputItem_movable* f = page.frame(0);
        // The size is corrected in the record itself, not just in the frame; at s = 0.5 the 36
        // units show as 18 pixels.
        QCOMPARE(page.item(0)->width, 36.0);
        QCOMPARE(page.item(0)->height, 36.0);
        QCOMPARE(f->frameRect().size(), QSizeF(18, 18));
        QVERIFY(!f->look().showsLabel);
        for (auto which : {BoxInputItem_movable::Handle::height, BoxInputItem_movable::Handle::width,
                           BoxInputItem_movable::Handle::size})
            QVERIFY(!f->handle(which)->isVisibleTo(f));
        // The item is selected, so the buttons are kept away by its type and not by a lack of
        // focus.
        QVERIFY(!f->deleteButton()->isVisibleTo(f));
        QVERIFY(!f->duplicateButton()->isVisibleTo(f));
        // As a child: its number, still no handle.
        BoxInputItem_movable* child = page.frame(1)->childFrames().value(0);
        QVERIFY(child);
        QCOMPARE(page.item(2)->width, 36.0);
        QVERIFY(child->look().showsNumber);
        QVERIFY(!child->handle(BoxInputItem_movable::Handle::size)->isVisibleTo(child));
    }

    void buttonRules_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("deleteShown");
        QTest::addColumn<bool>("duplicateShown");
        // Distance of the duplicate button from the frame's right edge in pixels. It is compared
        // only in rows that show the button.
        QTest::addColumn<double>("duplicateRight");
        QTest::newRow("text 100x40") << "text" << 100.0 << 40.0 << true << true << true << 10.0;
        QTest::newRow("text 100x80") << "text" << 100.0 << 80.0 << true << true << true << 0.0;
        // Width and height act differently: 64 wide hides both buttons, while 24 high in the next
        // row hides just the duplicate button.
        QTest::newRow("width 64") << "text" << 64.0 << 40.0 << true << false << false << 10.0;
        QTest::newRow("height 24") << "text" << 100.0 << 24.0 << true << true << false << 10.0;
        QTest::newRow("not focused") << "text" << 100.0 << 40.0 << false << false << false << 10.0;
        // Group items offer no delete button even with focus, but can be duplicated.
        QTest::newRow("radio") << "radio" << 100.0 << 40.0 << true << false << true << 10.0;
        QTest::newRow("approval") << "approval" << 100.0 << 90.0 << true << false << true << 0.0;
    }
    void buttonRules() {
        QFETCH(QString, type);
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(bool, focus);
        QFETCH(bool, deleteShown);
        QFETCH(bool, duplicateShown);
        QFETCH(double, duplicateRight);
        Page page(maps({itemMap(0, type.toUtf8().constData(), 100, 100, w, h)}));
        // The flag is written straight to the record, so the layer has to be rebuilt before the
        // frame shows it.
        page.item(0)->focus = focus;
        page.layer->rebuild();
        BoxInputItem_movable* f = page.frame(0);
        // isVisibleTo() asks whether the button would show if the frame did, so the answer does
        // not depend on the state of the window.
        QCOMPARE(f->deleteButton()->isVisibleTo(f), deleteShown);
        QCOMPARE(f->duplicateButton()->isVisibleTo(f), duplicateShown);
        if (duplicateShown) {
            QCOMPARE(f->look().duplicateRight, duplicateRight);
            // QRect::right() is one less than left plus width, hence the + 1. For 100 units at s =
            // 0.5 and a distance of 10, the edge lies at 50 - 10 = 40.
            QCOMPARE(f->duplicateButton()->geometry().right() + 1, int(std::lround(w * page.s - duplicateRight)));
        }
        // The handles of a plain item follow the focus; a group item has only the size handle.
        const bool plain = focus && type == QLatin1String("text");
        QCOMPARE(f->handle(BoxInputItem_movable::Handle::height)->isVisibleTo(f), plain);
        QCOMPARE(f->handle(BoxInputItem_movable::Handle::size)->isVisibleTo(f), focus);
    }

    void buttonsDeleteAndDuplicate() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 100, 300, 200, 60)}));
        page.select({0});
        // The click goes to the button at a point in its own coordinates, and the new box must
        // have a frame as soon as events have settled.
        QTest::mouseClick(page.frame(0)->duplicateButton(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        page.settle();
        QCOMPARE(page.store.boxes.size(), 3);
        QCOMPARE(page.layer->frames().size(), 3);
        page.select({1});
        QTest::mouseClick(page.frame(1)->deleteButton(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        page.settle();
        // Two boxes and the copy made three; deleting one leaves two, and the layer's frames
        // follow the count.
        QCOMPARE(page.store.boxes.size(), 2);
        QCOMPARE(page.undoKinds().last(), QStringLiteral("DELETE_INPUT_ITEM"));
        QCOMPARE(page.layer->frames().size(), 2);
    }

    void labelPlacement_data() {
        QTest::addColumn<QString>("align");
        QTest::addColumn<int>("horizontal"); // -1 left, 0 centre, 1 right
        QTest::addColumn<int>("vertical");   // -1 top, 0 centre, 1 bottom
        QTest::newRow("TOP_CENTER") << "TOP_CENTER" << 0 << -1;
        QTest::newRow("BOTTOM_RIGHT") << "BOTTOM_RIGHT" << 1 << 1;
        QTest::newRow("CENTER_LEFT") << "CENTER_LEFT" << -1 << 0;
        // An alignment that is not recognised puts the label in the centre on both axes.
        QTest::newRow("unknown") << "SIDEWAYS" << 0 << 0;
    }
    void labelPlacement() {
        QFETCH(QString, align);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        Json m = named(itemMap(0, "text", 100, 100, 400, 200), "이름");
        m["align"] = align.toStdString();
        Page page(maps({m}));
        BoxInputItem_movable* f = page.frame(0);
        const QRectF label = f->labelRect();
        // labelRect() is relative to its frame, so the frame's rectangle is moved to the origin
        // for the comparison.
        const QRectF frame(QPointF(), f->frameRect().size());
        QVERIFY(!label.isEmpty());
        QVERIFY(frame.contains(label));
        const double cx = label.center().x() - frame.center().x();
        const double cy = label.center().y() - frame.center().y();
        // Picks the distance that has to vanish for the case: the left gap, the right gap, or the
        // offset between the two centres.
        QCOMPARE(horizontal < 0 ? label.left() : horizontal > 0 ? frame.right() - label.right() : std::abs(cx), 0.0);
        QCOMPARE(vertical < 0 ? label.top() : vertical > 0 ? frame.bottom() - label.bottom() : std::abs(cy), 0.0);
        // The name is drawn at 12 x 1.6 x s.
        QVERIFY(label.height() < 20 && label.height() > 8);
    }

    void nameTagsOfRadioAndApproval() {
        Json radio = named(itemMap(0, "radio", 100, 300, 300, 100), "");
        Json approval = named(itemMap(1, "approval", 600, 300, 300, 100), "결재");
        Page page(maps({radio, approval, itemMap(2, "text", 100, 700, 200, 60)}));
        // One tag each for the radio and the approval item; the text item has none.
        const QList<QWidget*> tags = page.layer->nameTags();
        QCOMPARE(tags.size(), 2);
        // An empty name is replaced by a fixed text, so the tag is not blank.
        QCOMPARE(tags[0]->property("tagText").toString(), QStringLiteral("제목 없음..."));
        QCOMPARE(tags[1]->property("tagText").toString(), QStringLiteral("결재"));
        // 32·s high, left on the item's left, top py·s − (32·s + 1).
        QCOMPARE(tags[0]->geometry().topLeft(), QPoint(50, 150 - 17));
        QCOMPARE(tags[0]->height(), 16);
        QVERIFY(tags[1]->width() > 2 * 16 * page.s);
        // A tag lies under its own item's frame and above the earlier items.
        const QObjectList order = page.layer->children();
        // Sibling widgets are painted in the order of children(), later ones on top, so the
        // position in this list is the stacking order.
        QVERIFY(order.indexOf(tags[1]) > order.indexOf(page.frame(0)));
        QVERIFY(order.indexOf(tags[1]) < order.indexOf(page.frame(1)));
    }

    // A tag has no room above an item at the page's top edge: it stays on the page, whole.
    void nameTagAtTheTopEdgeStaysOnThePage_data() {
        QTest::addColumn<double>("py");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("top");
        // s = 0.5: the tag is 16 high and stands 17 above the item's top.
        QTest::newRow("at the top") << 0.0 << QPointF(0, 0) << 0;
        // 20 units is 10 pixels, and 10 - 17 would put the tag 7 pixels above the page, so it is
        // held at 0.
        QTest::newRow("near the top") << 20.0 << QPointF(0, 0) << 0;
        QTest::newRow("room enough") << 100.0 << QPointF(0, 0) << 50 - 17;
        // The limit is the page's own top edge, 30 pixels down here, and not the top of the widget
        // around it.
        QTest::newRow("page lower in its frame") << 0.0 << QPointF(0, 30) << 30;
    }
    void nameTagAtTheTopEdgeStaysOnThePage() {
        QFETCH(double, py);
        QFETCH(QPointF, offset);
        QFETCH(int, top);
        Page page(maps({named(itemMap(0, "radio", 100, py, 300, 100), "선택")}), {}, kWidth, offset);
        const QList<QWidget*> tags = page.layer->nameTags();
        QCOMPARE(tags.size(), 1);
        QCOMPARE(tags[0]->geometry().top(), top);
        QCOMPARE(tags[0]->height(), 16);
    }

    // The screen that knows the box's approval order hands it over; the store's document, a copy
    // without responses, would count none.
    void approvalOrderGivenByTheScreen() {
        MovableBoxScreen::Options options;
        options.isApprovalFlag = true;
        options.approvalOrder = 1;
        // An approval group with three signature slots side by side, each naming the group, index
        // 0, as parent.
        Json list = maps({itemMap(0, "approval", 100, 100, 600, 100), itemMap(1, "signature", 0, 0, 200, 100, 0),
                          itemMap(2, "signature", 200, 0, 200, 100, 0), itemMap(3, "signature", 400, 0, 200, 100, 0)});
        Page page(list, options);
        // The store is made to say 0 where the options say 1, so the next check tells which source
        // is used, and shows that the choice holds after a rebuild.
        page.atApprovalOrder(0);
        QCOMPARE(page.layer->approvalOrder(), 1);
        const QList<BoxInputItem_static*> controls = page.layer->controls();
        // The group counts as one control of the layer, and its slots are that control's children.
        QCOMPARE(controls.size(), 1);
        const QList<BoxInputItem_static*> slotControls = controls.first()->childControls();
        QCOMPARE(slotControls.size(), 3);
        // Orders count from 0, so order 1 opens the second slot and leaves the first and third
        // closed.
        for (int j = 0; j < 3; ++j)
            QCOMPARE(slotControls[j]->isEditable(), j == 1);
        // The slots lie inside their group, where the page shows them.
        for (BoxInputItem_static* slot : slotControls)
            QVERIFY(controls.first()->rect().contains(slot->geometry()));
    }

    void childrenAreDrawnInsideTheirParentOnly() {
        Json radio = itemMap(0, "radio", 200, 200, 400, 200);
        Page page(maps({radio, itemMap(1, "checkbox", 20, 20, 36, 36, 0), itemMap(2, "text", 100, 60, 120, 50, 0),
                        itemMap(3, "text", 20, 20, 100, 40)}));
        // Four records but two placed items, 0 and 3; the other two name the radio as their
        // parent.
        QCOMPARE(page.layer->placedItems().size(), 2);
        for (const MovableBoxDataPtr& placed : page.layer->placedItems())
            QVERIFY(placed->parentindex < 0);
        const QList<BoxInputItem_movable*> kids = page.frame(0)->childFrames();
        QCOMPARE(kids.size(), 2);
        // A child's position is relative to its parent: (100, 60) units becomes (50, 30) pixels
        // inside the radio's frame.
        QCOMPARE(kids[1]->geometry().topLeft(), QPoint(50, 30));
        QVERIFY(kids[0]->look().showsNumber && kids[1]->look().showsNumber);
        // A resizable child shows its size handle without focus.
        QVERIFY(kids[1]->handle(BoxInputItem_movable::Handle::size)->isVisibleTo(kids[1]));
    }

    void childStaysInsideItsParentAtHalfScale() {
        Page page(maps({itemMap(0, "radio", 200, 200, 400, 200), itemMap(1, "text", 10, 10, 50, 30, 0)}));
        BoxInputItem_movable* child = page.frame(0)->childFrames().value(0);
        QVERIFY(child);
        const QPointF at = QPointF(child->mapTo(page.layer, QPoint(3, 3)));
        // Asks for 1200 by 800 units, far past the parent, so both axes reach their limit.
        page.drag(child, at, at + QPointF(600, 400), 6);
        // The bound is the parent's size in page units: 400 x 200.
        QCOMPARE(page.item(1)->px, 400.0 - 50);
        // The child stops at (350, 170). A bound taken in pixels, 200 by 100, would have stopped
        // it at (150, 70).
        QCOMPARE(page.item(1)->py, 200.0 - 30);
        // Dragging the child must not carry the group along.
        QCOMPARE(page.item(0)->px, 200.0);
    }

    // ---- modes of the layer

    void formWritingModeLeavesApprovalOut() {
        MovableBoxScreen::Options options;
        options.isFormWritingMode = true;
        Page page(maps({itemMap(0, "radio", 100, 100, 300, 100), itemMap(1, "approval", 100, 400, 300, 100),
                        itemMap(2, "signature", 10, 10, 80, 40, 1), itemMap(3, "text", 100, 700, 200, 60)}),
                  options);
        QList<std::int64_t> placed;
        for (const MovableBoxDataPtr& b : page.layer->placedItems())
            placed.append(b->index);
        // The approval item is skipped, and its signature does not turn up as an item of the page
        // in its place.
        QCOMPARE(placed, (QList<std::int64_t>{0, 3}));
        QCOMPARE(page.layer->nameTags().size(), 1);
        // Null counts as the default.
        options.isFormWritingMode = std::nullopt;
        // With the option unset the approval item is placed again.
        Page plain(maps({itemMap(0, "approval", 100, 400, 300, 100)}), options);
        QCOMPARE(plain.layer->placedItems().size(), 1);
    }

    void approvalModeMakesOnlyTheTurnEditable_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("editableAt");
        QTest::newRow("order 1") << 1 << 1;
        // With three approval items the valid orders are 0 to 2, so order 3 is past the last and
        // opens none.
        QTest::newRow("order 3") << 3 << -1;
    }
    void approvalModeMakesOnlyTheTurnEditable() {
        QFETCH(int, order);
        QFETCH(int, editableAt);
        MovableBoxScreen::Options options;
        options.isApprovalFlag = true;
        options.sketchUrl = QStringLiteral("https://example.test/sketch.png");
        // The text item between the approvals gets no control in this mode, and the order counts
        // controls, not records: order 1 means the record with index 2.
        Json list = maps({itemMap(0, "approval", 100, 100, 300, 100), itemMap(1, "text", 100, 300, 300, 60),
                          itemMap(2, "approval", 100, 500, 300, 100), itemMap(3, "approval", 100, 700, 300, 100)});
        Page page(list, options);
        page.atApprovalOrder(order);
        const QList<BoxInputItem_static*> controls = page.layer->controls();
        QCOMPARE(controls.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(controls[i]->isEditable(), i == editableAt);
        QCOMPARE(page.layer->approvalOrder(), order);
        QVERIFY(page.layer->frames().isEmpty());
        QVERIFY(page.layer->nameTags().isEmpty());
        QVERIFY(page.layer->selectionShape()->isHidden());
        // A sketch address was given above, but approval mode does not show the sketch.
        QVERIFY(!page.layer->sketchImage());
        // No rubber band either once a mode is on.
        page.store.setSelectMode(true);
        page.settle();
        QVERIFY(page.layer->selectionShape()->isHidden());
    }

    void approvalModeAsksTheStateTwiceAndCopesWithNone() {
        MovableBoxScreen::Options options;
        options.isApprovalFlag = true;
        Page page(maps({itemMap(0, "approval", 100, 100, 300, 100), itemMap(1, "signature", 10, 10, 80, 40, 0)}),
                  options);
        // A document whose first computation only finds the approval item: the second gives the state.
        auto doc = std::make_shared<BoxMain>();
        // The document holds the approval item but no approval info, so the state has to be worked
        // out from the contents.
        doc->contents = makeBoxJsonList(Json::array({itemMap(0, "approval", 100, 100, 300, 100)}));
        page.store.boxDocument = doc;
        page.layer->rebuild();
        QVERIFY(doc->hasApproval);
        // Nothing has been approved yet, so the order is 0 and the first control is open.
        QCOMPARE(page.layer->approvalOrder(), 0);
        QVERIFY(page.layer->controls().value(0)->isEditable());
        // No approval state at all: nothing editable, nothing crashes.
        page.store.boxDocument = std::make_shared<BoxMain>();
        page.layer->rebuild();
        // -1 stands for no approval state and matches no control.
        QCOMPARE(page.layer->approvalOrder(), -1);
        QVERIFY(!page.layer->controls().value(0)->isEditable());
        // Even with no document the layer still builds the control from the store's boxes.
        page.store.boxDocument.reset();
        page.layer->rebuild();
        QCOMPARE(page.layer->controls().size(), 1);
    }

    void previewModeShowsFillInControls() {
        Page page(maps({itemMap(0, "radio", 100, 100, 300, 100), itemMap(1, "checkbox", 10, 10, 36, 36, 0),
                        itemMap(2, "text", 100, 400, 200, 60)}));
        // Two frames for three records, since the checkbox sits inside the radio.
        QCOMPARE(page.layer->frames().size(), 2);
        // Going through the setter is enough here: after settling, the layer has swapped its
        // frames for controls without a call to rebuild().
        page.store.setPreviewMode(true);
        page.settle();
        QVERIFY(page.layer->frames().isEmpty());
        QCOMPARE(page.layer->controls().size(), 2);
        QVERIFY(page.layer->nameTags().isEmpty());
        QVERIFY(page.layer->controls()[1]->isEditable());
        // A typed field keeps its focus across notices: the control is updated in place.
        BoxInputItem_static* control = page.layer->controls()[1];
        page.store.boxRedraw();
        page.settle();
        // Compares addresses: the same widget must still be there, because a new one would lose
        // the cursor and the text being typed.
        QCOMPARE(page.layer->controls()[1], control);
        page.store.setPreviewMode(false);
        page.settle();
        QCOMPARE(page.layer->frames().size(), 2);
        QVERIFY(page.layer->controls().isEmpty());
    }

    void sketchHidesWhileCapturing() {
        // Declared before the page, so the source outlives the widget that loads from it.
        FakeImages images;
        QImage sketch(200, 100, QImage::Format_ARGB32);
        sketch.fill(Qt::red);
        images.answer = sketch;
        VopaImageSource::install(&images);
        MovableBoxScreen::Options options;
        options.sketchUrl = QStringLiteral("https://example.test/sketch.png");
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60)}), options, kWidth, QPointF(20, 30));
        VopaNetworkImage* image = page.layer->sketchImage();
        QVERIFY(image);
        // Loading is asynchronous, so the state is polled until the picture has arrived.
        QVERIFY(vopa_test::waitUntil([&] { return image->state() == VopaNetworkImage::State::loaded; }));
        // The sketch covers the page, which begins at the offset, and not the whole layer.
        QCOMPARE(image->geometry(), QRect(20, 30, 640, 905));
        QVERIFY(image->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Topmost, yet a click goes through to the frame.
        QCOMPARE(page.layer->children().last(), image);
        page.store.setCapturingFlag(true);
        page.settle();
        QVERIFY(!page.layer->sketchImage());
        page.store.setCapturingFlag(false);
        page.settle();
        // The same widget comes back after the capture, so the sketch is hidden in between and not
        // loaded anew.
        QCOMPARE(page.layer->sketchImage(), image);
        // Null or empty: no sketch.
        options.sketchUrl = std::nullopt;
        Page none(maps({}), options);
        QVERIFY(!none.layer->sketchImage());
        // The installed source is a local object, so it is taken out before it goes out of scope.
        VopaImageSource::install(nullptr);
    }

    // ---- the selection shape

    void shapeStatesAndTheBand() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 600, 600, 200, 60)}));
        SelectionShape* shape = page.layer->selectionShape();
        // The middle of the first frame, which begins at (50, 50) and is 100 by 30 pixels, so this
        // is (100, 65).
        const QPoint onItem = page.inside(0, QPointF(50, 15)).toPoint();
        QCOMPARE(shape->state(), SelectionShape::State::idle);
        // childAt() passes over widgets that let the mouse through, so this shows which widget a
        // real click would reach: the frame while the shape is idle, the shape once it is armed.
        QCOMPARE(page.layer->childAt(onItem), page.frame(0));
        page.store.setSelectMode(true);
        page.settle();
        QCOMPARE(shape->state(), SelectionShape::State::armed);
        QCOMPARE(shape->cageRect(), QRectF(0, 0, kWidth, kHeight));
        QCOMPARE(page.layer->childAt(onItem), shape);
        // Mid-drag: tinted rectangle from the press to the pointer, outline 2·s.
        page.send(shape, QEvent::MouseButtonPress, QPointF(40, 40), Qt::LeftButton);
        page.send(shape, QEvent::MouseMove, QPointF(200, 120), Qt::LeftButton);
        QCOMPARE(shape->state(), SelectionShape::State::dragging);
        QCOMPARE(shape->cageRect(), QRectF(40, 40, 160, 80));
        // Two page units at s = 0.5 make one pixel.
        QCOMPARE(shape->outlineWidth(), 1.0);
        page.send(shape, QEvent::MouseButtonRelease, QPointF(200, 120), Qt::NoButton);
        page.settle();
        // In page units the band runs from 80 to 400 across and 80 to 240 down. Item 0 lies within
        // it, item 1 at (600, 600) does not.
        QCOMPARE(page.selected(), (QList<std::int64_t>{0}));
        // A finished band turns select mode off, so one mode gives one selection.
        QVERIFY(!page.store.isSelectMode);
        QCOMPARE(shape->state(), SelectionShape::State::idle);
        QCOMPARE(page.layer->childAt(onItem), page.frame(0));
    }

    void bandUpLeftEqualsDownRight_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        // In page units the band covers 80 to 660. Item 1 reaches from 500 to 700, so it is
        // selected although its right part sticks out; item 2 begins at 800 and is left alone.
        QTest::newRow("down right") << QPointF(40, 40) << QPointF(330, 330);
        QTest::newRow("up left") << QPointF(330, 330) << QPointF(40, 40);
    }
    void bandUpLeftEqualsDownRight() {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 500, 500, 200, 60),
                        itemMap(2, "text", 800, 800, 200, 60)}));
        page.store.setSelectMode(true);
        page.settle();
        page.drag(page.layer->selectionShape(), from, to, 3);
        // The order is that of the items and does not change with the direction of the drag.
        QCOMPARE(page.selected(), (QList<std::int64_t>{0, 1}));
    }

    void transformFactors_data() {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("factor");
        // The factor is 1 + 4 * dx / page width: the whole width gives 5, half of it 3, and a
        // quarter to the left 0.
        QTest::newRow("whole width right") << kWidth << 5.0;
        QTest::newRow("quarter left") << -kWidth / 4 << 0.0;
    }
    void transformFactors() {
        QFETCH(double, dx);
        QFETCH(double, factor);
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60), itemMap(1, "text", 500, 300, 100, 60)}));
        page.select({0, 1});
        page.store.setTransformMode(true);
        page.settle();
        SelectionShape* shape = page.layer->selectionShape();
        QCOMPARE(shape->markerText(), QStringLiteral("(1.00, 1.00)"));
        // The marker stands 12 pixels up and left of the selection's top left corner: 100 * 0.5 -
        // 12 = 38 on both axes.
        QCOMPARE(shape->markerRect().topLeft(), QPointF(100 * page.s - 12, 100 * page.s - 12));
        const int before = int(page.store.undoBuffer.size());
        const QPointF start(320, 400);
        page.send(shape, QEvent::MouseButtonPress, start, Qt::LeftButton);
        page.send(shape, QEvent::MouseMove, start + QPointF(dx / 2, 0), Qt::LeftButton);
        if (factor > 1)
            QCOMPARE(shape->markerText(), QStringLiteral("(3.00, 1.00)"));
        page.send(shape, QEvent::MouseMove, start + QPointF(dx, 0), Qt::LeftButton);
        QCOMPARE(shape->scaleX(), factor);
        QCOMPARE(page.item(0)->width, 200 * factor);
        // Distances from the selection's left edge, 100, are scaled with the sizes. At factor 5
        // item 1 lands at 2100, past the page's 1280, so the page edge does not stop a transform.
        QCOMPARE(page.item(1)->px, 100 + 400 * factor);
        page.send(shape, QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::NoButton);
        page.settle();
        // Two moves, but one undo step for the whole gesture.
        QCOMPARE(int(page.store.undoBuffer.size()), before + 1);
        QCOMPARE(page.undoKinds().last(), QStringLiteral("TRANSFROM_EDIT_INPUT_ITEM"));
        QVERIFY(!page.store.isTransformMode);
        // The factor goes back to 1 after the release, so the next transform starts from the sizes
        // just reached.
        QCOMPARE(shape->scaleX(), 1.0);
    }

    void transformWithoutSelectionStaysOn() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60)}));
        page.store.setTransformMode(true);
        page.settle();
        const int before = int(page.store.undoBuffer.size());
        // With nothing selected the drag changes no item and records no undo step, and unlike a
        // transform that did its work it leaves the mode on.
        page.drag(page.layer->selectionShape(), QPointF(300, 300), QPointF(400, 300), 2);
        QCOMPARE(int(page.store.undoBuffer.size()), before);
        QVERIFY(page.store.isTransformMode);
        QCOMPARE(page.item(0)->width, 200.0);
    }

    void modeTurnedOffElsewhereDisarmsTheShape() {
        Page page(maps({itemMap(0, "text", 100, 100, 200, 60)}));
        SelectionShape* shape = page.layer->selectionShape();
        page.store.setSelectMode(true);
        page.settle();
        QCOMPARE(shape->state(), SelectionShape::State::armed);
        // Escape in the editor: the mode goes off without a drag.
        page.store.setSelectMode(false);
        page.settle();
        QCOMPARE(shape->state(), SelectionShape::State::idle);
        const QPoint onItem = page.inside(0, QPointF(50, 15)).toPoint();
        // The shape must let the mouse through again; the click below is sent to the frame itself
        // and would not show this.
        QCOMPARE(page.layer->childAt(onItem), page.frame(0));
        QTest::mouseClick(page.frame(0), Qt::LeftButton, Qt::NoModifier, QPoint(50, 15));
        page.settle();
        QCOMPARE(page.selected(), (QList<std::int64_t>{0}));
    }

    // ---- renderings

    // The page on white at the size it shows and the frames' blurred backdrop, against plain
    // floating-point sums of the same: channels, rows and columns in their places, white kept.
    void pagePictures_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("straight, shrunk") << int(QImage::Format_ARGB32) << QSize(203, 287) << QSize(71, 100);
        QTest::newRow("premultiplied, shrunk") << int(QImage::Format_ARGB32_Premultiplied) << QSize(203, 287) << QSize(117, 166);
        QTest::newRow("opaque, shrunk") << int(QImage::Format_RGB32) << QSize(180, 240) << QSize(45, 60);
        // At equal sizes there is nothing to average, so this row tests the blend with white by
        // itself.
        QTest::newRow("straight, same size") << int(QImage::Format_ARGB32) << QSize(64, 90) << QSize(64, 90);
        // Tall enough for the pool's bands, of both sizes.
        QTest::newRow("straight, tall") << int(QImage::Format_ARGB32) << QSize(160, 1500) << QSize(101, 903);
    }
    void pagePictures() {
        QFETCH(int, format);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        const QImage page = markedPage(from, QImage::Format(format));
        const QImage shown = boxPageOnWhite(page, to);
        QCOMPARE(shown.size(), to);
        QCOMPARE(shown.format(), QImage::Format_RGB32);
        // Two levels of room for an implementation that rounds in more places than the reference
        // does.
        QVERIFY2(largestDifference(shown, plainOnWhite(page, to)) <= 2, "page on white");
        // The last argument turns the worker threads off. The result must be equal pixel for
        // pixel, with no tolerance.
        QCOMPARE(boxPageOnWhite(page, to, false), shown);
        QImage blank(from, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        // A clear page has to come out white; dropping its alpha without a blend would leave
        // black.
        QCOMPARE(boxPageOnWhite(blank, to).pixel(to.width() / 2, to.height() / 3), qRgb(255, 255, 255));

        // Sigma 8 on a quarter-size copy: a box radius of 2.
        const QImage blurred = BoxPageBackdrop::blurPage(shown, to, 8);
        // The reference blurs a copy made by the same scaling code, so the comparison measures the
        // blur alone.
        const QImage small = boxPageOnWhite(shown, BoxPageBackdrop::blurSize(to));
        QCOMPARE(blurred.size(), small.size());
        // Each of the six passes may round down by a level.
        QVERIFY2(largestDifference(blurred, plainBlur(small, 2)) <= 6, "blur");
        // Sigma 32: a box radius of 8, whose sums are divided in wider arithmetic.
        QVERIFY2(largestDifference(BoxPageBackdrop::blurPage(shown, to, 32), plainBlur(small, 8)) <= 6, "wide blur");
        // The quarter-size copy made alongside the page on white is the one made from it after.
        for (const bool parallel : {true, false}) {
            QImage alongside;
            QCOMPARE(boxPageOnWhite(page, to, alongside, small.size(), parallel), shown);
            QCOMPARE(alongside, small);
            // Blurring the copy made alongside equals blurPage() on the whole page, so either
            // route may be used for the backdrop.
            QCOMPARE(BoxPageBackdrop::blurSmall(alongside, 8), blurred);
        }
        // A translucent page blurs premultiplied.
        if (page.hasAlphaChannel()) {
            const QImage clear = BoxPageBackdrop::blurPage(page, to, 8);
            QCOMPARE(clear.format(), QImage::Format_ARGB32_Premultiplied);
            // Premultiplied before averaging, so that the colour of a clear pixel, which nobody
            // sees, does not bleed into its neighbours.
            const QImage scaled = page.scaled(BoxPageBackdrop::blurSize(to), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(largestDifference(clear, plainBlur(scaled, 2)) <= 6, "translucent blur");
        }
    }

    void bandedBlur_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("sigma");
        // Large enough for the pool's bands; the last band narrower than the others.
        QTest::newRow("opaque, radius 2") << int(QImage::Format_RGB32) << QSize(282, 400) << 8.0;
        QTest::newRow("premultiplied, radius 2") << int(QImage::Format_ARGB32_Premultiplied) << QSize(301, 233) << 8.0;
        QTest::newRow("opaque, radius 8") << int(QImage::Format_RGB32) << QSize(282, 400) << 32.0;
    }
    void bandedBlur() {
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(double, sigma);
        const QImage small = markedPage(size, QImage::Format(format));
        // One thread, as the standard for the banded runs. They must match it exactly, since a
        // seam between bands would show as a difference.
        const QImage alone = BoxPageBackdrop::blurSmall(small, sigma, false);
        const QImage banded = BoxPageBackdrop::blurSmall(small, sigma);
        QCOMPARE(banded, alone);
        // sigma is given for the full-size page while the picture is already the small copy, so
        // the box radius is a quarter of it: 8 gives 2 and 32 gives 8.
        QVERIFY2(largestDifference(banded, plainBlur(small, sigma > 8 ? 8 : 2)) <= 6, "blur");
        // Again, with the buffers the threads kept from the first.
        QCOMPARE(BoxPageBackdrop::blurSmall(small, sigma), alone);
    }

    void renderings_data() {
        QTest::addColumn<double>("width");
        QTest::newRow("640") << 640.0;
        QTest::newRow("1280") << 1280.0;
    }
    void renderings() {
        QFETCH(double, width);
        Json format = named(itemMap(5, "format", 640, 300, 420, 60), "주소");
        // Two placeholders for the two format items set on the next line.
        format["formatcode"] = "${value1} ${value2}동";
        format["formatitems"] = Json::array({Json{{"name", "도로명"}, {"value", ""}}, Json{{"name", "동"}, {"value", ""}}});
        Json topCenter = named(itemMap(1, "number", 640, 100, 300, 120), "나이 (TOP_CENTER)");
        topCenter["align"] = "TOP_CENTER";
        // The records stand in index order, so item(2) below is the phone field. Items 9 and 10
        // belong to the radio 8, and 12 to 14 to the approval 11.
        Json all = maps({named(itemMap(0, "text", 100, 100, 420, 80), "학생 이름"), topCenter,
                         named(itemMap(2, "phone", 100, 300, 420, 60), "보호자 연락처"),
                         named(itemMap(3, "date", 100, 450, 300, 60), "제출일"),
                         named(itemMap(4, "list", 450, 450, 200, 60), "학년"), format,
                         named(itemMap(6, "checkbox", 1100, 460, 36, 36), ""),
                         named(itemMap(7, "signature", 700, 600, 420, 100), "학생 서명"),
                         named(itemMap(8, "radio", 100, 800, 500, 160), ""),
                         named(itemMap(9, "checkbox", 20, 40, 36, 36, 8), "참가"),
                         named(itemMap(10, "text", 200, 40, 200, 60, 8), "불참"),
                         named(itemMap(11, "approval", 700, 800, 480, 200), "결재"),
                         named(itemMap(12, "signature", 10, 60, 140, 120, 11), "담임"),
                         named(itemMap(13, "signature", 170, 60, 140, 120, 11), "교감"),
                         named(itemMap(14, "signature", 330, 60, 140, 120, 11), "교장")});
        const QPointF offset(24, 24);
        Page page(all, {}, width, offset);
        // The page picture is 1280 by 1810 for both widths; the host scales it into pageRect when
        // it paints.
        page.host.page = samplePage(QSize(1280, int(1280 * kHeight / kWidth)));
        // The host draws the page, but the layer needs it too, as the source of the blurred
        // backdrop behind its frames.
        page.layer->setBackdrop(page.host.page);
        page.item(2)->focus = true; // focused: handles and buttons
        page.store.addSelection(0);  // selected: red border
        page.settle();
        const QString tag = QString::number(int(width));
        // The grabs are checked just for having been saved; their look is not compared with
        // anything. The width in the name keeps the two rows from overwriting each other.
        QVERIFY(!vopa_test::saveGrab(&page.host, QStringLiteral("page_frames_%1").arg(tag)).isEmpty());

        // A rubber band in mid-drag.
        page.store.setSelectMode(true);
        page.settle();
        SelectionShape* shape = page.layer->selectionShape();
        // The points are meant for a 640-pixel page and grow with the width, so the band covers
        // the same page units in both rows; the offset stays fixed in pixels.
        page.send(shape, QEvent::MouseButtonPress, offset + QPointF(40, 40) * (width / 640), Qt::LeftButton);
        page.send(shape, QEvent::MouseMove, offset + QPointF(300, 260) * (width / 640), Qt::LeftButton);
        QVERIFY(!vopa_test::saveGrab(&page.host, QStringLiteral("page_band_%1").arg(tag)).isEmpty());
        // The release ends select mode and leaves the touched items selected, which gives the
        // transform marker a selection to stand on.
        page.send(shape, QEvent::MouseButtonRelease, offset + QPointF(300, 260) * (width / 640), Qt::NoButton);
        page.settle();
        // The transform marker.
        page.store.setTransformMode(true);
        page.settle();
        QCOMPARE(shape->markerText(), QStringLiteral("(1.00, 1.00)"));
        QVERIFY(!vopa_test::saveGrab(&page.host, QStringLiteral("page_transform_%1").arg(tag)).isEmpty());
        page.store.setTransformMode(false);
        page.store.clearSelection(QStringLiteral("test"));
        page.store.setPreviewMode(true);
        page.settle();
        QVERIFY(!vopa_test::saveGrab(&page.host, QStringLiteral("page_preview_%1").arg(tag)).isEmpty());
        page.store.setPreviewMode(false);

        MovableBoxScreen::Options approval;
        approval.isApprovalFlag = true;
        // A second page with a store of its own, because the mode is fixed in the options when the
        // layer is built.
        Page approvalPage(all, approval, width, offset);
        approvalPage.host.page = page.host.page;
        approvalPage.atApprovalOrder(1);
        QCOMPARE(approvalPage.layer->controls().size(), 1);
        QVERIFY(!vopa_test::saveGrab(&approvalPage.host, QStringLiteral("page_approval_%1").arg(tag)).isEmpty());
    }

    // Frames' pictures over a new page, composed side by side before they paint, come out as each
    // frame's own paint makes them, children (radio and approval parts) included.
    void framesComposedTogether() {
        const Json all = maps({named(itemMap(0, "text", 100, 100, 420, 80), "학생 이름"),
                               named(itemMap(7, "signature", 700, 600, 420, 100), "학생 서명"),
                               named(itemMap(8, "radio", 100, 800, 500, 160), ""),
                               named(itemMap(9, "checkbox", 20, 40, 36, 36, 8), "참가"),
                               named(itemMap(10, "text", 200, 40, 200, 60, 8), "불참"),
                               named(itemMap(11, "approval", 700, 800, 480, 200), "결재"),
                               named(itemMap(12, "signature", 10, 60, 140, 120, 11), "담임")});
        const QPointF offset(24, 24);
        const QImage sample = samplePage(QSize(1280, int(1280 * kHeight / kWidth)));
        // Two pages with the same records: `own` lets the frames make their pictures while
        // painting, `together` has them composed beforehand.
        Page own(all, {}, 640, offset);
        Page together(all, {}, 640, offset);
        for (Page* page : {&own, &together}) {
            page->host.page = sample;
            page->layer->setBackdrop(page->host.page);
        }
        together.layer->composeFrames();
        // Grabbing the host paints its child widgets too, so the comparison covers the page, the
        // frames and their children.
        QCOMPARE(together.host.grab().toImage(), own.host.grab().toImage());
        // A second page behind them.
        const QImage next = sample.mirrored(true, false);
        for (Page* page : {&own, &together}) {
            page->host.page = next;
            page->layer->setBackdrop(page->host.page);
        }
        together.layer->composeFrames();
        QCOMPARE(together.host.grab().toImage(), own.host.grab().toImage());
        // Pictures started for a page the frames leave before they paint are not shown: the next
        // page's are, whether started ahead as well or made as the frames paint.
        const auto behind = [&](const QImage& image) {
            for (Page* page : {&own, &together}) {
                page->host.page = image;
                page->layer->setBackdrop(page->host.page);
            }
        };
        // In both rounds pictures are started for one page and the page is then changed before
        // anything paints. The first round composes again for the new page, the second leaves that
        // to the painting.
        for (const bool ahead : {true, false}) {
            behind(ahead ? sample.mirrored(false, true) : sample);
            together.layer->composeFrames();
            behind(ahead ? sample.mirrored(true, true) : sample.mirrored(false, true));
            if (ahead)
                together.layer->composeFrames();
            // A picture left over from the abandoned page would show here as a difference from
            // `own`, which never composed ahead.
            QCOMPARE(together.host.grab().toImage(), own.host.grab().toImage());
        }
    }
};

// Supplies the program's entry point for this test class. The moc file included after it is needed
// because a class with Q_OBJECT is declared in a source file and not in a header.
VOPA_TEST_MAIN(TestBoxScreenMovable)
#include "tst_box_screen_movable.moc"
