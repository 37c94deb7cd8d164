/*
 * Holds the first half of the tab's work: it picks the user's class, loads timetables and meals
 * for a chosen day, and turns the rows into a sorted list of classes. start() runs first, because
 * it fixes the current week and the user's own options; loadDataAndPrint() then awaits loadData()
 * and draws the selected class. A date change goes through _updateDate(), which discards what
 * belongs to the old week before loading again. These steps all write the same public fields, so
 * loadData() numbers its runs and drops answers that arrive after a newer run has begun.
 */
#include "views/mobile_main/schoollife/schoollife_view_state.h"

#include "models/model_group_school.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// Text stays bare, while other values take their compact JSON form, so a code sent as the number 7
// and one sent as the text "7" both compare equal to "7".
QString textOfJson(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return QString();
    return QString::fromStdString(v.dump(-1, ' ', false));
}

QString field(const Json& row, const char* key) { return schoolLifeText(row, key); }

bool isGeneralDept(const QString& d) {
    return d.contains(QStringLiteral("일반학과")) || d.contains(QStringLiteral("일반계"));
}

// With grade 2 and class 3 a general department gives "2학년 3반" and any other gives "<dept> : 2학년
// 3반"; a class of "*" or "?" means the whole grade and gives "2학년". Labels act as the key of an
// option, so a changed format also changes which options count as duplicates.
QString classLabel(const QString& dept, const QString& grade, const QString& class_n) {
    const bool whole = class_n == QLatin1String("*") || class_n == QLatin1String("?");
    QString label = whole ? grade + QStringLiteral("학년") : grade + QStringLiteral("학년 ") + class_n + QStringLiteral("반");
    if (!isGeneralDept(dept))
        label = dept + QStringLiteral(" : ") + label;
    return label;
}

// The four pooled codes give `to`, any other code gives `otherwise`. loadData() uses it twice:
// code "30" reads timetables from "49" and meals from "1", while a code outside the pool keeps its
// own group for both.
QString remappedGroup(const QString& code, const QString& to, const QString& otherwise) {
    static const QStringList kPooled{QStringLiteral("30"), QStringLiteral("32"), QStringLiteral("1"), QStringLiteral("81")};
    return kPooled.contains(code) ? to : otherwise;
}

} // namespace

QString schoolLifeText(const nlohmann::ordered_json& row, const char* key) {
    if (!row.is_object())
        return {};
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    return textOfJson(*it);
}

// Returns the first meal stored under the segment, or null when the day has none, so the result
// needs a check before use.
SchoolLifeMealEntryPtr SchoolLifeDayEntry::meal(const QString& segment) const {
    for (const auto& [key, entry] : m_data)
        if (key == segment)
            return entry;
    return nullptr;
}

// weekStart is only a placeholder here; it becomes a Monday once start() has run.
SchoolLifeViewState::SchoolLifeViewState(QObject* parent) : QObject(parent) {
    const QDateTime now = VopaClock::instance().now();
    today = now;
    selectedDate = now;
    weekStart = now;
}

SchoolLifeViewState::~SchoolLifeViewState() = default;

// The order follows the allergen numbers printed on Korean school menus, so 난류 at index 0 is
// number 1 and 잣 at index 18 is number 19. Inserting or moving a name shifts the numbers after it.
const QStringList& SchoolLifeViewState::allergenNames() {
    static const QStringList names{
        QStringLiteral("난류"),     QStringLiteral("우유"),     QStringLiteral("메밀"),   QStringLiteral("땅콩"),
        QStringLiteral("대두"),     QStringLiteral("밀"),       QStringLiteral("고등어"), QStringLiteral("게"),
        QStringLiteral("새우"),     QStringLiteral("돼지고기"), QStringLiteral("복숭아"), QStringLiteral("토마토"),
        QStringLiteral("아황산류"), QStringLiteral("호두"),     QStringLiteral("닭고기"), QStringLiteral("쇠고기"),
        QStringLiteral("오징어"),   QStringLiteral("조개류(굴,전복,홍합 포함)"),          QStringLiteral("잣")};
    return names;
}

