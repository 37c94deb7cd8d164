/*
 * Shows a room's members below a title bar, a search bar and a group header, either as grid rows
 * of five or as one card per row. The rows come from m_shown, which holds the room's cleaned
 * member list, filtered while there is a search text. updateUserList fetches the member codes,
 * recomputes m_shown and ends in rebuild, while the view toggles only set a flag and call rebuild.
 * rebuild turns that state into widgets by resetting the lazy list with a row builder. The
 * coroutines check a QPointer to the page after an await, because the page may be closed
 * meanwhile.
 */
#include "views/mobile_main/view_vopa_chat_memberList.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_list_headers.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "views/mobile_main/view_vopa_pickUser.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QToolButton* iconButton(const QString& name, const QString& resource, QColor color, int side, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(side, side));
    b->setIcon(QIcon(vopaTintedSvg(resource, color, QSize(side, side), 2.0)));
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    return b;
}

// Returns a copy of the signed-in user, or the placeholder user while none is set, so row code
// never has to handle a missing viewer.
User viewer() {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    return central.currentUser ? *central.currentUser : VOPA_INTERFACE_PROVIDER::placeholderUser();
}

} // namespace

VopaChatMemberList::VopaChatMemberList(QString title, VopaChatDataPtr chatData, bool isNew, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_chat(std::move(chatData)), m_isNew(isNew) {
    setObjectName(QStringLiteral("VopaChatMemberList"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#VopaChatMemberList{background:white;}"));
    m_shown = roomMembersClean();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_appBar = buildAppBar();
    col->addWidget(m_appBar);
    m_list = new VopaLazyRows(this);
    col->addWidget(m_list, 1);
    // buildHeader also creates m_searchField, so it has to run before the connect on that field
    // and before the first rebuild, which sizes it.
    m_list->setHeader(buildHeader());
    connect(m_list, &VopaLazyRows::pulledAtTop, this, [this] { vopaSignalDetach(_refreshList(), "member list refresh", zorvDebugPrint); });
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The text is stored before the update starts, since updateUserList reads m_searchText
        // rather than the field. For a room the server knows, the rebuild here still draws the old
        // m_shown; the filtered rows appear once the reply is in.
        m_searchText = text;
        vopaSignalDetach(updateUserList(), "member list search", zorvDebugPrint);
        rebuild();
    });
    rebuild();
    // A new room already has its rows from the members it was given, so only a room known to the
    // server starts with a request.
    if (!m_isNew)
        vopaSignalDetach(updateUserList(), "member list start", zorvDebugPrint);
}

VopaChatMemberList::~VopaChatMemberList() = default;

QWidget* VopaChatMemberList::buildAppBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("memberListAppBar"));
    bar->setFixedHeight(43);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#memberListAppBar{background:white;}"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    QToolButton* back = iconButton(QStringLiteral("memberListBack"), QStringLiteral(":/icons/arrow_back.svg"), Qt::black, 24, bar);
    back->setAccessibleName(QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, [this] { vopaCloseCurrentPage(this); });
    row->addWidget(back);
    auto* title = new QLabel(m_title, bar);
    title->setObjectName(QStringLiteral("memberListTitle"));
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(vopaFont(18, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color:#232C4B;"));
    row->addWidget(title, 1);
    QToolButton* search = iconButton(QStringLiteral("memberListSearch"), QStringLiteral(":/icons/search.svg"), Qt::black, 20, bar);
    connect(search, &QToolButton::clicked, this, [this] { seatchShow(); });
    row->addWidget(search);
    return bar;
}

QWidget* VopaChatMemberList::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("memberListHeader"));
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildSearchElemets(header));
    return header;
}

