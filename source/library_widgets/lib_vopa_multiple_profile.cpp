/*
 * Paints a 50 by 50 avatar out of one to four member pictures. refreshMembers() looks the member
 * codes up in the user pool, the number found selects the cell layout, and the pictures of members
 * other than the current user fill the cells in order. Pictures load asynchronously and are kept
 * by URL; an arrival asks for a repaint. Every paint repeats the lookup, so changes in the pool
 * show at the next paint, but the cells themselves are drawn into a kept pixmap that is renewed
 * only when its key or pixel size changes.
 */
#include "library_widgets/lib_vopa_multiple_profile.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "platform/vopa_image_source.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBorder(0, 0, 0, 26);
const QColor kLightGrey(0, 0, 0, 31); // black at 12 %

QPainterPath roundedPath(const QRectF& r, const double radii[4]) {
    // Corners clockwise from the top left; each radius limited to half the side.
    const double lim = std::min(r.width(), r.height()) / 2.0;
    const double tl = std::min(radii[0], lim), tr = std::min(radii[1], lim), br = std::min(radii[2], lim),
                 bl = std::min(radii[3], lim);
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // Qt measures arc angles counter-clockwise from three o'clock; starting at 90 and sweeping -90
    // runs clockwise from the top to the right side. The other corners continue the same way
    // round.
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

VopaProfileCell uniformCell(QRectF box, double radius, double clip, QColor bg) {
    return VopaProfileCell{box, {radius, radius, radius, radius}, {clip, clip, clip, clip}, bg};
}

// The URL is taken by value because the coroutine can outlive the caller's string, and the widget
// through a guarded pointer because it may be deleted during the wait. Without an image source the
// image stays null.
QCoro::Task<void> loadPicture(QPointer<MultipleProfile> target, QString url,
                              std::function<void(MultipleProfile*, const QString&, const QImage&)> done) {
    QImage image;
    if (VopaImageSource* source = VopaImageSource::instance())
        image = co_await source->loadImage(url);
    if (target)
        done(target.data(), url, image);
}

} // namespace

// Counts the members found, the current user among them. From 3 to 5 members this is one cell
// fewer than members, as the user's own picture is left out: 4 members give 3 cells. With 2
// members there are still two cells, and the one without a URL shows the default picture.
int vopaMultipleProfileCells(int n) {
    if (n >= 5)
        return 4;
    if (n == 4)
        return 3;
    if (n >= 2)
        return 2;
    return 1;
}

QList<VopaProfileCell> vopaMultipleProfileGeometry(int cells) {
    QList<VopaProfileCell> out;
    switch (cells) {
    case 2:
        // Two squares of 34, the second shifted by 16, fill the box of 50 and overlap by 18; the
        // later one is painted on top.
        out << uniformCell(QRectF(0, 0, 34, 34), 14.947916666666666, 14.520833333333334, kLightGrey)
            << uniformCell(QRectF(16, 16, 34, 34), 14.947916666666666, 14.520833333333334, kLightGrey);
        break;
    case 3:
        // Drawn in picture order: the top one, then the second at the bottom right, the third at the
        // bottom left.
        out << uniformCell(QRectF(14, 0, 28, 28), 12.385416666666666, 11.958333333333334, kLightGrey)
            << uniformCell(QRectF(22, 22, 28, 28), 12.385416666666666, 11.958333333333334, Qt::white)
            << uniformCell(QRectF(0, 22, 28, 28), 12.385416666666666, 11.958333333333334, Qt::white);
        break;
    case 4: {
        const double s = 24.75, o = 11.25, oc = 10.25, in = 5.270833333333334, ic = 4.270833333333334;
        // Radii run clockwise from the top left, so the large outer radius takes a different place
        // in each cell: the bottom left cell has it last. Across, 24.75 + 0.5 + 24.75 makes 50.
        out << VopaProfileCell{QRectF(0, 0, s, s), {o, in, in, in}, {oc, ic, ic, ic}, kLightGrey}
            << VopaProfileCell{QRectF(s + 0.5, 0, s, s), {in, o, in, in}, {ic, oc, ic, ic}, kLightGrey}
            << VopaProfileCell{QRectF(0, s, s, s), {in, in, in, o}, {ic, ic, ic, oc}, kLightGrey}
            << VopaProfileCell{QRectF(s + 0.5, s, s, s), {in, in, o, in}, {ic, ic, oc, ic}, kLightGrey};
        break;
    }
    default:
        out << uniformCell(QRectF(0, 0, 50, 50), 38.4375, 38.4375, Qt::transparent);
        break;
    }
    return out;
}

