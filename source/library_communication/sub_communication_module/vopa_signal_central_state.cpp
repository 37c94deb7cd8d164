/*
 * Stands in for the central state until one is installed. Both coroutines only write a log line
 * and finish without suspending, so a caller awaiting them goes straight on and gets no sign of
 * the refusal.
 */
#include "library_communication/sub_communication_module/vopa_signal_central_state.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

bool VopaSignalNoCentralState::isPhone() const {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

QCoro::Task<> VopaSignalNoCentralState::saveFMCToken(QString usercode, QString) {
    zorvDebugSOCKET(QStringLiteral("saveFMCToken() skipped: no central state yet, usercode ") + usercode);
    co_return;
}

QCoro::Task<> VopaSignalNoCentralState::reloadRoomStructure() {
    zorvDebugSOCKET(QStringLiteral("getRoomStructure() skipped: no central state yet"));
    co_return;
}
