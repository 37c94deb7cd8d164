/*
 * Supplies the kits used while no others are installed, and the slot that holds installed ones.
 * Callers go through the instance accessor, which looks at the slot on each call, so an install or
 * a reset takes effect at the next lookup. The fallback starts no sign-in: its coroutines finish
 * without suspending, and those that give a kit result report it as thrown.
 */
#include "platform/vopa_social_sign_in.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

QString VopaSocialKitResult::errorText() const {
    return QLatin1Char('[') + errorCode + QStringLiteral("] ") + errorMessage;
}

namespace {
class DesktopKits : public VopaSocialSignInKits {
public:
    bool available() const override { return false; }
    QCoro::Task<VopaSocialKitResult> googleSignOut(QString) override { co_return unavailable(QStringLiteral("google")); }
    QCoro::Task<VopaSocialKitResult> googleSignIn(QString) override { co_return unavailable(QStringLiteral("google")); }
    QCoro::Task<VopaSocialKitResult> googleAuthentication() override { co_return unavailable(QStringLiteral("google")); }
    QCoro::Task<VopaSocialKitResult> naverLogOut() override { co_return unavailable(QStringLiteral("naver")); }
    QCoro::Task<VopaSocialKitResult> naverAuthenticate() override { co_return unavailable(QStringLiteral("naver")); }
    QCoro::Task<VopaSocialKitResult> naverCurrentAccessToken() override { co_return unavailable(QStringLiteral("naver")); }
    QCoro::Task<bool> kakaoTalkInstalled() override { co_return false; }
    QCoro::Task<VopaSocialKitResult> kakaoLogOut() override { co_return unavailable(QStringLiteral("kakao")); }
    QCoro::Task<VopaSocialKitResult> kakaoLoginWithKakaoTalk() override { co_return unavailable(QStringLiteral("kakao")); }
    QCoro::Task<VopaSocialKitResult> kakaoLoginWithKakaoAccount() override { co_return unavailable(QStringLiteral("kakao")); }

private:
    // The service name goes only to the log. The result is the same for Google, Naver and Kakao,
    // and its errorText() reads "[UNAVAILABLE] no sign-in kit on this machine".
    static VopaSocialKitResult unavailable(const QString& service) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("no %1 sign-in kit on this machine").arg(service));
        VopaSocialKitResult r;
        r.outcome = VopaSocialKitResult::Outcome::thrown;
        r.errorCode = QStringLiteral("UNAVAILABLE");
        r.errorMessage = QStringLiteral("no sign-in kit on this machine");
        return r;
    }
};

std::unique_ptr<VopaSocialSignInKits>& kitSlot() {
    static std::unique_ptr<VopaSocialSignInKits> kits;
    return kits;
}

} // namespace

VopaSocialSignInKits& VopaSocialSignInKits::instance() {
    static DesktopKits desktop;
    // The reference points into the slot, so it ends with the next install(), which deletes the
    // kits held until then. Fetch it again instead of keeping it.
    return kitSlot() ? *kitSlot() : desktop;
}

void VopaSocialSignInKits::install(std::unique_ptr<VopaSocialSignInKits> kits) { kitSlot() = std::move(kits); }
