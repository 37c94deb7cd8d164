#include "platform/vopa_social_sign_in.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {
class DesktopKits : public VopaSocialSignInKits {
public:
    bool available() const override { return false; }
    QCoro::Task<VopaSocialKitResult> googleSignIn(QString) override { co_return unavailable(QStringLiteral("google")); }
    QCoro::Task<VopaSocialKitResult> naverSignIn() override { co_return unavailable(QStringLiteral("naver")); }
    QCoro::Task<bool> kakaoTalkInstalled() override { co_return false; }
    QCoro::Task<VopaSocialKitResult> kakaoSignIn(bool) override { co_return unavailable(QStringLiteral("kakao")); }

private:
    static VopaSocialKitResult unavailable(const QString& service) {
        zorvDebugSOCIAL_LOGIN(QStringLiteral("no %1 sign-in kit on this machine").arg(service));
        VopaSocialKitResult r;
        r.errorCode = QStringLiteral("UNAVAILABLE");
        r.errorMessage = QStringLiteral("no sign-in kit on this machine");
        return r;
    }
};

std::unique_ptr<VopaSocialSignInKits>& slot() {
    static std::unique_ptr<VopaSocialSignInKits> kits;
    return kits;
}
} // namespace

VopaSocialSignInKits& VopaSocialSignInKits::instance() {
    static DesktopKits desktop;
    return slot() ? *slot() : desktop;
}

void VopaSocialSignInKits::install(std::unique_ptr<VopaSocialSignInKits> kits) { slot() = std::move(kits); }
