#include "views/desktop_main/box/box_fill_in_open.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/box_hand_drawing_open.h"
#include "views/desktop_main/box/box_inputtem_static.h"
#include "vopa_provider_tree.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;

// One page picture, scaled to the widget's width.
class FillInPage : public QWidget {
public:
    FillInPage(QImage page, int width, QWidget* parent) : QWidget(parent), m_page(std::move(page)) {
        const double h = m_page.isNull() ? width * 1.414 : double(width) * m_page.height() / m_page.width();
        setFixedSize(width, int(h));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!m_page.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(rect(), m_page);
        }
    }

private:
    QImage m_page;
};

} // namespace

BoxFillInPages::BoxFillInPages(BOX_INTERFACE_PROVIDER& store, QList<QImage> pages, int pageWidth, bool isEditable,
                               bool isReviewMode, QWidget* parent)
    : QWidget(parent), m_store(&store) {
    setObjectName(QStringLiteral("boxFillInPages"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    const double scale = pageWidth / 1280.0;
    for (int n = 1; n <= pages.size(); ++n) {
        auto* caption = new QLabel(QStringLiteral("페이지 %1").arg(n), this);
        column->addWidget(caption);
        auto* page = new FillInPage(pages.value(n - 1), pageWidth, this);
        page->setObjectName(QStringLiteral("boxFillInPage%1").arg(n));
        column->addWidget(page);
        for (const MovableBoxDataPtr& item : std::as_const(store.boxes)) {
            if (!item || item->pageindex != n || item->parentindex >= 0)
                continue;
            auto* control = new BoxInputItem_static(item, scale, QPointF(0, 0), QSizeF(1280, page->height() / scale),
                                                    isEditable, false, isReviewMode, -1, page, &store);
            m_controls.append(control);
        }
    }
    column->addStretch();
    // Writes from the controls notify in the middle of their own handlers: the refresh waits for them.
    connect(&store, &BOX_INTERFACE_PROVIDER::changed, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    });
}

void BoxFillInPages::refresh() {
    if (!m_store)
        return;
    for (BoxInputItem_static* control : std::as_const(m_controls)) {
        const std::int64_t index = control->boxData()->index;
        for (const MovableBoxDataPtr& item : std::as_const(m_store->boxes))
            if (item && item->index == index) {
                control->setBoxData(item);
                break;
            }
    }
}

namespace box_fill_in {

namespace {
bool refuse(const QString& why) {
    zorvDebugPrint(why, QStringLiteral("fill-in:"));
    return false;
}
} // namespace

QCoro::Task<bool> openFillIn(QPointer<QWidget> window, QString boxcode) {
    const BoxMainPtr box = co_await box_hand_drawing::findBox(boxcode);
    if (!window)
        co_return false;
    if (!box || !box->contents)
        co_return refuse(QStringLiteral("no box ") + boxcode);
    const VopaProviderTree* tree = VopaProviderTree::of(window);
    BOX_INTERFACE_PROVIDER& store = tree ? tree->box() : BOX_INTERFACE_INSTANCE;
    store.setDocument(box, false, false);
    store.loadBoxData(std::nullopt, *store.boxDocument->contents, true);
    std::int64_t lastPage = 1;
    for (const MovableBoxDataPtr& item : std::as_const(store.boxes))
        if (item)
            lastPage = std::max(lastPage, item->pageindex);
    QList<QImage> pages;
    for (int n = 1; n <= lastPage; ++n) {
        const QImage page = co_await box_hand_drawing::renderPage(box, n);
        if (!window)
            co_return false;
        if (page.isNull())
            co_return refuse(QStringLiteral("page %1 of box %2 not rendered").arg(n).arg(boxcode));
        pages.append(page);
    }

    auto* frame = new QWidget(window, Qt::Window);
    frame->setObjectName(QStringLiteral("fillInWindow"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(box->title + QStringLiteral(" - 입력"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("fillInScroll"));
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignHCenter);
    auto* pagesWidget = new BoxFillInPages(store, pages, 860, true, false, scroll);
    pagesWidget->adjustSize();
    scroll->setWidget(pagesWidget);
    layout->addWidget(scroll);
    frame->resize(920, 1000);
    frame->show();
    // No field takes the focus by itself: a focused, centred field hides its hint.
    scroll->setFocus();
    co_return true;
}

} // namespace box_fill_in
