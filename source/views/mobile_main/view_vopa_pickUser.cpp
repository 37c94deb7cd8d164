/*
 * Collects the users a picker may offer, narrows them by typed words and shows them as a checkable
 * list. The collected list stays whole while a search fills a second one; whichever is current is
 * sorted and handed to a scroll area that builds widgets just for the rows in view. Ticks live in
 * two places that change together: a check model shared with other pages, and the picker's own
 * list of chosen codes. Loading waits until the picker has been shown, because the model is looked
 * up from its place in the widget tree. Completion hands over the chosen users, clears the ticks
 * and closes the page.
 */
#include "views/mobile_main/view_vopa_pickUser.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/manage_group/group_edit_view.h"
#include "views/mobile_main/view_vopa_chat_InviteMembers.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_memberList.h"
#include "vopa_provider_tree.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace {

const QString kZero = QStringLiteral("0");
const QString kSupport = QStringLiteral("1");

bool isLeftOut(const QString& code, const QString& me) { return code == kSupport || code == kZero || code == me; }

// The pool entries of one group by user code (active ones, or all of them), first entry winning as
// the pool look-up does.
QHash<QString, UserPtr> groupIndex(const UserList& pool, const QString& groupcode, bool withRetired) {
    QHash<QString, UserPtr> index;
    // The filter comes before the duplicate check, so an inactive entry does not block a later
    // active one with the same user code.
    for (const UserPtr& u : pool)
        if (u && u->groupCode == groupcode && (withRetired || u->del_yn == QLatin1String("N")) && !index.contains(u->userCode))
            index.insert(u->userCode, u);
    return index;
}

// One search word: its lower-cased text, matched against the display name and search text, else
// as initial consonants against the name.
struct SearchWord {
    QString lower;
    bool matches(const User& u) const {
        if ((getUserNameFromInfomation(u) + u.searching_table).toLower().contains(lower))
            return true;
        // Tried only when the plain text did not match.
        return !CHO_HANGUL({u.userName.toLower()}).events2(lower).isEmpty();
    }
};

// The texts a record is searched by, made once and made again only when one of the record's texts
// they come from has changed.
struct SearchEntry {
    std::array<QString, 9> from;
    QString text; // display name and search text, lower-cased
    QString name; // the user name, lower-cased
};
// Must list each field that the cached texts are made from. If one were missing, a change to it
// would go unnoticed and the search would run on the old text.
std::array<QString, 9> searchSources(const User& u) {
    return {u.userType, u.userName, u.subject, u.usergrade, u.userclass, u.usernumber, u.userdept, u.userduty,
            u.searching_table};
}

// Each word filters what the previous words left, so an entry must match all of them, in whatever
// order they were typed. Repeated spaces give empty words, which are skipped; a text of spaces
// alone returns the whole list. The order of the entries is kept.
template <class T, class Get> QList<T> searchWords(const QList<T>& whole, const QString& text, Get user) {
    QList<T> result = whole;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (word.isEmpty())
            continue;
        const SearchWord w{word.toLower()};
        QList<T> kept;
        kept.reserve(result.size());
        for (const T& e : std::as_const(result)) {
            const UserPtr& u = user(e);
            if (u && w.matches(*u))
                kept.append(e);
        }
        result = std::move(kept);
    }
    return result;
}

} // namespace

