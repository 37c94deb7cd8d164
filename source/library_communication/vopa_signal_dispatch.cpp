/*
 * Turns received socket records into updates of the in-memory pools and then into an event word
 * that the service's listeners read. Chat, member and call records each run as a detached
 * coroutine, while a task record is routed by its taskcode to a sub-handler. Most handlers follow
 * one pattern: check the record, await a store or fetch, check that the dispatcher still exists,
 * change the shared state, set a trigger word, and notify. The word must be set before the
 * notification. Boxes, schedules and reactions are reached through a replaceable store object, and
 * the other state through the central interface provider.
 */
#include "library_communication/vopa_signal_dispatch.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_sound_output.h"

using Json = nlohmann::ordered_json;

namespace {

// Null means that no replacement is installed and the built-in stores are used. The pointer is not
// owned.
VopaTaskStores* g_taskStores = nullptr;

// The text form of a record member whatever its JSON type; "null" when missing.
QString code(const Json& record, const char* key) { return model_json::codeOf(record, key, QString::fromLatin1("null")); }

// Read afresh on each call. Handlers that need the code after a suspension take a copy first, so
// one run works with one user throughout.
QString myCode() { return VOPA_INTERFACE_INSTANCE.signedInUser().userCode; }

const Json* member(const Json& object, const char* key) { return model_json::find(object, key); }

QString logText(const Json& value) { return vopa_debug_detail::text(value); }

// Appends the codes of the looked-up users when the first of them is not a member yet, and rebuilds
// the member list from the codes.
void addSenderToRoom(RoomMain& room, const UserList& users) {
    // Only the first user decides whether anything happens. With members [M] and users [A, null,
    // M], the null and the known M are skipped, the list becomes [M, A], and the member setup runs
    // once. An empty list or a null first entry leaves the room untouched.
    if (users.isEmpty() || !users.first() || room.memberCodes.contains(users.first()->userCode))
        return;
    for (const UserPtr& u : users)
        if (u && !room.memberCodes.contains(u->userCode))
            room.memberCodes.append(u->userCode);
    room.memberSetupCompletion();
}

// Keeps a code from being listed twice. Repeated ADD records therefore leave one entry, which a
// single removeOne can take away again.
bool addOnce(QStringList& list, const QString& value) {
    if (list.contains(value))
        return false;
    list.append(value);
    return true;
}

} // namespace

// ---- task stores

QCoro::Task<void> VopaTaskStores::updateBoxPool(QString groupcode, QString usercode) {
    co_await VopaCentralStores::instance().updateBoxPool(groupcode, usercode, QString(), false);
}

QCoro::Task<void> VopaTaskStores::followOwnBoxResponses(QString boxcode) {
    co_await VopaCentralStores::instance().followOwnBoxResponses(boxcode);
}

QCoro::Task<void> VopaTaskStores::getChatSchedules2(QString usercode) {
    co_await VopaCentralStores::instance().getChatSchedules2(usercode);
}

// The optional is passed on as it is, so a caller can tell a failed fetch (no value) from a user
// without reactions (an empty list).
QCoro::Task<std::optional<QList<Emotion>>> VopaTaskStores::getEmotionAsList(QString usercode, QString roomcode) {
    co_return co_await EMOTION_INTERFACE_INSTANCE.getEmotionAsList(usercode, roomcode);
}

// An installed store wins over the default, which is built on the first call and lives until the
// process ends. Handlers keep using the returned reference while they are suspended inside one of
// its coroutines.
VopaTaskStores& VopaTaskStores::instance() {
    static VopaTaskStores defaults;
    return g_taskStores ? *g_taskStores : defaults;
}

// Only the raw pointer is kept, so the caller must install nullptr before destroying its store,
// and not while a handler is still awaiting it.
void VopaTaskStores::install(VopaTaskStores* stores) { g_taskStores = stores; }

// ---- dispatch

