#pragma once

#include <QWidget>

#include <functional>

// Phone layout (the Kakao, Naver and Google buttons) rather than the desktop's QR button.
bool vopaSocialPhoneLayout();

// The sign-in buttons below the welcome screen's buttons and on the account page of a user without
// account. On the desktop: the one button that opens the QR sign-in page.
class SocialLoginButtons : public QWidget {
    Q_OBJECT
public:
    SocialLoginButtons(std::function<void(bool)> progress, bool moveToGroupListAfter, QWidget* parent = nullptr);

private:
    void startSocial(int service);
    std::function<void(bool)> m_progress;
    bool m_moveToGroupList = false;
};
