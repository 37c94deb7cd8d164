// The box pools' synchronisation: the local tables, the incremental server reads and the merges, and
// the record operations that read the pools (a box's responses, a response's parent).
#include "views/desktop_main/box/models/model_box_main.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "models/model_json_parse.h"
#include "models/vopa_pool_host.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QHash>
#include <QSet>

using Json = nlohmann::ordered_json;
using model_json::toUtf8;

namespace {

// A record counts as live when its del_yn equals this text; each other value is treated as deleted
// in the merges below.
const QString kN = QStringLiteral("N");

// Gives "0" when nobody is signed in, so updateBoxPool then treats a box as somebody else's unless
// its user code is itself "0".
QString signedInCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userCode : QStringLiteral("0");
}

bool noGroup(const QString& groupcode) { return groupcode.isEmpty() || groupcode == QLatin1String("0"); }

// count / n as a whole per cent, a half upwards.
qint64 percent(qint64 count, qint64 n) { return (count * 200 + n) / (2 * n); }

void progress(bool isLoginTime, const QString& text) {
    if (isLoginTime)
        VOPA_INTERFACE_INSTANCE.setProcessingLabel(text); // notifies
}

// Boxes whose parent fetch failed: their received responses are tried again at the next run instead of
// passing for responses of a box that does not exist.
QSet<QString>& pendingParents() {
    // Kept in memory for the life of the process, so a restart forgets which parents are still
    // owed.
    static QSet<QString> codes;
    return codes;
}

// Started without waiting; nothing may escape it.
QCoro::Task<void> refreshResponses(BoxMainPtr box, bool replaceAll) {
    // The box is a by-value parameter, so the coroutine holds its own reference after the caller
    // has moved on. The caller drops the task, so an exception would otherwise vanish with it;
    // both handlers turn it into a debug line.
    try {
        co_await box->getResponses(replaceAll, false);
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("updateBoxPool() getResponses failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        zorvDebugPrint(QStringLiteral("updateBoxPool() getResponses failed"));
    }
}

// The parent of one received response (the second pass).
QCoro::Task<void> settleParent(HttpBoxHelper http, BoxUserResponsePtr response) {
    // Works from the pool first and asks the server only for a box the pool does not know. The
    // response may come out marked deleted, or its box code may be noted in pendingParents for the
    // next run.
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    if (const BoxMainPtr pooled = store.findPooledBox(response->boxcode)) {
        response->parentBox = pooled;
        if (pooled->del_yn == kN && pooled->hasApproval) {
            // The approval state lives in the box: take the server's again.
            const QList<BoxMainPtr> again = co_await http.getBoxByCode(pooled->boxcode, pooled->groupcode, pooled->usercode);
            // An empty answer leaves the pooled box as it was.
            if (!again.isEmpty()) {
                refreshResponses(again.first(), true);
                BOX_INTERFACE_INSTANCE.addUserBoxPool(again.first());
            }
        } else {
            response->del_yn = QStringLiteral("Y");
        }
        co_return;
    }
    const std::optional<QList<BoxMainPtr>> found =
        co_await http.fetchBoxByCode(response->boxcode, response->groupcode, response->sendercode);
    // No value means the fetch failed, which differs from an empty list, where the server answered
    // that there is no such box. Only the failure is remembered, and the response keeps its
    // del_yn.
    if (!found) {
        pendingParents().insert(response->boxcode);
        co_return;
    }
    // The server has answered, so the code is settled whichever way the check below goes; leaving
    // it would repeat the request at each later run.
    pendingParents().remove(response->boxcode);
    if (!found->isEmpty() && found->first()->del_yn == kN) {
        refreshResponses(found->first(), true);
        BOX_INTERFACE_INSTANCE.addUserBoxPool(found->first());
    } else {
        response->del_yn = QStringLiteral("Y");
    }
}

// Turns each row's "data" text into a record, in the given row order. The other columns are not
// used for the record; codeColumn only names a rejected row in the debug line.
template <typename Record>
QList<std::shared_ptr<Record>> readTable(const QString& table, const QString& order, const char* codeColumn) {
    QList<std::shared_ptr<Record>> out;
    VopaDatabaseHelper::instance().forEachRow(table, order, [&](const VopaDbRowView& row) {
        const std::optional<std::string_view> data = row.text("data");
        // Stays empty in three cases: the column has no text, the text does not parse, or the
        // record refuses the JSON. Each ends in the debug line below, and the walk goes on, so one
        // bad row does not cost the rest.
        std::optional<Record> record;
        if (data)
            if (std::optional<Json> json = model_json::parseRecordText(*data))
                record = Record::fromJson(std::move(*json));
        if (record) {
            out.append(std::make_shared<Record>(std::move(*record)));
            return;
        }
        zorvDebugPrint(QStringLiteral("#2  initBoxPoolFromLocalDB() skipped a row that does not read: ") + table +
                       QLatin1Char(' ') + model_json::textOf(row.value(codeColumn)));
    });
    return out;
}

// The message synchronisation's view of the pools.
class BoxPoolSteps final : public VopaBoxPoolSteps {
public:
    QCoro::Task<QStringList> updateBoxPool(QString groupcode, QString usercode) override {
        QStringList codes;
        // The leading :: is needed: inside this class the plain name would find the method itself
        // instead of the free function.
        for (const BoxMainPtr& box : co_await ::updateBoxPool(groupcode, usercode))
            codes.append(box->boxcode);
        co_return codes;
    }
    int refreshUserBoxesFromPool(const QString& boxcode) override {
        return int(BOX_INTERFACE_INSTANCE.getBoxFromPool(boxcode).size());
    }
    QCoro::Task<QList<Json>> getBoxByCode(QString boxcode, QString groupcode, QString usercode) override {
        QList<Json> out;
        for (const BoxMainPtr& box : co_await HttpBoxHelper().getBoxByCode(boxcode, groupcode, usercode))
            out.append(box->toJson());
        co_return out;
    }
    QCoro::Task<void> refreshAndAddUserBox(Json box) override {
        std::optional<BoxMain> record = BoxMain::fromJson(std::move(box));
        if (!record)
            co_return;
        // The record must be owned by a shared pointer before getResponses runs, because that
        // method locks weak_from_this to stay alive across its server read.
        auto shared = std::make_shared<BoxMain>(std::move(*record));
        // Awaited before the box joins the pool, so its responses have been asked for by the time
        // others can find it there.
        co_await shared->getResponses(true, false);
        BOX_INTERFACE_INSTANCE.addUserBoxPool(shared);
    }
};

} // namespace

