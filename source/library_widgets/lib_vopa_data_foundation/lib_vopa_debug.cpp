/*
 * Puts new lines at the front of the log while DEBUGFLAG is on.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

void debugReport(const QString& text) {
    if (!DEBUGFLAG)
        return;
    debug_reports.prepend(text);
}
