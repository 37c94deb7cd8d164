/*
 * Builds the frame around a desktop box list and shows the list anew whenever an input changes.
 * Tabs, search text, scale slider, selection and the change signals of the store and the socket
 * service all lead to rebuild(). That method lets the derived class queue its sections through
 * addSection(), hands the queue to the card view, then brings the empty screen, scale bar and
 * properties panel into line with the same state. An opened view is stacked over the list area
 * until exitEditEnvironment() drops it, syncs the pools and rebuilds. Pool syncs run as detached
 * coroutines, so they reach the list through a QPointer.
 */
#include "views/desktop_main/box/box_list_view_base.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QMenu>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The panel needs a width strictly above this: at 1070 it is hidden, at 1071 it shows.
constexpr int kPanelThreshold = 1070;
// One count for all lists of the process, raised before the wait and lowered after it, even when
// the list that started the sync is gone.
int g_pendingPoolSyncs = 0;

void fill(QWidget* w, const QColor& c) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
}
} // namespace

// A null store falls back to the shared instance; the list keeps the pointer without owning it.
// The constructor never calls rebuild() itself, because fillSections() is pure virtual and the
// derived part does not exist yet.
BoxListViewBase::BoxListViewBase(BoxPageType type, QString signalCode, QStringList tabLabels,
                                 BOX_INTERFACE_PROVIDER* store, QWidget* parent)
    : QWidget(parent), m_pageType(type), m_signalCode(std::move(signalCode)),
      m_store(store ? store : &BOX_INTERFACE_INSTANCE) {
    fill(this, QColor(0xFC, 0xFC, 0xFE));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // The list area is one page of the outer stack; an opened view becomes a second page, so the
    // list and its scroll state stay alive underneath.
    m_listArea = new QWidget(m_stack);
    m_listArea->setObjectName(QStringLiteral("boxListArea"));
    m_stack->addWidget(m_listArea);
    m_areaColumn = new QVBoxLayout(m_listArea);
    m_areaColumn->setContentsMargins(0, 0, 0, 0);
    m_areaColumn->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    m_areaColumn->addLayout(row, 1);

    m_frame = new QWidget(m_listArea);
    m_frame->setObjectName(QStringLiteral("boxListFrame"));
    fill(m_frame, QColor(0xFC, 0xFC, 0xFE));
    row->addWidget(m_frame, 1);
    m_panelDivider = VopaDivider::divider_w1grey_forever(m_listArea);
    row->addWidget(m_panelDivider);
    m_panel = new BoxListPropertiesPanel(m_listArea);
    row->addWidget(m_panel);

    auto* fv = new QVBoxLayout(m_frame);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(0);
    auto* header = new QWidget(m_frame);
    header->setObjectName(QStringLiteral("boxListHeader"));
    header->setFixedHeight(44);
    fill(header, QColor(0xF6, 0xF6, 0xF8));
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(8, 0, 12, 0);
    m_tabs = new VopaTabController(int(tabLabels.size()), this);
    QWidget* tabBar = buildCustomTabBar(tabLabels, m_tabs, 14, std::nullopt, header);
    // The strip scrolls sideways: it never makes the list wider than its window.
    tabBar->setMinimumWidth(1);
    hh->addWidget(tabBar, 0, Qt::AlignBottom);
    hh->addStretch(1);
    m_searchHolder = new QWidget(header);
    auto* sh = new QHBoxLayout(m_searchHolder);
    sh->setContentsMargins(0, 0, 0, 0);
    m_search = buildBoxSearchField(
        [this](const QString& q) {
            // The text arrives already trimmed by boxListQuery(), so fillSections() can use
            // searchText as it is.
            searchText = q;
            rebuild();
        },
        true, m_searchHolder);
    sh->addWidget(m_search);
    hh->addWidget(m_searchHolder);
    fv->addWidget(header);
    fv->addWidget(VopaDivider::divider_h1grey_forever(m_frame));

    m_content = new QStackedWidget(m_frame);
    m_content->setObjectName(QStringLiteral("boxListContent"));
    m_empty = new BoxEmptyScreen(QString(), m_content);
    m_content->addWidget(m_empty);
    m_cards = new BoxCardListView(m_content);
    m_content->addWidget(m_cards);
    {
        // The callbacks are stored in the card view and hold a guarded pointer, so a call that
        // comes after the list is destroyed does nothing.
        QPointer<BoxListViewBase> self(this);
        BoxCardListView::Actions actions;
        actions.onTap = [self](const BoxListEntry& e) {
            if (self)
                self->select(e);
        };
        actions.onDoubleTap = [self](const BoxListEntry& e) {
            if (self)
                self->open(e);
        };
        actions.onBackgroundPress = [self] {
            if (self)
                self->deselect();
        };
        actions.onBackgroundMenu = [self](QPoint at) {
            if (self)
                self->showContextMenu(at);
        };
        m_cards->setActions(std::move(actions));
    }
    fv->addWidget(m_content, 1);
    fv->addWidget(VopaDivider::divider_h1grey_forever(m_frame));
    m_bottom = new BoxScaleBar(
        [this](double scale) {
            // The scale is kept in the store, not in this widget, so every list on the same store
            // reads the same value at its next rebuild.
            m_store->cardScale = scale;
            rebuild();
        },
        m_frame);
    fv->addWidget(m_bottom);
    // The card view reports background presses through its actions; the empty screen has no such
    // callbacks, so its presses are caught in eventFilter().
    m_empty->installEventFilter(this);

    connect(m_tabs, &VopaTabController::indexChanged, this, [this] { rebuild(); });
    connect(m_store, &BOX_INTERFACE_PROVIDER::changed, this, [this] { rebuild(); });
    connect(&VOPA_SOCKETSERVICE_INSTANCE(), &VOPA_SOCKETSERVICE_PROVIDER::changed, this, [this] { rebuild(); });
    // The answer to this first sync causes no rebuild from here, whatever it holds.
    startPoolSync(false);
}

