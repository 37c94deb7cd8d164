#include "views/mobile_main/view_vopa_chat_interface.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_chat_message_rooms.h"
#include "models/model_room_notices.h"
#include "platform/vopa_timing.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace {

// A code of digits only (as the server's are), read without the locale's number parser: a long
// room's load orders every message. None for any other code.
std::optional<qint64> digitsValue(const QString& code) {
    const qsizetype n = code.size();
    if (n == 0 || n > 18)
        return std::nullopt;
    qint64 v = 0;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        v = v * 10 + (u - u'0');
    }
    return v;
}

// A message code read as a number; none for a temporary or otherwise unreadable code.
std::optional<qint64> codeValue(const QString& code) {
    if (const std::optional<qint64> digits = digitsValue(code))
        return digits;
    bool ok = false;
    const qint64 v = code.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The order of shown messages: a message still being sent is the newest; another code that is no
// number counts as 0.
qint64 orderValue(const QString& code) {
    if (const std::optional<qint64> digits = digitsValue(code))
        return *digits;
    if (isTemporaryCode(code))
        return std::numeric_limits<qint64>::max();
    return codeValue(code).value_or(0);
}

QCoro::Task<void> waitMs(const char* name, int defaultMs) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms(name, defaultMs)));
}

} // namespace

VopaChatRoomState::VopaChatRoomState(const VopaChatInterfaceArgs& args, Platform platform, QObject* parent)
    : QObject(parent),
      m_chatData(args.chatData ? args.chatData : std::make_shared<VopaChatData>()),
      m_roomType(args.isPublic ? VOPAROOMTYPE::public_ : VOPAROOMTYPE::personal),
      m_initialMessageCode(args.initialMessageCode),
      m_isNew(args.isNew),
      m_isPrivate(args.isPrivate),
      ORVANE_INTEFACE(platform.service ? platform.service : &api_chatDrive::signalService()),
      BOX_INTERFACE(platform.boxStore ? platform.boxStore : &VopaChatRoomBoxStore::instance()),
      m_scheduleStore(platform.scheduleStore ? platform.scheduleStore : &VopaChatRoomScheduleStore::instance()),
      m_lifecycle(platform.lifecycle ? platform.lifecycle : &VopaAppLifecycle::instance()),
      _connectivity(platform.connectivity ? platform.connectivity : &VopaConnectivity::instance()) {}

VopaChatRoomState::~VopaChatRoomState() {
    m_released = true;
    // The room closed before the opening merge it left the mark to: the mark is stored all the same.
    if (m_openingMarkDeferred && m_chatData)
        if (const QString last = laggingOpeningMark(); !last.isEmpty())
            vopaSignalDetach(getAndSetChatLastRead(room(), last), "CIF opening read mark", zorvDebugCIF);
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        QObject::disconnect(c);
    if (m_started && ORVANE_INTEFACE)
        ORVANE_INTEFACE->setHeartbeatInterval(10);
    if (_connectivitySubscription)
        QObject::disconnect(_connectivitySubscription);
    if (m_screen)
        m_screen->removeEventFilter(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    if (central.chatInterfaceKey.owner() == this)
        central.chatInterfaceKey.detach();
}

RoomMainPtr VopaChatRoomState::room() const {
    RoomMainPtr r = m_chatData->getRoomInfo();
    return r ? r : std::make_shared<RoomMain>();
}

QString VopaChatRoomState::myCode() const { return mCURRENT_USER ? mCURRENT_USER->userCode : QStringLiteral("0"); }

QString VopaChatRoomState::openRoomCode() const { return room()->roomCode; }

void VopaChatRoomState::setScreen(QWidget* screen) {
    m_screen = screen;
    if (screen)
        screen->installEventFilter(this);
}

bool VopaChatRoomState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_screen && event->type() == QEvent::Show && m_started && !m_firstFrameScheduled) {
        m_firstFrameScheduled = true;
        QTimer::singleShot(0, this, [this] { vopaSignalDetach(runFirstFrame(), "CIF first frame", zorvDebugCIF); });
    }
    return QObject::eventFilter(watched, event);
}

