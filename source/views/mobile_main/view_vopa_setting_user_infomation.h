#pragma once

#include "models/model_user.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QVBoxLayout;
class VOPA_SOCKETSERVICE_PROVIDER;
class VopaInviteCodeField;
class InviteCode_Share;

// The local zone's short name: "KST" for Asia/Seoul on every desktop (some systems spell it out).
QString vopaLocalZoneName();
// The remaining-time line of an open invitation issued at `issued`, in the zone's language.
QString vopaInvitationRemainText(const QString& code, const QDateTime& issued, const QString& zoneName);
// The name of a new invitation of `user`: display name, the type's suffix, then the smallest number
// from shown + 1 up that no open invitation carries already.
QString genInviteName(const User& user, const QList<nlohmann::ordered_json>& invitations);

// The user information page: linked users, open invitations, a free slot, and an invite-code field.
class UserInformationSetting : public QWidget {
    Q_OBJECT
public:
    explicit UserInformationSetting(VOPA_SOCKETSERVICE_PROVIDER* service = nullptr, QWidget* parent = nullptr); // null: the process's service

    QCoro::Task<void> update();
    const QList<nlohmann::ordered_json>& invitations() const { return m_invitations; }
    UserList linkedUsers() const;
    bool showsFreeSlot() const;
    VopaInviteCodeField* inviteField() const { return m_invite; }
    bool busy() const { return m_busy; }

    // The row buttons.
    QCoro::Task<void> releaseLinkedUser(QString usercode);
    QCoro::Task<void> cancelInvitation(QString invitationname);
    QCoro::Task<void> invite();
    QCoro::Task<void> joinByInviteCode();

signals:
    void updated();
    void cardOpened(InviteCode_Share* card);

private:
    void rebuild();
    QWidget* build_Relations_UserSetup_Widget(int index, const std::optional<nlohmann::ordered_json>& invitationInfo);
    QWidget* buildRow(const QString& title, const QString& hint, QWidget* mark, const QString& button,
                      const QString& titleColor, const QString& objectName, std::function<void()> onPress);
    // Runs a row's action once at a time per row: a double click issues one request.
    using RowAction = QCoro::Task<void> (UserInformationSetting::*)(QString);
    void guarded(const QString& key, RowAction action, const QString& argument);
    QCoro::Task<void> runGuarded(QString key, RowAction action, QString argument);
    QCoro::Task<void> inviteAction(QString);

    VOPA_SOCKETSERVICE_PROVIDER* m_service = nullptr;
    QList<nlohmann::ordered_json> m_invitations;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    VopaInviteCodeField* m_invite = nullptr;
    bool m_busy = false;
    QSet<QString> m_rowBusy;
};
