/*
 * Builds the lists of people and rooms a message can be shared to and runs the two pickers that
 * let the user tick them. The free functions collect, label, search and sort the candidates, and
 * the picker base calls them through the virtual hooks of its two subclasses. Startup looks up the
 * check model, collects, builds the rows and then resets the selection, and toggles are ignored
 * until that model is there. Ticks live in two places that have to change together: m_selected,
 * which the callbacks report, and the check model handed to the row cards. Both use the same
 * "<group>_<code>" key.
 */
#include "views/mobile_main/view_vopa_share_main.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "views/mobile_main/view_vopa_pickUser.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Compared with user codes and, in vopaShareFriendRowTexts, with a group code too, so a change
// here affects both tests.
const QString kNobody = QStringLiteral("0");
const QString kSupport = QStringLiteral("1");
constexpr int kRowHeight = 60;
constexpr int kRowsEndBlank = 24;

// Answers by value and falls back to the placeholder user, so callers need no null test when
// nobody is signed in.
User viewerOf(const VOPA_INTERFACE_PROVIDER& c) {
    return c.currentUser ? *c.currentUser : VOPA_INTERFACE_PROVIDER::placeholderUser();
}

// An unknown group gives an empty string, which leaves the description of a room row blank.
QString groupNameOf(const QString& groupcode) {
    const GroupMain* g = VOPA_INTERFACE_INSTANCE.userGroup(groupcode);
    return g ? g->groupName : QString();
}

// The groups whose targets are offered.
QList<GroupMain> offeredGroups(bool isOnlyCurrentGroup) {
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // With nobody signed in this is the placeholder's group code, so the current-group filter
    // still has something to compare with.
    const QString mine = viewerOf(c).groupCode;
    QList<GroupMain> out;
    for (const GroupMain& g : c.userGroups)
        if (!isOnlyCurrentGroup || g.groupCode == mine)
            out.append(g);
    return out;
}

// The names are joined without separators, so a word can match across a seam: "Math" followed by
// "Club" becomes "mathclub" and is found by "hcl". The result is lower case, so the caller has to
// lower its word as well.
QString roomSearchText(const RoomMain& room) {
    QString text = room.displayRoomName + room.roomName + room.overrideRoomName;
    for (const UserPtr& m : room.members)
        if (m)
            text += m->searching_table;
    return text.toLower();
}

} // namespace

// ---- the rules

QString vopaShareFriendKey(const User& user) { return user.groupCode + QLatin1Char('_') + user.userCode; }

UserList vopaShareFriendCandidates(bool isOnlyCurrentGroup) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    UserList out;
    // No signed-in user means an empty list, not a list holding the placeholder.
    if (!c.currentUser || c.currentUser->userCode == kNobody)
        return out;
    const UserPtr me = c.currentUser;
    // The own record has to be first: makeRow frames it only at index 0.
    out.append(me);
    if (me->userCode == kSupport) {
        // Entries are skipped by user code alone, so the own record does not come back through a
        // pool entry of another group.
        for (const UserPtr& u : std::as_const(c.userPool))
            if (u && u->userCode != me->userCode && (!isOnlyCurrentGroup || u->groupCode == me->groupCode))
                out.append(u);
        return out;
    }
    // Each group's candidates are those of the user pickers: the own record is first already and
    // the keys of two groups never meet.
    for (const GroupMain& g : offeredGroups(isOnlyCurrentGroup))
        for (const VopaPickerCandidate& candidate : vopaCollectPickerCandidates(g))
            out.append(candidate.userinfo);
    return out;
}

