/*
 * Turns the state of a box card or of a received response into a paint model, measures that model
 * and draws it with a QPainter. Both boxCardPaintModel overloads read a state into the model;
 * sizing and painting then work from the model, the pictures and the target rectangle.
 * boxCardHeight and paintBoxCard work out the picture height separately but share footerHeight, so
 * a change to the layout in one has to be matched in the other. Design lengths are multiplied by
 * the model's scale where they are used, while the outer margins are stored already scaled.
 */
#include "library_widgets/lib_vopa_box_card_paint.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_isolate.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_vertical_bar_graph.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHeader = 50;
// Equals the sum in footerHeight without a description: 8 + 16 + 4 + 32 + 8 = 68. A change to
// those paddings has to be carried over here, or list cards lose their alignment.
constexpr double kListFooter = 68;
const QColor kFooter(0xF0, 0xF3, 0xF7);

QFont fontAt(double px, int weight) {
    QFont f = vopaFont(1, weight);
    // Replaces the size passed to vopaFont. Pixel sizes are whole numbers, so 11 at scale 1.25
    // gives 13.75 and becomes 14; the floor of 1 is there because Qt rejects a pixel size of zero
    // or less. Text therefore grows in steps while the boxes around it scale smoothly.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    return f;
}

QString iconFor(const QString& type) {
    // An empty type, as a response without a parent box passes, also takes the message icon.
    return type == QLatin1String("STUDENT_HISTORY") ? QStringLiteral(":/icons/history_edu.svg")
                                                    : QStringLiteral(":/vopa_icons/vopa_box_message.svg");
}

QString ownerLine(const UserPtr& user, const QString& boxcode) {
    // A null user is shown under the placeholder's name, so the owner line needs no loaded user.
    QString name = getUserNameFromInfomation(user ? *user : User::placeholder());
    if (DEBUGFLAG)
        name += QStringLiteral(" #") + boxcode;
    return name;
}

QString dateOf(const RecordTime& t) { return getLocalTimeFormatString(t.toUtcText()); }

// The common part of both cards.
void fillCommon(BoxCardPaintModel& m, BoxCardForm form, double scale, double width, const QString& displayType,
                bool hasApproval, const QString& title) {
    m.form = form;
    m.scale = scale;
    m.baseWidth = width;
    // Width must not be zero. Stored as a ratio so that a list picture follows the card's inner
    // width: at width 250 and scale 1 the inner width is 250 - 6 = 244 and the picture is 244 * 86
    // / 250, about 83.9 high.
    m.pictureRatio = 86.0 / width;
    m.bordered = form != BoxCardForm::chat;
    m.header = VopaColors().get_colorlist_from_boxType(displayType, hasApproval);
    m.title = title;
    m.showDescription = form != BoxCardForm::list;
}

// The margin around a card outside chat form.
QMarginsF framedOuter(double s) { return QMarginsF(2.5 * s, 2.5 * s, 2.5 * s, 2.5 * s); }

// The text width inside the description band, which paintBoxCard draws 8 units wider for a padding
// of 4 on either side. At width 250 and scale 1 this is 238.75 - 16 = 222.75. Measuring and
// painting must share this value, or the lines would wrap differently from the count.
double descriptionWidth(const BoxCardPaintModel& m) { return 0.955 * m.baseWidth * m.scale - 16 * m.scale; }

double descriptionHeight(const BoxCardPaintModel& m) {
    if (!m.showDescription)
        return 0;
    const QFontMetricsF fm(fontAt(11 * m.scale, 400));
    const QRectF r = fm.boundingRect(QRectF(0, 0, descriptionWidth(m), 1e6), Qt::TextWordWrap, m.description);
    // Turns the wrapped height into a line count between 1 and descriptionLines. Text that wraps
    // to 5 lines under a limit of 3 gets a band of 3 line spacings plus 8 units of padding.
    const double lines = std::min<double>(m.descriptionLines, std::max(1.0, std::round(r.height() / fm.lineSpacing())));
    return lines * fm.lineSpacing() + 8 * m.scale;
}

double footerHeight(const BoxCardPaintModel& m) {
    const double s = m.scale;
    if (m.form == BoxCardForm::list)
        return kListFooter * s;
    // Date, description band and owner line between paddings of 8.
    return 8 * s + 16 * s + descriptionHeight(m) + 4 * s + 32 * s + 8 * s;
}

