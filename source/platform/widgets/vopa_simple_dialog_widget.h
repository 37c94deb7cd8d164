#pragma once

#include "platform/vopa_simple_dialog.h"

#include <QDialog>

// The simple dialog as a window-modal QDialog: the title, then one flat button per option. Finishes
// with the option's index plus one, or 0 when dismissed.
class VopaSimpleDialog : public QDialog {
    Q_OBJECT
public:
    VopaSimpleDialog(const QString& title, const QStringList& options, QWidget* parent = nullptr);
};

class VopaWidgetSimpleDialogHost : public VopaSimpleDialogHost {
public:
    QCoro::Task<std::optional<int>> choose(QPointer<QObject> context, QString title, QStringList options) override;
};

// Installs the widget host for the whole process (start-up calls it once, before the first screen).
void installVopaSimpleDialogHost();
