/*
 * Decides which schedules the all-schedules sheet shows, in what order and with which chips,
 * footer text and floating button, without touching a widget. The free functions work on the lists
 * and the `now` handed to them; the state class holds the switches and the selection. `build` runs
 * the chain source, groups, displayed and stores each result, and the getters read those stored
 * results. Taps and refreshes change only switches, lists and selection, so `build` has to run
 * again before rows, chips and footer follow.
 */
#include "schedule_service/scheduleListAllScreen.h"

#include <algorithm>
#include <cstdlib>

namespace vopa_schedule_all {

namespace {

QDateTime midnightOf(const QDateTime& now) { return QDateTime(now.date(), QTime(0, 0)); }

// Takes its two times in either order. Whole minutes only, so two times 59 seconds apart are at
// distance 0.
qint64 absMinutes(const QDateTime& a, const QDateTime& b) { return std::llabs(minutesBetween(a, b)); }

// Distance from `now` to the start or the end, whichever is nearer, past or ahead alike. At 11:30
// a schedule from 09:00 to 12:00 gives min(150, 30) = 30; without an end only the start counts.
qint64 nearestEdgeMinutes(const VopaSchedule& s, const QDateTime& now) {
    qint64 d = absMinutes(s.start.value, now);
    if (s.end)
        d = std::min(d, absMinutes(s.end->value, now));
    return d;
}

// Stable, so schedules that tie on distance, start and title keep the order of the source list.
void sortByClosest(QList<VopaSchedulePtr>& list, const QDateTime& now) {
    std::stable_sort(list.begin(), list.end(), [&now](const VopaSchedulePtr& a, const VopaSchedulePtr& b) {
        return compareSchedulesByClosestTime(*a, *b, now);
    });
}

} // namespace

qint64 minutesBetween(const QDateTime& from, const QDateTime& to) {
    // Integer division truncates toward zero, as the minutes of a duration do.
    return (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 60000;
}

qint64 computeDuration(const VopaSchedule& s, const QDateTime& now) { return nearestEdgeMinutes(s, now); }

// The day of the end joined with the time of day of the start: 3 March 10:00 to 5 March 18:00
// gives 5 March 10:00. Without an end the result is the start's own day and time.
QDateTime getEffectiveDate(const VopaSchedule& s) {
    const QDate day = (s.end ? s.end->value : s.start.value).date();
    return QDateTime(day, s.start.value.time());
}

bool compareSchedulesByClosestTime(const VopaSchedule& a, const VopaSchedule& b, const QDateTime& now) {
    const qint64 ka = computeDuration(a, now);
    const qint64 kb = computeDuration(b, now);
    if (ka != kb)
        return ka < kb;
    // Distances are whole minutes, so ties are common; the start and then the title settle them.
    if (!(a.start == b.start))
        return a.start < b.start;
    return a.title < b.title;
}

bool compareSchedules2(const VopaSchedule& a, const VopaSchedule& b) {
    const QDateTime ka = getEffectiveDate(a);
    const QDateTime kb = getEffectiveDate(b);
    if (ka != kb)
        return ka < kb;
    return a.title < b.title;
}

// Minutes since the schedule ended or, while it has no end or has not ended, since it started;
// negative for a start still ahead. At 15:00 one that ended at 14:00 gives 60, and one running
// from 13:00 to 16:00 gives 120.
qint64 passedKey(const VopaSchedule& s, const QDateTime& now) {
    const QDateTime reference = s.end && s.end->value < now ? s.end->value : s.start.value;
    return minutesBetween(reference, now);
}

QList<VopaSchedulePtr> source(const QList<VopaSchedulePtr>& major, const QList<VopaSchedulePtr>& scope, bool wholeScope) {
    // Emptiness is tested before deleted entries are dropped, so a major list holding only deleted
    // schedules gives an empty result, not the scope list.
    const QList<VopaSchedulePtr>& from = wholeScope || major.isEmpty() ? scope : major;
    QList<VopaSchedulePtr> out;
    out.reserve(from.size());
    // Null entries go here too; the grouping code dereferences every entry without a check.
    for (const VopaSchedulePtr& s : from)
        if (s && !s->isDeleted)
            out << s;
    return out;
}

// Expects a list without null entries, as `source` returns it. The past rows are collected even
// while hidden, because the footer counts them.
VopaScheduleAllGroups groups(const QList<VopaSchedulePtr>& source, bool showPast, const QDateTime& now) {
    const QDateTime midnight = midnightOf(now);
    VopaScheduleAllGroups g;
    QList<VopaSchedulePtr> ongoing;
    for (const VopaSchedulePtr& s : source) {
        const bool past = s->checkPastSchedule();
        // Schedules that ended today are kept out of the past group; with the past shown they open
        // the today group instead.
        if (past && !s->_checkIsTodayTerminatedSchedule())
            g.past << s;
        // Begun before today and ending today or later. An end exactly at today's midnight still
        // counts.
        if (!past && s->start.value < midnight && s->end && !(s->end->value < midnight))
            ongoing << s;
    }
    if (!showPast) {
        g.endingSoon = ongoing;
        std::stable_sort(g.endingSoon.begin(), g.endingSoon.end(),
                         [](const VopaSchedulePtr& a, const VopaSchedulePtr& b) { return compareSchedules2(*a, *b); });
        for (const VopaSchedulePtr& s : source)
            if (s->_checkIsTodaySchedule() && !s->checkPastSchedule())
                g.today << s;
        sortByClosest(g.today, now);
    } else {
        // Running and past rows share one scale here, the minutes of `passedKey`. The smallest key
        // comes first, and `displayed` reverses the group, so the most recently passed row ends up
        // right above today's rows.
        g.endingSoon = ongoing + g.past;
        if (!g.past.isEmpty())
            std::stable_sort(g.endingSoon.begin(), g.endingSoon.end(),
                             [&now](const VopaSchedulePtr& a, const VopaSchedulePtr& b) {
                                 return passedKey(*a, now) < passedKey(*b, now);
                             });
        else
            std::stable_sort(g.endingSoon.begin(), g.endingSoon.end(),
                             [](const VopaSchedulePtr& a, const VopaSchedulePtr& b) { return compareSchedules2(*a, *b); });
        // With the past shown, today splits in two. A schedule that passes both checks goes to the
        // ended part, as that is tested first.
        QList<VopaSchedulePtr> ended;
        QList<VopaSchedulePtr> running;
        for (const VopaSchedulePtr& s : source) {
            if (s->_checkIsTodayTerminatedSchedule())
                ended << s;
            else if (s->_checkIsTodaySchedule())
                running << s;
        }
        sortByClosest(ended, now);
        // Reversed so that time runs downward: ended rows at distances 30 and 300 are sorted as
        // 30, 300 and then turned to 300, 30, which puts the latest ended one next to the running
        // rows.
        std::reverse(ended.begin(), ended.end());
        sortByClosest(running, now);
        g.today = ended + running;
    }
    for (const VopaSchedulePtr& s : source) {
        if (s->checkPastSchedule() || !(s->start.value > midnight))
            continue;
        // Needs the finished today group: a schedule starting later today is also after midnight
        // and would otherwise be listed twice. The match is by id, not by pointer.
        const bool inToday = std::any_of(g.today.cbegin(), g.today.cend(),
                                         [&s](const VopaSchedulePtr& t) { return t->id == s->id; });
        if (!inToday)
            g.upcoming << s;
    }
    sortByClosest(g.upcoming, now);
    return g;
}

QList<VopaSchedulePtr> displayed(const VopaScheduleAllGroups& g, bool endingSoonShown, bool todayShown,
                                 bool upcomingShown) {
    QList<VopaSchedulePtr> out;
    if (endingSoonShown)
        for (auto it = g.endingSoon.crbegin(); it != g.endingSoon.crend(); ++it)
            out << *it;
    if (todayShown)
        out += g.today;
    if (upcomingShown)
        out += g.upcoming;
    return out;
}

int findClosestTodayIndex(const QList<VopaSchedulePtr>& rows, const QDateTime& now) {
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i]->_checkIsTodaySchedule())
            continue;
        const qint64 d = nearestEdgeMinutes(*rows[i], now);
        // The strict comparison keeps the earlier row on a tie.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int findClosestIndex(const QList<VopaSchedulePtr>& rows, const QDateTime& now) {
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const VopaSchedule& s = *rows[i];
        if (s.checkPastSchedule())
            continue;
        qint64 d = 0;
        // Schedules of today, those not yet started and those without an end still ahead are
        // measured to their nearest edge. What remains has begun and is still running, and is
        // measured in the other branch by the days left.
        if (s._checkIsTodaySchedule() || !(s.start.value < now) || !s.end || s.end->value < now) {
            d = nearestEdgeMinutes(s, now);
        } else {
            const std::optional<int> days = s.daysUntilEnd();
            if (!days)
                continue;
            // Days become minutes so that both branches compare: 2 days left count as 2880, so a
            // schedule starting in 20 hours, at 1200, is closer.
            d = qint64(*days) * 1440;
        }
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// A group gets its chip when it has rows, even while switched off, so that the chip can bring it
// back. The last chip clears the switches while one of them is on and sets them all once none is.
QList<VopaScheduleChip> chips(const VopaScheduleAllGroups& g, bool todayShown, bool endingSoonShown,
                              bool upcomingShown) {
    // The tints of the schedule cards: today blue, ending soon purple, upcoming indigo.
    QList<VopaScheduleChip> out;
    if (!g.today.isEmpty())
        out << VopaScheduleChip{VopaScheduleChip::Kind::today, QStringLiteral("오늘"), QColor(0x21, 0x96, 0xF3), todayShown};
    if (!g.endingSoon.isEmpty())
        out << VopaScheduleChip{VopaScheduleChip::Kind::endingSoon, QStringLiteral("종료 예정"), QColor(0xE0, 0x40, 0xFB),
                                endingSoonShown};
    if (!g.upcoming.isEmpty())
        out << VopaScheduleChip{VopaScheduleChip::Kind::upcoming, QStringLiteral("예정된 일정"), QColor(0x53, 0x6D, 0xFE),
                                upcomingShown};
    const bool any = todayShown || endingSoonShown || upcomingShown;
    out << VopaScheduleChip{any ? VopaScheduleChip::Kind::none : VopaScheduleChip::Kind::all,
                            any ? QStringLiteral("해제") : QStringLiteral("전체"), QColor(0x75, 0x75, 0x75), false};
    return out;
}

QString footerText(int pastRows, bool showPast) {
    if (pastRows <= 0)
        return {};
    return showPast ? QStringLiteral("지난 일정 가리기")
                    : QStringLiteral("지난 일정이 ") + QString::number(pastRows) + QStringLiteral("개 있습니다. 펼쳐 보기");
}

FloatingButton floatingButton(bool hasSelection, bool sourceEmpty, int displayedRows) {
    // The selection is tested first, so the register button takes the place of the scope button in
    // a long list.
    if (hasSelection && !sourceEmpty)
        return FloatingButton::registerCalendar;
    if (displayedRows > 5)
        return FloatingButton::scope;
    return FloatingButton::none;
}

} // namespace vopa_schedule_all

