/*
 * Runs one voice or video call from opening to hang-up, for the calling side ("request") and the
 * answering side ("accept"), together with its ring tone. start() ties the state to the socket
 * service, the app lifecycle and, for voice, the proximity sensor; afterFirstFrame() then settles
 * permissions and connects, the caller ringing and sending its request first. The answering side
 * sends the media invite, and the caller accepts it. Signaling reports back through callbacks that
 * often start detached coroutines. Since a wait can outlast the screen, coroutines hold a QPointer
 * to the state and test it before touching members again.
 */
#include "views/mobile_main/view_vopa_phone_screen.h"

#include "library_statusManager/provider/notificationsProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_app_lifecycle.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_proximity_sensor.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_wake_lock.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QScreen>
#include <QUrl>

namespace {

QString flagText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// Runs a task of the state by itself; a failure is written to the log.
void detach(QCoro::Task<void> task, const char* what) { vopaSignalDetach(std::move(task), what, zorvDebugPrint); }

} // namespace

// ---- VopaRingPlayer ----

namespace {

// One media player for the ring tone, kept for the whole process: setting up the sound backend
// (its devices and decoding pipeline) runs on the GUI thread and can hold it for seconds, so it is
// paid once, not for every call. Only the ring player that started the tone may stop it.
struct RingTone {
    QMediaPlayer* player = nullptr;
    QAudioOutput* output = nullptr;
    // Reads as null once the ring player that started the tone is deleted; stopTone() treats that
    // as a tone anyone may stop.
    QPointer<VopaRingPlayer> owner;
};

RingTone& ringTone() {
    static RingTone tone;
    if (!tone.player) {
        // The application owns the player and the player owns the output, so both go when the
        // application object does, not at static destruction.
        tone.player = new QMediaPlayer(QCoreApplication::instance());
        tone.output = new QAudioOutput(tone.player);
        tone.player->setAudioOutput(tone.output);
        // One loop: the tone plays through once and then ends by itself.
        tone.player->setLoops(1);
        // Clears both pointers when the player dies, so none is left dangling; a later call would
        // build a new pair.
        QObject::connect(tone.player, &QObject::destroyed, [] { tone = RingTone{}; });
    }
    return tone;
}

} // namespace

VopaRingPlayer::VopaRingPlayer(QObject* parent) : QObject(parent) {}

// The test matters because stopTone() goes through ringTone(), which would set up the whole sound
// backend just to stop a tone that was never played.
VopaRingPlayer::~VopaRingPlayer() {
    if (m_playing)
        stopTone();
}

// Pays for the backend set-up ahead of the first call; with the player already there it costs
// nothing.
void VopaRingPlayer::prepare() { ringTone(); }

// Contains no wait: true means that playback was started, not that the tone has ended, and false
// means that the asset is missing.
QCoro::Task<bool> VopaRingPlayer::play(QString asset, double volume) {
    const QString path = QStringLiteral(":/") + asset;
    if (!QFile::exists(path)) {
        zorvDebugPrint(QStringLiteral("ring tone not played: no asset ") + asset);
        co_return false;
    }
    RingTone& tone = ringTone();
    // Takes the tone over from an earlier ring player, whose own stop then leaves this one
    // sounding.
    tone.owner = this;
    tone.output->setVolume(float(volume));
    // QFile and QUrl spell a resource differently: the asset "sounds/a.mp3" is ":/sounds/a.mp3"
    // for the check above and "qrc:/sounds/a.mp3" here.
    const QUrl source(QStringLiteral("qrc") + path);
    // The same file is only rewound, which spares loading it again and makes a tone still sounding
    // start from the beginning.
    if (tone.player->source() != source)
        tone.player->setSource(source);
    else
        tone.player->setPosition(0);
    tone.player->play();
    m_playing = true;
    co_return true;
}

// Stops the shared player if this object owns the tone or nobody does. If another ring player has
// taken over, only this object's flag drops.
void VopaRingPlayer::stopTone() {
    m_playing = false;
    RingTone& tone = ringTone();
    if (tone.owner == this || !tone.owner) {
        tone.player->stop();
        tone.owner.clear();
    }
}

QCoro::Task<void> VopaRingPlayer::stop() {
    // Counts requests, including those that come when nothing is playing.
    ++m_stops;
    if (m_playing)
        stopTone();
    m_playing = false;
    co_return;
}