void VopaChatRoomState::start() {
    if (m_started)
        return;
    m_started = true;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const RoomMainPtr r = room();
    zorvDebugCIF(QString::fromUtf8("채팅방 진입완료! roomCode:") + r->roomCode + QStringLiteral(" initialMessageCode:") +
                 m_initialMessageCode);
    central.chatInterfaceKey.attach(this, this);

    m_connections << connect(ORVANE_INTEFACE, &VOPA_SOCKETSERVICE_PROVIDER::changed, this,
                             &VopaChatRoomState::_onDataReceived);
    m_connections << connect(BOX_INTERFACE, &VopaChatRoomBoxStore::changed, this, &VopaChatRoomState::refresh);

    mCURRENT_USER = central.currentUser ? central.currentUser : central.unknownUser;
    if (!mCURRENT_USER)
        mCURRENT_USER = std::make_shared<User>(VOPA_INTERFACE_PROVIDER::placeholderUser());
    mCURRENT_GROUP = central.currentGroup;
    mCURRENT_USERDESC = getUserNameFromInfomation(*mCURRENT_USER);
    mCURRENT_USERNAME = mCURRENT_USER->userName;
    mCURRENT_GROUPRNAME = mCURRENT_GROUP.groupName;

    vopaSignalDetach(openingBoxRefresh(), "CIF opening box refresh", zorvDebugCIF);
    vopaSignalDetach(EMOTION_INTERFACE_INSTANCE.getEmotionAsList(myCode(), r->roomCode), "CIF getEmotionAsList",
                     zorvDebugCIF);
    vopaSignalDetach(chatMessagesInitSetup(500, true), "CIF chatMessagesInitSetup", zorvDebugCIF);

    _connectivitySubscription = connect(_connectivity, &VopaConnectivity::changed, this,
                                        [this](const QList<VopaConnectivityKind>& kinds) {
                                            if (m_lastConnectivity && *m_lastConnectivity == kinds)
                                                return;
                                            m_lastConnectivity = kinds;
                                            handleConnectivityChange(kinds);
                                        });

    QPointer<VopaChatRoomState> self(this);
    vopaSignalDetach(
        [](QPointer<VopaChatRoomState> s, QString description) -> QCoro::Task<void> {
            co_await s->sendOrvaneSignalTask(description);
            if (s)
                s->ORVANE_INTEFACE->setHeartbeatInterval(3);
        }(self, QStringLiteral("CIF initState() start roomcode:") + r->roomCode),
        "CIF opening presence", zorvDebugCIF);

    m_connections << connect(m_lifecycle, &VopaAppLifecycle::lifecycleStateChanged, this,
                             &VopaChatRoomState::didChangeAppLifecycleState);
    // Without a screen (or one already shown) the first frame is the next turn of the event loop.
    if (!m_screen || m_screen->isVisible()) {
        m_firstFrameScheduled = true;
        QTimer::singleShot(0, this, [this] { vopaSignalDetach(runFirstFrame(), "CIF first frame", zorvDebugCIF); });
    }
}

QCoro::Task<void> VopaChatRoomState::openingBoxRefresh() {
    QPointer<VopaChatRoomState> self(this);
    const QString description = QStringLiteral("CIF initState() roomcode:") + room()->roomCode;
    co_await BOX_INTERFACE->updateBoxPool(QString(), myCode(), description);
    if (!self)
        co_return;
    // The refresh counts as the box store's notice even when the store sent none, and also when it
    // ends before the first frame has set the pending flag.
    self->m_openingBoxRefreshDone = true;
    if (self->_isInitialLoadPending)
        self->refresh();
}

