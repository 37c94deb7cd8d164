/*
 * Paints two fixed-size pickers and turns a mouse release on one of their cells into a callback.
 * Painting and hit testing share the same 40-pixel cells, so a choice's place in its static list
 * fixes both where it is drawn and which tap selects it. A tap changes nothing here: the callback
 * hands the value to the owner, and the ring moves only when the owner answers with the matching
 * setter, which stores the value and asks for a repaint.
 */
#include "views/desktop_main/box/colorAndDrawModeSelector.h"

#include "library_widgets/lib_vopa_ui.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCell = 40;
constexpr int kBarHeight = 44;
constexpr double kBarRadius = 22;

// The translucent bar over a blur of what lies behind it.
void paintBar(QWidget* widget, QPainter& p) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(widget->rect()), kBarRadius, kBarRadius);
    p.save();
    // The clip must be gone before the outline is drawn: the pen is centred on the path, so a clip
    // still set would shave off its outer half at the rounded ends.
    p.setClipPath(clip);
    const QImage behind = vopaBlurredBackdrop(widget, 6.0);
    if (!behind.isNull())
        p.drawImage(QPointF(0, 0), behind);
    p.restore();
    // Dark enough that the white ring of the current choice stands out.
    p.fillPath(clip, QColor(80, 80, 88, 150));
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawPath(clip);
}

// A curved arrow on a black disc; `mirrored` points it to the right (redo).
void paintArrowButton(QPainter& p, const QRectF& cell, bool mirrored) {
    const QPointF c = cell.center();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, 14, 14);
    p.save();
    // With the origin at the cell's centre, mirroring flips the arrow in place: its tip at (-6,
    // -2) lands at (6, -2). Without the translation the flip would throw it off the widget.
    p.translate(c);
    if (mirrored)
        p.scale(-1, 1);
    QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(-5, -2);
    arc.lineTo(3, -2);
    arc.cubicTo(8, -2, 8, 6, 3, 6);
    arc.lineTo(-1, 6);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(-2, -6);
    head.lineTo(-6, -2);
    head.lineTo(-2, 2);
    p.drawPath(head);
    p.restore();
}

int indexAt(const QPointF& at, int count) {
    // The cast cuts towards zero, so x = -5 also gives cell 0; the test on x itself keeps it out.
    // x = 85 gives cell 2, and with six cells x = 240 gives 6, which is refused as -1.
    const int i = int(at.x()) / kCell;
    return at.x() >= 0 && i < count && at.y() >= 0 && at.y() < kBarHeight ? i : -1;
}

} // namespace

// ---- colours

ColorAndDrawingModeSelector::ColorAndDrawingModeSelector(std::function<void(QColor)> onColorChanged, QColor currentColor,
                                                         QWidget* parent)
    : QWidget(parent), m_onColorChanged(std::move(onColorChanged)), m_current(currentColor) {
    setObjectName(QStringLiteral("colorPicker"));
    setFixedSize(kCell * int(colors().size()), kBarHeight);
    setCursor(Qt::PointingHandCursor);
}

const QList<QColor>& ColorAndDrawingModeSelector::colors() {
    static const QList<QColor> list{QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFFF44336),
                                    QColor::fromRgba(0xFFFFC107), QColor::fromRgba(0xFF4CAF50),
                                    QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFFFFFFF)};
    return list;
}

void ColorAndDrawingModeSelector::setCurrentColor(const QColor& color) {
    m_current = color;
    update();
}

int ColorAndDrawingModeSelector::ringedIndex() const {
    // Compares 8-bit channels including alpha, so a half-transparent black rings nothing.
    for (int i = 0; i < colors().size(); ++i)
        if (colors()[i].rgba() == m_current.rgba())
            return i;
    return -1;
}

QRectF ColorAndDrawingModeSelector::discRect(int index) const {
    const QPointF c(kCell * index + kCell / 2.0, kBarHeight / 2.0);
    return QRectF(c - QPointF(12, 12), QSizeF(24, 24));
}

void ColorAndDrawingModeSelector::paintEvent(QPaintEvent*) {
    if (vopaDrawsOwnBackdrop(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBar(this, p);
    const int ringed = ringedIndex();
    for (int i = 0; i < colors().size(); ++i) {
        p.setBrush(colors()[i]);
        // A thin edge keeps the white disc visible on a light bar.
        p.setPen(i == ringed ? QPen(Qt::white, 3) : QPen(QColor(0, 0, 0, 50), 1));
        p.drawEllipse(discRect(i));
    }
}

void ColorAndDrawingModeSelector::mouseReleaseEvent(QMouseEvent* event) {
    const int i = indexAt(event->position(), int(colors().size()));
    // The disc's rectangle grows to 36 by 40 pixels, so cell 0 reacts from x = 2 to 38; a release
    // in the 4-pixel gap between two neighbours picks nothing.
    if (i >= 0 && discRect(i).adjusted(-6, -8, 6, 8).contains(event->position()) && m_onColorChanged)
        m_onColorChanged(colors()[i]);
}

// ---- widths

StrokeWidthSelector::StrokeWidthSelector(std::function<void(double)> onWidthChanged, std::function<void()> onRedo,
                                         std::function<void()> onUndo, double currentWidth, QWidget* parent)
    : QWidget(parent), m_onWidthChanged(std::move(onWidthChanged)), m_onRedo(std::move(onRedo)),
      m_onUndo(std::move(onUndo)), m_current(currentWidth) {
    setObjectName(QStringLiteral("strokeWidthPicker"));
    // Seven cells of 40: five widths, undo and redo. A cell added without widening this would be
    // cut off.
    setFixedSize(280, kBarHeight);
    setCursor(Qt::PointingHandCursor);
}

const QList<double>& StrokeWidthSelector::widths() {
    // The list must keep five entries: kUndoButton is fixed at 5, so a sixth width would share
    // undo's cell and take its taps.
    static const QList<double> list{1.0, 2.5, 5.0, 10.0, 15.0};
    return list;
}

void StrokeWidthSelector::setCurrentWidth(double width) {
    m_current = width;
    update();
}

int StrokeWidthSelector::ringedIndex() const {
    // Exact comparison without tolerance: 2.5 finds index 1, while 2.4 finds nothing and leaves
    // the buttons unringed.
    for (int i = 0; i < widths().size(); ++i)
        if (widths()[i] == m_current)
            return i;
    return -1;
}

QRectF StrokeWidthSelector::buttonRect(int index) const { return QRectF(kCell * index, 0, kCell, kBarHeight); }

void StrokeWidthSelector::paintEvent(QPaintEvent*) {
    if (vopaDrawsOwnBackdrop(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBar(this, p);
    const int ringed = ringedIndex();
    for (int i = 0; i < widths().size(); ++i) {
        const double d = widths()[i] + 5;
        p.setBrush(Qt::black);
        p.setPen(i == ringed ? QPen(Qt::white, 3) : QPen(QColor::fromRgba(0xFF505050), 2));
        p.drawEllipse(buttonRect(i).center(), d / 2, d / 2);
    }
    paintArrowButton(p, buttonRect(kUndoButton), false);
    paintArrowButton(p, buttonRect(kRedoButton), true);
}

void StrokeWidthSelector::mouseReleaseEvent(QMouseEvent* event) {
    const int i = indexAt(event->position(), kRedoButton + 1);
    if (i < 0)
        return;
    if (i < widths().size()) {
        if (m_onWidthChanged)
            m_onWidthChanged(widths()[i]);
    } else if (i == kUndoButton) {
        if (m_onUndo)
            m_onUndo();
    } else if (m_onRedo) {
        m_onRedo();
    }
}
