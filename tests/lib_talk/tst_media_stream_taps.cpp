#include "support/test_media_capture.h"
#include "support/vopa_test.h"

#include "lib_talk/src/webrtc/vopa_gst.h"
#include "lib_talk/src/webrtc/vopa_media_devices.h"
#include "lib_talk/src/webrtc/vopa_media_stream.h"

#include <QCoroTask>

#include <atomic>

using ojson = nlohmann::ordered_json;

namespace {

// The test tone in 10 ms buffers (100 a second, at 48 kHz), so that a buffer meets a branch while
// it is being joined to the running capture.
class FastToneCapture : public TestMediaCapture {
public:
    GstElement* createMicrophone(QString* error) override {
        GstElement* src = TestMediaCapture::createMicrophone(error);
        if (src)
            g_object_set(src, "samplesperbuffer", 480, nullptr);
        return src;
    }
};

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<std::atomic<qint64>*>(data)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

} // namespace

// Branches joined to a capture that is already running (each call adds one per track) must not stop
// the capture: sound and pictures keep coming from the sources afterwards.
class TestMediaStreamTaps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(vopa_gst::ensureInitialised(&error), qPrintable(error));
    }

    void manyTapsWhileRunning() {
        FastToneCapture capture;
        VopaMediaDevices::Result r = VopaMediaDevices::getUserMedia(
            ojson{{"audio", true}, {"video", {{"mandatory", {{"minWidth", 320}, {"minHeight", 240}, {"minFrameRate", 30}}}}}},
            &capture);
        QVERIFY2(r.stream, qPrintable(r.error));
        const QList<VopaMediaTrack*> tracks = r.stream->getTracks();
        QCOMPARE(tracks.size(), 2);

        // Buffers that leave each source's chain, counted where the chain reaches its tee.
        std::atomic<qint64> counted[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            GstPad* pad = gst_element_get_static_pad(tracks[i]->tee(), "sink");
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countBuffer, &counted[i], nullptr);
            gst_object_unref(pad);
        }
        QVERIFY2(vopa_test::waitUntil([&] { return counted[0] > 0 && counted[1] > 0 && r.stream->preview()->frames() > 0; },
                                      20000),
                 qPrintable(QStringLiteral("audio %1, video %2, preview %3")
                                .arg(counted[0].load())
                                .arg(counted[1].load())
                                .arg(r.stream->preview()->frames())));

        for (int round = 0; round < 40; ++round) {
            for (VopaMediaTrack* track : tracks) {
                QString error;
                QVERIFY2(r.stream->tap(track, &error), qPrintable(error));
            }
            QTest::qWait(5);
        }

        const qint64 audio = counted[0], video = counted[1], preview = r.stream->preview()->frames();
        const bool flowing = vopa_test::waitUntil(
            [&] { return counted[0] > audio + 50 && counted[1] > video + 10 && r.stream->preview()->frames() > preview + 10; },
            20000);
        QVERIFY2(flowing, qPrintable(QStringLiteral("audio %1 → %2, video %3 → %4, preview %5 → %6")
                                         .arg(audio)
                                         .arg(counted[0].load())
                                         .arg(video)
                                         .arg(counted[1].load())
                                         .arg(preview)
                                         .arg(r.stream->preview()->frames())));
        QCoro::waitFor(r.stream->dispose());
    }
};

QTEST_MAIN(TestMediaStreamTaps)
#include "tst_media_stream_taps.moc"
