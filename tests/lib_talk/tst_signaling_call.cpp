#include "support/test_media_capture.h"
#include "support/vopa_test.h"

#include "lib_talk/src/call_sample/signaling.h"
#include "lib_talk/src/webrtc/vopa_gst.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "testserver/test_server.h"

#include <QCoroTask>
#include <QElapsedTimer>

// Two clients in one process call each other through the loopback relay, with ICE on 127.0.0.1
// and real media: test tone and test picture captured, encoded, sent, received and decoded.
class TestSignalingCall : public QObject {
    Q_OBJECT

    vts::TestServer server;
    TestMediaCapture capture;
    const QString uuid = QStringLiteral("3f1c2a9e-call-0001");

    static User userOf(const QString& code) {
        User u;
        u.userCode = code;
        u.userName = code;
        return u;
    }

    struct Side {
        std::unique_ptr<Signaling> client;
        QList<CallState> states;
        SessionPtr session;
        VopaRemoteStream* remote = nullptr;
    };

    void wire(Side& side, const QString& expectedPeer) {
        side.client->offerCheck = [this, expectedPeer](const QString& peer, const QString& sessionId, const QString&) {
            return peer == expectedPeer && sessionId == expectedPeer + u'_' + uuid;
        };
        Signaling* client = side.client.get();
        side.client->callStateCallback = [&side, client](SessionPtr session, CallState state) {
            side.states.append(state);
            if (state == CallState::CallStateNew)
                side.session = session;
            if (state == CallState::CallStateRinging)
                client->accept(session->sessionId);
        };
        side.client->remoteStreamAddedCallback = [&side](SessionPtr, VopaRemoteStream* stream) { side.remote = stream; };
    }

