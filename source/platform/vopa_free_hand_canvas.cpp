/*
 * Keeps a freehand drawing as a list of strokes with undo and redo, and turns it into pixels or
 * SVG. Pointer input goes through beginStroke(), extendStroke() and endStroke(); a stroke enters
 * the drawing and the history at its first point, and both copies grow together. Points are in
 * canvas units, which paint() maps to a target and toSvg() uses as its view box. Erasers are
 * strokes too, kept in drawing order, so both outputs apply them only to what was drawn earlier.
 */
#include "platform/vopa_free_hand_canvas.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

QString vopaFreeStyleModeWord(VopaFreeStyleMode mode) {
    switch (mode) {
    case VopaFreeStyleMode::draw:
        return QStringLiteral("draw");
    case VopaFreeStyleMode::erase:
        return QStringLiteral("erase");
    case VopaFreeStyleMode::none:
        break;
    }
    return QStringLiteral("none");
}

namespace {

// The shoelace sum, whose sign tells the turning sense; the modulo joins the last corner to the
// first. The corners (0,0), (10,0), (10,10), (0,10) give (0 + 100 + 100 + 0) / 2 = 100, and in
// reverse order -100.
double signedArea(const QPolygonF& polygon) {
    double area = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    return area / 2;
}

// The turning sense of QPainterPath's ellipses. The segment quads of a filled stroke turn the same
// way, so that under the non-zero rule (the SVG default) their overlaps stay filled.
bool ellipsesTurnPositive() {
    // Measured once on a sample circle, so the quads follow whatever sense Qt uses.
    static const bool positive = [] {
        QPainterPath p;
        p.addEllipse(QPointF(0, 0), 10, 10);
        return signedArea(p.toFillPolygon()) > 0;
    }();
    return positive;
}

QPen strokePen(const VopaStroke& stroke, const QColor& color) {
    QPen pen(color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

void paintStroke(QPainter& painter, const VopaStroke& stroke) {
    if (stroke.points.isEmpty())
        return;
    if (stroke.kind == VopaStroke::Kind::filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(stroke.color);
        painter.drawPath(stroke.path());
        return;
    }
    const bool eraser = stroke.kind == VopaStroke::Kind::eraser;
    // Clear mode empties the pixels under the pen, so the black passed for an eraser never shows.
    painter.setCompositionMode(eraser ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
    painter.setPen(strokePen(stroke, eraser ? QColor(Qt::black) : stroke.color));
    painter.setBrush(Qt::NoBrush);
    // A polyline needs two points; a lone one is drawn as a point, which the round cap turns into
    // a dot.
    if (stroke.points.size() == 1)
        painter.drawPoint(stroke.points.first());
    else
        painter.drawPolyline(stroke.points.constData(), int(stroke.points.size()));
    // The painter is shared with the strokes that follow, and the filled branch above does not set
    // the mode itself.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QString number(double v) {
    QString text = QString::number(v, 'f', 2);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString pathData(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!d.isEmpty())
            d += QLatin1Char(' ');
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += QLatin1Char('M');
            break;
        case QPainterPath::LineToElement:
            d += QLatin1Char('L');
            break;
        case QPainterPath::CurveToElement:
            d += QLatin1Char('C');
            break;
        // Qt stores a cubic curve as three elements, one CurveTo and two data elements. Only the
        // first gets a letter, so the three points come out as the six numbers of one SVG "C"
        // command.
        case QPainterPath::CurveToDataElement:
            break;
        }
        d += number(e.x) + QLatin1Char(' ') + number(e.y);
    }
    return d;
}

QString colorText(const QColor& c) { return c.name(QColor::HexRgb); }

// The colour is passed apart from the stroke because toSvg() draws an eraser in black inside its
// mask.
QString strokeElement(const VopaStroke& stroke, const QColor& color) {
    if (stroke.kind == VopaStroke::Kind::filled)
        return QStringLiteral("<path d=\"%1\" fill=\"%2\"/>").arg(pathData(stroke.path()), colorText(color));
    QString d;
    for (qsizetype i = 0; i < stroke.points.size(); ++i)
        d += (i == 0 ? QStringLiteral("M") : QStringLiteral(" L")) + number(stroke.points[i].x()) + QLatin1Char(' ') +
             number(stroke.points[i].y());
    // A lone point is repeated as a line of no length, which the round caps show as a dot.
    if (stroke.points.size() == 1)
        d += QStringLiteral(" L") + number(stroke.points[0].x()) + QLatin1Char(' ') + number(stroke.points[0].y());
    return QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\" stroke-linecap=\"round\" "
                          "stroke-linejoin=\"round\"/>")
        .arg(d, colorText(color), number(stroke.width));
}

} // namespace

