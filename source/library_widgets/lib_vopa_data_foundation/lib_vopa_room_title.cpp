/*
 * Chooses what a room is called and which pictures stand for it. Unknown members are dropped and
 * the rest sorted; a room that is not personal then gets a new roomName and keeps its display name
 * and pictures. For a personal room, privateType decides who the partner is, and the title and
 * usually the pictures come from that person. The results are written into the room and also
 * returned, together with a code to look up when the partner is still unknown.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_room_title.h"

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_localization.h"

namespace {

const QString kSupportCode = QStringLiteral("1");
const QString kNobodyThere = QStringLiteral("대화 상대가 없습니다.");

QString nameOf(const VopaTitleUser& user) { return getUserNameFromInfomation(user.naming); }

// The two default pictures differ only in the type value, "userthumb" or "user".
QString imageUrl(const QString& type) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), type);
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("default"));
    return vopa_http::apiUrl(QStringLiteral("/getimage"), query).toString();
}

// The pointer leads into room.members, so it is valid only until that list changes. It is null
// when the list holds nobody else.
const VopaTitleUser* firstOtherThan(const VopaTitleRoom& room, const QString& usercode) {
    for (const VopaTitleUser& m : room.members)
        if (m.usercode != usercode)
            return &m;
    return nullptr;
}

// Calling an empty std::function throws, so a context without pickUser yields the unknown user
// instead.
VopaTitleUser pick(const VopaRoomTitleContext& ctx, const QString& usercode) {
    return ctx.pickUser ? ctx.pickUser(usercode) : ctx.unknownUser;
}

} // namespace

// The code "0" is what getAndsetRoomTitle tests for. With no usertype set, naming returns the bare
// label.
VopaTitleUser vopaUnknownTitleUser() {
    VopaTitleUser u;
    u.usercode = QStringLiteral("0");
    u.naming.username = getLocalizedLabel(QStringLiteral("unknown_user"));
    return u;
}

QString vopaDefaultUserThumbUrl() { return imageUrl(QStringLiteral("userthumb")); }
QString vopaDefaultUserImageUrl() { return imageUrl(QStringLiteral("user")); }

VopaRoomTitle getAndsetRoomTitle(VopaTitleRoom& room, const VopaRoomTitleContext& ctx) {
    // Done before members are counted: with "0", the signed-in user and one other, the count
    // becomes 2 and the room is titled as a conversation between two.
    room.members.removeIf([](const VopaTitleUser& m) { return m.usercode == QLatin1String("0"); });
    if (ctx.sortMembers)
        ctx.sortMembers(room);

    // With members A and B the name becomes "우리의 방,A,B,", including the closing comma.
    if (room.roomType != QLatin1String("2")) {
        QString name = QStringLiteral("우리의 방,");
        for (const VopaTitleUser& m : room.members)
            name += nameOf(m) + QLatin1Char(',');
        room.roomName = name;
        return {room.displayRoomName, room.roomThumbUrl, room.roomImageUrl, {}};
    }

    if (room.members.isEmpty() && ctx.completeMembers)
        ctx.completeMembers(room);

    const QString me = ctx.signedIn.usercode;
    VopaTitleUser partner = ctx.unknownUser;
    bool partnerChosen = false;
    // Turns false when privateType is none of "0" to "3"; roomName and both picture addresses then
    // stay as they were.
    bool knownKind = true;
    bool nameIsTitle = true;
    QString title, thumb, image;

    if (room.privateType == QLatin1String("1")) {
        partner = ctx.signedIn;
        partnerChosen = true;
        title = QStringLiteral("(본인) ") + ctx.signedIn.naming.username;
    } else if (room.privateType == QLatin1String("2")) {
        partnerChosen = true;
        // The support account sees the other member's name, while everyone else sees the support
        // account's.
        if (me == kSupportCode) {
            if (const VopaTitleUser* other = firstOtherThan(room, kSupportCode)) {
                partner = pick(ctx, other->usercode);
                title = nameOf(partner);
            } else {
                partner = pick(ctx, kSupportCode);
                title = nameOf(partner) + QStringLiteral("(") + kNobodyThere + QStringLiteral(")");
            }
        } else {
            partner = pick(ctx, kSupportCode);
            title = nameOf(partner);
        }
    } else if (room.privateType == QLatin1String("3")) {
        partnerChosen = true;
        partner = room.privateUsercode2.isEmpty() ? ctx.unknownUser : pick(ctx, room.privateUsercode2);
        // The pool may not know the code, so the member list is the second source. The record is
        // copied, as partner must not depend on the list.
        if (partner.usercode == QLatin1String("0"))
            if (const VopaTitleUser* other = firstOtherThan(room, me))
                partner = *other;
        // With nobody but the signed-in user to name, the title is the unknown user's name.
        title = nameOf(partner);
    } else if (room.privateType == QLatin1String("0")) {
        const qsizetype count = room.members.size();
        // Nobody can be chosen as partner here, so the default pictures are set directly and
        // partnerChosen stays false.
        if (count < 2) {
            title = kNobodyThere;
            thumb = vopaDefaultUserThumbUrl();
            image = vopaDefaultUserImageUrl();
        } else {
            partnerChosen = true;
            if (const VopaTitleUser* other = firstOtherThan(room, me))
                partner = *other;
            if (count == 2) {
                title = nameOf(partner);
            } else {
                nameIsTitle = false;
                // The count leaves out the signed-in user and the named partner: four members give
                // the partner's name, " 외 2" and the unit. Only the bare username is used, without
                // the school roles.
                title = partner.naming.username + QStringLiteral(" 외 ") + QString::number(count - 2) +
                        getLocalizedLabel(QStringLiteral("people_count_unit"));
                QString names;
                for (const VopaTitleUser& m : room.members)
                    if (m.usercode != QLatin1String("0"))
                        names += nameOf(m) + QLatin1Char(',');
                // For three or more members roomName lists everybody, so nameIsTitle is false to
                // keep the title from overwriting it below.
                room.roomName = names;
            }
        }
    } else {
        knownKind = false;
    }

    if (partnerChosen) {
        thumb = partner.userimagethumb;
        image = partner.userimage;
    }
    if (knownKind) {
        if (nameIsTitle)
            room.roomName = title;
        room.roomThumbUrl = thumb;
        room.roomImageUrl = image;
    }

    VopaRoomTitle result{title, thumb, image, {}};
    // At most one code is reported, that of the first member other than the signed-in user.
    if (partner.usercode == QLatin1String("0") && !room.members.isEmpty())
        if (const VopaTitleUser* other = firstOtherThan(room, me))
            result.unKnownCodes.append(other->usercode);
    if (title != room.displayRoomName)
        room.displayRoomName = title;
    return result;
}
