#include "views/desktop_main/box/box_edit_page_open.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/attribute_box.h"
#include "views/desktop_main/box/box_hand_drawing_open.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "vopa_provider_tree.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

BoxEditPageHost::BoxEditPageHost(BOX_INTERFACE_PROVIDER& store, KEY_INTERFACE_PROVIDER& keys, QImage page,
                                 int pageNumber, QWidget* parent)
    : QWidget(parent), m_store(&store), m_keys(&keys), m_page(std::move(page)), m_pageNumber(pageNumber) {
    setObjectName(QStringLiteral("boxEditPageHost"));
    setFocusPolicy(Qt::StrongFocus);
    m_layer = new MovableBoxScreen(QPointF(), m_pageNumber, 0, 0, 1, {}, this, &store, &keys);
    fitPage();
}

void BoxEditPageHost::fitPage() {
    // The whole width when the area is relatively taller than the page, else the whole height; centred.
    const QRectF area = QRectF(rect()).adjusted(16, 40, -16, -16);
    if (area.width() <= 0 || area.height() <= 0 || m_page.isNull())
        return;
    const double ratio = double(m_page.width()) / m_page.height();
    QSizeF shown = area.width() / area.height() < ratio ? QSizeF(area.width(), area.width() / ratio)
                                                       : QSizeF(area.height() * ratio, area.height());
    m_pageRect = QRectF(QPointF(), shown);
    m_pageRect.moveCenter(area.center());
    m_layer->setGeometry(rect());
    m_layer->setPageGeometry(m_pageRect.topLeft(), m_pageNumber, shown.height(), shown.width(), shown.width() / 1280.0);
    m_layer->setBackdrop(m_page);
    update();
}

void BoxEditPageHost::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE9, 0xEB, 0xEE));
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QRectF(16, 8, width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("S 선택 · T 변형 · Esc 해제 · Ctrl+Z 실행 취소 · Ctrl+Shift+Z 다시 실행 · Shift 복사 · Ctrl 축 고정"));
    if (m_pageRect.isEmpty())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(m_pageRect, m_page);
}

void BoxEditPageHost::resizeEvent(QResizeEvent*) { fitPage(); }

void BoxEditPageHost::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<VopaKeyEvent> key = VopaKeyEvent::fromQt(*event))
        m_keys->updateKey(*key);
    BOX_INTERFACE_PROVIDER& box = *m_store;
    if (event->isAutoRepeat() || !box.workSpaceOn() || box.isPreviewMode)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape: {
        box.setSelectMode(false);
        box.setTransformMode(false);
        box.setPreviewMode(box.boxDocument && box.boxDocument->type.contains(QLatin1String("FORM")));
        box.clearSelection(QStringLiteral("Escape"));
        break;
    }
    case Qt::Key_S:
        if (mods == Qt::NoModifier)
            box.setSelectMode(true);
        break;
    case Qt::Key_T:
        if (mods == Qt::NoModifier && !box.selectedBoxes.isEmpty())
            box.setTransformMode(true);
        break;
    case Qt::Key_Z:
        if (mods == Qt::ControlModifier)
            box.undo();
        else if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
            box.redo();
        break;
    default:
        break;
    }
}

void BoxEditPageHost::keyReleaseEvent(QKeyEvent* event) {
    if (const std::optional<VopaKeyEvent> key = VopaKeyEvent::fromQt(*event))
        m_keys->updateKey(*key);
}

void BoxEditPageHost::focusOutEvent(QFocusEvent*) {
    // A key released in another window never arrives here: nothing stays held.
    m_keys->pop();
}

void BoxEditPageHost::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position();
    m_pressed = event->button() == Qt::LeftButton;
}

void BoxEditPageHost::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A tap, not the end of a drag.
    if (QLineF(m_pressAt, event->position()).length() >= 2)
        return;
    setFocus();
    m_store->setWorkSpaceOn(true);
    m_store->clearSelection(QStringLiteral("workspace tap"));
}

