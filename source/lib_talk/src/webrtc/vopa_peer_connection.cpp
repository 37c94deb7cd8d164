/*
 * Runs one WebRTC peer connection on GStreamer's webrtcbin: captured tracks go through appsrc
 * branches that encode and payload them into webrtcbin, and received tracks are decoded into an
 * audio output or the remote stream's video sink. GStreamer calls back on its own threads, so the
 * handlers touch only a mutex-guarded Shared block and post the rest to the owner's Qt thread.
 * There the handle functions turn events into the user's callbacks. Offers, answers and
 * descriptions are coroutines that wait for a webrtcbin promise. Destruction clears the owner
 * first, then stops the pipeline, then drops the remaining element refs outside the lock.
 */
#include "lib_talk/src/webrtc/vopa_peer_connection.h"

#include "lib_talk/src/webrtc/vopa_gst.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <mutex>

using ojson = nlohmann::ordered_json;

namespace {

// Lock and options are function-local statics, so they are built on first use and do not depend on
// the initialisation order of other globals.
std::mutex& optionsMutex() {
    static std::mutex m;
    return m;
}
VopaEngineOptions& optionsSlot() {
    static VopaEngineOptions options;
    return options;
}

// Both payload numbers are repeated in the caps strings of codecCaps. The payloaders take theirs
// from here and the transceivers from the strings, so a change must be made in both places.
constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;

// Caps used as a transceiver's codec preference, which limits it to one codec. A kind other than
// "audio" gets the video caps.
const char* codecCaps(const QString& kind) {
    return kind == QLatin1String("audio")
               ? "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2"
               : "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";
}

// Destroy callback for the heap-allocated shared_ptr handed to GLib as user data. T must be the
// type that was allocated, because the gpointer carries no type to check.
template <typename T> void deleteShared(gpointer data) { delete static_cast<std::shared_ptr<T>*>(data); }

// The audio output of the process, probed once: the default sink when it starts, else a fake sink.
const char* audioSinkFactory() {
    static const char* factory = [] {
        GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (!sink) {
            zorvDebugPrint(QStringLiteral("call audio: no autoaudiosink, the sound goes to a fake sink"));
            return "fakesink";
        }
        // Going to READY makes the sink open a real device, which creating it does not do. Only
        // FAILURE counts as no output. The element must be back in NULL before its last unref.
        const bool ok = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        if (!ok)
            zorvDebugPrint(QStringLiteral("call audio: no audio output, the sound goes to a fake sink"));
        return ok ? "autoaudiosink" : "fakesink";
    }();
    return factory;
}

QString sdpAddressOf(const QString& candidate) {
    // "candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ..."
    const QStringList parts = candidate.split(u' ', Qt::SkipEmptyParts);
    return parts.size() > 4 ? parts.at(4) : QString();
}

// Directions are seen from this end: send true with receive false gives SENDONLY, and neither
// gives INACTIVE, which keeps the transceiver but moves no media.
GstWebRTCRTPTransceiverDirection directionFor(bool send, bool receive) {
    if (send)
        return receive ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    return receive ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
}

} // namespace

void setVopaEngineOptions(const VopaEngineOptions& options) {
    std::lock_guard lock(optionsMutex());
    optionsSlot() = options;
}

// Returns a copy, so the caller works on a snapshot without the lock. build() and addCandidate()
// each ask anew, so a later change reaches the candidate filter of an existing connection but not
// the ICE setup it was built with.
VopaEngineOptions vopaEngineOptions() {
    std::lock_guard lock(optionsMutex());
    return optionsSlot();
}

// ---- shared state of the streaming threads ----

struct VopaPeerConnection::Shared {
    // Guards the fields below that change after construction. It is not recursive, so code holding
    // it must not call post(). The counters pointer is set once and is read without it.
    std::mutex mutex;
    VopaPeerConnection* owner = nullptr;
    GstElement* pipeline = nullptr; // a ref of its own
    GstElement* videoSink = nullptr; // the remote stream's appsink (a ref of its own)
    // An element can have one parent only, so the first VP8 track takes the sink. The flag is not
    // reset, and later video tracks end in a fake sink.
    bool videoSinkUsed = false;
    GstElement* echoProbe = nullptr; // the local stream's echo probe (a ref of its own)
    bool echoProbeUsed = false;
    std::shared_ptr<VopaRemoteStream::Counters> counters = std::make_shared<VopaRemoteStream::Counters>();
    QString lastError;

    // Posts fn to the owner's thread while the owner exists.
    void post(std::function<void(VopaPeerConnection*)> fn) {
        // The lock is held across invokeMethod because the destructor needs it to clear owner, so
        // the object cannot go away between the test and the posting. Calls still queued when the
        // owner is destroyed are discarded by Qt.
        std::lock_guard lock(mutex);
        if (!owner)
            return;
        VopaPeerConnection* o = owner;
        QMetaObject::invokeMethod(o, [o, fn = std::move(fn)] { fn(o); }, Qt::QueuedConnection);
    }
};

