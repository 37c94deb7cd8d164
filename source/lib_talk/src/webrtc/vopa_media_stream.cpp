/*
 * Runs the local capture pipeline and passes its media to the Qt thread and to other pipelines.
 * GStreamer calls back on its own streaming threads, so the video sink, the tap and the stream
 * each keep the data those callbacks touch in a mutex-guarded block held by shared_ptr. The
 * callback owns a copy of that pointer, which keeps the block valid even when the C++ object goes
 * first. Frames reach Qt through a queued notice followed by takeFrame, while a tap pushes buffers
 * straight into the appsrc set as its target. Tracks act on their gate element, and disposal
 * detaches the taps before it stops the pipeline.
 */
#include "lib_talk/src/webrtc/vopa_media_stream.h"

#include "lib_talk/src/webrtc/vopa_gst.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <QMetaObject>

#include <utility>

// ---- VopaVideoSink ----

struct VopaVideoSink::Shared {
    // Guards the fields below except frames, which is atomic so that it can be read without
    // waiting for a streaming thread.
    std::mutex mutex;
    VopaVideoSink* owner = nullptr;
    QImage waiting;        // the newest frame, not yet taken
    bool notified = false; // a notice for the waiting frame is on its way
    QImage last;
    std::atomic<qint64> frames{0};
};

