#pragma once

#include "views/desktop_main/box/RtreeModule/Rtree.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <QCoroTask>

// The scrolling area of the tree view: the rows, cards and lines laid out once per change as plain
// entries, and only the entries in sight painted.
class ZorvRTreeCanvas : public QAbstractScrollArea {
    Q_OBJECT
public:
    ZorvRTreeCanvas(ZorvRTreeView* view, QWidget* parent);

    // One laid-out entry: a row of one node, or a row of grid cards.
    struct Entry {
        int y = 0;
        int h = 0;
        int indent = 0;
        RTreeNodePtr node;
        RTreeNodeList cards;
    };
    // Backgrounds of expanded parents, dividers under parents, the own-row line.
    struct Decoration {
        enum Kind { background, divider, ownLine };
        Kind kind;
        QRect rect;
    };

    void relayout();
    int contentHeight() const { return m_height; }
    const QVector<Entry>& entries() const { return m_entries; }
    const QVector<Decoration>& decorations() const { return m_decorations; }
    int columns() const { return m_columns; }
    // In viewport coordinates; empty when the node has no row (or card) in the layout.
    QRect rowRect(const RTreeNode* node) const;
    QRect checkBoxRect(const RTreeNode* node) const;
    QRect thumbnailRect(const RTreeNode* node) const;
    // The node's title or trailing widget while its row is in sight.
    QWidget* titleViewOf(const RTreeNode* node) const;
    QWidget* trailingViewOf(const RTreeNode* node) const;

    static constexpr int kPullDistance = 70;

signals:
    // A drag past the top of the list.
    void pulledPastTop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Hit {
        RTreeNodePtr node;
        bool card = false;
        bool checkBox = false;
        bool thumbnail = false;
    };
    Hit hitAt(QPoint viewportPos) const;
    void tap(const Hit& hit);
    bool hasDoubleTap(const Hit& hit) const;
    int entryAt(int contentY) const;
    void layoutBlock(const RTreeNodePtr& node, int indent, int width, int& y);
    void addCards(const RTreeNodeList& nodes, int width, int& y);
    bool isOwnRow(const RTreeNode& node) const;
    void paintRow(QPainter& p, const Entry& e, int top);
    void paintCards(QPainter& p, const Entry& e, int top);
    void paintThumbnail(QPainter& p, const QRect& r, const RTreeNode& node);
    void paintCheckBox(QPainter& p, const QRect& r, const RTreeNode& node);
    const QImage* image(const QString& url);
    QCoro::Task<void> load(QString url);
    QRect rowCheckBox(const Entry& e) const;
    QRect rowThumbnail(const Entry& e) const;
    // The title and trailing widgets of the rows in sight; the others are dropped.
    void placeViews();
    struct RowViews {
        RTreeNodePtr node;
        QPointer<QWidget> title;
        QPointer<QWidget> trailing;
    };
    QHash<const RTreeNode*, RowViews> m_views;

    ZorvRTreeView* m_view;
    QVector<Entry> m_entries;
    QVector<Decoration> m_decorations;
    int m_height = 0;
    int m_columns = 1;
    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_pulling = false;
    int m_pull = 0;
    // A tap waits for a possible second one when a double tap means something else.
    QTimer m_tapTimer;
    Hit m_pendingTap;
};
