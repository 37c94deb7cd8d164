#include "views/desktop_main/admin/view_vopa_admin_manager_menus.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_popup_menu.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>

#include <QCoroTimer>

#include <memory>

namespace admin_menus {
namespace {

using Context = LayoutAdminManagerViewState::GridMenuContext;
using Command = LayoutAdminManagerViewState::GridCommand;

// Closes an alert when Escape is released over it.
class EscapeReleaseCloser : public QObject {
public:
    explicit EscapeReleaseCloser(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
                m_dialog->done(0);
                return true;
            }
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

// A pop-up of room names; the chosen room's code, none when it closed without a choice.
QCoro::Task<std::optional<QString>> pickRoom(QPointer<QWidget> page, QPoint position, QList<RoomMainPtr> rooms) {
    // Opened from the event that closed the menu before it, a pop-up would go with that event.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!page)
        co_return std::nullopt;
    auto chosen = std::make_shared<std::optional<QString>>();
    QList<ZorvPopupMenuItem> items;
    for (const RoomMainPtr& r : rooms) {
        const QString code = r->roomCode;
        items.append({[chosen, code] {
                          *chosen = code;
                          vopaContextMenu().close();
                      },
                      r->roomName, QString()});
    }
    co_await vopaContextMenu().show(page, position, items);
    co_return *chosen;
}


QCoro::Task<void> addRoomCommand(QPointer<QWidget> page, QPointer<LayoutAdminManagerViewState> state, Context c) {
    const QList<RoomMainPtr> rooms = state->roomsToAdd(c);
    if (rooms.isEmpty()) {
        showNoRoomNotice(page);
        co_return;
    }
    const std::optional<QString> code = co_await pickRoom(page, c.position, rooms);
    if (!state || !code)
        co_return;
    state->addChosenToRoom(c, *code);
}

QCoro::Task<void> deleteCommand(QPointer<QWidget> page, QPointer<LayoutAdminManagerViewState> state, Context c) {
    const UserList users = state->deletableUsers(c);
    if (users.isEmpty()) {
        if (state->showSnack)
            state->showSnack(QStringLiteral("자기 자신은 지울 수 없습니다."));
        co_return;
    }
    QStringList names;
    for (const UserPtr& u : users)
        names << u->userName;
    const QString question = names.join(QStringLiteral(", ")) + QStringLiteral(" ") + QString::number(users.size()) +
                             QStringLiteral("명을 지울까요? 지운 사용자는 되돌릴 수 없습니다.");
    const QStringList actions{QStringLiteral("취소"), QStringLiteral("지우기")};
    const int answer = co_await vopaShowAlert(page, getLocalizedLabel(QStringLiteral("notification")), question, actions);
    if (!state || answer != 1)
        co_return;
    state->deleteChosenUsers(c);
}

} // namespace

VopaAlertDialog* showNoRoomNotice(QWidget* page) {
    auto* dialog = new VopaAlertDialog(getLocalizedLabel(QStringLiteral("notification")),
                                       QStringLiteral("더이상 추가할 '우리의 방'이 없습니다."),
                                       {getLocalizedLabel(QStringLiteral("ok"))}, page ? page->window() : nullptr);
    dialog->setObjectName(QStringLiteral("adminNoRoomNotice"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->installEventFilter(new EscapeReleaseCloser(dialog));
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    return dialog;
}

QCoro::Task<void> showPopupMenu_for_GridView(QPointer<QWidget> page, QPointer<LayoutAdminManagerViewState> state,
                                             QPoint position, UserList users, AdminGridRows rows, int index) {
    if (!state)
        co_return;
    const Context c = state->gridMenuContext(position, users, rows, index);
    const QList<LayoutAdminManagerViewState::GridMenuEntry> entries = state->buildPopupMenuForGridView(c);
    // A command that opens the next pop-up runs once the menu has closed, in its place.
    auto next = std::make_shared<std::function<void()>>();
    const auto afterMenu = [next](QPointer<QWidget>, std::function<void()> step) {
        *next = std::move(step);
        vopaContextMenu().close();
    };
    QList<ZorvPopupMenuItem> items;
    for (const auto& e : entries) {
        std::function<void()> tap;
        switch (e.command) {
        case Command::addRoom:
            tap = [afterMenu, page, state, c] {
                afterMenu(page, [page, state, c] {
                    if (state)
                        addRoomCommand(page, state, c);
                });
            };
            break;
        case Command::removeRoom:
            tap = [state, c] {
                if (state)
                    state->removeChosenFromRoom(c);
                vopaContextMenu().close();
            };
            break;
        case Command::issueCodes:
            tap = [afterMenu, page, state, c] {
                afterMenu(page, [state, c] {
                    if (state)
                        state->issueChosenInviteCodes(c);
                });
            };
            break;
        case Command::deptInput:
        case Command::subjectInput: {
            const bool dept = e.command == Command::deptInput;
            tap = [afterMenu, page, state, c, dept] {
                afterMenu(page, [page, state, c, dept] {
                    show_UpdateUserIinfo_NewValue_Dialog_for_GridView(
                        page, state, c.position - QPoint(0, 100), dept ? QStringLiteral("새 부서명 입력") : QString(),
                        QStringLiteral("USER_INFORMATION"), c.users, c.rows,
                        dept ? QStringLiteral("userdept") : QStringLiteral("subject"),
                        dept ? c.deptCandidates.first() : c.subjectCandidates.first());
                });
            };
            break;
        }
        case Command::deleteUsers:
            tap = [afterMenu, page, state, c] {
                afterMenu(page, [page, state, c] {
                    if (state)
                        deleteCommand(page, state, c);
                });
            };
            break;
        }
        items.append({tap, e.title, e.icon, e.command != Command::deleteUsers});
    }
    co_await vopaContextMenu().show(page, position, items);
    if (*next && state && page)
        (*next)();
}

QCoro::Task<void> popUp_function_for_tinyRoomWidget_cmd_addRoom(QPointer<QWidget> page,
                                                                 QPointer<LayoutAdminManagerViewState> state,
                                                                 QPoint position, nlohmann::ordered_json arguments) {
    if (!state)
        co_return;
    const QList<RoomMainPtr> rooms = state->tinyRoomCandidates(arguments);
    if (rooms.isEmpty()) {
        showNoRoomNotice(page);
        co_return;
    }
    const std::optional<QString> code = co_await pickRoom(page, position, rooms);
    if (!state || !code)
        co_return;
    state->addOneToRoom(arguments, *code);
}

void show_UpdateUserIinfo_NewValue_Dialog_for_GridView(QPointer<QWidget> page,
                                                       QPointer<LayoutAdminManagerViewState> state, QPoint position,
                                                       QString semanticlabel, QString table, UserList users,
                                                       AdminGridRows rows, QString key, QString value) {
    auto* menu = new QMenu(page ? page->window() : nullptr);
    menu->setObjectName(QStringLiteral("adminValuePopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu#adminValuePopup{background:#FCFCFE;border:1px solid rgba(0,0,0,24);"
                                       "border-radius:12px;padding:8px;}"));
    auto* field = new QLineEdit(menu);
    field->setObjectName(QStringLiteral("adminValueField"));
    if (!semanticlabel.isEmpty())
        field->setAccessibleName(semanticlabel);
    field->setText(value);
    field->setPlaceholderText(QStringLiteral(" ") + (value.isEmpty() ? QStringLiteral("입력하") : value) +
                              QString(16, QLatin1Char(' ')));
    field->setMinimumWidth(220);
    field->setFont(vopaFont(14));
    field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E0E0E0;border-radius:6px;padding:6px 8px;"
                                        "background:white;}"));
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(field);
    menu->addAction(action);
    QObject::connect(field, &QLineEdit::returnPressed, menu, [menu, field, state, table, key, users, rows] {
        if (state && table == QLatin1String("USER_INFORMATION"))
            state->setUsersFieldValue(key, field->text(), users, rows);
        menu->close();
    });
    menu->popup(position);
    field->setFocus();
}

} // namespace admin_menus
