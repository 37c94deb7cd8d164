#pragma once

#include "lib_talk/src/call_sample/signaling_frame.h"
#include "lib_talk/src/utils/websocket.h"
#include "lib_talk/src/webrtc/vopa_media_stream.h"
#include "lib_talk/src/webrtc/vopa_peer_connection.h"
#include "models/model_user.h"
#include "platform/vopa_media_capture.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

enum class SignalingState { ConnectionOpen, ConnectionClosed };
enum class CallState { CallStateNew, CallStateRinging, CallStateInvite, CallStateConnected, CallStateBye };

// "SignalingState.ConnectionOpen", "CallState.CallStateBye", ...
QString signalingStateText(SignalingState state);
QString callStateText(CallState state);

struct Session {
    QString peerId;
    QString sessionId;
    VopaPeerConnectionPtr peerConnection;
    std::shared_ptr<VopaDataChannel> dataChannel;
    QList<VopaIceCandidate> pendingCandidates;
    // Remote candidates wait in pendingCandidates until the remote description is in place.
    bool remoteDescriptionSet = false;
    QString toString() const;
};
using SessionPtr = std::shared_ptr<Session>;

// The WebRTC signalling client of one call: its own websocket to the call signalling server, the
// sessions with their peer connections, the one local stream and the device controls.
class Signaling : public QObject {
    Q_OBJECT
public:
    using ojson = nlohmann::ordered_json;

    Signaling(User user, QString callType, QString callUuid, QSizeF screenSize,
              std::function<void(QString)> openCallback, std::function<void(QString)> closeCallback,
              QObject* parent = nullptr);
    ~Signaling() override;

    // Handlers; each optional.
    std::function<void(SignalingState)> signalingStateCallback;
    std::function<void(SessionPtr, CallState)> callStateCallback;
    std::function<void(VopaMediaStreamPtr)> localStreamCallback;
    std::function<void(SessionPtr, VopaRemoteStream*)> remoteStreamAddedCallback;
    std::function<void(SessionPtr, VopaRemoteStream*)> remoteStreamRemovedCallback;
    std::function<void(ojson)> peersCallback;

    // Decides whether a received offer is taken (the expected peer and session of the call). Asked
    // before any session or capture is made; without it every offer is refused with "bye".
    using OfferCheck = std::function<bool(const QString& peerId, const QString& sessionId, const QString& media)>;
    OfferCheck offerCheck;
    // The capture devices of this client (not owned); null: the installed capture.
    VopaMediaCapture* capture = nullptr;

    QCoro::Task<void> connect();
    QCoro::Task<void> invite(QString peerId, QString media, bool useScreen);
    QCoro::Task<void> accept(QString sessionId);
    QCoro::Task<void> bye(QString sessionId);
    QCoro::Task<void> close();
    QCoro::Task<VopaMediaStreamPtr> createStream(QString media, bool useScreen);
    QString setCreateSessionId() const;

    // Device controls.
    void switchMicState();
    void toggleVideoTransmission();
    bool switchSpeaker();
    void switchCamera();
    void micOn();
    void speakerOn();
    void speakerOff();
    void cameraOff();
    bool getCamState() const;

    static QString _fixSdp(QString sdp);

    // One received frame (already read); each runs on its own.
    QCoro::Task<void> onMessage(SignalingFrame frame);
    // A received websocket text: read, checked, then handed to onMessage; bad frames are dropped.
    void handleText(const QString& text);

    // State (read by the call screen and the tests).
    QString selfId;
    QString host;
    int port = 22312;
    std::optional<ojson> turnCredential;
    User user;
    QString callType;
    QString callUuid;
    QSizeF screenSize;
    bool speakerState = false;
    bool videoState = false;
    bool micState = false;
    std::vector<std::pair<QString, SessionPtr>> sessions;
    VopaMediaStreamPtr localStream;
    ojson iceServerConfig;
    ojson peerConnectionConstraints;
    ojson dataConstraints;
    ojson videoCallConstraints;
    ojson voiceCallConstraints;
    SimpleWebSocket* socket() const { return m_socket; }

    SessionPtr session(const QString& sessionId) const;

private:
    void putSession(const QString& sessionId, SessionPtr session);
    SessionPtr takeSession(const QString& sessionId);
    void raise(const SessionPtr& session, CallState state);
    void _send(const QString& type, const ojson& data);
    QCoro::Task<SessionPtr> _createSession(SessionPtr session, QString media, QString peerId, bool useScreen,
                                           QString sessionId);
    QCoro::Task<void> _createOffer(SessionPtr session, QString media);
    QCoro::Task<void> _createAnswer(SessionPtr session, QString media);
    void _createDataChannel(const SessionPtr& session);
    void _addDataChannel(const SessionPtr& session, std::shared_ptr<VopaDataChannel> channel);
    QCoro::Task<void> _closeSession(SessionPtr session);
    QCoro::Task<void> _cleanSessions();
    QCoro::Task<void> stopLocalStream();
    QCoro::Task<void> applyRemoteAnswer(SessionPtr session, VopaSessionDescription description);
    QCoro::Task<void> drainPending(SessionPtr session);
    // Sends a local candidate after the candidate wait, on a timer owned by this client.
    void sendCandidateLater(QString peerId, QString sessionId, VopaIceCandidate candidate);
    // Ends a session whose media could not be had, so that neither side is left ringing.
    void endWithoutMedia(const SessionPtr& session);
    ojson constraintsFor(const QString& media) const;
    VopaMediaTrack* firstTrack(const char* kind) const;

    QPointer<SimpleWebSocket> m_socket;
    bool m_turnAsked = false;
    std::function<void(QString)> m_openCallback;
    std::function<void(QString)> m_closeCallback;
};
