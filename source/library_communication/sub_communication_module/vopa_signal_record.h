#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

// Signal records are ordered JSON objects: member order is part of the wire format.
using VopaSignal = nlohmann::ordered_json;

// The record's JSON text as it goes on the wire: compact, UTF-8 kept.
std::string vopaSignalText(const VopaSignal& record);

// The `qid` of a record: a fixed 32-bit FNV-1a hash of the JSON text, so the same text gives the same
// non-negative number in every process and run.
qint64 vopaSignalQid(const std::string& text);

// Local time without zone: "yyyy-MM-dd HH:mm:ss.zzz".
QString vopaSignalDateText(const QDateTime& when);

// Texts of a value that may be missing or of another kind; "" when it is not a text.
QString vopaSignalString(const VopaSignal& record, const char* key);
