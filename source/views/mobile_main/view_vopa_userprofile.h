#pragma once

#include "library_widgets/lib_vopa_general_dialog.h"
#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>

// Where a profile was opened from.
enum class ProfileItemWidgetType { group_userprofile, home_userprofile, chatlist_userprofile };
QString profileItemWidgetTypeText(ProfileItemWidgetType t);

// The app-wide openers: a profile, the media viewer and a bottom sheet, each in the general dialog.

// Sorts in place by the integer value of `msgcode` when the first map has one (not a number: 0).
void vopaSortMediaItems(QList<nlohmann::ordered_json>& items);
// `index`, or, when `msgcode` is not "undefined", the place of the first map with that code (−1: none).
int vopaMediaStartIndex(const QList<nlohmann::ordered_json>& items, int index, const QString& msgcode);

// The viewer over `items` in the dimmed dialog; none when the list is empty (logged). `callerItems`,
// when given, is the caller's list: sorted like the shown one, and given every key the viewer writes
// while `context` lives.
QPointer<VopaGeneralDialog> presentMediaViewer(QPointer<QWidget> context, QList<nlohmann::ordered_json> items,
                                               int index, const QString& msgcode,
                                               QList<nlohmann::ordered_json>* callerItems = nullptr);

// The profile view of a user in the transparent dialog.
struct VopaProfileViewActions {
    std::function<void(QWidget* profile)> onTapProfileImage;
    std::function<void(QWidget* profile)> onTapBackgroundImage;
};
using VopaProfileViewFactory = std::function<QWidget*(const User& user, const GroupMain& group, const RoomMainPtr& room,
                                                      ProfileItemWidgetType type, VopaProfileViewActions actions)>;
// Replaces the profile view (`VopaProfileView` when none is set).
void setVopaProfileViewFactory(VopaProfileViewFactory factory);
QPointer<VopaGeneralDialog> openUserProfileDialog(QPointer<QWidget> context, const GroupMain& group,
                                                  const RoomMainPtr& room, const UserPtr& user,
                                                  ProfileItemWidgetType profileType = ProfileItemWidgetType::group_userprofile);
// The maps the picture and background actions open.
nlohmann::ordered_json vopaProfileImageItem(const User& user);
nlohmann::ordered_json vopaProfileBackgroundItem(const User& user);

// Installs the media viewer and profile openers into the kit's hooks (the bottom sheet is the kit's own).
void installVopaUserProfileOpeners();
