/*
 * Runs the phone screen that lists boxes in three tabs and opens a chosen one in its place. The
 * state object holds the tab, search text, open flags and scale, and makes the pages; the widget
 * turns that state into card sections in rebuild(). Input and store or socket changes alter the
 * state or the data and then rebuild the list. An opened page covers the list in a stack, and
 * closing it resets the store's modes, starts a reload of the boxes and rebuilds.
 */
#include "views/desktop_main/box/layout_box_all_list_view_mobile.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/box_list_openers.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/mobile_main/view_vopa_setting_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

LayoutBoxAllListViewMobileState::LayoutBoxAllListViewMobileState(BOX_INTERFACE_PROVIDER* store, QObject* parent)
    : QObject(parent), m_store(store ? store : &BOX_INTERFACE_INSTANCE) {
    tabLabels = {getLocalizedLabel(QStringLiteral("box_message_tab")), getLocalizedLabel(QStringLiteral("box_doc_tab")),
                 getLocalizedLabel(QStringLiteral("box_form_tab"))};
    defaultTreeTabLabels = boxDefaultTreeTabLabels();
}

// Each section carries a pointer to its open flag in this object, so a toggle in the list writes
// straight back to the state. Entries are gathered only for open sections; a closed one has its
// title and an empty list. An index other than 1 or 2 gives the message tab.
QList<LayoutBoxAllListViewMobileState::Section> LayoutBoxAllListViewMobileState::sections(int tabIndex) {
    const BoxListUser me = BoxListUser::signedIn();
    auto own = [&](const QString& key, bool& open, const char* kind, bool making) {
        Section s{getLocalizedLabel(key), &open, {}, making};
        if (open)
            s.entries = boxPhoneSection(*m_store, me, QString::fromLatin1(kind), searchText);
        return s;
    };
    if (tabIndex == 1)
        return {own(QStringLiteral("box_my"), isOpenMine, "PRIVATE", true),
                own(QStringLiteral("box_ours"), isOpenOurs, "PUBLIC", true)};
    if (tabIndex == 2)
        return {own(QStringLiteral("box_our_form"), isOpenOurForms, "PUBLIC_FORM", true),
                own(QStringLiteral("box_my_form"), isOpenMyForms, "PRIVATE_FORM", true)};
    // Received entries come from their own lookup, not from the one by box kind used for the other
    // sections.
    Section received{getLocalizedLabel(QStringLiteral("box_rcv")), &isOpenReceived, {}, false};
    if (isOpenReceived)
        received.entries = boxListReceived(*m_store, me, searchText, true);
    return {own(QStringLiteral("box_sent"), isOpenSent, "BOXMESSAGE", false), received};
}

void LayoutBoxAllListViewMobileState::setScalePosition(int position) {
    const QList<double>& steps = boxPhoneScaleSteps();
    // The position is an index into the scale steps. Clamping keeps it valid: -1 gives the first
    // step, and one past the end gives the last.
    cardScale = steps.at(std::clamp(position, 0, int(steps.size()) - 1));
    // The store gets the same scale because rebuild() reads it from there for the make-and-send
    // tabs.
    m_store->cardScale = cardScale;
}

void LayoutBoxAllListViewMobileState::firstFrame(double screenWidth) {
    m_store->cardScale = 1.0;
    cardScale = 1.0;
    // A screen 390 wide gives cards of 358.
    cardWidth = screenWidth - 32;
    // Preview is off on the first frame, whatever the last screen left.
    m_store->setPreviewMode(false);
    VOPA_SOCKETSERVICE_PROVIDER* service = socketService ? socketService : &VOPA_SOCKETSERVICE_INSTANCE();
    // The service is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would go with the temporary lambda at the first suspension. The caller
    // does not wait for the signal.
    [](VOPA_SOCKETSERVICE_PROVIDER* service) -> QCoro::Task<void> {
        co_await orvaneSignal_for_SubWindow(*service, QStringLiteral("received_boxlistview"));
    }(service);
}

// Run before a page is opened and again after it closes, so neither the page nor the list starts
// with modes or boxes left by the other.
void LayoutBoxAllListViewMobileState::modesOff() {
    m_store->setPreviewMode(false);
    m_store->setSelectMode(false);
    m_store->setTransformMode(false);
    m_store->boxes.clear();
}

