/*
 * Shows schedules as a scrolling column of cards under a translucent bar, with floating buttons
 * over it. m_state holds the rows, the chips and what is picked; a tap changes m_state, and
 * rebuild() then makes the bar, cards and footer anew from it. Cards are built in batches as
 * scrolling nears the end, so code that needs a far row must go through ensureBuilt() first. A
 * minute timer, the schedule store and the pool refresh lead to the same rebuild(). Jumps to a row
 * set focusRow and highlightRow before rebuilding, because a card takes these flags when it is
 * made.
 */
#include "schedule_service/scheduleListAllScreen.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_haptics.h"
#include "schedule_service/scheduleCalendarService.h"
#include "schedule_service/util/generateICSContent.h"
#include "schedule_service/widgets/vopaScheduleItem.h"
#include "schedule_service/scheduleListScreens.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Rows are made as they come into view: a long pool would otherwise build hundreds of cards at once.
constexpr int kRowBatch = 20;

QPushButton* chipButton(const VopaScheduleChip& chip, QWidget* parent) {
    auto* b = new QPushButton(chip.checked ? QStringLiteral("✓ ") + chip.label : chip.label, parent);
    b->setObjectName(QStringLiteral("scheduleChip"));
    // The plain label stays readable here, since the button text gains a tick while the chip is
    // checked.
    b->setProperty("chipLabel", chip.label);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(vopaFont(13, chip.checked ? 600 : 400));
    QColor fill = chip.color;
    fill.setAlphaF(chip.checked ? 0.22 : 0.08);
    QColor text = chip.color;
    if (!chip.checked)
        text = text.lighter(115);
    // The fill is written as ARGB to keep its alpha; a plain name() would drop it and paint the
    // chip in full colour.
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 12px;"
                                    "background:%2;color:%3;}")
                         .arg(chip.color.name(), fill.name(QColor::HexArgb), text.name()));
    return b;
}

} // namespace

// Makes what outlives a rebuild: the scroll area, the three floating buttons, the animation and
// the timer. The bar, cards and footer come from rebuild(), which therefore has to run after these
// exist.
VopaScheduleListAllScreen::VopaScheduleListAllScreen(QList<VopaSchedulePtr> major, QList<VopaSchedulePtr> scope,
                                                     VopaAppBarType kind, QWidget* parent)
    : QWidget(parent), m_state(std::move(major), std::move(scope), kind) {
    setObjectName(QStringLiteral("VopaScheduleListAllScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xFA));
    setPalette(pal);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scheduleAllList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so cards fit across and no horizontal bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget(m_scroll);
    m_body->setObjectName(QStringLiteral("scheduleAllBody"));
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(12, 0, 12, 0);
    m_column->setSpacing(4);
    m_scroll->setWidget(m_body);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });

    // Each step sets the scroll bar, so _onScroll() also runs during an animated scroll and can
    // add rows on the way.
    m_scrollAnim = new QVariantAnimation(this);
    m_scrollAnim->setDuration(500);
    m_scrollAnim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_scrollAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });

    m_registerButton = new QPushButton(QIcon(QStringLiteral(":/icons/calendar_month.svg")), QStringLiteral("캘린더에 등록"), this);
    m_registerButton->setObjectName(QStringLiteral("scheduleRegisterButton"));
    m_registerButton->setFont(vopaFont(15, 600));
    m_registerButton->setCursor(Qt::PointingHandCursor);
    m_registerButton->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:24px;background:#1E88E5;color:white;padding:12px 20px;}"));
    m_registerButton->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/calendar_month.svg"), Qt::white, QSize(20, 20), 2.0)));
    connect(m_registerButton, &QPushButton::clicked, this, &VopaScheduleListAllScreen::_registerSelectedSchedules);

    m_scopeButton = new QToolButton(this);
    m_scopeButton->setObjectName(QStringLiteral("scheduleScopeButton"));
    m_scopeButton->setAccessibleName(QStringLiteral("가까운 일정"));
    m_scopeButton->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/my_location.svg"), Qt::white, QSize(24, 24), 2.0)));
    m_scopeButton->setIconSize(QSize(24, 24));
    m_scopeButton->setFixedSize(56, 56);
    m_scopeButton->setCursor(Qt::PointingHandCursor);
    m_scopeButton->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:28px;background:#1E88E5;}"));
    connect(m_scopeButton, &QToolButton::clicked, this, &VopaScheduleListAllScreen::onScopeButton);

    m_upButton = new QToolButton(this);
    m_upButton->setObjectName(QStringLiteral("scheduleUpButton"));
    m_upButton->setAccessibleName(QStringLiteral("맨 위로"));
    m_upButton->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/arrow_upward.svg"), QColor(0x42, 0x42, 0x42), QSize(20, 20), 2.0)));
    m_upButton->setIconSize(QSize(20, 20));
    m_upButton->setFixedSize(40, 40);
    m_upButton->setCursor(Qt::PointingHandCursor);
    m_upButton->setStyleSheet(QStringLiteral("QToolButton{border:1px solid #DDDDDD;border-radius:20px;background:white;}"));
    // The slot goes to row 0, the top of the list, whatever its name says.
    connect(m_upButton, &QToolButton::clicked, this, &VopaScheduleListAllScreen::_scrollToBottom);

    m_ticker = new QTimer(this);
    // Armed again after each timeout with a delay worked out from the clock, so small delays do
    // not add up.
    m_ticker->setSingleShot(true);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        checkMinute();
        scheduleMinuteTicker();
    });
    // Taken before the first tick, so that checkMinute() has the minute of the first build to
    // compare with.
    m_lastMinute = VopaClock::instance().now().time().minute();
    scheduleMinuteTicker();

    // A card's row follows the store: any change regroups the sheet once the change is done.
    connect(&SCHEDULE_INTERFACE_INSTANCE, &SCHEDULE_INTERFACE_PROVIDER::changed, this, &VopaScheduleListAllScreen::rebuild,
            Qt::QueuedConnection);
    rebuild();
}

