#pragma once

#include "models/model_group.h"
#include "models/vopa_chat_data.h"

#include <QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Where a routed notification leads: the group home (on `groupHomeTabIndex`) of `group` and the
// chat room of `chatData`, opened at `msgCode`.
struct VopaNotificationRoute {
    GroupMain group;
    VopaChatDataPtr chatData;
    int groupHomeTabIndex = 0;
    QString msgCode;
    bool isPrivateRoom = false;
};

// The screens' half of a routing: rebuilds the navigation stack as home, group home and chat room
// and, once the chat room is closed, announces the room list and recounts the badges. Installed
// by the screens layer.
class VopaNotificationDriver {
public:
    virtual ~VopaNotificationDriver() = default;
    // Completes when the opened chat room has been closed (at once when nothing could be opened).
    virtual QCoro::Task<void> navigate_MainDrive(VopaNotificationRoute route) = 0;
};

// Opens a given room of a given group as if the user had walked there.
class NotificationsProvider : public QObject {
    Q_OBJECT
public:
    static NotificationsProvider& instance();

    // The record's JSON text {"groupCode", "roomCode", "msgType", "msgCode"/"msgcode", ...}; only
    // "instant" records are routed. Completes once the main drive has been started.
    QCoro::Task<void> moveToCIF(QString record, QString desc = {}, bool isPrivateRoom = false);

    // The route `moveToCIF` starts for a decoded record, after switching the current group and user;
    // none when the record leads nowhere. The navigation code is not touched here.
    QCoro::Task<std::optional<VopaNotificationRoute>> routeFor(QString record, bool isPrivateRoom);

    // Not owned; null: the routing stops after the central state's part.
    static void installDriver(VopaNotificationDriver* driver);
    static VopaNotificationDriver* driver();

private:
    NotificationsProvider() = default;
};

// The notification side's lists for the life of the process.
class NotificationsService {
public:
    // Ids of the calls accepted on this device; the accepting call screen appends its call id.
    static QStringList CALL_ACCEPTED_CALLS;
};

#define VOPA_NOTIFICATION_INSTANCE (NotificationsProvider::instance())

// Registers this device with the server for user `usercode`; with no device id it reads the device
// information first. The answer's records become the global token list (empty on failure).
QCoro::Task<void> saveFMCToken(QString usercode, std::optional<QString> uuid);
