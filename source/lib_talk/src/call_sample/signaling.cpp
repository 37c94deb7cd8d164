/*
 * Runs the signalling of calls over a WebSocket: it exchanges offers, answers and ICE candidates
 * as JSON frames and builds one peer connection per session. Received text passes handleText,
 * which drops bad frames, and then onMessage, which acts on the frame type; invite and accept
 * start the outgoing side. The sessions table is the shared state, and an entry goes in before its
 * connection exists, so early candidates and hang-ups find it. All sessions share one localStream.
 * Most methods are coroutines that can resume after the client is gone or the table has changed,
 * hence the repeated checks after co_await. close() ends the sessions before the socket.
 */
#include "lib_talk/src/call_sample/signaling.h"

#include "lib_data/vopa_localization.h"
#include "lib_talk/src/utils/device_info.h"
#include "lib_talk/src/utils/turn.h"
#include "lib_talk/src/webrtc/vopa_media_devices.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"

#include <QTimer>

#include <chrono>
#include <cmath>

using ojson = nlohmann::ordered_json;

namespace {

std::string s(const QString& v) { return v.toStdString(); }
// A value that is not a string, null included, becomes an empty QString instead of throwing.
QString q(const ojson& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// With audio true and video false, mandatory holds OfferToReceiveAudio true and
// OfferToReceiveVideo false; the optional part is the same for every call.
ojson offerAnswerConstraints(bool audio, bool video) {
    ojson c = ojson::object();
    c["mandatory"] = ojson::object();
    c["mandatory"]["OfferToReceiveAudio"] = audio;
    c["mandatory"]["OfferToReceiveVideo"] = video;
    c["optional"] = ojson::array({ojson{{"DtlsSrtpKeyAgreement", true}}});
    return c;
}

// Only the volume differs between the callers: createStream passes 0.7 for the "audio" medium and
// 1.0 for everything else.
ojson audioConstraints(double volume) {
    ojson a = ojson::object();
    a["autoGainControl"] = true;
    a["channelCount"] = 2;
    a["echoCancellation"] = true;
    a["latency"] = 0;
    a["noiseSuppression"] = true;
    a["sampleRate"] = 48000;
    a["sampleSize"] = 16;
    a["volume"] = volume;
    return a;
}

bool isCallType(const QString& t) { return t == QLatin1String("facetalk") || t == QLatin1String("teethtalk"); }

const char* const kAlertText =
    "죄송합니다. 통화 연결을 실패했습니다. 다시 시도해 주세요. 매끄러운 통화 연결을 위해 더 노력하겠습니다.";

} // namespace

QString signalingStateText(SignalingState state) {
    return state == SignalingState::ConnectionOpen ? QStringLiteral("SignalingState.ConnectionOpen")
                                                   : QStringLiteral("SignalingState.ConnectionClosed");
}

// There is no default case, so compilers can warn when a new enumerator is left out; a value
// outside the enum gives an empty string.
QString callStateText(CallState state) {
    switch (state) {
    case CallState::CallStateNew: return QStringLiteral("CallState.CallStateNew");
    case CallState::CallStateRinging: return QStringLiteral("CallState.CallStateRinging");
    case CallState::CallStateInvite: return QStringLiteral("CallState.CallStateInvite");
    case CallState::CallStateConnected: return QStringLiteral("CallState.CallStateConnected");
    case CallState::CallStateBye: return QStringLiteral("CallState.CallStateBye");
    }
    return {};
}

QString Session::toString() const {
    return QStringLiteral("Session(peerId: %1, sessionId: %2)").arg(peerId, sessionId);
}

Signaling::Signaling(User signedIn, QString type, QString uuid, QSizeF size, std::function<void(QString)> openCallback,
                     std::function<void(QString)> closeCallback, QObject* parent)
    : QObject(parent), user(std::move(signedIn)), callType(std::move(type)), callUuid(std::move(uuid)),
      screenSize(size), m_openCallback(std::move(openCallback)), m_closeCallback(std::move(closeCallback)) {
    selfId = user.userCode;
    const VopaSettings& settings = VopaSettings::instance();
    host = settings.apiHost;
    port = settings.callPort;
    // Without a configured STUN server the list stays empty: no public server is asked by default.
    iceServerConfig = ojson::object();
    // The array is created even when it stays empty, so the configuration has the same shape with
    // and without a server.
    iceServerConfig["iceServers"] = ojson::array();
    if (!settings.stunUrl.isEmpty())
        iceServerConfig["iceServers"].push_back(ojson{{"url", s(settings.stunUrl)}});
    peerConnectionConstraints = ojson{{"mandatory", ojson::object()}};
    // These three sets are built once and picked by constraintsFor. They differ only in which
    // media the local side offers to receive.
    dataConstraints = offerAnswerConstraints(false, false);
    videoCallConstraints = offerAnswerConstraints(true, true);
    voiceCallConstraints = offerAnswerConstraints(true, false);
}

Signaling::~Signaling() = default;

// A linear search through a list of id and session pairs; an unknown id gives an empty pointer,
// which callers test.
SessionPtr Signaling::session(const QString& sessionId) const {
    for (const auto& [id, session] : sessions)
        if (id == sessionId)
            return session;
    return {};
}

// Keeps one entry per id. A session that is replaced is only released here, not closed, so a
// caller that may displace a live connection has to close it, as invite does.
void Signaling::putSession(const QString& sessionId, SessionPtr session) {
    for (auto& [id, held] : sessions)
        if (id == sessionId) {
            held = std::move(session);
            return;
        }
    sessions.emplace_back(sessionId, std::move(session));
}

// Removes the entry without closing anything. The returned pointer keeps the session alive, so the
// caller can still close it or report its state.
SessionPtr Signaling::takeSession(const QString& sessionId) {
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        if (it->first == sessionId) {
            // Copied before the erase, which destroys the pair that holds the pointer.
            SessionPtr out = it->second;
            sessions.erase(it);
            return out;
        }
    return {};
}

void Signaling::raise(const SessionPtr& session, CallState state) {
    if (callStateCallback)
        callStateCallback(session, state);
}

// Sets nothing despite its name: it joins the user code and the call uuid, so "u1" and "abc" give
// "u1_abc". The id stays the same as long as both fields do, so a second invite meets the entry of
// the first.
QString Signaling::setCreateSessionId() const { return selfId + u'_' + callUuid; }

// Offers and answers both pass through here before they are set as the local description, and the
// changed text is also what is sent, so both ends work from the same SDP. Text without this
// profile is returned unchanged.
QString Signaling::_fixSdp(QString sdp) {
    return sdp.replace(QStringLiteral("profile-level-id=640c1f"), QStringLiteral("profile-level-id=42e032"));
}

// Without a socket the frame is dropped silently; nothing is queued for a later connection.
void Signaling::_send(const QString& type, const ojson& data) {
    if (m_socket)
        m_socket->send(writeSignalingFrame(type, data));
}

// ---- connecting ----

QCoro::Task<void> Signaling::connect() {
    // A coroutine can resume after this object has been destroyed. The QPointer lives in the
    // coroutine frame and turns null then, so it can be tested after a co_await before any member
    // is touched. The other coroutines here use the same pattern.
    QPointer<Signaling> self(this);
    QUrl endpoint;
    endpoint.setScheme(QStringLiteral("https"));
    endpoint.setHost(host);
    endpoint.setPort(port);
    endpoint.setPath(QStringLiteral("/ws"));
    auto* ws = new SimpleWebSocket(endpoint.toString(), this);
    // Stored before the TURN wait below, so a second connect() during that wait makes this socket
    // the outdated one, which the open handler checks for.
    m_socket = ws;

    if (!turnCredential && !m_turnAsked) {
        m_turnAsked = true; // once per client, whatever the reply
        if (VopaSettings::instance().turnUser.isEmpty()) {
            zorvDebugPrint(QStringLiteral("getTurnCredential: no TURN user is set, no TURN request is made"));
        } else {
            TurnReply reply = co_await getTurnCredential();
            if (!self)
                co_return;
            if (!reply.credential) {
                zorvDebugPrint(QStringLiteral("getTurnCredential error: ") + reply.error);
            } else {
                // Stored before its fields are read, so an unusable reply is not asked for again.
                turnCredential = *reply.credential;
                const ojson& t = *turnCredential;
                // The order of the tests matters: each field is read only after contains has found
                // it, because operator[] on a const json must not be used with a missing key.
                const bool usable = t.contains("uris") && t["uris"].is_array() && !t["uris"].empty() &&
                                    t["uris"][0].is_string() && t.contains("username") && t["username"].is_string() &&
                                    t.contains("password") && t["password"].is_string();
                if (!usable) {
                    zorvDebugPrint(QStringLiteral("getTurnCredential: the reply has no usable uris, username and password"));
                } else {
                    ojson entry = ojson::object();
                    entry["urls"] = t["uris"][0];
                    entry["username"] = t["username"];
                    entry["credential"] = t["password"];
                    // Replaces the whole configuration, so a configured STUN entry is no longer in
                    // it, and only the first address is taken: of two uris the second is ignored.
                    // Peer connections made earlier keep the configuration they were created with.
                    iceServerConfig = ojson{{"iceServers", ojson::array({entry})}};
                }
            }
        }
    }

    // The handlers are set before ws->connect() is awaited, so no event of the connection can come
    // before them.
    ws->openCallback = [this, ws] {
        if (m_socket != ws)
            return;
        if (signalingStateCallback)
            signalingStateCallback(SignalingState::ConnectionOpen);
        ojson hello = ojson::object();
        hello["name"] = s(DeviceInfo::label());
        hello["id"] = s(selfId);
        hello["user_agent"] = "vopa-talk/windows-plugin 0.0.1";
        // Sent before m_openCallback runs, so whatever that callback sends follows the "new" frame
        // that announces this client.
        _send(QStringLiteral("new"), hello);
        if (m_openCallback)
            m_openCallback(signalingStateText(SignalingState::ConnectionOpen));
    };
    ws->messageCallback = [this](const QString& message) { handleText(message); };
    ws->closeCallback = [this](int code, const QString& reason) {
        zorvDebugPrint(QStringLiteral("Closed by server [%1 => %2]!").arg(code).arg(reason));
        if (m_closeCallback)
            m_closeCallback(QStringLiteral("SignalingState.ConnectionClosed code:%1 reason:%2").arg(code).arg(reason));
        if (signalingStateCallback)
            signalingStateCallback(SignalingState::ConnectionClosed);
    };
    co_await ws->connect();
}

void Signaling::handleText(const QString& text) {
    QString error;
    std::optional<SignalingFrame> frame = readSignalingFrame(text, &error);
    if (!frame) {
        zorvDebugPrint(QStringLiteral("call signalling: frame dropped: ") + error);
        return;
    }
    // onMessage reads fields through const operator[], which needs the keys to be present, so a
    // frame must pass this check before it is handed on.
    error = checkSignalingFrame(*frame);
    if (!error.isEmpty()) {
        zorvDebugPrint(QStringLiteral("call signalling: \"%1\" frame dropped: %2").arg(frame->type, error));
        return;
    }
    // The task is not awaited, so a frame that waits for media does not hold up the next one, and
    // the handlers of several frames can interleave at each co_await.
    onMessage(std::move(*frame)); // each frame runs on its own
}

// ---- received frames ----

QCoro::Task<void> Signaling::onMessage(SignalingFrame frame) {
    QPointer<Signaling> self(this);
    // References into the by-value parameter, which lives in the coroutine frame, so they stay
    // valid across every co_await below.
    const ojson& data = frame.data;
    const QString& type = frame.type;
    if (type == QLatin1String("peers")) {
        if (peersCallback)
            peersCallback(ojson{{"self", s(selfId)}, {"peers", data}});
    } else if (type == QLatin1String("offer")) {
        const QString peerId = q(data["from"]);
        const QString sessionId = q(data["session_id"]);
        const QString media = q(data["media"]);
        const VopaSessionDescription description{q(data["description"]["sdp"]), q(data["description"]["type"])};
        // An unset offerCheck refuses every offer. The refusal sends "bye" for the offered session
        // id and leaves the table untouched.
        if (!offerCheck || !offerCheck(peerId, sessionId, media)) {
            zorvDebugPrint(QStringLiteral("call signalling: offer from %1 for %2 refused").arg(peerId, sessionId));
            _send(QStringLiteral("bye"), ojson{{"session_id", s(sessionId)}, {"from", s(selfId)}});
            co_return;
        }
        // The entry is in the table from the start, so candidates that arrive while the session is
        // being built join its pending list in arrival order.
        SessionPtr existing = session(sessionId);
        // An existing entry may be the placeholder made by a candidate that came before its offer;
        // reusing it keeps the candidates it has collected.
        SessionPtr target = existing ? existing : std::make_shared<Session>();
        if (!existing) {
            target->peerId = peerId;
            target->sessionId = sessionId;
            putSession(sessionId, target);
        }
        SessionPtr built = co_await _createSession(target, media, peerId, false, sessionId);
        if (!self)
            co_return;
        // Compared by pointer, not by id, so an entry that was removed or replaced during the wait
        // is noticed. Whoever removed it may have found no connection on it yet, so the one just
        // built has to be closed here.
        if (session(sessionId) != target) { // hung up meanwhile
            if (built && built->peerConnection)
                co_await built->peerConnection->close();
            co_return;
        }
        if (!built) {
            endWithoutMedia(target);
            co_return;
        }
        const QString error = co_await built->peerConnection->setRemoteDescription(description);
        if (!self)
            co_return;
        if (!error.isEmpty()) {
            zorvDebugPrint(QStringLiteral("call signalling: offer of %1 not applied: %2").arg(sessionId, error));
            co_return;
        }
        // Only after the remote description is applied can the connection take candidates, so the
        // ones collected so far are handed over now.
        co_await drainPending(built);
        if (!self)
            co_return;
        // Raised after the offer is applied, so a listener may call accept() straight from the
        // Ringing state and an answer can be created.
        raise(built, CallState::CallStateNew);
        raise(built, CallState::CallStateRinging);
    } else if (type == QLatin1String("answer")) {
        SessionPtr held = session(q(data["session_id"]));
        if (held && held->peerConnection) {
            // Not awaited: the Connected state below reports that an answer has arrived, not that
            // it has been applied.
            applyRemoteAnswer(held, {q(data["description"]["sdp"]), q(data["description"]["type"])});
            raise(held, CallState::CallStateConnected);
        }
    } else if (type == QLatin1String("candidate")) {
        const ojson& c = data["candidate"];
        // sdpMid may be missing and then becomes empty, while sdpMLineIndex has to be there as a
        // number, since get<int> throws on other types.
        VopaIceCandidate candidate{q(c["candidate"]), q(c.value("sdpMid", ojson())), c["sdpMLineIndex"].get<int>()};
        const QString sessionId = q(data["session_id"]);
        SessionPtr held = session(sessionId);
        if (!held) {
            // A candidate can overtake its offer while that is still on its way. The placeholder
            // has no connection; it only holds the candidates until the offer branch adopts it.
            auto placeholder = std::make_shared<Session>();
            placeholder->peerId = q(data["from"]);
            placeholder->sessionId = sessionId;
            placeholder->pendingCandidates.append(candidate);
            putSession(sessionId, placeholder);
        } else if (!held->peerConnection || !held->remoteDescriptionSet || !held->pendingCandidates.isEmpty()) {
            // A candidate goes straight to the connection only when nothing is queued. If
            // drainPending is waiting on c1 with c2 still in the list, a new c3 joins behind c2
            // instead of overtaking it.
            held->pendingCandidates.append(candidate);
        } else {
            const QString error = co_await held->peerConnection->addCandidate(candidate);
            if (!error.isEmpty() && self)
                zorvDebugPrint(QStringLiteral("call signalling: candidate not added: ") + error);
        }
    } else if (type == QLatin1String("leave")) {
        const QString peerId = q(data);
        // Collected first, because takeSession erases from the table and other frames can change
        // it during the co_await; looping over the table directly would use invalid iterators.
        std::vector<SessionPtr> left;
        for (const auto& [id, held] : sessions)
            if (held->peerId == peerId)
                left.push_back(held);
        for (const SessionPtr& held : left) {
            takeSession(held->sessionId);
            co_await _closeSession(held);
            if (!self)
                co_return;
            raise(held, CallState::CallStateBye);
        }
    } else if (type == QLatin1String("bye")) {
        // Taking the entry out first means that a second "bye" for the same id finds nothing and
        // raises no second state.
        SessionPtr held = takeSession(q(data["session_id"]));
        if (held) {
            // Listeners hear of the hang-up at once, without waiting for the capture and the
            // connection to shut down.
            raise(held, CallState::CallStateBye);
            _closeSession(held); // not awaited
        }
    }
    // "keepalive" and every other type: no reply, no change.
}

// On failure the pending list is left alone and remoteDescriptionSet is not touched, so candidates
// of a session without an applied description keep queueing.
QCoro::Task<void> Signaling::applyRemoteAnswer(SessionPtr held, VopaSessionDescription description) {
    QPointer<Signaling> self(this);
    const QString error = co_await held->peerConnection->setRemoteDescription(std::move(description));
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        zorvDebugPrint(QStringLiteral("call signalling: answer of %1 not applied: %2").arg(held->sessionId, error));
        co_return;
    }
    co_await drainPending(held);
}

