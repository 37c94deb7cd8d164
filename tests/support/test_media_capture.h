/*
 * Stands in for capture hardware with GStreamer test sources, so capture code can run on a machine
 * without devices. A test sets the public switches before the calls they govern and reads the
 * counters afterwards. A refused or failed create call returns null and writes its reason through
 * the error pointer, which must therefore be valid.
 */
#pragma once

#include "platform/vopa_media_capture.h"

#include <gst/gst.h>

// Capture for tests: a sine tone and a moving test picture instead of the machine's devices, and
// switches for the fall-backs (no camera, no screen, nothing at all).
class TestMediaCapture : public VopaMediaCapture {
public:
    bool hasCamera = true;
    bool screenWorks = true;
    bool microphoneWorks = true;
    // Counted before the switch is checked, so refused requests count too: with hasCamera false,
    // one createCamera() call returns null and leaves cameraRequests at 1.
    int cameraRequests = 0;
    int screenRequests = 0;

    // Only hasCamera changes the list; a microphone that refuses to open is still listed.
    QList<VopaMediaDeviceInfo> enumerateDevices() override {
        QList<VopaMediaDeviceInfo> out{{QStringLiteral("audioinput"), QStringLiteral("test tone"), QStringLiteral("a0")}};
        if (hasCamera)
            out.append({QStringLiteral("videoinput"), QStringLiteral("test picture"), QStringLiteral("v0")});
        return out;
    }
    GstElement* createMicrophone(QString* error) override {
        if (!microphoneWorks) {
            *error = QStringLiteral("test microphone refused");
            return nullptr;
        }
        GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
        if (!src) {
            *error = QStringLiteral("missing GStreamer element: audiotestsrc");
            return nullptr;
        }
        // The variadic call needs 440.0 as a double, since a plain 440 would be read with the
        // wrong type.
        g_object_set(src, "is-live", TRUE, "freq", 440.0, "volume", 0.8, nullptr);
        return src;
    }
    GstElement* createCamera(QString* error) override {
        ++cameraRequests;
        if (!hasCamera) {
            *error = QStringLiteral("no camera found");
            return nullptr;
        }
        return picture(error);
    }
    GstElement* createScreen(QString* error) override {
        ++screenRequests;
        if (!screenWorks) {
            *error = QStringLiteral("test screen refused");
            return nullptr;
        }
        return picture(error);
    }

private:
    static GstElement* picture(QString* error) {
        GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
        if (!src) {
            *error = QStringLiteral("missing GStreamer element: videotestsrc");
            return nullptr;
        }
        g_object_set(src, "is-live", TRUE, "pattern", 18 /* ball */, nullptr);
        return src;
    }
};