// ---- a box's responses, a response's parent ----

QList<BoxUserResponsePtr> BoxMain::responsesFromPool() {
    // For other types the result is empty and responseList is left as it was.
    if (!type.contains(QLatin1String("MESSAGE")))
        return {};
    // The last response under each code, at the place where the code first appeared.
    QList<BoxUserResponsePtr> latest;
    // Maps a response code to its position in latest. With pooled codes A, B, A the second A
    // overwrites position 0, so the result is the later A followed by B.
    QHash<QString, qsizetype> at;
    for (const BoxUserResponsePtr& r : std::as_const(BOX_INTERFACE_INSTANCE.userRCVBoxPool)) {
        if (!r)
            continue;
        const auto it = at.constFind(r->rescode);
        if (it != at.constEnd()) {
            latest[*it] = r;
        } else {
            at.insert(r->rescode, latest.size());
            latest.append(r);
        }
    }
    // The box filter comes after the duplicates are settled over the whole pool. If the last
    // response under a code belongs to another box, that code drops out here, even when an earlier
    // one belonged to this box.
    latest.removeIf([this](const BoxUserResponsePtr& r) { return r->boxcode != boxcode; });
    // The status methods read this cached list and not the pool, so they see pool changes only
    // after this method has run again.
    responseList = latest;
    return latest;
}