VopaSignalDispatch::VopaSignalDispatch(VOPA_SOCKETSERVICE_PROVIDER& service, QObject* parent)
    : QObject(parent), m_service(&service) {
    // The lambdas capture a bare this, so they may stay registered only as long as this object
    // lives; the destructor takes them off. The three coroutine handlers are detached because the
    // data listener cannot await them, whereas the task handler is a plain function that starts
    // its own coroutines.
    VopaSignalIncoming& in = service.incoming();
    in.setRecordHandler("vcm", [this](const VopaSignal& r) { vopaSignalDetach(process_about_chatmessage(r), "process_about_chatmessage"); });
    in.setRecordHandler("vic", [this](const VopaSignal& r) { vopaSignalDetach(process_about_member_income(r), "process_about_member_income"); });
    in.setRecordHandler("vtfc", [this](const VopaSignal& r) { vopaSignalDetach(process_about_call(r), "process_about_call"); });
    in.setRecordHandler("vts", [this](const VopaSignal& r) { process_about_task(r); });
}

VopaSignalDispatch::~VopaSignalDispatch() {
    // A service that is destroyed first leaves a null pointer here. That is also the case when the
    // service is the parent, since QObject clears its guarded pointers before it deletes its
    // children.
    if (!m_service)
        return;
    // These codes must match the ones registered in the constructor. One left out would keep a
    // lambda that points to a destroyed dispatcher.
    for (const char* code : {"vcm", "vic", "vtfc", "vts"})
        m_service->incoming().setRecordHandler(code, nullptr);
}

// The word is stored before the listeners are told, so a listener that reads it during the
// notification finds this event and not the previous one.
void VopaSignalDispatch::setChatWord(const QString& word) {
    if (!m_service)
        return;
    m_service->shouldExecFunction_ChatInterface_Trigger = word;
    m_service->notifyListeners();
}

void VopaSignalDispatch::setTaskWord(const QString& word) {
    if (!m_service)
        return;
    m_service->shouldExecFunction_Task_Trigger = word;
    m_service->notifyListeners();
}

// Static and free of members, so a coroutine may await it without first checking that the
// dispatcher still exists.
QCoro::Task<> VopaSignalDispatch::refreshBadge(QString description) {
    co_await refreshBadgeOfSignedInUser(std::move(description));
}

