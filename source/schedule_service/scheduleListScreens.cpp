/*
 * Creates the two schedule list screens behind plain QWidget pointers and shows them, one as a
 * pushed page and the other in a bottom sheet. Both coroutines finish only after waiting on what
 * they opened.
 */
#include "schedule_service/scheduleListScreens.h"

#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "schedule_service/scheduleListAllScreen.h"
#include "schedule_service/scheduleListScreen.h"

#include <QCoroSignal>

// Entries must not be null. The output is compact with non-ASCII text left unescaped, and invalid
// UTF-8 is replaced instead of making dump throw. storeUnsaved saves this same text, so its form
// matters beyond the log.
QString vopaSchedulesJson(const QList<VopaSchedulePtr>& list) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const VopaSchedulePtr& s : list)
        out.push_back(s->toJson());
    return QString::fromStdString(out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QWidget* vopaMakeScheduleListScreen(ChatMessagePtr message, QList<VopaSchedulePtr> schedules) {
    return new VopaScheduleListScreen(std::move(message), std::move(schedules));
}

QWidget* vopaMakeScheduleListAllScreen(QList<VopaSchedulePtr> major, QList<VopaSchedulePtr> scope, VopaAppBarType kind) {
    return new VopaScheduleListAllScreen(std::move(major), std::move(scope), kind);
}

QCoro::Task<void> openVopaScheduleListScreen(QPointer<QWidget> context, ChatMessagePtr message,
                                             QList<VopaSchedulePtr> schedules) {
    VopaNavigator* navigator = context ? VopaNavigator::of(context) : nullptr;
    if (!navigator)
        navigator = navigatorKey;
    // Without a navigator or a message it completes at once and no page is created.
    if (!navigator || !message)
        co_return;
    QPointer<QWidget> page = vopaMakeScheduleListScreen(std::move(message), std::move(schedules));
    navigator->push(page);
    co_await VopaNavigator::waitClosed(page);
}

QCoro::Task<void> showVopaScheduleListAllSheet(QPointer<QWidget> context, QList<VopaSchedulePtr> major,
                                               QList<VopaSchedulePtr> scope, VopaAppBarType kind) {
    co_await showVopaBottomSheet(context, vopaMakeScheduleListAllScreen(std::move(major), std::move(scope), kind));
}