MultipleProfile::MultipleProfile(QString groupcode, QStringList membercodes, QWidget* parent)
    : QWidget(parent), m_groupcode(std::move(groupcode)), m_membercodes(std::move(membercodes)) {
    setObjectName(QStringLiteral("MultipleProfile"));
    setFixedSize(50, 50);
    refreshMembers();
}

void MultipleProfile::installAsCardAvatar() {
    VopaListCardWidget::setCompositeAvatarFactory(
        [](const QString& group, const QStringList& codes, QWidget* parent) -> QWidget* {
            return new MultipleProfile(group, codes, parent);
        });
}

void MultipleProfile::refreshMembers() {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Without a signed-in user "0" is compared instead; users with that code are skipped below, so
    // nobody's picture is left out then.
    const QString me = central.currentUser ? central.currentUser->userCode : QStringLiteral("0");
    int found = 0;
    QStringList urls;
    // One place is taken off for the current user. A single member code therefore gives no
    // pictures at all, and its one cell shows the default.
    const int maxPictures = std::min<int>(4, int(m_membercodes.size()) - 1);
    if (m_poolIndex.size() != m_membercodes.size())
        m_poolIndex = QList<qsizetype>(m_membercodes.size(), -1);
    for (qsizetype i = 0; i < m_membercodes.size(); ++i) {
        const QString& code = m_membercodes.at(i);
        // Where the member stood in the pool when last looked up: a list paints its avatars often,
        // and a search of a school's whole pool for every member of every painted row is not cheap.
        qsizetype& at = m_poolIndex[i];
        UserPtr u;
        // The remembered place is just a hint, as the pool may have changed: it must be in range
        // and still hold the same group, code and undeleted user. Otherwise the full lookup runs
        // again.
        if (at >= 0 && at < central.userPool.size()) {
            const UserPtr& p = central.userPool.at(at);
            if (p && p->groupCode == m_groupcode && p->userCode == code && p->del_yn == QLatin1String("N"))
                u = p;
        }
        if (!u) {
            u = central.PickUserFromPool(m_groupcode, code);
            at = u ? central.userPool.indexOf(u) : -1;
        }
        if (!u || u->userCode == QLatin1String("0"))
            continue;
        // Counted before the current user is left out, so there can be fewer URLs than cells.
        ++found;
        if (u->userCode != me && urls.size() < maxPictures)
            urls << u->userimage;
    }
    m_found = found;
    m_cells = vopaMultipleProfileCells(found);
    m_urls = urls;
    // load() creates the entry for a URL, so each is requested once by this widget, and a failed
    // one is not requested again at the next paint.
    for (const QString& url : std::as_const(m_urls))
        if (!url.isEmpty() && !m_pictures.contains(url))
            load(url);
}

void MultipleProfile::load(const QString& url) {
    Picture& pic = m_pictures[url];
    if (!VopaImageSource::instance()) {
        // Done with a null pixmap is how a failure is recorded, so the cell shows the school's
        // picture instead of waiting.
        pic.done = true;
        return;
    }
    pic.spinner = placeholderCNI(std::nullopt, this);
    // Kept hidden until paintEvent() knows which cell the picture belongs to.
    pic.spinner->hide();
    loadPicture(this, url, [](MultipleProfile* self, const QString& u, const QImage& image) {
        self->imageArrived(u, image);
    });
}

void MultipleProfile::imageArrived(const QString& url, const QImage& image) {
    Picture& pic = m_pictures[url];
    pic.done = true;
    pic.pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    if (pic.spinner)
        pic.spinner->deleteLater();
    // The repaint finds the picture's state letter changed from l to d or f, which makes the key
    // differ and the cells be drawn again.
    update();
}

