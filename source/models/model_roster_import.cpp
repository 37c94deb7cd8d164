/*
 * Turns staff and student tables, from a workbook or from parsed CSV records, into new user
 * records. Both routes reduce a line to a staff or student row and hand it to one builder, which
 * merges or sets aside repeated people and keeps the counts. The builder needs its group code
 * first, then its times, then the rows, because each new record copies a template made from them.
 * The workbook route runs from opening the bytes to the final message in one call. The CSV route
 * is split: the title is located first, and its position tells the table reader where the columns
 * are.
 */
#include "models/model_roster_import.h"

#include "lib_data/file_url.h"
#include "utilities/roster_workbook.h"

#include <QFile>
#include <QLocale>

#include <algorithm>

namespace {

// Cells may hold this word as text in place of a value. The workbook reader turns a cell that
// reads so into an empty one, while the CSV route checks for it in the name only.
const QString kNull = QStringLiteral("null");

// The separator keeps neighbouring fields apart. Without it, grade 1 class 12 and grade 11 class 2
// would both join to "112" and two students could be taken for one.
QString studentKey(const QString& name, const QString& grade, const QString& cls, const QString& number) {
    return name + QChar(0x1F) + grade + QChar(0x1F) + cls + QChar(0x1F) + number;
}

// Department 교무부 with homeroom 3-2 gives "교무부,3학년 2반,3학년 담임". With no department the leading comma
// is left out, and a homeroom without "-" adds nothing.
QString staffRooms(const RosterStaffRow& row) {
    QString rooms = row.dept;
    if (row.homeroomSplit) {
        if (!rooms.isEmpty())
            rooms += u',';
        rooms += row.grade + QStringLiteral("학년 ") + row.cls + QStringLiteral("반,") + row.grade +
                 QStringLiteral("학년 담임");
    }
    return rooms;
}

} // namespace

// The locale is fixed to Korean so that the AM/PM part does not follow the system's language.
QString rosterRecordTime(const QDateTime& t) {
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(t, QStringLiteral("yyyy년 MM월 dd일 AP hh시 mm분"));
}

// Counts days from the base and drops the year. 45353 days after 1899-12-30 is 2 March 2024, hence
// "3-2"; with the 1904 base the same day is 43891, 1462 less. Choosing the wrong base therefore
// shifts the month and day.
std::optional<QString> excelDateFixFromDateTime(qint64 n, bool date1904) {
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Negative and very large counts are refused before any date arithmetic, and the caller then
    // keeps its original text.
    if (n < 0 || n > 3000000)
        return std::nullopt;
    const QDate d = base.addDays(n);
    if (!d.isValid())
        return std::nullopt;
    return QString::number(d.month()) + u'-' + QString::number(d.day());
}

QString rosterDuty(const QString& cell) {
    QString out = cell;
    // The two-character break has to go first; otherwise "\r\n" would be replaced twice and leave
    // ", , ".
    out.replace(QStringLiteral("\r\n"), QStringLiteral(", "));
    out.replace(u'\n', QStringLiteral(", "));
    out.replace(u'\r', QStringLiteral(", "));
    // One pass only: two spaces become one, but four become two. It also tidies the double space
    // left when a line started with a blank.
    out.replace(QStringLiteral("  "), QStringLiteral(" "));
    return out;
}

// Overwrites the grade, class and split flag and returns the same row. "3-2" gives grade 3, class
// 2 and the flag; "3" gives grade 3 alone and a log line; "45353" is first turned back into "3-2".
// An empty cell leaves all three cleared. `log` may be null.
RosterStaffRow& rosterSetHomeroom(RosterStaffRow& row, const QString& cell, bool keepNull, bool date1904,
                                  QStringList* log) {
    QString text = cell.trimmed();
    bool whole = false;
    const qlonglong n = text.toLongLong(&whole);
    // Only a count past the first year is a date; a plain 3 is grade 3.
    if (whole && n > 366) {
        if (log)
            *log << QStringLiteral("excelDateFixFromDateTime(%1)").arg(n);
        // When the number gives no date, the text stays as it was and ends up as the grade.
        if (const std::optional<QString> fixed = excelDateFixFromDateTime(n, date1904))
            text = *fixed;
    }
    row.grade.clear();
    row.cls.clear();
    row.homeroomSplit = false;
    if (text.isEmpty())
        return row;
    const QStringList parts = text.split(u'-');
    // A part that does not exist reads as empty. With `keepNull` off, "3-null" gives grade 3 and
    // an empty class, yet still counts as split. Anything after a second "-" is ignored.
    auto part = [&](int i) {
        const QString p = i < parts.size() ? parts.at(i) : QString();
        return !keepNull && p == kNull ? QString() : p;
    };
    row.grade = part(0);
    if (parts.size() > 1) {
        row.cls = part(1);
        row.homeroomSplit = true;
    } else if (log) {
        *log << QStringLiteral("homeroom without '-': %1").arg(text);
    }
    return row;
}

