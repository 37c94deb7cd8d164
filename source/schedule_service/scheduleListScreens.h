#pragma once

#include "library_widgets/lib_vopa_navigation_bar.h"
#include "models/vopa_pool_host.h"
#include "schedule_service/model_vopa_schedule.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

// The list-screen factory of the schedule screens: the message bubbles open the schedules of one
// message through it, and the room list, the chat room and the group list the all-schedules sheet.
QWidget* vopaMakeScheduleListScreen(ChatMessagePtr message, QList<VopaSchedulePtr> schedules);
QWidget* vopaMakeScheduleListAllScreen(QList<VopaSchedulePtr> major, QList<VopaSchedulePtr> scope, VopaAppBarType kind);

// The schedules' JSON list as the debug log shows it.
QString vopaSchedulesJson(const QList<VopaSchedulePtr>& list);

// Pushes the message's schedules on the navigator of `context` (the main window's without one) and
// completes when the page has closed.
QCoro::Task<void> openVopaScheduleListScreen(QPointer<QWidget> context, ChatMessagePtr message,
                                             QList<VopaSchedulePtr> schedules);
// The all-schedules sheet in the application's bottom sheet; completes when it is closed.
QCoro::Task<void> showVopaScheduleListAllSheet(QPointer<QWidget> context, QList<VopaSchedulePtr> major,
                                               QList<VopaSchedulePtr> scope, VopaAppBarType kind);