// Gathers in two passes: the members of the group's rooms, then the group's own members under a
// rule by the viewer's type. That rule does not apply to the first pass, so somebody who shares a
// room with the viewer is offered even if the second pass would refuse them. The result stands in
// the order found; sorting is left to the view.
VopaPickerCandidates vopaCollectPickerCandidates(const GroupMain& group) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const User viewer = central.currentUser ? *central.currentUser : VOPA_INTERFACE_PROVIDER::placeholderUser();
    const QString me = viewer.userCode;
    VopaPickerCandidates whole;
    QSet<QString> keys;
    // Each user once, by group and user code.
    const auto add = [&](const UserPtr& u) {
        // The group is part of the key because a room can carry another group code than the group
        // asked for. User 7 of groups A and B gives "A/7" and "B/7", two separate entries.
        const QString key = u->groupCode + QLatin1Char('/') + u->userCode;
        if (keys.contains(key))
            return;
        keys.insert(key);
        whole.append({false, u});
    };

    // This viewer gets each pool entry of the group except itself, whatever its del_yn says, and
    // neither rooms nor relations are looked at.
    if (me == kSupport) {
        for (const UserPtr& u : std::as_const(central.userPool))
            if (u && u->userCode != me && u->groupCode == group.groupCode)
                add(u);
        return whole;
    }

    // The pool is scanned once per group code, at the first question about that group, instead of
    // once per member. A code without an active pool entry gives a null pointer, which both passes
    // skip.
    QHash<QString, QHash<QString, UserPtr>> indexes;
    const auto pick = [&](const QString& groupcode, const QString& usercode) -> UserPtr {
        auto it = indexes.find(groupcode);
        if (it == indexes.end())
            it = indexes.insert(groupcode, groupIndex(central.userPool, groupcode, false));
        return it->value(usercode);
    };

    for (const VopaChatDataPtr& chat : central.getChatDataByGroupInfo(group)) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (!room || room->privateType == QLatin1String("2"))
            continue;
        for (const QString& code : std::as_const(room->memberCodes)) {
            const UserPtr u = pick(room->groupCode, code);
            if (u && !isLeftOut(u->userCode, me))
                add(u);
        }
    }

    User self = viewer;
    QSet<QString> related;
    for (const UserPtr& r : self.userRelations())
        related.insert(r->userCode);
    const QString type = viewer.userType;
    for (const UserPtr& member : std::as_const(group.groupMembers)) {
        if (!member)
            continue;
        const UserPtr u = pick(group.groupCode, member->userCode);
        if (!u)
            continue;
        // Viewer type "1" takes every member. Type "2" takes everyone except those of type "3" who
        // are not related to the viewer. Type "3" takes related users only, and a viewer of
        // another type gets nobody from this pass.
        bool take = false;
        if (type == QLatin1String("1"))
            take = true;
        else if (type == QLatin1String("2"))
            take = !(u->userType == QLatin1String("3") && !related.contains(u->userCode));
        else if (type == QLatin1String("3"))
            take = related.contains(u->userCode);
        if (take && !isLeftOut(u->userCode, me))
            add(u);
    }
    return whole;
}

VopaPickerCandidates vopaPickerSearch(const VopaPickerCandidates& whole, const QString& text) {
    if (text.isEmpty())
        return whole;
    return searchWords(whole, text, [](const VopaPickerCandidate& c) -> const UserPtr& { return c.userinfo; });
}

// Remembers the lower-cased texts between keystrokes. Records are keyed by address, and a new
// record may reuse the address of a deleted one; comparing the source fields catches that as well
// as an edit. The reference returned by of() is good only until the next call, since an insertion
// can move the entries.
struct VopaPickerSearchIndex {
    QHash<const User*, SearchEntry> entries;
    const SearchEntry& of(const User& u) {
        SearchEntry& e = entries[&u];
        std::array<QString, 9> from = searchSources(u);
        // A fresh entry has a null text. Without this test, a record whose nine fields are all
        // empty would look unchanged and never be filled.
        if (e.text.isNull() || e.from != from) {
            e.text = (getUserNameFromInfomation(u) + u.searching_table).toLower();
            e.name = u.userName.toLower();
            e.from = std::move(from);
        }
        return e;
    }
};

// Matches by the same rule as SearchWord::matches, but on the cached texts. A change to the rule
// has to be made in both places, or this search and the one without an index will give different
// results.
VopaPickerCandidates vopaPickerSearch(const VopaPickerCandidates& whole, const QString& text,
                                      VopaPickerSearchIndex& index) {
    if (text.isEmpty())
        return whole;
    VopaPickerCandidates result = whole;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (word.isEmpty())
            continue;
        const QString lower = word.toLower();
        VopaPickerCandidates kept;
        kept.reserve(result.size());
        for (const VopaPickerCandidate& c : std::as_const(result)) {
            if (!c.userinfo)
                continue;
            const SearchEntry& e = index.of(*c.userinfo);
            if (e.text.contains(lower) || !CHO_HANGUL({e.name}).events2(lower).isEmpty())
                kept.append(c);
        }
        result = std::move(kept);
    }
    return result;
}