// Assigning a fresh builder clears the records, counts, set-aside names, template and times
// together. Times must therefore be set after this call, not before.
void RosterBuilder::reset(const QString& groupcode) {
    *this = RosterBuilder();
    m_groupcode = groupcode;
}

void RosterBuilder::setTimes(const QString& insertTime, const QString& modifyTime) {
    m_insertTime = insertTime;
    m_modifyTime = modifyTime;
    // The template carries the old times, so it is dropped and rebuilt with the next record.
    // Records already made keep theirs.
    m_prototype.reset();
}

// Sizes are added to what is already held, since a second sheet extends the same list.
void RosterBuilder::reserve(qsizetype staffRows, qsizetype studentRows) {
    m_slots.reserve(m_slots.size() + size_t(staffRows + studentRows));
    m_staffByName.reserve(m_staffByName.size() + staffRows);
    m_studentByKey.reserve(m_studentByKey.size() + studentRows);
}

// Gives each caller its own copy of the template, so filling in one person cannot alter the next.
// The template is made on first use, when the group code and times are known.
UserPtr RosterBuilder::newRecord() {
    // Every record of a table starts the same; the picture addresses are built once, not per row.
    if (!m_prototype) {
        m_prototype = std::make_shared<User>();
        User& u = *m_prototype;
        u.resultcode = m_groupcode;
        u.groupCode = m_groupcode;
        u.userCode = QStringLiteral("0");
        u.userimage = file_url::imageUrl(u"userthumb", u"0");
        u.userimagethumb = u.userimage;
        u.userimagebg = file_url::imageUrl(u"user_bg", u"0");
        u.del_yn = QStringLiteral("N");
        u.userinserttime = m_insertTime;
        u.usermodifytime = m_modifyTime;
    }
    return std::make_shared<User>(*m_prototype);
}

// The slot is emptied rather than erased, because both lookup tables store slot numbers and
// erasing would shift those behind it. The slot must still hold a record; the set-aside checks of
// the two adders ensure that.
void RosterBuilder::takeOut(int slot) {
    const UserPtr u = std::exchange(m_slots[size_t(slot)], nullptr);
    if (u->userType == QStringLiteral("1"))
        --m_staff;
    else
        --m_students;
    m_setAsideNames << u->userName;
}

// A new name is added. A repeated name with the same duty, grade, class and subject only gains
// another department among its rooms. Any other repeat removes the person, and later rows with
// that name are ignored, even one equal to the first.
void RosterBuilder::addStaff(const RosterStaffRow& row) {
    if (m_staffAside.contains(row.name))
        return;
    // A name set aside never comes back, so a name names one record that is still in the list.
    const auto known = m_staffByName.constFind(row.name);
    if (known != m_staffByName.constEnd()) {
        const int slot = *known;
        const UserPtr& found = m_slots[size_t(slot)];
        // The department is left out of the comparison because it is what may differ. The first
        // row's department and previous department stay on the record.
        if (found->userduty == row.duty && found->usergrade == row.grade && found->userclass == row.cls &&
            found->subject == row.subject) {
            // The same person in a second department.
            if (!found->userroomour.isEmpty())
                found->userroomour += u',';
            found->userroomour += row.dept;
        } else {
            takeOut(slot);
            // The name stays in the lookup table, pointing at an emptied slot. This entry stops
            // later rows before they reach it.
            m_staffAside.insert(row.name);
        }
        return;
    }
    UserPtr u = newRecord();
    u->userName = row.name;
    u->usergrade = row.grade;
    u->userclass = row.cls;
    u->userType = QStringLiteral("1");
    u->userdept = row.dept;
    u->userduty = row.duty;
    u->subject = row.subject;
    u->isnew = row.prevDept;
    u->userroomour = staffRooms(row);
    // The size before the push is the index the new record will get, so this has to come before
    // it.
    m_staffByName.insert(row.name, int(m_slots.size()));
    m_slots.push_back(std::move(u));
    ++m_staff;
}