VopaShareRowTexts vopaShareFriendRowTexts(const User& viewer, const User& row) {
    VopaShareRowTexts t;
    const QString name = getUserNameFromInfomation(row);
    // The own row is recognised by user code alone, whatever its group, and it returns early with
    // the default colours and no description.
    if (row.userCode == viewer.userCode) {
        t.title = QStringLiteral("(본인) ") + name;
        return t;
    }
    t.title = name;
    // The description ends in a line break after the group name. It stays empty when the group
    // code is "0" or the group is not found.
    if (row.groupCode != kNobody) {
        const GroupMain* g = VOPA_INTERFACE_INSTANCE.userGroup(row.groupCode);
        if (g)
            t.description = g->groupName + QLatin1Char('\n');
    }
    if (viewer.userType == QLatin1String("1") && row.userType == QLatin1String("3")) {
        t.titleColor = QColor::fromRgba(0xFFFF8A00);
        // userRelations() is called on a local copy because row is a const reference.
        User r = row;
        // Without related users the group name stays: this list never shows the red caption.
        if (!r.userRelations().isEmpty()) {
            // Replaces both the plain name and the group name set above; the orange title colour
            // stays.
            const VopaUserRowTexts captions = vopaUserRowTexts(viewer, row);
            t.title = captions.title;
            t.description = captions.description;
        }
    }
    return t;
}

UserList vopaShareFriendSearch(const UserList& users, const QString& text) { return vopaUserSearch(users, text); }

int vopaShareSafeParse(const QString& text) {
    bool ok = false;
    // The whole text has to be a decimal int: "12" gives 12, while "12 A", an empty text and a
    // number too large for int all give 9999. Titles that are not numbers thus sort behind the
    // usual room numbers and tie with each other.
    const int value = text.toInt(&ok, 10);
    return ok ? value : 9999;
}

QString vopaShareRoomKey(VopaChatData& chat) {
    const RoomMainPtr room = chat.getRoomInfo();
    // A chat without room info yields an empty key, which vopaShareSplitKey turns down because it
    // has no "_".
    return room ? room->groupCode + QLatin1Char('_') + room->roomCode : QString();
}

QList<VopaChatDataPtr> vopaShareRoomCandidates(const QString& sourceRoomCode, bool isOnlyCurrentGroup) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const QList<VopaChatDataPtr> all = c.getAllChatData();
    QList<VopaChatDataPtr> out;
    QSet<QString> seen;
    for (const GroupMain& g : offeredGroups(isOnlyCurrentGroup)) {
        for (const VopaChatDataPtr& chat : all) {
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            if (!room || room->groupCode != g.groupCode || room->isDeleted)
                continue;
            // Both conditions are needed: a source room of another privateType stays in the list,
            // and so does a type "2" room that is not the source.
            if (room->privateType == QLatin1String("2") && room->roomCode == sourceRoomCode)
                continue;
            // This key serves only to drop duplicates in this function; the selection keys use "_"
            // instead of "/".
            const QString key = room->groupCode + QLatin1Char('/') + room->roomCode;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // Titles first: the sort reads them, and the search finds public rooms by their names.
            api_chatDrive::setRoomTitleFromMembers(*room);
            out.append(chat);
        }
    }
    // Group codes compare as strings, so "10" comes before "9", while titles compare as numbers,
    // so "2" comes before "10" and "Lounge" counts as 9999. The sort is stable, so rooms that tie
    // keep the order in which they were collected.
    std::stable_sort(out.begin(), out.end(), [](const VopaChatDataPtr& a, const VopaChatDataPtr& b) {
        // Used without a null test because the loop above kept only chats that have room info.
        const RoomMainPtr ra = a->getRoomInfo();
        const RoomMainPtr rb = b->getRoomInfo();
        if (ra->groupCode != rb->groupCode)
            return ra->groupCode < rb->groupCode;
        return vopaShareSafeParse(ra->displayRoomName) < vopaShareSafeParse(rb->displayRoomName);
    });
    return out;
}

