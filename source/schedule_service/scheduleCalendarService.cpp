/*
 * Carries one schedule at a time into a calendar: as a link, as an event for the phone's own
 * calendar, or as an ICS file. A selector builds its entries from what the platform can open at
 * that moment, waits for the user's choice and runs the action stored with it. Links and the ICS
 * text take the end from calculateEndDate, so both start from the same assumed span when none is
 * stored, while the system calendar gets its values from VopaSchedule::toEvent. Actions capture
 * what they need by value, because they run after calendarEntries has returned.
 */
#include "schedule_service/scheduleCalendarService.h"

#include "lib_data/transfer_helper.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_phone_facilities.h"
#include "platform/vopa_private_temp.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_simple_dialog.h"
#include "schedule_service/schedule_date_time.h"
#include "schedule_service/util/generateICSContent.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrlQuery>
#include <QUuid>

namespace {

const QString kGoogleScheme = QStringLiteral("com.google.calendar://");
const QString kNaverScheme = QStringLiteral("navercal://");

// Values go in percent-encoded as URI components, so "&", "+", "#" and "=" stay inside them.
void addEncoded(QUrlQuery& query, const QString& key, const QString& value) {
    // toPercentEncoding works on the UTF-8 form and yields ASCII only, so fromLatin1 loses
    // nothing; one Hangul syllable becomes three %XX groups.
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

// A schedule at 14:00 with no stored end gives the pair 14:00 and 15:00.
QString datesValue(const VopaSchedule& schedule) {
    return vopa_ics::dateTime(schedule.start.value) + QLatin1Char('/') +
           vopa_ics::dateTime(VopaScheduleCalendarService::calculateEndDate(schedule));
}

// The checks run left to right, so an invalid or empty URL is logged without reaching the
// platform. Callers get no result back.
void launch(const QUrl& url) {
    if (!url.isValid() || url.isEmpty() || !VopaPhoneFacilities::instance().launchUrlExternal(url))
        zorvDebugSCHEDULE(QStringLiteral("calendar link not opened: ") + url.toString());
}

// Milliseconds since the epoch carry no zone, so the system's zone id travels beside them.
void addToSystemCalendar(const VopaSchedule& schedule) {
    const VopaScheduleEvent e = schedule.toEvent();
    VopaCalendarEvent event;
    event.title = e.title;
    event.description = e.description;
    event.location = e.location;
    event.startMs = e.start.toMSecsSinceEpoch();
    event.endMs = e.end.toMSecsSinceEpoch();
    event.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    event.allDay = e.allDay;
    if (!VopaPhoneFacilities::instance().addToCalendar(event))
        zorvDebugSCHEDULE(QStringLiteral("기본 캘린더: not added"));
}

} // namespace

// A stored end wins and is returned unchecked. Without one, a start at 00:00 lasts until 23:59 of
// its date, and another start lasts one hour.
QDateTime VopaScheduleCalendarService::calculateEndDate(const VopaSchedule& schedule) {
    if (schedule.end)
        return schedule.end->value;
    if (isFullDayInferred(schedule)) {
        const QDate d = schedule.start.value.date();
        return vopaLocalDateTime(d.year(), d.month(), d.day(), 23, 59);
    }
    // addSecs carries over midnight: a start at 23:30 ends at 00:30 on the next date.
    return schedule.start.value.addSecs(3600);
}

// Looks at hour and minute alone, so 00:00:20 counts as well. The allday flag is not consulted,
// and a stored end rules the inference out even at midnight.
bool VopaScheduleCalendarService::isFullDayInferred(const VopaSchedule& schedule) {
    const QTime t = schedule.start.value.time();
    return !schedule.end && t.hour() == 0 && t.minute() == 0;
}

QString VopaScheduleCalendarService::_safeFileName(const QString& title) {
    // Keeps composed Hangul syllables, ASCII letters and digits, underscore, white space and
    // hyphen: "Team: 3/4 plan" becomes "Team 34 plan". A title with none of these comes out empty.
    static const QRegularExpression unsafe(QStringLiteral("[^\\x{AC00}-\\x{D7A3}A-Za-z0-9_\\s-]"));
    return QString(title).remove(unsafe).trimmed();
}

// Edits the text and converts no zone, so the input must already be UTC:
// "2024-05-01T09:30:00.000Z" becomes "20240501T093000Z".
QString VopaScheduleCalendarService::_formatDateTimeAsIcs(const QString& isoUtc) {
    QString text = isoUtc;
    text.remove(QLatin1Char('-')).remove(QLatin1Char(':'));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(dot);
    // Cutting at the dot has already taken the "Z" of a text with a fraction; a text without one
    // loses it here, so the return adds exactly one.
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    return text + QLatin1Char('Z');
}

QString VopaScheduleCalendarService::phoneIcsContent(const VopaSchedule& schedule) {
    // A schedule not yet saved has no id; a random one keeps its UID apart from every other.
    const QString uidPart =
        schedule.id ? QString::number(*schedule.id) : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDateTime start = schedule.start.value;
    // calculateEndDate hands back a stored end as it is, so the end is checked against the start
    // here as well.
    const QDateTime end = vopa_ics::endAfterStart(start, calculateEndDate(schedule));
    return vopa_ics::joinLines({
        QStringLiteral("BEGIN:VCALENDAR"),
        QStringLiteral("VERSION:2.0"),
        QStringLiteral("PRODID:-//Brenvo Corp.//Vopa Schedule//EN"),
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:com.brenvo.vopa.schedule_") + uidPart,
        QStringLiteral("DTSTAMP:") + vopa_ics::dateTime(VopaClock::instance().now()),
        QStringLiteral("SUMMARY:") + vopa_ics::escapeText(schedule.title),
        QStringLiteral("DESCRIPTION:") + vopa_ics::escapeText(schedule.description.value_or(QString())),
        QStringLiteral("DTSTART:") + vopa_ics::dateTime(start),
        QStringLiteral("DTEND:") + vopa_ics::dateTime(end),
        QStringLiteral("LOCATION:") + vopa_ics::escapeText(schedule.location.value_or(QString())),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    });
}

QUrl VopaScheduleCalendarService::googleAppLink(const VopaSchedule& schedule) {
    QUrl url(kGoogleScheme);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("create"));
    addEncoded(query, QStringLiteral("text"), schedule.title);
    addEncoded(query, QStringLiteral("details"), schedule.description.value_or(QString()));
    addEncoded(query, QStringLiteral("location"), schedule.location.value_or(QString()));
    query.addQueryItem(QStringLiteral("dates"), datesValue(schedule));
    url.setQuery(query);
    return url;
}

