#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "models/model_vopaListCardModel.h"

#include <QLabel>
#include <QSignalSpy>

class TestVopaListCardModel : public QObject {
    Q_OBJECT
private slots:
    void unknownKeyIsUncheckedAndInitDoesNotNotify() {
        VopaListCardModel model;
        QSignalSpy spy(&model, &VopaListCardModel::changed);
        QCOMPARE(model.getCheckState(QStringLiteral("u1")), false);
        model.updateCheckState(QStringLiteral("u1"), true);
        QCOMPARE(spy.count(), 1);
        model.initCheckState(QStringLiteral("u1"));
        QCOMPARE(model.getCheckState(QStringLiteral("u1")), false);
        QCOMPARE(spy.count(), 1);
    }

    void batchNotifiesOnceAndSkipsMissingValues() {
        VopaListCardModel model;
        model.updateCheckState(QStringLiteral("a"), true);
        QSignalSpy spy(&model, &VopaListCardModel::changed);
        model.updateCheckStateBatch({{QStringLiteral("a"), std::nullopt}, {QStringLiteral("b"), true},
                                     {QStringLiteral("c"), false}});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(model.getCheckState(QStringLiteral("a")), true);
        QCOMPARE(model.getCheckState(QStringLiteral("b")), true);
        model.updateCheckStateBatch({{QStringLiteral("a"), std::nullopt}});
        QCOMPARE(spy.count(), 2);
        QCOMPARE(model.getCheckState(QStringLiteral("a")), true);
        model.updateCheckStateBatch({});
        QCOMPARE(spy.count(), 3);
    }

