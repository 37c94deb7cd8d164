#pragma once

#include "views/desktop_main/box/models/movable_box_model.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QPainterPath>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class BOX_INTERFACE_PROVIDER;
class KEY_INTERFACE_PROVIDER;
class QLabel;
class BoxFrameHandle;
class BoxFrameButton;

// The box store and the pressed-key state of the window `context` belongs to, for those not given.
void resolveBoxProviders(const QWidget* context, QPointer<BOX_INTERFACE_PROVIDER>& store,
                         QPointer<KEY_INTERFACE_PROVIDER>& keys);

// The page as it lies behind the frames, blurred once: the frames that blur what lies behind them
// copy their part of it instead of blurring on every paint.
struct BoxPageBackdrop {
    // The blurred page at a quarter of its displayed size in device pixels (blurSize).
    QImage blurred;
    // Where the page lies in the layer, screen pixels.
    QRectF pageRect;

    bool isNull() const { return blurred.isNull(); }
    // A Gaussian-like blur (three box passes on a quarter-size copy) of the page drawn at `shown`,
    // at that quarter size.
    static QImage blurPage(const QImage& page, QSize shown, double sigma);
    // The same passes over the quarter-size copy made already (boxPageOnWhite of the page at
    // blurSize, or its premultiplied scale): blurPage is this over the copy it makes. A larger
    // picture is blurred in bands on the pool's threads as well, unless `parallel` is off; the
    // pixels are the same.
    static QImage blurSmall(QImage small, double sigma, bool parallel = true);
    static QSize blurSize(QSize shown);
};

// What a frame shows, decided from its record, its place and the scale: the look table, the kinds of
// item and which handles and buttons there are.
struct BoxFrameLook {
    bool isChild = false;
    bool isResizable = true;
    bool isGroupItem = false;
    bool isCheckbox = false;
    double cornerRadius = 0;
    std::optional<QColor> outerFill;
    std::optional<QColor> shadow;
    double backdropSigma = 0;
    QColor innerFill;
    QColor borderColor;
    double borderWidth = 0;
    QString label;
    bool showsLabel = false;
    bool showsNumber = false;
    bool heightHandle = false;
    bool widthHandle = false;
    bool sizeHandle = false;
    bool deleteButton = false;
    bool duplicateButton = false;
    // The duplicate button's distance from the right edge.
    double duplicateRight = 0;

    static BoxFrameLook of(const MovableBoxData& item, double scaleRatio,
                           const std::function<QString(const MovableBoxData&)>& formatPreview);
};

// The editable frame of one input item over a page: the item as a translucent box with its name, and
// the pointer gestures that select it, drag it (every selected item along; Ctrl on one axis; Shift
// alone drags out copies), resize it with three handles, and delete or duplicate it. Radio and
// approval frames hold the frames of their children. Every change goes to the box store.
class BoxInputItem_movable : public QWidget {
    Q_OBJECT
public:
    enum class Handle { size, width, height };

    // A pointer must move this far (screen pixels) before a press becomes a drag.
    static constexpr double kPanSlop = 2.0;
    // The frame's widget reaches this far past the item's right and bottom edges, for its shadow.
    static constexpr int kShadowMargin = 2;

    // `canvasSize`: for a top-level item the displayed page size in screen pixels; for a child its
    // parent's width and height in page units. `store`/`keys`: none means those of the window's tree.
    BoxInputItem_movable(MovableBoxDataPtr boxData, double scaleRatio, QPointF pdfOffset, QSizeF canvasSize,
                         QWidget* parent = nullptr, BOX_INTERFACE_PROVIDER* store = nullptr,
                         KEY_INTERFACE_PROVIDER* keys = nullptr);
    ~BoxInputItem_movable() override;

    const MovableBoxDataPtr& boxData() const { return m_boxData; }
    // The record (and the layer's geometry) again after a store notice: the frame, its children and a
    // running drag stay as they are.
    void setBoxData(MovableBoxDataPtr boxData, double scaleRatio, QPointF pdfOffset, QSizeF canvasSize);
    void build();
    void isNotCheckBox();

    const BoxFrameLook& look() const { return m_look; }
    // The item's box in the parent's coordinates (the widget is larger by the shadow margin).
    QRectF frameRect() const;
    // Where the name label is drawn, in the frame's coordinates; empty when there is none.
    QRectF labelRect() const { return m_labelRect; }
    QPointF boxPos() const { return m_boxPos; }
    bool isDuplicated() const { return m_isDuplicated; }
    std::optional<QPointF> panStartPosition() const { return m_panStartPosition; }
    QList<BoxInputItem_movable*> childFrames() const { return m_children; }
    QWidget* handle(Handle which) const;
    QWidget* deleteButton() const;
    QWidget* duplicateButton() const;
    void setBackdrop(const BoxPageBackdrop* backdrop);
    // Makes the pictures of the frame (and its children) that the next paint draws, ahead of it.
    void prepareLayers();
    // The making of the frame's picture over the page behind it, when that is due, from copies of
    // its pictures and the backdrop's, to run on any thread: frames are composed side by side on the
    // pool while the UI thread paints the page under them. Empty when the picture, or the one on its
    // way, is up to date.
    std::function<QImage()> aheadJob();
    // The picture of that job is picture `index` of `pictures`, taken when the frame paints.
    void composingIn(const QFuture<QList<QImage>>& pictures, int index);

