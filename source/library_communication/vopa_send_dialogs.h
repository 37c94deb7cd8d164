#pragma once

#include <QCoroTask>
#include <QString>

// The dialogs that the send pipeline shows from below the widgets: a text with one action that
// closes it, on the most recent screen, and the clipboard. The widget kit installs its
// implementation at start-up; without one the texts only go to the debug log.
class VopaSendDialogs {
public:
    virtual ~VopaSendDialogs() = default;
    // Completes when the dialog has been closed. `title` may be empty.
    virtual QCoro::Task<void> showMessage(QString title, QString text, QString actionLabel) = 0;
    virtual void setClipboardText(const QString& text) = 0;

    // Not owned; nullptr uninstalls.
    static void install(VopaSendDialogs* dialogs);
    static VopaSendDialogs* instance();
};

// Shows the dialog through the installed implementation, or writes it to the log; never fails.
QCoro::Task<void> vopaSendDialog(QString title, QString text, QString actionLabel);
// The same, started without waiting for it to be closed.
void vopaSendDialogNoWait(QString title, QString text, QString actionLabel);
