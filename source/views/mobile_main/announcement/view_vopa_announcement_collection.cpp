/*
 * Shows the announcement page: a tab bar over notices, newsletters and a schedule, all drawn from
 * one Announcement_Collection_ViewState. The state's redraw signal and changes of window size
 * queue a rebuild, which discards the old body and builds a new one from the state's current
 * values. The calendar and the processing overlay are kept apart from that body, so they can
 * survive a rebuild. Clicks on cards, pager and calendar run callbacks or state methods rather
 * than editing the widgets, and the chosen tab is kept in m_tab so that each new body opens on it.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_collection.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_Advertisement_Widgets.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/mobile_main/announcement/viewCommonDetails.h"
#include "vopa_main_home.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A card that runs its tap on a click.
class CardFrame : public QFrame {
public:
    using QFrame::QFrame;
    // May be empty; a click then does nothing.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The tap counts on release and only inside the card, so dragging off before letting go
        // cancels it. It must not delete the card at once, since the base handler still runs on it
        // afterwards.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
        QFrame::mouseReleaseEvent(e);
    }
};

QFont pixelFont(double px, bool bold = false) {
    QFont f;
    // Fractions are cut off, not rounded: 17.6 gives 17. The floor of 8 px keeps small results
    // readable.
    f.setPixelSize(std::max(8, int(px)));
    f.setBold(bold);
    return f;
}

} // namespace

// A 360 px window gives 104 per arrow, leaving 152 for the home button, the margins and the page
// number. Below 152 px the difference would be negative, so it is held at 0, as a widget's maximum
// width cannot be negative.
int Announcement_Collection_View::pagerArrowWidth(int windowWidth) { return std::max(0, windowWidth / 2 - 76); }

Announcement_Collection_View::Announcement_Collection_View(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Announcement_Collection_View"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_state = new Announcement_Collection_ViewState(this);
    m_state->context = this;
    // Connected before initState(), so a redraw asked for while the state starts up is not lost.
    connect(m_state, &Announcement_Collection_ViewState::redraw, this, &Announcement_Collection_View::scheduleRebuild);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(removedAppbar(this));
    // The bar's callbacks hold the page weakly and do nothing once it has been destroyed.
    QPointer<Announcement_Collection_View> self(this);
    VopaNavigationBarOptions bar;
    bar.onCloseEvent = [self] {
        if (!self)
            return;
        if (VopaNavigator* nav = VopaNavigator::of(self))
            nav->pop();
    };
    bar.onSettingEvent = [self] {
        if (!self)
            return;
        if (VopaNavigator* nav = VopaNavigator::of(self))
            nav->push(vopaPlannedScreen(QStringLiteral("SettingScreen"),
                                        QStringLiteral("설정 (SettingScreen, announcement_collection_view)\n"
                                                       "계정 정보, 그룹 정보, 사용자 정보가 여기에 표시됩니다.")));
    };
    // The desktop always shows the bar; phones only in portrait.
    auto* navBar = new VopaNavigationBar(VopaAppBarType::schoolLife_home,
                                         getLocalizedLabel(QStringLiteral("announcement_head")), bar, this);
    navBar->setObjectName(QStringLiteral("announcementNavigationBar"));
    v->addWidget(navBar);

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("announcementTabs"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setUsesScrollButtons(false);
    m_tabBar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 10px 4px; color: #757575; border: none; border-bottom: 2px solid transparent; }"
        "QTabBar::tab:selected { color: black; font-weight: bold; border-bottom: 2px solid #6EA9E6; }"));
    v->addWidget(m_tabBar);
    v->addSpacing(5);
    v->addWidget(ADVERTISEMENT_FRAME_STD(VOPA_INTERFACE_INSTANCE.currentGroup.groupTypeText, this));
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the body all the height left under the bars; rebuild() puts each new body
    // into this layout.
    v->addLayout(m_bodyLayout, 1);

    // The tab names are read from the state in the loop below, so the state has to be initialised
    // first.
    m_state->initState();
    for (const QString& tab : std::as_const(m_state->tabs))
        m_tabBar->addTab(tab);
    m_tabBar->setCurrentIndex(0);
    // Connected after the tabs are filled, because adding the first tab already emits
    // currentChanged.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { setCurrentTab(index); });
    // Called directly rather than queued, so the page has a body before it is first shown.
    rebuild();
}

// The state is a child object and is deleted after this body has run, so it can still be told to
// shut down here.
Announcement_Collection_View::~Announcement_Collection_View() { m_state->dispose(); }

void Announcement_Collection_View::setCurrentTab(int index) {
    // The indices 0 to 2 stand for notices, newsletters and schedule, in the order rebuild() adds
    // the pages.
    if (index < 0 || index > 2)
        return;
    m_tab = index;
    // Changing the bar emits currentChanged and enters this method again; the nested call finds
    // the index already equal, so it goes no deeper.
    if (m_tabBar->currentIndex() != index)
        m_tabBar->setCurrentIndex(index);
    // While the status panel stands in for the pages there is nothing to switch, and m_tab alone
    // carries the choice to the next rebuild().
    if (auto* pages = m_body ? m_body->findChild<QStackedWidget*>(QStringLiteral("announcementPages")) : nullptr)
        pages->setCurrentIndex(index);
}

void Announcement_Collection_View::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The size at construction may not be the one the page is shown with, so the window is
    // measured again here.
    if (QWidget* w = window())
        m_state->measure(w->size());
}

void Announcement_Collection_View::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const QSize before = m_state->windowSize;
    const QSize now = window() ? window()->size() : size();
    // The layout depends on the window's size, not on this widget's, so a resize of the page alone
    // causes no rebuild.
    if (before != now) {
        m_state->measure(now);
        scheduleRebuild();
    }
    // The overlay is in no layout and has to be stretched over the page by hand.
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

// Several requests within one pass of the event loop end in a single rebuild. The delay also lets
// a card's click handler finish before the card is deleted.
void Announcement_Collection_View::scheduleRebuild() {
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QPointer<Announcement_Collection_View> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

void Announcement_Collection_View::rebuild() {
    // Cleared first, so that a request made during the rebuild queues another one instead of being
    // dropped.
    m_rebuildQueued = false;
    Announcement_Collection_ViewState& st = *m_state;
    st.measure(window() ? window()->size() : size());
    // The calendar outlives rebuilds while its schedule stays the same, so it keeps its page.
    if (m_calendar && (!st.scheduleView || !m_calendarFor || m_calendarFor->events != st.scheduleView->events ||
                       m_calendarFor->month != st.scheduleView->month)) {
        m_calendar->deleteLater();
        m_calendar = nullptr;
    }
    // Deleting the body deletes its children too, so a calendar that is to be kept is taken out
    // beforehand.
    if (m_calendar)
        m_calendar->setParent(nullptr);
    // Rebuilds run from the event loop (never inside a handler of the old body), so it can go now.
    delete m_body;
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("announcementBody"));
    auto* lay = new QVBoxLayout(m_body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Until the notices have arrived the status panel fills the whole body, even if the
    // newsletters are already there.
    if (!st.noticeRows) {
        lay->addWidget(buildStatusPanel(true, m_body));
    } else {
        auto* pages = new QStackedWidget(m_body);
        pages->setObjectName(QStringLiteral("announcementPages"));
        // The pages must be added in the order of the tabs, because both are addressed by the same
        // index.
        pages->addWidget(buildBoardPage(BoardKind::notice, pages));
        pages->addWidget(st.newsletterRows ? buildBoardPage(BoardKind::newsletter, pages) : buildStatusPanel(true, pages));
        pages->addWidget(buildSchedulePage(pages));
        // A new stack opens on its first page, so the reader's tab is restored here.
        pages->setCurrentIndex(m_tab);
        lay->addWidget(pages);
    }
    m_bodyLayout->addWidget(m_body);

    // The overlay is created when processing starts, kept during it and removed when it ends. It
    // belongs to the page, not to the body, so a rebuild in between does not restart it.
    if (st.isProcessing && !m_overlay) {
        QWidget* overlay = whileProcessing(true, this);
        overlay->setObjectName(QStringLiteral("announcementProcessing"));
        overlay->setGeometry(rect());
        overlay->show();
        overlay->raise();
        m_overlay = overlay;
    } else if (!st.isProcessing && m_overlay) {
        m_overlay->deleteLater();
        m_overlay = nullptr;
    } else if (m_overlay) {
        // The new body was created after the overlay and would otherwise lie on top of it.
        m_overlay->raise();
    }
}

QWidget* Announcement_Collection_View::buildStatusPanel(bool withSpinner, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("announcementStatus"));
    // The spinner lies centred over the panel, in the same cell.
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(vopaEmptyInformationWidget(m_state->statusText(), {}, holder), 0, 0, Qt::AlignCenter);
    // Both conditions count: the schedule page asks for no spinner, and the board pages lose
    // theirs once loading has ended.
    if (withSpinner && m_state->isLoading) {
        QWidget* spinner = whileProcessing(true, holder);
        spinner->setObjectName(QStringLiteral("announcementSpinner"));
        grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
    }
    return holder;
}

QWidget* Announcement_Collection_View::buildBoardPage(BoardKind board, QWidget* parent) {
    const Announcement_Collection_ViewState& st = *m_state;
    // The rows are dereferenced without a check, so this may be called only for a board whose rows
    // are set, as rebuild() ensures.
    const QList<BoardCard>& rows = board == BoardKind::notice ? *st.noticeRows : *st.newsletterRows;
    auto* page = new QWidget(parent);
    page->setObjectName(board == BoardKind::notice ? QStringLiteral("noticeBoard") : QStringLiteral("newsletterBoard"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("boardList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(true);
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    auto* list = new QVBoxLayout(content);
    const int inset = int(std::lround(st.listInset()));
    list->setContentsMargins(inset, inset, inset, inset);
    list->setSpacing(0);
    for (const BoardCard& card : rows)
        list->addWidget(buildCard(card, content));
    // Keeps a short list at the top instead of spreading its cards over the page.
    list->addStretch(1);
    scroll->setWidget(content);
    v->addWidget(scroll, 1);
    // The pager stands outside the scroll area, so it stays in view while the list moves.
    v->addWidget(buildPager(board, page));
    return page;
}

QWidget* Announcement_Collection_View::buildCard(const BoardCard& card, QWidget* parent) {
    const double k = m_state->layoutScale;
    auto* frame = new CardFrame(parent);
    frame->setObjectName(QStringLiteral("boardCard"));
    frame->setCursor(Qt::PointingHandCursor);
    frame->onTap = card.onTap;
    auto* v = new QVBoxLayout(frame);
    // A card with its own build function draws itself and is only wrapped for the click; its frame
    // adds no margins. The rest of the method is the plain look for cards without one.
    if (card.build) {
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(card.build(frame, k, m_state->showWriter));
        return frame;
    }
    v->setContentsMargins(int(8 * k), int(10 * k), int(8 * k), int(10 * k));
    v->setSpacing(int(4 * k));
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    if (!card.badge.isEmpty()) {
        auto* badge = new QLabel(card.badge, frame);
        badge->setObjectName(QStringLiteral("boardCardBadge"));
        // The text factor never goes below 1: scale 1 keeps the 11 px and scale 2 gives 17. The
        // margins above follow the scale directly.
        badge->setFont(pixelFont(11 * std::max(1.0, k * 0.8), true));
        badge->setStyleSheet(QStringLiteral("color: white; background: #6EA9E6; border-radius: 4px; padding: 1px 6px;"));
        top->addWidget(badge, 0, Qt::AlignTop);
    }
    auto* title = new QLabel(card.title, frame);
    title->setObjectName(QStringLiteral("boardCardTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(pixelFont(15 * std::max(1.0, k * 0.8), true));
    top->addWidget(title, 1);
    v->addLayout(top);
    // Only the parts that exist are joined, so no separator is left hanging: a date and an
    // attachment give "2024.03.05  ·  첨부". With no parts the line is left out.
    QStringList meta;
    if (!card.date.isEmpty())
        meta << card.date;
    if (m_state->showWriter && !card.writer.isEmpty())
        meta << getLocalizedLabel(QStringLiteral("author")) + QStringLiteral(" ") + card.writer;
    if (card.attachment)
        meta << QStringLiteral("첨부");
    if (!meta.isEmpty()) {
        auto* line = new QLabel(meta.join(QStringLiteral("  ·  ")), frame);
        line->setObjectName(QStringLiteral("boardCardMeta"));
        line->setFont(pixelFont(12 * std::max(1.0, k * 0.8)));
        line->setStyleSheet(QStringLiteral("color: #757575;"));
        v->addWidget(line);
    }
    auto* divider = new QFrame(frame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(0,0,0,31); border: none;"));
    v->addWidget(divider);
    return frame;
}

QWidget* Announcement_Collection_View::buildPager(BoardKind board, QWidget* parent) {
    const Announcement_Collection_ViewState& st = *m_state;
    const int page = board == BoardKind::notice ? st.noticePage : st.newsletterPage;
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("boardPager"));
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF7, 0xFA));
    strip->setPalette(pal);
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(0);
    QPointer<Announcement_Collection_View> self(this);
    auto* home = new QToolButton(strip);
    home->setObjectName(QStringLiteral("pagerHome"));
    home->setIcon(QIcon(QStringLiteral(":/icons/home.svg")));
    home->setText(QStringLiteral("⌂"));
    // If the icon cannot be loaded, the button shows its text glyph instead of staying blank.
    home->setToolButtonStyle(home->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    home->setAutoRaise(true);
    connect(home, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->openFrontPage();
    });
    // The state's window width may still be 0 before the first measurement; this widget's own
    // width then stands in.
    const int arrowWidth = pagerArrowWidth(st.windowSize.width() > 0 ? st.windowSize.width() : width());
    // Capturing by reference is fine because the helper is used only within this method. The click
    // handler inside it outlives the call and so copies the page pointer, board and step.
    auto arrow = [&](const QString& name, const QString& glyph, int alpha, int step) {
        auto* b = new QToolButton(strip);
        b->setObjectName(name);
        b->setText(glyph);
        b->setAutoRaise(true);
        // At most half the window less 76; never a minimum that would hold the window wide.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumWidth(0);
        b->setMaximumWidth(arrowWidth);
        b->setStyleSheet(QStringLiteral("QToolButton { color: rgba(0,0,0,%1); font-size: 20px; border: none; }").arg(alpha));
        connect(b, &QToolButton::clicked, this, [self, board, step] {
            if (self)
                vopaBoardDetach(self->m_state->pagerAction(board, step), "pagerAction()");
        });
        return b;
    };
    // On page 1 the back arrow is faint but still enabled, so a click there does reach
    // pagerAction() with step -1.
    h->addWidget(home);
    // The arrows take their share first; the number gets what is left.
    h->addWidget(arrow(QStringLiteral("pagerBack"), QStringLiteral("◀"), page > 1 ? 255 : 32, -1), 100);
    auto* number = new QLabel(QString::number(page), strip);
    number->setObjectName(QStringLiteral("pagerPage"));
    number->setFont(pixelFont(15, true));
    number->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    number->setAlignment(board == BoardKind::notice ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    // Against the arrows' stretch of 100 the number gets almost nothing until they reach their
    // maximum width; the remaining space then goes to it.
    h->addWidget(number, 1);
    h->addWidget(arrow(QStringLiteral("pagerForward"), QStringLiteral("▶"), 255, +1), 100);
    return strip;
}

QWidget* Announcement_Collection_View::buildSchedulePage(QWidget* parent) {
    Announcement_Collection_ViewState& st = *m_state;
    if (!st.scheduleView)
        return buildStatusPanel(false, parent);
    // A calendar kept by rebuild() is reused as it is, so the month the user has paged to stays
    // open.
    if (!m_calendar) {
        const BoardScheduleView view = *st.scheduleView;
        // The calendar's callbacks hold the state weakly, since they can be called at a later time
        // than the one they are made at.
        QPointer<Announcement_Collection_ViewState> state(m_state);
        VopaMonthCalendarOptions options;
        options.weekDayBuilder = [state](int index, QWidget* p) -> QWidget* {
            return state ? state->weekDayBuilder(index, p) : new QWidget(p);
        };
        options.onHeaderTitleTap = [state](QDate date) {
            if (state)
                vopaBoardDetach(state->onHeaderTitleTap(date), "onHeaderTitleTap()");
        };
        options.onPageChange = view.onPageChange;
        // A schedule that brings its own day handler replaces the default one. The default gives a
        // haptic tick for a day without events and still passes the empty list on.
        options.onDayTap = view.onDayTap ? view.onDayTap : [state](QList<VopaCalendarEvent> events, QDate) {
            if (!state)
                return;
            if (events.isEmpty())
                vopaHeavyImpactHaptic();
            state->openDayEvents(events);
        };
        // The default wraps the single event in a list, so it opens through the same method as a
        // whole day.
        options.onEventTap = view.onEventTap ? view.onEventTap : [state](VopaCalendarEvent event, QDate) {
            if (state)
                state->openDayEvents({event});
        };
        m_calendar = new VopaMonthCalendar(VopaCalendarEventStore(view.events), view.month, options);
        // Remembered so that the next rebuild() can compare events and month and decide whether
        // this calendar still fits.
        m_calendarFor = view;
    }
    m_calendar->setParent(parent);
    // Changing a widget's parent hides it, so it must be shown again even when it is reused.
    m_calendar->show();
    return m_calendar;
}
