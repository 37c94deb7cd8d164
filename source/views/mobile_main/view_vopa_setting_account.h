#pragma once

#include <QCoroTask>
#include <QWidget>

class QVBoxLayout;

// How the user is registered, with sign-up and sign-in for a user without account, sign-out and
// withdrawal for a signed-in one.
class AccountSetup_Page : public QWidget {
    Q_OBJECT
public:
    explicit AccountSetup_Page(QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    QCoro::Task<void> logout();
    // After the alert: the e-mail account (true) or the service account variant.
    QCoro::Task<void> withdraw(bool emailAccount);
    // The last message shown (snack text), for the screens that follow.
    QString lastMessage() const { return m_lastMessage; }

private:
    void rebuild();
    void confirmWithdrawal();
    void showMessage(const QString& text);

    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    bool m_busy = false;
    QString m_lastMessage;
};
