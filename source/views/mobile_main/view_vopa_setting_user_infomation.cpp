/*
 * Shows the users linked to the logged-in user and the open invitations, and lets the user release
 * a link, cancel or issue an invitation, or join with an invite code. The constructor lays out
 * what is already known, then update() fetches the login user and the invitations and rebuild()
 * replaces the rows. Row buttons go through guarded() and runGuarded(), which hold a key while the
 * request runs; release, cancel and invite reload through update() after their request. The
 * coroutines hold a QPointer to the page and test it after a wait, since the page can be closed
 * meanwhile.
 */
#include "views/mobile_main/view_vopa_setting_user_infomation.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "models/model_invitecode.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "views/mobile_main/view_vopa_InviteCode_Share.h"
#include "views/mobile_main/view_vopa_invite_join.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

// Accepts a value sent either as text or as a number, so "12" and 12 both give "12". A missing
// key, a null, a nested value or a record that is not an object gives an empty string instead of
// an exception.
QString textOf(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number())
        return QString::fromStdString(it->dump());
    return {};
}

// The suffix follows the user's name directly, so its leading space is part of the text. Types 1
// and 3 read as family and 2 as guardian; any other value, including an empty one, falls through
// to the linked-user wording.
QString suffixOf(const QString& usertype) {
    if (usertype == QLatin1String("1") || usertype == QLatin1String("3"))
        return QStringLiteral(" 의 가족");
    if (usertype == QLatin1String("2"))
        return QStringLiteral(" 의 보호자");
    return QStringLiteral(" 의 연계사용자");
}

// The record the server issues or cancels a relation code by.
InviteCode relationRecord(const VOPA_INTERFACE_PROVIDER& c, const QString& name) {
    InviteCode r;
    r.resultcode = QStringLiteral("");
    r.istempuser = QStringLiteral("2");
    // Without a logged-in user the inviter and the group fall back to "0" instead of dereferencing
    // null.
    r.invitercode = c.currentUser ? c.currentUser->userCode : QStringLiteral("0");
    r.usercode = QStringLiteral("0");
    r.groupcode = c.currentUser ? c.currentUser->groupCode : QStringLiteral("0");
    r.groupname = c.currentGroup.groupName;
    r.groupdesc = c.currentGroup.groupDesc;
    r.invitationcode = QStringLiteral("");
    // The name is what tells one invitation from another here: invite() passes a freshly generated
    // one, cancelInvitation() the one its row shows.
    r.invitationname = name;
    for (QString* t : {&r.usergrade, &r.userclass, &r.usernumber, &r.userdept, &r.userduty, &r.subject, &r.userroom})
        *t = QStringLiteral("");
    r.userType = QStringLiteral("3");
    return r;
}

QString listText(const InviteCode& record) {
    return QString::fromStdString(Json::array({record.toJson()}).dump(-1, ' ', false));
}

// A task that has nothing to wait for, so that the join hook can still return one after the page
// is gone.
QCoro::Task<void> readyTask() { co_return; }

} // namespace

QString vopaLocalZoneName() {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.id() == "Asia/Seoul")
        return QStringLiteral("KST");
    // The abbreviation is asked for the current moment because it can differ between standard and
    // daylight time.
    return zone.abbreviation(VopaClock::instance().now());
}

// Zero or fewer minutes replaces the whole line, code included, by the expired text. With code
// "A1" and 12 minutes left the result is "A1 (12분 남음)" when the zone name is exactly "KST", and
// "A1 (12 min remain..)" for any other name.
QString vopaInvitationRemainText(const QString& code, const QDateTime& issued, const QString& zoneName) {
    const int minutes = expiredRemainTime_Detail(issued);
    if (zoneName == QLatin1String("KST"))
        return minutes <= 0 ? QStringLiteral("사용기간 만료")
                            : code + QStringLiteral(" (") + QString::number(minutes) + QStringLiteral("분 남음)");
    return minutes <= 0 ? QStringLiteral("Expired!")
                        : code + QStringLiteral(" (") + QString::number(minutes) + QStringLiteral(" min remain..)");
}

QString genInviteName(const User& user, const QList<Json>& invitations) {
    const QString base = getUserNameFromInfomation(user) + suffixOf(user.userType);
    QSet<QString> taken;
    for (const Json& i : invitations)
        taken.insert(textOf(i, "invitationname"));
    // Cancels go by name: a name still open must not be issued twice.
    int n = int(invitations.size()) + 1;
    // With two open invitations ending in 2 and 3, n starts at 3, which is taken, and the result
    // ends in 4. The loop ends because the set of taken names is finite.
    while (taken.contains(base + QString::number(n)))
        ++n;
    return base + QString::number(n);
}

