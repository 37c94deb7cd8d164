#pragma once

#include "library_communication/sub_communication_module/vopa_signal_record.h"

#include <QString>
#include <QStringList>

#include <optional>

// The first `count` characters of the text as a reader sees them: a surrogate pair, a letter with its
// combining marks or a joined emoji counts as one and is never cut in two. The whole text when shorter.
QString vopaLeadingCharacters(const QString& text, int count);

// The members of a "vcm" chat record.
struct VopaChatSignalFields {
    int buildnumber = 0;
    QString usercode;
    QString username;
    QString groupcode;
    QString roomcode;
    QString msgcode;
    QStringList recievers;
    // Left out of the record when none.
    std::optional<QString> text;
    // After the text; left out when none.
    std::optional<QString> thumb;
    QString date;
    QString uuid;
};

// A "vcm" record in wire order: connectionCode, buildnumber, usercode, username, groupcode, roomcode,
// msgcode, recievers, [text,] [thumb,] date, uuid, state "online". `qid` is added on sending.
VopaSignal buildChatSignalRecord(const VopaChatSignalFields& fields);