namespace {

using SharedPtr = std::shared_ptr<VopaPeerConnection::Shared>;
// Returns a copy of the pointer, which keeps Shared alive for the whole callback even if the
// handler's own user data is deleted meanwhile.
SharedPtr sharedOf(gpointer data) { return *static_cast<SharedPtr*>(data); }

// Runs on a streaming thread for each push. A push may be a single packet or a list: a list of 7
// buffers adds 7, so the count does not depend on how packets are grouped.
GstPadProbeReturn countRtp(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* counters = static_cast<VopaRemoteStream::Counters*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        counters->rtpPackets.fetch_add(1);
    else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        counters->rtpPackets.fetch_add(gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info)));
    return GST_PAD_PROBE_OK;
}

// Keeps the loudest sample seen so far. It reads the data as 16-bit samples, which holds because
// onPadAdded places it behind a capsfilter fixed to S16LE.
GstPadProbeReturn measureAudio(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* counters = static_cast<VopaRemoteStream::Counters*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        int peak = 0;
        // Samples are widened to int before abs, so -32768 becomes 32768 instead of overflowing.
        // An odd trailing byte is ignored: 5 bytes are read as 2 samples.
        const auto* samples = reinterpret_cast<const gint16*>(map.data);
        for (gsize i = 0; i < map.size / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        gst_buffer_unmap(buffer, &map);
        int seen = counters->audioPeak.load();
        // Raises the peak without a lock. A failed exchange reloads seen: with peak 900 and seen
        // 500, if another thread has stored 1200 meanwhile, seen becomes 1200 and the loop ends
        // without lowering it.
        while (peak > seen && !counters->audioPeak.compare_exchange_weak(seen, peak)) {
        }
    }
    counters->audioBuffers.fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Stores the text at once but prints it from the owner's thread. The inner scope releases the
// mutex before post() takes it again, which would otherwise deadlock.
void noteError(VopaPeerConnection::Shared& shared, const QString& text) {
    {
        std::lock_guard lock(shared.mutex);
        shared.lastError = text;
    }
    shared.post([text](VopaPeerConnection*) { zorvDebugPrint(QStringLiteral("call media: ") + text); });
}

// Adds elements to the pipeline, links them in order and starts them.
bool addChain(GstElement* pipeline, std::initializer_list<GstElement*> elements) {
    GstElement* prev = nullptr;
    for (GstElement* e : elements) {
        // Elements can be linked only when they share a parent, so each one is added before it is
        // linked to its predecessor.
        gst_bin_add(GST_BIN(pipeline), e);
        if (prev && !gst_element_link(prev, e))
            return false;
        prev = e;
    }
    // New elements start in NULL and do not follow a pipeline that is already running. They are
    // started once all links exist, so no data meets a missing neighbour.
    for (GstElement* e : elements)
        gst_element_sync_state_with_parent(e);
    return true;
}

// A new remote track (streaming thread): depayload, decode and hand to the output.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    // webrtcbin also reports the sink pads that addStream requests. Only source pads carry
    // received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    SharedPtr shared = sharedOf(data);
    GstElement* pipeline = nullptr;
    {
        // Without an owner the connection is being torn down and the track is ignored. The ref
        // taken here keeps the pipeline valid after the lock is released.
        std::lock_guard lock(shared->mutex);
        if (!shared->owner || !shared->pipeline)
            return;
        pipeline = GST_ELEMENT(gst_object_ref(shared->pipeline));
    }
    // A fresh pad may have no negotiated caps yet, so the query is the fallback. Both calls return
    // a ref that is dropped below, after the strings have been copied.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const QString media = QString::fromUtf8(gst_structure_get_string(s, "media"));
    const QString encoding = QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper();
    gst_caps_unref(caps);
    // Placed before the track is linked, so the first packets count too, as do those of tracks
    // that end in a fake sink.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countRtp,
                      shared->counters.get(), nullptr);

    QString error;
    std::vector<GstElement*> chain;
    // Elements of ours in the chain: the bin takes a ref of its own, so ours goes after adding.
    GstElement* probe = nullptr;
    GstElement* ownedSink = nullptr;
    // After the first failure add() creates nothing and returns null, so the calls can be written
    // in a row and error is checked once at the end. It then holds the text of the first element
    // that failed.
    auto add = [&](const char* factory) {
        GstElement* e = error.isEmpty() ? vopa_gst::make(factory, nullptr, &error) : nullptr;
        if (e)
            chain.push_back(e);
        return e;
    };
    bool built = false;
    if (media == QLatin1String("audio") && encoding == QLatin1String("OPUS")) {
        add("queue");
        add("rtpopusdepay");
        add("opusdec");
        add("audioconvert");
        add("audioresample");
        GstElement* caps16 = add("capsfilter");
        // The first received sound passes the local capture's echo probe on its way out.
        {
            std::lock_guard lock(shared->mutex);
            // The probe goes into one audio chain only. If it already has a parent, it sits in
            // another bin and cannot be added here, so the sound is played without passing it.
            if (!shared->echoProbeUsed && shared->echoProbe && !GST_OBJECT_PARENT(shared->echoProbe) && error.isEmpty()) {
                shared->echoProbeUsed = true;
                probe = GST_ELEMENT(gst_object_ref(shared->echoProbe));
                chain.push_back(probe);
            }
        }
        GstElement* sink = add(audioSinkFactory());
        if (error.isEmpty()) {
            // Fixes the sample format that measureAudio relies on.
            GstCaps* raw = gst_caps_from_string("audio/x-raw,format=S16LE");
            g_object_set(caps16, "caps", raw, nullptr);
            gst_caps_unref(raw);
            // With sync off the fake sink takes buffers as they arrive instead of holding them
            // until their clock time.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync") && QLatin1String(audioSinkFactory()) == QLatin1String("fakesink"))
                g_object_set(sink, "sync", FALSE, nullptr);
            // Measured at the capsfilter's output, the peak tells what was decoded, whether or not
            // a real output follows.
            GstPad* src = gst_element_get_static_pad(caps16, "src");
            gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, measureAudio, shared->counters.get(), nullptr);
            gst_object_unref(src);
            built = true;
        }
    } else if (media == QLatin1String("video") && encoding == QLatin1String("VP8")) {
        GstElement* sink = nullptr;
        {
            std::lock_guard lock(shared->mutex);
            // Checked and claimed under one lock, so two tracks arriving on different threads
            // cannot both take the sink.
            if (!shared->videoSinkUsed && shared->videoSink) {
                shared->videoSinkUsed = true;
                sink = GST_ELEMENT(gst_object_ref(shared->videoSink));
            }
        }
        add("queue");
        add("rtpvp8depay");
        add("vp8dec");
        add("videoconvert");
        if (sink && error.isEmpty()) {
            chain.push_back(sink);
            ownedSink = sink;
            built = true;
        } else if (sink) {
            gst_object_unref(sink);
        }
    }
    // Reached for an unknown codec, a missing element or a second video track. The track still
    // needs a consumer, because an unlinked source pad answers its pushes with a not-linked error,
    // so it is drained into a fake sink.
    if (!built) {
        for (GstElement* e : chain)
            gst_object_unref(e);
        chain.clear();
        // Its ref was released with the chain just above. Left set, it would be released a second
        // time at the end of the function.
        probe = nullptr;
        if (!error.isEmpty())
            noteError(*shared, error);
        else
            noteError(*shared, QStringLiteral("remote %1 track in %2 is not played").arg(media, encoding));
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        chain.push_back(sink);
    }
    GstElement* prev = nullptr;
    bool linked = true;
    for (GstElement* e : chain) {
        // Adding goes on after a failed link, so the whole chain belongs to the pipeline and is
        // released with it.
        gst_bin_add(GST_BIN(pipeline), e);
        if (prev)
            linked = linked && gst_element_link(prev, e);
        prev = e;
    }
    // The chain is started before the remote pad is linked to it. Elements still in NULL would
    // refuse the first packets.
    for (GstElement* e : chain)
        gst_element_sync_state_with_parent(e);
    GstPad* sinkPad = gst_element_get_static_pad(chain.front(), "sink");
    if (!linked || gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
        noteError(*shared, QStringLiteral("cannot link the remote %1 track").arg(media));
    gst_object_unref(sinkPad);
    for (GstElement* own : {probe, ownedSink})
        if (own)
            gst_object_unref(own);
    gst_object_unref(pipeline);
    // Posted even when the track could not be linked, so that the pad count matches the removals,
    // which onPadRemoved reports for source pads of every kind.
    shared->post([](VopaPeerConnection* pc) { pc->handleRemotePad(); });
}

