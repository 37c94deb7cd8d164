#include "views/mobile_main/view_vopa_chat_interface.h"

#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_json.h"
#include "models/model_room_notices.h"
#include "platform/vopa_timing.h"

#include <QCoroTimer>
#include <QSet>

#include <algorithm>
#include <chrono>

namespace {

using Json = nlohmann::ordered_json;

// A JSON code (text or number) as text; empty for anything else.
QString codeText(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    return {};
}

// A `lastread` that reads as a whole number: a number, or a text of digits.
std::optional<qint64> markValue(const Json* v) {
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_unsigned())
        return qint64(v->get<quint64>());
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v->get<std::string>()).toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<qint64> realCode(const ChatMessagePtr& m) {
    if (!m || isTemporaryCode(m->code))
        return std::nullopt;
    bool ok = false;
    const qint64 v = m->code.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// New messages (newest first) go in front of the pool as a block. A fetched message older than the
// newest one shown (a fetch that was answered after a send) goes to its place instead, so the room
// never shows an old message as its newest nor takes it for its read mark.
void placeFetched(ChatMessageList& pool, const ChatMessageList& fresh) {
    std::optional<qint64> newestShown;
    for (const ChatMessagePtr& p : std::as_const(pool))
        if ((newestShown = realCode(p)))
            break;
    ChatMessageList ahead, older;
    for (const ChatMessagePtr& m : fresh) {
        const std::optional<qint64> c = realCode(m);
        (newestShown && c && *c < *newestShown ? older : ahead).append(m);
    }
    pool = ahead + pool;
    for (const ChatMessagePtr& m : std::as_const(older)) {
        const qint64 c = *realCode(m);
        qsizetype at = pool.size();
        for (qsizetype i = 0; i < pool.size(); ++i)
            if (const std::optional<qint64> p = realCode(pool[i]); p && *p < c) {
                at = i;
                break;
            }
        pool.insert(at, m);
    }
}

QStringList unique(const QStringList& codes) {
    QStringList out;
    for (const QString& c : codes)
        if (!out.contains(c))
            out.append(c);
    return out;
}

QStringList without(QStringList codes, const QStringList& drop) {
    codes.removeIf([&](const QString& c) { return drop.contains(c); });
    return codes;
}

} // namespace

void VopaChatRoomState::_onDataReceived() {
    VOPA_SOCKETSERVICE_PROVIDER& s = *ORVANE_INTEFACE;
    if (!s.shouldExecFunction_ChatInterface_Trigger.isEmpty()) {
        const QString word = s.shouldExecFunction_ChatInterface_Trigger;
        zorvDebugCIF(QStringLiteral("_onDataReceived: ") + word);
        if (word == QLatin1String("NEW_CHAT_ROOM") || word == QLatin1String("NEW_MESSAGE") ||
            word == QLatin1String("NEW_MY_MESSAGE") || word == QLatin1String("NEW_MESSAGE_ALREDYREAD")) {
            zorvDebugCIF(word + QString::fromUtf8(": 처리"));
            update_recent_chatmessages(0);
        } else if (word == QLatin1String("INCOMMING") || word == QLatin1String("MEMBER_INCOMMING")) {
            // The word comes without its record; the dispatch has already moved the user's mark.
            zorvDebugCIF(word + QStringLiteral(": redraw"));
            redraw();
        }
        s.shouldExecFunction_ChatInterface_Trigger = QString();
        return;
    }
    if (!s.shouldExecFunction_Task_Trigger.isEmpty()) {
        const QString word = s.shouldExecFunction_Task_Trigger;
        zorvDebugCIF(QStringLiteral("_onDataReceived (Task Trigger): ") + word);
        if (word == QLatin1String("TASK_NOTICE_REGSTRATION") || word == QLatin1String("TASK_NOTICE_DISABLE") ||
            word == QLatin1String("TASK_NOTICE_DELETED")) {
            vopaSignalDetach(updateChatRoomNotices(QStringLiteral("CIF initState() ") + word), "CIF updateChatRoomNotices",
                             zorvDebugCIF);
        } else if (word == QLatin1String("TASK_UPDATE_EMOTION") || word == QLatin1String("TASK_UPDATE_SCHEDULE")) {
            update_recent_chatmessages(0);
        } else if (word == QLatin1String("TASK_UPDATEBOXPOOL")) {
            vopaSignalDetach(BOX_INTERFACE->updateBoxPool(mCURRENT_USER->groupCode, myCode()),
                             "CIF TASK_UPDATEBOXPOOL", zorvDebugCIF);
        }
        s.shouldExecFunction_Task_Trigger = QString();
    }
}

void VopaChatRoomState::update_recent_chatmessages(int gap) {
    vopaSignalDetach(update_recent_chatmessages_task(gap, false), "CIF.update_recent_chatmessages()", zorvDebugCIF);
}