// Pens and erasers give their centre line, to be stroked with `width`. A filled stroke gives its
// outline: a circle at each point and a tapering quad between neighbours, merged by the winding
// rule.
QPainterPath VopaStroke::path() const {
    QPainterPath out;
    if (points.isEmpty())
        return out;
    if (kind != Kind::filled) {
        out.moveTo(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            out.lineTo(points[i]);
        return out;
    }
    out.setFillRule(Qt::WindingFill);
    // A point without a width of its own takes the stroke's width, and the radius never falls
    // below 0.25. A width of 3 gives 1.5, and one of 0.2 gives 0.25 instead of 0.1.
    const auto radius = [this](qsizetype i) { return std::max(0.25, (i < widths.size() ? widths[i] : width) / 2); };
    const bool positive = ellipsesTurnPositive();
    for (qsizetype i = 0; i < points.size(); ++i) {
        out.addEllipse(points[i], radius(i), radius(i));
        if (i == 0)
            continue;
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const QLineF line(a, b);
        // Coinciding points have no direction, and the normal below would divide by zero; their
        // circles are enough.
        if (line.length() <= 0)
            continue;
        // The unit normal of the segment. From (0,0) to (10,0) it is (0,1), and radii 2 and 1 give
        // the corners (0,2), (10,1), (10,-1), (0,-2). Their signed area is -30, so they are
        // reversed if the circles turn positive.
        const QPointF n(-(b.y() - a.y()) / line.length(), (b.x() - a.x()) / line.length());
        QPolygonF quad{a + n * radius(i - 1), b + n * radius(i), b - n * radius(i), a - n * radius(i - 1)};
        if ((signedArea(quad) > 0) != positive)
            std::reverse(quad.begin(), quad.end());
        quad << quad.first();
        out.addPolygon(quad);
        out.closeSubpath();
    }
    return out;
}

QRectF VopaStroke::bounds() const {
    if (points.isEmpty())
        return {};
    if (kind == Kind::filled)
        return path().boundingRect();
    // The path is only the centre line here, so half the pen width is added on each side; a filled
    // path already includes its width.
    const double half = width / 2;
    return path().boundingRect().adjusted(-half, -half, half, half);
}

VopaFreeHandController::VopaFreeHandController(QObject* parent) : QObject(parent) {}

void VopaFreeHandController::setFreeStyleMode(VopaFreeStyleMode mode) {
    if (m_stroking)
        endStroke();
    m_mode = mode;
    notify();
}

void VopaFreeHandController::setFreeStyleColor(const QColor& color) {
    m_color = color;
    notify();
}

void VopaFreeHandController::setFreeStyleStrokeWidth(double width) {
    m_strokeWidth = width;
    notify();
}

void VopaFreeHandController::setVariableWidth(double minWidth, double maxWidth) {
    m_minWidth = minWidth;
    m_maxWidth = maxWidth;
}

void VopaFreeHandController::setZoom(bool enabled, double minScale, double maxScale) {
    m_zoomEnabled = enabled;
    m_minScale = minScale;
    m_maxScale = maxScale;
    notify();
}

void VopaFreeHandController::setTransformation(const QTransform& transform) {
    m_transform = transform;
    notify();
}

void VopaFreeHandController::setBackground(const QImage& image) {
    m_background = image;
    notify();
}

void VopaFreeHandController::setCanvasSize(const QSizeF& size) {
    if (size == m_canvasSize)
        return;
    // Strokes already drawn keep their place on the canvas: scale them with it.
    if (!m_canvasSize.isEmpty() && !size.isEmpty() && (!m_drawables.isEmpty() || !m_history.isEmpty())) {
        // The history holds copies of the strokes, so it is scaled along with the drawing;
        // otherwise redo, or undoing a clear, would bring strokes back at their old places. Going
        // from 200x100 to 400x100 moves (50,20) to (100,20). Stroke widths stay as they are.
        const double sx = size.width() / m_canvasSize.width();
        const double sy = size.height() / m_canvasSize.height();
        const auto scale = [sx, sy](VopaStroke& s) {
            for (QPointF& p : s.points)
                p = QPointF(p.x() * sx, p.y() * sy);
        };
        for (VopaStroke& s : m_drawables)
            scale(s);
        for (Action& a : m_history) {
            scale(a.stroke);
            for (VopaStroke& s : a.cleared)
                scale(s);
        }
    }
    m_canvasSize = size;
}

void VopaFreeHandController::push(Action action) {
    // `m_index` counts the actions in effect, and those behind it are the ones that can be redone.
    // A new action drops them: with three actions and two undone, the index is 1, and after a push
    // the history holds two.
    m_history.resize(m_index);
    m_history.append(std::move(action));
    m_index = m_history.size();
}

void VopaFreeHandController::undo() {
    if (m_stroking)
        endStroke();
    if (!canUndo())
        return;
    // Stepping back first lands on the latest action in effect. Actions are undone in reverse
    // order, so the stroke that an `add` brought is the last in the drawing; a clear gives back
    // the list it saved.
    const Action& a = m_history[--m_index];
    if (a.kind == Action::Kind::add) {
        if (!m_drawables.isEmpty())
            m_drawables.removeLast();
    } else {
        m_drawables = a.cleared;
    }
    notify();
}

void VopaFreeHandController::redo() {
    if (m_stroking)
        endStroke();
    if (!canRedo())
        return;
    const Action& a = m_history[m_index++];
    if (a.kind == Action::Kind::add)
        m_drawables.append(a.stroke);
    else
        m_drawables.clear();
    notify();
}

void VopaFreeHandController::clearDrawables() {
    if (m_stroking)
        endStroke();
    // Clearing an empty drawing records nothing, so undo gets no step without effect.
    if (m_drawables.isEmpty())
        return;
    Action a;
    a.kind = Action::Kind::clear;
    a.cleared = m_drawables;
    push(std::move(a));
    m_drawables.clear();
    notify();
}

// Unlike clearDrawables() this cannot be undone, as the history goes too. Mode, colour, widths,
// background and canvas size are kept.
void VopaFreeHandController::resetDrawing() {
    m_stroking = false;
    m_drawables.clear();
    m_history.clear();
    m_index = 0;
    m_transform = QTransform();
    notify();
}

// Must run before the last point and time are moved on, since it measures from them. The elapsed
// time counts as at least 1 ms, so equal or backward timestamps cannot divide by zero. With limits
// 1 and 5, a move of 20 units in 10 ms from rest gives the velocity 0.7 * 2 = 1.4 and the width 5
// / 2.4, about 2.08.
double VopaFreeHandController::widthFor(const QPointF& at, qint64 ms) {
    const double distance = QLineF(m_lastPoint, at).length();
    const double elapsed = std::max<qint64>(1, ms - m_lastMs);
    // Faster strokes draw thinner, smoothed against the speed before so the width does not jump.
    const double velocity = 0.7 * (distance / elapsed) + 0.3 * m_lastVelocity;
    m_lastVelocity = velocity;
    return std::clamp(m_maxWidth / (velocity + 1), m_minWidth, m_maxWidth);
}

void VopaFreeHandController::beginStroke(const QPointF& at, qint64 ms) {
    if (m_mode == VopaFreeStyleMode::none)
        return;
    if (m_stroking)
        endStroke();
    VopaStroke s;
    s.kind = m_mode == VopaFreeStyleMode::erase ? VopaStroke::Kind::eraser
             : hasVariableWidth()               ? VopaStroke::Kind::filled
                                                : VopaStroke::Kind::pen;
    s.color = m_color;
    // No speed is known at the first point, so a filled stroke starts at the middle width, 3 for
    // limits 1 and 5.
    s.width = s.kind == VopaStroke::Kind::filled ? (m_minWidth + m_maxWidth) / 2 : m_strokeWidth;
    s.points.append(at);
    if (s.kind == VopaStroke::Kind::filled)
        s.widths.append(s.width);
    m_lastPoint = at;
    m_lastMs = ms;
    m_lastVelocity = 0;
    m_drawables.append(s);
    Action a;
    a.stroke = s;
    // Recorded at the start and not at the end, so a press without a move is already a stroke that
    // undo can take back.
    push(std::move(a));
    m_stroking = true;
    notify();
}

void VopaFreeHandController::extendStroke(const QPointF& at, qint64 ms) {
    // A repeated point is dropped without updating the time, so the pause counts towards the speed
    // of the next real move.
    if (!m_stroking || m_drawables.isEmpty() || at == m_lastPoint)
        return;
    VopaStroke& s = m_drawables.last();
    if (s.kind == VopaStroke::Kind::filled)
        s.widths.append(widthFor(at, ms));
    s.points.append(at);
    m_lastPoint = at;
    m_lastMs = ms;
    // Keeps the redo copy equal to the drawn stroke. The action before the index is this stroke's
    // own, because undo, redo and clear end the stroke before they touch the history.
    m_history[m_index - 1].stroke = s;
    notify();
}

void VopaFreeHandController::endStroke() { m_stroking = false; }

QRectF VopaFreeHandController::drawingBounds() const {
    QRectF out;
    // Erasers add nothing visible and are left out; they do not shrink the bounds of what they
    // erase either.
    for (const VopaStroke& s : m_drawables)
        if (s.kind != VopaStroke::Kind::eraser)
            out = out.isNull() ? s.bounds() : out.united(s.bounds());
    return out;
}

// Maps `source`, a part of the canvas in canvas units, onto `target` in the painter's coordinates;
// the two axes scale independently.
void VopaFreeHandController::paint(QPainter& painter, const QRectF& target, const QRectF& source,
                                   bool withBackground) const {
    if (target.isEmpty() || source.isEmpty())
        return;
    if (withBackground && !m_background.isNull()) {
        // The background covers the whole canvas.
        const QSizeF bg = m_background.size();
        const QSizeF units = m_canvasSize.isEmpty() ? source.size() : m_canvasSize;
        // Converts the source from canvas units to background pixels. For a 1000x500 image on a
        // 200x100 canvas, the source (50,0) of 100x100 becomes (250,0) of 500x500. Without a
        // canvas size the source's own size takes its place.
        const QRectF pixels(source.x() * bg.width() / units.width(), source.y() * bg.height() / units.height(),
                            source.width() * bg.width() / units.width(), source.height() * bg.height() / units.height());
        painter.drawImage(target, m_background, pixels);
    }
    if (m_drawables.isEmpty())
        return;
    // Erasers clear only the drawing, so it is drawn on a layer of its own first.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer is sized in device pixels so strokes stay sharp: a 300x150 target at ratio 2 needs
    // 600x300. At least one pixel is kept for tiny targets.
    const QSize layerSize = (target.size() * dpr).toSize().expandedTo(QSize(1, 1));
    QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is drawn onto the target.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // Scale comes before translate, so a point first loses the source's corner and is then
        // scaled. With the source at x 50 and 100 wide on a 300 wide target, x 60 becomes (60 -
        // 50) * 3 = 30.
        p.scale(target.width() / source.width(), target.height() / source.height());
        p.translate(-source.topLeft());
        for (const VopaStroke& s : m_drawables)
            paintStroke(p, s);
    }
    painter.drawImage(target.topLeft(), layer);
}