QWidget* LayoutBoxAllListViewMobileState::openForChecking(const BoxMainPtr& box, std::function<void()> onClose) {
    zorvDebugPrint(QStringLiteral("groupCard onDoubleTap"));
    modesOff();
    selectedBoxDocumentObject = box;
    // The box and the response are alternatives here: selecting one clears the other, as
    // openResponse does the other way round.
    selectedBoxResponse = nullptr;
    treeTabLabels = boxReceiverTabLabels(*box);
    // A box without receiver labels of its own falls back to the default tabs.
    const QStringList tabs = treeTabLabels.isEmpty() ? defaultTreeTabLabels : treeTabLabels;
    return box_list_openers::openResponseCheckView(std::move(onClose), box, tabs);
}

QWidget* LayoutBoxAllListViewMobileState::openForMaking(const BoxMainPtr& box, std::function<void()> onClose) {
    zorvDebugPrint(QStringLiteral("BoxCardWidget.onDoubleTap() / [") + box->title + QStringLiteral("] ") + box->type);
    modesOff();
    selectedBoxDocumentObject = box;
    // The test is for "FORM" in capitals anywhere in the type: "PRIVATE_FORM" opens the form view,
    // "PRIVATE" the edit view.
    if (box->type.contains(QLatin1String("FORM")))
        return box_list_openers::openFormView(std::move(onClose), box);
    return box_list_openers::openEditView(std::move(onClose), box);
}

QWidget* LayoutBoxAllListViewMobileState::openResponse(const BoxUserResponsePtr& response, std::function<void()> onClose) {
    modesOff();
    selectedBoxDocumentObject = nullptr;
    selectedBoxResponse = response;
    return box_list_openers::openResponseView(std::move(onClose), response);
}

QWidget* LayoutBoxAllListViewMobileState::newBox(std::function<void()> onClose) {
    zorvDebugPrint(QStringLiteral("모바일 / 새 박스 만들기"));
    modesOff();
    // The store's document is cleared before the edit view is opened without a box.
    m_store->setDocument(static_cast<const BoxMain*>(nullptr));
    selectedBoxDocumentObject = nullptr;
    return box_list_openers::openEditView(std::move(onClose), nullptr);
}

QWidget* LayoutBoxAllListViewMobileState::openSettings() {
    SettingScreenPlatform sp;
    sp.service = socketService;
    sp.desktop = !vopaIsPhonePlatform();
    return new SettingScreen(QStringLiteral("box_message"), sp);
}

void LayoutBoxAllListViewMobileState::pageClosed() {
    zorvDebugPrint(QStringLiteral("Close!"));
    modesOff();
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    // The codes are passed by value, so the coroutine keeps its own copies across the suspension.
    // The reload is only started here; this method returns without waiting for it.
    [](QString g, QString u) -> QCoro::Task<void> { co_await updateBoxPool(g, u); }(me.groupCode, me.userCode);
}

// ---- the screen ----

