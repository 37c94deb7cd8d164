#include "views/desktop_main/box/layout_box_response_check_view.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Pages are rendered this wide and scaled down to the frame.
constexpr int kRenderWidth = 2048;
} // namespace

// ---- the page frame

ResponseCheckPageFrame::ResponseCheckPageFrame(LayoutBoxResponseCheckViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("responseCheckPageFrame"));
    MovableBoxScreenOptions o;
    o.isEditable = false;
    o.isReviewMode = true;
    m_layer = new MovableBoxScreen(QPointF(), 1, 0, 0, 1, o, this, state.BOX_INTERFACE, state.KEYBOARD_INTERFACE);
    m_layer->hide();
}

void ResponseCheckPageFrame::resizeEvent(QResizeEvent*) {
    m_state.frameConstraints = QSizeF(size());
    if (m_state.lastFrameWidth != width() || m_state.lastFrameHeight != height()) {
        m_state.lastFrameWidth = width();
        m_state.lastFrameHeight = height();
        if (m_state.current_page)
            m_state.setPageSizeDat(QSizeF(size()));
    }
    sync();
}

void ResponseCheckPageFrame::sync() {
    QPdfDocument* pdf = m_state.pdfDocument;
    const int page = m_state.current_page.value_or(0);
    if (!pdf || !page) {
        m_page = QImage();
        m_document = nullptr;
        m_pageNumber = 0;
        m_layer->hide();
        update();
        return;
    }
    if (pdf != m_document || page != m_pageNumber) {
        // Kept as the rendered image: drawn scaled at every paint, never re-encoded.
        const QSizeF points = m_state.current_pageSize;
        const QSize size(kRenderWidth, int(kRenderWidth * points.height() / points.width()));
        QImage rendered = pdf->render(page - 1, size);
        m_page = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_page.fill(Qt::white);
        QPainter(&m_page).drawImage(0, 0, rendered);
        m_document = pdf;
        m_pageNumber = page;
        m_layer->setBackdrop(m_page);
        // As the renderer reports each page it draws.
        if (m_state.frameConstraints)
            m_state.setPdfViewSize(*m_state.frameConstraints, page);
    }
    m_layer->setGeometry(rect());
    m_layer->setPageGeometry(m_state.pdfOffset, page, m_state.pageHeight, m_state.pageWidth, m_state.scaleratio);
    m_layer->show();
    update();
}

void ResponseCheckPageFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE9, 0xEB, 0xEE));
    if (m_page.isNull()) {
        p.setPen(QColor(0x9E, 0x9E, 0x9E));
        QFont f = font();
        f.setPixelSize(18);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("박스 메시지"));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(m_state.pdfOffset, QSizeF(m_state.pageWidth, m_state.pageHeight)), m_page);
}

// ---- the screen

LayoutBoxResponseCheckView::LayoutBoxResponseCheckView(std::function<void()> onExit, BoxMainPtr box,
                                                       QStringList treeTabs, bool fromBoxList, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LayoutBoxResponseCheckView"));
    setAutoFillBackground(true);
    m_inputs.onExit = std::move(onExit);
    m_inputs.box = std::move(box);
    m_inputs.treeTabs = std::move(treeTabs);
    m_inputs.fromBoxList = fromBoxList;
    m_inputs.platform = isiPadOS() ? ResponseCheckPlatform::iPadOS : ResponseCheckPlatform::desktop;
}

LayoutBoxResponseCheckView::~LayoutBoxResponseCheckView() {
    if (m_state)
        m_state->dispose();
}

void LayoutBoxResponseCheckView::setPlatform(ResponseCheckPlatform platform, std::optional<bool> subWindow) {
    m_inputs.platform = platform;
    m_inputs.subWindow = subWindow;
}

