#pragma once

#include "lib_talk/src/call_sample/signaling.h"
#include "library_communication/vopa_call_control_records.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "models/model_user.h"
#include "views/mobile_main/view_vopa_phone_screen_renderer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class VopaMediaCapture;

// The requesting side's ring tone: one sound asset played once, stopped when the call is taken,
// refused or closed.
class VopaRingPlayer : public QObject {
    Q_OBJECT
public:
    explicit VopaRingPlayer(QObject* parent = nullptr);
    ~VopaRingPlayer() override;
    // False (and the reason in the log) when it cannot start.
    QCoro::Task<bool> play(QString asset, double volume);
    QCoro::Task<void> stop();
    bool playing() const { return m_playing; }
    int stops() const { return m_stops; }

private:
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    bool m_playing = false;
    int m_stops = 0;
};

// The state of the call screen (`PhoneScreen`): the screen's fields, the call's media session over
// its signalling client, the two video renderers, the call timer and the caller's reaction to the
// signal service's call event word. The signal service, the central state and the capture devices
// are given, so that two parties can run in one process. `changed` asks the screen to redraw.
class PhoneScreenState : public QObject {
    Q_OBJECT
public:
    PhoneScreenState(QString role, QString callType, QString callUuid, std::function<void()> onClose,
                     std::optional<QString> sessionId, User peerUser, VOPA_SOCKETSERVICE_PROVIDER& socketService,
                     VopaCallCentralState& central, VopaMediaCapture* capture = nullptr, QObject* parent = nullptr);
    ~PhoneScreenState() override;

    // ---- the screen's fields
    const User peerUser;
    const QString callUuid;
    const QString callType;
    const QString role;
    const QString sessionId;
    std::function<void()> onClose;

    // ---- the state's fields
    VOPA_SOCKETSERVICE_PROVIDER& socketService;
    VopaCallCentralState& central;
    QTimer* _callTimer = nullptr;
    int _callSeconds = 0;
    QPointer<Signaling> _signaling;
    std::optional<QString> _selfId;
    VopaRingPlayer* _ringPlayer = nullptr;
    QPointer<VopaVideoRenderer> _localRenderer;
    QPointer<VopaVideoRenderer> _remoteRenderer;
    bool _callConnected = false;
    SessionPtr _session;
    QSizeF _screenSize;
    bool _inviting = false;
    bool _dialogShown = false;
    bool _timerStarted = false;

    // While the screen is shown (until dispose).
    bool mounted() const { return m_mounted; }

    // The start of the screen: the call flag, the central call id, the caller's listener.
    void start();
    // The release of the screen, in the screen's order.
    void dispose();

    // ---- the caller's start and the call timer
    QCoro::Task<void> outGoingCall();
    void startTimer();

    // ---- the media session
    QCoro::Task<void> initRenderers();
    QCoro::Task<void> _connect();
    QCoro::Task<void> ZORV_OpenWebRTC(QString text);
    QCoro::Task<void> ZORV_CloseWebRTC(QString text);
    QCoro::Task<void> _invitePeer(QString peerId, bool useScreen, bool useVideo);
    QCoro::Task<void> _accept();
    QCoro::Task<void> outGoingCall_Accepted();
    QString setSessionId() const;

    // ---- hanging up and the caller's reaction to the call event word
    QCoro::Task<void> _hangUp();
    QCoro::Task<void> processingCallSignal();
    // The peer-unavailable dialog (once at a time); the screen draws it on `dialogRequested`.
    void _showDialogOnTopOfOverlay();
    // The dialog's one action.
    void dialogAction();
    QString peerUnavailableText() const;

    // The call's identity in the control records.
    VopaCallRecords::Call callOfRecords() const { return {callType, sessionId, callUuid}; }

signals:
    void changed();
    void dialogRequested(const QString& text);

private:
    QCoro::Task<void> onCallState(SessionPtr session, CallState state);
    bool takesOffer(const QString& peerId, const QString& offerSessionId) const;
    void redraw();

    VopaMediaCapture* m_capture = nullptr;
    QMetaObject::Connection m_listener;
    bool m_mounted = true;
    bool m_handlersInstalled = false;
};