UserList vopaUserSearch(const UserList& users, const QString& text) {
    if (text.isEmpty())
        return users;
    return searchWords(users, text, [](const UserPtr& u) -> const UserPtr& { return u; });
}

// The title and description are plain unless a type "1" viewer looks at a type "3" member. Then
// the description is replaced by what the member's relations say: type "2" relations are named
// first, other relations only if there are none of those, and a coloured notice appears if there
// are no relations at all.
VopaUserRowTexts vopaUserRowTexts(const User& viewer, const User& member) {
    VopaUserRowTexts t;
    t.title = getUserNameFromInfomation(member);
    t.description = member.userdesc;
    if (viewer.userType != QLatin1String("1") || member.userType != QLatin1String("3"))
        return t;
    t.titleColor = QColor::fromRgba(0xFFFF8A00);
    User m = member;
    const UserList relations = m.userRelations();
    // Only the first name is written out and the others are counted. With three type "2" relations
    // the text names the first and gives 3 - 1 = 2 for the rest; with one there is no count.
    UserList students;
    for (const UserPtr& u : relations)
        if (u && u->userType == QLatin1String("2"))
            students.append(u);
    const QString linked = getLocalizedLabel(QStringLiteral("linked_user"));
    if (!students.isEmpty()) {
        const QString first = getUserNameFromInfomation(*students.first());
        t.description = students.size() == 1 ? first + QStringLiteral(" 의 보호자")
                                             : first + QStringLiteral(" 외 ") + QString::number(students.size() - 1) +
                                                   QStringLiteral("명 학생 의 보호자");
        t.title += QStringLiteral(" - 보호자");
    } else if (!relations.isEmpty()) {
        const QString first = getUserNameFromInfomation(*relations.first());
        t.description = relations.size() == 1 ? first + QStringLiteral(" 과 ") + linked
                                              : first + QStringLiteral(" 외 ") + QString::number(relations.size() - 1) +
                                                    QStringLiteral("명 과 ") + linked;
        t.title += QStringLiteral(" - ") + linked;
    } else {
        t.description = getLocalizedLabel(QStringLiteral("no_registered_children_or_linked_users"));
        t.descriptionColor = QColor::fromRgba(0xFFFF2A20);
    }
    return t;
}

// The fallback model is one static object, so all contexts without a provider tree share their
// ticks. It outlives each picker, which is why pickers untick their entries when they finish.
VopaListCardModel* vopaCheckModelOf(const QObject* context) {
    if (VopaProviderTree* tree = VopaProviderTree::of(context))
        return &tree->listCardModel();
    static VopaListCardModel processModel;
    return &processModel;
}

// ---- the lazy list

