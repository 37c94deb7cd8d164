#pragma once

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

// A vertical list addressed by item index, laid out from the bottom up (index 0 rests at the
// bottom edge), for long lists of rows of differing heights. Only the rows near the viewport exist:
// a row is built when it comes within `cacheExtent` pixels of the viewport and released once it is
// more than twice that far. Scrolling and jumping take an index and an alignment: the fraction of
// the viewport, from the bottom, at which the item's bottom edge comes to rest.
class VopaIndexedListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes the row of an index; the view takes ownership. Rows size themselves through
    // heightForWidth (or their size hint).
    using Builder = std::function<QWidget*(int index, QWidget* parent)>;

    // One row in view: its index and its edges as fractions of the viewport height from the bottom.
    struct Position {
        int index = 0;
        double leading = 0;
        double trailing = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    explicit VopaIndexedListView(QWidget* parent = nullptr);
    ~VopaIndexedListView() override;

    void setBuilder(Builder builder) { m_builder = std::move(builder); }
    // Optional: a row released that `keep` accepts waits out of view (a few at most) to be given
    // another index by `refill`, in place of a row built anew; one that `refill` declines stays waiting.
    using Keep = std::function<bool(QWidget* row)>;
    using Refill = std::function<bool(QWidget* row, int index)>;
    void setRecycling(Keep keep, Refill refill);
    // The item count; the position (anchor index and offset) is kept and clamped to the new count.
    void setItemCount(int count);
    int itemCount() const { return m_count; }
    // Releases every row and builds the ones in view again (the items' contents changed).
    void rebuild();
    void setCacheExtent(int pixels) { m_cacheExtent = pixels; }
    int cacheExtent() const { return m_cacheExtent; }

    void jumpTo(int index, double alignment = 0);
    // Scrolls with an exponential ease-out; completes when the scroll has ended (or was replaced).
    QCoro::Task<void> scrollTo(int index, double alignment, int durationMs,
                               QEasingCurve curve = QEasingCurve(QEasingCurve::OutExpo));
    // Moves the content by `pixels` toward the older items (up) when positive.
    void scrollByPixels(double pixels);

    // As last reported: none before the list has been shown.
    QList<Position> visiblePositions() const { return m_positions; }
    // The rows that exist now: built and not yet released, and released ones kept for reuse.
    int aliveRowCount() const { return int(m_rows.size() + m_spare.size()); }
    QWidget* rowWidget(int index) const { return m_rows.value(index).widget; }
    bool isAnimating() const;

signals:
    // The rows in view changed, or moved.
    void positionsChanged(const QList<VopaIndexedListView::Position>& positions);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Row {
        QPointer<QWidget> widget;
        int height = 0;
    };
    void relayout();
    Row& ensureRow(int index);
    int heightOf(int index);
    int estimatedHeight() const;
    void releaseRow(int index);
    void syncScrollBar();
    void reportPositions();
    // The bottom edge of an item relative to the viewport's bottom, when its place is known.
    std::optional<double> leadingOf(int index) const;
    // The height an item takes in the layout: its row's, else the one measured before, else the estimate.
    double placeHeight(int index) const;
    // Records (or, with -1, forgets) the measured height of an item.
    void setKnownHeight(int index, int height);
    // The estimated height of the items below `index`, for the scroll bar.
    double heightBelow(int index) const;
    void rebuildHeightTree();

    Builder m_builder;
    Keep m_keep;
    Refill m_refill;
    std::vector<QPointer<QWidget>> m_spare;
    int m_count = 0;
    int m_cacheExtent = 1280;
    // The anchor: this item's bottom edge stands `m_anchorOffset` pixels above the viewport bottom.
    int m_anchorIndex = 0;
    double m_anchorOffset = 0;
    QHash<int, Row> m_rows;
    // Heights of rows seen before, so that an estimate improves as the user scrolls.
    QHash<int, int> m_knownHeights;
    qint64 m_knownHeightSum = 0;
    // Prefix sums (Fenwick trees) over the known heights and their count, so that the scroll
    // bar's estimate costs a logarithm of the list, not a walk over it, on every layout.
    std::vector<qint64> m_heightTree;
    std::vector<int> m_knownTree;
    QList<Position> m_positions;
    QPointer<QVariantAnimation> m_animation;
    bool m_syncingBar = false;
    bool m_inLayout = false;
};

Q_DECLARE_METATYPE(VopaIndexedListView::Position)
