/*
 * Starts GStreamer, creates elements, and carries results from GStreamer's threads to Qt code.
 * Element creation goes through the one-time initialisation first, so a failed start shows up as a
 * null element with the stored reason. For promises, a heap-allocated box links the GstPromise to
 * a QFuture: the change callback copies the reply into the box, and the awaiting coroutine resumes
 * from the future.
 */
#include "lib_talk/src/webrtc/vopa_gst.h"

#include <QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>

#include <mutex>

namespace vopa_gst {

bool ensureInitialised(QString* error) {
    static std::once_flag once;
    static bool ok = false;
    static QString reason;
    // The outcome and its reason are kept in statics, so later callers get the first attempt's
    // result without a second try.
    std::call_once(once, [] {
        GError* err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok)
            reason = err ? QString::fromUtf8(err->message) : QStringLiteral("gst_init failed");
        if (err)
            g_error_free(err);
    });
    if (!ok && error)
        *error = reason;
    return ok;
}

GstElement* make(const char* factory, const char* name, QString* error) {
    if (!ensureInitialised(error))
        return nullptr;
    GstElement* e = gst_element_factory_make(factory, name);
    if (!e && error)
        *error = QStringLiteral("missing GStreamer element: %1").arg(QString::fromUtf8(factory));
    return e;
}

void post(QObject* context, std::function<void()> fn) {
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

namespace {

struct PromiseBox {
    QPromise<Reply> promise;
};

void onPromiseChanged(GstPromise* promise, gpointer data) {
    auto* box = static_cast<PromiseBox*>(data);
    Reply reply;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        // A reply without a payload becomes an empty structure, which keeps it apart from the null
        // Reply of an interrupted or expired promise; replyError reports "no reply" only for the
        // null one.
        if (const GstStructure* s = gst_promise_get_reply(promise))
            reply = Reply(gst_structure_copy(s), gst_structure_free);
        else
            reply = Reply(gst_structure_new_empty("reply"), gst_structure_free);
    }
    box->promise.addResult(reply);
    box->promise.finish();
}

void freeBox(gpointer data) { delete static_cast<PromiseBox*>(data); }

} // namespace

QCoro::Task<Reply> awaitPromise(std::function<void(GstPromise*)> use) {
    auto* box = new PromiseBox;
    box->promise.start();
    QFuture<Reply> future = box->promise.future();
    // The promise owns the box from here on and deletes it through freeBox, so the coroutine keeps
    // only the future.
    GstPromise* promise = gst_promise_new_with_change_func(onPromiseChanged, box, freeBox);
    use(promise);
    gst_promise_unref(promise);
    co_await future;
    co_return future.resultCount() > 0 ? future.result() : Reply();
}

QString replyError(const Reply& reply) {
    if (!reply)
        return QStringLiteral("no reply");
    const GValue* v = gst_structure_get_value(reply.get(), "error");
    if (!v || !G_VALUE_HOLDS(v, G_TYPE_ERROR))
        return {};
    const GError* err = static_cast<const GError*>(g_value_get_boxed(v));
    return err ? QString::fromUtf8(err->message) : QStringLiteral("error");
}

} // namespace vopa_gst