QCoro::Task<bool> VopaChatRoomState::update_recent_chatmessages_task(int gap, bool isSendCase) {
    QPointer<VopaChatRoomState> self(this);
    if (m_isNew)
        co_return false;
    VopaMessagePoolOptions options;
    options.description = QStringLiteral("CIF.update_recent_chatmessages()");
    options.gap = gap;
    const ChatMessageList fetched = co_await VopaCentralStores::instance().updateChatMessagePool(myCode(), options);
    if (!self)
        co_return false;
    co_await mergeFetched(fetched, isSendCase);
    if (!self)
        co_return false;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    co_await central.setAppBadgeCount(QStringLiteral("CIF.fn update_recent_chatmessages(1)"));
    if (!self)
        co_return false;
    central.setUpdateState(central.updateState + 1);
    if (m_chatData->messages.size() != _MESSAGEPOOL.size()) {
        ChatMessageList ascending = _MESSAGEPOOL;
        std::reverse(ascending.begin(), ascending.end());
        m_chatData->messages = ascending;
    }
    if (mounted()) {
        BADGE_INTERFACE_INSTANCE.notifyListeners();
        redraw();
    }
    // The read step that could change it runs later.
    co_return false;
}

QCoro::Task<void> VopaChatRoomState::mergeFetched(ChatMessageList fetched, bool isSendCase) {
    QPointer<VopaChatRoomState> self(this);
    fetched.removeIf([](const ChatMessagePtr& m) { return !m || m->isBlocked; });
    const RoomMainPtr r = room();
    const QString me = myCode();
    const auto shown = [this](const QString& code) {
        return std::any_of(_MESSAGEPOOL.begin(), _MESSAGEPOOL.end(),
                           [&](const ChatMessagePtr& p) { return p && p->code == code; });
    };

    ChatMessageList own;
    QSet<QString> ownCodes;
    for (const ChatMessagePtr& m : std::as_const(fetched))
        if (m->roomcode == r->roomCode && !ownCodes.contains(m->code)) {
            ownCodes.insert(m->code);
            own.append(m);
        }

    bool missingBox = false;
    QList<VopaSignal>& records = ORVANE_INTEFACE->messageMemberSnapshots;
    for (const ChatMessagePtr& m : std::as_const(own)) {
        _msgAttachmentSetup(m);
        if (!missingBox && m->boxcode && !m->boxcode->isEmpty() && !BOX_INTERFACE->findBoxAndRefreshResponses(*m->boxcode))
            missingBox = true;
        QStringList candidates = without(unique(r->memberCodes), {me, m->usercode});
        for (qsizetype i = 0; i < records.size(); ++i) {
            const VopaSignal& rec = records[i];
            if (!rec.is_object() || codeText(rec.value("msgcode", Json())) != m->code)
                continue;
            QStringList present;
            if (const Json* members = model_json::find(rec, "members"); members && members->is_array())
                for (const Json& p : *members)
                    if (const QString c = codeText(p); !c.isEmpty())
                        present.append(c);
            _presentMembers = present;
            candidates = without(without(candidates, present), {m->usercode, me});
            records.removeAt(i);
            break;
        }
        if (_isInBackground)
            candidates.append(me);
        m->unreads = candidates;
    }
    if (missingBox) {
        co_await BOX_INTERFACE->updateBoxPool(mCURRENT_USER->groupCode, me,
                                              QStringLiteral("CIF.update_recent_chatmessages"));
        if (!self)
            co_return;
    }

    ChatMessageList fresh;
    for (auto it = own.crbegin(); it != own.crend(); ++it)
        if (!shown((*it)->code))
            fresh.append(*it);
    placeFetched(_MESSAGEPOOL, fresh);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    for (const ChatMessagePtr& m : std::as_const(fresh)) {
        setGlobalMsgKey(m);
        setSenderOf(m->code, central.PickUserFromPool(m_chatData->groupCode, m->usercode, true));
    }

    // Other rooms, grouped by room in order of first appearance.
    QStringList otherRooms;
    QHash<QString, ChatMessageList> byRoom;
    QSet<QString> seen;
    for (const ChatMessagePtr& m : std::as_const(fetched)) {
        if (m->roomcode == r->roomCode || seen.contains(m->roomcode + QLatin1Char('|') + m->code))
            continue;
        seen.insert(m->roomcode + QLatin1Char('|') + m->code);
        if (!byRoom.contains(m->roomcode))
            otherRooms.append(m->roomcode);
        byRoom[m->roomcode].append(m);
    }
    for (const QString& code : std::as_const(otherRooms)) {
        const ChatMessageList& group = byRoom[code];
        const VopaChatDataPtr other = central.getChatDataByRoomCode(code);
        if (!other) {
            zorvDebugCIF(QString::fromUtf8("ERROR: 받은 메시지 중 chatDriver를 찾을 수 없었음. ==> msgCode: ") +
                         group.first()->code + QStringLiteral(" msgRoomCode :") + code);
            continue;
        }
        const RoomMainPtr otherRoom = other->getRoomInfo();
        // The pool sync may have appended the new messages to their room already; they still get
        // their unread members here.
        for (const ChatMessagePtr& m : group) {
            const bool held = std::any_of(other->messages.begin(), other->messages.end(),
                                          [&](const ChatMessagePtr& p) { return p && p->code == m->code; });
            if (!held)
                other->messages.append(m);
            const QStringList unreads =
                otherRoom ? without(unique(otherRoom->memberCodes), {me, m->usercode}) : QStringList();
            if (!unreads.isEmpty())
                m->unreads = unreads;
        }
    }

    ChatMessagePtr newest;
    for (const ChatMessagePtr& m : std::as_const(_MESSAGEPOOL))
        if (m && !isTemporaryCode(m->code)) {
            newest = m;
            break;
        }
    if (!newest || _isInBackground)
        _presentMembers.clear();
    else {
        // Noted now, not after the delay, so the opening completion does not post the same mark.
        noteReadMarkPosting(newest->code);
        vopaSignalDetach(delayedReadStep(newest, fetched, isSendCase ? VopaTiming::ms("cif.sendCaseReadStep", 333) : 0),
                         "CIF read step", zorvDebugCIF);
    }

    if (_isInBackground && !otherRooms.isEmpty())
        co_await updateOtherRoomsLastRead(otherRooms);
}

