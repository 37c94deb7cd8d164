/*
 * Shows a form box on one screen: a tool bar on top, a panel for picking receivers at the left,
 * and a page column with title row, page and navigation. The view holds the widgets, while a
 * LayoutBoxFormViewState, made on the first show, keeps the page, hover and panel flags that the
 * painted parts read directly. Once it exists, its changes and the view's resizes run sync(),
 * which sets visibility, labels and the picker from it. User actions go the other way, from the
 * buttons and the picker into the state's methods. openFormView() puts the view in a window of its
 * own.
 */
#include "views/desktop_main/box/layout_box_form_view.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "views/desktop_main/box/box_friendList.h"
#include "views/desktop_main/box/box_hand_drawing_open.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kRenderWidth = 2048;
const QColor kBarColour = QColor::fromRgba(0xFFFCFCFE);
const QColor kGrey = QColor::fromRgba(0xFFBABABA);
const QColor kDark = QColor::fromRgba(0xFF505050);

// Only the thickness is fixed, so the layout stretches the line along its length. The colour goes
// through the palette, which a child widget paints only with autoFillBackground on.
QWidget* divider(Qt::Orientation o, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(0xFFE0E0E0));
    line->setPalette(p);
    if (o == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// 0xFFE0E0E0 at 30 %.
QWidget* lightBar(int height, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(height);
    bar->setAttribute(Qt::WA_StyledBackground);
    // 77 of 255 is about 0.30. The sheet has no selector, so it also reaches the widgets placed
    // inside the bar.
    bar->setStyleSheet(QStringLiteral("background: rgba(224,224,224,77);"));
    return bar;
}

// Works in fractions of r, so the icon scales with the rectangle. The outline starts on the base
// at 0.30 of the width, runs left and clockwise over three lobes and ends at 0.70. The base stays
// open between the two, and the arrow's shaft passes through that gap at 0.50. In an 18 px square
// the gap runs from 5.4 to 12.6 px.
void drawUploadCloud(QPainter& p, QRectF r, const QColor& colour) {
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double w = r.width();
    const double h = r.height();
    QPainterPath cloud;
    cloud.moveTo(r.left() + w * 0.30, r.top() + h * 0.78);
    cloud.lineTo(r.left() + w * 0.22, r.top() + h * 0.78);
    // Qt counts arc angles counter-clockwise from three o'clock, so the negative sweeps run
    // clockwise. This arc begins at its lowest point, (0.22, 0.78), where the line before it
    // ended. The next two begin a little away from the previous end, and arcTo bridges that with a
    // short straight line.
    cloud.arcTo(QRectF(r.left() + w * 0.02, r.top() + h * 0.38, w * 0.40, h * 0.40), 270, -180);
    cloud.arcTo(QRectF(r.left() + w * 0.22, r.top() + h * 0.12, w * 0.50, h * 0.50), 160, -150);
    cloud.arcTo(QRectF(r.left() + w * 0.58, r.top() + h * 0.38, w * 0.40, h * 0.40), 90, -180);
    cloud.lineTo(r.left() + w * 0.70, r.top() + h * 0.78);
    p.drawPath(cloud);
    const QPointF top(r.left() + w * 0.5, r.top() + h * 0.45);
    p.drawLine(top, QPointF(top.x(), r.top() + h * 0.98));
    p.drawLine(top, QPointF(top.x() - w * 0.14, top.y() + h * 0.14));
    p.drawLine(top, QPointF(top.x() + w * 0.14, top.y() + h * 0.14));
}

} // namespace

// ---- the send button

BoxFormSendButton::BoxFormSendButton(LayoutBoxFormViewState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("boxFormSend"));
    setFixedSize(60, 60);
    setCursor(Qt::PointingHandCursor);
}

// A missing page wins over hovering: the content stays grey under the pointer, although paintEvent
// still draws the hover background.
QColor BoxFormSendButton::contentColor() const {
    if (!m_state.hasPage())
        return kGrey;
    return m_state.isHoverSave ? QColor(Qt::black) : kDark;
}

void BoxFormSendButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In the fixed 60 x 60 widget this is the square from 5 to 55. The cloud therefore sits at x
    // 21, y 10, and the text starts at y 33.
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    if (m_state.isHoverSave) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFEBEBEB));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    const QColor colour = contentColor();
    drawUploadCloud(p, QRectF(box.center().x() - 9, box.top() + 5, 18, 18), colour);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Light);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRectF(0, box.top() + 28, width(), 16), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("전송하기"));
}