void onPadRemoved(GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    sharedOf(data)->post([](VopaPeerConnection* pc) { pc->handleRemotePadRemoved(); });
}

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    // Copied now because the string belongs to the signal emission and is gone when the posted
    // call runs.
    const QString text = QString::fromUtf8(candidate ? candidate : "");
    const int index = int(mline);
    sharedOf(data)->post([index, text](VopaPeerConnection* pc) { pc->handleLocalCandidate(index, text); });
}

void onDataChannel(GstElement*, GObject* channel, gpointer data) {
    // The ref travels with the posted call; a call dropped with its owner gives it back.
    auto ref = std::shared_ptr<GObject>(G_OBJECT(g_object_ref(channel)), g_object_unref);
    sharedOf(data)->post([ref](VopaPeerConnection* pc) { pc->handleDataChannel(ref.get()); });
}

// A sync handler runs on the thread that posts the message, so errors are recorded without a GLib
// main loop watching the bus.
GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gst_message_parse_error(message, &err, nullptr);
        noteError(*sharedOf(data), QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                                                               QString::fromUtf8(err ? err->message : "error")));
        if (err)
            g_error_free(err);
    }
    return GST_BUS_PASS;
}

} // namespace

// ---- VopaDataChannel ----

struct VopaDataChannel::Shared {
    // Guards owner, in the same way as the block of the peer connection: the handler on the
    // streaming side holds it while posting, and the destructor holds it while clearing.
    std::mutex mutex;
    VopaDataChannel* owner = nullptr;
};

namespace {

QString channelStateText(int state) {
    switch (state) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN: return QStringLiteral("open");
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING: return QStringLiteral("closing");
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED: return QStringLiteral("closed");
    default: return QStringLiteral("connecting");
    }
}

void onChannelState(GObject* channel, GParamSpec*, gpointer data) {
    // The copy keeps the mutex alive until the lock is released, even if the channel object is
    // destroyed meanwhile.
    auto shared = *static_cast<std::shared_ptr<VopaDataChannel::Shared>*>(data);
    GstWebRTCDataChannelState state{};
    g_object_get(channel, "ready-state", &state, nullptr);
    const QString text = channelStateText(state);
    std::lock_guard lock(shared->mutex);
    if (VopaDataChannel* owner = shared->owner)
        QMetaObject::invokeMethod(owner, [owner, text] { emit owner->readyStateChanged(text); }, Qt::QueuedConnection);
}

} // namespace

