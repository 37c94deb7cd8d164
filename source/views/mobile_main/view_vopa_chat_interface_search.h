#pragma once

#include "models/model_chat_message.h"
#include "models/vopa_chat_data.h"
#include "views/mobile_main/calendar_utils.h"

#include <QDate>
#include <QString>

#include <functional>

// The in-room search rules, apart from the widgets.

// The text a message is searched in: the sender's name, a blank, the text and the attachments'
// search text, lower-cased and in NFC.
QString vopaChatSearchText(const ChatMessage& m, const QString& senderName);
// Whether a message's search text holds a word (text, never a pattern), or the word's initial
// consonants match it.
bool vopaChatSearchWordMatches(const QString& searchText, const QString& word);
// The hits of a query over a newest-first list, oldest first. The query splits at every single
// blank; an empty word matches every message; the words combine with AND.
ChatMessageList vopaSearchChatMessages(const ChatMessageList& newestFirst, const QString& query,
                                       const std::function<QString(const ChatMessage&)>& senderName);
// One step of the up and down buttons: within 0 and the last index.
int vopaSearchStep(int index, int count, int delta);
// The day of a message's time in local time; invalid when the time does not parse.
QDate vopaSearchDayOf(const ChatMessage& m);
// Every message under its local day, as one event titled with its code, in the order given.
VopaEventMap vopaSearchEventsByDay(const ChatMessageList& messages);
// The index in `hits` of the first of that day's messages; -1 when the day has none.
int vopaSearchIndexForDay(const VopaEventMap& events, const ChatMessageList& hits, const QDate& day);
