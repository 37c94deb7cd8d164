/*
 * Chooses between an installed content source, which must outlive its installation, and a desktop
 * source built on first use.
 */
#include "platform/vopa_incoming_content.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QCoreApplication>

namespace {
VopaIncomingContent* g_installed = nullptr;
} // namespace

VopaIncomingContent& VopaIncomingContent::instance() {
    if (g_installed)
        return *g_installed;
    static VopaDesktopIncomingContent* desktop = new VopaDesktopIncomingContent(QCoreApplication::instance());
    return *desktop;
}

void VopaIncomingContent::setInstance(VopaIncomingContent* content) { g_installed = content; }

bool VopaDesktopIncomingContent::available() const {
    // Static, so the log line appears once per process however often this is called.
    static bool said = false;
    if (!said) {
        said = true;
        zorvDebugPrint(QString::fromLatin1("incoming content: this desktop delivers no deep links and no shared content"));
    }
    return false;
}
