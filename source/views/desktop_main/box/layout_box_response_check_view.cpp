/*
 * Shows a box on one screen: side panels around a column of content tabs, of which the last draws
 * a PDF page under item and approval layers. The first show creates one state object and the
 * widgets that stay; after that the state's changed signal leads to build(), which sets what is
 * visible and hands on to the sync methods. The page frame works on the same state and compares it
 * with what it last made, so a repeated notice costs little. Mouse and wheel input flows the other
 * way, into the state's zoom transform. The build and sync methods need the state to exist.
 */
#include "views/desktop_main/box/layout_box_response_check_view.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseDataOverView.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseOverView.h"
#include "views/desktop_main/box/box_document_information_form.h"
#include "views/desktop_main/box/box_painting_view.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_check_view_slots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Pages are rendered this wide and scaled down to the frame.
constexpr int kRenderWidth = 2048;
// The wheel's travel for a zoom by e.
constexpr double kWheelScaleFactor = 200;
// fromRgba() reads the value as alpha, red, green, blue, so this is an opaque near-white.
const QColor kPlaceholderGround = QColor::fromRgba(0xFFFCFCFE);
const QColor kPageGround = QColor(0xE9, 0xEB, 0xEE);

// Only the thickness is fixed, at one pixel. The length is left to the layout that takes the line,
// so a horizontal one belongs in a column and a vertical one in a row.
QWidget* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    line->setPalette(p);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// The rounded translucent pill of the banner and the approval buttons.
class Pill : public QWidget {
public:
    explicit Pill(QWidget* parent) : QWidget(parent) {}
    // The overlays set the colour at every sync, so an unchanged one returns before it can ask for
    // a repaint.
    void setGround(QColor c) {
        if (c == m_ground)
            return;
        m_ground = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_ground);
        // The inset of half a pixel keeps the smoothed edge inside the widget. A radius of half
        // the height makes the ends full half circles: a pill 40 high draws a shape 39 high with a
        // radius of 19.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    QColor m_ground = QColor(255, 255, 255, 0xB3);
};

// A tab 24 wide and 64 high on an edge, with an arrow pointing left or right.
class EdgeHandle : public QWidget {
public:
    // The handler may be empty; the release handler tests it before the call.
    EdgeHandle(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setFixedSize(24, 64);
        setCursor(Qt::PointingHandCursor);
    }
    // The direction is kept in a dynamic property, which is invalid until it is first set. The
    // first call therefore goes through even for false, and later ones only on a change.
    void setPointsLeft(bool left) {
        if (property("pointsLeft").isValid() && property("pointsLeft").toBool() == left)
            return;
        setProperty("pointsLeft", left);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tab;
        // The shape starts 8 pixels left of the widget and ends at its right edge, -8 + 32 = 24.
        // The left corners are cut off, so the tab seems to grow out of the left edge and only its
        // right corners look round.
        tab.addRoundedRect(QRectF(-8, 0, 32, 64), 8, 8);
        p.fillPath(tab, QColor(255, 255, 255, 230));
        p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
        p.drawPath(tab);
        const bool left = property("pointsLeft").toBool();
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Both arrows fill the same box, x from 9 to 14 and y from 25 to 39 around the middle at
        // 32. Pointing left, the line starts at 14 and has its tip at 9; pointing right, it is the
        // reverse.
        const double x = left ? 14 : 9;
        const double dx = left ? -5 : 5;
        p.drawPolyline(QPolygonF({QPointF(x, 25), QPointF(x + dx, 32), QPointF(x, 39)}));
    }
    // The tap counts on release and only inside the widget, so dragging off the handle before
    // letting go cancels it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The document area: the content tabs with the banner, the approval buttons and the handle over them.
class DocumentArea : public QWidget {
public:
    explicit DocumentArea(QWidget* parent) : QWidget(parent) {}
    // Lets the owner place the children by hand after a resize. While it is empty, resizes pass
    // without effect.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize)
            onResize();
    }
};

// A widget replaced while one of its buttons may still be handling the press that replaced it: out of
// the tree at once, deleted once the event is over.
void dropLater(QWidget* w) {
    // Null is accepted, because callers pass members that are not set until their first build.
    if (!w)
        return;
    w->hide();
    // Losing the parent also takes the widget out of the parent's layout and out of findChild(),
    // so the replacement can use the same place and object name at once.
    w->setParent(nullptr);
    w->deleteLater();
}

bool isDesktopPlatform(const LayoutBoxResponseCheckViewState& s) {
    return s.inputs().platform == ResponseCheckPlatform::desktop;
}

} // namespace

// The layout makes the bar the parent of the child, so a child created without a parent gets its
// owner here. With a null child the bar stays empty.
QWidget* buildBottomBar(QWidget* child, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("responseCheckBottomBar"));
    bar->setFixedHeight(32);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    bar->setPalette(p);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    if (child)
        row->addWidget(child);
    return bar;
}

// ---- the document frame

ResponseCheckPageFrame::ResponseCheckPageFrame(LayoutBoxResponseCheckViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("responseCheckPageFrame"));
    // The page stack is what the sketch step captures.
    setProperty("captureKey", state.captureKey);
    // Without tracking, Qt sends moves only while a button is held, and mouseMoveEvent() could not
    // keep the hover state up to date.
    setMouseTracking(true);
}

bool ResponseCheckPageFrame::desktop() const { return isDesktopPlatform(m_state); }

// The controller alone decides this. While it is missing, presses and the wheel go to the base
// class and paintEvent() stops after the placeholder.
bool ResponseCheckPageFrame::isPlaceholderShown() const { return !m_state.pdfController; }

// The page's place in frame coordinates: its unzoomed rectangle mapped by the zoom transform. With
// an offset of (10, 20), a page of 400 by 600 and a plain scale of 2, the result is (20, 40) with
// a size of 800 by 1200.
QRectF ResponseCheckPageFrame::pageRect() const {
    return m_state.zoomController.mapRect(
        QRectF(m_state.pdfOffset, QSizeF(m_state.pageWidth, m_state.pageHeight)));
}

