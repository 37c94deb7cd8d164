/*
 * Lays three kinds of full-window widget over a host window: a sheet wrapping a caller's page, an
 * image viewer stepping through JSON items, and a PDF viewer rendering pages as pixmaps. The free
 * functions and pdf_viewer::push() resolve the window from a context widget, create the widget as
 * its child and return a QPointer, which turns null once the widget is deleted. Each widget takes
 * the focus when opened so that Escape reaches its keyPressEvent(). Resize events drive the layout
 * of the sheet's page and the rendering of the PDF pages.
 */
#include "views/mobile_main/announcement/announcement_viewers.h"

#include "library_widgets/lib_vopa_ui.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

QToolButton* closeButton(QWidget* parent, const QColor& color) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("viewerClose"));
    b->setAccessibleName(QStringLiteral("닫기"));
    b->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), color, QSize(24, 24), 2.0)));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A missing key, a value that is not a string, or a `j` that is not an object gives an empty
// string instead of an exception.
QString textOf(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// ---- sheet ----

VopaBottomSheet::VopaBottomSheet(QWidget* page, QWidget* window) : QWidget(window), m_page(page) {
    setObjectName(QStringLiteral("vopaBottomSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The sheet becomes the page's parent and so its owner. setParent() also hides the page, which
    // is why page->show() has to follow below.
    page->setParent(this);
    // Mouse presses and releases on the page pass through eventFilter() first, so the drag is
    // noticed without the page's help.
    page->installEventFilter(this);
    // If the page is deleted on its own, the sheet closes too instead of staying as an empty layer
    // over the window.
    connect(page, &QObject::destroyed, this, [this] { close(); });
    setGeometry(window->rect());
    // A child widget does not follow its parent's size without a layout, so the window's resize
    // events are watched.
    window->installEventFilter(this);
    show();
    raise();
    page->show();
    setFocus();
}

// The page goes with the sheet: its end must not call back into a sheet half torn down.
VopaBottomSheet::~VopaBottomSheet() {
    if (m_page)
        m_page->disconnect(this);
}

void VopaBottomSheet::close() {
    // Returns early only when the sheet is hidden and its page is gone as well.
    if (!isVisible() && !m_page)
        return;
    hide();
    emit closed();
    // Deletion is deferred because close() can run inside eventFilter() while an event of the page
    // is still being delivered; deleting at once would destroy the page under it.
    deleteLater();
}

bool VopaBottomSheet::eventFilter(QObject* watched, QEvent* event) {
    // The new geometry triggers resizeEvent(), which in turn stretches the page.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_page) {
        if (event->type() == QEvent::MouseButtonPress)
            m_dragStartY = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        else if (event->type() == QEvent::MouseButtonRelease) {
            const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
            // Compares only the press and release heights: pressed at y 100, a release at 125
            // closes and one at 124 does not. The -1 start marks that no press is pending, so a
            // stray release is ignored.
            const bool down = m_dragStartY >= 0 && y - m_dragStartY >= 25;
            m_dragStartY = -1;
            if (down)
                close();
        }
    }
    // The event is passed on to the base rather than swallowed, so the page still handles its own
    // clicks.
    return QWidget::eventFilter(watched, event);
}

void VopaBottomSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}

void VopaBottomSheet::resizeEvent(QResizeEvent*) {
    if (m_page)
        m_page->setGeometry(rect());
}

QPointer<VopaBottomSheet> showVopaBottomSheet(QWidget* context, QWidget* page) {
    // On this early return the page is not adopted and stays with the caller.
    if (!context || !page)
        return {};
    return new VopaBottomSheet(page, context->window());
}

// ---- media viewer ----

VopaMediaViewer::VopaMediaViewer(QList<Json> items, int index, QWidget* window)
    : QWidget(window), m_items(std::move(items)) {
    setObjectName(QStringLiteral("vopaMediaViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("mediaCounter"));
    m_counter->setStyleSheet(QStringLiteral("color: white;"));
    auto* close = closeButton(this, Qt::white);
    // With WA_DeleteOnClose set, QWidget::close() also deletes the viewer.
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    top->addWidget(m_counter);
    top->addStretch();
    top->addWidget(close);
    lay->addLayout(top);
    auto* row = new QHBoxLayout;
    auto* prev = new QToolButton(this);
    prev->setObjectName(QStringLiteral("mediaPrevious"));
    prev->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/chevron_left.svg"), Qt::white, QSize(32, 32), 2.0)));
    prev->setIconSize(QSize(32, 32));
    prev->setAutoRaise(true);
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("mediaNext"));
    next->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/chevron_right.svg"), Qt::white, QSize(32, 32), 2.0)));
    next->setIconSize(QSize(32, 32));
    next->setAutoRaise(true);
    // Stepping past either end is harmless, since show(int) ignores an index outside the list;
    // there is no wrap-around.
    connect(prev, &QToolButton::clicked, this, [this] { show(m_index - 1); });
    connect(next, &QToolButton::clicked, this, [this] { show(m_index + 1); });
    row->addWidget(prev);
    // An empty holder whose layout contains one image at a time; show(int) replaces its content.
    m_image = new QWidget(this);
    m_image->setLayout(new QVBoxLayout);
    m_image->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_image, 1);
    row->addWidget(next);
    lay->addLayout(row, 1);
    setGeometry(window->rect());
    // Qualified because show(int) hides the inherited show() without arguments.
    QWidget::show();
    raise();
    setFocus();
    show(index >= 0 && index < m_items.size() ? index : 0);
}

QString VopaMediaViewer::currentFile() const {
    return m_index >= 0 && m_index < m_items.size() ? textOf(m_items.at(m_index), "file") : QString();
}

void VopaMediaViewer::show(int index) {
    if (m_items.isEmpty() || index < 0 || index >= m_items.size())
        return;
    // Must be set before currentFile() is called below, which reads the item at m_index.
    m_index = index;
    // takeAt() hands over the layout item but does not delete the widget it holds, so both are
    // deleted here.
    while (QLayoutItem* item = m_image->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString file = currentFile();
    const bool web = file.startsWith(QLatin1String("http://")) || file.startsWith(QLatin1String("https://"));
    m_image->layout()->addWidget(new VopaNetworkImage(web ? file : QString(), VopaDefault::profile_default(),
                                                      VopaNetworkImage::Fit::contain, 0, m_image));
    // The counter is one-based: index 0 of 5 items reads "1 / 5".
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_items.size()));
}

void VopaMediaViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Alpha 178 of 255 is about 0.70, the opacity of the barrier.
    p.fillRect(rect(), QColor(0, 0, 0, 178));
}

void VopaMediaViewer::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        close();
    else if (e->key() == Qt::Key_Left)
        show(m_index - 1);
    else if (e->key() == Qt::Key_Right)
        show(m_index + 1);
    else
        QWidget::keyPressEvent(e);
}

void VopaMediaViewer::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

QPointer<VopaMediaViewer> openMediaViewer(QWidget* context, QList<Json> items, int index, const QString&) {
    if (!context || items.isEmpty())
        return {};
    return new VopaMediaViewer(std::move(items), index, context->window());
}

// ---- PDF viewer page ----

pdf_viewer::pdf_viewer(ZorvDownloadReply reply, Json information, QWidget* parent)
    : QWidget(parent), m_reply(std::move(reply)) {
    setObjectName(QStringLiteral("pdfViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    // The key is spelled "infomation" on both sides: detailPdfInformation() writes it and this
    // lookup must match it.
    const auto info = information.find("infomation");
    m_title = new QLabel(info != information.end() && info->is_object() ? textOf(*info, "filename") : QString(), this);
    m_title->setObjectName(QStringLiteral("pdfTitle"));
    QFont f = m_title->font();
    f.setPixelSize(17);
    f.setBold(true);
    m_title->setFont(f);
    m_pages = new QLabel(this);
    m_pages->setObjectName(QStringLiteral("pdfPages"));
    auto* close = closeButton(this, Qt::black);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_pages);
    bar->addWidget(close);
    lay->addLayout(bar);
    // QPdfDocument reads from the device it was given, so the buffer is a member that stays open
    // as long as the viewer shows pages.
    m_buffer = new QBuffer(this);
    m_buffer->setData(m_reply.data);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = new QPdfDocument(this);
    m_document->load(m_buffer);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pdfView"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    m_pagesColumn = new QVBoxLayout(column);
    m_pagesColumn->setSpacing(8);
    m_scroll->setWidget(column);
    lay->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updatePageLabel(); });
    // No page is rendered yet; that waits for resizeEvent(), when the width is known.
    updatePageLabel();
}

void pdf_viewer::renderPages() {
    // Leaves 24 px beside the page but never goes below 100: a viewport of 400 gives 376.
    const int width = std::max(100, m_scroll->viewport()->width() - 24);
    // Rendering every page is costly, so a resize that changes only the height keeps the existing
    // pixmaps.
    if (width == m_renderedWidth)
        return;
    m_renderedWidth = width;
    while (QLayoutItem* item = m_pagesColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_document->pageCount(); ++i) {
        const QSizeF points = m_document->pagePointSize(i);
        // Keeps the page's proportions: 595 x 842 points at width 376 gives a height of 532. The
        // lower bound of 1.0 avoids dividing by a zero page width.
        const QSize size(width, int(width * points.height() / std::max(1.0, points.width())));
        auto* page = new QLabel;
        page->setObjectName(QStringLiteral("pdfPage"));
        page->setPixmap(QPixmap::fromImage(m_document->render(i, size)));
        m_pagesColumn->addWidget(page, 0, Qt::AlignHCenter);
    }
    // Keeps short documents at the top. This item has no widget, which the loops over the column
    // must allow for.
    m_pagesColumn->addStretch();
    updatePageLabel();
}

// The current page is the last one whose top lies at or above the scroll position plus 10 px. With
// page tops at 10, 550 and 1090 and a scroll value of 545, the second qualifies (550 <= 555) and
// the label reads "2 / 3". A document without pages gets an empty label.
void pdf_viewer::updatePageLabel() {
    int current = 0;
    const int y = m_scroll->verticalScrollBar()->value();
    for (int i = 0; i < m_pagesColumn->count(); ++i)
        if (QWidget* w = m_pagesColumn->itemAt(i)->widget(); w && w->geometry().top() <= y + 10)
            current = i;
    m_pages->setText(pageCount() > 0 ? QStringLiteral("%1 / %2").arg(current + 1).arg(pageCount()) : QString());
}

void pdf_viewer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    renderPages();
}

pdf_viewer::~pdf_viewer() = default;

QString pdf_viewer::title() const { return m_title->text(); }
int pdf_viewer::pageCount() const { return m_document->pageCount(); }

void pdf_viewer::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}

QPointer<pdf_viewer> pdf_viewer::push(QWidget* context, ZorvDownloadReply reply, Json information) {
    if (!context)
        return {};
    QWidget* window = context->window();
    auto* page = new pdf_viewer(std::move(reply), std::move(information), window);
    // Sized before show(), so the page first appears at the full size of the window.
    page->setGeometry(window->rect());
    page->show();
    page->raise();
    page->setFocus();
    return page;
}
