#pragma once

#include "models/model_group.h"
#include "models/model_invitecode.h"
#include "models/model_user.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

// The texts of the card, by the issuing user's type.
QString getHelpComment(const GroupMain& group, const User& user);
QString getHelpCommentInCard(const GroupMain& group, const User& user);
// The invitation text that goes with the shared picture.
QString vopaInviteShareText(const GroupMain& group, const InviteCode& invitation, const User& user);
// The web address without its scheme, as the card writes it.
QString vopaAddressWithoutScheme(const QString& url);

struct InviteCodeSharePlatform {
    bool desktop = true; // phones save to the gallery instead of through the save dialog
};

// A newly issued invitation code as a card that can be saved as a picture or shared.
class InviteCode_Share : public QWidget {
    Q_OBJECT
public:
    InviteCode_Share(GroupMain group, InviteCode invitation, User user, InviteCodeSharePlatform platform = {},
                     QWidget* parent = nullptr);

    QString helpComment() const { return m_helpComment; }
    QString cardComment() const { return m_cardComment; }
    QWidget* card() const { return m_card; }
    bool saveBusy() const { return m_saveBusy; }
    bool shareBusy() const { return m_shareBusy; }
    // The card alone as PNG bytes at `ratio` image pixels per layout unit; none when it failed.
    std::optional<QByteArray> captureCard(double ratio) const;
    // The suggested name of the saved picture (one safe file-name component).
    QString saveFileName() const;

    QCoro::Task<void> saveInviteCode();
    QCoro::Task<void> shareInviteCode();

signals:
    // A save or a share failed; the page says so.
    void failed(QString what);

private:
    void report(const QString& text);

    GroupMain m_group;
    InviteCode m_invitation;
    User m_user;
    InviteCodeSharePlatform m_platform;
    QString m_helpComment;
    QString m_cardComment;
    QWidget* m_card = nullptr;
    bool m_shareBusy = false;
    bool m_saveBusy = false;
};
