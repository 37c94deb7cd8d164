// The page frame showing pages: the 20 pages of a PDF carrying 300 items (15 a page), each page
// changed to, rendered at 2048 pixels wide by the frame's renderer, laid under its item layer and the
// frame drawn at device pixel ratio 2, once with the items as editor frames and once as fill-in
// controls; beside a floor of QPdfDocument::render of the same bare pages at the same pixel size, in
// the same run. Goal: within 1.5 times the floor.
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include "bench_goal.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

constexpr int kPages = 20;
constexpr int kItemsPerPage = 15;

double g_framesPer = 0;
double g_controlsPer = 0;
double g_floorPer = 0;

QByteArray fixturePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter p(&writer);
    QFont f(QStringLiteral("NanumGothic"));
    for (int i = 0; i < kPages; ++i) {
        if (i > 0)
            writer.newPage();
        f.setPixelSize(24);
        p.setFont(f);
        p.drawText(QRectF(40, 40, 515, 40), Qt::AlignLeft, QStringLiteral("학습 활동 기록지 %1쪽").arg(i + 1));
        f.setPixelSize(11);
        p.setFont(f);
        for (int y = 100; y < 800; y += 22) {
            p.drawLine(40, y, 555, y);
            p.drawText(QPointF(44, y - 5), QStringLiteral("활동 내용과 느낀 점을 적어 봅시다 · 이름 · 날짜 · 서명 %1").arg(y));
        }
        p.drawRect(QRectF(300, 600, 220, 160));
    }
    p.end();
    return bytes;
}

Json items() {
    static const char* kinds[] = {"text", "number", "phone", "date", "list", "format", "checkbox", "signature"};
    Json out = Json::array();
    int index = 0;
    for (int page = 1; page <= kPages; ++page)
        for (int i = 0; i < kItemsPerPage; ++i) {
            MovableBoxData b;
            b.index = index++;
            b.pageindex = page;
            b.px = 60 + (i % 3) * 400;
            b.py = 120 + (i / 3) * 320;
            b.width = 340;
            b.height = 90;
            b.type = QString::fromLatin1(kinds[i % 8]);
            b.name = QStringLiteral("항목 %1").arg(b.index + 1);
            out.push_back(b.toJson());
        }
    return out;
}

struct Scene {
    BOX_INTERFACE_PROVIDER store;
    KEY_INTERFACE_PROVIDER keys;
    QPdfDocument pdf;
    QBuffer buffer;
    std::unique_ptr<BoxDocumentPageFrameState> state;
    std::unique_ptr<BoxDocumentPageFrame> frame;
    QImage shown;

    explicit Scene(const QByteArray& bytes, bool preview) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        pdf.load(&buffer);
        while (pdf.status() == QPdfDocument::Status::Loading)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        store.loadBoxData(1, items(), true);
        store.setPreviewMode(preview);
        state = std::make_unique<BoxDocumentPageFrameState>(BoxPageFrameView::editor,
                                                            BoxDocumentPageFrameState::Stores{&store, &keys, nullptr, nullptr});
        frame = std::make_unique<BoxDocumentPageFrame>(*state);
        frame->resize(1000, 800);
        frame->show();
        state->setDocument(&pdf);
        shown = QImage(frame->size() * 2, QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(2);
    }

    // One page as a user gets it: changed to, rendered, its items laid over it, the frame drawn.
    void show(int page) {
        const qint64 before = frame->pageImage().cacheKey();
        vopaSignalDetach(state->onPdfPageChanged(page), "bench", zorvDebugPrint);
        // Waited for as the program waits, asleep in the event loop: a spinning wait would take a core
        // from the renderer's threads.
        // The previous page's render is let go when the next is asked for: the wait is for the new one.
        while (frame->pageImage().isNull() || frame->pageImage().cacheKey() == before ||
               frame->itemLayer()->pageNumber() != page)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        frame->sync();
        frame->itemLayer()->rebuild();
        // Drawn straight into the picture, as the screen's backing store is: through a QPainter of
        // its own, QWidget::render() would draw into a fresh window-sized pixmap first and copy it.
        frame->render(&shown);
    }
};

double perPage(const QByteArray& bytes, bool preview) {
    Scene scene(bytes, preview);
    scene.show(1); // warm: fonts, the renderer's thread
    QElapsedTimer t;
    t.start();
    for (int page = 2; page <= kPages; ++page)
        scene.show(page);
    scene.show(1);
    const double per = t.nsecsElapsed() / 1e6 / kPages;
    benchmark::DoNotOptimize(scene.shown.constBits());
    return per;
}

const QByteArray& bytes() {
    static const QByteArray b = fixturePdf();
    return b;
}

void BM_PagesWithFrames(benchmark::State& state) {
    for (auto _ : state)
        g_framesPer = perPage(bytes(), false);
}
BENCHMARK(BM_PagesWithFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PagesWithControls(benchmark::State& state) {
    for (auto _ : state)
        g_controlsPer = perPage(bytes(), true);
}
BENCHMARK(BM_PagesWithControls)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BarePageRenderFloor(benchmark::State& state) {
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes());
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument pdf;
        pdf.load(&buffer);
        while (pdf.status() == QPdfDocument::Status::Loading)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QSizeF points = pdf.pagePointSize(0);
        const QSize size(2048, int(std::lround(2048 * points.height() / points.width())));
        benchmark::DoNotOptimize(pdf.render(0, size).constBits());
        QElapsedTimer t;
        t.start();
        for (int page = 1; page < kPages; ++page)
            benchmark::DoNotOptimize(pdf.render(page, size).constBits());
        benchmark::DoNotOptimize(pdf.render(0, size).constBits());
        g_floorPer = t.nsecsElapsed() / 1e6 / kPages;
    }
}
BENCHMARK(BM_BarePageRenderFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The frame and its items drawn for a screen of density 2.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vopa_bench::printRatioGoal("page frame: a page of 15 items as editor frames at dpr 2, vs rendering the bare page",
                               g_framesPer, g_floorPer, "ms", 1.5);
    vopa_bench::printRatioGoal("page frame: a page of 15 items as fill-in controls at dpr 2, vs rendering the bare page",
                               g_controlsPer, g_floorPer, "ms", 1.5);
    return 0;
}