QCoro::Task<void> VopaChatRoomState::runFirstFrame() {
    QPointer<VopaChatRoomState> self(this);
    if (m_firstFrameDone)
        co_return;
    m_firstFrameDone = true;
    const RoomMainPtr r = room();

    bool numeric = false;
    const qint64 origin = r->roomCode.toLongLong(&numeric);
    if (numeric)
        vopaSignalDetach(
            [](QPointer<VopaChatRoomState> s, VopaChatRoomScheduleStore* store, qint64 code) -> QCoro::Task<void> {
                const QList<nlohmann::ordered_json> found = co_await store->getSchedules(code);
                if (s && !found.isEmpty())
                    s->m_scheduleStore->notifyListeners();
            }(self, m_scheduleStore, origin),
            "CIF getSchedules", zorvDebugCIF);
    else
        zorvDebugCIF(QStringLiteral("CIF getSchedules skipped: room code is no number ") + r->roomCode);

    if (const std::shared_ptr<VopaPreferenceStore>& prefs = VOPA_INTERFACE_INSTANCE.preferences) {
        const auto key = [&](const char* name) {
            return setPreferenceCode(QString::fromLatin1(name), m_chatData->groupCode, r->roomCode);
        };
        const QVariant enabled = prefs->value(key("notice_enabled"));
        const QVariant visible = prefs->value(key("notice_visible"));
        _isNoticeEnabled = enabled.isValid() ? enabled.toBool() : true;
        _isNoticeVisible = visible.isValid() ? visible.toBool() : false;
        _noticeArticleCode = prefs->value(key("notice_articlecode")).toString();
        _recentInput = prefs->value(key("recent_input")).toString();
    }
    if (!_recentInput.isEmpty())
        emit recentInputLoaded(_recentInput);
    vopaSignalDetach(updateChatRoomNotices(QStringLiteral("CIF initState() roomcode:") + r->roomCode),
                     "CIF updateChatRoomNotices", zorvDebugCIF);

    _isInitialLoadPending = true;
    if (m_openingBoxRefreshDone)
        refresh();
    m_openingMergeRunning = true;
    vopaSignalDetach(openingMerge(), "CIF.update_recent_chatmessages()", zorvDebugCIF);
    vopaSignalDetach(chectNetworkState(), "CIF chectNetworkState", zorvDebugCIF);
}

QCoro::Task<void> VopaChatRoomState::chatMessagesInitSetup(int limit, bool initial) {
    zorvDebugCIF(QStringLiteral("CIF_MESSAGEPOOL_INITIALIZATION! #ORIGINAL"));
    QElapsedTimer watch;
    watch.start();
    if (initial) {
        _MESSAGEPOOL.clear();
        clearAttachmentContents();
    }

    const RoomMainPtr r = room();
    m_chatData->messages = vopaCentralMessageRooms().messagesOf(VOPA_INTERFACE_INSTANCE.chatMessages, r->roomCode);
    m_chatData->removeChatMessage_from_OutOfDate();
    _roomMessageCount = int(m_chatData->messages.size());

    ChatMessageList kept = m_chatData->messages;
    const qint64 n = qint64(limit) + _MESSAGEPOOL.size();
    if (n < kept.size()) {
        kept = kept.mid(kept.size() - n);
        if (!initial)
            std::reverse(kept.begin(), kept.end());
    }
    if (!kept.isEmpty()) {
        const int unreadBefore = m_chatData->getUnReadCount(QStringLiteral("chatMessagesInitSetup"));
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        // The senders in one walk over the user pool, each as PickUserFromPool finds it (the first
        // member of the room's group with the code), rather than one walk per sender. Each message
        // keeps its sender's place, so that its step looks nothing up again.
        VopaCodeMap<UserPtr> senders;
        senders.reserve(size_t(kept.size()));
        std::vector<const UserPtr*> places;
        places.reserve(size_t(kept.size()));
        for (const ChatMessagePtr& m : std::as_const(kept))
            places.push_back(m ? &senders.try_emplace(m->usercode).first->second : nullptr);
        const QString& group = m_chatData->groupCode;
        for (const UserPtr& u : std::as_const(central.userPool))
            if (u && u->groupCode == group) {
                const auto wanted = senders.find(u->userCode);
                if (wanted != senders.end() && !wanted->second)
                    wanted->second = u;
            }
        // Messages are placed in the pool together at the end: one merge, not one insertion each.
        m_batch.emplace();
        ++m_load;
        m_batch->reserve(size_t(kept.size()));
        m_entries.reserve(m_entries.size() + size_t(kept.size()));
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const ChatMessagePtr& m = kept[i];
            if (!m)
                continue;
            const UserPtr& found = *places[size_t(i)];
            perMessageStep(m, unreadBefore, r->lastRead, found ? found : central.unknownUser);
        }
        mergeBatch();
    }
    zorvDebugCIF(QString::fromUtf8("chatMessagesInitSetup() 실행  시간: ") + QString::number(watch.elapsed()) +
                 QStringLiteral("ms"));
    co_return;
}

