#pragma once

#include "library_widgets/lib_vopa_navigation_bar.h"
#include "schedule_service/model_vopa_schedule.h"

#include <QList>
#include <QString>
#include <QWidget>

// A page with a top bar, a line of text and one schedule card per schedule, in the given order.
QWidget* vopaScheduleCardsPage(const QString& objectName, const QString& title, const QString& text,
                               VopaAppBarType kind, const QList<VopaSchedulePtr>& schedules, QWidget* parent = nullptr);
