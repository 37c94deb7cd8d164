#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_isolate.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"

#include <QTextLayout>
#include <QTest>

namespace {

// Whether `after`, laid out behind `before` on one left-to-right line, keeps its own order: each
// character further right than the one before it, and all of them right of `before`.
bool keepsItsOrder(const QString& before, const QString& after) {
    const QString line = before + after;
    QTextLayout layout(line);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(10000);
    layout.endLayout();
    // The left edge of each character of `after`, in the direction it is drawn; the controls have
    // no width.
    double last = -1;
    for (qsizetype i = before.size(); i < line.size(); ++i) {
        if (line.at(i).category() == QChar::Other_Format)
            continue;
        const double x = std::min(l.cursorToX(int(i)), l.cursorToX(int(i + 1)));
        if (x <= last)
            return false;
        last = x;
    }
    for (qsizetype i = 0; i < before.size(); ++i)
        if (l.cursorToX(int(i)) > l.cursorToX(int(before.size())) + 0.5)
            return false;
    return true;
}

const QString kAfter = QStringLiteral(" 다음 글 after (3)");

} // namespace

class TestLibVopaIsolate : public QObject {
    Q_OBJECT

private slots:
    void followingTextKeepsItsOrder_data() {
        QTest::addColumn<QString>("written");
        // The fixture: left bare, the overrides turn what follows (the others may or may not show it).
        QTest::addColumn<bool>("reordersUnisolated");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Egnp.exe") << true;
        QTest::newRow("right-to-left embedding") << QStringLiteral("\u202Bgnp.exe") << false;
        QTest::newRow("an isolate left open") << QStringLiteral("\u2067abc") << false;
        QTest::newRow("an isolate end before an override") << QStringLiteral("\u2069\u202Egnp.exe") << true;
        QTest::newRow("override and embedding nested") << QStringLiteral("a\u202B\u202Eb c") << true;
        QTest::newRow("closed override") << QStringLiteral("\u202Egnp\u202C.exe") << false;
        QTest::newRow("plain Korean") << QStringLiteral("김선생") << false;
    }
    void followingTextKeepsItsOrder() {
        QFETCH(QString, written);
        QFETCH(bool, reordersUnisolated);
        if (reordersUnisolated)
            QVERIFY(!keepsItsOrder(written, kAfter));
        QVERIFY(keepsItsOrder(vopaIsolated(written), kAfter));
        // Shown as written inside: only the isolates around it (and a stray end) differ.
        const auto bare = [](QString t) { return t.remove(QChar(0x2068)).remove(QChar(0x2069)).remove(QChar(0x2067)); };
        QCOMPARE(bare(vopaIsolated(written)), bare(written));
    }

    void emptyAndBareTexts() {
        QCOMPARE(vopaIsolated(QString()), QString());
        QCOMPARE(vopaIsolated(QStringLiteral("a")), QStringLiteral("\u2068a\u2069"));
        QCOMPARE(vopaIsolated(QStringLiteral("\u2067a")), QStringLiteral("\u2068\u2067a\u2069\u2069"));
        QCOMPARE(vopaIsolated(QStringLiteral("a\u2069b")), QStringLiteral("\u2068ab\u2069"));
    }

    // A name with an override: on screen the school roles after it stay as they are; the name as
    // records and signals carry it is unchanged.
    void shownNamesIsolateEachPart_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("roles");
        QTest::newRow("student") << "2" << " 3-2-15";
        QTest::newRow("homeroom teacher") << "1" << " 과학 3-2";
        QTest::newRow("general with a department") << "3" << " 행정실";
    }
    void shownNamesIsolateEachPart() {
        QFETCH(QString, type);
        QFETCH(QString, roles);
        VopaUserNaming u;
        u.usertype = type;
        u.username = QStringLiteral("\u202Egnp.exe");
        u.subject = QStringLiteral("과학");
        u.usergrade = QStringLiteral("3");
        u.userclass = QStringLiteral("2");
        u.usernumber = QStringLiteral("15");
        u.userdept = QStringLiteral("행정실");
        const QString stored = getUserNameFromInfomation(u);
        QCOMPARE(stored, u.username + roles);
        QVERIFY(!keepsItsOrder(u.username, roles));
        const QString shown = getShownUserName(u);
        QCOMPARE(QString(shown).remove(QChar(0x2068)).remove(QChar(0x2069)), stored);
        QVERIFY(keepsItsOrder(vopaIsolated(u.username), QString(shown).mid(vopaIsolated(u.username).size())));
    }
};

VOPA_TEST_MAIN(TestLibVopaIsolate)
#include "tst_lib_vopa_isolate.moc"