// ---- PhoneScreenState ----

PhoneScreenState::PhoneScreenState(QString role_, QString callType_, QString callUuid_, std::function<void()> onClose_,
                                   std::optional<QString> sessionId_, User peerUser_,
                                   VOPA_SOCKETSERVICE_PROVIDER& service, VopaCallCentralState& centralState,
                                   VopaMediaCapture* capture, QObject* parent)
    : QObject(parent), peerUser(std::move(peerUser_)), callUuid(std::move(callUuid_)), callType(std::move(callType_)),
      role(std::move(role_)), sessionId(sessionId_.value_or(QStringLiteral("undefined"))), onClose(std::move(onClose_)),
      socketService(service), central(centralState), m_capture(capture) {
    _callTimer = new QTimer(this);
    _ringPlayer = new VopaRingPlayer(this);
    // The renderers start without a parent so that a screen can adopt them; the destructor deletes
    // those that nobody took. QPointer members show when an adopting screen has deleted one.
    _localRenderer = new VopaVideoRenderer();
    _remoteRenderer = new VopaVideoRenderer();
    _localRenderer->setMirror(true);
    // Without a primary screen the size stays empty, and _connect() tries again.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        _screenSize = screen->size();
    connect(_callTimer, &QTimer::timeout, this, [this] {
        ++_callSeconds;
        redraw();
    });
}

PhoneScreenState::~PhoneScreenState() {
    // Qt would cut this link by itself only in the QObject destructor, after the members of this
    // class are gone. A repeat after dispose() does nothing.
    QObject::disconnect(m_listener);
    // Renderers that no screen took over are ours.
    for (const QPointer<VopaVideoRenderer>& r : {_localRenderer, _remoteRenderer})
        if (r && !r->parent())
            delete r.data();
}

// Silent once dispose() has run, so late callbacks can call it without a test of their own.
void PhoneScreenState::redraw() {
    if (m_mounted)
        emit changed();
}

bool PhoneScreenState::isPhone() const { return central.isPhone(); }

// Shows minutes and seconds within the hour and drops full hours: 3725 leaves 125 and gives
// "02:05". The second modulo lifts negative input into range, so -5 becomes 3595 and gives
// "59:55".
QString PhoneScreenState::intToTimeLeft(int seconds) {
    const int inHour = ((seconds % 3600) + 3600) % 3600;
    return QStringLiteral("%1:%2").arg(inHour / 60, 2, 10, QLatin1Char('0')).arg(inHour % 60, 2, 10, QLatin1Char('0'));
}

void PhoneScreenState::start() {
    // Held until dispose() releases it.
    wakeLock().enable();
    if (callType == QLatin1String("teethtalk")) {
        QPointer<PhoneScreenState> self(this);
        // The sensor can report after the state is gone, so the callback holds a guarded pointer
        // rather than `this`.
        _proximitySubscription = proximity().subscribe([self](int value) {
            if (!self)
                return;
            self->_proximityNear = value >= 1;
            self->redraw();
        });
    }
    zorvDebugPrint(QStringLiteral("폰스크린 열림! "));
    VOPA_INTERFACE_PROVIDER& app = VOPA_INTERFACE_INSTANCE;
    const QList<GroupMain> own = app.getUserGroup(central.signedInUser().groupCode);
    if (!own.isEmpty())
        app.setCurrentGroupInfo(own.first());
    socketService.setisCalling();
    central.setCalluuid(callUuid);
    // Done before the listener is connected, so its first run does not meet an old word. The
    // accepting side skips this, as processingCallSignal() returns at once for that role.
    if (role != QLatin1String("accept")) {
        // Words and records left from earlier calls are not this call's.
        socketService.shouldExecFunction_Call_Trigger.clear();
        socketService.callSignals.clear();
    }
    // Every change of the service starts a check; one that finds no waiting word returns at once.
    m_listener = connect(&socketService, &VOPA_SOCKETSERVICE_PROVIDER::changed, this,
                         [this] { detach(processingCallSignal(), "processingCallSignal()"); });
    m_lifecycle = connect(&lifecycle(), &VopaAppLifecycle::lifecycleStateChanged, this,
                          &PhoneScreenState::didChangeAppLifecycleState);
}

