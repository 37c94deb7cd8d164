/*
 * Holds reactions in one in-memory pool backed by a local table, and exchanges them with the
 * server. A fetch first fills the pool from the table, then asks for what changed since the newest
 * live reaction of the room. Fetched and newly set records take the same path: readReply() accepts
 * or rejects the whole reply, then mergeAndStore() updates the pool, signals listeners and writes
 * the rows. Withdrawn records stay in the pool and the table, and getList() and the summaries
 * built on it filter them out.
 */
#include "library_statusManager/provider/emotionProvider.h"

#include "lib_data/http_helpers/http_emotion_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"

#include <QPointer>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {
const QString kTable = QStringLiteral("vopa_emotionpool");
// The parent type separates two kinds of reaction that share the pool and the table: getList()
// accepts only this one, so meal reactions never enter a message's summary.
const QString kMessageParent = QStringLiteral("MSG");
const QString kMealParent = QStringLiteral("SCH_MEAL");
} // namespace

EMOTION_INTERFACE_PROVIDER& EMOTION_INTERFACE_PROVIDER::instance() {
    // Allocated once and never deleted, so the store outlives the teardown of other static
    // objects.
    static EMOTION_INTERFACE_PROVIDER* store = new EMOTION_INTERFACE_PROVIDER();
    return *store;
}

EMOTION_INTERFACE_PROVIDER::EMOTION_INTERFACE_PROVIDER(VopaDatabaseHelper* db, QObject* parent)
    : QObject(parent), m_db(db) {}

VopaDatabaseHelper& EMOTION_INTERFACE_PROVIDER::db() const {
    return m_db ? *m_db : VopaDatabaseHelper::instance();
}

void EMOTION_INTERFACE_PROVIDER::reset() {
    m_pool.clear();
    m_poolIsStored = false;
}

QCoro::Task<void> EMOTION_INTERFACE_PROVIDER::initEmotionPoolFromLocalDB() {
    // Loading is skipped once a read has put rows in the pool. Records merged before that do not
    // count, because m_poolIsStored is still false.
    if (!storedEmotions().isEmpty())
        co_return;
    const VopaDbRows rows = db().queryAllRows(kTable, QStringLiteral("code ASC"));
    if (rows.empty())
        co_return;
    QList<Emotion> read;
    // Rows without data are passed over, but one unreadable row ends the load with the pool and
    // its flag untouched, so the next call tries again.
    for (const VopaDbRow& row : rows) {
        const auto it = row.find("data");
        if (it == row.end() || it->is_null())
            continue;
        const std::optional<Json> json = it->is_string() ? model_json::decode(it->get<std::string>()) : std::nullopt;
        std::optional<Emotion> e = json ? Emotion::fromJson(*json) : std::nullopt;
        if (!e) {
            zorvDebugEMOTION(QStringLiteral("initEmotionPoolFromLocalDB() ERROR: an unreadable row ") +
                             model_json::textOf(row.value("code", Json())));
            co_return;
        }
        read.append(std::move(*e));
    }
    // Oldest first; the stable sort keeps the query's code order among records with equal dates.
    std::stable_sort(read.begin(), read.end(),
                     [](const Emotion& a, const Emotion& b) { return a.modifydate < b.modifydate; });
    // This replaces the pool instead of merging into it, and so relies on earlier records having
    // been written to the table by mergeAndStore().
    m_pool = std::move(read);
    m_poolIsStored = true;
}

std::optional<QList<Emotion>> EMOTION_INTERFACE_PROVIDER::readReply(const std::optional<QList<Json>>& maps) const {
    if (!maps)
        return std::nullopt;
    // One bad record rejects the whole reply, so a caller never merges half of it. An empty list
    // is a valid reply and differs from none.
    QList<Emotion> records;
    for (const Json& map : *maps) {
        std::optional<Emotion> e = Emotion::fromJson(map);
        if (!e)
            return std::nullopt;
        records.append(std::move(*e));
    }
    return records;
}

void EMOTION_INTERFACE_PROVIDER::mergeAndStore(const QList<Emotion>& records) {
    // The pool is updated and changed() emitted before the rows are written, so a directly
    // connected listener runs ahead of the database write.
    updateOrAdd(records);
    recordVopaEmotion(records);
}

QCoro::Task<std::optional<QList<Emotion>>> EMOTION_INTERFACE_PROVIDER::getEmotionAsList(QString usercode,
                                                                                       QString roomcode) {
    // The store may be destroyed while the request is pending; the guarded pointer is checked
    // after the wait, before any member is touched. The text parameters are taken by value so that
    // they live in the coroutine for as long.
    QPointer<EMOTION_INTERFACE_PROVIDER> self(this);
    co_await initEmotionPoolFromLocalDB();
    // Only live reactions count: after a withdrawal the next fetch asks from the newest live one.
    std::optional<RecordTime> since;
    if (!roomcode.isEmpty())
        for (const Emotion& e : std::as_const(m_pool))
            if (e.del_yn == QLatin1String("N") && e.parenttype == kMessageParent && e.origincode == roomcode &&
                (!since || *since < e.modifydate))
                since = e.modifydate;
    const HttpEmotionHelper helper;
    // An empty text is sent when no room is given or the room has no live reaction in the pool.
    // With live ones at 10:00 and 10:05 and a withdrawn one at 10:07, 10:05 is sent.
    const QString sinceText = since ? since->toUtcText() : QString();
    const std::optional<QList<Json>> maps = co_await helper.getEmotion(usercode, sinceText, roomcode);
    if (!self)
        co_return std::nullopt;
    std::optional<QList<Emotion>> records = readReply(maps);
    if (!records) {
        zorvDebugEMOTION(QStringLiteral("getEmotionAsList() ERROR: the server's reactions could not be read"));
        co_return std::nullopt;
    }
    zorvDebugEMOTION(QStringLiteral("getEmotionAsList() 새로 받은 공감 정보: ") + QString::number(records->size()));
    mergeAndStore(*records);
    co_return records;
}

