/*
 * Turns users, rooms and edits into the plain values the administration room tree needs: row
 * captions, registration rates, menu entry lists and JSON maps for the server. The functions keep
 * no state between calls, and those that need the current time take it as a parameter.
 * adminMemberNodeText picks a caption helper by user type and shortens its result, while the three
 * room edits pass through roomInfo, which fixes their common keys. The menu code turns the entry
 * lists into pop-up items and acts on the command stored in the chosen entry.
 */
#include "views/desktop_main/admin/view_vopa_admin_room_tree_model.h"

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "models/model_user_lists.h"

#include <QFileInfo>

#include <cmath>

namespace {
using Json = nlohmann::ordered_json;

std::string s(const QString& t) { return t.toStdString(); }

QString peopleUnit() { return getLocalizedLabel(QStringLiteral("people_count_unit")); }

QString gradeClassNumber(const User& u) {
    return u.usergrade + QLatin1Char('-') + u.userclass + QLatin1Char('-') + u.usernumber;
}

// Joins department and duty with " / " when both are set, else gives the one that is set, or an
// empty string.
QString staffCaption(const User& u) {
    if (!u.userdept.isEmpty() && !u.userduty.isEmpty())
        return u.userdept + QStringLiteral(" / ") + u.userduty;
    return u.userdept.isEmpty() ? u.userduty : u.userdept;
}

QString relationCaption(User& u) {
    QStringList students, staff;
    for (const UserPtr& r : u.userRelations()) {
        if (r->userType == QLatin1String("2"))
            students << getUserNameFromInfomation(*r);
        else if (r->userType == QLatin1String("1"))
            staff << getUserNameFromInfomation(*r);
    }
    QString caption;
    if (!students.isEmpty())
        caption = students.join(u',') + QStringLiteral(" 의 보호자");
    // Assigned after the student caption and replacing it, so a user related to both groups is
    // captioned by the staff names alone. Two names A and B give "A,B 의 가족".
    if (!staff.isEmpty())
        caption = staff.join(u',') + QStringLiteral(" 의 가족");
    return caption;
}

Json roomInfo(const QString& editor, const QString& groupcode, const QString& roomcode, const char* key,
              const QString& value, const QDateTime& now) {
    // An ordered_json keeps insertion order, so the changed field lands between roomcode and
    // roomtype. The time is printed as local time, unlike the picture attachment's UTC.
    Json j = Json::object();
    j["editor"] = s(editor);
    j["groupcode"] = s(groupcode);
    j["roomcode"] = s(roomcode);
    j[key] = s(value);
    j["roomtype"] = "1";
    j["usermodifytime"] = s(vopa_http::printDateTime(now.toLocalTime()));
    return j;
}

} // namespace

QString adminTreeRootText(int memberRows, int rooms) {
    return QStringLiteral("전체 구성원 (") + QString::number(memberRows) + peopleUnit() + QStringLiteral(", 방 ") +
           QString::number(rooms) + QStringLiteral("개 )");
}

QColor adminRateColour(int rate) {
    if (rate >= 70)
        return QColor(0x21, 0x96, 0xF3);
    if (rate >= 50)
        return QColor(0xEE, 0x75, 0x75);
    return QColor(0xE9, 0x1E, 0x63);
}

AdminInvolvementRate involvement_rate_widgt(const UserList& members) {
    AdminInvolvementRate r;
    r.members = int(members.size());
    for (const UserPtr& m : members)
        if (m && m->message.contains(kTemporaryUserMessage))
            ++r.temporaries;
    // An empty room skips the division and keeps rate 0, which gives the lowest colour but no
    // text. For 3 members with 1 temporary, 2 ÷ 3 gives 66.67, rounded up to 67, so the text is "
    // 67%" and the colour light red.
    if (r.members > 0) {
        const double share = double(r.members - r.temporaries) / double(r.members);
        r.rate = int(std::ceil(share * 100.0));
    }
    if (r.temporaries > 0)
        r.text = QStringLiteral(" ") + QString::number(r.rate) + QStringLiteral("%");
    r.colour = adminRateColour(r.rate);
    return r;
}

// Counts UTF-16 units: 20 stay as they are, while 21 become the first 20 plus three dots, 23 in
// total.
QString adminCutCaption(const QString& caption) {
    return caption.size() > 20 ? caption.left(20) + QStringLiteral("...") : caption;
}

AdminMemberNodeText adminMemberNodeText(User& user) {
    AdminMemberNodeText t;
    t.temporary = user.message == kTemporaryUserMessage;
    if (user.userType == QLatin1String("1")) {
        t.nameLine = user.userName + QLatin1Char(' ') + user.subject;
        t.caption = staffCaption(user);
    } else if (user.userType == QLatin1String("2")) {
        t.nameLine = user.userName;
        t.caption = gradeClassNumber(user);
    } else if (user.userType == QLatin1String("3")) {
        t.nameLine = user.userName + QStringLiteral(" (일반)");
        t.caption = relationCaption(user);
    } else {
        t.nameLine = user.userName + QStringLiteral(" (기타))");
        t.caption = gradeClassNumber(user);
    }
    // The cut comes after the branches so that it covers each kind of caption; nameLine keeps its
    // full length.
    t.caption = adminCutCaption(t.caption);
    return t;
}

