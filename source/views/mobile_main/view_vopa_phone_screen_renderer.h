#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class VopaVideoSink;

// A video renderer of the call screen: paints the newest frame of its source (a local preview or
// a peer's picture), scaled to cover its box and optionally mirrored, on black. Frames are taken
// from the source only when the widget paints, so frames that arrive faster than it paints are
// dropped unconverted.
class VopaVideoRenderer : public QWidget {
    Q_OBJECT
public:
    explicit VopaVideoRenderer(QWidget* parent = nullptr);
    ~VopaVideoRenderer() override;

    QCoro::Task<void> initialize();
    // Shows nothing again and lets go of the source; the renderer may be initialised again.
    QCoro::Task<void> dispose();
    bool initialized() const { return m_initialized; }

    // The picture to show; nullptr shows nothing.
    void setSource(VopaVideoSink* sink);
    VopaVideoSink* source() const { return m_source.data(); }

    void setMirror(bool mirror);
    bool mirror() const { return m_mirror; }

    // Frames announced by the source since it was set, and frames painted.
    qint64 framesReceived() const { return m_received; }
    qint64 framesPainted() const { return m_painted; }
    // The newest frame (taken from the source if one waits).
    QImage currentFrame();

    // Paints the newest frame into `target` as paintEvent does (the benchmark and grabs use it).
    void paintFrame(QPainter& painter, const QRect& target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onFrameArrived();

    QPointer<VopaVideoSink> m_source;
    QMetaObject::Connection m_connection;
    QImage m_frame;
    bool m_pending = false;
    bool m_initialized = false;
    bool m_mirror = false;
    qint64 m_received = 0;
    qint64 m_painted = 0;
};