QCoro::Task<void> Signaling::drainPending(SessionPtr held) {
    QPointer<Signaling> self(this);
    held->remoteDescriptionSet = true;
    // The list is read again on every pass, because onMessage can append to it while addCandidate
    // is awaited. A candidate that fails is logged and the rest still go through.
    while (!held->pendingCandidates.isEmpty() && held->peerConnection) {
        const VopaIceCandidate next = held->pendingCandidates.takeFirst();
        const QString error = co_await held->peerConnection->addCandidate(next);
        if (!self)
            co_return;
        if (!error.isEmpty())
            zorvDebugPrint(QStringLiteral("call signalling: candidate not added: ") + error);
    }
}

// The caller must pass a pointer of its own, not a reference to the table's entry, because
// takeSession erases that entry before raise uses the argument. Listeners therefore see a table
// without the session.
void Signaling::endWithoutMedia(const SessionPtr& held) {
    zorvDebugPrint(QStringLiteral("call signalling: no local media for %1, the session ends").arg(held->sessionId));
    _send(QStringLiteral("bye"), ojson{{"session_id", s(held->sessionId)}, {"from", s(selfId)}});
    takeSession(held->sessionId);
    raise(held, CallState::CallStateBye);
}

// ---- sessions ----

QCoro::Task<void> Signaling::invite(QString peerId, QString media, bool useScreen) {
    QPointer<Signaling> self(this);
    const QString sessionId = setCreateSessionId();
    SessionPtr placeholder = std::make_shared<Session>();
    placeholder->peerId = peerId;
    placeholder->sessionId = sessionId;
    // Looked up before putSession, which would otherwise drop the last reference the table has to
    // the earlier session.
    SessionPtr replaced = session(sessionId);
    // In the table before the wait, so that a "bye", a "leave" or close() arriving while the media
    // are opened can remove it; the pointer comparison below then notices.
    putSession(sessionId, placeholder);
    if (replaced && replaced->peerConnection)
        replaced->peerConnection->close(); // the earlier invite's connection is not used again
    SessionPtr built = co_await _createSession(placeholder, media, peerId, useScreen, sessionId);
    if (!self)
        co_return;
    if (session(sessionId) != placeholder) {
        if (built && built->peerConnection)
            co_await built->peerConnection->close();
        co_return;
    }
    if (!built) {
        endWithoutMedia(placeholder);
        co_return;
    }
    // The channel has to exist before the offer is created, otherwise the offer would not describe
    // it.
    if (media == QLatin1String("data"))
        _createDataChannel(built);
    // Since this is not awaited, the states below can be raised before the offer has been sent; a
    // failure is reported by _createOffer itself.
    _createOffer(built, media); // not awaited
    raise(built, CallState::CallStateNew);
    raise(built, CallState::CallStateInvite);
}

