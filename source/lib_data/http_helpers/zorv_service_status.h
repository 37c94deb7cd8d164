#pragma once

#include "lib_data/http_helpers/utils/http_helper_utils.h"

#include <optional>

// The kinds of service state that the status check reports and the maintenance notice reads.
enum class ZorvServiceStatus { running, maintenance, newversion, newversion_test, unknown, broken };

// The status map of the status check: the decoded reply, none when no reply could be read.
struct ZorvServiceState {
    std::optional<ojson> data;
    ZorvServiceStatus state = ZorvServiceStatus::unknown;
};
