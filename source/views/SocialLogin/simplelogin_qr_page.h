#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class SimpleLoginQRController;
class WelcomeUserScreen;

// The QR code of a text, one pixel per module; null when it cannot be encoded.
QImage vopaQrImage(const QString& text);

// The QR sign-in panel: the code of the pending request, its countdown and the guide box. Tapping
// the code starts a new request. Closing the panel stops both timers and cancels the request.
class SimpleLoginQRWidget : public QWidget {
    Q_OBJECT
public:
    explicit SimpleLoginQRWidget(QWidget* parent = nullptr);
    ~SimpleLoginQRWidget() override;
    SimpleLoginQRController* controller() const { return m_controller; }
    // The guide box is 85 % of the window's width less 40.
    void followWindowWidth(int windowWidth);

private:
    void refresh();
    SimpleLoginQRController* m_controller = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_guide = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
};

// The page of the QR sign-in: its bar, the panel, and the progress cover while the sign-in loads.
class SimpleLoginQRPage : public QWidget {
    Q_OBJECT
public:
    explicit SimpleLoginQRPage(QWidget* parent = nullptr);
    SimpleLoginQRWidget* panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SimpleLoginQRWidget* m_panel = nullptr;
};