QCoro::Task<SessionPtr> Signaling::_createSession(SessionPtr held, QString media, QString peerId, bool useScreen,
                                                  QString sessionId) {
    QPointer<Signaling> self(this);
    // Fills the object it is given rather than a new one, because the callers compare that very
    // pointer with the table afterwards. The result is empty when there is no capture, no peer
    // connection or no added stream.
    SessionPtr newSession = held ? held : std::make_shared<Session>();
    newSession->peerId = peerId;
    newSession->sessionId = sessionId;
    const bool isData = media == QLatin1String("data");
    if (!isData) {
        VopaMediaStreamPtr previous = localStream;
        VopaMediaStreamPtr stream = co_await createStream(media, useScreen);
        if (!self)
            co_return {};
        // A failed capture is tried once more with the other source: camera first means screen
        // second, and the other way round. Only when both fail does the session go without media.
        if (!stream)
            stream = co_await createStream(media, !useScreen);
        if (!self)
            co_return {};
        if (!stream)
            co_return {};
        // The earlier capture is released only after a new one has succeeded, so a failed attempt
        // leaves it in place.
        if (previous && previous != stream)
            co_await previous->dispose(); // a second capture replaces the first one
        localStream = stream;
        const QList<VopaMediaTrack*> audio = stream->getAudioTracks();
        if (!audio.isEmpty() && isCallType(callType)) {
            audio.first()->setEnabled(false);
            audio.first()->setEnabled(true);
            // The loudspeaker of the track is a phone's; the desktop plays through its one output.
        }
    }
    QString error;
    // A copy, so that sdpSemantics does not end up in the shared configuration.
    ojson configuration = iceServerConfig;
    configuration["sdpSemantics"] = "plan-b"; // webrtcbin speaks unified plan only
    VopaPeerConnectionPtr pc = VopaPeerConnection::create(configuration, peerConnectionConstraints, &error);
    if (!pc) {
        zorvDebugPrint(QStringLiteral("call signalling: no peer connection: ") + error);
        co_return {};
    }
    // The session owns the connection and the connection owns these handlers. A strong pointer in
    // them would close a cycle and keep both alive for good, so each handler locks the weak one
    // and does nothing once the session is gone.
    std::weak_ptr<Session> weak = newSession;
    if (!isData) {
        pc->onAddStream = [self, weak](VopaRemoteStream* stream) {
            if (SessionPtr held = weak.lock(); self && held && self->remoteStreamAddedCallback)
                self->remoteStreamAddedCallback(held, stream);
        };
        const QString addError = co_await pc->addStream(localStream);
        if (!self)
            co_return {};
        if (!addError.isEmpty()) {
            zorvDebugPrint(QStringLiteral("call signalling: local stream not added: ") + addError);
            // The session does not know this connection yet, so nobody else could close it.
            co_await pc->close();
            co_return {};
        }
    }
    // Set before any description is applied, because gathering starts with the local description
    // and candidates could otherwise be missed.
    pc->onIceCandidate = [self, weak](const VopaIceCandidate& candidate) {
        if (SessionPtr held = weak.lock(); self && held)
            self->sendCandidateLater(held->peerId, held->sessionId, candidate);
    };
    pc->onRemoveStream = [self, weak](VopaRemoteStream* stream) {
        if (SessionPtr held = weak.lock(); self && held && self->remoteStreamRemovedCallback)
            self->remoteStreamRemovedCallback(held, stream);
    };
    pc->onDataChannel = [self, weak](std::shared_ptr<VopaDataChannel> channel) {
        if (SessionPtr held = weak.lock(); self && held)
            self->_addDataChannel(held, std::move(channel));
    };
    // Assigned last: until now the session shows a null peerConnection, which makes onMessage
    // queue incoming candidates instead of adding them to a half-prepared connection.
    newSession->peerConnection = pc;
    co_return newSession;
}

