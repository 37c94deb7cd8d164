#pragma once

#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include <QCoroTask>

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class VopaAlertDialog;

// The pop-ups of the member commands, shown over `page` (the administration page).
namespace admin_menus {

// A pop-up panel of the page's window, at a point of it. It is a child of the window, not a pop-up
// window, so a change of the active window (another pop-up closing just before it opened) cannot
// close it; it closes on Escape, a press outside it, or when its window resizes.
class AdminWindowPopup : public QFrame {
    Q_OBJECT
public:
    explicit AdminWindowPopup(QWidget* host);
    // Shows it with its corner at `at` (in the window), moved in so that it stays inside.
    void openAt(QPoint at);
    bool isDone() const { return m_done; }

signals:
    // Closed without a choice (Escape, a press outside, the window resizing).
    void dismissed();

protected:
    // Hides it and deletes it later; a dismissal is told by `dismissed`.
    void end(bool dismissal);
    void markDone() { m_done = true; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A key other than Escape pressed over the panel; true when taken.
    virtual bool keyPressed(QWidget* target, int key) {
        Q_UNUSED(target);
        Q_UNUSED(key);
        return false;
    }
    // What takes the focus when it opens.
    virtual QWidget* firstFocus() const { return nullptr; }

private:
    bool m_done = false;
};

// The room pop-up at a global position; the chosen room's code, none when it closed without a choice.
QCoro::Task<std::optional<QString>> pickRoom(QPointer<QWidget> page, QPoint position, QList<RoomMainPtr> rooms);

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