VopaScheduleListAllScreen::~VopaScheduleListAllScreen() {
    m_ticker->stop();
    m_scrollAnim->stop();
}

void VopaScheduleListAllScreen::scheduleMinuteTicker() {
    // Wakes at the clock's next minute; no polling in between.
    const QDateTime now = VopaClock::instance().now();
    // At 42.250 seconds past the minute this is 60000 - 42250 = 17750 ms. Exactly on the minute it
    // is a full 60000.
    m_ticker->start(std::max(1, 60000 - (now.time().second() * 1000 + now.time().msec())));
}

// A coarse timer may fire a little early. The minute is then unchanged, nothing is rebuilt, and
// the ticker is armed again for the short rest.
void VopaScheduleListAllScreen::checkMinute() {
    const int minute = VopaClock::instance().now().time().minute();
    if (minute == m_lastMinute)
        return;
    m_lastMinute = minute;
    rebuild();
}

void VopaScheduleListAllScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstFrame)
        return;
    // Set on the first show and never cleared here, so coming back to the page neither refreshes
    // the pool again nor moves the reader's scroll position.
    m_firstFrame = true;
    QPointer<VopaScheduleListAllScreen> self(this);
    // Waits for the event loop to turn once, so the jump measures the page after the show event
    // rather than in the middle of it.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The refresh is not awaited: the jump works with the rows at hand, and a later answer
        // rebuilds the list around the current scroll value.
        vopaSignalDetach(self->updateSchedulePool(), "updateSchedulePool", zorvDebugSCHEDULE);
        self->jumptoFocusedSchedule();
    });
}

