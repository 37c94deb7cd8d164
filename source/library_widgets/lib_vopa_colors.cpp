/*
 * Supplies the colours, fonts, palettes, divider lines and default pictures that widgets share,
 * and two helpers that scale a pixmap into a rectangle. The colour functions keep no state of
 * their own here, while vopaFont() keeps a cache for each thread. vopaApplyTheme() ties style,
 * palette and font families together and has to install the style first, because the sub-window
 * palette starts from the installed style's standard palette.
 */
#include "library_widgets/lib_vopa_colors.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_random_color.h"
#include "library_widgets/lib_vopa_scroll_style.h"

#include <QApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QRandomGenerator>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB transfer curve, giving 0 to 1 in linear light. Channels up to 10 take the
// straight part (10 / 255 = 0.039); 11 and above take the power curve.
double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Truncates and does not round: 127.5 becomes 127.
int clampChannel(double v) { return int(std::clamp(v, 0.0, 255.0)); }

} // namespace

// The weights are those of relative luminance and add up to 1. Grey 187 gives about 0.497 and so
// white, grey 188 about 0.503 and so black. Alpha plays no part.
QColor VopaColors::getBWContrastColor(const QColor& color) {
    const double l = 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
    return l > 0.5 ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

QColor VopaColors::geRandomColor() {
    auto* rng = QRandomGenerator::global();
    return QColor(191 - rng->bounded(128), 191 - rng->bounded(128), 191 - rng->bounded(128));
}

QColor VopaColors::getRandomColor() { return vopaRandomItemColor(); }

// Scales each channel by itself, so a channel that reaches 255 stops there and the hue can shift:
// 230 at factor 1.2 would be 276 and becomes 255. The result is opaque whatever alpha came in.
QColor VopaColors::adjustBrightness(const QColor& color, double factor) {
    return QColor(clampChannel(color.red() * factor), clampChannel(color.green() * factor),
                  clampChannel(color.blue() * factor));
}

// The approval flag matters for two types only. Without it FORM_BOXMESSAGE takes the BOXMESSAGE
// colours, but RCV_FORM_BOXMESSAGE drops through to the last pair, which also serves unknown and
// empty types.
QPair<QColor, QColor> VopaColors::get_colorlist_from_boxType(const QString& boxType, bool hasApproval) const {
    const QString t = boxType.toUpper();
    auto pair = [](QRgb a, QRgb b) { return QPair<QColor, QColor>(vopaArgb(a), vopaArgb(b)); };
    if (t == QLatin1String("PRIVATE") || t == QLatin1String("PRIVATE_FORM"))
        return pair(0xFF1578E3, 0xFF6EA9E6);
    if (t == QLatin1String("PUBLIC"))
        return pair(0xFF000000, 0xFF252525);
    if (t == QLatin1String("PUBLIC_FORM"))
        return pair(0xFF47776B, 0xFF60AB80);
    if (t == QLatin1String("BOXMESSAGE"))
        return pair(0xFF061C31, 0xFF255A8D);
    if (t == QLatin1String("FORM_BOXMESSAGE"))
        return hasApproval ? pair(0xFFFF4000, 0xFFFF0000) : pair(0xFF061C31, 0xFF255A8D);
    if (t == QLatin1String("RCV_FORM_BOXMESSAGE") && hasApproval)
        return pair(0xFFFF4000, 0xFFFF0000);
    if (t == QLatin1String("STUDENT_HISTORY"))
        return pair(0xFFFF8900, 0xFFE0A400);
    return pair(0xFF7B629A, 0xFFBE3258);
}

// Black at ratio 0.25 gives 252 × 0.75 = 189 for red and green and 254 × 0.75 = 190.5, rounded to
// 191, for blue. The clamp matters only for ratios outside 0 to 1, such as black at ratio 2, where
// the sum is negative.
QColor mixColors(const QColor& color, double ratio) {
    const QColor base = vopaArgb(VopaPalette::offWhite);
    auto mix = [ratio](int c, int b) { return int(std::round(c * ratio + b * (1.0 - ratio))); };
    return QColor(std::clamp(mix(color.red(), base.red()), 0, 255), std::clamp(mix(color.green(), base.green()), 0, 255),
                  std::clamp(mix(color.blue(), base.blue()), 0, 255));
}

QStringList vopaFontFamilies() {
    return {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans")};
}

QFont vopaFont(int pixelSize, int weight) {
    // Rows of long lists ask for their fonts on every layout and paint: one font per size and
    // weight, made once, so its engine is looked up once too. Made anew when the application's font
    // (which fills in what is not set here) changes.
    struct Fonts {
        QFont base;
        QHash<quint64, QFont> made;
    };
    // One cache per thread needs no lock.
    thread_local Fonts fonts;
    const QFont base = qGuiApp ? QGuiApplication::font() : QFont();
    // A font picks up the application's values for what it does not set, so entries made under the
    // old application font are stale.
    if (!(base == fonts.base)) {
        fonts.made.clear();
        fonts.base = base;
    }
    // Qt rejects pixel sizes of zero or less. Clamping before the key is built lets such requests
    // share the entry for size 1.
    pixelSize = std::max(1, pixelSize);
    // The size fills the upper 32 bits and the weight the lower 32, so no two pairs share a key.
    const quint64 key = (quint64(quint32(pixelSize)) << 32) | quint32(weight);
    auto it = fonts.made.constFind(key);
    if (it == fonts.made.constEnd()) {
        QFont f;
        f.setFamilies(vopaFontFamilies());
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Weight(weight));
        it = fonts.made.insert(key, f);
    }
    return *it;
}

namespace {

// Setting a role without naming a group writes it for the active, inactive and disabled groups
// alike. Colours for the disabled group therefore have to be set after this call, or it overwrites
// them.
void commonRoles(QPalette& p) {
    const QColor white(255, 255, 255);
    // Text selection: the brand colour at half strength, black text on it.
    p.setColor(QPalette::Highlight, vopaArgb(0x806EA9E6));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Window, white);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::Shadow, vopaArgb(0xFFBABABA));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
}

} // namespace

