#pragma once

#include <QList>
#include <QString>

#include <gst/gst.h>

// The machine's capture devices for calls. Each create function returns a new, floating source
// element for one capture branch, or nullptr with the reason in *error. The call engine adds the
// conversion, the constraints and the encoders behind it.
struct VopaMediaDeviceInfo {
    QString kind;     // "audioinput", "videoinput" or "audiooutput"
    QString label;
    QString deviceId;
};

class VopaMediaCapture {
public:
    virtual ~VopaMediaCapture() = default;

    virtual QList<VopaMediaDeviceInfo> enumerateDevices();
    virtual GstElement* createMicrophone(QString* error);
    // The front ("user") camera when the machine tells them apart, else the first one.
    virtual GstElement* createCamera(QString* error);
    virtual GstElement* createScreen(QString* error);
    // Front and back camera; false where the machine has no second camera.
    virtual bool switchCamera() { return false; }

    // Not owned; nullptr restores the desktop implementation.
    static void install(VopaMediaCapture* capture);
    static VopaMediaCapture& instance();
};
