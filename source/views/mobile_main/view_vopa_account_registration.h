#pragma once

#include "views/mobile_main/view_vopa_account_mailed_code.h"

#include <QCoroTask>

class QPushButton;

// Sign-up with a mailed verification code, or, for a signed-in e-mail account, the change of its
// address and password.
class VopaMemberRegistrationPage : public VopaMailedCodeForm {
    Q_OBJECT
public:
    explicit VopaMemberRegistrationPage(QWidget* parent = nullptr);

    bool isNewAccount() const { return m_newAccount; }
    bool isValidation() const { return isPassCheck() && isCodeCheck(); }

    QCoro::Task<void> requestCode();
    QCoro::Task<void> complete();

private:
    void refresh() override;
    QPushButton* m_complete = nullptr;
    bool m_newAccount = true;
    bool m_codeConfirmed = false;
    bool m_completing = false;
};
