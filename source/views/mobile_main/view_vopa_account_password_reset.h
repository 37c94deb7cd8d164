#pragma once

#include "views/mobile_main/view_vopa_account_mailed_code.h"

#include <QCoroTask>

class QLabel;
class QPushButton;

// A new password for an e-mail account after the mailed reset code was entered.
class PasswordReset : public VopaMailedCodeForm {
    Q_OBJECT
public:
    explicit PasswordReset(const QString& email = {}, QWidget* parent = nullptr);

    bool isValidation() const;

    QCoro::Task<void> requestCode();
    QCoro::Task<void> confirm();

private:
    void refresh() override;
    QLabel* m_status = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_confirming = false;
};
