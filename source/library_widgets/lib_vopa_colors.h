#pragma once

#include <QColor>
#include <QFont>
#include <QPair>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

// The client's colours. All colours are 32-bit ARGB.
namespace VopaPalette {
inline constexpr QRgb brand = 0xFF6EA9E6;
inline constexpr QRgb neutralGrey = 0xFFBABABA;
inline constexpr QRgb offWhite = 0xFFFCFCFE;
inline constexpr QRgb secondaryText = 0xBA000000;
} // namespace VopaPalette

inline QColor vopaArgb(QRgb argb) { return QColor::fromRgba(argb); }

class VopaColors {
public:
    // Black on light colours (relative luminance above 0.5), white otherwise.
    static QColor getBWContrastColor(const QColor& color);
    // Channels from 64 to 191 (the spelling is the system's own).
    static QColor geRandomColor();
    // Channels from 112 to 239.
    static QColor getRandomColor();
    static QColor adjustBrightness(const QColor& color, double factor);
    // Start and end of a box card's gradient by box type (case does not matter).
    QPair<QColor, QColor> get_colorlist_from_boxType(const QString& boxType, bool hasApproval) const;
};

// Blends with the off-white base: ratio 1 gives the colour, 0 the base.
QColor mixColors(const QColor& color, double ratio);

// The font of the kit; Korean must render, also offscreen, so the families are named explicitly.
QStringList vopaFontFamilies();
QFont vopaFont(int pixelSize, int weight = 400);

// The two application themes: the main window's and the sub-window's.
QPalette VopaThemeWidget();
QPalette VopaThemeWidgetx();
// Installs palette and font; `subWindow` picks the sub-window theme.
void vopaApplyTheme(QApplication& app, bool subWindow = false);

// The divider lines; each call makes a new line widget.
class VopaDivider {
public:
    static QWidget* divider_h1grey_forever(QWidget* parent = nullptr);
    static QWidget* divider_h1wgrey25_forever(QWidget* parent = nullptr);
    static QWidget* divider_h1white50_forever(QWidget* parent = nullptr);
    static QWidget* divider_161grey(QWidget* parent = nullptr);
    static QWidget* divider_h1wgrey25(QWidget* parent = nullptr);
    static QWidget* divider_h1black12(QWidget* parent = nullptr);
    static QWidget* divider_h1white50(QWidget* parent = nullptr);
    static QWidget* divider_w1grey_forever(QWidget* parent = nullptr);
};

// The shared default pictures, loaded once.
class VopaDefault {
public:
    static const QPixmap& profile_default();
    static const QPixmap& school_default();
};

// Draws `pixmap` scaled to cover `target` (cropped, centred), smoothly.
class QPainter;
void vopaDrawCover(QPainter& p, const QRectF& target, const QPixmap& pixmap);
// Draws `pixmap` scaled to fit inside `target` (letter-boxed).
void vopaDrawContain(QPainter& p, const QRectF& target, const QPixmap& pixmap);
