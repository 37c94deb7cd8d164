#pragma once

#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_alert_dialog.h"

#include <QApplication>
#include <QPushButton>

// The kit's alerts as a test answers them.
namespace vopa_test {

// The alert on screen, or nullptr.
inline VopaAlertDialog* shownAlert() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<VopaAlertDialog*>(w);
        if (!d)
            d = w->findChild<VopaAlertDialog*>();
        if (d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Waits for an alert, presses its action of that label and waits until it is gone; the alert's text,
// or "(no alert)" when none came.
inline QString answerAlert(const QString& label) {
    if (!waitUntil([] { return shownAlert() != nullptr; }))
        return QStringLiteral("(no alert)");
    VopaAlertDialog* d = shownAlert();
    const QString text = d->bodyText();
    for (QPushButton* b : d->actionButtons())
        if (b->text() == label) {
            b->click();
            break;
        }
    waitUntil([] { return shownAlert() == nullptr; });
    return text;
}

} // namespace vopa_test