// Asks the store for the user's schedules and takes over its lists if something came back. With no
// current user the code passed is empty.
QCoro::Task<void> VopaScheduleListAllScreen::updateSchedulePool() {
    QPointer<VopaScheduleListAllScreen> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString me = central.currentUser ? central.currentUser->userCode : QString();
    SCHEDULE_INTERFACE_PROVIDER& store = SCHEDULE_INTERFACE_INSTANCE;
    const QList<VopaSchedulePtr> changed = co_await store.getChatSchedules2(me);
    // The page may have been closed during the wait, so self is tested before any member is
    // touched. An empty answer leaves the list as it is.
    if (!self || changed.isEmpty())
        co_return;
    // The state gets the store's full lists; the returned changes serve only as the sign that
    // there is something to take over.
    self->m_state.refreshed(store.get_ChatMajorSchedules(), store.schedulePool);
    if (self->isVisible())
        self->rebuild();
}

// How far below the top of the page a jumped-to row should rest, which keeps it clear of the bar.
// With an inset of 0 this is 144.
double VopaScheduleListAllScreen::alignmentPx() const { return m_topInset + 144; }

// The order matters: the rows need the new state and the new bar's height, and the overlays are
// stacked once the new bar exists. The body is sized before the scroll value goes back, because a
// scroll bar clamps to its range of that moment. The closing _onScroll() is called by hand, since
// setValue() gives no signal when the value stays the same.
void VopaScheduleListAllScreen::rebuild() {
    m_topInset = 0; // the desktop has no safe area; a phone's host would report its inset here
    const int keep = m_scroll->verticalScrollBar()->value();
    m_state.build(VopaClock::instance().now());
    buildBar();
    buildRows();
    buildFloating();
    layoutOverlays();
    m_body->adjustSize();
    m_scroll->verticalScrollBar()->setValue(keep);
    _onScroll();
}

void VopaScheduleListAllScreen::buildBar() {
    auto* chipRow = new QWidget;
    chipRow->setObjectName(QStringLiteral("scheduleChipRow"));
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(12, 4, 12, vopaIsPhonePlatform() ? 4 : 10);
    chips->setSpacing(6);
    const QList<VopaScheduleChip> list = m_state.chips();
    for (int i = 0; i < list.size(); ++i) {
        const VopaScheduleChip chip = list[i];
        // The stretch before the last chip pushes that one to the right edge.
        if (i == list.size() - 1)
            chips->addStretch(1);
        QPushButton* b = chipButton(chip, chipRow);
        // Rebuilding inside the click works here because the old bar, with this chip in it, goes
        // by deleteLater(). The kind is captured by value, as chip ends with its loop turn.
        connect(b, &QPushButton::clicked, this, [this, kind = chip.kind] {
            m_state.tapChip(kind);
            rebuild();
        });
        chips->addWidget(b);
    }

    QWidget* switches = nullptr;
    // When the state shows no switches, the bar is given a null widget in their place.
    if (m_state.showsScopeSwitches()) {
        switches = new QWidget;
        switches->setObjectName(QStringLiteral("scheduleScopeSwitches"));
        auto* row = new QHBoxLayout(switches);
        row->setContentsMargins(0, 0, 8, 0);
        row->setSpacing(4);
        auto* check = new QCheckBox(switches);
        check->setObjectName(QStringLiteral("schedulePastCheck"));
        check->setChecked(m_state.showPast);
        check->setStyleSheet(QStringLiteral("QCheckBox::indicator{width:18px;height:18px;border-radius:9px;"
                                            "border:1px solid #9E9E9E;background:white;}"
                                            "QCheckBox::indicator:checked{background:#1E88E5;border-color:#1E88E5;}"));
        // Connected after setChecked(), so the starting value does not count as a toggle. The
        // other way round, a checked box would queue a rebuild, whose new box would queue the
        // next, without end.
        connect(check, &QCheckBox::toggled, this, [this](bool on) {
            m_state.setShowPastFromCheckBox(on);
            QTimer::singleShot(0, this, &VopaScheduleListAllScreen::rebuild);
        });
        row->addWidget(check);
        auto* pastText = new QPushButton(QStringLiteral("지난 일정"), switches);
        pastText->setObjectName(QStringLiteral("schedulePastText"));
        pastText->setFlat(true);
        pastText->setFont(vopaFont(13));
        pastText->setCursor(Qt::PointingHandCursor);
        pastText->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#424242;padding:0 6px 0 0;}"));
        connect(pastText, &QPushButton::clicked, this, [this] {
            m_state.tapPastText();
            QTimer::singleShot(0, this, &VopaScheduleListAllScreen::rebuild);
        });
        row->addWidget(pastText);
        auto* scopeText = new QPushButton(m_state.scopeText(), switches);
        scopeText->setObjectName(QStringLiteral("scheduleScopeText"));
        scopeText->setFlat(true);
        scopeText->setFont(vopaFont(13, m_state.wholeScope ? 600 : 400));
        scopeText->setCursor(Qt::PointingHandCursor);
        scopeText->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0;}")
                                     .arg(m_state.wholeScope ? QStringLiteral("#1E88E5") : QStringLiteral("#424242")));
        connect(scopeText, &QPushButton::clicked, this, [this] {
            VopaHaptics::instance().impact(VopaHaptics::Impact::light);
            m_state.tapScopeText();
            QTimer::singleShot(0, this, &VopaScheduleListAllScreen::rebuild);
        });
        row->addWidget(scopeText);
    }

    VopaNavigationBarOptions o;
    o.visible_complete = false;
    o.isVisibleTranslucentBG = true;
    o.appbarBlurSize = 10;
    o.additional_statusbar_height = m_topInset;
    o.bottomAddtionalMenuWidget = chipRow;
    o.customButtonWidget = switches;
    // The callback has no context object to cut it off when the page goes, so it carries its own
    // guard.
    QPointer<VopaScheduleListAllScreen> self(this);
    o.onCloseEvent = [self] {
        if (self)
            vopaCloseCurrentPage(self);
    };
    // The bar is made anew with its chips; the old one goes once this event is done.
    if (m_bar)
        m_bar->deleteLater();
    m_bar = new VopaNavigationBar(VopaAppBarType::exit, getLocalizedLabel(QStringLiteral("일정 모아보기")), o, this);
    m_bar->setObjectName(QStringLiteral("scheduleAllBar"));
    // A child created under a parent that is already visible stays hidden until it is shown, and
    // no layout does that for the bar.
    m_bar->show();
}

