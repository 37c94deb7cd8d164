/*
 * Runs a Signaling client with code 2410 against a local TLS server and checks the frames it
 * sends, the states it reports and the media it opens. A plain websocket registered as 2499 plays
 * the remote party; frames reach the client either from that socket or pushed by the server
 * itself. What the client sent is read back from the server's frame record, and what it dropped or
 * failed at is read from debug_reports. The server, the capture backend and the engine options are
 * set up once, while settings, capture flags, log and remote socket are renewed before each test.
 * Most outcomes arrive through the event loop, so the tests poll with waitUntil instead of
 * checking at once.
 */
#include "support/test_media_capture.h"
#include "support/vopa_test.h"

#include "lib_talk/src/call_sample/signaling.h"
#include "lib_talk/src/utils/device_info.h"
#include "lib_talk/src/webrtc/vopa_gst.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/routes/routes.h"
#include "testserver/test_server.h"

#include <QCoroTask>
#include <QSysInfo>
#include <QWebSocket>

using ojson = nlohmann::ordered_json;

// The signalling client's frames against the loopback relay, with a bare websocket as the other
// party, so that every frame either way can be written and read as it stands.
class TestSignalingFrames : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // Installed by address in initTestCase, so this one object has to stay in place for the whole
    // run; init resets it by assignment, which keeps the installed pointer valid.
    TestMediaCapture capture;
    const QString uuid = QStringLiteral("call-uuid-7");

    // The remote party: its socket and the texts that reached it, in arrival order. It lives on
    // the heap, so the pointer held by the receiving lambda does not depend on the test object's
    // member.
    struct Peer {
        QWebSocket ws;
        QStringList received;
    };
    std::unique_ptr<Peer> peer;

    static User userOf(const QString& code) {
        User u;
        u.userCode = code;
        return u;
    }
    // Passes no open or close callback. Tests that check those texts construct their own Signaling
    // with the same code, media and uuid.
    std::unique_ptr<Signaling> newClient() {
        return std::make_unique<Signaling>(userOf(QStringLiteral("2410")), QStringLiteral("facetalk"), uuid,
                                           QSizeF(400, 400), nullptr, nullptr);
    }
    // A failed QVERIFY in here returns only from this helper, but it marks the test as failed, and
    // Qt Test then skips the test function because init calls this.
    void connectPeer() {
        peer = std::make_unique<Peer>();
        // Has to come before open(), since the handshake must already accept a certificate signed
        // by the test server's own CA file.
        peer->ws.setSslConfiguration(VopaTls::configuration(vts::TestServer::caFile()));
        Peer* p = peer.get();
        connect(&peer->ws, &QWebSocket::textMessageReceived, this, [p](const QString& t) { p->received.append(t); });
        peer->ws.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws").arg(server.callPort())));
        QVERIFY(vopa_test::waitUntil([&] { return peer->ws.state() == QAbstractSocket::ConnectedState; }));
        peer->ws.sendTextMessage(QStringLiteral(R"({"type":"new","data":{"name":"peer","id":"2499","user_agent":"t"}})"));
        // Being connected is not enough: a frame addressed to 2499 can be relayed only once the
        // relay has registered that id.
        QVERIFY(vopa_test::waitUntil([&] { return server.callRelay().registeredIds().contains(QStringLiteral("2499")); }));
    }
    void send(const ojson& frame) {
        peer->ws.sendTextMessage(QString::fromStdString(frame.dump()));
    }
    // Frames the client sent through the relay, as texts.
    QStringList clientFrames(const QString& type) const {
        QStringList out;
        for (const QByteArray& f : server.wsFrames()) {
            // Parsing runs with exceptions off, so malformed text gives a value that is no object
            // and is skipped. The sender is taken from "from", or from "id" when "from" is absent,
            // as in the "new" frame. This keeps the remote socket's own frames out: its hello
            // carries id 2499 and does not match 2410.
            const ojson j = ojson::parse(f.toStdString(), nullptr, false);
            if (j.is_object() && j.value("type", std::string()) == type.toStdString() && j.contains("data") &&
                j["data"].is_object() && j["data"].value("from", std::string(j["data"].value("id", std::string()))) == "2410")
                out.append(QString::fromUtf8(f));
        }
        return out;
    }
    // Gives the position of the first report containing the text, or -1. Since -1 is lower than
    // any real position, a comparison of two results proves an order only if the smaller one is
    // known to be found.
    static int logIndex(const QString& part) {
        for (int i = 0; i < debug_reports.size(); ++i)
            if (debug_reports[i].contains(part))
                return i;
        return -1;
    }
    // The address is the only part that differs between candidates of one session, and the log
    // names it, so the tests can tell from the reports which candidate was handled when.
    static ojson candidateFrame(const QString& address, const QString& sessionId) {
        return {{"type", "candidate"},
                {"data",
                 {{"to", "2410"},
                  {"from", "2499"},
                  {"candidate",
                   {{"sdpMLineIndex", 0},
                    {"sdpMid", "0"},
                    {"candidate", QStringLiteral("candidate:1 1 UDP 2015363327 %1 50000 typ host").arg(address).toStdString()}}},
                  {"session_id", sessionId.toStdString()}}}};
    }
    // A real offer from an engine of the test's own.
    static QString makeOfferSdp() {
        // Gives an empty string when the engine cannot be created or yields no description.
        QString error;
        VopaPeerConnectionPtr pc = VopaPeerConnection::create(ojson{{"iceServers", ojson::array()}}, ojson::object(), &error);
        if (!pc)
            return {};
        // The connection has no tracks of its own, so the two receive flags are what make it offer
        // both audio and video.
        VopaSdpResult offer = QCoro::waitFor(pc->createOffer(
            ojson{{"mandatory", {{"OfferToReceiveAudio", true}, {"OfferToReceiveVideo", true}}}}));
        // Only the text is needed. Closing here leaves no second engine running beside the client
        // under test.
        QCoro::waitFor(pc->close());
        return offer.description ? offer.description->sdp : QString();
    }

