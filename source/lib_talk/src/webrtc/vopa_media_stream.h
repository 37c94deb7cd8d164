#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <mutex>

// Video frames of an appsink for the Qt thread, as QImage (Format_RGB32). Only the newest frame
// waits: a frame that arrives before the waiting one was taken replaces it, so a screen that paints
// slower than the frames arrive drops frames instead of queueing them.
class VopaVideoSink : public QObject {
    Q_OBJECT
public:
    explicit VopaVideoSink(QObject* parent = nullptr);
    ~VopaVideoSink() override;

    // The appsink (BGRx caps); null when the element is missing. Owned here.
    GstElement* element() const { return m_sink; }
    // Frames that reached the sink.
    qint64 frames() const;
    // The waiting frame, taken (it becomes the last frame); the last frame when none waits.
    QImage takeFrame();
    QImage lastFrame() { return takeFrame(); }

    struct Shared;

signals:
    // A new frame waits; sent once until it is taken.
    void frameArrived();

private:
    std::shared_ptr<Shared> m_shared;
    GstElement* m_sink = nullptr;
};

class VopaMediaStream;

// One local capture track. Disabling mutes the audio (silence keeps flowing) or holds the video
// (no new pictures are sent); a stopped track sends nothing again.
class VopaMediaTrack : public QObject {
    Q_OBJECT
public:
    VopaMediaTrack(QString kind, QString id, GstElement* gate, GstElement* tee, QObject* parent);
    ~VopaMediaTrack() override;

    QString kind() const { return m_kind; }
    QString id() const { return m_id; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool stopped() const { return m_stopped; }
    void stop();

    // The tee at the end of the capture branch (owned by the stream's pipeline).
    GstElement* tee() const { return m_tee; }

private:
    void applyGate();
    QString m_kind;
    QString m_id;
    GstElement* m_gate = nullptr;
    GstElement* m_tee = nullptr;
    bool m_enabled = true;
    bool m_stopped = false;
};

// Hands the buffers of one track to an appsrc of another pipeline (a peer connection's). The
// buffers are passed on without copying their memory and without their timestamps, which the
// receiving pipeline stamps with its own clock.
class VopaTrackTap {
public:
    VopaTrackTap();
    ~VopaTrackTap();
    void setTarget(GstElement* appsrc); // nullptr detaches
    GstElement* appsink() const { return m_appsink; }

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    GstElement* m_appsink = nullptr;
};

// The client's one local stream: a capture pipeline with an audio and/or a video track.
class VopaMediaStream : public QObject {
    Q_OBJECT
public:
    explicit VopaMediaStream(QString id, QObject* parent = nullptr);
    ~VopaMediaStream() override;

    QString id() const { return m_id; }
    QList<VopaMediaTrack*> getTracks() const { return m_tracks; }
    QList<VopaMediaTrack*> getAudioTracks() const;
    QList<VopaMediaTrack*> getVideoTracks() const;
    // Own picture for the local renderer; null without a video track.
    VopaVideoSink* preview() const { return m_preview; }

    // Adds a branch from the track's tee to a new tap; the stream keeps the branch until disposal.
    std::shared_ptr<VopaTrackTap> tap(VopaMediaTrack* track, QString* error);

    // Ends the capture: the pipeline goes to NULL and its elements are released.
    QCoro::Task<void> dispose();
    bool disposed() const { return m_pipeline == nullptr; }
    // The pipeline's current state (GST_STATE_NULL once disposed).
    GstState pipelineState() const;

    // Building (by the media devices): the pipeline, its tracks and the preview sink.
    GstElement* pipeline() const { return m_pipeline; }
    void addTrack(VopaMediaTrack* track) { m_tracks.append(track); }
    void setPreview(VopaVideoSink* sink) { m_preview = sink; }
    // The echo probe that the capture's echo canceller reads the far end from; it belongs on the
    // playback path of the received sound. Null without an audio track. The stream keeps a ref.
    GstElement* echoProbe() const { return m_echoProbe; }
    void setEchoProbe(GstElement* probe); // takes the floating ref
    bool start(QString* error);
    QString lastError() const;
    struct BusState;

private:
    QString m_id;
    GstElement* m_pipeline = nullptr;
    QList<VopaMediaTrack*> m_tracks;
    VopaVideoSink* m_preview = nullptr;
    GstElement* m_echoProbe = nullptr;
    std::vector<std::shared_ptr<VopaTrackTap>> m_taps;
    std::shared_ptr<BusState> m_bus;
};

using VopaMediaStreamPtr = std::shared_ptr<VopaMediaStream>;
