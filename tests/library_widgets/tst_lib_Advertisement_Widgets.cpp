/*
 * Checks the advertisement slot from its word lists up to the finished banner: phrase building,
 * colour arithmetic, the wrapping counter and the flag that turns slots on. Random results cannot
 * be compared with fixed text, so phrases are taken apart again by isPhrase and draws are repeated
 * until variety can be expected. Each test starts on a cleared preference store, because the flag
 * is kept there and would otherwise leak from one test to the next.
 */
#include "support/vopa_test.h"

#include "_test/random_word/assets/words.h"
#include "_test/random_word/random_word_kor.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_widgets/lib_Advertisement_Widgets.h"
#include "platform/vopa_timing.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Splits a phrase back into its parts; false when it is not adjective+ending, adjective+ending, noun.
bool isPhrase(const QString& phrase) {
    for (const QString& noun : words::nouns()) {
        // The blank is part of the match, so a noun that merely ends a longer last word does not
        // count.
        if (!phrase.endsWith(u" "_s + noun))
            continue;
        const QString head = phrase.left(phrase.size() - noun.size() - 1);
        const qsizetype blank = head.indexOf(u' ');
        if (blank < 0)
            continue;
        const QString first = head.left(blank);
        const QString second = head.mid(blank + 1);
        // An ending that fits but leaves no listed adjective does not stop the search, since a
        // shorter or longer ending may still split the word.
        auto splits = [](const QString& part, const QStringList& endings) {
            for (const QString& e : endings)
                if (part.endsWith(e) && words::adjectives().contains(part.left(part.size() - e.size())))
                    return true;
            return false;
        };
        if (splits(first, words::firstAdjSuffixes()) && splits(second, words::secondAdjSuffixes()))
            return true;
    }
    return false;
}

} // namespace

class TestAdvertisement : public QObject {
    Q_OBJECT

    std::shared_ptr<VopaPreferenceStore> m_store;

private slots:
    void init() {
        // The flag is read through the installed store, so it must be empty and in place before a
        // slot is built.
        m_store = VopaPreferenceStore::open();
        m_store->clear();
        setVopaPreferenceStore(m_store);
    }
    void cleanup() {
        setVopaPreferenceStore(nullptr);
        // eachSlotCountsOnItsOwn speeds up the counter; without this the faster pace would carry
        // over into later tests.
        VopaTiming::clearOverrides();
    }

    void wordLists() {
        QCOMPARE(words::adjectives().size(), 256);
        QCOMPARE(words::nouns().size(), 256);
        QCOMPARE(words::adjectives().mid(0, 7),
                 (QStringList{u"가뿐"_s, u"각박"_s, u"간략"_s, u"감사"_s, u"강"_s, u"가득"_s, u"간사"_s}));
        // With 256 entries, mid(250) is the last six, so both ends of the list are pinned as well
        // as its length.
        QCOMPARE(words::adjectives().mid(250),
                 (QStringList{u"후끈"_s, u"훌륭"_s, u"흉악"_s, u"흔"_s, u"흐릿"_s, u"희귀"_s}));
        QCOMPARE(words::nouns().mid(0, 8), (QStringList{u"감"_s, u"가오리"_s, u"가재"_s, u"가지"_s, u"갈매기"_s,
                                                         u"감귤"_s, u"감자"_s, u"강아지"_s}));
        QCOMPARE(words::nouns().mid(250),
                 (QStringList{u"호두"_s, u"호랑이"_s, u"호박"_s, u"홍어"_s, u"황소"_s, u"히아신스"_s}));
        // A set drops repeats, so a size of 256 proves that no noun is listed twice.
        QCOMPARE(QSet<QString>(words::nouns().begin(), words::nouns().end()).size(), 256);
    }

    void phraseFormat() {
        PhraseGen gen;
        QCOMPARE(gen.separator(), u" "_s);
        for (int i = 0; i < 300; ++i) {
            const QString phrase = gen.generatePhraseRandom();
            QVERIFY2(isPhrase(phrase), qPrintable(phrase));
        }
        // Equal addresses show that both calls return the same shared generator.
        QCOMPARE(&phraseGenerator(), &phraseGenerator());
    }

    void getRandElemCoversTheList() {
        const QStringList list{u"a"_s, u"b"_s, u"c"_s};
        QSet<QString> seen;
        // With an even draw, the chance that 300 tries miss one of three elements is negligible.
        for (int i = 0; i < 300; ++i)
            seen.insert(getRandElem(list));
        QCOMPARE(seen.size(), 3);
        QCOMPARE(getRandElem({}), QString());
    }

