#pragma once

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_room_title.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "models/vopa_pool_host.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Finding or building the personal room that a message from outside a chat room goes into.
namespace api_chatDrive {

// The room for a choice of people: an existing room of the central state, a room the server has, or a
// new room (code "0") not yet known to the server. Null when the choice cannot make a room (the user
// is told with a dialog where the rules say so).
QCoro::Task<VopaChatDataPtr> complete_makeChat(UserList chosen, User sender);

// Creates on the server the room that a first message needs, by the room's `private`, stamps its
// dates and adds it to the central room lists. False, with the failure shown and the room left new
// and unlisted, when the server makes no room.
QCoro::Task<bool> apiCreateNewRoom(VopaChatDataPtr room);

// The room code of a user the pool does not know.
inline const QString kUnknownUserRoom = QStringLiteral("null");

// The one-to-one rooms of the support account with each user, one code per user in their order:
// "null" for a user the pool does not know, else the code `makechatroom` answers for the first room
// record the server reports (made anew when the record names none), "" when there is no record or the
// creation failed. Only the first record counts, so a notice never lands in another user's room.
QCoro::Task<QStringList> getPrivateRoomCodes(User support, QStringList usercodes);

// The same rooms, each with the user it belongs to.
struct VopaUserRoomCode {
    QString usercode;
    QString roomcode;
};
QCoro::Task<QList<VopaUserRoomCode>> getPrivateRoomCodesByUser(User support, QStringList usercodes);

// Sets the room's title, names and images from its members; gives the title map.
VopaRoomTitle setRoomTitleFromMembers(RoomMain& room);

// Texts of the dialogs.
inline const QString kRoomGroupMissingText =
    QString::fromUtf8("선택 된 대화 상대의 그룹을 적절히 추가되지 않았습니다. 다시 시도해 주세요.");
inline const QString kRoomCrossGroupText = QString::fromUtf8("채팅방 구성원은 그룹에 속해 있어야합니다. 다시 시도해 주세요.");
inline const QString kRoomNobodyText = QString::fromUtf8("선택 된 대화 상대가 적절히 추가되지 않았습니다. 다시 시도해 주세요.");
inline const QString kRoomFailureText =
    QString::fromUtf8("알 수 없는 이유로 채팅방 대화 상대 설정을 실패하여, 채팅방이 정상적으로 생성되지 않았습니다. 다시 시도해 주세요.\n"
                      " 같은 오류가 계속되면 보파지기에게 알려주세요.\n"
                      " 불편을 끼쳐드려 죄송합니다.");

} // namespace api_chatDrive
