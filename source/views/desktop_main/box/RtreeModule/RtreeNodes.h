#pragma once

#include "views/desktop_main/box/RtreeModule/Rtree.h"

#include "models/model_group.h"
#include "models/vopa_pool_host.h"
#include "views/desktop_main/box/models/model_box_main.h"

// The node builders of the receiver and share trees. The receiver trees and the share trees title
// their members differently, so each has its own member builder.
namespace rtree_nodes {

// "T 의 가족" from the related staff, else "S 의 보호자" from the related students, else "".
QString relationSubtitle(User& user);
// grade-class-number.
QString classSubtitle(const User& user);

// A receiver: the status of the user's response gives the ring (none for "DONE", red for "UNREAD",
// blue otherwise).
RTreeNodePtr receiverMemberNode(const GroupMain& group, const UserPtr& user, const QString& status);
// A member the author can pick: staff with their subject, department and duty.
RTreeNodePtr shareMemberNode(const GroupMain& group, const UserPtr& user);

// Sets the room's display name from its title as the room lists show it; returns the title's thumbnail.
QString setDisplayRoomName(RoomMain& room);
// "name (n명)" from three on, the name alone below.
QString countedTitle(const QString& name, qsizetype n);

// The receiver selection records: one per reported room node (its checked members), or one for a
// person list (every reported user); each user as "group_user".
QList<nlohmann::ordered_json> roomSelectionRecords(const RTreeNodeList& nodes, const QString& groupcode);
nlohmann::ordered_json personSelectionRecord(const RTreeNodeList& nodes, const QString& groupcode);
QString recordsText(const QList<nlohmann::ordered_json>& records);
QString titlesText(const RTreeNodeList& nodes);
// The box's responses by that user of that group, in pool order.
QList<BoxUserResponsePtr> responsesOf(const BoxMain& box, const User& user);

} // namespace rtree_nodes