private slots:
    void initTestCase() {
        QString error;
        // A failure here or at the server start ends the whole run, as Qt Test runs no test
        // function after a failed initTestCase.
        QVERIFY2(vopa_gst::ensureInitialised(&error), qPrintable(error));
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaMediaCapture::install(&capture);
        setVopaEngineOptions({.loopbackOnly = true});
        DEBUGFLAG = true;
    }
    // Restores what tests may have changed: turnReply sets a TURN user in the shared settings, and
    // captureFallBacks switches capture sources off.
    void init() {
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        // Read anew for each test, because failedHandshakeClosesWith500 stops and restarts the
        // server.
        s.callPort = server.callPort();
        s.caFile = vts::TestServer::caFile();
        VopaSettings::setInstance(s);
        // Also puts cameraRequests back to its start value, which the tests counting camera
        // requests rely on.
        capture = TestMediaCapture();
        debug_reports.clear();
        server.call().clearRequests();
        // Comes last because the socket needs the settings' server running and its traffic should
        // fall after the clearing above.
        connectPeer();
    }
    void cleanup() { peer.reset(); }
    // Takes the pointer to the capture member back before the test object is destroyed.
    void cleanupTestCase() { VopaMediaCapture::install(nullptr); }

    void helloIsExactAndPeersReachTheOwner() {
        auto client = newClient();
        QStringList opened;
        QList<SignalingState> states;
        // Stays null until the callback assigns it, so is_object() below doubles as the sign that
        // the list has arrived.
        ojson peers;
        client = std::make_unique<Signaling>(userOf(QStringLiteral("2410")), QStringLiteral("facetalk"), uuid,
                                             QSizeF(400, 400), [&](QString t) { opened.append(t); }, nullptr);
        client->signalingStateCallback = [&](SignalingState s) { states.append(s); };
        client->peersCallback = [&](ojson m) { peers = m; };
        QCoro::waitFor(client->connect());
        QCOMPARE(opened, QStringList{QStringLiteral("SignalingState.ConnectionOpen")});
        QCOMPARE(states, QList<SignalingState>{SignalingState::ConnectionOpen});
        // With kernel type "winnt" and host name "desk1" this gives "vopa winnt(desk1)".
        const QString label = QStringLiteral("vopa %1(%2)").arg(QSysInfo::kernelType(), QSysInfo::machineHostName());
        QCOMPARE(DeviceInfo::label(), label);
        QVERIFY(vopa_test::waitUntil([&] { return !clientFrames(QStringLiteral("new")).isEmpty(); }));
        // Compares the raw text, so the order of the keys counts as well as their values.
        QCOMPARE(clientFrames(QStringLiteral("new")).first(),
                 QStringLiteral(R"({"type":"new","data":{"name":"%1","id":"2410","user_agent":"vopa-talk/windows-plugin 0.0.1"}})")
                     .arg(label));
        QVERIFY(vopa_test::waitUntil([&] { return peers.is_object(); }));
        QCOMPARE(peers["self"].get<std::string>(), std::string("2410"));
        QVERIFY(peers["peers"].is_array());
        // The two entries fit the remote socket registered by init and the client itself.
        QCOMPARE(peers["peers"].size(), std::size_t(2));
        // No TURN user: no TURN request.
        QVERIFY(server.call().requestsTo(QStringLiteral("/api/turn")).isEmpty());
    }

    void framesThatChangeNothing_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("logged");
        // An empty second column means that no log text is looked for; the test then checks only
        // that there is no reply and no session.
        QTest::newRow("keepalive") << R"({"type":"keepalive","data":{}})" << "";
        QTest::newRow("unknown type") << R"({"type":"dance","data":1})" << "";
        QTest::newRow("answer of no session") << R"({"type":"answer","data":{"description":{"sdp":"v=0","type":"answer"},"session_id":"x"}})" << "";
        QTest::newRow("bye of no session") << R"({"type":"bye","data":{"session_id":"x","from":"2499"}})" << "";
        // From here on the rows carry malformed frames, each paired with the part of the report
        // that names the reason for the drop.
        QTest::newRow("not JSON") << "{nope" << "frame dropped: the frame is no JSON object";
        QTest::newRow("a list") << "[1,2]" << "frame dropped: the frame is no JSON object";
        QTest::newRow("no type") << R"({"data":{}})" << "frame dropped: the frame has no type";
        QTest::newRow("peers not a list") << R"({"type":"peers","data":{"a":1}})" << "\"peers\" data is not a list";
        QTest::newRow("leave not a text") << R"({"type":"leave","data":7})" << "\"leave\" data is not a text";
        QTest::newRow("offer without description") << R"({"type":"offer","data":{"from":"2499","media":"video","session_id":"s","description":"v=0"}})" << "\"description\" is not a map";
        QTest::newRow("candidate index a text") << R"({"type":"candidate","data":{"from":"2499","session_id":"s","candidate":{"candidate":"c","sdpMid":"0","sdpMLineIndex":"0"}}})" << "\"sdpMLineIndex\" is not a small whole number";
        QTest::newRow("bye id a number") << R"({"type":"bye","data":{"session_id":5}})" << "bye \"session_id\" is not a text";
    }
    void framesThatChangeNothing() {
        QFETCH(QString, frame);
        QFETCH(QString, logged);
        auto client = newClient();
        // Accepts any offer, so a missing session must come from the frame being dropped and not
        // from a refusal.
        client->offerCheck = [](const QString&, const QString&, const QString&) { return true; };
        QCoro::waitFor(client->connect());
        QVERIFY(vopa_test::waitUntil([&] { return !clientFrames(QStringLiteral("new")).isEmpty(); }));
        // Counts the four frame types the client could answer with. The hello is left out because
        // it is sent anyway.
        auto sentByClient = [&] {
            int n = 0;
            for (const char* type : {"offer", "answer", "candidate", "bye"})
                n += int(clientFrames(QString::fromLatin1(type)).size());
            return n;
        };
        const int before = sentByClient();
        server.wsPush(frame.toUtf8()); // to both sockets; the peer ignores it
        // There is nothing to poll for when the expected result is silence, so the client gets a
        // fixed time in which a wrong reply could show up.
        QTest::qWait(150);
        QCOMPARE(sentByClient(), before); // no reply
        QVERIFY(client->sessions.empty());
        if (!logged.isEmpty())
            QVERIFY2(logIndex(logged) >= 0, qPrintable(debug_reports.join(u'\n')));
    }

    void byeWithoutSessionIsStillSent() {
        auto client = newClient();
        QCoro::waitFor(client->connect());
        // No session has this id, yet the frame goes out with the id as given and the client's own
        // code as sender.
        QCoro::waitFor(client->bye(QStringLiteral("nobody_1")));
        QVERIFY(vopa_test::waitUntil([&] { return !clientFrames(QStringLiteral("bye")).isEmpty(); }));
        QCOMPARE(clientFrames(QStringLiteral("bye")).last(),
                 QStringLiteral(R"({"type":"bye","data":{"session_id":"nobody_1","from":"2410"}})"));
    }

    // Sends one candidate before the offer and two right behind it, then uses the log to prove
    // that all three were applied in the order 1, 2, 3, whether they had to be queued or not.
    void earlyCandidatesAreAppliedInArrivalOrder() {
        const QString sdp = makeOfferSdp();
        QVERIFY(!sdp.isEmpty());
        auto client = newClient();
        QList<CallState> states;
        client->callStateCallback = [&](SessionPtr, CallState s) { states.append(s); };
        // Accepts only if the first argument is the caller and the second the session id. With the
        // two swapped, the offer would be refused and no call state would follow.
        client->offerCheck = [](const QString& p, const QString& s, const QString&) {
            return p == QLatin1String("2499") && s == QLatin1String("2499_x");
        };
        QCoro::waitFor(client->connect());
        const QString sid = QStringLiteral("2499_x");
        send(candidateFrame(QStringLiteral("10.0.0.1"), sid));
        QVERIFY(vopa_test::waitUntil([&] { return client->session(sid) != nullptr; }));
        // Keeping this pointer lets the test check later that the offer fills the same session
        // object and does not replace it, which would lose the queued candidate.
        SessionPtr placeholder = client->session(sid);
        QVERIFY(!placeholder->peerConnection);
        QCOMPARE(placeholder->pendingCandidates.size(), 1);
        // A candidate alone must not announce a call: the owner hears nothing until the offer
        // arrives.
        QVERIFY(states.isEmpty());
        // The offer, then two more candidates while its session is still being built.
        send({{"type", "offer"},
              {"data",
               {{"to", "2410"},
                {"from", "2499"},
                {"description", {{"sdp", sdp.toStdString()}, {"type", "offer"}}},
                {"session_id", sid.toStdString()},
                {"media", "video"}}}});
        // Sent without waiting in between, so that they can arrive before the peer connection is
        // ready.
        send(candidateFrame(QStringLiteral("10.0.0.2"), sid));
        send(candidateFrame(QStringLiteral("10.0.0.3"), sid));
        QVERIFY(vopa_test::waitUntil([&] { return states.size() == 2; }, 10000));
        QCOMPARE(states, (QList<CallState>{CallState::CallStateNew, CallState::CallStateRinging}));
        // The last candidate is the one to wait for: if the order holds, the reports for the first
        // two are already there.
        QVERIFY(vopa_test::waitUntil([&] { return logIndex(QStringLiteral("candidate of 10.0.0.3 dropped")) >= 0; }));
        SessionPtr built = client->session(sid);
        QCOMPARE(built, placeholder); // the offer took over the placeholder
        // Once the connection exists, the queue must be drained, or the early candidates would
        // never take effect.
        QVERIFY(built->peerConnection && built->pendingCandidates.isEmpty());
        // Newest first in the log: 3 before 2 before 1.
        const int i1 = logIndex(QStringLiteral("candidate of 10.0.0.1 dropped"));
        const int i2 = logIndex(QStringLiteral("candidate of 10.0.0.2 dropped"));
        const int i3 = logIndex(QStringLiteral("candidate of 10.0.0.3 dropped"));
        // For three neighbouring reports with the last on top, i3, i2 and i1 would be 0, 1 and 2.
        // The wait above has shown that i3 is found, so a missing i2 or i1, being -1, breaks the
        // chain.
        QVERIFY2(i3 < i2 && i2 < i1 && i1 >= 0, qPrintable(debug_reports.join(u'\n')));
        // Not answered before accept.
        QVERIFY(clientFrames(QStringLiteral("answer")).isEmpty());
        QCoro::waitFor(client->accept(sid));
        QVERIFY(vopa_test::waitUntil([&] { return !clientFrames(QStringLiteral("answer")).isEmpty(); }, 10000));
        const ojson answer = ojson::parse(clientFrames(QStringLiteral("answer")).first().toStdString());
        // The first 40 characters end right after the "description" key. This pins the order "to",
        // "from", "description" without comparing the SDP, which differs from run to run.
        QCOMPARE(QString::fromStdString(answer["data"].dump()).left(40),
                 QStringLiteral(R"({"to":"2499","from":"2410","description")"));
        // The answer carries the media name given to the client's constructor, not the "video" of
        // the offer.
        QCOMPARE(answer["data"]["media"].get<std::string>(), std::string("facetalk"));
        QCoro::waitFor(client->close());
    }

    // A refusal must come before any media is opened: the caller gets a bye, while no session,
    // stream or camera request is left behind.
    void refusedOfferGetsByeAndNoCapture() {
        const QString sdp = makeOfferSdp();
        auto client = newClient();
        client->offerCheck = [](const QString&, const QString&, const QString&) { return false; };
        QCoro::waitFor(client->connect());
        send({{"type", "offer"},
              {"data",
               {{"to", "2410"},
                {"from", "2499"},
                {"description", {{"sdp", sdp.toStdString()}, {"type", "offer"}}},
                {"session_id", "2499_y"},
                {"media", "video"}}}});
        // Waits on the remote socket's own texts, which shows that the bye was relayed to the
        // caller and not merely sent.
        QVERIFY(vopa_test::waitUntil([&] { return peer->received.join(u'\n').contains(QStringLiteral(R"("type":"bye")")); }));
        QCOMPARE(clientFrames(QStringLiteral("bye")).last(),
                 QStringLiteral(R"({"type":"bye","data":{"session_id":"2499_y","from":"2410"}})"));
        QVERIFY(client->sessions.empty());
        QVERIFY(!client->localStream);
        QCOMPARE(capture.cameraRequests, 0);
        QVERIFY(logIndex(QStringLiteral("offer from 2499 for 2499_y refused")) >= 0);
    }

    // Starts an outgoing call and then has the relay cut the other party's connection, which must
    // end the call without any bye from that party.
    void leaveEndsThePeersSessions() {
        auto client = newClient();
        QList<CallState> states;
        client->callStateCallback = [&](SessionPtr, CallState s) { states.append(s); };
        QCoro::waitFor(client->connect());
        QCoro::waitFor(client->invite(QStringLiteral("2499"), QStringLiteral("audio"), false));
        QCOMPARE(client->sessions.size(), std::size_t(1));
        // An outgoing session id is the own code, an underscore and the uuid, here
        // "2410_call-uuid-7".
        QCOMPARE(client->sessions.front().first, QStringLiteral("2410_") + uuid);
        QVERIFY(vopa_test::waitUntil([&] { return !clientFrames(QStringLiteral("offer")).isEmpty(); }, 10000));
        const ojson offer = ojson::parse(clientFrames(QStringLiteral("offer")).first().toStdString());
        QCOMPARE(offer["data"]["media"].get<std::string>(), std::string("audio"));
        // Holds the stream beyond the end of the call, so that its pipeline can still be examined
        // after the client has let go of it. An audio call must have no video track in it.
        VopaMediaStreamPtr stream = client->localStream;
        QVERIFY(stream && stream->getVideoTracks().isEmpty());
        QVERIFY(server.callRelay().closeClient(QStringLiteral("2499")));
        QVERIFY(vopa_test::waitUntil([&] { return states.contains(CallState::CallStateBye); }));
        QVERIFY(client->sessions.empty());
        // Dropping the stream is not enough; the pipeline has to reach the NULL state, in which
        // GStreamer elements hold no devices or other resources.
        QVERIFY(vopa_test::waitUntil([&] { return stream->pipelineState() == GST_STATE_NULL; }));
        QVERIFY(!client->localStream);
    }

    void turnReply_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("iceServers");
        // An empty body means that the server's standard route stays in place; the other rows
        // replace it with their own reply.
        QTest::newRow("fixture") << QByteArray() << R"([{"urls":"turn:127.0.0.1:3478","username":"demo","credential":"demo-turn"}])";
        QTest::newRow("no uris") << QByteArray(R"({"username":"u","password":"secret-pw"})") << "[]";
        QTest::newRow("not an object") << QByteArray(R"(["turn:1.2.3.4"])") << "[]";
        // The byte 0xff cannot occur in valid UTF-8, so the reply is unreadable and must leave an
        // empty server list, not end the connect.
        QTest::newRow("not UTF-8") << QByteArray("{\"uris\":[\"\xff\"]}") << "[]";
    }
    void turnReply() {
        QFETCH(QByteArray, body);
        QFETCH(QString, iceServers);
        // Changes a copy of the settings made by init and installs it before the client exists.
        // The next init removes the TURN user again.
        VopaSettings s = VopaSettings::instance();
        s.turnUser = QStringLiteral("demo");
        VopaSettings::setInstance(s);
        if (!body.isEmpty())
            server.call().route("GET", QStringLiteral("/api/turn"),
                                [body](const vts::HttpRequest&) { return vts::HttpResponse::text(body, 200, "application/json"); });
        auto client = newClient();
        QCoro::waitFor(client->connect());
        QCoro::waitFor(client->connect()); // a client asks once, whatever the reply was
        const QList<vts::HttpRequest> asked = server.call().requestsTo(QStringLiteral("/api/turn"));
        // The count covers both connects above and starts at zero, since init clears the recorded
        // requests.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().query.toString(), QStringLiteral("service=turn&username=demo"));
        QCOMPARE(QString::fromStdString(client->iceServerConfig["iceServers"].dump()), iceServers);
        // The TURN credential from the standard reply and the password from the "no uris" reply
        // must not appear in any report, even when the reply is rejected.
        for (const QString& line : std::as_const(debug_reports))
            QVERIFY2(!line.contains(QStringLiteral("demo-turn")) && !line.contains(QStringLiteral("secret-pw")), qPrintable(line));
        vts::registerFrameRoutes(server); // the fixture's reply again
    }

    void failedHandshakeClosesWith500() {
        server.call().setWebSocketPath(QString(), nullptr); // /ws answers 404 instead of upgrading
        QStringList closed;
        QList<SignalingState> states;
        // Here the last constructor argument is set, the callback that receives the closing text.
        auto client = std::make_unique<Signaling>(userOf(QStringLiteral("2410")), QStringLiteral("facetalk"), uuid,
                                                  QSizeF(400, 400), nullptr, [&](QString t) { closed.append(t); });
        client->signalingStateCallback = [&](SignalingState s) { states.append(s); };
        // The failed handshake does not surface as an exception; connect() finishes and the
        // failure is told through the callbacks and the log.
        QCoro::waitFor(client->connect());
        QCOMPARE(closed.size(), 1);
        // Only the start is fixed, as the text after "reason:" is left open.
        QVERIFY2(closed.first().startsWith(QStringLiteral("SignalingState.ConnectionClosed code:500 reason:")),
                 qPrintable(closed.first()));
        QCOMPARE(states, QList<SignalingState>{SignalingState::ConnectionClosed});
        QVERIFY(logIndex(QStringLiteral("Closed by server [500 => ")) >= 0);
        // The /ws path was taken away above, and the next init opens its remote socket on that
        // path, so the server is restarted before this test ends.
        server.stop();
        QVERIFY(server.start());
    }

    void fixSdp_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Two payload types in one text show that the replacement does not stop at the first
        // match.
        QTest::newRow("every occurrence") << "a=fmtp:102 profile-level-id=640c1f\r\na=fmtp:104 profile-level-id=640c1f\r\n"
                                          << "a=fmtp:102 profile-level-id=42e032\r\na=fmtp:104 profile-level-id=42e032\r\n";
        QTest::newRow("other profiles stay") << "a=fmtp:102 profile-level-id=42001f" << "a=fmtp:102 profile-level-id=42001f";
        QTest::newRow("empty") << "" << "";
    }
    void fixSdp() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Signaling::_fixSdp(in), out);
    }

    void controls() {
        auto client = newClient();
        // Without a stream every control does nothing.
        client->switchMicState();
        client->toggleVideoTransmission();
        // Without a stream the speaker flag stays false. With one, the same call also returns
        // false but flips the flag, so the return value alone does not tell the two cases apart.
        QVERIFY(!client->switchSpeaker());
        QVERIFY(!client->speakerState && !client->micState && !client->videoState && !client->getCamState());
        // Creates the stream directly, without a connection or session, as the controls act only
        // on localStream.
        client->localStream = QCoro::waitFor(client->createStream(QStringLiteral("video"), false));
        QVERIFY(client->localStream);
        // value(0) gives null for an empty list, so a missing track fails the check below instead
        // of crashing.
        VopaMediaTrack* audio = client->localStream->getAudioTracks().value(0);
        VopaMediaTrack* video = client->localStream->getVideoTracks().value(0);
        QVERIFY(audio && video && audio->enabled() && video->enabled());
        QVERIFY(client->getCamState());
        // The own picture reaches the preview sink of the local renderer.
        VopaVideoSink* preview = client->localStream->preview();
        QVERIFY(preview);
        // Frames come from the running pipeline some time after the stream is created, hence the
        // long limit.
        QVERIFY(vopa_test::waitUntil([&] { return preview->frames() > 0; }, 10000));
        QVERIFY(!preview->takeFrame().isNull());
        client->switchMicState();
        // The flag and the track have to change together: the flag is what the owner reads, the
        // track is what decides whether sound is sent.
        QVERIFY(!audio->enabled() && !client->micState);
        client->micOn();
        QVERIFY(audio->enabled() && client->micState);
        client->toggleVideoTransmission();
        // getCamState() follows the video track, so it turns false both here and after
        // cameraOff().
        QVERIFY(!video->enabled() && !client->videoState && !client->getCamState());
        client->toggleVideoTransmission();
        QVERIFY(video->enabled() && client->videoState);
        client->cameraOff();
        QVERIFY(!video->enabled() && !client->getCamState());
        QVERIFY(!client->switchSpeaker()); // the desktop answers false, the flag flips
        QVERIFY(client->speakerState);
        QVERIFY(!client->switchSpeaker());
        QVERIFY(!client->speakerState);
        client->speakerOn();
        QVERIFY(!client->speakerState);
        // close() must release the stream even though this client never connected.
        QCoro::waitFor(client->close());
        QVERIFY(!client->localStream);
    }

    void captureFallBacks_data() {
        QTest::addColumn<bool>("hasCamera");
        QTest::addColumn<bool>("screenWorks");
        QTest::addColumn<bool>("microphoneWorks");
        QTest::addColumn<bool>("useScreen");
        QTest::addColumn<int>("videoTracks");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no camera: sound only") << false << true << true << false << 0 << "";
        // The screen is asked first and refused. The call goes on with one camera track, and the
        // refusal is still logged.
        QTest::newRow("screen gives nothing: camera") << true << false << true << true << 1 << "ERR0R: webRTC createStream in Sigaling--test screen refused";
        // A count of -1 stands for no stream at all. There is a working screen in this row, but it
        // is not asked for, so it does not rescue the call.
        QTest::newRow("nothing at all: bye") << true << true << false << false << -1 << "ERR0R: webRTC createStream in Sigaling--test microphone refused";
    }
    void captureFallBacks() {
        QFETCH(bool, hasCamera);
        QFETCH(bool, screenWorks);
        QFETCH(bool, microphoneWorks);
        QFETCH(bool, useScreen);
        QFETCH(int, videoTracks);
        QFETCH(QString, logged);
        // These run after init has reset the capture object, so the row's values are the ones in
        // force when invite() opens the media.
        capture.hasCamera = hasCamera;
        capture.screenWorks = screenWorks;
        capture.microphoneWorks = microphoneWorks;
        auto client = newClient();
        QList<CallState> states;
        client->callStateCallback = [&](SessionPtr, CallState s) { states.append(s); };
        QCoro::waitFor(client->connect());
        QCoro::waitFor(client->invite(QStringLiteral("2499"), QStringLiteral("video"), useScreen));
        if (videoTracks < 0) {
            // The failed call reports Bye alone, without New or Invite before it, and the other
            // party is still sent a bye frame.
            QCOMPARE(states, QList<CallState>{CallState::CallStateBye});
            QVERIFY(client->sessions.empty());
            QVERIFY(vopa_test::waitUntil([&] { return !clientFrames(QStringLiteral("bye")).isEmpty(); }));
        } else {
            QCOMPARE(states, (QList<CallState>{CallState::CallStateNew, CallState::CallStateInvite}));
            QVERIFY(client->localStream);
            QCOMPARE(client->localStream->getVideoTracks().size(), videoTracks);
            QCOMPARE(client->localStream->getAudioTracks().size(), 1);
            // A missing camera must not be requested at all, while the refused screen leads to
            // exactly one request.
            QCOMPARE(capture.cameraRequests, hasCamera ? 1 : 0);
        }
        if (!logged.isEmpty())
            QVERIFY2(logIndex(logged) >= 0, qPrintable(debug_reports.join(u'\n')));
        QCoro::waitFor(client->close());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the full definition, or the slots would not link.
VOPA_TEST_MAIN(TestSignalingFrames)
#include "tst_signaling_frames.moc"
