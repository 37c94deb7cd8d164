/*
 * Holds the schedules of one message and decides what its screen shows, selects and stores. The
 * constructor filters and sorts the given list, but the past, upcoming and unsaved lists are
 * filled by prepareRedraw, so that has to run before a redraw reads them. allSchedules is the
 * source of those lists: adding and deleting touch it first, and the others follow at the next
 * prepareRedraw. A schedule without an id is unsaved and is kept as JSON under the message's room
 * code and code, while one with an id goes through the schedule store when deleted.
 */
#include "schedule_service/scheduleListScreen.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_user.h"
#include "platform/vopa_clock.h"
#include "schedule_service/scheduleListScreens.h"

#include <QPointer>

#include <algorithm>

namespace {

bool hasAttachments(const ChatMessage& m) {
    return !m.attachedimages.isEmpty() || !m.attachedvideos.isEmpty() || !m.attachedsounds.isEmpty() ||
           !m.attacheddocuments.isEmpty() || !m.attachedarchives.isEmpty() || !m.attachedexecutables.isEmpty() ||
           !m.attachedotherfiles.isEmpty();
}

} // namespace

_VopaScheduleListScreenState::_VopaScheduleListScreenState(ChatMessagePtr message_, QList<VopaSchedulePtr> schedules,
                                                           QObject* parent)
    : QObject(parent), message(std::move(message_)) {
    // Null entries are dropped here because the later sorts and loops dereference every entry
    // without a test.
    for (const VopaSchedulePtr& s : schedules)
        if (s && !s->isDeleted)
            allSchedules << s;
    if (!allSchedules.isEmpty()) {
        std::stable_sort(allSchedules.begin(), allSchedules.end(),
                         [](const VopaSchedulePtr& a, const VopaSchedulePtr& b) { return a->start < b->start; });
        // The earliest schedule supplies the owner and parent codes once. They stay as they are
        // when that schedule is later deleted, and addSchedule hands the parent codes on. With an
        // empty list they remain unset and showsAddButton answers false.
        const VopaSchedule& first = *allSchedules.first();
        ownerCode = first.userCode;
        parentType = first.parentType;
        originCode = first.originCode;
        parentCode = first.parentCode;
    }
    textOnly = !message || !hasAttachments(*message);
}

bool _VopaScheduleListScreenState::compareSchedules(const VopaSchedule& a, const VopaSchedule& b) {
    if (!(a.start == b.start))
        return a.start < b.start;
    // Code unit by code unit, as QString orders.
    return a.title < b.title;
}

QList<VopaMessageSpan> _VopaScheduleListScreenState::buildMessageSpans(const QString& text,
                                                                      const QList<VopaSchedulePtr>& schedules) {
    QList<VopaScheduleTextRange> ranges;
    for (const VopaSchedulePtr& s : schedules) {
        if (!s || !s->textRange)
            continue;
        const VopaScheduleTextRange r = *s->textRange;
        // Ranges are half-open. Empty, reversed or overlong ones are skipped, so the cuts below
        // stay inside the text.
        if (r.start >= 0 && r.start < r.end && r.end <= text.size())
            ranges << r;
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const VopaScheduleTextRange& a, const VopaScheduleTextRange& b) { return a.start < b.start; });
    QList<VopaMessageSpan> out;
    qint64 cursor = 0;
    // The cursor marks the end of the text already emitted. For a text of 10 with ranges 2-5 and
    // 4-8, the result is 0-2 plain, 2-5 highlighted, 5-8 highlighted and 8-10 plain: the second
    // start is raised from 4 to 5. A range that ends at or before the cursor adds nothing.
    for (VopaScheduleTextRange r : std::as_const(ranges)) {
        if (r.end <= cursor)
            continue;
        r.start = std::max(r.start, cursor);
        if (r.start > cursor)
            out << VopaMessageSpan{text.mid(cursor, r.start - cursor), false};
        out << VopaMessageSpan{text.mid(r.start, r.end - r.start), true};
        cursor = r.end;
    }
    if (cursor < text.size())
        out << VopaMessageSpan{text.mid(cursor), false};
    return out;
}

// Deleted entries go first, so that neither the lists nor the stored JSON contain them. The split
// follows the sorted order, so each part is sorted too.
void _VopaScheduleListScreenState::prepareRedraw() {
    allSchedules.removeIf([](const VopaSchedulePtr& s) { return s->isDeleted; });
    std::stable_sort(allSchedules.begin(), allSchedules.end(),
                     [](const VopaSchedulePtr& a, const VopaSchedulePtr& b) { return compareSchedules(*a, *b); });
    unsavedSchedules.clear();
    pastSchedules.clear();
    upcomingSchedules.clear();
    for (const VopaSchedulePtr& s : std::as_const(allSchedules)) {
        if (!s->id)
            unsavedSchedules << s;
        if (s->checkPastSchedule())
            pastSchedules << s;
        else
            upcomingSchedules << s;
    }
    storeUnsaved();
    // Hiding the past schedules can take the selected one out of view; the selection is then
    // dropped for good, not restored when they are shown again.
    if (m_selected && !shownSchedules().contains(m_selected))
        m_selected.reset();
}