// Each candidate gets a timer of its own and copies of its values, since the handler's reference
// ends long before the delay of 1000 ms by default is over. The socket is looked up when the timer
// fires.
void Signaling::sendCandidateLater(QString peerId, QString sessionId, VopaIceCandidate candidate) {
    // The wait is a timer of this client, so it ends with the client and nothing fires after it.
    auto* wait = new QTimer(this);
    wait->setSingleShot(true);
    QObject::connect(wait, &QTimer::timeout, this, [this, wait, peerId, sessionId, candidate] {
        // deleteLater, because the timer is still emitting its signal and must not be destroyed
        // inside it.
        wait->deleteLater();
        ojson c = ojson::object();
        c["sdpMLineIndex"] = candidate.sdpMLineIndex;
        c["sdpMid"] = s(candidate.sdpMid);
        c["candidate"] = s(candidate.candidate);
        ojson data = ojson::object();
        data["to"] = s(peerId);
        data["from"] = s(selfId);
        data["candidate"] = c;
        data["session_id"] = s(sessionId);
        _send(QStringLiteral("candidate"), data);
    });
    wait->start(VopaTiming::ms("call.candidateDelay", 1000));
}

// A name outside these three, such as "audio", gives an empty object, which is why _createOffer
// passes callType for everything but "data".
ojson Signaling::constraintsFor(const QString& media) const {
    if (media == QLatin1String("data"))
        return dataConstraints;
    if (media == QLatin1String("facetalk"))
        return videoCallConstraints;
    if (media == QLatin1String("teethtalk"))
        return voiceCallConstraints;
    return ojson::object();
}