QCoro::Task<void> VopaChatRoomState::updateOtherRoomsLastRead(QStringList rooms) {
    QPointer<VopaChatRoomState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString me = myCode();
    for (const QString& code : rooms) {
        co_await central.update_ChatData_LastRead_ByRoomCode(code, false, false, me);
        if (!self)
            co_return;
    }
    if (rooms.isEmpty())
        co_return;
    co_await central.setAppBadgeCount(QStringLiteral("CIF.fn update_recent_chatmessages(2)"));
    if (self)
        redraw();
}

QCoro::Task<void> VopaChatRoomState::delayedReadStep(ChatMessagePtr newest, ChatMessageList fetched, int delayMs) {
    QPointer<VopaChatRoomState> self(this);
    // Tied to the room: a room closed before the delay ends stores no mark.
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (!self)
        co_return;
    co_await readStep(newest, fetched);
}

QCoro::Task<void> VopaChatRoomState::readStep(ChatMessagePtr newest, ChatMessageList fetched) {
    QPointer<VopaChatRoomState> self(this);
    const RoomMainPtr r = room();
    const qint64 posting = noteReadMarkPosting(newest->code);
    const QList<Json> list = co_await getAndSetChatLastRead(r, newest->code);
    if (!self)
        co_return;
    readMarkReplied(posting);
    if (_isInBackground) {
        _presentMembers.clear();
        co_return;
    }
    const QString me = myCode();
    bool changedFlag = false;
    ChatMessageList changedMessages;
    const Json* members = list.isEmpty() ? nullptr : model_json::find(list.first(), "members");
    if (members && members->is_array()) {
        QStringList listed;
        for (const Json& e : *members)
            if (e.is_object())
                if (const QString c = codeText(e.value("usercode", Json())); !c.isEmpty())
                    listed.append(c);
        for (const ChatMessagePtr& m : std::as_const(_MESSAGEPOOL)) {
            if (!m || isTemporaryCode(m->code))
                continue;
            bool ok = false;
            const qint64 c = m->code.toLongLong(&ok);
            if (!ok || c < 0)
                continue;
            QStringList unreads = without(unique(listed), {me, m->usercode});
            unreads = unique(without(without(unreads, _presentMembers), {m->usercode, me}));
            if (!unreads.isEmpty())
                for (const Json& e : *members) {
                    if (!e.is_object())
                        continue;
                    // A mark that is not a number cannot be compared: that member stays unread.
                    const std::optional<qint64> mark = markValue(model_json::find(e, "lastread"));
                    if (!mark || *mark < c)
                        continue;
                    const qsizetype before = unreads.size();
                    unreads.removeOne(codeText(e.value("usercode", Json())));
                    if (unreads.size() != before) {
                        changedFlag = true;
                        if (!changedMessages.contains(m))
                            changedMessages.append(m);
                    }
                }
            m->unreads = unreads;
        }
    }
    if (changedFlag) {
        sendOrvaneSignal(QStringLiteral("CIF.on read_message checked"), std::nullopt);
        co_await VOPA_INTERFACE_INSTANCE.setAppBadgeCount(QStringLiteral("CIF.fn update_recent_chatmessages(2)"));
        if (!self)
            co_return;
        redraw();
        QStringList otherRooms;
        for (const ChatMessagePtr& m : std::as_const(fetched))
            if (m && !m->isBlocked && m->roomcode != r->roomCode && !otherRooms.contains(m->roomcode))
                otherRooms.append(m->roomcode);
        if (!otherRooms.isEmpty()) {
            co_await updateOtherRoomsLastRead(otherRooms);
            if (!self)
                co_return;
        }
    }
    _presentMembers.clear();
    redraw();
}
