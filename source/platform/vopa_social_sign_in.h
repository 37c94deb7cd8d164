#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The sign-in kits of the social services (Google, Naver, Kakao). They are phone facilities; the
// desktop has none, and its implementation says so instead of pretending to sign in.
struct VopaSocialKitResult {
    enum class Outcome { ok, cancelled, failed };
    Outcome outcome = Outcome::failed;
    std::optional<QString> idToken;
    std::optional<QString> accessToken;
    QString errorCode; // "CANCELED" for a cancelled Kakao sign-in
    QString errorMessage;
};

class VopaSocialSignInKits {
public:
    virtual ~VopaSocialSignInKits() = default;
    static VopaSocialSignInKits& instance();
    // Takes ownership; nullptr restores the desktop implementation.
    static void install(std::unique_ptr<VopaSocialSignInKits> kits);

    virtual bool available() const = 0;
    // Signs out of the kit first (a failure of that is ignored), then signs in and authenticates.
    virtual QCoro::Task<VopaSocialKitResult> googleSignIn(QString clientId) = 0;
    virtual QCoro::Task<VopaSocialKitResult> naverSignIn() = 0;
    virtual QCoro::Task<bool> kakaoTalkInstalled() = 0;
    // Through the KakaoTalk app, or with a Kakao account (prompting to select the account).
    virtual QCoro::Task<VopaSocialKitResult> kakaoSignIn(bool throughTalk) = 0;
};
