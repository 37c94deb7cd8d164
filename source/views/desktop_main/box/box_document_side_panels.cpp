#include "views/desktop_main/box/box_document_side_panels.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToFriendTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToRoomMemberTreeView.h"
#include "views/desktop_main/box/RtreeModule/Rtree.h"
#include "views/desktop_main/box/box_attribute_screen.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#E6E6E6;"));
    return line;
}

QWidget* strip(int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

// The faint ground of the properties with the "properties" mark in its bottom corner.
class PropertiesGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF5, 0xF6, 0xF8));
        p.setPen(QColor(0, 0, 0, 40));
        p.setFont(vopaFont(24));
        p.drawText(rect().adjusted(0, 0, -16, -12), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("properties"));
    }
};

} // namespace

// ---- receivers

BoxReceiverPanel::BoxReceiverPanel(ADMIN_CENTRAL_PROVIDER& adcp, QStringList treeTabLabels, QWidget* parent)
    : QWidget(parent), m_adcp(adcp), m_labels(std::move(treeTabLabels)) {
    setObjectName(QStringLiteral("boxReceiverPanel"));
    setFixedWidth(kBoxSidePanelWidth);
    if (m_labels.isEmpty())
        m_labels = {getLocalizedLabel(QStringLiteral("public_chatlist")),
                    getLocalizedLabel(QStringLiteral("personal_chatlist")),
                    getLocalizedLabel(QStringLiteral("friend"))};
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_tabs = new VopaTabController(int(m_labels.size()), this);
    auto* header = strip(44, this);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(8, 0, 8, 0);
    QWidget* bar = buildCustomTabBar(m_labels, m_tabs, 12, std::nullopt, header);
    bar->setObjectName(QStringLiteral("boxReceiverTabs"));
    hl->addWidget(bar, 0, Qt::AlignBottom | Qt::AlignLeft);
    hl->addStretch(1);
    root->addWidget(header);
    root->addWidget(divider(this));
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new BoxShareToRoomMemberTreeView(VOPAROOMTYPE::public_, adcp, m_stack));
    m_stack->addWidget(new BoxShareToRoomMemberTreeView(VOPAROOMTYPE::personal, adcp, m_stack));
    m_stack->addWidget(new BoxShareToFriendTreeView(adcp, m_stack));
    root->addWidget(m_stack, 1);
    root->addWidget(divider(this));
    root->addWidget(strip(32, this));
    connect(m_tabs, &VopaTabController::indexChanged, this, [this](int index) {
        // Ticks of another tab are not what a send takes: they go with the selection.
        m_adcp.currentSelectionRTreeNodes.clear();
        for (ZorvRTreeView* view : m_stack->findChildren<ZorvRTreeView*>())
            view->uncheckAll();
        m_stack->setCurrentIndex(std::clamp(index, 0, m_stack->count() - 1));
    });
}

QWidget* BoxReceiverPanel::tree(int index) const { return m_stack->widget(index); }

// ---- properties

BoxPropertiesPanel::BoxPropertiesPanel(BoxDocumentPageFrameState& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame) {
    setObjectName(QStringLiteral("boxPropertiesPanel"));
    setFixedWidth(kBoxSidePanelWidth);
    BOX_INTERFACE_PROVIDER& store = *frame.BOX_INTERFACE;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* header = strip(44, this);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 0, 12, 0);
    auto* title = new QLabel(getLocalizedLabel(QStringLiteral("detailed_info")), header);
    title->setObjectName(QStringLiteral("boxPropertiesTitle"));
    title->setFont(vopaFont(12, 600));
    hl->addWidget(title);
    hl->addStretch(1);
    if (!frame.isFormView) {
        auto* label = new QLabel(getLocalizedLabel(QStringLiteral("select_input_view")), header);
        label->setFont(vopaFont(12));
        hl->addWidget(label);
        m_switch = new QCheckBox(header);
        m_switch->setObjectName(QStringLiteral("boxSelectionInputView"));
        m_switch->setAccessibleName(label->text());
        m_switch->setStyleSheet(QStringLiteral(
            "QCheckBox::indicator{width:16px;height:16px;border:1.5px solid #505050;border-radius:4px;background:#FCFCFE;}"
            "QCheckBox::indicator:checked{background:#1578E3;border-color:#1578E3;image:url(:/icons/check.svg);}"));
        m_switch->setChecked(store.isVisible_AttributeSelection());
        connect(m_switch, &QCheckBox::toggled, this, [this](bool) {
            BOX_INTERFACE_PROVIDER& s = *m_frame.BOX_INTERFACE;
            s.setVisible_AttributeSelection(!s.isVisible_AttributeSelection());
        });
        hl->addWidget(m_switch);
    }
    root->addWidget(header);
    root->addWidget(divider(this));
    m_body = new PropertiesGround(this);
    m_body->setObjectName(QStringLiteral("boxPropertiesBody"));
    auto* bl = new QVBoxLayout(m_body);
    bl->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_body, 1);
    root->addWidget(divider(this));
    root->addWidget(strip(32, this));
    connect(&frame, &BoxDocumentPageFrameState::changed, this, &BoxPropertiesPanel::sync);
    connect(&store, &BOX_INTERFACE_PROVIDER::changed, this, [this] {
        if (m_switch && m_switch->isChecked() != m_frame.BOX_INTERFACE->isVisible_AttributeSelection()) {
            const QSignalBlocker block(m_switch);
            m_switch->setChecked(m_frame.BOX_INTERFACE->isVisible_AttributeSelection());
        }
    });
    sync();
}

void BoxPropertiesPanel::sync() {
    const bool loaded = m_frame.current_page.has_value();
    m_body->setVisible(loaded);
    if (!loaded || m_frame.isFormView) {
        delete m_screen;
        m_screen = nullptr;
        return;
    }
    const int page = m_frame.current_PageNumber.value_or(-1);
    if (!m_screen) {
        m_screen = new AttributeScreen(page, m_body, m_frame.BOX_INTERFACE);
        m_body->layout()->addWidget(m_screen);
    } else {
        m_screen->setPageNumber(page);
    }
}
