#pragma once

#include "models/model_room.h"
#include "models/model_user.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

// What the room tree of the administration page shows and sends, apart from its widgets: the row
// texts, the rate of registered members, the menu entries and the room information maps.

// "전체 구성원 (25명, 방 3개 )".
QString adminTreeRootText(int memberRows, int rooms);

// The share of a room's members that are registered, not temporary.
struct AdminInvolvementRate {
    int members = 0;
    int temporaries = 0;
    int rate = 0;
    // Empty when no member is temporary, else " " + rate + "%".
    QString text;
    QColor colour;
};
// The ceiling of (n − t) ÷ n × 100 in doubles, division first, so 93 temporary of 100 give 8.
AdminInvolvementRate involvement_rate_widgt(const UserList& members);
// Blue from 70, light red from 50, pink below.
QColor adminRateColour(int rate);

// The two lines of a member node.
struct AdminMemberNodeText {
    QString nameLine;
    QString caption;
    bool temporary = false;
};
// `user` is not const: its related users are looked up through it.
AdminMemberNodeText adminMemberNodeText(User& user);
// A caption longer than 20 characters: its first 20 and "...".
QString adminCutCaption(const QString& caption);

// "초대코드 생성 (A)" or "초대코드 생성 (A 외 4명)".
QString adminRoomInviteTitle(const RoomMain& room);

enum class AdminTreeCommand {
    createRoom,
    collapseAll,
    expandAll,
    roomImage,
    roomRename,
    roomDelete,
    roomInviteCodes,
    memberAddRoom,
    memberRemoveRoom,
    memberInviteCode,
};
struct AdminTreeMenuEntry {
    AdminTreeCommand command;
    QString title;
    QString icon;
    bool dividerBelow = false;
};
QList<AdminTreeMenuEntry> adminRootMenuEntries();
// The invite entry only for a room with members.
QList<AdminTreeMenuEntry> adminRoomMenuEntries(const RoomMain& room);
// The long-press menu has no "방 빼기".
QList<AdminTreeMenuEntry> adminMemberMenuEntries(bool longPress);

// The faint hint of the room name pop-up: the start text (or "방 이름 입력") between a blank and
// sixteen blanks.
QString adminRoomNameHint(const QString& startText);

// The single "roominfo" field of updateroominfo, in its key order, `now` giving usermodifytime.
nlohmann::ordered_json adminRoomRenameInfo(const QString& editor, const QString& groupcode, const QString& roomcode,
                                           const QString& roomname, const QDateTime& now);
nlohmann::ordered_json adminRoomImageInfo(const QString& editor, const QString& groupcode, const QString& roomcode,
                                          const QString& roomimage, const QDateTime& now);
nlohmann::ordered_json adminRoomDeleteInfo(const QString& editor, const QString& groupcode, const QString& roomcode,
                                           const QDateTime& now);
// The attachment map of a room picture; the extension keeps its letter case.
nlohmann::ordered_json adminRoomPictureAttachment(const QString& path, qint64 size, const QDateTime& now);
// Only jpg, jpeg and png, in any letter case.
bool adminRoomPictureExtensionAllowed(const QString& path);
