/*
 * Drives a sign-in by QR code: it requests a code, counts down its lifetime and polls until the
 * server gives an answer. A successful requestLogin stores the request id and starts both timers;
 * an approved poll fetches the user and hands it to loginProcessing, then signedIn is emitted. The
 * optional request id is the shared state: polling and cancelling do nothing without it, and
 * expiry clears it. The coroutines can outlive the controller, so they check a QPointer after a
 * wait before touching members again.
 */
#include "simplelogin_service/simplelogin_qr_controller.h"

#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "simplelogin_service/vopa_account_rules.h"

#include <QPointer>

using Json = nlohmann::ordered_json;

namespace {
// Lets a field arrive as text or as a number: "42" and 42 both give 42. Null gives an empty
// string, and other values give their JSON text, such as true.
QString jsonText(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}
} // namespace

SimpleLoginQRController::SimpleLoginQRController(QObject* parent) : QObject(parent) {
    connect(&m_countdown, &QTimer::timeout, this, &SimpleLoginQRController::_updateRemainingTime);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        // Dropping the task does not cancel the coroutine; it runs on by itself after its first
        // wait.
        QCoro::Task<void> t = pollOnce();
        Q_UNUSED(t);
    });
}

SimpleLoginQRController::~SimpleLoginQRController() { close(); }

// Ignored while a request is pending or after close. A failure leaves an error text and starts no
// timer.
QCoro::Task<void> SimpleLoginQRController::requestLogin() {
    if (m_requesting || m_closed)
        co_return;
    QPointer<SimpleLoginQRController> self(this);
    m_requesting = true;
    m_errorText.clear();
    emit changed();
    Json info = Json::object();
    info["device"] = SimpleLoginSauthClient::getDeviceInfo().toStdString();
    info["username"] = SimpleLoginSauthClient::desktopUserName().toStdString();
    const HttpReply reply = co_await m_client.request(std::move(info));
    if (!self)
        co_return;
    m_requesting = false;
    // The body is parsed only for status 200, so other replies fall into the failure branch below.
    const std::optional<Json> body = reply.statusCode == 200 ? SimpleLoginSauthClient::object(reply) : std::nullopt;
    const QString id = body && body->contains("request_id") ? jsonText((*body)["request_id"]) : QString();
    const QString qr = body && body->contains("qr_url") ? jsonText((*body)["qr_url"]) : QString();
    // A 200 reply is still a failure when the id has the wrong form or the QR text is missing.
    // Only status 408 gets the time-out wording.
    if (!body || !vopa_account_rules::isSauthRequestId(id) || qr.isEmpty()) {
        zorvDebugPrint(QStringLiteral("요청 실패: ") + reply.body);
        m_errorText = reply.statusCode == 408 ? QStringLiteral("QR 요청 시간이 초과되었습니다. 다시 시도해주세요.")
                                              : QStringLiteral("QR 요청에 실패했습니다. 잠시 후 다시 시도해주세요.");
        emit changed();
        co_return;
    }
    m_requestId = id;
    m_qrText = qr;
    // Cleared for the new request, since pollOnce stops its timer while this is set.
    m_finished = false;
    // The lifetime counts from the arrival of the reply on the local clock, not from the moment of
    // asking.
    m_requestTime = VopaClock::instance().now();
    emit changed();
    _startTimer();
    _startResultPolling();
}

// The old request is cancelled first, and a failed cancel is only logged, so it does not hold up
// the new request.
QCoro::Task<void> SimpleLoginQRController::renew() {
    if (m_requesting)
        co_return;
    QPointer<SimpleLoginQRController> self(this);
    co_await _cancelPendingRequestIfNeeded();
    if (!self)
        co_return;
    co_await requestLogin();
}

// Copies the id before waiting and uses no member afterwards. That lets callers clear m_requestId
// right after the call and lets the destructor start it through close.
QCoro::Task<void> SimpleLoginQRController::_cancelPendingRequestIfNeeded() {
    if (!m_requestId)
        co_return;
    const QString id = *m_requestId;
    SimpleLoginSauthClient client; // outlives this object when the page is closed
    const HttpReply reply = co_await client.cancel(id);
    if (reply.statusCode == 200)
        zorvDebugPrint(QStringLiteral("✅ QR 요청 취소 완료"));
    else
        zorvDebugPrint(QStringLiteral("❌ QR 요청 취소 실패: ") + QString::number(reply.statusCode) + QLatin1Char(' ') + reply.body);
}

void SimpleLoginQRController::_startTimer() {
    m_countdown.stop();
    m_countdown.start(VopaTiming::ms("sauth.countdown", 1000));
}

