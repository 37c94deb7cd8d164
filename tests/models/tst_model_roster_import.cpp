/*
 * Builds small workbooks and CSV texts in memory, runs them through the roster readers and
 * compares the exact messages, the outcome kind and the resulting user records. Workbook cases
 * enter through one import helper with a fixed group code and clock, so whole messages and JSON
 * texts can be compared literally. Other tests call the inner steps directly: reading a cell,
 * splitting a homeroom, merging rows in the builder, wording the outcome, parsing CSV and locating
 * its tables. The test methods share only the fixed clock and the row fixtures at the top, so they
 * do not depend on each other's order.
 */
#include "support/roster_workbooks.h"

#include "models/model_roster_import.h"
#include "utilities/roster_csv.h"
#include "utilities/roster_workbook.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

// Reading roster workbooks and CSV files, the checks with their messages, and the records built.
namespace {

using namespace roster_books;
using Kind = RosterReadResult::Kind;

// Fixed so that the insert and modify times in the expected JSON can be written out: this value
// becomes "2026년 03월 02일 오전 09시 05분".
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 5));

// The last argument is the counting word that follows each number in the messages, as in "(교직원 2
// 명)".
RosterReadResult import(const QByteArray& bytes) { return importRosterWorkbook(bytes, "1001", kNow, "명"); }

// Cells follow the title order department, name, duty, homeroom, subject, last year's department,
// last year's duty. The first row has a line break in its duty, which must come out as "교무, 기획";
// the second leaves its homeroom and subject blank, so it tests a sparse person.
QList<QStringList> staffRows() {
    return {{"교무부", "김교무", "교무\n기획", "3-2", "국어", "교무부", "교무"},
            {"행정실", "이행정", "", "", "", "행정실", ""}};
}
// Cells are grade, class, number, name, last year's class and last year's number. The first row
// marks its figures with "#" and the second gives plain text, yet both students must land in the
// same room, "3학년 2반".
QList<QStringList> studentRows() {
    return {{"#3", "#2", "#1", "박학생", "#1", "#5"}, {"3", "2", "2", "최학생", "1", "7"}};
}

// Flattens each user to "name|rooms", so one list comparison checks who was built, in what order,
// and with which rooms. A user without rooms ends in a bare "|".
QStringList names(const UserList& list) {
    QStringList out;
    for (const UserPtr& u : list)
        out << u->userName + u'|' + u->userroomour;
    return out;
}

} // namespace

