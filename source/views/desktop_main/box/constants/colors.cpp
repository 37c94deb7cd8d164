/*
 * Lightens each channel towards white and drops alpha: 0 becomes 204, 255 stays 255.
 */
#include "views/desktop_main/box/constants/colors.h"

#include <cmath>

QColor mixColors(const QColor& color) {
    const QColor rgb = color.toRgb();
    const auto mix = [](int channel) { return int(std::lround(0.2 * channel + 0.8 * 255)); };
    return QColor(mix(rgb.red()), mix(rgb.green()), mix(rgb.blue()));
}
