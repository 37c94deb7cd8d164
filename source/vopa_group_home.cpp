/*
 * Builds a group's home page, a stack of pages above a tab bar, from one list of tabs, so a tab's
 * index is also its page's index. The constructor switches the current group if needed, then makes
 * the tab list and the pages. A tap stores the index, sends a changed presence word to the signal
 * service, renews the school-life page and redraws the bar. Badge changes also end in
 * rebuildTabBar, which picks button and page from m_currentIndex.
 */
#include "vopa_group_home.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "views/mobile_main/announcement/view_vopa_announcement_collection.h"
#include "views/mobile_main/schoollife/schoollife_view.h"
#include "views/mobile_main/view_vopa_chatList.h"
#include "views/mobile_main/view_vopa_underMaintenance.h"
#include "vopa_main_home.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kTabBarColor(0x6E, 0xA9, 0xE6, 20);

} // namespace

// The order here fixes each tab's index. For staff with no public rooms, the personal list is 0,
// announcements 1, school life 2 and the shop 3; a public room moves each up by one. The last
// field selects the badge count: 1 public, 2 personal, 0 none.
QList<VopaGroupHomeTab> vopaGroupHomeTabs(int publicRoomCount, bool staff) {
    QList<VopaGroupHomeTab> tabs;
    if (publicRoomCount > 0)
        tabs << VopaGroupHomeTab{QStringLiteral("publicChatList"), QStringLiteral(":/icons/forum_outline.svg"),
                                 QStringLiteral(":/icons/forum.svg"), QStringLiteral("public_chatlist"), 1};
    tabs << VopaGroupHomeTab{QStringLiteral("personalChatList"), QStringLiteral(":/icons/chat_bubble_outline.svg"),
                             QStringLiteral(":/icons/chat_bubble.svg"), QStringLiteral("personal_chatlist"), 2}
         << VopaGroupHomeTab{QStringLiteral("Announcement_Collection_View"),
                             QStringLiteral(":/icons/notification_important_outline.svg"),
                             QStringLiteral(":/icons/notification_important.svg"),
                             QStringLiteral("announcements_collection"), 0}
         << VopaGroupHomeTab{QStringLiteral("SchoolLifeView"), QStringLiteral(":/icons/event_note_outline.svg"),
                             QStringLiteral(":/icons/event_note.svg"), QStringLiteral("school_life"), 0};
    if (staff)
        tabs << VopaGroupHomeTab{QStringLiteral("MoreView"), QStringLiteral(":/icons/shopping_bag_outline.svg"),
                                 QStringLiteral(":/icons/shopping_bag.svg"), QStringLiteral("shopping_life"), 0};
    return tabs;
}

// An index just past the last tab can still name a page, because the shop is in the stack even
// without its tab: with four tabs, index 4 gives "more_contents".
QString vopaGroupHomePresenceWord(const QList<VopaGroupHomeTab>& tabs, int index) {
    if (index < 0)
        return {};
    if (index >= tabs.size())
        return QStringLiteral("more_contents");
    return tabs.at(index).word;
}

// The room structure is consulted only when the chat data gives zero, so the two are never added:
// two live chats and three listed rooms give 2. Chats without room info and deleted rooms do not
// count.
int vopaGroupPublicRoomCount(const QString& groupcode) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    int n = 0;
    for (const VopaChatDataPtr& c : std::as_const(central.publicChatData)) {
        if (!c || c->groupCode != groupcode)
            continue;
        const RoomMainPtr room = c->getRoomInfo();
        if (room && !room->isDeleted)
            ++n;
    }
    if (n > 0)
        return n;
    for (const RoomMainPtr& room : std::as_const(central.roomStructure.publicRooms))
        if (room && room->groupCode == groupcode && !room->isDeleted)
            ++n;
    return n;
}

