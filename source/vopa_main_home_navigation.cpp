#include "vopa_main_home_navigation.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_room_notices.h"
#include "vopa_group_home.h"
#include "vopa_main_home.h"

#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;

VopaChatInterfaceFactory& chatFactory() {
    static VopaChatInterfaceFactory factory;
    return factory;
}

} // namespace

QWidget* vopaPlannedChatInterface(const VopaChatInterfaceArgs& args) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromUtf8("VopaChatInterface"));
    page->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const RoomMainPtr room = args.chatData ? args.chatData->getRoomInfo() : nullptr;
    const QString title = room ? (room->displayRoomName.isEmpty() ? room->roomName : room->displayRoomName) : QString();
    v->addWidget(new VopaNavigationBar(VopaAppBarType::chat_room, title, {}, page));
    v->addWidget(vopaPlannedScreen(QString::fromUtf8("VopaChatInterfaceBody"),
                                   QString::fromUtf8("채팅방 (VopaChatInterface)\n대화와 메시지 입력이 여기에 표시됩니다."), page),
                 1);
    return page;
}

void setVopaChatInterfaceFactory(VopaChatInterfaceFactory factory) { chatFactory() = std::move(factory); }

QWidget* vopaBuildChatInterface(const VopaChatInterfaceArgs& args) {
    if (const VopaChatInterfaceFactory& f = chatFactory())
        if (QWidget* w = f(args))
            return w;
    return vopaPlannedChatInterface(args);
}

QCoro::Task<void> VopaMainDrive::navigate_MainDrive(VopaNotificationRoute route) {
    QPointer<VopaNavigator> nav = navigatorKey;
    zorvDebugPrint(QString::fromUtf8("_key_NavigatorState : ") + (nav ? nav->objectName() : QString::fromUtf8("null")));
    if (!nav)
        co_return;
    nav->replaceAll(new Vopa_Home);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    if (auto* groupList = dynamic_cast<VopaGroupListRouting*>(central.groupListKey.currentState()))
        // The route's group: the fresh list has already made the empty group record current.
        co_await groupList->moveToGroup(route.group, route.chatData);
    else
        nav->push(new Vopa_GroupHome(route.group, route.groupHomeTabIndex, false, m_service));
    co_await navigate_Chat_Interface_Navigation(std::move(route));
}

QCoro::Task<void> VopaMainDrive::navigate_Chat_Interface_Navigation(VopaNotificationRoute route) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    VOPA_SOCKETSERVICE_PROVIDER& service = m_service ? *m_service : VOPA_SOCKETSERVICE_INSTANCE();
    const VopaChatDataPtr chat = route.chatData;
    const RoomMainPtr room = chat->getRoomInfo();
    const QString usercode = central.currentUser ? central.currentUser->userCode : QString::fromUtf8("0");

    VopaMessagePoolOptions options;
    options.description = QString::fromLatin1("CIF.pre Navigator.push()");
    co_await VopaCentralStores::instance().updateChatMessagePool(usercode, options);
    const QString lastRead = room->lastRead;
    co_await getAndSetChatLastRead(room, lastRead);
    room->memberSetupCompletion();
    zorvDebugPrint(QString::fromUtf8("navigate_Chat_Interface_Navigation() ") + chat->roomType + QLatin1Char(' ') +
                   route.msgCode);

    // The chat room screen attaches itself to the central state's key when it starts.
    if (QPointer<VopaNavigator> nav = navigatorKey) {
        VopaChatInterfaceArgs args;
        args.chatData = chat;
        args.isPublic = chat->roomType == QLatin1String("1");
        args.isPrivate = route.isPrivateRoom;
        args.initialMessageCode = route.msgCode;
        QPointer<QWidget> page = vopaBuildChatInterface(args);
        nav->push(page);
        co_await VopaNavigator::waitClosed(page);
    }

    const UserPtr user = central.currentUser;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = central.buildNumber;
    record["description"] = "noti_provider_tap from chtinterface _navigateMain end";
    record["uuid"] = central.deviceUuid ? Json(central.deviceUuid->toStdString()) : Json(nullptr);
    record["usercode"] = (user ? user->userCode : QString::fromUtf8("0")).toStdString();
    record["username"] = (user ? user->userName : QString()).toStdString();
    record["groupcode"] = room->groupCode.toStdString();
    record["roomcode"] = chat->roomType == QLatin1String("1") ? "public_chatlist" : "personal_chatlist";
    record["msgcode"] = "";
    record["recievers"] = Json::array();
    record["state"] = "online";
    service.setClientStateRecord(record);
    const QString groupcode = room->groupCode;
    const QString self = QString::fromLatin1("self");
    co_await service.sendInitialSignalToServer(groupcode, self, false);
    const QString recount = QString::fromLatin1("noti_provider_tap from chtinterface _navigateMain end");
    co_await Badgeprovider::instance().updateBddgeCount(recount);
    if (auto* chatList = dynamic_cast<VopaChatListRouting*>(central.chatListKey.currentState()))
        chatList->comeback_From_CIF();
}

void installVopaMainDrive() {
    static VopaMainDrive drive;
    NotificationsProvider::installDriver(&drive);
    // A new one-to-one room opens straight on the chat room screen.
    VOPA_INTERFACE_PROVIDER::setPrivateRoomOpener([](QPointer<QObject>, VopaChatDataPtr chat) -> QCoro::Task<void> {
        if (QPointer<VopaNavigator> nav = navigatorKey) {
            VopaChatInterfaceArgs args;
            args.chatData = std::move(chat);
            args.isNew = true;
            nav->push(vopaBuildChatInterface(args));
        }
        co_return;
    });
}