VopaDataChannel::VopaDataChannel(GstElement*, GObject* channel, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_channel(G_OBJECT(g_object_ref(channel))) {
    // Needs no lock, since the signal handler that shares this block is connected further down.
    m_shared->owner = this;
    gchar* label = nullptr;
    GstWebRTCDataChannelState state{};
    g_object_get(m_channel, "label", &label, "ready-state", &state, nullptr);
    m_label = QString::fromUtf8(label ? label : "");
    g_free(label);
    m_state = channelStateText(state);
    // m_state is changed only in the owner's thread, where close() reads it. This slot is
    // connected first and so runs before outside ones, which already see the new state.
    connect(this, &VopaDataChannel::readyStateChanged, this, [this](const QString& s) { m_state = s; });
    // The handler gets a shared_ptr of its own on the heap. GLib deletes it through the destroy
    // callback when the handler is disconnected.
    m_handler = g_signal_connect_data(m_channel, "notify::ready-state", G_CALLBACK(onChannelState),
                                      new std::shared_ptr<Shared>(m_shared),
                                      [](gpointer d, GClosure*) { deleteShared<Shared>(d); }, GConnectFlags(0));
}

VopaDataChannel::~VopaDataChannel() {
    {
        // Waits for a handler that is just posting. After this, late state changes find no owner
        // and are dropped.
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    g_signal_handler_disconnect(m_channel, m_handler);
    g_object_unref(m_channel);
}

// Only starts the closing and returns without waiting. "closing" and "closed" arrive later through
// readyStateChanged.
QCoro::Task<void> VopaDataChannel::close() {
    if (m_state != QLatin1String("closed"))
        gst_webrtc_data_channel_close(GST_WEBRTC_DATA_CHANNEL(m_channel));
    co_return;
}

// ---- VopaRemoteStream ----

VopaRemoteStream::VopaRemoteStream(QString id, std::shared_ptr<Counters> counters, QObject* parent)
    : QObject(parent), m_id(std::move(id)), m_counters(std::move(counters)), m_video(new VopaVideoSink(this)) {}

// ---- VopaPeerConnection ----

VopaPeerConnection::VopaPeerConnection() : m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    // The remote stream exists from the start under a random id and is announced once the first
    // track arrives. It shares the counters that the pad probes write on the streaming threads.
    m_remote = new VopaRemoteStream(QUuid::createUuid().toString(QUuid::WithoutBraces), m_shared->counters, this);
    if (m_remote->video()->element())
        m_shared->videoSink = GST_ELEMENT(gst_object_ref(m_remote->video()->element()));
}

std::shared_ptr<VopaPeerConnection> VopaPeerConnection::create(const ojson& configuration, const ojson&,
                                                               QString* error) {
    if (!vopa_gst::ensureInitialised(error))
        return {};
    // The deleter uses deleteLater, so the last reference may be dropped inside one of the
    // connection's own callbacks. Destruction then waits for the owner thread's event loop, which
    // has to be running.
    std::shared_ptr<VopaPeerConnection> pc(new VopaPeerConnection, [](VopaPeerConnection* p) { p->deleteLater(); });
    // After a failed build the object goes the same way, so the destructor has to cope with
    // members that were never set.
    if (!pc->build(configuration, error))
        return {};
    return pc;
}

// Sets up webrtcbin completely, with servers, ICE limits and signal handlers, before the pipeline
// goes to PLAYING, so that no event is missed and no setting comes late. On failure it returns
// false and leaves the clean-up to the destructor.
bool VopaPeerConnection::build(const ojson& configuration, QString* error) {
    m_webrtc = vopa_gst::make("webrtcbin", nullptr, error);
    if (!m_webrtc)
        return false;
    m_pipeline = gst_pipeline_new("peer-connection");
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    // m_webrtc holds a ref of its own, because close() gives up m_pipeline while m_webrtc stays in
    // use until the destructor.
    gst_object_ref(m_webrtc);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    }
    // All media and data share one transport, so a single set of ICE candidates serves the whole
    // connection.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);

    // ICE servers: the first STUN and the first TURN entry; the password goes into the URL only.
    const ojson servers = configuration.is_object() && configuration.contains("iceServers") ? configuration["iceServers"]
                                                                                            : ojson::array();
    bool stunSet = false;
    bool turnSet = false;
    for (const ojson& entry : servers.is_array() ? servers : ojson::array()) {
        if (!entry.is_object())
            continue;
        // "urls" wins over "url", and a single string is wrapped in an array so that the loop
        // below handles both forms. Entries of another type are skipped.
        ojson urls = entry.contains("urls") ? entry["urls"] : entry.contains("url") ? entry["url"] : ojson();
        if (urls.is_string())
            urls = ojson::array({urls});
        if (!urls.is_array())
            continue;
        for (const ojson& u : urls) {
            if (!u.is_string())
                continue;
            const QString text = QString::fromStdString(u.get<std::string>());
            const qsizetype colon = text.indexOf(u':');
            if (colon < 0)
                continue;
            const QString scheme = text.left(colon).toLower();
            QUrl url(scheme + QStringLiteral("://") + text.mid(colon + 1));
            if (!url.isValid() || url.host().isEmpty())
                continue;
            if (scheme == QLatin1String("stun") && !stunSet) {
                g_object_set(m_webrtc, "stun-server", url.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr);
                m_iceServersForLog.append(url.toString());
                stunSet = true;
            } else if ((scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) && !turnSet) {
                auto text2 = [&](const char* key) {
                    return entry.contains(key) && entry[key].is_string()
                               ? QString::fromStdString(entry[key].get<std::string>())
                               : QString();
                };
                // Set through QUrl and written out fully encoded, so that characters such as "@"
                // or ":" in a name or password cannot be taken for URL separators.
                url.setUserName(text2("username"));
                url.setPassword(text2("credential"));
                g_object_set(m_webrtc, "turn-server", url.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr);
                m_iceServersForLog.append(url.toString(QUrl::RemovePassword));
                turnSet = true;
            }
        }
    }

    if (vopaEngineOptions().loopbackOnly) {
        GObject* ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        gboolean added = FALSE;
        // The signal is looked up first because emitting an unknown one only logs a warning. If
        // the agent or the signal is missing, added stays FALSE and the build fails rather than
        // running without the restriction.
        if (ice && g_signal_lookup("add-local-ip-address", G_OBJECT_TYPE(ice)))
            g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
        if (ice)
            g_object_unref(ice);
        if (!added) {
            if (error)
                *error = QStringLiteral("the ICE agent cannot be held to 127.0.0.1");
            return false;
        }
    }

    // Each handler gets its own heap copy of the shared_ptr, so Shared lives as long as any
    // handler that may still run.
    auto connectShared = [&](const char* signal, GCallback cb) {
        g_signal_connect_data(m_webrtc, signal, cb, new SharedPtr(m_shared),
                              [](gpointer d, GClosure*) { deleteShared<Shared>(d); }, GConnectFlags(0));
    };
    // The "::" is needed here: inside a member function the plain name means the class's callback
    // member, not the free function.
    connectShared("on-ice-candidate", G_CALLBACK(&::onIceCandidate));
    connectShared("pad-added", G_CALLBACK(&::onPadAdded));
    connectShared("pad-removed", G_CALLBACK(&::onPadRemoved));
    connectShared("on-data-channel", G_CALLBACK(&::onDataChannel));
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, onBus, new SharedPtr(m_shared), deleteShared<Shared>);
    gst_object_unref(bus);

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = QStringLiteral("the peer connection's pipeline did not start");
        return false;
    }
    return true;
}

