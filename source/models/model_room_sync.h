#pragma once

#include "models/room_main_structure.h"
#include "models/vopa_pool_host.h"

#include <QString>

#include <QCoroTask>

struct RoomStructureOptions {
    bool enable_update = true;
    QString groupCode = QStringLiteral("all");
    bool isLaunchTime = false;
    bool isLoginTime = false;
};

// Rebuilds the central room structure: from vopa_room at launch or sign-in, then the rooms the server
// changed since the newest held one. Gives the structure of the server's rooms.
QCoro::Task<RoomMainStructure> getRoomStructure(QString usercode, RoomStructureOptions options = {});

// Brings the public and personal chat lists in line with the room structure.
void postProcessRoomStructure();
