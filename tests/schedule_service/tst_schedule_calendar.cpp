/*
 * Checks how a schedule becomes a calendar entry: as iCalendar text from a desktop writer and a
 * phone writer, as Google links, as files handed to the system, and as entries in a selector
 * dialog. The texts are compared with fixed values and also read back through libical. Fakes for
 * the clock, the file host, the phone facilities and the dialogs are installed process-wide and
 * record what they are asked to do; the last two are made anew before each test. Times are Seoul
 * wall-clock times, so the expected UTC values lie nine hours earlier.
 */
#include "support/schedule_test_fakes.h"
#include "support/vopa_test.h"

#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_phone_facilities.h"
#include "platform/vopa_private_temp.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_simple_dialog.h"
#include "schedule_service/model_vopa_schedule.h"
#include "schedule_service/scheduleCalendarService.h"
#include "schedule_service/util/generateICSContent.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <QCoroTask>

#include <libical/ical.h>

#include <ctime>

namespace {

// Schedule times are the device's wall-clock times: the cases are written for Korea.
const bool kSeoul = [] {
    // This runs before main; tzset then makes the C library take up the new variable, so the dates
    // built later in the tests are Seoul times.
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

QDateTime at(const QString& text) { return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm")); }

VopaSchedulePtr schedule(const QString& start, const QString& end = {}) {
    auto s = std::make_shared<VopaSchedule>();
    s->title = QStringLiteral("학부모 상담");
    s->start = VopaScheduleTime::of(at(start));
    // An empty text leaves the end unset, which the writers treat differently from an end that
    // equals the start.
    if (!end.isEmpty())
        s->end = VopaScheduleTime::of(at(end));
    return s;
}

QStringList contentLines(const QString& ics) {
    // Each line ends in CRLF, so the split leaves one empty piece at the back. Only that one is
    // removed; a stray blank line elsewhere would still show up in a comparison.
    QStringList lines = ics.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The value of the first property named `name` (unfolded), or a null text.
QString valueOf(const QString& ics, const QString& name) {
    // Long lines are folded by a CRLF and one space. They are joined again before the search, or a
    // value would end at its first fold. The value stays escaped, and a property with parameters,
    // such as "DTSTART;X=1:", is not matched since the colon must follow the name.
    QString unfolded = ics;
    unfolded.replace(QStringLiteral("\r\n "), QString());
    for (const QString& line : contentLines(unfolded))
        if (line.startsWith(name + QLatin1Char(':')))
            return line.mid(name.size() + 1);
    return {};
}

// Parsed by an independent reader; the event's fields as it reads them.
struct Parsed {
    // Stays false unless an event is found inside the calendar.
    bool ok = false;
    // Starts at -1, so a text that could not be parsed at all never passes for one with zero
    // errors.
    int errors = -1;
    bool restrictionsPass = false;
    QString summary, location, description, uid;
    qint64 start = 0, end = 0;
};

Parsed parse(const QString& ics) {
    Parsed p;
    const QByteArray bytes = ics.toUtf8();
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    if (!root)
        return p;
    p.errors = icalcomponent_count_errors(root);
    p.restrictionsPass = icalrestriction_check(root) != 0;
    // The count is repeated because the restriction check can attach errors of its own to the
    // component. Errors from the first count are added twice, which makes no difference where zero
    // is expected.
    p.errors += icalcomponent_count_errors(root);
    icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    if (event) {
        p.ok = true;
        // Returns a null text when the event lacks the property. A text value is read through its
        // value object, which gives it unescaped; any other kind falls back to its written form.
        auto text = [&](icalproperty_kind kind) {
            icalproperty* prop = icalcomponent_get_first_property(event, kind);
            if (!prop)
                return QString();
            const char* v = icalproperty_get_value_as_string(prop);
            icalvalue* value = icalproperty_get_value(prop);
            if (value && icalvalue_isa(value) == ICAL_TEXT_VALUE)
                return QString::fromUtf8(icalvalue_get_text(value));
            return QString::fromUtf8(v ? v : "");
        };
        p.summary = text(ICAL_SUMMARY_PROPERTY);
        p.location = text(ICAL_LOCATION_PROPERTY);
        p.description = text(ICAL_DESCRIPTION_PROPERTY);
        p.uid = text(ICAL_UID_PROPERTY);
        // icaltime_as_timet takes the fields as UTC and applies no zone, which fits the times
        // ending in Z that the writers produce.
        p.start = static_cast<qint64>(icaltime_as_timet(icalcomponent_get_dtstart(event)));
        p.end = static_cast<qint64>(icaltime_as_timet(icalcomponent_get_dtend(event)));
    }
    // The tree owns the strings that libical returned. They have been copied into QStrings by now,
    // so it can be freed.
    icalcomponent_free(root);
    return p;
}

// Far longer than one 75-octet line, so it has to be folded many times over.
const QString kLong = QString(10000, QLatin1Char('x'));

} // namespace

class TestScheduleCalendar : public QObject {
    Q_OBJECT
    VopaFakeClock* clock = nullptr;
    // Installed by address and kept for the whole run; init() only clears its list of opened
    // files.
    RecordingFileHost files;
    // Owned here through a plain pointer: init() replaces it and cleanupTestCase() deletes it
    // after taking it out of use.
    VopaFakePhoneFacilities* platform = nullptr;
    VopaFakeSimpleDialogHost* dialogs = nullptr;

private slots:
    void initTestCase() {
        QVERIFY(kSeoul);
        auto c = std::make_unique<VopaFakeClock>(at(QStringLiteral("2025-04-20 09:00")));
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards. It
        // lets a test ask the installed clock for the time that went into a UID.
        clock = c.get();
        VopaClock::install(std::move(c));
        VopaFileHost::install(&files);
        // Works on a copy of the current settings, so the fields other than the web host keep
        // their values when it is put back.
        VopaSettings s = VopaSettings::instance();
        s.calendarWebHost = QStringLiteral("calendar.example.com");
        VopaSettings::setInstance(s);
    }
    // Runs before each test and each data row. With new fakes, launches, events, shown dialogs and
    // the scripted answer start from nothing, so tests can check exact counts.
    void init() {
        delete platform;
        delete dialogs;
        platform = new VopaFakePhoneFacilities;
        dialogs = new VopaFakeSimpleDialogHost;
        VopaPhoneFacilities::install(platform);
        VopaSimpleDialogHost::install(dialogs);
        files.opened.clear();
    }
    // The fakes are uninstalled before they are deleted, so the process-wide hooks do not point at
    // freed objects in between.
    void cleanupTestCase() {
        VopaPhoneFacilities::install(nullptr);
        VopaSimpleDialogHost::install(nullptr);
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
        delete platform;
        delete dialogs;
    }

    // The worked case: 13:30 in Seoul without an end, in both texts and both links.
    void seoulAfternoonWithoutEnd() {
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"));
        const QString desktop = generateICSContent(s->title, s->start.value, std::nullopt, std::nullopt, std::nullopt);
        const QString phone = VopaScheduleCalendarService::phoneIcsContent(*s);
        for (const QString& ics : {desktop, phone}) {
            // 13:30 in Seoul is 04:30 UTC. Without an end, both writers add one hour, which gives
            // 05:30 UTC.
            QCOMPARE(valueOf(ics, QStringLiteral("DTSTART")), QStringLiteral("20250422T043000Z"));
            QCOMPARE(valueOf(ics, QStringLiteral("DTEND")), QStringLiteral("20250422T053000Z"));
        }
        const QStringList lines = contentLines(desktop);
        // The full list fixes the order of the lines as well as their values. The UID is built
        // from the clock's milliseconds and can be predicted only because the clock is a fake; its
        // 09:00 appears as midnight UTC in DTSTAMP. Location and description were passed as
        // nullopt, and their lines are absent.
        QCOMPARE(lines,
                 (QStringList{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Brenvo Corp.//Vopa Schedule//EN",
                              "BEGIN:VEVENT", QStringLiteral("UID:%1@com.brenvo.vopa.app").arg(clock->nowMs()),
                              "DTSTAMP:20250420T000000Z", "DTSTART:20250422T043000Z", "DTEND:20250422T053000Z",
                              QStringLiteral("SUMMARY:학부모 상담"), "END:VEVENT", "END:VCALENDAR"}));
        // Both links carry start and end in one "dates" value, split by a slash. Full decoding
        // lets the comparison hold whether or not the slash was percent-encoded.
        for (const QUrl& link : {VopaScheduleCalendarService::googleAppLink(*s),
                                 VopaScheduleCalendarService::googleWebLink(*s)})
            QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("dates"), QUrl::FullyDecoded),
                     QStringLiteral("20250422T043000Z/20250422T053000Z"));
        // With the query removed, what is left shows that the host comes from the settings made in
        // initTestCase().
        QCOMPARE(VopaScheduleCalendarService::googleWebLink(*s).toString(QUrl::RemoveQuery),
                 QStringLiteral("https://calendar.example.com/calendar/u/0/r/eventedit"));
        QVERIFY(VopaScheduleCalendarService::googleAppLink(*s).toString().startsWith(
            QStringLiteral("com.google.calendar://?action=create&text=")));
    }

    void phoneLinesInOrder() {
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 00:00"));
        s->id = 77;
        QStringList keys;
        // Keeps the part before the first colon, so only the property names and their order are
        // compared.
        for (const QString& line : contentLines(VopaScheduleCalendarService::phoneIcsContent(*s)))
            keys << line.section(QLatin1Char(':'), 0, 0);
        // Unlike the desktop writer, the phone writer puts out DESCRIPTION and LOCATION even for a
        // schedule that has neither.
        QCOMPARE(keys, (QStringList{"BEGIN", "VERSION", "PRODID", "BEGIN", "UID", "DTSTAMP", "SUMMARY", "DESCRIPTION",
                                    "DTSTART", "DTEND", "LOCATION", "END", "END"}));
        const QString phone = VopaScheduleCalendarService::phoneIcsContent(*s);
        // A saved schedule's UID is built from its id, so exporting it again names the same event.
        QCOMPARE(valueOf(phone, QStringLiteral("UID")), QStringLiteral("com.brenvo.vopa.schedule_77"));
        QCOMPARE(valueOf(phone, QStringLiteral("DESCRIPTION")), QString(""));
        // 00:00 without end: the whole day in the phone text and links, an hour on the desktop.
        QVERIFY(VopaScheduleCalendarService::isFullDayInferred(*s));
        // The day ends at 23:59 in Seoul, which is 14:59 UTC. Its start at midnight is 15:00 UTC
        // of the day before, as the link below shows.
        QCOMPARE(valueOf(phone, QStringLiteral("DTEND")), QStringLiteral("20250422T145900Z"));
        QCOMPARE(QUrlQuery(VopaScheduleCalendarService::googleAppLink(*s)).queryItemValue(QStringLiteral("dates")),
                 QStringLiteral("20250421T150000Z/20250422T145900Z"));
        const QString desktop = generateICSContent(s->title, s->start.value, std::nullopt, std::nullopt, std::nullopt);
        // The desktop writer adds its usual hour to the midnight start: 15:00 UTC becomes 16:00
        // UTC.
        QCOMPARE(valueOf(desktop, QStringLiteral("DTEND")), QStringLiteral("20250421T160000Z"));
    }

    void unsavedSchedulesHaveTheirOwnUid() {
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"));
        // Without an id there is no stable name to use, so each call makes up a fresh one.
        // Calendar programs treat equal UIDs as the same event, and two unsaved schedules must not
        // replace each other.
        const QString a = valueOf(VopaScheduleCalendarService::phoneIcsContent(*s), QStringLiteral("UID"));
        const QString b = valueOf(VopaScheduleCalendarService::phoneIcsContent(*s), QStringLiteral("UID"));
        QVERIFY(a.startsWith(QStringLiteral("com.brenvo.vopa.schedule_")));
        // A missing id must not end up in the UID as the word "null".
        QVERIFY(!a.contains(QStringLiteral("null")));
        QVERIFY(a != b);
    }

    void endNotAfterStartIsWrittenAsOneHour_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("same as start") << "2025-04-22 13:30";
        QTest::newRow("before start") << "2025-04-22 10:00";
    }
    void endNotAfterStartIsWrittenAsOneHour() {
        QFETCH(QString, end);
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"), end);
        // An end at 13:30 or at 10:00 is not later than the start at 13:30, so the start plus one
        // hour is written: 14:30 in Seoul, 05:30 UTC.
        QCOMPARE(valueOf(VopaScheduleCalendarService::phoneIcsContent(*s), QStringLiteral("DTEND")),
                 QStringLiteral("20250422T053000Z"));
        QCOMPARE(valueOf(generateICSContent(s->title, s->start.value, s->end->value, std::nullopt, std::nullopt),
                         QStringLiteral("DTEND")),
                 QStringLiteral("20250422T053000Z"));
        QCOMPARE(s->end->value, at(end)); // the record keeps what it holds
    }

