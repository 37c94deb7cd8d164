#pragma once

#include <vector>

// One row of a label table: the key and its text, both UTF-8.
struct VopaLabelEntry {
    const char* key;
    const char* text;
};

// The label tables, one per language, in table order.
const std::vector<VopaLabelEntry>& vopaLabels_ko();
const std::vector<VopaLabelEntry>& vopaLabels_ja();
const std::vector<VopaLabelEntry>& vopaLabels_en();
const std::vector<VopaLabelEntry>& vopaLabels_vi();
