/*
 * Runs the pop-ups of the admin grid: the context menu, the room picker, the delete question, the
 * notice that no room is left and the small box for a new value. The context menu takes its
 * entries from the view state and turns them into tap handlers, some of which run only after the
 * menu has closed. Commands that need an answer are coroutines: they wait for the picker or the
 * alert, then hand the result to the view state, which makes the change. Page and state are held
 * as QPointer, and the state is checked again after a wait because it can be gone by then.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_menus.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_popup_menu.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <QCoroSignal>

#include <algorithm>
#include <memory>

namespace admin_menus {
namespace {

using Context = LayoutAdminManagerViewState::GridMenuContext;
using Command = LayoutAdminManagerViewState::GridCommand;

// Closes an alert when Escape is released over it.
class EscapeReleaseCloser : public QObject {
public:
    // The dialog is also the parent, so the filter is freed together with the dialog it points to.
    explicit EscapeReleaseCloser(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat is skipped because a held key also sends release events on some
            // platforms; only the real release closes the alert, with result 0.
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

} // namespace

// The pop-up is a child widget of the host, not a window of its own, so it gets no outside clicks
// by itself. The filter on the application lets it see presses and keys meant for other widgets;
// the one on the host reports its resizing.
AdminWindowPopup::AdminWindowPopup(QWidget* host) : QFrame(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 50));
    setGraphicsEffect(shadow);
    qApp->installEventFilter(this);
    host->installEventFilter(this);
}

// Takes a point in the host's coordinates and needs the final size set beforehand, as RoomPopup
// does in its constructor. In a host 800 wide, a pop-up 168 wide may start at 624 at most (800 -
// 168 - 8), so a click at 700 opens it at 624. The inner max keeps the upper bound from falling
// below the margin in a small host, which std::clamp does not allow.
void AdminWindowPopup::openAt(QPoint at) {
    const QWidget* host = parentWidget();
    const int margin = 8;
    const int x = std::clamp(at.x(), margin, std::max(margin, host->width() - width() - margin));
    const int y = std::clamp(at.y(), margin, std::max(margin, host->height() - height() - margin));
    move(x, y);
    show();
    raise();
    // Keys are handled only when they are sent to the pop-up or a widget inside it, so the focus
    // has to move in for Escape and the arrows to work.
    if (QWidget* first = firstFocus())
        first->setFocus(Qt::PopupFocusReason);
}

// Ends the pop-up once; later calls return at the check. That matters because one host resize can
// arrive through both filters. Deletion is deferred since this runs inside the pop-up's own event
// filter or a click of one of its buttons, and because choose() still emits a signal afterwards.
void AdminWindowPopup::end(bool dismissal) {
    if (m_done)
        return;
    markDone();
    qApp->removeEventFilter(this);
    hide();
    if (dismissal)
        emit dismissed();
    deleteLater();
}

bool AdminWindowPopup::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* w = qobject_cast<QWidget*>(watched);
        // The application filter also sees events for objects that are not widgets, such as a
        // QWindow, where the cast gives null. Presses in another top-level window are let through
        // and leave the pop-up open.
        if (w && w != this && !isAncestorOf(w) && w->window() == window()) {
            // A press elsewhere only closes the pop-up, as a menu's would.
            end(true);
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        // Keys typed elsewhere in the application pass untouched.
        if (!w || (w != this && !isAncestorOf(w)))
            break;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            end(true);
            return true;
        }
        if (keyPressed(w, key))
            return true;
        break;
    }
    case QEvent::Resize:
        // Place and height were worked out from the old host size, so the pop-up closes instead of
        // being laid out again. The event is not swallowed, and the host still gets its resize.
        if (watched == parentWidget())
            end(true);
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

namespace {

// The room pop-up: room names over the page's window, at the pointer.
class RoomPopup : public AdminWindowPopup {
    Q_OBJECT
public:
    RoomPopup(QWidget* host, const QList<RoomMainPtr>& rooms) : AdminWindowPopup(host) {
        setObjectName(QStringLiteral("adminRoomPopup"));
        setStyleSheet(QStringLiteral(
            "QFrame#adminRoomPopup{background:#FCFCFE;border:1px solid rgba(0,0,0,24);border-radius:20px;}"
            "QPushButton#adminRoomEntry{border:none;text-align:left;padding:0px 12px;color:#5B5B5B;"
            "background:transparent;}"
            "QPushButton#adminRoomEntry:hover,QPushButton#adminRoomEntry:focus{background:rgba(0,0,0,10);}"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 10, 0, 10);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
        auto* list = new QWidget(scroll);
        auto* v = new QVBoxLayout(list);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        const QFont font = vopaFont(14);
        const QFontMetrics fm(font);
        // Rows are at least 168 wide and grow with the longest name up to 320: a name of 200 px
        // gives 224, one of 400 px stays at 320.
        int width = 144 + 24;
        for (const RoomMainPtr& r : rooms) {
            auto* entry = new QPushButton(r->roomName, list);
            entry->setObjectName(QStringLiteral("adminRoomEntry"));
            entry->setFont(font);
            entry->setFixedHeight(48);
            entry->setCursor(Qt::PointingHandCursor);
            entry->setAutoDefault(false);
            entry->setProperty("roomcode", r->roomCode);
            const QString code = r->roomCode;
            connect(entry, &QPushButton::clicked, this, [this, code] { choose(code); });
            v->addWidget(entry);
            m_entries.append(entry);
            width = std::max(width, std::min(fm.horizontalAdvance(r->roomName) + 24, 320));
        }
        scroll->setWidget(list);
        outer->addWidget(scroll);
        // The style sheet must be applied before the frame width and the scroll bar are measured.
        ensurePolished();
        const int margin = 8;
        const int frame = 2 * frameWidth();
        // 48 per room plus the two layout margins of 10. Ten rooms want 500 plus the frame; in a
        // host 400 high the height is cut to 384, and the width then grows by the scroll bar so
        // that it does not cover the names. The floor of 68 keeps one row visible.
        const int wanted = int(rooms.size()) * 48 + 20 + frame;
        const int height = std::min(wanted, std::max(68, host->height() - 2 * margin));
        setFixedSize(width + frame + (wanted > height ? scroll->verticalScrollBar()->sizeHint().width() : 0), height);
        // Only end(true) emits dismissed, so a choice, which goes through end(false), does not
        // also report an empty code.
        connect(this, &AdminWindowPopup::dismissed, this, [this] { emit closedWith(QString()); });
    }
    // Gone with its window: the waiting caller still hears of it.
    ~RoomPopup() override {
        // A pop-up that has ended already sent closedWith, so only one destroyed while still open
        // reports here. Without it pickRoom() would have no answer to resume on.
        if (!isDone()) {
            markDone();
            emit closedWith(QString());
        }
    }
    const QList<QPushButton*>& entries() const { return m_entries; }

signals:
    // The chosen room's code; empty when it closed without a choice.
    void closedWith(const QString& roomcode);

protected:
    QWidget* firstFocus() const override { return m_entries.isEmpty() ? nullptr : m_entries.first(); }
    bool keyPressed(QWidget* w, int key) override {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto* entry = qobject_cast<QPushButton*>(w); entry && m_entries.contains(entry)) {
                entry->click();
                return true;
            }
        }
        // The index is -1 when the key went to something other than an entry, and the key is then
        // left alone. At either end the clamp keeps the focus in place: Down on the last of three
        // entries stays at index 2.
        const int at = m_entries.indexOf(qobject_cast<QPushButton*>(w));
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && at >= 0) {
            const int next = std::clamp(at + (key == Qt::Key_Down ? 1 : -1), 0, int(m_entries.size()) - 1);
            m_entries.at(next)->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    }

private:
    // A second click before the deferred deletion is ignored, so the caller gets one answer.
    void choose(const QString& code) {
        if (isDone())
            return;
        end(false);
        emit closedWith(code);
    }

    QList<QPushButton*> m_entries;
};

// The parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the wait. The state is used before the first wait, so the caller
// must have checked it.
QCoro::Task<void> addRoomCommand(QPointer<QWidget> page, QPointer<LayoutAdminManagerViewState> state, Context c) {
    const QList<RoomMainPtr> rooms = state->roomsToAdd(c);
    if (rooms.isEmpty()) {
        showNoRoomNotice(page);
        co_return;
    }
    const std::optional<QString> code = co_await pickRoom(page, c.position, rooms);
    // No code means the picker was dismissed, and nothing changes.
    if (!state || !code)
        co_return;
    state->addChosenToRoom(c, *code);
}

QCoro::Task<void> deleteCommand(QPointer<QWidget> page, QPointer<LayoutAdminManagerViewState> state, Context c) {
    const UserList users = state->deletableUsers(c);
    // An empty list means that nobody chosen may be deleted; the user gets a short message, if a
    // handler for it is set, and no question.
    if (users.isEmpty()) {
        if (state->showSnack)
            state->showSnack(QStringLiteral("자기 자신은 지울 수 없습니다."));
        co_return;
    }
    QStringList names;
    for (const UserPtr& u : users)
        names << u->userName;
    // For two users named A and B the question starts with "A, B 2명을 지울까요?".
    const QString question = names.join(QStringLiteral(", ")) + QStringLiteral(" ") + QString::number(users.size()) +
                             QStringLiteral("명을 지울까요? 지운 사용자는 되돌릴 수 없습니다.");
    const QStringList actions{QStringLiteral("취소"), QStringLiteral("지우기")};
    const int answer = co_await vopaShowAlert(page, getLocalizedLabel(QStringLiteral("notification")), question, actions);
    // The answer is matched against the position in the actions list: 1 is 지우기. Reordering the
    // buttons means changing this number too; another result leaves the users alone.
    if (!state || answer != 1)
        co_return;
    state->deleteChosenUsers(c);
}

} // namespace

// Expects a global position and maps it into the page's window. An empty code stands for closing
// without a choice, so a room with an empty code could not be picked.
QCoro::Task<std::optional<QString>> pickRoom(QPointer<QWidget> page, QPoint position, QList<RoomMainPtr> rooms) {
    if (!page || !page->window())
        co_return std::nullopt;
    QWidget* host = page->window();
    auto* popup = new RoomPopup(host, rooms);
    popup->openAt(host->mapFromGlobal(position));
    const QString code = co_await qCoro(popup, &RoomPopup::closedWith);
    if (code.isEmpty())
        co_return std::nullopt;
    co_return code;
}

// Opens without blocking and returns the dialog, which deletes itself when finished; a caller must
// not keep the pointer beyond that.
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
            // The state is checked here because addRoomCommand() uses it at once. Its task is not
            // awaited: QCoro tasks start immediately and carry on by themselves.
            tap = [afterMenu, page, state, c] {
                afterMenu(page, [page, state, c] {
                    if (state)
                        addRoomCommand(page, state, c);
                });
            };
            break;
        case Command::removeRoom:
            // Runs while the menu is still open and leaves the slot empty, so nothing follows the
            // closing.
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
            // Department and subject share one dialog call and differ in label, key and starting
            // value. The first candidate is read without a check, so the matching list must not be
            // empty when this entry is offered. The box opens 100 px above the menu's position.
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
    // The slot is still empty when the menu was dismissed or its command has already run.
    if (*next && state && page)
        (*next)();
}

// Does the same as addRoomCommand() for the user described by the arguments, which are kept by
// value until the picker answers.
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

// Shows a one-field menu and returns at once, so the handler keeps its own copies of users and
// rows. The value is written on Enter; closing the menu in another way changes nothing.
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
    // Seen once the field is emptied: the old value stays readable as a hint, or a fixed word when
    // there was none.
    field->setPlaceholderText(QStringLiteral(" ") + (value.isEmpty() ? QStringLiteral("입력하") : value) +
                              QString(16, QLatin1Char(' ')));
    field->setMinimumWidth(220);
    field->setFont(vopaFont(14));
    field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E0E0E0;border-radius:6px;padding:6px 8px;"
                                        "background:white;}"));
    auto* action = new QWidgetAction(menu);
    // The action takes over the field and the menu owns the action, so deleting the menu on close
    // frees all three.
    action->setDefaultWidget(field);
    menu->addAction(action);
    QObject::connect(field, &QLineEdit::returnPressed, menu, [menu, field, state, table, key, users, rows] {
        // For a table other than USER_INFORMATION, Enter just closes the menu. The text is read
        // before the close, which leads to the field's deletion.
        if (state && table == QLatin1String("USER_INFORMATION"))
            state->setUsersFieldValue(key, field->text(), users, rows);
        menu->close();
    });
    menu->popup(position);
    // Comes after popup() so that typing reaches the field without a click.
    field->setFocus();
}

} // namespace admin_menus

#include "view_vopa_admin_manager_menus.moc"
