#pragma once

#include <QString>

// Texts people wrote (messages, names, titles) are shown isolated: a direction control inside
// one (a right-to-left override, say) then acts only up to the end of that text, never on what
// the screen shows after it, and the text does not turn the direction of its line. Applied where
// a text is shown, never to what is stored or sent.
QString vopaIsolated(const QString& text);