QString adminRoomInviteTitle(const RoomMain& room) {
    if (room.members.isEmpty())
        return {};
    // Dereferences the first member, which must not be null. The count after it leaves that member
    // out, so five members show 4.
    const QString first = room.members.first()->userName;
    if (room.members.size() == 1)
        return QStringLiteral("초대코드 생성 (") + first + QStringLiteral(")");
    return QStringLiteral("초대코드 생성 (") + first + QStringLiteral(" 외 ") + QString::number(room.members.size() - 1) +
           peopleUnit() + QStringLiteral(")");
}

QList<AdminTreeMenuEntry> adminRootMenuEntries() {
    return {{AdminTreeCommand::createRoom, QStringLiteral("우리의 방 만들기"), QStringLiteral(":/icons/add_mono.svg")},
            {AdminTreeCommand::collapseAll, QStringLiteral("모두 접기"), QStringLiteral(":/icons/push_pin.svg")},
            {AdminTreeCommand::expandAll, QStringLiteral("모두 펴기"), QStringLiteral(":/icons/push_pin.svg")}};
}

QList<AdminTreeMenuEntry> adminRoomMenuEntries(const RoomMain& room) {
    QList<AdminTreeMenuEntry> entries{
        {AdminTreeCommand::roomImage, QStringLiteral("방 이미지 변경"), QStringLiteral(":/icons/image.svg")},
        {AdminTreeCommand::roomRename, QStringLiteral("방 이름 변경"), QStringLiteral(":/icons/edit.svg")},
        {AdminTreeCommand::roomDelete, QStringLiteral("방 삭제"), QStringLiteral(":/icons/delete.svg")}};
    if (!room.members.isEmpty())
        entries.append({AdminTreeCommand::roomInviteCodes, adminRoomInviteTitle(room), QStringLiteral(":/icons/push_pin.svg")});
    return entries;
}

QList<AdminTreeMenuEntry> adminMemberMenuEntries(bool longPress) {
    // The fourth value sets dividerBelow, which parts this entry from the rest; entries that leave
    // it out keep the default false.
    QList<AdminTreeMenuEntry> entries{
        {AdminTreeCommand::memberAddRoom, QStringLiteral("방 추가"), QStringLiteral(":/icons/add.svg"), true}};
    if (!longPress)
        entries.append({AdminTreeCommand::memberRemoveRoom, QStringLiteral("방 빼기"), QStringLiteral(":/icons/minus.svg")});
    entries.append({AdminTreeCommand::memberInviteCode, QStringLiteral("초대코드 생성"), QStringLiteral(":/icons/push_pin.svg")});
    return entries;
}

QString adminRoomNameHint(const QString& startText) {
    // The pop-up measures this hint for its minimum width, so the trailing blanks also make the
    // field wider.
    return QStringLiteral(" ") + (startText.isEmpty() ? QStringLiteral("방 이름 입력") : startText) +
           QString(16, QLatin1Char(' '));
}

Json adminRoomRenameInfo(const QString& editor, const QString& groupcode, const QString& roomcode,
                         const QString& roomname, const QDateTime& now) {
    return roomInfo(editor, groupcode, roomcode, "roomname", roomname, now);
}

Json adminRoomImageInfo(const QString& editor, const QString& groupcode, const QString& roomcode,
                        const QString& roomimage, const QDateTime& now) {
    return roomInfo(editor, groupcode, roomcode, "roomimage", roomimage, now);
}

Json adminRoomDeleteInfo(const QString& editor, const QString& groupcode, const QString& roomcode, const QDateTime& now) {
    // Deletion travels in the same map as the other edits, with del_yn set to "Y" as the changed
    // field.
    return roomInfo(editor, groupcode, roomcode, "del_yn", QStringLiteral("Y"), now);
}

Json adminRoomPictureAttachment(const QString& path, qint64 size, const QDateTime& now) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    Json j = Json::object();
    j["content_type"] = "IMAGE";
    j["tag"] = "room";
    j["filename"] = s(info.fileName());
    // suffix() gives the part after the last dot without the dot, so it is put back: "a.b.PNG"
    // yields ".PNG". A name without a suffix yields an empty string, not a lone dot.
    j["extension"] = s(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    j["identifier"] = nullptr;
    j["filesize"] = size;
    j["uploadtime"] = s(vopa_http::printDateTime(now.toUTC()));
    return j;
}

bool adminRoomPictureExtensionAllowed(const QString& path) {
    // Judges by the name after the last dot and does not open the file: "room.JPG" passes,
    // "room.png.txt" does not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png");
}
