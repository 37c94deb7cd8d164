/*
 * Builds the document editor's screen and keeps it in step with its state object. The first
 * showEvent() creates the state, then the widgets, then connects the state's changed signal to
 * build(), which from then on only adjusts visibility, labels and colours. Tool tiles report hover
 * and taps by key; tap() turns a key into a call on the state, and the result comes back through
 * build(). The page area and the properties panel share the state's frame.
 * box_edit_view::openEditView() prepares the store and hosts the screen in a window of its own.
 */
#include "views/desktop_main/box/layout_box_edit_view.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToFriendTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToRoomMemberTreeView.h"
#include "views/desktop_main/box/RtreeModule/Rtree.h"
#include "views/desktop_main/box/box_document_information_form.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_document_side_panels.h"
#include "views/desktop_main/box/box_edit_page_open.h"
#include "views/desktop_main/box/box_hand_drawing_open.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/custom_tab.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "vopa_provider_tree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPanelWidth = 331;
const QColor kDarkGrey(0x61, 0x61, 0x61);
const QColor kLightGrey(0xBD, 0xBD, 0xBD);

struct ToolSpec {
    const char* key;
    const char* icon;
};
// The key ties a tool together: it picks the icon here, the label in the localization table, the
// hover state and the branch in tap(). A new tool needs an entry here and a branch there.
constexpr ToolSpec kTools[] = {
    {"load", ":/icons/attachment_pdf_badge.svg"}, {"image", ":/icons/image.svg"},
    {"input_add", ":/icons/add.svg"},             {"preview", ":/icons/pages.svg"},
    {"save", ":/icons/upload_outline.svg"},       {"send", ":/icons/cube_outline.svg"},
};

QString iconOf(const QString& key) {
    for (const ToolSpec& t : kTools)
        if (key == QLatin1String(t.key))
            return QString::fromLatin1(t.icon);
    // An unknown key gives an empty icon path rather than an error.
    return {};
}

} // namespace

// ---- tool tile

EditToolTile::EditToolTile(QString key, QString label, QString icon, QWidget* parent)
    : QWidget(parent), m_key(std::move(key)), m_label(std::move(label)), m_icon(std::move(icon)) {
    setObjectName(QStringLiteral("editTool_") + m_key);
    setAccessibleName(m_label);
    setFixedSize(60, 60);
    setCursor(Qt::PointingHandCursor);
}

// build() calls this for every tile on each state change and resize, so an unchanged look returns
// early and saves a repaint.
void EditToolTile::setLook(bool hovered, bool grey, double opacity) {
    if (hovered == m_hovered && grey == m_grey && opacity == m_opacity)
        return;
    m_hovered = hovered;
    m_grey = grey;
    m_opacity = opacity;
    update();
}

// The 60 x 60 tile leaves a box of 56 x 52 at (2, 4). The icon is centred at x = 30 - 9 = 21, y =
// 12, and the label row runs from y = 34 to 52.
void EditToolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below: hover ground, icon and label fade together.
    p.setOpacity(m_opacity);
    const QRectF box = QRectF(rect()).adjusted(2, 4, -2, -4);
    if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEE, 0xEE, 0xEE));
        p.drawRoundedRect(box, 5, 5);
    }
    // Grey wins over hover, so a tile that lacks a page keeps its light ink under the pointer
    // while still getting the hover ground.
    const QColor ink = m_grey ? kLightGrey : m_hovered ? QColor(Qt::black) : kDarkGrey;
    // The pixmap is made for the screen's pixel ratio. The target rectangle is in logical units
    // and the source is the whole pixmap in its own pixels, so it stays 18 units wide on any
    // screen.
    const QPixmap icon = vopaTintedSvg(m_icon, ink, QSize(18, 18), devicePixelRatioF());
    p.drawPixmap(QRectF(box.center().x() - 9, box.top() + 8, 18, 18), icon, QRectF(icon.rect()));
    QFont f = vopaFont(12, 300);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    // One line, shrunk to fit the tile.
    QFontMetricsF fm(f);
    // The label may take 56 - 4 = 52 px. The metrics must be renewed after each step or the loop
    // would keep measuring the old size; 8 px is the floor.
    while (fm.horizontalAdvance(m_label) > box.width() - 4 && f.pixelSize() > 8) {
        f.setPixelSize(f.pixelSize() - 1);
        fm = QFontMetricsF(f);
    }
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(box.left(), box.top() + 30, box.width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, m_label);
}

