#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// A new password for an e-mail account after the mailed reset code was entered.
class PasswordReset : public QWidget {
    Q_OBJECT
public:
    explicit PasswordReset(const QString& email = {}, QWidget* parent = nullptr);

    bool isCodeCheck() const;
    bool isPassCheck() const;
    bool isValidation() const;

    QCoro::Task<void> requestCode();
    QCoro::Task<void> confirm();

private:
    void refresh();
    QLineEdit* m_email = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_pass1 = nullptr;
    QLineEdit* m_pass2 = nullptr;
    QWidget* m_passwords = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_mismatch = nullptr;
    QPushButton* m_confirm = nullptr;
    QWidget* m_spinner = nullptr;
    bool m_processing = false;
    bool m_confirming = false;
    std::optional<QString> m_requested;
};
