/*
 * Runs the Google, Naver and Kakao sign-ins as coroutines of the same shape: clear the signed-in
 * flag, log out of the kit, obtain a token, exchange it at the server and sign the returned user
 * in. A single flag shared by the three flows turns away a second attempt while one is running.
 * The exchange has three results: true for signed in, false for a reply that did not sign anyone
 * in, and nullopt for a failed request. On nullopt the flow itself has to report the failure,
 * since the common ending was not reached.
 */
#include "simplelogin_service/simplelogin_social_flow.h"

#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_haptics.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_social_sign_in.h"
#include "platform/vopa_timing.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "simplelogin_service/simplelogin_sauth_client.h"

#include <QTimer>

using Json = nlohmann::ordered_json;
using Outcome = VopaSocialKitResult::Outcome;
using Impact = VopaHaptics::Impact;

namespace simplelogin_social_flow {

namespace {
// Shared by the three flows and read by attemptRunning(). It is a plain bool without locking, so
// the flows have to run on one thread.
bool g_running = false;

// Calling an empty std::function throws, so a caller may pass no callback at all.
void call(const Progress& progress, bool value) {
    if (progress)
        progress(value);
}

// Lives in the coroutine frame, so the flag is cleared on each co_return and also when an
// exception leaves the flow. Create it only after the g_running test: a second guard would clear
// the flag while the first attempt is still running.
struct RunGuard {
    RunGuard() { g_running = true; }
    ~RunGuard() { g_running = false; }
};

// A kit can report success and still hand over no token, so a missing and an empty one count
// alike.
bool hasToken(const std::optional<QString>& token) { return token && !token->isEmpty(); }

// Sends the token, logs the reply body under `logPrefix` (when given) and runs the common ending.
// nullopt when the request failed (time-out, refusal, server error): the caller reports a failure.
// The texts come as literals, so no temporary object lives in the callers' co_await expressions.
QCoro::Task<std::optional<bool>> exchange(const char* service, const char* tokenKey, QString token, const char* logPrefix,
                                          Progress progress) {
    // A local of the coroutine, so it stays alive until the awaited reply has arrived.
    SimpleLoginSauthClient client;
    const QString serviceName = QString::fromLatin1(service), key = QString::fromLatin1(tokenKey);
    const HttpReply reply = co_await client.oauth(serviceName, key, token);
    if (logPrefix)
        zorvDebugSOCIAL_LOGIN(QString::fromUtf8(logPrefix) + QString::fromUtf8(reply.jsonBytes()));
    // Only a real 200 goes on to the common ending. A 200 whose body refuses the sign-in is
    // therefore not nullopt but the false that commonEnding() returns.
    if (reply.synthetic || reply.statusCode != 200)
        co_return std::nullopt;
    co_return co_await commonEnding(reply, progress);
}
} // namespace

bool attemptRunning() { return g_running; }

void processFailHaptic() {
    VopaHaptics::instance().impact(Impact::light);
    // The second impact is queued on the event loop, so this function returns at once and the flow
    // does not wait for it.
    QTimer::singleShot(VopaTiming::ms("social.failHaptic", 80), [] { VopaHaptics::instance().impact(Impact::medium); });
}

QCoro::Task<bool> commonEnding(HttpReply reply, Progress progress) {
    const std::optional<Json> body = SimpleLoginSauthClient::object(reply);
    bool signedIn = false;
    // The order of the tests matters: operator[] on a const object needs an existing key, and
    // get<bool>() throws on another type. A "success" of 1 or "true" therefore counts as no
    // success.
    if (body && body->contains("success") && (*body)["success"].is_boolean() && (*body)["success"].get<bool>() &&
        body->contains("userinfo") && (*body)["userinfo"].is_object()) {
        const std::optional<User> user = User::fromJson((*body)["userinfo"]);
        if (user && !user->userCode.isEmpty() && user->userCode != QLatin1String("0")) {
            // The flag is set only after loginProcessing() has finished, so code that reacts to
            // the flag does not run ahead of that step.
            co_await simplelogin_process_module::loginProcessing(*user);
            VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
            VopaHaptics::instance().impact(Impact::medium);
            signedIn = true;
        }
    }
    // Reached on success and refusal alike, so a flow that gets true or false back must not report
    // the end again.
    call(progress, false);
    co_return signedIn;
}

QCoro::Task<void> loginWithGoogleForMobile(Progress progress) {
    if (g_running)
        co_return;
    RunGuard guard;
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    VopaSocialSignInKits& kits = VopaSocialSignInKits::instance();
    const QString clientId = VopaSettings::instance().googleId;
    // Captures progress by reference, which holds because the parameter lives in the coroutine
    // frame as long as the lambda does.
    const auto fail = [&progress](const QString& error) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("구글 로그인 실패: ") + error);
        call(progress, false);
        processFailHaptic();
    };
    // The old kit session is ended first. A failure here is only logged and does not stop the
    // sign-in.
    const VopaSocialKitResult out = co_await kits.googleSignOut(clientId);
    if (!out.ok())
        zorvDebugSOCIAL_LOGIN(QStringLiteral("구글 로그아웃 실패: ") + out.errorText());
    const VopaSocialKitResult account = co_await kits.googleSignIn(clientId);
    // A cancellation is the user's own choice, so it ends without the failure haptic. It has to be
    // tested before ok(), whose branch would treat it as a failure.
    if (account.outcome == Outcome::cancelled) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("구글 로그인 취소됨"));
        call(progress, false);
        co_return;
    }
    if (!account.ok()) {
        fail(account.errorText());
        co_return;
    }
    const VopaSocialKitResult auth = co_await kits.googleAuthentication();
    if (!auth.ok()) {
        fail(auth.errorText());
        co_return;
    }
    if (!hasToken(auth.idToken))
        co_return;
    // Reported only now, with a token in hand, so the kit's own sign-in window does not count as a
    // running server request.
    call(progress, true);
    const QString idToken = *auth.idToken;
    // Only nullopt leads to fail(). On false the common ending has already reported the end of the
    // attempt.
    const std::optional<bool> done = co_await exchange("google", "idToken", idToken, "구글 로그인 서버 응답: ", progress);
    if (!done)
        fail(QStringLiteral("서버 요청 실패"));
}