namespace {

// The sample's picture as a QImage of its own; null when it cannot be read. The sample's buffer is
// never held past the callback: the upstream pool may have few buffers, and a held one would stall
// the whole capture.
QImage imageOf(GstSample* sample) {
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return {};
    // The view only points into the mapped buffer, so the deep copy must be made before the unmap.
    // The sink's BGRx caps match the byte order of Format_RGB32 on little-endian machines, and the
    // stride is passed because rows may be padded.
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    QImage copy = view.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

// Runs on the streaming thread. The picture is copied and the sample released before the lock is
// taken, so takeFrame on the Qt thread never waits for a copy.
GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data) {
    auto* shared = static_cast<std::shared_ptr<VopaVideoSink::Shared>*>(data)->get();
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    QImage image = imageOf(sample);
    gst_sample_unref(sample);
    // An unreadable frame is skipped and not counted; returning OK keeps the stream running.
    if (image.isNull())
        return GST_FLOW_OK;
    // Counts frames that are replaced before anyone takes them as well.
    shared->frames.fetch_add(1);
    QImage dropped;
    std::lock_guard lock(shared->mutex);
    dropped = std::exchange(shared->waiting, std::move(image)); // released after the lock
    // At most one notice is queued: if three frames arrive before the Qt thread gets to run, it
    // receives one signal and finds the third frame. The lock is still held while posting, so the
    // destructor cannot clear the owner between this check and the call.
    if (shared->owner && !shared->notified) {
        shared->notified = true;
        VopaVideoSink* owner = shared->owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, shared] {
                {
                    // The flag is cleared before the signal goes out, so a frame that arrives
                    // while the slots run gets a notice of its own. The lock is released first
                    // because a slot may call takeFrame, which locks the same mutex.
                    std::lock_guard inner(shared->mutex);
                    shared->notified = false;
                }
                emit owner->frameArrived();
            },
            Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

// Destroy notify for the heap-allocated shared_ptr given to a callback; it drops that callback's
// share of the state.
template <typename T> void deleteShared(gpointer data) { delete static_cast<std::shared_ptr<T>*>(data); }

} // namespace

VopaVideoSink::VopaVideoSink(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    m_sink = vopa_gst::make("appsink", nullptr, nullptr);
    if (!m_sink)
        return;
    // Turns the floating reference into one owned by this object, so the appsink stays valid after
    // a pipeline that contained it is gone.
    gst_object_ref_sink(m_sink);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // Not async: the remote picture's sink joins a playing pipeline when the peer's track arrives.
    g_object_set(m_sink, "caps", caps, "sync", FALSE, "async", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    // The callback gets a shared_ptr of its own, because a bin may keep the appsink running after
    // this object is destroyed.
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, new std::shared_ptr<Shared>(m_shared),
                               deleteShared<Shared>);
}

VopaVideoSink::~VopaVideoSink() {
    {
        // Waits for a callback that is just posting its notice; later callbacks find no owner and
        // post nothing. A notice already queued is discarded by Qt together with the object.
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    if (m_sink)
        gst_object_unref(m_sink);
}

qint64 VopaVideoSink::frames() const { return m_shared->frames.load(); }

// If frame A waits, the first call returns A and keeps it as the last one; further calls return A
// again until a new frame comes. Before the first frame the result is a null image.
QImage VopaVideoSink::takeFrame() {
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->waiting.isNull())
        m_shared->last = std::exchange(m_shared->waiting, QImage());
    return m_shared->last;
}

// ---- VopaMediaTrack ----

VopaMediaTrack::VopaMediaTrack(QString kind, QString id, GstElement* gate, GstElement* tee, QObject* parent)
    : QObject(parent), m_kind(std::move(kind)), m_id(std::move(id)), m_gate(gate), m_tee(tee) {
    // The track's own references keep the gate and the tee valid after the stream has released its
    // pipeline, so setEnabled and stop can still be called then.
    if (m_gate)
        gst_object_ref(m_gate);
    if (m_tee)
        gst_object_ref(m_tee);
}

VopaMediaTrack::~VopaMediaTrack() {
    if (m_gate)
        gst_object_unref(m_gate);
    if (m_tee)
        gst_object_unref(m_tee);
}

void VopaMediaTrack::applyGate() {
    if (!m_gate)
        return;
    // Stopping wins over enabling: after stop(), setEnabled(true) changes the flag but the gate
    // remains closed.
    const bool pass = m_enabled && !m_stopped;
    if (m_kind == QLatin1String("audio"))
        g_object_set(m_gate, "mute", pass ? FALSE : TRUE, nullptr);
    else
        g_object_set(m_gate, "drop", pass ? FALSE : TRUE, nullptr);
}

void VopaMediaTrack::setEnabled(bool enabled) {
    m_enabled = enabled;
    applyGate();
}

void VopaMediaTrack::stop() {
    m_stopped = true;
    applyGate();
}

// ---- VopaTrackTap ----

struct VopaTrackTap::Shared {
    // Held during a push as well, so the target cannot be exchanged or released in the middle of
    // one.
    std::mutex mutex;
    GstElement* appsrc = nullptr;
    GstCaps* caps = nullptr;
};

namespace {

// Runs on the capture's streaming thread. Without a target the sample is still pulled and thrown
// away, so the branch keeps flowing.
GstFlowReturn onTapSample(GstAppSink* sink, gpointer data) {
    auto* shared = static_cast<std::shared_ptr<VopaTrackTap::Shared>*>(data)->get();
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    std::lock_guard lock(shared->mutex);
    if (shared->appsrc) {
        GstCaps* caps = gst_sample_get_caps(sample);
        // The format is announced only when it differs from the last one sent to this target, and
        // always before the first buffer in that format.
        if (caps && (!shared->caps || !gst_caps_is_equal(caps, shared->caps))) {
            gst_caps_replace(&shared->caps, caps);
            gst_app_src_set_caps(GST_APP_SRC(shared->appsrc), caps);
        }
        // A new buffer header over the same memory, without the capture pipeline's timestamps.
        GstBuffer* buffer = gst_buffer_copy(gst_sample_get_buffer(sample));
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        // The push takes ownership of the new buffer, so it is not released here. The copy holds
        // its own references to the memory, which is why the sample can be dropped afterwards.
        gst_app_src_push_buffer(GST_APP_SRC(shared->appsrc), buffer);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

VopaTrackTap::VopaTrackTap() : m_shared(std::make_shared<Shared>()) {
    m_appsink = vopa_gst::make("appsink", nullptr, nullptr);
    if (!m_appsink)
        return;
    // The tap's own reference, separate from the one a bin takes; tap() relies on it when it
    // removes the appsink from the pipeline after a failed link.
    gst_object_ref_sink(m_appsink);
    // Not async: it joins a playing live pipeline, whose state must not wait for its preroll.
    g_object_set(m_appsink, "sync", FALSE, "async", FALSE, "max-buffers", 4, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onTapSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(m_appsink), &callbacks, new std::shared_ptr<Shared>(m_shared),
                               deleteShared<Shared>);
}

VopaTrackTap::~VopaTrackTap() {
    // Releases the target, and makes a callback that still comes later drop its sample.
    setTarget(nullptr);
    if (m_appsink)
        gst_object_unref(m_appsink);
    if (m_shared->caps)
        gst_caps_unref(m_shared->caps);
}

// Once this returns, no further buffer goes to the previous target, since a push in progress holds
// the same lock.
void VopaTrackTap::setTarget(GstElement* appsrc) {
    std::lock_guard lock(m_shared->mutex);
    // The new reference is taken before the old one is dropped, so passing the current target
    // again cannot free it in between.
    if (appsrc)
        gst_object_ref(appsrc);
    if (m_shared->appsrc)
        gst_object_unref(m_shared->appsrc);
    m_shared->appsrc = appsrc;
    // Forgetting the caps makes the next sample announce its format again, which a new appsrc
    // needs even when the format has not changed.
    gst_caps_replace(&m_shared->caps, nullptr);
}

// ---- VopaMediaStream ----

struct VopaMediaStream::BusState {
    std::mutex mutex;
    QString error;
};

namespace {

// A sync handler, called on the thread that posts the message, so the error text is stored without
// a running main loop. A later error replaces an earlier one; the text has the form "element name:
// message".
GstBusSyncReply onStreamBus(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        auto* state = static_cast<std::shared_ptr<VopaMediaStream::BusState>*>(data)->get();
        GError* err = nullptr;
        gst_message_parse_error(message, &err, nullptr);
        std::lock_guard lock(state->mutex);
        state->error = QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                                                    QString::fromUtf8(err ? err->message : "error"));
        if (err)
            g_error_free(err);
    }
    return GST_BUS_PASS;
}

} // namespace

VopaMediaStream::VopaMediaStream(QString id, QObject* parent)
    : QObject(parent), m_id(std::move(id)), m_bus(std::make_shared<BusState>()) {
    // Without GStreamer the pipeline stays null, and the object then behaves like a disposed
    // stream: start and tap fail with a text.
    if (!vopa_gst::ensureInitialised())
        return;
    m_pipeline = gst_pipeline_new("local-stream");
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, onStreamBus, new std::shared_ptr<BusState>(m_bus), deleteShared<BusState>);
    gst_object_unref(bus);
}

VopaMediaStream::~VopaMediaStream() {
    if (m_pipeline) {
        // The state change stops the streaming threads and must come before the last unref, as
        // GStreamer does not allow elements to be freed while they are running.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    if (m_echoProbe)
        gst_object_unref(m_echoProbe);
}

void VopaMediaStream::setEchoProbe(GstElement* probe) {
    // Taking the new reference first makes it harmless to set the same probe again. Null, as
    // passed when echo cancelling is off, just clears the old one.
    if (probe)
        gst_object_ref_sink(probe);
    if (m_echoProbe)
        gst_object_unref(m_echoProbe);
    m_echoProbe = probe;
}

QList<VopaMediaTrack*> VopaMediaStream::getAudioTracks() const {
    QList<VopaMediaTrack*> out;
    for (VopaMediaTrack* t : m_tracks)
        if (t->kind() == QLatin1String("audio"))
            out.append(t);
    return out;
}

QList<VopaMediaTrack*> VopaMediaStream::getVideoTracks() const {
    QList<VopaMediaTrack*> out;
    for (VopaMediaTrack* t : m_tracks)
        if (t->kind() == QLatin1String("video"))
            out.append(t);
    return out;
}

bool VopaMediaStream::start(QString* error) {
    if (!m_pipeline) {
        if (error)
            *error = QStringLiteral("GStreamer is not available");
        return false;
    }
    // Only FAILURE counts as an error, because a live source normally reports that it is still
    // changing or has no preroll. A device that fails later shows up in lastError().
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error) {
            // An element that fails during the state change usually posts its reason from within
            // that call, so the text can already be here.
            const QString bus = lastError();
            *error = bus.isEmpty() ? QStringLiteral("the capture did not start") : bus;
        }
        // Elements that did start are taken back to NULL, which makes them give up the devices
        // they opened.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        return false;
    }
    return true;
}

