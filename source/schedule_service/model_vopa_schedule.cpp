/*
 * Reads a schedule from JSON, writes it back and answers questions about its timing. Reading
 * brings start and end to local time and repairs ends that cannot be taken literally, and the
 * later methods build on that. Where there is no end, the start mostly stands in for it. Timing
 * answers are worked out from VopaClock on each call, except that a schedule once found past is
 * remembered as past in pastMemo. Copies go through the JSON form and so through the same reading
 * rules, while events and share texts are built from the fields.
 */
#include "schedule_service/model_vopa_schedule.h"

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_clock.h"
#include "schedule_service/commonWidget_for_VopaSchedule.h"
#include "schedule_service/schedule_date_time.h"

#include <QStringList>

#include <limits>

using Json = nlohmann::ordered_json;
using model_json::absentOrNull;
using model_json::find;
using model_json::fromUtf8;
using model_json::textOf;
using model_json::toUtf8;

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

QDateTime nowLocal() { return VopaClock::instance().now().toLocalTime(); }
// Cutting to local midnight lets equality mean the same day and lets a difference be divided into
// days.
QDateTime dayOf(const QDateTime& t) { return QDateTime(t.toLocalTime().date(), QTime(0, 0)); }
// The clock gives milliseconds; they are scaled up because schedule times are compared in
// microseconds.
qint64 nowUsecs() { return VopaClock::instance().now().toMSecsSinceEpoch() * 1000; }
bool isAfterNow(const VopaScheduleTime& t) { return t.usecs() > nowUsecs(); }
bool isBeforeNow(const VopaScheduleTime& t) { return t.usecs() < nowUsecs(); }

QDateTime endOfDay(const QDateTime& t) {
    const QDate d = t.date();
    return vopaLocalDateTime(d.year(), d.month(), d.day(), 23, 59);
}

// A JSON integer that fits 64 signed bits.
std::optional<qint64> wholeNumber(const Json& v) {
    if (!v.is_number_integer())
        return std::nullopt;
    // Checked before the signed read, which converts without a range check: 9223372036854775808
    // would come out negative.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return v.get<std::int64_t>();
}

// A code may arrive as a number or as text, so 42 and "42" read the same. One that cannot be read
// becomes none and does not fail the schedule.
std::optional<qint64> readCode(const Json* v) {
    if (absentOrNull(v))
        return std::nullopt;
    if (v->is_number_integer())
        return wholeNumber(*v);
    return VopaSchedule::codeNumber(textOf(*v));
}

std::optional<QString> optText(const Json* v) {
    if (absentOrNull(v))
        return std::nullopt;
    return textOf(*v);
}

Json optCode(const std::optional<qint64>& v) { return v ? Json(*v) : Json(nullptr); }
Json optString(const std::optional<QString>& v) { return v ? Json(toUtf8(*v)) : Json(nullptr); }

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

// The local time of a start or end as the reader keeps it.
std::optional<VopaScheduleTime> readLocal(const QString& text) {
    std::optional<VopaScheduleTime> t = VopaScheduleTime::parse(text);
    if (t)
        t->value = t->value.toLocalTime();
    return t;
}

// Settles the end by cases. The same minute as the start becomes an hour, so 14:00 to 14:00 ends
// at 15:00, but midnight to midnight ends at 23:59. An end on an earlier day moves to 23:59 of the
// start's day. A later day at midnight is stretched, so an end of 12 March 00:00 becomes 12 March
// 23:59.
void normaliseEnd(const VopaScheduleTime& start, VopaScheduleTime& end) {
    const QDateTime s = start.value;
    const QDateTime e = end.value;
    const bool midnight = e.time().hour() == 0 && e.time().minute() == 0;
    if (VopaSchedule::isSameDay(s, e)) {
        // Only hour and minute are compared, so 14:00:10 to 14:00:50 counts as the same time and
        // gets the extra hour.
        if (s.time().hour() == e.time().hour() && s.time().minute() == e.time().minute()) {
            if (midnight)
                end = VopaScheduleTime::of(endOfDay(e));
            else
                end.value = e.addSecs(3600);
        } else if (end < start) {
            // Once: an end far before the start can still lie before it.
            end.value = e.addSecs(3600);
        }
    } else if (end < start) {
        end = VopaScheduleTime::of(endOfDay(s));
    } else if (midnight) {
        // A midnight end names an inclusive last day.
        end = VopaScheduleTime::of(endOfDay(e));
    }
}

} // namespace

