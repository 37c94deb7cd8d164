#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// The account screens' alert: modal, closed only by its buttons (Escape and clicks outside do
// nothing), Korean texts. Opened without waiting; each button closes the alert, then runs its action.
struct VopaAlertButton {
    QString label;
    std::function<void()> action;
};
QDialog* showVopaAlert(QWidget* parent, const QString& title, const QString& text,
                       std::vector<VopaAlertButton> buttons);
// The alerts open now (for tests: the newest first).
QList<QDialog*> openVopaAlerts();