QPalette VopaThemeWidget() {
    QPalette p(Qt::white);
    commonRoles(p);
    const QColor white(255, 255, 255);
    p.setColor(QPalette::Button, white);
    p.setColor(QPalette::AlternateBase, white);
    p.setColor(QPalette::ToolTipBase, white);
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, vopaArgb(0xFFBABABA));
    p.setColor(QPalette::Link, vopaArgb(VopaPalette::brand));
    p.setColor(QPalette::Mid, vopaArgb(0x1F000000));
    p.setColor(QPalette::Disabled, QPalette::Text, vopaArgb(0x61000000));
    p.setColor(QPalette::Disabled, QPalette::WindowText, vopaArgb(0x61000000));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, vopaArgb(0x61000000));
    return p;
}

// Roles that commonRoles() does not set keep the style's own colours, unlike in VopaThemeWidget(),
// which starts from a palette built on white.
QPalette VopaThemeWidgetx() {
    QPalette p = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    commonRoles(p);
    return p;
}

void vopaApplyTheme(QApplication& app, bool subWindow) {
    // A repeated call keeps the style already in place. QApplication owns the style passed to it
    // and deletes the one it replaces.
    if (!qobject_cast<VopaScrollStyle*>(QApplication::style()))
        QApplication::setStyle(new VopaScrollStyle);
    app.setPalette(subWindow ? VopaThemeWidgetx() : VopaThemeWidget());
    // Starting from the current font keeps its size and weight and changes only the families. The
    // change also makes vopaFont() drop its cached fonts at the next call.
    QFont f = app.font();
    f.setFamilies(vopaFontFamilies());
    app.setFont(f);
}