    // The gestures, as the pointer events drive them (global pointer positions).
    void onTapDown();
    void onTap();
    void onPanStart(QPointF global);
    void onPanUpdate(QPointF global, QPointF delta);
    void onPanEnd();
    void onResize(Handle which, QPointF delta);
    void onResizeEnd(Handle which);
    void onDelete();
    void onDuplicate();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What the pictures were made from, numbers compared bit for bit: checked on every paint, where
    // the same as text took longer than the paint itself.
    struct LayersKey {
        std::array<double, 17> values{};
        QString type;
        QString number;
        QString label;
        bool operator==(const LayersKey& o) const;
    };
    struct ShownKey {
        qint64 backdrop = 0;
        std::array<double, 4> source{};
        bool operator==(const ShownKey& o) const;
    };
    BOX_INTERFACE_PROVIDER& store() const;
    KEY_INTERFACE_PROVIDER* keys() const;
    bool shiftHeld() const;
    bool ctrlHeld() const;
    QPointF clamp(QPointF position, QSizeF size) const;
    QSizeF bounds() const;
    void moveDrag(QPointF global, QPointF delta);
    void copyDrag(QPointF delta);
    void syncChildren();
    void placeParts();
    void layoutLabel();
    // The frame's outline and the part of the blurred page behind it, or none (in the frame's
    // coordinates, device pixels of the backdrop).
    QPainterPath outline() const;
    QRectF backdropSource() const;
    // The shadow under the frame and everything drawn over the page behind it (fills, border,
    // number, name, icon), kept as pictures until what they show changes: a repaint, a drag or a
    // new page behind the frame only copies them.
    void paintLayers(qreal dpr, bool backdropCovers);
    // The layers made again when what they show changed.
    void ensureLayers();
    // The making of the picture over the page behind, from copies only (any thread), and its key;
    // empty when the picture, or the one on its way, is up to date.
    std::function<QImage()> shownJob(ShownKey& key);
    // The picture made ahead, once it is done.
    void takeComposed();
    // The parts of the layers: the shadow, the box with its fill and border, and its texts and mark.
    void paintUnder(QImage& under, const QPainterPath& shape, QRectF frame, bool backdropCovers) const;
    void paintBox(QImage& box, const QPainterPath& shape, QRectF frame) const;
    void paintTexts(QImage& box, QRectF frame, qreal dpr) const;

    MovableBoxDataPtr m_boxData;
    double m_scaleRatio;
    QPointF m_pdfOffset;
    QSizeF m_canvasSize;
    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    QPointer<KEY_INTERFACE_PROVIDER> m_keys;
    const BoxPageBackdrop* m_backdrop = nullptr;

    // The state that outlives rebuilds.
    QPointF m_boxPos;
    double m_inverseScale = 1;
    bool m_isResizable = true;
    bool m_isGroupItem = false;
    bool m_isDuplicated = false;
    std::optional<QPointF> m_panStartPosition;

    BoxFrameLook m_look;
    QImage m_under;
    QImage m_over;
    std::optional<LayersKey> m_layersKey;
    QImage m_shown;
    std::optional<ShownKey> m_shownKey;
    std::optional<QFuture<QList<QImage>>> m_composing;
    int m_composingIndex = 0;
    ShownKey m_composingKey;
    ShownKey m_aheadKey;
    QRectF m_labelRect;
    QRectF m_numberRect;
    QString m_number;
    QList<BoxInputItem_movable*> m_children;
    BoxFrameHandle* m_heightHandle = nullptr;
    BoxFrameHandle* m_widthHandle = nullptr;
    BoxFrameHandle* m_sizeHandle = nullptr;
    BoxFrameButton* m_deleteButton = nullptr;
    BoxFrameButton* m_duplicateButton = nullptr;

    // Pointer bookkeeping of the press that may become a tap or a drag.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressGlobal;
    QPointF m_lastGlobal;
};

// The rubber band and the transform drag over the page. Idle it covers nothing and lets every pointer
// event through to the frames; armed (select or transform mode on) it covers the page and takes the
// drags; dragging it draws the tinted rectangle.
class SelectionShape : public QWidget {
    Q_OBJECT
public:
    enum class State { idle, armed, dragging };
    using SelectionCage = std::function<void(QPointF corner, double width, double height)>;

    SelectionShape(double scaleRatio, QPointF pdfOffset, QSizeF canvasSize, SelectionCage onSelectionCage,
                   QWidget* parent = nullptr, BOX_INTERFACE_PROVIDER* store = nullptr);
    ~SelectionShape() override;

    // New geometry from the layer; the running drag and the rectangle stay.
    void setGeometryData(double scaleRatio, QPointF pdfOffset, QSizeF canvasSize);
    // The store listener.
    void checkSelectMode();
    // Redraws and re-reads the marker (the layer calls it after each rebuild).
    void build();

    State state() const;
    // The rectangle in the layer's coordinates (normalised).
    QRectF cageRect() const;
    // The marker's box in the layer's coordinates; empty when none shows.
    QRectF markerRect() const;
    QString markerText() const;
    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }
    double outlineWidth() const { return 2 * m_scaleRatio; }

    void onPanStart(QPointF local);
    void onPanUpdate(QPointF local);
    void onPanEnd();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BOX_INTERFACE_PROVIDER& store() const;
    void applyMask();
    static QFont pixelFontForMarker();

    double m_scaleRatio;
    QPointF m_pdfOffset;
    QSizeF m_canvasSize;
    SelectionCage m_onSelectionCage;
    QPointer<BOX_INTERFACE_PROVIDER> m_store;

    QPointF m_startPoint;
    double m_cageWidth = 0;
    double m_cageHeight = 0;
    double m_scaleX = 1;
    double m_scaleY = 1;
    bool m_isPanning = false;
    QRectF m_marker;

    bool m_pressed = false;
    QPointF m_pressPos;
};