void ResponseCheckPageFrame::resizeEvent(QResizeEvent*) { sync(); }

// Brings the frame in line with the state. The order matters: the geometry comes first, then the
// page image, which a new layer takes as its backdrop, then the layers and controls, and last the
// placing of whatever those steps created.
void ResponseCheckPageFrame::sync(QSizeF outer) {
    LayoutBoxResponseCheckViewState& s = m_state;
    if (s.disposed())
        return;
    // The frame can be empty before it is laid out. Such a size is not stored, so the last usable
    // constraints stay.
    const QSizeF area(size());
    if (!area.isEmpty())
        s.frameConstraints = area;
    // The geometry follows the frame only when its size changed.
    if (s.current_page && !area.isEmpty() && (area.width() != s.lastFrameWidth || area.height() != s.lastFrameHeight)) {
        // The size just used is remembered in the state, so the next sync at the same size skips
        // this branch and leaves the page geometry alone.
        s.setPageSizeDat(area);
        s.lastFrameWidth = area.width();
        s.lastFrameHeight = area.height();
    } else if (!outer.isEmpty()) {
        s.setOuterSizeText(outer);
    }
    // The sketch is chosen even while sketches are switched off; syncLayers() then replaces the
    // url with an empty one.
    const QString url = s.chooseSketch();
    syncPage();
    syncLayers(url);
    syncSketchControls();
    placeLayers();
    // A notice that changed nothing drawn here paints nothing again.
    const QRectF page = pageRect();
    const bool border = s.BOX_INTERFACE && s.BOX_INTERFACE->workSpaceOn() && s.BOX_INTERFACE->isPreviewMode;
    // What the painting depends on, written as numbers so that one comparison covers it. The
    // render count stands in for the image, which can change while its rectangle stays the same.
    // Anything new that paintEvent() reads needs an entry here, or a change of it will not cause a
    // repaint on this path.
    const QList<double> look{double(isPlaceholderShown()), double(m_renders), double(s.current_page.has_value()),
                             page.x(), page.y(), page.width(), page.height(),
                             double(s.BOX_INTERFACE && s.BOX_INTERFACE->workSpaceOn()), double(border)};
    if (look != m_look) {
        m_look = look;
        update();
    }
}

// Keeps one rendered page. The document and page number are its key; the zoom is not part of it,
// since the image is scaled when painted.
void ResponseCheckPageFrame::syncPage() {
    LayoutBoxResponseCheckViewState& s = m_state;
    QPdfDocument* pdf = s.pdfController ? s.pdfDocument : nullptr;
    // Pages count from 1 in the state, which leaves 0 free to mean no page. render() counts from
    // 0, hence the page - 1 further down.
    const int page = s.current_page.value_or(0);
    // The key is cleared along with the image, so opening the same document at the same page later
    // renders again instead of matching the old key. An empty page size stops here too, which
    // keeps the division below from meeting a zero width.
    if (!pdf || !page || s.current_pageSize.isEmpty()) {
        m_page = QImage();
        m_document = nullptr;
        m_pageNumber = 0;
        return;
    }
    if (pdf == m_document && page == m_pageNumber)
        return;
    // Kept as the rendered image, on white: drawn scaled at every paint, never encoded again.
    const QSizeF points = s.current_pageSize;
    // The height follows the page's proportions: 595 by 842 points gives 2048 * 842 / 595, rounded
    // to 2898. The lower bound of 1 covers a page so flat that the rounding would give 0.
    const QSize size(kRenderWidth, std::max(1, int(std::lround(kRenderWidth * points.height() / points.width()))));
    const QImage rendered = pdf->render(page - 1, size);
    m_page = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_page.fill(Qt::white);
    // The rendering may have a transparent background, so it is drawn over the white fill. The
    // painter is a temporary and ends with this statement, so nothing is painting on m_page when
    // it is handed on.
    QPainter(&m_page).drawImage(0, 0, rendered);
    // Tells sync() that the picture is a new one.
    ++m_renders;
    m_document = pdf;
    m_pageNumber = page;
    // As the renderer reports each page it draws.
    if (s.frameConstraints)
        s.setPdfViewSize(*s.frameConstraints, page);
    if (m_layer)
        m_layer->setBackdrop(m_page);
}