std::pair<qsizetype, bool> VopaChatRoomState::placeOf(const ChatMessage& message, qint64 value) const {
    // The pool stays ordered by code, newest first, so a message's place (and any copy of it
    // already shown) is found by halving rather than by a walk over every shown message. The loads
    // come in order, so the ends are tried first.
    const auto end = _MESSAGEPOOL.end();
    auto at = end;
    const bool older = !_MESSAGEPOOL.isEmpty() && _MESSAGEPOOL.back() && orderValue(_MESSAGEPOOL.back()->code) > value;
    if (!older && !_MESSAGEPOOL.isEmpty() && _MESSAGEPOOL.front() && orderValue(_MESSAGEPOOL.front()->code) < value)
        at = _MESSAGEPOOL.begin();
    else if (!older)
        at = std::partition_point(_MESSAGEPOOL.begin(), end, [value](const ChatMessagePtr& p) {
            return p && orderValue(p->code) > value;
        });
    bool shown = false;
    for (auto it = at; it != end && *it && orderValue((*it)->code) == value; ++it)
        if ((*it)->code == message.code) {
            shown = true;
            break;
        }
    return {qsizetype(at - _MESSAGEPOOL.begin()), shown};
}

VopaChatRoomState::MessageEntry* VopaChatRoomState::takeForLoad(const ChatMessagePtr& m, bool* created) {
    const auto [it, added] = m_entries.try_emplace(m->code);
    if (created)
        *created = added;
    if (!added && it->second.load == m_load)
        return nullptr;
    return &it->second;
}

void VopaChatRoomState::perMessageStep(const ChatMessagePtr& m, int unreadBefore, const QString& lastRead,
                                       const UserPtr& sender) {
    if (!m || m->isBlocked)
        return;
    const qint64 order = orderValue(m->code);
    const auto [at, shown] = placeOf(*m, order);
    if (shown)
        return;
    // Taken for this load at once; a message that waits for its sender gives its new entry back.
    MessageEntry* entry = nullptr;
    bool created = false;
    if (m_batch && !(entry = takeForLoad(m, &created)))
        return;
    if (m->code == lastRead && unreadBefore >= 5)
        _lastReadScrollTarget = m;
    // Only a sender that must be asked for on the server makes the step wait; the others are placed
    // at once, as a step without a wait would be.
    if ((!sender || sender->userCode == QLatin1String("0")) && !_requestedUserCodes.contains(m->usercode)) {
        if (created)
            m_entries.erase(m->code);
        _requestedUserCodes.append(m->usercode);
        vopaSignalDetach(perMessageLookup(m, sender), "CIF per-message step", zorvDebugCIF);
        return;
    }
    placeNew(m, order, at, sender, entry);
}

