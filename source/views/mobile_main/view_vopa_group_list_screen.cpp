/*
 * Builds the group list screen's widgets and replaces the whole page whenever something changes.
 * Change signals from the state object and the central provider, and a new window width, queue a
 * rebuild; rebuild lets the state compute its layout and then shows either the main page or the
 * splash. Taps and pulls go the other way, through callbacks into the state object, whose changes
 * cause the next rebuild. As pages are thrown away each time, anything that must outlast a rebuild
 * belongs in the state object and not in these widgets.
 */
#include "views/mobile_main/view_vopa_group_list.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_list_headers.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "views/mobile_main/view_vopa_group_card.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Pulling the list down past its top reloads it: on the desktop a wheel turned upwards while the
// list already shows its top.
class PullToRefresh : public QObject {
public:
    // The filter sits on the viewport because that is where a scroll area receives its wheel
    // events. Being a child of the area, the object goes away with it.
    PullToRefresh(QScrollArea* area, std::function<void()> onPull)
        : QObject(area), m_area(area), m_onPull(std::move(onPull)) {
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_area->verticalScrollBar();
        // A turn downwards, or one while the list is scrolled away from its top, starts the count
        // again, so only an unbroken upward turn at the top adds up.
        if (wheel->angleDelta().y() <= 0 || bar->value() > bar->minimum()) {
            m_pulled = 0;
            return false;
        }
        m_pulled += wheel->angleDelta().y();
        // A usual wheel notch reports 120, so three notches make 120 + 120 + 120 = 360 and trigger
        // one reload; the count then restarts at 0.
        if (m_pulled >= 360) {
            m_pulled = 0;
            m_onPull();
        }
        // The event is never consumed, so normal scrolling goes on as before.
        return false;
    }

private:
    QScrollArea* m_area;
    std::function<void()> m_onPull;
    int m_pulled = 0;
};

// The splash: the application icon on black, and the progress text while the database is reset.
class SplashPage : public QWidget {
public:
    SplashPage(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("groupListSplash"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        auto* v = new QVBoxLayout(this);
        v->addStretch(1);
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("groupListSplashIcon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setContentsMargins(8, 8, 8, 8);
        const QPixmap pm(QStringLiteral(":/appicon/256.png"));
        icon->setPixmap(pm.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Ignoring the pixmap's size hint lets the icon's label shrink in a small window instead
        // of forcing the window's size; the limits below set the bounds.
        icon->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        icon->setMinimumSize(64, 64);
        // 256 for the icon plus 8 above and 8 below for the margins, 272 in all.
        icon->setMaximumHeight(256 + 16);
        v->addWidget(icon, 1);
        VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        // Read once, when the page is built. New progress text appears because the provider's
        // change signal leads to a new splash.
        if (c.isDatabaseReset) {
            auto* text = new QLabel(c.processingLabel, this);
            text->setObjectName(QStringLiteral("groupListSplashProgress"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            text->setFont(vopaFont(14, QFont::DemiBold));
            text->setStyleSheet(QStringLiteral("color: white;"));
            v->addWidget(text);
        }
        v->addStretch(1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

VopaGroupListView::VopaGroupListView(VopaGroupListPlatform platform, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VopaGroupListView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_stack = new QStackedWidget(this);
    v->addWidget(m_stack);
    // The state object is a child of the screen, so Qt deletes it with the screen.
    m_state = new VopaGroupListViewState(platform, this);
    m_state->setScreen(this);
    QPointer<VopaGroupListView> self(this);
    // Shared by both change signals. The guarded pointer is needed because the lambda is also run
    // later, from the timer.
    auto queueRebuild = [self] {
        if (!self || self->m_rebuildQueued)
            return;
        self->m_rebuildQueued = true;
        // One rebuild per turn of the event loop, however many notices arrive in it.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            // Cleared before rebuilding, so a change raised during the rebuild queues another one
            // instead of being lost.
            self->m_rebuildQueued = false;
            self->rebuild();
        });
    };
    connect(m_state, &VopaGroupListViewState::changed, this, queueRebuild);
    connect(&VOPA_INTERFACE_INSTANCE, &VOPA_INTERFACE_PROVIDER::changed, this, queueRebuild);
    // Comes after the connections, so changes raised while the state starts up are already
    // noticed.
    m_state->initState();
    // Built at once rather than queued, so the stack has a page before the screen is first shown.
    rebuild();
}

// Runs while the state object still exists; as a child it is deleted only later, in the base class
// destructor.
VopaGroupListView::~VopaGroupListView() { m_state->dispose(); }

void VopaGroupListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, but the first-frame work belongs to the
    // first one only.
    if (m_shown)
        return;
    m_shown = true;
    QPointer<VopaGroupListView> self(this);
    // The zero timer puts the call off until control is back in the event loop, after this show
    // event has been handled.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_state->afterFirstFrame();
    });
}

void VopaGroupListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grid's columns follow the window's width.
    if (window()->width() != m_builtWidth && !m_rebuildQueued) {
        m_rebuildQueued = true;
        QPointer<VopaGroupListView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->m_rebuildQueued = false;
            self->rebuild();
        });
    }
}

