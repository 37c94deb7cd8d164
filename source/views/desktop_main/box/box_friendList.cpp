/*
 * Builds the list of people the signed-in user may address, narrows it by search text, and shows
 * it as a picker that reports the chosen row keys. A picker starts empty: its first show queues
 * startNow, which takes the check model, fills m_whole and m_searched, and only then draws rows. A
 * choice lives in two places that must move together, m_usercodes for the report and the shared
 * check model for the tick on the card, and setSelectedCount then brings the top bar in line. The
 * sheet functions at the end wrap the picker in a panel and wait on the bottom sheet.
 */
#include "views/desktop_main/box/box_friendList.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/vopa_chat_data.h"
#include "views/mobile_main/view_vopa_pickUser.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Stands for "none" both as a group code and as a user code, so the tests below use it on either
// field.
const QString kZero = QStringLiteral("0");
// A user code, while kStaff below is a user type: both are "1" but they are compared with
// different fields and must not be swapped.
const QString kSupport = QStringLiteral("1");
const QString kStaff = QStringLiteral("1");
const QString kStudent = QStringLiteral("2");
const QString kGeneral = QStringLiteral("3");

// Accepts "y" as well as "Y"; an empty or other value counts as not deleted.
bool isDeleted(const QString& del_yn) { return del_yn.toUpper() == QLatin1String("Y"); }

// The entries are row keys, not bare user codes: the key "3_17" gives {"usercodes":["3_17"]}. An
// empty list still gives the member with an empty array, so a caller can tell "nothing chosen"
// from no report.
nlohmann::ordered_json usercodesMap(const QStringList& keys) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& k : keys)
        list.push_back(k.toStdString());
    return nlohmann::ordered_json{{"usercodes", std::move(list)}};
}

// Bare user codes without the group, so the type rules below match a relation by user code alone.
QSet<QString> relatedCodes(User user) {
    QSet<QString> out;
    for (const UserPtr& r : user.userRelations())
        if (r)
            out.insert(r->userCode);
    return out;
}

} // namespace

// User "17" of group "3" gives "3_17". The same string names the row in the check model, in
// m_usercodes and in the report, so a change of its form has to reach all three.
QString genCheckStateKey(const QString& groupcode, const QString& usercode) {
    return groupcode + QLatin1Char('_') + usercode;
}

QString genCheckStateKey(const User& user) { return genCheckStateKey(user.groupCode, user.userCode); }

