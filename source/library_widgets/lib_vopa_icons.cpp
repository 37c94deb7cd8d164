/*
 * Renders vector pictures in a single colour, and small custom drawings, into pixmaps that are
 * reused instead of drawn again. Tinted pictures from built-in resources are kept in a local hash,
 * other paths are rendered on each call, and custom drawings go to Qt's shared pixmap cache. The
 * icon and shape methods only choose a resource, a size and a name, then pass through
 * vopaSvgIconWidget, which puts the tinted pixmap on a label.
 */
#include "library_widgets/lib_vopa_icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

QPixmap drawTintedSvg(const QString& resource, const QColor& color, QSize size, qreal dpr) {
    // A size of 24x24 at density 2 gives 48x48 pixels, while painting below still uses 24x24
    // logical units.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    // A picture that can't be loaded gives a transparent pixmap of the full size, so callers
    // always get the size they asked for.
    if (!renderer.isValid())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    // Keep the picture's shape, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The fill is weighted by the alpha already drawn: empty pixels stay empty and soft edges stay
    // soft.
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    return pm;
}

} // namespace

QPixmap vopaTintedSvg(const QString& resource, const QColor& color, QSize size, qreal dpr) {
    // Pictures built into the program never change: each tint and size is drawn once. Lists make
    // the same few icons for every row.
    const bool builtIn = resource.startsWith(QLatin1String(":/"));
    static QHash<QString, QPixmap> cache;
    QString key;
    if (builtIn) {
        // Opaque blue at 24x24 and density 2 ends the key with "|ff0000ff|24x24@2"; the alpha is
        // part of it.
        key = resource + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') +
              QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) + QLatin1Char('@') +
              QString::number(dpr);
        if (auto it = cache.constFind(key); it != cache.cend())
            return *it;
    }
    QPixmap pm = drawTintedSvg(resource, color, size, dpr);
    if (builtIn) {
        // Checked before the insert, so at most 512 pictures are held; at the limit all are
        // dropped, not just the oldest.
        if (cache.size() >= 512)
            cache.clear();
        // Pixmaps go before the application that owns the graphics system.
        if (cache.isEmpty())
            if (QCoreApplication* app = QCoreApplication::instance())
                QObject::connect(app, &QObject::destroyed, [] { cache.clear(); });
        cache.insert(key, pm);
    }
    return pm;
}

QPixmap vopaCachedDrawing(const QString& key, QSize size, qreal dpr, const std::function<void(QPainter&)>& draw) {
    const QString full = key + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
                         QString::number(size.height()) + QLatin1Char('@') + QString::number(dpr);
    QPixmap pm;
    if (QPixmapCache::find(full, &pm))
        return pm;
    pm = QPixmap(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is stored and returned. No render
        // hints are set, so the callback chooses its own.
        QPainter p(&pm);
        draw(p);
    }
    // The shared cache may evict entries when full, so the callback can run again for the same
    // key.
    QPixmapCache::insert(full, pm);
    return pm;
}

QWidget* vopaSvgIconWidget(const QString& resource, const QColor& color, QSize size, const QString& label,
                           QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(size);
    // Density 2 is fixed here; the label still shows the picture at its logical size.
    l->setPixmap(vopaTintedSvg(resource, color, size, 2.0));
    l->setAccessibleName(label);
    // The label text doubles as the object name, so the widget can be looked up by it.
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
