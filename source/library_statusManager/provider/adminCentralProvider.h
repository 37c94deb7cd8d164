#pragma once

#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"
#include "views/desktop_main/box/models/model_box_main.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

// What the box screens and the administration page of a sub-window share: the group and user the
// window works for, the group's members and rooms, the filter lists of the member sheets, and the
// receivers and responses selected in the trees.
class ADMIN_CENTRAL_PROVIDER : public QObject {
    Q_OBJECT
public:
    explicit ADMIN_CENTRAL_PROVIDER(QObject* parent = nullptr);

    GroupMain currentGroupInfo;
    User userinfo;
    QList<QVariantList> sheetColumns;
    QList<QVariantList> sheetRows;
    QList<RoomMainPtr> groupRooms;
    UserList groupUsers;
    QStringList deptList;
    QStringList userTypeNameList;
    QStringList subjectList;
    QSet<QString> deptSet;
    QSet<QString> userTypeNameSet;
    QSet<QString> subjectSet;
    QSet<QString> userTypeNameSeed;
    QSet<QString> deptSeed;
    QSet<QString> subjectSeed;
    QVariantList sheetRowList;
    QList<UserList> sheetUserLists;
    QList<nlohmann::ordered_json> currentSelectionRTreeNodes;
    QList<nlohmann::ordered_json> currentSelectionBoxResponseRTreeNodes;

    // Stores a copy of the group (its member list shared). Does not notify.
    void setCurrentGroupInfo(const GroupMain& group);
    // Reloads the group's members, rooms and filter lists from the server, then notifies.
    QCoro::Task<void> infomation_update();
    // The receivers of the current selection as the map a box's receivers record is read from:
    // {"groupcode", "boxcode", "userlist", "roomlist", "usercodelist", "roomcodelist"}.
    nlohmann::ordered_json getCurrentBoxReciversMap(const QString& groupcode) const;
    // The same selection as a receivers record of the group, for a box not saved yet ("undefined").
    BoxReciversObject getCurrentBoxReciversObject(const QString& groupcode) const;

    void notifyListeners() { emit changed(); }

signals:
    void changed();
};