// Name, grade, class and number together identify a student, so two students of the same name in
// different classes are both kept. A second row with all four equal is not merged: it takes out
// the first, and further ones are ignored.
void RosterBuilder::addStudent(const RosterStudentRow& row) {
    const QString key = studentKey(row.name, row.grade, row.cls, row.number);
    if (m_studentAside.contains(key))
        return;
    const auto known = m_studentByKey.constFind(key);
    if (known != m_studentByKey.constEnd()) {
        takeOut(*known);
        m_studentAside.insert(key);
        return;
    }
    UserPtr u = newRecord();
    u->userName = row.name;
    u->usergrade = row.grade;
    u->userclass = row.cls;
    u->usernumber = row.number;
    u->userType = QStringLiteral("2");
    u->userclassold = row.prevCls;
    u->usernumberold = row.prevNumber;
    // A room name needs both parts. Without a grade or class the student's rooms stay as the
    // template has them.
    if (!row.grade.isEmpty() && !row.cls.isEmpty()) {
        // A class's students share one room name.
        const std::pair<QString, QString> cls{row.grade, row.cls};
        auto room = m_classRooms.constFind(cls);
        if (room == m_classRooms.constEnd())
            room = m_classRooms.insert(cls, row.grade + QStringLiteral("학년 ") + row.cls + QStringLiteral("반"));
        u->userroomour = *room;
    }
    m_studentByKey.insert(key, int(m_slots.size()));
    m_slots.push_back(std::move(u));
    ++m_students;
}

// Lists the remaining people in the order they were added. The pointers are the builder's own, so
// a change to a returned record is seen there too.
UserList RosterBuilder::records() const {
    UserList out;
    out.reserve(m_staff + m_students);
    for (const UserPtr& u : m_slots)
        if (u)
            out << u;
    return out;
}

// Counts of zero on both sides are the only case that refuses to go on. With 12 staff and no
// students, CSV input gets the text about missing students and asks whether to proceed, whereas a
// workbook gets the normal text. In `counts` the unit fills both %3 places.
RosterOutcome rosterOutcome(int staff, int students, const QStringList& setAside, const QString& unit, bool workbook) {
    const QString counts = QStringLiteral("(교직원 %1 %3), (학생 %2 %3)").arg(staff).arg(students).arg(unit);
    RosterOutcome out;
    out.confirm = staff >= 1 || students >= 1;
    if ((staff >= 1 && students >= 1) || (workbook && out.confirm))
        out.text = QStringLiteral("새로운 우리의 방이 생성되고 기존 우리의 방은 나만의 방으로 이동합니다.\n업로드 정보 ") + counts;
    else if (staff >= 1)
        out.text = QStringLiteral("학생 정보를 찾을 수 없어요. ") + counts +
                   QStringLiteral(" 초기 셋업은 모든 데이터를 입력하시는 것이 좋습니다. 이대로 진행하시겠어요?");
    else if (students >= 1)
        out.text = QStringLiteral("교직원 정보를 찾을 수 없어요. ") + counts +
                   QStringLiteral(" 초기 셋업은 모든 데이터를 입력하시는 것이 좋습니다. 이대로 진행하시겠어요?");
    else
        out.text = QStringLiteral("사용자 정보를 찾지 못했어요. ") + counts +
                   QStringLiteral(" 작성하신 사용자 목록을 다시 확인해주세요.");
    // The set-aside names are added only when the user can still go on; the failure text stays
    // free of them.
    if (out.confirm && !setAside.isEmpty())
        out.text += QStringLiteral("\n같은 사람이 다르게 적혀 올리지 않는 사용자: ") + setAside.join(QStringLiteral(", "));
    return out;
}

QString rosterReadFailureText(const QString& reason) {
    return QStringLiteral("파일을 읽는 중 오류가 발생했습니다. 입력내용을 확인해 주세요.\n 내용: ") + reason;
}

QString rosterOpenFailureText(const QString& reason) {
    return QStringLiteral("파일을 읽을 수 없습니다. 다른 파일로 시도해 주세요.\n 내용: ") + reason;
}