// Shared by the painting and by the footer, which reserves room for the status. Without text the
// result is an empty size whose width is not usable, so callers test isEmpty() before they read
// it.
QSizeF statusSize(const BoxStatusArea& a, double s) {
    if (a.kind == BoxStatusArea::Kind::graph)
        return verticalBarGraphGeometry(true, s, a.counts.total, a.counts.done, a.counts.unread).size;
    if (a.text.isEmpty())
        return {};
    const QFontMetricsF fm(fontAt(12 * s, 700));
    QSizeF size = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignRight, a.text).size();
    // Room for the padding that paintStatus takes off again: 4 units left and right, 2 above and
    // below.
    if (a.frosted)
        size += QSizeF(8 * s, 4 * s);
    return size;
}

// Paints the status area with its bottom right corner at `bottomRight`.
void paintStatus(QPainter& p, const BoxStatusArea& a, QPointF bottomRight, double s) {
    const QSizeF size = statusSize(a, s);
    if (size.isEmpty())
        return;
    const QRectF box(bottomRight - QPointF(size.width(), size.height()), size);
    if (a.kind == BoxStatusArea::Kind::graph) {
        p.save();
        p.translate(box.topLeft());
        // Built from the same arguments as in statusSize, so the drawn graph fills the box that
        // was measured for it.
        paintVerticalBarGraph(p, verticalBarGraphGeometry(true, s, a.counts.total, a.counts.done, a.counts.unread));
        p.restore();
        return;
    }
    p.save();
    QRectF text = box;
    if (a.frosted) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor panel(0xFC, 0xFC, 0xFE);
        panel.setAlphaF(0.3);
        p.setBrush(panel);
        p.drawRoundedRect(box, 8 * s, 8 * s);
        text = box.adjusted(4 * s, 2 * s, -4 * s, -2 * s);
    }
    p.setFont(fontAt(12 * s, 700));
    p.setPen(a.color.isValid() ? a.color : QColor(0x21, 0x21, 0x21));
    p.drawText(text, Qt::AlignRight | Qt::AlignBottom, a.text);
    p.restore();
}

void paintBadge(QPainter& p, const BoxBadge& b, QPointF centre) {
    if (!b.shown)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(b.disc);
    p.drawEllipse(centre, b.radius, b.radius);
    // The pixmap is made at a whole-pixel size but drawn into the exact fractional rectangle
    // below, which keeps it centred on the disc. Radius and icon size are used as they come; no
    // scale is applied here.
    const QSize side(int(std::lround(b.iconSize)), int(std::lround(b.iconSize)));
    const QPixmap icon = vopaTintedSvg(boxBadgeIconResource(b.icon), QColor(0xFC, 0xFC, 0xFE), side, p.device()->devicePixelRatioF());
    p.drawPixmap(QRectF(centre - QPointF(b.iconSize / 2, b.iconSize / 2), QSizeF(b.iconSize, b.iconSize)), icon,
                 QRectF(icon.rect()));
    p.restore();
}

// Cover, aligned near the top so that the head of the page shows.
void paintPicture(QPainter& p, const QRectF& target, const QPixmap& pm) {
    if (pm.isNull() || target.isEmpty())
        return;
    const QSizeF src = pm.size();
    // The larger ratio makes the picture fill the target on both axes; the surplus on the other
    // axis is cropped through the source rectangle.
    const double k = std::max(target.width() / src.width(), target.height() / src.height());
    const QSizeF shown(target.width() / k, target.height() / k);
    // Skips 7.5% of the surplus height, where centring would skip half. A 200 x 400 picture in a
    // 200 x 100 target has k = 1 and a surplus of 300, so the visible part starts at 22.5.
    const double y = (src.height() - shown.height()) * (1 - 0.85) / 2;
    const double x = (src.width() - shown.width()) / 2;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pm, QRectF(QPointF(x, y), shown));
    p.restore();
}

} // namespace

QStringList vopaTwoLineTitle(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    // Prefers word boundaries but breaks inside a word that is wider than the line, so a long
    // unbroken title still fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int secondStart = -1;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // Only the start of the second line is needed. The whole remaining text goes to
            // elidedText, so the ellipsis stands for everything that follows, not just for the end
            // of a laid-out second line.
            secondStart = line.textStart();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (secondStart >= 0) {
        const QFontMetricsF fm(font);
        lines << fm.elidedText(text.mid(secondStart).trimmed(), Qt::ElideRight, width);
    }
    return lines;
}