VopaPeerConnection::~VopaPeerConnection() {
    {
        // Comes first, so that callbacks running during the shutdown post nothing to an object
        // that is being destroyed.
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    // Capture is cut off before the pipeline stops, so the taps no longer feed appsrc elements
    // that are going away.
    for (const auto& tap : m_taps)
        tap->setTarget(nullptr);
    if (m_pipeline) {
        // An element must be in NULL before its last ref goes. This also stops the streaming
        // threads that run the handlers.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    if (m_webrtc)
        gst_object_unref(m_webrtc);
    GstElement* pipeline = nullptr;
    GstElement* videoSink = nullptr;
    GstElement* echoProbe = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        std::swap(pipeline, m_shared->pipeline);
        std::swap(videoSink, m_shared->videoSink);
        std::swap(echoProbe, m_shared->echoProbe);
    }
    // Outside the lock: the last unref removes pads, whose handlers take it.
    if (pipeline)
        gst_object_unref(pipeline);
    if (videoSink)
        gst_object_unref(videoSink);
    if (echoProbe)
        gst_object_unref(echoProbe);
}

GstState VopaPeerConnection::pipelineState() const {
    if (!m_pipeline)
        return GST_STATE_NULL;
    GstState state = GST_STATE_NULL;
    // A timeout of 0 returns at once with the state reached so far, so during a change it may
    // still be the old one. Before build() and after close() the result is NULL.
    gst_element_get_state(m_pipeline, &state, nullptr, 0);
    return state;
}

// Builds one send branch per track and returns an empty string on success. It stops at the first
// error; tracks joined before that stay connected. After close() it refuses, because m_pipeline is
// null.
QCoro::Task<QString> VopaPeerConnection::addStream(VopaMediaStreamPtr stream) {
    if (!m_pipeline || !stream)
        co_return QStringLiteral("no peer connection or no stream");
    m_streams.push_back(stream);
    if (GstElement* probe = stream->echoProbe()) {
        std::lock_guard lock(m_shared->mutex);
        // The first stream that has an echo probe provides it; later ones do not replace it.
        // onPadAdded puts it into the first received audio chain, so it has to be here before that
        // track arrives.
        if (!m_shared->echoProbe)
            m_shared->echoProbe = GST_ELEMENT(gst_object_ref(probe));
    }
    for (VopaMediaTrack* track : stream->getTracks()) {
        const bool audio = track->kind() == QLatin1String("audio");
        QString error;
        GstElement* src = vopa_gst::make("appsrc", nullptr, &error);
        // Each element is made only if the one before it was, so a valid pay means that all six
        // exist. Otherwise error names the first that failed. For video, identity fills the
        // resampler's place, which gives both kinds the same chain.
        GstElement* queue = src ? vopa_gst::make("queue", nullptr, &error) : nullptr;
        GstElement* convert = queue ? vopa_gst::make(audio ? "audioconvert" : "videoconvert", nullptr, &error) : nullptr;
        GstElement* extra = convert ? vopa_gst::make(audio ? "audioresample" : "identity", nullptr, &error) : nullptr;
        GstElement* enc = extra ? vopa_gst::make(audio ? "opusenc" : "vp8enc", nullptr, &error) : nullptr;
        GstElement* pay = enc ? vopa_gst::make(audio ? "rtpopuspay" : "rtpvp8pay", nullptr, &error) : nullptr;
        if (!pay) {
            // These elements are not in a bin yet, so no one else would release them.
            for (GstElement* e : {src, queue, convert, extra, enc})
                if (e)
                    gst_object_unref(e);
            co_return error;
        }
        // Captured data is pushed live, without timestamps of its own: appsrc stamps each buffer
        // with the pipeline's running time as it comes in.
        g_object_set(src, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, nullptr);
        // When the encoder falls behind, the queue drops its oldest buffers instead of growing.
        // The limits of 0 switch off the time and byte bounds, leaving 16 buffers: about half a
        // second of video at 30 frames per second.
        g_object_set(queue, "leaky", 2, "max-size-buffers", 16, "max-size-time", guint64(0), "max-size-bytes", 0u, nullptr);
        // Tunes VP8 for speed over quality, with a key frame at least every 60 frames, or 2
        // seconds at 30 per second. The gint64 cast matters: g_object_set takes variable
        // arguments, whose width must match the property.
        if (!audio)
            g_object_set(enc, "deadline", gint64(1), "cpu-used", 8, "keyframe-max-dist", 60, "error-resilient", 1, nullptr);
        g_object_set(pay, "pt", audio ? kOpusPayload : kVp8Payload, nullptr);
        if (!addChain(m_pipeline, {src, queue, convert, extra, enc, pay}))
            co_return QStringLiteral("cannot link the %1 send branch").arg(track->kind());
        GstPad* paySrc = gst_element_get_static_pad(pay, "src");
        // Requesting a sink pad also creates the transceiver that will carry the track; it is
        // reached through the pad just below.
        GstPad* sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        const bool linked = sink && gst_pad_link(paySrc, sink) == GST_PAD_LINK_OK;
        gst_object_unref(paySrc);
        if (sink) {
            GstWebRTCRTPTransceiver* trans = nullptr;
            g_object_get(sink, "transceiver", &trans, nullptr);
            if (trans) {
                GstCaps* caps = gst_caps_from_string(codecCaps(track->kind()));
                // The preference restricts the next offer to the payload that the branch really
                // sends. SENDRECV is only the starting direction, which applyConstraints narrows
                // before a description is made.
                g_object_set(trans, "codec-preferences", caps, "direction",
                             GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
                gst_caps_unref(caps);
                gst_object_unref(trans);
            }
            gst_object_unref(sink);
        }
        if (!linked)
            co_return QStringLiteral("cannot link the %1 track to webrtcbin").arg(track->kind());
        QString tapError;
        // The tap comes last, so captured data starts to flow only when the branch is complete.
        auto tap = stream->tap(track, &tapError);
        if (!tap)
            co_return tapError;
        tap->setTarget(src);
        m_taps.push_back(tap);
        m_sendKinds.append(track->kind());
    }
    co_return QString();
}

// Sets each transceiver's direction from two facts: whether a track of ours is linked to it and
// whether the constraints want to receive that kind. With our audio linked and only
// OfferToReceiveAudio true, audio becomes SENDRECV and a video transceiver without a track
// INACTIVE. Without "mandatory" the directions stay as they are.
void VopaPeerConnection::applyConstraints(const ojson& constraints, bool offering) {
    if (!m_webrtc || !constraints.is_object() || !constraints.contains("mandatory"))
        return;
    const ojson& mandatory = constraints["mandatory"];
    auto receive = [&](const char* key) {
        // A missing key or a value that is not a JSON boolean, such as the string "true", counts
        // as false.
        return mandatory.is_object() && mandatory.contains(key) && mandatory[key].is_boolean() && mandatory[key].get<bool>();
    };
    const bool receiveAudio = receive("OfferToReceiveAudio");
    const bool receiveVideo = receive("OfferToReceiveVideo");
    bool haveAudio = false;
    bool haveVideo = false;
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(m_webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i) {
        GstWebRTCRTPTransceiver* trans = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
        g_object_get(trans, "kind", &kind, nullptr);
        GstWebRTCRTPSender* sender = nullptr;
        g_object_get(trans, "sender", &sender, nullptr);
        // A transceiver with a linked sink pad carries one of our tracks.
        bool sending = false;
        GstIterator* it = gst_element_iterate_sink_pads(m_webrtc);
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstPad* pad = GST_PAD(g_value_get_object(&item));
            GstWebRTCRTPTransceiver* padTrans = nullptr;
            g_object_get(pad, "transceiver", &padTrans, nullptr);
            if (padTrans == trans && gst_pad_is_linked(pad))
                sending = true;
            if (padTrans)
                gst_object_unref(padTrans);
            // Releases the pad held by the value, so that the next step of the iterator can reuse
            // it.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        if (sender)
            gst_object_unref(sender);
        const bool audio = kind == GST_WEBRTC_KIND_AUDIO;
        const bool video = kind == GST_WEBRTC_KIND_VIDEO;
        if (!audio && !video)
            continue;
        (audio ? haveAudio : haveVideo) = true;
        g_object_set(trans, "direction", directionFor(sending, audio ? receiveAudio : receiveVideo), nullptr);
    }
    if (transceivers)
        g_array_unref(transceivers);
    // An answer can only respond to the media sections of the offer, so transceivers are added for
    // offers alone.
    if (!offering)
        return;
    // What the constraints want to receive without a track of ours gets a receive-only transceiver.
    for (const auto& [kind, want, have] : {std::tuple{QStringLiteral("audio"), receiveAudio, haveAudio},
                                           std::tuple{QStringLiteral("video"), receiveVideo, haveVideo}}) {
        if (!want || have)
            continue;
        GstCaps* caps = gst_caps_from_string(codecCaps(kind));
        GstWebRTCRTPTransceiver* trans = nullptr;
        g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &trans);
        gst_caps_unref(caps);
        if (trans)
            gst_object_unref(trans);
    }
}

// Shared path of createOffer and createAnswer. Directions are applied first, because webrtcbin
// reads them while it writes the SDP. The constraints come by value, since a reference could
// dangle once a coroutine is suspended.
QCoro::Task<VopaSdpResult> VopaPeerConnection::createDescription(bool offer, ojson constraints) {
    if (!m_webrtc)
        co_return VopaSdpResult{std::nullopt, QStringLiteral("the peer connection is closed")};
    applyConstraints(constraints, offer);
    // The connection may be destroyed during the wait, so self is tested before members are used
    // again. The extra ref keeps webrtcbin alive for the request meanwhile.
    QPointer<VopaPeerConnection> self(this);
    GstElement* webrtc = GST_ELEMENT(gst_object_ref(m_webrtc));
    const char* action = offer ? "create-offer" : "create-answer";
    vopa_gst::Reply reply = co_await vopa_gst::awaitPromise(
        [webrtc, action](GstPromise* p) { g_signal_emit_by_name(webrtc, action, nullptr, p); });
    gst_object_unref(webrtc);
    if (!self)
        co_return VopaSdpResult{std::nullopt, QStringLiteral("the peer connection is gone")};
    const QString error = vopa_gst::replyError(reply);
    if (!error.isEmpty())
        co_return VopaSdpResult{std::nullopt, error};
    GstWebRTCSessionDescription* desc = nullptr;
    // The reply stores the description under the name of its type. gst_structure_get hands out a
    // copy, which is freed below once the text has been taken.
    gst_structure_get(reply.get(), offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    if (!desc)
        co_return VopaSdpResult{std::nullopt, QStringLiteral("webrtcbin gave no description")};
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    VopaSdpResult result{VopaSessionDescription{QString::fromUtf8(text), offer ? QStringLiteral("offer") : QStringLiteral("answer")}, {}};
    g_free(text);
    gst_webrtc_session_description_free(desc);
    co_return result;
}

QCoro::Task<VopaSdpResult> VopaPeerConnection::createOffer(ojson constraints) {
    co_return co_await createDescription(true, std::move(constraints));
}

QCoro::Task<VopaSdpResult> VopaPeerConnection::createAnswer(ojson constraints) {
    co_return co_await createDescription(false, std::move(constraints));
}

// Parses the SDP and hands it to webrtcbin, returning an empty string on success. Types other than
// "offer" and "answer", for instance "pranswer", are refused.
QCoro::Task<QString> VopaPeerConnection::setDescription(bool local, VopaSessionDescription description) {
    if (!m_webrtc)
        co_return QStringLiteral("the peer connection is closed");
    GstWebRTCSDPType type;
    if (description.type == QLatin1String("offer"))
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (description.type == QLatin1String("answer"))
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    else
        co_return QStringLiteral("unknown description type \"%1\"").arg(description.type);
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    const QByteArray text = description.sdp.toUtf8();
    // The parser is lenient, so text without a single media section is also treated as unparsable.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), guint(text.size()), sdp) !=
            GST_SDP_OK ||
        gst_sdp_message_medias_len(sdp) == 0) {
        gst_sdp_message_free(sdp);
        co_return QStringLiteral("the SDP does not parse");
    }
    // The description takes over sdp, so from here on only desc is freed. That happens after the
    // reply, which keeps it valid while the request is running.
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, sdp);
    QPointer<VopaPeerConnection> self(this);
    GstElement* webrtc = GST_ELEMENT(gst_object_ref(m_webrtc));
    const char* action = local ? "set-local-description" : "set-remote-description";
    vopa_gst::Reply reply = co_await vopa_gst::awaitPromise(
        [webrtc, action, desc](GstPromise* p) { g_signal_emit_by_name(webrtc, action, desc, p); });
    gst_webrtc_session_description_free(desc);
    gst_object_unref(webrtc);
    if (!self)
        co_return QStringLiteral("the peer connection is gone");
    co_return vopa_gst::replyError(reply);
}

