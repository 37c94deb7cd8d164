#pragma once

#include "library_communication/vopa_phone_handoff.h"
#include "views/mobile_main/view_vopa_phone_screen.h"

#include <QPointer>

// The call screen's host in the running program: lays PhoneScreen over the main window for either
// role, removes it when it closes, and opens the rooms a call leads to through the notification
// routing.
class VopaPhoneScreenHost : public VopaCallScreenHost {
public:
    void showAcceptScreen(QString calltype, QString calluuid, std::optional<QString> sessionId, User caller,
                          std::function<void()> onClose) override;
    QPointer<QObject> showRequestScreen(CallRequest request) override;
    void removeCallScreen() override;
    void openNewPrivateRoom(VopaChatDataPtr chat) override;
    void routeNotification(QString route, QString description) override;
    void refreshGroupHome() override;

    PhoneScreen* screen() const { return m_screen.data(); }

private:
    PhoneScreen* show(QString role, QString calltype, QString calluuid, std::optional<QString> sessionId, User peer,
              std::function<void()> onClose);
    QPointer<PhoneScreen> m_screen;
};

// Installs the host for the whole process (start-up).
void installVopaPhoneScreen();