// With useOnlyPool the server is left out and only responseList is rebuilt. Otherwise the server's
// answer is merged into the pool first, and the result is read from the pool either way.
QCoro::Task<QList<BoxUserResponsePtr>> BoxMain::getResponses(bool replaceAll, bool useOnlyPool) {
    if (!type.contains(QLatin1String("MESSAGE")))
        co_return QList<BoxUserResponsePtr>{};
    if (!useOnlyPool) {
        // Holds the box while the coroutine is suspended; this is a raw pointer and would dangle
        // if the last owner let go meanwhile. It protects only a box that a shared pointer already
        // owns.
        const BoxMainPtr keep = weak_from_this().lock();
        BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
        const BoxUserResponsePtr newest = store.getMostRecentlyUpdatedRCVBox(boxcode);
        // Left unset, it sets no starting date for the read. That happens with replaceAll, and
        // also when the pool has no response of this box yet.
        std::optional<RecordTime> since;
        if (!replaceAll && newest)
            since = newest->moditydate;
        const QList<BoxUserResponsePtr> fetched =
            co_await HttpBoxHelper().getBoxResponses(boxcode, groupcode, usercode, since);
        for (const BoxUserResponsePtr& r : fetched) {
            // Merge by box code and response code: unknown and live is added, unknown and deleted
            // is ignored, known and live is updated, known and deleted is removed. Pooled
            // responses that the answer does not mention stay, even with replaceAll.
            const BoxUserResponsePtr pooled = store.findPooledResponse(r->boxcode, r->rescode);
            if (!pooled) {
                if (r->del_yn == kN)
                    store.userRCVBoxPool.append(r);
            } else if (r->del_yn == kN) {
                // The pooled object is updated in place, so whoever already holds a pointer to it
                // sees the new answer.
                pooled->setData(*r);
            } else {
                store.userRCVBoxPool.removeAll(pooled);
            }
        }
        if (!fetched.isEmpty())
            store.boxRedraw();
    }
    co_return responsesFromPool();
}

BoxMainPtr BoxUserResponse::getParent() {
    if (const BoxMainPtr box = BOX_INTERFACE_INSTANCE.findPooledBox(boxcode))
        parentBox = box;
    // The link is weak, so this gives null once the box found earlier has been destroyed.
    return parentBox.lock();
}

BoxMainPtr BoxUserResponse::getCopiedParent() {
    const BoxMainPtr box = BOX_INTERFACE_INSTANCE.findPooledBox(boxcode);
    if (!box)
        return nullptr;
    // The trip through JSON builds a separate box, so changing the copy's own fields does not
    // touch the pooled one.
    std::optional<BoxMain> copy = BoxMain::fromJson(box->toJson());
    if (!copy)
        return nullptr;
    // This member owns the copy. parentBox is only a weak link and could not keep it alive after
    // the callers let go.
    copiedParentBox = std::make_shared<BoxMain>(std::move(*copy));
    // Fills the copy's responseList from the pool. The list is its own, but the response objects
    // in it are still the pool's.
    copiedParentBox->responsesFromPool();
    parentBox = copiedParentBox;
    return copiedParentBox;
}

// ---- local tables ----

void recordBox(const QList<BoxMainPtr>& boxes) {
    if (boxes.isEmpty())
        return;
    // The pointers in the list must not be null. The "data" column carries the whole record, and
    // it is what readTable restores from; the other columns repeat single fields beside it.
    VopaDbRows rows;
    rows.reserve(size_t(boxes.size()));
    for (const BoxMainPtr& b : boxes) {
        VopaDbRow row = VopaDbRow::object();
        row["boxcode"] = toUtf8(b->boxcode);
        row["groupcode"] = toUtf8(b->groupcode);
        row["usercode"] = toUtf8(b->usercode);
        row["type"] = toUtf8(b->type);
        row["data"] = model_json::dump(b->toJson());
        rows.push_back(std::move(row));
    }
    VopaDatabaseHelper::instance().upsertBatchRawSQL(QStringLiteral("recordBox()"), rows, QStringLiteral("vopa_boxpool"),
                                                     QStringLiteral("boxcode"));
}

void recordBoxResponse(const QList<BoxUserResponsePtr>& responses) {
    if (responses.isEmpty())
        return;
    VopaDbRows rows;
    rows.reserve(size_t(responses.size()));
    for (const BoxUserResponsePtr& r : responses) {
        VopaDbRow row = VopaDbRow::object();
        // The column is called responsecode, while the record and its JSON call the same value
        // rescode.
        row["responsecode"] = toUtf8(r->rescode);
        row["boxcode"] = toUtf8(r->boxcode);
        row["groupcode"] = toUtf8(r->groupcode);
        row["usercode"] = toUtf8(r->usercode);
        row["data"] = model_json::dump(r->toJson());
        rows.push_back(std::move(row));
    }
    VopaDatabaseHelper::instance().upsertBatchRawSQL(QStringLiteral("recordBoxResponse()"), rows,
                                                     QStringLiteral("vopa_boxresponsepool"), QStringLiteral("responsecode"));
}

