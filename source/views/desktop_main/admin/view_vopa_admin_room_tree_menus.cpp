/*
 * Opens the room tree's context menus for the root, a room and a member, and acts on the chosen
 * entry. An opener builds its entries, awaits runMenu and switches on the command that comes back,
 * calling the page state or opening a further dialog. Creating and renaming share one name pop-up,
 * which reports its text through the submitted signal and leaves closing to the receiver. The
 * panel, the state and the pop-up can be destroyed during a wait, so code that goes on to use them
 * first tests whether they still exist.
 */
#include "views/desktop_main/admin/view_vopa_admin_room_tree.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_popup_menu.h"

#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

// The room tree's menus and its room name pop-up.
namespace {
using Json = nlohmann::ordered_json;

// Gives an empty string for a non-object, a missing key or a value that is not a string, so a
// caller may pass a null Json; get<std::string>() would throw on another type.
QString text(const Json& map, const char* key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Create: waits for the server, reloads, then closes the pop-up if it is still open.
QCoro::Task<void> submitCreate(QPointer<LayoutAdminManagerViewState> state, QPointer<AdminRoomNamePopup> popup,
                               QString name) {
    // Read-only keeps the typed name as sent while the request runs. Both pointers can turn null
    // during the wait, hence the second popup test; with no state nothing is sent and the pop-up
    // just closes.
    if (popup)
        popup->field()->setReadOnly(true);
    if (state)
        co_await state->createOurRoom(name);
    if (popup)
        popup->closeAfterSubmit();
}

} // namespace

AdminRoomNamePopup::AdminRoomNamePopup(QWidget* host, const QString& startText) : AdminWindowPopup(host) {
    setObjectName(QStringLiteral("adminRoomNamePopup"));
    setAccessibleName(QStringLiteral("입력메뉴"));
    setStyleSheet(QStringLiteral("QFrame#adminRoomNamePopup{background:#FCFCFE;border:1px solid rgba(0,0,0,24);"
                                 "border-radius:12px;}"
                                 "QLineEdit{border:none;background:transparent;padding:0px 8px;}"));
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
        // Elevation 8: a deeper shadow than the menus'.
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(0, 0, 0, 70));
    }
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 0, 8, 0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("adminRoomNameField"));
    m_field->setFont(vopaFont(14));
    m_field->setText(startText);
    m_field->setPlaceholderText(adminRoomNameHint(startText));
    m_field->setFixedHeight(48);
    // Measured after setFont, since the metrics come from the field's font. The wider of hint and
    // start text sets the width: 150 and 100 pixels give 150 + 24 = 174, of which 16 go to the
    // style sheet's side padding.
    const QFontMetrics fm(m_field->font());
    m_field->setMinimumWidth(std::max(fm.horizontalAdvance(m_field->placeholderText()), fm.horizontalAdvance(startText)) + 24);
    v->addWidget(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // One pop-up submits once: a second Enter while a create request is still running would
        // otherwise send the name again. The flag is set before the signal so that it already
        // holds while the receiver runs.
        if (m_submitted || isDone())
            return;
        m_submitted = true;
        emit submitted(m_field->text());
    });
    adjustSize();
}

AdminRoomNamePopup::~AdminRoomNamePopup() = default;

QWidget* AdminRoomNamePopup::firstFocus() const { return m_field; }

void AdminRoomTreePanel::showOurRoomMakeAndEditDialog(ToolCmdMethod method, QPoint position, Json data) {
    if (!m_page || !m_page->window() || !m_state)
        return;
    QWidget* host = m_page->window();
    const QString start = method == ToolCmdMethod::modify ? text(data, "title") : QString();
    const QString roomcode = text(data, "roomcode");
    auto* popup = new AdminRoomNamePopup(host, start);
    // The position arrives in screen coordinates, while the pop-up is placed inside the host
    // window.
    popup->openAt(host->mapFromGlobal(position));
    QPointer<LayoutAdminManagerViewState> state(m_state);
    QPointer<AdminRoomNamePopup> guard(popup);
    connect(popup, &AdminRoomNamePopup::submitted, this, [state, guard, method, roomcode](const QString& name) {
        if (method == ToolCmdMethod::create) {
            // Not awaited: a QCoro task starts at once and runs on without its Task object.
            // submitCreate closes the pop-up itself after the wait, whereas the rename below
            // closes it without waiting for an outcome.
            submitCreate(state, guard, name);
            return;
        }
        if (state)
            state->renameOurRoom(roomcode, name);
        if (guard)
            guard->closeAfterSubmit();
    });
}

QCoro::Task<std::optional<AdminTreeCommand>> AdminRoomTreePanel::runMenu(QPoint global, QList<AdminTreeMenuEntry> entries) {
    // Shared between the tap handlers and this coroutine, so a handler still has valid memory to
    // write to whichever ends first. It stays empty when the menu closes without a choice, and the
    // callers then do nothing.
    auto chosen = std::make_shared<std::optional<AdminTreeCommand>>();
    QList<ZorvPopupMenuItem> items;
    for (const AdminTreeMenuEntry& e : entries) {
        const AdminTreeCommand command = e.command;
        ZorvPopupMenuItem item;
        item.onTap = [chosen, command] {
            *chosen = command;
            vopaContextMenu().close();
        };
        item.title = e.title;
        item.icon = e.icon;
        item.dividerBelow = e.dividerBelow;
        item.oneLine = true;
        items.append(item);
    }
    // Every entry closes the menu first; its command runs once the menu has gone.
    co_await vopaContextMenu().show(m_page, global, items);
    co_return *chosen;
}