BoxListViewBase::~BoxListViewBase() = default;

int BoxListViewBase::pendingPoolSyncs() { return g_pendingPoolSyncs; }

void BoxListViewBase::rebuild() {
    // A change signal or callback that fires while a build runs is dropped, not queued. Without
    // this guard, a store change made inside fillSections() would re-enter and clear the
    // half-filled m_pending.
    if (m_building)
        return;
    m_building = true;
    ++m_rebuilds;
    m_pending.clear();
    fillSections();
    BoxCardListView::Build build;
    build.cardScale = m_store->cardScale;
    build.cardWidth = 250;
    build.titleSize = boxSectionTitleSize(m_store->cardScale);
    // The highlight goes by box code, so it survives a rebuild in which the box objects were
    // replaced by copies.
    build.selectedCode = selectedBox ? selectedBox->boxcode : QString();
    build.phone = vopaIsPhonePlatform();
    {
        // The cards' first builds look their boxes up; the pools do not change meanwhile.
        const BOX_INTERFACE_PROVIDER::PoolLookupScope lookups(*m_store);
        // The exchange leaves m_pending empty, so no entries or toggle callbacks linger here after
        // the build.
        m_cards->setSections(std::exchange(m_pending, {}), build);
    }
    // emptyText and isEmptyList are read after fillSections(), so a derived list can set both
    // there. This class never works them out from the queued sections.
    m_empty->setText(emptyText);
    m_content->setCurrentWidget(isEmptyList ? static_cast<QWidget*>(m_empty) : m_cards);
    m_bottom->sync(isEmptyList, m_store->cardScale);
    m_panel->setBox(selectedBox);
    m_building = false;
}

// Call it from fillSections(): rebuild() clears the queue before that call and takes it right
// after. The caller's `expanded` is kept by address for later toggles, so it must live as long as
// the list, as a member does; a local variable would dangle.
void BoxListViewBase::addSection(const QString& title, const QList<BoxListEntry>& entries, bool& expanded) {
    if (entries.isEmpty())
        return;
    QPointer<BoxListViewBase> self(this);
    bool* flag = &expanded;
    BoxCardListView::Section section;
    section.title = title;
    section.expanded = expanded;
    // A collapsed section is still queued with its title so that it can be opened again, but it
    // carries no entries and so costs no cards.
    if (expanded)
        section.entries = entries;
    section.onToggle = [self, flag](bool on) {
        if (!self)
            return;
        *flag = on;
        // The rebuild waits for the next event loop turn, because it replaces the sections while
        // the toggle that called this may still be running.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuild();
        });
    };
    m_pending << std::move(section);
}

void BoxListViewBase::installMenuBar(QWidget* bar, QHBoxLayout* barLayout) {
    bar->setParent(m_listArea);
    m_areaColumn->insertWidget(0, bar);
    m_areaColumn->insertWidget(1, VopaDivider::divider_h1grey_forever(m_listArea));
    // Changing the parent hides the holder in Qt; layoutForWidth() decides its visibility again at
    // the next show or resize.
    m_searchHolder->setParent(bar);
    barLayout->addWidget(m_searchHolder, 0, Qt::AlignVCenter);
    barLayout->addSpacing(16);
}

void BoxListViewBase::select(const BoxListEntry& e) {
    // A received card stands for a response, so the selection is that response's parent box. The
    // panel and the highlight therefore always work on a box.
    selectedBox = e.response ? e.response->getParent() : e.box;
    rebuild();
}