LayoutBoxAllListViewMobile::LayoutBoxAllListViewMobile(QWidget* parent, BOX_INTERFACE_PROVIDER* store)
    : QWidget(parent), m_state(new LayoutBoxAllListViewMobileState(store, this)) {
    setObjectName(QStringLiteral("LayoutBoxAllListViewMobile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The list is the stack's permanent page; an opened page is added beside it and removed again
    // on closing.
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    m_list = new QWidget(m_stack);
    m_stack->addWidget(m_list);
    auto* v = new QVBoxLayout(m_list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* top = new QWidget(m_list);
    top->setObjectName(QStringLiteral("boxMobileTopBar"));
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(8, 4, 8, 4);
    auto button = [&](const QString& key, const QString& name) {
        auto* b = new QPushButton(getLocalizedLabel(key), top);
        b->setObjectName(name);
        b->setFlat(true);
        return b;
    };
    QPushButton* leave = button(QStringLiteral("leave"), QStringLiteral("boxMobileLeave"));
    auto* title = new QLabel(getLocalizedLabel(QStringLiteral("box_message")), top);
    title->setFont(vopaFont(18, 700));
    QPushButton* create = button(QStringLiteral("박스 만들기"), QStringLiteral("boxMobileCreate"));
    QPushButton* settings = button(QStringLiteral("control"), QStringLiteral("boxMobileSettings"));
    th->addWidget(leave);
    th->addWidget(title, 1, Qt::AlignCenter);
    th->addWidget(create);
    th->addWidget(settings);
    v->addWidget(top);
    // Guards the callbacks handed to pages and cards, which may be called after the screen is
    // gone.
    QPointer<LayoutBoxAllListViewMobile> self(this);
    auto onClose = [self] {
        if (self)
            self->closePage();
    };
    connect(leave, &QPushButton::clicked, this, [this] { vopaCloseCurrentPage(this); });
    connect(create, &QPushButton::clicked, this, [this, onClose] { showPage(m_state->newBox(onClose)); });
    connect(settings, &QPushButton::clicked, this, [this] {
        QWidget* page = m_state->openSettings();
        // Under a navigator the settings become a page of their own; otherwise they take the
        // list's place in the stack.
        if (QPointer<VopaNavigator> nav = VopaNavigator::of(this))
            nav->push(page);
        else
            showPage(page);
    });

    // The length matches the three tab labels and the indices that sections() tells apart.
    m_tabs = new VopaTabController(3, this);
    QWidget* tabBar = buildCustomTabBar(m_state->tabLabels, m_tabs, 14, std::nullopt, m_list);
    // The builder fixed the bar at its natural width. Lowering the minimum lets a narrow screen
    // make it smaller, and the strip then scrolls inside it.
    tabBar->setMinimumWidth(1);
    tabBar->setFixedHeight(44);
    v->addWidget(tabBar);
    v->addWidget(VopaDivider::divider_h1grey_forever(m_list));
    QLineEdit* search = buildBoxSearchField(
        [this](const QString& q) {
            m_state->searchText = q;
            rebuild();
        },
        false, m_list);
    search->setMinimumWidth(1);
    search->setMaximumWidth(QWIDGETSIZE_MAX);
    search->setFixedHeight(36);
    v->addWidget(search);
    m_cards = new BoxCardListView(m_list);
    {
        BoxCardListView::Actions actions;
        // A single tap opens on a phone.
        actions.onDoubleTap = [self, onClose](const BoxListEntry& e) {
            if (self)
                self->openEntry(e, onClose);
        };
        actions.onBackgroundMenu = [self](QPoint at) {
            if (self)
                self->showContextMenu(at);
        };
        m_cards->setActions(std::move(actions));
    }
    v->addWidget(m_cards, 1);
    v->addWidget(VopaDivider::divider_h1grey_forever(m_list));
    auto* bottom = new QWidget(m_list);
    bottom->setFixedHeight(32);
    auto* bh = new QHBoxLayout(bottom);
    bh->setContentsMargins(8, 0, 12, 0);
    bh->addStretch(1);
    m_slider = new QSlider(Qt::Horizontal, bottom);
    m_slider->setObjectName(QStringLiteral("boxMobileScale"));
    // Four positions, each passed on as an index into the scale steps.
    m_slider->setRange(0, 3);
    m_slider->setFixedWidth(160);
    bh->addWidget(m_slider);
    v->addWidget(bottom);
    connect(m_slider, &QSlider::valueChanged, this, [this](int pos) {
        m_state->setScalePosition(pos);
        rebuild();
    });
    connect(m_tabs, &VopaTabController::indexChanged, this, [this](int i) {
        // Set before the rebuild, which reads the tab from the state.
        m_state->tab = i;
        rebuild();
    });
    connect(&m_state->store(), &BOX_INTERFACE_PROVIDER::changed, this, [this] { rebuild(); });
    connect(&VOPA_SOCKETSERVICE_INSTANCE(), &VOPA_SOCKETSERVICE_PROVIDER::changed, this, [this] { rebuild(); });
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    // Starts loading the boxes without waiting; the rebuild below shows what the store already
    // holds.
    [](QString g, QString u) -> QCoro::Task<void> { co_await updateBoxPool(g, u); }(me.groupCode, me.userCode);
    rebuild();
}

void LayoutBoxAllListViewMobile::rebuild() {
    QPointer<LayoutBoxAllListViewMobile> self(this);
    QList<BoxCardListView::Section> sections;
    bool making = false;
    for (const LayoutBoxAllListViewMobileState::Section& s : m_state->sections(m_state->tab)) {
        bool* flag = s.open;
        // The last section's value counts for the whole tab. That works because both sections of a
        // tab agree: true for documents and forms, false for messages.
        making = s.making;
        BoxCardListView::Section section;
        section.title = s.title;
        section.expanded = *flag;
        section.entries = s.entries;
        // The rebuild waits for the next turn of the event loop, because it replaces the sections
        // while the card list is still inside this callback. The flag itself changes at once.
        section.onToggle = [self, flag](bool on) {
            *flag = on;
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
            });
        };
        sections << std::move(section);
    }
    // Kept for openEntry(), which has only the tapped entry and cannot tell which kind of tab it
    // came from.
    m_making = making;
    BoxCardListView::Build build;
    // The make-and-send cards take the store's scale, the others the screen's.
    build.cardScale = making ? m_state->store().cardScale : m_state->cardScale;
    build.cardWidth = m_state->shownCardWidth();
    build.titleSize = boxSectionTitleSize(1.0);
    build.phone = vopaIsPhonePlatform();
    build.centred = true;
    build.pinnedHeaders = true;
    {
        // The cards' first builds look their boxes up; the pools do not change meanwhile.
        const BOX_INTERFACE_PROVIDER::PoolLookupScope lookups(m_state->store());
        m_cards->setSections(std::move(sections), build);
    }
    // Without the block, setValue would emit valueChanged, whose handler stores the scale and
    // calls rebuild() again.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(m_state->scalePosition());
}

void LayoutBoxAllListViewMobile::openEntry(const BoxListEntry& e, std::function<void()> onClose) {
    // The response is tested first, so an entry that carries one opens as a response in whichever
    // tab it stands.
    if (e.response)
        showPage(m_state->openResponse(e.response, onClose));
    else if (m_making)
        showPage(m_state->openForMaking(e.box, onClose));
    else
        showPage(m_state->openForChecking(e.box, onClose));
}

void LayoutBoxAllListViewMobile::showContextMenu(QPoint at) {
    QPointer<LayoutBoxAllListViewMobile> self(this);
    ZorvPopupMenuItem refresh;
    refresh.title = QStringLiteral("새로고침");
    refresh.icon = QStringLiteral(":/icons/refresh.svg");
    refresh.onTap = [self] {
        vopaContextMenu().close();
        const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
        // The guarded pointer and the codes are parameters, so they live in the coroutine's frame.
        // The pointer is checked after the wait, as the screen may be closed while the boxes load.
        [](QPointer<LayoutBoxAllListViewMobile> self, QString g, QString u) -> QCoro::Task<void> {
            co_await updateBoxPool(g, u);
            if (self)
                self->rebuild();
        }(self, me.groupCode, me.userCode);
    };
    vopaContextMenu().show(this, at, {refresh});
}

void LayoutBoxAllListViewMobile::showPage(QWidget* page) {
    // The page may change the items of the box it shows in place.
    boxListRenewCopies();
    // At most one page is open; an earlier one is closed with its full clean-up before the new one
    // is recorded in m_opened.
    if (m_opened)
        closePage();
    m_opened = page;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

void LayoutBoxAllListViewMobile::closePage() {
    if (m_opened) {
        m_stack->removeWidget(m_opened);
        // Closing can be called from within the page through its onClose, so deletion is put off
        // until control is back in the event loop. removeWidget only takes the page out of the
        // stack and does not delete it.
        m_opened->deleteLater();
        m_opened = nullptr;
    }
    m_stack->setCurrentWidget(m_list);
    // Done on closing as well as on opening, since the page may have changed its box while it was
    // shown.
    boxListRenewCopies();
    m_state->pageClosed();
    rebuild();
}

void LayoutBoxAllListViewMobile::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Later show events, as after hiding the screen, leave the scale and the preview mode as they
    // are.
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    QPointer<LayoutBoxAllListViewMobile> self(this);
    // Put off until the event loop runs again, after this show event has been handled; the guard
    // covers a screen deleted before then.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        currentScreenContext = self.data();
        QScreen* screen = self->screen();
        // The card width follows the whole screen's width; the widget's own width serves only when
        // no screen is known. The rebuild after it applies the new width and scale to the cards.
        self->m_state->firstFrame(screen ? screen->geometry().width() : self->width());
        self->rebuild();
    });
}