QString VopaMediaStream::lastError() const {
    std::lock_guard lock(m_bus->mutex);
    return m_bus->error;
}

// Each call adds a separate branch, so one track can feed several targets. The branch carries data
// at once, but the buffers are dropped until the caller gives the tap a target.
std::shared_ptr<VopaTrackTap> VopaMediaStream::tap(VopaMediaTrack* track, QString* error) {
    if (!m_pipeline || !track || !track->tee()) {
        if (error)
            *error = QStringLiteral("the stream has no such track");
        return {};
    }
    auto tap = std::make_shared<VopaTrackTap>();
    GstElement* queue = vopa_gst::make("queue", nullptr, error);
    if (!tap->appsink() || !queue) {
        if (queue)
            gst_object_unref(queue);
        // The tap creates its appsink without an error string, so an empty text here means that
        // the appsink was the missing part.
        if (error && error->isEmpty())
            *error = QStringLiteral("missing GStreamer element: appsink");
        return {};
    }
    // Zero switches off the time and byte limits, leaving eight buffers as the only bound; when it
    // is reached the oldest buffer is dropped, so a slow receiver does not block the capture.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 8, "max-size-time", guint64(0), "max-size-bytes", 0u, nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), queue, tap->appsink(), nullptr);
    // The capture is already playing: the branch must be playing before the tee sees it. A buffer
    // that meets a pad still flushing comes back to the tee as FLUSHING, and the source's task
    // stops for good on it.
    bool linked = gst_element_link(queue, tap->appsink());
    // The appsink goes first so that the queue finds a running element behind it when it starts to
    // push.
    linked = linked && gst_element_sync_state_with_parent(tap->appsink()) && gst_element_sync_state_with_parent(queue);
    // The tee pad is requested only once both elements follow the pipeline's state; linking it is
    // the step that lets data in.
    GstPad* teePad = linked ? gst_element_request_pad_simple(track->tee(), "src_%u") : nullptr;
    GstPad* queuePad = gst_element_get_static_pad(queue, "sink");
    linked = teePad && gst_pad_link(teePad, queuePad) == GST_PAD_LINK_OK;
    gst_object_unref(queuePad);
    if (!linked) {
        if (teePad) {
            gst_element_release_request_pad(track->tee(), teePad);
            gst_object_unref(teePad);
        }
        // Both elements must be in NULL before removal, since the bin may hold the last reference
        // to the queue. The appsink lives on through the tap's reference until tap goes out of
        // scope.
        for (GstElement* e : {queue, tap->appsink()}) {
            gst_element_set_state(e, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(m_pipeline), e);
        }
        if (error)
            *error = QStringLiteral("cannot link the track's branch");
        return {};
    }
    // Drops only the local reference; the tee keeps the requested pad for as long as the branch
    // exists.
    gst_object_unref(teePad);
    m_taps.push_back(tap);
    return tap;
}

// Nothing in it suspends, and a second call finds no pipeline and no taps and does nothing. The
// echo probe is kept until the destructor, as the playback side may still use it.
QCoro::Task<void> VopaMediaStream::dispose() {
    // Detaching first ends the flow into the peer connections' pipelines, which can outlive this
    // one, before the capture is shut down.
    for (const auto& tap : m_taps)
        tap->setTarget(nullptr);
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        // The null pointer is what disposed() tests, and it keeps the destructor from releasing
        // the pipeline twice.
        m_pipeline = nullptr;
    }
    m_taps.clear();
    co_return;
}

GstState VopaMediaStream::pipelineState() const {
    if (!m_pipeline)
        return GST_STATE_NULL;
    GstState state = GST_STATE_NULL;
    // The zero timeout makes this a query that does not wait: during a state change it gives the
    // state reached so far, not the one aimed at.
    gst_element_get_state(m_pipeline, &state, nullptr, 0);
    return state;
}