// Records who was in the room when the message came, adds an unknown sender to the room, moves the
// last-read position where the message counts as read, and picks the word. The record is taken by
// value because the coroutine outlives the listener's call, and members and mark point into that
// copy.
QCoro::Task<> VopaSignalDispatch::process_about_chatmessage(VopaSignal record) {
    // The dispatcher can be destroyed while this coroutine is suspended. After each co_await the
    // guard has to be tested before a member such as m_service is touched.
    QPointer<VopaSignalDispatch> self(this);
    const QString groupcode = code(record, "groupcode");
    const QString roomcode = code(record, "roomcode");
    const QString usercode = code(record, "usercode");
    const QString msgcode = code(record, "msgcode");
    const Json* members = member(record, "currenttime_members");
    const Json* mark = member(record, "taskcode");
    // Either member may be missing, but one that is present with another type drops the whole
    // record here, before the snapshot or the room is changed.
    if ((members && !members->is_array()) || (mark && !mark->is_string())) {
        zorvDebugSOCKET(QString::fromLatin1("process_about_chatmessage() ERROR: unexpected member types ") + logText(record));
        co_return;
    }
    // For message m7 with members u1 and u2 this yields {"msgcode":"m7","members":["u1","u2"]}.
    // The entries are turned into text whatever their JSON type, and a record without a member
    // list gives an empty array.
    Json snapshot = Json::object();
    snapshot["msgcode"] = msgcode.toStdString();
    snapshot["members"] = Json::array();
    if (members)
        for (const Json& m : *members)
            snapshot["members"].push_back(model_json::textOf(m).toStdString());
    // Appended before the first suspension, so the snapshot is stored even when the room turns out
    // to be unknown or the user lookup takes long.
    if (m_service)
        m_service->messageMemberSnapshots.append(snapshot);
    const QString readMark = mark ? QString::fromStdString(mark->get<std::string>()) : QString::fromLatin1("null");

    // The chat is looked up before the users are awaited. A chat added during that wait does not
    // count, and the message is still reported as NEW_CHAT_ROOM.
    const VopaChatDataPtr chat = VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(roomcode);
    const UserList users = co_await VOPA_INTERFACE_INSTANCE.checkAndSetupUserPool(groupcode, usercode);
    if (!self)
        co_return;
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    QString word;
    if (!room) {
        word = QString::fromLatin1("NEW_CHAT_ROOM");
    } else {
        addSenderToRoom(*room, users);
        // The read mark is tested before the sender, so a mark sent by the signed-in user gives
        // the already-read word and not NEW_MY_MESSAGE. Both spellings of the mark lead to the
        // same word.
        if (readMark == QLatin1String("chat_alreadyread") || readMark == QLatin1String("NEW_MESSAGE_ALREDYREAD")) {
            word = QString::fromLatin1("NEW_MESSAGE_ALREDYREAD");
            room->advanceLastRead(msgcode);
        } else if (usercode == myCode()) {
            // Someone who writes in a room has seen it up to that message, so the last-read
            // position moves along with the user's own message.
            word = QString::fromLatin1("NEW_MY_MESSAGE");
            room->advanceLastRead(msgcode);
        } else {
            // The last-read position is left alone here, since a message from someone else has not
            // been read by its mere arrival.
            word = QString::fromLatin1("NEW_MESSAGE");
            const QString roomGroup = chat->groupCode;
            const QString roomCode = room->roomCode;
            // Either source is enough to silence the room: the flag on the room itself or the
            // stored preference for this group and room. The preference is looked up only when the
            // flag is off.
            const bool muted =
                room->mute || getVopaPreferBool(QString::fromLatin1("notification_mute"), roomGroup, roomCode);
            if (!muted)
                co_await vopaSoundPlay();
            if (!self)
                co_return;
        }
    }
    // The word is set now but the listeners are told only after the badge refresh has finished, so
    // they find the new word and the refreshed badge together.
    if (m_service)
        m_service->shouldExecFunction_ChatInterface_Trigger = word;
    co_await refreshBadge(QString::fromLatin1("process_about_chatmessage() ENDL"));
    if (self && m_service)
        m_service->notifyListeners();
}

// Adds the entering user to the room's members and, if it is the signed-in user, treats the loaded
// messages as read.
QCoro::Task<> VopaSignalDispatch::process_about_member_income(VopaSignal record) {
    QPointer<VopaSignalDispatch> self(this);
    const QString groupcode = code(record, "groupcode");
    const QString roomcode = code(record, "roomcode");
    const QString usercode = code(record, "usercode");
    const VopaChatDataPtr chat = VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(roomcode);
    const UserList users = co_await VOPA_INTERFACE_INSTANCE.checkAndSetupUserPool(groupcode, usercode);
    if (!self)
        co_return;
    if (const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr) {
        // Entering one's own room marks everything up to the last loaded message as read. An empty
        // message list or a null last entry leaves the position as it was.
        if (usercode == myCode() && !chat->messages.isEmpty() && chat->messages.last())
            room->advanceLastRead(chat->messages.last()->code);
        addSenderToRoom(*room, users);
    }
    // Sent for an unknown room too; in that case no room data has changed.
    setChatWord(QString::fromLatin1("INCOMMING"));
}

