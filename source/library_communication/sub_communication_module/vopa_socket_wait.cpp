#include "library_communication/sub_communication_module/vopa_socket_wait.h"

VopaSocketWait::VopaSocketWait(QObject* owner, int timeoutMs) : m_timeoutMs(timeoutMs) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(Outcome::Timeout); });
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { finish(Outcome::Cancelled); });
    else
        m_outcome = Outcome::Cancelled;
}

void VopaSocketWait::suspend(std::coroutine_handle<> handle) {
    m_handle = handle;
    if (m_timeoutMs >= 0)
        m_timer.start(m_timeoutMs);
}

void VopaSocketWait::finish(Outcome outcome) {
    if (m_outcome)
        return;
    m_outcome = outcome;
    m_timer.stop();
    if (auto h = std::exchange(m_handle, {}))
        h.resume();
}
