/*
 * Turns timetable rows into the week's lessons and answers what stands in a given cell of the
 * grid. redrawTimeTable filters the rows for one class into weekDays, and the getters then read
 * weekDays by period and weekday. In teacher mode teacherCell reads teacherTimetables directly
 * instead. The choosing methods store the new selection, look up the selected class and run
 * redrawTimeTable again; nothing is painted here, the view is asked to redraw through
 * requestRedraw.
 */
#include "views/mobile_main/schoollife/schoollife_view_state.h"

#include "library_statusManager/provider/vopa_interface_provider.h"

#include <QRegularExpression>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

QString text(const Json& row, const char* key) { return schoolLifeText(row, key); }

// A whole decimal number; 0 for anything else.
int wholeNumber(const QString& t, bool* ok = nullptr) {
    // toInt alone would accept surrounding spaces, which the pattern refuses. "07" gives 7, "3교시"
    // gives 0, and a number too large for int also gives 0, with ok false.
    static const QRegularExpression kWhole(QStringLiteral("^[+-]?[0-9]+$"));
    const bool whole = kWhole.match(t).hasMatch();
    bool parsed = false;
    const int v = whole ? t.toInt(&parsed) : 0;
    if (ok)
        *ok = whole && parsed;
    return whole && parsed ? v : 0;
}

// In the order of the grid's columns 1 to 5; teacherCell indexes it with column - 1.
const char* kWeekdayKeys[] = {"monday", "tuesday", "wednesday", "thursday", "friday"};

} // namespace

