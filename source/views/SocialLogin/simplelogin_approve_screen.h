#pragma once

#include <QCoroTask>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

// The phone's half of the QR sign-in: which computer asks to sign in, and the approval of that
// request for the signed-in account.
class LoginApprovePage : public QWidget {
    Q_OBJECT
public:
    explicit LoginApprovePage(const QString& requestId, QWidget* parent = nullptr);

    bool isApproving() const { return m_approving; }
    bool isApproved() const { return m_approved; }
    QString deviceLines() const;

    QCoro::Task<void> loadRequestInfo();
    QCoro::Task<void> approveLogin();

private:
    void refresh();
    QString m_requestId;
    bool m_approving = false;
    bool m_approved = false;
    std::optional<nlohmann::ordered_json> m_desktopInfo;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_device = nullptr;
    QPushButton* m_approve = nullptr;
    QLabel* m_message = nullptr;
};