// A pointer set in `platform` replaces the process-wide instance, here and in the three accessors
// below. It has to be set before start(), which already uses the wake lock, the sensor and the
// lifecycle.
VopaWakeLock& PhoneScreenState::wakeLock() const { return platform.wakeLock ? *platform.wakeLock : VopaWakeLock::instance(); }
VopaProximitySensor& PhoneScreenState::proximity() const {
    return platform.proximity ? *platform.proximity : VopaProximitySensor::instance();
}
VopaPhoneCalls& PhoneScreenState::phoneCalls() const {
    return platform.phoneCalls ? *platform.phoneCalls : VopaPhoneCalls::instance();
}
VopaAppLifecycle& PhoneScreenState::lifecycle() const {
    return platform.lifecycle ? *platform.lifecycle : VopaAppLifecycle::instance();
}

QCoro::Task<void> PhoneScreenState::afterFirstFrame() {
    QPointer<PhoneScreenState> self(this);
    _prefs = vopaPreferenceStore();
    co_await requestPermission(callType);
    // Being alive is not enough: after dispose() the object can still exist, and going on would
    // open a call that has no screen.
    if (!self || !m_mounted)
        co_return;
    hideKeyboard();
    if (role == QLatin1String("request")) {
        co_await outGoingCall();
        co_return;
    }
    co_await initRenderers();
    if (!self || !m_mounted)
        co_return;
    co_await _connect();
}

QCoro::Task<void> PhoneScreenState::requestPermission(QString type) {
    QPointer<PhoneScreenState> self(this);
    VopaPhoneCalls& calls = phoneCalls();
    // Refusals and failures are ignored: the call goes on without the device.
    try {
        // "facetalk" contains "face" and asks for the camera; "teethtalk" goes straight to the
        // microphone. The system is asked only when the permission is denied so far.
        if (type.contains(QLatin1String("face")) && co_await calls.isPermissionDenied(VopaMediaPermission::camera))
            co_await calls.requestPermission(VopaMediaPermission::camera);
    } catch (...) {
        zorvDebugPrint(QStringLiteral("requestPermission() camera failed"));
    }
    if (!self)
        co_return;
    try {
        if (co_await calls.isPermissionDenied(VopaMediaPermission::microphone)) {
            const bool granted = co_await calls.requestPermission(VopaMediaPermission::microphone);
            // No client exists yet when afterFirstFrame() asks; in that case _invitePeer() or
            // _accept() turns the microphone on later.
            if (self && granted && _signaling)
                _signaling->micOn();
        }
    } catch (...) {
        zorvDebugPrint(QStringLiteral("requestPermission() microphone failed"));
    }
}

QCoro::Task<void> PhoneScreenState::hangUpControl() {
    QPointer<PhoneScreenState> self(this);
    try {
        if (role == QLatin1String("request")) {
            // Before the talk begins the peer has to be told with a cancel record. Once it has
            // begun, the bye sent by _hangUp() ends the call.
            if (!socketService.isTalking()) {
                zorvDebugPrint(QStringLiteral("통화 취소 요청"));
                co_await socketService.sendSignal(
                    VopaCallRecords::cancel(central, callOfRecords(), peerUser, VopaClock::instance().now()));
                if (!self)
                    co_return;
            }
            // Both flags are lowered here only for a call that never connected. For a connected
            // one _hangUp() lowers the talking flag, and the ConnectionClosed callback lowers
            // both.
            if (!_callConnected) {
                socketService.setIsTalking(false);
                socketService.setIsCalling(false);
            }
            zorvDebugPrint(QStringLiteral("통화 종료!!!!"));
        } else if (!_callConnected) {
            socketService.setIsTalking(false);
            socketService.setIsCalling(false);
        }
        co_await _hangUp();
        if (!self)
            co_return;
        // Comes last, because closing may tear the screen down; no member is used after it.
        if (onClose)
            onClose();
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("통화 종료 에러: ") + QString::fromUtf8(e.what()));
    }
}

// Like the three forwards below, does nothing until _connect() has created the client.
void PhoneScreenState::_switchMicState() {
    if (_signaling)
        _signaling->switchMicState();
}
void PhoneScreenState::_toggleVideoTransmission() {
    if (_signaling)
        _signaling->toggleVideoTransmission();
}
void PhoneScreenState::_switchSpeaker() {
    if (_signaling)
        _signaling->switchSpeaker();
}
void PhoneScreenState::_switchCamera() {
    if (_signaling)
        _signaling->switchCamera();
}
// Only the flag flips; each renderer keeps its own stream.
void PhoneScreenState::_switchViews() {
    _viewsSwapped = !_viewsSwapped;
    redraw();
}
void PhoneScreenState::setMinimized(bool minimized) {
    if (!m_mounted)
        return;
    _minimized = minimized;
    redraw();
}
void PhoneScreenState::toggleControlsHidden() {
    _controlsHidden = !_controlsHidden;
    redraw();
}