UserInformationSetting::UserInformationSetting(VOPA_SOCKETSERVICE_PROVIDER* service, QWidget* parent)
    : QWidget(parent), m_service(service ? service : &VOPA_SOCKETSERVICE_INSTANCE()) {
    setObjectName(QStringLiteral("UserInformationSetting"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(removedAppbar(this));
    VopaNavigationBarOptions options;
    // The callbacks hold a QPointer rather than a bare this, so one that runs after the page is
    // destroyed does nothing.
    QPointer<UserInformationSetting> self(this);
    options.onCloseEvent = [self] {
        if (self)
            vopaCloseCurrentPage(self);
    };
    column->addWidget(new VopaNavigationBar(VopaAppBarType::setting, getLocalizedLabel(QStringLiteral("user_information")),
                                            options, this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(true);
    body->setPalette(pal);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 8, 16, 8);
    auto* heading = new QLabel(getLocalizedLabel(QStringLiteral("linked_user_information")), body);
    heading->setObjectName(QStringLiteral("linkedUsersHeading"));
    heading->setFont(vopaFont(16, 700));
    bodyColumn->addWidget(heading);
    // Only the contents of this container are replaced by rebuild(); the heading above it and the
    // stretch below it stay for the life of the page.
    m_rows = new QWidget(body);
    m_rows->setObjectName(QStringLiteral("relationRows"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    bodyColumn->addWidget(m_rows);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 3);

    auto* fieldArea = new QWidget(this);
    auto* fieldColumn = new QVBoxLayout(fieldArea);
    fieldColumn->addStretch(1);
    m_invite = new VopaInviteCodeField(true, fieldArea);
    // The page is the connection's context, so the connection ends with it. The handler only
    // starts the coroutine and returns to the event loop at its first real wait.
    connect(m_invite, &VopaInviteCodeField::completePressed, this,
            [this] { vopaSignalDetach(joinByInviteCode(), "user information joinByInviteCode", zorvDebugPrint); });
    auto* fieldRow = new QHBoxLayout();
    // The stretches add up to 100, which gives the field about 84% of the width, centred.
    fieldRow->addStretch(8);
    fieldRow->addWidget(m_invite, 84);
    fieldRow->addStretch(8);
    fieldColumn->addLayout(fieldRow);
    fieldColumn->addStretch(1);
    column->addWidget(fieldArea, 2);

    // The first layout has no invitations yet: it shows the links already held by the current
    // user, plus a free slot if there are fewer than three.
    rebuild();
    // The zero timer postpones the first load until the event loop runs again, so the constructor
    // has finished and its caller can connect to updated() before the signal is emitted.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        currentScreenContext = self.data();
        vopaSignalDetach(self->update(), "user information update", zorvDebugPrint);
    });
}

// Read from the current user at each call, not cached, so the result can change across a wait.
// Without a logged-in user the list is empty.
UserList UserInformationSetting::linkedUsers() const {
    const UserPtr me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userRelations() : UserList{};
}

// Links and open invitations share three places: one link and one invitation leave a free slot,
// two links and one invitation do not.
bool UserInformationSetting::showsFreeSlot() const {
    return linkedUsers().size() + m_invitations.size() < 3;
}

// Reloads in two dependent steps, the login user first and then the invitations. If the page goes
// away during either wait, nothing is stored and updated() is not emitted; otherwise the signal
// comes after the new rows are in place.
QCoro::Task<void> UserInformationSetting::update() {
    QPointer<UserInformationSetting> self(this);
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    co_await c.updateLoginUserInfo(c.currentGroup, c.currentUser, true);
    if (!self)
        co_return;
    // Fetched after the wait, so the codes below come from the refreshed user. With nobody logged
    // in the request goes out with "0" for both.
    const UserPtr me = c.currentUser;
    QString groupcode = QStringLiteral("0");
    QString usercode = QStringLiteral("0");
    if (me) {
        groupcode = me->groupCode;
        usercode = me->userCode;
    }
    const QList<Json> invitations = co_await getInvitationsForUser(groupcode, usercode);
    if (!self)
        co_return;
    m_invitations = invitations;
    rebuild();
    emit updated();
}

void UserInformationSetting::rebuild() {
    // takeAt() hands the item over but leaves its widget alone, so both need disposal. The widget
    // goes through deleteLater() because a rebuild may be reached from a click on a button in that
    // very row.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The count and the indexes below refer to the same list; no wait may come between them, since
    // linkedUsers() is read again for each row.
    const int linked = int(linkedUsers().size());
    for (int i = 0; i < linked; ++i)
        m_rowsLayout->addWidget(build_Relations_UserSetup_Widget(i, std::nullopt));
    for (const Json& invitation : std::as_const(m_invitations))
        m_rowsLayout->addWidget(build_Relations_UserSetup_Widget(-1, invitation));
    if (showsFreeSlot())
        m_rowsLayout->addWidget(build_Relations_UserSetup_Widget(-1, std::nullopt));
}

// Lays out one row: mark, title with an optional hint below it, and a button. The row takes
// ownership of `mark`, and `objectName` must be a plain identifier because it is also used as the
// stylesheet selector.
QWidget* UserInformationSetting::buildRow(const QString& title, const QString& hint, QWidget* mark, const QString& button,
                                          const QString& titleColor, const QString& objectName,
                                          std::function<void()> onPress) {
    auto* row = new QWidget(m_rows);
    row->setObjectName(objectName);
    // The id selector keeps the bottom line on the row itself; a bare rule would be inherited by
    // the labels and the button inside.
    row->setStyleSheet(QStringLiteral("#%1{border-bottom:1px solid #d9d9d9;}").arg(objectName));
    row->setAttribute(Qt::WA_StyledBackground, true);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(10);
    mark->setParent(row);
    line->addWidget(mark);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* t = new QLabel(title, row);
    t->setObjectName(QStringLiteral("rowTitle"));
    t->setFont(vopaFont(16, 600));
    t->setStyleSheet(QStringLiteral("color:%1;").arg(titleColor));
    texts->addWidget(t);
    if (!hint.isEmpty()) {
        auto* h = new QLabel(hint, row);
        h->setObjectName(QStringLiteral("rowHint"));
        h->setFont(vopaFont(16));
        h->setStyleSheet(QStringLiteral("color:#2f6fdf;"));
        texts->addWidget(h);
    }
    line->addLayout(texts, 1);
    auto* b = new QPushButton(button, row);
    b->setObjectName(QStringLiteral("rowButton"));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(vopaFont(15, 600));
    connect(b, &QPushButton::clicked, row, std::move(onPress));
    line->addWidget(b);
    return row;
}

// Chooses among three rows: an index of zero or more is a linked user, a negative index with a
// record is an invitation, and a negative index without one is the free slot. The index must lie
// within linkedUsers().
QWidget* UserInformationSetting::build_Relations_UserSetup_Widget(int index, const std::optional<Json>& invitationInfo) {
    QPointer<UserInformationSetting> self(this);
    if (index >= 0) {
        const UserList linked = linkedUsers();
        const User user = *linked.at(index);
        // The button keeps the user's code, not the index, because the list may have changed by
        // the time it is pressed.
        const QString code = user.userCode;
        return buildRow(getUserNameFromInfomation(user), getLocalizedLabel(QStringLiteral("registered_account_user")),
                        getProfileWidget(user, 40), getLocalizedLabel(QStringLiteral("release")), QStringLiteral("black"),
                        QStringLiteral("linkedUserRow"), [self, code] {
                            if (self)
                                self->guarded(QStringLiteral("release:") + code, &UserInformationSetting::releaseLinkedUser, code);
                        });
    }
    if (invitationInfo) {
        const QString name = textOf(*invitationInfo, "invitationname");
        const std::optional<QDateTime> issued = vopaParseDateTime(textOf(*invitationInfo, "insertdate"));
        // An issue date that cannot be parsed gives an empty hint, so buildRow() leaves out the
        // second line, while the invitation can still be cancelled.
        const QString remain = issued ? vopaInvitationRemainText(textOf(*invitationInfo, "invitationcode"), *issued,
                                                                 vopaLocalZoneName())
                                      : QString();
        auto* icon = new QLabel();
        icon->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/account_circle_outline.svg"), QColor(0x2f, 0x6f, 0xdf),
                                      QSize(40, 40), 2.0));
        return buildRow(name, remain, icon, getLocalizedLabel(QStringLiteral("cancel")), QStringLiteral("#2f6fdf"),
                        QStringLiteral("invitationRow"), [self, name] {
                            if (self)
                                self->guarded(QStringLiteral("cancel:") + name, &UserInformationSetting::cancelInvitation, name);
                        });
    }
    auto* icon = new QLabel();
    icon->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/add.svg"), QColor(0, 0, 0, 64), QSize(40, 40), 2.0));
    return buildRow(getLocalizedLabel(QStringLiteral("no_registered_user")), QString(), icon,
                    getLocalizedLabel(QStringLiteral("invite")), QStringLiteral("rgba(0,0,0,64)"), QStringLiteral("freeSlotRow"),
                    [self] {
                        if (self)
                            self->guarded(QStringLiteral("invite"), &UserInformationSetting::inviteAction, QString());
                    });
}

