/*
 * Lays the call screen over a window of the program, takes it down again, and leads from a call to
 * its conversation. Both roles, accept and request, run through one private method that finds a
 * window, removes the previous screen and opens the new one. The weak pointer kept there is what
 * the removal works on. Navigation to rooms goes out as detached tasks, so the callers do not wait
 * for it and a failure shows up only in the debug output.
 */
#include "views/mobile_main/view_vopa_phone_screen_host.h"

#include "library_communication/vopa_call_control_records.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_timing.h"
#include "views/mobile_main/view_vopa_phone_screen.h"

#include <QApplication>
#include <QTimer>

namespace {

// Tries three steps in turn: the window with the known object name, then the active window, then
// the first visible top-level widget without a parent. The result is null when the program has no
// window to offer, so callers have to check it.
QWidget* mainWindow() {
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->objectName() == QLatin1String("vopaMainWindow"))
            return w;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : tops)
        if (w->isVisible() && !w->parentWidget())
            return w;
    return nullptr;
}

} // namespace

void VopaPhoneScreenHost::showAcceptScreen(QString calltype, QString calluuid, std::optional<QString> sessionId,
                                           User caller, std::function<void()> onClose) {
    show(QStringLiteral("accept"), std::move(calltype), std::move(calluuid), std::move(sessionId), std::move(caller),
         std::move(onClose));
}

QPointer<QObject> VopaPhoneScreenHost::showRequestScreen(CallRequest request) {
    return show(QStringLiteral("request"), std::move(request.calltype), std::move(request.calluuid),
                std::move(request.sessionId), std::move(request.peer), std::move(request.onClose));
}

PhoneScreen* VopaPhoneScreenHost::show(QString role, QString calltype, QString calluuid,
                                       std::optional<QString> sessionId, User peer, std::function<void()> onClose) {
    QWidget* window = mainWindow();
    // Without a window nothing is built and onClose is dropped uncalled. The request role passes
    // the null on to its caller.
    if (!window) {
        zorvDebugPrint(QStringLiteral("call screen: no window to lay it over"));
        return nullptr;
    }
    // One call screen at a time: a new one replaces what is left of the last.
    removeCallScreen();
    m_screen = new PhoneScreen(std::move(role), std::move(calltype), std::move(calluuid), std::move(onClose),
                               std::move(sessionId), std::move(peer), window, VOPA_SOCKETSERVICE_INSTANCE(),
                               VopaCallCentralState::instance());
    m_screen->open();
    return m_screen.data();
}

void VopaPhoneScreenHost::removeCallScreen() {
    if (!m_screen)
        return;
    // The member is cleared before the screen is deleted, so a second call returns at once, and a
    // new screen can be stored while the old one still waits for the event loop to delete it.
    PhoneScreen* screen = m_screen.data();
    m_screen.clear();
    screen->hide();
    // The close callback runs inside the screen's own tasks: the screen goes after they return.
    screen->deleteLater();
}

void VopaPhoneScreenHost::openNewPrivateRoom(VopaChatDataPtr chat) {
    VopaNotificationDriver* driver = NotificationsProvider::driver();
    if (!chat || !driver) {
        zorvDebugPrint(QStringLiteral("call screen: no navigation to open the conversation"));
        return;
    }
    VopaNotificationRoute route;
    // The look-up gives a list, of which the first group is taken. If it is empty, route.group
    // keeps its default value and the navigation still goes ahead.
    const QList<GroupMain> groups = VOPA_INTERFACE_INSTANCE.getUserGroup(chat->groupCode);
    if (!groups.isEmpty())
        route.group = groups.first();
    route.chatData = chat;
    route.isPrivateRoom = true;
    route.groupHomeTabIndex = 1;
    vopaSignalDetach(driver->navigate_MainDrive(std::move(route)), "call screen: private conversation", zorvDebugPrint);
}

void VopaPhoneScreenHost::routeNotification(QString route, QString description) {
    vopaSignalDetach(VOPA_NOTIFICATION_INSTANCE.moveToCIF(std::move(route), std::move(description)),
                     "call screen: conversation route", zorvDebugPrint);
}

void VopaPhoneScreenHost::refreshGroupHome() {
    // The group home redraws from the central state's change notice.
    emit VOPA_INTERFACE_INSTANCE.changed();
}

void installVopaPhoneScreen() {
    // Built on the first call and alive until the process ends, which the installed pointer relies
    // on.
    static VopaPhoneScreenHost host;
    VopaCallScreenHost::install(&host);
    // The sound backend is set up once the first screen has been drawn, so that the first call
    // does not wait for it.
    QTimer::singleShot(VopaTiming::ms("call.ringPrepare", 2000), qApp, [] { VopaRingPlayer::prepare(); });
}
