#pragma once

#include "lib_data/http_helpers/http_helper.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// An account page that mails a code to the address typed and, once the code checks out, takes a new
// password twice: the fields, the code request and the checks that sign-up and password reset share.
class VopaMailedCodeForm : public QWidget {
    Q_OBJECT
public:
    bool isPassCheck() const;
    bool isCodeCheck() const;

protected:
    using SendCode = QCoro::Task<QList<Registration>> (HttpHelper::*)(QString) const;

    explicit VopaMailedCodeForm(QWidget* parent);

    // After the page's bar and picture: the centred block, 560 wide at the most, that holds the form,
    // and the spinner over the page. Returns the block's column.
    QVBoxLayout* addFormBlock(QVBoxLayout* pageColumn);
    // The address field with the link that sends the code at its right; returns the link.
    QPushButton* addEmailRow(QVBoxLayout* block, const QString& emailLabel);
    // The two new-password fields with the rule between them, in the box shown once the code checks
    // out. Returns the box's column.
    QVBoxLayout* addPasswordFields(QVBoxLayout* block, const QString& ruleText, const QString& secondLabel);
    // The red line under the second password while the two differ.
    void addMismatchLine(QVBoxLayout* column);
    // The password box, the mismatch line and the spinner as the state says.
    void refreshPasswordsAndSpinner(bool passwordsShown);
    // Mails a code to `email` with the spinner up. False when no code went out: the page is gone by
    // the reply, or no reply came (then `failed` is shown first).
    QCoro::Task<bool> mailCode(QString email, SendCode send, QString failed);

    virtual void refresh() = 0;

    QLineEdit* m_email = nullptr;
    QLineEdit* m_code = nullptr;
    // Over the whole page while a code request runs.
    QWidget* m_spinner = nullptr;
    bool m_processing = false;
    // The address the last code went to.
    std::optional<QString> m_requested;
    // The box of the two new passwords, and the line under the second one.
    QWidget* m_passwords = nullptr;
    QLineEdit* m_pass1 = nullptr;
    QLineEdit* m_pass2 = nullptr;
    QLabel* m_mismatch = nullptr;
};