// Maps a call signal onto one trigger word and, for a reject or a cancel, first ends the matching
// call on the phone. The listeners are notified for unknown signals as well.
QCoro::Task<> VopaSignalDispatch::process_about_call(VopaSignal record) {
    QPointer<VopaSignalDispatch> self(this);
    if (!m_service)
        co_return;
    // Stored before the signal is interpreted, so the list also holds signals that are unknown or
    // have no effect below.
    m_service->callSignals.append(record);
    zorvDebugSOCKET(QString::fromLatin1("process_about_call() isTalking:") + vopa_debug_detail::text(m_service->isTalking()) +
                    QString::fromLatin1(" calldata:") + logText(record) + QString::fromLatin1(" "));
    const QString signal = vopaSignalString(record, "callsignal");
    const QString calluuid = vopaSignalString(record, "calluuid");
    std::optional<QString> word;
    QString endNote;
    // Each signal is accepted in two spellings that share one word: "readytotalk" and "CALL_READY"
    // both become CALL_READY. Listeners need to know only the second form.
    if (signal == QLatin1String("readytotalk") || signal == QLatin1String("CALL_READY")) {
        word = QString::fromLatin1("CALL_READY");
    } else if (signal == QLatin1String("terminate") || signal == QLatin1String("CALL_TERMINATE")) {
        word = QString::fromLatin1("CALL_TERMINATE");
    } else if (signal == QLatin1String("reject") || signal == QLatin1String("CALL_REJECT")) {
        // A reject that arrives during a conversation must not end it. With isTalking true, word
        // and endNote both stay empty, so the phone is not asked, the previous trigger word
        // remains, and only the notification goes out.
        if (!m_service->isTalking()) {
            word = QString::fromLatin1("CALL_REJECT");
            endNote = QString::fromUtf8("거절의 경우..endCall()");
        }
    } else if (signal == QLatin1String("cancel") || signal == QLatin1String("CALL_CANCEL")) {
        word = QString::fromLatin1("CALL_CANCEL");
        endNote = QString::fromUtf8("전화 건 사람이 취소한 경우..endCall()");
    } else {
        zorvDebugSOCKET(QString::fromLatin1("Unknown call signal: ") + signal);
    }
    // Only phones hold a system incoming-call entry to end.
    VopaPhoneCalls& phone = VopaPhoneCalls::instance();
    // endNote doubles as the mark that a system entry may have to be ended. CALL_READY and
    // CALL_TERMINATE leave it empty and so never reach the phone calls.
    if (!endNote.isEmpty() && phone.available()) {
        zorvDebugSOCKET(endNote);
        const QStringList active = co_await phone.activeCallIds();
        if (!self || !m_service)
            co_return;
        // Only a call that the system still lists is ended; the entry may already be gone by the
        // time the signal arrives.
        if (active.contains(calluuid)) {
            const bool ended = co_await phone.endCall(calluuid);
            if (!self || !m_service)
                co_return;
            if (!ended)
                zorvDebugSOCKET(QString::fromLatin1("process_about_call() endCall failed: ") + calluuid);
        }
    }
    // Set after the phone calls are done, with no suspension between here and the notification, so
    // no other handler can replace the word in between. Without a word the earlier trigger is
    // kept.
    if (word)
        m_service->shouldExecFunction_Call_Trigger = *word;
    m_service->notifyListeners();
}

// ---- tasks

