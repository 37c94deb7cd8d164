/*
 * Builds the JSON object of a chat message from plain fields, and cuts a text to a number of
 * visible characters. The two functions share no state, and the record takes its text as given,
 * with no cutting of its own.
 */
#include "library_communication/sub_communication_module/vopa_chat_signal_record.h"

#include <QTextBoundaryFinder>

QString vopaLeadingCharacters(const QString& text, int count) {
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    // `end` counts UTF-16 units, not characters: for "e", a combining accent and "x" with count 1,
    // the first boundary is 2, so the accent stays with its letter.
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}

VopaSignal buildChatSignalRecord(const VopaChatSignalFields& f) {
    VopaSignal receivers = VopaSignal::array();
    for (const QString& code : f.recievers)
        receivers.push_back(code.toStdString());
    VopaSignal record = VopaSignal::object();
    record["connectionCode"] = "vcm";
    record["buildnumber"] = f.buildnumber;
    record["usercode"] = f.usercode.toStdString();
    record["username"] = f.username.toStdString();
    record["groupcode"] = f.groupcode.toStdString();
    record["roomcode"] = f.roomcode.toStdString();
    record["msgcode"] = f.msgcode.toStdString();
    record["recievers"] = std::move(receivers);
    // A text that is set but empty is still written as "".
    if (f.text)
        record["text"] = f.text->toStdString();
    if (f.thumb)
        record["thumb"] = f.thumb->toStdString();
    record["date"] = f.date.toStdString();
    record["uuid"] = f.uuid.toStdString();
    record["state"] = "online";
    return record;
}