VopaLazyRows::VopaLazyRows(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("vopaLazyRows"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget is sized by placeContent to the height of the full list, which gives the
    // scroll bar its true range although few rows exist. Letting the scroll area resize it would
    // undo that.
    setWidgetResizable(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("vopaLazyRowsContent"));
    setWidget(m_content);
    // The rows sit on the page's white, not on the window colour of a scroll area (the pages'
    // style sheets would reset a palette).
    setStyleSheet(QStringLiteral("QScrollArea#vopaLazyRows, QScrollArea#vopaLazyRows > QWidget,"
                                 " #vopaLazyRowsContent { background: white; border: none; }"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    m_content->installEventFilter(this);
}

void VopaLazyRows::usePaletteWhite() {
    // Under a style sheet every row widget is polished and painted through it; a page without one
    // above the list gets the same white from the viewport's palette, drawn once under the rows.
    setStyleSheet(QString());
    QPalette white = viewport()->palette();
    white.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(white);
    viewport()->setAutoFillBackground(true);
    m_content->setAutoFillBackground(false);
}

// Takes ownership of the header and deletes the one before it, so the current header must not be
// passed in again. Null leaves the list without a header.
void VopaLazyRows::setHeader(QWidget* header) {
    delete m_header;
    m_header = header;
    if (m_header) {
        m_header->setParent(m_content);
        m_header->installEventFilter(this);
        m_header->show();
    }
    placeContent();
}

// Starts a new list while saving widgets: the present rows go into a spare store under their keys,
// and laying out the new list takes them back from there before it asks the factory. This needs a
// key function for both the old and the new list, and an unchanged row height. A row taken back is
// not rebuilt, so a key must stand for the same content in both lists.
void VopaLazyRows::reset(int count, int rowHeight, RowFactory factory, RowKey keyOf) {
    const bool keeping = keyOf && m_keyOf && rowHeight == m_rowHeight;
    if (!keeping)
        dropSpare(0);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // The key noted when the row was built is used, not a fresh call of the old key function:
        // the data behind that function may already be the new list, where the index means another
        // row.
        const QString key = m_rowKeys.value(it.key());
        // The store holds one widget per key. A row without a key, or a second one with the same
        // key, is deleted instead.
        if (keeping && !key.isNull() && !m_spare.contains(key)) {
            m_spare.insert(key, it.value());
            m_spareOrder.removeOne(key);
            m_spareOrder.append(key);
        } else {
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    m_rows.clear();
    m_rowKeys.clear();
    m_count = std::max(0, count);
    m_rowHeight = std::max(1, rowHeight);
    m_factory = std::move(factory);
    m_keyOf = std::move(keyOf);
    // Runs before the hiding below, so that rows which stay in view leave the store first and are
    // not hidden and shown again.
    placeContent();
    // Kept rows that did not come back wait hidden, the latest few screens of them, for a search
    // that is typed back or cleared.
    for (QWidget* w : std::as_const(m_spare))
        w->hide();
    // A viewport of 600 with rows of 60 counts as 600 / 60 + 2 = 12 rows per screen. At least one
    // pixel of height is assumed, as the viewport may not be laid out yet.
    dropSpare(kSpareScreens * (std::max(viewport()->height(), 1) / m_rowHeight + 2));
}

// Drops from the front of the order list, where the oldest keys stand, until at most `keep`
// remain. Zero empties the store.
void VopaLazyRows::dropSpare(qsizetype keep) {
    while (m_spareOrder.size() > keep) {
        if (QWidget* w = m_spare.take(m_spareOrder.takeFirst())) {
            w->hide();
            w->deleteLater();
        }
    }
}

void VopaLazyRows::setFooterSpace(int px) {
    m_footer = std::max(0, px);
    placeContent();
}

QList<QWidget*> VopaLazyRows::builtRows() const {
    QList<int> keys = m_rows.keys();
    std::sort(keys.begin(), keys.end());
    QList<QWidget*> out;
    for (int k : keys)
        out << m_rows.value(k);
    return out;
}

// Sets the full height and then lays out the rows. With a header of 48 and 100 rows of 60 the
// content is 6048 high, plus the footer space. layoutRows is called directly because a new size
// need not move the scroll bar, whose signal would otherwise trigger it.
void VopaLazyRows::placeContent() {
    const int w = viewport()->width();
    const int headerH = m_header ? m_header->heightForWidth(w) > 0 ? m_header->heightForWidth(w) : m_header->sizeHint().height() : 0;
    if (m_header)
        m_header->setGeometry(0, 0, w, headerH);
    m_content->resize(w, headerH + m_count * m_rowHeight + m_footer);
    layoutRows();
}

void VopaLazyRows::layoutRows() {
    const int headerH = m_header ? m_header->height() : 0;
    const int top = verticalScrollBar()->value();
    const int h = std::max(viewport()->height(), 1);
    const int w = viewport()->width();
    // The range runs from `first` up to but not including `last`. With a header of 48, rows of 60,
    // a viewport of 600 and a scroll position of 300, first is 252 / 60 = 4 and last is 852 / 60 +
    // 1 = 15, so rows 4 to 14 exist. The clamp covers a header taller than the scroll position,
    // and an empty list.
    const int first = std::clamp((top - headerH) / m_rowHeight, 0, m_count);
    const int last = std::clamp((top + h - headerH) / m_rowHeight + 1, 0, m_count);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() >= last) {
            // Rows that scroll out are deleted, not put into the spare store; only reset fills
            // that. They are hidden at once because the deletion waits for the event loop.
            it.value()->hide();
            it.value()->deleteLater();
            m_rowKeys.remove(it.key());
            it = m_rows.erase(it);
        } else {
            it.value()->setGeometry(0, headerH + it.key() * m_rowHeight, w, m_rowHeight);
            ++it;
        }
    }
    if (!m_factory)
        return;
    for (int i = first; i < last; ++i) {
        if (m_rows.contains(i))
            continue;
        // A null key, or no key function, means the row is always built new. A row found in the
        // store has to leave both the store and its order list, or dropSpare would later count a
        // key that has no widget.
        const QString key = m_keyOf ? m_keyOf(i) : QString();
        QWidget* row = key.isNull() ? nullptr : m_spare.take(key);
        if (row)
            m_spareOrder.removeOne(key);
        if (!row)
            row = m_factory(i, m_content);
        // A factory may refuse an index by returning null. The place stays blank, and the factory
        // is asked again at the next layout.
        if (!row)
            continue;
        if (!key.isNull())
            m_rowKeys.insert(i, key);
        row->setGeometry(0, headerH + i * m_rowHeight, w, m_rowHeight);
        row->show();
        m_rows.insert(i, row);
    }
}

void VopaLazyRows::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    placeContent();
}

bool VopaLazyRows::eventFilter(QObject* watched, QEvent* event) {
    // The header's wanted height may have changed. The filter sees the event before the header
    // does, so the new placement waits for the next turn of the event loop.
    if (watched == m_header && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { placeContent(); });
    return QScrollArea::eventFilter(watched, event);
}

void VopaLazyRows::wheelEvent(QWheelEvent* e) {
    // Turning the wheel upwards while already at the top counts as a pull. The event still goes on
    // to the scroll area.
    if (verticalScrollBar()->value() == 0 && e->angleDelta().y() > 0)
        emit pulledAtTop();
    QScrollArea::wheelEvent(e);
}

// ---- the picker template

VopaUserPickerBase::VopaUserPickerBase(GroupMain group, QString title, QWidget* parent)
    : QWidget(parent), m_group(std::move(group)), m_title(std::move(title)) {
    setObjectName(QStringLiteral("VopaUserPicker"));
    // White by palette: a style sheet here would style every row below it.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_barSlot = new QWidget(this);
    auto* barLay = new QVBoxLayout(m_barSlot);
    barLay->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_barSlot);
    m_list = new VopaLazyRows(this);
    // Has to follow the list's constructor, which sets a style sheet; this call removes it again.
    m_list->usePaletteWhite();
    m_list->setHeader(buildSearchElemets());
    col->addWidget(m_list, 1);
    rebuildBar();
}

