#pragma once

#include "simplelogin_service/simplelogin_sauth_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <optional>

// The desktop half of the QR sign-in: creates a sign-in request, counts its three minutes down,
// asks every 3 seconds whether a phone approved it and, on approval, signs the user in.
// At most one request, one poll and one cancel are under way at a time.
class SimpleLoginQRController : public QObject {
    Q_OBJECT
public:
    explicit SimpleLoginQRController(QObject* parent = nullptr);
    ~SimpleLoginQRController() override;

    static constexpr int requestLifetimeSeconds = 180;

    std::optional<QString> requestId() const { return m_requestId; }
    std::optional<QString> qrText() const { return m_qrText; }
    bool finished() const { return m_finished; }
    QString statusText() const { return m_statusText; }
    // A failure of the create request, shown in place of the code; empty otherwise.
    QString errorText() const { return m_errorText; }
    bool isRequesting() const { return m_requesting; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    bool countdownRunning() const { return m_countdown.isActive(); }

    // A new request; ignored while one is being created.
    QCoro::Task<void> requestLogin();
    // Cancels the pending request (if any), then creates a new one.
    QCoro::Task<void> renew();
    QCoro::Task<void> _cancelPendingRequestIfNeeded();
    void _startTimer();
    void _updateRemainingTime();
    void _startResultPolling();
    // Stops both timers and cancels the pending request without waiting.
    void close();

signals:
    void changed();
    // The approved user is signed in; the page moves to the group list.
    void signedIn();

private:
    QCoro::Task<void> pollOnce();
    SimpleLoginSauthClient m_client;
    std::optional<QString> m_requestId;
    std::optional<QString> m_qrText;
    bool m_finished = false;
    std::optional<QDateTime> m_requestTime;
    QString m_statusText = QStringLiteral("승인 대기 중...");
    QString m_errorText;
    QTimer m_countdown;
    QTimer m_pollTimer;
    bool m_requesting = false;
    bool m_pollInFlight = false;
    bool m_closed = false;
};