BoxCardPaintModel boxCardPaintModel(BoxCardState& state) {
    BoxCardPaintModel m;
    const BoxCardInputs& in = state.inputs();
    // Without a box the default model is returned, with empty texts and list form.
    if (!in.box)
        return m;
    const BoxMain& box = *in.box;
    const BoxCardForm form = state.form();
    fillCommon(m, form, in.scale, in.flexiable_width, state.displayType(), box.hasApproval, box.title);
    m.headerIcon = iconFor(box.type);
    const double s = in.scale;
    m.outer = form == BoxCardForm::chat ? QMarginsF() : framedOuter(s);
    m.hovered = state.hovered;
    m.selected = in.isSelected && form != BoxCardForm::chat;
    m.date = dateOf(box.moditydate);
    m.description = box.desc.isEmpty() ? QStringLiteral("...") : box.desc;
    m.descriptionLines = form == BoxCardForm::review ? 10 : 3;
    m.ownerName = ownerLine(state.owner, box.boxcode);
    m.status = state.buildStatus();
    const bool message = box.type.contains(QLatin1String("BOXMESSAGE"));
    // Footer and overlay exclude each other here: the footer needs list form, the overlay review
    // or chat form. When neither applies, as on a list card of another type, the status is still
    // stored but paintBoxCard does not draw it.
    m.statusInFooter = form == BoxCardForm::list && message;
    if (form == BoxCardForm::review) {
        m.statusOverlay = true;
        // Unscaled, unlike the outer margins; paintBoxCard applies the scale, so at scale 2 this
        // becomes 32 and 10.
        m.overlayFromBottomRight = QPointF(16, 5);
    } else if (form == BoxCardForm::chat && state.approvalBox) {
        m.statusOverlay = true;
        m.overlayFromBottomRight = QPointF(8, 5);
    }
    m.badge = state.badge();
    return m;
}

BoxCardPaintModel boxCardPaintModel(BoxRCVCardState& state) {
    BoxCardPaintModel m;
    const BoxRCVCardInputs& in = state.inputs();
    if (!in.response)
        return m;
    const BoxCardForm form = in.isChatItem ? BoxCardForm::chat : BoxCardForm::list;
    // May be null. The card then has an empty title, no approval, the message icon and "..." as
    // its description.
    const BoxMainPtr& parent = state.parentBox;
    fillCommon(m, form, in.scale, in.width, state.displayType(), parent && parent->hasApproval,
               parent ? parent->title : QString());
    m.headerIcon = iconFor(parent ? parent->type : QString());
    const double s = in.scale;
    // The chat form has margins above and to the right only, so boxCardWidth grows by 8 units and
    // the card sits at the lower left of its rectangle.
    m.outer = form == BoxCardForm::chat ? QMarginsF(0, 8 * s, 8 * s, 0) : framedOuter(s);
    m.hovered = state.hovered;
    m.shadowOpacity = 0.3;
    m.date = dateOf(in.response->moditydate);
    m.description = !parent || parent->desc.isEmpty() ? QStringLiteral("...") : parent->desc;
    m.descriptionLines = 10;
    m.ownerName = ownerLine(state.sender, parent ? parent->boxcode : QString());
    m.status = state.buildStatus();
    m.statusInFooter = form == BoxCardForm::list;
    if (form == BoxCardForm::chat) {
        m.statusOverlay = true;
        m.overlayFromBottomRight = QPointF(13, 5);
    }
    m.badge = state.badge();
    return m;
}

double boxCardWidth(const BoxCardPaintModel& m) { return m.baseWidth * m.scale + m.outer.left() + m.outer.right(); }

QSizeF boxCardListSize(double scale, double width) {
    BoxCardPaintModel m;
    // An empty title and type are enough because no text affects a list card's size: the footer is
    // constant and the description is hidden. Both kinds use the same framed margins in list form.
    fillCommon(m, BoxCardForm::list, scale, width, QString(), false, QString());
    m.outer = framedOuter(scale);
    return {boxCardWidth(m), boxCardHeight(m)};
}

double boxCardHeight(const BoxCardPaintModel& m) {
    const double s = m.scale;
    const double inset = m.bordered ? 3 * s : 0;
    const double inner = m.baseWidth * s - 2 * inset;
    // Stays 0 in review form, so the result there is the height without a picture. A list card of
    // width 250 at scale 1 comes to 5 + 6 + 50 + 83.9 + 68, about 212.9.
    double picture = 0;
    if (m.form == BoxCardForm::list)
        picture = inner * m.pictureRatio;
    else if (m.form == BoxCardForm::chat)
        picture = inner * 9.0 / 16.0;
    return m.outer.top() + m.outer.bottom() + 2 * inset + kHeader * s + picture + footerHeight(m);
}

