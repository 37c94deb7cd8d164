/*
 * Decides what a profile shows and allows, how its relation panel moves, and what is recorded for
 * edits and blocks. Most functions work purely on their arguments; the shorter profileRelationRows
 * also looks up the teacher in the global interface. The panel keeps its state in top and base:
 * profilePanelBuild places it and follows the screen, and profilePanelDrag moves top relative to
 * base.
 */
#include "views/mobile_main/view_vopa_userprofile_rules.h"

#include "lib_data/file_url.h"
#include "library_statusManager/provider/vopa_interface_provider.h"

using Json = nlohmann::ordered_json;

namespace {

bool isStaffOrStudent(const User& u) { return u.userType == QLatin1String("1") || u.userType == QLatin1String("2"); }
bool isSupport(const User& u) { return u.userCode == QLatin1String(kSupportUserCode); }

void addOnce(QStringList& list, const QString& code) {
    if (!list.contains(code))
        list.append(code);
}

} // namespace

// The order of the appends is the order of the buttons. One's own profile gives my_room and edit.
// Another user's, inside a private room and not opened from the chat list, gives just the calls
// the group enables.
QList<ProfileFunctionButton> profileFunctionButtons(const User& user, ProfileItemWidgetType type, bool inPrivateRoom,
                                                    const User& me, const GroupMain& group) {
    const bool mine = user.userCode == me.userCode;
    QList<ProfileFunctionButton> out;
    if (!inPrivateRoom || mine || type == ProfileItemWidgetType::chatlist_userprofile)
        out.append({ProfileFunction::conversation, mine ? QStringLiteral("my_room") : QStringLiteral("chat")});
    if (mine)
        out.append({ProfileFunction::edit, QStringLiteral("edit")});
    if (!mine && group.enable_teethTalk)
        out.append({ProfileFunction::voiceCall, QStringLiteral("voice_call")});
    if (!mine && group.enable_faceTalk)
        out.append({ProfileFunction::videoCall, QStringLiteral("video_call")});
    return out;
}

// This only dims the button; the refusal during a call happens in VopaProfileActions::startCall.
double profileCallButtonOpacity(bool isCalling) { return isCalling ? kProfileCallDimmedOpacity : 1.0; }

bool profileMenuShown(const User& shown, const User& me) {
    return shown.userCode != me.userCode && !isSupport(shown) && !isSupport(me);
}

bool profilePanelShown(const User& shown, bool editing) { return !editing && !isSupport(shown); }

bool profileNameManagedByGroup(const User& shown, ProfileItemWidgetType type) {
    return isStaffOrStudent(shown) && type != ProfileItemWidgetType::home_userprofile;
}

bool profileNameSent(const User& shown, const QString& screenGroupCode) {
    return !isStaffOrStudent(shown) || screenGroupCode == QLatin1String("0");
}

QString profileGroupNameNotice(const QString& groupname) {
    return QStringLiteral("안내!\n이름은 ") + groupname +
           QStringLiteral("에서 관리하고있어 변경할 수 없어요. 상태 정보를 입력해 자신을 표현해보세요.~");
}

QList<ProfileRelationRow> profileRelationRows(const User& shown, const User& me, UserList related,
                                              const UserPtr& teacher) {
    // Null entries go first, so the loops below can dereference freely. The viewer is never listed
    // as a relation.
    related.removeIf([&me](const UserPtr& u) { return !u || u->userCode == me.userCode; });
    const bool student = shown.userType == QLatin1String("2");
    const bool mayKnowTeacher = me.userType != QLatin1String("2") || me.userCode == shown.userCode;
    // A student sees the teacher only on his own profile, other viewers on any student's. Teacher
    // code "0" counts as none.
    const UserPtr homeroom = student && mayKnowTeacher && teacher && teacher->userCode != QLatin1String("0")
                                 ? teacher
                                 : UserPtr();
    QList<ProfileRelationRow> rows;
    // The teacher gets an extra first row only when not already related: relations P with teacher
    // T give T, P, while P, T stay two rows with T flagged in place.
    if (homeroom && homeroom->userCode != me.userCode &&
        std::none_of(related.begin(), related.end(), [&](const UserPtr& u) { return u->userCode == homeroom->userCode; }))
        rows.append({homeroom, QString::fromUtf8(kHomeroomCaption), homeroom->userimage, true});
    for (const UserPtr& u : std::as_const(related))
        rows.append({u, u->userdesc, u->userimage, homeroom && u->userCode == homeroom->userCode});
    return rows;
}

QList<ProfileRelationRow> profileRelationRows(User shown, const User& me) {
    const UserList related = shown.userRelations();
    UserPtr teacher;
    if (shown.userType == QLatin1String("2"))
        teacher = VOPA_INTERFACE_INSTANCE.PickTeacherFromPool_By_GradeAnClassNumber(me.groupCode, shown.usergrade,
                                                                                     shown.userclass);
    return profileRelationRows(shown, me, related, teacher);
}

