/*
 * Turns a constraints map into a running capture stream. The request is checked first, then an
 * audio and/or a video branch is built inside the new stream's pipeline, and the pipeline is
 * started only when the requested branches are complete. Each branch ends in a tee, from which
 * peer connections later take their copy, and has a gate element that its track uses to mute or
 * hold it. On a failure the half-built stream is dropped and only the error text is returned.
 */
#include "lib_talk/src/webrtc/vopa_media_devices.h"

#include "lib_talk/src/webrtc/vopa_gst.h"

#include <QUuid>

namespace VopaMediaDevices {

namespace {

using ojson = nlohmann::ordered_json;

// An object counts as a request even when empty, so {"audio": {}} asks for audio with the
// defaults; false, null, a number or an absent key does not. A true result also guarantees that
// the key exists, which capture needs before it indexes the const map.
bool wanted(const ojson& constraints, const char* key) {
    if (!constraints.is_object() || !constraints.contains(key))
        return false;
    const ojson& v = constraints[key];
    return v.is_object() || (v.is_boolean() && v.get<bool>());
}

// A value of another type is treated like a missing one. The map itself may be plain true instead
// of an object, and then the fallback applies too.
bool flag(const ojson& map, const char* key, bool fallback) {
    return map.is_object() && map.contains(key) && map[key].is_boolean() ? map[key].get<bool>() : fallback;
}

// No text is converted: a "sampleRate" of "16000" as a string gives the fallback, 16000 as a
// number is used.
double number(const ojson& map, const char* key, double fallback) {
    return map.is_object() && map.contains(key) && map[key].is_number() ? map[key].get<double>() : fallback;
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Adds the elements to the bin and links them in order; false on the first failure.
bool chain(GstElement* bin, std::initializer_list<GstElement*> elements) {
    GstElement* prev = nullptr;
    for (GstElement* e : elements) {
        // The bin takes over the floating reference, so after this call the pipeline frees the
        // element. Adding comes before linking because elements can only be linked directly inside
        // the same parent.
        gst_bin_add(GST_BIN(bin), e);
        if (prev && !gst_element_link(prev, e))
            return false;
        prev = e;
    }
    return true;
}

// source → convert → resample → 48 kHz stereo S16 → dsp → volume (the track's gate) → tee
bool addAudioBranch(VopaMediaStream& stream, GstElement* source, const ojson& audio, QString* error) {
    const int rate = int(number(audio, "sampleRate", 48000));
    const int channels = int(number(audio, "channelCount", 2));
    // Each creation depends on the one before, so after the first failure the rest stay null and
    // *error still names the element that was missing.
    GstElement* convert = vopa_gst::make("audioconvert", nullptr, error);
    GstElement* resample = convert ? vopa_gst::make("audioresample", nullptr, error) : nullptr;
    GstElement* caps = resample ? vopa_gst::make("capsfilter", nullptr, error) : nullptr;
    GstElement* dsp = caps ? vopa_gst::make("webrtcdsp", nullptr, error) : nullptr;
    GstElement* volume = dsp ? vopa_gst::make("volume", nullptr, error) : nullptr;
    GstElement* tee = volume ? vopa_gst::make("tee", nullptr, error) : nullptr;
    // The probe must exist before the dsp starts, which looks it up by name; it joins the playback
    // of the far end's sound once that arrives and gives silence until then.
    const bool echoCancel = flag(audio, "echoCancellation", true);
    // The stream id in the name keeps the probes of two streams apart, since the dsp finds its
    // probe by name alone.
    GstElement* probe = tee && echoCancel
                            ? vopa_gst::make("webrtcechoprobe", ("echo-probe-" + stream.id()).toUtf8().constData(), error)
                            : nullptr;
    if (!tee || (echoCancel && !probe)) {
        // Nothing is in the pipeline yet, so the elements, including the source handed in by the
        // caller, must be released here.
        for (GstElement* e : {source, convert, resample, caps, dsp, volume, tee})
            if (e)
                gst_object_unref(e);
        return false;
    }
    // The stream takes the reference now, as the probe is not part of the capture pipeline and no
    // bin would own it.
    stream.setEchoProbe(probe);
    GstCaps* raw = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                       "interleaved", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels,
                                       nullptr);
    g_object_set(caps, "caps", raw, nullptr);
    gst_caps_unref(raw);
    // The three processing steps are on unless the constraints switch them off with an explicit
    // false.
    g_object_set(dsp, "echo-cancel", echoCancel ? TRUE : FALSE, "noise-suppression",
                 flag(audio, "noiseSuppression", true) ? TRUE : FALSE, "gain-control",
                 flag(audio, "autoGainControl", true) ? TRUE : FALSE, nullptr);
    if (probe) {
        // Playback and capture run on different clocks here, so the canceller finds the delay itself.
        g_object_set(dsp, "probe", GST_OBJECT_NAME(probe), "delay-agnostic", TRUE, nullptr);
    }
    // The level set here survives muting, because the track's gate switches the separate "mute"
    // property.
    g_object_set(volume, "volume", number(audio, "volume", 1.0), nullptr);
    // No peer connection is attached at first. Without this the tee would return a not-linked
    // error upstream and the source would stop.
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    if (!chain(stream.pipeline(), {source, convert, resample, caps, dsp, volume, tee})) {
        *error = QStringLiteral("cannot link the audio capture branch");
        return false;
    }
    // The track is a QObject child of the stream and goes with it; it takes its own references to
    // the volume and the tee.
    stream.addTrack(new VopaMediaTrack(QStringLiteral("audio"), newId(), volume, tee, &stream));
    return true;
}

// source → convert → scale → rate → at least the asked size and rate → valve (the gate) → tee,
// plus the preview sink of the local renderer.
bool addVideoBranch(VopaMediaStream& stream, GstElement* source, const ojson& video, QString* error) {
    const ojson mandatory = video.is_object() && video.contains("mandatory") ? video["mandatory"] : ojson::object();
    // The lower bounds keep the caps below valid: an absent minWidth gives 640, a minWidth of 0
    // gives 2, and a minFrameRate of 0 gives 1.
    const int minWidth = std::max(2, int(number(mandatory, "minWidth", 640)));
    const int minHeight = std::max(2, int(number(mandatory, "minHeight", 480)));
    const int minRate = std::max(1, int(number(mandatory, "minFrameRate", 24)));
    GstElement* convert = vopa_gst::make("videoconvert", nullptr, error);
    GstElement* scale = convert ? vopa_gst::make("videoscale", nullptr, error) : nullptr;
    GstElement* rate = scale ? vopa_gst::make("videorate", nullptr, error) : nullptr;
    GstElement* caps = rate ? vopa_gst::make("capsfilter", nullptr, error) : nullptr;
    GstElement* valve = caps ? vopa_gst::make("valve", nullptr, error) : nullptr;
    GstElement* tee = valve ? vopa_gst::make("tee", nullptr, error) : nullptr;
    GstElement* queue = tee ? vopa_gst::make("queue", nullptr, error) : nullptr;
    GstElement* previewConvert = queue ? vopa_gst::make("videoconvert", nullptr, error) : nullptr;
    auto* preview = previewConvert ? new VopaVideoSink(&stream) : nullptr;
    // The preview object exists even when its appsink could not be made, so both have to be
    // checked.
    if (!preview || !preview->element()) {
        for (GstElement* e : {source, convert, scale, rate, caps, valve, tee, queue, previewConvert})
            if (e)
                gst_object_unref(e);
        // Also releases the appsink, which belongs to the preview object and is therefore not in
        // the list above.
        delete preview;
        // VopaVideoSink creates its appsink without an error string, so that one failure has to be
        // named here.
        if (error->isEmpty())
            *error = QStringLiteral("missing GStreamer element: appsink");
        return false;
    }
    // With the defaults this reads width [640,16384], height [480,16384] and framerate
    // [24/1,120/1]. These are ranges, so a larger or faster source can pass unchanged while a
    // smaller one has to be scaled up.
    const QString capsText = QStringLiteral("video/x-raw,width=(int)[%1,16384],height=(int)[%2,16384],"
                                            "framerate=(fraction)[%3/1,120/1]")
                                 .arg(minWidth)
                                 .arg(minHeight)
                                 .arg(minRate);
    GstCaps* raw = gst_caps_from_string(capsText.toUtf8().constData());
    g_object_set(caps, "caps", raw, nullptr);
    gst_caps_unref(raw);
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    // Leaky mode 2 throws away the oldest buffers when the queue is full. With room for two, a
    // slow preview loses pictures instead of holding up the tee and the branches to the peers.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 2, nullptr);
    // The preview chain is built on its own and then joined to the tee. It lies behind the valve,
    // so holding the track also freezes the local picture.
    if (!chain(stream.pipeline(), {source, convert, scale, rate, caps, valve, tee}) ||
        !chain(stream.pipeline(), {queue, previewConvert, preview->element()}) || !gst_element_link(tee, queue)) {
        *error = QStringLiteral("cannot link the video capture branch");
        return false;
    }
    stream.addTrack(new VopaMediaTrack(QStringLiteral("video"), newId(), valve, tee, &stream));
    stream.setPreview(preview);
    return true;
}

enum class VideoSource { camera, screen };

// An early return destroys the only reference to the stream, whose destructor stops the pipeline
// and frees what was added so far. If audio and video are both asked for and one fails, the caller
// gets neither.
Result capture(const ojson& constraints, VideoSource videoSource, VopaMediaCapture& devices) {
    Result r;
    QString error;
    if (!vopa_gst::ensureInitialised(&error))
        return {{}, error};
    const bool audio = wanted(constraints, "audio");
    const bool video = wanted(constraints, "video");
    if (!audio && !video)
        return {{}, QStringLiteral("neither audio nor video was asked for")};
    auto stream = std::make_shared<VopaMediaStream>(newId());
    if (audio) {
        GstElement* mic = devices.createMicrophone(&error);
        // The branch takes over the microphone element whatever the outcome. The fallback text
        // covers a capture that returns null without giving a reason.
        if (!mic || !addAudioBranch(*stream, mic, constraints["audio"], &error))
            return {{}, error.isEmpty() ? QStringLiteral("no microphone") : error};
    }
    if (video) {
        GstElement* src = videoSource == VideoSource::screen ? devices.createScreen(&error) : devices.createCamera(&error);
        if (!src || !addVideoBranch(*stream, src, constraints["video"], &error))
            return {{}, error.isEmpty() ? QStringLiteral("no video source") : error};
    }
    // Starting comes last so that both branches begin together in one pipeline and no data flows
    // through a half-linked one.
    if (!stream->start(&error))
        return {{}, error};
    r.stream = stream;
    return r;
}

} // namespace

QList<VopaMediaDeviceInfo> enumerateDevices(VopaMediaCapture* devices) {
    return (devices ? *devices : VopaMediaCapture::instance()).enumerateDevices();
}

Result getUserMedia(const nlohmann::ordered_json& constraints, VopaMediaCapture* devices) {
    return capture(constraints, VideoSource::camera, devices ? *devices : VopaMediaCapture::instance());
}

Result getDisplayMedia(const nlohmann::ordered_json& constraints, VopaMediaCapture* devices) {
    return capture(constraints, VideoSource::screen, devices ? *devices : VopaMediaCapture::instance());
}

} // namespace VopaMediaDevices