// Gives the Monday of the week to show, and a weekend already counts towards the next one:
// Wednesday (3) goes back 2 days, Saturday (6) goes forward 2, Sunday (7) forward 1. The time of
// day is kept, which is why weeks are compared with sameDay() and not with ==.
QDateTime SchoolLifeViewState::weekStartOf(const QDateTime& d) {
    const int weekday = d.date().dayOfWeek();
    return weekday > 5 ? d.addDays(8 - weekday) : d.addDays(-(weekday - 1));
}

// Only an optional sign followed by digits counts as a number. Everything else, including "", "*",
// department names and values too large for an int, becomes 9999 and so sorts behind ordinary
// numbers.
int SchoolLifeViewState::safeParse(const QString& text) {
    static const QRegularExpression kWhole(QStringLiteral("^[+-]?[0-9]+$"));
    if (text.isEmpty() || !kWhole.match(text).hasMatch())
        return 9999;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 9999;
}

bool SchoolLifeViewState::sameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

// Falls back to a placeholder user when nobody is signed in, so callers can use the result without
// a null check.
UserPtr SchoolLifeViewState::me() const {
    const UserPtr u = VOPA_INTERFACE_INSTANCE.currentUser;
    return u ? u : std::make_shared<User>(User::placeholder());
}

void SchoolLifeViewState::requestRedraw() {
    if (shown)
        emit redraw();
}

// Has to run before the first load: it sets startWeek, which isThisWeek() compares against, and
// puts the user's own class into the options before the timetable rows add theirs.
void SchoolLifeViewState::start() {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    connect(&central, &VOPA_INTERFACE_PROVIDER::changed, this, [this] { _refresh(); });
    startWeek = weekStartOf(VopaClock::instance().now());
    weekStart = weekStartOf(selectedDate);
    const UserPtr user = me();

    const Json& perms = central.currentGroup.permission_properties;
    // The key is tested before it is read because operator[] on a const JSON object requires the
    // key to exist.
    if (perms.is_object() && perms.contains("meal_admin_codes") && perms["meal_admin_codes"].is_array())
        for (const Json& code : perms["meal_admin_codes"])
            if (textOfJson(code) == user->userCode)
                mealAdmin = true;

    // Only types "1" and "2" with both a grade and a class get an option of their own; for other
    // users the class fields stay as they were.
    const bool pupilOrStaff = user->userType == QLatin1String("1") || user->userType == QLatin1String("2");
    if (pupilOrStaff && !user->usergrade.isEmpty() && !user->userclass.isEmpty()) {
        dept = user->userdept;
        grade = user->usergrade;
        classNumber = user->userclass;
        selectedClassLabel = grade + QStringLiteral("학년 ") + classNumber + QStringLiteral("반");
        if (dept.isEmpty())
            dept = QStringLiteral("일반계");
        const QString label = isGeneralDept(dept) ? selectedClassLabel : dept + QStringLiteral(" : ") + selectedClassLabel;
        classOptions.append(SchoolLifeClassOption{label, dept, grade, classNumber, std::nullopt, std::nullopt});
        // The label without the department names no option, and the load would then fall back to
        // the first class in the list: select the own option as it is labelled.
        selectedClassLabel = label;
    }
    // Related users add their classes after the user's own. A label that is already listed is
    // skipped, so two relatives in the same class give one option, carrying the first one's name.
    for (const UserPtr& related : user->userRelations()) {
        if (!related)
            continue;
        const bool kind = related->userType == QLatin1String("1") || related->userType == QLatin1String("2");
        if (!kind || related->usergrade.isEmpty() || related->userclass.isEmpty())
            continue;
        const QString label = related->usergrade + QStringLiteral("학년 ") + related->userclass + QStringLiteral("반");
        const QString description =
            related->userName + (related->userType == QLatin1String("1") ? QStringLiteral(" 선생님") : QStringLiteral(" 학생"));
        if (optionWithLabel(label))
            continue;
        classOptions.append(
            SchoolLifeClassOption{label, related->userdept, related->usergrade, related->userclass, *related, description});
        // The first related class becomes the current one only if no class is held yet; a class
        // set from the user's own profile is never replaced here.
        if (grade.isEmpty() && classNumber.isEmpty()) {
            dept = related->userdept;
            grade = related->usergrade;
            classNumber = related->userclass;
        }
        if (dept == related->userdept && grade == related->usergrade && classNumber == related->userclass)
            selectedClassLabel = label;
    }
    classLabels.clear();
    for (const SchoolLifeClassOption& o : std::as_const(classOptions))
        classLabels << o.label;
}

