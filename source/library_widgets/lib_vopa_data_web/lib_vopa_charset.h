#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>

struct VopaFetchResult;

// The charset of a web reply: the "charset=" of its content type when it names one, otherwise a
// guess from the window's locale ("ko_kr" -> "euc-kr", "ja_jp" -> "shift_jis", else "utf-8").
// Lower case.
QString getCharset(const QByteArray& contentType, const std::optional<QLocale>& windowLocale);
// The same for a fetched reply, with the cached window locale.
QString getCharset(const VopaFetchResult& reply);

// "euc-kr" bytes are read as Korean CP949 (a superset of EUC-KR); everything else as strict UTF-8.
// Bytes that do not decode are read as UTF-8 with replacement characters. Never fails.
QString decodeBody(const QByteArray& bytes, const QString& charset);