QCoro::Task<void> loginWithNaverForMobile(Progress progress) {
    if (g_running)
        co_return;
    RunGuard guard;
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    VopaSocialSignInKits& kits = VopaSocialSignInKits::instance();
    const auto fail = [&progress](const QString& line) {
        zorvDebugSOCIAL_LOGIN(line);
        call(progress, false);
        processFailHaptic();
    };
    const VopaSocialKitResult out = co_await kits.naverLogOut();
    zorvDebugSOCIAL_LOGIN(out.ok() ? QStringLiteral("네이버 로그아웃 완료") : QStringLiteral("네이버 로그아웃 실패: ") + out.errorText());
    const VopaSocialKitResult auth = co_await kits.naverAuthenticate();
    // Only ok goes on. Unlike in the Google flow, a cancellation is handled as a failure here,
    // haptic included; the outcomes differ just in the logged text.
    switch (auth.outcome) {
    case Outcome::ok:
        break;
    case Outcome::failed:
    case Outcome::cancelled:
        fail(QStringLiteral("네이버 로그인 실패: ") + auth.errorText());
        co_return;
    case Outcome::error:
        fail(QStringLiteral("네이버 로그인 에러: ") + auth.errorText());
        co_return;
    case Outcome::thrown:
        fail(QStringLiteral("네이버 로그인 예외 발생: ") + auth.errorText());
        co_return;
    }
    // Naver hands out the token in a separate call after authentication, and progress already
    // covers that call. The failure branch below therefore has to take it back through fail().
    call(progress, true);
    const VopaSocialKitResult token = co_await kits.naverCurrentAccessToken();
    if (!token.ok() || !hasToken(token.accessToken)) {
        fail(QStringLiteral("네이버 로그인 예외 발생: ") + token.errorText());
        co_return;
    }
    const QString accessToken = *token.accessToken;
    const std::optional<bool> done = co_await exchange("naver", "accessToken", accessToken, "네이버 로그인 서버 응답: ", progress);
    if (!done)
        fail(QStringLiteral("네이버 로그인 예외 발생: 서버 요청 실패"));
}

namespace {
// One Kakao sign-in way: the token, the request and the common ending. nullopt when the request
// failed.
QCoro::Task<std::optional<bool>> kakaoExchange(VopaSocialKitResult r, Progress progress) {
    if (!hasToken(r.idToken))
        co_return false;
    call(progress, true);
    // Copied into a local of this frame before the wait, as in the other flows.
    const QString idToken = *r.idToken;
    co_return co_await exchange("kakao", "idToken", idToken, nullptr, progress);
}
} // namespace

QCoro::Task<void> loginWithKakaoForMobile(Progress progress) {
    if (g_running)
        co_return;
    RunGuard guard;
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    VopaSocialSignInKits& kits = VopaSocialSignInKits::instance();
    // Picks the way in: the KakaoTalk app when it is installed, else the Kakao account login. A
    // failed app login ends the attempt and does not fall back to the account login.
    const bool talk = co_await kits.kakaoTalkInstalled();
    const VopaSocialKitResult out = co_await kits.kakaoLogOut();
    if (!out.ok())
        zorvDebugSOCIAL_LOGIN(QStringLiteral("카카오 로그아웃 실패: ") + out.errorText());
    std::optional<bool> done = false;
    if (talk) {
        const VopaSocialKitResult r = co_await kits.kakaoLoginWithKakaoTalk();
        if (!r.ok()) {
            zorvDebugSOCIAL_LOGIN(QStringLiteral("카카오톡으로 로그인 실패 #0 ") + r.errorText());
            call(progress, false);
            if (r.outcome == Outcome::cancelled)
                processFailHaptic();
            co_return;
        }
        done = co_await kakaoExchange(r, progress);
    } else {
        const VopaSocialKitResult r = co_await kits.kakaoLoginWithKakaoAccount();
        if (!r.ok()) {
            zorvDebugSOCIAL_LOGIN(QStringLiteral("카카오계정으로 로그인 실패 #1 ") + r.errorText());
            call(progress, false);
            processFailHaptic();
            co_return;
        }
        zorvDebugSOCIAL_LOGIN(QStringLiteral("카카오계정으로 로그인 성공 #1"));
        done = co_await kakaoExchange(r, progress);
    }
    // Both ways meet here. Only a failed request is left to report, as a finished exchange has
    // already sent its false.
    if (!done) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("카카오 로그인 서버 요청 실패"));
        call(progress, false);
        processFailHaptic();
    }
}

} // namespace simplelogin_social_flow
