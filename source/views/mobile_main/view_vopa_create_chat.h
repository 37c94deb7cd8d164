#pragma once

#include "models/vopa_chat_data.h"
#include "models/model_group.h"
#include "views/mobile_main/view_vopa_pickUser.h"

#include <QCoroTask>

#include <functional>

// What the create-chat picker decides for the one other user, from the 1:1 room the server holds.
enum class VopaPrivateRoomChoice { route, newRoom, reopenLeft };
// `room` is the first record of the private-room reply; `me` the signed-in user's code. The
// removal flag read is the one of the signed-in user's own slot.
VopaPrivateRoomChoice vopaPrivateRoomChoice(const RoomMain& room, const QString& me);
// The routing record that opens an existing room, as JSON text.
QString vopaCreateChatRoutePayload(const QString& groupCode, const QString& roomCode);

// The picker that starts a conversation in the current group.
class VopaCreateChatView : public VopaUserPickerBase {
    Q_OBJECT
public:
    using Completion = std::function<QCoro::Task<void>(VopaChatDataPtr)>;
    VopaCreateChatView(GroupMain groupInfo, VOPAROOMTYPE roomType, Completion onComplete, QWidget* parent = nullptr);

    QCoro::Task<void> complete() override { return _complete_makeChat(); }
    QCoro::Task<void> _complete_makeChat();

signals:
    // An existing room is being opened through the router with this record.
    void routed(QString payload);

private:
    VOPAROOMTYPE m_roomType;
    Completion m_onComplete;
    bool m_busy = false;
};

// The alert when the 1:1 room could not be asked for (nobody taken: api_chatDrive::kRoomNobodyText).
inline const QString kCreateChatQueryFailedText =
    QString::fromUtf8("대화방 정보를 불러오지 못했습니다. 잠시 후 다시 시도해 주세요.");