// Creates, replaces or removes the item layer, the approval layer and the busy cover. The layers
// take their options when constructed, so a changed option means a new widget; their position is
// left to placeLayers().
void ResponseCheckPageFrame::syncLayers(const QString& sketchUrl) {
    LayoutBoxResponseCheckViewState& s = m_state;
    const bool open = s.pdfController;
    if (!open) {
        // Without a document none of the three may stay. Each pointer is cleared after the delete,
        // because placeLayers() and the next sync test them for null.
        delete m_layer;
        m_layer = nullptr;
        delete m_approval;
        m_approval = nullptr;
        delete m_busy;
        m_busy = nullptr;
        return;
    }
    // A hidden sketch counts as an empty url, so switching it on or off changes the url and
    // rebuilds the layer below.
    const QString url = s.showSketch ? sketchUrl : QString();
    const bool editMode = s.isResponseEditMode();
    // A page change alone does not rebuild the layer: placeLayers() passes the new page number and
    // syncPage() the new backdrop.
    if (!m_layer || url != m_layerUrl || editMode != m_layerEditMode) {
        delete m_layer;
        MovableBoxScreenOptions o;
        o.isEditable = false;
        o.isReviewMode = true;
        o.isResponseEditMode = editMode;
        o.sketchUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
        // The zero offset and sizes and the scale of 1 are only starting values. placeLayers()
        // gives the real geometry at the end of the same sync.
        m_layer = new MovableBoxScreen(QPointF(), s.current_page.value_or(-1), 0, 0, 1, o, this, s.BOX_INTERFACE,
                                       s.KEYBOARD_INTERFACE);
        m_layer->setObjectName(QStringLiteral("responseCheckItemLayer"));
        // syncPage() hands over the image only when it renders, so a layer created while the page
        // stays the same has to get the kept image here.
        if (!m_page.isNull())
            m_layer->setBackdrop(m_page);
        // Qt keeps a child hidden if it is added to a parent that is already visible, so it has to
        // be shown explicitly.
        m_layer->show();
        m_layerUrl = url;
        m_layerEditMode = editMode;
    }
    if (s.isMyApprovalTurn) {
        // The approver stamps the slot whose turn it is.
        const QString me = s.VOPA_INTERFACE && s.VOPA_INTERFACE->currentUser ? s.VOPA_INTERFACE->currentUser->userCode
                                                                             : QString();
        // Without a known user the code is empty. The first test keeps that from matching an
        // approver code that is empty as well.
        const bool flag = !me.isEmpty() && me == s.currentApproverCode;
        const std::optional<ApprovalInfo> info = s.approvalState();
        // Kept optional, so a missing order differs from an order of 0 and a change between them
        // rebuilds the layer.
        const std::optional<int> order = info ? std::optional<int>(int(info->approval_order)) : std::nullopt;
        if (!m_approval || flag != m_approvalFlag || order != m_approvalOrder) {
            delete m_approval;
            MovableBoxScreenOptions o;
            o.isApprovalFlag = flag;
            // The box's own order: the store's document is a copy without the responses it counts.
            o.approvalOrder = order;
            o.isEditable = false;
            o.isReviewMode = true;
            o.sketchUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
            m_approval = new MovableBoxScreen(QPointF(), s.current_page.value_or(-1), 0, 0, 1, o, this,
                                              s.BOX_INTERFACE, s.KEYBOARD_INTERFACE);
            m_approval->setObjectName(QStringLiteral("responseCheckApprovalLayer"));
            m_approval->show();
            m_approvalFlag = flag;
            m_approvalOrder = order;
        }
    } else {
        delete m_approval;
        m_approval = nullptr;
    }
    // One cover serves both loading and exporting, so going straight from one to the other keeps
    // the same widget.
    if (s.isLoading || s.isExporting) {
        if (!m_busy) {
            m_busy = whileProcessing(true, this);
            m_busy->setObjectName(QStringLiteral("responseCheckBusy"));
            // Mouse events pass through the cover to what lies beneath it.
            m_busy->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_busy->show();
        }
    } else {
        delete m_busy;
        m_busy = nullptr;
    }
    // A newly created child lies above its older siblings. Raising these two at every sync
    // restores the order: items, then approval, then the busy cover.
    if (m_approval)
        m_approval->raise();
    if (m_busy)
        m_busy->raise();
}

// Without a document a default set of controls is used in place of the state's.
void ResponseCheckPageFrame::syncSketchControls() {
    const ResponseCheckSketchControls c =
        m_state.pdfController ? m_state.sketchControls() : ResponseCheckSketchControls{};
    // While the controls are hidden there is no box, so this test does not return; the code then
    // runs on to the test of c.shown, where there is little left to do.
    if (m_sketchBox && c == m_controls)
        return;
    m_controls = c;
    dropLater(m_sketchBox);
    m_sketchBox = nullptr;
    if (!c.shown)
        return;
    m_sketchBox = new QWidget(this);
    m_sketchBox->setObjectName(QStringLiteral("responseCheckSketchControls"));
    auto* column = new QVBoxLayout(m_sketchBox);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto* pill = new Pill(m_sketchBox);
    pill->setGround(Qt::white);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    // The buttons hold a guarded pointer, which turns null when the state is deleted. A click
    // after that does nothing.
    QPointer<LayoutBoxResponseCheckViewState> state(&m_state);
    // Text buttons on the one white pill.
    const auto add = [&](const QString& name, const QString& label, QColor text, QMargins padding,
                         void (LayoutBoxResponseCheckViewState::*action)()) {
        VopaCustomButtonOptions o;
        o.buttonColor = Qt::transparent;
        o.textColor = text;
        o.textSize = 13;
        o.padding = padding;
        o.function = [state, action] {
            if (state)
                (state.data()->*action)();
        };
        QWidget* button = buildCustomButton(label, o, pill);
        button->setObjectName(name);
        row->addWidget(button);
    };
    if (c.stepButton)
        add(QStringLiteral("responseCheckSketchStep"), c.stepLabel, Qt::black, QMargins(14, 0, 10, 0),
            &LayoutBoxResponseCheckViewState::sketch_switch);
    // Beside the step button the toggle takes 10 on its left, matching the 10 on the step's right,
    // so the two texts stand 20 apart. Alone it takes 14 on both sides, which keeps the outer
    // padding of the pill the same in both cases.
    add(QStringLiteral("responseCheckSketchToggle"), c.toggleLabel,
        c.toggleBlue ? QColor::fromRgba(0xFF1E88E5) : QColor(Qt::black), QMargins(c.stepButton ? 10 : 14, 0, 14, 0),
        &LayoutBoxResponseCheckViewState::sketchshow_switch);
    column->addWidget(pill, 0, Qt::AlignRight);
    if (c.authorRow) {
        auto* author = new QWidget(m_sketchBox);
        author->setObjectName(QStringLiteral("responseCheckSketchAuthor"));
        auto* line = new QHBoxLayout(author);
        line->setContentsMargins(8, 2, 12, 2);
        line->setSpacing(4);
        auto* icon = new QLabel(author);
        icon->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/edit.svg"), QColor(0xE5, 0x39, 0x35), QSize(14, 14)));
        line->addWidget(icon);
        auto* name = new QLabel(c.authorText, author);
        name->setObjectName(QStringLiteral("responseCheckSketchAuthorName"));
        QFont f = name->font();
        f.setPixelSize(12);
        name->setFont(f);
        line->addWidget(name);
        column->addWidget(author, 0, Qt::AlignRight);
    }
    m_sketchBox->adjustSize();
    m_sketchBox->show();
    m_sketchBox->raise();
}