    static QString missingElements() {
        QStringList missing;
        for (const char* name : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "dtlssrtpdec", "sctpenc", "sctpdec",
                                 "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "vp8enc", "vp8dec", "rtpvp8pay",
                                 "rtpvp8depay", "webrtcdsp", "audiotestsrc", "videotestsrc", "appsrc", "appsink",
                                 "valve", "volume", "videorate", "videoscale", "videoconvert", "audioconvert",
                                 "audioresample", "tee", "queue", "fakesink"}) {
            GstElementFactory* f = gst_element_factory_find(name);
            if (!f)
                missing.append(QString::fromLatin1(name));
            else
                gst_object_unref(f);
        }
        return missing.join(u' ');
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(vopa_gst::ensureInitialised(&error), qPrintable(error));
        const QString missing = missingElements();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing GStreamer elements: ") + missing));
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.callPort = server.callPort();
        s.caFile = vts::TestServer::caFile();
        VopaSettings::setInstance(s);
        VopaMediaCapture::install(&capture);
        setVopaEngineOptions({.loopbackOnly = true});
        DEBUGFLAG = true;
    }
    void cleanupTestCase() { VopaMediaCapture::install(nullptr); }

    void videoCallBothWaysThenDataChannel() {
        QElapsedTimer clock;
        clock.start();
        Side a;
        Side b;
        a.client = std::make_unique<Signaling>(userOf(QStringLiteral("2401")), QStringLiteral("facetalk"), uuid,
                                               QSizeF(640, 640), nullptr, nullptr);
        b.client = std::make_unique<Signaling>(userOf(QStringLiteral("2402")), QStringLiteral("facetalk"), uuid,
                                               QSizeF(640, 640), nullptr, nullptr);
        wire(a, QStringLiteral("2402"));
        wire(b, QStringLiteral("2401"));
        QCoro::waitFor(a.client->connect());
        QCoro::waitFor(b.client->connect());
        QVERIFY(a.client->socket() && a.client->socket()->isOpen());
        QVERIFY(b.client->socket() && b.client->socket()->isOpen());

        QCoro::waitFor(a.client->invite(QStringLiteral("2402"), QStringLiteral("video"), false));
        QCOMPARE(a.states, (QList<CallState>{CallState::CallStateNew, CallState::CallStateInvite}));
        QVERIFY(vopa_test::waitUntil([&] { return a.remote && b.remote; }, 20000));
        QCOMPARE(b.states.mid(0, 2), (QList<CallState>{CallState::CallStateNew, CallState::CallStateRinging}));
        QVERIFY(a.states.contains(CallState::CallStateConnected));

        // 50 pictures each way, sound decoded both ways, RTP counted on both sides.
        const bool flowed = vopa_test::waitUntil(
            [&] {
                return a.remote->videoFrames() >= 50 && b.remote->videoFrames() >= 50 && a.remote->audioBuffers() >= 50 &&
                       b.remote->audioBuffers() >= 50;
            },
            30000);
        QVERIFY2(flowed, qPrintable(QStringLiteral("A got %1 frames, %2 audio buffers, %3 RTP; B got %4, %5, %6")
                                        .arg(a.remote->videoFrames())
                                        .arg(a.remote->audioBuffers())
                                        .arg(a.remote->rtpPackets())
                                        .arg(b.remote->videoFrames())
                                        .arg(b.remote->audioBuffers())
                                        .arg(b.remote->rtpPackets())));
        QVERIFY(a.remote->rtpPackets() > 100 && b.remote->rtpPackets() > 100);
        QVERIFY(!b.remote->video()->lastFrame().isNull());

        // Mute on A silences what B decodes; unmute brings the sound back.
        auto peakOver = [](VopaRemoteStream* r, int ms) {
            r->takeAudioPeak();
            QTest::qWait(ms);
            return r->takeAudioPeak();
        };
        QVERIFY2(peakOver(b.remote, 1200) > 1000, "B hears A before the mute");
        a.client->switchMicState();
        QVERIFY(!a.client->micState);
        QVERIFY(vopa_test::waitUntil([&] { return peakOver(b.remote, 400) < 100; }, 5000));
        a.client->switchMicState();
        QVERIFY(a.client->micState);
        QVERIFY(vopa_test::waitUntil([&] { return peakOver(b.remote, 400) > 1000; }, 5000));

        // Bye: B is told, both sides' pipelines go to NULL.
        SessionPtr aSession = a.session;
        SessionPtr bSession = b.session;
        VopaMediaStreamPtr aStream = a.client->localStream;
        VopaMediaStreamPtr bStream = b.client->localStream;
        QCoro::waitFor(a.client->bye(aSession->sessionId));
        QVERIFY(vopa_test::waitUntil([&] { return b.states.contains(CallState::CallStateBye); }, 5000));
        QVERIFY(vopa_test::waitUntil([&] {
            return aSession->peerConnection->pipelineState() == GST_STATE_NULL &&
                   bSession->peerConnection->pipelineState() == GST_STATE_NULL && aStream->pipelineState() == GST_STATE_NULL &&
                   bStream->pipelineState() == GST_STATE_NULL;
        }));
        QVERIFY(!b.client->session(bSession->sessionId));

        // A "data" invite opens the "fileTransfer" channel on both sides.
        a.session.reset();
        b.session.reset();
        b.states.clear();
        QCoro::waitFor(a.client->invite(QStringLiteral("2402"), QStringLiteral("data"), false));
        QVERIFY(a.session && a.session->dataChannel);
        QCOMPARE(a.session->dataChannel->label(), QStringLiteral("fileTransfer"));
        QVERIFY(vopa_test::waitUntil([&] { return b.session && b.session->dataChannel; }, 15000));
        QVERIFY(vopa_test::waitUntil([&] {
            return a.session->dataChannel->readyState() == QLatin1String("open") &&
                   b.session->dataChannel->readyState() == QLatin1String("open");
        }, 15000));
        QCOMPARE(b.session->dataChannel->label(), QStringLiteral("fileTransfer"));

        SessionPtr dataA = a.session;
        SessionPtr dataB = b.session;
        QCoro::waitFor(a.client->close());
        QCoro::waitFor(b.client->close());
        QVERIFY(vopa_test::waitUntil([&] {
            return dataA->peerConnection->pipelineState() == GST_STATE_NULL &&
                   dataB->peerConnection->pipelineState() == GST_STATE_NULL;
        }));
        qInfo("call test took %lld ms", static_cast<long long>(clock.elapsed()));
    }
};

VOPA_TEST_MAIN(TestSignalingCall)
#include "tst_signaling_call.moc"