const QString kRosterCsvEncodingText = QStringLiteral(
    "입련한 CSC 파일은 UTF-8 엔코딩된 포멧이 아닙니다. 엑셀에서 내려받기 또는 변환시 CSV (UTF-8) 을 사용해 주세요.");

namespace {

// Reads cell texts and reports through the return value: false means an error cell, with the
// reason in `error`. It holds only a reference and a pointer, so the sheet and the string must
// outlive it.
struct SheetReader {
    const xlsx_read::Sheet& sheet;
    QString* error;
    // The cell's text: empty when it is not stored, has no value or reads "null"; an error cell fails.
    bool text(int row, int column, QString* out, const QString& absent = QString()) const {
        return text(row, sheet.cell(row, column), column, out, absent);
    }
    // The same within a row already found (the data rows are read in sheet order).
    bool text(const xlsx_read::Row& r, int column, QString* out, const QString& absent = QString()) const {
        // The binary search relies on the row's cells being sorted by column. It may land on a
        // later column, hence the check for an exact match.
        auto c = std::lower_bound(r.cells.begin(), r.cells.end(), column,
                                  [](const xlsx_read::Cell& a, int b) { return a.column < b; });
        return text(r.row, c != r.cells.end() && c->column == column ? &*c : nullptr, column, out, absent);
    }
    // `absent` is used only when the cell is not stored. A stored cell without a value gives an
    // empty text instead, so the previous department can be "0" in one row and empty in another.
    bool text(int row, const xlsx_read::Cell* c, int column, QString* out, const QString& absent) const {
        if (!c) {
            *out = absent;
            return true;
        }
        if (c->error) {
            *error = QStringLiteral("'%1' 시트 %2 (%3)").arg(sheet.name, xlsx_read::cellName(row, column), c->text);
            return false;
        }
        *out = !c->hasValue || c->text == kNull ? QString() : c->text;
        return true;
    }
};

// The result is taken by value and handed back, so log lines gathered before the failure are kept.
// The message is shown as given and is not logged.
RosterReadResult failure(RosterReadResult r, const QString& message) {
    r.kind = RosterReadResult::Kind::failure;
    r.message = message;
    return r;
}

// For input that could not be read at all, as opposed to a roster with wrong content: the reason
// is wrapped in the fixed text and also logged.
RosterReadResult readFailure(RosterReadResult r, const QString& reason) {
    r.kind = RosterReadResult::Kind::readFailure;
    r.message = rosterReadFailureText(reason);
    r.log << r.message;
    return r;
}

} // namespace