void vopaShareSortByRecent(QList<VopaChatDataPtr>& rooms) {
    if (rooms.size() < 2)
        return;
    // Takes the last entry of the message list as the newest without comparing times, so it relies
    // on the messages being in time order. A chat with no usable last message gets an invalid
    // date.
    const auto newest = [](const VopaChatDataPtr& chat) -> QDateTime {
        if (!chat || chat->messages.isEmpty() || !chat->messages.last())
            return {};
        return GetDateTimeFromString(chat->messages.last()->utctime);
    };
    // Each time is parsed once here; parsing inside the comparison would repeat it for every pair
    // compared.
    QList<QPair<QDateTime, VopaChatDataPtr>> keyed;
    keyed.reserve(rooms.size());
    for (const VopaChatDataPtr& chat : std::as_const(rooms))
        keyed.append({newest(chat), chat});
    // Stability lets rooms without a date keep their earlier order, which on the first run is the
    // one by group and number. Rooms at 10:00, none and 12:00 come out as 12:00, 10:00, none.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Two invalid dates count as equal, since the answer is false both ways round. The sort
        // needs that consistency, and a valid date goes ahead of an invalid one.
        if (!a.first.isValid() || !b.first.isValid())
            return a.first.isValid() && !b.first.isValid();
        return a.first > b.first;
    });
    for (qsizetype i = 0; i < rooms.size(); ++i)
        rooms[i] = keyed.at(i).second;
}

VopaShareRowTexts vopaShareRoomRowTexts(VopaChatData& chat) {
    VopaShareRowTexts t;
    const RoomMainPtr room = chat.getRoomInfo();
    if (!room)
        return t;
    // Called before the branches because it also brings the room's own title up to date, and type
    // "1" reads displayRoomName right after.
    const VopaRoomTitle title = api_chatDrive::setRoomTitleFromMembers(*room);
    // Type "1" shows its display name, type "2" its override name unless that is blank, and every
    // other case the title worked out from the members.
    if (room->roomType == QLatin1String("1"))
        t.title = room->displayRoomName;
    else if (room->roomType == QLatin1String("2") && !room->overrideRoomName.trimmed().isEmpty())
        t.title = room->overrideRoomName;
    else
        t.title = title.titleName;
    // The count appears from three members on, so a room of two shows just its title while one of
    // three gets "  (3", the unit label and ")".
    if (room->memberCodes.size() >= 3)
        t.title += QStringLiteral("  (") + QString::number(room->memberCodes.size()) +
                   getLocalizedLabel(QStringLiteral("people_count_unit")) + QLatin1Char(')');
    t.description = groupNameOf(chat.groupCode);
    // Black at alpha 13 of 255, about 5 %, gives type "1" rooms a faint grey background.
    if (room->roomType == QLatin1String("1"))
        t.baseColor = QColor(0, 0, 0, 13);
    return t;
}

QList<VopaChatDataPtr> vopaShareRoomSearch(const QList<VopaChatDataPtr>& rooms, const QString& text) {
    QList<VopaChatDataPtr> result = rooms;
    // Each word filters what the previous one left, so a room has to match them all. Doubled or
    // trailing blanks produce empty parts, which are skipped; a text of blanks alone returns the
    // list unchanged.
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (word.isEmpty())
            continue;
        const QString lower = word.toLower();
        QList<VopaChatDataPtr> kept;
        for (const VopaChatDataPtr& chat : std::as_const(result)) {
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            if (!room)
                continue;
            // The substring test covers the room names and the members' search text, while the
            // CHO_HANGUL test looks at displayRoomName alone. Either one is enough to keep the
            // room.
            if (roomSearchText(*room).contains(lower) ||
                !CHO_HANGUL({room->displayRoomName.toLower()}).events2(lower).isEmpty())
                kept.append(chat);
        }
        result = std::move(kept);
    }
    return result;
}