QCoro::Task<void> VopaChatRoomState::perMessageLookup(ChatMessagePtr m, UserPtr sender) {
    QPointer<VopaChatRoomState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const UserList found = co_await central.checkAndSetupUserPool(m_chatData->groupCode, m->usercode);
    if (!self)
        co_return;
    if (!found.isEmpty() && found.first() && found.first()->userCode != QLatin1String("0"))
        sender = found.first();
    placeMessage(m, sender);
}

void VopaChatRoomState::placeMessage(const ChatMessagePtr& m, const UserPtr& sender) {
    const qint64 order = orderValue(m->code);
    const auto [at, shown] = placeOf(*m, order);
    if (shown)
        return;
    MessageEntry* entry = nullptr;
    if (m_batch && !(entry = takeForLoad(m, nullptr)))
        return;
    placeNew(m, order, at, sender, entry);
}

void VopaChatRoomState::placeNew(const ChatMessagePtr& m, qint64 order, qsizetype at, const UserPtr& sender,
                                 MessageEntry* entry) {
    // The message's key (setGlobalMsgKey) is its entry.
    if (!entry)
        entry = &m_entries.try_emplace(m->code).first->second;
    entry->sender = sender;
    // In its place by code, newest first: a message that waited for its sender, and the older ones
    // of the full load, would otherwise land at the front and the newest shown one would be wrong.
    if (m_batch) {
        entry->load = m_load;
        m_batch->emplace_back(order, m);
    } else {
        _MESSAGEPOOL.insert(at, m);
    }
    _msgAttachmentSetup(m, sender);
}

void VopaChatRoomState::mergeBatch() {
    if (!m_batch)
        return;
    std::vector<std::pair<qint64, ChatMessagePtr>> added = std::move(*m_batch);
    m_batch.reset();
    if (added.empty())
        return;
    // The order one insertion at a time would give: newest first, and a message placed later before
    // an earlier one of the same order (the insertion point is the first shown one not above it).
    // The loads place in ascending order, so reversed the batch is mostly in order already.
    std::reverse(added.begin(), added.end());
    const auto newer = [](const auto& a, const auto& b) { return a.first > b.first; };
    if (!std::is_sorted(added.begin(), added.end(), newer))
        std::stable_sort(added.begin(), added.end(), newer);
    ChatMessageList merged;
    merged.reserve(_MESSAGEPOOL.size() + qsizetype(added.size()));
    size_t j = 0;
    for (const ChatMessagePtr& shown : std::as_const(_MESSAGEPOOL)) {
        const qint64 order = shown ? orderValue(shown->code) : std::numeric_limits<qint64>::min();
        while (j < added.size() && added[j].first >= order)
            merged.append(std::move(added[j++].second));
        merged.append(shown);
    }
    for (; j < added.size(); ++j)
        merged.append(std::move(added[j].second));
    _MESSAGEPOOL = std::move(merged);
}

void VopaChatRoomState::setGlobalMsgKey(const ChatMessagePtr& message) {
    if (message)
        m_entries.try_emplace(message->code);
}

void VopaChatRoomState::refresh() {
    if (_isInitialLoadPending) {
        COMPLETE_INITIALIZATION();
        return;
    }
    redraw();
}

void VopaChatRoomState::redraw() {
    if (mounted())
        emit changed();
}

void VopaChatRoomState::COMPLETE_INITIALIZATION() {
    // One completion at a time: further notices while one is scheduled would store the mark, send the
    // reaction task and run the full load again.
    if (m_completionScheduled)
        return;
    m_completionScheduled = true;
    ++_initializationCount;
    zorvDebugCIF(QStringLiteral("CIF.COMPLETE_INITIALIZATION() #") + QString::number(_initializationCount));
    vopaSignalDetach(completeInitialization(), "CIF.COMPLETE_INITIALIZATION()", zorvDebugCIF);
}

