#pragma once

#include "models/model_invitecode.h"
#include "models/model_user.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class VOPA_SOCKETSERVICE_PROVIDER;

// The invite-code field of the group search and the user information page: the big numeric input
// and its "complete" button, dark only at exactly eight characters (it can always be pressed).
class VopaInviteCodeField : public QWidget {
    Q_OBJECT
public:
    // With `withLabel` the field carries its own label above the input.
    explicit VopaInviteCodeField(bool withLabel, QWidget* parent = nullptr);

    QLineEdit* input() const { return m_input; }
    QPushButton* completeButton() const { return m_complete; }
    QString text() const;
    bool completeShadeDark() const;

signals:
    void completePressed();

private:
    void updateShade();
    QLineEdit* m_input = nullptr;
    QPushButton* m_complete = nullptr;
};

// Exactly eight characters: the only texts a code check is sent for.
bool vopaInviteCodeComplete(const QString& text);

enum class VopaInviteJoinPage { search, userInformation };

// What the join handler needs of the screen it runs on.
struct VopaInviteJoinHooks {
    VopaInviteJoinPage page = VopaInviteJoinPage::search;
    QPointer<QWidget> context;
    VOPA_SOCKETSERVICE_PROVIDER* service = nullptr;
    // The user information page's reload, awaited right after the reply.
    std::function<QCoro::Task<void>()> update;
    // Called once a result dialog after which the screen closes has closed.
    std::function<void()> closeScreen;
};

// The texts of the result dialogs.
QString vopaLinkedUserDialogText(VopaInviteJoinPage page, const QString& issuerName, const QString& groupName);
QString vopaInviteWelcomeText(const QString& invitationName, const QString& groupName);
QString vopaUnregisteredCodeText();
QString vopaOwnCodeText();

// Checks `code` and runs the branch of the reply's result kind. Returns the kind that was handled
// (empty when nothing was: a short code, an empty reply, or a kind this page leaves alone). The
// branch's dialog stays open after the return; what follows its closing runs on its own.
QCoro::Task<QString> vopaInviteJoin(VopaInviteJoinHooks hooks, QString code);

// The record announcing the user signed in by a code, sent through the service's start-up signal.
QCoro::Task<void> vopaSendSignInByCodeSignal(VOPA_SOCKETSERVICE_PROVIDER* service, UserPtr user);