Vopa_GroupHome::Vopa_GroupHome(GroupMain group, int tabIndex, bool initialSignal, VOPA_SOCKETSERVICE_PROVIDER* service,
                               QWidget* parent)
    : QWidget(parent), m_group(std::move(group)), m_currentIndex(tabIndex), m_initialSignal(initialSignal),
      m_service(service ? service : &VOPA_SOCKETSERVICE_INSTANCE()) {
    setObjectName(QStringLiteral("Vopa_GroupHome"));
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    central.groupHomeKey.attach(this, this);
    connect(&central, &VOPA_INTERFACE_PROVIDER::changed, this, [this] { update(); });
    // Runs before the tabs and pages are made, so they are built after the provider has been given
    // this group. Its login update may finish at once and reach rebuildTabBar, which returns while
    // m_tabLayout is null.
    switchCurrentGroup();
    m_publicRoomCount = vopaGroupPublicRoomCount(m_group.groupCode);
    m_tabs = vopaGroupHomeTabs(m_publicRoomCount, isBRENVO_CREW());

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(removedAppbar(this));
    m_pages = new QStackedWidget(this);
    // Each branch adds one page, keeping stack and tabs in step. The staff "MoreView" tab matches
    // no branch; the shop page added after the loop takes its index, which works only while that
    // tab is last.
    for (const VopaGroupHomeTab& tab : std::as_const(m_tabs)) {
        if (tab.page == QLatin1String("publicChatList")) {
            QWidget* list = new VopaChatListView(m_group, VOPAROOMTYPE::public_, m_initialSignal,
                                                 {m_service, nullptr, nullptr}, m_pages);
            zorvServiceCheckOnStart(list);
            m_pages->addWidget(list);
        } else if (tab.page == QLatin1String("personalChatList")) {
            QWidget* list = new VopaChatListView(m_group, VOPAROOMTYPE::personal, m_initialSignal,
                                                 {m_service, nullptr, nullptr}, m_pages);
            zorvServiceCheckOnStart(list);
            m_pages->addWidget(list);
        }
        else if (tab.page == QLatin1String("Announcement_Collection_View"))
            m_pages->addWidget(new Announcement_Collection_View(m_pages));
        else if (tab.page == QLatin1String("SchoolLifeView"))
        {
            // Made when the tab is shown, so each visit starts with a new screen.
            auto* holder = new QWidget(m_pages);
            // The empty widget keeps the tab's index occupied until showFreshSchoolLife replaces
            // it.
            holder->setObjectName(tab.page);
            m_pages->addWidget(holder);
        }
    }
    // The shop page is always the last page, with or without a tab that leads to it.
    m_pages->addWidget(new MoreView(m_pages));
    v->addWidget(m_pages, 1);

    m_tabBar = new QWidget(this);
    m_tabBar->setObjectName(QStringLiteral("groupHomeTabBar"));
    m_tabBar->setAutoFillBackground(true);
    QPalette pal = m_tabBar->palette();
    pal.setColor(QPalette::Window, kTabBarColor);
    m_tabBar->setPalette(pal);
    m_tabBar->setFixedHeight(58);
    m_tabLayout = new QHBoxLayout(m_tabBar);
    m_tabLayout->setContentsMargins(8, 4, 8, 4);
    v->addWidget(m_tabBar);
    // Needed when the page opens on the school-life tab, which would otherwise show its empty
    // holder. It comes before rebuildTabBar, which then selects the page by index.
    showFreshSchoolLife(m_currentIndex);
    rebuildTabBar();
    connect(&BADGE_INTERFACE_INSTANCE, &Badgeprovider::changed, this, [this] { rebuildTabBar(); });

    QPointer<Vopa_GroupHome> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        currentScreenContext = self.data();
        self->rebuildTabBar();
    });
}

Vopa_GroupHome::~Vopa_GroupHome() {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // A newer group home may have attached itself to the key before this one is destroyed;
    // detaching regardless would cut that page off.
    if (central.groupHomeKey.owner() == this)
        central.groupHomeKey.detach();
}

// Does nothing when the user is already in this group, when the group code is "0", or when
// userGroups has no match. The login update is not awaited, so the caller goes on while it runs.
void Vopa_GroupHome::switchCurrentGroup() {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString mine = central.currentUser ? central.currentUser->groupCode : QStringLiteral("0");
    if (mine == m_group.groupCode || m_group.groupCode == QLatin1String("0"))
        return;
    for (const GroupMain& g : std::as_const(central.userGroups)) {
        if (g.groupCode != m_group.groupCode)
            continue;
        central.setCurrentGroupInfo(g);
        updateLoginUser();
        return;
    }
}

QCoro::Task<void> Vopa_GroupHome::updateLoginUser() {
    QPointer<Vopa_GroupHome> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    GroupMain group = central.currentGroup;
    UserPtr user = central.currentUser;
    co_await central.updateLoginUserInfo(group, user);
    // The page may have been destroyed while the update was suspended.
    if (self)
        self->rebuildTabBar();
}