// The tile doesn't change its own look on hover. It only reports, and the new look comes back from
// the state through build() and setLook().
void EditToolTile::enterEvent(QEnterEvent*) { emit hovered(true); }
void EditToolTile::leaveEvent(QEvent*) { emit hovered(false); }

// Releasing outside the tile cancels the tap. A grey tile still emits; what a key does without a
// page is decided further on, in tap() or the state.
void EditToolTile::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit tapped();
}

// ---- the screen

LayoutBoxEditView::LayoutBoxEditView(std::function<void()> onClose, BoxMainPtr boxMain, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LayoutBoxEditView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The inputs are only stored here; showEvent() passes them to the state.
    m_inputs.onClose = std::move(onClose);
    m_inputs.boxMain = std::move(boxMain);
    m_inputs.desktop = !vopaIsPhonePlatform();
}

// dispose() runs here, while this view's members still exist; the child widgets are deleted later,
// in the QWidget destructor. A view that was never shown has no state to dispose.
LayoutBoxEditView::~LayoutBoxEditView() {
    if (m_state)
        m_state->dispose();
}

// Gives null for a key that this kind of view doesn't put in its bar, and for every key before the
// first show.
EditToolTile* LayoutBoxEditView::toolTile(const QString& key) const {
    for (EditToolTile* t : m_tiles)
        if (t->key() == key)
            return t;
    return nullptr;
}

int LayoutBoxEditView::firstToolX() const {
    return m_tiles.isEmpty() ? -1 : m_tiles.first()->mapTo(this, QPoint(0, 0)).x();
}

// Only the first show does the work, so hiding and showing again keeps the state. The order
// matters: buildScreen() reads the state's frame, tab labels and tab controller, and build() needs
// the finished widgets. Changes signalled before the connection are picked up by the direct
// build() call at the end.
void LayoutBoxEditView::showEvent(QShowEvent*) {
    if (m_state)
        return;
    m_state = new LayoutBoxEditViewState(m_inputs, this, EditViewStores::of(this));
    m_state->initState();
    buildScreen();
    connect(m_state, &LayoutBoxEditViewState::changed, this, &LayoutBoxEditView::build);
    build();
}

// Needs the state, which exists whenever a tile does. The commands that return tasks are handed to
// vopaSignalDetach() with a name for the debug print, as this function is no coroutine and can't
// await them.
void LayoutBoxEditView::tap(const QString& key) {
    LayoutBoxEditViewState& s = *m_state;
    if (key == QLatin1String("load"))
        vopaSignalDetach(s.loadCommand(), "loadCommand", zorvDebugPrint);
    else if (key == QLatin1String("image"))
        vopaSignalDetach(s.imageCommand(), "imageCommand", zorvDebugPrint);
    else if (key == QLatin1String("input_add"))
        s.addInput();
    else if (key == QLatin1String("preview"))
        s.togglePreview();
    else if (key == QLatin1String("save") && s.hasPage()) {
        if (s.BOX_INTERFACE)
            s.BOX_INTERFACE->boxDebugPrint(QStringLiteral("onTAB 저장하기!"));
        vopaSignalDetach(s.saveBox(), "saveBox", zorvDebugPrint);
    } else if (key == QLatin1String("send"))
        vopaSignalDetach(s.sendTap(), "sendTap", zorvDebugPrint);
}