void LayoutBoxResponseCheckView::showEvent(QShowEvent*) {
    if (m_state)
        return;
    // The stores are those of the window the screen was shown in.
    m_state = new LayoutBoxResponseCheckViewState(m_inputs, this, ResponseCheckStores::of(this));
    m_state->initState();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* top = new QWidget(this);
    top->setFixedHeight(44);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(12, 0, 8, 0);
    auto* title = new QLabel(m_inputs.box ? m_inputs.box->title : QString(), top);
    title->setObjectName(QStringLiteral("responseCheckTitle"));
    QFont tf = title->font();
    tf.setPixelSize(15);
    tf.setBold(true);
    title->setFont(tf);
    topRow->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("닫기"), top);
    close->setObjectName(QStringLiteral("responseCheckClose"));
    connect(close, &QPushButton::clicked, this, [this] { m_state->close(); });
    topRow->addWidget(close);
    root->addWidget(top);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    root->addLayout(row, 1);

    // The receivers: a plain list of the responses until the receiver panel takes this place.
    m_receivers = new QWidget(this);
    m_receivers->setObjectName(QStringLiteral("responseCheckReceivers"));
    auto* rl = new QVBoxLayout(m_receivers);
    rl->setContentsMargins(8, 8, 8, 8);
    auto* rTitle = new QLabel(QStringLiteral("응답자"), m_receivers);
    rl->addWidget(rTitle);
    m_responseList = new QListWidget(m_receivers);
    m_responseList->setObjectName(QStringLiteral("responseCheckResponseList"));
    rl->addWidget(m_responseList, 1);
    connect(m_responseList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const BoxMainPtr& box = m_inputs.box;
        const int at = item ? item->data(Qt::UserRole).toInt() : -1;
        if (!box || at < 0 || at >= box->responseList.size())
            return;
        vopaSignalDetach(m_state->openBoxUserResponse({box->responseList[at]}), "openBoxUserResponse", zorvDebugPrint);
    });
    row->addWidget(m_receivers);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("responseCheckContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_frame = new ResponseCheckPageFrame(*m_state, m_content);
    m_contentLayout->addWidget(m_frame, 1);
    auto* bottom = new QWidget(m_content);
    bottom->setFixedHeight(32);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 0, 8, 0);
    auto* prev = new QPushButton(QStringLiteral("<"), bottom);
    prev->setObjectName(QStringLiteral("responseCheckPreviousPage"));
    auto* next = new QPushButton(QStringLiteral(">"), bottom);
    next->setObjectName(QStringLiteral("responseCheckNextPage"));
    m_indicator = new QLabel(bottom);
    m_indicator->setObjectName(QStringLiteral("responseCheckPageIndicator"));
    QFont inf = m_indicator->font();
    inf.setPixelSize(12);
    m_indicator->setFont(inf);
    m_sizeText = new QLabel(bottom);
    m_sizeText->setObjectName(QStringLiteral("responseCheckSizeText"));
    m_sizeText->setFont(inf);
    bl->addStretch();
    bl->addWidget(prev);
    bl->addWidget(m_indicator);
    bl->addWidget(next);
    bl->addStretch();
    bl->addWidget(m_sizeText);
    connect(prev, &QPushButton::clicked, this, [this] { m_state->previousPage(); });
    connect(next, &QPushButton::clicked, this, [this] { m_state->nextPage(); });
    m_contentLayout->addWidget(bottom);
    row->addWidget(m_content, 1);

    connect(m_state, &LayoutBoxResponseCheckViewState::changed, this, &LayoutBoxResponseCheckView::build);
    build();
}

void LayoutBoxResponseCheckView::fillReceivers() {
    m_responseList->clear();
    const BoxMainPtr& box = m_inputs.box;
    if (!box)
        return;
    VOPA_INTERFACE_PROVIDER* central = m_state->VOPA_INTERFACE;
    for (qsizetype i = 0; i < box->responseList.size(); ++i) {
        const BoxUserResponsePtr& r = box->responseList[i];
        if (!r)
            continue;
        const UserPtr user = central ? central->PickUserFromPool(r->groupcode, r->usercode) : nullptr;
        auto* item = new QListWidgetItem(
            (user ? getUserNameFromInfomation(*user) : r->usercode) + QStringLiteral("  ·  ") + r->status, m_responseList);
        item->setData(Qt::UserRole, int(i));
    }
}

void LayoutBoxResponseCheckView::build() {
    LayoutBoxResponseCheckViewState& s = *m_state;
    s.isLandscape = width() > height();
    m_receivers->setVisible(!s.isFormBox || s.isTreeOnly);
    m_receivers->setMaximumWidth(s.isTreeOnly ? QWIDGETSIZE_MAX : 331);
    m_content->setVisible(!s.isTreeOnly);
    fillReceivers();
    if (s.contentTabLabels != m_shownTabs || !m_tabBar) {
        delete m_tabBar;
        m_tabBar = buildCustomTabBar(s.contentTabLabels, s._contentTabController, 12, std::nullopt, m_content);
        m_tabBar->setObjectName(QStringLiteral("responseCheckContentTabs"));
        m_tabBar->setFixedHeight(44);
        m_contentLayout->insertWidget(0, m_tabBar);
        m_shownTabs = s.contentTabLabels;
    }
    m_indicator->setText(s.pageIndicatorText());
    m_sizeText->setText(s.debugSizeText);
    m_sizeText->setVisible(DEBUGFLAG);
    m_frame->sync();
}
