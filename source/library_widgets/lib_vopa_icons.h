#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

// A vector picture from the resources, tinted with one colour; `dpr` for sharp high-density output.
QPixmap vopaTintedSvg(const QString& resource, const QColor& color, QSize size, qreal dpr = 1.0);

// A small drawing kept in the process-wide pixmap cache under `key` (which must name everything the
// drawing depends on but the size and density), drawn by `draw` on a transparent pixmap at first use.
// Antialiased shapes cost far more to fill than a finished picture costs to copy, and lists repaint
// the same badges and chips over and over.
QPixmap vopaCachedDrawing(const QString& key, QSize size, qreal dpr, const std::function<void(QPainter&)>& draw);

// A fixed-size label showing a tinted vector picture, with an accessible name.
QWidget* vopaSvgIconWidget(const QString& resource, const QColor& color, QSize size, const QString& label,
                           QWidget* parent = nullptr);

class VopaIcons {
public:
    QWidget* box_message(const QColor& color, QSize size = QSize(24, 24), QWidget* parent = nullptr) const;
    QWidget* make_chatroom(const QColor& color, QWidget* parent = nullptr) const;
};

class VopaShapes {
public:
    // The tail of a chat bubble.
    QWidget* chatbubble_end_effector(const QColor& color, QWidget* parent = nullptr) const;
};