_VopaScheduleListAllScreenState::_VopaScheduleListAllScreenState(QList<VopaSchedulePtr> major_,
                                                                 QList<VopaSchedulePtr> scope_, VopaAppBarType kind_)
    : major(std::move(major_)), scope(std::move(scope_)), kind(kind_) {
    // Reads the member `major`, since the parameter `major_` has been moved from. The list is
    // still unfiltered at this point, hence the null test.
    showPast = std::any_of(major.cbegin(), major.cend(), [](const VopaSchedulePtr& s) { return s && s->checkPastSchedule(); });
}

void _VopaScheduleListAllScreenState::build(const QDateTime& now) {
    sourceList = vopa_schedule_all::source(major, scope, wholeScope);
    lastGroups = vopa_schedule_all::groups(sourceList, showPast, now);
    rows = vopa_schedule_all::displayed(lastGroups, endingSoonShown, todayShown, upcomingShown);
    // Matched by pointer in the new rows, so hiding a group or the past also drops a selection
    // inside it.
    if (m_selected && !rows.contains(m_selected))
        m_selected.reset();
}

// Looked up on each call, since a position would go stale with the next `build`.
std::optional<int> _VopaScheduleListAllScreenState::selectedRow() const {
    if (!m_selected)
        return std::nullopt;
    const qsizetype i = rows.indexOf(m_selected);
    return i < 0 ? std::nullopt : std::optional<int>(int(i));
}