VopaUserPickerBase::~VopaUserPickerBase() = default;

void VopaUserPickerBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started)
        return;
    // Set before the timer runs, so that being hidden and shown again in the meantime does not
    // queue a second start.
    m_started = true;
    // After the first frame: by then the sheet has taken the picker into its window.
    QTimer::singleShot(0, this, [this] {
        m_started = false;
        startNow();
    });
}

// Does its work once, guarded by m_loaded: if it is called directly before the timer fires, the
// timer's own call returns at once. m_loaded must be set before refresh, because until then
// widget_setup shows an empty list, and the model must be known before rows are made, because each
// row receives it.
void VopaUserPickerBase::startNow() {
    if (m_loaded)
        return;
    m_started = true;
    m_checkModel = vopaCheckModelOf(this);
    update_userList_wholeData();
    m_loaded = true;
    afterLoad();
    refresh();
}

void VopaUserPickerBase::update_userList_wholeData() {
    m_whole = vopaCollectPickerCandidates(m_group);
    // The derived picker removes its exclusions here, before anything is shown, so neither the
    // search nor the select-all button meets them.
    removeCandidates(m_whole);
    m_searchedIsWhole = true;
    m_searched.clear();
}

void VopaUserPickerBase::updateSearched_userData() {
    const QString text = m_searchField ? m_searchField->text() : QString();
    if (text.isEmpty()) {
        m_searchedIsWhole = true;
        m_searched.clear();
        return;
    }
    // The flag tells a search without hits from no search at all, since m_searched is empty in
    // both cases. The index is created at the first search and kept, so later keystrokes reuse its
    // texts.
    m_searchedIsWhole = false;
    if (!m_searchIndex)
        m_searchIndex = std::make_unique<VopaPickerSearchIndex>();
    m_searched = vopaPickerSearch(m_whole, text, *m_searchIndex);
}