    void keysAndValues_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<bool>>("values");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("x");
        QTest::addColumn<int>("notices");
        QTest::newRow("later duplicate wins") << QStringList{"x", "y", "x"} << QList<bool>{true, true, false} << true
                                              << false << 1;
        QTest::newRow("plain") << QStringList{"x"} << QList<bool>{true} << true << true << 1;
        QTest::newRow("lengths differ") << QStringList{"x", "y"} << QList<bool>{true} << false << false << 0;
    }
    void keysAndValues() {
        QFETCH(QStringList, keys);
        QFETCH(QList<bool>, values);
        QFETCH(bool, ok);
        QFETCH(bool, x);
        QFETCH(int, notices);
        VopaListCardModel model;
        QSignalSpy spy(&model, &VopaListCardModel::changed);
        QString error;
        QCOMPARE(model.updateCheckStatesByKeysAndValues(keys, values, &error), ok);
        QCOMPARE(model.getCheckState(QStringLiteral("x")), x);
        QCOMPARE(spy.count(), notices);
        if (!ok) {
            QCOMPARE(error, QStringLiteral("keys와 values의 길이가 같아야 합니다."));
            QCOMPARE(model.size(), 0);
        }
    }

    void cardsWithTheSameKeyShowTheSameTick() {
        VopaListCardModel model;
        model.initCheckState(QStringLiteral("g1/u7"));
        VopaListCardOptions o;
        o.model = &model;
        o.selectionCode = QStringLiteral("g1/u7");
        o.use_checkbutton = true;
        VopaListCardWidget a(QStringLiteral("3학년 2반"), {}, {}, {}, QStringLiteral("김민지"),
                             VopaListCardType::selectitem, o);
        VopaListCardWidget b(QStringLiteral("3학년 2반"), {}, {}, {}, QStringLiteral("김민지"),
                             VopaListCardType::selectitem, o);
        QCOMPARE(a.checkIconState(), QStringLiteral("unchecked"));
        model.updateCheckState(QStringLiteral("g1/u7"), true);
        QCOMPARE(a.checkIconState(), QStringLiteral("checked"));
        QCOMPARE(b.checkIconState(), QStringLiteral("checked"));
    }

    void checkButtonWithoutModelStaysBlank() {
        VopaListCardOptions o;
        o.use_checkbutton = true;
        VopaListCardWidget card({}, {}, {}, {}, QStringLiteral("이름"), VopaListCardType::selectitem, o);
        QCOMPARE(card.checkIconState(), QStringLiteral("blank"));
        QVERIFY(card.findChild<QLabel*>(QStringLiteral("vopaListCardCheck")));
    }

    void avatar_data() {
        QTest::addColumn<int>("members");
        QTest::addColumn<QString>("roomtype");
        QTest::addColumn<QString>("overrideUrl");
        QTest::addColumn<bool>("composite");
        QTest::newRow("2 members") << 2 << "2" << "" << false;
        QTest::newRow("3 in a personal room") << 3 << "2" << "" << true;
        QTest::newRow("3 in a public room") << 3 << "1" << "" << false;
        QTest::newRow("3 with an override picture") << 3 << "2" << "https://x/y.png" << false;
    }
    void avatar() {
        QFETCH(int, members);
        QFETCH(QString, roomtype);
        QFETCH(QString, overrideUrl);
        QFETCH(bool, composite);
        VopaListCardOptions o;
        o.member_count = members;
        o.roomInfo = VopaListCardRoom{QStringLiteral("r1"), QStringLiteral("g1"), roomtype, QStringLiteral("0"), {}};
        o.overridedimageUrl = overrideUrl;
        QCOMPARE(VopaListCardWidget::usesCompositeAvatar(o), composite);
    }

    void widthRules_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("privateKind");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("chip");
        QTest::addColumn<bool>("gap");
        QTest::addColumn<bool>("time");
        QTest::newRow("chatitem private 3, wide") << int(VopaListCardType::chatitem) << "3" << 360 << false << true << true;
        QTest::newRow("multichatitem private 3, wide") << int(VopaListCardType::multichatitem) << "3" << 360 << true
                                                       << true << true;
        QTest::newRow("chatitem private 0, wide") << int(VopaListCardType::chatitem) << "0" << 360 << true << true << true;
        QTest::newRow("270: no chip, no gap, time") << int(VopaListCardType::multichatitem) << "0" << 270 << false
                                                    << false << true;
        QTest::newRow("250: badge only") << int(VopaListCardType::multichatitem) << "0" << 250 << false << false
                                         << false;
    }
    void widthRules() {
        QFETCH(int, type);
        QFETCH(QString, privateKind);
        QFETCH(int, width);
        QFETCH(bool, chip);
        QFETCH(bool, gap);
        QFETCH(bool, time);
        VopaListCardOptions o;
        o.member_count = 4;
        o.badge = 3;
        o.roomInfo = VopaListCardRoom{QStringLiteral("r1"), QStringLiteral("g1"), QStringLiteral("2"), privateKind, {}};
        VopaListCardWidget card(QStringLiteral("마지막 메시지"), {}, {}, {}, QStringLiteral("3학년 방"),
                                VopaListCardType(type), o);
        card.resize(width, 60);
        card.show();
        QCOMPARE(card.memberChipVisible(), chip);
        QCOMPARE(card.gapVisible(), gap);
        QCOMPARE(card.timeVisible(), time);
    }

    void groupItemNeverShowsTheTime() {
        VopaListCardWidget card({}, {}, {}, {}, QStringLiteral("보파초등학교"), VopaListCardType::groupitem);
        card.resize(400, 60);
        card.show();
        QVERIFY(!card.timeVisible());
        QVERIFY(!card.findChild<QLabel*>(QStringLiteral("vopaListCardTime")));
    }

    void tapCallsOnTap() {
        int taps = 0;
        VopaListCardWidget card({}, {}, [&] { ++taps; }, {}, QStringLiteral("이름"), VopaListCardType::useritem);
        card.resize(300, 60);
        card.show();
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(150, 30));
        QCOMPARE(taps, 1);
    }

    void composingFactoryIsUsedForBigPersonalRooms() {
        int calls = 0;
        QString group;
        VopaListCardWidget::setCompositeAvatarFactory([&](const QString& g, const QStringList& codes, QWidget* parent) {
            ++calls;
            group = g;
            auto* w = new QWidget(parent);
            w->setFixedSize(50, 50);
            Q_UNUSED(codes);
            return w;
        });
        VopaListCardOptions o;
        o.member_count = 3;
        o.roomInfo = VopaListCardRoom{QStringLiteral("r1"), QString(), QStringLiteral("2"), QStringLiteral("0"),
                                      {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}};
        VopaListCardWidget card({}, {}, {}, {}, QStringLiteral("방"), VopaListCardType::multichatitem, o);
        QCOMPARE(calls, 1);
        QCOMPARE(group, QStringLiteral("0"));
        VopaListCardWidget::setCompositeAvatarFactory({});
    }
};

VOPA_TEST_MAIN(TestVopaListCardModel)
#include "tst_vopa_list_card_model.moc"
