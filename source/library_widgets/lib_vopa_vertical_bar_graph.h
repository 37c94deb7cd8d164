#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

// How far the responses to a box have come, as an upright bar: red for the open share, blue over it
// for the unread share, grey for what is done; with the open and unread counts beside it.
struct VerticalBarGraphGeometry {
    QSizeF size;     // the whole graph
    QRectF bar;      // the grey box
    QRectF openBar;  // red, standing on the bar's bottom edge
    QRectF unreadBar; // blue, over the red one
    double borderWidth = 0;
    double cornerRadius = 4; // not scaled
    QRectF openText;
    QRectF unreadText;
    QString openCount;
    QString unreadCount;
    QColor openColor;   // transparent below 1
    QColor unreadColor; // transparent below 1
    double fontSize = 0;
    double openShare = 0;
    double unreadShare = 0;
};

VerticalBarGraphGeometry verticalBarGraphGeometry(bool countsOnLeft, double scale, int total, int done, int unread,
                                                  double baseWidth = 10, double baseHeight = 50);
// Paints the graph with its top left corner at the painter's origin.
void paintVerticalBarGraph(QPainter& p, const VerticalBarGraphGeometry& g);

class VerticalBarGraph : public QWidget {
    Q_OBJECT
public:
    VerticalBarGraph(bool countsOnLeft, double scale, int total, int done, int unread, double baseWidth = 10,
                     double baseHeight = 50, QWidget* parent = nullptr);
    const VerticalBarGraphGeometry& geometryOfGraph() const { return m_g; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VerticalBarGraphGeometry m_g;
};