// Cards, footer and empty notice are deleted at once, not later. A handler running inside one of
// them must therefore queue rebuild() with a zero timer, as the card and footer handlers do; a
// direct call would delete the sender during its own signal.
void VopaScheduleListAllScreen::buildRows() {
    for (QWidget* w : std::as_const(m_rowWidgets))
        delete w;
    m_rowWidgets.clear();
    m_built = 0;
    delete m_footer;
    m_footer = nullptr;
    delete m_empty;
    m_empty = nullptr;
    // takeAt() hands the layout item to the caller, who has to delete it. The widgets are gone by
    // now, so this clears the leftover spacing, which would otherwise add up with each build.
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;

    // Below the translucent bar; a bar made taller by its chip row must not cover the first card.
    m_column->addSpacing(std::max(int(100 + m_topInset), m_bar ? m_bar->sizeHint().height() + 4 : 0));
    if (m_state.rows.isEmpty()) {
        VopaEmptyInformationOptions eo;
        eo.textColor = QColor(0xBD, 0xBD, 0xBD);
        const QString groupName = VOPA_INTERFACE_INSTANCE.currentGroup.groupName;
        m_empty = vopaEmptyInformationWidget(groupName, eo, m_body);
        m_empty->setObjectName(QStringLiteral("scheduleAllEmpty"));
        m_empty->setMinimumHeight(240);
        m_column->addWidget(m_empty);
    }
    // The argument is a last index, not a count: 45 rows give 19, 3 rows give 2, and no rows give
    // -1, which builds nothing.
    ensureBuilt(std::min<int>(int(m_state.rows.size()), kRowBatch) - 1);
    buildFooter();
}