namespace {

// The list of editors on a faint ground with the faint "properties" mark in its bottom corner.
class PanelList : public QWidget {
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

BoxEditAttributePanel::BoxEditAttributePanel(BOX_INTERFACE_PROVIDER& store, int pageNumber, QWidget* parent)
    : QWidget(parent), m_store(&store), m_pageNumber(pageNumber) {
    setObjectName(QStringLiteral("boxEditAttributePanel"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new PanelList(scroll);
    m_column = new QVBoxLayout(list);
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(1);
    m_column->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
    connect(&store, &BOX_INTERFACE_PROVIDER::changed, this, [this] {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            rebuild();
        });
    });
    rebuild();
}

QList<AttributeBox*> BoxEditAttributePanel::editors() const {
    QList<AttributeBox*> out;
    for (const QPointer<AttributeBox>& e : m_editors)
        if (e)
            out.append(e);
    return out;
}

void BoxEditAttributePanel::rebuild() {
    if (!m_store)
        return;
    QList<MovableBoxDataPtr> shown;
    for (const MovableBoxDataPtr& b : m_store->boxes)
        if (b->pageindex == m_pageNumber && b->parentindex < 0 && b->isselected)
            shown.append(b);
    QList<QPointer<AttributeBox>> next;
    QList<QPointer<AttributeBox>> spare = m_editors;
    for (const MovableBoxDataPtr& item : std::as_const(shown)) {
        AttributeBox* editor = nullptr;
        for (qsizetype i = 0; i < spare.size(); ++i) {
            if (spare[i] && spare[i]->data()->index == item->index) {
                editor = spare.takeAt(i);
                break;
            }
        }
        if (editor)
            editor->setData(item);
        else
            editor = new AttributeBox(item, m_column->parentWidget(), m_store);
        next.append(editor);
    }
    for (const QPointer<AttributeBox>& gone : std::as_const(spare)) {
        if (!gone)
            continue;
        // Its own handler may be running: it goes on the next turn.
        gone->hide();
        gone->deleteLater();
    }
    m_editors = next;
    for (qsizetype i = 0; i < m_editors.size(); ++i) {
        m_column->insertWidget(int(i), m_editors[i]);
        m_editors[i]->show();
    }
    update();
}

namespace box_edit_page {

namespace {
bool refuse(const QString& why) {
    zorvDebugPrint(why, QStringLiteral("edit-page:"));
    return false;
}
} // namespace

QCoro::Task<bool> openEditPage(QPointer<QWidget> window, QString boxcode, int page) {
    const BoxMainPtr box = co_await box_hand_drawing::findBox(boxcode);
    if (!window)
        co_return false;
    if (!box || !box->contents)
        co_return refuse(QStringLiteral("no box ") + boxcode);
    const QImage picture = co_await box_hand_drawing::renderPage(box, page);
    if (!window)
        co_return false;
    if (picture.isNull())
        co_return refuse(QStringLiteral("page %1 of box %2 not rendered").arg(page).arg(boxcode));
    const VopaProviderTree* tree = VopaProviderTree::of(window);
    if (!tree)
        co_return refuse(QStringLiteral("no provider tree"));
    BOX_INTERFACE_PROVIDER& store = tree->box();
    // As the editor opens a document: a copy of the box, its items as the one step of a new history.
    store.setDocument(box, true, false);
    store.setPreviewMode(false);
    store.loadBoxData(page, *store.boxDocument->contents, true);

    auto* frame = new QWidget(window, Qt::Window);
    frame->setObjectName(QStringLiteral("editPageWindow"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(box->title + QStringLiteral(" - 편집 (%1쪽)").arg(page));
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* host = new BoxEditPageHost(store, tree->keys(), picture, page, frame);
    layout->addWidget(host, 1);
    layout->addWidget(new BoxEditAttributePanel(store, page, frame));
    frame->resize(1000 + BoxEditAttributePanel::kWidth, 960);
    frame->show();
    host->setFocus();
    co_return true;
}

} // namespace box_edit_page
