/*
 * Checks a Korean name search in which a typed initial consonant stands for every syllable that
 * begins with it. The query becomes a regular expression with one syllable range per initial, and
 * events2 returns the matching candidates joined into one string, which is what the tables
 * compare. A randomised test holds events2 to the same result as the expression, and the last
 * table covers vopaSearchMatches, which combines a search text with a name.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"

#include <QRandomGenerator>

class TestChoHangul : public QObject {
    Q_OBJECT

    static QString find(const QString& query, const QStringList& candidates) {
        return CHO_HANGUL(candidates).events2(query);
    }

private slots:
    void rangesOfTheInitials() {
        // The candidate list may be empty here: combine and makeRegexByCho work from their
        // arguments.
        const CHO_HANGUL cho({});
        QCOMPARE(CHO_HANGUL::initials().size(), 19);
        QCOMPARE(cho.combine(0, 0), QString("가"));
        // The second argument is an offset in code points. Each initial covers 588 syllables, so
        // combine(1, -1) is 0xAC00 + 588 - 1 = 0xAE4B, the last syllable of initial 0. This is how
        // the upper end of a range is found, and index 19, one past the last initial, is therefore
        // a valid argument: it gives 0xD7A3, the last Hangul syllable.
        QCOMPARE(cho.combine(1, -1), QString(QChar(0xAE4B)));
        QCOMPARE(cho.combine(18, 0), QString(QChar(0xD558)));
        QCOMPARE(cho.combine(19, -1), QString(QChar(0xD7A3)));
        QCOMPARE(cho.makeRegexByCho("ㄱ").pattern(), QString("([가-깋])"));
        QCOMPARE(cho.makeRegexByCho("ㅎㄲ").pattern(), QString("([하-힣][까-낗])"));
        QCOMPARE(cho.makeRegexByCho("").pattern(), QString("()"));
        QVERIFY(cho.makeRegexByCho("ㄱ").patternOptions() & QRegularExpression::MultilineOption);
        QVERIFY(!(cho.makeRegexByCho("ㄱ").patternOptions() & QRegularExpression::CaseInsensitiveOption));
    }

    void matching_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("expected");
        const QStringList hong{"홍길동"};
        QTest::newRow("all initials") << "ㅎㄱㄷ" << hong << "홍길동";
        QTest::newRow("inner run") << "ㄱㄷ" << hong << "홍길동";
        QTest::newRow("wrong order") << "ㄷㄱ" << hong << "";
        QTest::newRow("mixed with syllable") << "홍ㄱㄷ" << hong << "홍길동";
        QTest::newRow("trimmed") << "  ㄱㄷ \t" << hong << "홍길동";
        // ㄲ and ㄱ have separate, adjoining ranges, so neither finds the other's syllables; the
        // next row is the reverse case.
        QTest::newRow("doubled initial") << "ㄲ" << QStringList{"꼬마", "고마"} << "꼬마";
        QTest::newRow("plain initial") << "ㄱ" << QStringList{"꼬마", "고마"} << "고마";
        QTest::newRow("no initial") << "길동" << QStringList{"홍길동", "길순"} << "홍길동";
        QTest::newRow("case sensitive") << "Kim" << QStringList{"kim", "Kimchi"} << "Kimchi";
        // Matches are joined in list order with no separator, so the empty candidate matches too
        // but adds nothing to "ab".
        QTest::newRow("empty matches all") << "" << QStringList{"a", "", "b"} << "ab";
        QTest::newRow("white space matches all") << "   " << QStringList{"", ""} << "";
        QTest::newRow("two matches joined") << "ㄱ" << QStringList{"김", "고마"} << "김고마";
        // Only the 19 initials turn into ranges. Other single letters, such as this vowel or the
        // compound ㄳ below, are searched for as they stand.
        QTest::newRow("vowel letter is itself") << "ㅏ" << QStringList{"가", "ㅏ"} << "ㅏ";
        QTest::newRow("final-only compound is itself") << "ㄳ" << QStringList{"각", "넋ㄳ"} << "넋ㄳ";
        // A query is text: pattern characters match only themselves and never fail.
        QTest::newRow("dot") << "a.c" << QStringList{"abc", "a.c"} << "a.c";
        QTest::newRow("open paren") << "(" << QStringList{"abc", "f(x)"} << "f(x)";
        QTest::newRow("open bracket") << "[ㄱ" << QStringList{"[김", "김"} << "[김";
        QTest::newRow("backslash") << "\\" << QStringList{"a\\b", "ab"} << "a\\b";
        QTest::newRow("star alone") << "*" << QStringList{"abc"} << "";
        // The initial between the escaped characters still becomes a range, so ^ㄱ$ needs a real ^
        // and $ around the syllable.
        QTest::newRow("anchors") << "^ㄱ$" << QStringList{"김", "^김$"} << "^김$";
        QTest::newRow("alternation") << "a|b" << QStringList{"a", "b", "a|b"} << "a|b";
        // The emoji takes two QChars, which must stay together when the query is escaped character
        // by character.
        QTest::newRow("supplementary") << "😀ㄱ" << QStringList{"😀김", "😀"} << "😀김";
    }
    void matching() {
        QFETCH(QString, query);
        QFETCH(QStringList, candidates);
        QFETCH(QString, expected);
        QCOMPARE(find(query, candidates), expected);
    }

    void decomposedTextsMeetPrecomposedRanges() {
        const QString nfd = QString("홍길동").normalized(QString::NormalizationForm_D);
        QVERIFY(nfd.size() > 3);
        // The result is the candidate as it was passed in, still decomposed; normalisation serves
        // the comparison only.
        QCOMPARE(find("ㅎㄱㄷ", {nfd}), nfd);
        QCOMPARE(find(QString("길").normalized(QString::NormalizationForm_D), {"홍길동"}), QString("홍길동"));
        QVERIFY(vopaSearchMatches(QString("é").normalized(QString::NormalizationForm_D), "café", "x"));
    }

    void directMatchAgreesWithTheExpression() {
        // The escaped expression and the direct scan must find the same candidates.
        QRandomGenerator rng(42);
        // Mixes initials, whole syllables, a vowel letter, Latin letters, pattern characters and a
        // space, so that random queries reach each kind of translation. The fixed seed makes a
        // failing query come back on the next run.
        const QString alphabet = CHO_HANGUL::initials() + "가나다라홍길동김이박ㅏab.()[]\\*?+|^$ ";
        QStringList names;
        for (int i = 0; i < 60; ++i) {
            QString s;
            for (int k = 0, n = 1 + rng.bounded(5); k < n; ++k)
                s += QChar(0xAC00 + rng.bounded(11172));
            names << s;
        }
        // Random syllables contain no punctuation, so these names give the pattern characters
        // something to hit.
        names << "a.(b)" << "[x]" << "\\" << "^$";
        for (int i = 0; i < 300; ++i) {
            QString q;
            for (int k = 0, n = 1 + rng.bounded(3); k < n; ++k)
                q += alphabet.at(rng.bounded(alphabet.size()));
            const CHO_HANGUL cho(names);
            // events2 trims its query itself, while makeRegexByCho is given the text directly, so
            // it is trimmed here to compare like with like.
            const QRegularExpression re = cho.makeRegexByCho(q.trimmed());
            QVERIFY2(re.isValid(), qPrintable(q));
            QString viaRegex;
            for (const QString& n : names)
                if (re.match(n).hasMatch())
                    viaRegex += n;
            QCOMPARE(cho.events2(q), viaRegex);
        }
    }

    void screenSearchRule_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain, lower-cased") << "KIM" << "Kim Minsu 3-2" << "kim" << true;
        QTest::newRow("initials on the name") << "ㅎㄱ" << "홍길동 교사" << "홍길동" << true;
        // ㄱㅅ would fit 교사 in the search text, but initials are looked up only in the name, and 홍길동
        // has ㅎㄱㄷ.
        QTest::newRow("initials not on the search text") << "ㄱㅅ" << "홍길동 교사" << "홍길동" << false;
        QTest::newRow("neither") << "zz" << "abc" << "abc" << false;
        QTest::newRow("pattern text") << "(" << "abc" << "abc" << false;
    }
    void screenSearchRule() {
        QFETCH(QString, query);
        QFETCH(QString, searchText);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(vopaSearchMatches(query, searchText, name), matches);
    }
};

VOPA_TEST_MAIN(TestChoHangul)
#include "tst_lib_vopa_cho_hangul.moc"
