#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// One sign-in button: a rounded card with an icon, the label and a forward arrow.
class SocialLoginButton : public QWidget {
    Q_OBJECT
public:
    SocialLoginButton(const QString& iconPath, const QString& label, std::optional<QColor> background, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override { return {320, 52}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_icon;
    QString m_label;
    QColor m_background;
};