QCoro::Task<QString> VopaPeerConnection::setLocalDescription(VopaSessionDescription description) {
    co_return co_await setDescription(true, std::move(description));
}

QCoro::Task<QString> VopaPeerConnection::setRemoteDescription(VopaSessionDescription description) {
    co_return co_await setDescription(false, std::move(description));
}

QCoro::Task<QString> VopaPeerConnection::addCandidate(VopaIceCandidate candidate) {
    if (!m_webrtc)
        co_return QStringLiteral("the peer connection is closed");
    // Under loopbackOnly a remote candidate must name exactly 127.0.0.1. An empty candidate, which
    // marks the end of the list, has no address and is let through.
    if (vopaEngineOptions().loopbackOnly && !candidate.candidate.isEmpty()) {
        const QString address = sdpAddressOf(candidate.candidate);
        if (address != QLatin1String("127.0.0.1"))
            co_return QStringLiteral("candidate of %1 dropped: loopback only").arg(address);
    }
    // Checked before the cast, as -1 would turn into the index 4294967295.
    if (candidate.sdpMLineIndex < 0)
        co_return QStringLiteral("negative sdpMLineIndex");
    // The signal returns nothing, so the empty result below means that the candidate was handed
    // over, not that it works.
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(candidate.sdpMLineIndex),
                          candidate.candidate.toUtf8().constData());
    co_return QString();
}

