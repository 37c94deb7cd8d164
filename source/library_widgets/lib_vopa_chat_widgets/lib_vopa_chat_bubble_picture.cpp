/*
 * Shows the picture of a chat bubble and fetches it on the first paint. An idle widget starts
 * loading; the outcome is a running movie, a decoded image or the failed state, and the next paint
 * draws whichever it is. An animated GIF goes through QMovie, while a still GIF or other picture
 * comes as a QImage from the image source. A first movie frame or loaded image reports its size to
 * the bubble through pictureSized(). A layout can call knownSize() beforehand: a cache hit puts
 * the widget straight into the loaded state, so nothing is fetched.
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_picture.h"

#include "lib_data/forever_cache_manager.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_paint_bands.h"

#include <QGuiApplication>
#include <QMovie>
#include <QPainter>
#include <QUrl>

#include <cmath>

namespace {

bool isWebAddress(const QString& address) {
    const QUrl url(address);
    return (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

VopaChatBubblePicture::VopaChatBubblePicture(VopaChatBubble* bubble, QWidget* parent)
    : QWidget(parent), m_bubble(bubble) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// load() holds its own reference to this flag, so after a suspension it can still read it and
// learn that the widget is gone.
VopaChatBubblePicture::~VopaChatBubblePicture() { *m_alive = false; }

QSize VopaChatBubblePicture::shownPixels() const {
    const double maxW = m_bubble->state().maxBubbleWidth();
    const double dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return QSize(int(std::ceil(maxW * dpr)), int(std::ceil(2.35 * maxW * dpr)));
}

QSize VopaChatBubblePicture::pictureSize() const {
    if (m_movie)
        return m_movie->currentImage().size();
    return m_image.size();
}

// Answers from the caches without waiting. On a hit it also keeps the image and sets the loaded
// state, which makes a later start() return at once; pictureSized() is not called, since the
// caller gets the size directly. A null size means the picture still has to load.
QSize VopaChatBubblePicture::knownSize() {
    const VopaChatBubbleState& s = m_bubble->state();
    const QString kind = s.imageKind();
    QString address = s.inputs().firstImage;
    // An animated GIF has no single decoded image to look up, so it always reports an unknown
    // size. The condition mirrors the one in load() and must change together with it.
    if (kind == QLatin1String("GIF")) {
        if (s.inputs().gifplayTimeFlag || s.gifAddress().isEmpty() || m_bubble->cachedImageFile().isEmpty())
            return {};
        address = s.gifAddress();
    }
    const std::optional<VopaCachedFile> file = ForeverCacheManager::instance().getFileFromCache(address);
    if (!file)
        return {};
    const QImage hit = vopaDecodedImageFromCache(file->path, shownPixels());
    if (hit.isNull())
        return {};
    m_image = hit;
    m_state = State::loaded;
    return hit.size();
}

void VopaChatBubblePicture::start() {
    // Only an idle widget starts, so repeated paints cannot launch a second load, and a failed
    // picture is not retried by this widget.
    if (m_state != State::idle)
        return;
    m_state = State::loading;
    m_spinner = placeholderCNI(std::nullopt, this);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->show();
    vopaSignalDetach(load(), "mainImageWidget load", zorvDebugPrint);
}

QCoro::Task<void> VopaChatBubblePicture::load() {
    // Copied into the coroutine frame before the first suspension. Each co_await below is followed
    // by a check of it before any member is used.
    std::shared_ptr<bool> alive = m_alive;
    const VopaChatBubbleState& s = m_bubble->state();
    const QString kind = s.imageKind();
    const QString file = s.inputs().firstImage;
    const QSize shown = shownPixels();
    if (kind == QLatin1String("GIF") && (s.inputs().gifplayTimeFlag || s.gifAddress().isEmpty() ||
                                          m_bubble->cachedImageFile().isEmpty())) {
        {
            // The animated GIF: from the local copy when there is one, else through the long-lived cache.
            QString path = m_bubble->cachedImageFile();
            // The address is checked only when a download is needed; a GIF with a local copy plays
            // without one.
            if (path.isEmpty()) {
                if (!isWebAddress(file)) {
                    failed(QStringLiteral("not a web address: ") + file);
                    co_return;
                }
                const std::optional<VopaCachedFile> got = co_await ForeverCacheManager::instance().getSingleFile(file);
                if (!*alive)
                    co_return;
                if (!got) {
                    failed(QStringLiteral("download failed: ") + file);
                    co_return;
                }
                path = got->path;
            }
            // The widget owns the movie as its parent, so the frame handler cannot outlive it.
            auto* movie = new QMovie(path, QByteArray(), this);
            if (!movie->isValid()) {
                delete movie;
                failed(QStringLiteral("no GIF: ") + path);
                co_return;
            }
            m_movie = movie;
            connect(movie, &QMovie::frameChanged, this, [this] {
                // Only the first frame changes the state, hides the spinner and reports the size;
                // later frames just repaint.
                if (m_state != State::loaded) {
                    m_state = State::loaded;
                    if (m_spinner)
                        m_spinner->hide();
                    m_bubble->pictureSized(m_movie->currentImage().size());
                }
                update();
            });
            movie->start();
            co_return;
        }
    }
    const QString address = kind == QLatin1String("GIF") ? s.gifAddress() : file;
    if (!isWebAddress(address)) {
        failed(QStringLiteral("not a web address: ") + address);
        co_return;
    }
    VopaImageSource* source = VopaImageSource::instance();
    if (!source) {
        failed(QStringLiteral("no image source"));
        co_return;
    }
    const QImage image = co_await source->loadImageAt(address, shown);
    if (!*alive)
        co_return;
    if (image.isNull()) {
        failed(QStringLiteral("cannot load ") + address);
        co_return;
    }
    arrived(image);
}

void VopaChatBubblePicture::arrived(const QImage& image) {
    m_image = image;
    // Drops the scaled copy. paintEvent() compares only its pixel size, so a copy of an older
    // image with the same size would otherwise stay on screen.
    m_drawn = QPixmap();
    m_state = State::loaded;
    if (m_spinner)
        m_spinner->hide();
    m_bubble->pictureSized(image.size());
    update();
}

// Logs the reason and lets the next paint draw the default picture; the bubble is not told a size.
void VopaChatBubblePicture::failed(const QString& why) {
    zorvDebugPrint(QStringLiteral("mainImageWidget: ") + why);
    m_state = State::failed;
    if (m_spinner)
        m_spinner->hide();
    update();
}

void VopaChatBubblePicture::paintEvent(QPaintEvent*) {
    // Nothing is drawn in this pass. The spinner covers the wait, and arrived(), failed() or a
    // movie frame asks for the next paint.
    if (m_state == State::idle) {
        start();
        return;
    }
    // The widget may have been resized since start() placed the spinner, so it is centred again.
    if (m_spinner && m_spinner->isVisible())
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    if (m_state == State::failed) {
        vopaDrawCover(p, r, VopaDefault::profile_default());
    } else if (m_movie) {
        const QImage frame = m_movie->currentImage();
        if (!frame.isNull()) {
            // The animated GIF covers the frame.
            const QSizeF scaled = QSizeF(frame.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            // The clip is needed because the expanded frame overhangs. A 200x100 frame in a
            // 300x300 widget grows to 600x300 and is drawn from x = -150.
            p.setClipRect(r);
            p.drawImage(QRectF(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2,
                               scaled.width(), scaled.height()),
                        frame);
        }
    } else if (m_state == State::loaded) {
        const qreal dpr = devicePixelRatioF();
        // Compared in device pixels, so a move to a screen with another ratio rebuilds the copy as
        // well as a resize does.
        const QSize pixels = (r.size() * dpr).toSize();
        if (m_drawn.isNull() || m_drawn.size() != pixels) {
            // Scaled once per size: painting reuses it.
            m_drawn = QPixmap(pixels);
            m_drawn.setDevicePixelRatio(dpr);
            m_drawn.fill(Qt::transparent);
            QPainter dp(&m_drawn);
            dp.setRenderHint(QPainter::SmoothPixmapTransform);
            // Fits the whole image and centres it on a transparent ground: 400x200 in a 300x200
            // widget becomes 300x150, drawn from y = 25.
            const QSizeF fitted = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            const QRectF target((r.width() - fitted.width()) / 2, (r.height() - fitted.height()) / 2, fitted.width(),
                                fitted.height());
            // A row of the scaled copy is one span.
            vopaPaintInBands(dp, r, 64, [&] { dp.drawImage(target, m_image); });
        }
        // One to one: with smooth transforms on, the raster engine leaves its plain copy for span
        // fills split over Qt's GUI thread pool.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawPixmap(0, 0, m_drawn);
    }
    if (m_bubble->state().showsGifBadge()) {
        // Offsets of 34 and 22 with a 28x16 badge leave 6 pixels free at the right and bottom
        // edges.
        const QRectF badge(r.right() - 34, r.bottom() - 22, 28, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(badge, 4, 4);
        p.setPen(Qt::white);
        p.setFont(vopaFont(11, QFont::Bold));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("gif"));
    }
}
