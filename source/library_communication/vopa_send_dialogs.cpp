/*
 * Passes dialog texts to the one installed implementation, held as an unowned pointer, and falls
 * back to the debug log when there is none.
 */
#include "library_communication/vopa_send_dialogs.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {
// Gives a reference to the pointer itself, so install() can assign through it.
VopaSendDialogs*& slot() {
    static VopaSendDialogs* dialogs = nullptr;
    return dialogs;
}
} // namespace

void VopaSendDialogs::install(VopaSendDialogs* dialogs) { slot() = dialogs; }
VopaSendDialogs* VopaSendDialogs::instance() { return slot(); }

QCoro::Task<void> vopaSendDialog(QString title, QString text, QString actionLabel) {
    VopaSendDialogs* dialogs = VopaSendDialogs::instance();
    if (!dialogs) {
        zorvDebugPrint(QStringLiteral("dialog (no screen): ") + title + QLatin1Char(' ') + text);
        co_return;
    }
    // An exception from the screen ends here as a log line, so a failed dialog cannot break off
    // the send that awaits it.
    try {
        co_await dialogs->showMessage(title, text, actionLabel);
    } catch (...) {
        zorvDebugPrint(QStringLiteral("dialog failed: ") + text);
    }
}

void vopaSendDialogNoWait(QString title, QString text, QString actionLabel) {
    vopaSignalDetach(vopaSendDialog(title, text, actionLabel), "vopaSendDialog()", zorvDebugPrint);
}