    // Hostile texts survive both writers and read back unchanged through libical.
    void hostileTextsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        // If the line breaks went out raw, this text would open an alarm and close the event
        // early. Escaped, it stays inside one value.
        QTest::newRow("CRLF and VALARM") << QStringLiteral("첫 줄\r\nBEGIN:VALARM\r\nEND:VEVENT");
        QTest::newRow("punctuation") << QStringLiteral("a,b;c\\d:e \"f\"");
        QTest::newRow("lone LF and CR") << QStringLiteral("one\ntwo\rthree");
        QTest::newRow("10000 characters") << kLong;
        // After "SUMMARY:" the 66 letters reach octet 74. The first emoji takes four octets and
        // would straddle the limit of 75, so it has to move to the next line whole.
        QTest::newRow("emoji at a fold point") << QString(66, QLatin1Char('a')) +
                                                     QStringLiteral("😀😀😀 한글한글한글한글한글한글한글한글한글한글한글한글");
    }
    void hostileTextsRoundTrip() {
        QFETCH(QString, text);
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"), QStringLiteral("2025-04-22 15:00"));
        s->title = text;
        s->location = text;
        s->description = text;
        s->id = 9;
        const QString desktop = generateICSContent(s->title, s->start.value, s->end->value, s->location, s->description);
        const QString phone = VopaScheduleCalendarService::phoneIcsContent(*s);
        QString expected = text;
        // CRLF is replaced before the lone CR. The other way round, one CRLF would turn into two
        // line feeds and no longer match what is read back.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& ics : {desktop, phone}) {
            const QByteArray bytes = ics.toUtf8();
            QVERIFY(bytes.endsWith("\r\n"));
            // When line feeds, carriage returns and CRLF pairs are equal in number, neither
            // character occurs on its own.
            QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
            QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
            for (const QByteArray& line : bytes.split('\n')) {
                QVERIFY2(line.size() <= 76, line.left(80).constData()); // 75 octets and the CR
                // Decoding turns a cut sequence into a replacement character, which encodes to
                // other bytes, so the comparison would fail.
                QVERIFY(QString::fromUtf8(line).toUtf8() == line);     // no sequence cut
            }
            QCOMPARE(ics.count(QStringLiteral("BEGIN:VEVENT")), 1);
            const Parsed p = parse(ics);
            QVERIFY(p.ok);
            QCOMPARE(p.errors, 0);
            QVERIFY(p.restrictionsPass);
            QCOMPARE(p.summary, expected);
            QCOMPARE(p.location, expected);
            QCOMPARE(p.description, expected);
            QVERIFY(!p.uid.isEmpty());
            // Compared as seconds since the epoch, so the result does not depend on how either
            // side writes its zone.
            QCOMPARE(p.start, s->start.value.toSecsSinceEpoch());
            QCOMPARE(p.end, s->end->value.toSecsSinceEpoch());
        }
    }

    void linksKeepTheirValues() {
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"));
        // These characters have a meaning of their own in a URL. Unescaped, & would end the value
        // and # would end the whole query.
        s->title = QStringLiteral("A&B=C+D #1");
        s->location = QStringLiteral("강당 ?층&#2");
        for (const QUrl& link : {VopaScheduleCalendarService::googleAppLink(*s),
                                 VopaScheduleCalendarService::googleWebLink(*s)}) {
            QVERIFY(link.isValid());
            const QUrlQuery q(link);
            QCOMPARE(q.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), s->title);
            QCOMPARE(q.queryItemValue(QStringLiteral("location"), QUrl::FullyDecoded), *s->location);
            // The schedule has no description, and the link gives an empty value for it, not a
            // placeholder word.
            QCOMPARE(q.queryItemValue(QStringLiteral("details"), QUrl::FullyDecoded), QString());
            // A # that slipped through unescaped would show up here as a fragment.
            QVERIFY(link.fragment().isEmpty());
        }
    }

    void safeFileName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        // Outer spaces are trimmed; the inner space, the underscore and the hyphen stay.
        QTest::newRow("korean and ascii") << QStringLiteral(" 3월 상담_day-1 ") << QStringLiteral("3월 상담_day-1");
        // Dots and slashes are removed, not replaced, so the title cannot lead out of the target
        // folder.
        QTest::newRow("separators") << QStringLiteral("../../etc/passwd") << QStringLiteral("etcpasswd");
        // Nothing is left over, and the result is empty. The file test below shows the name that
        // comes out of this.
        QTest::newRow("punctuation only") << QStringLiteral("!?.,/") << QString();
    }
    void safeFileName() {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(VopaScheduleCalendarService::_safeFileName(title), expected);
    }

    void filesAreWrittenAndOpened() {
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"));
        // The title has no character that a file name may keep, so the exported file is called
        // just ".ics".
        s->title = QStringLiteral("!!!");
        QVERIFY(QCoro::waitFor(VopaScheduleCalendarService::shareIcs(s)));
        // Both go to the program's own folder, which only the user can enter, never the shared one.
        const QString folder = vopa_private_temp::folder();
        QCOMPARE(folder, QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("tmp")));
        // Canonical paths resolve links, so two spellings of the same folder would be recognised
        // as equal.
        QVERIFY(QFileInfo(folder).canonicalFilePath() != QFileInfo(QDir::tempPath()).canonicalFilePath());
        // Qt reports the current user's rights next to the owner's. The user bits are masked out,
        // and then exactly the owner's three rights must remain, with none for group or others.
        QCOMPARE(QFileInfo(folder).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString phonePath = QDir(folder).filePath(QStringLiteral(".ics"));
        QVERIFY(QCoro::waitFor(saveAndOpenICS(QStringLiteral("BEGIN:VCALENDAR\r\n"))));
        const QString desktopPath = QDir(folder).filePath(QStringLiteral("schedule_event.ics"));
        // The phone export ran first and the desktop one second, and each file was handed over for
        // opening once.
        QCOMPARE(files.opened, (QStringList{phonePath, desktopPath}));
        QFile phone(phonePath);
        QVERIFY(phone.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(phone.readAll());
        QVERIFY(written.startsWith(QStringLiteral("BEGIN:VCALENDAR\r\n")));
        // The file name lost the title, but the event inside still holds it in full.
        QCOMPARE(valueOf(written, QStringLiteral("SUMMARY")), QStringLiteral("!!!"));
        QFile desktop(desktopPath);
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        QCOMPARE(desktop.readAll(), QByteArray("BEGIN:VCALENDAR\r\n"));
        QFile::remove(phonePath);
        QFile::remove(desktopPath);
    }

    // A folder in its place that is not the program's own (a link, one open to others) is not used:
    // the export fails and writes nothing through it.
    void foreignFolderRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a shared folder") << "link";
        QTest::newRow("folder open to others, tightened") << "open";
    }
    void foreignFolderRefused() {
        QFETCH(QString, kind);
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("tmp"));
        // Clears the path of whatever is there, a directory or a link, so that each row can build
        // its own case.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QTemporaryDir elsewhere;
        // Only the parent is created here; the last step of the path has to be free for the link
        // or the folder made below.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        if (kind == "link") {
            QVERIFY(QFile::link(elsewhere.path(), folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            // Gives everyone else full access on top of the owner's, the state that the export is
            // expected to tighten.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        }
        files.opened.clear();
        const bool written = QCoro::waitFor(saveAndOpenICS(QStringLiteral("BEGIN:VCALENDAR\r\n")));
        if (kind == "link") {
            // The export reports failure, opens nothing, and the folder behind the link stays
            // empty.
            QVERIFY(!written);
            QVERIFY(files.opened.isEmpty());
            QVERIFY(QDir(elsewhere.path()).isEmpty());
            // Removes the link itself, not the folder it points to, so later tests find the path
            // free.
            QFile::remove(folder);
        } else {
            // Its own folder, only too open: closed to others and then used.
            QVERIFY(written);
            QVERIFY(!(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)));
            QCOMPARE(files.opened, QStringList{QDir(folder).filePath(QStringLiteral("schedule_event.ics"))});
        }
    }

    void selectorEntriesByWhatOpens_data() {
        QTest::addColumn<QStringList>("schemes");
        QTest::addColumn<QString>("webHost");
        QTest::addColumn<QStringList>("labels");
        const QString google = QStringLiteral("Google 캘린더"), naver = QStringLiteral("네이버 캘린더 앱"),
                      system = QStringLiteral("기본 캘린더"), ics = QStringLiteral("ICS 파일 공유");
        // Without its app, Google is still offered, because its web page can be opened. Naver has
        // no such second way and is left out.
        QTest::newRow("no apps") << QStringList{} << "calendar.example.com" << QStringList{google, system, ics};
        // The web host is empty, but both schemes can be opened, so the apps alone are enough for
        // the two entries.
        QTest::newRow("both apps") << QStringList{"com.google.calendar", "navercal"} << ""
                                   << QStringList{google, naver, system, ics};
        // With neither app nor web host there is no way to reach Google, and its entry goes too.
        QTest::newRow("no apps, no web host") << QStringList{} << "" << QStringList{system, ics};
    }
    void selectorEntriesByWhatOpens() {
        QFETCH(QStringList, schemes);
        QFETCH(QString, webHost);
        QFETCH(QStringList, labels);
        platform->openableSchemes = QSet<QString>(schemes.begin(), schemes.end());
        VopaSettings settings = VopaSettings::instance();
        const QString kept = settings.calendarWebHost;
        settings.calendarWebHost = webHost;
        VopaSettings::setInstance(settings);
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"));
        // Called without waiting: both dialogs must have been asked for by the time it returns,
        // one for each schedule.
        VopaScheduleCalendarService::registerSchedules(nullptr, {s, schedule(QStringLiteral("2025-04-23 10:00"))});
        // Put back before the checks, since a failing QCOMPARE returns at once and would leave the
        // changed host to the tests that follow.
        settings.calendarWebHost = kept;
        VopaSettings::setInstance(settings);
        QCOMPARE(dialogs->shown.size(), 2);
        for (const auto& shown : dialogs->shown) {
            QCOMPARE(shown.title, QStringLiteral("캘린더 앱 선택"));
            QCOMPARE(shown.options, labels);
        }
    }

    void chosenEntriesAct() {
        const VopaSchedulePtr s = schedule(QStringLiteral("2025-04-22 13:30"));
        s->location = QStringLiteral("강당");
        // Google without the app: its web page.
        dialogs->answer = 0;
        QCoro::waitFor(VopaScheduleCalendarService::showCalendarAppSelector(nullptr, s));
        QCOMPARE(platform->launched.size(), 1);
        QCOMPARE(platform->launched.first().host(), QStringLiteral("calendar.example.com"));
        // Google with the app: the app link.
        platform->openableSchemes = {QStringLiteral("com.google.calendar"), QStringLiteral("navercal")};
        QCoro::waitFor(VopaScheduleCalendarService::showCalendarAppSelector(nullptr, s));
        QCOMPARE(platform->launched.last().scheme(), QStringLiteral("com.google.calendar"));
        dialogs->answer = 1;
        QCoro::waitFor(VopaScheduleCalendarService::showCalendarAppSelector(nullptr, s));
        QCOMPARE(platform->launched.last(), QUrl(QStringLiteral("navercal://")));
        dialogs->answer = 2;
        QCoro::waitFor(VopaScheduleCalendarService::showCalendarAppSelector(nullptr, s));
        // The system calendar is given an event record and no link, so the launches stay as they
        // were.
        QCOMPARE(platform->events.size(), 1);
        const VopaCalendarEvent& e = platform->events.first();
        QCOMPARE(e.title, s->title);
        QCOMPARE(e.location, QStringLiteral("강당"));
        QCOMPARE(e.startMs, s->start.value.toMSecsSinceEpoch());
        // The schedule has no end. The event then runs to the last second of the start's day and
        // is marked as all-day, while its start keeps 13:30.
        QCOMPARE(e.endMs, at(QStringLiteral("2025-04-22 23:59")).addSecs(59).toMSecsSinceEpoch());
        QVERIFY(e.allDay);
        dialogs->answer = std::nullopt; // dismissed: nothing
        QCoro::waitFor(VopaScheduleCalendarService::showCalendarAppSelector(nullptr, s));
        // The count is still three, from the web page, the Google app and the Naver app; the
        // dismissed dialog added nothing.
        QCOMPARE(platform->launched.size(), 3);
        QCOMPARE(platform->events.size(), 1);
    }

    void desktopFacilities() {
        VopaDesktopPhoneFacilities desktop;
        QVERIFY(desktop.canLaunchUrl(QUrl(QStringLiteral("https://maps.example.com/x"))));
        // On the desktop only the https address is accepted; plain http and the app schemes are
        // turned down, so no such entry is offered.
        QVERIFY(!desktop.canLaunchUrl(QUrl(QStringLiteral("http://maps.example.com/x"))));
        QVERIFY(!desktop.canLaunchUrl(QUrl(QStringLiteral("tmap://search?name=a"))));
        QVERIFY(!desktop.launchUrlExternal(QUrl(QStringLiteral("navercal://"))));
        // Sharing on the desktop means copying to the clipboard, which is where the text is looked
        // for next.
        QVERIFY(desktop.shareText(QStringLiteral("일정 공유")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("일정 공유"));
    }
};

VOPA_TEST_MAIN(TestScheduleCalendar)
#include "tst_schedule_calendar.moc"