std::optional<VopaShareKeyParts> vopaShareSplitKey(const QString& key) {
    // The group code ends at the first "_" and the code starts after the last: "g1_u7" gives "g1"
    // and "u7", and "g1_x_u7" gives the same two parts with "x" dropped.
    const qsizetype first = key.indexOf(QLatin1Char('_'));
    const qsizetype last = key.lastIndexOf(QLatin1Char('_'));
    if (first < 0) {
        zorvDebugPrint(QStringLiteral("share selection: a key without \"_\" is left out: ") + key);
        return std::nullopt;
    }
    VopaShareKeyParts parts{key.left(first), key.mid(last + 1)};
    // Catches keys such as "_u7" or "g1_", which have the separator but lack one side.
    if (parts.groupcode.isEmpty() || parts.code.isEmpty()) {
        zorvDebugPrint(QStringLiteral("share selection: a key with an empty part is left out: ") + key);
        return std::nullopt;
    }
    return parts;
}

// ---- the picker template

VopaSharePickerBase::VopaSharePickerBase(QString selectionName, QString hint, VopaShareCountCallback onCount,
                                         VopaShareSelectionCallback onSelection, QWidget* parent)
    : QWidget(parent), m_selectionName(std::move(selectionName)), m_onCount(std::move(onCount)),
      m_onSelection(std::move(onSelection)) {
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // m_list is still null while the search row is built and its signals are connected, so the
    // field's text must not change before the list is created below.
    col->addWidget(buildSearchElemets(hint));
    m_list = new VopaLazyRows(this);
    m_list->setFooterSpace(kRowsEndBlank);
    col->addWidget(m_list, 1);
}

// The marks cannot be cleared here: clearMarksQuietly needs wholeKeys and shownKeys, which are
// pure virtual at this level. Each subclass therefore calls it in its own destructor, and a new
// picker has to do the same.
VopaSharePickerBase::~VopaSharePickerBase() = default;

void VopaSharePickerBase::clearMarksQuietly() {
    // The QPointer is null before startNow and again once the model has been destroyed, which can
    // happen before the picker goes.
    if (!m_checkModel)
        return;
    for (const QString& key : wholeKeys() + shownKeys())
        m_checkModel->initCheckState(key);
}

QWidget* VopaSharePickerBase::buildSearchElemets(const QString& hint) {
    const VopaPickerSearchRow r = vopaPickerSearchRow(hint);
    // Puts the row under the picker, so Qt deletes it together with the picker.
    r.row->setParent(this);
    m_allButton = r.all;
    m_searchField = r.field;
    connect(m_allButton, &QPushButton::clicked, this, [this] { toggleAll(); });
    // textChanged also fires when code sets the text, not just on typing. A search swaps the
    // visible rows and leaves m_selected alone, so ticked rows it hides remain chosen.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        search(text);
        refresh();
    });
    return r.row;
}

void VopaSharePickerBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Show events come again whenever the page reappears, for instance on a tab change; only the
    // first may start the loading.
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the page is in its window by then, with the window's check model.
    QTimer::singleShot(0, this, [this] { startNow(); });
}

void VopaSharePickerBase::startNow() {
    // Set here too, so that a direct call made before the first show keeps showEvent from queuing
    // another run.
    m_started = true;
    // A direct call and the queued one can both arrive; the second must not collect again and wipe
    // the selection.
    if (m_loaded)
        return;
    // The model comes first, since the initial refresh clears marks through it and makeRow hands
    // it to the cards.
    m_checkModel = vopaCheckModelOf(this);
    collect();
    // Has to be true before the next steps: otherwise widget_setup shows an empty list and
    // reset_selection stops before it touches the marks.
    m_loaded = true;
    hideKeyboard();
    refresh(true);
    reset_selection();
}

void VopaSharePickerBase::refresh(bool isInitial) { widget_setup(isInitial); }

void VopaSharePickerBase::widget_setup(bool isInitial) {
    // Marks left in the model under the same keys would otherwise show as ticked while m_selected
    // is empty.
    if (isInitial)
        clearMarksQuietly();
    // Sorting precedes shownKeys so that key i and row i mean the same entry.
    sortShown();
    // Reached when text is typed before startNow has run.
    if (!m_loaded) {
        m_list->reset(0, kRowHeight, {});
        return;
    }
    // The keys are copied into the lambda, while makeRow reads the live list by index. Whatever
    // changes the shown list therefore has to be followed by refresh, or keys and rows drift
    // apart.
    const QStringList keys = shownKeys();
    m_list->reset(
        shownCount(), kRowHeight, [this](int index, QWidget* parent) { return makeRow(index, parent); },
        [keys](int index) { return keys.value(index); });
}