// At most one schedule is selected: tapping the selected row clears it, tapping another moves the
// selection there. A row out of range is ignored.
void _VopaScheduleListAllScreenState::_toggleSelection(int row) {
    if (row < 0 || row >= rows.size())
        return;
    if (m_selected == rows[row])
        m_selected.reset();
    else
        m_selected = rows[row];
}

QList<VopaSchedulePtr> _VopaScheduleListAllScreenState::selectedSchedules() const {
    if (const std::optional<int> row = selectedRow())
        return {rows[*row]};
    return {};
}

QList<VopaScheduleChip> _VopaScheduleListAllScreenState::chips() const {
    return vopa_schedule_all::chips(lastGroups, todayShown, endingSoonShown, upcomingShown);
}

void _VopaScheduleListAllScreenState::tapChip(VopaScheduleChip::Kind k) {
    switch (k) {
    case VopaScheduleChip::Kind::today:
        todayShown = !todayShown;
        break;
    case VopaScheduleChip::Kind::endingSoon:
        endingSoonShown = !endingSoonShown;
        break;
    case VopaScheduleChip::Kind::upcoming:
        upcomingShown = !upcomingShown;
        break;
    case VopaScheduleChip::Kind::none:
        todayShown = endingSoonShown = upcomingShown = false;
        break;
    case VopaScheduleChip::Kind::all:
        todayShown = endingSoonShown = upcomingShown = true;
        break;
    }
    // The rows are about to change, so each chip tap gives up the selection, whichever group it
    // was in.
    clearSelection();
}

