#pragma once

#include <QStringList>

// Built-in Korean word lists of the phrase generator.
namespace words {

// 256 stems of adjectives that end in 하다.
const QStringList& adjectives();
// 256 nouns: animals, plants and foods.
const QStringList& nouns();
// Connective endings for the first adjective.
const QStringList& firstAdjSuffixes();
// Endings that make the second adjective qualify the noun.
const QStringList& secondAdjSuffixes();

} // namespace words
