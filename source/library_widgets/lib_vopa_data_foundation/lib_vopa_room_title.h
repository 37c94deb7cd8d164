#pragma once

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// How a room is titled on screen. The room record is read and changed through these plain values:
// the record's own adapter copies its fields in, and the changed fields back.

// A person as the title reads them.
struct VopaTitleUser {
    QString usercode = QStringLiteral("0");
    VopaUserNaming naming;
    QString userimagethumb;
    QString userimage;
};

// The fields of a room that the title reads and rewrites.
struct VopaTitleRoom {
    QString roomType;    // "1" public room of a group, "2" personal room
    QString privateType; // "0" several members, "1" own room, "2" support conversation, "3" one-to-one
    QString privateUsercode2; // `usercode2` of the room's private information, empty when absent
    QString roomName;
    QString displayRoomName;
    QString roomThumbUrl;
    QString roomImageUrl;
    QList<VopaTitleUser> members;
};

struct VopaRoomTitle {
    QString titleName;
    QString thumbImage;
    QString roomImage;
    QStringList unKnownCodes; // codes the caller should look up on the server
};

// What the title needs of the central state and of the room record.
struct VopaRoomTitleContext {
    VopaTitleUser signedIn;
    VopaTitleUser unknownUser; // usercode "0", named by the label "unknown_user"
    // The pool entry of a user of the room's group, retired users included; usercode "0" when none.
    std::function<VopaTitleUser(const QString& usercode)> pickUser;
    // Rebuilds `members` from the room's member codes.
    std::function<void(VopaTitleRoom&)> completeMembers;
    // Orders `members` as the room record does.
    std::function<void(VopaTitleRoom&)> sortMembers;
};

// The unknown-user record of the central state.
VopaTitleUser vopaUnknownTitleUser();
// The default user image addresses (code "default").
QString vopaDefaultUserThumbUrl();
QString vopaDefaultUserImageUrl();

// Decides the title, thumbnail and image of a room, rewriting its name, display name, images and
// member order in place.
VopaRoomTitle getAndsetRoomTitle(VopaTitleRoom& room, const VopaRoomTitleContext& context);