// Acts on release, and only inside the button, so dragging off before letting go cancels the tap.
// Grey is just a look here: the tap reaches onSendTap() with or without a page.
void BoxFormSendButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_state.onSendTap();
}

// The flag lives in the shared state, and contentColor() and paintEvent() read it from there. On a
// phone neither enter nor leave touches it, so a tap cannot leave the button looking hovered.
void BoxFormSendButton::enterEvent(QEnterEvent*) {
    if (m_state.isPhone())
        return;
    m_state.isHoverSave = true;
    update();
}

void BoxFormSendButton::leaveEvent(QEvent*) {
    if (m_state.isPhone())
        return;
    m_state.isHoverSave = false;
    update();
}

// ---- the page area

BoxFormPageArea::BoxFormPageArea(LayoutBoxFormViewState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("boxFormPageArea"));
    auto* layout = new QVBoxLayout(this);
    // Leaves two pixels free around the frame; paintEvent() draws the border there, and a smaller
    // margin would let the frame cover it.
    layout->setContentsMargins(2, 2, 2, 2);
    // Dereferences the state's frame, so that must exist before the page area is built.
    m_frame = new BoxDocumentPageFrame(*state.frame, this);
    layout->addWidget(m_frame);
}

const QImage& BoxFormPageArea::pageImage() const { return m_frame->pageImage(); }

MovableBoxScreen* BoxFormPageArea::layer() const { return m_frame->itemLayer(); }

// Transparent means no border. It shows only with a page loaded and the work space on: dark in
// preview mode, blue while editing. The BOX_INTERFACE test comes first, so the last line can use
// the pointer without asking again.
QColor BoxFormPageArea::borderColor() const {
    const bool on = m_state.BOX_INTERFACE && m_state.BOX_INTERFACE->workSpaceOn() && m_state.hasPage();
    if (!on)
        return Qt::transparent;
    return m_state.BOX_INTERFACE->isPreviewMode ? kDark : QColor::fromRgba(0xFF1E88E5);
}

void BoxFormPageArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_state.hasPage()) {
        QColor back = kGrey;
        back.setAlphaF(0.5);
        p.fillRect(rect(), back);
    }
    const QColor border = borderColor();
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 2));
        p.setBrush(Qt::NoBrush);
        // A 2 px pen is centred on its path, so an inset of 1 makes the border fill exactly the
        // outer two pixels.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// ---- the view

LayoutBoxFormView::LayoutBoxFormView(std::function<void()> onClose, BoxMainPtr boxMain, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LayoutBoxFormView"));
    setAutoFillBackground(true);
    m_inputs.onClose = std::move(onClose);
    m_inputs.boxMain = std::move(boxMain);
    m_inputs.platform = isiPadOS() ? BoxFormPlatform::iPadOS : BoxFormPlatform::desktop;
}

LayoutBoxFormView::~LayoutBoxFormView() {
    // The state is missing if the view was never shown. Disposal happens here, while the child
    // widgets still exist; the base destructor deletes them afterwards.
    if (m_state)
        m_state->dispose();
}

// Builds everything on the first show; later shows return at once, so hiding and showing again
// keeps the state. The order matters: initState() runs before build(), whose widgets read the
// state's frame and tab controller, and sync() is connected only once the widgets it touches
// exist. The direct sync() call then picks up whatever was set before the connection.
void LayoutBoxFormView::showEvent(QShowEvent*) {
    if (m_state)
        return;
    m_state = new LayoutBoxFormViewState(m_inputs, this);
    m_state->initState();
    build();
    connect(m_state, &LayoutBoxFormViewState::changed, this, &LayoutBoxFormView::sync);
    // The border depends on the work space and preview mode, which belong to this provider, so its
    // changes must repaint the page area too.
    if (m_state->BOX_INTERFACE)
        connect(m_state->BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, this, [this] {
            if (m_pageArea)
                m_pageArea->update();
        });
    sync();
    QPointer<LayoutBoxFormViewState> state(m_state);
    // Runs once control is back in the event loop, so showEvent() finishes first. The state is the
    // timer's context and is also checked through the QPointer, so nothing starts if it is gone by
    // then.
    QTimer::singleShot(0, m_state, [state] {
        if (state)
            vopaSignalDetach(state->afterFirstFrame(), "LayoutBoxFormView first frame", zorvDebugPrint);
    });
}

// Sizes that arrive before the first show are dropped, as there is nothing to lay out yet; build()
// reads size() itself.
void LayoutBoxFormView::resizeEvent(QResizeEvent*) {
    if (!m_state)
        return;
    m_info->setConstraints(QSizeF(size()));
    sync();
}

