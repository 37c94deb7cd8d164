// The call screen's video renderer: 2,000 generated 1280 × 720 frames pushed through an appsrc into
// the renderer's appsink at twice the paint rate, each paint taking the newest frame into a QImage
// and drawing it scaled to 640 × 360. Floor, in the same run: a bare copy of each frame's bytes into
// a QImage and the same scaled draw. Compared per painted frame (the renderer drops every other
// frame unconverted); the process's growth over the run is given too.
#include "lib_talk/src/webrtc/vopa_gst.h"
#include "lib_talk/src/webrtc/vopa_media_stream.h"
#include "views/mobile_main/view_vopa_phone_screen_renderer.h"

#include "bench_goal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <gst/app/gstappsrc.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 2000;
constexpr int kDistinct = 16; // generated pictures, cycled
constexpr QSize kTarget(640, 360);

// The generated pictures: a gradient that moves from one picture to the next.
const std::vector<QByteArray>& pictures() {
    static const std::vector<QByteArray> out = [] {
        std::vector<QByteArray> p;
        for (int n = 0; n < kDistinct; ++n) {
            QByteArray bytes(kWidth * kHeight * 4, Qt::Uninitialized);
            auto* px = reinterpret_cast<quint32*>(bytes.data());
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    px[y * kWidth + x] = 0xff000000u | quint32(((x + n * 40) & 0xff) << 16) | quint32(((y + n * 20) & 0xff) << 8) |
                                         quint32((x ^ y) & 0xff);
            p.push_back(bytes);
        }
        return p;
    }();
    return out;
}

struct Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* src = nullptr;
    VopaVideoSink* sink = nullptr;
    explicit Pipeline(VopaVideoSink* s) : sink(s) {
        pipeline = gst_pipeline_new("bench");
        src = gst_element_factory_make("appsrc", nullptr);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, kWidth,
                                            "height", G_TYPE_INT, kHeight, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
        g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
        gst_caps_unref(caps);
        gst_bin_add_many(GST_BIN(pipeline), src, sink->element(), nullptr);
        gst_element_link(src, sink->element());
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }
    ~Pipeline() {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    // Pushes two pictures (wrapped, not copied: making them is not the renderer's work) and waits
    // until the sink has both.
    void pushTwo(int n) {
        const qint64 before = sink->frames();
        for (int k = n; k < n + 2; ++k) {
            const QByteArray& bytes = pictures()[size_t(k % kDistinct)];
            GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<char*>(bytes.constData()),
                                                            gsize(bytes.size()), 0, gsize(bytes.size()), nullptr, nullptr);
            GST_BUFFER_PTS(buffer) = GstClockTime(k) * GST_SECOND / 30;
            gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
        }
        while (sink->frames() < before + 2)
            std::this_thread::yield();
    }
};

qint64 g_painted = 0;
long g_growthKb = -1;

void BM_RendererPath(benchmark::State& state) {
    VopaVideoRenderer renderer;
    renderer.resize(kTarget);
    auto* sink = new VopaVideoSink(&renderer);
    Pipeline p(sink);
    renderer.setSource(sink);
    QImage target(kTarget, QImage::Format_RGB32);
    long startKb = -1;
    for (auto _ : state) {
        for (int n = 0; n < kFrames; n += 2) {
            p.pushTwo(n);
            QCoreApplication::processEvents(); // the sink's notice reaches the renderer
            QPainter painter(&target);
            renderer.paintFrame(painter, target.rect());
            if (n == 200 && startKb < 0)
                startKb = vopa_bench::statusKb("VmRSS"); // after the first frames settled
        }
    }
    g_painted = renderer.framesPainted() / std::max<qint64>(1, state.iterations());
    g_growthKb = vopa_bench::statusKb("VmRSS") - startKb;
    benchmark::DoNotOptimize(target.constBits());
    renderer.setSource(nullptr);
}

void BM_CopyAndScaleFloor(benchmark::State& state) {
    QImage target(kTarget, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int n = 0; n < kFrames; ++n) {
            const QByteArray& bytes = pictures()[size_t(n % kDistinct)];
            const QImage view(reinterpret_cast<const uchar*>(bytes.constData()), kWidth, kHeight, kWidth * 4,
                              QImage::Format_RGB32);
            const QImage copy = view.copy();
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(target.rect()), copy, QRectF(copy.rect()));
        }
    }
    benchmark::DoNotOptimize(target.constBits());
}

BENCHMARK(BM_RendererPath)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyAndScaleFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!vopa_gst::ensureInitialised())
        return 1;
    pictures();
    return vopa_bench::runWithGoals(argc, argv, {}, [](const vopa_bench::GoalReporter& reporter) {
        const double perPaint = reporter.times("BM_RendererPath").wallMs / double(kFrames / 2);
        const double perFrameFloor = reporter.times("BM_CopyAndScaleFloor").wallMs / double(kFrames);
        std::printf("renderer: %lld of %d frames painted per run\n", static_cast<long long>(g_painted), kFrames);
        vopa_bench::printRatioGoal("call renderer per painted frame", perPaint, perFrameFloor, "ms", 1.5);
        // Growth may be zero or below; printed as it is against the limit of four frames' bytes.
        const double growthMb = g_growthKb / 1024.0;
        std::printf("goal | call renderer memory growth over the run | %.2f MB | - | - | < 16.00 MB | %s\n", growthMb,
                    g_growthKb == -1 ? "NOT MEASURED" : (growthMb < 16 ? "met" : "NOT MET"));
    });
}
