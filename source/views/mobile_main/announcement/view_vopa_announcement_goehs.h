#pragma once

#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

// The board page's parts for the goehs_as and goeas sites (one entry serves both tags) and for the
// goesh sites; their readers are in local/kyunggi/.
BoardFamily goehsBoardFamily();
BoardFamily goeshBoardFamily();
