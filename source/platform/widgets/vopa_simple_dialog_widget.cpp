/*
 * Shows a title with one button per option and gives the awaiting caller the index of the one
 * clicked. The index travels through QDialog's result code shifted up by one, which keeps 0 free
 * for a dismissal; choose shifts it back.
 */
#include "platform/widgets/vopa_simple_dialog_widget.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

VopaSimpleDialog::VopaSimpleDialog(const QString& title, const QStringList& options, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("vopaSimpleDialog"));
    setWindowTitle(title);
    setStyleSheet(QStringLiteral("QDialog#vopaSimpleDialog{background:white;}"
                                 "QPushButton{border:none;text-align:left;padding:10px 24px;}"
                                 "QPushButton:hover{background:#F0F0F0;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 12);
    column->setSpacing(0);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("vopaSimpleDialogTitle"));
    heading->setFont(vopaFont(18, 600));
    heading->setContentsMargins(24, 0, 24, 12);
    column->addWidget(heading);
    for (int i = 0; i < options.size(); ++i) {
        auto* option = new QPushButton(options.at(i), this);
        option->setObjectName(QStringLiteral("vopaSimpleDialogOption"));
        option->setFont(vopaFont(15));
        option->setCursor(Qt::PointingHandCursor);
        // The index is captured by value, since the loop is long over when the click arrives.
        connect(option, &QPushButton::clicked, this, [this, i] { done(i + 1); });
        column->addWidget(option);
    }
    setMinimumWidth(280);
}

QCoro::Task<std::optional<int>> VopaWidgetSimpleDialogHost::choose(QPointer<QObject> context, QString title,
                                                                   QStringList options) {
    QWidget* anchor = qobject_cast<QWidget*>(context.data());
    // Without a widget as context the current screen is used, then the active window; if none
    // exists, the dialog gets no parent.
    if (!anchor)
        anchor = currentScreenContext ? currentScreenContext.data() : QApplication::activeWindow();
    auto* dialog = new VopaSimpleDialog(title, options, anchor ? anchor->window() : nullptr);
    // The dialog deletes itself after closing, so past the wait only the result code may be used,
    // not the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    QPointer<VopaSimpleDialog> guard = dialog;
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    Q_UNUSED(guard);
    // With three options, results 1 to 3 become 0 to 2; other values count as no choice.
    if (result <= 0 || result > options.size())
        co_return std::nullopt;
    co_return result - 1;
}

void installVopaSimpleDialogHost() {
    static VopaWidgetSimpleDialogHost host;
    VopaSimpleDialogHost::install(&host);
}
