/*
 * Exercises SchoolLifeViewState with hand-built users and JSON: week and date texts, class
 * choices, timetable grids, meal cards, allergens, photo links and upload details. Tests that need
 * a user call signIn, which resets the shared interface instance before filling it, and then work
 * on a fresh view state. Data passes through in stages: a process or apply step groups the raw
 * rows or articles, and the getters or parseMenuDataAndAddToView then read that result, so the
 * order of the calls matters. Tests that hinge on the current time install a fake clock first, and
 * cleanup takes it out again.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "views/mobile_main/schoollife/schoollife_view_state.h"

#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// Text without a zone suffix is read as local time, while a trailing Z gives UTC. Malformed text
// gives an invalid QDateTime instead of an error, so a typo here shows up only in a later
// comparison.
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Type, grade, class and department are all text, as in User. A guardian has no grade or class of
// its own and names its students in relations, by user code.
UserPtr person(const char* group, const char* code, const char* name, const char* type, const char* grade = "",
               const char* cls = "", const char* dept = "", QStringList relations = {}) {
    auto u = std::make_shared<User>();
    u->groupCode = QString::fromUtf8(group);
    u->userCode = QString::fromUtf8(code);
    u->userName = QString::fromUtf8(name);
    u->userType = QString::fromUtf8(type);
    u->usergrade = QString::fromUtf8(grade);
    u->userclass = QString::fromUtf8(cls);
    u->userdept = QString::fromUtf8(dept);
    u->relationUserCodes = std::move(relations);
    return u;
}

// The defaults describe class 3-2 of 일반계 in school year 2026, so a call with only day, period and
// subject belongs to the class that weekDays asks for. A class of "*" stands for a row without a
// single class.
Json row(const char* day, const char* per, const char* subject, const char* grade = "3", const char* cls = "2",
         const char* dept = "일반계", const char* year = "2026") {
    return Json{{"all_ti_ymd", day}, {"dept", dept},     {"grade", grade},      {"class_n", cls},
                {"per", per},        {"subject", subject}, {"school_year", year}};
}

// The last two parts of mealcode steer the grouping: B.1.2.20261215 is meal time 2 on 15 December
// 2026. The menu, images and emotion arguments take any JSON, so a test can also pass shapes that
// the view state has to reject.
Json article(const char* code, const char* mealcode, Json menu, Json images = Json::array(), Json emotion = Json::array()) {
    return Json{{"meal_articlecode", code}, {"groupcode", "1001"},   {"usercode", "2001"},        {"description", ""},
                {"mealcode", mealcode},     {"override_menu", menu}, {"override_cal", "800 Kcal"}, {"override_images", images},
                {"emotion", emotion},       {"modifydate", "2026-12-01"}};
}

QStringList labels(const SchoolLifeViewState& s) { return s.classLabels; }

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. The names and
// types given to QFETCH must match the columns added there, or the test aborts.
class TestSchoolLifeViewState : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // The reset comes first because the interface instance outlives each test; done afterwards it
    // would undo the sign-in. The group code is copied from the user, so a later change to the
    // user leaves currentGroup as it was.
    void signIn(UserPtr user, const char* grouptype = "SCH_HIGH") {
        c.resetToInitialState();
        c.currentUser = user;
        c.currentGroup.groupCode = user->groupCode;
        c.currentGroup.groupTypeText = QString::fromUtf8(grouptype);
    }

private slots:
    // Runs once before the first test. The expected texts are Korean, such as 금 for Friday, so the
    // locale is fixed here and does not depend on the machine.
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        DEBUGFLAG = true;
    }
    // Runs after every test and every data row, even when a comparison has failed and returned
    // early. Without it a fixed time would carry over into the next test.
    void cleanup() { VopaClock::install(nullptr); }

    void weekRule_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("monday");
        QTest::newRow("Monday") << at("2026-12-14T08:00:00") << at("2026-12-14T08:00:00");
        QTest::newRow("Wednesday keeps its time") << at("2026-12-16T13:45:10") << at("2026-12-14T13:45:10");
        QTest::newRow("Friday") << at("2026-12-18T23:59:00") << at("2026-12-14T23:59:00");
        QTest::newRow("Saturday shows the coming week") << at("2026-12-19T10:00:00") << at("2026-12-21T10:00:00");
        QTest::newRow("Sunday shows the coming week") << at("2026-12-20T00:00:00") << at("2026-12-21T00:00:00");
        QTest::newRow("across a month") << at("2025-04-03T09:00:00") << at("2025-03-31T09:00:00");
    }
    // Monday to Friday go back to that week's Monday, Saturday and Sunday go forward to the next
    // one. The comparison includes the time of day: Thursday 3 April 2025 at 09:00 becomes 31
    // March at 09:00.
    void weekRule() {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, monday);
        QCOMPARE(SchoolLifeViewState::weekStartOf(date), monday);
    }

    void weekLineAndChips() {
        // The clock has to be in place before start(), which picks the current week. Saturday 19
        // December 2026 leads to Monday the 21st.
        VopaClock::install(std::make_unique<VopaFakeClock>(at("2026-12-19T10:00:00")));
        signIn(person("1001", "2003", "박학생", "2", "3", "2"));
        SchoolLifeViewState s;
        s.start();
        QCOMPARE(s.weekLineText(), QStringLiteral("이번 주")); // a Saturday opens on the coming week
        // Any week but the current one is written as its Monday to Friday span. The second date
        // leaves out the year: 31 March 2025 plus four days is 4월 4일.
        s.weekStart = at("2025-03-31T00:00:00");
        QCOMPARE(s.weekLineText(), QStringLiteral("2025년 3월 31일 ~ 4월 4일"));
        // The chip text depends on the width passed in. At 351 there is room for the whole date,
        // at 350 and 320 only for the prompt, and at 300 for one short word.
        s.selectedDate = at("2025-03-07T00:00:00");
        QCOMPARE(s.dateChipText(351), QStringLiteral("2025년 3월 7일"));
        QCOMPARE(s.dateChipText(350), QStringLiteral("날짜 선택"));
        QCOMPARE(s.dateChipText(320), QStringLiteral("날짜 선택"));
        QCOMPARE(s.dateChipText(300), QStringLiteral("날짜"));
        QCOMPARE(s.noMealText(), QStringLiteral("2025년 3월 7일 급식 정보가 없습니다."));
    }

    void safeParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << "12" << 12;
        QTest::newRow("empty") << "" << 9999;
        QTest::newRow("word") << "미용과" << 9999;
        QTest::newRow("decimal point") << "1.5" << 9999;
        QTest::newRow("star") << "*" << 9999;
    }
    // 9999 marks text that is not a whole number. "1.5" is refused and not cut down to 1, and the
    // empty text is treated the same way as a word.
    void safeParse() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(SchoolLifeViewState::safeParse(text), value);
    }

    // Own class, related users' classes and the rows' classes: labels, selection and order.
    void classOptions_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("selected");
        // 3학년 1반 appears only for the guardian: none of the rows has that class, it comes from the
        // related user 2006. 1학년 2반 comes from both user 2003 and a row, yet is listed once.
        QTest::newRow("guardian of two")
            << "guardian" << QStringList{"1학년 2반", "1학년 3반", "미용과 : 2학년 1반", "2학년", "3학년 1반", "3학년 2반"}
            << "1학년 2반";
        // The student's own class is selected although it is third in the list. The label carries
        // the department 미용과 in front, whereas 일반계 is left out of the labels.
        QTest::newRow("student with a department")
            << "beauty" << QStringList{"1학년 2반", "1학년 3반", "미용과 : 2학년 1반", "2학년", "3학년 2반"}
            << "미용과 : 2학년 1반";
        // A general user gets no classes at all, even though the same timetable rows are applied.
        QTest::newRow("general user") << "general" << QStringList{} << "";
    }
    void classOptions() {
        QFETCH(QString, who);
        QFETCH(QStringList, expected);
        QFETCH(QString, selected);
        VopaClock::install(std::make_unique<VopaFakeClock>(at("2026-12-15T09:00:00")));
        UserPtr user;
        if (who == QLatin1String("guardian"))
            user = person("1001", "2005", "박보호자", "relation", "", "", "", {"2003", "2006"});
        else if (who == QLatin1String("beauty"))
            user = person("1001", "2007", "정학생", "2", "2", "1", "미용과");
        else
            user = person("1001", "2008", "일반인", "3");
        signIn(user);
        // The guardian's relation codes 2003 and 2006 are looked up among these users. The pool is
        // set after signIn, which begins with a reset, and before the view state starts.
        c.userPool = {user, person("1001", "2003", "가학생", "2", "1", "2"), person("1001", "2006", "나학생", "2", "3", "1")};
        SchoolLifeViewState s;
        s.start();
        // The "*" row gives the label 2학년 without a class, sorted behind 2학년 1반. With the clock in
        // December 2026 the 2025 row still adds 1학년 3반, but the 2024 row adds nothing, so 3학년 3반
        // is missing from the expected lists.
        s.timetableRows = {row("20261214", "1", "국어"),
                           row("20261214", "1", "창체", "2", "*"),
                           row("20261214", "1", "헤어", "2", "1", "미용과"),
                           row("20261214", "1", "국어", "1", "2"),
                           row("20251215", "1", "수학", "1", "3", "일반계", "2025"),
                           row("20241215", "1", "수학", "3", "3", "일반계", "2024")};
        s.applyTimetableRows();
        QCOMPARE(labels(s), expected);
        QCOMPARE(s.selectedClassLabel, selected);
        if (who == QLatin1String("guardian")) {
            // The option is found by its label and may be null, so it is checked before use.
            // Description and userinfo are present here because the class belongs to a related
            // student; the description is that student's name followed by 학생.
            const SchoolLifeClassOption* o = s.optionWithLabel(QStringLiteral("1학년 2반"));
            QVERIFY(o && o->description && o->userinfo);
            QCOMPARE(*o->description, QStringLiteral("가학생 학생"));
        }
    }

    void weekDays() {
        signIn(person("1001", "2003", "박학생", "2", "3", "2"));
        SchoolLifeViewState s;
        // 16 December 2026 is a Wednesday, so the grid covers the 14th to the 18th, and day index
        // 0 is Monday the 14th.
        s.selectedDate = at("2026-12-16T09:00:00");
        QList<Json> rows;
        // The QByteArray is a temporary that lives until the end of the statement. That is long
        // enough, because row copies the characters into a JSON string.
        for (int p = 1; p <= 7; ++p)
            rows << row("20261214", QByteArray::number(p).constData(), "월요일");
        for (int p = 1; p <= 5; ++p)
            rows << row("20261218", QByteArray::number(p).constData(), "금요일");
        rows << row("20261215", "0", "조회") << row("20261215", "x", "자습") << row("20261215", "3", "첫째")
             << row("20261215", "3", "둘째") << row("20261215", "2", "사회") << row("20261215", "1", "다른반", "3", "1");
        // 15 is made up of seven Monday rows, five Friday rows and three of the six Tuesday rows.
        // The row of class 1 does not belong to the requested class 3-2.
        QCOMPARE(s.processTimetableCodes(rows, "일반계", "3", "2"), 15);
        QCOMPARE(s.weekDays.size(), 5);
        QCOMPARE(s.weekDays.at(0).date, QStringLiteral("20261214"));
        QCOMPARE(s.weekDays.at(4).weekday, QStringLiteral("금"));
        QCOMPARE(s.getMaxPerCountOfWeek(), 7); // eight grid rows with the header
        QCOMPARE(s.getSubjectForPeriodAndDay(7, 0), QStringLiteral("월요일"));
        // Friday ends with period 5, so period 6 gives an empty text although the grid runs to 7.
        QCOMPARE(s.getSubjectForPeriodAndDay(6, 4), QString());
        QCOMPARE(s.getSubjectForPeriodAndDay(3, 1), QStringLiteral("첫째")); // the first of two rows
        // A row with period 0 was passed in for Tuesday, but it does not reach the grid. Lessons
        // start at period 1.
        QCOMPARE(s.getSubjectForPeriodAndDay(0, 1), QString());
        // The subjects are sorted by period: the rows came in as 3, 3, 2, and 2 is now first.
        QCOMPARE(s.weekDays.at(1).subjects.first().per, QStringLiteral("2"));

        // Periods must be compared as numbers. As text "10" would sort before "9", and neither the
        // maximum of 10 nor 열 as the last subject would hold.
        rows = {row("20261217", "9", "아홉"), row("20261217", "10", "열"), row("20261217", "1", "하나")};
        QCOMPARE(s.processTimetableCodes(rows, "일반계", "3", "2"), 3);
        QCOMPARE(s.getMaxPerCountOfWeek(), 10);
        QCOMPARE(s.weekDays.at(3).subjects.last().subject, QStringLiteral("열"));
    }

    void teacherCells_data() {
        QTest::addColumn<QByteArray>("lesson");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("dept");
        QTest::newRow("subject grade class") << QByteArray(R"({"sn":"국어","gn":"2","cn":"3"})") << "국어\n2-3" << "";
        QTest::newRow("grade only") << QByteArray(R"({"gn":"1"})") << "1학년" << "";
        QTest::newRow("with department") << QByteArray(R"({"sn":"체육","gn":"3","cn":"2","dept":"미용과"})") << "체육 3-2"
                                         << "미용과";
        QTest::newRow("no lesson") << QByteArray() << "" << "";
    }
    // The cell text has two layouts. Without a department, grade and class go on a second line, as
    // in 국어 over 2-3; with one, they follow the subject on the same line and the department is
    // returned separately.
    void teacherCells() {
        QFETCH(QByteArray, lesson);
        QFETCH(QString, main);
        QFETCH(QString, dept);
        signIn(person("1001", "2001", "김선생", "1"));
        SchoolLifeViewState s;
        Json info = Json::object();
        // Without a lesson the period is left out of the JSON altogether. Parsing the empty text
        // would throw.
        if (!lesson.isEmpty())
            info["tuesday"]["3"] = Json::parse(lesson.toStdString());
        s.teacherTimetables = {Json{{"김선생", {{"classinfo", info}}}}};
        s.selectedTeacher = QStringLiteral("김선생");
        s.timetableMode = TimetableType::teacher;
        QVERIFY(s.teacherMode());
        // The first argument is the period and the second the weekday counted from 1, so 2 is
        // Tuesday. This differs from getSubjectForPeriodAndDay, where Monday is 0.
        const SchoolLifeViewState::TeacherCell cell = s.teacherCell(3, 2);
        QCOMPARE(cell.main, main);
        QCOMPARE(cell.dept, dept);
        QCOMPARE(s.teacherCell(3, 3).main, QString());
    }

    // One class option is set up so that an empty list cannot be the reason for a missing picker.
    // The group type "default" with group code 1001 offers neither picker.
    void pickersByGroup() {
        signIn(person("1001", "2001", "김선생", "1"), "default");
        SchoolLifeViewState s;
        s.classOptions = {SchoolLifeClassOption{"3학년 2반", "일반계", "3", "2", {}, {}}};
        QVERIFY(!s.classPickerAvailable());
        QVERIFY(!s.teacherPickerAvailable());
        // Only the user's code changes; currentGroup keeps the 1001 copied by signIn. Both answers
        // flip at once, so they are worked out on each call and need no rebuild.
        c.currentUser->groupCode = QStringLiteral("1");
        QVERIFY(s.classPickerAvailable());
        QVERIFY(s.teacherPickerAvailable());
    }

    // Grouping by day and meal time, the events, and the articles that cannot be read.
    void mealGrouping() {
        signIn(person("1001", "2003", "박학생", "2", "3", "2"));
        SchoolLifeViewState s;
        s.selectedDate = at("2026-12-15T09:00:00");
        s.dayEvents[VopaCalendarDay(QDate(2026, 12, 1))] = {Event(QStringLiteral("지난 급식"))};
        // ordered_json keeps the dishes in the order written, which the event title below relies
        // on. A plain nlohmann::json would sort the keys.
        const Json menu = Json::parse(R"({"밥":{"allergy_id_list":[]},"우유":{"allergy_id_list":[2]},"돈가스":{"allergy_id_list":[1,5,6]}})");
        const QList<Json> articles = {
            article("1", "B.1.2.20261215", menu, Json::array(), Json::parse(R"([{"emotioncode":"9","usercode":"2003","del_yn":"N"},{"emotioncode":"8","usercode":"2004","del_yn":"Y"}])")),
            article("2", "B.1.2.20261215", Json::object()),
            article("3", "B.1.1.20261215", Json::object()),
            article("4", "B.1.2.20261216", menu),
            article("5", "B.1.2", menu),
            article("6", "B.1.2.noday", menu),
            article("7", "B.1.3.20261215", Json::parse(R"(["not","a","map"])")),
            article("8", "B.1.3.20261215", menu, Json::parse(R"(["no map"])")),
            article("9", "B.1.7.20261215", Json::object())};
        // Articles 5 and 6 have no readable day and create no entry, which leaves the 15th and
        // 16th. On the 15th, meal times 2, 1 and 7 remain: article 2 repeats a meal time, 7 has an
        // array as menu and 8 has an image that is no object.
        s.processMealCodes(articles);
        QCOMPARE(s.dayEntries.size(), 2);
        const SchoolLifeDayEntry& day = s.dayEntries.first();
        QCOMPARE(day.m_data.size(), 3);
        QCOMPARE(day.meal("2")->articlecode, QStringLiteral("1")); // the first article of a meal time wins
        // Both emotion entries are counted, including the one with del_yn Y. The user's own
        // emotion is the entry whose usercode matches the signed-in 2003.
        QCOMPARE(day.meal("2")->emotion_count, 2);
        QVERIFY(day.meal("2")->user_emotion);
        QCOMPARE(day.meal("2")->user_emotioncode, QStringLiteral("9"));
        QVERIFY(!day.meal("3")); // skipped, with a debug line
        QVERIFY(debug_reports.join('\n').contains(QStringLiteral("override_menu is no map")));
        const QList<Event> events = s.dayEvents.value(VopaCalendarDay(QDate(2026, 12, 15)));
        // One event is made for each meal kept, in order of arrival, so lunch from article 1 comes
        // before breakfast from article 3. Meal time 7 has no label, which leaves the title
        // starting with the separator.
        QCOMPARE(events.size(), 3);
        QCOMPARE(events.at(0).title, QStringLiteral("점심 : {밥: [], 우유: [2], 돈가스: [1, 5, 6]}"));
        QCOMPARE(events.at(2).title, QStringLiteral(" : {}"));
        QCOMPARE(s.dayEvents.value(VopaCalendarDay(QDate(2026, 12, 16))).size(), 1);
        QCOMPARE(s.dayEvents.value(VopaCalendarDay(QDate(2026, 12, 1))).size(), 1); // uncovered days keep theirs

        // The text picks the day whose meals become cards, so it is set before the cards are
        // built. The cards are sorted by meal time, and the star in the expected list marks
        // showDate, set on the first card alone.
        s.selectedDayText = QStringLiteral("20261215");
        s.parseMenuDataAndAddToView();
        QStringList order;
        for (const SchoolLifeMealCard& card : std::as_const(s.mealCards))
            order << card.entry->time_segment + (card.showDate ? QStringLiteral("*") : QString());
        QCOMPARE(order, (QStringList{"1*", "2", "7"}));
    }

    void breakfastByTime_data() {
        QTest::addColumn<QDateTime>("selected");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("11:59") << at("2026-12-15T11:59:00") << QStringList{"1*", "2", "3"};
        // From 12:00 on the selected date, breakfast is dropped and the date heading moves to the
        // next card, lunch. One minute earlier all three cards are still there.
        QTest::newRow("12:00") << at("2026-12-15T12:00:00") << QStringList{"2*", "3"};
    }
    void breakfastByTime() {
        QFETCH(QDateTime, selected);
        QFETCH(QStringList, cards);
        signIn(person("1001", "2003", "박학생", "2", "3", "2"));
        SchoolLifeViewState s;
        s.selectedDate = selected;
        // The articles arrive as 3, 1, 2 to show that the order of the cards comes from sorting
        // and not from the input.
        s.processMealCodes({article("3", "B.1.3.20261215", Json::object()), article("1", "B.1.1.20261215", Json::object()),
                            article("2", "B.1.2.20261215", Json::object())});
        s.parseMenuDataAndAddToView();
        QStringList order;
        for (const SchoolLifeMealCard& card : std::as_const(s.mealCards))
            order << card.entry->time_segment + (card.showDate ? QStringLiteral("*") : QString());
        QCOMPARE(order, cards);
        s.parseMenuDataAndAddToView(); // a rebuild without regrouping keeps breakfast away
        QCOMPARE(s.mealCards.size(), cards.size());
    }

    void allergens_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QList<int>>("contained");
        QTest::addColumn<QString>("line");
        QTest::newRow("numbers") << QByteArray("[1,5,6]") << QList<int>{1, 5, 6} << "돈가스 (1, 5, 6)";
        QTest::newRow("text 5") << QByteArray(R"(["5"])") << QList<int>{5} << "돈가스 (5)";
        QTest::newRow("text x") << QByteArray(R"(["x"])") << QList<int>{9999} << "돈가스 (x)";
        // The contained numbers come back in ascending order, while the dish line keeps the order
        // of the list. A number beyond the 19 names is still reported.
        QTest::newRow("25 outside the table") << QByteArray("[25,2]") << QList<int>{2, 25} << "돈가스 (25, 2)";
        QTest::newRow("none") << QByteArray("[]") << QList<int>{} << "돈가스";
    }
    void allergens() {
        QFETCH(QByteArray, list);
        QFETCH(QList<int>, contained);
        QFETCH(QString, line);
        const Json dish = {{"allergy_id_list", Json::parse(list.toStdString())}};
        // containedAllergens takes a whole menu keyed by dish name, dishLine a single dish. For
        // "x" the first gives the 9999 of safeParse, the second prints the text unchanged.
        QCOMPARE(SchoolLifeViewState::containedAllergens(Json{{"돈가스", dish}}), contained);
        QCOMPARE(SchoolLifeViewState::dishLine(QStringLiteral("돈가스"), dish), line);
        // The list counts from 0, so index 17 is the 18th name. The commas in it are part of that
        // one name.
        QCOMPARE(SchoolLifeViewState::allergenNames().size(), 19);
        QCOMPARE(SchoolLifeViewState::allergenNames().at(17), QStringLiteral("조개류(굴,전복,홍합 포함)"));
    }

    void photoAddress_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("type");
        QTest::newRow("400 shows thumbnails") << 400.0 << "meal_thumb";
        QTest::newRow("401 shows full images") << 401.0 << "meal";
    }
    void photoAddress() {
        QFETCH(double, width);
        QFETCH(QString, type);
        VopaSettings settings;
        settings.apiHost = QStringLiteral("school.example");
        VopaSettings::setInstance(settings);
        signIn(person("1001", "2003", "박학생", "2", "3", "2"));
        SchoolLifeViewState s;
        // With screenWidth not yet set, the address must already be usable, and it asks for the
        // thumbnail. The limit of 400 itself still counts as narrow.
        QVERIFY(s.photoUrl(Json{{"filename", "a.png"}}).contains(QStringLiteral("type=meal_thumb&"))); // before any redraw
        s.screenWidth = width;
        QCOMPARE(s.photoUrl(Json{{"filename", "a.png"}}),
                 QStringLiteral("https://school.example:22319/getimage?usercode=2003&type=%1&code=a.png").arg(type));
    }

    void uploadInformation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("two dots") << "lunch.day.png" << "png";
        QTest::newRow("no dot") << "lunch" << "lunch";
    }
    // The extension is what follows the last dot. A name without a dot is returned whole as its
    // own extension, so "lunch" gives "lunch".
    void uploadInformation() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        VopaClock::install(std::make_unique<VopaFakeClock>(at("2026-12-15T12:30:00Z")));
        QTemporaryDir dir;
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12345");
        // Closing flushes the five bytes to disk. Before that, the size read through the path
        // could still be 0.
        f.close();
        const Json info = SchoolLifeViewState::uploadInformation(path);
        // The dump is compared as one string, so the order of the keys counts as well as their
        // values. Passing false for the ASCII option keeps non-ASCII text unescaped.
        QCOMPARE(QString::fromStdString(info.dump(-1, ' ', false)),
                 QStringLiteral(R"({"content_type":"IMAGE","tag":"meal","filename":"%1","extension":"%2","identifier":null,)"
                                R"("filesize":5,"uploadtime":"2026-12-15T12:30:00.000Z"})")
                     .arg(name, extension));
        // A Windows path names only the file.
        QCOMPARE(QString::fromStdString(
                     SchoolLifeViewState::uploadInformation(QStringLiteral("C:\\meals\\") + name)["filename"].get<std::string>()),
                 name);
    }
};

// A class with Q_OBJECT declared in a .cpp needs its moc output included below it, otherwise its
// meta-object is undefined at link time.
VOPA_TEST_MAIN(TestSchoolLifeViewState)
#include "tst_schoollife_view_state.moc"
