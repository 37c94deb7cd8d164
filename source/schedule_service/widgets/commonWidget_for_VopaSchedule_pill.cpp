#include "schedule_service/widgets/commonWidget_for_VopaSchedule_pill.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kInset = 2;
} // namespace

VopaScheduleTagPill::VopaScheduleTagPill(const QString& text, const QColor& color, QWidget* card) : QLabel(text, card) {
    setObjectName(QStringLiteral("scheduleTagPill"));
    QFont f = font();
    // A fixed pixel size: the tag keeps its size whatever the system's text scale.
    f.setPixelSize(12);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    setContentsMargins(8, 2, 8, 2);
    setAttribute(Qt::WA_TranslucentBackground);
    adjustSize();
    if (card)
        card->installEventFilter(this);
    placeInCorner();
    // Outside any layout: a pill made again on a card already on screen would stay hidden.
    show();
}

void VopaScheduleTagPill::placeInCorner() {
    if (QWidget* card = parentWidget())
        move(card->width() - width() - kInset, kInset);
    raise();
}

bool VopaScheduleTagPill::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeInCorner();
    return QLabel::eventFilter(watched, event);
}

void VopaScheduleTagPill::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // Near-white and translucent, so the card shows through softly.
    painter.fillPath(path, QColor(250, 250, 250, 0xD9));
    painter.setPen(QColor(0, 0, 0, 0x14));
    painter.drawPath(path);
    painter.end();
    QLabel::paintEvent(event);
}

VopaScheduleTagPill* buildTagTextWidget(const QString& text, const QColor& color, QWidget* card) {
    return new VopaScheduleTagPill(text, color, card);
}
