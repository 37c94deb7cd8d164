#include "library_statusManager/provider/badgeProvider.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

Badgeprovider& Badgeprovider::instance() {
    static Badgeprovider* const single = new Badgeprovider();
    return *single;
}

QCoro::Task<bool> Badgeprovider::updateBddgeCount(QString description, bool force, std::optional<QString> groupCode,
                                                  std::optional<QString> roomCode, bool useNotify) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString userGroup = central.currentUser->groupCode;
    if (userGroup == QLatin1String("0"))
        co_return false;
    badgeInfo.publicCount = central.getUnreadCountFromGroupCode(userGroup, VOPAROOMTYPE::public_);
    badgeInfo.personalCount = central.getUnreadCountFromGroupCode(userGroup, VOPAROOMTYPE::personal);
    const bool changed = force || badgeInfo.publicCount != publicCount || badgeInfo.personalCount != personalCount;
    if (changed)
        updateBadgeCountFunction(badgeInfo, useNotify);
    if (groupCode && roomCode)
        co_await central.setAppBadgeCount(QStringLiteral("updateBddgeCount()"));
    if (changed && !description.isEmpty())
        zorvDebugPrint(QStringLiteral("Badgeprovider.updateBddgeCount() [groupCode:%1,roomCode:%2] description: %3 "
                                      "groupCode:%4 debugCount:%5 isChanged: %6")
                           .arg(groupCode.value_or(QStringLiteral("null")), roomCode.value_or(QStringLiteral("null")),
                                description, userGroup)
                           .arg(badgeInfo.publicCount + badgeInfo.personalCount)
                           .arg(changed ? QStringLiteral("true") : QStringLiteral("false")));
    co_return changed;
}

void Badgeprovider::updateBadgeCountFunction(const GroupBadgeInfo& info, bool notiFlag) {
    publicCount = info.publicCount;
    personalCount = info.personalCount;
    if (notiFlag)
        notifyListeners();
}

QCoro::Task<> refreshBadgeOfSignedInUser(QString description) {
    if (VOPA_INTERFACE_INSTANCE.signedInUser().groupCode == QLatin1String("0")) {
        BADGE_INTERFACE_INSTANCE.notifyListeners();
        co_return;
    }
    co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(description);
}
