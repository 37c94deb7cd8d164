/*
 * Runs one long scenario on two signaling clients and an in-process server: connect, video call,
 * echo canceller check, mute and unmute, hang-up, data-channel call, close. The clients' callbacks
 * write what they see into a Side, and the test body polls those Sides with waitUntil, which gives
 * up after a timeout. The stages depend on their order, since later ones use the streams and
 * sessions recorded by earlier ones. The server settings and the test capture are put in place
 * before the first client is created.
 */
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

#include <atomic>

// Two clients in one process call each other through the loopback relay, with ICE on 127.0.0.1
// and real media: test tone and test picture captured, encoded, sent, received and decoded.
class TestSignalingCall : public QObject {
    Q_OBJECT

    vts::TestServer server;
    TestMediaCapture capture;
    // Both clients are given this value. With it, A's offerCheck accepts peer 2402 only with the
    // session id "2402_3f1c2a9e-call-0001", and B's accepts 2401 only with
    // "2401_3f1c2a9e-call-0001".
    const QString uuid = QStringLiteral("3f1c2a9e-call-0001");

    static User userOf(const QString& code) {
        User u;
        u.userCode = code;
        u.userName = code;
        return u;
    }

    // What the callbacks of one client have recorded so far. The session pointer holds a
    // reference, while remote is a plain pointer that keeps nothing alive.
    struct Side {
        std::unique_ptr<Signaling> client;
        QList<CallState> states;
        SessionPtr session;
        VopaRemoteStream* remote = nullptr;
    };

    // Call this before connect(), so that no state change is missed. The callbacks hold the Side
    // by reference, so it must stay in place once wired.
    void wire(Side& side, const QString& expectedPeer) {
        side.client->offerCheck = [this, expectedPeer](const QString& peer, const QString& sessionId, const QString&) {
            return peer == expectedPeer && sessionId == expectedPeer + u'_' + uuid;
        };
        // The callback is stored in the client itself, so it captures a plain pointer; the
        // unique_ptr in the Side stays the owner.
        Signaling* client = side.client.get();
        side.client->callStateCallback = [&side, client](SessionPtr session, CallState state) {
            side.states.append(state);
            // A later call replaces the recorded session here, which is how the data call gets
            // into a Side that has already been through the video call.
            if (state == CallState::CallStateNew)
                side.session = session;
            // Answers without a user. In the video call this happens on B alone, because A goes
            // from New to Invite.
            if (state == CallState::CallStateRinging)
                client->accept(session->sessionId);
        };
        side.client->remoteStreamAddedCallback = [&side](SessionPtr, VopaRemoteStream* stream) { side.remote = stream; };
    }

