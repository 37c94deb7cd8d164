#pragma once

#include "schedule_service/model_vopa_schedule.h"

#include <QString>

#include <chrono>
#include <optional>

// A schedule's timing in words: the status tag of a card or list row and the subtitle with its
// dates in Korean. Computed from the clock each time; nothing is kept.
struct VopaScheduleTag {
    QString text;
    quint32 color = 0; // opaque ARGB
};

namespace vopa_schedule_colors {
inline constexpr quint32 grey = 0xFF616161;
inline constexpr quint32 blue = 0xFF1E88E5;
inline constexpr quint32 red = 0xFFFF0000;
inline constexpr quint32 pink = 0xFFFF4081;
} // namespace vopa_schedule_colors

// The tag for the schedule, or none.
std::optional<VopaScheduleTag> buildScheduleTag(const VopaSchedule& schedule);
// "방금 전" under a minute, else "2일 3시간 5분 전" with the parts that are not zero.
QString formatRelativeDuration(std::chrono::milliseconds duration);
// "3월 10일 오후 2시 ~ 3월 10일 오후 4시 30분"; the year is shown for dates outside the current one.
QString formatScheduleSubtitle(const VopaSchedule& schedule);