// Collects in a fixed order, own row, room members, group members, and drops the filtered types
// and codes at the end. The set of offered keys keeps a person met in several rooms or groups down
// to one row. The result is empty when there is no usable signed-in user.
BoxFriendRows boxFriendOfferedUsers(const QStringList& excludedUserCodes, const QStringList& filteredUserTypeCodeList) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    BoxFriendRows whole;
    QSet<QString> offered;
    UserPtr me = central.currentUser ? central.currentUser
                                     : std::make_shared<User>(VOPA_INTERFACE_PROVIDER::placeholderUser());
    // Outside group "0" the pooled record replaces the signed-in one; if the pool has none, me
    // becomes null and the next test ends with an empty list.
    if (me->groupCode != kZero)
        me = central.PickUserFromPool(me->groupCode, me->userCode);
    if (!me || me->userCode == kZero)
        return whole;
    const QString myKey = genCheckStateKey(*me);
    const auto offer = [&](const UserPtr& u) {
        whole.append({false, u});
        offered.insert(genCheckStateKey(*u));
    };
    offer(me);
    // Must run before offer on the non-support path, since offer itself appends without checking.
    // It turns away null, the codes "1" and "0", the own row and keys already taken.
    const auto leftOut = [&](const UserPtr& u) {
        return !u || u->userCode == kSupport || u->userCode == kZero || genCheckStateKey(*u) == myKey ||
               offered.contains(genCheckStateKey(*u));
    };

    // The support user gets the whole pool, whatever the group, room or type. This path has its
    // own test instead of leftOut.
    if (me->userCode == kSupport) {
        for (const UserPtr& u : std::as_const(central.userPool))
            if (u && !isDeleted(u->del_yn) && genCheckStateKey(*u) != myKey && !offered.contains(genCheckStateKey(*u)))
                offer(u);
    } else {
        const QSet<QString> related = relatedCodes(*me);
        const QString type = me->userType;
        const QList<GroupMain> groups = central.userGroups;
        for (const GroupMain& group : groups) {
            // Only the user's own group and group "0" pass. The room scan below runs for each
            // group that passes, and the second run adds nobody twice because leftOut knows the
            // offered keys.
            if (group.groupCode != me->groupCode && group.groupCode != kZero)
                continue;
            for (const VopaChatDataPtr& chat : central.getChatDataByGroupCode(me->groupCode)) {
                const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
                if (!room || room->privateType == QLatin1String("2"))
                    continue;
                // Sharing a room is enough to be offered: the type rules further down are not
                // applied here, so a room member stays in the list even where those rules would
                // refuse the same person as a group member.
                for (const QString& code : std::as_const(room->memberCodes)) {
                    const UserPtr u = central.PickUserFromPool(room->groupCode, code);
                    if (u && !isDeleted(u->del_yn) && !leftOut(u))
                        offer(u);
                }
            }
            for (const UserPtr& member : std::as_const(group.groupMembers)) {
                if (!member || isDeleted(member->del_yn))
                    continue;
                const UserPtr u = central.PickUserFromPool(group.groupCode, member->userCode);
                if (leftOut(u))
                    continue;
                // Staff may address everyone in the group. A student may address everyone except
                // unrelated users of type "3". A user of type "3" reaches only related users, and
                // a viewer of another type gets no one from this loop.
                bool take = false;
                if (type == kStaff)
                    take = true;
                else if (type == kStudent)
                    take = !(u->userType == kGeneral && !related.contains(u->userCode));
                else if (type == kGeneral)
                    take = related.contains(u->userCode);
                if (take)
                    offer(u);
            }
        }
    }
    // These two filters run last and over the whole list, so they can also remove the own row. The
    // code filter compares the user code without the group, so an excluded "17" goes from every
    // group.
    whole.removeIf([&](const BoxFriendRow& r) { return filteredUserTypeCodeList.contains(r.userinfo->userType); });
    whole.removeIf([&](const BoxFriendRow& r) { return excludedUserCodes.contains(r.userinfo->userCode); });
    return whole;
}

// Each word narrows what the word before it left, so all words must match, in whatever order they
// are typed. "kim  math" splits into "kim", "" and "math"; the empty piece is skipped, and a text
// of blanks only returns every row.
BoxFriendRows boxFriendSearch(const BoxFriendRows& whole, const QString& text) {
    BoxFriendRows result = whole;
    if (text.isEmpty())
        return result;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (word.isEmpty())
            continue;
        const QString lower = word.toLower();
        result.removeIf([&](const BoxFriendRow& r) {
            const User& u = *r.userinfo;
            // First a plain substring test on the display name plus searching_table, without
            // regard to case. Only when that fails is the word tried through CHO_HANGUL on
            // userName, and the row goes if that finds nothing either.
            if ((getUserNameFromInfomation(u) + u.searching_table).toLower().contains(lower))
                return false;
            return CHO_HANGUL({u.userName.toLower()}).events2(lower).isEmpty();
        });
    }
    return result;
}

