/*
 * Keeps the installed state view and alert presenter in function-local statics, which are built on
 * first use, so a setter also works during static initialisation. While no view is set, the
 * readers answer "0" and an empty string.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"

namespace {
std::shared_ptr<VopaFoundationState>& stateHandle() {
    static std::shared_ptr<VopaFoundationState> state;
    return state;
}
VopaAlertPresenter& presenterHandle() {
    static VopaAlertPresenter presenter;
    return presenter;
}
} // namespace

void setVopaFoundationState(std::shared_ptr<VopaFoundationState> state) { stateHandle() = std::move(state); }

QString vopaSignedInUserCode() {
    const auto& s = stateHandle();
    return s ? s->signedInUserCode() : QStringLiteral("0");
}

QString vopaDeviceSystemName() {
    const auto& s = stateHandle();
    return s ? s->deviceSystemName() : QString();
}

void setVopaAlertPresenter(VopaAlertPresenter presenter) { presenterHandle() = std::move(presenter); }

// The reference shows later installs too; test it before calling, as it is empty until one is
// made.
const VopaAlertPresenter& vopaAlertPresenter() { return presenterHandle(); }
