#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <gst/gst.h>

#include <functional>
#include <memory>

// The small GStreamer layer of the call engine: start-up, element creation that names what is
// missing, and the way back from GStreamer's streaming threads to the Qt thread.
namespace vopa_gst {

// Initialises GStreamer once per process; false (and the reason) when it cannot start.
bool ensureInitialised(QString* error = nullptr);

// A new element of that factory; nullptr and "missing GStreamer element: <factory>" in *error when
// the plug-in is not installed.
GstElement* make(const char* factory, const char* name, QString* error);

// Runs fn later on the thread of `context` (the Qt thread) unless context has gone by then.
// Safe to call from any thread.
void post(QObject* context, std::function<void()> fn);

// The reply of a GstPromise, copied so it outlives the promise; null when the promise was
// interrupted or expired.
using Reply = std::shared_ptr<GstStructure>;

// Makes a promise, hands it to `use` (which emits the webrtcbin action) and completes on the Qt
// thread with its reply.
QCoro::Task<Reply> awaitPromise(std::function<void(GstPromise*)> use);

// Text of the "error" member of a reply, if any.
QString replyError(const Reply& reply);

struct ElementDeleter {
    void operator()(GstElement* e) const {
        if (e)
            gst_object_unref(e);
    }
};
using ElementRef = std::unique_ptr<GstElement, ElementDeleter>;

} // namespace vopa_gst
