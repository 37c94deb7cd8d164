#pragma once

#include "models/model_group.h"
#include "models/model_user.h"
#include "views/mobile_main/view_vopa_userprofile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The decisions of the profile screens, apart from their widgets.

// ---- the action row
enum class ProfileFunction { conversation, edit, voiceCall, videoCall };
struct ProfileFunctionButton {
    ProfileFunction function;
    QString labelKey;
};
// The shown buttons in their order: `me` is the signed-in user, `group` the current group.
QList<ProfileFunctionButton> profileFunctionButtons(const User& user, ProfileItemWidgetType type, bool inPrivateRoom,
                                                    const User& me, const GroupMain& group);
// The icons and labels of the call buttons while a call is in progress.
constexpr double kProfileCallDimmedOpacity = 0.333;
double profileCallButtonOpacity(bool isCalling);

// ---- who sees what
constexpr const char* kSupportUserCode = "1";
bool profileMenuShown(const User& shown, const User& me);
bool profilePanelShown(const User& shown, bool editing);
// Editing a staff or student user's profile outside the group home: the name belongs to the group.
bool profileNameManagedByGroup(const User& shown, ProfileItemWidgetType type);
// Saving: whether the edited name is sent for a user of the screen's group.
bool profileNameSent(const User& shown, const QString& screenGroupCode);
QString profileGroupNameNotice(const QString& groupname);

// ---- relation rows
constexpr int kProfileRelationRowHeight = 80;
constexpr const char* kHomeroomCaption = "담임 선생님";
struct ProfileRelationRow {
    UserPtr user;
    QString caption;
    QString picture;
    bool star = false;
};
// `related`: the shown user's related users (sorted by name); `teacher`: the homeroom teacher the pool
// gives for the shown user's grade and class, if any.
QList<ProfileRelationRow> profileRelationRows(const User& shown, const User& me, UserList related,
                                              const UserPtr& teacher);
// The same over the central state's pool.
QList<ProfileRelationRow> profileRelationRows(User shown, const User& me);

// ---- the panel
struct ProfilePanel {
    double top = 0;
    double base = 0;
};
// Every build: the first one puts the panel at the screen's bottom, later ones keep it `bottomReserve`
// above the bottom edge and a raised panel at its distance from there.
void profilePanelBuild(ProfilePanel& panel, double screenHeight, double bottomReserve);
bool profilePanelMovesBothWays(const User& shown, const User& me, ProfileItemWidgetType type, bool shownHasRelations,
                               bool shownInMyRelations);
struct ProfileDragOutcome {
    int haptics = 0;
    bool close = false;
};
// One drag update: `dy` and `primary` positive downwards.
ProfileDragOutcome profilePanelDrag(ProfilePanel& panel, double dy, double primary, double rowsHeight, bool bothWays,
                                    double scale);

// ---- saving
// Local time, date and time separated by a blank, six fractional digits of the second.
QString profileModifyTime(const QDateTime& local);
// The change record before the uploads and edits are added.
nlohmann::ordered_json profileChangeRecord(const User& shown, const QString& groupcode, const QDateTime& now);
// The picture address of an uploaded file name: its part up to the first dot as the code.
QString profileUploadedImageUrl(const QString& type, const QString& fileName);

// ---- blocking
bool profileIsBlocked(const UserList& myEntries, const QString& shownCode);
// Adds (or removes) the codes in the pool lists of both sides and in `central`, each only when absent
// (present). Every entry of `me` lists `other` as blocked, every entry of `other` lists `me` as blocker.
void profileApplyBlock(UserList& pool, User* central, const QString& me, const QString& other, bool block);
nlohmann::ordered_json profileBlockTaskData(bool block, const QString& me, const QString& other);
