/*
 * Resolves named durations from one process-wide table that has no lock. An override wins and is
 * returned unscaled, even when it is zero.
 */
#include "platform/vopa_timing.h"

#include <QHash>

#include <cmath>

namespace VopaTiming {

namespace {
struct Table {
    QHash<QString, int> overrides;
    double scale = 1.0;
};
Table& table() {
    static Table t;
    return t;
}
} // namespace

int ms(const char* name, int defaultMs) {
    const Table& t = table();
    const auto it = t.overrides.constFind(QLatin1String(name));
    if (it != t.overrides.constEnd())
        return *it;
    if (defaultMs <= 0 || t.scale == 1.0)
        return defaultMs;
    // At scale 0.001 a default of 3000 gives 3, while 200 rounds to 0 and is raised to 1.
    return std::max(1, int(std::lround(defaultMs * t.scale)));
}

void setOverride(const QString& name, int value) { table().overrides.insert(name, value); }
void clearOverrides() {
    table().overrides.clear();
    table().scale = 1.0;
}
void setScale(double s) { table().scale = s > 0 ? s : 1.0; }
double scale() { return table().scale; }

} // namespace VopaTiming