QWidget* LayoutBoxEditView::buildTreePanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("boxEditTreePanel"));
    panel->setFixedWidth(kPanelWidth);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QWidget* tabs = buildCustomTabBar(m_state->treeTabLabels, m_state->_treeTabController, 12, kPanelWidth, panel);
    tabs->setObjectName(QStringLiteral("boxEditTreeTabs"));
    tabs->setFixedHeight(44);
    v->addWidget(tabs);
    v->addWidget(VopaDivider::divider_h1grey_forever(panel));
    m_trees = new QStackedWidget(panel);
    // The pages are added in tab order, because the tab index is used directly as the stack index.
    // Without the provider the stack stays empty and setCurrentIndex() has no effect.
    if (ADMIN_CENTRAL_PROVIDER* adcp = m_state->ADCP) {
        m_trees->addWidget(new BoxShareToRoomMemberTreeView(VOPAROOMTYPE::public_, *adcp, m_trees));
        m_trees->addWidget(new BoxShareToRoomMemberTreeView(VOPAROOMTYPE::personal, *adcp, m_trees));
        m_trees->addWidget(new BoxShareToFriendTreeView(*adcp, m_trees));
    }
    v->addWidget(m_trees, 1);
    v->addWidget(VopaDivider::divider_h1grey_forever(panel));
    auto* bottom = new QWidget(panel);
    bottom->setFixedHeight(32);
    v->addWidget(bottom);
    // With m_trees as the context object the connection ends when the stack is destroyed. The
    // search for views covers all pages, so ticks on a hidden tab are cleared too.
    connect(m_state->_treeTabController, &VopaTabController::indexChanged, m_trees, [this](int index) {
        // The state has emptied the selection: what stays ticked would not be sent.
        for (ZorvRTreeView* view : m_trees->findChildren<ZorvRTreeView*>())
            view->uncheckAll();
        m_trees->setCurrentIndex(index);
    });
    return panel;
}

// Runs once per view. It creates every widget whether or not it is to be seen now; build() decides
// what is shown.
void LayoutBoxEditView::buildScreen() {
    LayoutBoxEditViewState& s = *m_state;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Tool bar.
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("boxEditToolBar"));
    m_toolBar->setFixedHeight(60);
    auto* bar = new QHBoxLayout(m_toolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(10);
    // An empty spacer before the first tool; build() sets its width.
    m_leading = new QWidget(m_toolBar);
    m_leading->setFixedWidth(0);
    bar->addWidget(m_leading);
    // The set of tools is fixed here from the form flag and platform. The lambdas copy key, since
    // the loop's reference is gone by the time a signal fires.
    for (const QString& key : editToolBarButtons(s.isFormView, s.inputs().desktop)) {
        auto* tile = new EditToolTile(key, getLocalizedLabel(key), iconOf(key), m_toolBar);
        connect(tile, &EditToolTile::hovered, this, [this, key](bool on) {
            if (m_state->inputs().desktop)
                m_state->setHover(key, on);
        });
        connect(tile, &EditToolTile::tapped, this, [this, key] { tap(key); });
        bar->addWidget(tile);
        m_tiles << tile;
    }
    bar->addStretch(1);
    VopaCustomButtonOptions close;
    close.function = [this] { vopaSignalDetach(m_state->exitEditEnvironment(), "exitEditEnvironment", zorvDebugPrint); };
    QWidget* closeButton = buildCustomButton(getLocalizedLabel(QStringLiteral("close")), close, m_toolBar);
    closeButton->setObjectName(QStringLiteral("boxEditClose"));
    bar->addWidget(closeButton);
    bar->addSpacing(16 - 10);
    root->addWidget(m_toolBar);
    root->addWidget(VopaDivider::divider_h1grey_forever(this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    root->addLayout(row, 1);

    m_treePanel = buildTreePanel();
    row->addWidget(m_treePanel);
    m_treeDivider = VopaDivider::divider_w1grey_forever(this);
    row->addWidget(m_treeDivider);

    // The work column.
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("boxEditWorkColumn"));
    auto* col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    BoxDocumentInformationForm::Options info;
    info.height = 44;
    info.padding = QMargins(32, 2, 32, 2);
    // Set once from the state; whether the row acts as a plain view is refreshed in build(),
    // because preview can change later.
    info.isFormBox = s.isFormView;
    m_information = new BoxDocumentInformationForm(QSizeF(size()), info, m_column, s.BOX_INTERFACE);
    m_information->setObjectName(QStringLiteral("boxEditInformation"));
    col->addWidget(m_information);
    col->addWidget(VopaDivider::divider_h1grey_forever(m_column));
    m_areaFrame = new QWidget(m_column);
    m_areaFrame->setObjectName(QStringLiteral("boxEditAreaFrame"));
    m_areaFrame->setAttribute(Qt::WA_StyledBackground);
    auto* framed = new QVBoxLayout(m_areaFrame);
    // Leaves room for the 2 px border that build() draws, so the page area doesn't cover it.
    framed->setContentsMargins(2, 2, 2, 2);
    // The properties panel below gets the same frame, so both work on one document; build() has to
    // sync both.
    m_area = new BoxDocumentPageFrame(*s.frame, m_areaFrame);
    m_area->screenBody = this;
    framed->addWidget(m_area);
    col->addWidget(m_areaFrame, 1);
    col->addWidget(VopaDivider::divider_h1grey_forever(m_column));
    auto* bottom = new QWidget(m_column);
    bottom->setObjectName(QStringLiteral("boxEditBottomBar"));
    bottom->setFixedHeight(32);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 0, 8, 0);
    bl->addStretch(1);
    // The navigation row is made by the page area but lives in the bottom bar, centred between two
    // stretches.
    bl->addWidget(m_area->navigationRow(bottom));
    bl->addStretch(1);
    col->addWidget(bottom);
    // The only stretching item in the row. With both side panels shown at 331 px, a 1280 px window
    // leaves it at most 1280 - 662 = 618 px.
    row->addWidget(m_column, 1);
    // Over the work column: the panel tab at its left edge, undo and redo at its top right.
    m_area->attachColumnControls(m_column);

    m_propertiesDivider = VopaDivider::divider_w1grey_forever(this);
    row->addWidget(m_propertiesDivider);
    m_propertiesHolder = new BoxPropertiesPanel(*s.frame, this);
    m_propertiesHolder->setObjectName(QStringLiteral("boxEditProperties"));
    m_propertiesHolder->setFixedWidth(kPanelWidth);
    row->addWidget(m_propertiesHolder);
}