void _VopaScheduleListAllScreenState::tapPastText() {
    showPast = !showPast;
    clearSelection();
}

void _VopaScheduleListAllScreenState::tapScopeText() {
    wholeScope = !wholeScope;
    clearSelection();
}

// Names the view a tap leads to, not the current one.
QString _VopaScheduleListAllScreenState::scopeText() const {
    return wholeScope ? QStringLiteral("주요 일정") : QStringLiteral("전체 보기");
}

QString _VopaScheduleListAllScreenState::footerText() const {
    return vopa_schedule_all::footerText(int(lastGroups.past.size()), showPast);
}

vopa_schedule_all::FloatingButton _VopaScheduleListAllScreenState::floatingButton() const {
    return vopa_schedule_all::floatingButton(selectedRow().has_value(), sourceList.isEmpty(), int(rows.size()));
}

void _VopaScheduleListAllScreenState::refreshed(QList<VopaSchedulePtr> newMajor, QList<VopaSchedulePtr> pool) {
    major = std::move(newMajor);
    scope = std::move(pool);
    // Can only switch the past on. Without a past major schedule the user's present choice stays.
    if (std::any_of(major.cbegin(), major.cend(), [](const VopaSchedulePtr& s) { return s && s->checkPastSchedule(); }))
        showPast = true;
}
