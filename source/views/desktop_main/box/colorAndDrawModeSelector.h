#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

// The two floating pickers of the sketch tools, each a translucent bar over a blur of what lies
// behind it. Neither keeps a choice of its own: the owner passes the current value in and sets it
// again after a tap.

// Six colour discs; the disc of the current colour is ringed.
class ColorAndDrawingModeSelector : public QWidget {
    Q_OBJECT
public:
    ColorAndDrawingModeSelector(std::function<void(QColor)> onColorChanged, QColor currentColor,
                                QWidget* parent = nullptr);

    static const QList<QColor>& colors();
    void setCurrentColor(const QColor& color);
    QColor currentColor() const { return m_current; }
    // The ringed disc's place in the list; -1 when the current colour is none of them.
    int ringedIndex() const;
    QRectF discRect(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(QColor)> m_onColorChanged;
    QColor m_current;
};

// Five width buttons, each a ring as wide as its width plus 5, then undo and redo.
class StrokeWidthSelector : public QWidget {
    Q_OBJECT
public:
    StrokeWidthSelector(std::function<void(double)> onWidthChanged, std::function<void()> onRedo,
                        std::function<void()> onUndo, double currentWidth, QWidget* parent = nullptr);

    static const QList<double>& widths();
    void setCurrentWidth(double width);
    double currentWidth() const { return m_current; }
    int ringedIndex() const;
    // The buttons: the widths in list order, then undo (index 5) and redo (index 6).
    QRectF buttonRect(int index) const;
    static constexpr int kUndoButton = 5;
    static constexpr int kRedoButton = 6;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(double)> m_onWidthChanged;
    std::function<void()> m_onRedo;
    std::function<void()> m_onUndo;
    double m_current;
};
