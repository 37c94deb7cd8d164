#pragma once

#include "lib_talk/src/webrtc/vopa_media_stream.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <optional>

struct VopaIceCandidate {
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;
};

struct VopaSessionDescription {
    QString sdp;
    QString type; // "offer" or "answer"
};

struct VopaSdpResult {
    std::optional<VopaSessionDescription> description;
    QString error;
};

// Options of the engine for the whole process.
struct VopaEngineOptions {
    // Gather on 127.0.0.1 only and drop remote candidates of other addresses, so that a call between
    // two clients of one machine never leaves the loopback interface.
    bool loopbackOnly = false;
};
void setVopaEngineOptions(const VopaEngineOptions& options);
VopaEngineOptions vopaEngineOptions();

// A data channel of a peer connection. State changes arrive on the Qt thread.
class VopaDataChannel : public QObject {
    Q_OBJECT
public:
    explicit VopaDataChannel(GstElement* owner, GObject* channel, QObject* parent = nullptr);
    ~VopaDataChannel() override;
    QString label() const { return m_label; }
    // "connecting", "open", "closing" or "closed"
    QString readyState() const { return m_state; }
    QCoro::Task<void> close();

    struct Shared;

signals:
    void readyStateChanged(const QString& state);

private:
    std::shared_ptr<Shared> m_shared;
    GObject* m_channel = nullptr;
    QString m_label;
    QString m_state = QStringLiteral("connecting");
    gulong m_handler = 0;
};

// What arrives from the peer: the sound goes to the default output, the pictures to an appsink
// whose frames the remote renderer shows; the counters tell what got through.
class VopaRemoteStream : public QObject {
    Q_OBJECT
public:
    struct Counters {
        std::atomic<qint64> rtpPackets{0};
        std::atomic<qint64> audioBuffers{0};
        std::atomic<int> audioPeak{0};
    };
    VopaRemoteStream(QString id, std::shared_ptr<Counters> counters, QObject* parent);

    QString id() const { return m_id; }
    VopaVideoSink* video() const { return m_video; }
    qint64 rtpPackets() const { return m_counters->rtpPackets.load(); }
    qint64 audioBuffers() const { return m_counters->audioBuffers.load(); }
    qint64 videoFrames() const { return m_video ? m_video->frames() : 0; }
    // Highest sample magnitude (0..32767) of the decoded audio since the last call.
    int takeAudioPeak() { return m_counters->audioPeak.exchange(0); }

private:
    QString m_id;
    std::shared_ptr<Counters> m_counters;
    VopaVideoSink* m_video = nullptr;
};

// One peer connection: a pipeline of its own around one webrtcbin, one transceiver per track.
// Every notice of webrtcbin reaches the handlers on the Qt thread.
class VopaPeerConnection : public QObject {
    Q_OBJECT
public:
    // configuration: {"iceServers": [{"url" or "urls", "username", "credential"}], ...}
    static std::shared_ptr<VopaPeerConnection> create(const nlohmann::ordered_json& configuration,
                                                      const nlohmann::ordered_json& constraints, QString* error);
    ~VopaPeerConnection() override;

    QCoro::Task<VopaSdpResult> createOffer(nlohmann::ordered_json constraints);
    QCoro::Task<VopaSdpResult> createAnswer(nlohmann::ordered_json constraints);
    // Each returns the error text, empty on success.
    QCoro::Task<QString> setLocalDescription(VopaSessionDescription description);
    QCoro::Task<QString> setRemoteDescription(VopaSessionDescription description);
    QCoro::Task<QString> addCandidate(VopaIceCandidate candidate);
    QCoro::Task<QString> addStream(VopaMediaStreamPtr stream);
    // init: {"ordered", "maxRetransmits", "protocol", "negotiated", "id", "maxPacketLifeTime"}
    std::shared_ptr<VopaDataChannel> createDataChannel(const QString& label, const nlohmann::ordered_json& init);
    QCoro::Task<void> close();

    bool closed() const { return m_pipeline == nullptr; }
    GstState pipelineState() const;
    VopaRemoteStream* remoteStream() const { return m_remote; }
    // The ICE server URLs as webrtcbin got them (stun://…, turn://user@…), without passwords.
    QStringList iceServersForLog() const { return m_iceServersForLog; }

    std::function<void(const VopaIceCandidate&)> onIceCandidate;
    std::function<void(VopaRemoteStream*)> onAddStream;
    std::function<void(VopaRemoteStream*)> onRemoveStream;
    std::function<void(std::shared_ptr<VopaDataChannel>)> onDataChannel;

    struct Shared;
    // The engine's notices, on the Qt thread.
    void handleLocalCandidate(int mline, const QString& candidate);
    void handleRemotePad();
    void handleRemotePadRemoved();
    void handleDataChannel(GObject* channel);

private:
    VopaPeerConnection();
    bool build(const nlohmann::ordered_json& configuration, QString* error);
    void applyConstraints(const nlohmann::ordered_json& constraints, bool offering);
    QCoro::Task<VopaSdpResult> createDescription(bool offer, nlohmann::ordered_json constraints);
    QCoro::Task<QString> setDescription(bool local, VopaSessionDescription description);
    QString midOf(int mline) const;
    int m_remotePads = 0;

    std::shared_ptr<Shared> m_shared;
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    VopaRemoteStream* m_remote = nullptr;
    bool m_remoteAnnounced = false;
    std::vector<VopaMediaStreamPtr> m_streams;
    std::vector<std::shared_ptr<VopaTrackTap>> m_taps;
    std::vector<std::weak_ptr<VopaDataChannel>> m_channels;
    QStringList m_sendKinds;
    QStringList m_iceServersForLog;
};

using VopaPeerConnectionPtr = std::shared_ptr<VopaPeerConnection>;
