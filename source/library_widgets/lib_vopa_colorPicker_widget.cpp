/*
 * Paints one row of rounded colour squares and turns a tap into the room's stored choice. The
 * constructor reads the saved index once, and from then on m_selected decides which square stands
 * out. Painting and hit-testing both go through squareRect(), so a tap lands on what is drawn. The
 * height depends on the window's width and is worked out again on every show and resize.
 */
#include "library_widgets/lib_vopa_colorPicker_widget.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_widgets/lib_vopa_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>


// A picker stores only the index of a choice, so reordering these entries changes the colour that
// saved choices stand for.
QList<QColor> VopaColorPicker::roomPresets() {
    QList<QColor> out;
    for (QRgb c : {0xFFC9D8EAu, 0xFFFAFAFAu, 0xFFE7E7E7u, 0xFFCCCDD0u, 0xFFDAD8F5u, 0xFFF3DDCDu, 0xFFE4C1EAu, 0xFFD6E6C9u})
        out.append(vopaArgb(c));
    return out;
}

VopaColorPicker::VopaColorPicker(std::function<void(int)> onColorSelected, QList<QColor> colors,
                                 VopaColorPickerRoom room, QWidget* parent)
    : QWidget(parent), m_onColorSelected(std::move(onColorSelected)), m_colors(std::move(colors)),
      m_room(std::move(room)) {
    setObjectName(QStringLiteral("VopaColorPicker"));
    // Read once; later changes come only from this picker's taps.
    m_selected = getVopaPreferInt(m_room.groupcode, m_room.roomcode);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateHeight();
}

double VopaColorPicker::boxHeight(double screenWidth, int count) {
    if (count <= 0)
        return 20;
    // A 390 px window with 8 colours gives (390 - 56 - 70) / 8 + 20 = 53, which leaves 33 px for a
    // square.
    return (screenWidth - 56 - (count - 1) * 10.0) / count + 20;
}

void VopaColorPicker::updateHeight() {
    // A picker that is its own window adds the 32 px of side margins to its width instead. Only
    // widths enter the result, so the resize caused by the new height ends after one more pass.
    const double screen = window() && window() != this ? window()->width() : width() + 32;
    setFixedHeight(std::max(20, int(std::lround(boxHeight(screen, int(m_colors.size()))))));
}

void VopaColorPicker::resizeEvent(QResizeEvent*) { updateHeight(); }
void VopaColorPicker::showEvent(QShowEvent*) { updateHeight(); }

QRectF VopaColorPicker::squareRect(int index) const {
    const int n = int(m_colors.size());
    // The box inside 16-px side margins, with 10 px around the squares and between them.
    const QRectF box(16, 0, width() - 32, height());
    // The smaller of the width's share and the height wins, which keeps the squares square.
    const double side = std::max(1.0, std::min((box.width() - 20 - (n - 1) * 10.0) / n, box.height() - 20));
    const double top = box.top() + (box.height() - side) / 2;
    return QRectF(box.left() + 10 + index * (side + 10), top, side, side);
}

void VopaColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_colors.size(); ++i) {
        const QRectF r = squareRect(i);
        const bool selected = i == m_selected;
        // Shadow: strong under the chosen square, faint under the others.
        const QColor shadow = selected ? vopaArgb(0x50000000) : vopaArgb(0x20000000);
        const int blur = selected ? 6 : 1;
        // The blur is a stack of ever smaller rectangles, each with an equal part of the shadow's
        // alpha.
        for (int k = blur; k >= 1; --k) {
            QColor c = shadow;
            c.setAlphaF(shadow.alphaF() / blur);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            const double g = selected ? 5 + k : k * 0.5;
            p.drawRoundedRect(r.translated(1, 1).adjusted(-g, -g, g, g), 8 + g, 8 + g);
        }
        if (selected) {
            p.setBrush(Qt::white);
            p.drawRoundedRect(r.adjusted(-5, -5, 5, 5), 13, 13);
        }
        p.setBrush(m_colors.at(i));
        p.drawRoundedRect(r, 8, 8);
    }
}

void VopaColorPicker::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < m_colors.size(); ++i) {
        if (squareRect(i).contains(e->position())) {
            choose(i);
            return;
        }
    }
}

// While the callback runs, selectedIndex() and the stored preference still hold the previous
// choice.
void VopaColorPicker::choose(int index) {
    if (m_onColorSelected)
        m_onColorSelected(index);
    // Without an open preferences store this stores nothing.
    setVopaPreferInt(m_room.groupcode, m_room.roomcode, index);
    m_selected = index;
    update();
}
