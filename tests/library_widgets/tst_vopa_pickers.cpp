/*
 * Exercises the number selector, context menu, colour picker and image picker, from bare value
 * logic up to simulated clicks and a file dialog. NumberSelectorValue decides whether a step or a
 * typed text is accepted, and NumberSelector adds a field and a callback. The menu and the image
 * picker finish asynchronously, so their tests start them, act on the open window and run the
 * event loop until the task or a done flag reports the end. Log list, context menu and preference
 * store are shared between tests: init() clears the log, and tests that set a store put it back to
 * null.
 */
#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_widgets/lib_desktop_imagepicker.h"
#include "library_widgets/lib_number_selector.h"
#include "library_widgets/lib_vopa_colorPicker_widget.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_popup_menu.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>

namespace {
// Bridges the coroutine to plain test code: called without co_await, it runs until the picker
// waits and goes on from the event loop. done is set after out, so once done is true the result is
// in place. Both pointers must stay valid until then, since the coroutine writes through them.
QCoro::Task<void> pick(bool* done, std::optional<VopaPickedFile>* out) {
    *out = co_await desktop_imagePicker();
    *done = true;
}
} // namespace

class TestVopaPickers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DEBUGFLAG = true; }
    void init() { debug_reports.clear(); }

    void steps_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("result");
        // The step is 0.05 and the range 0.1 to 100, both ends included. 99.98 + 0.05 = 100.03 is
        // refused and leaves the value as it was, not clamped to 100.
        QTest::newRow("99.98 plus is above 100") << 99.98 << true << false << 99.98;
        QTest::newRow("99.95 plus gives 100") << 99.95 << true << true << 100.0;
        // In binary floating point 0.15 - 0.05 is 0.09999999999999999, just under 0.1, so the step
        // is refused.
        QTest::newRow("0.15 minus is below 0.1") << 0.15 << false << false << 0.15;
        // From 0.2 the error falls on the other side: one step gives 0.15000000000000002 and the
        // next 0.10000000000000002, which is still in range. Rounding the value to 0.15 between
        // steps would make the second one fail.
        QTest::newRow("0.2 minus") << 0.2 << false << true << 0.15000000000000002;
        QTest::newRow("0.15000000000000002 minus") << 0.15000000000000002 << false << true << 0.10000000000000002;
    }
    void steps() {
        QFETCH(double, start);
        QFETCH(bool, plus);
        QFETCH(bool, accepted);
        QFETCH(double, result);
        NumberSelectorValue v(start);
        QCOMPARE(plus ? v.increment() : v.decrement(), accepted);
        QCOMPARE(v.value(), result);
    }

    void submit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("log");
        QTest::newRow("100 accepted") << "100" << int(NumberSelectorValue::Submit::accepted) << "";
        QTest::newRow("0.1 accepted") << "0.1" << int(NumberSelectorValue::Submit::accepted) << "";
        QTest::newRow("100.01") << "100.01" << int(NumberSelectorValue::Submit::outOfRange) << "Value is out of range";
        QTest::newRow("0.05") << "0.05" << int(NumberSelectorValue::Submit::outOfRange) << "Value is out of range";
        QTest::newRow("0") << "0" << int(NumberSelectorValue::Submit::outOfRange) << "Value is out of range";
        // Text that is not a number is told apart from a number out of range, by outcome as well
        // as by log line. 0 belongs to the second kind, empty text to the first.
        QTest::newRow("two points") << "1.2.3" << int(NumberSelectorValue::Submit::invalid) << "Invalid input";
        QTest::newRow("empty") << "" << int(NumberSelectorValue::Submit::invalid) << "Invalid input";
    }
    void submit() {
        QFETCH(QString, text);
        QFETCH(int, outcome);
        QFETCH(QString, log);
        NumberSelectorValue v(5);
        QCOMPARE(int(v.submit(text)), outcome);
        // A refused text must leave the start value of 5. value(0) returns an empty string when
        // nothing was logged, so a missing line fails the comparison instead of reading past the
        // end.
        if (outcome != int(NumberSelectorValue::Submit::accepted)) {
            QCOMPARE(v.value(), 5.0);
            QCOMPARE(debug_reports.value(0), QStringLiteral("[DEBUG] ") + log);
        }
    }

    void selectorCallsBackOncePerAcceptedChange() {
        QList<double> seen;
        NumberSelector s([&](double v) { seen << v; }, 0.2);
        // The field shows two decimals while the value keeps its full precision. That is why 0.15
        // on screen can still step down to 0.10 here, although an exact 0.15 could not.
        QCOMPARE(s.field()->text(), QStringLiteral("0.20"));
        s.minus();
        QCOMPARE(s.field()->text(), QStringLiteral("0.15"));
        s.minus();
        QCOMPARE(s.field()->text(), QStringLiteral("0.10"));
        // This third step would lead to about 0.05, so it is refused and the callback stays
        // silent.
        s.minus();
        QCOMPARE(seen.size(), 2);
        s.field()->setText(QStringLiteral("200"));
        s.submitText();
        QCOMPARE(seen.size(), 2);
        // After a refused text the field goes back to the last accepted value instead of keeping
        // the 200.
        QCOMPARE(s.field()->text(), QStringLiteral("0.10"));
        s.field()->setText(QStringLiteral("12.5"));
        s.submitText();
        QCOMPARE(seen.last(), 12.5);
        QCOMPARE(s.field()->text(), QStringLiteral("12.50"));
        // Only digits and the point can be typed.
        QLineEdit* f = s.field();
        f->clear();
        QTest::keyClicks(f, QStringLiteral("1a-2.5"));
        QCOMPARE(f->text(), QStringLiteral("12.5"));
    }

    void contextMenuOpensOnceAndClears() {
        QWidget w;
        w.resize(300, 300);
        w.show();
        VopaContextMenu& menu = vopaContextMenu();
        auto empty = menu.show(&w, QPoint(10, 10), {});
        // With no entries the task is finished at once, so a caller waiting on it does not hang on
        // a menu that never opened.
        QVERIFY(empty.isReady());
        QVERIFY(!menu.isOpen());
        int taps = 0;
        QList<ZorvPopupMenuItem> items{{[&] {
                                            ++taps;
                                            vopaContextMenu().close();
                                        },
                                        QStringLiteral("복사하기"), QString()},
                                       {[] { vopaContextMenu().close(); }, QStringLiteral("삭제"),
                                        QStringLiteral(":/icons/close.svg")}};
        auto first = menu.show(&w, w.mapToGlobal(QPoint(20, 20)), items);
        QVERIFY(menu.isOpen());
        QMenu* shown = menu.menu();
        QVERIFY(shown);
        // While a menu is open a second request is dropped: its task is ready at once and the
        // QMenu on screen stays the same object.
        auto second = menu.show(&w, w.mapToGlobal(QPoint(40, 40)), items);
        QVERIFY(second.isReady());
        QCOMPARE(menu.menu(), shown);
        // Tapping an entry runs its callback only; the callback closes the menu.
        QWidget* row = shown->findChild<QWidget*>(QStringLiteral("ZorvPopupMenuItem"));
        QVERIFY(row);
        QCOMPARE(row->height(), 48);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(vopa_test::waitUntil([&] { return first.isReady(); }, 3000));
        QVERIFY(!menu.isOpen());
        // Closed from outside: the next show opens again.
        auto third = menu.show(&w, w.mapToGlobal(QPoint(20, 20)), items);
        QVERIFY(menu.isOpen());
        // Hiding the QMenu directly takes the path where no callback called close(). The open
        // state must be cleared on this path too, or later calls to show() would be dropped as
        // second requests.
        menu.menu()->hide();
        QVERIFY(vopa_test::waitUntil([&] { return third.isReady(); }, 3000));
        QVERIFY(!menu.isOpen());
    }

    void colourPickerRemembersPerRoom() {
        auto store = std::make_shared<VopaPreferenceStore>(vopa_test::sandboxDir() + QStringLiteral("/prefs.ini"));
        setVopaPreferenceStore(store);
        QList<int> chosen;
        {
            // The block destroys this picker before the next one is built, so the index of 2 read
            // further down has to come from the store.
            VopaColorPicker picker([&](int i) { chosen << i; }, VopaColorPicker::roomPresets(), {"g1", "r1"});
            picker.resize(390, 60);
            picker.show();
            QCOMPARE(picker.selectedIndex(), -1);
            // squareRect() supplies the click position, so the test holds when the spacing of the
            // squares changes.
            QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.squareRect(2).center().toPoint());
            QCOMPARE(chosen, QList<int>{2});
            QCOMPARE(picker.selectedIndex(), 2);
        }
        QCOMPARE(getVopaPreferInt("g1", "r1"), 2);
        // The key joins both parts of the pair, so g1 with r2 has an entry of its own and still
        // reads -1 below.
        QVERIFY(store->contains(QStringLiteral("ROOM_BG_COLOR_SELECTION_g1_r1")));
        VopaColorPicker again({}, VopaColorPicker::roomPresets(), {"g1", "r1"});
        QCOMPARE(again.selectedIndex(), 2);
        VopaColorPicker other({}, VopaColorPicker::roomPresets(), {"g1", "r2"});
        QCOMPARE(other.selectedIndex(), -1);
        // Worked out: (390 - 56 - 70) / 8 + 20 = 33 + 20 = 53.
        QCOMPARE(VopaColorPicker::boxHeight(390, 8), (390 - 56 - 70) / 8.0 + 20);
        setVopaPreferenceStore(nullptr);
    }

    void colourPickerWithoutPreferencesStoresNothing() {
        setVopaPreferenceStore(nullptr);
        int calls = 0;
        {
            VopaColorPicker picker([&](int) { ++calls; }, VopaColorPicker::roomPresets(), {"g9", "r9"});
            picker.resize(390, 60);
            picker.show();
            QCOMPARE(picker.selectedIndex(), -1);
            QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.squareRect(0).center().toPoint());
            // Without a store a click still calls back and moves the selection, but the choice
            // lasts no longer than the picker.
            QCOMPARE(calls, 1);
            QCOMPARE(picker.selectedIndex(), 0);
        }
        // A separate file keeps values of the previous test out. The -1 shows that the earlier
        // choice was not held back and written to a store set later.
        auto store = std::make_shared<VopaPreferenceStore>(vopa_test::sandboxDir() + QStringLiteral("/prefs2.ini"));
        setVopaPreferenceStore(store);
        QCOMPARE(getVopaPreferInt("g9", "r9"), -1);
        setVopaPreferenceStore(nullptr);
    }

    void imagePickerCancelledReturnsNothingAndLogsNothing() {
        bool done = false;
        std::optional<VopaPickedFile> picked;
        pick(&done, &picked);
        QFileDialog* dialog = nullptr;
        QVERIFY(vopa_test::waitUntil([&] {
            // The picker does not hand out its dialog, so it is looked up among the top-level
            // widgets by object name, repeatedly until it appears.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("desktop_imagePicker"))
                    dialog = d;
            return dialog != nullptr;
        }));
        dialog->reject();
        QVERIFY(vopa_test::waitUntil([&] { return done; }));
        // Cancelling is a normal outcome, told by the empty optional alone.
        QVERIFY(!picked.has_value());
        QVERIFY(debug_reports.isEmpty());
    }

    void imagePickerReturnsTheChosenFile() {
        // The Korean file name checks that a path outside ASCII comes back unchanged.
        const QString path = vopa_test::sandboxDir() + QStringLiteral("/사진.png");
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(path));
        bool done = false;
        std::optional<VopaPickedFile> picked;
        pick(&done, &picked);
        QFileDialog* dialog = nullptr;
        QVERIFY(vopa_test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("desktop_imagePicker"))
                    dialog = d;
            return dialog != nullptr;
        }));
        // The selection must come first, since accepting takes what is selected. accept() is
        // protected in QFileDialog, so it is invoked by name through the meta-object system, which
        // does not apply C++ access rules.
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY(vopa_test::waitUntil([&] { return done; }));
        QVERIFY(picked.has_value());
        QCOMPARE(picked->path, path);
        QVERIFY(!picked->readAll().isEmpty());
    }
};

VOPA_TEST_MAIN(TestVopaPickers)
#include "tst_vopa_pickers.moc"
