#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The labels of the user interface in Korean, Japanese, English and Vietnamese.
struct VopaLabelTable {
    QStringList languages; // "ko", "ja", "en", "vi"
    QHash<QString, QHash<QString, QString>> labels;
};

// Built on the first lookup and never changed afterwards.
const VopaLabelTable& localizedLabels();

// The window's locale, cached by start-up; empty until then.
std::optional<QLocale> cachedWindowLocale();
void setCachedWindowLocale(const std::optional<QLocale>& locale);

// Where the lookup takes the locale when start-up left the cache empty: the application's root
// screen. Without a source the application's default locale stands in for it.
void setVopaRootLocaleSource(std::function<std::optional<QLocale>()> source);

// The cached window locale, filled from the root screen first when start-up left it empty.
QLocale vopaWindowLocale();

// The language subtag of a locale, lower case; "en" when it has none.
QString vopaLanguageCode(const QLocale& locale);

// The text of the key in the window's language; languages without labels use English as a whole,
// and a key the chosen language lacks comes back unchanged.
QString getLocalizedLabel(const QString& key);

// The language code of the cached locale, "en" when none is cached. Never fills the cache.
QString currentLangCode();