QWidget* VopaChatMemberList::buildSearchElemets(QWidget* parent) {
    auto* bar = new QWidget(parent);
    // rebuild finds the bar by this object name to show, hide and size it, so the two strings must
    // stay the same.
    bar->setObjectName(QStringLiteral("memberListSearchBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(4);
    row->addStretch(1);
    m_searchField = new QLineEdit(bar);
    m_searchField->setObjectName(QStringLiteral("memberListSearchField"));
    m_searchField->setFixedHeight(36);
    m_searchField->setFont(vopaFont(17));
    m_searchField->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_user_hint")));
    m_searchField->addAction(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(20, 20), 2.0)),
        QLineEdit::LeadingPosition);
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit{background:#F2F2F4;border:none;border-radius:10px;padding:0 8px;}"));
    // The clear button: empties the field and shows every member again in one step.
    QAction* clear = m_searchField->addAction(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/cancel.svg"), QColor(0x80, 0x80, 0x80), QSize(18, 18), 2.0)),
        QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("memberListSearchClear"));
    clear->setVisible(false);
    connect(m_searchField, &QLineEdit::textChanged, clear, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
    connect(clear, &QAction::triggered, this, [this] { clearSearch(); });
    row->addWidget(m_searchField);
    QToolButton* close = iconButton(QStringLiteral("memberListSearchClose"), QStringLiteral(":/icons/icon_pop.svg"),
                                    QColor::fromRgba(0xFF6C6C6C), 22, bar);
    connect(close, &QToolButton::clicked, this, [this] { searchHide(); });
    row->addWidget(close);
    row->addStretch(1);
    bar->setVisible(false);
    return bar;
}

// Builds the separator anew for each rebuild, since its count and toggle states are passed in at
// construction. The count is the size of the room's own member list, so a search does not change
// it. The callbacks read the flags through the page when clicked instead of capturing their
// values.
QWidget* VopaChatMemberList::buildGroupHeader(QWidget* parent) {
    const RoomMainPtr room = m_chat ? m_chat->getRoomInfo() : nullptr;
    const int count = room ? int(room->members.size()) : 0;
    QPointer<VopaChatMemberList> self(this);
    auto* wrap = new QWidget(parent);
    wrap->setObjectName(QStringLiteral("memberListSectionHeader"));
    auto* lay = new QVBoxLayout(wrap);
    lay->setContentsMargins(0, 5, 0, 5);
    auto* sep = new VopaGroupSeparater(
        count, m_membersShown, !m_grid,
        [self] {
            if (!self)
                return;
            if (self->m_membersShown)
                self->groupListHide();
            else
                self->groupListShow();
        },
        [self] {
            if (!self)
                return;
            if (self->m_grid)
                self->clickViewChangeList();
            else
                self->clickViewChangeGrid();
        },
        GroupSeparatorType::members, QString(), wrap);
    lay->addWidget(sep);
    return wrap;
}

// Brings the whole page in line with the current flags and m_shown. Whatever changes one of them
// has to call this afterwards, because nothing else refreshes the rows.
void VopaChatMemberList::rebuild() {
    if (QWidget* search = findChild<QToolButton*>(QStringLiteral("memberListSearch")))
        search->setVisible(!m_searchBar);
    QWidget* header = m_list->header();
    auto* col = static_cast<QVBoxLayout*>(header->layout());
    if (QWidget* bar = header->findChild<QWidget*>(QStringLiteral("memberListSearchBar"))) {
        bar->setVisible(m_searchBar);
        // For a page 400 wide the field gets 332 and the bar 364, which leaves 32 for the close
        // button and the spacing.
        m_searchField->setFixedWidth(int(width() * 0.83));
        bar->setFixedWidth(std::max(1, int(width() * 0.91)));
    }
    // Item 0 of the header's column is the search bar and item 1 the group header, which is absent
    // on the first run. takeAt hands over the layout item but not its widget, so each is disposed
    // of separately. The widget goes through deleteLater because this often runs inside a click
    // callback of that same separator; it is hidden at once so that old and new do not show
    // together.
    if (QLayoutItem* old = col->count() > 1 ? col->takeAt(1) : nullptr) {
        if (QWidget* w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    col->addWidget(buildGroupHeader(header));
    col->activate();
    header->adjustSize();

    const qsizetype n = m_shown.size();
    if (!m_membersShown) {
        m_list->reset(0, 60, {});
    } else if (m_grid) {
        // Rounds up to whole rows: 10 members give 2 rows, 11 give 3 and none give 0.
        const int rows = int((n + 4) / 5);
        if (m_gridRowHeight <= 0 && n > 0) {
            // The first row is built without a parent just to measure it, and its height, at least
            // 40, then serves for every grid row. The value is kept until the page is resized.
            QWidget* probe = _listItem1(0, nullptr);
            m_gridRowHeight = std::max(40, probe->sizeHint().height());
            delete probe;
        }
        m_list->reset(rows, std::max(1, m_gridRowHeight), [this](int row, QWidget* parent) { return _listItem1(row, parent); });
    } else {
        m_list->reset(int(n), 60, [this](int index, QWidget* parent) { return _listItem2(index, parent); });
    }
}

// Builds one grid row of five equal cells. Row 2 covers places 10 to 14 of m_shown.
QWidget* VopaChatMemberList::_listItem1(int row, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("memberGridRow"));
    auto* lay = new QHBoxLayout(line);
    lay->setContentsMargins(8, 5, 7, 5);
    lay->setSpacing(0);
    // At a page width of 400 a cell is 76, so five take 380 and the side margins 15, leaving 5 for
    // the stretch.
    const int cellW = std::max(1, int(std::floor(width() * 0.19)));
    const RoomMainPtr room = m_chat ? m_chat->getRoomInfo() : nullptr;
    for (int i = 0; i < 5; ++i) {
        const qsizetype place = qsizetype(row) * 5 + i;
        QWidget* cell = nullptr;
        if (room && place < m_shown.size()) {
            // The kit's tile reads the room's member list: the shown member's place in it.
            const UserPtr member = m_shown.at(place);
            // The shown member may no longer be the same object as the one in the room's list, so
            // a failed lookup falls back to comparing user codes. With several equal codes the
            // last one wins, and if there is none the cell stays blank.
            qsizetype index = room->members.indexOf(member);
            if (index < 0)
                for (qsizetype k = 0; k < room->members.size(); ++k)
                    if (room->members.at(k) && room->members.at(k)->userCode == member->userCode)
                        index = k;
            if (index >= 0)
                cell = vopaTinyUserItem(this, m_chat, int(index), line);
        }
        // Blank cells keep the columns of a partly filled last row lined up with the rows above.
        if (!cell)
            cell = new QWidget(line);
        cell->setFixedWidth(cellW);
        lay->addWidget(cell, 0, Qt::AlignTop);
    }
    lay->addStretch(1);
    return line;
}

// Builds the card for one member in list view, or returns null when the index lies outside
// m_shown.
QWidget* VopaChatMemberList::_listItem2(int index, QWidget* parent) {
    if (index < 0 || index >= m_shown.size())
        return nullptr;
    const UserPtr member = m_shown.at(index);
    const User me = viewer();
    const VopaUserRowTexts t = vopaUserRowTexts(me, *member);
    VopaListCardOptions o;
    o.titleColor = t.titleColor;
    o.descriptionColor = t.descriptionColor;
    o.selectionCode = member->userCode;
    QPointer<VopaChatMemberList> self(this);
    auto* card = new VopaListCardWidget(
        t.description, member->userimage,
        [self, member] {
            if (self)
                self->openProfile(member);
        },
        member->userimagethumb, t.title, VopaListCardType::selectitem, o, parent);
    const VopaTinyUserItemState state = vopaTinyUserItemState(me, *member);
    if (QWidget* mark = vopaTinyUserMarkWidget(state, 1.0, card)) {
        mark->setObjectName(QStringLiteral("memberListBadge"));
        // Rows are 60 high, so the badge's lower edge rests 10 above the row's bottom: a badge 16
        // high is placed at y 34.
        mark->move(50, 60 - 10 - mark->height());
        mark->raise();
    }
    return card;
}

void VopaChatMemberList::openProfile(const UserPtr& member) {
    const RoomMainPtr room = m_chat ? m_chat->getRoomInfo() : nullptr;
    if (!vopaOpenUserProfile(this, VOPA_INTERFACE_INSTANCE.currentGroup, room, member))
        zorvDebugPrint(member->userCode, QStringLiteral("VopaChatMemberList no profile screen for"));
}

// Copies the room's members without null entries, without the code "0" and without repeats,
// keeping the first of each code in the room's order. Codes 7, 0, 7, 9 give 7, 9. Without a room
// the result is empty.
UserList VopaChatMemberList::roomMembersClean() {
    UserList out;
    QSet<QString> seen;
    const RoomMainPtr room = m_chat ? m_chat->getRoomInfo() : nullptr;
    if (!room)
        return out;
    for (const UserPtr& u : std::as_const(room->members))
        if (u && u->userCode != QLatin1String("0") && !seen.contains(u->userCode)) {
            seen.insert(u->userCode);
            out.append(u);
        }
    return out;
}

QCoro::Task<void> VopaChatMemberList::updateUserList() {
    QPointer<VopaChatMemberList> self(this);
    const RoomMainPtr room = m_chat ? m_chat->getRoomInfo() : nullptr;
    if (!room)
        co_return;
    // A room the server does not know yet has nothing to ask for.
    if (!m_isNew) {
        // The temporary helper lives until the end of this full expression, so it lasts through
        // the suspension. The local room pointer is what the code below uses after it, without
        // reading m_chat again.
        const std::optional<QStringList> codes = co_await HttpHelper().getCodesOfRoomMembersChecked(room->roomCode);
        if (!self)
            co_return;
        // A failed request or an empty answer keeps the codes already known.
        if (codes && !codes->isEmpty()) {
            room->memberCodes = *codes;
            room->memberSetupCompletion();
            room->memberSort();
        } else {
            zorvDebugPrint(room->roomCode, QStringLiteral("VopaChatMemberList kept the member codes of"));
        }
    }
    // Read after the await on purpose of order: a reply that comes late is filtered by what the
    // field holds now, not by the text that started the request.
    const QString text = m_searchText;
    if (text.isEmpty()) {
        room->memberSort();
        m_shown = roomMembersClean();
        m_lastSearch.clear();
    } else if (text == m_lastSearch) {
        co_return;
    } else {
        // The search starts from the full cleaned list and not from m_shown, so deleting a
        // character can bring members back.
        m_shown = vopaUserSearch(roomMembersClean(), text);
    }
    rebuild();
    // Sent after the rebuild, so a listener that reads shownMembers or the rows sees the new
    // state. A failed request gets here too, but a page without a room returns earlier and sends
    // nothing.
    emit membersUpdated();
}

QCoro::Task<void> VopaChatMemberList::_refreshList() {
    QPointer<VopaChatMemberList> self(this);
    co_await updateUserList();
    if (!self)
        co_return;
    if (vopaIsPhonePlatform())
        vopaHeavyImpactHaptic();
    // updateUserList can return without rebuilding, as it does when there is no room, so the pull
    // gesture redraws the rows itself.
    rebuild();
}

void VopaChatMemberList::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The tiles and the search bar are sized by the page's width.
    m_gridRowHeight = 0;
    rebuild();
}

// Only the rows go away; m_shown and the grid choice are kept, so groupListShow restores the same
// view without a request.
void VopaChatMemberList::groupListHide() {
    m_membersShown = false;
    rebuild();
}
void VopaChatMemberList::groupListShow() {
    m_membersShown = true;
    rebuild();
}
void VopaChatMemberList::clickViewChangeGrid() {
    m_grid = true;
    rebuild();
}
void VopaChatMemberList::clickViewChangeList() {
    m_grid = false;
    rebuild();
}
void VopaChatMemberList::seatchShow() {
    m_searchBar = true;
    rebuild();
    // The rebuild above has to make the bar visible first, because a hidden field cannot take the
    // keyboard focus at once.
    m_searchField->setFocus();
}
// Hides the bar but leaves m_searchText and m_shown alone, so a filter stays in force until the
// text is cleared.
void VopaChatMemberList::searchHide() {
    m_searchBar = false;
    rebuild();
}

void VopaChatMemberList::clearSearch() {
    // Blocking the field's signals keeps the clear from running the textChanged handler, which
    // would start a request and a further rebuild. That is why m_searchText and m_shown are reset
    // by hand below. An update still waiting for its reply then finds the empty text and also
    // shows every member.
    const QSignalBlocker block(m_searchField);
    m_searchField->clear();
    m_searchText.clear();
    m_shown = roomMembersClean();
    rebuild();
}