void VopaSignalDispatch::process_about_task(const VopaSignal& record) {
    // Routes a task record by its top-level taskcode. Malformed records are logged and dropped,
    // and a taskcode that matches no branch does nothing.
    zorvDebugSOCKET(QString::fromLatin1("process_about_task()"));
    if (!record.is_object()) {
        zorvDebugSOCKET(QString::fromLatin1("process_about_task() ERROR: the record is not a map"));
        return;
    }
    const Json* top = member(record, "taskcode");
    zorvDebugSOCKET(QString::fromLatin1("process_about_task() taskcode: ") + (top ? logText(*top) : QString::fromLatin1("null")));
    // A missing or null taskcode is an ordinary record without a task and ends quietly; any other
    // type that is not text is logged as an error below.
    if (!top || top->is_null())
        return;
    if (!top->is_string()) {
        zorvDebugSOCKET(QString::fromLatin1("process_about_task() ERROR: taskcode is not a text"));
        return;
    }
    const QString taskcode = QString::fromStdString(top->get<std::string>());
    const Json* blockPtr = member(record, "task");
    const Json task = blockPtr ? *blockPtr : Json();
    // A missing block has become JSON null and is let through, because each handler checks for its
    // own data. A block that is present must be an object, so a text or an array is refused.
    if (!task.is_null() && !task.is_object()) {
        zorvDebugSOCKET(QString::fromLatin1("process_about_task() ERROR: the task block is not a map"));
        return;
    }

    if (taskcode == QLatin1String("UPDATE_GROUPINFO") || taskcode == QLatin1String("CREATE_GROUPINFO")) {
        // The handler takes the block by value. It goes on after this function has returned, when
        // the local task no longer exists.
        vopaSignalDetach(subProcess_about_task_GROUP_INFORMATION(task), "subProcess_about_task_GROUP_INFORMATION");
    } else if (taskcode == QLatin1String("notice_registration")) {
        zorvDebugSOCKET(QString::fromLatin1("subProcess_about_task_notice_registration( ") + logText(task) + QString::fromLatin1(" )"));
        // The notice tasks change no pool here. The word alone tells the listeners what happened,
        // so nothing has to be awaited.
        setTaskWord(QString::fromLatin1("TASK_NOTICE_REGSTRATION"));
    } else if (taskcode == QLatin1String("notice_disable")) {
        zorvDebugSOCKET(QString::fromLatin1("subProcess_about_task_notice_disable( ") + logText(task) + QString::fromLatin1(" )"));
        setTaskWord(QString::fromLatin1("TASK_NOTICE_DISABLE"));
    } else if (taskcode == QLatin1String("notice_delete")) {
        zorvDebugSOCKET(QString::fromLatin1("subProcess_about_task_notice_delete( ") + logText(task) + QString::fromLatin1(" )"));
        setTaskWord(QString::fromLatin1("TASK_NOTICE_DELETED"));
    } else if (taskcode == QLatin1String("USER_BLOCK")) {
        // Called directly because it awaits nothing: the lists are changed and the listeners told
        // before this function returns.
        subProcess_about_task_USER_BLOCK(task);
    } else if (taskcode == QLatin1String("BOXMESSAGE")) {
        vopaSignalDetach(subProcess_about_task_BOXMESSAGE(task), "subProcess_about_task_BOXMESSAGE");
    } else if (taskcode == QLatin1String("EMOTION")) {
        vopaSignalDetach(subProcess_about_task_EMOTION(task), "subProcess_about_task_EMOTION");
    } else if (taskcode == QLatin1String("SCHEDULE")) {
        vopaSignalDetach(subProcess_about_task_SCHEDULE(task), "subProcess_about_task_SCHEDULE");
    } else if (taskcode == QLatin1String("USER_ENTERING")) {
        vopaSignalDetach(subProcess_about_task_USER_ENTERING(task), "USER_ENTERING");
    } else if (taskcode == QLatin1String("UPDATE_ROOMINFO")) {
        vopaSignalDetach(subProcess_about_task_UPDATE_ROOMINFO(), "UPDATE_ROOMINFO");
    } else if (taskcode == QLatin1String("UPDATE_USERINFO")) {
        vopaSignalDetach(subProcess_about_task_UPDATE_USERINFO(record, task), "UPDATE_USERINFO");
    }
}

