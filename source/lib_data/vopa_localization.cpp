/*
 * Finds the text of a label key in the window's language. A lookup takes the window locale,
 * reduces it to a language code, picks that language's map and reads the key from it. The locale
 * comes from a shared cache, which start-up sets or the first lookup fills from the root-screen
 * source, while the label maps are built once and then only read.
 */
#include "lib_data/vopa_localization.h"

#include "lib_data/vopa_localization_labels.h"

namespace {

std::optional<QLocale>& localeCache() {
    static std::optional<QLocale> cache;
    return cache;
}

std::function<std::optional<QLocale>()>& rootLocaleSource() {
    static std::function<std::optional<QLocale>()> source;
    return source;
}

QHash<QString, QString> toMap(const std::vector<VopaLabelEntry>& entries) {
    QHash<QString, QString> map;
    map.reserve(static_cast<qsizetype>(entries.size()));
    // A key listed twice keeps the text of its later row, as insert() replaces the earlier one.
    for (const VopaLabelEntry& e : entries)
        map.insert(QString::fromUtf8(e.key), QString::fromUtf8(e.text));
    return map;
}

const QString kEnglish = QStringLiteral("en");

} // namespace

const VopaLabelTable& localizedLabels() {
    static const VopaLabelTable table = [] {
        VopaLabelTable t;
        t.languages = {QStringLiteral("ko"), QStringLiteral("ja"), kEnglish, QStringLiteral("vi")};
        t.labels.insert(QStringLiteral("ko"), toMap(vopaLabels_ko()));
        t.labels.insert(QStringLiteral("ja"), toMap(vopaLabels_ja()));
        t.labels.insert(kEnglish, toMap(vopaLabels_en()));
        t.labels.insert(QStringLiteral("vi"), toMap(vopaLabels_vi()));
        return t;
    }();
    return table;
}

std::optional<QLocale> cachedWindowLocale() { return localeCache(); }

void setCachedWindowLocale(const std::optional<QLocale>& locale) { localeCache() = locale; }

void setVopaRootLocaleSource(std::function<std::optional<QLocale>()> source) {
    rootLocaleSource() = std::move(source);
}

QString vopaLanguageCode(const QLocale& locale) {
    // QLocale already maps the deprecated subtags (iw, in, ji) to their current ones.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return kEnglish;
    const QString code = QLocale::languageToCode(locale.language()).toLower();
    return code.isEmpty() ? kEnglish : code;
}

QLocale vopaWindowLocale() {
    std::optional<QLocale>& cache = localeCache();
    if (!cache) {
        // Only a missing source brings in the default locale; a source that returns nothing leaves
        // the cache empty, so the next call asks it again.
        const auto& source = rootLocaleSource();
        cache = source ? source() : std::optional<QLocale>(QLocale());
    }
    // A root screen that gives no locale leaves the cache empty for a later call; English until then.
    return cache ? *cache : QLocale(QLocale::English);
}

QString getLocalizedLabel(const QString& key) {
    const VopaLabelTable& table = localizedLabels();
    const QString lang = vopaLanguageCode(vopaWindowLocale());
    // A fr_FR window gives the code fr, finds no map and moves to the English one, which
    // localizedLabels() always inserts, so the iterator read below is valid.
    auto it = table.labels.constFind(lang);
    if (it == table.labels.constEnd())
        it = table.labels.constFind(kEnglish);
    return it->value(key, key);
}

QString currentLangCode() {
    const std::optional<QLocale>& cache = localeCache();
    return cache ? vopaLanguageCode(*cache) : kEnglish;
}
