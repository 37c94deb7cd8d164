#pragma once

#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include <QCoroTask>

#include <QPoint>
#include <QPointer>
#include <QWidget>

class VopaAlertDialog;

// The pop-ups of the member commands, shown over `page` (the administration page).
namespace admin_menus {

// The grid menu for the checked rows; completes when it closes.
QCoro::Task<void> showPopupMenu_for_GridView(QPointer<QWidget> page, QPointer<LayoutAdminManagerViewState> state,
                                             QPoint position, UserList users, AdminGridRows rows, int index);
// The room cell's pop-up: the rooms one user can be put into.
QCoro::Task<void> popUp_function_for_tinyRoomWidget_cmd_addRoom(QPointer<QWidget> page,
                                                                 QPointer<LayoutAdminManagerViewState> state,
                                                                 QPoint position, nlohmann::ordered_json arguments);
// The value pop-up {semanticlabel, table, data {users, rows}, key, value}; completes at once.
void show_UpdateUserIinfo_NewValue_Dialog_for_GridView(QPointer<QWidget> page,
                                                       QPointer<LayoutAdminManagerViewState> state, QPoint position,
                                                       QString semanticlabel, QString table, UserList users,
                                                       AdminGridRows rows, QString key, QString value);
// "더이상 추가할 '우리의 방'이 없습니다.": closes on its button or when Escape is released.
VopaAlertDialog* showNoRoomNotice(QWidget* page);

} // namespace admin_menus