// Fetches the signed-in user's groups again and merges them into the held list. The method and
// group code of the record only decide whether that happens; the fetch covers all groups that the
// store returns for the user.
QCoro::Task<> VopaSignalDispatch::subProcess_about_task_GROUP_INFORMATION(VopaSignal task) {
    QPointer<VopaSignalDispatch> self(this);
    const Json* data = member(task, "data");
    const Json* methodValue = data ? member(*data, "method") : nullptr;
    const Json* groupValue = data ? member(*data, "groupcode") : nullptr;
    const std::optional<QString> method = methodValue && methodValue->is_string()
                                              ? std::optional<QString>(QString::fromStdString(methodValue->get<std::string>()))
                                              : std::nullopt;
    const std::optional<QString> groupcode =
        groupValue && !groupValue->is_null() ? std::optional<QString>(model_json::textOf(*groupValue)) : std::nullopt;
    zorvDebugSOCKET(QString::fromLatin1("subProcess_about_task_GROUP_INFORMATION( ") + logText(task) + QLatin1Char(' ') +
                    method.value_or(QString::fromLatin1("null")) + QLatin1Char(' ') +
                    groupcode.value_or(QString::fromLatin1("null")) + QString::fromLatin1(")"));
    // The accepted methods, compared exactly and with case. "UPATE" is let through just like
    // "UPDATE".
    static const QStringList methods = {QString::fromLatin1("REMOVE"), QString::fromLatin1("UPATE"),
                                        QString::fromLatin1("UPDATE"), QString::fromLatin1("CREATE")};
    if (!method || !groupcode || !methods.contains(*method))
        co_return;
    const QString me = myCode();
    const QList<GroupMain> fetched = co_await VopaCentralStores::instance().getGroup(me);
    if (!self)
        co_return;
    QStringList codes;
    for (const GroupMain& g : fetched)
        codes << g.groupCode;
    zorvDebugSOCKET(QString::fromLatin1("updatedGroups: ") + vopa_debug_detail::text(codes) + QString::fromLatin1(" /// ") + me);
    // The reference is taken after the fetch and the loop does not suspend, so no other handler
    // can change the list while an iterator into it is in use.
    QList<GroupMain>& held = VOPA_INTERFACE_INSTANCE.userGroups;
    for (const GroupMain& g : fetched) {
        // A known group is updated in place and a new one is appended. Held [A, B] and fetched [B,
        // C] give [A, B with the new data, C].
        auto it = std::find_if(held.begin(), held.end(), [&](const GroupMain& h) { return h.groupCode == g.groupCode; });
        if (it == held.end()) {
            held.append(g);
        } else {
            it->setGroupData(g);
            zorvDebugSOCKET(QString::fromLatin1("updatedGroups VOPA_INTERFACE_INSTANCE.userGroups[index]: ") +
                            logText(it->toJson()));
        }
    }
    // The word comes from the taskcode inside the task block, not from the top-level one:
    // UPDATE_GROUPINFO there gives TASK_UPDATE_GROUPINFO.
    setTaskWord(QString::fromLatin1("TASK_") + vopaSignalString(task, "taskcode"));
}

// Mirrors a block or unblock in two places that must agree: the current user object and the users
// in the pool.
void VopaSignalDispatch::subProcess_about_task_USER_BLOCK(const VopaSignal& task) {
    // The word goes out before the lists change; the listeners hear of it once the change is made.
    if (m_service)
        m_service->shouldExecFunction_Task_Trigger = QString::fromLatin1("TASK_USER_BLOCK");
    const Json* dataPtr = member(task, "data");
    if (dataPtr && dataPtr->is_object()) {
        const QString method = code(*dataPtr, "method");
        const QString blocker = code(*dataPtr, "blocker_usercode");
        const QString blocked = code(*dataPtr, "blocked_usercode");
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        User& me = *central.currentUser;
        const QString mine = me.userCode;
        // Splits the work by side. If the signed-in user is the blocker, that user's blocked list
        // changes. Otherwise the signed-in user is taken as the blocked one, so the blocker enters
        // the list of blockers and blocked_usercode is not used.
        const bool iBlock = blocker == mine;
        if (method == QLatin1String("ADD")) {
            if (iBlock) {
                addOnce(me.blockedUserCodes, blocked);
                for (const UserPtr& u : central.getMyInfomationFromUserPool())
                    addOnce(u->blockedUserCodes, blocked);
            } else {
                addOnce(me.blockersUserCodes, blocker);
                // Both ends of the relation are kept. If u2 blocks the signed-in u1, each pool
                // entry of u1 gains u2 as a blocker, and each pool entry of u2 gains u1 as
                // blocked.
                for (const UserPtr& u : central.userPool) {
                    if (!u)
                        continue;
                    if (u->userCode == mine)
                        addOnce(u->blockersUserCodes, blocker);
                    else if (u->userCode == blocker)
                        addOnce(u->blockedUserCodes, mine);
                }
            }
        } else if (method == QLatin1String("REMOVE")) {
            if (iBlock) {
                me.blockedUserCodes.removeOne(blocked);
                for (const UserPtr& u : central.getMyInfomationFromUserPool())
                    u->blockedUserCodes.removeOne(blocked);
            } else {
                me.blockersUserCodes.removeOne(blocker);
                for (const UserPtr& u : central.userPool) {
                    if (!u)
                        continue;
                    if (u->userCode == mine)
                        u->blockersUserCodes.removeAll(blocker);
                    else if (u->userCode == blocker)
                        u->blockedUserCodes.removeAll(mine);
                }
            }
        }
    } else {
        zorvDebugSOCKET(QString::fromLatin1("subProcess_about_task_USER_BLOCK ERROR: no data"));
    }
    // Told even when the record had no data, because the trigger word was already set at the top.
    if (m_service)
        m_service->notifyListeners();
}

