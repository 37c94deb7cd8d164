/*
 * Suspends a coroutine until the first of several events, and checks a socket for a close by the
 * peer. Signals, the timer and the owner's destruction all end in finish(), which records the
 * outcome and resumes the waiter.
 */
#include "library_communication/sub_communication_module/vopa_socket_wait.h"

#include <QAbstractSocket>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/socket.h>
#endif

VopaSocketWait::VopaSocketWait(QObject* owner, int timeoutMs) : m_timeoutMs(timeoutMs) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(Outcome::Timeout); });
    // With no owner the outcome is set at once, so co_await does not suspend.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { finish(Outcome::Cancelled); });
    else
        m_outcome = Outcome::Cancelled;
}

void VopaSocketWait::suspend(std::coroutine_handle<> handle) {
    m_handle = handle;
    // The time limit runs from the co_await, not from construction.
    if (m_timeoutMs >= 0)
        m_timer.start(m_timeoutMs);
}

void VopaSocketWait::finish(Outcome outcome) {
    // The first outcome wins.
    if (m_outcome)
        return;
    m_outcome = outcome;
    m_timer.stop();
    // The handle is cleared first and no member is touched after resume(), since the resumed
    // coroutine may destroy this object.
    if (auto h = std::exchange(m_handle, {}))
        h.resume();
}

bool vopaPeerHasClosed(const QAbstractSocket& socket) {
#ifdef Q_OS_UNIX
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return true;
    pollfd p{};
    p.fd = int(fd);
#ifdef POLLRDHUP
    p.events = POLLIN | POLLRDHUP;
#else
    p.events = POLLIN;
#endif
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
#ifdef POLLRDHUP
    if (p.revents & POLLRDHUP)
        return true;
#endif
    if (p.revents & POLLIN) {
        // Readable with nothing to read is the end of the stream.
        char byte = 0;
        // Peeking leaves the byte for the socket's own reader.
        return ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    return false;
#else
    Q_UNUSED(socket);
    return false;
#endif
}
