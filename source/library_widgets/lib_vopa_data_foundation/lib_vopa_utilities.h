#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <QCoroTask>

#include <optional>

// Small helpers many areas rely on: temporary codes, text clean-up, JSON checks, emoji-only texts.

// A number from 10000 to 99999, uniformly drawn.
int generateRandomCode();
// The one test for the codes of messages made on the client ("temporary_code_" and a number).
bool isTemporaryCode(const QString& code);
// The `file` values of the maps that have that key, in order (null values kept).
nlohmann::ordered_json genMapDataFromList(const nlohmann::ordered_json& list);
// Items joined by ","; an empty first item adds no comma: [a, "", b] -> "a,,b", ["", b] -> "b".
QString genStringListToCommaSequence(const QStringList& items);
// Every line feed becomes one blank (a carriage return stays).
QString removeNewLines(const QString& text);
// The text without any of ( ) { } [ ] < >.
QString checkUrl(const QString& text);
bool isValidJson(const QString& text);
// While the debug flag is on: one line per key, keys in code-unit order.
void vopaPrintJson(const nlohmann::ordered_json& map);
// One to three emoji and nothing else, each taking exactly two UTF-16 units.
bool isOnlyEmoji2(const QString& text);
// Width and height of the image's first decoded frame; none when it cannot be decoded.
std::optional<QSizeF> getImageFileSize(const QString& path);
// Empties the default file cache (every entry and its file). Callers need not wait for it.
QCoro::Task<> clearAppCacheAll();
// Completes after half the milliseconds, rounded up.
QCoro::Task<> sleep(int milliseconds);
// The desktop has no on-screen keyboard to hide.
bool hideKeyboard();
bool isTablet();
// True when the device data names the system "iPadOS".
bool isiPadOS();
// The user image address with the code "0", shown where a group has no thumbnail.
QString errorImageAlterUrl();
