#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The kind of a list card.
enum class VopaListCardType { chatitem, groupitem, multichatitem, selectitem, useritem };

// The check marks of every picker of one window, by check key. Keys are never removed.
class VopaListCardModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool getCheckState(const QString& key) const;
    // Seeds a key with false without telling anyone.
    void initCheckState(const QString& key);
    void updateCheckState(const QString& key, bool value);
    // Sets every key whose value is given, then notifies once (also for an empty map).
    void updateCheckStateBatch(const QList<QPair<QString, std::optional<bool>>>& entries);
    // Pairs the lists in order (a later duplicate wins) and applies them with one notice.
    // Returns false, changing nothing, when the lengths differ; the message is then in `error`.
    bool updateCheckStatesByKeysAndValues(const QStringList& keys, const QList<bool>& values,
                                          QString* error = nullptr);

    int size() const { return int(m_checks.size()); }

signals:
    void changed();

private:
    QHash<QString, bool> m_checks;
};

// The text of the length check, exactly as callers show it.
inline const char* const kVopaListCardLengthMismatch = "keys와 values의 길이가 같아야 합니다.";