// The description is assigned in steps and a later step overrides an earlier one, so their order
// decides the result: the general rule first, then the cases for a staff viewer.
BoxFriendRowTexts boxFriendRowTexts(const User& viewer, const User& row) {
    BoxFriendRowTexts t;
    const bool self = genCheckStateKey(viewer) == genCheckStateKey(row);
    t.title = (self ? QStringLiteral("(본인) ") : QString()) + getUserNameFromInfomation(row);
    const bool staffViewer = viewer.userType == kStaff;
    if (!self && row.groupCode != kZero)
        t.description = row.userdesc;
    // Gives staff rows their description even where the rule above withheld it, which are the
    // viewer's own row and rows of group "0".
    if (staffViewer && row.userType == kStaff)
        t.description = row.userdesc;
    User copy = row;
    const UserList relations = copy.userRelations();
    if (staffViewer && row.userType == kStudent)
        t.description = relations.isEmpty() ? getLocalizedLabel(QStringLiteral("linked_user_information"))
                                             : QStringLiteral("보호자: ") + QString::number(relations.size()) +
                                                   getLocalizedLabel(QStringLiteral("people_count_unit"));
    if (staffViewer && row.userType == kGeneral) {
        t.titleColor = QColor::fromRgba(0xFFFF8A00);
        UserList students;
        for (const UserPtr& u : relations)
            if (u && u->userType == kStudent)
                students.append(u);
        const QString linked = getLocalizedLabel(QStringLiteral("linked_user"));
        // Linked students take precedence over other relations. With one student the text names
        // that student; with three it names the first and counts the rest, "외 2명". The title gets
        // its suffix in either case, and a user without relations keeps the description set above.
        if (!students.isEmpty()) {
            const QString first = getUserNameFromInfomation(*students.first());
            t.description = students.size() == 1 ? first + QStringLiteral(" 의 보호자")
                                                 : first + QStringLiteral(" 외 ") + QString::number(students.size() - 1) +
                                                       QStringLiteral("명 학생 의 보호자");
            t.title += QStringLiteral(" - 보호자");
        } else if (!relations.isEmpty()) {
            const QString first = getUserNameFromInfomation(*relations.first());
            t.description = relations.size() == 1 ? first + QStringLiteral(" 과 ") + linked
                                                  : first + QStringLiteral(" 외 ") +
                                                        QString::number(relations.size() - 1) + QStringLiteral("명 과 ") +
                                                        linked;
            t.title += QStringLiteral(" - ") + linked;
        }
    }
    return t;
}

// ---- the picker

BoxShareToFriendView::BoxShareToFriendView(bool embedded, QStringList excludedUserCodes, Report onReport, QString title,
                                           bool reportOnConfirmOnly, bool singleSelection,
                                           BoxShareToFriendOptions options, QWidget* parent)
    : QWidget(parent), m_embedded(embedded), m_excluded(std::move(excludedUserCodes)), m_onReport(std::move(onReport)),
      m_title(std::move(title)), m_confirmOnly(reportOnConfirmOnly), m_single(singleSelection),
      m_options(std::move(options)) {
    setObjectName(QStringLiteral("BoxShareToFriendView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#BoxShareToFriendView{background:white;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // An embedded picker has no slot and no bar, so m_bar stays null and setSelectedCount stops
    // after storing the number.
    if (!m_embedded) {
        m_barSlot = new QWidget(this);
        auto* barLay = new QVBoxLayout(m_barSlot);
        barLay->setContentsMargins(0, 0, 0, 0);
        col->addWidget(m_barSlot);
        rebuildBar();
    }
    // Only the search row is there at first; the user rows come with refresh. buildSearchRow also
    // sets m_searchField and, unless m_single, m_allButton.
    m_list = new VopaLazyRows(this);
    m_list->setHeader(buildSearchRow());
    m_list->setFooterSpace(24);
    col->addWidget(m_list, 1);
}

// The check model is shared and can outlive the picker, so ticks left in it would show up in the
// next picker using the same keys. Both lists are walked; the model may be gone already or never
// fetched, and then there is nothing to reset.
BoxShareToFriendView::~BoxShareToFriendView() {
    if (!m_model)
        return;
    for (const BoxFriendRows* rows : {&m_whole, &m_searched})
        for (const BoxFriendRow& r : *rows)
            m_model->initCheckState(genCheckStateKey(*r.userinfo));
}

// m_started stops a second show from queuing the start again. The timer has this as its context,
// so a picker destroyed before the event loop comes round does not run it.
void BoxShareToFriendView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] { startNow(); });
}

// The order matters: refresh needs the model to reset the ticks and m_loaded to draw any row, and
// reset_selection unchecks rows only once m_loaded is set. Setting m_started here keeps a later
// first show from queuing another start after a direct call.
void BoxShareToFriendView::startNow() {
    if (m_loaded)
        return;
    m_started = true;
    m_model = vopaCheckModelOf(this);
    update_userList_wholeData();
    updateSearched_userData();
    hideKeyboard();
    m_loaded = true;
    refresh(true);
    reset_selection();
}

void BoxShareToFriendView::update_userList_wholeData() {
    m_whole = boxFriendOfferedUsers(m_excluded, m_options.filteredUserTypeCodeList);
    m_searched = m_whole;
    // Forgetting the last text makes the next updateSearched_userData search the new list even if
    // the field still holds the same words.
    m_lastSearch.clear();
}