class TestRosterImport : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a file with its outcome kind and full message. Two kinds of refusal are kept
    // apart: failure means the file was read but its roster content is unusable, and readFailure
    // means that reading broke off, with the technical reason appended to a common opening text.
    void workbookChecks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const SheetRows staff = rosterSheet("전체교직원", staffTitles(), staffRows());
        const SheetRows students = rosterSheet("전체학생", studentTitles(), studentRows());
        const QString ok = "새로운 우리의 방이 생성되고 기존 우리의 방은 나만의 방으로 이동합니다.\n업로드 정보 ";
        QTest::newRow("both sheets") << xlsx({staff, students}) << int(Kind::records) << ok + "(교직원 2 명), (학생 2 명)";
        // A sheet with an unrelated name is passed over, and one roster sheet is enough. The
        // absent staff sheet counts as 0 people instead of stopping the import.
        QTest::newRow("students only") << xlsx({{"표지", {{"x"}}}, students}) << int(Kind::records)
                                       << ok + "(교직원 0 명), (학생 2 명)";
        QTest::newRow("staff only") << xlsx({staff}) << int(Kind::records) << ok + "(교직원 2 명), (학생 0 명)";
        QTest::newRow("no roster sheet") << xlsx({{"Sheet1", {{"x"}}}}) << int(Kind::failure)
                                         << "'전체교직원' 또는 '전체학생' 시트가 존재하지 않습니다.";
        // The titles stand in the fourth row, so keeping indexes 0 to 3 leaves a sheet with titles
        // and no people. That is reported for the sheet itself, before any counting of users.
        SheetRows four = staff;
        four.rows = four.rows.mid(0, 4);
        QTest::newRow("four rows") << xlsx({four}) << int(Kind::failure) << "'전체교직원' 시트에 정보가 존재하지 않습니다.";
        // Here a fifth row exists, so the check for an empty sheet passes. The row has a
        // department but no name and builds nobody, and the failure comes from the later total of
        // 0 staff and 0 students.
        SheetRows noName = rosterSheet("전체교직원", staffTitles(), {{"교무부", "", "x"}});
        QTest::newRow("five rows without a name") << xlsx({noName}) << int(Kind::failure)
                                                  << "사용자 정보를 찾지 못했어요. (교직원 0 명), (학생 0 명) 작성하신 사용자 목록을 다시 확인해주세요.";
        // One title at a time is spoiled, and the message must name exactly that one. Index i + 1
        // skips the unused first column, so i = 1 blanks "이름" in column C.
        const QStringList staffKeys = {"부서", "이름", "담당업무", "담임반", "과목", "전년도 부서", "전년도 담당업무"};
        for (int i = 0; i < staffKeys.size(); ++i) {
            QStringList t = staffTitles();
            // A trailing space is enough to make "부서" count as absent, so a title is not trimmed
            // before it is compared.
            t[i + 1] = i == 0 ? "부서 " : QString();
            QTest::newRow(qPrintable("staff title " + staffKeys.at(i)))
                << xlsx({rosterSheet("전체교직원", t, staffRows())}) << int(Kind::failure)
                << "'전체교직원' 시트에 '" + staffKeys.at(i) + "' 정보가 존재하지 않습니다.";
        }
        // The staff sheet in these files is valid, which shows that a bad student sheet stops the
        // whole import instead of leaving the staff to be imported alone.
        const QStringList studentKeys = {"학년", "반", "번호", "이름", "작년 반", "작년 번호"};
        for (int i = 0; i < studentKeys.size(); ++i) {
            QStringList t = studentTitles();
            // "작년" is the beginning of both "작년 반" and "작년 번호" but must satisfy neither: a partial
            // title is no match.
            t[i + 1] = "작년";
            QTest::newRow(qPrintable("student title " + studentKeys.at(i)))
                << xlsx({staff, rosterSheet("전체학생", t, studentRows())}) << int(Kind::failure)
                << "'전체학생' 시트에 '" + studentKeys.at(i) + "' 정보가 존재하지 않습니다.";
        }
        const QString readFail = "파일을 읽는 중 오류가 발생했습니다. 입력내용을 확인해 주세요.\n 내용: ";
        // CSV text given to the workbook reader is refused by its content. The import helper
        // passes no file name that could tell the formats apart.
        QTest::newRow("not a zip") << QByteArray("부서,이름\n") << int(Kind::readFailure)
                                   << readFail + "not a zip archive (Not a zip archive)";
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png.append(QByteArray(64, '\0'));
        QTest::newRow("a picture") << png << int(Kind::readFailure) << readFail + "not a zip archive (Not a zip archive)";
        // A proper zip archive is still no workbook. Reading starts from the workbook's
        // relationship part, so that is the part the message names.
        QTest::newRow("zip without workbook") << zipOf({{"a.txt", "x"}}) << int(Kind::readFailure)
                                              << readFail + "xl/_rels/workbook.xml.rels is missing";
        // A formula that was never calculated, and an error value, in cells that are read.
        const QByteArray head = "<worksheet><sheetData><row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>부서</t></is></c>"
                                "<c r=\"C4\" t=\"inlineStr\"><is><t>이름</t></is></c><c r=\"D4\" t=\"inlineStr\"><is><t>담당업무</t></is></c>"
                                "<c r=\"E4\" t=\"inlineStr\"><is><t>담임반</t></is></c><c r=\"F4\" t=\"inlineStr\"><is><t>과목</t></is></c>"
                                "<c r=\"G4\" t=\"inlineStr\"><is><t>전년도 부서</t></is></c><c r=\"H4\" t=\"inlineStr\"><is><t>전년도 담당업무</t></is></c></row>";
        // Row 12 directly follows row 4 in the XML, so the position must come from the cell's own
        // reference and not from counting elements. A formula without a stored result cannot be
        // evaluated here, and the message gives the sheet and cell so that the user can find it.
        QTest::newRow("formula without a value")
            << handMade("전체교직원", head + "<row r=\"12\"><c r=\"C12\"><f>A1&amp;B1</f></c></row></sheetData></worksheet>")
            << int(Kind::readFailure) << readFail + "'전체교직원' 시트 C12 (a formula without a cached value)";
        // The row has a name and would otherwise build a person. The error value in its subject
        // cell ends the read instead of being taken as text or as a blank.
        QTest::newRow("error value")
            << handMade("전체교직원", head + "<row r=\"5\"><c r=\"C5\" t=\"inlineStr\"><is><t>김</t></is></c>"
                                             "<c r=\"F5\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row></sheetData></worksheet>")
            << int(Kind::readFailure) << readFail + "'전체교직원' 시트 F5 (#DIV/0!)";
        // A DOCTYPE can declare entities that expand without bound, so the part is refused for
        // having one, whether or not an entity is used.
        QTest::newRow("doctype")
            << handMade("전체교직원", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><worksheet/>") << int(Kind::readFailure)
            << readFail + "xl/worksheets/sheet1.xml: a DOCTYPE is not allowed";
        // 65 MiB of zeros deflate to a few dozen KiB; reading stops at the limit.
        QTest::newRow("bomb") << handMade("전체교직원", QByteArray(65 * 1024 * 1024, ' ')) << int(Kind::readFailure)
                              << readFail + "xl/worksheets/sheet1.xml inflates to more than 64 MiB";
        // The row element is empty and is the only one in the sheet. Its number alone, one above
        // the limit of 100000, is enough for the refusal.
        QTest::newRow("too many rows")
            << handMade("전체교직원", "<worksheet><sheetData><row r=\"100001\"/></sheetData></worksheet>") << int(Kind::readFailure)
            << readFail + "xl/worksheets/sheet1.xml: more than 100000 rows";
    }
    // The message is compared before the kind because a wrong text tells more about what went
    // wrong. The last comparison ties the two results together: records are present exactly when
    // the kind is records, so a refused file never hands over a partial list.
    void workbookChecks() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QVERIFY(!bytes.isEmpty());
        const RosterReadResult r = import(bytes);
        QCOMPARE(r.message, message);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.records.isEmpty(), kind != int(Kind::records));
    }

    // Every value rule on a real workbook, and one record in the form it is sent.
    void workbookRecords() {
        SheetRows staff = rosterSheet("전체교직원", staffTitles(), staffRows());
        // Index 5 is the second person, and this form writes the empty column A itself. The number
        // 45353 is the day count of 2 March 2024, what a spreadsheet makes of a typed "3-2"; month
        // and day are turned back into grade 3 and class 2. The subject "null" must read as empty.
        staff.rows[5] = QStringList{QString(), "행정실", "이행정", QString(), "#45353", "null"}; // G, H absent
        const RosterReadResult r = import(xlsx({staff, rosterSheet("전체학생", studentTitles(), studentRows())}));
        QCOMPARE(int(r.kind), int(Kind::records));
        // Staff come before students. A staff member's rooms are the department, the homeroom
        // class and the grade's homeroom teachers; a student gets the class room alone.
        QCOMPARE(names(r.records), (QStringList{"김교무|교무부,3학년 2반,3학년 담임", "이행정|행정실,3학년 2반,3학년 담임",
                                                "박학생|3학년 2반", "최학생|3학년 2반"}));
        // With the cell for last year's department absent, this member gets "0". The first staff
        // member, whose cell is filled, carries the department name "교무부" here instead.
        QCOMPARE(r.records.at(1)->isnew, QString("0"));
        QCOMPARE(r.records.at(1)->subject, QString());
        // Turning a day count back into a class rewrites what the user entered, so it has to leave
        // a trace in the log.
        QVERIFY(r.log.contains("excelDateFixFromDateTime(45353)"));
        // The whole text is compared, so the order of members, the null password flag and the
        // empty lists are checked together with the values. The two lines of the duty cell are
        // joined by ", ".
        QCOMPARE(QString::fromStdString(r.records.at(0)->toJson().dump()),
                 QString(R"({"resultcode":"1001","message":"","groupcode":"1001","provider":"","email":"","haspassword":null,)"
                         R"("usercode":"0","username":"김교무","userdesc":"","usergrade":"3","userclass":"2","usernumber":"",)"
                         R"("userimage":"0","userimagebg":"0","usertype":"1","userdept":"교무부","userduty":"교무, 기획",)"
                         R"("subject":"국어","isnew":"교무부","userclassold":"","usernumberold":"","relationusercodes":[],)"
                         R"("blockedusercodes":[],"blockersusercodes":[],"userroomour":"교무부,3학년 2반,3학년 담임",)"
                         R"("del_yn":"N","userinserttime":"2026년 03월 02일 오전 09시 05분","usermodifytime":"2026년 03월 02일 오전 09시 05분"})"));
        // Last year's class and number, given as "#1" and "#5", arrive as the texts "1" and "5".
        // The duty and subject members stay in a student's record as empty texts.
        QCOMPARE(QString::fromStdString(r.records.at(2)->toJson().dump()).contains(
                     R"("usertype":"2","userdept":"","userduty":"","subject":"","isnew":"0","userclassold":"1","usernumberold":"5")"),
                 true);
    }

    // Shared texts with runs and phonetic runs, inline strings, numbers, booleans, date1904.
    void cellTypes() {
        // Shared texts are addressed by a zero-based index. Cell B2 refers to 1, so it gets the
        // second entry, whose runs "김" and "교무" join to "김교무" while the phonetic reading is left
        // out.
        const QByteArray shared = "<sst><si><t>부서</t></si><si><r><t>김</t></r><r><t>교무</t></r><rPh><t>キム</t></rPh></si></sst>";
        const QByteArray sheet = "<worksheet><sheetData><row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"inlineStr\"><is><r><t>가</t></r><rPh><t>ka</t></rPh></is></c>"
                                 "<c r=\"D2\"><v>3.50</v></c><c r=\"E2\" t=\"b\"><v>1</v></c><c r=\"F2\" t=\"str\"><f>X</f><v>계산</v></c><c r=\"G2\"/></row></sheetData></worksheet>";
        QString error;
        std::optional<xlsx_read::Workbook> book =
            xlsx_read::Workbook::open(handMade("S", sheet, shared, "<workbookPr date1904=\"1\"/>"), &error);
        QVERIFY2(book, qPrintable(error));
        QVERIFY(book->date1904());
        const std::optional<xlsx_read::Sheet> s = book->sheet("S", &error);
        QVERIFY2(s, qPrintable(error));
        // Rows and columns count from 1, so (2, 2) is B2. The number 3.50 loses its trailing zero,
        // the boolean 1 reads as "TRUE", and the formula cell gives its stored result, not the
        // formula.
        QCOMPARE(s->cell(2, 2)->text, QString("김교무"));
        QCOMPARE(s->cell(2, 3)->text, QString("가"));
        QCOMPARE(s->cell(2, 4)->text, QString("3.5"));
        QCOMPARE(s->cell(2, 5)->text, QString("TRUE"));
        QCOMPARE(s->cell(2, 6)->text, QString("계산"));
        // A cell that is written without content is found but has no value; a cell that is not
        // written at all is not found. Readers of a sheet have to handle both.
        QVERIFY(s->cell(2, 7) && !s->cell(2, 7)->hasValue);
        QVERIFY(!s->cell(2, 8));
        QCOMPARE(s->lastRow, 2);
    }

    // A homeroom cell is split at "-" into grade and class. Text without a dash stays whole in the
    // grade and leaves the split flag false, as "3반" shows.
    void homeroom_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<bool>("split");
        QTest::newRow("3-2") << "3-2" << false << false << "3" << "2" << true;
        QTest::newRow("day count") << "45353" << false << false << "3" << "2" << true;
        // The 1904 calendar starts 1462 days later, so the same 2 March 2024 is stored as 43891.
        // Without the workbook's calendar flag it would be read as a different day.
        QTest::newRow("day count 1904") << QString::number(45353 - 1462) << false << true << "3" << "2" << true;
        QTest::newRow("spaces") << " 2-1 " << false << false << "2" << "1" << true;
        // Small numbers must not be taken for dates: 3 is a grade, and 366 is still kept as
        // entered.
        QTest::newRow("plain 3 stays a grade") << "3" << false << false << "3" << "" << false;
        QTest::newRow("366 is no date") << "366" << false << false << "366" << "" << false;
        QTest::newRow("3반") << "3반" << false << false << "3반" << "" << false;
        QTest::newRow("empty") << "" << false << false << "" << "" << false;
        // In a workbook a part that reads "null" becomes empty, while a CSV keeps the word. The
        // split counts as done in both cases, because the dash was there.
        QTest::newRow("null part") << "null-2" << false << false << "" << "2" << true;
        QTest::newRow("null part in a CSV") << "null-2" << true << false << "null" << "2" << true;
        // Only the first two parts are used; the third is dropped without an error.
        QTest::newRow("three parts") << "1-2-3" << false << false << "1" << "2" << true;
    }
    void homeroom() {
        QFETCH(QString, cell);
        QFETCH(bool, csv);
        QFETCH(bool, date1904);
        RosterStaffRow row;
        // The null argument stands where a log could be given, so the splitting has to work
        // without one.
        rosterSetHomeroom(row, cell, csv, date1904, nullptr);
        QTEST(row.grade, "grade");
        QTEST(row.cls, "cls");
        QTEST(row.homeroomSplit, "split");
    }

    void merges_data() {
        QTest::addColumn<QList<QStringList>>("rows"); // "s" staff: dept,name,duty,homeroom,subject; "t" student: grade,class,number,name
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("setAside");
        // Rows that agree in all but the department are one person. The second department goes to
        // the end of the rooms, after the homeroom entries, and the class rooms are not repeated.
        QTest::newRow("two departments") << QList<QStringList>{{"s", "교무부", "김", "담임", "3-2", "국어"}, {"s", "방과후부", "김", "담임", "3-2", "국어"}}
                                         << QStringList{"김|교무부,3학년 2반,3학년 담임,방과후부"} << QStringList{};
        // An empty second department is appended like any other, which leaves the trailing comma
        // in "교무부,".
        QTest::newRow("second department empty") << QList<QStringList>{{"s", "교무부", "김", "", "", ""}, {"s", "", "김", "", "", ""}}
                                                 << QStringList{"김|교무부,"} << QStringList{};
        // The duties x and y contradict each other under one name, so the name is withdrawn. The
        // third row equals the first but does not bring it back, and the person in department B is
        // not affected.
        QTest::newRow("different duties, set aside for good")
            << QList<QStringList>{{"s", "A", "김", "x", "", ""}, {"s", "A", "김", "y", "", ""}, {"s", "A", "김", "x", "", ""}, {"s", "B", "이", "", "", ""}}
            << QStringList{"이|B"} << QStringList{"김"};
        // Students are not merged as staff are: identical rows withdraw the student. Three rows
        // still give a single entry in the list of names set aside.
        QTest::newRow("same students") << QList<QStringList>{{"t", "3", "2", "1", "박"}, {"t", "3", "2", "1", "박"}, {"t", "3", "2", "1", "박"}}
                                       << QStringList{} << QStringList{"박"};
        QTest::newRow("same name, other class") << QList<QStringList>{{"t", "3", "2", "1", "박"}, {"t", "3", "1", "1", "박"}}
                                                << QStringList{"박|3학년 2반", "박|3학년 1반"} << QStringList{};
        // A shared name is compared within staff or within students, not across them, so both
        // people remain.
        QTest::newRow("staff and student apart") << QList<QStringList>{{"t", "3", "2", "1", "박"}, {"s", "교무부", "박", "", "", ""}}
                                                 << QStringList{"박|3학년 2반", "박|교무부"} << QStringList{};
        QTest::newRow("student without class") << QList<QStringList>{{"t", "3", "", "1", "박"}} << QStringList{"박|"} << QStringList{};
    }
    void merges() {
        QFETCH(QList<QStringList>, rows);
        RosterBuilder b;
        b.reset("1001");
        for (const QStringList& r : rows) {
            if (r.first() == "s") {
                RosterStaffRow s;
                s.dept = r[1], s.name = r[2], s.duty = r[3], s.subject = r[5];
                rosterSetHomeroom(s, r[4], false, false, nullptr);
                b.addStaff(s);
            } else
                b.addStudent({r[1], r[2], r[3], r[4], "", ""});
        }
        QTEST(names(b.records()), "records");
        QTEST(b.setAside(), "setAside");
        // Setting a name aside also has to take back its earlier count. Otherwise the totals shown
        // to the user would exceed the records sent.
        QCOMPARE(b.staffCount() + b.studentCount(), b.records().size());
        const RosterOutcome o = rosterOutcome(b.staffCount(), b.studentCount(), b.setAside(), "명");
        // The names set aside appear only when there is something left to confirm. With the three
        // equal students no record remains, confirm is false and the text must not list them; with
        // the person from department B left, it must.
        QCOMPARE(o.text.contains("올리지 않는 사용자: " + b.setAside().join(", ")), !b.setAside().isEmpty() && o.confirm);
    }

    void outcomes() {
        QCOMPARE(rosterOutcome(12, 300, {}, "명").text,
                 QString("새로운 우리의 방이 생성되고 기존 우리의 방은 나만의 방으로 이동합니다.\n업로드 정보 (교직원 12 명), (학생 300 명)"));
        // When one side is missing, the text asks whether to go on rather than refusing. When both
        // are missing there is nothing to confirm.
        QCOMPARE(rosterOutcome(3, 0, {}, "명").text,
                 QString("학생 정보를 찾을 수 없어요. (교직원 3 명), (학생 0 명) 초기 셋업은 모든 데이터를 입력하시는 것이 좋습니다. 이대로 진행하시겠어요?"));
        QCOMPARE(rosterOutcome(0, 4, {}, "명").text,
                 QString("교직원 정보를 찾을 수 없어요. (교직원 0 명), (학생 4 명) 초기 셋업은 모든 데이터를 입력하시는 것이 좋습니다. 이대로 진행하시겠어요?"));
        QVERIFY(!rosterOutcome(0, 0, {}, "명").confirm);
    }

    void csvParse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("records");
        // A doubled quote inside quotes gives one quote, and a quoted line break belongs to the
        // field. Unquoted 01 is treated as a number and becomes "1", while the quoted "01" keeps
        // its zero.
        QTest::newRow("CR LF, quotes, numbers")
            << QByteArray("a,\"b,\"\"c\"\"\",01\r\n\"x\ny\",\"01\",-0.50\r\n")
            << QList<QStringList>{{"a", "b,\"c\"", "1"}, {"x\ny", "01", "-0.5"}};
        // LF and a lone CR each end a record, and the final "4,," yields three fields. The literal
        // is split after the byte order mark because the digit 1 would otherwise be read as part
        // of the last hex escape.
        QTest::newRow("LF, CR, BOM, last record without break")
            << QByteArray("\xEF\xBB\xBF" "1,2\n3\r4,,") << QList<QStringList>{{"1", "2"}, {"3"}, {"4", "", ""}};
        // Text that is not a plain decimal stays exactly as written: a leading blank, an exponent,
        // a point without digits or a trailing letter prevents the conversion. The value 3.0 also
        // keeps its form.
        QTest::newRow("not numbers") << QByteArray(" 1,1e3,1.,007a,3.0") << QList<QStringList>{{" 1", "1e3", "1.", "007a", "3.0"}};
    }
    void csvParse() {
        QFETCH(QByteArray, bytes);
        QTEST(*roster_csv::parse(bytes), "records");
    }

    void csvRefused() {
        // Whether Qt can encode CP949 depends on how it was built, so the same text is also held
        // as ready bytes. These are not valid UTF-8, and the parser must refuse them rather than
        // return garbled names.
        QStringEncoder cp949("CP949");
        QByteArray korean = "부서,이름";
        if (cp949.isValid())
            korean = cp949.encode(QString("부서,이름\n"));
        else
            korean = QByteArray("\xBA\xCE\xBC\xAD,\xC0\xCC\xB8\xA7\n"); // the same text in CP949
        QVERIFY(!roster_csv::parse(korean));
        // A quote that is still open at the end, and a file one byte above the limit, also give no
        // result at all instead of a partial one.
        QVERIFY(!roster_csv::parse("a,\"b"));
        QVERIFY(!roster_csv::parse(QByteArray(roster_csv::kMaxFileBytes + 1, 'a')));
    }

    void csvTables() {
        // Gives the row and column of the staff titles, then of the student titles, counted from
        // 0. The value -1 means that the table was not found.
        auto place = [](const QByteArray& text) {
            CoordPos staff, student;
            findRosterCsvTitles(*roster_csv::parse(text), &staff, &student);
            return QList<int>{staff.row, staff.column, student.row, student.column};
        };
        QCOMPARE(place(",\n,부서,이름\n"), (QList<int>{1, 1, -1, -1}));
        QCOMPARE(place("부서,이름\n"), (QList<int>{0, 0, -1, -1}));
        QCOMPARE(place("x\n부서,이름\n"), (QList<int>{1, 0, -1, -1}));
        // "부서" one record below "학년" is not accepted as a second table, so the staff position
        // stays at -1.
        QCOMPARE(place("x\n,학년\n,부서\n"), (QList<int>{-1, -1, 1, 1}));

        const QList<QStringList> staff = *roster_csv::parse(
            ",,\n,부서,이름,담당업무,담임반,과목,전년도 부서\n,교무부,김,\"교무\r\n기획\",3-2,국어,\n,null,null\n,,이,,null-1,,null\n");
        RosterBuilder b;
        b.reset("1001");
        // Three records follow the titles but two people are counted: the one with "null" for both
        // department and name is skipped. The last has an empty department and is kept, because it
        // has a name.
        QCOMPARE(csv_upload_teacherData(b, {1, 1}, 0, staff, kNow, nullptr), 2);
        // In a CSV the word "null" survives inside a homeroom, so "null-1" gives "null학년 1반". The
        // empty department adds no leading comma.
        QCOMPARE(names(b.records()), (QStringList{"김|교무부,3학년 2반,3학년 담임", "이|null학년 1반,null학년 담임"}));
        QCOMPARE(b.records().at(0)->userduty, QString("교무, 기획"));
        // A field that is present but empty gives an empty text here, and the word "null" is
        // passed on as it stands.
        QCOMPARE(b.records().at(0)->isnew, QString());
        QCOMPARE(b.records().at(1)->isnew, QString("null"));
        // A short record reads its missing fields as empty.
        const QList<QStringList> students = *roster_csv::parse(",\n,학년,반,번호,이름\n,3,2,01,박\n,3,2\n");
        // The second record ends before the name and is not counted, so a short record is neither
        // an error nor a nameless student.
        QCOMPARE(csv_upload_studentData(b, {1, 1}, 2, students, kNow), 1);
        QCOMPARE(b.records().last()->usernumber, QString("1"));
    }
};

// The test class is declared in a .cpp file, so the code that moc generates for it has to be
// included after the class for its slots to be linked.
QTEST_GUILESS_MAIN(TestRosterImport)
#include "tst_model_roster_import.moc"
