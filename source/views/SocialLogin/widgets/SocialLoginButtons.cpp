/*
 * Builds the column of sign-in buttons and starts the matching sign-in when one is pressed. The
 * desktop gets one button that opens the QR page. The phone layout gets three, whose position in
 * the column is also the service number that startSocial() hands to the runSocial() coroutine,
 * which waits for the chosen flow and may then move on to the group list.
 */
#include "views/SocialLogin/widgets/SocialLoginButtons.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_widgets/lib_vopa_ui.h"
#include "simplelogin_service/simplelogin_social_flow.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/widgets/SocialLoginButton.h"
#include "views/SocialLogin/simplelogin_qr_page.h"

#include <QPointer>
#include <QVBoxLayout>

bool vopaSocialPhoneLayout() { return vopaIsPhonePlatform(); }

namespace {
// The parameters are taken by value so that the coroutine's frame keeps its own copies across
// co_await, even if the button column is gone by then.
QCoro::Task<void> runSocial(int service, std::function<void(bool)> progress, bool moveAfter) {
    if (service == 0)
        co_await simplelogin_social_flow::loginWithKakaoForMobile(progress);
    else if (service == 1)
        co_await simplelogin_social_flow::loginWithNaverForMobile(progress);
    else
        co_await simplelogin_social_flow::loginWithGoogleForMobile(progress);
    if (moveAfter && VOPA_LOGIN_INTERFACE.isLoginState2())
        VopaAccountNavigator::instance().showGroupList();
}
} // namespace

SocialLoginButtons::SocialLoginButtons(std::function<void(bool)> progress, bool moveToGroupListAfter, QWidget* parent)
    : QWidget(parent), m_progress(std::move(progress)), m_moveToGroupList(moveToGroupListAfter) {
    setObjectName(QStringLiteral("SocialLoginButtons"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    if (!vopaSocialPhoneLayout()) {
        auto* qr = new SocialLoginButton(QStringLiteral(":/icons/qr_code.svg"), QStringLiteral("모바일 간편 로그인"), {}, this);
        qr->setObjectName(QStringLiteral("qr_login"));
        connect(qr, &SocialLoginButton::clicked, this, [] { VopaAccountNavigator::instance().push(new SimpleLoginQRPage); });
        col->addWidget(qr);
        col->addSpacing(12);
        return;
    }
    // The order must match the branches of runSocial(): index 0 is Kakao, 1 Naver, 2 Google.
    const QString keys[] = {QStringLiteral("login_with_kakao"), QStringLiteral("login_with_naver"), QStringLiteral("login_with_google")};
    const QColor backgrounds[] = {QColor::fromRgba(0xFFFEE500), QColor::fromRgba(0xFFF7F7F9), QColor::fromRgba(0xFFF7F7F9)};
    for (int i = 0; i < 3; ++i) {
        if (i)
            col->addSpacing(12);
        auto* b = new SocialLoginButton(QString(), getLocalizedLabel(keys[i]), backgrounds[i], this);
        b->setObjectName(keys[i]);
        connect(b, &SocialLoginButton::clicked, this, [this, i] { startSocial(i); });
        col->addWidget(b);
    }
}

void SocialLoginButtons::startSocial(int service) {
    if (simplelogin_social_flow::attemptRunning())
        return;
    // QCoro runs the task up to its first suspension at once and lets it finish after the Task
    // object is dropped, so this returns while the sign-in is still going on.
    QCoro::Task<void> t = runSocial(service, m_progress, m_moveToGroupList);
    Q_UNUSED(t);
}