QCoro::Task<void> AdminRoomTreePanel::openRootMenu(QPoint global) {
    QPointer<AdminRoomTreePanel> self(this);
    const QList<AdminTreeMenuEntry> entries = adminRootMenuEntries();
    const std::optional<AdminTreeCommand> command = co_await runMenu(global, entries);
    // self is tested first because m_state is a member and may not be read once the panel is gone.
    if (!self || !m_state || !command)
        co_return;
    switch (*command) {
    case AdminTreeCommand::createRoom:
        showOurRoomMakeAndEditDialog(ToolCmdMethod::create, global);
        break;
    case AdminTreeCommand::collapseAll:
        m_state->collapseTree();
        break;
    case AdminTreeCommand::expandAll:
        m_state->expandTree();
        break;
    default:
        break;
    }
}

QCoro::Task<void> AdminRoomTreePanel::openRoomMenu(RoomMainPtr room, QPoint global, bool longPress) {
    QPointer<AdminRoomTreePanel> self(this);
    if (!room)
        co_return;
    // The entries are fixed before the menu opens, so the invite entry and its title reflect the
    // members at that moment.
    const QList<AdminTreeMenuEntry> entries = adminRoomMenuEntries(*room);
    const std::optional<AdminTreeCommand> command = co_await runMenu(global, entries);
    if (!self || !m_state || !command)
        co_return;
    LayoutAdminManagerViewState& s = *m_state;
    switch (*command) {
    case AdminTreeCommand::roomImage:
        s.setRoomImageoData(VOPA_INTERFACE_INSTANCE.currentGroup, room, VOPA_INTERFACE_INSTANCE.signedInUser());
        break;
    case AdminTreeCommand::roomRename: {
        Json data = Json::object();
        data["title"] = room->roomName.toStdString();
        data["roomcode"] = room->roomCode.toStdString();
        // A long press places the pop-up at the last tap, or at the menu position if none is
        // stored; otherwise it sits 100 pixels higher than the menu position, (400, 300) giving
        // (400, 200).
        const QPoint at = longPress ? s.lastTapPosition.value_or(global) : global - QPoint(0, 100);
        showOurRoomMakeAndEditDialog(ToolCmdMethod::modify, at, data);
        break;
    }
    case AdminTreeCommand::roomDelete:
        deleteRoomCommand(room, longPress);
        break;
    case AdminTreeCommand::roomInviteCodes:
        s.issueRoomInviteCodes(room, longPress);
        break;
    default:
        break;
    }
}

QCoro::Task<void> AdminRoomTreePanel::deleteRoomCommand(RoomMainPtr room, bool longPress) {
    Q_UNUSED(longPress);
    QPointer<AdminRoomTreePanel> self(this);
    if (!m_state)
        co_return;
    // The state decides whether the room may go. If it needs the alert, the function ends with the
    // message and no delete call is made.
    if (!m_state->roomDeleteNeedsAlert(room)) {
        co_await m_state->deleteOurRoom(room);
        co_return;
    }
    // Both menus explain why a room with members stays.
    const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
    co_await vopaShowAlert(m_page, getLocalizedLabel(QStringLiteral("notification")),
                           QStringLiteral("방을 삭제하려면 먼저 방을 비워야합니다. 구성원을 모두 방빼기로 내보낸 뒤 다시 "
                                          "삭제해 보세요."),
                           actions);
}

QCoro::Task<void> AdminRoomTreePanel::openMemberMenu(RoomMainPtr room, UserPtr member, QPoint global, bool longPress) {
    QPointer<AdminRoomTreePanel> self(this);
    if (!room || !member)
        co_return;
    const QList<AdminTreeMenuEntry> entries = adminMemberMenuEntries(longPress);
    const std::optional<AdminTreeCommand> chosen = co_await runMenu(global, entries);
    if (!self || !m_state || !chosen)
        co_return;
    switch (*chosen) {
    case AdminTreeCommand::memberAddRoom: {
        const QList<RoomMainPtr> rooms = m_state->memberNodeRooms(room);
        if (rooms.isEmpty()) {
            admin_menus::showNoRoomNotice(m_page);
            break;
        }
        const std::optional<QString> code = co_await admin_menus::pickRoom(m_page, global, rooms);
        // The picker was a second wait, so panel and state are tested anew; an empty code means no
        // room was picked.
        if (self && m_state && code)
            m_state->addMemberNodeToRoom(member, *code);
        break;
    }
    case AdminTreeCommand::memberRemoveRoom:
        m_state->removeMemberNodeFromRoom(room, member);
        break;
    case AdminTreeCommand::memberInviteCode:
        co_await m_state->issueMemberNodeInviteCode(member);
        break;
    default:
        break;
    }
}
