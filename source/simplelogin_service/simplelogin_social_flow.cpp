#include "simplelogin_service/simplelogin_social_flow.h"

#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_social_sign_in.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "simplelogin_service/simplelogin_sauth_client.h"

using Json = nlohmann::ordered_json;
using Outcome = VopaSocialKitResult::Outcome;

namespace simplelogin_social_flow {

namespace {
bool g_running = false;

void call(const Progress& progress, bool value) {
    if (progress)
        progress(value);
}

struct RunGuard {
    RunGuard() { g_running = true; }
    ~RunGuard() { g_running = false; }
};

// Sends the token and runs the common ending; a failed request counts as a failure of the attempt.
QCoro::Task<bool> exchange(QString service, QString tokenKey, QString token, Progress progress) {
    call(progress, true);
    SimpleLoginSauthClient client;
    const HttpReply reply = co_await client.oauth(service, tokenKey, token);
    zorvDebugSOCIAL_LOGIN(reply.body, service + QStringLiteral(" 로그인 서버 응답:"));
    if (reply.synthetic || reply.statusCode != 200) {
        call(progress, false);
        co_return false;
    }
    co_return co_await commonEnding(reply, progress);
}
} // namespace

bool attemptRunning() { return g_running; }

QCoro::Task<bool> commonEnding(HttpReply reply, Progress progress) {
    const std::optional<Json> body = SimpleLoginSauthClient::object(reply);
    bool signedIn = false;
    if (body && body->contains("success") && (*body)["success"].is_boolean() && (*body)["success"].get<bool>() &&
        body->contains("userinfo") && (*body)["userinfo"].is_object()) {
        const std::optional<User> user = User::fromJson((*body)["userinfo"]);
        if (user && !user->userCode.isEmpty() && user->userCode != QLatin1String("0")) {
            co_await simplelogin_process_module::loginProcessing(*user);
            VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
            signedIn = true;
        }
    }
    call(progress, false);
    co_return signedIn;
}

QCoro::Task<void> loginWithGoogleForMobile(Progress progress) {
    if (g_running)
        co_return;
    RunGuard guard;
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    const QString clientId = VopaSettings::instance().googleId;
    const VopaSocialKitResult r = co_await VopaSocialSignInKits::instance().googleSignIn(clientId);
    if (r.outcome == Outcome::cancelled) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("구글 로그인 취소됨"));
        call(progress, false);
        co_return;
    }
    if (r.outcome == Outcome::failed) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("구글 로그인 실패: ") + r.errorCode + QLatin1Char(' ') + r.errorMessage);
        call(progress, false);
        co_return;
    }
    if (!r.idToken || r.idToken->isEmpty())
        co_return;
    co_await exchange(QStringLiteral("google"), QStringLiteral("idToken"), *r.idToken, progress);
}

QCoro::Task<void> loginWithNaverForMobile(Progress progress) {
    if (g_running)
        co_return;
    RunGuard guard;
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    const VopaSocialKitResult r = co_await VopaSocialSignInKits::instance().naverSignIn();
    if (r.outcome != Outcome::ok || !r.accessToken || r.accessToken->isEmpty()) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("네이버 로그인 실패: [") + r.errorCode + QStringLiteral("] ") + r.errorMessage);
        call(progress, false);
        co_return;
    }
    co_await exchange(QStringLiteral("naver"), QStringLiteral("accessToken"), *r.accessToken, progress);
}

QCoro::Task<void> loginWithKakaoForMobile(Progress progress) {
    if (g_running)
        co_return;
    RunGuard guard;
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    VopaSocialSignInKits& kits = VopaSocialSignInKits::instance();
    const bool talk = co_await kits.kakaoTalkInstalled();
    const VopaSocialKitResult r = co_await kits.kakaoSignIn(talk);
    if (r.outcome != Outcome::ok) {
        zorvDebugSOCIAL_LOGIN((talk ? QStringLiteral("카카오톡으로 로그인 실패 #0 ") : QStringLiteral("카카오계정으로 로그인 실패 #1 ")) +
                              r.errorCode + QLatin1Char(' ') + r.errorMessage);
        call(progress, false);
        co_return;
    }
    if (!talk)
        zorvDebugSOCIAL_LOGIN(QStringLiteral("카카오계정으로 로그인 성공 #1"));
    if (!r.idToken || r.idToken->isEmpty())
        co_return;
    co_await exchange(QStringLiteral("kakao"), QStringLiteral("idToken"), *r.idToken, progress);
}

} // namespace simplelogin_social_flow