void initBoxPoolFromLocalDB() {
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    // Only an empty pool is filled, so calling this at the start of each synchronisation does not
    // put old rows over records already in memory. The two pools are checked separately, and one
    // may be restored without the other.
    if (store.userBoxPool.isEmpty()) {
        QList<BoxMainPtr> boxes = readTable<BoxMain>(QStringLiteral("vopa_boxpool"), QStringLiteral("boxcode ASC"), "boxcode");
        zorvDebugPrint(QStringLiteral("#2 initBoxPoolFromLocalDB()  로컬데이터 베이스 메시지 ") + QString::number(boxes.size()));
        if (!boxes.isEmpty()) {
            // The list is moved away here, so the counts logged afterwards come from the store.
            store.setUserBoxPool(std::move(boxes));
            zorvDebugPrint(QStringLiteral("#2  initBoxPoolFromLocalDB() userBoxPool 복원된 자료 ") +
                           QString::number(store.userBoxPool.size()) + QStringLiteral("개"));
            if (!store.userBoxPool.isEmpty())
                zorvDebugPrint(QStringLiteral("#2  initBoxPoolFromLocalDB() boxCode:") + store.userBoxPool.last()->boxcode);
        } else {
            zorvDebugPrint(QStringLiteral("#2  initBoxPoolFromLocalDB() 자료 없음."));
        }
    }
    if (store.userRCVBoxPool.isEmpty()) {
        QList<BoxUserResponsePtr> responses = readTable<BoxUserResponse>(
            QStringLiteral("vopa_boxresponsepool"), QStringLiteral("responsecode ASC"), "responsecode");
        zorvDebugPrint(QStringLiteral("#2 initBoxPoolFromLocalDB()  로컬데이터 베이스 메시지 ") +
                       QString::number(responses.size()));
        if (!responses.isEmpty()) {
            store.setUserRCVBoxPool(std::move(responses));
            zorvDebugPrint(QStringLiteral("#2  initBoxPoolFromLocalDB() userRCVBoxPool 복원된 자료 ") +
                           QString::number(store.userRCVBoxPool.size()) + QStringLiteral("개"));
            if (!store.userRCVBoxPool.isEmpty())
                zorvDebugPrint(QStringLiteral("#2  initBoxPoolFromLocalDB() responseCode:") +
                               store.userRCVBoxPool.last()->rescode);
        } else {
            zorvDebugPrint(QStringLiteral("#2  initBoxPoolFromLocalDB() 자료 없음."));
        }
    }
}

// ---- the synchronisation ----

QCoro::Task<void> followOwnBoxResponses(QString boxcode) {
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    const UserPtr me = VOPA_INTERFACE_INSTANCE.currentUser;
    const BoxMainPtr box = boxcode.isEmpty() ? nullptr : store.findPooledBox(boxcode);
    // Goes on only for a live, pooled box that the signed-in user owns. An empty code, an unknown
    // box or nobody signed in ends quietly.
    if (!box || !me || box->usercode != me->userCode || box->del_yn != QLatin1String("N"))
        co_return;
    co_await box->getResponses(false, false);
    // getResponses redraws before it rebuilds responseList, and only when something was fetched;
    // this redraw comes after the rebuild.
    store.boxRedraw();
}