void VopaUserPickerBase::refresh() { widget_setup(); }

// Sorts the current list in place by user name and gives it to the row list. The sort is stable,
// so users with equal names keep the order in which they were collected. Names compare by
// character code, not by the rules of a language.
void VopaUserPickerBase::widget_setup() {
    VopaPickerCandidates& list = m_searchedIsWhole ? m_whole : m_searched;
    if (!list.isEmpty())
        std::stable_sort(list.begin(), list.end(), [](const VopaPickerCandidate& a, const VopaPickerCandidate& b) {
            return a.userinfo->userName < b.userinfo->userName;
        });
    if (!m_loaded) {
        m_list->reset(0, 60, {});
        return;
    }
    // Rows are kept by user code across searches: a row shows the same user wherever it stands.
    m_list->reset(
        int(list.size()), 60, [this](int index, QWidget* parent) { return makeRow(index, parent); },
        [this](int index) { return searchedUserData().at(index).userinfo->userCode; });
}

QWidget* VopaUserPickerBase::makeRow(int index, QWidget* parent) {
    const VopaPickerCandidates& list = searchedUserData();
    if (index < 0 || index >= list.size())
        return nullptr;
    const UserPtr user = list.at(index).userinfo;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const User viewer = central.currentUser ? *central.currentUser : VOPA_INTERFACE_PROVIDER::placeholderUser();
    const VopaUserRowTexts t = vopaUserRowTexts(viewer, *user);
    VopaListCardOptions o;
    o.selectionCode = user->userCode;
    o.use_checkbutton = true;
    o.model = m_checkModel;
    o.titleColor = t.titleColor;
    o.descriptionColor = t.descriptionColor;
    o.onUserListPressed = [] {};
    QPointer<VopaUserPickerBase> self(this);
    // The row remembers the user code and not its index, because a kept row can stand at another
    // index after a search.
    const QString code = user->userCode;
    auto* card = new VopaListCardWidget(
        t.description, user->userimage,
        [self, code] {
            if (self)
                self->rowToggle(code);
        },
        user->userimagethumb, t.title, VopaListCardType::selectitem, o, parent);
    return card;
}

VopaPickerSearchRow vopaPickerSearchRow(const QString& hint) {
    VopaPickerSearchRow r;
    // Created without a parent. The caller has to place it, as the picker does by making it the
    // list's header.
    r.row = new QWidget;
    r.row->setObjectName(QStringLiteral("pickerSearchRow"));
    auto* row = new QHBoxLayout(r.row);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    r.all = new QPushButton(getLocalizedLabel(QStringLiteral("all")), r.row);
    r.all->setObjectName(QStringLiteral("pickerAll"));
    r.all->setFlat(true);
    r.all->setFont(vopaFont(15, QFont::DemiBold));
    r.all->setCursor(Qt::PointingHandCursor);
    r.all->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:black;padding:0 6px;}"));
    row->addWidget(r.all);
    r.field = new QLineEdit(r.row);
    r.field->setObjectName(QStringLiteral("pickerSearchField"));
    r.field->setFixedHeight(36);
    r.field->setFont(vopaFont(15));
    r.field->setPlaceholderText(hint);
    r.field->setClearButtonEnabled(true);
    r.field->addAction(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(20, 20), 2.0)),
        QLineEdit::LeadingPosition);
    r.field->setStyleSheet(
        QStringLiteral("QLineEdit{background:#F2F2F4;border:none;border-radius:10px;padding:0 8px;}"));
    row->addWidget(r.field, 1);
    return r;
}

void vopaReplaceBarInSlot(QWidget* slot, VopaNavigationBar*& current, VopaNavigationBar* bar) {
    if (current) {
        // replaceWidget hands back the layout item of the old bar, which the caller must delete;
        // the bar widget itself is not part of it and is removed separately. `current` is a
        // reference, so the caller's pointer moves on to the new bar.
        delete slot->layout()->replaceWidget(current, bar);
        current->hide();
        current->deleteLater();
    } else {
        slot->layout()->addWidget(bar);
    }
    current = bar;
    bar->show();
}