// Checks the sheet names, then each sheet's titles, then its rows, and stops at the first failure.
// Records reach the result only at the end, so a failed import carries a message and a log but no
// partial list.
RosterReadResult importRosterWorkbook(const QByteArray& bytes, const QString& groupcode, const QDateTime& now,
                                      const QString& unit) {
    RosterReadResult r;
    QString error;
    std::optional<xlsx_read::Workbook> book = xlsx_read::Workbook::open(bytes, &error);
    if (!book)
        return readFailure(std::move(r), error);
    RosterBuilder builder;
    builder.reset(groupcode);
    builder.setTimes(rosterRecordTime(now), rosterRecordTime(now));
    const QStringList names = book->sheetNames();
    r.log << QStringLiteral("excel: %1 sheets, default sheet %2, date1904 %3")
                 .arg(names.size())
                 .arg(names.value(0))
                 .arg(book->date1904() ? QStringLiteral("true") : QStringLiteral("false"));
    for (const QString& name : names)
        r.log << QStringLiteral("table ") + name;
    if (names.isEmpty())
        return failure(std::move(r), QStringLiteral("'전체교직원' 또는 '전체학생' 시트를 찾을 수 없습니다. 또는 시트명이 앞에 제시한 표시 명과 같은지 확인해 주세요."));
    if (!names.contains(kRosterStaffSheet) && !names.contains(kRosterStudentSheet))
        return failure(std::move(r), QStringLiteral("'전체교직원' 또는 '전체학생' 시트가 존재하지 않습니다."));

    // Sheets are taken in workbook order and others are skipped. One of the two may be missing.
    // Both feed the same builder, so their records end up in one list.
    for (const QString& name : names) {
        const bool staff = name == kRosterStaffSheet;
        if (!staff && name != kRosterStudentSheet)
            continue;
        std::optional<xlsx_read::Sheet> sheet = book->sheet(name, &error);
        if (!sheet)
            return readFailure(std::move(r), error);
        const SheetReader read{*sheet, &error};
        auto missing = [&](const QString& what) {
            return QStringLiteral("'%1' 시트에 %2정보가 존재하지 않습니다.")
                .arg(name, what.isEmpty() ? QString() : QStringLiteral("'%1' ").arg(what));
        };
        // Titles stand in row 4 and people start in row 5, so a shorter sheet cannot hold anyone.
        if (sheet->lastRow < 5)
            return failure(std::move(r), missing(QString()));
        // The row count is an upper limit, as it includes the rows above the data and those
        // without a name.
        builder.reserve(staff ? qsizetype(sheet->rows.size()) : 0, staff ? 0 : qsizetype(sheet->rows.size()));
        struct Title {
            int column;
            QString text;
            bool contains;
        };
        // The columns must agree with the numbers used when reading the rows below. The last-year
        // student titles only need to contain the text, so a longer heading passes; the others
        // must match exactly.
        const QList<Title> titles =
            staff ? QList<Title>{{2, QStringLiteral("부서"), false},      {3, QStringLiteral("이름"), false},
                                 {4, QStringLiteral("담당업무"), false},  {5, QStringLiteral("담임반"), false},
                                 {6, QStringLiteral("과목"), false},      {7, QStringLiteral("전년도 부서"), false},
                                 {8, QStringLiteral("전년도 담당업무"), false}}
                  : QList<Title>{{2, QStringLiteral("학년"), false},    {3, QStringLiteral("반"), false},
                                 {4, QStringLiteral("번호"), false},    {5, QStringLiteral("이름"), false},
                                 {6, QStringLiteral("작년 반"), true},  {7, QStringLiteral("작년 번호"), true}};
        for (const Title& t : titles) {
            QString v;
            if (!read.text(4, t.column, &v))
                return readFailure(std::move(r), error);
            if (v.isEmpty() || (t.contains ? !v.contains(t.text) : v != t.text))
                return failure(std::move(r), missing(t.text));
        }
        for (const xlsx_read::Row& row : sheet->rows) {
            if (row.row < 5)
                continue;
            const xlsx_read::Row& n = row;
            QString v[7];
            // The name is read first: column 3 for staff, 5 for students. A row without one is
            // skipped before its other cells are read, so an error cell there does not stop the
            // import.
            if (!read.text(n, staff ? 3 : 5, &v[0]))
                return readFailure(std::move(r), error);
            if (v[0].isEmpty())
                continue;
            if (staff) {
                RosterStaffRow s;
                s.name = v[0];
                QString homeroom;
                // The chain stops at the first error cell, so `error` describes that one.
                if (!read.text(n, 2, &s.dept) || !read.text(n, 4, &s.duty) || !read.text(n, 5, &homeroom) ||
                    !read.text(n, 6, &s.subject) || !read.text(n, 7, &s.prevDept, QStringLiteral("0")))
                    return readFailure(std::move(r), error);
                s.duty = rosterDuty(s.duty);
                rosterSetHomeroom(s, homeroom, false, book->date1904(), &r.log);
                builder.addStaff(s);
            } else {
                RosterStudentRow s;
                s.name = v[0];
                if (!read.text(n, 2, &s.grade) || !read.text(n, 3, &s.cls) || !read.text(n, 4, &s.number) ||
                    !read.text(n, 6, &s.prevCls) || !read.text(n, 7, &s.prevNumber))
                    return readFailure(std::move(r), error);
                builder.addStudent(s);
            }
        }
    }
    // Taken after all rows, since a later repeat can lower a count that had already gone up.
    r.staff = builder.staffCount();
    r.students = builder.studentCount();
    r.setAside = builder.setAside();
    const RosterOutcome outcome = rosterOutcome(r.staff, r.students, r.setAside, unit, true);
    if (!outcome.confirm)
        return failure(std::move(r), outcome.text);
    r.kind = RosterReadResult::Kind::records;
    r.records = builder.records();
    r.message = outcome.text;
    return r;
}