QCoro::Task<std::optional<QList<Emotion>>> EMOTION_INTERFACE_PROVIDER::setEmotionAsList(
    QString method, QString usercode, QString msgcode, QString emotioninfo, QString roomcode, QString del_yn,
    QString emotioncode) {
    QPointer<EMOTION_INTERFACE_PROVIDER> self(this);
    const HttpEmotionHelper helper;
    const std::optional<QList<Json>> maps =
        co_await helper.setEmotion(usercode, kMessageParent, msgcode, emotioninfo, del_yn, emotioncode, method, roomcode);
    if (!self)
        co_return std::nullopt;
    std::optional<QList<Emotion>> records = readReply(maps);
    if (!records) {
        zorvDebugEMOTION(QStringLiteral("setEmotionAsList() ERROR: the server's reactions could not be read"));
        co_return std::nullopt;
    }
    // The pool takes the records the server returned, not the values passed in, so nothing shows
    // before the server has answered.
    mergeAndStore(*records);
    co_return records;
}

QCoro::Task<std::optional<QList<Json>>> EMOTION_INTERFACE_PROVIDER::setEmotion(QString usercode, QString parentcode,
                                                                              QString emotioninfo, QString del_yn,
                                                                              QString emotioncode) {
    QPointer<EMOTION_INTERFACE_PROVIDER> self(this);
    const HttpEmotionHelper helper;
    // Meal reactions are always sent with the method "insert" and no room code; a withdrawal
    // differs only in del_yn and the code passed along.
    const std::optional<QList<Json>> maps = co_await helper.setEmotion(
        usercode, kMealParent, parentcode, emotioninfo, del_yn, emotioncode, QStringLiteral("insert"), QString());
    if (!self)
        co_return std::nullopt;
    std::optional<QList<Emotion>> records = readReply(maps);
    if (!records) {
        zorvDebugEMOTION(QStringLiteral("setEmotion() ERROR: the server's reactions could not be read"));
        co_return std::nullopt;
    }
    mergeAndStore(*records);
    QList<Json> out;
    // The maps are rebuilt from the parsed records, so callers get the toJson() form and not the
    // raw reply.
    for (const Emotion& e : std::as_const(*records))
        out.append(e.toJson());
    co_return out;
}

QList<Emotion> EMOTION_INTERFACE_PROVIDER::getList(const QString& roomcode, const QString& msgcode) const {
    // The result follows pool order: by date for what was loaded, then in order of arrival.
    QList<Emotion> out;
    for (const Emotion& e : m_pool)
        if (e.del_yn == QLatin1String("N") && e.parenttype == kMessageParent && e.origincode == roomcode &&
            e.parentcode == msgcode)
            out.append(e);
    return out;
}

QList<EmotionGroup> EMOTION_INTERFACE_PROVIDER::getSummaryForMSG(const QString& roomcode, const QString& msgcode) const {
    // Groups appear in the order their expressions are first met. If user A reacted with x and y
    // and user B with x, the result is x with A and B, then y with A.
    QList<EmotionGroup> groups;
    for (const Emotion& e : getList(roomcode, msgcode))
        for (const QString& expression : e.expressions()) {
            if (expression.isEmpty())
                continue;
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [&](const EmotionGroup& g) { return g.expression == expression; });
            if (it == groups.end()) {
                groups.append(EmotionGroup{expression, {}, {}});
                // Appending may move the list's storage, so the iterator is taken again.
                it = groups.end() - 1;
            }
            // A user with two records for the same expression is listed once, while both record
            // codes are kept.
            if (!it->usercodes.contains(e.usercode))
                it->usercodes.append(e.usercode);
            if (!it->emotioncodes.contains(e.emotioncode))
                it->emotioncodes.append(e.emotioncode);
        }
    return groups;
}

void EMOTION_INTERFACE_PROVIDER::updateOrAdd(const QList<Emotion>& list) {
    for (const Emotion& e : list) {
        auto it = std::find_if(m_pool.begin(), m_pool.end(),
                               [&](const Emotion& held) { return held.emotioncode == e.emotioncode; });
        // An update keeps the record's place, so the pool is not in date order afterwards; that is
        // why getEmotionAsList() scans for the newest date.
        if (it != m_pool.end())
            it->setValue(e);
        else
            m_pool.append(e);
    }
    emit changed();
}

void EMOTION_INTERFACE_PROVIDER::recordVopaEmotion(const QList<Emotion>& list) {
    VopaDbRows rows;
    for (const Emotion& e : list) {
        VopaDbRow row = VopaDbRow::object();
        // The code is the upsert key, so storing a reaction again replaces its row; data holds the
        // JSON text that initEmotionPoolFromLocalDB() decodes.
        row["code"] = model_json::toUtf8(e.emotioncode);
        row["data"] = model_json::dump(e.toJson());
        rows.push_back(std::move(row));
    }
    db().upsertBatchRawSQL(QStringLiteral("recordVopaEmotion.upsertBatchRawSQL(null)"), rows, kTable,
                           QStringLiteral("code"));
}