QCoro::Task<void> Signaling::_createOffer(SessionPtr held, QString media) {
    QPointer<Signaling> self(this);
    if (!held->peerConnection) {
        zorvDebugPrint(QStringLiteral("_createOffer() 실패: RTCPeerConnection이 null입니다."));
        co_return;
    }
    // The constraints follow the type of the call, while the frame carries the medium unchanged:
    // with callType "teethtalk" and media "audio" the voice constraints apply and the peer still
    // reads "audio".
    const ojson constraints = constraintsFor(media == QLatin1String("data") ? media : callType);
    VopaSdpResult offer = co_await held->peerConnection->createOffer(constraints);
    if (!self)
        co_return;
    QString error = offer.error;
    if (offer.description) {
        VopaSessionDescription fixed{_fixSdp(offer.description->sdp), offer.description->type};
        error = co_await held->peerConnection->setLocalDescription(fixed);
        if (!self)
            co_return;
        if (error.isEmpty()) {
            ojson data = ojson::object();
            data["to"] = s(held->peerId);
            data["from"] = s(selfId);
            data["description"] = ojson{{"sdp", s(fixed.sdp)}, {"type", s(fixed.type)}};
            data["session_id"] = s(held->sessionId);
            data["media"] = s(media);
            _send(QStringLiteral("offer"), data);
            // Success leaves here, so the lines below serve both failures: no offer created, or
            // one that could not be set as the local description.
            co_return;
        }
    }
    zorvDebugPrint(QStringLiteral("_createOffer() error: ") + error);
    // The alert appears only when a presenter has been installed; otherwise the log entry is the
    // only trace.
    if (const VopaAlertPresenter& present = vopaAlertPresenter())
        present(QString(), QString::fromUtf8(kAlertText), getLocalizedLabel(QStringLiteral("ok")), [] {});
}