// Only moves what already exists, so panning and the wheel can call it at each step without a full
// sync.
void ResponseCheckPageFrame::placeLayers() {
    const LayoutBoxResponseCheckViewState& s = m_state;
    const QTransform& zoom = s.zoomController;
    // The horizontal scale stands for both directions, which holds as long as the transform only
    // scales evenly and shifts. A value of zero or less falls back to 1.
    const double sc = zoom.m11() > 0 ? zoom.m11() : 1;
    // A layer covers the whole frame as seen through the zoom, so the shift is in its position and
    // only the scale goes into its page offset. With scale 2 and a shift of -100, a page offset of
    // 10 becomes 20 inside a layer at -100, which is -80 in the frame. pageRect() gives the same:
    // 10 * 2 - 100.
    const QRectF r = zoom.mapRect(QRectF(rect()));
    const QRect at(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                   int(std::lround(r.height())));
    const int page = s.current_page.value_or(-1);
    // A layer told its geometry places its items again: only when the geometry changed.
    const QList<double> placed{double(page), double(at.x()), double(at.y()), double(at.width()), double(at.height()),
                               s.pdfOffset.x() * sc, s.pdfOffset.y() * sc, s.pageWidth * sc, s.pageHeight * sc,
                               s.scaleratio * sc};
    // Either layer may be null. The last geometry is kept on the layer itself, so it goes away
    // with the layer, and a new one, having none, is placed at once.
    for (MovableBoxScreen* layer : {m_layer, m_approval})
        if (layer && layer->property("placed").value<QList<double>>() != placed) {
            layer->setGeometry(at);
            layer->setPageGeometry(s.pdfOffset * sc, page, s.pageHeight * sc, s.pageWidth * sc, s.scaleratio * sc);
            layer->setProperty("placed", QVariant::fromValue(placed));
        }
    if (m_busy)
        m_busy->setGeometry(rect());
    if (m_sketchBox) {
        // At the top right of the page area.
        const QSize hint = m_sketchBox->sizeHint();
        m_sketchBox->setGeometry(width() - hint.width(), 0, hint.width(), hint.height());
    }
}

void ResponseCheckPageFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const LayoutBoxResponseCheckViewState& s = m_state;
    if (isPlaceholderShown()) {
        p.fillRect(rect(), kPlaceholderGround);
        // A faint watermark reaching a quarter of its side past the bottom right corner.
        const int side = int(std::sqrt(double(width()) * height()));
        if (side > 0) {
            // The tinted image is kept and made again only when the side changes.
            if (m_watermark.width() != side)
                m_watermark = vopaTintedSvg(QStringLiteral(":/icons/box_message_icon.svg"), QColor(0x50, 0x50, 0x50, 13),
                                            QSize(side, side));
            p.drawPixmap(width() - side * 3 / 4, height() - side * 3 / 4, m_watermark);
        }
        QFont f = font();
        f.setPointSize(24);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        p.drawText(rect().adjusted(0, 0, -5, -5), Qt::AlignRight | Qt::AlignBottom,
                   getLocalizedLabel(QStringLiteral("box_message")));
        // Neither a page nor the work-space border is drawn over the placeholder.
        return;
    }
    // Grey surrounds the page once one is chosen; until then the open document shows plain white.
    p.fillRect(rect(), s.current_page ? kPageGround : QColor(Qt::white));
    if (!m_page.isNull()) {
        // The page image has a fixed width and is nearly always scaled to fit. Without smoothing
        // its thin lines and text would look ragged.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pageRect(), m_page);
    }
    // The work-space border over an open page.
    if (s.BOX_INTERFACE && s.BOX_INTERFACE->workSpaceOn() && s.current_page) {
        p.setPen(QPen(s.BOX_INTERFACE->isPreviewMode ? QColor(0x61, 0x61, 0x61) : QColor(0x1E, 0x88, 0xE5), 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches one pixel to each side of its line, so the inset of 1 keeps the
        // whole border inside the widget.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// A press may become a tap or a pan; which of them is settled by the moves up to the release.
// Other buttons, and presses on the placeholder, go to the base class.
void ResponseCheckPageFrame::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || isPlaceholderShown())
        return QWidget::mousePressEvent(e);
    m_press = e->position();
    m_last = e->position();
    m_panned = false;
}

void ResponseCheckPageFrame::mouseMoveEvent(QMouseEvent* e) {
    if (desktop())
        m_state.setWorkSpaceHover(true);
    // Moves also arrive with no button held, for the hover above. Only a left press that began on
    // this frame may pan.
    if (!m_press || !(e->buttons() & Qt::LeftButton))
        return;
    // Measured in frame pixels. The shift is applied after the zoom, so the page keeps up with the
    // cursor at every scale.
    const QPointF delta = e->position() - m_last;
    // Less than 4 pixels from the press, across and down added together, still counts as a tap:
    // (2, 1) makes 3 and waits, (3, 1) makes 4 and starts the pan. m_last does not advance while
    // waiting, so the first step makes up the whole distance. Once started, coming back near the
    // press keeps panning.
    if (!m_panned && (e->position() - *m_press).manhattanLength() < 4)
        return;
    m_panned = true;
    m_last = e->position();
    // A pan moves the page and the layers together; the screen rebuilds when it ends.
    m_state.zoomController = m_state.zoomController * QTransform::fromTranslate(delta.x(), delta.y());
    // A full sync is not needed here, as a pan changes neither the page nor the controls.
    placeLayers();
    update();
}

void ResponseCheckPageFrame::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_press || e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    // Cleared before anything else runs, so later moves are not taken for part of this press.
    m_press.reset();
    // A finished pan ends here, so dragging the page does not clear the selection the way a tap
    // does.
    if (m_panned) {
        m_panned = false;
        m_state.onInteractionEnd();
        return;
    }
    // A tap on the page area.
    if (m_state.BOX_INTERFACE)
        m_state.BOX_INTERFACE->clearSelection(QStringLiteral("buildMainContextFrame onTap()"));
    hideKeyboard();
}

