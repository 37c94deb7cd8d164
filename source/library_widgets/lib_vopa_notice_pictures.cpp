/*
 * Checks notice picture addresses and paints a caller's label with one of three looks: waiting
 * ring, error icon or picture. Each look clears the label's movie first, so one label can go from
 * ring to picture.
 */
#include "library_widgets/lib_vopa_notice_pictures.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"

#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QUrl>

namespace {

// Scaled to cover the box, then cut to it.
QPixmap cropToFill(const QImage& image, QSize size) {
    // A 400x200 image for a 100x100 box scales to 200x100, and the cut then starts at x = 50,
    // taking the middle.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect cut((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                    size.height());
    return QPixmap::fromImage(scaled.copy(cut));
}

} // namespace

bool vopaIsWebImageAddress(const QString& address) {
    // Blanks around the address are dropped first. A plain file name has no scheme and is refused.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void vopaShowNoticeSpinner(QLabel* label, int pixels) {
    const int px = std::max(8, pixels);
    QPixmap ring(px, px);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), std::max(2, px / 12)));
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock, so the arc
    // starts at the top and leaves the upper right quarter open.
    p.drawArc(QRectF(2, 2, px - 4, px - 4), 90 * 16, 270 * 16);
    p.end();
    label->setMovie(nullptr);
    label->setPixmap(ring);
}

void vopaShowNoticeError(QLabel* label) {
    label->setMovie(nullptr);
    label->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/report.svg"), QColor(0xC6, 0x28, 0x28), QSize(24, 24),
                                   label->devicePixelRatioF()));
}

void vopaShowNoticePicture(QLabel* label, QSize size, const QString& path, bool isGIF) {
    label->setMovie(nullptr);
    if (!path.isEmpty()) {
        QImageReader reader(path);
        // Exactly one frame goes on to the still path, which crops it.
        if (isGIF && reader.canRead() && reader.supportsAnimation() && reader.imageCount() != 1) {
            // QLabel does not own its movie, so the label is made its parent.
            auto* movie = new QMovie(path, QByteArray(), label);
            if (movie->isValid()) {
                movie->setScaledSize(size);
                label->setMovie(movie);
                movie->start();
                return;
            }
            delete movie;
        }
        const QImage image = reader.read();
        if (!image.isNull()) {
            label->setPixmap(cropToFill(image, size));
            return;
        }
    }
    label->setPixmap(cropToFill(VopaDefault::profile_default().toImage(), size));
}