// Does nothing for an unknown session or a type that is not a call. The answer uses this client's
// callType, not the medium named in the offer.
QCoro::Task<void> Signaling::accept(QString sessionId) {
    SessionPtr held = session(sessionId);
    if (!held || !isCallType(callType))
        co_return;
    _createAnswer(held, callType); // not awaited
}

QCoro::Task<void> Signaling::_createAnswer(SessionPtr held, QString media) {
    QPointer<Signaling> self(this);
    zorvDebugPrint(QStringLiteral("_createAnswer() session: %1, media: %2").arg(held->toString(), media));
    std::optional<VopaSessionDescription> answer;
    QString error;
    if (held->peerConnection) {
        VopaSdpResult r = co_await held->peerConnection->createAnswer(constraintsFor(media));
        if (!self)
            co_return;
        answer = r.description;
        error = r.error;
    }
    // A session without a connection also ends up here, with an empty error, so only the first
    // message is logged. No frame is sent in either case.
    if (!answer) {
        zorvDebugPrint(QStringLiteral("_createAnswer() 앤서 생성 실패: RTCSessionDescription 객체가 null입니다."));
        if (!error.isEmpty())
            zorvDebugPrint(QStringLiteral("_createAnswer() 예외 발생: ") + error);
        co_return;
    }
    VopaSessionDescription fixed{_fixSdp(answer->sdp), answer->type};
    // Must succeed before the answer goes out, so the peer never receives a description that this
    // side has not applied.
    error = co_await held->peerConnection->setLocalDescription(fixed);
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        zorvDebugPrint(QStringLiteral("_createAnswer() 예외 발생: ") + error);
        co_return;
    }
    ojson data = ojson::object();
    data["to"] = s(held->peerId);
    data["from"] = s(selfId);
    data["description"] = ojson{{"sdp", s(fixed.sdp)}, {"type", s(fixed.type)}};
    data["session_id"] = s(held->sessionId);
    data["media"] = s(media);
    _send(QStringLiteral("answer"), data);
    // The loudspeaker switches are a phone's; the microphone goes on everywhere.
    micOn();
}