// Translates the JavaScript-style options into webrtcbin's field names. A key that is missing or
// has the wrong JSON type is left out, so webrtcbin's default applies. Returns null if no channel
// was made.
std::shared_ptr<VopaDataChannel> VopaPeerConnection::createDataChannel(const QString& label, const ojson& init) {
    if (!m_webrtc)
        return {};
    GstStructure* options = gst_structure_new_empty("data-channel-options");
    auto boolean = [&](const char* key, const char* field) {
        if (init.contains(key) && init[key].is_boolean())
            gst_structure_set(options, field, G_TYPE_BOOLEAN, gboolean(init[key].get<bool>()), nullptr);
    };
    auto integer = [&](const char* key, const char* field) {
        if (init.contains(key) && init[key].is_number_integer())
            gst_structure_set(options, field, G_TYPE_INT, init[key].get<int>(), nullptr);
    };
    boolean("ordered", "ordered");
    boolean("negotiated", "negotiated");
    integer("maxRetransmits", "max-retransmits");
    integer("maxPacketLifeTime", "max-packet-lifetime");
    integer("id", "id");
    if (init.contains("protocol") && init["protocol"].is_string())
        gst_structure_set(options, "protocol", G_TYPE_STRING, init["protocol"].get<std::string>().c_str(), nullptr);
    GObject* channel = nullptr;
    g_signal_emit_by_name(m_webrtc, "create-data-channel", label.toUtf8().constData(), options, &channel);
    gst_structure_free(options);
    if (!channel)
        return {};
    auto out = std::make_shared<VopaDataChannel>(m_webrtc, channel);
    // The signal returned a ref and the wrapper took its own, so this one is given back.
    g_object_unref(channel);
    // The list is only locked on use and does not keep channels alive, so the caller has to hold
    // the returned pointer.
    m_channels.push_back(out);
    return out;
}