QImage VopaFreeHandController::renderImage(const QSize& size, const QColor& fill) const {
    QImage out(size, QImage::Format_ARGB32);
    out.fill(fill);
    QSizeF source = m_canvasSize;
    // Without a canvas size one unit counts as one pixel; otherwise the whole canvas is stretched
    // to the image.
    if (source.isEmpty())
        source = size;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paint(p, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), source));
    return out;
}

std::optional<QString> VopaFreeHandController::toSvg() const {
    if (m_drawables.isEmpty())
        return std::nullopt;
    QSizeF size = m_canvasSize;
    if (size.isEmpty())
        size = drawingBounds().size().expandedTo(QSizeF(1, 1));
    QString defs;
    QString body;
    int masks = 0;
    // Each eraser wraps the body so far in a group with a mask, so a stroke, an eraser and another
    // stroke give a masked group with the first and then the last one bare. Later erasers wrap the
    // earlier groups again.
    for (const VopaStroke& s : m_drawables) {
        if (s.kind != VopaStroke::Kind::eraser) {
            body += strokeElement(s, s.color);
            continue;
        }
        // An eraser hides what was drawn before it, and nothing drawn after.
        const QString id = QStringLiteral("erase%1").arg(++masks);
        // White parts of a mask show and black ones hide, so the white rectangle keeps the whole
        // canvas apart from the eraser's black line.
        defs += QStringLiteral("<mask id=\"%1\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"%2\" height=\"%3\">"
                               "<rect width=\"%2\" height=\"%3\" fill=\"#ffffff\"/>%4</mask>")
                    .arg(id, number(size.width()), number(size.height()), strokeElement(s, Qt::black));
        body = QStringLiteral("<g mask=\"url(#%1)\">").arg(id) + body + QStringLiteral("</g>");
    }
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" height=\"%2\">")
               .arg(number(size.width()), number(size.height())) +
           (defs.isEmpty() ? QString() : QStringLiteral("<defs>") + defs + QStringLiteral("</defs>")) + body +
           QStringLiteral("</svg>");
}
