#include "views/desktop_main/box/RtreeModule/Rtree.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "views/desktop_main/box/RtreeModule/RtreeCanvas.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace rtree {

namespace {

void setChecked(RTreeNode& node, bool value) {
    zorvDebugPrint(QStringLiteral("_setNodeCheckStatus"));
    node.checked = value;
    for (const RTreeNodePtr& child : std::as_const(node.children))
        if (child)
            setChecked(*child, value);
}

bool matches(const RTreeNode& node, const QString& folded) {
    if (node.title.toLower().contains(folded))
        return true;
    return node.searchKeywords && node.searchKeywords->toLower().contains(folded);
}

} // namespace

void setNodeCheckStatus(RTreeNode& node, bool value) { setChecked(node, value); }

void updateParentCheckStatus(const RTreeNodeList& nodes) {
    for (const RTreeNodePtr& node : nodes) {
        if (!node || !node->isParent || node->children.isEmpty())
            continue;
        node->partial = std::any_of(node->children.cbegin(), node->children.cend(),
                                    [](const RTreeNodePtr& c) { return c && c->checked; });
    }
}

RTreeNodeList selectionReport(const RTreeNodeList& nodes) {
    RTreeNodeList out;
    for (const RTreeNodePtr& node : nodes)
        if (node && (node->checked || node->partial))
            out.append(node);
    return out;
}

namespace {

RTreeNodeList filterFolded(const RTreeNodeList& nodes, const QString& folded) {
    RTreeNodeList out;
    for (const RTreeNodePtr& node : nodes) {
        if (!node)
            continue;
        if (matches(*node, folded)) {
            if (node->isParent)
                node->expanded = true;
            out.append(node);
            continue;
        }
        RTreeNodeList kept = filterFolded(node->children, folded);
        if (kept.isEmpty())
            continue;
        auto copy = std::make_shared<RTreeNode>();
        copy->payload = node->payload;
        copy->title = node->title;
        copy->isParent = node->isParent;
        copy->checked = node->checked;
        copy->checkable = node->checkable;
        copy->thumbImage = node->thumbImage;
        copy->subtitle = node->subtitle;
        copy->partial = false;
        copy->expanded = node->isParent ? true : node->expanded;
        copy->children = std::move(kept);
        out.append(copy);
    }
    return out;
}

} // namespace

RTreeNodeList filterNodes(const RTreeNodeList& nodes, const QString& text) {
    if (text.isEmpty())
        return nodes;
    // Plain text: brackets and backslashes are matched as they stand.
    return filterFolded(nodes, text.toLower());
}

int cardsPerRow(int width) { return std::max(1, width / kCardWidth); }

const UserPtr* userOf(const RTreePayload& payload) { return std::get_if<UserPtr>(&payload); }
const BoxUserResponsePtr* responseOf(const RTreePayload& payload) { return std::get_if<BoxUserResponsePtr>(&payload); }
const RoomMainPtr* roomOf(const RTreePayload& payload) { return std::get_if<RoomMainPtr>(&payload); }

} // namespace rtree

namespace {

// The faint box-message picture reaching past the lower right corner, and the two-line text.
class RTreeEmptyPanel : public QWidget {
public:
    explicit RTreeEmptyPanel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("rtreeEmptyPanel")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = std::sqrt(double(width()) * height());
        QSvgRenderer picture(QStringLiteral(":/icons/box_message_icon.svg"));
        p.setOpacity(0.08);
        picture.render(&p, QRectF(width() - side * 0.75, height() - side * 0.75, side, side));
        p.setOpacity(1.0);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor(0x75, 0x75, 0x75));
        p.drawText(rect().adjusted(8, 8, -16, -16), Qt::AlignRight | Qt::AlignBottom, kText);
    }

public:
    static inline const QString kText = QStringLiteral("박스메시지 응답 목록\n표시할 정보가 없습니다.");
};

} // namespace

ZorvRTreeView::ZorvRTreeView(ZorvRTreeViewConfig config, QWidget* parent) : QWidget(parent), m_config(std::move(config)) {
    setObjectName(QStringLiteral("zorvRTreeView"));
    if (m_config.hintText.isEmpty())
        m_config.hintText = getLocalizedLabel(QStringLiteral("search_input_hint"));
    m_shownNodes = m_config.nodes;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    m_allButton = new QPushButton(header);
    m_allButton->setObjectName(QStringLiteral("rtreeAllButton"));
    m_allButton->setFlat(true);
    m_allButton->setCursor(Qt::PointingHandCursor);
    m_allButton->setFixedHeight(36);
    connect(m_allButton, &QPushButton::clicked, this, &ZorvRTreeView::onAllButton);
    row->addWidget(m_allButton);
    m_search = new QLineEdit(header);
    m_search->setObjectName(QStringLiteral("rtreeSearchField"));
    m_search->setFixedHeight(36);
    m_search->addAction(QIcon(QStringLiteral(":/icons/search.svg")), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &ZorvRTreeView::applySearch);
    // The clear button also takes the focus away.
    if (auto* clear = m_search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        connect(clear, &QAction::triggered, m_search, [this] { m_search->clearFocus(); }, Qt::QueuedConnection);
    row->addWidget(m_search, 1);
    m_switch = new QToolButton(header);
    m_switch->setObjectName(QStringLiteral("rtreeViewTypeSwitch"));
    m_switch->setAutoRaise(true);
    m_switch->setFixedSize(36, 36);
    m_switch->setIconSize(QSize(22, 22));
    connect(m_switch, &QToolButton::clicked, this, [this] {
        m_config.isGridType = !m_config.isGridType;
        rebuild();
    });
    row->addWidget(m_switch);
    column->addWidget(header);
    column->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
    m_stack = new QStackedWidget(this);
    m_empty = new RTreeEmptyPanel(m_stack);
    m_canvas = new ZorvRTreeCanvas(this, m_stack);
    m_stack->addWidget(m_canvas);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);
    rebuild();
}

