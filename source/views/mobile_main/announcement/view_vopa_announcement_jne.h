#pragma once

#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include <QDate>
#include <QList>

// The board page's parts for the jne site; the site is read in local/mokpo/.
BoardFamily jneBoardFamily();
// The calendar events of the day records of one month (each event text as title and description).
QList<VopaCalendarEvent> jneCalendarEvents(const QList<nlohmann::ordered_json>& records, int year, int month);