QWidget* VopaUserPickerBase::buildSearchElemets() {
    const VopaPickerSearchRow r = vopaPickerSearchRow(getLocalizedLabel(QStringLiteral("search_user_hint")));
    connect(r.all, &QPushButton::clicked, this, [this] { toggleAll(); });
    m_searchField = r.field;
    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        // The search result must be renewed before the refresh, which only displays whichever list
        // is current.
        updateSearched_userData();
        refresh();
    });
    return r.row;
}

void VopaUserPickerBase::rebuildBar() {
    VopaNavigationBarOptions o;
    o.label_number = m_selectedCount;
    o.disable_complete = m_selectedCount < 1;
    QPointer<VopaUserPickerBase> self(this);
    // The bar's callbacks hold a weak pointer, so a tap that arrives after the picker is gone does
    // nothing.
    o.onCloseEvent = [self] {
        if (self)
            self->onClose();
    };
    o.onTapCompleteEvent = [self] {
        if (self)
            vopaSignalDetach(self->complete(), "user picker completion", zorvDebugPrint);
    };
    auto* bar = new VopaNavigationBar(VopaAppBarType::invite, m_title, o, m_barSlot);
    bar->setObjectName(QStringLiteral("pickerBar"));
    vopaReplaceBarInSlot(m_barSlot, m_bar, bar);
}

void VopaUserPickerBase::setSelectedCount(int count) {
    if (count == m_selectedCount)
        return;
    const bool wasDisabled = m_selectedCount < 1;
    m_selectedCount = count;
    // Whether completion is possible is fixed when a bar is built, so crossing between none and
    // some needs a new bar: going from 0 to 1 rebuilds it, going from 1 to 2 only changes the
    // number.
    if (wasDisabled != (count < 1))
        rebuildBar();
    else
        m_bar->setLabelNumber(count);
}

void VopaUserPickerBase::add_selection(const QString& code) {
    if (!m_selectedUserCodes.contains(code))
        m_selectedUserCodes.append(code);
}

void VopaUserPickerBase::remove_selection(const QString& code) { m_selectedUserCodes.removeAll(code); }

// The check model decides what the tap means, and then the code list and the model both move to
// the opposite state. The derived picker is told last, when the count and the bar are already up
// to date.
void VopaUserPickerBase::rowToggle(const QString& code) {
    if (!m_checkModel)
        return;
    const bool was = m_checkModel->getCheckState(code);
    if (was)
        remove_selection(code);
    else
        add_selection(code);
    m_checkModel->updateCheckState(code, !was);
    setSelectedCount(int(m_selectedUserCodes.size()));
    onRowTapped(code, !was);
}

void VopaUserPickerBase::toggleAll() {
    if (!m_checkModel)
        return;
    // Each press switches between ticking and unticking, whatever the single rows show. It touches
    // only the list on display: if a search shows 3 users and 2 others are already ticked,
    // selecting all gives 5. The model is changed in one batch instead of once per row.
    m_isAllReleased = !m_isAllReleased;
    QList<QPair<QString, std::optional<bool>>> batch;
    const VopaPickerCandidates& shown = searchedUserData();
    batch.reserve(shown.size());
    for (const VopaPickerCandidate& e : shown) {
        const QString& code = e.userinfo->userCode;
        batch.append({code, !m_isAllReleased});
        if (m_isAllReleased)
            remove_selection(code);
        else
            add_selection(code);
    }
    m_checkModel->updateCheckStateBatch(batch);
    setSelectedCount(int(m_selectedUserCodes.size()));
}

// Clears ticks in the shared model only. The picker's own code list is untouched, so a caller that
// wants both cleared must also clear the selection.
void VopaUserPickerBase::uncheckEntries(const VopaPickerCandidates& entries) {
    if (!m_checkModel)
        return;
    QList<QPair<QString, std::optional<bool>>> batch;
    batch.reserve(entries.size());
    for (const VopaPickerCandidate& e : entries)
        if (e.userinfo)
            batch.append({e.userinfo->userCode, false});
    m_checkModel->updateCheckStateBatch(batch);
}

