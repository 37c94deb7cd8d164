/*
 * Emits progress changes and a single completion, and keeps the pointer to the installed snack
 * host.
 */
#include "platform/vopa_progress.h"

void VopaProgressNotifier::setValue(double value) {
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

void VopaCompleter::complete() {
    if (m_done)
        return;
    // Set before the signal, so a slot that completes again returns early.
    m_done = true;
    emit completed();
}

void VopaCompleter::completeError(const QString& error) {
    if (m_done)
        return;
    m_done = true;
    // hasError() tests for non-empty text, so an empty error needs some word.
    m_error = error.isEmpty() ? QStringLiteral("error") : error;
    emit completed();
}

namespace {
VopaSnackHost*& snackHost() {
    static VopaSnackHost* host = nullptr;
    return host;
}
} // namespace

void VopaSnackHost::install(VopaSnackHost* host) { snackHost() = host; }
VopaSnackHost* VopaSnackHost::instance() { return snackHost(); }