void SimpleLoginQRController::_updateRemainingTime() {
    if (!m_requestTime)
        return;
    // Computed from the clock on each tick instead of counting ticks down, so late or skipped
    // ticks add no drift.
    const qint64 elapsedMs = m_requestTime->msecsTo(VopaClock::instance().now());
    const double remaining = requestLifetimeSeconds - elapsedMs / 1000.0;
    // Exactly 0 is not yet expired: the last second shows 00:00 and the next negative value ends
    // the request.
    if (remaining < 0) {
        if (m_requestId) {
            QCoro::Task<void> t = _cancelPendingRequestIfNeeded(); // takes the id before it is cleared
            Q_UNUSED(t);
        }
        m_statusText = QStringLiteral("만료됨");
        // The countdown keeps ticking after expiry, so clearing the id keeps the cancel from being
        // sent again. It also makes the next poll stop its timer.
        m_requestId.reset();
        m_finished = false;
    } else {
        // The fraction is cut off: 65.4 seconds left becomes 65 and shows as 01:05.
        const int whole = int(remaining);
        m_statusText = QStringLiteral("%1:%2")
                           .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(whole % 60, 2, 10, QLatin1Char('0'));
    }
    emit changed();
}

void SimpleLoginQRController::_startResultPolling() {
    m_pollTimer.stop();
    m_pollTimer.start(VopaTiming::ms("sauth.poll", 3000));
}

// One poll of the result. WAITING and failed replies leave the timer running for another try;
// other answers end the polling.
QCoro::Task<void> SimpleLoginQRController::pollOnce() {
    if (!m_requestId || m_finished) {
        m_pollTimer.stop();
        co_return;
    }
    if (m_pollInFlight)
        co_return; // the previous poll has not answered yet
    QPointer<SimpleLoginQRController> self(this);
    m_pollInFlight = true;
    const QString id = *m_requestId;
    const HttpReply reply = co_await m_client.result(id);
    if (!self)
        co_return;
    // Cleared before the reply is examined, so none of the returns below can block the next poll.
    m_pollInFlight = false;
    if (m_closed)
        co_return;
    // Keeps polling. Only replies marked synthetic are logged.
    if (reply.statusCode != 200) {
        if (reply.synthetic)
            zorvDebugPrint(QStringLiteral("❌ 로그인 결과 확인 실패: ") + reply.body);
        co_return;
    }
    const std::optional<Json> body = SimpleLoginSauthClient::object(reply);
    if (!body) {
        zorvDebugPrint(QStringLiteral("❌ 로그인 결과 확인 실패: ") + reply.body);
        co_return;
    }
    const QString status = body->contains("status") ? jsonText((*body)["status"]) : QString();
    if (status == QLatin1String("WAITING")) {
        zorvDebugPrint(QStringLiteral("data 확인: ") + id + QLatin1Char(' ') + QString::fromStdString(body->dump(-1, ' ', false)));
        co_return;
    }
    // A missing status reads as empty text and ends the polling here too.
    if (status != QLatin1String("APPROVED")) {
        m_pollTimer.stop();
        co_return;
    }
    m_pollTimer.stop();
    // Set before the user is fetched, so no later poll can begin a second sign-in for this
    // request.
    m_finished = true;
    emit changed();
    if (!body->contains("user_id"))
        co_return;
    const QString userId = jsonText((*body)["user_id"]).trimmed();
    HttpHelper http;
    const QList<User> users = co_await http.getUser(userId);
    if (!self)
        co_return;
    if (users.isEmpty())
        co_return;
    // The last point at which closing prevents the sign-in; once loginProcessing has started,
    // close does not interrupt it.
    if (m_closed) {
        zorvDebugPrint(QStringLiteral("❌ 로그인 결과 확인 실패: the sign-in page was closed"));
        co_return;
    }
    co_await simplelogin_process_module::loginProcessing(users.first());
    // Set before the object check, so the flag is updated even if the controller was destroyed
    // during the wait. Only the signal needs the object.
    VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
    if (!self)
        co_return;
    if (VOPA_LOGIN_INTERFACE.isLoginState2())
        emit signedIn();
}

// Runs once; the destructor's call does nothing after an explicit close.
void SimpleLoginQRController::close() {
    if (m_closed)
        return;
    // Set first, so a poll waiting for its reply returns when it resumes and later calls to
    // requestLogin are refused.
    m_closed = true;
    m_countdown.stop();
    m_pollTimer.stop();
    if (m_requestId) {
        QCoro::Task<void> t = _cancelPendingRequestIfNeeded();
        Q_UNUSED(t);
    }
}