void VopaGroupListView::rebuild() {
    const QWidget* win = window();
    m_builtWidth = win->width();
    // Has to come before the page is made: the builders read the results from the state, such as
    // the card width.
    m_state->build(win->size());
    QWidget* next = m_state->showsMainScreen() ? buildMain() : buildSplash();
    // The new page is added and made current before the old one leaves, so the stack is not empty
    // in between.
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_current) {
        m_stack->removeWidget(m_current);
        // Deleted later, not at once, so that a handler of the old page that is still on the call
        // stack can finish.
        m_current->deleteLater();
    }
    m_current = next;
}

QWidget* VopaGroupListView::buildSplash() {
    QPointer<VopaGroupListViewState> state = m_state;
    return new SplashPage([state] {
        if (state)
            state->onSplashTap();
    }, m_stack);
}

QWidget* VopaGroupListView::buildMain() {
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("groupListMain"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The callbacks below hold a guarded pointer and do nothing once the state object is gone.
    QPointer<VopaGroupListViewState> state = m_state;
    VopaNavigationBarOptions o;
    o.onRefresh = [state] {
        if (state)
            state->refreshList();
    };
    o.onSearchEvent = [state] {
        if (state)
            state->onSearchEvent();
    };
    // Where schedules are not offered the handler stays empty.
    if (m_state->offersSchedules())
        o.onScheduleEvent = [state] {
            if (state)
                state->onScheduleEvent();
        };
    o.onSettingEvent = [state] {
        if (state)
            state->onSettingEvent();
    };
    v->addWidget(new VopaNavigationBar(VopaAppBarType::grouplist_home, getLocalizedLabel(QStringLiteral("vopa")), o, page));

    auto* area = new QScrollArea(page);
    area->setObjectName(QStringLiteral("groupListScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(buildCards(area));
    // Needs no variable: the area owns the object and deletes it when the page goes.
    new PullToRefresh(area, [state] {
        if (state)
            state->refreshList();
    });
    v->addWidget(area, 1);
    return page;
}

QWidget* VopaGroupListView::buildCards(QWidget* parent) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    QPointer<VopaGroupListViewState> state = m_state;
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("groupListContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 16);
    v->setSpacing(0);

    const UserPtr& me = c.currentUser;
    // A user counts as known with the login flag set, or with a userCode that is neither empty nor
    // "0". The flag alone does not prove that me is set, hence the further null tests below.
    const bool known = c.isLoginState || (me && !me->userCode.isEmpty() && me->userCode != QLatin1String("0"));
    const QString name = known && me && !me->userName.isEmpty() ? me->userName
                                                                : getLocalizedLabel(QStringLiteral("vopa_copy_welcome"));
    const QString desc = known && me && !me->userdesc.isEmpty() ? me->userdesc
                                                                : getLocalizedLabel(QStringLiteral("vopa_copy"));
    const QString image = known && me ? me->userimage : QString();
    v->addWidget(new VopaUserProfileCard(name, desc, image, [state] {
        if (state)
            state->onProfileTap();
    }));

    const QList<GroupMain>& groups = m_state->orderedGroups();
    v->addWidget(new VopaGroupSeparater(
        int(groups.size()) - 1, m_state->isExpanded(), m_state->isListMode(),
        [state] {
            if (state)
                state->toggleExpanded();
        },
        [state] {
            if (state)
                state->toggleListMode();
        },
        GroupSeparatorType::defalut));

    auto* section = new QWidget(content);
    section->setObjectName(QStringLiteral("groupListSection"));
    auto* sv = new QVBoxLayout(section);
    sv->setContentsMargins(0, 10, 0, 0);
    sv->setSpacing(10);
    // A collapsed section is still built in full and merely hidden.
    section->setVisible(m_state->isExpanded());
    if (m_state->isListMode()) {
        sv->setSpacing(0);
        for (const GroupMain& g : groups) {
            // List mode shows real groups only; the card grid below gets this entry too.
            if (g.groupCode == QLatin1String("add_group"))
                continue;
            VopaListCardOptions lo;
            lo.badge = c.getUnreadCountFromGroupCode(g.groupCode, std::nullopt, true);
            lo.onUserListPressed = [state] {
                if (state)
                    state->refresh();
            };
            auto* row = new VopaListCardWidget(
                g.groupDesc, g.groupImage,
                [state, g] {
                    if (state)
                        state->openGroup(g);
                },
                g.groupImageThumb, g.groupName, VopaListCardType::groupitem, lo, section);
            sv->addWidget(row);
        }
    } else {
        // The builder lambda carries its own copy instead of a reference into the state's list; a
        // QList copy shares its data and costs little.
        const QList<GroupMain> shown = groups;
        const QList<QWidget*> rows = VopaWidgetBuilder::dynamic_widgetbuilder(
            int(shown.size()),
            [&c, state, shown](int index, double width) -> QWidget* {
                const GroupMain& g = shown[index];
                return new VopaGroupCardWidget(
                    c.getUnreadCountFromGroupCode(g.groupCode, std::nullopt, false), g.groupDesc, g.groupCode,
                    g.groupName, g.groupImage,
                    [state, g] {
                        if (state)
                            state->openGroup(g);
                    },
                    g.groupImageThumb, width);
            },
            m_state->nominalCardWidth(), this, section);
        for (QWidget* row : rows)
            sv->addWidget(row);
    }
    v->addWidget(section);
    // Takes up the spare height, so a short list stays at the top.
    v->addStretch(1);
    return content;
}