void ResponseCheckPageFrame::wheelEvent(QWheelEvent* e) {
    if (isPlaceholderShown())
        return QWidget::wheelEvent(e);
    // The pixel delta is used only when the angle has no vertical part. A purely horizontal scroll
    // gives 0 and is left alone.
    const double travel = e->angleDelta().y() ? e->angleDelta().y() : e->pixelDelta().y();
    if (!travel)
        return;
    // The exponential makes equal steps multiply: a travel of 120 gives a factor of exp(0.6),
    // about 1.82, and -120 gives about 0.55, so the two factors cancel. The cursor position is
    // handed over with the factor.
    m_state.zoomController =
        responseCheckZoomed(m_state.zoomController, std::exp(travel / kWheelScaleFactor), e->position());
    placeLayers();
    update();
    // A wheel turn has no release that would mark its end, so each wheel event counts as a
    // complete interaction.
    m_state.onInteractionEnd();
}

void ResponseCheckPageFrame::enterEvent(QEnterEvent*) {
    if (desktop())
        m_state.setWorkSpaceHover(true);
}

// Enter and move events set the hover; leaving the frame clears it.
void ResponseCheckPageFrame::leaveEvent(QEvent*) {
    if (desktop())
        m_state.setWorkSpaceHover(false);
}

// ---- the screen

LayoutBoxResponseCheckView::LayoutBoxResponseCheckView(std::function<void()> onExit, BoxMainPtr box,
                                                       QStringList treeTabs, bool fromBoxList, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LayoutBoxResponseCheckView"));
    setAutoFillBackground(true);
    // The inputs are only collected here. The state and the widgets wait for the first show.
    m_inputs.onExit = std::move(onExit);
    m_inputs.box = std::move(box);
    m_inputs.treeTabs = std::move(treeTabs);
    m_inputs.fromBoxList = fromBoxList;
    m_inputs.platform = isiPadOS() ? ResponseCheckPlatform::iPadOS : ResponseCheckPlatform::desktop;
}

// This body runs before the QWidget destructor deletes the children. Disposing first means that
// build() and the sync methods that test for it return early if they are reached during the
// teardown.
LayoutBoxResponseCheckView::~LayoutBoxResponseCheckView() {
    if (m_state)
        m_state->dispose();
}

// Replaces the platform found in the constructor. It belongs before the first show, when the state
// is constructed from these inputs.
void LayoutBoxResponseCheckView::setPlatform(ResponseCheckPlatform platform, std::optional<bool> subWindow) {
    m_inputs.platform = platform;
    m_inputs.subWindow = subWindow;
}

// Qt sends this event at each show. Only the first one builds the screen; later ones find the
// state and keep everything as it is.
void LayoutBoxResponseCheckView::showEvent(QShowEvent*) {
    if (m_state)
        return;
    // The stores are those of the window the screen was shown in.
    m_state = new LayoutBoxResponseCheckViewState(m_inputs, this, ResponseCheckStores::of(this));
    // Has to come before the widgets, because the code below already reads the state, for example
    // to decide whether there is a receiver panel.
    m_state->initState();
    LayoutBoxResponseCheckViewState& s = *m_state;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_menu = m_state->buildMainMenuBar(this, QSizeF(size()));
    root->addWidget(m_menu);
    root->addWidget(divider(Qt::Horizontal, this));

    // The row has its own widget, so syncPainting() can hide it as a whole while the menu above
    // stays.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("responseCheckRow"));
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    root->addWidget(m_body, 1);

    // A form box has no receiver panel at all. m_receivers then stays null, which build() tests
    // for.
    if (!s.isFormBox) {
        m_receivers = buildTargetTreePanel(s, m_body);
        row->addWidget(m_receivers);
    }
    m_approvalPanel = buildAPPROVALTargetTreePanel(s, m_body);
    m_approvalPanel->setFixedWidth(331);
    row->addWidget(m_approvalPanel);
    m_leftDivider = divider(Qt::Vertical, m_body);
    row->addWidget(m_leftDivider);
    m_content = new QWidget(m_body);
    m_content->setObjectName(QStringLiteral("responseCheckContent"));
    buildContentColumn(m_content);
    row->addWidget(m_content, 1);
    m_rightDivider = divider(Qt::Vertical, m_body);
    row->addWidget(m_rightDivider);
    m_properties = buildPropertiesPanel(s, m_body);
    m_properties->setFixedWidth(331);
    row->addWidget(m_properties);

    // Connected only after all the widgets exist, since build() uses most of them without a null
    // test. The direct call below covers whatever changed before the connection.
    connect(m_state, &LayoutBoxResponseCheckViewState::changed, this, &LayoutBoxResponseCheckView::build);
    build();
}

