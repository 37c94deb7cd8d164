/*
 * Brings the in-memory message pool and the message table up to date with the server.
 * updateChatMessagePool finds the last known code, from the table at launch and from the central
 * list otherwise, asks the server for what follows, stores the reply through recordMessege and
 * merges it through messagePoolTransfer. The launch read parses its rows on the thread pool and
 * joins them again in table order. The central list, the rooms' lists and RECOREDED_MSG_POOL hold
 * shared message pointers, and the merge drops codes that are already known.
 */
#include "models/model_chat_message_pool.h"

#include "lib_data/file_url.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json_parse.h"
#include "models/vopa_chat_data.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ojson = nlohmann::ordered_json;

bool isTemporary(const QString& code) { return code.contains(QLatin1String("temporary_code")); }

// A code that is not a whole number counts as 0 and thus sorts before the positive ones.
qlonglong codeNumber(const QString& code) {
    bool ok = false;
    const qlonglong n = code.toLongLong(&ok);
    return ok ? n : 0;
}

// msgcode is the table's integer key: a code that is not a whole number would fail its whole batch.
bool isRowCode(const QString& code) {
    bool ok = false;
    // toLongLong has to run before `ok` is read, and && guarantees that order. Negative numbers
    // are refused as well.
    return code.toLongLong(&ok) >= 0 && ok;
}

// The table's order is the integer key's, which is almost always the codes' order too: the sort
// compares codes read once, and only when the rows are not in order already.
void sortByCodeNumber(ChatMessageList& messages, const std::vector<qlonglong>& codes) {
    if (std::is_sorted(codes.cbegin(), codes.cend()))
        return;
    std::vector<qsizetype> at(codes.size());
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = qsizetype(i);
    // Sorts positions instead of messages: the codes 30, 10, 20 give the positions 1, 2, 0, and
    // the messages are then moved out in that order. Being stable, the sort keeps equal codes in
    // table order.
    std::stable_sort(at.begin(), at.end(), [&](qsizetype a, qsizetype b) { return codes[size_t(a)] < codes[size_t(b)]; });
    ChatMessageList sorted;
    sorted.reserve(messages.size());
    for (qsizetype i : at)
        sorted.append(std::move(messages[i]));
    messages = std::move(sorted);
}

// Null both when the text cannot be parsed and when the map is no valid message; the callers log
// the two alike as an unreadable row.
ChatMessagePtr messageFromText(std::string_view text) {
    const std::optional<ojson> map = model_json::parseRecordText(text);
    if (!map)
        return nullptr;
    std::optional<ChatMessage> message = ChatMessage::fromJson(*map);
    return message ? std::make_shared<ChatMessage>(std::move(*message)) : nullptr;
}

void logUnreadable(const QString& code) {
    zorvDebugCHATMSG(QStringLiteral("ChatMessage.parseChatMessages() skipped an unreadable row: ") + code);
}

// The launch read of the message table. Parsing the rows' texts is most of its time, so the texts
// are copied out of the statement in blocks and parsed on the thread pool while the next block is
// read; the blocks are joined in table order, and unreadable rows are logged here, in that order.
class StoredMessageReader {
public:
    StoredMessageReader() {
        // Settle the lazily made globals the parse reads before any worker reads them.
        file_url::apiBase();
    }
    // The pool tasks hold references to this reader and its blocks, so it must outlive them even
    // when finish() was never reached.
    ~StoredMessageReader() { waitForBlocks(); }
    StoredMessageReader(const StoredMessageReader&) = delete;
    StoredMessageReader& operator=(const StoredMessageReader&) = delete;

    size_t rowCount() const { return m_rowCount; }

    // A null data column is no message and no fault; any other value that is not text is unreadable.
    void add(const VopaDbRowView& row) {
        // Rows with a null data column are counted too, so the count can be higher than the number
        // of messages that finish() returns.
        ++m_rowCount;
        // Left empty for a value that is not text; parse() then leaves that slot null, and
        // finish() logs the row.
        std::optional<std::string> text;
        if (const std::optional<std::string_view> data = row.text("data"))
            text.emplace(*data);
        else if (row.value("data").is_null())
            return;
        if (!m_open)
            m_open = &m_blocks.emplace_back();
        m_open->texts.push_back(std::move(text));
        m_open->codes.push_back(row.value("msgcode"));
        if (m_open->texts.size() == kBlockRows) {
            // From here on the block belongs to a worker, so `m_open` is let go at once. With 5000
            // rows, two blocks of 2048 go to the pool and the last 904 wait for finish().
            submit(*m_open);
            m_open = nullptr;
        }
    }