// The key joins action and argument, such as "release:" plus the user code, so a second click on a
// row is dropped while its first request runs, yet different rows can run side by side.
void UserInformationSetting::guarded(const QString& key, RowAction action, const QString& argument) {
    if (m_rowBusy.contains(key))
        return;
    m_rowBusy.insert(key);
    vopaSignalDetach(runGuarded(key, action, argument), "user information row", zorvDebugPrint);
}

// The key and argument are taken by value, because the coroutine outlives the call that started
// it.
QCoro::Task<void> UserInformationSetting::runGuarded(QString key, RowAction action, QString argument) {
    QPointer<UserInformationSetting> self(this);
    try {
        co_await (this->*action)(argument);
    } catch (const std::exception& e) {
        zorvDebugPrint(QString::fromUtf8(e.what()), QStringLiteral("user information row failed:"));
    }
    if (self)
        m_rowBusy.remove(key);
}

// Gives invite() the signature RowAction requires; the argument is unused.
QCoro::Task<void> UserInformationSetting::inviteAction(QString) { co_await invite(); }

// The outcome of the request is not inspected; update() then shows whatever links the server
// reports.
QCoro::Task<void> UserInformationSetting::releaseLinkedUser(QString usercode) {
    QPointer<UserInformationSetting> self(this);
    const UserPtr me = VOPA_INTERFACE_INSTANCE.currentUser;
    if (!me)
        co_return;
    co_await updateRelationUsers(me->groupCode, me->userCode, usercode);
    if (self)
        co_await update();
}