void BoxShareToFriendView::updateSearched_userData() {
    const QString text = m_searchField ? m_searchField->text() : QString();
    if (text.isEmpty()) {
        m_searched = m_whole;
        m_lastSearch.clear();
        return;
    }
    // Same words as last time: m_searched already holds their result. This holds only while
    // m_whole is unchanged.
    if (text == m_lastSearch)
        return;
    m_searched = boxFriendSearch(m_whole, text);
    m_lastSearch = text;
}

void BoxShareToFriendView::refresh(bool isInitial) {
    if (isInitial && m_model) {
        for (const BoxFriendRows* rows : {&m_whole, &m_searched})
            for (const BoxFriendRow& r : *rows)
                m_model->initCheckState(genCheckStateKey(*r.userinfo));
    }
    // The list is also left empty when its one row is a user with code "0".
    const bool nothing =
        !m_loaded || m_searched.isEmpty() || (m_searched.size() == 1 && m_searched.first().userinfo->userCode == kZero);
    if (nothing) {
        m_list->reset(0, 60, {});
        return;
    }
    // Both callbacks read m_searched by index at the time they are called, so a change of
    // m_searched has to be followed by a refresh, or the rows and their keys would no longer
    // agree.
    m_list->reset(
        int(m_searched.size()), 60, [this](int index, QWidget* parent) { return makeRow(index, parent); },
        [this](int index) { return genCheckStateKey(*m_searched.at(index).userinfo); });
}

QWidget* BoxShareToFriendView::makeRow(int index, QWidget* parent) {
    if (index < 0 || index >= m_searched.size())
        return nullptr;
    const UserPtr user = m_searched.at(index).userinfo;
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // The pooled record is the one boxFriendOfferedUsers took for the own row, so the viewer is
    // looked up the same way here. Without one the texts are made for the placeholder user.
    UserPtr viewer = central.currentUser;
    if (viewer && viewer->groupCode != kZero)
        viewer = central.PickUserFromPool(viewer->groupCode, viewer->userCode);
    const BoxFriendRowTexts t =
        boxFriendRowTexts(viewer ? *viewer : VOPA_INTERFACE_PROVIDER::placeholderUser(), *user);
    const QString key = genCheckStateKey(*user);
    VopaListCardOptions o;
    o.selectionCode = key;
    o.use_checkbutton = true;
    o.model = m_model;
    o.titleColor = t.titleColor;
    o.descriptionColor = QColor::fromRgba(0xBA000000);
    o.onUserListPressed = [] {};
    QPointer<BoxShareToFriendView> self(this);
    auto* card = new VopaListCardWidget(
        t.description, user->userimage,
        [self, key] {
            if (self)
                self->toggleRow(key);
        },
        user->userimagethumb, t.title, VopaListCardType::selectitem, o, parent);
    card->setObjectName(QStringLiteral("friendRow_") + key);
    // The own row is offered first and the search keeps the order, so if it is in the list at all
    // it has index 0. Every other row is returned as the bare card.
    if (index != 0 || !viewer || genCheckStateKey(*viewer) != key)
        return card;
    // The own row, framed: a full-width line above and a margined one below.
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("friendOwnRow"));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(VopaDivider::divider_h1wgrey25_forever(frame));
    card->setParent(frame);
    col->addWidget(card, 1);
    col->addWidget(VopaDivider::divider_h1wgrey25(frame));
    return frame;
}

QWidget* BoxShareToFriendView::buildSearchRow() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("friendSearchRow"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    if (!m_single) {
        m_allButton = new QPushButton(getLocalizedLabel(QStringLiteral("all")), bar);
        m_allButton->setObjectName(QStringLiteral("friendSelectAll"));
        m_allButton->setFlat(true);
        m_allButton->setFont(vopaFont(15, QFont::DemiBold));
        m_allButton->setCursor(Qt::PointingHandCursor);
        m_allButton->setStyleSheet(
            QStringLiteral("QPushButton{border:none;background:transparent;color:black;padding:0 6px;}"));
        connect(m_allButton, &QPushButton::clicked, this, [this] { onSelectAll(); });
        row->addWidget(m_allButton);
    }
    m_searchField = new QLineEdit(bar);
    m_searchField->setObjectName(QStringLiteral("friendSearchField"));
    m_searchField->setFixedHeight(36);
    m_searchField->setFont(vopaFont(14));
    m_searchField->setPlaceholderText(
        QStringLiteral("이름, 사용자 정보 (ex: 국어 선생님, 학생이름 보호자 또는 학부모)"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(20, 20), 2.0)),
        QLineEdit::LeadingPosition);
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit{background:#F2F2F4;border:none;border-radius:10px;padding:0 8px;}"));
    // Every edit searches and redraws at once. The redraw is not an initial one, so ticks and
    // m_usercodes survive while the user types.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        updateSearched_userData();
        refresh();
    });
    row->addWidget(m_searchField, 1);
    return bar;
}

