/*
 * Runs query strings through the term splitter and the row test of the member search and compares
 * which of six sample members remain, in roster order. Each data row goes through matching(),
 * which splits the query once and then asks member by member whether the terms let the row pass.
 * The other tests check how a pasted query is rewritten for the search field and which cell key a
 * column word stands for. No page or server takes part.
 */
#include "support/vopa_test.h"

#include "views/desktop_main/admin/view_vopa_admin_manager_search.h"

#include <QHash>

// The member search's query language over a small fixed roster.
namespace {

struct Member {
    QString code;
    QString searchText; // as the central state writes it, then the room names
    QString rooms;
    QHash<QString, QString> cells;
};

// p1 has just the usertype and room cells, and its text holds 학생 inside 박학생: the plain word finds
// it, 유형:학생 does not.
const QList<Member>& roster() {
    static const QList<Member> members = {
        {"t1", "보파초 김선생 교직원 3학년 담임 교사 선생님 담임 3학년 2반 3학년2반 3학년 2반 공지방", "3학년 2반 공지방",
         {{"usertype", "교직원"}, {"usergrade", ""}, {"userclass", "2"}, {"insertdate", "2024년 3월 2일 오전 9시0분"}, {"room", "3001"}}},
        {"t2", "보파초 이교감 교직원 교무실 교감 교무실방", "교무실방",
         {{"usertype", "교직원"}, {"usergrade", ""}, {"userclass", ""}, {"insertdate", "2024년 11월 2일 오전 9시0분"}, {"room", "3002"}}},
        {"s1", "보파초 박학생 학생 1학년 3반 7번 1학년03반007번 ", "",
         {{"usertype", "학생"}, {"usergrade", "1"}, {"userclass", "3"}, {"insertdate", "2024년 10월 1일 오후 1시0분"}, {"room", ""}}},
        {"s2", "보파초 최학생 학생 2학년 13반 1번 2학년13반001번 ", "",
         {{"usertype", "학생"}, {"usergrade", "2"}, {"userclass", "13"}, {"insertdate", "2025년 3월 2일 오전 9시0분"}, {"room", ""}}},
        {"s3", "보파초 정학생 학생 3학년 30반 2번 3학년30반002번 202403", "",
         {{"usertype", "학생"}, {"usergrade", "3"}, {"userclass", "30"}, {"insertdate", "2024년 3월 5일 오전 9시0분"}, {"room", ""}}},
        {"p1", "보파초 박보호자 학부모 보호자 박학생 ", "", {{"usertype", "기타"}, {"room", ""}}},
    };
    return members;
}

QStringList matching(const QString& query) {
    const QStringList terms = adminSearchTerms(query);
    QStringList out;
    for (const Member& m : roster()) {
        const AdminSearchSubject subject{m.searchText.toLower(), m.rooms.toLower().trimmed(),
                                         [&m](const QString& key) -> std::optional<QString> {
                                             // A missing cell and an empty one differ: for 반:3 the
                                             // empty class of t2 drops the row, while p1, without
                                             // that cell, stays.
                                             const auto it = m.cells.constFind(key);
                                             if (it == m.cells.constEnd())
                                                 return std::nullopt;
                                             return *it;
                                         }};
        // A query without terms lists everybody without asking the row test.
        if (terms.isEmpty() || adminSearchRowPasses(terms, subject))
            out << m.code;
    }
    return out;
}

} // namespace