// Creates the middle column once, from top to bottom: header, information panels, document area
// and bottom bar. The tab bar is not made here but in syncContentTabs(), because it is replaced
// when the labels change.
void LayoutBoxResponseCheckView::buildContentColumn(QWidget* column) {
    LayoutBoxResponseCheckViewState& s = *m_state;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(column);
    m_header->setObjectName(QStringLiteral("responseCheckHeader"));
    m_header->setFixedHeight(44);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_headerGap = new QWidget(m_header);
    m_headerGap->setFixedWidth(16);
    m_headerGap->setVisible(!s.isFormBox);
    header->addWidget(m_headerGap);
    // The tab bar is later inserted at index 1, between the gap and this stretch, which keeps it
    // on the left.
    header->addStretch(1);
    layout->addWidget(m_header);

    // Read-only document information until a response is shown, then the response's own.
    BoxDocumentInformationForm::Options info;
    info.isFromView = true;
    info.isFormBox = false;
    m_documentInformation = new BoxDocumentInformationForm(QSizeF(600, 960), info, column, s.BOX_INTERFACE,
                                                           s.VOPA_INTERFACE);
    m_documentInformation->setObjectName(QStringLiteral("responseCheckDocumentInformation"));
    layout->addWidget(m_documentInformation);
    m_responseInformation = buildResponseInformationPanel(s, column);
    layout->addWidget(m_responseInformation);
    layout->addWidget(divider(Qt::Horizontal, column));

    // The area has no layout. syncOverlays() sets the geometry of its children by hand, which is
    // what allows the banner, the buttons and the handle to lie over the tabs.
    auto* area = new DocumentArea(column);
    m_documentArea = area;
    m_documentArea->setObjectName(QStringLiteral("responseCheckDocumentArea"));
    m_tabs = new QStackedWidget(m_documentArea);
    m_tabs->setObjectName(QStringLiteral("responseCheckContentTabView"));
    // The frame is the first page added, and the others are inserted before it, so it stays last
    // in the stack.
    m_frame = new ResponseCheckPageFrame(s, m_tabs);
    m_tabs->addWidget(m_frame);

    m_banner = new Pill(m_documentArea);
    m_banner->setObjectName(QStringLiteral("responseCheckBanner"));
    {
        auto* l = new QHBoxLayout(m_banner);
        l->setContentsMargins(16, 0, 16, 0);
        m_bannerText = new QLabel(m_banner);
        m_bannerText->setObjectName(QStringLiteral("responseCheckBannerText"));
        QFont f = m_bannerText->font();
        f.setPixelSize(14);
        f.setBold(true);
        m_bannerText->setFont(f);
        l->addWidget(m_bannerText);
    }
    m_banner->setFixedHeight(40);

    auto* buttons = new Pill(m_documentArea);
    m_approveButtons = buttons;
    m_approveButtons->setObjectName(QStringLiteral("responseCheckApprovalButtons"));
    {
        auto* l = new QHBoxLayout(m_approveButtons);
        l->setContentsMargins(6, 4, 6, 4);
        l->setSpacing(10);
        // Shared by both buttons. The pointer turns null once the state is deleted, and a click is
        // then ignored.
        QPointer<LayoutBoxResponseCheckViewState> state(m_state);
        VopaCustomButtonOptions approve;
        approve.buttonColor = QColor::fromRgba(0xFFFF0000);
        approve.function = [state] {
            if (state)
                approve_done(*state);
        };
        QWidget* a = buildCustomButton(QStringLiteral("승인"), approve, m_approveButtons);
        a->setObjectName(QStringLiteral("responseCheckApprove"));
        l->addWidget(a);
        VopaCustomButtonOptions reject;
        reject.function = [state] {
            if (state)
                approve_reject(*state);
        };
        QWidget* r = buildCustomButton(getLocalizedLabel(QStringLiteral("rejected")), reject, m_approveButtons);
        r->setObjectName(QStringLiteral("responseCheckReject"));
        l->addWidget(r);
    }
    m_approveButtons->setFixedHeight(40);

    // The flag is changed directly on the state, so build() is called here to apply it.
    auto* handle = new EdgeHandle(
        [this] {
            if (!m_state || m_state->disposed())
                return;
            m_state->showApprovalPanel = !m_state->showApprovalPanel;
            build();
        },
        m_documentArea);
    m_approvalHandle = handle;
    m_approvalHandle->setObjectName(QStringLiteral("responseCheckApprovalHandle"));

    // Set only now, because syncOverlays() uses the tabs, the banner, the buttons and the handle
    // without testing them for null.
    area->onResize = [this] { syncOverlays(); };
    layout->addWidget(m_documentArea, 1);
    layout->addWidget(divider(Qt::Horizontal, column));

    // The page buttons and the indicator, centred, and the size text while debugging.
    m_pageButtons = new QWidget;
    auto* row = new QHBoxLayout(m_pageButtons);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    auto* prev = new QPushButton(m_pageButtons);
    prev->setObjectName(QStringLiteral("responseCheckPreviousPage"));
    prev->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/chevron_left.svg"), Qt::black, QSize(20, 20))));
    prev->setFlat(true);
    auto* next = new QPushButton(m_pageButtons);
    next->setObjectName(QStringLiteral("responseCheckNextPage"));
    next->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/chevron_right.svg"), Qt::black, QSize(20, 20))));
    next->setFlat(true);
    m_indicator = new QLabel(m_pageButtons);
    m_indicator->setObjectName(QStringLiteral("responseCheckPageIndicator"));
    QFont f = m_indicator->font();
    f.setPixelSize(12);
    m_indicator->setFont(f);
    m_sizeText = new QLabel(m_pageButtons);
    m_sizeText->setObjectName(QStringLiteral("responseCheckSizeText"));
    m_sizeText->setFont(f);
    m_sizeText->setStyleSheet(QStringLiteral("color: #BABABA;"));
    m_sizeText->setMinimumWidth(0);
    // With the width hint ignored and a minimum of 0, a long debug text is cut short and does not
    // widen the column.
    m_sizeText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Two equal stretches centre the buttons. The size text takes its share of the width only
    // while it is visible.
    row->addStretch(1);
    row->addWidget(prev);
    row->addWidget(m_indicator);
    row->addWidget(next);
    row->addStretch(1);
    row->addWidget(m_sizeText, 1);
    connect(prev, &QPushButton::clicked, this, [this] { m_state->previousPage(); });
    connect(next, &QPushButton::clicked, this, [this] { m_state->nextPage(); });
    // m_pageButtons was created without a parent and gets one here from the layout of the bar.
    m_bottomBar = buildBottomBar(m_pageButtons, column);
    layout->addWidget(m_bottomBar);

    // iPadOS: the handle that shows or hides the receiver panel.
    auto* tree = new EdgeHandle(
        [this] {
            if (!m_state || m_state->disposed())
                return;
            // Each toggle also drops the selected tree nodes, if there is a store for them, before
            // build() applies the new flag.
            m_state->showTreePanel = !m_state->showTreePanel;
            if (m_state->ADCP)
                m_state->ADCP->currentSelectionRTreeNodes.clear();
            build();
        },
        column);
    m_treeHandle = tree;
    m_treeHandle->setObjectName(QStringLiteral("responseCheckTreeHandle"));
    // The handle is in no layout, so it is placed by hand. Being the last child created in the
    // column, it lies above the others.
    m_treeHandle->move(0, 0);
}

