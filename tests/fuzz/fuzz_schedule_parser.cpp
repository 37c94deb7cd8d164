// The schedule parser over arbitrary UTF-8: parse with and without the question filter, and the
// context lines of the same text. The first byte picks the reference day.
#include "schedule_service/scheduleParser.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);
    const int shift = size > 0 ? data[0] : 0;
    const QDateTime reference = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addDays(shift * 7 - 900);

    const ScheduleParser parser;
    for (const bool filter : {false, true})
        for (const Schedule& s : parser.parse(text, reference, filter)) {
            if (!s.start.isValid() || !s.end.isValid() || !s.title.isEmpty())
                __builtin_trap();
            (void)s.toString();
        }
    const QString contexts = QCoro::waitFor(parser.extractScheduleContexts(text));
    // The context lines are lines of the text, trimmed.
    if (contexts.size() > text.size())
        __builtin_trap();
    return 0;
}
