#pragma once

#include "platform/vopa_sound_output.h"

// The desktop player of the sound effects: one new media player per sound, alive for its playback.
class VopaMediaSoundOutput : public VopaSoundOutput {
public:
    QCoro::Task<bool> play(QString asset, double volume, QString* error) override;
};

// Installs the desktop player (once per process).
void installVopaDesktopSound();
