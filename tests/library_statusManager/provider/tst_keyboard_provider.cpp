#include "support/vopa_test.h"

#include "library_statusManager/provider/keyboardProvider.h"

#include <QKeyEvent>
#include <QSignalSpy>

namespace {

VopaKeyEvent ev(VopaKeyEvent::Kind kind, int key, VopaLogicalKey::Side side = VopaLogicalKey::Either) {
    VopaKeyEvent e;
    e.kind = kind;
    e.key = {key, side};
    e.label = vopaKeyLabel(e.key);
    return e;
}

} // namespace

class TestKeyboardProvider : public QObject {
    Q_OBJECT
private slots:
    void controlThenS() {
        KEY_INTERFACE_PROVIDER k;
        QSignalSpy spy(&k, &KEY_INTERFACE_PROVIDER::changed);
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_Control, VopaLogicalKey::Left));
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_S));
        QVERIFY(k.isCtrl);
        QCOMPARE(*k.lastKeyLabel, QStringLiteral("S"));
        k.updateKey(ev(VopaKeyEvent::Up, Qt::Key_S));
        QVERIFY(k.isCtrl);
        QCOMPARE(*k.lastKeyLabel, QStringLiteral("Control Left"));
        k.updateKey(ev(VopaKeyEvent::Up, Qt::Key_Control, VopaLogicalKey::Left));
        QVERIFY(k.pressedKeys.isEmpty());
        QVERIFY(!k.isCtrl);
        QCOMPARE(*k.lastKeyLabel, QStringLiteral("Control Left"));
        QCOMPARE(spy.count(), 4);
    }

    void bothShiftsReleaseOne() {
        KEY_INTERFACE_PROVIDER k;
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_Shift, VopaLogicalKey::Left));
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_Shift, VopaLogicalKey::Right));
        QCOMPARE(k.pressedKeys.size(), 2);
        k.updateKey(ev(VopaKeyEvent::Up, Qt::Key_Shift, VopaLogicalKey::Right));
        QVERIFY(k.isShift);
        k.updateKey(ev(VopaKeyEvent::Up, Qt::Key_Shift, VopaLogicalKey::Left));
        QVERIFY(!k.isShift);
    }

    void repeatAndDoublePressKeepOrder() {
        KEY_INTERFACE_PROVIDER k;
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_P));
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_1));
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_P));
        k.updateKey(ev(VopaKeyEvent::Repeat, Qt::Key_Escape));
        QCOMPARE(k.pressedKeys.size(), 2);
        QCOMPARE(k.pressedKeys.first().key, int(Qt::Key_P));
        QCOMPARE(*k.lastKeyLabel, QStringLiteral("1"));
    }

    void popClearsEverything() {
        KEY_INTERFACE_PROVIDER k;
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_Alt, VopaLogicalKey::Left));
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_Meta, VopaLogicalKey::Right));
        k.updateKey(ev(VopaKeyEvent::Down, Qt::Key_Escape));
        QSignalSpy spy(&k, &KEY_INTERFACE_PROVIDER::changed);
        k.pop();
        QVERIFY(k.pressedKeys.isEmpty());
        QVERIFY(!k.isAlt && !k.isMeta && !k.isCtrl && !k.isShift);
        QVERIFY(!k.lastKeyLabel.has_value());
        QCOMPARE(spy.count(), 1);
    }

    void fromQtEvents() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        auto e = VopaKeyEvent::fromQt(press);
        QVERIFY(e);
        QCOMPARE(e->kind, VopaKeyEvent::Down);
        QCOMPARE(e->label, QStringLiteral("Escape"));
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), true);
        QCOMPARE(VopaKeyEvent::fromQt(repeat)->kind, VopaKeyEvent::Repeat);
        QCOMPARE(VopaKeyEvent::fromQt(repeat)->label, QStringLiteral("P"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QCOMPARE(VopaKeyEvent::fromQt(release)->kind, VopaKeyEvent::Up);
        QVERIFY(VopaKeyEvent::fromQt(release)->label.startsWith(QStringLiteral("Control")));
    }
};

VOPA_TEST_MAIN(TestKeyboardProvider)
#include "tst_keyboard_provider.moc"