class TestAdminManagerSearch : public QObject {
    Q_OBJECT
private slots:
    void query_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("codes");
        const QStringList all{"t1", "t2", "s1", "s2", "s3", "p1"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("only spaces") << "   " << all;
        QTest::newRow("and not") << "교직원 -담임" << QStringList{"t2"};
        // Terms work on a running result from left to right: s2 comes in by 2학년 but falls out at
        // 담임.
        QTest::newRow("or then and") << "2학년,3학년 담임" << QStringList{"t1"};
        // s2 passes 3반 because its 13반 contains it; the 30반 of s3 does not.
        QTest::newRow("column and negation") << "유형:학생 -1학년 3반" << QStringList{"s2"};
        QTest::newRow("column word") << "유형:학생" << QStringList{"s1", "s2", "s3"};
        QTest::newRow("English column word") << "type:학생 -2학년" << QStringList{"s1", "s3"};
        QTest::newRow("dash in the value is no negation") << "유형:-학생" << QStringList{};
        QTest::newRow("negated column") << "-유형:학생" << QStringList{"t1", "t2", "p1"};
        QTest::newRow("lone dash") << "-" << QStringList{};
        QTest::newRow("column word without value") << "유형:" << QStringList{};
        // A row without the cell is left as the running result stands.
        QTest::newRow("padded class") << "반:3" << QStringList{"s1", "s2", "s3", "p1"};
        // The cell reads "2024년 3월 2일", so it matches although the query has no space. p1 has no
        // insertdate cell and is not expected here, unlike with 반:3.
        QTest::newRow("date without spaces") << "등록일:2024년3월" << QStringList{"t1", "s3"};
        QTest::newRow("date month is a substring test") << "등록일:2024년1" << QStringList{"t2", "s1"};
        // A dash inside a plain word negates too: what is excluded is 202403, which s3 alone has
        // in its text.
        QTest::newRow("dashed date is a negation") << "2024-03" << QStringList{"t1", "t2", "s1", "s2", "p1"};
        // The room cell of t2 is 3002, so this match comes from the room names.
        QTest::newRow("room column") << "방:교무" << QStringList{"t2"};
        QTest::newRow("room names in the text") << "교무실방" << QStringList{"t2"};
        QTest::newRow("unknown column") << "foo:bar" << all;
        QTest::newRow("unknown column or word") << "foo:bar,박보호자" << QStringList{"p1"};
        // The same two terms in another order give another result: t2 alone here, t1 and t2 in the
        // next row.
        QTest::newRow("order: not a, or b") << "-학생,교감" << QStringList{"t2"};
        QTest::newRow("order: b or not a") << "교감,-학생" << QStringList{"t1", "t2"};
        QTest::newRow("tab makes one phrase") << "박보호자\t학부모" << QStringList{"p1"};
        QTest::newRow("phrase not in the text") << "학부모\t박보호자" << QStringList{};
        QTest::newRow("new line is or") << "1학년\n2학년" << QStringList{"s1", "s2"};
        QTest::newRow("case folded") << "TYPE:학생 -3학년" << QStringList{"s1", "s2"};
    }
    void query() {
        QFETCH(QString, query);
        QFETCH(QStringList, codes);
        QCOMPARE(matching(query), codes);
    }

    void rewriting_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::newRow("tab") << "보호자\t학생" << "보호자 학생";
        QTest::newRow("pasted lines") << "1학년\n2학년" << "1학년,2학년";
        QTest::newRow("blank lines dropped") << "\n1학년\n\n2학년\n" << "1학년,2학년";
        QTest::newRow("plain text stays") << "교직원 -담임" << QString();
    }
    void rewriting() {
        QFETCH(QString, query);
        QFETCH(QString, field);
        // No rewriting counts as an empty string, hence the empty field expected for the plain
        // query.
        QCOMPARE(adminSearchRewrittenField(query).value_or(QString()), field);
    }

    void columnWords() {
        QCOMPARE(getKeyByCellName("우리의_방"), QString("room"));
        // Case and a leading dash don't matter; an unknown word gives the literal "undefined", not
        // an empty key.
        QCOMPARE(getKeyByCellName("-Dept"), QString("userdept"));
        QCOMPARE(getKeyByCellName("くみ"), QString("userclass"));
        QCOMPARE(getKeyByCellName("shuuseubi"), QString("modifydate"));
        QCOMPARE(getKeyByCellName("nothing"), QString("undefined"));
    }
};

VOPA_TEST_MAIN(TestAdminManagerSearch)
#include "tst_view_vopa_admin_manager_search.moc"