QCoro::Task<void> UserInformationSetting::cancelInvitation(QString invitationname) {
    QPointer<UserInformationSetting> self(this);
    // Both lists are shared beyond this page, so they are emptied before the new record goes in.
    inviteCodeListGen.clear();
    inviteCodeListResult.clear();
    InviteCode record = relationRecord(VOPA_INTERFACE_INSTANCE, invitationname);
    // This flag is what separates a cancel from an issue; the rest of the record is built as in
    // invite().
    record.use_yn = QStringLiteral("N");
    inviteCodeListGen.append(record);
    co_await setInviteCodeForRelationUser(listText(record));
    if (self)
        co_await update();
}

QCoro::Task<void> UserInformationSetting::invite() {
    QPointer<UserInformationSetting> self(this);
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const UserPtr me = c.currentUser;
    if (!me)
        co_return;
    inviteCodeListGen.clear();
    inviteCodeListResult.clear();
    // The name is generated against the invitations currently shown, so it cannot match one of
    // them.
    const InviteCode record = relationRecord(c, genInviteName(*me, m_invitations));
    inviteCodeListGen.append(record);
    inviteCodeListResult = co_await setInviteCodeForRelationUser(listText(record));
    if (!self)
        co_return;
    // Copied before the next wait, because a cancel running meanwhile clears the shared list.
    const QList<InviteCode> issued = inviteCodeListResult;
    co_await update();
    // The list has been refreshed by now; without an issued record there is no card to show.
    if (!self || issued.isEmpty())
        co_return;
    auto* card = new InviteCode_Share(c.currentGroup, issued.last(), *c.currentUser);
    // Prefers the navigator that holds this page and falls back to the global one. With neither,
    // the card has no parent to free it and is deleted here.
    VopaNavigator* nav = VopaNavigator::of(this);
    if (!nav)
        nav = navigatorKey;
    if (!nav) {
        delete card;
        co_return;
    }
    nav->push(card);
    emit cardOpened(card);
}

// Has its own busy flag, apart from the row keys, so joining does not block the row buttons. A
// second press while a join is running returns at once.
QCoro::Task<void> UserInformationSetting::joinByInviteCode() {
    QPointer<UserInformationSetting> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    VopaInviteJoinHooks hooks;
    hooks.page = VopaInviteJoinPage::userInformation;
    hooks.context = this;
    hooks.service = m_service;
    // Lets the join flow reload this page; once the page is gone the hook returns a finished task
    // instead.
    hooks.update = [self] { return self ? self->update() : readyTask(); };
    co_await vopaInviteJoin(std::move(hooks), m_invite->text());
    if (self)
        m_busy = false;
}
