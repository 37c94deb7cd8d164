#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMovie;
class QVariantAnimation;

// The zoomable pager of the media viewer: pages that zoom and pan under one shared zoom controller
// and one shared scale-state controller, paged horizontally with snapping.

enum class VopaScaleState { initial, covering, originalSize, zoomedIn, zoomedOut };
QString vopaScaleStateName(VopaScaleState s);

// The pan position (offset from the base position) and the scale, relative to the contained fit.
class VopaZoomController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QPointF position() const { return m_position; }
    std::optional<double> scale() const { return m_scale; }
    void setPosition(QPointF p);
    void setScale(std::optional<double> s);
signals:
    void changed();

private:
    QPointF m_position;
    std::optional<double> m_scale;
};

class VopaScaleStateController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    VopaScaleState state() const { return m_state; }
    void setState(VopaScaleState s);
signals:
    void stateChanged(VopaScaleState s);

private:
    VopaScaleState m_state = VopaScaleState::initial;
};

// One page: a picture, an animation or a child widget, drawn at the controller's scale (kept
// between the contained fit and five times it) around the centre plus the pan position.
class VopaZoomPage : public QWidget {
    Q_OBJECT
public:
    VopaZoomPage(VopaZoomController* zoom, VopaScaleStateController* scaleState, QWidget* parent = nullptr);
    ~VopaZoomPage() override;

    void setImage(const QImage& image);
    void setMovie(QMovie* movie); // taken over
    void setChild(QWidget* child);
    void setError(const QString& text);
    // Loaded and expected bytes; expected < 0 when unknown.
    void setProgress(qint64 loaded, qint64 expected);
    bool isLoading() const { return m_loading; }
    bool hasError() const { return !m_error.isEmpty(); }
    bool hasPicture() const { return !m_image.isNull() || m_movie; }
    // True while this page uses the shared controllers (the shown page).
    void setActive(bool active);
    // The scale drawn (contained = 1).
    double effectiveScale() const;

    std::function<void()> onTapDown;
    std::function<void()> onScaleEnd;
    std::function<void()> onDoubleTap; // none: the page's own double tap (initial <-> covering)
    std::function<void(VopaScaleState)> onScaleStateChanged;
    // A horizontal drag while not zoomed belongs to the pager.
    std::function<void(double dx)> onHorizontalDrag;
    std::function<void()> onHorizontalDragEnd;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QSizeF contentSize() const;
    double coveringScale() const;
    void clampPosition();
    void stateChanged(VopaScaleState s);

    QPointer<VopaZoomController> m_zoom;
    QPointer<VopaScaleStateController> m_scaleState;
    QImage m_image;
    QMovie* m_movie = nullptr;
    QPointer<QWidget> m_child;
    QString m_error;
    bool m_loading = true;
    qint64 m_loaded = -1;
    qint64 m_expected = -1;
    bool m_active = false;
    bool m_pressed = false;
    bool m_horizontal = false;
    QPointF m_pressAt;
    QPointF m_last;
    int m_spinAngle = 0;
};

// The horizontal pager: builds pages on demand, keeps the shown page and its neighbours, snaps to a
// page after a drag and turns pages with an animation.
class VopaZoomPager : public QWidget {
    Q_OBJECT
public:
    VopaZoomPager(int count, int start, std::function<VopaZoomPage*(int)> builder, QWidget* parent = nullptr);
    int count() const { return m_count; }
    int currentPage() const { return m_current; }
    VopaZoomPage* page(int i) const { return m_pages.value(i); }
    void jumpToPage(int i);
    void animateToPage(int i, int ms);
    std::function<void(int)> onPageChanged;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void ensurePages();
    void layoutPages();
    void drag(double dx);
    void dragEnd();
    void settle(int target, int ms);

    int m_count;
    int m_current;
    std::function<VopaZoomPage*(int)> m_builder;
    QHash<int, QPointer<VopaZoomPage>> m_pages;
    double m_offset = 0.0; // pixels the pages are shifted by a drag or a turn
    QVariantAnimation* m_turn = nullptr;
};