// Builds cards up to and including the given row, clamped to the last one; rows already built are
// left alone. m_built is both the number of cards and the next row to make, so it must stay equal
// to the size of m_rowWidgets.
void VopaScheduleListAllScreen::ensureBuilt(int row) {
    row = std::min(row, int(m_state.rows.size()) - 1);
    const std::optional<int> selectedRow = m_state.selectedRow();
    while (m_built <= row) {
        const int i = m_built;
        const VopaSchedulePtr s = m_state.rows[i];
        QPointer<VopaScheduleListAllScreen> self(this);
        auto onSelected = [self, s](bool picked) {
            if (!self || !picked)
                return;
            // The row is looked up at the time of the tap, because the rows may have been
            // regrouped since the card was made and i could then mean another schedule.
            const qsizetype at = self->m_state.rows.indexOf(s);
            if (at < 0)
                return;
            self->m_state._toggleSelection(int(at));
            // Queued because the rebuild deletes the very card whose callback is running.
            QTimer::singleShot(0, self, &VopaScheduleListAllScreen::rebuild);
        };
        // An empty focusRow or selectedRow equals no index, so without one no card gets that flag.
        auto* card = new VopaScheduleItem(this, s, m_state.kind, onSelected, m_state.focusRow == i,
                                          m_state.highlightRow == i, selectedRow == i, s->isPastSchedule(), m_body);
        // A fresh key on every build, as the card's state starts again.
        card->setProperty("rowKey", s->id ? QString::number(*s->id) : QString::number(generateRandomCode()));
        card->setProperty("row", i);
        // After the blank space under the bar, in row order, before the footer.
        m_column->insertWidget(1 + i, card);
        m_rowWidgets << card;
        ++m_built;
    }
}

// Gives nullptr for a row out of range and also for a valid row whose card is not built yet.
QWidget* VopaScheduleListAllScreen::rowWidget(int row) const {
    return row >= 0 && row < m_rowWidgets.size() ? m_rowWidgets[row] : nullptr;
}

// Called after the first batch of cards, since the space it adds depends on the height they take.
// The button appears only when the state has a text for it.
void VopaScheduleListAllScreen::buildFooter() {
    m_footer = new QWidget(m_body);
    m_footer->setObjectName(QStringLiteral("scheduleAllFooter"));
    auto* v = new QVBoxLayout(m_footer);
    v->setContentsMargins(0, 45, 0, 45);
    const QString text = m_state.footerText();
    if (!text.isEmpty()) {
        auto* b = new QPushButton(text, m_footer);
        b->setObjectName(QStringLiteral("schedulePastFooter"));
        b->setFlat(true);
        b->setFont(vopaFont(13, 600));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;}")
                             .arg(m_state.showPast ? QStringLiteral("#6EA9E6") : QStringLiteral("#1E88E5")));
        connect(b, &QPushButton::clicked, this, [this] {
            m_state.showPast = !m_state.showPast;
            QTimer::singleShot(0, this, &VopaScheduleListAllScreen::rebuild);
        });
        v->addWidget(b, 0, Qt::AlignHCenter);
    }
    // Room to scroll the last rows up to the jump position on a short list.
    const int screenH = height() > 0 ? height() : 844;
    const int listH = m_column->sizeHint().height();
    // The column is measured before the footer joins it. With a page height of 1000 and a column
    // of 600 the space is 1000 - 600 + 300 = 700; a column taller than the page gets a fixed 64.
    v->addSpacing(screenH >= listH ? screenH - listH + int(0.3 * screenH) : 64);
    m_column->addWidget(m_footer);
}

// The state names a single floating button, so the register and scope buttons never show together.
// The up button is independent and follows nearTop.
void VopaScheduleListAllScreen::buildFloating() {
    using vopa_schedule_all::FloatingButton;
    const FloatingButton f = m_state.floatingButton();
    m_registerButton->setVisible(f == FloatingButton::registerCalendar);
    m_scopeButton->setVisible(f == FloatingButton::scope);
    m_upButton->setVisible(!m_state.nearTop);
}