void PhoneScreenState::didChangeAppLifecycleState(VopaAppLifecycleState state) {
    // Only a phone's hidden window turns the camera off; a desktop window keeps sending.
    if (state != VopaAppLifecycleState::hidden || !isPhone() || callType == QLatin1String("teethtalk") || !_signaling)
        return;
    if (!_prefs)
        return;
    // Saved before the camera goes off; read afterwards, the state would no longer tell what the
    // user had chosen.
    _prefs->setValue(QStringLiteral("cam_state"), _signaling->getCamState());
    _signaling->cameraOff();
}

void PhoneScreenState::dispose() {
    if (!m_mounted)
        return;
    // Lowered first: it makes a second dispose() return at once, silences redraw() and stops
    // coroutines that test it when they resume.
    m_mounted = false;
    _proximityNear = false;
    if (_proximitySubscription) {
        _proximitySubscription->cancel();
        _proximitySubscription.reset();
    }
    wakeLock().release();
    zorvDebugPrint(QStringLiteral("PhoneScreen.disposed"));
    central.setCalluuid(QString());
    // This method is no coroutine and cannot wait, so the stops and closings that are tasks run
    // detached.
    detach(_ringPlayer->stop(), "ring tone stop");
    _callTimer->stop();
    // Announced before the client and the renderers start closing, so listeners run while both
    // still exist.
    emit released();
    if (_signaling)
        detach(_signaling->close(), "Signaling.close()");
    for (const QPointer<VopaVideoRenderer>& r : {_localRenderer, _remoteRenderer})
        if (r)
            detach(r->dispose(), "renderer dispose()");
    QObject::disconnect(m_listener);
    QObject::disconnect(m_lifecycle);
}

// ---- the caller's start and the timer ----

QCoro::Task<void> PhoneScreenState::outGoingCall() {
    // The order is ring, request, media: the tone starts before the request is sent, and the
    // client connects last, ready for the peer's offer.
    QPointer<PhoneScreenState> self(this);
    co_await _ringPlayer->play(QStringLiteral("sounds/vopa_sound_bell_hoper_fx_version_3.mp3"), 1.0);
    if (!self)
        co_return;
    // A talking flag left up would keep hangUpControl() from sending the cancel record and make
    // processingCallSignal() ignore a refusal.
    socketService.setIsTalking(false);
    co_await socketService.sendSignal(
        VopaCallRecords::request(central, callOfRecords(), peerUser, VopaClock::instance().now()));
    if (!self)
        co_return;
    co_await initRenderers();
    if (!self)
        co_return;
    co_await _connect();
}

// Starts the clock once in the life of the state. Stopping the timer does not reset the flag, so a
// late notice cannot start it again after a hang-up.
void PhoneScreenState::startTimer() {
    if (_timerStarted)
        return;
    _timerStarted = true;
    // Each tick adds one to _callSeconds, so the count is in seconds only at an interval of 1000
    // ms.
    _callTimer->start(VopaTiming::ms("call.timer", 1000));
}

// ---- the media session ----

QCoro::Task<void> PhoneScreenState::initRenderers() {
    QPointer<PhoneScreenState> self(this);
    zorvDebugPrint(role + QStringLiteral(" 렌더러 초기화!!"));
    if (_localRenderer)
        co_await _localRenderer->initialize();
    if (!self)
        co_return;
    if (_remoteRenderer)
        co_await _remoteRenderer->initialize();
}

// For a peer "U7" and the call "abc" the offer must come from "U7" with the session id "U7_abc";
// an offer for an earlier call of the same peer fails on the second part.
bool PhoneScreenState::takesOffer(const QString& peerId, const QString& offerSessionId) const {
    // Only the requesting side answers, and only the peer of this screen for this call.
    return role == QLatin1String("request") && peerId == peerUser.userCode &&
           offerSessionId == peerUser.userCode + u'_' + callUuid;
}