// A resize can come before the first show, when there are no widgets yet. Afterwards the leading
// space, the title row and the properties panel all depend on the size.
void LayoutBoxEditView::resizeEvent(QResizeEvent*) {
    if (m_state)
        build();
}

// Brings the existing widgets in line with the state and creates none, so it can run any number of
// times. The box provider may be null, which counts as no preview and no work space.
void LayoutBoxEditView::build() {
    LayoutBoxEditViewState& s = *m_state;
    BOX_INTERFACE_PROVIDER* box = s.BOX_INTERFACE;
    const bool page = s.hasPage();
    const bool preview = box && box->isPreviewMode;

    // The bar's own 10 px spacing follows the spacer and is taken off here: a wanted space of 341
    // gives a 331 px spacer. Values below 10 end at 0.
    m_leading->setFixedWidth(std::max(0, editToolBarLeadingSpace(s.isShowTreePanel, width(), s.isFormView) - 10));
    m_leading->setVisible(s.isShowTreePanel);
    for (EditToolTile* t : std::as_const(m_tiles)) {
        const bool grey = !page && editToolButtonNeedsPage(t->key());
        // Fading is separate from greying: an unsaved document shows the send tile at 0.3 whether
        // or not it has a page.
        const double opacity = t->key() == QLatin1String("send") && !s.isSaved ? 0.3 : 1.0;
        t->setLook(s.hover(t->key()), grey, opacity);
    }

    m_treePanel->setVisible(s.isShowTreePanel);
    m_treeDivider->setVisible(s.isShowTreePanel);
    m_information->setLabel(s.informationLabel());
    m_information->setFromView(s.isFormView || preview);
    m_information->setConstraints(QSizeF(size()));
    const bool workSpace = box && box->workSpaceOn() && page;
    // The border is transparent without a page or work space, dark grey in preview and blue in
    // editing. It stays 2 px wide in each case, so only the colour changes.
    const QString border = !workSpace ? QStringLiteral("transparent") : preview ? QStringLiteral("#505050")
                                                                                : QStringLiteral("#1E88E5");
    m_areaFrame->setStyleSheet(QStringLiteral("#boxEditAreaFrame{border:2px solid %1;background:%2;}")
                                   .arg(border, page ? QStringLiteral("#F2F3F5") : QStringLiteral("white")));
    // The limit is exclusive: at 720 px the panel is hidden, at 721 shown. Form views never show
    // it.
    const bool properties = !s.isFormView && width() > 720;
    m_propertiesHolder->setVisible(properties);
    m_propertiesDivider->setVisible(properties);
    // Synced even while hidden, so the panel is up to date when a wider window brings it back.
    m_propertiesHolder->sync();
    m_area->sync();
}

