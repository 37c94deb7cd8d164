// The roster CSV parser over arbitrary bytes, then the title search and both tables built from it.
#include "models/model_roster_import.h"
#include "utilities/roster_csv.h"

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<QList<QStringList>> records = roster_csv::parse(input, &error);
    if (!records) {
        // A refusal must come with a reason: no records together with an empty error text traps,
        // while a refusal with a text ends the run normally.
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    CoordPos staff, student;
    findRosterCsvTitles(*records, &staff, &student);
    // A row of 0 or more means the title was found. One file may match the staff title or the
    // student title, not both.
    if (staff.row >= 0 && student.row >= 0)
        __builtin_trap();
    RosterBuilder builder;
    builder.reset(QStringLiteral("1"));
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
    if (staff.row >= 0)
        csv_upload_teacherData(builder, staff, 0, *records, now, nullptr);
    if (student.row >= 0)
        csv_upload_studentData(builder, student, 0, *records, now);
    // Each record must be counted exactly once, as staff or as student.
    if (builder.records().size() != builder.staffCount() + builder.studentCount())
        __builtin_trap();
    return 0;
}
