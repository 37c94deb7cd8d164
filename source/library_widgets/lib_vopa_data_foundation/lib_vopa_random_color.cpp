/*
 * Draws each channel separately as 112 plus 0 to 127, since bounded(128) excludes 128 itself.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_random_color.h"

#include <QRandomGenerator>

QColor vopaRandomItemColor() {
    auto* rng = QRandomGenerator::global();
    const int r = 112 + int(rng->bounded(128));
    const int g = 112 + int(rng->bounded(128));
    const int b = 112 + int(rng->bounded(128));
    return QColor(r, g, b);
}