// The list fills the whole page and runs underneath the bar, which is why the column starts with
// blank space. The stacking is list, bar, buttons; it is restored here because a rebuild adds a
// new bar on top of the older widgets.
void VopaScheduleListAllScreen::layoutOverlays() {
    m_scroll->setGeometry(rect());
    if (m_bar) {
        m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
        m_bar->raise();
    }
    const QSize reg = m_registerButton->sizeHint();
    m_registerButton->setGeometry(width() - reg.width() - 16, height() - reg.height() - 24, reg.width(), reg.height());
    m_scopeButton->move(width() - m_scopeButton->width() - 16, height() - m_scopeButton->height() - 24);
    m_upButton->move((width() - m_upButton->width()) / 2, height() - 64 - m_upButton->height());
    m_registerButton->raise();
    m_scopeButton->raise();
    m_upButton->raise();
}

void VopaScheduleListAllScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlays();
}

// Makes sure the card exists and forces the pending layout, since a card just inserted has no
// valid y() until then.
int VopaScheduleListAllScreen::rowTop(int row) {
    ensureBuilt(row);
    m_body->layout()->activate();
    // Row 0 carries the blank space under the bar.
    if (row <= 0)
        return 0;
    QWidget* w = rowWidget(row);
    return w ? w->y() : 0;
}

// Scrolls so that the row's top rests at alignmentPx(). On a page and viewport of 800, a row at
// 1000 gives 1000 - 0.18 * 800 = 856. The clamp means that rows near either end may rest
// elsewhere. done runs at once without animation, otherwise when the animation reaches its end.
void VopaScheduleListAllScreen::scrollToRow(int row, bool animated, std::function<void()> done) {
    const double screenH = height() > 0 ? height() : 844;
    // Row 0 goes to the very top, so the blank space under the bar comes back into view.
    const double alignment = row == 0 ? 0.0 : alignmentPx() / screenH;
    const int viewport = m_scroll->viewport()->height();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int target = std::clamp(int(rowTop(row) - alignment * viewport), 0, std::max(0, bar->maximum()));
    // A scroll still running would go on overwriting the scroll bar after a direct jump.
    m_scrollAnim->stop();
    if (!animated) {
        bar->setValue(target);
        if (done)
            done();
        return;
    }
    m_scrollAnim->setStartValue(bar->value());
    m_scrollAnim->setEndValue(target);
    // An animation stopped midway does not emit finished, so its callback is still connected.
    // Without this it would run at the end of the new scroll.
    disconnect(m_scrollAnim, &QVariantAnimation::finished, this, nullptr);
    if (done)
        connect(m_scrollAnim, &QVariantAnimation::finished, this, std::move(done), Qt::SingleShotConnection);
    m_scrollAnim->start();
}

// Without rows, or when no index is found, the list stays where it is. Otherwise the flags are set
// first, the rebuild gives them to the cards, and the scroll comes last because the rebuild
// replaces the cards it measures.
void VopaScheduleListAllScreen::jumptoFocusedSchedule() {
    if (m_state.rows.isEmpty())
        return;
    const int closest = vopa_schedule_all::findClosestTodayIndex(m_state.rows, VopaClock::instance().now());
    if (closest < 0)
        return;
    m_state.focusRow = closest;
    m_state.highlightRow = closest;
    rebuild();
    scrollToRow(closest, false);
    QPointer<VopaScheduleListAllScreen> self(this);
    // Clears the state without a rebuild: the card on screen stays as it is, but builds after this
    // second no longer pass the focus on.
    QTimer::singleShot(1000, this, [self] {
        if (self)
            self->m_state.focusRow.reset();
    });
}

