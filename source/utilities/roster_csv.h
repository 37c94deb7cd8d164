#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Roster tables saved as "CSV (UTF-8)": fields separated by ",", records ended by CR LF, LF or CR,
// fields in double quotes with doubled quotes and line breaks inside. An unquoted field that is a
// plain decimal reads as that number, so its text is the number's own ("01" reads "1").
namespace roster_csv {

inline constexpr qsizetype kMaxFileBytes = 32 * 1024 * 1024;

// None when the bytes are no UTF-8 text or no CSV (an open quote at the end); the reason in `error`.
std::optional<QList<QStringList>> parse(const QByteArray& bytes, QString* error = nullptr);

// The text of an unquoted field: a plain decimal as its number's text, anything else unchanged.
QString numberOrText(const QString& field);

} // namespace roster_csv
