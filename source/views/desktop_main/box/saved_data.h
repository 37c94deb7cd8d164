#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class BOX_INTERFACE_PROVIDER;
class KEY_INTERFACE_PROVIDER;

// The five built-in sample documents: the item layers of five paper forms, in the stored form of a box
// input item, read once from the program's resources (box_samples/) and never changed. A load copies
// every value, so nothing done to loaded items reaches these lists.
const QList<nlohmann::ordered_json>& stored_data1();
const QList<nlohmann::ordered_json>& stored_data2();
const QList<nlohmann::ordered_json>& stored_data3();
const QList<nlohmann::ordered_json>& stored_data4();
const QList<nlohmann::ordered_json>& stored_data5();

namespace saved_data {

// The list that the key labelled "1" to "5" loads; nullptr for any other label.
const QList<nlohmann::ordered_json>* storedDataForKey(const QString& label);
// Sample 1 to 5 as one JSON list of item maps, as the box store's loader takes it (and the form
// editor's sample source); none for any other number.
std::optional<nlohmann::ordered_json> storedDataList(int number);

// The editor's Alt+1 to Alt+5: with Alt (left or right) held, Ctrl, Shift and Meta not, the last key
// pressed labelled "1" to "5" and a page shown, replaces the open document's items by that sample as one
// undo step labelled with the shown page (the items keep their own pages) and writes "Loaded Data: N" to
// the box debug log. True when it loaded. The caller takes it only on the key-down (not on repeats),
// while its work space is active and preview is off.
bool loadOnChord(BOX_INTERFACE_PROVIDER& store, const KEY_INTERFACE_PROVIDER& keys, std::optional<int> shownPage);

} // namespace saved_data
