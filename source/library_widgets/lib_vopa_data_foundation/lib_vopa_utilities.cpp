/*
 * Gathers small independent helpers for text, JSON, images, timing and the device. Most of them
 * turn an argument into a new value and keep nothing between calls. The exceptions reach outside:
 * clearAppCacheAll() empties the process-wide file cache, and vopaPrintJson() and the image check
 * write to the debug output. The coroutines are meant to be awaited but also run when the caller
 * drops the task.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_file_cache.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"

#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

// The upper bound is exclusive, so the largest code is 99999 and every code has five digits.
int generateRandomCode() { return int(QRandomGenerator::global()->bounded(10000, 100000)); }

bool isTemporaryCode(const QString& code) { return code.contains(QLatin1String("temporary_code")); }

nlohmann::ordered_json genMapDataFromList(const nlohmann::ordered_json& list) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // Anything but an array gives an empty array, not null, so the result can be iterated without
    // a check.
    if (!list.is_array())
        return out;
    for (const auto& item : list)
        if (item.is_object() && item.contains("file"))
            out.push_back(item.at("file"));
    return out;
}

QString genStringListToCommaSequence(const QStringList& items) {
    QString out;
    for (const QString& item : items) {
        // The test looks at the text built so far, not at the position, so a whole run of leading
        // empty items vanishes: ["", "", "b"] gives "b".
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += item;
    }
    return out;
}

QString removeNewLines(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QString checkUrl(const QString& text) {
    static const QString brackets = QStringLiteral("(){}[]<>");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!brackets.contains(c))
            out += c;
    return out;
}

// accept() only checks the syntax: it neither throws nor builds a value. A bare scalar such as 12
// passes as well.
bool isValidJson(const QString& text) { return nlohmann::ordered_json::accept(text.toStdString()); }

void vopaPrintJson(const nlohmann::ordered_json& map) {
    if (!DEBUGFLAG || !map.is_object())
        return;
    // The entries point into `map` instead of copying its values. ordered_json iterates in
    // insertion order, hence the sort below.
    QList<std::pair<QString, const nlohmann::ordered_json*>> entries;
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.append({QString::fromStdString(it.key()), &it.value()});
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, value] : entries) {
        const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>())
                                                : vopa_debug_detail::text(*value);
        zorvDebugPrint(QStringLiteral(" json ") + key + QStringLiteral(": ") + text);
    }
}

bool isOnlyEmoji2(const QString& text) {
    // One emoji: a keycap, a flag, a tag sequence, or pictographs with their presentation
    // selector or skin tone, joined by zero-width joiners.
    static const QRegularExpression emoji(QStringLiteral(
        "[#*0-9]\\x{FE0F}?\\x{20E3}"
        "|\\p{Regional_Indicator}\\p{Regional_Indicator}"
        "|\\x{1F3F4}[\\x{E0020}-\\x{E007E}]+\\x{E007F}"
        "|(?:[\\p{Extended_Pictographic}\\p{Emoji_Presentation}](?:\\x{FE0F}|\\p{Emoji_Modifier})?)"
        "(?:\\x{200D}[\\p{Extended_Pictographic}\\p{Emoji_Presentation}](?:\\x{FE0F}|\\p{Emoji_Modifier})?)*"));
    Q_ASSERT(emoji.isValid());
    qsizetype matches = 0;
    auto it = emoji.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++matches;
    }
    // One unit pair per match: two plain thumbs-up are 4 units and 2 matches, so they pass. A
    // thumbs-up with a skin tone is 4 units but 1 match and fails, as does any text beside the
    // emoji.
    return matches >= 1 && matches <= 3 && text.size() == matches * 2;
}

std::optional<QSizeF> getImageFileSize(const QString& path) {
    QImageReader reader(path);
    // The picture is really decoded, so a file with a sound header but damaged data yields no
    // size.
    const QImage first = reader.read();
    if (first.isNull()) {
        zorvDebugPrint(reader.errorString(), QStringLiteral("getImageFileSize() ") + path);
        return std::nullopt;
    }
    return QSizeF(first.width(), first.height());
}

QCoro::Task<> clearAppCacheAll() {
    VopaFileCache& cache = VopaFileCache::defaultInstance();
    // Counted before emptying, since the number is only wanted for the debug line.
    const int entries = cache.entryCount();
    cache.emptyCache();
    zorvDebugPrint(QString::number(entries), QStringLiteral("clearAppCacheAll() removed entries:"));
    co_return;
}

QCoro::Task<> sleep(int milliseconds) {
    // A precise timer: a coarse one may fire a few per cent early.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // 301 gives 151, and a negative argument counts as 0.
    timer.start((std::max(milliseconds, 0) + 1) / 2);
    co_await qCoro(timer).waitForTimeout();
}

bool hideKeyboard() { return false; }

bool isTablet() { return false; }

bool isiPadOS() { return vopaDeviceSystemName() == QLatin1String("iPadOS"); }

QString errorImageAlterUrl() {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("user"));
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("0"));
    return vopa_http::apiUrl(QStringLiteral("/getimage"), query).toString();
}