// Runs in a fixed order: local tables, boxes, received responses, then the parents of those
// responses. Each stage reads what the one before left in the pools.
QCoro::Task<QList<BoxMainPtr>> updateBoxPool(QString groupcode, QString usercode, QString description,
                                             bool isLoginTime) {
    if (!description.isEmpty())
        zorvDebugPrint(QStringLiteral("#0 updateBoxPool() description: ") + description);
    progress(isLoginTime, QStringLiteral("박스 가져오는 중···"));
    // Must come before the dates are taken: with empty pools there would be no newest record to
    // start from, and the reads below would have no starting date.
    initBoxPoolFromLocalDB();
    const HttpBoxHelper http;
    const QString me = signedInCode();

    // Boxes: own ones since the newest own box, then public ones.
    std::optional<RecordTime> since;
    if (const BoxMainPtr newest = BOX_INTERFACE_INSTANCE.getMostRecentlyUpdatedBox(groupcode))
        since = newest->moditydate;
    QList<BoxMainPtr> boxes = co_await http.getBox(groupcode, usercode, since);
    // Taken before the fetched boxes are merged, so the ones just read cannot move the starting
    // date of the public read.
    const BoxMainPtr newestPublic = BOX_INTERFACE_INSTANCE.getMostRecentlyUpdatedBox(groupcode, true);
    if (noGroup(groupcode) && !newestPublic) {
        // A copy, since the loop suspends at each request and the member could be replaced
        // meanwhile.
        const QList<GroupMain> groups = VOPA_INTERFACE_INSTANCE.userGroups;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            progress(isLoginTime, QStringLiteral("그룹박스 확인 중··· (%1/%2)").arg(i + 1).arg(groups.size()));
            boxes += co_await http.getPublicBoxOfGroup(groups[i].groupCode, usercode, std::nullopt);
        }
    }
    // With a group chosen, only that group's public boxes are read, from the newest pooled public
    // one onwards.
    if (!noGroup(groupcode)) {
        std::optional<RecordTime> publicSince;
        if (newestPublic)
            publicSince = newestPublic->moditydate;
        boxes += co_await http.getPublicBoxOfGroup(groupcode, usercode, publicSince);
    }

    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // With three boxes the label shows (200+3)/6 = 33, then (400+3)/6 = 67, then 100. The
        // divisor cannot be zero, because the loop does not run for an empty list.
        progress(isLoginTime, QStringLiteral("박스문서 확인 중··· (%1%)").arg(percent(i + 1, boxes.size())));
        const BoxMainPtr& box = boxes[i];
        BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
        if (const BoxMainPtr pooled = store.findPooledBox(box->boxcode)) {
            // Merged before the deletion check, so the pooled box hears of its deletion too. It is
            // not taken out of the pool here; only the refresh of its responses is skipped.
            pooled->setData(*box);
            if (box->del_yn != kN)
                continue;
        } else {
            if (box->del_yn != kN)
                continue;
            store.addUserBoxPool(box);
        }
        // Own boxes: what changed since the newest pooled response; others: all their responses.
        refreshResponses(box, box->usercode != me);
    }

    // Received responses.
    progress(isLoginTime, QStringLiteral("받은 박스 확인 중···"));
    std::optional<RecordTime> rcvSince;
    if (const BoxUserResponsePtr newest = BOX_INTERFACE_INSTANCE.getMostRecentlyUpdatedRCVBox())
        rcvSince = newest->moditydate;
    const QList<BoxUserResponsePtr> responses = co_await http.getReceivedBoxes(groupcode, usercode, rcvSince);
    for (qsizetype i = 0; i < responses.size(); ++i) {
        progress(isLoginTime, QStringLiteral("받은 박스 확인 중··· (%1/%2)").arg(i + 1).arg(responses.size()));
        const BoxUserResponsePtr& r = responses[i];
        BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
        // The same four cases as in getResponses, looked up afresh for each record because the
        // refreshes started above may change the pool while this coroutine is suspended.
        const BoxUserResponsePtr pooled = store.findPooledResponse(r->boxcode, r->rescode);
        if (!pooled) {
            if (r->del_yn == kN)
                store.addUserRCVBoxPool(r);
        } else if (r->del_yn == kN) {
            pooled->setData(*r);
        } else {
            store.userRCVBoxPool.removeAll(pooled);
        }
    }

    // Their parents; responses whose parent could not be fetched last time come again.
    QList<BoxUserResponsePtr> second = responses;
    if (!pendingParents().isEmpty()) {
        // Compares objects and not codes, so a pooled response that is the very object just
        // fetched is not settled twice.
        QSet<const BoxUserResponse*> listed;
        for (const BoxUserResponsePtr& r : responses)
            listed.insert(r.get());
        for (const QString& code : QSet<QString>(pendingParents()))
            for (const BoxUserResponsePtr& r : BOX_INTERFACE_INSTANCE.getRCVboxFromPool(code))
                if (!listed.contains(r.get()))
                    second.append(r);
    }
    for (qsizetype i = 0; i < second.size(); ++i) {
        progress(isLoginTime, QStringLiteral("박스문서 설정 중··· (%1%)").arg(percent(i + 1, second.size())));
        // Awaited one at a time, so a parent added for one response can already be found in the
        // pool by the next response to the same box.
        co_await settleParent(http, second[i]);
    }

    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    // Both calls are made for their effect on the store, as their results are dropped. The redraw
    // follows them so that it shows the final order.
    store.getSorteduserBoxPool();
    store.getSorteduserRCVBoxPool();
    store.boxRedraw();
    // These are the boxes the server sent in this run, deleted ones included, and not the content
    // of the pool.
    co_return boxes;
}

void installBoxPoolSteps() {
    // Static, because install receives only a pointer; an object local to the call would be gone
    // when it returns.
    static BoxPoolSteps steps;
    VopaBoxPoolSteps::install(&steps);
}
