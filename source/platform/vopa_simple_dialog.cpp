/*
 * Passes dialog requests to the installed host, or to a built-in one that shows nothing.
 */
#include "platform/vopa_simple_dialog.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {
class WindowlessHost : public VopaSimpleDialogHost {
public:
    QCoro::Task<std::optional<int>> choose(QPointer<QObject>, QString title, QStringList) override {
        zorvDebugPrint(QStringLiteral("simple dialog not shown (no window layer): ") + title);
        // Completes without suspending, with the same answer as a dismissed dialog, so callers
        // need no separate case for a missing window.
        co_return std::nullopt;
    }
};

VopaSimpleDialogHost*& slot() {
    static VopaSimpleDialogHost* installed = nullptr;
    return installed;
}
} // namespace

VopaSimpleDialogHost& VopaSimpleDialogHost::instance() {
    static WindowlessHost windowless;
    return slot() ? *slot() : windowless;
}

void VopaSimpleDialogHost::install(VopaSimpleDialogHost* host) { slot() = host; }
