// The page layer during a drag: 1,000 drag updates on a page of 15 items with 3 selected at scale 0.5
// (positions written, store notices, the layer brought up to date, the page repainted into an image),
// beside a floor of 1,000 repaints of the same layer without changes, in the same run.
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "views/desktop_main/box/box_inputtem_movable.h"
#include "views/desktop_main/box/box_screen_movable.h"

#include "bench_goal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

constexpr int kUpdates = 1000;
// Widget size of the page on screen. The page image is 1280 wide, so 640 / 1280 gives the layer a
// scale of 0.5.
constexpr double kWidth = 640;
constexpr double kHeight = 905;

// Milliseconds per update, timed inside the benchmark bodies because the library's own figure also
// counts building the scene. Left at 0 when a benchmark is filtered out, which the goal lines
// report as NOT MEASURED.
double g_dragPer = 0;
double g_floorPer = 0;

// Three columns and five rows in page units: the last item starts at 860, 1440 and ends at 1180,
// 1530, inside the 1280 by 1810 page.
Json pageItems() {
    static const char* kinds[] = {"text", "number", "phone", "date", "list", "format", "checkbox", "signature"};
    Json out = Json::array();
    for (int i = 0; i < 15; ++i) {
        MovableBoxData b;
        b.index = i;
        b.pageindex = 1;
        b.px = 60 + (i % 3) * 400;
        b.py = 80 + (i / 3) * 340;
        b.width = 320;
        b.height = 90;
        b.type = QString::fromLatin1(kinds[i % 8]);
        b.name = QStringLiteral("항목 %1").arg(i + 1);
        out.push_back(b.toJson());
    }
    return out;
}

// The page drawn under the layer, as the views draw it.
class PageHost : public QWidget {
public:
    QImage page;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), page);
    }
};

// Members are destroyed in reverse order, so the host goes before the two stores whose addresses
// the layer was given.
struct Scene {
    BOX_INTERFACE_PROVIDER store;
    KEY_INTERFACE_PROVIDER keys;
    PageHost host;
    MovableBoxScreen* layer = nullptr;
    QImage frame;

    Scene() {
        store.loadBoxData(1, pageItems(), true);
        host.resize(int(kWidth), int(kHeight));
        host.page = QImage(1280, int(1280 * kHeight / kWidth), QImage::Format_ARGB32);
        host.page.fill(Qt::white);
        {
            // The inner block ends this painter, so the picture is finished before the layer gets
            // it as its backdrop.
            QPainter p(&host.page);
            for (int y = 40; y < host.page.height(); y += 36)
                p.drawLine(40, y, 1240, y);
        }
        layer = new MovableBoxScreen(QPointF(), 1, kHeight, kWidth, kWidth / 1280, {}, &host, &store, &keys);
        layer->setGeometry(host.rect());
        layer->setBackdrop(host.page);
        // The middle column's first three rows; item 4 is the one the benchmark drags.
        for (int i : {1, 4, 7})
            store.addSelection(i);
        layer->rebuild();
        host.show();
        frame = QImage(host.size(), QImage::Format_ARGB32_Premultiplied);
        // The first paint happens here, before either benchmark starts its timer.
        repaint();
    }
    // Draws the host and its child widgets into the one reused image. No clearing is needed, as
    // the opaque page covers the whole of it.
    void repaint() {
        QPainter p(&frame);
        host.render(&p);
    }
    BoxInputItem_movable* dragged() const {
        for (BoxInputItem_movable* f : layer->frames())
            if (f->boxData()->index == 4)
                return f;
        return nullptr;
    }
};

void BM_DragUpdates(benchmark::State& state) {
    for (auto _ : state) {
        Scene scene;
        BoxInputItem_movable* f = scene.dragged();
        QPointF at(300, 300);
        f->onPanStart(at);
        QElapsedTimer t;
        t.start();
        // The direction flips every 50 updates: the pointer gets at most (50, 25) from its start
        // and is back there after each 100, ten times in all.
        for (int i = 0; i < kUpdates; ++i) {
            // Back and forth, so the items stay inside the page and never stop at its edge.
            const QPointF delta = (i / 50) % 2 == 0 ? QPointF(1, 0.5) : QPointF(-1, -0.5);
            at += delta;
            f->onPanUpdate(at, delta);
            scene.layer->rebuild();
            scene.repaint();
        }
        // Read before the pan ends, so only the updates count.
        g_dragPer = t.nsecsElapsed() / 1e6 / kUpdates;
        f->onPanEnd();
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_DragUpdates)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RepaintFloor(benchmark::State& state) {
    for (auto _ : state) {
        Scene scene;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kUpdates; ++i)
            scene.repaint();
        g_floorPer = t.nsecsElapsed() / 1e6 / kUpdates;
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_RepaintFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vopa_bench::printRatioGoal("page layer drag update (15 items, 3 selected, s 0.5), vs a repaint without changes",
                               g_dragPer, g_floorPer, "ms", 2.0);
    // Judged apart from the ratio: 5 ms over a 3 ms floor meets 2.0 but misses this limit. A
    // missed goal is only printed; the exit code stays 0.
    vopa_bench::printLimitGoal("page layer drag update", g_dragPer, "ms", 4.0);
    return 0;
}