QCoro::Task<void> PhoneScreenState::_connect() {
    QPointer<PhoneScreenState> self(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && _screenSize.isEmpty())
        _screenSize = screen->size();
    // The open and close notices can arrive while connect() is still running, so they are passed
    // to the constructor; the other handlers follow after it.
    auto* client = new Signaling(
        central.signedInUser(), callType, callUuid, _screenSize,
        [self](QString text) {
            if (self)
                detach(self->ZORV_OpenWebRTC(std::move(text)), "ZORV_OpenWebRTC()");
        },
        [self](QString text) {
            if (self)
                detach(self->ZORV_CloseWebRTC(std::move(text)), "ZORV_CloseWebRTC()");
        },
        this);
    client->capture = m_capture;
    // Set before connect(), so that no offer can arrive without being checked. A state that has
    // gone refuses them all.
    client->offerCheck = [self](const QString& peerId, const QString& offerSessionId, const QString&) {
        return self && self->takesOffer(peerId, offerSessionId);
    };
    _signaling = client;
    // checkFlag: one turn of the event loop until the client is set.
    do
        co_await sleep(0);
    while (self && !_signaling && m_mounted);
    if (!self || !_signaling)
        co_return;
    co_await _signaling->connect();
    if (!self || !_signaling)
        co_return;

    _signaling->signalingStateCallback = [self](SignalingState state) {
        if (!self || state != SignalingState::ConnectionClosed)
            return;
        self->socketService.setIsTalking(false);
        self->socketService.setIsCalling(false);
        self->_callConnected = false;
    };
    _signaling->callStateCallback = [self](SessionPtr session, CallState state) {
        if (self)
            detach(self->onCallState(std::move(session), state), "callStateCallback");
    };
    // A null stream clears the local picture; the remote handlers below treat theirs in the same
    // way.
    _signaling->localStreamCallback = [self](VopaMediaStreamPtr stream) {
        if (!self)
            return;
        if (self->_localRenderer)
            self->_localRenderer->setSource(stream ? stream->preview() : nullptr);
        self->redraw();
    };
    _signaling->remoteStreamAddedCallback = [self](SessionPtr, VopaRemoteStream* stream) {
        if (!self)
            return;
        if (self->_remoteRenderer)
            self->_remoteRenderer->setSource(stream ? stream->video() : nullptr);
        self->redraw();
    };
    _signaling->remoteStreamRemovedCallback = [self](SessionPtr, VopaRemoteStream*) {
        if (!self)
            return;
        if (self->_remoteRenderer)
            self->_remoteRenderer->setSource(nullptr);
        self->redraw();
    };
    // A message without a "peers" array is dropped whole. The list itself is not read here: only
    // "self" is kept, which lets _invitePeer() refuse to call its own id.
    _signaling->peersCallback = [self](nlohmann::ordered_json map) {
        if (!self || !map.is_object() || !map.contains("peers") || !map["peers"].is_array())
            return;
        if (map.contains("self") && map["self"].is_string())
            self->_selfId = QString::fromStdString(map["self"].get<std::string>());
        self->redraw();
    };
    // Releases the invite that waits in ZORV_OpenWebRTC(), so it must stay after the last handler.
    m_handlersInstalled = true;
}

QCoro::Task<void> PhoneScreenState::onCallState(SessionPtr session, CallState state) {
    QPointer<PhoneScreenState> self(this);
    switch (state) {
    case CallState::CallStateNew:
        // Kept for _accept() and _hangUp(), which take the session id from it and leave out their
        // accept or bye without it.
        _session = session;
        _callConnected = true;
        redraw();
        break;
    case CallState::CallStateRinging:
        // The caller silences its tone before accepting, so it does not sound over the
        // conversation.
        if (role == QLatin1String("request")) {
            co_await outGoingCall_Accepted();
            if (!self)
                co_return;
            co_await _ringPlayer->stop();
            if (!self)
                co_return;
        }
        co_await _accept();
        if (!self)
            co_return;
        _callConnected = true;
        socketService.setIsTalking(true);
        socketService.setIsCalling(true);
        redraw();
        break;
    case CallState::CallStateInvite:
        // Stays up until the call connects or a bye arrives, whichever comes first.
        _inviting = true;
        break;
    case CallState::CallStateConnected:
        _inviting = false;
        _callConnected = true;
        redraw();
        break;
    case CallState::CallStateBye:
        _callTimer->stop();
        if (_inviting) {
            _inviting = false;
            redraw();
        }
        // The renderers let go of their sources before the session is dropped, so they do not hold
        // on to the ended streams.
        for (const QPointer<VopaVideoRenderer>& r : {_localRenderer, _remoteRenderer})
            if (r)
                r->setSource(nullptr);
        _callConnected = false;
        _session.reset();
        redraw();
        // The ended state stays visible for 300 ms before the screen closes; the state itself may
        // vanish in that time.
        co_await sleep(300);
        if (!self)
            co_return;
        if (onClose)
            onClose();
        break;
    }
}

