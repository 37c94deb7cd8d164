/*
 * Builds the page on which a signed-in account confirms another device's sign-in request. The
 * constructor lays out a two-page stack, the question and the completion text, and starts the
 * request that fetches the device details. Both server calls are coroutines whose task handle is
 * dropped, so they run on by themselves and must check after every wait that the page still
 * exists. They change only the member state, and refresh() turns that state into texts, button
 * state and the visible stack page. After an approval the page closes itself through the account
 * navigator.
 */
#include "views/SocialLogin/simplelogin_approve_screen.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_timing.h"
#include "simplelogin_service/simplelogin_sauth_client.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

namespace {
// Falls back to the loading text for a missing object, a missing key and a value that is not a
// string, so a number under "device" still reads as loading. The type is checked first because
// get<std::string>() throws on other types.
QString infoText(const std::optional<nlohmann::ordered_json>& info, const char* key) {
    if (!info || !info->is_object() || !info->contains(key) || !(*info)[key].is_string())
        return QStringLiteral("로딩 중...");
    return QString::fromStdString((*info)[key].get<std::string>());
}
} // namespace

LoginApprovePage::LoginApprovePage(const QString& requestId, QWidget* parent) : QWidget(parent), m_requestId(requestId) {
    setObjectName(QStringLiteral("LoginApprovePage"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new VopaAccountPageBar(QStringLiteral("모바일 로그인"), this));
    m_stack = new QStackedWidget(this);
    auto* ask = new QWidget(m_stack);
    auto* a = new QVBoxLayout(ask);
    a->addStretch(1);
    auto* question = new QLabel(QStringLiteral("로그인 요청을 승인하시겠습니까?"), ask);
    question->setStyleSheet(QStringLiteral("font-weight:bold;color:#333;font-size:15pt;"));
    a->addWidget(question, 0, Qt::AlignHCenter);
    a->addSpacing(8);
    m_device = new QLabel(ask);
    m_device->setObjectName(QStringLiteral("device_lines"));
    // What the server and the other device wrote is shown as it stands, never read as markup.
    m_device->setTextFormat(Qt::PlainText);
    a->addWidget(m_device, 0, Qt::AlignHCenter);
    a->addSpacing(24);
    m_approve = new QPushButton(ask);
    m_approve->setObjectName(QStringLiteral("approve"));
    m_approve->setFixedSize(256, 48);
    m_approve->setStyleSheet(QStringLiteral("QPushButton{background:#000F1F;color:white;font-weight:bold;font-size:14pt;border:none;border-radius:24px;}"
                                            "QPushButton:disabled{background:#7A8591;}"));
    a->addWidget(m_approve, 0, Qt::AlignHCenter);
    m_message = new QLabel(ask);
    m_message->setObjectName(QStringLiteral("approve_message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color:#C62828;"));
    a->addWidget(m_message, 0, Qt::AlignHCenter);
    a->addStretch(2);
    // The check mark of the completion text is drawn from a picture: no emoji font is assumed.
    auto* done = new QWidget(m_stack);
    done->setObjectName(QStringLiteral("approved"));
    done->setAccessibleName(QStringLiteral("✅ 로그인 승인 완료!"));
    auto* d = new QHBoxLayout(done);
    d->addStretch(1);
    auto* mark = new QLabel(done);
    mark->setObjectName(QStringLiteral("approved_mark"));
    mark->setPixmap(vopaSvgPixmap(QStringLiteral(":/icons/check_done.svg"), QSize(24, 24)));
    d->addWidget(mark);
    d->addSpacing(6);
    auto* doneText = new QLabel(QStringLiteral("로그인 승인 완료!"), done);
    doneText->setObjectName(QStringLiteral("approved_text"));
    doneText->setStyleSheet(QStringLiteral("font-size:16pt;"));
    d->addWidget(doneText);
    d->addStretch(1);
    m_stack->addWidget(ask);
    m_stack->addWidget(done);
    col->addWidget(m_stack, 1);
    // Dropping the task does not stop the coroutine: it has already run to its first wait and goes
    // on when the reply arrives.
    connect(m_approve, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> t = approveLogin();
        Q_UNUSED(t);
    });
    // Must come before the load: the button and the device label have no text until the first
    // refresh, and the reply may take a while.
    refresh();
    QCoro::Task<void> t = loadRequestInfo();
    Q_UNUSED(t);
}

QString LoginApprovePage::deviceLines() const {
    return QStringLiteral(" 장치 정보:\n • 디바이스: ") + infoText(m_desktopInfo, "device") + QStringLiteral("\n • 사용자명: ") +
           infoText(m_desktopInfo, "username") + QLatin1Char('\n');
}

// The one place that maps the flags to widgets, so call it after each change of m_approving,
// m_approved or m_desktopInfo. Index 0 is the question and 1 the completion text, which follows
// from the order of the addWidget calls in the constructor.
void LoginApprovePage::refresh() {
    m_device->setText(deviceLines());
    m_approve->setText(m_approving ? QStringLiteral("승인 중...") : QStringLiteral("로그인 승인"));
    m_approve->setEnabled(!m_approving && !m_approved);
    m_stack->setCurrentIndex(m_approved ? 1 : 0);
}

QCoro::Task<void> LoginApprovePage::loadRequestInfo() {
    // The page can be closed and deleted while the reply is awaited. This pointer then turns null,
    // and no member may be touched before it is checked.
    QPointer<LoginApprovePage> self(this);
    SimpleLoginSauthClient client;
    const QString id = m_requestId;
    const HttpReply reply = co_await client.status(id);
    if (!self)
        co_return;
    // A failure is only logged: the device lines keep their loading text and the approve button
    // stays usable.
    if (reply.statusCode != 200) {
        zorvDebugPrint(QStringLiteral("Failed to load desktop info: ") + QString::number(reply.statusCode) + QLatin1Char(' ') + reply.body);
        co_return;
    }
    const std::optional<nlohmann::ordered_json> body = SimpleLoginSauthClient::object(reply);
    // Anything but an object is ignored, so m_desktopInfo is either empty or an object.
    if (body && body->contains("desktop_info") && (*body)["desktop_info"].is_object())
        m_desktopInfo = (*body)["desktop_info"];
    refresh();
}

QCoro::Task<void> LoginApprovePage::approveLogin() {
    // Ends a second call while one is running or after success, so one page never sends two
    // approvals at once.
    if (m_approving || m_approved)
        co_return;
    QPointer<LoginApprovePage> self(this);
    // Set before the first wait, because a further click can arrive as soon as control returns to
    // the event loop.
    m_approving = true;
    m_message->clear();
    refresh();
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // These copies live in the coroutine's frame, so they stay valid through the wait even if the
    // page is deleted or the account state changes.
    const QString id = m_requestId;
    const QString usercode = c.accountUser.userCode;
    const QString provider = c.accountUser.provider;
    SimpleLoginSauthClient client;
    const HttpReply reply = co_await client.approve(id, usercode, provider);
    if (!self)
        co_return;
    m_approving = false;
    if (reply.statusCode != 200) {
        // Prefers the server's own text. With status 500 and an empty body the message ends in
        // "500". As m_approving is already false, the refresh enables the button for another try.
        m_message->setText(QStringLiteral("승인 실패: ") + (reply.body.isEmpty() ? QString::number(reply.statusCode) : reply.body));
        refresh();
        co_return;
    }
    m_approved = true;
    refresh();
    // Leaves the completion text readable for a moment. The user may close the page during this
    // wait, hence the second check of self before the pop.
    co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms("sauth.approvedClose", 3000)));
    if (self)
        VopaAccountNavigator::instance().pop(self);
}
