#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Sign-up with a mailed verification code, or, for a signed-in e-mail account, the change of its
// address and password.
class VopaMemberRegistrationPage : public QWidget {
    Q_OBJECT
public:
    explicit VopaMemberRegistrationPage(QWidget* parent = nullptr);

    bool isNewAccount() const { return m_newAccount; }
    bool isPassCheck() const;
    bool isCodeCheck() const;
    bool isValidation() const { return isPassCheck() && isCodeCheck(); }

    QCoro::Task<void> requestCode();
    QCoro::Task<void> complete();

private:
    void refresh();
    QLineEdit* m_email = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_pass1 = nullptr;
    QLineEdit* m_pass2 = nullptr;
    QWidget* m_passwords = nullptr;
    QLabel* m_mismatch = nullptr;
    QPushButton* m_complete = nullptr;
    QWidget* m_spinner = nullptr;
    bool m_newAccount = true;
    bool m_codeConfirmed = false;
    bool m_processing = false;
    bool m_completing = false;
    std::optional<QString> m_requested;
};
