#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

class QPainter;

// Free-hand drawing as the sketch painter and the signature pad use it: strokes recorded in the
// canvas's own units, an undoable history of draw, erase and clear, zoom and pan as a transformation,
// a background picture, and rendering into a picture of any size. Widgets only feed it pointer
// positions and paint it.

enum class VopaFreeStyleMode { none, draw, erase };

// The lower-case word of a mode, for the debug log.
QString vopaFreeStyleModeWord(VopaFreeStyleMode mode);

struct VopaStroke {
    enum class Kind {
        pen,    // constant width, round caps and joins
        eraser, // clears what lies under it on the drawing layer; the background stays
        filled, // a pen whose width follows the speed, drawn as a filled outline
    };
    Kind kind = Kind::pen;
    QColor color = Qt::black;
    double width = 1.0;
    QList<QPointF> points;
    // Filled strokes: the width at each point.
    QList<double> widths;

    // The outline a filled stroke is drawn as; pen and eraser strokes give their centre line.
    QPainterPath path() const;
    QRectF bounds() const;
};

class VopaFreeHandController : public QObject {
    Q_OBJECT
public:
    explicit VopaFreeHandController(QObject* parent = nullptr);

    // Free-hand settings.
    VopaFreeStyleMode freeStyleMode() const { return m_mode; }
    void setFreeStyleMode(VopaFreeStyleMode mode);
    QColor freeStyleColor() const { return m_color; }
    void setFreeStyleColor(const QColor& color);
    double freeStyleStrokeWidth() const { return m_strokeWidth; }
    void setFreeStyleStrokeWidth(double width);
    // Draw strokes become filled strokes between these widths (the signature pad).
    void setVariableWidth(double minWidth, double maxWidth);
    bool hasVariableWidth() const { return m_maxWidth > 0; }

    // Zoom settings and the viewer's transformation (canvas units to view units before fitting).
    bool zoomEnabled() const { return m_zoomEnabled; }
    double minScale() const { return m_minScale; }
    double maxScale() const { return m_maxScale; }
    void setZoom(bool enabled, double minScale, double maxScale);
    const QTransform& transformation() const { return m_transform; }
    void setTransformation(const QTransform& transform);

    const QImage& background() const { return m_background; }
    void setBackground(const QImage& image);

    // The canvas's own size as laid out: strokes are recorded in these units and the background
    // covers it. A new size scales the strokes with it.
    QSizeF canvasSize() const { return m_canvasSize; }
    void setCanvasSize(const QSizeF& size);

    // The drawing and its history.
    const QList<VopaStroke>& drawables() const { return m_drawables; }
    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < m_history.size(); }
    void undo();
    void redo();
    // Removes every drawable as one undoable action; nothing without drawables.
    void clearDrawables();
    // Back to an empty drawing with no history (the settings and the background stay).
    void resetDrawing();

    // A stroke in the current mode: begin adds it to the drawing at once, extend grows it. `ms` is the
    // pointer's time, from which a filled stroke takes its width. Nothing in mode none.
    void beginStroke(const QPointF& at, qint64 ms);
    void extendStroke(const QPointF& at, qint64 ms);
    void endStroke();
    bool isStroking() const { return m_stroking; }

    // The union of the drawables' extents in canvas units (empty without drawables).
    QRectF drawingBounds() const;
    // The drawing (and the background, when asked) with `source` (canvas units) mapped onto `target`.
    void paint(QPainter& painter, const QRectF& target, const QRectF& source, bool withBackground = true) const;
    // Background and drawing with the whole canvas mapped onto a picture of `size` pixels.
    QImage renderImage(const QSize& size, const QColor& fill = Qt::transparent) const;
    // The drawing as SVG text over the canvas's view box; none without drawables.
    std::optional<QString> toSvg() const;

signals:
    void changed();

private:
    struct Action {
        enum class Kind { add, clear } kind = Kind::add;
        VopaStroke stroke;         // add
        QList<VopaStroke> cleared; // clear
    };
    void push(Action action);
    void notify() { emit changed(); }
    double widthFor(const QPointF& at, qint64 ms);

    VopaFreeStyleMode m_mode = VopaFreeStyleMode::none;
    QColor m_color = Qt::black;
    double m_strokeWidth = 1.0;
    double m_minWidth = 0;
    double m_maxWidth = 0;
    bool m_zoomEnabled = false;
    double m_minScale = 1.0;
    double m_maxScale = 5.0;
    QTransform m_transform;
    QImage m_background;
    QSizeF m_canvasSize;
    QList<VopaStroke> m_drawables;
    QList<Action> m_history;
    qsizetype m_index = 0;
    bool m_stroking = false;
    QPointF m_lastPoint;
    qint64 m_lastMs = 0;
    double m_lastVelocity = 0;
};