// Makes a whole new bar, because disable_complete is given at construction. The count and the
// disabled state both come from m_selectedCount, which must be set before the call.
void BoxShareToFriendView::rebuildBar() {
    if (m_embedded)
        return;
    VopaNavigationBarOptions o;
    o.label_number = m_selectedCount;
    o.disable_complete = m_selectedCount < 1;
    o.appbarTitleStyle = vopaFont(18, QFont::Bold);
    QPointer<BoxShareToFriendView> self(this);
    o.onCloseEvent = [self] {
        if (self)
            self->onClose();
    };
    o.onTapCompleteEvent = [self] {
        if (self)
            self->onConfirm();
    };
    o.onSearchEvent = [self] {
        if (self)
            self->onSearchToggle();
    };
    auto* bar = new VopaNavigationBar(VopaAppBarType::invite, m_title, o, m_barSlot);
    bar->setObjectName(QStringLiteral("friendPickerBar"));
    if (m_bar) {
        // replaceWidget hands back the old layout item, which the caller has to delete. The old
        // bar itself waits for deleteLater, so code still running inside it is not cut off.
        delete m_barSlot->layout()->replaceWidget(m_bar, bar);
        m_bar->hide();
        m_bar->deleteLater();
    } else {
        m_barSlot->layout()->addWidget(bar);
    }
    m_bar = bar;
    bar->show();
}

void BoxShareToFriendView::setSelectedCount(int count) {
    if (count == m_selectedCount)
        return;
    const bool wasInactive = m_selectedCount < 1;
    m_selectedCount = count;
    if (!m_bar)
        return;
    // Only crossing between zero and one rebuilds the bar, as that switches the complete button.
    // Going from 0 to 1 rebuilds; from 1 to 2 just changes the number.
    if (wasInactive != (count < 1))
        rebuildBar();
    else
        m_bar->setLabelNumber(count);
}

void BoxShareToFriendView::report(QStringList keys) {
    // A copy: a later reset must not change what the caller stored.
    if (m_onReport)
        m_onReport(usercodesMap(keys));
}

void BoxShareToFriendView::uncheck(const BoxFriendRows& rows, bool notify) {
    if (!m_model)
        return;
    if (!notify) {
        for (const BoxFriendRow& r : rows)
            m_model->initCheckState(genCheckStateKey(*r.userinfo));
        return;
    }
    // With notify the changes go to the model as one batch instead of row by row through
    // initCheckState.
    QList<QPair<QString, std::optional<bool>>> batch;
    batch.reserve(rows.size());
    for (const BoxFriendRow& r : rows)
        batch.append({genCheckStateKey(*r.userinfo), false});
    m_model->updateCheckStateBatch(batch);
}

// In single mode the earlier choice is dropped first, so m_usercodes never holds more than the new
// key. A key already present is not added twice.
void BoxShareToFriendView::add_selection(const QString& key) {
    if (m_single)
        reset_selection();
    if (!m_usercodes.contains(key))
        m_usercodes.append(key);
    if (!m_confirmOnly)
        report(m_usercodes);
}

void BoxShareToFriendView::remove_selection(const QString& key) {
    m_usercodes.removeAll(key);
    if (!m_confirmOnly)
        report(m_usercodes);
}

void BoxShareToFriendView::reset_selection() {
    m_usercodes.clear();
    if (!m_confirmOnly)
        report({});
    if (!m_loaded)
        return;
    uncheck(m_searched, true);
    // A copy, because remove_selection may call the report callback, and the loop must not depend
    // on m_searched staying untouched meanwhile.
    const BoxFriendRows shown = m_searched;
    for (const BoxFriendRow& r : shown)
        remove_selection(genCheckStateKey(*r.userinfo));
    setSelectedCount(int(m_usercodes.size()));
}

