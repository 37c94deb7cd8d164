#pragma once

#include <QColor>
#include <QList>
#include <QPointingDevice>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QPainter;

// The floating icon-and-label button (the chat room's " prompt" button).
class VopaButtonDesignA : public QWidget {
    Q_OBJECT
public:
    VopaButtonDesignA(const QString& label, std::function<void()> onTap, QColor background, QColor iconColor,
                      QColor labelColor, double radius, const QString& icon, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
    QColor m_background;
    QColor m_iconColor;
    QColor m_labelColor;
    double m_radius;
    QString m_icon;
};

// The pinned, foldable section header of the phone box list: 50 high.
class ZorvSliverPersistentHeaderDelegate : public QWidget {
    Q_OBJECT
public:
    static constexpr int extent = 50;
    ZorvSliverPersistentHeaderDelegate(const QString& title, const QString& icon, bool expanded, double iconSize,
                                       std::function<void(bool)> onToggle, QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    double iconSize() const { return m_iconSize; }
    void toggle();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_title;
    QString m_icon;
    bool m_expanded;
    double m_iconSize;
    std::function<void(bool)> m_onToggle;
};

// Lets touch, mouse, stylus and unspecified pointers drag the content; not the trackpad.
class DragScrollBehavior {
public:
    static QList<QInputDevice::DeviceType> dragDevices();
    static bool allows(QInputDevice::DeviceType type);
    static void apply(QAbstractScrollArea* area);
};

// Fills the right triangle (w, 0), (0, h), (w, h) in the colour.
class StarPainter {
public:
    explicit StarPainter(QColor color) : m_color(color) {}
    void paint(QPainter& p, QSizeF size) const;

private:
    QColor m_color;
};

class TriangleWidget : public QWidget {
    Q_OBJECT
public:
    TriangleWidget(double width, double height, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSizeF m_size;
    StarPainter m_painter;
};
