#pragma once

#include <QString>

// The timing table: every duration the client waits for is looked up here by name, with the
// production value given at the call site. Tests override single names or scale them all, so a
// 30-second time-out test runs in milliseconds.
namespace VopaTiming {

// Returns the duration in milliseconds for `name`: an override if one is set, otherwise
// defaultMs times the scale (never below 1 ms for a non-zero default).
int ms(const char* name, int defaultMs);

void setOverride(const QString& name, int ms);
void clearOverrides();
// 1.0 in production; e.g. 0.001 in tests.
void setScale(double scale);
double scale();

} // namespace VopaTiming
