/*
 * Carries a transfer's progress to the one installed overlay. A snack makes a holder, passes it to
 * the overlay in a request, feeds it values and finally completes it and has the overlay removed.
 * Without an overlay the same calls still work and show nothing.
 */
#include "lib_data/transfer_progress.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_timing.h"

#include <QCoroTimer>
#include <QMetaMethod>
#include <QTimer>

#include <chrono>

// Without a listener the value is dropped, not stored, so value() keeps the last one that was
// followed.
void VopaTransferProgress::setValue(double value) {
    if (!hasListeners())
        return;
    m_value = value;
    emit valueChanged(value);
}

void VopaTransferProgress::complete() {
    if (m_completed)
        return;
    // Set before the signal, so a slot that calls complete() again returns at once.
    m_completed = true;
    emit completed();
}

bool VopaTransferProgress::hasListeners() const {
    // Only connections to valueChanged count; an object connected to completed alone is no
    // listener.
    return isSignalConnected(QMetaMethod::fromSignal(&VopaTransferProgress::valueChanged));
}

namespace {
VopaTransferOverlay*& overlaySlot() {
    static VopaTransferOverlay* overlay = nullptr;
    return overlay;
}
} // namespace

VopaTransferOverlay* VopaTransferOverlay::instance() { return overlaySlot(); }
void VopaTransferOverlay::install(VopaTransferOverlay* overlay) { overlaySlot() = overlay; }

VopaTransferSnack::VopaTransferSnack(QObject* context, const QString& label)
    : m_progress(new VopaTransferProgress()) {
    VopaTransferOverlay* overlay = VopaTransferOverlay::instance();
    if (!overlay) {
        zorvDebugDIO(label, QStringLiteral("transfer overlay not installed:"));
        return;
    }
    QSizeF screen(300, 300);
    if (const std::optional<QSizeF> size = overlay->screenSize(context))
        screen = *size;
    else
        qDebug().noquote() << QStringLiteral("MediaQuery 접근 실패: ") + QStringLiteral("no screen");
    VopaSnackRequest request;
    request.context = context;
    request.text = label;
    request.size = QSizeF(100, 100);
    // Half of the 100 width is taken off to centre it: a 1000 x 800 screen gives (450, 400).
    request.position = QPointF(screen.width() * 0.5 - 50, screen.height() * 0.5);
    request.progress = m_progress;
    overlay->showVopaCommonTextSnack(request);
}

// Covers a transfer that leaves early; after an explicit finish() this does nothing.
VopaTransferSnack::~VopaTransferSnack() { finish(); }

QCoro::Task<void> VopaTransferSnack::pauseBeforeTransfer() {
    QTimer timer;
    timer.setSingleShot(true);
    // Started before the await, since awaiting an inactive timer would not wait. The event loop
    // keeps running meanwhile.
    timer.start(VopaTiming::ms("transfer.overlay.pause", 64));
    co_await timer;
}

void VopaTransferSnack::setProgress(double value) {
    if (m_progress && !m_finished)
        m_progress->setValue(value);
}

void VopaTransferSnack::finish() {
    if (m_finished)
        return;
    m_finished = true;
    if (m_progress) {
        // Completed first, while the holder still exists; deleteLater then frees it from the event
        // loop, not under a running slot.
        m_progress->complete();
        m_progress->deleteLater();
    }
    if (VopaTransferOverlay* overlay = VopaTransferOverlay::instance())
        overlay->removeVopaSnackOverlay();
}