QWidget* Vopa_GroupHome::currentPage() const { return m_pages->currentWidget(); }

QToolButton* Vopa_GroupHome::tabButton(int index) const {
    return index >= 0 && index < m_tabButtons.size() ? m_tabButtons.at(index) : nullptr;
}

void Vopa_GroupHome::rebuildTabBar() {
    if (!m_tabLayout)
        return; // still being set up
    while (QLayoutItem* item = m_tabLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // This can run inside the clicked signal of one of these buttons, through tabTapped,
            // so the button must outlive the call; hiding it keeps it off screen until the event
            // loop deletes it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_tabButtons.clear();
    const Badgeprovider& badges = BADGE_INTERFACE_INSTANCE;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const VopaGroupHomeTab& tab = m_tabs.at(i);
        const bool selected = i == m_currentIndex;
        auto* b = new QToolButton(m_tabBar);
        b->setObjectName(QStringLiteral("groupHomeTab_") + tab.word);
        b->setAccessibleName(tab.word);
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setChecked(selected);
        b->setMinimumSize(56, 48);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
        // The selected item grows a little: the bar shifts between items.
        const int side = selected ? 28 : 24;
        const QColor color = selected ? QColor(0x6E, 0xA9, 0xE6) : QColor(0x9E, 0x9E, 0x9E);
        const int count = tab.badge == 1 ? badges.publicCount : tab.badge == 2 ? badges.personalCount : 0;
        auto* holder = new QHBoxLayout(b);
        holder->setContentsMargins(0, 0, 0, 0);
        QWidget* icon = vopaSvgIconWidget(selected ? tab.selectedIcon : tab.icon, color, QSize(side, side),
                                          tab.word + QStringLiteral("_icon"));
        // Mouse events pass through the icon to the button, whose clicked signal drives tabTapped.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        QWidget* shown = tab.badge ? zorv_badgeIcon_Widget(count, icon) : icon;
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        holder->addWidget(shown, 0, Qt::AlignCenter);
        connect(b, &QToolButton::clicked, this, [this, i] { tabTapped(i); });
        m_tabLayout->addWidget(b);
        m_tabButtons << b;
    }
    // Tested against the page count, not the tab count: with four tabs, index 4 shows the shop
    // with no button selected. An index out of range leaves the shown page alone.
    if (m_currentIndex >= 0 && m_currentIndex < m_pages->count())
        m_pages->setCurrentIndex(m_currentIndex);
}

QCoro::Task<void> Vopa_GroupHome::tabTapped(int index) {
    QPointer<Vopa_GroupHome> self(this);
    // Stored before the await, so a redraw set off by a badge change during sending already
    // selects this tab.
    m_currentIndex = index;
    const QString word = vopaGroupHomePresenceWord(m_tabs, index);
    VOPA_SOCKETSERVICE_PROVIDER* service = m_service;
    VopaSignal& record = service->clientStateRecord();
    // While "roomcode" still holds this tab's word, another tap sends nothing, but it still renews
    // the school-life page and emits tabShown.
    if (vopaSignalString(record, "roomcode") != word) {
        record["roomcode"] = word.toStdString();
        record["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
        VOPA_SOCKETSERVICE_PROVIDER::SharedSignal shared = service->clientStateRecordShared();
        co_await service->sendSignal(shared);
        if (!self)
            co_return;
    }
    showFreshSchoolLife(index);
    rebuildTabBar();
    emit tabShown(index);
}

void Vopa_GroupHome::update(const QString&) {
    // A hidden page skips this redraw; badge changes do not pass through this check, as they are
    // connected straight to rebuildTabBar.
    if (isVisible())
        rebuildTabBar();
}

void Vopa_GroupHome::showFreshSchoolLife(int index) {
    if (index < 0 || index >= m_tabs.size() || m_tabs.at(index).page != QLatin1String("SchoolLifeView"))
        return;
    QWidget* old = m_pages->widget(index);
    auto* fresh = new SchoolLifeView(m_pages);
    // Inserting before the old page and then removing that one leaves later indexes unchanged:
    // with school life at 2 and the shop at 3, the shop moves to 4 and back to 3.
    m_pages->insertWidget(index, fresh);
    if (old) {
        m_pages->removeWidget(old);
        // removeWidget leaves the old page alive as a child of the stack, so it has to be deleted
        // separately.
        old->deleteLater();
    }
}