QCoro::Task<void> SchoolLifeViewState::loadDataAndPrint() {
    QPointer<SchoolLifeViewState> self(this);
    co_await loadData();
    if (!self)
        co_return;
    // Without a selected class there is no option to take values from, so the grid is built with
    // its default arguments.
    if (selectedClassLabel.isEmpty()) {
        buildTimetableGridView();
        co_return;
    }
    if (const SchoolLifeClassOption* o = optionWithLabel(selectedClassLabel)) {
        // The option is copied because the pointer leads into classOptions, and the references
        // handed on must stay valid even if that list changes during the call.
        const SchoolLifeClassOption option = *o;
        redrawTimeTable(option.dept, option.grade, option.class_n, option.description, option.userinfo);
    }
}

// Runs in a fixed order: teacher timetables, class timetables, class options, then meals. After
// each await, stale() is asked before any member is touched, since the object may be gone or a
// newer load may have taken over. A stale run returns without clearing `loading`, because the flag
// then belongs to the newer run.
QCoro::Task<void> SchoolLifeViewState::loadData() {
    QPointer<SchoolLifeViewState> self(this);
    // A newer load makes this one stale: its answers are dropped, so a slow answer for one date never
    // lands under another.
    const quint64 tag = ++m_loadTag;
    // The null test has to come first, since m_loadTag can be read only while the object lives.
    auto stale = [&self, tag] { return !self || self->m_loadTag != tag; };
    loading = true;
    requestRedraw();
    const UserPtr user = me();
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;

    static const QStringList kFixed{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                    QStringLiteral("9")};
    // These codes get a random grade and class from 1 to 3 (the upper bound 4 is excluded). The
    // values are kept in the fields, so later loads do not draw again.
    if (kFixed.contains(user->userCode) && (grade.isEmpty() || classNumber.isEmpty())) {
        grade = QString::number(QRandomGenerator::global()->bounded(1, 4));
        classNumber = QString::number(QRandomGenerator::global()->bounded(1, 4));
    }

    const QString timetableGroup = remappedGroup(user->groupCode, QStringLiteral("49"), user->groupCode);
    mealGroupCode = timetableGroup;

    if (const std::optional<QList<Json>> held = central.timetableDataOf(timetableGroup)) {
        timetableRows = *held;
        const QDateTime monday = weekStartOf(selectedDate);
        // Held rows suffice only if all five days from Monday to Friday have at least one row. If
        // Friday has none, weekCovered turns false and the rows are fetched below. A flag that is
        // already false skips the check and forces the fetch.
        for (int i = 0; i < 5 && weekCovered; ++i) {
            const QString day = monday.addDays(i).toString(QStringLiteral("yyyyMMdd"));
            weekCovered = std::any_of(timetableRows.cbegin(), timetableRows.cend(),
                                      [&day](const Json& row) { return field(row, "all_ti_ymd") == day; });
        }
    }

    const QString year = QString::number(selectedDate.date().year());
    {
        const QList<Json> teachers = co_await getTeacherTimetables(user->userCode, user->groupCode, year);
        if (stale())
            co_return;
        teacherTimetables = teachers;
        // The keys of the first object are the teacher names. They are sorted because ordered_json
        // keeps them in the order of the answer.
        if (!teachers.isEmpty() && teachers.first().is_object()) {
            teacherNames.clear();
            for (auto it = teachers.first().begin(); it != teachers.first().end(); ++it)
                if (!it.key().empty())
                    teacherNames << QString::fromStdString(it.key());
            std::sort(teacherNames.begin(), teacherNames.end());
            // A teacher chosen earlier survives a reload. Otherwise the first sorted name is
            // taken, unless a name contains the user's own, in which case that one wins.
            if (selectedTeacher.isEmpty() && !teacherNames.isEmpty()) {
                selectedTeacher = teacherNames.first();
                for (const QString& name : std::as_const(teacherNames))
                    if (!user->userName.isEmpty() && name.contains(user->userName)) {
                        selectedTeacher = name;
                        break;
                    }
            }
            if (user->userType == QLatin1String("1")) {
                timetableMode = TimetableType::teacher;
                teacherPickerBuilt = teacherPickerAvailable();
            }
        }
    }

    if (timetableRows.isEmpty() || !weekCovered) {
        const QDateTime monday = weekStartOf(selectedDate);
        const QString since = monday.toUTC().toString(QString::fromLatin1("yyyy-MM-dd HH:mm:ss.zzz'Z'"));
        // The year comes from the Monday and not from the selected day. If 1 January is a
        // Thursday, its Monday is 29 December, and the request names the old year.
        const QString weekYear = QString::number(monday.date().year());
        const QList<Json> rows = co_await getTimetables(user->userCode, timetableGroup, weekYear, since);
        if (stale())
            co_return;
        timetableRows = rows;
        // An empty answer clears the rows on screen but is not stored, so it does not overwrite
        // what the provider holds for the group.
        if (!rows.isEmpty())
            central.setTimetableData(timetableGroup, rows);
    }

    applyTimetableRows();

    if (remappedGroup(user->groupCode, QStringLiteral("1"), QString()) == QLatin1String("1"))
        mealGroupCode = QStringLiteral("1");

    selectedDayText = selectedDate.toString(QStringLiteral("yyyyMMdd"));
    {
        const QList<Json> articles = co_await getMealArticles(user->userCode, mealGroupCode, selectedDayText);
        if (stale())
            co_return;
        // A new list is made for each answer instead of refilling the old one, so whoever still
        // holds the previous pointer keeps its contents unchanged.
        mealArticles = std::make_shared<QList<Json>>(articles);
        if (!articles.isEmpty())
            central.setMealDataBuffer(mealGroupCode, mealArticles);
    }
    processMealCodes(*mealArticles);
    parseMenuDataAndAddToView();
    loading = false;
    requestRedraw();
}