// The width is one of the inputs that decide which panels are shown, so a resize runs the full
// build. Before the first show there is nothing to build.
void LayoutBoxResponseCheckView::resizeEvent(QResizeEvent*) {
    if (m_state)
        build();
}

// Swaps the row for the sketch painter and back. The painter lives only as long as the painting
// mode and takes the page and the response that are current when it starts.
void LayoutBoxResponseCheckView::syncPainting(bool painting) {
    LayoutBoxResponseCheckViewState& s = *m_state;
    if (painting && !m_painter) {
        m_painter = new BoxSketchPainter(s.current_page, s.currentResponse, this);
        m_painter->setObjectName(QStringLiteral("responseCheckSketchPainter"));
        // The hidden row takes no room in the layout, so the painter fills everything below the
        // menu.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_painter, 1);
    } else if (!painting && m_painter) {
        delete m_painter;
        m_painter = nullptr;
    }
    m_body->setVisible(!painting);
}

// Fits the whole screen to the state and may be called any number of times. The tab controllers
// and the painter mode are brought up to date first, because the steps below read them.
void LayoutBoxResponseCheckView::build() {
    if (!m_state || m_state->disposed())
        return;
    LayoutBoxResponseCheckViewState& s = *m_state;
    s.isLandscape = width() > height();
    s.syncTabControllers();
    s.syncPainterMode();

    // Gathers the facts for responseCheckRow(), which decides on the panels. This method then only
    // applies the answer.
    ResponseCheckRowInputs in;
    in.platform = s.inputs().platform;
    in.width = width();
    in.isFormBox = s.isFormBox;
    in.isTreeOnly = s.isTreeOnly;
    in.showTreePanel = s.showTreePanel;
    in.isMyApprovalTurn = s.isMyApprovalTurn;
    in.nextApproverCode = s.nextApproverCode;
    in.showApprovalPanel = s.showApprovalPanel;
    in.paintingMode = s.BOX_INTERFACE && s.BOX_INTERFACE->setPaintingMode();
    const ResponseCheckRow row = responseCheckRow(in);
    syncPainting(row.paintingOnly);
    // While painting, the hidden row is left as it is. The first build after the painting ends
    // brings it up to date.
    if (row.paintingOnly)
        return;

    if (m_receivers) {
        m_receivers->setVisible(row.receiverPanel);
        if (row.receiverFillsRow) {
            // A fixed width sets both the minimum and the maximum, so both have to be released
            // before the panel can fill the row. Going back, neither is 331 any more and the width
            // is fixed again.
            m_receivers->setMinimumWidth(0);
            m_receivers->setMaximumWidth(QWIDGETSIZE_MAX);
        } else if (m_receivers->minimumWidth() != 331 || m_receivers->maximumWidth() != 331) {
            m_receivers->setFixedWidth(331);
        }
        // Setting a stretch lays the whole row out again, so only a change sets it.
        auto* rowLayout = static_cast<QHBoxLayout*>(m_body->layout());
        const int stretch = row.receiverFillsRow ? 1 : 0;
        if (rowLayout->stretch(rowLayout->indexOf(m_receivers)) != stretch)
            rowLayout->setStretchFactor(m_receivers, stretch);
    }
    m_approvalPanel->setVisible(row.approvalPanel);
    m_content->setVisible(row.contentColumn);
    m_rightDivider->setVisible(row.propertiesPanel);
    m_properties->setVisible(row.propertiesPanel);
    // The parts inside a hidden column are not updated; the build that shows the column again does
    // it.
    if (!row.contentColumn)
        return;

    syncContentTabs();
    const bool last = s.lastContentTabSelected();
    // At most one of the two information panels is shown, depending on whether there is a current
    // response. Neither appears unless the last tab is selected.
    m_documentInformation->setVisible(last && !s.currentResponse);
    // isVisible() is also false while a parent is hidden, so the form gets its size only once it
    // can be seen, and after that only when the column's size changed.
    if (m_documentInformation->isVisible() && m_content->size() != m_informationSize) {
        m_informationSize = m_content->size();
        static_cast<BoxDocumentInformationForm*>(m_documentInformation)->setConstraints(QSizeF(m_informationSize));
    }
    m_responseInformation->setVisible(last && s.currentResponse);
    m_treeHandle->setVisible(s.inputs().platform == ResponseCheckPlatform::iPadOS && !s.isFormBox && !s.isTreeOnly);
    static_cast<EdgeHandle*>(m_treeHandle)->setPointsLeft(s.showTreePanel);
    m_frame->sync(QSizeF(size()));
    syncOverlays();
    syncBottomBar();
}