QStringList MultipleProfile::cellStates() const {
    QStringList out;
    for (int i = 0; i < m_cells; ++i) {
        // value() returns an empty string past the end of the list, so cells beyond the last URL
        // are reported as empty.
        const QString url = m_urls.value(i);
        if (url.isEmpty()) {
            out << QStringLiteral("empty");
            continue;
        }
        const Picture pic = m_pictures.value(url);
        out << (!pic.done ? QStringLiteral("loading") : pic.pixmap.isNull() ? QStringLiteral("failed")
                                                                            : QStringLiteral("loaded"));
    }
    return out;
}

void MultipleProfile::paintEvent(QPaintEvent*) {
    refreshMembers();
    const QList<VopaProfileCell> cells = vopaMultipleProfileGeometry(m_cells);
    // All spinners are hidden first because a URL may have lost its cell since the last paint;
    // those still loading in a cell are shown again below.
    for (Picture& pic : m_pictures)
        if (pic.spinner)
            pic.spinner->hide();
    // The cells are drawn again only when what they show changed: smooth scaling of the pictures
    // is far too slow to repeat on every paint of a list.
    QString key = QString::number(m_cells);
    for (int i = 0; i < cells.size(); ++i) {
        const QString url = m_urls.value(i);
        // The separator character keeps neighbouring URLs from running together into the same key.
        key += QChar(0x1F) + url;
        if (url.isEmpty())
            continue;
        const Picture& pic = m_pictures[url];
        key += !pic.done ? QLatin1Char('l') : pic.pixmap.isNull() ? QLatin1Char('f') : QLatin1Char('d');
        if (!pic.done && pic.spinner) {
            const QPointF c = cells.at(i).box.center();
            pic.spinner->move(int(c.x() - 12), int(c.y() - 12));
            pic.spinner->show();
        }
    }
    const qreal dpr = devicePixelRatioF();
    // Compared in device pixels, so a change of screen scale also renews the pixmap: a ratio of 2
    // needs 100 by 100. With the ratio set on the pixmap, drawCells() still works in coordinates
    // up to 50.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_drawn.isNull() || m_drawn.size() != pixels || key != m_drawnKey) {
        m_drawnKey = key;
        m_drawn = QPixmap(pixels);
        m_drawn.setDevicePixelRatio(dpr);
        m_drawn.fill(Qt::transparent);
        drawCells(m_drawn, cells);
    }
    QPainter(this).drawPixmap(0, 0, m_drawn);
}

void MultipleProfile::drawCells(QPixmap& target, const QList<VopaProfileCell>& cells) {
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < cells.size(); ++i) {
        const VopaProfileCell& cell = cells.at(i);
        const QString url = m_urls.value(i);
        // Half a pixel inwards, so the pen one pixel wide lies wholly within the cell.
        const QPainterPath outline = roundedPath(cell.box.adjusted(0.5, 0.5, -0.5, -0.5), cell.radius);
        p.setPen(Qt::NoPen);
        p.setBrush(cell.background);
        p.drawPath(outline);
        const QPainterPath clip = roundedPath(cell.box.adjusted(1, 1, -1, -1), cell.clip);
        // A cell without a member picture shows the default one; a failed picture the school's.
        const QPixmap* shown = nullptr;
        if (url.isEmpty()) {
            shown = &VopaDefault::profile_default();
        } else {
            const Picture& pic = m_pictures[url];
            // While a picture is loading nothing is chosen, and the cell shows its background and
            // border under the spinner.
            if (pic.done)
                shown = pic.pixmap.isNull() ? &VopaDefault::school_default() : &pic.pixmap;
        }
        if (shown && !shown->isNull()) {
            // The clip is undone before the border is drawn; left in place it would cut the border
            // off, along with the cells that follow.
            p.save();
            p.setClipPath(clip);
            vopaDrawCover(p, cell.box.adjusted(1, 1, -1, -1), *shown);
            p.restore();
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_cells == 1 ? QColor(0xE0, 0xE0, 0xE0) : kBorder, 1));
        p.drawPath(outline);
    }
}