void Signaling::_createDataChannel(const SessionPtr& held) {
    if (!held->peerConnection)
        return;
    // Messages arrive in order, but one is given up after 30 retransmissions, so delivery is not
    // guaranteed. With negotiated false the channel is announced in-band, and the peer learns of
    // it through its own onDataChannel.
    ojson init = ojson::object();
    init["ordered"] = true;
    init["maxRetransmits"] = 30;
    init["protocol"] = "sctp";
    init["negotiated"] = false;
    init["id"] = 0;
    auto channel = held->peerConnection->createDataChannel(QStringLiteral("fileTransfer"), init);
    if (channel)
        _addDataChannel(held, std::move(channel));
    else
        zorvDebugPrint(QStringLiteral("call signalling: the data channel was not created"));
}

// Channels created here and channels opened by the peer both end up in this one slot; a later one
// replaces the earlier without closing it.
void Signaling::_addDataChannel(const SessionPtr& held, std::shared_ptr<VopaDataChannel> channel) {
    held->dataChannel = std::move(channel);
}

// ---- capture ----

QCoro::Task<VopaMediaStreamPtr> Signaling::createStream(QString media, bool useScreen) {
    if (media == QLatin1String("audio")) {
        // This branch ignores useScreen, so the second attempt in _createSession repeats the same
        // microphone request.
        ojson request = ojson::object();
        request["video"] = false;
        request["audio"] = audioConstraints(0.7);
        VopaMediaDevices::Result r = VopaMediaDevices::getUserMedia(request, capture);
        if (!r.stream) {
            zorvDebugPrint(QStringLiteral("VOIP %1 Error:%2").arg(media, r.error));
            co_return {};
        }
        // Called before _createSession assigns localStream, so a listener has to use the stream it
        // is given; the member may still hold the previous capture.
        if (localStreamCallback)
            localStreamCallback(r.stream);
        co_return r.stream;
    }
    const double width = screenSize.width();
    // A height of zero would divide by zero below, so 1 stands in for it.
    const double height = screenSize.height() > 0 ? screenSize.height() : 1;
    ojson mandatory = ojson::object();
    // Keeps the shape of the screen at a height of 640: a 1920 by 1080 screen gives 1137.8,
    // rounded up to 1138.
    mandatory["minWidth"] = int(std::ceil(width / height * 640));
    mandatory["minHeight"] = 640;
    mandatory["minFrameRate"] = 24;
    ojson request = ojson::object();
    request["video"] = ojson{{"mandatory", mandatory}, {"facingMode", "user"}};
    request["audio"] = audioConstraints(1.0);
    bool camera = false;
    for (const VopaMediaDeviceInfo& device : VopaMediaDevices::enumerateDevices(capture))
        camera = camera || device.kind == QLatin1String("videoinput");
    VopaMediaDevices::Result r;
    if (useScreen) {
        r = VopaMediaDevices::getDisplayMedia(request, capture);
    } else {
        // Without a camera the request becomes audio only instead of failing. The stream then has
        // no video track, and the camera controls further down do nothing.
        if (!camera)
            request["video"] = false;
        r = VopaMediaDevices::getUserMedia(request, capture);
    }
    if (!r.stream) {
        zorvDebugPrint(QStringLiteral("ERR0R: webRTC createStream in Sigaling--") + r.error);
        co_return {};
    }
    if (localStreamCallback)
        localStreamCallback(r.stream);
    co_return r.stream;
}

// ---- closing ----

