#pragma once

#include "library_statusManager/provider/notificationsProvider.h"

#include <QString>
#include <QWidget>

#include <functional>

class VOPA_SOCKETSERVICE_PROVIDER;

// What a routing asks of the group list screen while it is open (behind the central state's key).
class VopaGroupListRouting {
public:
    virtual ~VopaGroupListRouting() = default;
    // Completes once the group's home (or the group search) is on the stack, or at once when nothing
    // opens, so that a room routed there is pushed above it.
    virtual QCoro::Task<void> moveToGroup(const GroupMain& group, VopaChatDataPtr chatDriver) = 0;
};

// What a routing asks of the room list screen while it is open, once the routed room is closed.
class VopaChatListRouting {
public:
    virtual ~VopaChatListRouting() = default;
    virtual void comeback_From_CIF() = 0;
};

// The chat room a routing opens.
struct VopaChatInterfaceArgs {
    VopaChatDataPtr chatData;
    bool isPublic = false;
    bool isNew = false;
    bool isPrivate = false;
    QString initialMessageCode;
};

// Builds the chat room screen. The chat room installs its own; until then a plain page with the
// room's bar stands for it. Null restores that page.
using VopaChatInterfaceFactory = std::function<QWidget*(const VopaChatInterfaceArgs&)>;
void setVopaChatInterfaceFactory(VopaChatInterfaceFactory factory);
QWidget* vopaBuildChatInterface(const VopaChatInterfaceArgs& args);
// The page that stands for the chat room screen: the room's bar over a planned body.
QWidget* vopaPlannedChatInterface(const VopaChatInterfaceArgs& args);

// The routing's main drive over the main window's navigator (`navigatorKey`).
class VopaMainDrive : public VopaNotificationDriver {
public:
    // `service` null: the process's signal service.
    explicit VopaMainDrive(VOPA_SOCKETSERVICE_PROVIDER* service = nullptr) : m_service(service) {}
    QCoro::Task<void> navigate_MainDrive(VopaNotificationRoute route) override;

private:
    QCoro::Task<void> navigate_Chat_Interface_Navigation(VopaNotificationRoute route);
    VOPA_SOCKETSERVICE_PROVIDER* m_service;
};

// Installs the process's main drive as the notification router's driver.
void installVopaMainDrive();
