/*
 * Loads a chat room's notices, picks the one shown as its banner and keeps the notice preferences
 * stored per group and room. A refresh fetches the records, turns them into a time-ordered entry
 * list and takes the first active entry; posting a change writes the preferences and then runs
 * that same refresh. The coroutines hold a QPointer to the state and test it after a wait, because
 * the room can be closed meanwhile.
 */
#include "views/mobile_main/view_vopa_chat_interface.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_chat_message_pool.h"
#include "models/model_room_notices.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

using Json = nlohmann::ordered_json;

QCoro::Task<QList<Json>> VopaChatRoomState::updateChatRoomNotices(QString description) {
    QPointer<VopaChatRoomState> self(this);
    if (!description.isEmpty())
        zorvDebugCIF(QStringLiteral("updateChatRoomNotices()  ") + description);
    const RoomMainPtr r = room();
    QList<Json> records = co_await updateArticles(r);
    if (!self)
        co_return records;
    const auto noBanner = [&] {
        if (!mounted())
            return;
        _noticeBanner.reset();
        redraw();
    };
    if (records.isEmpty()) {
        noBanner();
        co_return records;
    }
    _noticeEntries->clear();
    for (const Json& record : std::as_const(records)) {
        std::optional<VopaNoticeEntry> e = vopaNoticeEntryOf(record, m_chatData->messages, m_chatData->groupCode, true);
        if (!e)
            continue;
        // Prepending matters only for equal times, since the stable sort below orders by time and
        // keeps the given order for ties: an active entry then comes before an inactive one of the
        // same time.
        if (e->state() == QLatin1String("Y"))
            _noticeEntries->prepend(std::move(*e));
        else
            _noticeEntries->append(std::move(*e));
    }
    std::stable_sort(_noticeEntries->begin(), _noticeEntries->end(),
                     [](const VopaNoticeEntry& a, const VopaNoticeEntry& b) { return a.time < b.time; });
    if (_noticeEntries->isEmpty()) {
        zorvDebugCIF(QStringLiteral("vopa_notification_data_list.IS 없음"));
        noBanner();
        co_return records;
    }
    // The list is ascending by time here, so with several active entries the one with the smallest
    // time text is taken.
    const auto active = std::find_if(_noticeEntries->cbegin(), _noticeEntries->cend(),
                                     [](const VopaNoticeEntry& e) { return e.state() == QLatin1String("Y"); });
    if (active == _noticeEntries->cend()) {
        noBanner();
        co_return records;
    }
    const VopaNoticeEntry e = *active;
    if (_noticeArticleCode != e.articlecode) {
        setVopaPreferBool(QStringLiteral("notice_enabled"), m_chatData->groupCode, r->roomCode, true);
        setVopaPreferBool(QStringLiteral("notice_visible"), m_chatData->groupCode, r->roomCode, false);
        setVopaPreferString(QStringLiteral("notice_articlecode"), m_chatData->groupCode, r->roomCode, e.articlecode);
    }
    if (mounted()) {
        _noticeBanner = e;
        // The screen makes a new banner widget only when this number differs from the one it last
        // saw; without the increment it would go on showing the old entry.
        ++m_noticeBannerGeneration;
        redraw();
    }
    co_return records;
}

// The flag goes to the store and to memory; the banner entry itself stays, so a later refresh can
// enable it again.
void VopaChatRoomState::onDoNotOpenAgain() {
    setVopaPreferBool(QStringLiteral("notice_enabled"), m_chatData->groupCode, room()->roomCode, false);
    _isNoticeEnabled = false;
    redraw();
}

// False means an empty reply or a state that has gone during the request. Once the reply is in,
// the result is true even if the room closes during the refresh.
QCoro::Task<bool> VopaChatRoomState::setNoticeMessageTask(QString method, QString roomcode, QString msgcode,
                                                          QString override_, QString state) {
    QPointer<VopaChatRoomState> self(this);
    // The signed-in user stands in for whoever the caller named.
    const QList<Json> reply = co_await setChatArticle(method, roomcode, myCode(), msgcode, override_, state);
    if (!self || reply.isEmpty())
        co_return false;
    const Json first = reply.first();
    // Detached, so that a slow signal does not hold back the local refresh.
    vopaSignalDetach(orvaneSignal_About_Article(*ORVANE_INTEFACE, m_chatData, first, vopaNoticeTaskCode(state)),
                     "CIF OrvaneSignal_About_Article", zorvDebugCIF);
    const QString article = vopaNoticeText(first, "articlecode");
    const QString group = m_chatData->groupCode;
    const QString roomCode = room()->roomCode;
    setVopaPreferBool(QStringLiteral("notice_enabled"), group, roomCode, true);
    setVopaPreferBool(QStringLiteral("notice_visible"), group, roomCode, false);
    setVopaPreferString(QStringLiteral("notice_articlecode"), group, roomCode, article);
    co_await updateChatRoomNotices(QStringLiteral("_setNoticeMessage()"));
    if (!self)
        co_return true;
    _isNoticeEnabled = true;
    _isNoticeVisible = false;
    redraw();
    co_return true;
}