// The weeks must be compared before weekStart is overwritten. Wednesday to Thursday stays in one
// week and keeps the rows, while Friday to Saturday moves to the next Monday and drops them. The
// meal cards are cleared in both cases, so the redraw at the start of loadData() cannot show the
// old day's meals under the new date.
QCoro::Task<void> SchoolLifeViewState::_updateDate(QDateTime date) {
    QPointer<SchoolLifeViewState> self(this);
    const bool weekChanged = !sameDay(weekStartOf(date), weekStart);
    if (weekChanged) {
        weekCovered = false;
        timetableRows.clear();
    }
    mealCards.clear();
    selectedDate = date;
    weekStart = weekStartOf(date);
    co_await loadData();
    if (self && weekChanged)
        self->_refresh();
}

// Runs on every provider change and after a change of week. The page redraw is requested even when
// there are no classes; the timetable is redrawn only if the selected label still names an option.
void SchoolLifeViewState::_refresh() {
    if (!shown)
        return;
    emit redraw();
    if (classOptions.isEmpty())
        return;
    if (const SchoolLifeClassOption* o = optionWithLabel(selectedClassLabel)) {
        const SchoolLifeClassOption option = *o;
        redrawTimeTable(option.dept, option.grade, option.class_n, option.description, option.userinfo);
    }
}

bool SchoolLifeViewState::selectedIsToday() const { return sameDay(selectedDate, today); }

QCoro::Task<void> SchoolLifeViewState::todayChipTapped() {
    if (selectedIsToday())
        co_return;
    const QDateTime now = VopaClock::instance().now();
    // The day comes from `today` and only the time of day from the clock.
    co_await _updateDate(QDateTime(today.date(), now.time()));
}

// Both limits are exclusive: a width of 351 shows the full date, 350 the longer prompt, and 300
// the short one.
QString SchoolLifeViewState::dateChipText(double width) const {
    if (width > 350)
        return QStringLiteral("%1년 %2월 %3일")
            .arg(selectedDate.date().year())
            .arg(selectedDate.date().month())
            .arg(selectedDate.date().day());
    if (width > 300)
        return QStringLiteral("날짜 선택");
    return QStringLiteral("날짜");
}

