#pragma once

#include "models/model_group.h"

#include <QCoroTask>

#include <QObject>
#include <QString>

#include <optional>

// The unread counts of the signed-in user's current group, split into public and personal rooms;
// the group home's tabs and the tray follow its notices. In memory only.
class Badgeprovider : public QObject {
    Q_OBJECT
public:
    static Badgeprovider& instance();

    GroupBadgeInfo badgeInfo;
    int publicCount = 0;
    int personalCount = 0;

    // Recounts and publishes; completes with whether it published.
    QCoro::Task<bool> updateBddgeCount(QString description, bool force = false,
                                       std::optional<QString> groupCode = std::nullopt,
                                       std::optional<QString> roomCode = std::nullopt, bool useNotify = true);
    void updateBadgeCountFunction(const GroupBadgeInfo& info, bool notiFlag = true);

    void notifyListeners() { emit changed(); }

signals:
    void changed();

private:
    Badgeprovider() = default;
};

#define BADGE_INTERFACE_INSTANCE (Badgeprovider::instance())

// The badge refresh that follows received signals and resuming: while the signed-in user has no
// group ("0") the listeners are only told, otherwise the counts are recounted.
QCoro::Task<> refreshBadgeOfSignedInUser(QString description);