    // The messages in table order; `order` gets their code numbers.
    ChatMessageList finish(std::vector<qlonglong>& order) {
        if (m_open) {
            parse(*m_open); // the last block is parsed here rather than waited for
            m_open = nullptr;
        }
        waitForBlocks();
        ChatMessageList stored;
        stored.reserve(qsizetype(m_rowCount));
        order.reserve(m_rowCount);
        for (Block& b : m_blocks) {
            for (size_t i = 0; i < b.parsed.size(); ++i) {
                ChatMessagePtr& m = b.parsed[i];
                if (!m) {
                    logUnreadable(QString::fromStdString(b.codes[i].dump()));
                    continue;
                }
                order.push_back(codeNumber(m->code));
                stored.append(std::move(m));
            }
        }
        m_blocks.clear();
        return stored;
    }

private:
    static constexpr size_t kBlockRows = 2048;

    // The three lists run in parallel: index i is the same row in each. The codes are kept only to
    // name unreadable rows in the log, since the texts are gone after parsing.
    struct Block {
        std::vector<std::optional<std::string>> texts;
        std::vector<ojson> codes;
        std::vector<ChatMessagePtr> parsed;
    };

    static void parse(Block& b) {
        b.parsed.resize(b.texts.size());
        for (size_t i = 0; i < b.texts.size(); ++i) {
            if (!b.texts[i])
                continue;
            // An exception costs only its own row. If it left the task, the release that
            // waitForBlocks() counts on would be skipped too.
            try {
                b.parsed[i] = messageFromText(*b.texts[i]);
            } catch (...) {
                b.parsed[i] = nullptr; // logged as unreadable when the blocks are joined
            }
        }
        // Frees the block's texts right after parsing, so the raw texts of the whole table need
        // not stay in memory until the join.
        b.texts = {};
    }

    void submit(Block& b) {
        ++m_submitted;
        QThreadPool::globalInstance()->start([&b, this] {
            parse(b);
            // The last thing the task does: once the permit is out, the reader may read the block
            // or be destroyed.
            m_done.release();
        });
    }

    void waitForBlocks() {
        // Takes one permit per submitted block, so it returns only when all of them are parsed.
        // The reset lets the destructor call it again after finish() without blocking. The counter
        // needs no lock because workers never touch it.
        m_done.acquire(m_submitted);
        m_submitted = 0;
    }

    std::deque<Block> m_blocks; // a deque: blocks stay where they are while the workers fill them
    Block* m_open = nullptr;
    size_t m_rowCount = 0;
    int m_submitted = 0;
    QSemaphore m_done;
};

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Brings the boxes named by the fetched messages up to date. The parameters are taken by value
// because the caller does not await the task, which may still run after the caller has returned.
QCoro::Task<void> runBoxStep(ChatMessageList fetched, QString usercode) {
    VopaBoxPoolSteps* steps = VopaBoxPoolSteps::instance();
    if (!steps)
        co_return;
    // Nobody awaits this task, so an exception would reach no caller; it is logged here instead.
    try {
        const QStringList boxcodes = co_await steps->updateBoxPool(QString(), usercode);
        zorvDebugCHATMSG(QStringLiteral("ChatMessage.updateChatMessagePool.updateBoxPool() boxcodes:") +
                         boxcodes.join(QStringLiteral(", ")));
        for (const ChatMessagePtr& m : fetched) {
            // The pool may have been replaced while we waited.
            steps = VopaBoxPoolSteps::instance();
            if (!steps || !m->boxcode || m->boxcode->isEmpty())
                continue;
            // Boxes already in the pool were refreshed by this call, so the server is asked only
            // when it refreshed none.
            if (steps->refreshUserBoxesFromPool(*m->boxcode) > 0)
                continue;
            const QList<ojson> boxes = co_await steps->getBoxByCode(*m->boxcode, QString(), m->usercode);
            steps = VopaBoxPoolSteps::instance();
            if (!steps || boxes.isEmpty())
                continue;
            const ojson& first = boxes.first();
            const auto del = first.find("del_yn");
            // Only an explicit text "N" lets the box in; a missing or differently typed `del_yn`
            // leaves it out.
            if (del != first.end() && del->is_string() && del->get<std::string>() == "N")
                co_await steps->refreshAndAddUserBox(first);
        }
    } catch (const std::exception& e) {
        zorvDebugCHATMSG(QStringLiteral("ChatMessage.updateChatMessagePool box step failed: ") +
                         QString::fromUtf8(e.what()));
    } catch (...) {
        zorvDebugCHATMSG(QStringLiteral("ChatMessage.updateChatMessagePool box step failed"));
    }
}

