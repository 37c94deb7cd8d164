#include "library_widgets/lib_vopa_icons.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

QPixmap vopaTintedSvg(const QString& resource, const QColor& color, QSize size, qreal dpr) {
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    // Keep the picture's shape, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    return pm;
}

QWidget* vopaSvgIconWidget(const QString& resource, const QColor& color, QSize size, const QString& label,
                           QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(size);
    l->setPixmap(vopaTintedSvg(resource, color, size, 2.0));
    l->setAccessibleName(label);
    l->setObjectName(label);
    return l;
}

QWidget* VopaIcons::box_message(const QColor& color, QSize size, QWidget* parent) const {
    return vopaSvgIconWidget(QStringLiteral(":/vopa_icons/vopa_box_message.svg"), color, size,
                             QStringLiteral("vopa_box_message"), parent);
}

QWidget* VopaIcons::make_chatroom(const QColor& color, QWidget* parent) const {
    return vopaSvgIconWidget(QStringLiteral(":/vopa_icons/vopa_make_chatroom.svg"), color, QSize(24, 24),
                             QStringLiteral("vopa_make_chatroom"), parent);
}

QWidget* VopaShapes::chatbubble_end_effector(const QColor& color, QWidget* parent) const {
    return vopaSvgIconWidget(QStringLiteral(":/etc/chatbubble_end_effector.svg"), color, QSize(24, 24),
                             QStringLiteral("chatbubble_end_effector"), parent);
}
