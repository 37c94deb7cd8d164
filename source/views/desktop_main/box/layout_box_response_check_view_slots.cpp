/*
 * Forwards the screen's approve and reject actions to the state; approval runs through
 * vopaSignalDetach, as load() does, while rejection is a direct call.
 */
#include "views/desktop_main/box/layout_box_response_check_view_slots.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/layout_box_response_check_view_state.h"

void approve_done(LayoutBoxResponseCheckViewState& state) {
    vopaSignalDetach(state.approve_done(), "approve_done", zorvDebugPrint);
}

void approve_reject(LayoutBoxResponseCheckViewState& state) { state.approve_reject(); }