QWidget* LayoutBoxFormView::buildMainMenuBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("boxFormToolBar"));
    bar->setFixedHeight(60);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, kBarColour);
    bar->setPalette(pal);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A spacer as wide as the tree panel. While sync() shows it, the send button begins just right
    // of the open panel instead of above it.
    m_panelSpace = new QWidget(bar);
    m_panelSpace->setFixedWidth(kBoxFormTreePanelWidth);
    row->addWidget(m_panelSpace);
    row->addSpacing(16);
    m_send = new BoxFormSendButton(*m_state, bar);
    row->addWidget(m_send);
    m_desktopGap = new QWidget(bar);
    m_desktopGap->setFixedWidth(10);
    m_desktopGap->setVisible(!m_state->isPhone());
    row->addWidget(m_desktopGap);
    row->addStretch(1);
    VopaCustomButtonOptions o;
    QPointer<LayoutBoxFormViewState> state(m_state);
    o.function = [state] {
        if (state)
            vopaSignalDetach(state->exitEditEnvironment(), "exitEditEnvironment", zorvDebugPrint);
    };
    if (m_state->isPhone()) {
        o.textSize = 14;
        o.padding = QMargins(15, 0, 15, 0);
    }
    m_close = buildCustomButton(getLocalizedLabel(QStringLiteral("close")), o, bar);
    m_close->setObjectName(QStringLiteral("boxFormClose"));
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    return bar;
}

// The page controls come from the page area's frame, so m_pageArea must be set before this is
// called.
QWidget* LayoutBoxFormView::buildBottomBar(QWidget* parent) {
    QWidget* bar = lightBar(32, parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    m_pageNav = m_pageArea->frame()->navigationRow(bar);
    row->addWidget(m_pageNav, 1);
    return bar;
}

QWidget* LayoutBoxFormView::buildTargetTreePanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("boxFormTreePanel"));
    panel->setFixedWidth(kBoxFormTreePanelWidth);
    m_treeColumn = new QVBoxLayout(panel);
    m_treeColumn->setContentsMargins(0, 0, 0, 0);
    m_treeColumn->setSpacing(0);
    QWidget* header = lightBar(44, panel);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(buildCustomTabBar(m_state->treeTabLabels, m_state->_treeTabController, 12, std::nullopt, header), 0,
                         Qt::AlignLeft | Qt::AlignBottom);
    headerRow->addStretch(1);
    m_treeColumn->addWidget(header);
    m_treeColumn->addWidget(divider(Qt::Horizontal, panel));
    // The picker goes here, made anew each time the panel opens (index 2).
    m_treeColumn->addWidget(divider(Qt::Horizontal, panel));
    m_treeColumn->addWidget(lightBar(32, panel));
    return panel;
}

void LayoutBoxFormView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildMainMenuBar());
    column->addWidget(divider(Qt::Horizontal, this));
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The panel must exist before the first sync(), which shows or hides it and inserts the picker
    // into its column.
    m_treePanel = buildTargetTreePanel();
    m_treePanel->setParent(body);
    row->addWidget(m_treePanel);
    m_treeDivider = divider(Qt::Vertical, body);
    row->addWidget(m_treeDivider);

    m_pageColumn = new QWidget(body);
    m_pageColumn->setObjectName(QStringLiteral("boxFormPageColumn"));
    // On the narrowest phone the open panel leaves the page column less than its controls would ask.
    m_pageColumn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* pages = new QVBoxLayout(m_pageColumn);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    BoxDocumentInformationForm::Options info;
    info.height = 44;
    info.isFormBox = true;
    info.padding = QMargins(32, 0, 32, 0);
    // Starts with the label for a closed panel; the sync() after build() replaces it if the panel
    // is open.
    info.label = boxFormInformationLabel(false, m_state->document().get());
    m_info = new BoxDocumentInformationForm(QSizeF(size()), info, m_pageColumn, m_state->BOX_INTERFACE,
                                            m_state->VOPA_INTERFACE);
    m_info->setObjectName(QStringLiteral("boxFormInformation"));
    pages->addWidget(m_info);
    pages->addWidget(divider(Qt::Horizontal, m_pageColumn));
    m_pageArea = new BoxFormPageArea(*m_state, m_pageColumn);
    m_pageArea->frame()->screenBody = this;
    pages->addWidget(m_pageArea, 1);
    pages->addWidget(divider(Qt::Horizontal, m_pageColumn));
    pages->addWidget(buildBottomBar(m_pageColumn));
    row->addWidget(m_pageColumn, 1);
    column->addWidget(body, 1);
    m_pageArea->frame()->attachColumnControls(m_pageColumn);
}