void VopaScheduleListAllScreen::onScopeButton() {
    const int closest = vopa_schedule_all::findClosestIndex(m_state.rows, VopaClock::instance().now());
    // A negative result is stored as well, so the rebuild below highlights no card.
    m_state.highlightRow = closest;
    if (closest < 0) {
        rebuild();
        return;
    }
    QPointer<VopaScheduleListAllScreen> self(this);
    // Focus waits until the scroll has arrived. If another animated scroll starts before that,
    // this callback is dropped and no focus is set.
    scrollToRow(closest, true, [self, closest] {
        if (!self)
            return;
        self->m_state.focusRow = self->m_state.highlightRow;
        self->rebuild();
        // The rebuild made new cards, at first just the opening batch, so the row is built if
        // needed and placed again, this time without animation.
        self->scrollToRow(closest, false);
        QTimer::singleShot(1000, self, [self] {
            if (self)
                self->m_state.focusRow.reset();
        });
    });
}

// True once none of the first ten cards has its lower edge in view, which means scrolled away from
// the top rather than arrived at the end. In a viewport of 800 at scroll 0, a card ending at 180
// gives 180 / 800 = 0.225, so the answer is false. At scroll 2000 a card ending at 900 gives
// -1.375 and does not count.
bool VopaScheduleListAllScreen::_checkIfScrolledToBottom() const {
    const int top = m_scroll->verticalScrollBar()->value();
    // At least 1, so a viewport without height does not divide by zero.
    const double vh = std::max(1, m_scroll->viewport()->height());
    for (int i = 0; i < std::min<int>(10, int(m_rowWidgets.size())); ++i) {
        const QWidget* w = m_rowWidgets[i];
        // Row 0 counts from 0, as in rowTop(), so the blank space above belongs to it.
        const int y0 = i == 0 ? 0 : w->y();
        const double leading = (y0 - top) / vh;
        const double trailing = (w->y() + w->height() - top) / vh;
        // Laid-out rows in view: one of the first ten ends on screen.
        if (trailing > 0 && leading < 1 && trailing <= 1.0)
            return false;
    }
    return true;
}

// Adds one batch when no more than one viewport of content is left below. With a body of 3000 and
// a viewport of 800 the maximum is 2200, so this starts at a scroll value of 1400.
void VopaScheduleListAllScreen::_onScroll() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // More rows as the end comes near.
    if (m_built < m_state.rows.size() && bar->value() + m_scroll->viewport()->height() >= bar->maximum())
        ensureBuilt(m_built + kRowBatch - 1);
    // A list without cards counts as near the top, which keeps the up button hidden.
    const bool bottom = !m_rowWidgets.isEmpty() && _checkIfScrolledToBottom();
    // Acts only when the side changes. nearTop is kept in the state, so buildFloating() can show
    // the same button after a rebuild.
    if (bottom && m_state.nearTop) {
        m_state.nearTop = false;
        m_upButton->setVisible(true);
        m_upButton->raise();
    } else if (!bottom && !m_state.nearTop) {
        m_state.nearTop = true;
        m_upButton->setVisible(false);
    }
}

void VopaScheduleListAllScreen::_scrollToBottom() {
    scrollToRow(0, true);
    VopaHaptics::instance().impact(VopaHaptics::Impact::light);
}

// Phones pass the whole selection to the calendar service. Elsewhere an ICS text is made from the
// first selected schedule and handed on to be saved and opened.
void VopaScheduleListAllScreen::_registerSelectedSchedules() {
    const QList<VopaSchedulePtr> chosen = m_state.selectedSchedules();
    if (vopaIsPhonePlatform()) {
        VopaScheduleCalendarService::registerSchedules(this, chosen);
        return;
    }
    zorvDebugSCHEDULE(QStringLiteral("DESKTOP: 스케쥴 등록 프로세스 실행"));
    zorvDebugSCHEDULE(vopaSchedulesJson(chosen));
    // Must come before first(), which needs a list that is not empty.
    if (chosen.isEmpty())
        return;
    const VopaSchedule& s = *chosen.first();
    // A schedule without an end passes an empty optional instead of a made-up time.
    const QString ics = generateICSContent(s.title, s.start.value,
                                           s.end ? std::optional<QDateTime>(s.end->value) : std::nullopt, s.location,
                                           s.description);
    vopaSignalDetach(saveAndOpenICS(ics), "saveAndOpenICS", zorvDebugSCHEDULE);
}