void runBadgeStep() {
    VopaPoolCentralState& state = VopaPoolCentralState::instance();
    const QString group = state.userinfo().groupCode;
    // For group "0" no counts are worked out; the listeners are merely told to refresh.
    if (group == QLatin1String("0")) {
        state.notifyBadgeListeners();
        return;
    }
    GroupBadgeInfo info;
    info.publicCount = state.getUnreadCountFromGroupCode(group, QStringLiteral("1"));
    info.personalCount = state.getUnreadCountFromGroupCode(group, QStringLiteral("2"));
    const GroupBadgeInfo shown = state.shownBadgeCounts();
    // The update runs only when one of the two counts differs from what is shown.
    if (info.publicCount != shown.publicCount || info.personalCount != shown.personalCount)
        state.updateBadgeCountFunction(info);
}

} // namespace

// Picks the code after which to ask the server, `gap` messages before the newest: with 10 stored
// messages and a gap of 3 it is the one at index 6. The list must be sorted by code. A gap as
// large as the list gives the last code, unlike chatcodeFromList, which gives the first.
QString chatcodeFromStored(const ChatMessageList& stored, int gap) {
    const qsizetype n = stored.size();
    if (n == 0)
        return QStringLiteral("0");
    if (gap <= 0 || gap >= n)
        return stored.last()->code;
    return stored.at(n - 1 - gap)->code;
}

QString chatcodeFromList(const ChatMessageList& list, int gap) {
    if (list.isEmpty())
        return QStringLiteral("0");
    // Messages at the end that still carry a temporary code are passed over, and the gap counts
    // from the last one before them: for 10, 11, 12 and a temporary one, a gap of 1 gives 11.
    qsizetype i = list.size() - 1;
    while (i >= 0 && isTemporary(list.at(i)->code))
        --i;
    if (i < 0)
        return QStringLiteral("0"); // nothing confirmed yet: ask for everything
    if (gap <= 0)
        return list.at(i)->code;
    if (i - gap < 0)
        return list.first()->code;
    return list.at(i - gap)->code;
}

// The steps are find the code, fetch, store, merge, update the badge. The request is a suspension
// point at which other code may change the pool, so the known codes are read only after it.
// Returns the fetched messages, including those the merge found to be known already.
QCoro::Task<ChatMessageList> updateChatMessagePool(QString usercode, ChatPoolSyncOptions o) {
    // The caller's flag counts only at launch; later batches are stored further down whatever it
    // says.
    const bool storeflag = o.storeflag && o.isLaunchTime;
    QString chatcode;
    if (o.isLaunchTime) {
        if (o.isLoginTime)
            VopaPoolCentralState::instance().setProcessingLabel(QStringLiteral("채팅 메시지 읽는 중···"));
        StoredMessageReader reader;
        const bool read = VopaDatabaseHelper::instance().forEachRow(
            QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode ASC"),
            [&reader](const VopaDbRowView& row) { reader.add(row); });
        std::vector<qlonglong> order;
        ChatMessageList stored = reader.finish(order);
        size_t rowCount = reader.rowCount();
        // A read that broke off is thrown away whole. Its last code could make the request start
        // from a false position, while "0" asks for everything.
        if (!read) {
            stored.clear();
            order.clear();
            rowCount = 0;
        }
        if (rowCount == 0) {
            chatcode = QStringLiteral("0");
        } else {
            if (o.isLoginTime)
                VopaPoolCentralState::instance().setProcessingLabel(QStringLiteral("채팅 메시지 ") +
                                                                    QString::number(rowCount) +
                                                                    QStringLiteral("개 설정 중"));
            // Has to come before the lists are filled and before chatcodeFromStored, which takes
            // the last entry for the newest.
            sortByCodeNumber(stored, order);
            RECOREDED_MSG_POOL = stored;
            VopaPoolCentralState::instance().chatMessageList().append(stored);
            chatcode = chatcodeFromStored(stored, o.gap);
        }
    } else {
        QElapsedTimer timer;
        timer.start();
        const ChatMessageList& list = VopaPoolCentralState::instance().chatMessageList();
        chatcode = chatcodeFromList(list, o.gap);
        zorvDebugCHATMSG(QStringLiteral("\u2709\uFE0F 마지막 메시지 확인 프로세스! 실행  시간: ") +
                         QString::number(timer.elapsed()) + QStringLiteral("ms ") + QString::number(list.size()) +
                         QStringLiteral("개"));
    }
    if (o.isLoginTime)
        VopaPoolCentralState::instance().setProcessingLabel(QStringLiteral("채팅 메시지 확인 중···"));

    ChatMessageList fetched;
    // For user code "0" no request is made, and the function returns an empty list.
    if (usercode != QLatin1String("0")) {
        QList<ChatMessage> reply = co_await VopaPoolEndpoints::instance().getChat(chatcode, usercode, o.enable_update,
                                                                               o.isLaunchTime, o.isLoginTime);
        fetched.reserve(reply.size());
        for (ChatMessage& m : reply)
            fetched.append(std::make_shared<ChatMessage>(std::move(m)));
    }
    // `fetched` itself is passed, so at launch recordMessege also takes the blocked messages of
    // others out of what is merged and returned. This can empty the list, hence the test that
    // follows.
    if (storeflag && !fetched.isEmpty())
        recordMessege(fetched, QStringLiteral("getChat()"), o.enable_update, false, o.isLoginTime);
    if (fetched.isEmpty())
        co_return fetched;
    // What arrives while the program runs is kept for the next start too (a sub-window's batch
    // writer writes nothing). The merge below still sees the blocked messages of others, as
    // before; only the table goes without them.
    if (!o.isLaunchTime) {
        // A copy, because recordMessege removes messages from the list it is given.
        ChatMessageList toStore = fetched;
        recordMessege(toStore, o.description, o.enable_update, false, o.isLoginTime);
    }

    // Built only now, after the wait, so that overlapping synchronisations never add a message twice.
    QSet<QString> known;
    const ChatMessageList& central = VopaPoolCentralState::instance().chatMessageList();
    known.reserve(central.size() + fetched.size());
    for (const ChatMessagePtr& m : central)
        known.insert(m->code);

    const bool anyBox = std::any_of(fetched.cbegin(), fetched.cend(),
                                    [](const ChatMessagePtr& m) { return m->boxcode && !m->boxcode->isEmpty(); });
    if (anyBox)
        runBoxStep(fetched, usercode); // not awaited: finishes after the list is returned
    messagePoolTransfer(fetched, known);
    // Comes after the merge, so that the unread counts are asked for with the new messages in
    // place.
    runBadgeStep();
    co_return fetched;
}

