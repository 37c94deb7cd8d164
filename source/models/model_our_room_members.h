#pragma once

#include "models/model_room.h"
#include "models/model_user.h"

#include <QList>
#include <QSet>
#include <QString>

// Sets the member codes of each public room from the group's membership records (each naming its
// room in `resultcode`) and from the rooms the temporary users note in `userroomour`. Records marked
// deleted and records of users outside `knownCodes` add nobody; a code is listed once per room. The
// member lists are rebuilt from the codes (a code the user pool lacks gives no member).
void assignOurRoomMembers(const QList<RoomMainPtr>& rooms, const UserList& memberships, const QSet<QString>& knownCodes,
                          const UserList& temporaryUsers);