void BoxListViewBase::modesOff() {
    m_store->setPreviewMode(false);
    m_store->setSelectMode(false);
    m_store->setTransformMode(false);
    m_store->boxes.clear();
}

void BoxListViewBase::openView(QWidget* view) {
    // The view may change the items of the box it shows in place.
    boxListRenewCopies();
    // An earlier view is replaced, so at most one is open. Deletion is deferred because the old
    // view may be the one whose handler asked for the new one. A null `view` just drops the old
    // one.
    if (m_opened) {
        m_stack->removeWidget(m_opened);
        m_opened->deleteLater();
    }
    m_opened = view;
    if (view) {
        m_stack->addWidget(view);
        m_stack->setCurrentWidget(view);
    }
}

// Opened views call this to close themselves, hence deleteLater() instead of an immediate delete.
// viewClosed() runs before the rebuild so that a derived list can settle its state first. The list
// is rebuilt at once from the pools as they stand, and again if the sync brings changes.
void BoxListViewBase::exitEditEnvironment() {
    zorvDebugPrint(QStringLiteral("Close!"));
    if (m_opened) {
        QWidget* view = m_opened;
        m_stack->removeWidget(view);
        m_stack->setCurrentWidget(m_listArea);
        view->deleteLater();
        m_opened = nullptr;
    }
    viewClosed();
    boxListRenewCopies();
    modesOff();
    startPoolSync(true);
    rebuild();
}

void BoxListViewBase::startPoolSync(bool rebuildOnChange) {
    ++m_poolStarts;
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    QPointer<BoxListViewBase> self(this);
    // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
    // end of this statement, while parameters are copied into the coroutine frame and survive the
    // wait.
    [](QPointer<BoxListViewBase> self, QString group, QString user, bool rebuildOnChange) -> QCoro::Task<void> {
        ++g_pendingPoolSyncs;
        const QList<BoxMainPtr> changed = co_await updateBoxPool(group, user);
        --g_pendingPoolSyncs;
        if (self && rebuildOnChange && !changed.isEmpty())
            self->rebuild();
    }(self, me.groupCode, me.userCode, rebuildOnChange);
}

void BoxListViewBase::layoutForWidth() {
    const int w = width();
    const bool panel = w > kPanelThreshold;
    m_panel->setVisible(panel);
    // A sub window keeps the divider even without the panel, so at 1000 px its frame width comes
    // to 999, against 1000 in the main window. isVisible() is false until the list itself is on
    // screen, which is why the layout is repeated in showEvent().
    m_panelDivider->setVisible(VOPA_INTERFACE_INSTANCE.isSubWindow || panel);
    const int frameWidth = w - (panel ? m_panel->width() + 1 : 0) - (m_panelDivider->isVisible() ? 1 : 0);
    m_searchHolder->setVisible(searchShown(w, frameWidth));
}

void BoxListViewBase::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutForWidth();
}

void BoxListViewBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    layoutForWidth();
    // Hiding and showing the list again lays it out anew but does not repeat the first-frame work.
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    QPointer<BoxListViewBase> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->firstFrame();
    });
}

void BoxListViewBase::firstFrame() {
    currentScreenContext = this;
    // Preview is off on the first frame, whatever the last screen left.
    m_store->setPreviewMode(false);
    VOPA_SOCKETSERVICE_PROVIDER* service = socketService ? socketService : &VOPA_SOCKETSERVICE_INSTANCE();
    [](VOPA_SOCKETSERVICE_PROVIDER* service, QString code) -> QCoro::Task<void> {
        co_await orvaneSignal_for_SubWindow(*service, code);
    }(service, m_signalCode);
}

void BoxListViewBase::deselect() {
    // Without a selection there is nothing to clear, and a background press costs no rebuild.
    if (!selectedBox)
        return;
    selectedBox = nullptr;
    rebuild();
}

void BoxListViewBase::showContextMenu(QPoint at) {
    QPointer<BoxListViewBase> self(this);
    [](QPointer<BoxListViewBase> self, QPoint at) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The entries are asked for each time the menu opens, so they match the page shown then,
        // and they live in the coroutine frame until the menu closes.
        QList<ZorvPopupMenuItem> items = self->contextMenuItems();
        co_await vopaContextMenu().show(self.data(), at, items);
    }(self, at);
}

// A right press is consumed by the menu. A left press clears the selection and still goes on to
// normal handling.
bool BoxListViewBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_empty && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            showContextMenu(me->globalPosition().toPoint());
            return true;
        }
        if (me->button() == Qt::LeftButton)
            deselect();
    }
    return QWidget::eventFilter(watched, event);
}
