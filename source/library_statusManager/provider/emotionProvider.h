#pragma once

#include "models/model_Emotion.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

class VopaDatabaseHelper;

// The reactions store: every reaction seen, in memory and in vopa_emotionpool, and the per-message
// summaries the bubbles show. Listeners follow `changed()`.
class EMOTION_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static EMOTION_INTERFACE_PROVIDER& instance();

    // A store of its own (tests); the database null means the process's helper.
    explicit EMOTION_INTERFACE_PROVIDER(VopaDatabaseHelper* db = nullptr, QObject* parent = nullptr);

    const QList<Emotion>& emotionPool() const { return m_pool; }
    // The records read from the local table: the pool itself once a read found rows, else empty.
    QList<Emotion> storedEmotions() const { return m_poolIsStored ? m_pool : QList<Emotion>{}; }

    QCoro::Task<void> initEmotionPoolFromLocalDB();

    // The room's reactions changed since the newest live one held; merged, stored and returned.
    // None when the server's 200 reply could not be read: the pool is left as it was.
    QCoro::Task<std::optional<QList<Emotion>>> getEmotionAsList(QString usercode, QString roomcode);
    // A reaction on a chat message; `emotioninfo` is the JSON text of the list of expression maps.
    QCoro::Task<std::optional<QList<Emotion>>> setEmotionAsList(QString method, QString usercode, QString msgcode,
                                                                QString emotioninfo, QString roomcode,
                                                                QString del_yn = QStringLiteral("N"),
                                                                QString emotioncode = {});
    // A reaction on a meal article; the resulting records in their toJson form.
    QCoro::Task<std::optional<QList<nlohmann::ordered_json>>> setEmotion(QString usercode, QString parentcode,
                                                                          QString emotioninfo, QString del_yn,
                                                                          QString emotioncode);

    QList<Emotion> getList(const QString& roomcode, const QString& msgcode) const;
    QList<EmotionGroup> getSummaryForMSG(const QString& roomcode, const QString& msgcode) const;

    void updateOrAdd(const QList<Emotion>& list);
    void recordVopaEmotion(const QList<Emotion>& list);

    // Back to the state of a new store (tests).
    void reset();

signals:
    void changed();

private:
    VopaDatabaseHelper& db() const;
    std::optional<QList<Emotion>> readReply(const std::optional<QList<nlohmann::ordered_json>>& maps) const;
    void mergeAndStore(const QList<Emotion>& records);

    VopaDatabaseHelper* m_db = nullptr;
    QList<Emotion> m_pool;
    bool m_poolIsStored = false;
};

#define EMOTION_INTERFACE_INSTANCE (EMOTION_INTERFACE_PROVIDER::instance())
