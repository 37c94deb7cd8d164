/*
 * Opens two kinds of stand-alone dialog over a given window: the response check screen of one box,
 * and a friend picker with a label that shows its latest report. The first is a coroutine that
 * awaits the box before it builds any widget, so it tests the window again after the wait. The
 * second builds its dialog at once and passes a callback to the picker or the sheet, through which
 * reports come back as JSON and end up as label text. Both dialogs delete themselves on close, so
 * callbacks reach them through guarded pointers.
 */
#include "views/desktop_main/box/box_response_views_open.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_box.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_user.h"
#include "views/desktop_main/box/box_friendList.h"
#include "views/desktop_main/box/layout_box_response_check_view.h"
#include "vopa_provider_tree.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace box_response_views {
namespace {

// A report of two codes a and b gives "선택: [a, b]"; one without a "usercodes" array gives "선택:
// []", the same text the label starts with. An element that is not a string makes get() throw.
QString keysText(const nlohmann::ordered_json& report) {
    QStringList keys;
    // The contains() test has to come first, because operator[] on a const JSON object must not be
    // asked for an absent key.
    if (report.contains("usercodes") && report["usercodes"].is_array())
        for (const auto& k : report["usercodes"])
            keys << QString::fromStdString(k.get<std::string>());
    return QStringLiteral("선택: [") + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QCoro::Task<bool> openResponseViews(QPointer<QWidget> window, QString boxcode) {
    // As a tap on the box's notice in a chat room opens it: the approver of another owner's box gets
    // the owner's response and the approval buttons. The sender is the pooled box's owner, or me.
    const BoxMainPtr pooled = BOX_INTERFACE_INSTANCE.findPooledBox(boxcode);
    const QString sender = pooled ? pooled->usercode : VopaUserDirectory::instance().signedInUser().userCode;
    const VopaBoxCheckOpening opening = co_await vopaBoxForResponseCheck(boxcode, sender);
    const BoxMainPtr box = opening.box;
    // The window can be destroyed while the coroutine is suspended above, so the guarded pointer
    // is read only now, before it becomes the dialog's parent.
    if (!window)
        co_return false;
    if (!box) {
        zorvDebugPrint(QStringLiteral("no box ") + boxcode, QStringLiteral("response views:"));
        co_return false;
    }
    if (!VopaProviderTree::of(window))
        co_return false;

    // The check screen of the box, in a window of its own as a sub-window would show it.
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("vopaResponseViews"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(box->title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> host(dialog);
    // The close callback holds a guarded pointer to the dialog, so a call after the dialog is gone
    // does nothing.
    auto* screen = new LayoutBoxResponseCheckView(
        [host] {
            if (host)
                host->close();
        },
        box, opening.receiverKinds, opening.involvement, dialog);
    column->addWidget(screen);
    dialog->resize(1280, 960);
    dialog->show();
    co_return true;
}

void openFriendPicker(QPointer<QWidget> window, const QString& mode) {
    if (!window)
        return;
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("vopaFriendPickerHost"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    auto* last = new QLabel(QStringLiteral("선택: []"), dialog);
    last->setObjectName(QStringLiteral("friendPickerLastReport"));
    last->setWordWrap(true);
    QPointer<QLabel> lastLabel(last);
    // Copied into the picker or the sheet, this callback may outlive the dialog; the guarded label
    // turns a late report into a no-op.
    const auto show = [lastLabel](nlohmann::ordered_json report) {
        if (lastLabel)
            lastLabel->setText(keysText(report));
    };
    const User& me = VopaUserDirectory::instance().signedInUser();
    // "sheet" is the only mode compared; other values get the embedded panel.
    if (mode == QLatin1String("sheet")) {
        dialog->setWindowTitle(QStringLiteral("결재대상 선택"));
        auto* open = new QPushButton(QStringLiteral("결재대상 선택"), dialog);
        open->setObjectName(QStringLiteral("friendPickerOpenSheet"));
        QPointer<QDialog> host(dialog);
        // The dialog is the connection's context object, so the connection ends with it. The click
        // handler starts the sheet without waiting for its result, and reports arrive through
        // show.
        QObject::connect(open, &QPushButton::clicked, dialog, [host, show] {
            if (host)
                vopaSignalDetach(openBoxShareToFriendSheet(QPointer<QWidget>(host.data()), QStringLiteral("결재대상 선택"), {}, true, show),
                                 "friend picker sheet", zorvDebugPrint);
        });
        column->addWidget(open);
        column->addWidget(last);
        column->addStretch(1);
        dialog->resize(480, 800);
    } else {
        dialog->setWindowTitle(QStringLiteral("전달대상 선택"));
        auto* picker = new BoxShareToFriendView(true, {me.userCode}, show, QStringLiteral("전달대상 선택"), false, true,
                                                {}, dialog);
        picker->setFixedWidth(331);
        column->addWidget(picker, 1);
        column->addWidget(last);
        dialog->resize(331, 700);
    }
    dialog->show();
}

} // namespace box_response_views
