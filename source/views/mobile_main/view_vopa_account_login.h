#pragma once

#include <QCoroTask>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;
class WelcomeUserScreen;

// Sign-in with an e-mail address and a password. A successful sign-in replaces the local cache with
// the new user's data, loads it, announces the user to the signal server and opens the group list.
class ZorvLoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit ZorvLoginScreen(const QString& initialEmail, QWidget* parent = nullptr);

    bool isLoginButton() const;
    bool isBusy() const { return m_busy; }
    // One sign-in attempt; ignored while one runs or a field is empty.
    QCoro::Task<void> _login();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void followWindowWidth(int windowWidth);
    void setBusy(bool busy);
    QCoro::Task<void> signIn(QString email, QString password);

    QString m_initialEmail;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_emailClear = nullptr;
    QToolButton* m_passwordClear = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_loginButton = nullptr;
    QWidget* m_inputBlock = nullptr;
    QWidget* m_buttonSpace = nullptr;
    WelcomeUserScreen* m_cover = nullptr;
    bool m_busy = false;
};
