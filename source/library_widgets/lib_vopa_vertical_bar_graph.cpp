/*
 * Turns response counts into an upright bar with two numbers beside it, and paints it. One
 * function does the arithmetic and returns a plain geometry value, which the painting function
 * reads without working out any positions again. The widget computes that value once in its
 * constructor, takes its fixed size from it and repaints from it, so showing other counts takes a
 * new widget.
 */
#include "library_widgets/lib_vopa_vertical_bar_graph.h"

#include "library_widgets/lib_vopa_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// With a total of 8, 6 done and 1 unread at scale 1 and the default base size, 2 are open: the
// shares are 0.25 and 0.125, and the red bar is 12.5 high and the blue one 6.25, both ending at y
// = 54.
VerticalBarGraphGeometry verticalBarGraphGeometry(bool countsOnLeft, double scale, int total, int done, int unread,
                                                  double baseWidth, double baseHeight) {
    VerticalBarGraphGeometry g;
    const int open = total - done;
    // The test on total keeps zero out of the divisor. When done exceeds total, open is negative
    // and the share stays 0.
    g.openShare = open >= 1 && total > 0 ? double(open) / double(total) : 0.0;
    g.unreadShare = unread >= 1 && total > 0 ? double(unread) / double(total) : 0.0;
    g.openCount = QString::number(open);
    g.unreadCount = QString::number(unread);
    g.openColor = open < 1 ? QColor(Qt::transparent) : QColor(0xFF, 0x00, 0x00);
    g.unreadColor = unread < 1 ? QColor(Qt::transparent) : QColor(0x1E, 0x88, 0xE5);
    g.fontSize = 10 * scale;
    g.borderWidth = 0.5 * scale;

    const double barW = baseWidth * scale;
    const double barH = baseHeight * scale;
    const double above = 4 * scale;
    const double gap = 5 * scale;
    // Room for the longer count in digits of the count font.
    const int digits = int(std::max(g.openCount.size(), g.unreadCount.size()));
    const double countW = std::ceil(digits * g.fontSize * 0.62 + 1);
    const double height = barH + above + g.borderWidth;
    g.size = QSizeF(countW + gap + barW + 2 * g.borderWidth, height);

    const double barX = countsOnLeft ? countW + gap + g.borderWidth : g.borderWidth;
    const double countX = countsOnLeft ? 0 : barW + 2 * g.borderWidth + gap;
    const double bottom = above + barH;
    g.bar = QRectF(barX, above, barW, barH);
    g.openBar = QRectF(barX, bottom - g.openShare * barH, barW, g.openShare * barH);
    g.unreadBar = QRectF(barX, bottom - g.unreadShare * barH, barW, g.unreadShare * barH);
    const double lineH = std::ceil(g.fontSize * 1.3);
    g.openText = QRectF(countX, above, countW, lineH);
    g.unreadText = QRectF(countX, bottom - lineH, countW, lineH);
    return g;
}

void paintVerticalBarGraph(QPainter& p, const VerticalBarGraphGeometry& g) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(g.bar, g.cornerRadius, g.cornerRadius);
    // The border stands outside the edge: a stroke twice as wide, half of it covered by the fill.
    p.setPen(QPen(QColor(0xBA, 0xBA, 0xBA), 2 * g.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.fillPath(shape, QColor(0xEE, 0xEE, 0xEE));
    // The clip keeps the square fills inside the rounded corners. Blue is filled second because
    // both bars stand on the same bottom edge.
    p.setClipPath(shape);
    if (g.openBar.height() > 0)
        p.fillRect(g.openBar, QColor(0xF4, 0x43, 0x36));
    if (g.unreadBar.height() > 0)
        p.fillRect(g.unreadBar, QColor(0x21, 0x96, 0xF3));
    // The counts lie beside the bar, so the clip must go before they are drawn.
    p.setClipping(false);
    QFont f = vopaFont(1, 400);
    f.setPixelSize(std::max(1, int(std::lround(g.fontSize))));
    p.setFont(f);
    p.setPen(g.openColor);
    p.drawText(g.openText, Qt::AlignHCenter | Qt::AlignTop, g.openCount);
    p.setPen(g.unreadColor);
    p.drawText(g.unreadText, Qt::AlignHCenter | Qt::AlignBottom, g.unreadCount);
    p.restore();
}

VerticalBarGraph::VerticalBarGraph(bool countsOnLeft, double scale, int total, int done, int unread, double baseWidth,
                                   double baseHeight, QWidget* parent)
    : QWidget(parent), m_g(verticalBarGraphGeometry(countsOnLeft, scale, total, done, unread, baseWidth, baseHeight)) {
    setObjectName(QStringLiteral("verticalBarGraph"));
    setFixedSize(sizeHint());
}

// Rounding can cut off part of a pixel, so one is added each way: 24 by 54.5 becomes 25 by 56.
QSize VerticalBarGraph::sizeHint() const { return m_g.size.toSize() + QSize(1, 1); }

void VerticalBarGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintVerticalBarGraph(p, m_g);
}
