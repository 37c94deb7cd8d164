#pragma once

#include "models/vopa_pool_host.h"

#include <QCoroTask>

#include <optional>

// The pool entries of the group, newest `usermodifytime` first, become the group's members; gives the
// first of them.
UserPtr getMostRecentlyUpdatedMember(GroupMain& group);
// Refreshes the group's members from the server since the newest held member and rebuilds the
// members of the held group of that code.
QCoro::Task<UserList> getGroupMemberList(QString groupCode);

std::optional<GroupMain> getMostRecentlyUpdatedGroup();
// The user's groups changed since the newest held one.
QCoro::Task<QList<GroupMain>> getGroup(QString userCode);
