/*
 * Keeps a scrolling column of AttributeBox widgets matched to the top-level records of a page. The
 * constructor builds the scroll area, subscribes to the store and fills the column once; later
 * notices set m_queued and start a zero timer, so a burst of them ends in one rebuild(). rebuild()
 * takes the wanted records from listedItems(), pairs them by index with the editors in m_editors,
 * and makes, reuses or drops widgets to match.
 */
#include "views/desktop_main/box/box_attribute_screen.h"

#include "library_statusManager/provider/boxProvider.h"
#include "views/desktop_main/box/attribute_box.h"
#include "vopa_provider_tree.h"

#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

AttributeScreen::AttributeScreen(int pageNumber, QWidget* parent, BOX_INTERFACE_PROVIDER* store)
    : QWidget(parent), m_store(store), m_pageNumber(pageNumber) {
    setObjectName(QStringLiteral("attributeScreen"));
    // A given store wins, then the box store of the provider tree found from the parent, then the
    // process-wide one. m_store is a QPointer, so it reads null once the store is destroyed.
    if (!m_store) {
        const VopaProviderTree* tree = VopaProviderTree::of(parent);
        m_store = tree ? &tree->box() : &BOX_INTERFACE_INSTANCE;
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("attributeScreenScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Always scrolls, so the editors keep their width whatever their count.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The host's ground (and its mark) shows through.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    m_column = new QVBoxLayout(list);
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(1);
    // The stretch stays last, since rebuild() inserts the editors before it; it takes the spare
    // height, so a few editors sit at the top.
    m_column->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    connect(m_store.data(), &BOX_INTERFACE_PROVIDER::changed, this, [this] {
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

void AttributeScreen::setPageNumber(int pageNumber) {
    if (m_pageNumber == pageNumber)
        return;
    m_pageNumber = pageNumber;
    rebuild();
}

QList<AttributeBox*> AttributeScreen::editors() const {
    QList<AttributeBox*> out;
    for (const QPointer<AttributeBox>& e : m_editors)
        if (e)
            out.append(e);
    return out;
}

QList<MovableBoxDataPtr> AttributeScreen::listedItems(const BOX_INTERFACE_PROVIDER& store, int pageNumber) {
    QList<MovableBoxDataPtr> out;
    const bool onlyChosen = store.isVisible_AttributeSelection();
    for (const MovableBoxDataPtr& b : store.boxes) {
        // Children are edited inside their parent's editor.
        if (!b || b->pageindex != pageNumber || b->parentindex >= 0)
            continue;
        if (onlyChosen && !b->isselected && !b->focus)
            continue;
        out.append(b);
    }
    return out;
}

void AttributeScreen::rebuild() {
    m_queued = false;
    if (!m_store)
        return;
    const QList<MovableBoxDataPtr> shown = listedItems(*m_store, m_pageNumber);
    QList<QPointer<AttributeBox>> next;
    QList<QPointer<AttributeBox>> spare = m_editors;
    for (const MovableBoxDataPtr& item : shown) {
        AttributeBox* editor = nullptr;
        // With editors for 3, 5 and 7 and records 5 and 9, the editor of 5 is reused, 9 gets a new
        // one, and 3 and 7 stay in spare to be dropped. takeAt() keeps two records from sharing an
        // editor.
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
        // Inserting a widget the layout already holds moves it, so a kept editor changes place
        // without being made again.
        m_column->insertWidget(int(i), m_editors[i]);
        m_editors[i]->show();
    }
    update();
}
