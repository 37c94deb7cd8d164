/*
 * Draws a row of labelled columns, each with a rounded bar whose height follows its percentage and
 * which carries its count. The layout runs from the bottom up: labelRects spreads the columns over
 * the widget's width, barRects stands the bars on those labels, and paintEvent draws both. The
 * three go by the same index as the data, so their lists must stay equally long. Nothing is
 * cached, so a resize or new data simply leads to a fresh layout at the next paint.
 */
#include "views/desktop_main/box/custom_bar_chart.h"

#include "library_widgets/lib_vopa_colors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kBarWidth = 32;
constexpr double kMinBar = 32;
constexpr double kGap = 8;
constexpr int kLabelPixels = 14;
constexpr double kBorder = 3;
const QColor kLabelColor(0x42, 0x42, 0x42);

QFont labelFont() { return vopaFont(kLabelPixels); }

double labelHeight() { return std::ceil(QFontMetricsF(labelFont()).height()); }

// A column's width: its bar with the border, or its label when wider.
double columnWidth(const ChartData& d) {
    // A bar with its border takes 38 pixels, so a shorter label still reserves that much.
    return std::max(kBarWidth + 2 * kBorder, std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(d.label)));
}

} // namespace

std::optional<QSizeF> customBarSize(double percent) {
    // Percentages run on a 0 to 100 scale here; 1 or less, negative values and NaN give no bar at
    // all.
    if (std::isnan(percent) || !(percent > 1))
        return std::nullopt;
    // 50 gives a height of 70 and 100 gives 140, while 10 would give 14 and is raised to 32, a
    // full circle once rounded.
    return QSizeF(kBarWidth, std::max(1.4 * percent, kMinBar));
}

CustomBarChart::CustomBarChart(QList<ChartData> data, bool flag, QWidget* parent)
    : QWidget(parent), m_data(std::move(data)), m_flag(flag) {
    setObjectName(QStringLiteral("customBarChart"));
}

namespace {
bool sameColumns(const QList<ChartData>& a, const QList<ChartData>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ChartData &x = a.at(i), &y = b.at(i);
        // NaN never equals itself; without the second test a column holding one would count as
        // changed on every call and repaint each time.
        const bool samePercent = x.percent == y.percent || (std::isnan(x.percent) && std::isnan(y.percent));
        if (x.label != y.label || !samePercent || x.count != y.count || x.color != y.color)
            return false;
    }
    return true;
}
} // namespace

void CustomBarChart::setData(QList<ChartData> data) {
    // Each notice of the screen sets the counts again; the same counts paint nothing.
    if (sameColumns(m_data, data))
        return;
    m_data = std::move(data);
    updateGeometry();
    update();
}

QSize CustomBarChart::sizeHint() const {
    double w = 0;
    for (const ChartData& d : m_data)
        w += columnWidth(d) + 16;
    // The tallest bar, its border and the label with its gaps.
    const double h = 140 + 2 * kBorder + kGap + labelHeight() + kGap;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QList<QRectF> CustomBarChart::labelRects() const {
    // Evenly spaced: equal free space before, between and after the columns.
    QList<QRectF> out;
    double used = 0;
    for (const ChartData& d : m_data)
        used += columnWidth(d);
    // Two 38-pixel columns in a width of 200 leave 124, so three gaps of about 41.3. When the
    // columns need more than the width, the gap stays 0 and they run past the right edge.
    const double space = m_data.isEmpty() ? 0 : std::max(0.0, (width() - used) / double(m_data.size() + 1));
    double x = space;
    const double lh = labelHeight();
    const double top = height() - kGap - lh;
    for (const ChartData& d : m_data) {
        const double cw = columnWidth(d);
        out << QRectF(x, top, cw, lh);
        x += cw + space;
    }
    return out;
}

QList<std::optional<QRectF>> CustomBarChart::barRects() const {
    QList<std::optional<QRectF>> out;
    const QList<QRectF> labels = labelRects();
    for (qsizetype i = 0; i < m_data.size(); ++i) {
        const std::optional<QSizeF> size = customBarSize(m_data[i].percent);
        if (!size) {
            // The empty entry holds the column's place, so later bars still match their labels.
            out << std::nullopt;
            continue;
        }
        const QRectF& l = labels[i];
        const double bottom = l.top() - kGap;
        out << QRectF(l.center().x() - size->width() / 2, bottom - size->height(), size->width(), size->height());
    }
    return out;
}

void CustomBarChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> labels = labelRects();
    const QList<std::optional<QRectF>> bars = barRects();
    for (qsizetype i = 0; i < m_data.size(); ++i) {
        const ChartData& d = m_data[i];
        if (const std::optional<QRectF>& bar = bars[i]) {
            const double radius = std::min(20.0, bar->width() / 2);
            // A soft shadow under the white border, the border outside the bar.
            const QRectF outer = bar->adjusted(-kBorder, -kBorder, kBorder, kBorder);
            // The three layers overlap, so the shadow is darkest next to the border; the shift of
            // 2 makes the largest reach 1 pixel above it but 5 below.
            for (int s = 3; s >= 1; --s) {
                QPainterPath shadow;
                shadow.addRoundedRect(outer.adjusted(-s, -s + 2, s, s + 2), radius + kBorder + s, radius + kBorder + s);
                p.fillPath(shadow, QColor(0, 0, 0, 14));
            }
            QPainterPath border;
            border.addRoundedRect(outer, radius + kBorder, radius + kBorder);
            p.fillPath(border, Qt::white);
            QPainterPath fill;
            fill.addRoundedRect(*bar, radius, radius);
            p.fillPath(fill, d.color);
            // The count in white, shrunk until it fits across the bar.
            const QString count = QString::number(d.count);
            QFont f = vopaFont(14, 600);
            const double room = bar->width() - 6;
            // The stop at 6 pixels ends the loop for a count that never fits; it is then drawn
            // wider than the room.
            while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(count) > room)
                f.setPixelSize(f.pixelSize() - 1);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(*bar, Qt::AlignCenter, count);
        }
        // Outside the bar's branch, so a column without a bar keeps its label; the font is set
        // again because the count changed it.
        p.setFont(labelFont());
        p.setPen(kLabelColor);
        p.drawText(labels[i], Qt::AlignCenter, d.label);
    }
}
