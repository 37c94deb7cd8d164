/*
 * Keeps a layer of child widgets over one page in step with the items in a shared store. A change
 * notice from the store queues one rebuild, which picks the page's items, matches them to the
 * existing slots and reuses, creates or drops widgets. A slot carries a movable frame while the
 * form is edited, or a fill-in control in preview and on approval screens, plus a name tag for
 * some types. The selection shape, a sketch image and the blurred page backdrop belong to the
 * layer as well, and each rebuild ends by restoring the stacking order. Frames can also have their
 * pictures composed ahead on pool threads.
 */
#include "views/desktop_main/box/box_screen_movable.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "views/desktop_main/box/box_inputtem_static.h"
#include "vopa_provider_tree.h"

#include <QPainter>
#include <QTimer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

#include <cmath>

namespace {

bool isGroupType(const QString& type) { return type == QLatin1String("radio") || type == QLatin1String("approval"); }

// The black, round-ended tag above a radio or approval item with its name.
class BoxNameTag : public QWidget {
public:
    explicit BoxNameTag(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("boxNameTag"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Sizes follow the scale: at s = 0.5 the font is 8 px, the side padding 8 px each and the
    // height 16 px. The width is rounded up so the text is not cut, and the font is kept at 1 px
    // or more because Qt rejects a pixel size of zero.
    void set(const QString& text, double s, QPointF topLeft) {
        m_text = text;
        m_font = vopaFont(1);
        m_font.setPixelSize(std::max(1, int(std::lround(16 * s))));
        const double w = QFontMetricsF(m_font).horizontalAdvance(text) + 2 * 16 * s;
        setGeometry(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())), int(std::ceil(w)),
                    int(std::lround(32 * s)));
        setProperty("tagText", text);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // A radius of 128 on a box this low: round ends.
        const double r = std::min(128.0, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), r, r);
        p.setPen(Qt::white);
        p.setFont(m_font);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

} // namespace

MovableBoxScreen::MovableBoxScreen(QPointF pdfOffset, int pageNumber, double pageHeight, double pageWidth,
                                   double scaleRatio, Options options, QWidget* parent, BOX_INTERFACE_PROVIDER* store,
                                   KEY_INTERFACE_PROVIDER* keys)
    : QWidget(parent), m_pdfOffset(pdfOffset), m_pageNumber(pageNumber), m_pageHeight(pageHeight),
      m_pageWidth(pageWidth), m_scaleRatio(scaleRatio), m_options(std::move(options)), m_store(store), m_keys(keys) {
    setObjectName(QStringLiteral("movableBoxScreen"));
    // Has to run before the shape and the connection below, as both are given m_store.
    resolveBoxProviders(parent, m_store, m_keys);
    m_shape = new SelectionShape(
        m_scaleRatio, m_pdfOffset, QSizeF(m_pageWidth, m_pageHeight),
        [this](QPointF corner, double width, double height) {
            // Shift is read when the selection changes, not when the screen is built, and missing
            // keys count as not pressed. The constructor's parameter hides the accessor's name,
            // hence this->.
            this->store().setSelectionFromSelectionCage(m_pageNumber, corner, m_keys && m_keys->isShift, width, height);
        },
        this, m_store);
    connect(m_store.data(), &BOX_INTERFACE_PROVIDER::changed, this, &MovableBoxScreen::scheduleRebuild);
    // The first rebuild uses m_shape, so it comes after the shape is made.
    rebuild();
}

MovableBoxScreen::~MovableBoxScreen() = default;

BOX_INTERFACE_PROVIDER& MovableBoxScreen::store() const { return m_store ? *m_store : BOX_INTERFACE_INSTANCE; }

void MovableBoxScreen::scheduleRebuild() {
    // Notices come in the middle of a frame's own handlers (several per drag update): the layer
    // follows once they are done, as a frame is drawn once for all of them.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // A direct rebuild() before the timer fires clears the flag, and the timer then finds nothing
    // to do. With the screen as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildQueued)
            rebuild();
    });
}