void BoxShareToFriendView::toggleRow(const QString& key) {
    if (!m_model)
        return;
    hideKeyboard();
    // The old state is read before add_selection, which in single mode unchecks the shown rows.
    // The new tick is written after it, or that reset would wipe it out.
    const bool was = m_model->getCheckState(key);
    if (was)
        remove_selection(key);
    else
        add_selection(key);
    m_model->updateCheckState(key, !was);
    setSelectedCount(int(m_usercodes.size()));
}

void BoxShareToFriendView::onSelectAll() {
    if (m_single || !m_model)
        return;
    // m_selectAll tells what the next press does: true means it selects. The first press turns it
    // to false, ticks the rows and changes the label to "release". Only rows in m_searched are
    // touched, so keys chosen under another search stay in m_usercodes.
    m_selectAll = !m_selectAll;
    hideKeyboard();
    QList<QPair<QString, std::optional<bool>>> batch;
    for (const BoxFriendRow& r : std::as_const(m_searched))
        batch.append({genCheckStateKey(*r.userinfo), !m_selectAll});
    m_model->updateCheckStateBatch(batch);
    const BoxFriendRows shown = m_searched;
    for (const BoxFriendRow& r : shown) {
        if (m_selectAll)
            remove_selection(genCheckStateKey(*r.userinfo));
        else
            add_selection(genCheckStateKey(*r.userinfo));
    }
    zorvDebugPrint(QStringLiteral("selectionCodes : [") + m_usercodes.join(QStringLiteral(", ")) + QLatin1Char(']'));
    setSelectedCount(int(m_usercodes.size()));
    // An embedded picker reports here even when m_confirmOnly held back the reports of the single
    // rows.
    if (m_embedded)
        report(m_usercodes);
    if (m_allButton)
        m_allButton->setText(getLocalizedLabel(m_selectAll ? QStringLiteral("all") : QStringLiteral("release")));
}

// Clears the ticks of both lists but reports nothing, so a caller that waits for confirm hears of
// no choice.
void BoxShareToFriendView::onClose() {
    uncheck(m_whole, true);
    uncheck(m_searched, true);
    closePicker();
}

void BoxShareToFriendView::onConfirm() {
    // Matches the disabled complete button, for calls that reach this without the bar.
    if (m_selectedCount < 1)
        return;
    report(m_usercodes);
    closePicker();
}

void BoxShareToFriendView::onSearchToggle() {
    // m_searchActive starts as true, so the first press clears the search and the second only
    // flips the flag.
    m_searchActive = !m_searchActive;
    if (!m_searchActive && m_searchField) {
        m_searchField->clear();
        // clear() emits textChanged only if there was text; these calls bring back the full list
        // in either case.
        updateSearched_userData();
        refresh();
    }
}

void BoxShareToFriendView::closePicker() {
    // Sent before the page is closed, so listeners run while the picker still exists.
    emit finished();
    vopaCloseCurrentPage(this);
}

QCoro::Task<void> openBoxShareToFriendSheet(QPointer<QWidget> context, QString title, QStringList excludedUserCodes,
                                            bool singleSelection, BoxShareToFriendView::Report onReport) {
    // Fixes two arguments: the picker has its own top bar (false) and reports on confirm only
    // (true).
    co_await openBoxShareToFriendSheet(std::move(context), false, std::move(excludedUserCodes), std::move(onReport),
                                       std::move(title), true, singleSelection);
}

QCoro::Task<void> openBoxShareToFriendSheet(QPointer<QWidget> context, bool hidesTitleBar, QStringList excludedUserCodes,
                                            BoxShareToFriendView::Report onReport, QString title,
                                            bool reportOnConfirmOnly, bool singleSelection,
                                            BoxShareToFriendOptions options) {
    if (!context)
        co_return;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("friendPickerPanel"));
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new BoxShareToFriendView(hidesTitleBar, std::move(excludedUserCodes), std::move(onReport),
                                            std::move(title), reportOnConfirmOnly, singleSelection, std::move(options),
                                            panel));
    // Leaves a twentieth of the window height free above the picker: 45 pixels in a window 900
    // high.
    if (QWidget* w = context->window())
        lay->setContentsMargins(0, int(w->height() * 0.05), 0, 0);
    co_await showVopaBottomSheet(context, panel);
}