// ---- opening from the start-up option

namespace box_edit_view {

// Both parameters are taken by value because the coroutine can outlive the caller's arguments. The
// window is a QPointer since it may be closed during the wait for the box.
QCoro::Task<bool> openEditView(QPointer<QWidget> window, QString boxcode) {
    BoxMainPtr box;
    if (boxcode != QLatin1String("new")) {
        box = co_await box_hand_drawing::findBox(boxcode);
        // Must come before any use of the window after the wait; a window that has gone ends the
        // call without a debug line.
        if (!window)
            co_return false;
        if (!box) {
            zorvDebugPrint(QStringLiteral("no box ") + boxcode, QStringLiteral("edit-box:"));
            co_return false;
        }
    }
    if (!window)
        co_return false;
    const VopaProviderTree* tree = VopaProviderTree::of(window);
    if (!tree) {
        zorvDebugPrint(QStringLiteral("no provider tree"), QStringLiteral("edit-box:"));
        co_return false;
    }
    BOX_INTERFACE_PROVIDER& store = tree->box();
    // As a box list opens a card: the modes off and no items; a new document starts empty in the group.
    store.setPreviewMode(false);
    store.setSelectMode(false);
    store.setTransformMode(false);
    store.boxes.clear();
    // A new document gets an empty BoxMain in the user's group, with "0" for both codes when
    // nobody is signed in. An existing box is passed to the view instead. The store has to be
    // ready before frame->show(), because showing creates the editor's state.
    if (!box) {
        const UserPtr me = tree->central().currentUser;
        BoxMain empty = BoxMain::reset(me ? me->groupCode : QStringLiteral("0"), me ? me->userCode : QStringLiteral("0"));
        store.boxDocument = std::make_shared<BoxMain>(std::move(empty));
    }
    // Qt::Window makes it a top-level window although it has a parent, so it is still destroyed
    // along with the main window. WA_DeleteOnClose removes the frame and the editor in it on
    // closing.
    auto* frame = new QWidget(window, Qt::Window);
    frame->setObjectName(QStringLiteral("editBoxWindow"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(box ? box->title : getLocalizedLabel(QStringLiteral("untitled_doc")));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> host(frame);
    BOX_INTERFACE_PROVIDER* storePtr = &store;
    const UserPtr me = tree->central().currentUser;
    const QString group = me ? me->groupCode : QString();
    const QString user = me ? me->userCode : QString();
    // The callback runs long after this coroutine has ended, so it captures copies: the codes are
    // those of the user at opening. The store is a raw pointer and must outlive the window. The
    // frame is checked because it may already be gone.
    auto* view = new LayoutBoxEditView(
        [host, storePtr, group, user] {
            storePtr->setPreviewMode(false);
            storePtr->setSelectMode(false);
            storePtr->setTransformMode(false);
            storePtr->boxes.clear();
            vopaSignalDetach(updateBoxPool(group, user, QStringLiteral("LayoutBoxEditView closed")), "updateBoxPool",
                             zorvDebugPrint);
            if (host)
                host->close();
        },
        box, frame);
    layout->addWidget(view);
    frame->resize(1280, 960);
    frame->show();
    // True means that the window was shown, not that editing has finished.
    co_return true;
}

} // namespace box_edit_view