bool SchoolLifeViewState::isThisWeek() const { return sameDay(weekStart, startWeek); }

QString SchoolLifeViewState::weekLineText() const {
    if (isThisWeek())
        return getLocalizedLabel(QStringLiteral("this_week"));
    // Four days after Monday is Friday, and the month is written on both sides because a week can
    // cross it: 30 September gives "9월 30일 ~ 10월 4일".
    const QDate a = weekStart.date(), b = weekStart.addDays(4).date();
    return QStringLiteral("%1년 %2월 %3일 ~ %4월 %5일").arg(a.year()).arg(a.month()).arg(a.day()).arg(b.month()).arg(b.day());
}

QString SchoolLifeViewState::noMealText() const {
    const QDate d = selectedDate.date();
    const QString label = getLocalizedLabel(QStringLiteral("no_meal_info_message"));
    // The label is appended after the arg() calls, so a percent sign in a translation cannot be
    // taken for a placeholder.
    if (currentLangCode() == QLatin1String("ko"))
        return QStringLiteral("%1년 %2월 %3일 ").arg(d.year()).arg(d.month()).arg(d.day()) + label;
    return QStringLiteral("%1.%2.%3 ").arg(d.year()).arg(d.month()).arg(d.day()) + label;
}

// Works on whatever rows loadData() left and can run again after every load, since labels already
// listed are skipped. With no rows it returns at once, leaving the options, the selection and the
// subject count from before.
void SchoolLifeViewState::applyTimetableRows() {
    if (timetableRows.isEmpty())
        return;
    const UserPtr user = me();
    for (Json& row : timetableRows) {
        const QString d = field(row, "dept");
        // Rows without a department are written back as general, which lets them pass the empty
        // check below and leaves the department out of their label.
        if (d.isEmpty() || d == QLatin1String("null"))
            row["dept"] = "일반학과";
    }
    // Users of type "3" get no options from the rows and keep only those built in start().
    if (user->userType != QLatin1String("3")) {
        const int thisYear = selectedDate.date().year();
        for (const Json& row : std::as_const(timetableRows)) {
            const QString d = field(row, "dept"), g = field(row, "grade"), c = field(row, "class_n");
            if (d.isEmpty() || g.isEmpty() || c.isEmpty())
                continue;
            const QString schoolYear = field(row, "school_year");
            // The year before is accepted too, because a Korean school year starts in March: a
            // January date still belongs to the school year that began the spring before.
            if (schoolYear != QString::number(thisYear) && schoolYear != QString::number(thisYear - 1))
                continue;
            const QString label = classLabel(d, g, c);
            // This also catches the user's own class when start() stored it as "일반계" and the row
            // says "일반학과": both count as general and give the same label.
            if (optionWithLabel(label))
                continue;
            classOptions.append(SchoolLifeClassOption{label, d, g, c, std::nullopt, std::nullopt});
            if (dept == d && grade == g && classNumber == c)
                selectedClassLabel = label;
        }
    }
    // Numbers are compared as numbers, so class 9 comes before class 10 and "*" comes last.
    // Departments given as names all parse to 9999 and tie, which leaves the grade to decide; full
    // ties keep their earlier order because the sort is stable.
    std::stable_sort(classOptions.begin(), classOptions.end(),
                     [](const SchoolLifeClassOption& a, const SchoolLifeClassOption& b) {
                         const int da = safeParse(a.dept), db = safeParse(b.dept);
                         if (da != db)
                             return da < db;
                         const int ga = safeParse(a.grade), gb = safeParse(b.grade);
                         if (ga != gb)
                             return ga < gb;
                         return safeParse(a.class_n) < safeParse(b.class_n);
                     });
    classLabels.clear();
    for (const SchoolLifeClassOption& o : std::as_const(classOptions))
        classLabels << o.label;
    if (!classOptions.isEmpty()) {
        // The selected label must always name an option, because the drawing code looks the class
        // up by it.
        if (!optionWithLabel(selectedClassLabel))
            selectedClassLabel = classOptions.first().label;
        classPickerBuilt = classPickerAvailable();
        subjectCount = processTimetableCodes(timetableRows, dept, grade, classNumber);
        hasTimetable = subjectCount > 0;
    }
}
