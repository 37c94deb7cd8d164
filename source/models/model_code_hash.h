#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>

// Maps keyed by the records' codes (message, user and room codes). These are short texts, and Qt's
// seeded text hash takes its slow path below 16 bytes: on machines with AES instructions about a
// hundred nanoseconds a key, paid tens of thousands of times when a long room is loaded. The codes
// come from our own records, so a plain FNV-1a over the UTF-16 units serves.
struct VopaCodeHash {
    using is_transparent = void;
    std::size_t operator()(QStringView text) const noexcept {
        std::uint64_t h = 14695981039346656037ULL;
        for (const QChar c : text) {
            h ^= c.unicode();
            h *= 1099511628211ULL;
        }
        return std::size_t(h);
    }
    std::size_t operator()(const QString& text) const noexcept { return (*this)(QStringView(text)); }
};

template <typename T>
using VopaCodeMap = std::unordered_map<QString, T, VopaCodeHash, std::equal_to<>>;
using VopaCodeSet = std::unordered_set<QString, VopaCodeHash, std::equal_to<>>;