// Keeps each key once, in the order of ticking, and reports even if the key was there already.
void VopaSharePickerBase::add_selection(const QString& key) {
    if (!m_selected.contains(key))
        m_selected.append(key);
    reportSelection();
}

void VopaSharePickerBase::remove_selection(const QString& key) {
    m_selected.removeAll(key);
    reportSelection();
}

void VopaSharePickerBase::reportCount() {
    // The callback's bool answer is not used here.
    if (m_onCount)
        m_onCount(int(m_selected.size()));
}

void VopaSharePickerBase::reportSelection() {
    if (!m_onSelection)
        return;
    // Starting from an explicit array makes an empty selection come out as [] and not as null.
    ojson list = ojson::array();
    for (const QString& key : std::as_const(m_selected))
        list.push_back(key.toStdString());
    // The inner pair starts with a string, so the braces build an object: two ticked people give
    // {"usercodes": ["g1_u1", "g1_u2"]}.
    m_onSelection(ojson{{m_selectionName.toStdString(), list}});
}

void VopaSharePickerBase::rowToggle(const QString& key) {
    hideKeyboard();
    if (!m_checkModel)
        return;
    // The model's mark decides the direction, not m_selected, so the tap always reverses the state
    // the model holds.
    const bool was = m_checkModel->getCheckState(key);
    if (was)
        remove_selection(key);
    else
        add_selection(key);
    // The selection has been changed and reported by now; the count report follows last, so the
    // screen already has the new selection when the count arrives.
    m_checkModel->updateCheckState(key, !was);
    m_selectedCount = int(m_selected.size());
    reportCount();
}

void VopaSharePickerBase::toggleAll() {
    if (!m_checkModel)
        return;
    // Flipped before the loop, which reads the new value: the first press turns true into false
    // and ticks rows. Ticking single rows does not change this flag.
    m_isAllReleased = !m_isAllReleased;
    hideKeyboard();
    QList<QPair<QString, std::optional<bool>>> batch;
    // Covers the shown rows only. During a search, "all" adds just the matches, and releasing
    // removes just the matches and keeps other ticked rows.
    for (const QString& key : shownKeys()) {
        batch.append({key, !m_isAllReleased});
        if (m_isAllReleased)
            remove_selection(key);
        else
            add_selection(key);
    }
    // The marks go to the model in one batch, whereas every add or remove above has already sent
    // its own selection report.
    m_checkModel->updateCheckStateBatch(batch);
    if (m_selectionName == QLatin1String("usercodes"))
        zorvDebugPrint(QStringLiteral("selectionCodes : [") + m_selected.join(QStringLiteral(", ")) +
                       QLatin1Char(']'));
    m_selectedCount = int(m_selected.size());
    reportCount();
    reportSelection();
    updateAllText();
}

void VopaSharePickerBase::reset_selection() {
    m_selected.clear();
    reportSelection();
    // The zero is sent before the load check, so the screen hears it even if the picker has not
    // started.
    if (m_onCount)
        m_onCount(0);
    if (!m_loaded || !m_checkModel)
        return;
    QList<QPair<QString, std::optional<bool>>> batch;
    for (const QString& key : shownKeys()) {
        batch.append({key, false});
        remove_selection(key);
    }
    m_checkModel->updateCheckStateBatch(batch);
    m_selectedCount = int(m_selected.size());
    // The room picker switches this second report off through countAfterReset; the friend picker
    // keeps the default and reports again.
    if (countAfterReset())
        reportCount();
    updateAllText();
}

