#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

// One column of the status chart.
struct ChartData {
    QString label;
    // Share of all responses, in per cent; not a number when there are none.
    double percent = 0;
    int count = 0;
    QColor color;
};

// The bar of a column: none at 1 % or less (and for a share that is not a number), else 32 wide and
// max(1.4 × percent, 32) high, so a full column is 140 and any bar at least 32.
std::optional<QSizeF> customBarSize(double percent);

// The column chart of the check screen's status section: the columns spaced evenly in a row, each
// bottom-aligned with its bar, the count in white on it, and its label below.
class CustomBarChart : public QWidget {
    Q_OBJECT
public:
    // `flag` is kept for the callers; the chart does not read it.
    CustomBarChart(QList<ChartData> data, bool flag = false, QWidget* parent = nullptr);

    void setData(QList<ChartData> data);
    const QList<ChartData>& data() const { return m_data; }
    // Where each column's bar stands in the widget; none for a column without a bar.
    QList<std::optional<QRectF>> barRects() const;
    // Where each column's label stands.
    QList<QRectF> labelRects() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<ChartData> m_data;
    bool m_flag;
};