ZorvRTreeView::~ZorvRTreeView() = default;

void ZorvRTreeView::setConfig(ZorvRTreeViewConfig config) {
    m_config = std::move(config);
    if (m_config.hintText.isEmpty())
        m_config.hintText = getLocalizedLabel(QStringLiteral("search_input_hint"));
    m_shownNodes = rtree::filterNodes(m_config.nodes, m_search->text());
    rebuild();
}

const RTreeNodeList& ZorvRTreeView::listOnShow() const {
    return m_shownNodes.isEmpty() ? m_config.nodes : m_shownNodes;
}

bool ZorvRTreeView::isGridLayoutShown() const {
    return m_config.isGridType && m_config.viewType == RTreeViewType::members;
}

void ZorvRTreeView::rebuild() {
    m_allButton->setVisible(m_config.isCheckableView);
    m_allButton->setText(getLocalizedLabel(m_allChecked ? QStringLiteral("release") : QStringLiteral("all")));
    m_search->setPlaceholderText(m_config.hintText);
    m_switch->setVisible(m_config.showViewTypeSwitch);
    // The icon of the layout the switch leads to.
    m_switch->setIcon(QIcon(m_config.isGridType ? QStringLiteral(":/icons/view_list.svg")
                                                : QStringLiteral(":/icons/grid_view.svg")));
    m_stack->setCurrentWidget(m_config.nodes.isEmpty() ? m_empty : static_cast<QWidget*>(m_canvas));
    m_canvas->relayout();
}

void ZorvRTreeView::report() {
    if (m_config.onSelectionChanged)
        m_config.onSelectionChanged(rtree::selectionReport(listOnShow()));
}

void ZorvRTreeView::applySearch(const QString& text) {
    m_shownNodes = rtree::filterNodes(m_config.nodes, text);
    rebuild();
}

void ZorvRTreeView::onNodeCheckChanged(RTreeNode& node, std::optional<bool> value) {
    zorvDebugPrint(QStringLiteral("_onNodeCheckChanged"));
    rtree::setNodeCheckStatus(node, value.value_or(false));
    if (m_config.isCheckableView)
        rtree::updateParentCheckStatus(listOnShow());
    rebuild();
}

void ZorvRTreeView::toggleExpansion(const RTreeNodePtr& node) {
    m_search->clearFocus();
    zorvDebugPrint(QStringLiteral("ZorvRTreeViewState._toggleExpansion()"));
    // The owner may rebuild the view from its callback: keep the node alive through it.
    const RTreeNodePtr keep = node;
    QPointer<ZorvRTreeView> self(this);
    if (m_config.onInputTab)
        m_config.onInputTab(keep->payload);
    if (!self)
        return;
    if (keep->isParent) {
        keep->expanded = !keep->expanded;
        rebuild();
        return;
    }
    if (!keep->checkable)
        return;
    onNodeCheckChanged(*keep, !keep->checked);
    report();
}

void ZorvRTreeView::onDoubleTap(const RTreeNodePtr& node) {
    m_search->clearFocus();
    if (m_config.onInputDoubleTap && node)
        m_config.onInputDoubleTap(node->payload);
}

void ZorvRTreeView::onCheckBoxChanged(RTreeNode& node, bool value) {
    onNodeCheckChanged(node, value);
    report();
}

void ZorvRTreeView::onCardTap(const RTreeNodePtr& node) {
    if (!node->checkable) {
        toggleExpansion(node);
        return;
    }
    onNodeCheckChanged(*node, !node->checked);
    report();
}

void ZorvRTreeView::onAllButton() {
    m_allChecked = !m_allChecked;
    zorvDebugPrint(QStringLiteral("ZorvRTreeViewState.InkWell.onTap() 전체/해제 ") +
                   (m_allChecked ? QStringLiteral("true") : QStringLiteral("false")));
    hideKeyboard();
    if (m_shownNodes.isEmpty())
        m_shownNodes = m_config.nodes;
    for (const RTreeNodePtr& node : std::as_const(m_shownNodes))
        if (node)
            rtree::setNodeCheckStatus(*node, m_allChecked);
    report();
    rebuild();
}

void ZorvRTreeView::uncheckAll() {
    m_allChecked = false;
    for (const RTreeNodePtr& node : std::as_const(m_config.nodes))
        if (node) {
            rtree::setNodeCheckStatus(*node, false);
            node->partial = false;
        }
    rebuild();
}

void ZorvRTreeView::onThumbnailTap(const RTreeNodePtr& node) {
    const UserPtr* user = rtree::userOf(node->payload);
    if (!user || !*user)
        return;
    zorvDebugPrint(QStringLiteral("asdfasdfa"));
    openUserProfile(this, VOPA_INTERFACE_INSTANCE.currentGroup, nullptr, *user);
}

bool ZorvRTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search) {
        if (event->type() == QEvent::FocusIn)
            zorvDebugPrint(QStringLiteral("TextField에 포커스됨"));
        else if (event->type() == QEvent::FocusOut)
            zorvDebugPrint(QStringLiteral("TextField에서 포커스 해제됨"));
    }
    return QWidget::eventFilter(watched, event);
}