// Synchronises the boxes and, when the notice names a box, fetches its responses too. The word is
// set at once, but the listeners hear of it only after both fetches.
QCoro::Task<> VopaSignalDispatch::subProcess_about_task_BOXMESSAGE(VopaSignal task) {
    QPointer<VopaSignalDispatch> self(this);
    zorvDebugSOCKET(QString::fromLatin1("subProcess_about_task_BOXMESSAGE( ") + logText(task) + QString::fromLatin1(" )"));
    if (m_service)
        m_service->shouldExecFunction_Task_Trigger = QString::fromLatin1("TASK_UPDATEBOXPOOL");
    const QString me = myCode();
    co_await VopaTaskStores::instance().updateBoxPool(QString(), me);
    // A response to one of the user's own boxes changes no box: the synchronisation does not fetch
    // it again, so its responses are fetched here, or the sender's card would not follow them.
    const Json* data = member(task, "data");
    // A missing boxcode can show up in two ways: empty when there is no data object, or the text
    // "null" from code(). Both are tested before the fetch.
    const QString boxcode = data && data->is_object() ? code(*data, "boxcode") : QString();
    if (self && !boxcode.isEmpty() && boxcode != QLatin1String("null"))
        co_await VopaTaskStores::instance().followOwnBoxResponses(boxcode);
    if (self && m_service)
        m_service->notifyListeners();
}

// Fetches the reactions for the room in the record and then announces the change. The fetched list
// is used only for the log here; listeners receive just the word.
QCoro::Task<> VopaSignalDispatch::subProcess_about_task_EMOTION(VopaSignal task) {
    QPointer<VopaSignalDispatch> self(this);
    for (auto it = task.begin(); it != task.end(); ++it)
        zorvDebugSOCKET(QString::fromStdString(it.key()) + QString::fromLatin1(" : ") + logText(it.value()));
    const Json* data = member(task, "data");
    if (!data)
        co_return;
    const QString me = myCode();
    const QString roomcode = data->is_object() ? code(*data, "roomcode") : QString::fromLatin1("null");
    const std::optional<QList<Emotion>> fetched = co_await VopaTaskStores::instance().getEmotionAsList(me, roomcode);
    if (!self)
        co_return;
    // A failed fetch ends without a word, so listeners are not told of an update that did not
    // happen. An empty list is a success and is announced.
    if (!fetched) {
        zorvDebugSOCKET(QString::fromLatin1("subProcess_about_task_EMOTION ERROR: the reactions could not be fetched"));
        co_return;
    }
    Json list = Json::array();
    for (const Emotion& e : *fetched)
        list.push_back(e.toJson());
    zorvDebugSOCKET(QString::fromLatin1("TASK_UPDATE_EMOTION.getEmotionAsList: ") + logText(list));
    setTaskWord(QString::fromLatin1("TASK_UPDATE_EMOTION"));
}

