#pragma once

#include "lib_talk/src/call_sample/signaling.h"
#include "library_communication/vopa_call_control_records.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "models/model_user.h"
#include "platform/vopa_proximity_sensor.h"
#include "views/mobile_main/view_vopa_phone_screen_renderer.h"

#include <QAbstractButton>
#include <QColor>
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
class VopaAppLifecycle;
class VopaMediaCapture;
class VopaPhoneCalls;
class VopaPreferenceStore;
class VopaProximitySensor;
class VopaWakeLock;
enum class VopaAppLifecycleState;

// The host facilities a call screen uses; null members take the process's own.
struct PhoneScreenPlatform {
    VopaWakeLock* wakeLock = nullptr;
    VopaProximitySensor* proximity = nullptr;
    VopaPhoneCalls* phoneCalls = nullptr;
    VopaAppLifecycle* lifecycle = nullptr;
};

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
    // Sets up the process's ring-tone player ahead of the first call.
    static void prepare();

private:
    void stopTone();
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
    VopaPreferenceStore* _prefs = nullptr;
    std::unique_ptr<VopaProximitySubscription> _proximitySubscription;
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
    bool _minimized = false;
    bool _controlsHidden = false;
    bool _viewsSwapped = false;
    bool _proximityNear = false;
    bool _dialogShown = false;
    bool _timerStarted = false;

    // Set before `start`.
    PhoneScreenPlatform platform;
    // The phone's branches (loudspeaker, camera switch, the hidden window's camera); the central
    // state's by default.
    bool isPhone() const;

    // "mm:ss" of the seconds modulo one hour.
    static QString intToTimeLeft(int seconds);

    // While the screen is shown (until dispose).
    bool mounted() const { return m_mounted; }

    // The start of the screen: wake lock, proximity (voice), the call flag, the central call id,
    // the caller's listener, the lifecycle observer.
    void start();
    // The set-up after the first frame: preferences, permissions, keyboard, then the caller's start
    // or the callee's connection.
    QCoro::Task<void> afterFirstFrame();
    QCoro::Task<void> requestPermission(QString type);
    // The hang-up control, by role.
    QCoro::Task<void> hangUpControl();
    // The device controls: no-ops before the signalling client exists.
    void _switchMicState();
    void _toggleVideoTransmission();
    void _switchSpeaker();
    void _switchCamera();
    void _switchViews();
    void setMinimized(bool minimized);
    void toggleControlsHidden();
    void didChangeAppLifecycleState(VopaAppLifecycleState state);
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
    // Emitted by `dispose` at the point where the screen lets go of its entry animation.
    void released();

private:
    VopaWakeLock& wakeLock() const;
    VopaProximitySensor& proximity() const;
    VopaPhoneCalls& phoneCalls() const;
    VopaAppLifecycle& lifecycle() const;
    QCoro::Task<void> onCallState(SessionPtr session, CallState state);
    bool takesOffer(const QString& peerId, const QString& offerSessionId) const;
    void redraw();

    VopaMediaCapture* m_capture = nullptr;
    QMetaObject::Connection m_listener;
    QMetaObject::Connection m_lifecycle;
    bool m_mounted = true;
    bool m_handlersInstalled = false;
};

class QLabel;
class QProgressBar;
class QVariantAnimation;

// One call control: an icon button of size 75 (its SVG tinted with `color`, or in the asset's own
// colours when `color` is invalid), optionally with a label below it, drawn scaled about its centre.
class VopaCallButton : public QAbstractButton {
    Q_OBJECT
public:
    VopaCallButton(QString icon, QString label, QWidget* parent = nullptr);
    QString icon() const { return m_icon; }
    QString label() const { return m_label; }
    QColor iconColor() const { return m_iconColor; }
    QColor labelColor() const { return m_labelColor; }
    void setColors(QColor iconColor, QColor labelColor = {});
    void setScale(double scale);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_label;
    QColor m_iconColor;
    QColor m_labelColor;
    double m_scale = 1.0;
};

// The call screen: an overlay over the window it is given, drawing its state's call (the voice
// layout over a blurred grab of the window, the video layout, the minimised chip, the proximity
// cover and the peer-unavailable dialog). Removing (deleting) it disposes the state.
class PhoneScreen : public QWidget {
    Q_OBJECT
public:
    PhoneScreen(QString role, QString callType, QString callUuid, std::function<void()> onClose,
                std::optional<QString> sessionId, User peerUser, QWidget* window,
                VOPA_SOCKETSERVICE_PROVIDER& socketService, VopaCallCentralState& central,
                VopaMediaCapture* capture = nullptr, PhoneScreenPlatform platform = {});
    ~PhoneScreen() override;

    PhoneScreenState* state() const { return m_state; }
    // The state's start, the entry animation, and the set-up after the first frame.
    void open();
    double entryValue() const { return m_entry; }
    // The controls as laid out now (for the screen's tests).
    QList<VopaCallButton*> endCallButtons() const;
    QList<VopaCallButton*> teethTalkButtons() const;
    QWidget* cameraSwitchButton() const;
    QWidget* largeVideo() const;
    QWidget* smallVideo() const;
    QWidget* chip() const;
    QWidget* dialog() const { return m_dialog.data(); }
    QString timeText() const;
    bool showsTime() const;
    bool showsProgress() const;
    // Redraws from the state now (the state's `changed` does this too).
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void refreshColors();
    void showDialog(const QString& text);
    void layoutVoice(const QSize& size);
    void layoutVideo(const QSize& size);

    PhoneScreenState* m_state = nullptr;
    QPointer<QWidget> m_window;
    QVariantAnimation* m_entryAnimation = nullptr;
    double m_entry = 0.0;
    bool m_firstFrameDone = false;
    QLabel* m_backdrop = nullptr;
    QWidget* m_tint = nullptr;
    QWidget* m_tile = nullptr;
    QLabel* m_time = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerName = nullptr;
    QLabel* m_headerTime = nullptr;
    QList<VopaCallButton*> m_endCall; // speaker, video, mic, hang-up
    QList<VopaCallButton*> m_teeth;   // video, mic, speaker, minimise
    VopaCallButton* m_cameraSwitch = nullptr;
    QLabel* m_chip = nullptr;
    QWidget* m_cover = nullptr;
    QPointer<QWidget> m_dialog;
};