// Works in three steps: the tab bar, then the pages that belong to the labels, then the page to
// show. The later steps rely on the pages made before them.
void LayoutBoxResponseCheckView::syncContentTabs() {
    LayoutBoxResponseCheckViewState& s = *m_state;
    const QStringList& labels = s.contentTabLabels;
    // The controller is compared as well as the labels, because the bar is built on one controller
    // and would otherwise stay tied to the old one.
    if (!m_tabBar || labels != m_shownTabs || m_shownController != s._contentTabController) {
        dropLater(m_tabBar);
        m_tabBar = buildCustomTabBar(labels, s._contentTabController, 12, std::nullopt, m_header);
        m_tabBar->setObjectName(QStringLiteral("responseCheckContentTabs"));
        static_cast<QHBoxLayout*>(m_header->layout())->insertWidget(1, m_tabBar, 0, Qt::AlignBottom);
        m_shownTabs = labels;
        m_shownController = s._contentTabController;
    }
    // The pages are matched by their translated text, so these keys have to give the same words as
    // the entries in contentTabLabels.
    const QString listLabel = getLocalizedLabel(QStringLiteral("response_list"));
    const QString sheetLabel = getLocalizedLabel(QStringLiteral("data_sheet"));
    const BoxMainPtr& box = s.inputs().box;
    // The response list and the data sheet stand before the frame while their labels are there.
    if (labels.contains(listLabel) && !m_responseTree && box && s.ADCP) {
        QPointer<LayoutBoxResponseCheckViewState> state(m_state);
        m_responseTree = new BoxResponseOverView(
            box,
            [state](QList<BoxUserResponsePtr> responses) {
                if (state)
                    vopaSignalDetach(state->openBoxUserResponse(std::move(responses)), "openBoxUserResponse",
                                     zorvDebugPrint);
            },
            *s.ADCP, m_tabs);
        m_responseTree->setObjectName(QStringLiteral("responseCheckResponseTree"));
        m_tabs->insertWidget(0, m_responseTree);
    } else if (!labels.contains(listLabel) && m_responseTree) {
        // Deleting the page also removes it from the stack. The guarded pointer turns null by
        // itself, so the page is built anew if its label returns.
        delete m_responseTree.data();
    }
    if (labels.contains(sheetLabel) && !m_dataSheet && box) {
        m_dataSheet = new BoxResponseDataOverView(box, QString(), m_tabs);
        m_dataSheet->setObjectName(QStringLiteral("responseCheckDataSheet"));
        // Keeps the order of list, sheet, frame: the sheet goes to index 1 after an existing list
        // and to 0 without one.
        m_tabs->insertWidget(m_responseTree ? 1 : 0, m_dataSheet);
    } else if (!labels.contains(sheetLabel) && m_dataSheet) {
        delete m_dataSheet.data();
    }
    // Only a change of the responses builds the trees again.
    const std::size_t key = box ? responseCheckResponsesKey(*box) : 0;
    if (key != m_responsesKey) {
        // Stored before the rebuilds, so a further build() during them finds the key unchanged and
        // does not start them again.
        m_responsesKey = key;
        if (m_responseTree)
            m_responseTree->rebuild();
        if (m_dataSheet)
            m_dataSheet->rebuild();
    }
    // Without a controller the first tab counts as selected. An index outside the labels gives an
    // empty text, which leads to the frame.
    const int index = s._contentTabController ? s._contentTabController->index() : 0;
    const QString shown = index >= 0 && index < labels.size() ? labels[index] : QString();
    QWidget* page = m_frame;
    // The last tab shows the frame whatever its label says. With the labels list, sheet and
    // document, index 0 shows the list, 1 the sheet and 2 the frame. A tab whose page was not
    // created shows the frame too.
    if (index != labels.size() - 1) {
        if (shown == listLabel && m_responseTree)
            page = m_responseTree;
        else if (shown == sheetLabel && m_dataSheet)
            page = m_dataSheet;
    }
    if (m_tabs->currentWidget() != page)
        m_tabs->setCurrentWidget(page);
}

// Runs from build() and also straight from a resize of the document area, so it tests the state
// for itself.
void LayoutBoxResponseCheckView::syncOverlays() {
    if (!m_state || m_state->disposed())
        return;
    LayoutBoxResponseCheckViewState& s = *m_state;
    const QRect area = m_documentArea->rect();
    m_tabs->setGeometry(area);

    const ResponseCheckBanner banner = s.banner();
    m_banner->setVisible(banner.shown);
    if (banner.shown) {
        // The text has to be set before the size hint is read, since the width of the banner
        // follows from it.
        m_bannerText->setText(banner.text);
        auto* pill = static_cast<Pill*>(m_banner);
        pill->setGround(banner.red ? QColor(255, 0, 0, 0xB3) : QColor(255, 255, 255, 0xB3));
        m_bannerText->setStyleSheet(banner.red ? QStringLiteral("color: #FCFCFE;") : QStringLiteral("color: black;"));
        m_banner->setProperty("red", banner.red);
        m_banner->setProperty("bottom", banner.bottom);
        const int w = m_banner->sizeHint().width();
        // Placed 5 from the right edge and banner.bottom from the lower one. In an area of 800 by
        // 600, a banner 200 wide and 40 high with a bottom of 5 lands at (595, 555).
        m_banner->setGeometry(area.width() - 5 - w, area.height() - banner.bottom - m_banner->height(), w,
                              m_banner->height());
        m_banner->raise();
    }
    m_approveButtons->setVisible(s.isMyApprovalTurn);
    if (s.isMyApprovalTurn) {
        const int w = m_approveButtons->sizeHint().width();
        // These take the strip from 5 to 45 above the lower edge. A banner shown at the same time
        // needs a bottom of at least 45 to stand clear of them.
        m_approveButtons->setGeometry(area.width() - 5 - w, area.height() - 5 - m_approveButtons->height(), w,
                                      m_approveButtons->height());
        m_approveButtons->raise();
    }
    const bool handle = s.showsApprovalHandle();
    m_approvalHandle->setVisible(handle);
    if (handle) {
        static_cast<EdgeHandle*>(m_approvalHandle)->setPointsLeft(s.showApprovalPanel);
        m_approvalHandle->move(0, isDesktopPlatform(s) ? 49 : 0);
        // Raised last, so the handle lies above the banner and the buttons wherever they meet.
        m_approvalHandle->raise();
    }
}

void LayoutBoxResponseCheckView::syncBottomBar() {
    LayoutBoxResponseCheckViewState& s = *m_state;
    // The page controls need both an open document and the tab that shows it.
    const bool pages = s.pdfController && s.lastContentTabSelected();
    // The two buttons are not kept as members but looked up by object name. The names must match
    // those given in buildContentColumn(), because the results are used without a null test.
    for (QWidget* w : {static_cast<QWidget*>(m_indicator), m_pageButtons->findChild<QWidget*>(QStringLiteral("responseCheckPreviousPage")),
                       m_pageButtons->findChild<QWidget*>(QStringLiteral("responseCheckNextPage"))})
        w->setVisible(pages);
    if (pages)
        m_indicator->setText(s.pageIndicatorText());
    // The label stays in the row in any case; the debug flag decides whether it is shown and
    // filled.
    m_sizeText->setVisible(DEBUGFLAG);
    if (DEBUGFLAG)
        m_sizeText->setText(s.debugSizeText);
}