void VopaSharePickerBase::updateAllText() {
    // The label names what the next press does: "all" while released, "release" after everything
    // shown was ticked.
    m_allButton->setText(getLocalizedLabel(m_isAllReleased ? QStringLiteral("all") : QStringLiteral("release")));
}

// ---- the friend picker

VopaShareToFriendView::VopaShareToFriendView(bool isOnlyCurrentGroup, VopaShareCountCallback onCount,
                                             VopaShareSelectionCallback onSelection, QWidget* parent)
    : VopaSharePickerBase(QStringLiteral("usercodes"),
                          QStringLiteral("이름, 사용자 정보 (ex: 국어 선생님, 학생이름 보호자 또는 학부모)"),
                          std::move(onCount), std::move(onSelection), parent),
      m_isOnlyCurrentGroup(isOnlyCurrentGroup) {
    setObjectName(QStringLiteral("VopaShareToFriendView"));
    zorvDebugPrint(QStringLiteral("✅ 공유하기: 화면 초기화 _VopaShareToFriendViewState initState()"));
}

void VopaShareToFriendView::collect() {
    m_whole = vopaShareFriendCandidates(m_isOnlyCurrentGroup);
    m_searched.clear();
    m_searchedIsWhole = true;
}

void VopaShareToFriendView::search(const QString& text) {
    // An empty text returns to the whole list without copying it; searchedUserData picks the list
    // by this flag.
    m_searchedIsWhole = text.isEmpty();
    // Always searches m_whole and not the last result, so deleting a letter can bring people back.
    m_searched = m_searchedIsWhole ? UserList{} : vopaShareFriendSearch(m_whole, text);
}

QStringList VopaShareToFriendView::wholeKeys() const {
    QStringList out;
    for (const UserPtr& u : m_whole)
        out << vopaShareFriendKey(*u);
    return out;
}

QStringList VopaShareToFriendView::shownKeys() const {
    QStringList out;
    for (const UserPtr& u : searchedUserData())
        out << vopaShareFriendKey(*u);
    return out;
}

int VopaShareToFriendView::shownCount() const {
    const UserList& shown = searchedUserData();
    // A list holding only the user with code "0" counts as empty, so no row is built for it.
    if (shown.size() == 1 && shown.first()->userCode == kNobody)
        return 0;
    return int(shown.size());
}

QWidget* VopaShareToFriendView::makeRow(int index, QWidget* parent) {
    const UserList& shown = searchedUserData();
    if (index < 0 || index >= shown.size())
        return nullptr;
    const UserPtr user = shown.at(index);
    const User viewer = viewerOf(VOPA_INTERFACE_INSTANCE);
    const VopaShareRowTexts t = vopaShareFriendRowTexts(viewer, *user);
    VopaListCardOptions o;
    o.selectionCode = vopaShareFriendKey(*user);
    o.use_checkbutton = true;
    o.model = m_checkModel;
    o.titleColor = t.titleColor;
    o.descriptionColor = t.descriptionColor;
    o.onUserListPressed = [] {};
    // The card keeps the tap handler, so it holds a guarded pointer that turns null when the
    // picker is destroyed.
    QPointer<VopaShareToFriendView> self(this);
    const QString key = o.selectionCode;
    const auto tap = [self, key] {
        if (self)
            self->rowToggle(key);
    };
    // The frame depends on position as well as person: the own record is framed when it heads the
    // shown list, in a search result too, and is a plain card anywhere else.
    const bool ownFirst = index == 0 && viewer.userCode != kNobody && user->userCode == viewer.userCode;
    if (!ownFirst)
        return new VopaListCardWidget(t.description, user->userimage, tap, user->userimagethumb, t.title,
                                      VopaListCardType::selectitem, o, parent);
    // The own row, framed: a full-width line above and a margined one below.
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("shareOwnRow"));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(VopaDivider::divider_h1wgrey25_forever(frame));
    col->addWidget(new VopaListCardWidget(t.description, user->userimage, tap, user->userimagethumb, t.title,
                                          VopaListCardType::selectitem, o, frame),
                   1);
    col->addWidget(VopaDivider::divider_h1wgrey25(frame));
    return frame;
}

