/*
 * Finds capture devices through GStreamer's device monitor and turns them into source elements for
 * calls. Listing and the microphone and camera functions share one lookup by device class, while
 * screen capture builds its element directly from the X display. An installed capture object
 * replaces the desktop one without being owned, so it must stay alive until it is uninstalled.
 */
#include "platform/vopa_media_capture.h"

#include "lib_talk/src/webrtc/vopa_gst.h"

namespace {

VopaMediaCapture*& slot() {
    static VopaMediaCapture* capture = nullptr;
    return capture;
}

// The devices of one class ("Audio/Source", "Video/Source", "Audio/Sink"), in the monitor's order.
GList* devicesOf(const char* klass) {
    // A null GList is an empty list, so callers loop over it and free it without a check of their
    // own.
    if (!vopa_gst::ensureInitialised())
        return nullptr;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, klass, nullptr);
    GList* devices = nullptr;
    if (gst_device_monitor_start(monitor)) {
        // The list holds its own references to the devices, so it outlives the monitor; the caller
        // releases both list and devices.
        devices = gst_device_monitor_get_devices(monitor);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return devices;
}

GstElement* firstDeviceElement(const char* klass, const char* what, QString* error) {
    GList* devices = devicesOf(klass);
    GstElement* element = nullptr;
    // A device that yields no element is passed over and the next one is tried; the error is set
    // only when none works.
    for (GList* l = devices; l && !element; l = l->next)
        element = gst_device_create_element(GST_DEVICE(l->data), nullptr);
    g_list_free_full(devices, gst_object_unref);
    if (!element && error)
        *error = QStringLiteral("no %1 found").arg(QString::fromUtf8(what));
    return element;
}

} // namespace

QList<VopaMediaDeviceInfo> VopaMediaCapture::enumerateDevices() {
    QList<VopaMediaDeviceInfo> out;
    const std::pair<const char*, const char*> kinds[] = {
        {"Audio/Source", "audioinput"}, {"Video/Source", "videoinput"}, {"Audio/Sink", "audiooutput"}};
    for (const auto& [klass, kind] : kinds) {
        GList* devices = devicesOf(klass);
        int index = 0;
        // The index restarts for each kind, so two microphones and a camera become audioinput-0,
        // audioinput-1 and videoinput-0. The ids are positions in the current list and can shift
        // when devices come or go.
        for (GList* l = devices; l; l = l->next, ++index) {
            gchar* name = gst_device_get_display_name(GST_DEVICE(l->data));
            out.append({QString::fromLatin1(kind), QString::fromUtf8(name ? name : ""),
                        QStringLiteral("%1-%2").arg(QString::fromLatin1(kind)).arg(index)});
            g_free(name);
        }
        g_list_free_full(devices, gst_object_unref);
    }
    return out;
}

GstElement* VopaMediaCapture::createMicrophone(QString* error) {
    return firstDeviceElement("Audio/Source", "microphone", error);
}

GstElement* VopaMediaCapture::createCamera(QString* error) {
    return firstDeviceElement("Video/Source", "camera", error);
}

GstElement* VopaMediaCapture::createScreen(QString* error) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (error)
            *error = QStringLiteral("no X display to capture");
        return nullptr;
    }
    GstElement* src = vopa_gst::make("ximagesrc", nullptr, error);
    // Without damage tracking the element grabs the full picture for each frame instead of only
    // the changed regions.
    if (src)
        g_object_set(src, "use-damage", FALSE, nullptr);
    return src;
}

void VopaMediaCapture::install(VopaMediaCapture* capture) { slot() = capture; }

VopaMediaCapture& VopaMediaCapture::instance() {
    static VopaMediaCapture desktop;
    return slot() ? *slot() : desktop;
}