    void counterWrapsAfterFifteen() {
        AdvertisementTimer t;
        int notices = 0;
        connect(&t, &AdvertisementTimer::changed, this, [&] { ++notices; });
        for (int i = 1; i <= 15; ++i)
            t.incrementTimer();
        // The counter runs from 0 to 15, which is sixteen states; the sixteenth step returns it to
        // 0 and still sends a notice, hence 16 notices.
        QCOMPARE(t.counter(), 15);
        t.incrementTimer();
        QCOMPARE(t.counter(), 0);
        QCOMPARE(notices, 16);
    }

    void colourRule_data() {
        QTest::addColumn<quint64>("n");
        QTest::addColumn<quint32>("argb");
        // The rows fit adding n to 0xFFBABABA in 32 bits. 0x00454545 gives 0xFFFFFFFF, one more
        // wraps to 0, which is fully transparent, and 0xFFDDDDDC drops its carry and gives
        // 0xFF989896.
        QTest::newRow("lowest") << quint64(0) << quint32(0xFFBABABA);
        QTest::newRow("top of the opaque run") << quint64(0x00454545) << quint32(0xFFFFFFFF);
        QTest::newRow("wraps") << quint64(0x00454546) << quint32(0x00000000);
        QTest::newRow("highest") << quint64(0xFFDDDDDC) << quint32(0xFF989896);
    }
    void colourRule() {
        QFETCH(quint64, n);
        QFETCH(quint32, argb);
        QCOMPARE(advertisementColorFromDraw(n).rgba(), argb);
    }

    void slotFollowsTheFlag() {
        std::unique_ptr<QWidget> off(ADVERTISEMENT_FRAME_STD(u"학교"_s));
        QCOMPARE(off->size(), QSize(0, 0));
        QVERIFY(!off->findChild<AdvertisementBanner*>());
        setOnCommercialFlag(true);
        QVERIFY(isOnCommercialFlag());
        QCOMPARE(getVopaPreferBool(u"ADVERTISEMENT_FLAG"_s, "0", "0"), true);
        std::unique_ptr<QWidget> on(ADVERTISEMENT_FRAME_STD(u"학교"_s));
        auto* banner = on->findChild<AdvertisementBanner*>();
        QVERIFY(banner);
        QCOMPARE(banner->findChild<QLabel*>(u"advertisementCaption"_s)->text(), u"광고: 학교"_s);
        QCOMPARE(banner->counterText(), u"0/15'"_s);
        const QString shown = banner->shownPhrase();
        // Length of the lead-in plus its blank, so that mid(cut) is the bare phrase; -1 when no
        // lead-in matches, which fails the check below.
        const qsizetype cut = [&] {
            for (const QString& lead : AdvertisementBanner::leadIns())
                if (shown.startsWith(lead + u" "_s))
                    return lead.size() + 1;
            return qsizetype(-1);
        }();
        QVERIFY2(cut > 0 && isPhrase(shown.mid(cut)), qPrintable(shown));
    }

    void eachSlotCountsOnItsOwn() {
        setOnCommercialFlag(true);
        VopaTiming::setOverride(u"advertisement.counter"_s, 20);
        QWidget screen;
        auto* column = new QVBoxLayout(&screen);
        QWidget* first = ADVERTISEMENT_FRAME_STD(u"초등학교"_s, &screen);
        column->addWidget(first);
        screen.resize(420, 160);
        screen.show();
        auto* a = first->findChild<AdvertisementBanner*>();
        // The second slot is added only after the first has counted to 3, so a counter shared by
        // both could not show 0 in the new one.
        QVERIFY(vopa_test::waitUntil([&] { return a->counterText() == u"3/15'"_s; }, 3000));
        QWidget* second = ADVERTISEMENT_FRAME_STD(u"중학교"_s, &screen);
        column->addWidget(second);
        auto* b = second->findChild<AdvertisementBanner*>();
        QCOMPARE(b->counterText(), u"0/15'"_s);
        QVERIFY(a->counterText() != u"0/15'"_s);
        QTest::qWait(50);
        vopa_test::saveGrab(&screen, u"advertisement_two_slots"_s);
    }

    void rebuildKeepsTheColour() {
        setOnCommercialFlag(true);
        std::unique_ptr<QWidget> slot(ADVERTISEMENT_FRAME_STD(u"학교"_s));
        auto* banner = slot->findChild<AdvertisementBanner*>();
        const QColor colour = banner->bannerColor();
        QSet<QString> phrases;
        for (int i = 0; i < 20; ++i) {
            banner->rebuild();
            phrases.insert(banner->shownPhrase());
        }
        QCOMPARE(banner->bannerColor(), colour);
        // Twenty rebuilds need only two different phrases, so a chance repeat does no harm.
        QVERIFY(phrases.size() > 1);
    }
};

VOPA_TEST_MAIN(TestAdvertisement)
#include "tst_lib_Advertisement_Widgets.moc"
