/*
 * Turns a sound type into a resource and a volume and hands both to the installed player. A
 * request passes the monitor state, then the presence of a player, then the player's own start
 * result; failing at one of them ends the coroutine quietly, the last two with a log line. The
 * player pointer is borrowed, so its owner must uninstall it before destroying it.
 */
#include "platform/vopa_sound_output.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_signal_state.h"

QString vopaSoundTypeText(VopaSoundType type) {
    switch (type) {
    case VopaSoundType::defaultKnock:
        return QStringLiteral("VopaSoundType.defaultKnock");
    case VopaSoundType::messageSent:
        return QStringLiteral("VopaSoundType.messageSent");
    case VopaSoundType::softKnock:
        return QStringLiteral("VopaSoundType.softKnock");
    }
    return QStringLiteral("VopaSoundType.defaultKnock");
}

namespace {
VopaSoundOutput*& soundOutput() {
    static VopaSoundOutput* out = nullptr;
    return out;
}

struct SoundAsset {
    const char* asset;
    double volume;
};

SoundAsset assetFor(VopaSoundType type) {
    switch (type) {
    case VopaSoundType::messageSent:
        return {":/sounds/effects/shock_cartoonish.mp3", 0.1};
    case VopaSoundType::softKnock:
        return {":/sounds/effects/shock_soft.mp3", 0.1};
    case VopaSoundType::defaultKnock:
        break;
    }
    // Reached by the default knock and by a value outside the enum. It shares its file with
    // messageSent and differs only in volume, 0.5 against 0.1.
    return {":/sounds/effects/shock_cartoonish.mp3", 0.5};
}
} // namespace

void VopaSoundOutput::install(VopaSoundOutput* output) { soundOutput() = output; }
VopaSoundOutput* VopaSoundOutput::instance() { return soundOutput(); }

QCoro::Task<void> vopaSoundPlay(VopaSoundType type) {
    zorvDebugPrint(QStringLiteral("vopa_soundplay() type: ") + vopaSoundTypeText(type));
    if (VopaSignalState::monitorState() != QLatin1String("MONITOR_ON"))
        co_return;
    VopaSoundOutput* out = VopaSoundOutput::instance();
    if (!out) {
        zorvDebugPrint(QStringLiteral("ERROR vopa_soundplay() no sound output"));
        co_return;
    }
    const SoundAsset a = assetFor(type);
    QString error;
    // The error text lives in this coroutine's frame, so the pointer stays valid while play() is
    // suspended.
    const bool started = co_await out->play(QString::fromLatin1(a.asset), a.volume, &error);
    if (!started)
        zorvDebugPrint(QStringLiteral("ERROR vopa_soundplay() ") + error);
}
