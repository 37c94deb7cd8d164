#include "views/desktop_main/box/box_response_views_open.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_user.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseDataOverView.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseOverView.h"
#include "views/desktop_main/box/box_friendList.h"
#include "vopa_provider_tree.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace box_response_views {
namespace {

QCoro::Task<BoxMainPtr> findBox(QString boxcode) {
    if (BoxMainPtr pooled = BOX_INTERFACE_INSTANCE.findPooledBox(boxcode))
        co_return pooled;
    const User me = VopaUserDirectory::instance().signedInUser();
    const std::optional<QList<BoxMainPtr>> found =
        co_await HttpBoxHelper().fetchBoxByCode(boxcode, me.groupCode, me.userCode);
    co_return found && !found->isEmpty() ? found->first() : nullptr;
}

QString keysText(const nlohmann::ordered_json& report) {
    QStringList keys;
    if (report.contains("usercodes") && report["usercodes"].is_array())
        for (const auto& k : report["usercodes"])
            keys << QString::fromStdString(k.get<std::string>());
    return QStringLiteral("선택: [") + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QCoro::Task<bool> openResponseViews(QPointer<QWidget> window, QString boxcode) {
    const BoxMainPtr box = co_await findBox(boxcode);
    if (!window)
        co_return false;
    if (!box) {
        zorvDebugPrint(QStringLiteral("no box ") + boxcode, QStringLiteral("response views:"));
        co_return false;
    }
    VopaProviderTree* tree = VopaProviderTree::of(window);
    if (!tree)
        co_return false;
    ADMIN_CENTRAL_PROVIDER& adcp = tree->admin();
    // A box outside the own pool (another owner's, shown here): its responses name it as their parent,
    // as the check screen's own sent box would be found in the pool.
    if (!BOX_INTERFACE_INSTANCE.findPooledBox(boxcode)) {
        co_await box->getResponses(true, false);
        if (!window)
            co_return false;
        for (const BoxUserResponsePtr& r : std::as_const(box->responseList))
            if (r && !r->parentBox.lock())
                r->parentBox = box;
    }

    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("vopaResponseViews"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(box->title + QStringLiteral(" - ") + getLocalizedLabel(QStringLiteral("response_list")));
    // The views' box stays alive with the window.
    dialog->setProperty("boxcode", box->boxcode);
    auto* column = new QVBoxLayout(dialog);
    auto* opened = new QLabel(QStringLiteral("열린 응답 없음"), dialog);
    opened->setObjectName(QStringLiteral("responseViewsOpened"));
    auto* chosen = new QLabel(dialog);
    chosen->setObjectName(QStringLiteral("responseViewsChosen"));
    auto* tabs = new QTabWidget(dialog);
    tabs->setObjectName(QStringLiteral("responseViewTabs"));
    QPointer<QLabel> openedLabel(opened);
    QPointer<QLabel> chosenLabel(chosen);
    auto* overview = new BoxResponseOverView(
        box,
        [openedLabel](QList<BoxUserResponsePtr> responses) {
            QStringList codes;
            for (const BoxUserResponsePtr& r : responses)
                codes << r->rescode + QLatin1Char(' ') + r->usercode;
            if (openedLabel)
                openedLabel->setText(QStringLiteral("열린 응답: ") + codes.join(QStringLiteral(", ")));
        },
        adcp, tabs);
    tabs->addTab(overview, getLocalizedLabel(QStringLiteral("response_list")));
    tabs->addTab(new BoxResponseDataOverView(box, QString(), tabs), getLocalizedLabel(QStringLiteral("data_sheet")));
    // What the export would read, after each choice in the list.
    auto* poll = new QTimer(dialog);
    QObject::connect(poll, &QTimer::timeout, dialog, [chosenLabel, &adcp] {
        if (!chosenLabel)
            return;
        const auto& records = adcp.currentSelectionBoxResponseRTreeNodes;
        chosenLabel->setText(QStringLiteral("내보낼 응답: ") +
                             (records.isEmpty() ? QStringLiteral("[]")
                                                : QString::fromStdString(records.first()["responselist"].dump(-1, ' ', false))));
    });
    poll->start(300);
    column->addWidget(tabs, 1);
    column->addWidget(chosen);
    column->addWidget(opened);
    dialog->resize(1240, 900);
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
    const auto show = [lastLabel](nlohmann::ordered_json report) {
        if (lastLabel)
            lastLabel->setText(keysText(report));
    };
    const User& me = VopaUserDirectory::instance().signedInUser();
    if (mode == QLatin1String("sheet")) {
        dialog->setWindowTitle(QStringLiteral("결재대상 선택"));
        auto* open = new QPushButton(QStringLiteral("결재대상 선택"), dialog);
        open->setObjectName(QStringLiteral("friendPickerOpenSheet"));
        QPointer<QDialog> host(dialog);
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