void profilePanelBuild(ProfilePanel& panel, double screenHeight, double bottomReserve) {
    // A top below 1 means not placed yet. A first build at height 800 puts both at 800; the next
    // one with a reserve of 50 shifts both by -50 to 750, after which the difference is 0. Moving
    // both keeps the dragged distance.
    if (panel.top < 1) {
        panel.top = screenHeight;
        panel.base = screenHeight;
        return;
    }
    const double d = screenHeight - panel.base - bottomReserve;
    if (d != 0) {
        panel.top += d;
        panel.base += d;
    }
}

// Either condition is enough. The first never holds for a profile opened from home; the second
// needs the shown user among the viewer's own relations.
bool profilePanelMovesBothWays(const User& shown, const User& me, ProfileItemWidgetType type, bool shownHasRelations,
                               bool shownInMyRelations) {
    const bool shownStudent = shown.userType == QLatin1String("2");
    const bool staffViewsOther = me.userType == QLatin1String("1") && shown.userType != QLatin1String("1");
    const bool a = type != ProfileItemWidgetType::home_userprofile && (shownHasRelations || shownStudent) &&
                   (staffViewsOther || shown.userCode == me.userCode);
    const bool b = shownInMyRelations && (shown.relationUserCodes.size() > 1 || shownStudent);
    return a || b;
}

// Each step works on the top left by the one before, so their order matters. Without bothWays an
// upward move is ignored.
ProfileDragOutcome profilePanelDrag(ProfilePanel& panel, double dy, double primary, double rowsHeight, bool bothWays,
                                    double scale) {
    ProfileDragOutcome out;
    if (bothWays)
        panel.top += dy;
    else if (dy > 0)
        panel.top += dy;
    // The highest place shows all rows plus 80: base 800 with rows of 200 stops at 600 - 80 = 520.
    const double limit = panel.base - (rowsHeight + 80);
    if (panel.top < limit)
        panel.top = limit;
    if (panel.top > panel.base - 80 && panel.top < panel.base - 10 && primary > 0)
        ++out.haptics;
    // Close to the base the panel jumps up by 5 percent of top: with base 800 and primary -3, 785
    // becomes 745.75.
    if (panel.top > panel.base - 20 && panel.top < panel.base - 10 && primary < 10) {
        panel.top -= panel.top * 0.05;
        ++out.haptics;
    }
    // A downward move speeds up near the base. With base 800 and rows of 200 the zone starts at
    // 660: 740 grows to 754.8, then to 792.54, and snaps to 800.
    if (panel.top > panel.base - 0.7 * rowsHeight && primary > 0) {
        panel.top += panel.top * 0.02;
        if (panel.top > panel.base - 50)
            panel.top += panel.top * 0.05;
        if (panel.top > panel.base - 10)
            panel.top = panel.base;
    }
    // Stops at 1 because profilePanelBuild takes anything lower as not placed and would reset the
    // panel.
    if (panel.top < 5)
        panel.top = 1;
    // The exact comparison works because the snap above assigns base itself. At scale 1 a primary
    // of 26 closes, 25 does not.
    out.close = primary > 25 * scale && panel.top == panel.base;
    return out;
}

// Qt gives milliseconds, so the six-digit fraction is padded: 7 ms becomes 007000.
QString profileModifyTime(const QDateTime& local) {
    const QDateTime t = local.toLocalTime();
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")) +
           QStringLiteral("%1").arg(t.time().msec() * 1000, 6, 10, QLatin1Char('0'));
}

Json profileChangeRecord(const User& shown, const QString& groupcode, const QDateTime& now) {
    Json r = Json::object();
    r["editor"] = shown.userCode.toStdString();
    r["groupcode"] = groupcode.toStdString();
    r["usercode"] = shown.userCode.toStdString();
    r["message"] = "modify userProfile infomation";
    r["usermodifytime"] = profileModifyTime(now).toStdString();
    return r;
}

// Keeps the part before the first dot, so "a.b.jpg" becomes "a".
QString profileUploadedImageUrl(const QString& type, const QString& fileName) {
    return file_url::imageUrl(type, fileName.section(QLatin1Char('.'), 0, 0));
}

bool profileIsBlocked(const UserList& myEntries, const QString& shownCode) {
    return std::any_of(myEntries.begin(), myEntries.end(),
                       [&](const UserPtr& u) { return u && u->blockedUserCodes.contains(shownCode); });
}

// Keeps both sides in step: the blocker's entries list the other user as blocked, and the other's
// entries list the blocker. The pool may hold several entries of one user, so the loop runs to the
// end. Repeating a block adds nothing, and lifting it removes duplicates too.
void profileApplyBlock(UserList& pool, User* central, const QString& me, const QString& other, bool block) {
    const auto apply = [block](QStringList& list, const QString& code) {
        if (block)
            addOnce(list, code);
        else
            list.removeAll(code);
    };
    if (central)
        apply(central->blockedUserCodes, other);
    for (const UserPtr& u : std::as_const(pool)) {
        if (!u)
            continue;
        if (u->userCode == me)
            apply(u->blockedUserCodes, other);
        else if (u->userCode == other)
            apply(u->blockersUserCodes, me);
    }
}

Json profileBlockTaskData(bool block, const QString& me, const QString& other) {
    Json d = Json::object();
    d["method"] = block ? "ADD" : "REMOVE";
    d["blocker_usercode"] = me.toStdString();
    d["blocked_usercode"] = other.toStdString();
    return d;
}
