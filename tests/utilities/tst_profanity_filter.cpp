/*
 * Checks the profanity filters at three levels: the content and order of each language's word
 * list, the masking that follows from those lists, and the flag that decides whether an outgoing
 * text is masked at all. The order checked in wordLists explains several rows of masking_data,
 * where an earlier short entry wins over a later, longer one. Masking runs on the combined filter
 * from getCurrentFilter.
 */
#include "support/vopa_test.h"

#include "utilities/profanity_filter.h"

#include <QSet>

class TestProfanityFilter : public QObject {
    Q_OBJECT

private slots:
    void wordLists() {
        const KoreanProfanityFilter ko;
        const EnglishProfanityFilter en;
        const VietnameseProfanityFilter vi;
        const JapaneseProfanityFilter ja;
        QCOMPARE(ko.filteredWords().size(), 135);
        QCOMPARE(en.filteredWords().size(), 17);
        QCOMPARE(vi.filteredWords().size(), 19);
        QCOMPARE(ja.filteredWords().size(), 16);

        const QStringList& k = ko.filteredWords();
        QCOMPARE(k.mid(0, 7), (QStringList{"18아", "18놈", "18새끼", "18뇬", "18노", "18것", "18넘"}));
        QCOMPARE(k.mid(133), (QStringList{"ㅅㅂㄹ", "ㅅㅂ"}));
        QMap<qsizetype, int> byLength;
        for (const QString& w : k)
            ++byLength[w.size()];
        // Word length against number of words: 6 + 71 + 56 + 2 = 135, the size of the whole list.
        QCOMPARE(byLength, (QMap<qsizetype, int>{{1, 6}, {2, 71}, {3, 56}, {4, 2}}));
        for (const char* w : {"뇬", "썅", "좃", "좆", "좇", "凸", "십8", "씨8", "개새끼", "씨발", "시발놈", "존나", "지랄",
                              "아가리", "씹쉐리야", "뻑큐", "씨뱅", "씨댕"})
            QVERIFY2(k.contains(QString::fromUtf8(w)), w);
        // A short entry ahead of a longer one that contains it is masked first and breaks the
        // longer match: 뒈져라 becomes **라 and 씹새꺄 becomes 씹**, as masking_data expects.
        QVERIFY(k.indexOf("뒈져") < k.indexOf("뒈져라"));
        QVERIFY(k.indexOf("새꺄") < k.indexOf("씹새꺄"));

        QCOMPARE(en.filteredWords().first(), QString("fuck"));
        QCOMPARE(en.filteredWords().last(), QString("suck"));
        QCOMPARE(ja.filteredWords().last(), QString("死ね"));
        // An accented letter can also be spelled as several code points, which would not compare
        // equal to composed text, so the entries have to be in composed form.
        for (const QString& w : vi.filteredWords())
            QCOMPARE(w, w.normalized(QString::NormalizationForm_C));

        const auto multi = ProfanityFilter::getCurrentFilter();
        QCOMPARE(multi->filteredWords().size(), 187);
        // Joined in this order, 135 + 17 + 19 + 16 words give 187. The set below is just as large,
        // so no word stands in two lists.
        QCOMPARE(multi->filteredWords(), k + en.filteredWords() + vi.filteredWords() + ja.filteredWords());
        const QSet<QString> unique(multi->filteredWords().begin(), multi->filteredWords().end());
        QCOMPARE(unique.size(), 187);
    }

    void masking_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word") << "shit happens" << "**** happens";
        QTest::newRow("clean") << "좋은 아침입니다" << "좋은 아침입니다";
        QTest::newRow("case sensitive") << "Shit SHIT" << "Shit SHIT";
        QTest::newRow("inside a word") << "sucker" << "****er";
        // Word borders do not count: the first three letters of "chóng" are masked and "ng" stays.
        QTest::newRow("inside a vietnamese word") << "nhanh chóng" << "nhanh ***ng";
        QTest::newRow("earlier entry first") << "motherfucker" << "mother****er";
        QTest::newRow("japanese overlap") << "くそったれ" << "**ったれ";
        QTest::newRow("korean overlap") << "뒈져라" << "**라";
        QTest::newRow("korean inner entry") << "씹새꺄" << "씹**";
        QTest::newRow("initials") << "ㅅㅂㄹ" << "***";
        QTest::newRow("blank inside") << "bố láo" << "******";
        QTest::newRow("every occurrence") << "damn, damn and damn" << "****, **** and ****";
        QTest::newRow("single character anywhere") << "凸凸 좆밥" << "** **";
        QTest::newRow("digits") << "18새끼" << "****";
        QTest::newRow("empty") << "" << "";
    }
    void masking() {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(ProfanityFilter::getCurrentFilter()->filterMessage(message), expected);
    }

    void onlyStaffMessagesAreFiltered() {
        const auto filter = ProfanityFilter::getCurrentFilter();
        QCOMPARE(vopaOutgoingMessageText(*filter, "shit", true), QString("****"));
        QCOMPARE(vopaOutgoingMessageText(*filter, "shit", false), QString("shit"));
    }
};

VOPA_TEST_MAIN(TestProfanityFilter)
#include "tst_profanity_filter.moc"