namespace {

// A plain line of one colour; thickness fixed along one direction.
class VopaLine : public QWidget {
public:
    VopaLine(QColor color, Qt::Orientation o, QWidget* parent) : QWidget(parent), m_color(color) {
        if (o == Qt::Horizontal) {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        } else {
            setFixedWidth(1);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

// With a side margin the line sits in a holder, because the line paints its whole area. That
// branch suits horizontal lines only: it fixes the height at 1 and insets left and right. Both
// forms carry the same object name, so a search by name finds either.
QWidget* line(QRgb argb, Qt::Orientation o, int sideMargin, QWidget* parent) {
    if (sideMargin == 0) {
        auto* l = new VopaLine(vopaArgb(argb), o, parent);
        l->setObjectName(QStringLiteral("vopaDivider"));
        return l;
    }
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("vopaDivider"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(sideMargin, 0, sideMargin, 0);
    lay->setSpacing(0);
    lay->addWidget(new VopaLine(vopaArgb(argb), o, row));
    row->setFixedHeight(1);
    return row;
}

// 0xFF9E9E9E at 25 % opacity.
constexpr QRgb kGrey25 = 0x409E9E9E;

} // namespace

QWidget* VopaDivider::divider_h1grey_forever(QWidget* parent) { return line(0x20000000, Qt::Horizontal, 0, parent); }
QWidget* VopaDivider::divider_h1wgrey25_forever(QWidget* parent) { return line(kGrey25, Qt::Horizontal, 0, parent); }
QWidget* VopaDivider::divider_h1white50_forever(QWidget* parent) { return line(0x80FFFFFF, Qt::Horizontal, 0, parent); }
QWidget* VopaDivider::divider_161grey(QWidget* parent) { return line(0x0D000000, Qt::Horizontal, 16, parent); }
QWidget* VopaDivider::divider_h1wgrey25(QWidget* parent) { return line(kGrey25, Qt::Horizontal, 16, parent); }
QWidget* VopaDivider::divider_h1black12(QWidget* parent) { return line(0x1F000000, Qt::Horizontal, 16, parent); }
QWidget* VopaDivider::divider_h1white50(QWidget* parent) { return line(0x80FFFFFF, Qt::Horizontal, 16, parent); }
QWidget* VopaDivider::divider_w1grey_forever(QWidget* parent) { return line(0x20000000, Qt::Vertical, 0, parent); }

const QPixmap& VopaDefault::profile_default() {
    // Loaded at the first call and not at program start, since a QPixmap needs the application
    // object to exist. If the resource cannot be loaded the pixmap is null, and the drawing
    // helpers below then draw nothing.
    static const QPixmap p(QStringLiteral(":/default_profile.png"));
    return p;
}

const QPixmap& VopaDefault::school_default() {
    static const QPixmap p(QStringLiteral(":/school_default_hd.png"));
    return p;
}

// Takes the larger scale and cuts the overhang from the source. A 200 × 200 pixmap on a 100 × 50
// target scales by 0.5, so the source is the 200 × 100 strip that starts at y = 50.
void vopaDrawCover(QPainter& p, const QRectF& target, const QPixmap& pixmap) {
    // Also keeps the divisions below away from zero sizes.
    if (pixmap.isNull() || target.isEmpty())
        return;
    const QSizeF src = pixmap.size();
    const double scale = std::max(target.width() / src.width(), target.height() / src.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pixmap, source);
    p.restore();
}

// Takes the smaller scale and shrinks the destination instead of the source. A 200 × 200 pixmap in
// a 100 × 50 target scales by 0.25 and lands as 50 × 50, 25 px in from the left. Small pixmaps are
// enlarged too.
void vopaDrawContain(QPainter& p, const QRectF& target, const QPixmap& pixmap) {
    if (pixmap.isNull() || target.isEmpty())
        return;
    const QSizeF src = pixmap.size();
    const double scale = std::min(target.width() / src.width(), target.height() / src.height());
    const QSizeF shown(src.width() * scale, src.height() * scale);
    const QRectF dest(QPointF(target.center().x() - shown.width() / 2, target.center().y() - shown.height() / 2), shown);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(dest, pixmap, QRectF(QPointF(0, 0), src));
    p.restore();
}
