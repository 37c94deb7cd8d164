#pragma once

#include "models/model_user.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The yearly roster import: staff and student rows of a workbook or CSV files become the group's
// new user records, with the our-rooms of each person derived from department and homeroom.

// A cell position in a roster read from a CSV file (-1 while nothing is found).
struct CoordPos {
    int row = -1;
    int column = -1;
};

struct RosterStaffRow {
    QString dept, name, duty, grade, cls, subject, prevDept;
    // The homeroom held a "-", so it names a class room.
    bool homeroomSplit = false;
};

struct RosterStudentRow {
    QString grade, cls, number, name, prevCls, prevNumber;
};

// The record times of an import: "yyyy년 MM월 dd일 AP hh시 mm분" in Korean.
QString rosterRecordTime(const QDateTime& t);
// A day count as month-day ("3-2" for 45353), none when it gives no date.
std::optional<QString> excelDateFixFromDateTime(qint64 n, bool date1904 = false);
// Line breaks become ", ", then each pair of spaces one space.
QString rosterDuty(const QString& cell);
// The homeroom's grade and class. A whole number above 366 is a day count the spreadsheet made of
// "3-2" and is repaired first; smaller numbers are a grade. `keepNull` keeps a "null" part (CSV).
RosterStaffRow& rosterSetHomeroom(RosterStaffRow& row, const QString& cell, bool keepNull, bool date1904,
                                  QStringList* log);

// The import's own list. Staff are compared with staff, students with students; a repeated person
// that differs is set aside, and stays so for the rest of the import.
class RosterBuilder {
public:
    void reset(const QString& groupcode);
    void setTimes(const QString& insertTime, const QString& modifyTime);
    void addStaff(const RosterStaffRow& row);
    void addStudent(const RosterStudentRow& row);
    // Room for that many more rows of each kind (a sheet about to be read).
    void reserve(qsizetype staffRows, qsizetype studentRows);

    int staffCount() const { return m_staff; }
    int studentCount() const { return m_students; }
    // The names set aside, in the order they were met.
    QStringList setAside() const { return m_setAsideNames; }
    UserList records() const;

private:
    void takeOut(int slot);
    UserPtr newRecord();
    QString m_groupcode;
    QString m_insertTime, m_modifyTime;
    UserPtr m_prototype; // what every record of the current times starts as
    std::vector<UserPtr> m_slots; // nullptr: taken out
    QHash<QString, int> m_staffByName;
    QHash<QString, int> m_studentByKey;
    QHash<std::pair<QString, QString>, QString> m_classRooms; // (grade, class) → room name
    QSet<QString> m_staffAside, m_studentAside;
    QStringList m_setAsideNames;
    int m_staff = 0, m_students = 0;
};

// The texts after the reading; `confirm` false means the failure dialog. A workbook with records
// always gets the first text.
struct RosterOutcome {
    bool confirm = false;
    QString text;
};
RosterOutcome rosterOutcome(int staff, int students, const QStringList& setAside, const QString& unit,
                            bool workbook = false);

// What a workbook gave: the records and counts, or the failing message and its dialog.
struct RosterReadResult {
    enum class Kind { records, readFailure, failure };
    Kind kind = Kind::failure;
    QString message;
    QStringList log; // debug lines, in order
    UserList records;
    int staff = 0, students = 0;
    QStringList setAside;
};

inline const QString kRosterStaffSheet = QStringLiteral("전체교직원");
inline const QString kRosterStudentSheet = QStringLiteral("전체학생");
QString rosterReadFailureText(const QString& reason);  // bytes are no workbook
QString rosterOpenFailureText(const QString& reason);  // the file cannot be read
extern const QString kRosterCsvEncodingText;

// Reads, checks and builds a whole workbook; safe off the UI thread (it touches no shared state).
RosterReadResult importRosterWorkbook(const QByteArray& bytes, const QString& groupcode, const QDateTime& now,
                                      const QString& unit);
// The same from a file, refusing one over 64 MiB before reading it.
RosterReadResult importRosterWorkbookFile(const QString& path, const QString& groupcode, const QDateTime& now,
                                          const QString& unit);

// The first title field of a CSV roster: "부서" marks staff, "학년" students; one table at most.
void findRosterCsvTitles(const QList<QStringList>& records, CoordPos* staff, CoordPos* student);
// Builds one CSV table's records below its title (emptying the list first for a first file); the
// table's own count.
int csv_upload_teacherData(RosterBuilder& builder, CoordPos place, int cntTypeCount,
                           const QList<QStringList>& records, const QDateTime& now, QStringList* log);
int csv_upload_studentData(RosterBuilder& builder, CoordPos place, int cntTypeCount,
                           const QList<QStringList>& records, const QDateTime& now);