QCoro::Task<void> Signaling::stopLocalStream() {
    if (!localStream)
        co_return;
    // A local copy, because the member can be given a new capture while dispose() is awaited.
    VopaMediaStreamPtr stream = localStream;
    for (VopaMediaTrack* track : stream->getTracks()) {
        // Disabled at once, so nothing more is sent, and stopped 300 ms later by default. The
        // timer holds the stream, and the QPointer covers a track deleted in the meantime.
        track->setEnabled(false);
        QPointer<VopaMediaTrack> guard(track);
        QTimer::singleShot(VopaTiming::ms("call.trackStop", 300), this, [guard, stream] {
            if (guard)
                guard->stop();
        });
    }
    co_await stream->dispose();
    // Cleared only if it is still the stream stopped here; a capture opened during the wait must
    // survive.
    if (localStream == stream)
        localStream.reset();
}

// Stops the shared localStream first, so closing one session ends the capture for the others too.
// The table is left as it is; callers remove the entry when they need that.
QCoro::Task<void> Signaling::_closeSession(SessionPtr held) {
    QPointer<Signaling> self(this);
    co_await stopLocalStream();
    if (!self)
        co_return;
    if (held->peerConnection)
        co_await held->peerConnection->close();
    if (held->dataChannel)
        co_await held->dataChannel->close();
}

// The frame goes out even when the id is unknown here. CallStateBye is not raised for a hang-up
// started on this side, so the caller has to update its own view.
QCoro::Task<void> Signaling::bye(QString sessionId) {
    _send(QStringLiteral("bye"), ojson{{"session_id", s(sessionId)}, {"from", s(selfId)}});
    if (SessionPtr held = session(sessionId))
        _closeSession(held); // not awaited; the entry stays until close()
    co_return;
}

// Closes every session without sending frames or raising states, so peers that should be told need
// a bye() beforehand.
QCoro::Task<void> Signaling::_cleanSessions() {
    co_await stopLocalStream();
    for (const auto& [id, held] : sessions) {
        SessionPtr keep = held;
        // The session is passed as a parameter, not captured: a parameter is copied into the
        // coroutine frame, while captures would vanish with the temporary lambda. The copy also
        // outlives sessions.clear(), which does not wait for these tasks.
        [](SessionPtr h) -> QCoro::Task<void> {
            if (h->peerConnection)
                co_await h->peerConnection->close();
            if (h->dataChannel)
                co_await h->dataChannel->close();
        }(keep);
    }
    sessions.clear();
}

QCoro::Task<void> Signaling::close() {
    QPointer<Signaling> self(this);
    co_await _cleanSessions();
    // The socket is closed after the sessions, and only if the client outlived the wait.
    if (self && m_socket)
        m_socket->close();
}

// ---- device controls ----

VopaMediaTrack* Signaling::firstTrack(const char* kind) const {
    if (!localStream)
        return nullptr;
    // Any kind other than "audio" is taken as video.
    const QList<VopaMediaTrack*> tracks = QLatin1String(kind) == QLatin1String("audio") ? localStream->getAudioTracks()
                                                                                       : localStream->getVideoTracks();
    return tracks.isEmpty() ? nullptr : tracks.first();
}

void Signaling::switchMicState() {
    if (VopaMediaTrack* track = firstTrack("audio")) {
        track->setEnabled(!track->enabled());
        // Read back from the track, so micState follows what the track reports rather than what
        // was asked of it. Without an audio track nothing changes.
        micState = track->enabled();
    }
}

void Signaling::toggleVideoTransmission() {
    if (VopaMediaTrack* track = firstTrack("video")) {
        track->setEnabled(!track->enabled());
        videoState = track->enabled();
    }
}

// speakerState flips whenever there is a local stream, but the result is false either way, so
// callers cannot read the new state from it.
bool Signaling::switchSpeaker() {
    if (!localStream)
        return false;
    speakerState = !speakerState;
    // Only a phone routes a track to its loudspeaker; the desktop answers false.
    return false;
}

// Needs a video track in the local stream. A capture object given to this client takes precedence
// over the shared instance.
void Signaling::switchCamera() {
    if (firstTrack("video"))
        (capture ? *capture : VopaMediaCapture::instance()).switchCamera();
}

// Unlike switchMicState this does not toggle, so calling it twice is harmless; _createAnswer calls
// it once the answer is sent.
void Signaling::micOn() {
    if (VopaMediaTrack* track = firstTrack("audio")) {
        track->setEnabled(true);
        micState = true;
    }
}

// The loudspeaker switches act on phones only.
void Signaling::speakerOn() {}
void Signaling::speakerOff() {}

// videoState keeps its value here; getCamState asks the track itself and therefore reflects the
// change.
void Signaling::cameraOff() {
    if (VopaMediaTrack* track = firstTrack("video"))
        track->setEnabled(false);
}

// False covers three cases alike: no local stream, no video track, and a track that is disabled.
bool Signaling::getCamState() const {
    const VopaMediaTrack* track = firstTrack("video");
    return track && track->enabled();
}
