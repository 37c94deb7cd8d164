/*
 * Turns signal records into wire text, derives a number from that text, and reads or formats
 * single values.
 */
#include "library_communication/sub_communication_module/vopa_signal_record.h"

std::string vopaSignalText(const VopaSignal& record) {
    // Invalid UTF-8 becomes the replacement character; the default handler would throw.
    return record.dump(-1, ' ', false, VopaSignal::error_handler_t::replace);
}

qint64 vopaSignalQid(const std::string& text) {
    quint32 hash = 2166136261u;
    // The bytes must be unsigned: a sign-extended one would also flip the hash's upper bits.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return qint64(hash);
}

QString vopaSignalDateText(const QDateTime& when) {
    // Qt keeps milliseconds only, so the microsecond digits (written only when not zero) never appear.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString vopaSignalString(const VopaSignal& record, const char* key) {
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}