QCoro::Task<void> PhoneScreenState::ZORV_OpenWebRTC(QString text) {
    QPointer<PhoneScreenState> self(this);
    zorvDebugPrint(QStringLiteral("ZORV_OpenWebRTC :  ") + text);
    // The caller does nothing on opening; it waits for the offer that the answering side sends
    // from here.
    if (role != QLatin1String("accept"))
        co_return;
    _callConnected = true;
    socketService.setIsTalking(true);
    socketService.setIsCalling(true);
    co_await socketService.sendSignal(
        VopaCallRecords::acceptance(central, callOfRecords(), peerUser, VopaClock::instance().now()));
    if (!self)
        co_return;
    NotificationsService::CALL_ACCEPTED_CALLS.append(callUuid);
    const bool voice = callType == QLatin1String("teethtalk");
    // Other call types stop after the acceptance and send no invite.
    if (!voice && callType != QLatin1String("facetalk"))
        co_return;
    // The client reports the opening before `_connect` has put its handlers in place; the invite
    // waits for them, so that none of its notices is missed.
    while (self && !m_handlersInstalled && _signaling)
        co_await sleep(0);
    if (!self)
        co_return;
    // A video call invites with the camera on every platform: offering the whole screen would send
    // it to the caller without the user's say.
    co_await _invitePeer(setSessionId(), false, !voice);
    if (!self)
        co_return;
    zorvDebugPrint(QStringLiteral("인바이트피어 calltype: ") + callType);
}

QCoro::Task<void> PhoneScreenState::_invitePeer(QString peerId, bool useScreen, bool useVideo) {
    QPointer<PhoneScreenState> self(this);
    zorvDebugPrint(QStringLiteral("[세션 인바이트 피어 실행 (%1 %2), peerId, %3, useScreen, %4, useVideo, %5]")
                       .arg(central.signedInUser().userName, callUuid, peerId, flagText(useScreen), flagText(useVideo)));
    // The own id is unknown until a peers message has come; until then the second test lets
    // everything pass.
    if (!_signaling || (_selfId && peerId == *_selfId))
        co_return;
    // Video starts with the speaker on and voice with it off; the microphone goes on in both,
    // after the invite has been sent.
    if (useVideo) {
        co_await _signaling->invite(peerId, QStringLiteral("video"), useScreen);
        if (!self || !_signaling)
            co_return;
        _signaling->speakerOn();
        _signaling->micOn();
    } else {
        co_await _signaling->invite(peerId, QStringLiteral("audio"), useScreen);
        if (!self || !_signaling)
            co_return;
        _signaling->speakerOff();
        _signaling->micOn();
    }
    redraw();
    // The answering side's clock starts once its invite is out, without waiting for the connected
    // state.
    startTimer();
}

QCoro::Task<void> PhoneScreenState::_accept() {
    QPointer<PhoneScreenState> self(this);
    // The session comes from CallStateNew. Without it nothing is accepted and the clock does not
    // start.
    if (!_session || !_signaling)
        co_return;
    co_await _signaling->accept(_session->sessionId);
    if (!self || !_signaling)
        co_return;
    _signaling->micOn();
    startTimer();
}

QCoro::Task<void> PhoneScreenState::outGoingCall_Accepted() {
    zorvDebugPrint(QStringLiteral("outGoingCall_Accepted()"));
    // A phone raises the flags already here, before the tone is stopped and the accept is awaited;
    // onCallState() raises them for every device afterwards.
    if (central.isPhone()) {
        socketService.setIsTalking(true);
        socketService.setIsCalling(true);
    }
    co_return;
}

// Sets nothing: it returns the peer's user code, which the invite uses as the peer id.
QString PhoneScreenState::setSessionId() const { return peerUser.userCode; }