QCoro::Task<> VopaSignalDispatch::subProcess_about_task_SCHEDULE(VopaSignal task) {
    QPointer<VopaSignalDispatch> self(this);
    for (auto it = task.begin(); it != task.end(); ++it)
        zorvDebugSOCKET(QString::fromStdString(it.key()) + QString::fromLatin1(" : ") + logText(it.value()));
    // Only the presence of data matters; its content is not read, as the schedules are fetched for
    // the whole user.
    if (!member(task, "data"))
        co_return;
    const QString me = myCode();
    co_await VopaTaskStores::instance().getChatSchedules2(me);
    if (!self)
        co_return;
    zorvDebugSOCKET(QString::fromLatin1("TASK_UPDATE_SCHEDULE.getChatSchedules2: done"));
    setTaskWord(QString::fromLatin1("TASK_UPDATE_SCHEDULE"));
}

// Needs no guard on the dispatcher: after the suspensions it uses only its own copy of the record
// and the static refreshBadge. It sets no trigger word.
QCoro::Task<> VopaSignalDispatch::subProcess_about_task_USER_ENTERING(VopaSignal task) {
    const Json* data = member(task, "data");
    const Json* room = data ? member(*data, "roomcode") : nullptr;
    if (!room || room->is_null()) {
        co_await refreshBadge(QString::fromLatin1("process_about_task() USER_ENTERING #2 ENDL"));
        co_return;
    }
    const QString me = myCode();
    if (code(*data, "usercode") != me)
        co_return; // another member entering changes nothing here
    const QString roomcode = model_json::textOf(*room);
    // The last-read position is updated first, so the badge refresh that follows can take it into
    // account.
    co_await VOPA_INTERFACE_INSTANCE.update_ChatData_LastRead_ByRoomCode(roomcode, true, true, me);
    co_await refreshBadge(QString::fromLatin1("process_about_task() USER_ENTERING #1 ENDL"));
}

QCoro::Task<> VopaSignalDispatch::subProcess_about_task_UPDATE_ROOMINFO() {
    QPointer<VopaSignalDispatch> self(this);
    if (!m_service)
        co_return;
    // The reload recounts the badges itself.
    co_await m_service->central().reloadRoomStructure();
    // Only the dispatcher is checked here, because setTaskWord tests the service pointer itself.
    if (!self)
        co_return;
    setTaskWord(QString::fromLatin1("TASK_UPDATE_ROOMINFO"));
}

// Refreshes one user after a profile change. The full record is passed only for the log;
// groupcode, usercode and usertype must all be present in the data, or nothing happens.
QCoro::Task<> VopaSignalDispatch::subProcess_about_task_UPDATE_USERINFO(VopaSignal record, VopaSignal task) {
    QPointer<VopaSignalDispatch> self(this);
    const Json* data = member(task, "data");
    if (!data || !data->is_object() || !member(*data, "groupcode") || !member(*data, "usercode") ||
        !member(*data, "usertype"))
        co_return;
    zorvDebugSOCKET(QString::fromLatin1("process_about_task() ") + logText(record));
    const Json* type = member(*data, "usertype");
    static const QStringList staffAndStudents = {QString::fromLatin1("0"), QString::fromLatin1("1"),
                                                 QString::fromLatin1("2"), QString::fromLatin1("3")};
    // The type must be text and one of the four listed: "2" passes, while the number 2 and the
    // text "4" both end here.
    if (!type->is_string() || !staffAndStudents.contains(QString::fromStdString(type->get<std::string>())))
        co_return;
    const QString groupcode = code(*data, "groupcode");
    const QString usercode = code(*data, "usercode");
    co_await VOPA_INTERFACE_INSTANCE.runTime_TargetUserInformationUpdate(groupcode, usercode);
    if (!self)
        co_return;
    setTaskWord(QString::fromLatin1("TASK_UPDATE_USERINFO"));
}

void installVopaSignalDispatch(VOPA_SOCKETSERVICE_PROVIDER& service) {
    // The guarded pointer becomes null when the dispatcher is destroyed with its parent service,
    // so a later call can install a new one. While one exists, further calls do nothing, even with
    // another service.
    static QPointer<VopaSignalDispatch> installed;
    if (installed)
        return;
    installed = new VopaSignalDispatch(service, &service);
}
