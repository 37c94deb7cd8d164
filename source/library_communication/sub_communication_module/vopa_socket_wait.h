#pragma once

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <optional>

// One wait of the signal service: `co_await` it to suspend until one of the signals it was told to
// wake on fires, the time runs out, or its owner is destroyed. Ending on the owner's destruction lets
// every suspended task of the service finish (and free itself) instead of hanging forever.
class VopaSocketWait : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Event, Timeout, Cancelled };

    // timeoutMs < 0: no time limit.
    VopaSocketWait(QObject* owner, int timeoutMs);

    template <typename Sender, typename Signal> void wakeOn(Sender* sender, Signal signal) {
        if (sender)
            connect(sender, signal, this, [this] { finish(Outcome::Event); });
    }

    // `co_await wait.until()`: the outcome.
    struct Awaiter {
        VopaSocketWait* wait;
        bool await_ready() const noexcept { return wait->m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { wait->suspend(handle); }
        Outcome await_resume() const noexcept { return wait->m_outcome.value_or(Outcome::Cancelled); }
    };
    Awaiter until() { return Awaiter{this}; }

private:
    void suspend(std::coroutine_handle<> handle);
    void finish(Outcome outcome);

    std::optional<Outcome> m_outcome;
    std::coroutine_handle<> m_handle;
    QTimer m_timer;
    int m_timeoutMs;
};

class QAbstractSocket;

// Whether the peer has already closed the connection (its end of stream or a reset has arrived),
// whether or not the event loop has taken notice yet. A record written now would be accepted by the
// kernel and lost, so the writer asks before every write.
bool vopaPeerHasClosed(const QAbstractSocket& socket);
