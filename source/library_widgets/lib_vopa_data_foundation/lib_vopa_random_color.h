#pragma once

#include <QColor>

// The random colour of new box items, shared by the widgets' palette and the box store, which links no
// widget code. Opaque, each channel from 112 to 239.
QColor vopaRandomItemColor();
