#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// The room a colour choice belongs to.
struct VopaColorPickerRoom {
    QString groupcode;
    QString roomcode;
};


// The room background colour picker: one row of square presets. The choice of a room is the
// preference "ROOM_BG_COLOR_SELECTION" of (group code, room code), -1 for none.
class VopaColorPicker : public QWidget {
    Q_OBJECT
public:
    VopaColorPicker(std::function<void(int)> onColorSelected, QList<QColor> colors, VopaColorPickerRoom room,
                    QWidget* parent = nullptr);

    int selectedIndex() const { return m_selected; }
    QRectF squareRect(int index) const;
    // (window width − 56 − (N − 1) × 10) / N + 20.
    static double boxHeight(double screenWidth, int count);
    // The presets of the room settings page.
    static QList<QColor> roomPresets();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void choose(int index);
    void updateHeight();

    std::function<void(int)> m_onColorSelected;
    QList<QColor> m_colors;
    VopaColorPickerRoom m_room;
    int m_selected = -1;
};