void _VopaScheduleListScreenState::storeUnsaved() {
    if (!message)
        return;
    QList<VopaSchedulePtr> unsaved;
    for (const VopaSchedulePtr& s : std::as_const(allSchedules))
        if (!s->id && !s->isDeleted)
            unsaved << s;
    unsavedSchedules = unsaved;
    // An empty list is written as well, as an empty JSON array, so deleting the last unsaved
    // schedule also reaches the store.
    setVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), message->roomcode, message->code, vopaSchedulesJson(unsaved));
}

bool _VopaScheduleListScreenState::showsAddButton() const { return ownerCode && isMyCode(*ownerCode); }

QString _VopaScheduleListScreenState::pastSwitchText() const {
    if (pastSchedules.isEmpty())
        return {};
    return showPast ? QStringLiteral("지난 일정 가리기")
                    : QStringLiteral("지난 일정이 ") + QString::number(pastSchedules.size()) +
                          QStringLiteral("개 있습니다. 펼쳐 보기");
}

VopaSchedulePtr _VopaScheduleListScreenState::selected() const {
    // Checked again here because switchPast changes the shown list without touching m_selected.
    return m_selected && shownSchedules().contains(m_selected) ? m_selected : nullptr;
}

void _VopaScheduleListScreenState::_toggleSelection(const VopaSchedulePtr& schedule) {
    // Compares pointers, not contents: choosing the same object twice clears the selection, and
    // another one replaces it.
    if (m_selected == schedule)
        m_selected.reset();
    else
        m_selected = schedule;
    emit changed();
}

QList<VopaSchedulePtr> _VopaScheduleListScreenState::selectedSchedules() const {
    if (VopaSchedulePtr s = selected())
        return {s};
    return {};
}

// No id is set, which is what makes the schedule unsaved. It is neither sorted, stored nor
// announced here; the next prepareRedraw does the first two.
VopaSchedulePtr _VopaScheduleListScreenState::addSchedule() {
    auto s = std::make_shared<VopaSchedule>();
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    s->userCode = me ? me->userCode : QString();
    s->parentType = parentType;
    s->parentCode = parentCode;
    s->originCode = originCode;
    s->title = QString();
    s->start = VopaScheduleTime::of(VopaClock::instance().now());
    s->allday = false;
    s->isDeleted = false;
    allSchedules << s;
    return s;
}

void _VopaScheduleListScreenState::applyEdit(const VopaSchedulePtr& schedule, const VopaSchedulePtr& result) {
    // The result is written into the existing object, so the lists and the selection keep pointing
    // at it. A null result leaves it unchanged, though changed() is still emitted.
    if (result && result != schedule)
        schedule->setData(*result);
    emit changed();
}

QCoro::Task<bool> _VopaScheduleListScreenState::deleteSchedule(VopaSchedulePtr schedule) {
    // The screen can be destroyed while the store is awaited, so members are reached only through
    // this pointer afterwards. The schedule itself is held by the by-value parameter.
    QPointer<_VopaScheduleListScreenState> self(this);
    schedule->isDeleted = true;
    // The position is taken before the removal so that a refused deletion can put the schedule
    // back in its place.
    const qsizetype at = allSchedules.indexOf(schedule);
    allSchedules.removeAll(schedule);
    if (m_selected == schedule)
        m_selected.reset();
    storeUnsaved();
    if (!schedule->id) {
        // Kept only with the message: no server call, but the lists that show it are told.
        emit SCHEDULE_INTERFACE_INSTANCE.changed();
        emit changed();
        co_return true;
    }
    emit changed();
    const QList<VopaSchedulePtr> result = co_await SCHEDULE_INTERFACE_INSTANCE.updateSchedule(*schedule->id, schedule);
    zorvDebugSCHEDULE(QStringLiteral("일정 삭제 결과 ") + vopaSchedulesJson(result));
    if (result.isEmpty()) {
        // The server did not take it: the schedule stands, and nobody is told of a change.
        schedule->isDeleted = false;
        if (self) {
            // The list may have shrunk during the wait, hence the clamp: position 3 in a list now
            // holding 2 becomes 2, the end. A position of -1, for a schedule that was not in the
            // list, becomes 0.
            self->allSchedules.insert(std::clamp<qsizetype>(at, 0, self->allSchedules.size()), schedule);
            emit self->changed();
        }
        co_return false;
    }
    if (VopaChatInterfaceState* room = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState()) {
        room->sendScheduleUpdateTask();
        room->refresh();
    }
    co_return true;
}