// ---- the room picker

VopaShareToRoomView::VopaShareToRoomView(QString sourceRoomCode, bool isOnlyCurrentGroup,
                                         VopaShareCountCallback onCount, VopaShareSelectionCallback onSelection,
                                         QWidget* parent)
    : VopaSharePickerBase(QStringLiteral("chatdriver"), QStringLiteral("방 제목, 이름, 속성 '우리의 방'"),
                          std::move(onCount), std::move(onSelection), parent),
      m_sourceRoomCode(std::move(sourceRoomCode)), m_isOnlyCurrentGroup(isOnlyCurrentGroup) {
    setObjectName(QStringLiteral("VopaShareToRoomView"));
    zorvDebugPrint(QStringLiteral("✅ 공유하기: 화면 초기화 _VopaShareToRoomViewState initState()"));
}

void VopaShareToRoomView::collect() {
    m_whole = vopaShareRoomCandidates(m_sourceRoomCode, m_isOnlyCurrentGroup);
    m_searched.clear();
    m_searchedIsWhole = true;
    m_lastSearch.clear();
}

void VopaShareToRoomView::search(const QString& text) {
    if (text.isEmpty()) {
        m_searchedIsWhole = true;
        m_searched.clear();
        // Forgetting the text matters: after "abc", an empty field and "abc" again, the test below
        // would otherwise return early and leave the whole list showing.
        m_lastSearch.clear();
        return;
    }
    if (text == m_lastSearch)
        return;
    m_searchedIsWhole = false;
    // Filters m_whole afresh, so a shorter text can widen the result again.
    m_searched = vopaShareRoomSearch(m_whole, text);
    m_lastSearch = text;
}

void VopaShareToRoomView::sortShown() {
    // Sorts the same list that searchedChatData returns. m_whole is reordered in place, so later
    // searches start from the recent-first order.
    if (m_searchedIsWhole)
        vopaShareSortByRecent(m_whole);
    else
        vopaShareSortByRecent(m_searched);
}

QStringList VopaShareToRoomView::wholeKeys() const {
    QStringList out;
    for (const VopaChatDataPtr& c : m_whole)
        out << vopaShareRoomKey(*c);
    return out;
}

QStringList VopaShareToRoomView::shownKeys() const {
    QStringList out;
    for (const VopaChatDataPtr& c : searchedChatData())
        out << vopaShareRoomKey(*c);
    return out;
}

int VopaShareToRoomView::shownCount() const { return int(searchedChatData().size()); }

QWidget* VopaShareToRoomView::makeRow(int index, QWidget* parent) {
    const QList<VopaChatDataPtr>& shown = searchedChatData();
    if (index < 0 || index >= shown.size())
        return nullptr;
    const VopaChatDataPtr chat = shown.at(index);
    // Used without a null test below, because the candidates and the search both keep only chats
    // with room info.
    const RoomMainPtr room = chat->getRoomInfo();
    const VopaShareRowTexts t = vopaShareRoomRowTexts(*chat);
    VopaListCardOptions o;
    o.selectionCode = vopaShareRoomKey(*chat);
    o.use_checkbutton = true;
    o.model = m_checkModel;
    o.titleColor = t.titleColor;
    o.descriptionColor = t.descriptionColor;
    // Carries the grey tint of type "1" rooms to the card; friend rows leave this option at its
    // default.
    o.baseColor = t.baseColor;
    o.onUserListPressed = [] {};
    QPointer<VopaShareToRoomView> self(this);
    const QString key = o.selectionCode;
    return new VopaListCardWidget(
        t.description, room->roomImageUrl,
        [self, key] {
            if (self)
                self->rowToggle(key);
        },
        room->roomThumbUrl, t.title, VopaListCardType::selectitem, o, parent);
}