void VopaUserPickerBase::onClose() {
    // The reset runs while the page is still there; closing comes second.
    closeReset();
    closePicker();
}

void VopaUserPickerBase::closePicker() {
    emit finished();
    vopaCloseCurrentPage(this);
}

// ---- the generic picker

VopaPickUserView::VopaPickUserView(GroupMain groupInfo, std::function<void(UserList)> onComplete,
                                   QStringList excludedUserCodes, QStringList excludedUserTypes, QWidget* parent)
    : VopaUserPickerBase(std::move(groupInfo), QStringLiteral("사용자 선택"), parent), m_onComplete(std::move(onComplete)),
      m_excludedUserCodes(std::move(excludedUserCodes)), m_excludedUserTypes(std::move(excludedUserTypes)) {
    setObjectName(QStringLiteral("VopaPickUserView"));

}

void VopaPickUserView::removeCandidates(VopaPickerCandidates& whole) {
    whole.removeIf([this](const VopaPickerCandidate& c) { return m_excludedUserTypes.contains(c.userinfo->userType); });
    whole.removeIf([this](const VopaPickerCandidate& c) { return m_excludedUserCodes.contains(c.userinfo->userCode); });
}

// Goes through the whole list, not the searched one, so ticks on users hidden by a search are
// cleared too.
void VopaPickUserView::flushCheckState() {
    uncheckEntries(wholeUserData());
    clearSelection();
}

// The chosen users are returned in list order, not in the order they were ticked. They are
// gathered before the flush, which empties the selection, and handed over before the page closes,
// because the code waiting for the sheet reads the result right after that.
QCoro::Task<void> VopaPickUserView::_completion() {
    UserList picked;
    for (const VopaPickerCandidate& e : wholeUserData())
        if (selectedUserCodes().contains(e.userinfo->userCode))
            picked.append(e.userinfo);
    if (m_onComplete)
        m_onComplete(picked);
    flushCheckState();
    closePicker();
    co_return;
}

// Opens the picker in a bottom sheet and resumes when the sheet has closed. The arguments are
// taken by value because they must outlive the suspension. An unknown group code falls back to the
// current group.
QCoro::Task<UserList> vopaPickUsersSheet(QPointer<QWidget> context, QString groupcode, QStringList excludedUserCodes,
                                         QStringList excludedUserTypes) {
    if (!context)
        co_return UserList{};
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    GroupMain group = central.currentGroup;
    for (const GroupMain& g : central.userGroups)
        if (g.groupCode == groupcode)
            group = g;
    // Shared between the completion callback and this coroutine. If the sheet is closed without
    // completion, nothing is written and the caller gets an empty list, the same as when nobody
    // was chosen.
    auto result = std::make_shared<UserList>();
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pickUserPanel"));
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* picker = new VopaPickUserView(
        std::move(group), [result](UserList users) { *result = std::move(users); }, std::move(excludedUserCodes),
        std::move(excludedUserTypes), panel);
    lay->addWidget(picker);
    // The sheet fills the window; the picker takes its lower 95 %.
    if (QWidget* w = context->window())
        lay->setContentsMargins(0, int(w->height() * 0.05), 0, 0);
    co_await showVopaBottomSheet(context, panel);
    co_return *result;
}

// Registers the pickers with the chat and group pages, which open them through these hooks, so it
// has to run before one is needed. The two factories create their views without a parent and leave
// placing them to the caller.
void installVopaUserPickers() {
    setVopaChatInvitePickerFactory(
        [](const GroupMain& group, QStringList memberCodes, std::function<QCoro::Task<void>(QStringList)> onDone) {
            return new VopaChatInviteMembersView(group, std::move(memberCodes), std::move(onDone));
        });
    setVopaChatMemberListFactory([](VopaChatDataPtr chatData, QString title, bool isNew) {
        return new VopaChatMemberList(std::move(title), std::move(chatData), isNew);
    });
    GroupEditPage::setUserPicker(&vopaPickUsersSheet);
}