    // The capture's echo canceller of a side, and that its probe sits on the side's playback: the
    // far end's decoded sound passes through it. Empty when all is well.
    static QString echoWiringProblem(const char* side, const VopaMediaStreamPtr& stream) {
        const QString who = QString::fromLatin1(side);
        // A null stream is reported in the same way as a stream without a probe, so callers need
        // not check first.
        GstElement* probe = stream ? stream->echoProbe() : nullptr;
        if (!probe)
            return who + QStringLiteral(": no echo probe");
        // The canceller may sit in a nested bin, so the search is recursive. It stops at the first
        // match.
        GstElement* dsp = nullptr;
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(stream->pipeline()));
        GValue item = G_VALUE_INIT;
        while (!dsp && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* f = gst_element_get_factory(e);
            // Compares the factory's name, which tells the kind of element; the element's own name
            // may be anything.
            if (f && QLatin1String(GST_OBJECT_NAME(f)) == QLatin1String("webrtcdsp"))
                dsp = GST_ELEMENT(gst_object_ref(e));
            // Resetting drops the reference held by the value, which is why a match takes a
            // reference of its own above. The value keeps its type and can take the next item.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        if (!dsp)
            return who + QStringLiteral(": no webrtcdsp in the capture");
        gboolean echoCancel = FALSE;
        gboolean delayAgnostic = FALSE;
        gchar* probeName = nullptr;
        // The string comes back as a newly allocated copy that has to be freed, and it may be
        // null.
        g_object_get(dsp, "echo-cancel", &echoCancel, "delay-agnostic", &delayAgnostic, "probe", &probeName, nullptr);
        const QString named = QString::fromUtf8(probeName ? probeName : "");
        g_free(probeName);
        gst_object_unref(dsp);
        // webrtcdsp finds its echo probe by element name, so the property has to equal the name of
        // the very probe that the stream returns.
        if (!echoCancel || !delayAgnostic || named != QString::fromUtf8(GST_OBJECT_NAME(probe)))
            return who + QStringLiteral(": webrtcdsp echo-cancel %1, delay-agnostic %2, probe \"%3\"")
                             .arg(echoCancel)
                             .arg(delayAgnostic)
                             .arg(named);
        // The returned parent carries a reference, released below. A probe directly in the capture
        // pipeline, or in no bin at all, does not count as being on playback.
        GstObject* parent = gst_object_get_parent(GST_OBJECT(probe));
        const bool onPlayback = parent && parent != GST_OBJECT(stream->pipeline());
        if (parent)
            gst_object_unref(parent);
        if (!onPlayback)
            return who + QStringLiteral(": the echo probe is not on the playback path");
        // Static: a streaming thread may still be in the callback while it is removed.
        static std::atomic<int> passed;
        // The counter outlives the call, and the function runs for A and then for B. Without this
        // reset, A's 20 or more buffers would satisfy B's check at once.
        passed = 0;
        GstPad* src = gst_element_get_static_pad(probe, "src");
        const gulong id = gst_pad_add_probe(
            src, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer data) {
                // Runs on a streaming thread while the test thread reads the count, hence the
                // atomic.
                static_cast<std::atomic<int>*>(data)->fetch_add(1);
                return GST_PAD_PROBE_OK;
            },
            &passed, nullptr);
        const bool flowing = vopa_test::waitUntil([&] { return passed.load() >= 20; }, 10000);
        // Removed before the result is looked at, so that neither outcome leaves the probe or the
        // pad reference behind.
        gst_pad_remove_probe(src, id);
        gst_object_unref(src);
        if (!flowing)
            return who + QStringLiteral(": %1 far-end buffers passed the echo probe").arg(passed.load());
        return {};
    }

    // Returns the names that have no factory, joined by spaces: "vp8enc valve" if those two are
    // absent, empty if none is. Checking up front gives a failure that names the plugin instead of
    // a timeout in the middle of the call.
    static QString missingElements() {
        QStringList missing;
        for (const char* name : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "dtlssrtpdec", "sctpenc", "sctpdec",
                                 "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "vp8enc", "vp8dec", "rtpvp8pay",
                                 "rtpvp8depay", "webrtcdsp", "webrtcechoprobe", "audiotestsrc", "videotestsrc", "appsrc", "appsink",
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
        // Comes first because the factory lookup below needs an initialised GStreamer registry.
        QVERIFY2(vopa_gst::ensureInitialised(&error), qPrintable(error));
        const QString missing = missingElements();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing GStreamer elements: ") + missing));
        // The server has to be running before its port is copied into the settings.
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
    // The installed pointer refers to a member of this object, so it is withdrawn before the
    // object goes away.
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
        // waitFor runs the event loop until the coroutine is done. Both clients are connected
        // before the invite, so that B can be reached when A calls.
        QCoro::waitFor(a.client->connect());
        QCoro::waitFor(b.client->connect());
        QVERIFY(a.client->socket() && a.client->socket()->isOpen());
        QVERIFY(b.client->socket() && b.client->socket()->isOpen());

        QCoro::waitFor(a.client->invite(QStringLiteral("2402"), QStringLiteral("video"), false));
        // An exact comparison works only this early, since Connected is appended later. For the
        // same reason B's list is checked below by its first two entries, and A's later by
        // contains().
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

        // The remote pictures' appsinks must be finalized once their sessions are gone.
        // Static: a failed check must not leave the callbacks a dead counter.
        static std::atomic<int> sinksFinalized;
        sinksFinalized = 0;
        // A weak reference does not keep the element alive; its callback runs when the element is
        // being destroyed, on whichever thread drops the last reference. It is registered now,
        // while both remote streams are known to exist.
        for (VopaRemoteStream* r : {a.remote, b.remote})
            g_object_weak_ref(G_OBJECT(r->video()->element()),
                              [](gpointer data, GObject*) { static_cast<std::atomic<int>*>(data)->fetch_add(1); },
                              &sinksFinalized);

        // Echo cancellation: each capture's canceller reads its probe, which the far end's sound passes.
        const QString echoA = echoWiringProblem("A", a.client->localStream);
        QVERIFY2(echoA.isEmpty(), qPrintable(echoA));
        const QString echoB = echoWiringProblem("B", b.client->localStream);
        QVERIFY2(echoB.isEmpty(), qPrintable(echoB));

        // Mute on A silences what B decodes; unmute brings the sound back.
        auto peakOver = [](VopaRemoteStream* r, int ms) {
            // This first reading is thrown away, so that the returned peak covers the wait and not
            // the sound from before it.
            r->takeAudioPeak();
            QTest::qWait(ms);
            return r->takeAudioPeak();
        };
        // The two limits lie well apart: a peak of 500 counts neither as sound (over 1000) nor as
        // silence (under 100), so a half-faded window keeps the waits below going.
        QVERIFY2(peakOver(b.remote, 1200) > 1000, "B hears A before the mute");
        a.client->switchMicState();
        QVERIFY(!a.client->micState);
        // Sound already on its way can still fill the first windows after the switch, so the
        // measurement is repeated. With 400 ms a window, about twelve fit into the 5 seconds.
        QVERIFY(vopa_test::waitUntil([&] { return peakOver(b.remote, 400) < 100; }, 5000));
        a.client->switchMicState();
        QVERIFY(a.client->micState);
        QVERIFY(vopa_test::waitUntil([&] { return peakOver(b.remote, 400) > 1000; }, 5000));

        // Bye: B is told, both sides' pipelines go to NULL.
        SessionPtr aSession = a.session;
        SessionPtr bSession = b.session;
        // These copies keep the sessions and captures alive after the hang-up, so that their
        // pipeline states can still be read.
        VopaMediaStreamPtr aStream = a.client->localStream;
        VopaMediaStreamPtr bStream = b.client->localStream;
        QCoro::waitFor(a.client->bye(aSession->sessionId));
        QVERIFY(vopa_test::waitUntil([&] { return b.states.contains(CallState::CallStateBye); }, 5000));
        QVERIFY(vopa_test::waitUntil([&] {
            return aSession->peerConnection->pipelineState() == GST_STATE_NULL &&
                   bSession->peerConnection->pipelineState() == GST_STATE_NULL && aStream->pipelineState() == GST_STATE_NULL &&
                   bStream->pipelineState() == GST_STATE_NULL;
        }));
        // B's client no longer finds the session by its id, although the test still holds it.
        QVERIFY(!b.client->session(bSession->sessionId));

        // A "data" invite opens the "fileTransfer" channel on both sides.
        a.session.reset();
        // With both sessions emptied, the checks below can be met only by the new call and not by
        // what the video call left behind.
        b.session.reset();
        b.states.clear();
        QCoro::waitFor(a.client->invite(QStringLiteral("2402"), QStringLiteral("data"), false));
        QVERIFY(a.session && a.session->dataChannel);
        QCOMPARE(a.session->dataChannel->label(), QStringLiteral("fileTransfer"));
        // A's channel has to exist as soon as invite() returns, whereas B's appears only after the
        // offer has reached it, so B is polled.
        QVERIFY(vopa_test::waitUntil([&] { return b.session && b.session->dataChannel; }));
        QVERIFY(vopa_test::waitUntil([&] {
            return a.session->dataChannel->readyState() == QLatin1String("open") &&
                   b.session->dataChannel->readyState() == QLatin1String("open");
        }, 15000));
        QCOMPARE(b.session->dataChannel->label(), QStringLiteral("fileTransfer"));

        // Held for the same reason as the video sessions: the states are read after the clients
        // have closed.
        SessionPtr dataA = a.session;
        SessionPtr dataB = b.session;
        QCoro::waitFor(a.client->close());
        QCoro::waitFor(b.client->close());
        QVERIFY(vopa_test::waitUntil([&] {
            return dataA->peerConnection->pipelineState() == GST_STATE_NULL &&
                   dataB->peerConnection->pipelineState() == GST_STATE_NULL;
        }));
        a.remote = nullptr;
        b.remote = nullptr;
        // These are the test's own last references to the video sessions, the Sides having let go
        // of theirs before the data call. While they were held, the remote appsinks could stay
        // alive and the count below might not reach 2.
        aSession.reset();
        bSession.reset();
        QVERIFY2(vopa_test::waitUntil([&] { return sinksFinalized.load() == 2; }, 10000),
                 qPrintable(QStringLiteral("%1 of 2 remote appsinks finalized").arg(sinksFinalized.load())));
        qInfo("call test took %lld ms", static_cast<long long>(clock.elapsed()));
    }
};

VOPA_TEST_MAIN(TestSignalingCall)
#include "tst_signaling_call.moc"