QUrl VopaScheduleCalendarService::googleWebLink(const VopaSchedule& schedule) {
    const QString host = VopaSettings::instance().calendarWebHost;
    // The empty URL makes calendarEntries leave out the web choice.
    if (host.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/calendar/u/0/r/eventedit"));
    QUrlQuery query;
    addEncoded(query, QStringLiteral("text"), schedule.title);
    addEncoded(query, QStringLiteral("details"), schedule.description.value_or(QString()));
    addEncoded(query, QStringLiteral("location"), schedule.location.value_or(QString()));
    query.addQueryItem(QStringLiteral("dates"), datesValue(schedule));
    url.setQuery(query);
    // An invalid result also becomes empty, so callers need to test only isEmpty.
    return url.isValid() ? url : QUrl();
}

// The schedule must not be null, since the links are built from it at once. The last two entries
// depend on no check, so the list holds at least two.
QList<VopaScheduleCalendarService::Entry> VopaScheduleCalendarService::calendarEntries(const VopaSchedulePtr& schedule) {
    VopaPhoneFacilities& platform = VopaPhoneFacilities::instance();
    const QUrl appLink = googleAppLink(*schedule);
    const QUrl webLink = googleWebLink(*schedule);
    QList<Entry> entries;
    if (platform.canLaunchUrl(QUrl(kGoogleScheme))) {
        entries.append({QStringLiteral("Google 캘린더"), [appLink, webLink] {
                            // The app may have gone since the selector opened.
                            launch(VopaPhoneFacilities::instance().canLaunchUrl(QUrl(kGoogleScheme)) ? appLink : webLink);
                        }});
    } else if (!webLink.isEmpty()) {
        entries.append({QStringLiteral("Google 캘린더"), [webLink] { launch(webLink); }});
    }
    // The link is the bare scheme: it opens the app and carries none of the schedule's fields.
    if (platform.canLaunchUrl(QUrl(kNaverScheme)))
        entries.append({QStringLiteral("네이버 캘린더 앱"), [] { launch(QUrl(kNaverScheme)); }});
    entries.append({QStringLiteral("기본 캘린더"), [schedule] { addToSystemCalendar(*schedule); }});
    entries.append({QStringLiteral("ICS 파일 공유"), [schedule] {
                        vopaSignalDetach(shareIcs(schedule), "shareIcs", zorvDebugSCHEDULE);
                    }});
    return entries;
}

QCoro::Task<void> VopaScheduleCalendarService::showCalendarAppSelector(QPointer<QObject> context, VopaSchedulePtr schedule) {
    if (!schedule)
        co_return;
    QList<Entry> entries = calendarEntries(schedule);
    QStringList labels;
    for (const Entry& e : entries)
        labels << e.label;
    const std::optional<int> chosen =
        co_await VopaSimpleDialogHost::instance().choose(context, QStringLiteral("캘린더 앱 선택"), labels);
    // The entries stay in the coroutine's frame while the dialog is open, so the index still
    // matches the labels shown. No choice, or an index outside the list, runs nothing.
    if (chosen && *chosen >= 0 && *chosen < entries.size())
        entries[*chosen].action();
}

// Each selector receives its own copy of the pointer, so the list need not outlive this call.
void VopaScheduleCalendarService::registerSchedules(QPointer<QObject> context, const QList<VopaSchedulePtr>& schedules) {
    for (const VopaSchedulePtr& schedule : schedules)
        vopaSignalDetach(showCalendarAppSelector(context, schedule), "showCalendarAppSelector", zorvDebugSCHEDULE);
}

QCoro::Task<bool> VopaScheduleCalendarService::shareIcs(VopaSchedulePtr schedule) {
    if (!schedule)
        co_return false;
    const QString text = phoneIcsContent(*schedule);
    // The safe name keeps one path component: no separator or dot survives it.
    const QString folder = vopa_private_temp::folder();
    if (folder.isEmpty()) {
        zorvDebugSCHEDULE(QStringLiteral("shareIcs: no private temporary folder"));
        co_return false;
    }
    const QString path = normalizeNFD2NFC(folder + QLatin1Char('/') + _safeFileName(schedule->title) + QStringLiteral(".ics"));
    // With the earlier file of that title gone first, a write that fails below leaves no old
    // contents under this name.
    if (QFile::exists(path))
        QFile::remove(path);
    // QSaveFile writes elsewhere and renames on commit, so a half-written file does not appear at
    // the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        zorvDebugSCHEDULE(QStringLiteral("shareIcs: cannot write ") + path);
        co_return false;
    }
    // The result is that of opening, so false can also follow a file that was written.
    co_return VopaFileHost::instance().openFile(path);
}