void MovableBoxScreen::setPageGeometry(QPointF pdfOffset, int pageNumber, double pageHeight, double pageWidth,
                                       double scaleRatio) {
    // Compared before the members are overwritten; after the assignments the result would be false
    // for ordinary values.
    const bool scaled = scaleRatio != m_scaleRatio || pdfOffset != m_pdfOffset || pageNumber != m_pageNumber;
    m_pdfOffset = pdfOffset;
    m_pageNumber = pageNumber;
    m_pageHeight = pageHeight;
    m_pageWidth = pageWidth;
    m_scaleRatio = scaleRatio;
    // Fill-in controls take their geometry once: they are made anew.
    if (scaled)
        for (Slot& slot : m_slots)
            if (slot.control) {
                slot.control->hide();
                slot.control->deleteLater();
                slot.control = nullptr;
            }
    // Needs the new page size and offset, so it follows the assignments. The same image is passed
    // again, and its blur is made anew only if the size it needs has changed.
    if (!m_page.isNull())
        setBackdrop(m_page);
    m_shape->setGeometryData(m_scaleRatio, m_pdfOffset, QSizeF(m_pageWidth, m_pageHeight));
    rebuild();
}

void MovableBoxScreen::setBackdrop(const QImage& page) { setBackdrop(page, QImage()); }

void MovableBoxScreen::setBackdrop(const QImage& page, const QImage& blurred) {
    m_page = page;
    const qreal dpr = devicePixelRatioF();
    // Device pixels: a page of 600 × 800 at a ratio of 2 is blurred for 1200 × 1600.
    const QSize shown = (QSizeF(m_pageWidth, m_pageHeight) * dpr).toSize();
    const QSize small = BoxPageBackdrop::blurSize(shown);
    // A ready-made blur is taken only at exactly the expected size; otherwise it is ignored and
    // the branch below decides. That branch keeps the present blur while its size fits and the
    // page's cacheKey() is the one it was made from, which avoids blurring the same picture twice.
    if (!blurred.isNull() && blurred.size() == small) {
        m_backdrop.blurred = blurred;
        m_backdropSource = page.cacheKey();
    } else if (m_backdrop.isNull() || m_backdrop.blurred.size() != small || page.cacheKey() != m_backdropSource) {
        m_backdrop.blurred = BoxPageBackdrop::blurPage(page, shown, 8 * dpr);
        m_backdropSource = page.cacheKey();
    }
    // Set even when the blur is kept, since the page may have moved without changing size.
    m_backdrop.pageRect = QRectF(m_pdfOffset, QSizeF(m_pageWidth, m_pageHeight));
    for (const Slot& slot : std::as_const(m_slots))
        if (slot.frame)
            slot.frame->setBackdrop(&m_backdrop);
}

// Keeps the store's order, which matters: rebuild() compares a position in this list with the
// approval order. Null records, items of other pages and items with a parent are left out.
QList<MovableBoxDataPtr> MovableBoxScreen::pageItems() const {
    QList<MovableBoxDataPtr> out;
    for (const MovableBoxDataPtr& b : std::as_const(store().boxes)) {
        if (!b || b->pageindex != m_pageNumber || b->parentindex >= 0)
            continue;
        const bool approval = b->type == QLatin1String("approval");
        // An approval screen takes approval items alone. Other screens take the remaining types
        // too, and lose the approval items only in form writing mode.
        if (m_options.isApprovalFlag ? !approval : (isFormWritingMode() && approval))
            continue;
        out.append(b);
    }
    return out;
}

// Returns -1 when there is no document or no approval state, and rebuild() then makes no item
// editable. An order given in the options wins over the document.
int MovableBoxScreen::currentApprovalOrder() const {
    // The store's document is a copy without responses: a screen that knows the box's order says so.
    if (m_options.approvalOrder)
        return *m_options.approvalOrder;
    const BoxMainPtr& doc = store().boxDocument;
    if (!doc)
        return -1;
    std::optional<ApprovalInfo> info;
    if (doc->approvalInfo)
        info = ApprovalInfo::fromJson(*doc->approvalInfo);
    // The first computation of a document may only find that it has approval and give no state.
    for (int attempt = 0; !info && attempt < 2; ++attempt)
        info = doc->getApprovalInfo();
    return info ? int(info->approval_order) : -1;
}