void paintBoxCard(QPainter& p, const QRectF& rect, const BoxCardPaintModel& m, const BoxCardPictures& pictures) {
    const double s = m.scale;
    // The rectangle passed in includes the outer margins; the shadow is drawn into the space below
    // the card.
    const QRectF card = rect.marginsRemoved(m.outer);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Shadow, then the frame: blue fill when selected, the hover border over it.
    QColor shadow(0x60, 0x60, 0x60);
    shadow.setAlphaF(m.shadowOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(card.translated(0, 1.5 * s), 16 * s, 16 * s);
    p.setBrush(m.selected ? QColor(0x1E, 0x88, 0xE5) : QColor(Qt::white));
    p.drawRoundedRect(card, 16 * s, 16 * s);
    if (m.bordered && m.hovered) {
        p.setPen(QPen(QColor(0x6E, 0xA9, 0xE6), 3 * s));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so an inset of half its width makes the stroke cover
        // exactly the 3-unit frame. The radii follow: 16 outside, 14.5 at the stroke's middle, 13
        // for the content. The content is clipped inside the frame, which keeps the selection or
        // hover colour visible around it.
        p.drawRoundedRect(card.adjusted(1.5 * s, 1.5 * s, -1.5 * s, -1.5 * s), 14.5 * s, 14.5 * s);
    }
    const double inset = m.bordered ? 3 * s : 0;
    const QRectF inner = card.adjusted(inset, inset, -inset, -inset);
    const double radius = m.bordered ? 13 * s : 16 * s;
    QPainterPath clip;
    clip.addRoundedRect(inner, radius, radius);
    p.setClipPath(clip);

    // Header.
    const QRectF header(inner.left(), inner.top(), inner.width(), kHeader * s);
    QLinearGradient gradient(header.topLeft(), header.bottomRight());
    gradient.setColorAt(0, m.header.first);
    gradient.setColorAt(1, m.header.second);
    p.fillRect(header, gradient);
    const double iconSide = 24 * s;
    const QRectF iconRect(header.left() + 12 * s, header.center().y() - iconSide / 2, iconSide, iconSide);
    const QPixmap icon = vopaTintedSvg(m.headerIcon, Qt::white, iconRect.size().toSize(), p.device()->devicePixelRatioF());
    p.drawPixmap(iconRect, icon, QRectF(icon.rect()));
    const QFont titleFont = fontAt(14 * s, 700);
    // The text starts 12 + 24 + 8 = 44 units into the header. On a framed card of width 250 it may
    // take 185 of the 244 inside, which leaves 15 free at the right.
    const double titleW = (m.baseWidth - 65) * s;
    const QStringList titleLines = vopaTwoLineTitle(m.title, titleFont, titleW);
    const QFontMetricsF tfm(titleFont);
    const double titleH = titleLines.size() * tfm.lineSpacing();
    p.setFont(titleFont);
    p.setPen(Qt::white);
    double ty = header.center().y() - titleH / 2;
    for (const QString& line : titleLines) {
        p.drawText(QRectF(iconRect.right() + 8 * s, ty, titleW, tfm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   vopaIsolated(line));
        ty += tfm.lineSpacing();
    }

    // Picture and footer.
    const double footerH = footerHeight(m);
    // The review form gives its picture whatever height is left. List and chat override this with
    // the ratios used in boxCardHeight, and there any extra height goes to the footer instead.
    double pictureH = inner.height() - header.height() - footerH;
    if (m.form == BoxCardForm::list)
        pictureH = inner.width() * m.pictureRatio;
    else if (m.form == BoxCardForm::chat)
        pictureH = inner.width() * 9.0 / 16.0;
    const QRectF picture(inner.left(), header.bottom(), inner.width(), std::max(0.0, pictureH));
    p.fillRect(picture, QColor(0xE0, 0xE4, 0xEA));
    if (pictures.thumbnailLoading) {
        p.setPen(QPen(QColor(0xFC, 0xFC, 0xFE), 2));
        // Qt counts arc angles in sixteenths of a degree, so this is a three-quarter circle. Its
        // size of 24 does not follow the scale.
        p.drawArc(QRectF(picture.center() - QPointF(12, 12), QSizeF(24, 24)), 0, 270 * 16);
    } else {
        // A null thumbnail that is no longer loading means there is no picture, so the default one
        // is shown.
        paintPicture(p, picture, pictures.thumbnail.isNull() ? VopaDefault::school_default() : pictures.thumbnail);
    }
    const QRectF footer(inner.left(), picture.bottom(), inner.width(), inner.bottom() - picture.bottom());
    p.fillRect(footer, kFooter);

    // The left column, standing on the footer's bottom.
    const double left = footer.left() + 8 * s;
    // The column is laid out upwards: y is the lower limit for the next element, first the
    // portrait, then the description if shown, then the date. Extra footer height therefore opens
    // up above the date.
    double y = footer.bottom() - 8 * s;
    const double side = 32 * s;
    const QRectF face(left, y - side, side, side);
    QPainterPath faceClip;
    faceClip.addRoundedRect(face, vopaProfileCornerRadius(side), vopaProfileCornerRadius(side));
    p.save();
    // Intersecting keeps the rounded clip of the card in force; the surrounding save and restore
    // drop the portrait's clip again before the name is drawn.
    p.setClipPath(faceClip, Qt::IntersectClip);
    vopaDrawCover(p, face, pictures.ownerPicture.isNull() ? VopaDefault::profile_default() : pictures.ownerPicture);
    p.restore();
    const QFont nameFont = fontAt(12 * s, 500);
    // Left empty when the status is not in the footer, so the name and the date then use the full
    // width.
    const QSizeF status = m.statusInFooter ? statusSize(m.status, s) : QSizeF();
    // Subtracts the gap of 6 after the portrait, the right padding of 8 and any status with its
    // own gap. In a framed list card of width 250 that leaves 244 - 40 - 14 = 190, or 134 beside a
    // status 50 wide.
    const double nameW = footer.right() - face.right() - 6 * s - 8 * s - (status.isEmpty() ? 0 : status.width() + 6 * s);
    p.setFont(nameFont);
    p.setPen(QColor(0x21, 0x21, 0x21));
    p.drawText(QRectF(face.right() + 6 * s, face.top(), std::max(0.0, nameW), side), Qt::AlignLeft | Qt::AlignVCenter,
               vopaIsolated(QFontMetricsF(nameFont).elidedText(m.ownerName, Qt::ElideRight, std::max(0.0, nameW))));
    y = face.top() - 4 * s;
    if (m.showDescription) {
        const double bandH = descriptionHeight(m);
        // Starts 4 units left of the column so that the padded text lines up with the portrait and
        // the date.
        const QRectF band(left - 4 * s, y - bandH, 0.955 * m.baseWidth * s - 8 * s, bandH);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFC, 0xFC, 0xFE));
        p.drawRoundedRect(band, 6 * s, 6 * s);
        const QFont descFont = fontAt(11 * s, 400);
        const QFontMetricsF dfm(descFont);
        p.setFont(descFont);
        p.setPen(QColor(0x42, 0x42, 0x42));
        const QRectF textRect(band.left() + 4 * s, band.top() + 4 * s, descriptionWidth(m), bandH - 8 * s);
        p.save();
        // drawText does not stop at the line limit. The clip is a whole number of line spacings
        // high, so longer text is cut between lines, without an ellipsis.
        p.setClipRect(textRect, Qt::IntersectClip);
        p.drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, vopaIsolated(m.description));
        p.restore();
        y = band.top();
    }
    const QFont dateFont = fontAt(11 * s, 300);
    const QFontMetricsF datefm(dateFont);
    p.setFont(dateFont);
    p.setPen(QColor(0x61, 0x61, 0x61));
    // The status grows upwards from the footer's bottom and can reach the date's row, so the date
    // gives up the same width as the name.
    const double dateW = footer.width() - 16 * s - (status.isEmpty() ? 0 : status.width() + 6 * s);
    p.drawText(QRectF(left, y - datefm.lineSpacing() - 2 * s, std::max(0.0, dateW), datefm.lineSpacing()),
               Qt::AlignLeft | Qt::AlignVCenter, datefm.elidedText(m.date, Qt::ElideRight, std::max(0.0, dateW)));

    if (m.statusInFooter)
        paintStatus(p, m.status, QPointF(footer.right() - 10 * s, footer.bottom() - 8 * s), s);
    // The overlay and the badge are placed against the card's outer edge, not the inner area, so
    // the rounded clip must be off or it could cut them. The final restore brings back the
    // caller's clip state.
    p.setClipping(false);
    if (m.statusOverlay)
        paintStatus(p, m.status,
                    QPointF(card.right() - m.overlayFromBottomRight.x() * s, card.bottom() - m.overlayFromBottomRight.y() * s), s);
    if (m.badge.shown)
        paintBadge(p, m.badge, QPointF(card.right() - m.badge.radius - 4 * s, card.top() + m.badge.radius + 4 * s));
    p.restore();
}
