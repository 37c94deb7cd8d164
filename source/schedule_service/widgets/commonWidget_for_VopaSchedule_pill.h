#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

// The pill that shows a schedule tag in the top-right corner of the card it sits on, 2 points from
// the top and the right, in 12-point bold on a translucent near-white ground.
class VopaScheduleTagPill : public QLabel {
    Q_OBJECT
public:
    VopaScheduleTagPill(const QString& text, const QColor& color, QWidget* card);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeInCorner();
};

// Made on `card`, which owns it; shown at once when the card is.
VopaScheduleTagPill* buildTagTextWidget(const QString& text, const QColor& color, QWidget* card);
