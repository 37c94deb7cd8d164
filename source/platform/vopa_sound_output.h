#pragma once

#include <QString>

#include <QCoroTask>

// Short sound effects. The signal service and the send pipeline play them from below the widgets,
// so the player sits behind this interface; the widget kit installs the desktop player.
enum class VopaSoundType { defaultKnock, messageSent, softKnock };

// "VopaSoundType." followed by the value's name.
QString vopaSoundTypeText(VopaSoundType type);

class VopaSoundOutput {
public:
    virtual ~VopaSoundOutput() = default;
    // Plays a resource asset (":/sounds/...") at volume 0..1 on a new player of its own; completes
    // once playback has started, with false when it could not start (error in `error`).
    virtual QCoro::Task<bool> play(QString asset, double volume, QString* error) = 0;

    // Not owned; nullptr uninstalls (then every play reports "no sound output").
    static void install(VopaSoundOutput* output);
    static VopaSoundOutput* instance();
};

// Plays the effect of `type` while the monitor is on; never fails to the caller.
QCoro::Task<void> vopaSoundPlay(VopaSoundType type = VopaSoundType::defaultKnock);