QCoro::Task<void> VopaChatRoomState::completeInitialization() {
    QPointer<VopaChatRoomState> self(this);
    co_await waitMs("cif.completeInitialization", 600);
    if (!self)
        co_return;
    // A requested message is not followed by the jump to the last-read one.
    const bool requested = !m_initialMessageCode.isEmpty();

    if (_roomMessageCount > 100 && _roomMessageCount != _MESSAGEPOOL.size()) {
        co_await chatMessagesInitSetup(999999999, false);
        if (!self)
            co_return;
        try {
            redraw();
        } catch (const std::exception& e) {
            zorvDebugCIF(QStringLiteral("ERROR: CIF.COMPLETE_INITIALIZATION() : An error occurred during the "
                                        "chatMessagesInitSetup() process. ") +
                         QString::fromUtf8(e.what()));
        }
        zorvDebugCIF(QStringLiteral("CIF.COMPLETE_INITIALIZATION() initialMessageCode: ") + m_initialMessageCode);
    }
    if (!m_initialMessageCode.isEmpty()) {
        co_await waitMs("cif.scrollAfterLoad", 333);
        if (!self)
            co_return;
        co_await scrollToMessage(m_initialMessageCode, true, 0.01, 500);
        if (!self)
            co_return;
        m_initialMessageCode.clear();
    }

    _isInitialLoadPending = false;

    if (_MESSAGEPOOL.isEmpty()) {
        sendUserEnteringTask();
    } else if (isTemporaryCode(_MESSAGEPOOL.first()->code)) {
        zorvDebugCIF(QStringLiteral("CIF.COMPLETE_INITIALIZATION() : _MESSAGEPOOL.first.msgCode is Temporary Code "
                                    "msgCode: ") +
                     _MESSAGEPOOL.first()->code);
    } else {
        // Server codes in ascending order; each temporary message keeps its place.
        ChatMessageList& list = m_chatData->messages;
        QList<qsizetype> places;
        ChatMessageList real;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i] && !isTemporaryCode(list[i]->code)) {
                places.append(i);
                real.append(list[i]);
            }
        std::stable_sort(real.begin(), real.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
            return codeValue(a->code).value_or(0) < codeValue(b->code).value_or(0);
        });
        for (qsizetype k = 0; k < places.size(); ++k)
            list[places[k]] = real[k];
        if (m_openingMergeRunning)
            m_openingMarkDeferred = true;
        else
            storeOpeningReadMarkIfLagging();
    }

    redraw();

    if (!requested && _lastReadScrollTarget) {
        co_await waitMs("cif.lastReadJump", 600);
        if (!self || !_lastReadScrollTarget)
            co_return;
        const QString target = _lastReadScrollTarget->code;
        co_await scrollToMessage(target, false, 0.5, 100);
        if (!self)
            co_return;
        _lastReadScrollTarget.reset();
    } else if (!m_initialMessageCode.isEmpty() && _roomMessageCount <= 100) {
        co_await waitMs("cif.lastReadJump", 600);
        if (!self)
            co_return;
        if (_lastReadScrollTarget && !m_initialMessageCode.isEmpty()) {
            co_await scrollToMessage(m_initialMessageCode, true, 0.01, 500);
            if (!self)
                co_return;
            m_initialMessageCode.clear();
        }
    }
}

QString VopaChatRoomState::laggingOpeningMark() const {
    const ChatMessageList& list = m_chatData->messages;
    if (list.isEmpty() || !list.last() || !room())
        return {};
    const QString last = list.last()->code;
    // Only a mark that lags is moved: a mark another device set further on stays.
    const qint64 mark = std::max(codeValue(room()->lastRead).value_or(0), m_readMarkInFlight);
    const std::optional<qint64> newest = codeValue(last);
    return room()->lastRead != last && newest && mark < *newest ? last : QString();
}