// Hidden first, so the widgets vanish at once although their deletion waits for the event loop.
// The slot is then emptied so that it keeps no pointer to them.
void MovableBoxScreen::dropSlot(Slot& slot) {
    for (QWidget* w : {slot.tag, static_cast<QWidget*>(slot.frame), static_cast<QWidget*>(slot.control)})
        if (w) {
            // Deleted later: the notice may come from inside this very widget's handler.
            w->hide();
            w->deleteLater();
        }
    slot = Slot{};
}

void MovableBoxScreen::placeTag(Slot& slot) {
    const MovableBoxData& item = *slot.record;
    const bool wanted = !m_options.isApprovalFlag && !store().isPreviewMode && isGroupType(item.type);
    if (!wanted) {
        if (slot.tag) {
            slot.tag->hide();
            slot.tag->deleteLater();
            slot.tag = nullptr;
        }
        return;
    }
    if (!slot.tag) {
        slot.tag = new BoxNameTag(this);
        slot.tag->show();
    }
    const double s = m_scaleRatio;
    const QString text = item.name.isEmpty() ? getLocalizedLabel(QStringLiteral("untitled_doc")) : item.name;
    // Above the item; an item at the page's top edge keeps its tag on the page, over its own top.
    const double top = std::max(m_pdfOffset.y(), item.py * s + m_pdfOffset.y() - (32 * s + 1));
    static_cast<BoxNameTag*>(slot.tag)->set(text, s, QPointF(item.px * s + m_pdfOffset.x(), top));
}

void MovableBoxScreen::rebuild() {
    // Cleared first, so a notice that arrives during the rebuild queues another one instead of
    // being lost.
    m_rebuildQueued = false;
    BOX_INTERFACE_PROVIDER& box = store();
    const QList<MovableBoxDataPtr> items = pageItems();
    const QSizeF canvas(m_pageWidth, m_pageHeight);
    const bool approvalMode = m_options.isApprovalFlag;
    const bool preview = box.isPreviewMode;
    m_approvalOrder = approvalMode ? currentApprovalOrder() : -1;

    // Match the slots to the items: the same record first, then a record in an old one's place.
    QList<Slot> old = m_slots;
    QList<Slot> next(items.size());
    QList<bool> taken(old.size(), false);
    QList<bool> filled(items.size(), false);
    // This pass must finish for all items before the match by index starts. Otherwise an item
    // could claim, by index, a slot whose own record comes later in the list.
    for (qsizetype i = 0; i < items.size(); ++i)
        for (qsizetype j = 0; j < old.size(); ++j)
            if (!taken[j] && old[j].record == items[i]) {
                next[i] = old[j];
                taken[j] = filled[i] = true;
                break;
            }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (filled[i])
            continue;
        for (qsizetype j = 0; j < old.size(); ++j)
            if (!taken[j] && old[j].record && old[j].record->index == items[i]->index) {
                next[i] = old[j];
                taken[j] = filled[i] = true;
                break;
            }
    }
    // Matched slots share their widget pointers with the copies in next, so only the unclaimed
    // ones may be dropped.
    for (qsizetype j = 0; j < old.size(); ++j)
        if (!taken[j])
            dropSlot(old[j]);

    for (qsizetype i = 0; i < items.size(); ++i) {
        Slot& slot = next[i];
        slot.record = items[i];
        bool wantsControl = preview || approvalMode;
        bool editable = isEditable();
        int order = -1;
        if (approvalMode) {
            // With an order of 1 among three approval items, only the second can be filled in;
            // with -1 none can.
            editable = m_approvalOrder >= 0 && i == m_approvalOrder;
            order = m_approvalOrder;
        }
        placeTag(slot);
        if (wantsControl) {
            if (slot.frame) {
                slot.frame->hide();
                slot.frame->deleteLater();
                slot.frame = nullptr;
            }
            // These two values are handed over in the constructor, while setBoxData() takes just
            // the record, so a change needs a new control. Each item gets the same order, so a
            // step from 0 to 1 replaces all the controls on an approval screen.
            if (slot.control && (slot.editable != editable || slot.approvalOrder != order)) {
                slot.control->hide();
                slot.control->deleteLater();
                slot.control = nullptr;
            }
            if (slot.control) {
                slot.control->setBoxData(items[i]);
            } else {
                slot.control = new BoxInputItem_static(items[i], m_scaleRatio, m_pdfOffset, canvas, editable,
                                                       isResponseEditMode(), m_options.isReviewMode, order, this, m_store);
                slot.control->show();
            }
            slot.editable = editable;
            slot.approvalOrder = order;
        } else {
            if (slot.control) {
                slot.control->hide();
                slot.control->deleteLater();
                slot.control = nullptr;
            }
            // An existing frame takes the new record and geometry in place, which keeps the widget
            // alive while its item changes.
            if (slot.frame) {
                slot.frame->setBoxData(items[i], m_scaleRatio, m_pdfOffset, canvas);
            } else {
                slot.frame = new BoxInputItem_movable(items[i], m_scaleRatio, m_pdfOffset, canvas, this, m_store, m_keys);
                slot.frame->setBackdrop(&m_backdrop);
                slot.frame->show();
            }
        }
    }
    // The helpers below read m_slots, so it is replaced before they run. restack() goes last
    // because newly made widgets start on top of their siblings.
    m_slots = next;

    m_shape->setEnabled(!approvalMode);
    m_shape->setGeometryData(m_scaleRatio, m_pdfOffset, canvas);
    placeSketch();
    restack();
}