std::optional<VopaScheduleTime> VopaScheduleTime::parse(const QString& text) {
    const std::optional<vopa_http::DateMark> mark = vopa_http::parseDateMark(text);
    // Years outside 1 to 9999 are no schedule's, and would overflow the microsecond count.
    if (!mark || mark->value.date().year() < 1 || mark->value.date().year() > 9999)
        return std::nullopt;
    return VopaScheduleTime{mark->value, mark->micros};
}

QString VopaScheduleTime::toIso() const {
    QString out = value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    // The microsecond digits follow the milliseconds, so they need their leading zeros: .123 with
    // 45 is written .123045, where .12345 would be another time.
    if (micros != 0)
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    if (isUtc())
        out += QLatin1Char('Z');
    return out;
}

std::optional<qint64> VopaSchedule::codeNumber(const QString& code) {
    bool ok = false;
    const qint64 n = code.toLongLong(&ok);
    // Empty text, stray letters and numbers beyond 64 bits give none, which keeps them apart from
    // a real code of 0.
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Each date is taken in its value's own time zone, so both must be in the same one; start and end
// are, once read.
bool VopaSchedule::isSameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

// Refuses a value that is not an object, a missing or unreadable start, and an end or paren_type
// that is not text, each with a reason in error when one is given. Other fields fall back to none
// or a default.
std::optional<VopaSchedule> VopaSchedule::fromJson(const Json& json, QString* error) {
    if (!json.is_object()) {
        fail(error, QStringLiteral("a schedule is not a JSON object"));
        return std::nullopt;
    }
    VopaSchedule s;
    const Json* start = find(json, "start");
    if (absentOrNull(start)) {
        fail(error, QStringLiteral("Missing 'start' in schedule JSON"));
        return std::nullopt;
    }
    const QString startText = textOf(*start);
    const std::optional<VopaScheduleTime> startTime = readLocal(startText);
    if (!startTime) {
        fail(error, QStringLiteral("Invalid date format: ") + startText);
        return std::nullopt;
    }
    s.start = *startTime;
    if (const Json* end = find(json, "end"); !absentOrNull(end)) {
        if (!end->is_string()) {
            fail(error, QStringLiteral("'end' is not a text"));
            return std::nullopt;
        }
        // Text that is no date leaves the schedule without an end; only a value of another type is
        // refused.
        s.end = readLocal(fromUtf8(end->get<std::string>()));
    }

    s.id = readCode(find(json, "id"));
    const Json* user = find(json, "usercode");
    // A missing key is stored as the word "null", so an empty check does not find it.
    s.userCode = user ? textOf(*user) : QStringLiteral("null");
    // This is the key toJson writes, and it wins; "parent_type" is consulted only when it is
    // absent or null.
    if (const Json* p = find(json, "paren_type"); !absentOrNull(p)) {
        if (!p->is_string()) {
            fail(error, QStringLiteral("'paren_type' is not a text"));
            return std::nullopt;
        }
        s.parentType = fromUtf8(p->get<std::string>());
    } else {
        s.parentType = optText(find(json, "parent_type"));
    }
    s.parentCode = readCode(find(json, "parent_code"));
    s.groupCode = optText(find(json, "groupcode"));
    s.originCode = readCode(find(json, "origin_code"));
    s.title = optText(find(json, "title")).value_or(QStringLiteral("제목 없음"));
    s.location = optText(find(json, "location"));
    s.description = optText(find(json, "description"));
    if (const Json* d = find(json, "is_deleted"))
        s.isDeleted = (d->is_boolean() && d->get<bool>()) || (d->is_number() && *d == 1);
    // Not converted to local time, unlike start and end.
    if (const Json* u = find(json, "updated_at"); u && u->is_string())
        s.updatedAt = VopaScheduleTime::parse(fromUtf8(u->get<std::string>()));
    s.textRange = _parseTextRange(json);
    // "allday" is not read: a schedule read from JSON is never all-day.

    if (s.end)
        normaliseEnd(s.start, *s.end);
    return s;
}

std::shared_ptr<VopaSchedule> VopaSchedule::fromJsonShared(const Json& json, QString* error) {
    std::optional<VopaSchedule> s = fromJson(json, error);
    return s ? std::make_shared<VopaSchedule>(std::move(*s)) : nullptr;
}

// Gives the stretch of a message that the schedule refers to, either by searching for "text" in
// "message" or from explicit "start" and "end" numbers; the search is preferred when both texts
// are there. Trouble yields no range and never fails the schedule.
std::optional<VopaScheduleTextRange> VopaSchedule::_parseTextRange(const Json& json) {
    const Json* value = find(json, "textrange");
    if (absentOrNull(value))
        return std::nullopt;
    const auto parseFailed = [](const QString& why) {
        zorvDebugSCHEDULE(QStringLiteral("ERROR [TextRange] 파싱 실패: ") + why);
        return std::nullopt;
    };
    Json range;
    // The range may be an object or a text holding one as JSON; both end up in a copy of their
    // own, so adding the message below leaves the input alone.
    if (value->is_string()) {
        std::optional<Json> decoded = model_json::decode(value->get<std::string>());
        if (!decoded)
            return parseFailed(QStringLiteral("the text range is not JSON: ") + fromUtf8(value->get<std::string>()));
        range = std::move(*decoded);
    } else {
        range = *value;
    }
    if (!range.is_object())
        return parseFailed(QStringLiteral("the text range is not a map: ") + textOf(range));
    // The message may sit beside the range, on the schedule itself, instead of inside it.
    if (range.contains("text") && !range.contains("message")) {
        if (const Json* message = find(json, "message"))
            range["message"] = *message;
    }
    if (range.contains("text") && range.contains("message")) {
        const Json& text = range["text"];
        const Json& message = range["message"];
        if (!text.is_string() || !message.is_string())
            return parseFailed(QStringLiteral("'text' and 'message' must be texts"));
        const QString sought = fromUtf8(text.get<std::string>());
        const qsizetype at = fromUtf8(message.get<std::string>()).indexOf(sought);
        if (at < 0) {
            zorvDebugSCHEDULE(QStringLiteral("ERROR [TextRange] text not found in message: \"") + sought +
                              QLatin1Char('"'));
            return std::nullopt;
        }
        // The end is exclusive and the first occurrence counts: "3시" in "내일 3시 회의" gives 3 to 5.
        // Positions are QString's UTF-16 units, so an emoji outside the basic plane takes two.
        return VopaScheduleTextRange{at, at + sought.size()};
    }
    if (!range.contains("start") || !range.contains("end"))
        return std::nullopt;
    const std::optional<qint64> start = wholeNumber(range["start"]);
    const std::optional<qint64> end = wholeNumber(range["end"]);
    if (!start || !end)
        return parseFailed(QStringLiteral("'start' and 'end' must be integers"));
    return VopaScheduleTextRange{*start, *end};
}

// Empty optional fields are written as null, except the text range, which is left out. The past
// memo is not written.
Json VopaSchedule::toJson() const {
    Json j = Json::object();
    j["id"] = optCode(id);
    j["usercode"] = toUtf8(userCode);
    j["paren_type"] = optString(parentType);
    j["parent_code"] = optCode(parentCode);
    j["groupcode"] = optString(groupCode);
    j["origin_code"] = optCode(originCode);
    j["title"] = toUtf8(title);
    j["start"] = toUtf8(start.toIso());
    j["end"] = end ? Json(toUtf8(end->toIso())) : Json(nullptr);
    j["allday"] = allday;
    j["updated_at"] = updatedAt ? Json(toUtf8(updatedAt->toIso())) : Json(nullptr);
    j["location"] = optString(location);
    j["description"] = optString(description);
    if (textRange)
        j["textrange"] = Json{{"start", textRange->start}, {"end", textRange->end}};
    j["is_deleted"] = isDeleted;
    return j;
}

bool VopaSchedule::checkPastSchedule() const {
    // Once true, this answer no longer depends on the clock or on later changes to the times.
    if (pastMemo)
        return true;
    // A date-only schedule of today (00:00 or 00:01, no end) is not over before the day is.
    const bool dateOnly = !end && _checkIsTodaySchedule() && start.value.time().hour() == 0 &&
                          start.value.time().minute() < 2;
    // The comparison is strict, so a schedule is past from the exact moment of its end, or of its
    // start when it has none.
    const bool past = !(isAfterNow(end ? *end : start) || dateOnly);
    pastMemo = past;
    return past;
}

bool VopaSchedule::_checkIsTodaySchedule() const {
    // The start day decides: a schedule running since yesterday is not today's, and
    // buildScheduleTag relies on that to tell the two apart.
    return dayOf(start.value) == dayOf(nowLocal()) && (!end || isAfterNow(*end));
}

bool VopaSchedule::_checkIsUpcomingSchedule() const { return isAfterNow(start); }

bool VopaSchedule::_checkIsTodayTerminatedSchedule() const {
    return dayOf((end ? *end : start).value) == dayOf(nowLocal()) && checkPastSchedule();
}

bool VopaSchedule::_isOngoingOnToday() const {
    if (!end)
        return dayOf(start.value) == dayOf(nowLocal()) || isAfterNow(start);
    return isBeforeNow(start) && isAfterNow(*end);
}

std::optional<int> VopaSchedule::daysUntilStart() const {
    // Counts calendar days, not spans of 24 hours: at 23:00 on 10 March a start at 01:00 on 11
    // March is 1 day away. Today and earlier give none.
    const qint64 days = (dayOf(start.value).toMSecsSinceEpoch() - dayOf(nowLocal()).toMSecsSinceEpoch()) / kDayMs;
    return days < 1 ? std::nullopt : std::optional<int>(int(days));
}

std::optional<int> VopaSchedule::daysUntilEnd() const {
    if (!end)
        return std::nullopt;
    const qint64 days = (dayOf(end->value).toMSecsSinceEpoch() - dayOf(nowLocal()).toMSecsSinceEpoch()) / kDayMs;
    // None stands for an end today or earlier as well as for no end at all, so callers must know
    // which case they are in.
    return days <= 0 ? std::nullopt : std::optional<int>(int(days));
}

std::chrono::milliseconds VopaSchedule::durationPassedSinceCompletion() const {
    const VopaScheduleTime& done = end ? *end : start;
    const qint64 passedUs = nowUsecs() - done.usecs();
    // A schedule not yet over gives 0, never a negative duration.
    return std::chrono::milliseconds(passedUs <= 0 ? 0 : passedUs / 1000);
}

std::shared_ptr<VopaChatData> VopaSchedule::_getChatDriver() const {
    // Only schedules from a chat have a room to look up, and their origin code serves as the room
    // code.
    if (parentType != QLatin1String("CHAT") || !originCode)
        return nullptr;
    return VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(QString::number(*originCode));
}

void VopaSchedule::setData(const VopaSchedule& other) {
    // The assignment copies every field, so this object's own memo is set aside and put back; a
    // schedule already found past stays past under the new data.
    const bool memo = pastMemo;
    *this = other;
    pastMemo = memo;
}

// The result passes through the reader again: it is not all-day, takes no memo along, and is null
// if the reader refuses it.
std::shared_ptr<VopaSchedule> VopaSchedule::copy() const { return fromJsonShared(toJson()); }

VopaScheduleEvent VopaSchedule::toEvent() const {
    VopaScheduleEvent e;
    e.title = title;
    e.description = description.value_or(QString());
    e.location = location.value_or(QString());
    e.start = start.value;
    if (end) {
        e.end = end->value;
    } else {
        // An event needs an end, so an open schedule runs to the last second of its start day and
        // is marked all-day, even when it starts at 14:00.
        const QDate d = start.value.date();
        e.end = vopaLocalDateTime(d.year(), d.month(), d.day(), 23, 59, 59);
    }
    e.allDay = end ? allday : true;
    return e;
}

QString VopaSchedule::toShareMessage() const {
    QStringList lines;
    // The empty entry becomes a blank line between the title and the details.
    if (!title.isEmpty())
        lines << title << QString();
    lines << (end ? QStringLiteral("기간: ") : QStringLiteral("날짜: ")) + formatScheduleSubtitle(*this);
    if (location && !location->isEmpty())
        lines << QStringLiteral("장소: ") + *location;
    if (description && !description->isEmpty())
        lines << QStringLiteral("설명: ") + *description;
    return lines.join(QLatin1Char('\n')).trimmed();
}