// Adds each new message to the central list and to the list of its room, if that room is loaded.
// `knownCodes` must hold the central list's codes on entry; it grows along the way, so a code that
// occurs twice in `fetched` is added once. A message already known centrally is not offered to its
// room either.
void messagePoolTransfer(const ChatMessageList& fetched, QSet<QString>& knownCodes) {
    VopaPoolCentralState& state = VopaPoolCentralState::instance();
    ChatMessageList& central = state.chatMessageList();
    // The merge runs to its end without waiting, so the room list cannot change under it: look the
    // holders up once instead of per message.
    QHash<QString, VopaChatDataPtr> holders;
    for (const VopaChatDataPtr& c : state.getAllChatData()) {
        const QString code = c->getRoomInfo()->roomCode;
        // If two holders have the same room code, the first one gets the messages.
        if (!holders.contains(code))
            holders.insert(code, c);
    }
    QHash<VopaChatData*, QSet<QString>> holderCodes;
    for (const ChatMessagePtr& m : fetched) {
        if (knownCodes.contains(m->code))
            continue;
        central.append(m);
        knownCodes.insert(m->code);
        const auto it = holders.constFind(m->roomcode);
        if (it == holders.constEnd())
            continue;
        VopaChatData* holder = it->get();
        auto codes = holderCodes.find(holder);
        // A room's codes are gathered when its first new message turns up, so rooms without news
        // cost nothing.
        if (codes == holderCodes.end()) {
            QSet<QString> held;
            held.reserve(holder->messages.size());
            for (const ChatMessagePtr& own : std::as_const(holder->messages))
                held.insert(own->code);
            codes = holderCodes.insert(holder, std::move(held));
        }
        // The room may hold a message that the central list lacked, so its own codes are checked
        // separately.
        if (codes->contains(m->code))
            continue;
        holder->messages.append(m);
        codes->insert(m->code);
    }
}

QList<ChatMessageList> chatMessageGroupByRoomCode(const ChatMessageList& messages) {
    QList<ChatMessageList> groups;
    QHash<QString, qsizetype> index;
    for (const ChatMessagePtr& m : messages) {
        auto it = index.constFind(m->roomcode);
        if (it == index.constEnd()) {
            // The index is taken before the new group is appended, so it points at that group.
            // Groups stand in order of first appearance: messages of rooms A, B, A give A's group
            // with two messages, then B's with one.
            it = index.insert(m->roomcode, groups.size());
            groups.append(ChatMessageList{});
        }
        groups[*it].append(m);
    }
    return groups;
}

