#pragma once

#include <QString>

// Signatures arrive in other users' responses, so a value is drawn only when it is a plain drawing:
// SVG text of at most 256 KB, without a DOCTYPE or entity declarations, pictures, scripts, foreign
// objects or references to anything outside the text. Anything else is refused with one debug line.
namespace sinature_pannel {

inline constexpr qsizetype kMaxSignatureSvgBytes = 256 * 1024;

bool isDrawableSignatureSvg(const QString& svg);

} // namespace sinature_pannel
