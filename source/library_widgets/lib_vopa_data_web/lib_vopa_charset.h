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
// The same, with the page's own <meta charset> (or http-equiv content type) between the header
// and the locale's guess.
QString pageCharset(const QByteArray& contentType, const QByteArray& body, const std::optional<QLocale>& windowLocale);
// The same for a fetched reply, with the cached window locale.
QString getCharset(const VopaFetchResult& reply);

// The charset a page declares in a meta element of its first bytes, lower case; empty when none.
QString metaCharset(const QByteArray& body);
// True for every label of the Korean code page ("euc-kr", "ks_c_5601-1987", "cp949", ...).
bool isKoreanCharset(const QString& label);

// Bytes in any Korean label are read as CP949 (a superset of EUC-KR); everything else as strict UTF-8.
// Bytes that do not decode are read as UTF-8 with replacement characters. Never fails.
QString decodeBody(const QByteArray& bytes, const QString& charset);
// The same text as UTF-8 for the HTML parser. Bytes read as UTF-8 are passed on as they are (the
// parser replaces what does not decode, as decodeBody does), without a leading byte order mark.
QByteArray utf8Body(const QByteArray& bytes, const QString& charset);