// Finds the tab by its object name inside the page column. Gives null before build() or when the
// column has no such child.
QWidget* LayoutBoxFormView::panelTab() const {
    return m_pageColumn ? m_pageColumn->findChild<QWidget*>(QStringLiteral("boxTreePanelTab")) : nullptr;
}

// Shows or hides the panel for the current width and ties the picker's life to it: hiding deletes
// the picker, opening makes a new one. As sync() also runs on resizes, a width change that makes
// treePanelVisible() false discards the picker as well.
void LayoutBoxFormView::syncTreePanel() {
    const bool visible = m_state->treePanelVisible(width());
    const bool wasVisible = !m_treePanel->isHidden();
    m_treePanel->setVisible(visible);
    m_treeDivider->setVisible(visible);
    if (!visible) {
        delete m_picker.data();
        return;
    }
    // An open panel keeps its picker, otherwise every state change would throw away what the user
    // is doing in it. The rules below are therefore read only at opening; later changes to them
    // wait for the next one.
    if (m_picker && wasVisible)
        return;
    delete m_picker.data();
    const BoxFormPickerRules rules = m_state->pickerRules();
    BoxShareToFriendOptions options;
    options.filteredUserTypeCodeList = rules.filteredUserTypeCodeList;
    QPointer<LayoutBoxFormViewState> state(m_state);
    m_picker = new BoxShareToFriendView(
        true, rules.excludedUserCodes,
        [state](nlohmann::ordered_json report) {
            if (state)
                state->onPickerReport(report);
        },
        QStringLiteral("전달대상 선택"), false, true, options, m_treePanel);
    m_picker->setObjectName(QStringLiteral("boxFormPicker"));
    // Index 0 is the header and 1 the divider, so 2 puts the picker above the lower divider and
    // bar. Adding a widget before these in buildTargetTreePanel() would shift this index.
    m_treeColumn->insertWidget(2, m_picker, 1);
}

// Brings the widgets in line with the state and can be repeated freely. The approval step has to
// stay ahead of syncTreePanel(), which may create a picker from those rules.
void LayoutBoxFormView::sync() {
    if (!m_state)
        return;
    // Sets hasApproval of a form whose items hold an approval item; the picker's rules read it.
    if (const BoxMainPtr& form = m_state->boxMain())
        form->getApprovalInfo();
    const bool panelFlag = m_state->isShowTreePanel();
    // The tool bar space needs both the panel flag and a wide window, so on a narrow one the send
    // button stays at the left edge even with the flag set.
    m_panelSpace->setVisible(panelFlag && width() > kBoxFormWideWidth);
    syncTreePanel();
    const BoxMainPtr doc = m_state->document();
    m_info->setVisible(boxFormShowsInformation(m_state->platform(), panelFlag));
    const QString label = boxFormInformationLabel(panelFlag, doc.get());
    // sync() runs often, so the label is set only when its text differs.
    if (m_info->options().label != label)
        m_info->setLabel(label);
    m_send->update();
    m_pageArea->update();
}

// ---- opening from the command line

namespace box_form_view {

// Finds the box by its code and opens it in a new window. Gives false if the parent window went
// away during the search or the box is missing or not a form; true means the window is shown, not
// that the user is done with it.
QCoro::Task<bool> openFormView(QPointer<QWidget> window, QString boxcode) {
    const BoxMainPtr box = co_await box_hand_drawing::findBox(boxcode);
    if (!window)
        co_return false;
    // Looks for "FORM" anywhere in the type, in capitals, so longer type names that contain it
    // pass too.
    if (!box || !box->type.contains(QLatin1String("FORM"))) {
        zorvDebugPrint(QStringLiteral("no form ") + boxcode, QStringLiteral("form view:"));
        co_return false;
    }
    auto* frame = new QWidget(window, Qt::Window);
    frame->setObjectName(QStringLiteral("formViewWindow"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(box->title);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window deletes itself on closing, so the callback holds a guarded pointer and skips
    // close() if it is already gone.
    QPointer<QWidget> closing(frame);
    auto* view = new LayoutBoxFormView(
        [closing] {
            // As the box lists do: the sent box comes with the pools' next synchronisation.
            if (const UserPtr me = VOPA_INTERFACE_INSTANCE.currentUser)
                vopaSignalDetach(updateBoxPool(me->groupCode, me->userCode), "updateBoxPool", zorvDebugPrint);
            if (closing)
                closing->close();
        },
        box, frame);
    layout->addWidget(view);
    frame->resize(1280, 960);
    frame->show();
    co_return true;
}

} // namespace box_form_view