// Shuts down from the outside in: channels are asked to close while the transport still runs, then
// capture is detached, then the pipeline stops. Nulling m_pipeline makes a second call skip that
// step and tells the destructor that this ref is gone.
QCoro::Task<void> VopaPeerConnection::close() {
    for (const auto& weak : m_channels)
        if (auto channel = weak.lock())
            co_await channel->close();
    for (const auto& tap : m_taps)
        tap->setTarget(nullptr);
    m_taps.clear();
    m_streams.clear();
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
    co_return;
}

// Reads the "mid" attribute of the media section at index mline in the local description. If audio
// is section 0 and video section 1, mline 1 gives the video's mid. Without a local description or
// such an attribute the result is empty.
QString VopaPeerConnection::midOf(int mline) const {
    if (!m_webrtc)
        return {};
    GstWebRTCSessionDescription* desc = nullptr;
    g_object_get(m_webrtc, "local-description", &desc, nullptr);
    QString mid;
    if (desc) {
        if (const GstSDPMedia* media = gst_sdp_message_get_media(desc->sdp, guint(mline)))
            mid = QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid"));
        gst_webrtc_session_description_free(desc);
    }
    return mid;
}

void VopaPeerConnection::handleLocalCandidate(int mline, const QString& candidate) {
    // An empty text marks the end of gathering and is not passed on.
    if (onIceCandidate && !candidate.isEmpty())
        onIceCandidate(VopaIceCandidate{candidate, midOf(mline), mline});
}

// Counts pads so that all remote tracks appear as one stream. With audio and video, the first pad
// raises the count to 1 and announces the stream, and the second only makes it 2. It runs in the
// owner's thread through post(), so the count needs no lock.
void VopaPeerConnection::handleRemotePad() {
    ++m_remotePads;
    if (m_remoteAnnounced)
        return;
    m_remoteAnnounced = true;
    if (onAddStream)
        onAddStream(m_remote);
}

void VopaPeerConnection::handleRemotePadRemoved() {
    // The stream is reported as removed when its last pad goes: from 2 to 1 nothing happens, at 0
    // the callback runs. Clearing the flag lets a later pad announce the same stream object again.
    if (--m_remotePads > 0 || !m_remoteAnnounced)
        return;
    m_remoteAnnounced = false;
    if (onRemoveStream)
        onRemoveStream(m_remote);
}

// The ref on channel belongs to the posted call and ends with it, so the wrapper takes its own.
// The list holds no strong reference: unless the callback keeps the pointer, the wrapper is
// destroyed when this function returns.
void VopaPeerConnection::handleDataChannel(GObject* channel) {
    auto out = std::make_shared<VopaDataChannel>(m_webrtc, channel);
    m_channels.push_back(out);
    if (onDataChannel)
        onDataChannel(out);
}
