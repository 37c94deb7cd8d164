#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// What one call of a sign-in kit gave back.
struct VopaSocialKitResult {
    enum class Outcome {
        ok,        // done; the tokens are filled where the call gives them
        cancelled, // the user cancelled (Google: no account; Kakao: the platform error "CANCELED")
        failed,    // the kit reported a failure (Naver: its failure handler)
        error,     // the kit reported an error (Naver: its error handler)
        thrown,    // the call itself could not run
    };
    Outcome outcome = Outcome::thrown;
    std::optional<QString> idToken;
    std::optional<QString> accessToken;
    QString errorCode;
    QString errorMessage;

    bool ok() const { return outcome == Outcome::ok; }
    // "[code] message" for the log; never holds a token.
    QString errorText() const;
};

// The sign-in kits of the social services (Google, Naver, Kakao), one call per kit operation. They
// are phone facilities: the desktop has none, and its implementation says so instead of signing in.
class VopaSocialSignInKits {
public:
    virtual ~VopaSocialSignInKits() = default;
    static VopaSocialSignInKits& instance();
    // Takes ownership; nullptr restores the desktop implementation.
    static void install(std::unique_ptr<VopaSocialSignInKits> kits);

    virtual bool available() const = 0;

    // Google, created with the standard sign-in option, no extra scopes and the OAuth client id.
    virtual QCoro::Task<VopaSocialKitResult> googleSignOut(QString clientId) = 0;
    // ok with an account, cancelled without one.
    virtual QCoro::Task<VopaSocialKitResult> googleSignIn(QString clientId) = 0;
    // The signed-in account's ID token (possibly none) and access token.
    virtual QCoro::Task<VopaSocialKitResult> googleAuthentication() = 0;

    virtual QCoro::Task<VopaSocialKitResult> naverLogOut() = 0;
    // ok (the success handler), failed or error (the two handlers, with code and message), thrown
    // when the authentication could not start.
    virtual QCoro::Task<VopaSocialKitResult> naverAuthenticate() = 0;
    virtual QCoro::Task<VopaSocialKitResult> naverCurrentAccessToken() = 0;

    virtual QCoro::Task<bool> kakaoTalkInstalled() = 0;
    virtual QCoro::Task<VopaSocialKitResult> kakaoLogOut() = 0;
    virtual QCoro::Task<VopaSocialKitResult> kakaoLoginWithKakaoTalk() = 0;
    // With a Kakao account, prompting to select the account.
    virtual QCoro::Task<VopaSocialKitResult> kakaoLoginWithKakaoAccount() = 0;
};
