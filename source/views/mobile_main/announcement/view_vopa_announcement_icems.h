#pragma once

#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The icems site: list rows whose cells carry `data-table` names and whose links call goView(...).

// The arguments of the first goView(...) call: the greedy capture split at every ",", each piece
// trimmed and without its single quotes; empty without a call.
QStringList extractArguments_for_icems(const QString& onclick);
// One cell record per "table tbody tr" (cell texts by name, `linkinfo`, `isnew`).
QList<nlohmann::ordered_json> icemsCellRecords(const QString& html);
// The board row of a cell record; its `link` only with seven arguments or more.
nlohmann::ordered_json icemsBoardRow(const nlohmann::ordered_json& record);
// The board rows of a list page.
QList<nlohmann::ordered_json> icemsListRows(const QString& html);

BoardFamily icemsBoardFamily();