QCoro::Task<void> PhoneScreenState::ZORV_CloseWebRTC(QString) {
    QPointer<PhoneScreenState> self(this);
    zorvDebugPrint(QStringLiteral("ZORV_CloseWebRTC()"));
    _callConnected = false;
    socketService.setIsTalking(false);
    socketService.setIsCalling(false);
    central.setCalluuid(QString());
    VopaSignal record = VopaCallRecords::endOfCall(central);
    if (_signaling)
        detach(_signaling->close(), "Signaling.close()");
    if (_localRenderer)
        co_await _localRenderer->dispose();
    if (!self)
        co_return;
    if (_remoteRenderer)
        co_await _remoteRenderer->dispose();
    // If dispose() ran during the waits above, the end record is not sent.
    if (!self || !m_mounted)
        co_return;
    // The record goes out once in the place of the service's client-state record; the service's
    // own record comes back after it, so later presence signals do not claim the call's end.
    VOPA_SOCKETSERVICE_PROVIDER::SharedSignal held = socketService.clientStateRecordShared();
    socketService.setClientStateRecord(std::move(record));
    co_await socketService.sendInitialSignalToServer(QStringLiteral("phonescreen.endcall"));
    if (!self)
        co_return;
    socketService.setClientStateRecord(held);
    // Tested again after the send, since a dispose() in the meantime means that the screen is
    // already closing.
    if (m_mounted && onClose)
        onClose();
}

// ---- hanging up and the caller's reaction ----

QCoro::Task<void> PhoneScreenState::_hangUp() {
    QPointer<PhoneScreenState> self(this);
    _callTimer->stop();
    // A call that was never answered has no session, so there is nobody to send a bye to.
    if (_session && _signaling) {
        co_await _signaling->bye(_session->sessionId);
        if (!self)
            co_return;
    }
    if (isPhone()) {
        zorvDebugPrint(QStringLiteral("_hangUp END CALL: ") + central.signedInUser().userName + QLatin1Char(' ') + callUuid);
        zorvDebugPrint(QStringLiteral("_hangUp() endCall()"));
        co_await phoneCalls().endCall(callUuid);
        if (!self)
            co_return;
    }
    // Lowers only the talking flag. The calling flag is left to the callers: after a refusal it
    // stays up until dialogAction().
    socketService.setIsTalking(false);
    redraw();
}

QString PhoneScreenState::peerUnavailableText() const {
    return peerUser.userName + QStringLiteral(" 님이 전화를 받을 수 없습니다.");
}

QCoro::Task<void> PhoneScreenState::processingCallSignal() {
    QPointer<PhoneScreenState> self(this);
    if (role == QLatin1String("accept"))
        co_return;
    // Copied because the shared word is cleared below, before it is judged.
    const QString word = socketService.shouldExecFunction_Call_Trigger;
    if (word.isEmpty())
        co_return;
    const bool talking = socketService.isTalking();
    zorvDebugPrint(QStringLiteral("PhoneScreen socketService.shouldExecFunction_Call_Trigger:: ") + word +
                   QStringLiteral(" isTalking:") + flagText(talking));
    // A refusal counts only when the newest call record is this call's: a word left over from an
    // earlier call never ends this one.
    const bool ours = !socketService.callSignals.isEmpty() &&
                      vopaSignalString(socketService.callSignals.last(), "calluuid") == callUuid;
    // Clearing uses the word up even when it is not for this call. It happens before the first
    // wait, so a further change of the service during the hang-up finds nothing and cannot end the
    // call twice.
    socketService.shouldExecFunction_Call_Trigger.clear();
    // A refusal that arrives once the talk has begun is ignored, as are all other words.
    if (word != QLatin1String("CALL_REJECT") || talking || !ours)
        co_return;
    _callTimer->stop();
    co_await _ringPlayer->stop();
    if (!self)
        co_return;
    co_await _hangUp();
    if (!self)
        co_return;
    _showDialogOnTopOfOverlay();
}

// Asks for the dialog once; requests made while it is open are dropped until dialogAction() lowers
// the flag.
void PhoneScreenState::_showDialogOnTopOfOverlay() {
    if (_dialogShown)
        return;
    _dialogShown = true;
    emit dialogRequested(peerUnavailableText());
}

// Finishes a refused call: the screen has stayed open behind the dialog, and only now does the
// calling flag drop and the screen close.
void PhoneScreenState::dialogAction() {
    _dialogShown = false;
    socketService.setIsCalling(false);
    if (onClose)
        onClose();
}
