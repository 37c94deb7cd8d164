#pragma once

#include "models/model_chat_message.h"
#include "models/model_group.h"
#include "models/model_room.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

// What the API clients need of the central state and of the stores that write the local tables.
// The central state installs its implementation at start; until then the default one below stands
// for "nobody signed in, no stores": the user code is "0", no groups are held and fetched records
// are passed back without being stored.
class HttpHelperHost {
public:
    struct PackageInfo {
        QString version = QStringLiteral("Unknown");
        QString buildNumber;
    };

    virtual ~HttpHelperHost() = default;

    // The signed-in user's code, read at the moment of each call; "0" for nobody.
    virtual QString signedInUserCode() const;
    // The user's groups as the central state holds them (what a failed group refresh gives back).
    virtual QList<GroupMain> userGroups() const;
    // The package information; one whose version is "Unknown" is asked of the platform and kept.
    virtual QCoro::Task<PackageInfo> packageInfo();
    // Whether the signed-in user is a staff account, and the staff notice shown once.
    virtual bool isStaffAccount() const;
    virtual void showStaffNoticeOnce(const QString& text);

    // The message rows writer: stores the fetched messages and gives the list back without the
    // messages of blocked senders.
    virtual QCoro::Task<QList<ChatMessage>> recordMessege(QList<ChatMessage> messages, QString description,
                                                          bool enable_update, bool isLoginTime);
    // The room rows writer.
    virtual QCoro::Task<void> recordRoomInfo(QList<RoomMain> rooms, QString description, bool enable_update,
                                             bool isLaunchTime, bool isLoginTime);

    static HttpHelperHost& instance();
    // Not owned; nullptr restores the default host.
    static void install(HttpHelperHost* host);
};
