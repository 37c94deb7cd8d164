/*
 * Shows chat rooms as a scrolling list under a header, making row widgets only down to a little
 * below the view. rebuild() has the state search again, rebuildSearched() gets the ordered rooms,
 * and showOrdered() updates the header, then makes or reuses rows and stacks them. Scrolling or
 * resizing goes through extendRows(), which repeats showOrdered() on the rooms already ordered.
 * Rows are cached by room code with a signature of what they show, so an unchanged room keeps its
 * widget.
 */
#include "views/mobile_main/view_vopa_chatList.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_Advertisement_Widgets.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_list_headers.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_page_frame.h"
#include "library_widgets/lib_vopa_slidable.h"
#include "library_widgets/lib_vopa_ui.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Pulling past the top by this much (wheel units or pixels) refreshes the list.
constexpr int kPullToRefresh = 240;

} // namespace

VopaChatListView::VopaChatListView(GroupMain group, VOPAROOMTYPE kind, bool startPresence,
                                   VopaChatListViewState::Platform platform, QWidget* parent)
    : QWidget(parent) {
    setObjectName(kind == VOPAROOMTYPE::public_ ? QStringLiteral("publicChatList") : QStringLiteral("personalChatList"));
    setAutoFillBackground(true);
    m_state = new VopaChatListViewState(std::move(group), kind, startPresence, platform, this);
    m_state->setContext(this);
    m_slideGroup = new VopaSlidableGroup(this);

    QVBoxLayout* v = vopaWhitePageColumn(this);
    VopaNavigationBarOptions o;
    o.additional_statusbar_height = 0;
    // The callbacks hold a guarded pointer, so one that runs after the state is gone does nothing.
    QPointer<VopaChatListViewState> s(m_state);
    o.onCloseEvent = [s] { if (s) s->onCloseEvent(); };
    o.onSearchEvent = [s] { if (s) s->onSearchEvent(); };
    o.onRefresh = [s] { if (s) s->_refreshList(); };
    o.onScheduleEvent = [s] { if (s) s->onScheduleEvent(); };
    o.onBoxEvent = [s] { if (s) s->onBoxEvent(); };
    if (kind == VOPAROOMTYPE::personal)
        o.onMakeChatEvent = [s] { if (s) s->onMakeChatEvent(); };
    o.onSettingEvent = [s] { if (s) s->onSettingEvent(); };
    const bool isPublic = kind == VOPAROOMTYPE::public_;
    v->addWidget(new VopaNavigationBar(isPublic ? VopaAppBarType::publicchatlist_home : VopaAppBarType::personalchatlist_home,
                                       getLocalizedLabel(isPublic ? QStringLiteral("public_chatlist")
                                                                  : QStringLiteral("personal_chatlist")),
                                       o, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("chatListScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->installEventFilter(this);
    // Scrolling down raises rowReach(), so a new scroll value may call for more rows.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { extendRows(); });
    v->addWidget(m_scroll, 1);

    connect(m_state, &VopaChatListViewState::rebuildRequested, this, [this] { rebuild(); });
    // The signal is connected and the first list built before start(), so a rebuild requested
    // while starting is not missed and finds its widgets in place.
    rebuild();
    m_state->start();
}

// Only watches: events still go on to their usual handling, whatever was done here.
bool VopaChatListView::eventFilter(QObject* watched, QEvent* event) {
    // placeRows() may change the holder's height and so bring a further resize; that pass finds
    // the geometry already right and changes nothing.
    if (watched == m_rowsHolder && event->type() == QEvent::Resize)
        placeRows();
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // The search field follows the list's width both ways; a minimum kept from a wider list
        // would hold the whole column at that width.
        if (m_searchField && m_searchField->minimumWidth() != searchFieldWidth()) {
            m_searchField->setMinimumWidth(searchFieldWidth());
            // The new minimum climbs the header's layouts only one posted request at a time, and the
            // scroll area fitted the list to the old one already: settled here, then fitted again.
            for (QWidget* w = m_searchField->parentWidget(); w && w != m_scroll->viewport(); w = w->parentWidget())
                if (QLayout* l = w->layout()) {
                    l->invalidate();
                    l->activate();
                }
            QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
        }
        // A taller viewport reaches further down without any scrolling, so the scroll bar's signal
        // alone would leave a gap.
        extendRows();
    }
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* e = static_cast<QWheelEvent*>(event);
        // Upward wheel steps add up only while the list is at its top: two steps of 120 reach 240
        // and refresh. Any other wheel event, such as one downwards or further down the list,
        // starts the sum again.
        if (m_scroll->verticalScrollBar()->value() == 0 && e->angleDelta().y() > 0) {
            m_pullDelta += e->angleDelta().y();
            if (m_pullDelta >= kPullToRefresh) {
                m_pullDelta = 0;
                m_state->_refreshList();
            }
        } else {
            m_pullDelta = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// 83 percent of the viewport's width, cut to a whole pixel: 375 gives 311.25 and so 311.
int VopaChatListView::searchFieldWidth() const { return int(m_scroll->viewport()->width() * 0.83); }

// Returns the bar without a parent; rebuildHeader() puts it into the header and moves it from one
// header to the next while the search stays open.
QWidget* VopaChatListView::buildSearchElemets() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("chatListSearchBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 5, 16, 5);
    row->setSpacing(0);
    m_searchField = new QLineEdit(bar);
    m_searchField->setObjectName(QStringLiteral("chatListSearchField"));
    m_searchField->setFixedHeight(36);
    m_searchField->setMinimumWidth(searchFieldWidth());
    m_searchField->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_chatroom_hint")));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(20, 20), 2.0)),
        QLineEdit::LeadingPosition);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit{background:#F2F2F4;border:none;border-radius:10px;padding:0 8px;}"));
    // Filled in before textChanged is connected, so that restoring the current text does not start
    // a search.
    m_searchField->setText(m_state->searchText());
    QPointer<VopaChatListView> self(this);
    connect(m_searchField, &QLineEdit::textChanged, this, [self](const QString& text) {
        if (!self)
            return;
        // Read before the text is set: a count that has not moved means no search ran, and
        // rebuild() then does it.
        const int searches = self->m_state->searchCount();
        self->m_state->setSearchText(text);
        // The state searched for the new text already (unless it is not the announced list).
        if (self->m_state->searchCount() != searches)
            self->rebuildSearched();
        else
            self->rebuild();
    });
    row->addWidget(m_searchField, 1);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("chatListSearchClose"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::black, QSize(20, 20), 2.0)));
    close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    connect(close, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->onSearchEvent();
    });
    row->addWidget(close);
    return bar;
}

// Builds one row from the chat's current values, which stay fixed until the signature in
// Gen_VopaOurChatWidget_List() differs; whatever is newly shown here belongs in that signature
// too. The chat must have room info, and a room name or image set as an override wins over the one
// derived from the members.
QWidget* VopaChatListView::makeRow(const VopaChatDataPtr& chat, const VopaRoomTitle& t, int index, QWidget* parent) {
    QPointer<VopaChatListViewState> s(m_state);
    const RoomMainPtr room = chat->getRoomInfo();
    VopaListCardOptions o;
    o.overridedimageUrl = room->overrideRoomImageUrl;
    o.member_count = int(room->memberCodes.size());
    o.roomInfo = VopaListCardRoom{room->roomCode, room->groupCode, room->roomType, room->privateType, room->memberCodes};
    o.updatetime = vopaChatListRowTime(*chat);
    o.badge = chat->getUnReadCount();
    o.mute = room->mute;
    o.pined = room->pined;
    o.favorite = room->favorite;
    o.onUserListPressed = [s, chat] {
        if (s)
            s->openMemberList(chat);
    };
    auto* card = new VopaListCardWidget(
        chat->recentMessageString(), t.roomImage,
        [s, chat] {
            if (s)
                s->openRoom(chat);
        },
        t.thumbImage, room->overrideRoomName.isEmpty() ? t.titleName : room->overrideRoomName,
        vopaChatListCardType(*room), o);
    const VOPAROOMTYPE kind = room->roomType == QLatin1String("1") ? VOPAROOMTYPE::public_ : VOPAROOMTYPE::personal;
    return new VopaChatListSlidableWraper(
        m_state->openRowIndex, index, card,
        [s](int i) {
            if (s)
                s->handleSlideActionChanged(i);
        },
        [s, chat] {
            if (s)
                s->onLeave(chat);
        },
        [s, chat] {
            if (s)
                s->onMute(chat);
        },
        [s, chat] {
            if (s)
                s->onPin(chat);
        },
        room, kind, m_slideGroup, parent);
}

namespace {

// A row's height in the stack: its hint within its limits.
int stackedHeight(const QWidget* r) {
    // Used both for counting down to the reach and for placing, so the two agree. A hint of 80
    // with a minimum of 60 and a maximum of 72 gives 72; std::clamp needs the minimum not to
    // exceed the maximum.
    return std::clamp(r->sizeHint().height(), r->minimumSizeHint().height(), r->maximumHeight());
}

} // namespace

// Walks the rooms from the top until the stacked heights meet the reach: with a reach of 700 and
// rows of 72, ten rows are made, the tenth starting at 648. What is left in the cache afterwards
// was not shown in this pass and is pooled or deleted. The result holds the made rows only, in
// list order.
QList<QWidget*> VopaChatListView::Gen_VopaOurChatWidget_List(const QList<VopaChatDataPtr>& rooms, QWidget* parent) {
    // Rows are made down to the reach only: the rest are made as the list scrolls to them.
    const int reach = rowReach();
    // A rising number stamped on the rows shown, by which the pool later tells recent rows from
    // old ones.
    const quint64 pass = ++m_rowPass;
    int y = 0;
    QHash<QString, CachedRow> kept;
    QList<QWidget*> out;
    for (int i = 0; i < rooms.size() && y < reach; ++i) {
        const VopaChatDataPtr& chat = rooms.at(i);
        const RoomMainPtr room = chat->getRoomInfo();
        const VopaRoomTitle t = api_chatDrive::setRoomTitleFromMembers(*room);
        // Joined with a control character so that neighbouring texts cannot run together: "ab",
        // "c" and "a", "bc" stay different. The flags share one number, a muted favorite that is
        // not pinned giving 1 + 4 = 5. The time text is part of it, so a row is made again when
        // that changes.
        const QString signature =
            QStringList{t.titleName, t.thumbImage, t.roomImage, room->overrideRoomName, room->overrideRoomImageUrl,
                        chat->recentMessageString(), vopaChatListRowTime(*chat), QString::number(chat->getUnReadCount()),
                        QString::number(int(room->mute) | int(room->pined) << 1 | int(room->favorite) << 2),
                        room->memberCodes.join(QLatin1Char(',')), room->privateType, room->roomType}
                .join(QChar(0x1F));
        // Taken out rather than looked up, so that the cache ends up holding just the rows this
        // pass did not use.
        CachedRow cached = m_rowCache.take(room->roomCode);
        if (cached.row && cached.signature == signature) {
            // setParent() hides a widget, so it is called only for a row from another parent, such
            // as the pool; placeRows() shows the row again.
            if (cached.row->parentWidget() != parent)
                cached.row->setParent(parent);
            // The same room may now stand at another place, and the slide handling works with the
            // row's index.
            if (auto* w = qobject_cast<VopaChatListSlidableWraper*>(cached.row.data()))
                w->setIndex(i);
        } else {
            if (cached.row) {
                // Hidden at once: until its deferred deletion it would still be painted and walked.
                cached.row->hide();
                cached.row->deleteLater();
            }
            cached = CachedRow{signature, makeRow(chat, t, i, parent)};
        }
        cached.shown = pass;
        cached.chat = chat;
        out << cached.row.data();
        y += stackedHeight(cached.row.data());
        kept.insert(room->roomCode, cached);
    }
    // Rows of rooms that are only filtered out stay made (hidden) for the next keystrokes, the
    // recently shown first and a few screens of them at most; rows of rooms that left the list go.
    QList<QHash<QString, CachedRow>::const_iterator> unshown;
    // These iterators point into m_rowCache, so it must stay unchanged until it is replaced at the
    // end.
    for (auto it = m_rowCache.cbegin(); it != m_rowCache.cend(); ++it)
        if (it->row)
            unshown << it;
    // Three times the rows now made, but at least 24: ten rows allow 30 and five allow 24.
    const qsizetype poolSize = std::max<qsizetype>(24, 3 * out.size());
    // Only splits the list, the most recently shown poolSize rows in front, without sorting it
    // fully. With no more rows than that, the split point would not lie inside the list and there
    // is nothing to drop.
    if (unshown.size() > poolSize)
        std::nth_element(unshown.begin(), unshown.begin() + poolSize, unshown.end(),
                         [](const auto& a, const auto& b) { return a->shown > b->shown; });
    std::optional<QSet<const VopaChatData*>> listed; // made when first asked
    for (qsizetype k = 0; k < unshown.size(); ++k) {
        const auto it = unshown.at(k);
        if (!it->row->isHidden())
            it->row->hide();
        if (k >= poolSize) {
            it->row->deleteLater();
            continue;
        }
        // Made at most once per pass and only when a row within the pool's size needs the check.
        // It holds bare pointers, which are compared and not followed.
        if (!listed) {
            listed.emplace();
            listed->reserve(m_state->candidateRooms().size());
            for (const VopaChatDataPtr& c : std::as_const(m_state->candidateRooms()))
                if (c && c->roomInfo)
                    listed->insert(c.get());
        }
        // The chat being alive is not enough, since the row's own callbacks hold it. It must still
        // be among the candidates and carry the room code the row is cached under.
        const VopaChatDataPtr chat = it->chat.lock();
        if (chat && listed->contains(chat.get()) && chat->roomInfo && chat->roomInfo->roomCode == it.key()) {
            // The hidden pool takes waiting rows out of the rows holder; it is made when the first
            // row needs it.
            if (!m_rowPool) {
                m_rowPool = new QWidget(this);
                m_rowPool->setObjectName(QStringLiteral("chatListRowPool"));
                m_rowPool->hide();
            }
            if (it->row->parentWidget() != m_rowPool)
                it->row->setParent(m_rowPool);
            kept.insert(it.key(), *it);
        } else {
            it->row->deleteLater();
        }
    }
    m_rowCache = kept;
    return out;
}

// Ends in one of three ways: nothing to do, a new count on the existing separator, or a whole new
// header. m_items and its layout must exist already.
void VopaChatListView::rebuildHeader(int count) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const UserPtr me = central.currentUser;
    const User user = me ? *me : VOPA_INTERFACE_PROVIDER::placeholderUser();
    // The header is made again only when something it shows changed; a new message mostly leaves it,
    // and a search keystroke mostly changes the count alone, which only the separator shows.
    const QString key = QStringList{getUserNameFromInfomation(user), user.userdesc, user.userimage,
                                    central.currentGroup.groupTypeText, m_state->group().groupName,
                                    QString::number(int(m_state->rowsVisible) | int(m_state->grid) << 1 |
                                                    int(m_state->searchBarOpen) << 2)}
                            .join(QChar(0x1F));
    // The separator is made with the header, so it can be used here unchecked. In the key, visible
    // rows and an open search without the grid give 1 + 4 = 5.
    if (m_header && key == m_headerKey) {
        if (count != m_headerCount) {
            m_headerCount = count;
            m_separator->setCount(count);
        }
        return;
    }
    m_headerKey = key;
    m_headerCount = count;
    // The open search bar outlives the header, so its field keeps focus, text and cursor.
    const bool focused = m_searchField && m_searchField->hasFocus();
    // Taken out before the old header goes, because deleting a widget deletes its children. The
    // focus is noted earlier, as the move would lose it.
    if (m_searchBar && m_state->searchBarOpen)
        m_searchBar->setParent(nullptr);
    if (m_header) {
        // Deletion is deferred because the separator's callbacks lead here: deleting at once would
        // destroy the separator while its callback still runs.
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new QWidget(m_items);
    auto* col = new QVBoxLayout(m_header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPointer<VopaChatListViewState> s(m_state);
    col->addWidget(new VopaUserProfileCard(getUserNameFromInfomation(user), user.userdesc, user.userimage, [s] {
        if (s)
            s->openOwnProfile();
    }, m_header, m_state->signalService()));
    col->addWidget(ADVERTISEMENT_FRAME_STD(central.currentGroup.groupTypeText, m_header));
    if (m_state->searchBarOpen) {
        if (!m_searchBar)
            m_searchBar = buildSearchElemets();
        m_searchBar->setParent(m_header);
        col->addWidget(m_searchBar);
        // The bar was hidden by setParent() and does not come back by itself.
        m_searchBar->show();
        if (focused && m_searchField)
            m_searchField->setFocus();
    } else {
        // The closing header takes the bar with it.
        m_searchBar = nullptr;
        // Cleared as well, since eventFilter() resizes the field whenever it is set.
        m_searchField = nullptr;
    }
    m_separator = makeSeparator(count, m_header);
    col->addWidget(m_separator);
    static_cast<QVBoxLayout*>(m_items->layout())->insertWidget(0, m_header);
    m_header->show();
}

// Each callback flips a flag in the state and rebuilds; both flags are in the header's key, so a
// new separator showing the new value replaces this one.
VopaGroupSeparater* VopaChatListView::makeSeparator(int count, QWidget* parent) {
    QPointer<VopaChatListView> self(this);
    return new VopaGroupSeparater(
        count, m_state->rowsVisible, m_state->grid,
        [self] {
            if (!self)
                return;
            self->m_state->rowsVisible = !self->m_state->rowsVisible;
            self->rebuild();
        },
        [self] {
            if (!self)
                return;
            self->m_state->grid = !self->m_state->grid;
            self->rebuild();
        },
        GroupSeparatorType::chat, m_state->group().groupName, parent);
}

void VopaChatListView::rebuild() {
    m_state->updateSearched_chatDrivers();
    rebuildSearched();
}

void VopaChatListView::rebuildSearched() {
    // Without items the build goes on even when signed out, so that the view has its widgets.
    if (!VOPA_INTERFACE_INSTANCE.isLoginState && m_items)
        return; // signed out: the previous items stay
    showOrdered(m_state->chatList_widgetSetup(m_state->shownRooms()));
}

// Measured from the top of the rows holder: scrolled by 300 in a view of 800 with the holder at
// 200, the reach is 300 + 800 - 200 + 200 = 1100. It is at least 1, so a list with rooms gets its
// first row even when the header fills the view.
int VopaChatListView::rowReach() const {
    const int view = m_scroll->viewport()->height();
    const int top = m_rowsHolder ? m_rowsHolder->y() : 0;
    // A quarter of a screen past the view, so that a scroll step mostly finds its rows made.
    return std::max(1, m_scroll->verticalScrollBar()->value() + view - top + view / 4);
}

// placeRows() fixes the holder's height to the stacked rows, so its maximum is their total.
int VopaChatListView::madeRowsHeight() const { return m_rowsHolder ? m_rowsHolder->maximumHeight() : 0; }

// Stops when the made rows cover the reach or each ordered room has one, which also ends the
// mutual calls with showOrdered(). m_showing keeps out calls caused by scroll or resize events
// during a rebuild.
void VopaChatListView::extendRows() {
    if (m_showing || !m_items || !m_state->rowsVisible || m_rows.size() >= m_state->orderedRooms().size() ||
        madeRowsHeight() >= rowReach())
        return;
    if (!VOPA_INTERFACE_INSTANCE.isLoginState)
        return;
    showOrdered(m_state->orderedRooms());
}

void VopaChatListView::showOrdered(const QList<VopaChatDataPtr>& ordered) {
    if (!m_items) {
        m_items = new QWidget;
        m_items->setObjectName(QStringLiteral("chatListItems"));
        auto* col = new QVBoxLayout(m_items);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        m_rowsHolder = new QWidget(m_items);
        m_rowsHolder->setObjectName(QStringLiteral("chatListRows"));
        m_rowsHolder->installEventFilter(this);
        col->addWidget(m_rowsHolder);
        col->addStretch(1);
        m_scroll->setWidget(m_items);
        // The viewport already paints the page's white; a second fill of the whole list under it
        // costs a full-height fill on every repaint.
        m_scroll->viewport()->setBackgroundRole(QPalette::Window);
        // Has to follow setWidget(), which turns the automatic fill on.
        m_items->setAutoFillBackground(false);
    }
    m_showing = true;
    // Counts all ordered rooms, not just those that have rows so far.
    rebuildHeader(int(ordered.size()));
    m_rows = Gen_VopaOurChatWidget_List(ordered, m_rowsHolder);
    placeRows();
    m_rowsHolder->setVisible(m_state->rowsVisible);
    // Laid out now, so a paint right after the rebuild shows the new items in place.
    m_items->layout()->activate();
    m_showing = false;
    // The header may have changed the reach while the rows were made.
    extendRows();
}

void VopaChatListView::placeRows() {
    // Rows are stacked by hand: a reused row only moves, and rows that kept their place are not touched.
    const int w = m_rowsHolder->width();
    int y = 0;
    for (QWidget* r : std::as_const(m_rows)) {
        const int h = stackedHeight(r);
        const QRect g(0, y, w, h);
        if (r->geometry() != g)
            r->setGeometry(g);
        // Asks isHidden() rather than isVisible(): while the holder itself is hidden its rows are
        // not visible, though they need no further show().
        if (r->isHidden())
            r->show();
        y += h;
    }
    // Both limits are compared because an empty list has the height 0, which an untouched minimum
    // already matches while the maximum does not.
    if (m_rowsHolder->minimumHeight() != y || m_rowsHolder->maximumHeight() != y)
        m_rowsHolder->setFixedHeight(y);
}