void MovableBoxScreen::prepareFrames() {
    for (const Slot& slot : std::as_const(m_slots))
        if (slot.frame)
            slot.frame->prepareLayers();
}

// Lets pool threads make the frames' pictures before they are painted. The calling thread only
// collects the jobs and gives each owner a future and its position in the result, without waiting.
void MovableBoxScreen::composeFrames() {
    QList<BoxInputItem_movable*> frames = this->frames();
    QList<BoxInputItem_movable*> owners;
    QList<std::function<QImage()>> jobs;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        BoxInputItem_movable* frame = frames[i];
        // The list grows while the loop runs, so children of children are reached as well. This is
        // why the loop goes by index and reads the size each time.
        frames.append(frame->childFrames());
        // An empty function means the frame has no job. owners and jobs grow together, so one
        // index serves both.
        if (std::function<QImage()> job = frame->aheadJob()) {
            owners.append(frame);
            jobs.append(std::move(job));
        }
    }
    // A few tasks of several frames each: waking a pool thread for a task costs about as much as
    // one frame's picture. Only the first is started from here: the woken thread starts the others,
    // as waking a thread from the UI thread could hand the woken one this thread's core until it
    // was done with its frames.
    constexpr qsizetype kTasks = 4;
    const qsizetype tasks = std::min(kTasks, jobs.size());
    // The lambda at the end calls all.first(), which needs at least one task.
    if (tasks == 0)
        return;
    using Pictures = QPromise<QList<QImage>>;
    using Task = std::pair<std::shared_ptr<Pictures>, QList<std::function<QImage()>>>;
    QList<Task> all;
    for (qsizetype t = 0; t < tasks; ++t) {
        Task task{std::make_shared<Pictures>(), {}};
        // Started here: a frame that paints before a thread took its task waits for it.
        task.first->start();
        // Jobs are dealt out in turn: of ten, the first task gets 0, 4 and 8, the second 1, 5 and
        // 9. The loop below repeats the same steps, so the owner of job 8 is told position 2 in
        // the first task's list.
        for (qsizetype i = t; i < jobs.size(); i += tasks)
            task.second.append(jobs[i]);
        const QFuture<QList<QImage>> pictures = task.first->future();
        int index = 0;
        for (qsizetype i = t; i < jobs.size(); i += tasks)
            owners[i]->composingIn(pictures, index++);
        all.append(std::move(task));
    }
    // The pictures go out as one list in job order, which the positions given to composingIn()
    // rely on. finish() must follow, as it releases whoever waits on the future.
    const auto run = [](const Task& task) {
        QList<QImage> out;
        out.reserve(task.second.size());
        for (const std::function<QImage()>& job : task.second)
            out.append(job());
        task.first->addResult(std::move(out));
        task.first->finish();
    };
    // The tasks are copied into further lambdas here, which works because the promise, itself not
    // copyable, sits behind a shared pointer.
    QThreadPool::globalInstance()->start([all = std::move(all), run] {
        for (qsizetype t = 1; t < all.size(); ++t)
            QThreadPool::globalInstance()->start([task = all[t], run] { run(task); });
        run(all.first());
    });
}

