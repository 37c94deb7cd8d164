#pragma once

#include <QString>

// What a command line of the user's own room switches.
enum class VopaPromptEffect { none, commercialOn, commercialOff, clearCache, debugOn, debugOff, gameOn, gameOff };

struct VopaPromptCommand {
    // The line is read as a command (own room, the prefix and more): prompt mode ends.
    bool isCommandLine = false;
    VopaPromptEffect effect = VopaPromptEffect::none;
    // Empty when the command or its argument is unknown.
    QString confirmation;
};

inline const QString kVopaPromptPrefix = QStringLiteral("@prompt:");

// Reads an input of a room with the given `private` kind; changes nothing.
VopaPromptCommand vopaReadPromptCommand(const QString& privateKind, const QString& input);
// Switches what the command names.
void vopaApplyPromptEffect(VopaPromptEffect effect);