// Problems with the file itself use the open-failure text; once the bytes are in hand, the result
// is that of the in-memory import.
RosterReadResult importRosterWorkbookFile(const QString& path, const QString& groupcode, const QDateTime& now,
                                          const QString& unit) {
    QFile file(path);
    RosterReadResult r;
    auto openFailed = [&](const QString& reason) {
        r.kind = RosterReadResult::Kind::readFailure;
        r.message = rosterOpenFailureText(reason);
        r.log << r.message;
        return r;
    };
    if (!file.open(QIODevice::ReadOnly))
        return openFailed(file.errorString());
    if (file.size() > xlsx_read::kMaxFileBytes)
        return openFailed(QStringLiteral("the file is larger than 64 MiB"));
    // The read has its own limit, so memory use stays bounded even if the file has grown since its
    // size was taken.
    const QByteArray bytes = file.read(xlsx_read::kMaxFileBytes + 1);
    // A failed read only shows as fewer bytes, so the error state has to be asked for separately.
    if (file.error() != QFileDevice::NoError)
        return openFailed(file.errorString());
    return importRosterWorkbook(bytes, groupcode, now, unit);
}

// Scans row by row, left to right, and ends at the first title of either kind, so at least one
// position stays at -1. The field must equal the title exactly; "부서 " with a trailing space is not
// found.
void findRosterCsvTitles(const QList<QStringList>& records, CoordPos* staff, CoordPos* student) {
    *staff = CoordPos();
    *student = CoordPos();
    for (int r = 0; r < records.size(); ++r) {
        const QStringList& fields = records.at(r);
        for (int c = 0; c < fields.size(); ++c) {
            if (fields.at(c) == QStringLiteral("부서")) {
                *staff = {r, c};
                return;
            }
            if (fields.at(c) == QStringLiteral("학년")) {
                *student = {r, c};
                return;
            }
        }
    }
}

namespace {
// CSV records may be shorter than the title row; a field past the end reads as empty.
QString field(const QStringList& record, int i) { return i < record.size() ? record.at(i) : QString(); }
} // namespace

// Columns count from the title that was found: with "부서" in column 1, the name is in 2 and the
// duty in 3. `place` must be a found position. The builder is not reset here, so it must already
// have its group code.
int csv_upload_teacherData(RosterBuilder& builder, CoordPos place, int cntTypeCount,
                           const QList<QStringList>& records, const QDateTime& now, QStringList* log) {
    (void)cntTypeCount;
    const QString insertTime = rosterRecordTime(now);
    builder.setTimes(insertTime, rosterRecordTime(now));
    const int n = place.column;
    for (int r = place.row + 1; r < records.size(); ++r) {
        const QStringList& rec = records.at(r);
        RosterStaffRow s;
        s.name = field(rec, n + 1);
        if (s.name.isEmpty() || s.name == kNull)
            continue;
        s.dept = field(rec, n);
        s.duty = rosterDuty(field(rec, n + 2));
        // Unlike in the workbook route, a "null" part is kept as text. Day counts use the 1899
        // base, as the records carry no date setting.
        rosterSetHomeroom(s, field(rec, n + 3), true, false, log);
        s.subject = field(rec, n + 4);
        s.prevDept = field(rec, n + 5);
        builder.addStaff(s);
    }
    // This is the builder's current total: people set aside are not in it, and staff it held
    // before this call are.
    return builder.staffCount();
}

// The title found is the grade, the first column, so the name lies three columns to its right.
// Rows without a name, or with the word "null" there, are skipped.
int csv_upload_studentData(RosterBuilder& builder, CoordPos place, int cntTypeCount,
                           const QList<QStringList>& records, const QDateTime& now) {
    (void)cntTypeCount;
    builder.setTimes(rosterRecordTime(now), rosterRecordTime(now));
    const int n = place.column;
    for (int r = place.row + 1; r < records.size(); ++r) {
        const QStringList& rec = records.at(r);
        RosterStudentRow s;
        s.name = field(rec, n + 3);
        if (s.name.isEmpty() || s.name == kNull)
            continue;
        s.grade = field(rec, n);
        s.cls = field(rec, n + 1);
        s.number = field(rec, n + 2);
        s.prevCls = field(rec, n + 4);
        s.prevNumber = field(rec, n + 5);
        builder.addStudent(s);
    }
    return builder.studentCount();
}