void MovableBoxScreen::placeSketch() {
    const QString url = sketchUrl();
    const bool wanted = !m_options.isApprovalFlag && !url.isEmpty() && !store().setCapturing();
    if (!wanted) {
        // Hidden rather than deleted, so the same address can be shown again without a new image
        // widget.
        if (m_sketch)
            m_sketch->hide();
        return;
    }
    if (!m_sketch || m_sketchShownUrl != url) {
        // Deleting null is harmless, which covers the first sketch.
        delete m_sketch.data();
        m_sketch = new VopaNetworkImage(url, QPixmap(), VopaNetworkImage::Fit::contain, 0, this);
        m_sketch->setObjectName(QStringLiteral("boxSketchImage"));
        m_sketchShownUrl = url;
    }
    // Fitted into the page's box, which is centred in the layer as the page is.
    const double x = (width() - m_pageWidth) / 2;
    const double y = (height() - m_pageHeight) / 2;
    m_sketch->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(m_pageWidth)),
                          int(std::lround(m_pageHeight)));
    m_sketch->show();
}

// Raising the widgets one after another leaves the last on top: slots in item order, then the
// selection shape, then the sketch. If the order equals that of the last call, nothing is raised.
void MovableBoxScreen::restack() {
    QList<QWidget*> order;
    for (const Slot& slot : std::as_const(m_slots)) {
        if (slot.tag)
            order.append(slot.tag);
        if (slot.frame)
            order.append(slot.frame);
        if (slot.control)
            order.append(slot.control);
    }
    // isHidden() is used because isVisible() is false for children until the layer itself is
    // shown, and the first rebuild runs in the constructor.
    if (!m_shape->isHidden())
        order.append(m_shape);
    if (m_sketch && !m_sketch->isHidden())
        order.append(m_sketch);
    if (order == m_stack)
        return;
    for (QWidget* w : std::as_const(order))
        w->raise();
    m_stack = order;
}

// Tags, frames and controls are placed from the page offset and scale, not from the layer's size,
// so no rebuild is needed.
void MovableBoxScreen::resizeEvent(QResizeEvent*) {
    // The shape fills the layer and the sketch is centred in it.
    if (!m_shape->isHidden())
        m_shape->build();
    if (m_sketch && !m_sketch->isHidden())
        placeSketch();
}

// Empty in preview and on approval screens. The screen keeps ownership, and a later rebuild may
// delete these widgets, so callers should not hold on to them.
QList<BoxInputItem_movable*> MovableBoxScreen::frames() const {
    QList<BoxInputItem_movable*> out;
    for (const Slot& slot : m_slots)
        if (slot.frame)
            out.append(slot.frame);
    return out;
}

QList<BoxInputItem_static*> MovableBoxScreen::controls() const {
    QList<BoxInputItem_static*> out;
    for (const Slot& slot : m_slots)
        if (slot.control)
            out.append(slot.control);
    return out;
}

QList<QWidget*> MovableBoxScreen::nameTags() const {
    QList<QWidget*> out;
    for (const Slot& slot : m_slots)
        if (slot.tag)
            out.append(slot.tag);
    return out;
}

VopaNetworkImage* MovableBoxScreen::sketchImage() const {
    return m_sketch && !m_sketch->isHidden() ? m_sketch.data() : nullptr;
}

// The records as of the last rebuild; between a change notice and the queued rebuild they can
// differ from pageItems().
QList<MovableBoxDataPtr> MovableBoxScreen::placedItems() const {
    QList<MovableBoxDataPtr> out;
    for (const Slot& slot : m_slots)
        out.append(slot.record);
    return out;
}