void VopaChatRoomState::storeOpeningReadMarkIfLagging() {
    if (const QString last = laggingOpeningMark(); !last.isEmpty())
        vopaSignalDetach(storeOpeningReadMark(last), "CIF opening read mark", zorvDebugCIF);
}

QCoro::Task<void> VopaChatRoomState::openingMerge() {
    QPointer<VopaChatRoomState> self(this);
    co_await update_recent_chatmessages_task(0, false);
    if (!self)
        co_return;
    m_openingMergeRunning = false;
    // Its read step has noted its mark by now; only a mark it did not post is left to store.
    if (std::exchange(m_openingMarkDeferred, false))
        storeOpeningReadMarkIfLagging();
}

qint64 VopaChatRoomState::noteReadMarkPosting(const QString& code) {
    const qint64 value = codeValue(code).value_or(0);
    m_readMarkInFlight = std::max(m_readMarkInFlight, value);
    return value;
}

void VopaChatRoomState::readMarkReplied(qint64 posted) {
    // A later post still pending keeps its mark; a failed reply leaves the local mark behind, so
    // the next step may post again.
    if (m_readMarkInFlight == posted)
        m_readMarkInFlight = 0;
}

QCoro::Task<void> VopaChatRoomState::storeOpeningReadMark(QString code) {
    QPointer<VopaChatRoomState> self(this);
    const RoomMainPtr r = room();
    const qint64 posting = noteReadMarkPosting(code);
    co_await getAndSetChatLastRead(r, code);
    if (!self)
        co_return;
    readMarkReplied(posting);
    co_await VOPA_INTERFACE_INSTANCE.setAppBadgeCount(QStringLiteral("CIF init()"));
    if (!self)
        co_return;
    co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QStringLiteral("CIF init()"), true, m_chatData->groupCode,
                                                       r->roomCode, true);
    if (!self)
        co_return;
    sendEmotionUpdateTask();
    redraw();
}

void VopaChatRoomState::onScrollToWidget(const QString& msgCode, bool animate, double alignedPosition,
                                         int durationMs) {
    vopaSignalDetach(scrollToMessage(msgCode, animate, alignedPosition, durationMs), "CIF onScrollToWidget",
                     zorvDebugCIF);
}

QCoro::Task<void> VopaChatRoomState::scrollToMessage(QString msgCode, bool animate, double alignedPosition,
                                                     int durationMs) {
    if (msgCode.isEmpty())
        co_return;
    qsizetype index = -1;
    for (qsizetype i = 0; i < _MESSAGEPOOL.size(); ++i)
        if (_MESSAGEPOOL[i] && _MESSAGEPOOL[i]->code == msgCode) {
            index = i;
            break;
        }
    // The four newest rows are already in view.
    if (index < 4 || !m_scroller)
        co_return;
    if (animate)
        co_await m_scroller->scrollTo(int(index), alignedPosition, durationMs > 0 ? durationMs : 100);
    else
        m_scroller->jumpTo(int(index), alignedPosition);
}

bool VopaChatRoomState::_checkIfScrolledToBottom() const { return m_scrolledAway; }

void VopaChatRoomState::onItemPositionsChanged(const QList<VopaItemPosition>& positions) {
    m_scrolledAway = std::none_of(positions.begin(), positions.end(), [](const VopaItemPosition& p) {
        return p.index < 10 && p.itemTrailingEdge <= 1.0;
    });
    if (!mounted())
        return;
    if (m_scrolledAway && _isAtBottom) {
        _isAtBottom = false;
        redraw();
    } else if (!m_scrolledAway && !_isAtBottom) {
        _isAtBottom = true;
        redraw();
    }
}

QWidget* vopaMakeChatInterface(const VopaChatInterfaceArgs& args) { return new VopaChatInterface(args); }

void installVopaChatInterface() {
    setVopaChatInterfaceFactory(&vopaMakeChatInterface);
    installVopaArticleViews();
}
