#pragma once

#include "views/desktop_main/box/layout_box_response_check_panels.h"

class LayoutBoxResponseCheckViewState;

// The approval actions the screen's buttons run; the panels are those of
// layout_box_response_check_panels.h.
void approve_done(LayoutBoxResponseCheckViewState& state);
void approve_reject(LayoutBoxResponseCheckViewState& state);