// Index 0 is Monday and 6 is Sunday; outside that range the name is empty.
QString SchoolLifeViewState::getWeekdayNameByIndex(int index) {
    static const QStringList names{QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"), QStringLiteral("목"),
                                   QStringLiteral("금"), QStringLiteral("토"), QStringLiteral("일")};
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

// Fills weekDays with five days from the start of the selected week and returns the number of
// lessons found for the class. A day without lessons is kept with an empty list.
int SchoolLifeViewState::processTimetableCodes(const QList<Json>& rows, const QString& d, const QString& g,
                                               const QString& c) {
    weekDays.clear();
    weekStart = weekStartOf(selectedDate);
    int count = 0;
    for (int i = 0; i < 5; ++i) {
        const QDate date = weekStart.addDays(i).date();
        SchoolLifeDayRecord day;
        day.date = date.toString(QStringLiteral("yyyyMMdd"));
        // dayOfWeek() counts Monday as 1, the names start at 0.
        day.weekday = getWeekdayNameByIndex(date.dayOfWeek() - 1);
        for (const Json& row : rows) {
            // The fields are compared as text, so a class has to be written the same way in the
            // rows and in the option.
            if (text(row, "dept") != d || text(row, "grade") != g || text(row, "class_n") != c ||
                text(row, "all_ti_ymd") != day.date)
                continue;
            // wholeNumber gives 0 for a period that is no number, so this drops those rows along
            // with periods below 1.
            if (wholeNumber(text(row, "per")) < 1)
                continue;
            day.subjects.append(SchoolLifeSubject{text(row, "per"), text(row, "subject")});
            ++count;
        }
        // Sorted by value, as text would put 10 before 2. getMaxPerCountOfWeek relies on the last
        // lesson having the highest period; rows with equal periods keep their order.
        std::stable_sort(day.subjects.begin(), day.subjects.end(), [](const SchoolLifeSubject& a, const SchoolLifeSubject& b) {
            return wholeNumber(a.per) < wholeNumber(b.per);
        });
        weekDays.append(day);
    }
    return count;
}

// dayIndex 0 is Monday. When several lessons share a period the first one is given; a free period
// gives an empty string.
QString SchoolLifeViewState::getSubjectForPeriodAndDay(int period, int dayIndex) const {
    const QString name = getWeekdayNameByIndex(dayIndex);
    for (const SchoolLifeDayRecord& day : weekDays) {
        if (day.weekday != name)
            continue;
        for (const SchoolLifeSubject& s : day.subjects)
            if (s.per == QString::number(period))
                return s.subject;
        return {};
    }
    return {};
}

// The highest period of the week, not the number of lessons: a day with the periods 1, 2 and 6
// counts as 6. A week without lessons gives 0.
int SchoolLifeViewState::getMaxPerCountOfWeek() const {
    int most = 0;
    for (int i = 0; i < 5; ++i) {
        const QString name = getWeekdayNameByIndex(i);
        const auto day = std::find_if(weekDays.cbegin(), weekDays.cend(),
                                      [&name](const SchoolLifeDayRecord& r) { return r.weekday == name; });
        if (day == weekDays.cend() || day->subjects.isEmpty())
            continue;
        bool ok = false;
        const int last = wholeNumber(day->subjects.last().per, &ok);
        // A last period that is no number falls back to the count of the day's lessons.
        most = std::max(most, ok ? last : int(day->subjects.size()));
    }
    return most;
}

// Creates no widget: it stores what the chat chip needs and marks the timetable as drawn, which
// the view reads at its next rebuild.
void SchoolLifeViewState::buildTimetableGridView(std::optional<QString> label, std::optional<User> user) {
    timetableDrawn = true;
    chipLabel = std::move(label);
    chipUser = std::move(user);
    requestRedraw();
}

void SchoolLifeViewState::redrawTimeTable(const QString& d, const QString& g, const QString& c,
                                          std::optional<QString> description, std::optional<User> user) {
    if (!shown)
        return;
    // 390 is the width at scale 1: 585 gives 1.5, and 1000 is held at 2.
    fontScale = std::clamp(windowWidth / 390.0, 0.5, 2.0);
    dept = d;
    grade = g;
    classNumber = c;
    subjectCount = processTimetableCodes(timetableRows, d, g, c);
    // With no lesson for the class this is false while timetableDrawn becomes true, so the view
    // shows neither the timetable nor its page of empty information.
    hasTimetable = subjectCount > 0;
    buildTimetableGridView(std::move(description), std::move(user));
}

void SchoolLifeViewState::_updateTimeTable(TimetableType mode) {
    if (!shown)
        return;
    timetableMode = mode;
    if (!classOptions.isEmpty())
        if (const SchoolLifeClassOption* o = optionWithLabel(selectedClassLabel)) {
            // Copied because the pointer leads into classOptions and would dangle if that list
            // were refilled during the call.
            const SchoolLifeClassOption option = *o;
            redrawTimeTable(option.dept, option.grade, option.class_n, option.description, option.userinfo);
            return;
        }
    // Without a matching class the lessons stay as they are, but the new mode still has to be
    // shown.
    requestRedraw();
}

// The group counts as a school when its type text contains SCH or the user's group code is 1.
bool SchoolLifeViewState::classPickerAvailable() const {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const bool school = central.currentGroup.groupTypeText.contains(QStringLiteral("SCH")) ||
                        me()->groupCode == QLatin1String("1");
    return school && !classOptions.isEmpty();
}

// Same school test as the class picker, but it asks for the user type 1 instead of a filled class
// list.
bool SchoolLifeViewState::teacherPickerAvailable() const {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const bool school = central.currentGroup.groupTypeText.contains(QStringLiteral("SCH")) ||
                        me()->groupCode == QLatin1String("1");
    return school && me()->userType == QLatin1String("1");
}

// The chosen mode is not enough: without teacher timetables the grid falls back to the class.
bool SchoolLifeViewState::teacherMode() const {
    return me()->userType == QLatin1String("1") && !teacherTimetables.isEmpty() &&
           timetableMode == TimetableType::teacher;
}

void SchoolLifeViewState::chooseClassLabel(const QString& label) {
    if (!shown || label.isEmpty())
        return;
    // Stored before the search, so the label is kept even if no option carries it.
    selectedClassLabel = label;
    if (const SchoolLifeClassOption* o = optionWithLabel(label)) {
        const SchoolLifeClassOption option = *o;
        redrawTimeTable(option.dept, option.grade, option.class_n, option.description, option.userinfo);
    }
    requestRedraw();
}

void SchoolLifeViewState::chooseTeacher(const QString& name) {
    if (!shown || name.isEmpty())
        return;
    // teacherCell reads this name while the grid is being painted, so storing it and redrawing is
    // enough to change the cells.
    selectedTeacher = name;
    if (const SchoolLifeClassOption* o = optionWithLabel(selectedClassLabel)) {
        const SchoolLifeClassOption option = *o;
        redrawTimeTable(option.dept, option.grade, option.class_n, option.description, option.userinfo);
    }
    requestRedraw();
}

// Walks teacher name, classinfo, weekday and period, for example "classinfo", "monday", "3".
// Column 0 holds the period numbers, so lessons are in 1 to 5. A missing step gives an empty cell.
SchoolLifeViewState::TeacherCell SchoolLifeViewState::teacherCell(int period, int column) const {
    if (teacherTimetables.isEmpty() || column < 1 || column > 5)
        return {};
    const Json& all = teacherTimetables.first();
    const std::string who = selectedTeacher.toStdString();
    // Each level is tested before it is indexed, since operator[] on a const object requires the
    // key to exist.
    if (!all.is_object() || !all.contains(who) || !all[who].is_object())
        return {};
    const Json& teacher = all[who];
    if (!teacher.contains("classinfo") || !teacher["classinfo"].is_object())
        return {};
    const Json& info = teacher["classinfo"];
    const char* key = kWeekdayKeys[column - 1];
    if (!info.contains(key) || !info[key].is_object())
        return {};
    const std::string per = std::to_string(period);
    if (!info[key].contains(per) || !info[key][per].is_object())
        return {};
    const Json& lesson = info[key][per];
    TeacherCell cell;
    cell.dept = text(lesson, "dept");
    const bool hasSn = lesson.contains("sn"), hasGn = lesson.contains("gn"), hasCn = lesson.contains("cn");
    // Without a department the class goes on its own line: 수학, 2 and 3 give 수학, a line break and
    // "2-3". With one the line reads "수학 2-3", and the department is drawn below it.
    if (hasSn)
        cell.main = text(lesson, "sn") + (cell.dept.isEmpty() ? QStringLiteral("\n") : QStringLiteral(" "));
    if (hasGn)
        cell.main += text(lesson, "gn");
    // A class number follows the grade with a dash; a grade alone gets 학년, as in "2학년".
    if (hasCn)
        cell.main += QStringLiteral("-") + text(lesson, "cn");
    else if (hasGn)
        cell.main += QStringLiteral("학년");
    return cell;
}

// The pointer leads into classOptions and holds until that list changes. Of two options with the
// same label the first is found.
const SchoolLifeClassOption* SchoolLifeViewState::optionWithLabel(const QString& label) const {
    for (const SchoolLifeClassOption& o : classOptions)
        if (o.label == label)
            return &o;
    return nullptr;
}

// Periods above 7 share the last colour.
QColor SchoolLifeViewState::timeSequenceColor(int period) {
    static const QList<QColor> colors{QColor(0xF9, 0x8F, 0x8F), QColor(0xF9, 0x8F, 0x8F), QColor(0xFA, 0xB7, 0x7D),
                                      QColor(0xFA, 0xD4, 0x7D), QColor(0x8D, 0xE4, 0x85), QColor(0x9D, 0xB4, 0xEA),
                                      QColor(0x92, 0xA0, 0xC5), QColor(0xB4, 0x8B, 0xD6)};
    return colors.at(std::clamp(period, 0, 7));
}

// Index 0 colours the corner cell, 1 to 5 the weekdays.
QColor SchoolLifeViewState::weeklySequenceColor(int column) {
    static const QList<QColor> colors{QColor(0x9D, 0xB4, 0xEA), QColor(0xB9, 0xB9, 0xB9), QColor(0xF8, 0x7D, 0x7D),
                                      QColor(0x7D, 0xC7, 0xFD), QColor(0xBD, 0xA4, 0x88), QColor(0xFC, 0xC2, 0x7D)};
    return colors.at(std::clamp(column, 0, 5));
}
