/*
 * Builds the account screens' modal alerts and finds those still on screen. An alert is opened
 * without a nested event loop, so the caller goes on at once and the outcome arrives only through
 * the button actions.
 */
#include "views/SocialLogin/vopa_account_alert.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
class AlertDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(e);
    }
    // Closing the window from its title bar also ends up in reject(). As nothing happens here, the
    // dialog stays visible and the close is refused.
    void reject() override {} // only the buttons close it
};
} // namespace

// The dialog deletes itself once closed, so the returned pointer must not be used after that. A
// null parent gives an alert that belongs to no window.
QDialog* showVopaAlert(QWidget* parent, const QString& title, const QString& text, std::vector<VopaAlertButton> buttons) {
    auto* d = new AlertDialog(parent ? parent->window() : nullptr);
    d->setObjectName(QStringLiteral("vopaAlert"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setModal(true);
    d->setWindowTitle(title);
    d->setStyleSheet(QStringLiteral("QDialog{background:#FCFCFE;} QLabel#alertText{font-size:14px;color:#222;}"
                                    "QLabel#alertTitle{font-size:16px;font-weight:bold;}"
                                    "QPushButton{padding:6px 18px;border:none;color:#6EA9E6;font-weight:bold;}"));
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(24, 20, 24, 12);
    if (!title.isEmpty()) {
        auto* t = new QLabel(title, d);
        t->setObjectName(QStringLiteral("alertTitle"));
        col->addWidget(t);
    }
    auto* body = new QLabel(text, d);
    body->setObjectName(QStringLiteral("alertText"));
    body->setWordWrap(true);
    body->setMinimumWidth(280);
    col->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (VopaAlertButton& b : buttons) {
        auto* button = new QPushButton(b.label, d);
        button->setObjectName(QStringLiteral("alertButton"));
        std::function<void()> action = std::move(b.action);
        // The action runs after the alert is closed, so it can open another one or leave the page.
        // Deletion on close is deferred to the event loop, which keeps d and this handler alive
        // until the click is done. A button without an action just closes.
        QObject::connect(button, &QPushButton::clicked, d, [d, action] {
            d->done(QDialog::Accepted);
            d->close();
            if (action)
                action();
        });
        row->addWidget(button);
    }
    col->addLayout(row);
    d->open();
    return d;
}

QList<QDialog*> openVopaAlerts() {
    QList<QDialog*> out;
    // The visibility check leaves out an alert that is closed but still waits for its deletion.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == QLatin1String("vopaAlert") && d->isVisible())
            out.prepend(d);
    return out;
}
