/*
 * Lays out and paints a row of card-shaped tabs and turns mouse releases into selection changes. A
 * release is matched against the tab rectangles and passed to the controller, whose change signal
 * makes the strip repaint with the new selection. Sizing, painting and hit testing share one
 * rectangle calculation, so they agree. The builder puts the strip in a scroll area without
 * visible bars.
 */
#include "views/desktop_main/box/custom_tab.h"

#include "library_widgets/lib_vopa_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

void VopaTabController::setIndex(int index) {
    // With a length of 3, only 0 to 2 are accepted. An unchanged index is dropped too, so
    // listeners hear real changes only.
    if (index < 0 || index >= m_length || index == m_index)
        return;
    // Stored before the signal, so a slot that reads index() gets the new value.
    m_index = index;
    emit indexChanged(index);
}

namespace {
constexpr double kGapBefore = 5;
constexpr double kAbove = 2;
constexpr double kCardTop = 3;
constexpr double kSidePad = 16;
constexpr double kStripHeight = 40;
} // namespace

VopaCustomTabStrip::VopaCustomTabStrip(QStringList labels, VopaTabController* controller, double fontSize,
                                       QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)), m_controller(controller), m_fontSize(fontSize) {
    setObjectName(QStringLiteral("VopaCustomTabStrip"));
    setFixedHeight(int(kStripHeight));
    if (m_controller)
        connect(m_controller.data(), &VopaTabController::indexChanged, this, qOverload<>(&QWidget::update));
    // The resizable scroll area would otherwise squeeze the strip to its viewport; this minimum
    // makes it overflow and scroll instead.
    setMinimumWidth(sizeHint().width());
}

double VopaCustomTabStrip::labelWidth(int index) const {
    const QFontMetricsF fm(vopaFont(int(std::lround(m_fontSize)), 500));
    // Text 5 wide gives 16 and text 420 wide gives 300. The index must be that of an existing
    // label.
    return std::clamp(fm.horizontalAdvance(m_labels.at(index)), 16.0, 300.0);
}

QRectF VopaCustomTabStrip::tabRect(int index) const {
    double x = 0;
    // With labels 50 and 70 wide, tab 0 starts at 5 and is 82 wide; tab 1 starts at 5 + 82 + 5 =
    // 92 and ends at 194.
    for (int i = 0; i < index; ++i)
        x += kGapBefore + labelWidth(i) + 2 * kSidePad;
    x += kGapBefore;
    return QRectF(x, kAbove + kCardTop, labelWidth(index) + 2 * kSidePad, kStripHeight - kAbove - kCardTop - 2);
}

QSize VopaCustomTabStrip::sizeHint() const {
    if (m_labels.isEmpty())
        return QSize(0, int(kStripHeight));
    const QRectF last = tabRect(int(m_labels.size()) - 1);
    return QSize(int(std::ceil(last.right())), int(kStripHeight));
}

void VopaCustomTabStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = vopaFont(int(std::lround(m_fontSize)), 500);
    p.setFont(font);
    // Without a controller the first tab is drawn as selected.
    const int selected = m_controller ? m_controller->index() : 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRectF r = tabRect(i);
        QPainterPath card;
        // Curved top corners (8), square bottom.
        card.moveTo(r.left(), r.bottom());
        card.lineTo(r.left(), r.top() + 8);
        card.quadTo(r.left(), r.top(), r.left() + 8, r.top());
        card.lineTo(r.right() - 8, r.top());
        card.quadTo(r.right(), r.top(), r.right(), r.top() + 8);
        card.lineTo(r.right(), r.bottom());
        card.closeSubpath();
        p.fillPath(card, Qt::white);
        p.setPen(i == selected ? QColor(0, 0, 0) : QColor(0, 0, 0, int(255 * 0.35)));
        // One line, clipped at 300 without an ellipsis.
        const QRectF label(r.left() + kSidePad, r.top(), labelWidth(i), r.height());
        // The clip is undone before the marker is drawn, as the marker spans the whole card and
        // not just the label.
        p.save();
        p.setClipRect(label);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_labels.at(i));
        p.restore();
        if (i == selected)
            p.fillRect(QRectF(r.left(), r.bottom() - 1.5, r.width(), 1.5), vopaArgb(0xFF1E88E5));
    }
    p.fillRect(QRectF(0, kStripHeight - 2, width(), 0.25), vopaArgb(0xFFBABABA));
}

void VopaCustomTabStrip::mouseReleaseEvent(QMouseEvent* e) {
    // A release in the gap before a tab hits no rectangle and changes nothing.
    for (int i = 0; i < m_labels.size(); ++i) {
        if (tabRect(i).contains(e->position())) {
            if (m_controller)
                m_controller->setIndex(i);
            return;
        }
    }
}

QWidget* buildCustomTabBar(const QStringList& labels, VopaTabController* controller, double fontSize,
                           std::optional<int> constraintWidth, QWidget* parent) {
    auto* strip = new VopaCustomTabStrip(labels, controller, fontSize);
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("buildCustomTabBar"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    // The area takes ownership of the strip, which was made without a parent.
    area->setWidget(strip);
    area->setFixedHeight(strip->height());
    if (constraintWidth)
        area->setFixedWidth(*constraintWidth);
    else
        area->setFixedWidth(strip->sizeHint().width());
    return area;
}