// Writes messages to the table, split into inserts and updates by whether their code was loaded at
// launch. It changes the caller's list: blocked messages of other users are removed from it. Pass
// a copy when they are still needed.
void recordMessege(ChatMessageList& messages, const QString& description, bool enable_update, bool isFroce,
                   bool isLoginTime, bool whenRecored) {
    zorvDebugCHATMSG(QStringLiteral("ChatMessage.recordMessege() chatMessageList: ") + QString::number(messages.size()) +
                     QStringLiteral(" enable_update ") + boolText(enable_update) + QStringLiteral(" isLoginProcess ") +
                     boolText(isLoginTime) + QStringLiteral(" isFroce ") + boolText(isFroce) +
                     QStringLiteral(" whenRecored ") + boolText(whenRecored) + QStringLiteral(" desc:") + description);
    const QString me = VopaPoolCentralState::instance().userinfo().userCode;
    QSet<QString> stored;
    stored.reserve(RECOREDED_MSG_POOL.size());
    for (const ChatMessagePtr& m : std::as_const(RECOREDED_MSG_POOL))
        stored.insert(m->code);

    QSet<QString> blocked;
    VopaDbRows inserts;
    VopaDbRows updates;
    for (const ChatMessagePtr& m : std::as_const(messages)) {
        if (m->isBlocked && m->usercode != me) {
            // Only noted here, because removing from the list while looping over it would upset
            // the loop; the removal follows after it.
            blocked.insert(m->code);
            continue;
        }
        // Such a message, for example one with a temporary code, is kept out of the table but
        // stays in the caller's list.
        if (!isRowCode(m->code)) {
            zorvDebugCHATMSG(QStringLiteral("ChatMessage.recordMessege() skipped a message without a numeric code: ") +
                             m->code);
            continue;
        }
        VopaDbRow row = VopaDbRow::object();
        row["msgcode"] = m->code.toStdString();
        row["roomcode"] = m->roomcode.toStdString();
        row["type"] = m->type.toStdString();
        // The replace handler swaps invalid UTF-8 for a replacement character; the default one
        // would throw and stop the whole batch.
        row["data"] = m->toJson().dump(-1, ' ', false, ojson::error_handler_t::replace);
        (stored.contains(m->code) ? updates : inserts).push_back(std::move(row));
    }
    if (!blocked.isEmpty())
        messages.removeIf([&](const ChatMessagePtr& m) { return blocked.contains(m->code); });

    // Inserts update a row on a conflict whatever the update flag says: a message stored since the
    // last launch load is not in RECOREDED_MSG_POOL, and a plain insert would drop its newer data.
    VopaBatchOptions options;
    options.isLoginTime = isLoginTime;
    options.message = QStringLiteral("채팅 메시지 저장 중···");
    auto& db = VopaDatabaseHelper::instance();
    if (!inserts.empty())
        db.insertBatchInChunks(QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode"), inserts,
                               QStringLiteral("ChatMessage.recordMessege.insert_rows(") + description + QLatin1Char(')'),
                               false, options);
    if (!updates.empty())
        db.insertBatchInChunks(QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode"), updates,
                               QStringLiteral("ChatMessage.recordMessege.update_rows(") + description + QLatin1Char(')'),
                               true, options);
}

// Parses rows already in memory, one after another on the calling thread, by the same rules as
// StoredMessageReader: null data is passed over silently, and other unreadable data is logged and
// skipped. The row order is kept.
ChatMessageList parseChatMessages(const VopaDbRows& rows) {
    ChatMessageList out;
    out.reserve(qsizetype(rows.size()));
    for (const VopaDbRow& row : rows) {
        const auto data = row.find("data");
        if (data == row.end() || data->is_null())
            continue;
        ChatMessagePtr m = data->is_string() ? messageFromText(data->get_ref<const std::string&>()) : nullptr;
        if (!m) {
            const auto code = row.find("msgcode");
            logUnreadable(QString::fromStdString(code == row.end() ? std::string() : code->dump()));
            continue;
        }
        out.append(std::move(m));
    }
    return out;
}

QCoro::Task<QList<nlohmann::ordered_json>> setChatArticle(QString method, QString roomcode, QString usercode,
                                                          QString msgcode, QString override, QString state,
                                                          QString articlecode) {
    // The endpoint takes `articlecode` before `override` and `state`, while this function takes it
    // last. All of them are QStrings, so the compiler would not notice a mix-up.
    co_return co_await VopaPoolEndpoints::instance().setChatArticle(method, roomcode, usercode, msgcode, articlecode,
                                                                   override, state);
}
