/*
 * Exercises the preference store and the free functions that read and write through one installed
 * handle to it. Before a test runs, the file at the default path is deleted and a store is opened
 * and installed; afterwards the handle is cleared and the store released. The tests write through
 * the free functions and check with their getters or directly on the store's keys, so the composed
 * key text is pinned along with the value. Later cases close and reopen stores to see what reached
 * the file.
 */
#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"

#include <QFileInfo>
#include <QSettings>

class TestSharedPreference : public QObject {
    Q_OBJECT

    std::shared_ptr<VopaPreferenceStore> m_store;

private slots:
    // The order matters: the handle goes first, then the file, then a store is opened. Several
    // tests compare whole key lists, so an entry left by an earlier test would fail them.
    void init() {
        setVopaPreferenceStore(nullptr);
        QFile::remove(VopaPreferenceStore::defaultPath());
        m_store = VopaPreferenceStore::open();
        setVopaPreferenceStore(m_store);
    }
    // The store is referenced by the handle and by m_store. Both let go here, so the next init()
    // does not delete a file that this fixture's store still works on.
    void cleanup() {
        setVopaPreferenceStore(nullptr);
        m_store.reset();
    }

    void composedKeys() {
        // Empty parts still bring their separators, hence the two trailing underscores.
        QCOMPARE(setPreferenceCode("use_now_no_account", "", ""), QString("use_now_no_account__"));
        QCOMPARE(setPreferenceCode("GAME_FLAG", "0", "0"), QString("GAME_FLAG_0_0"));
        // Numbers are written in decimal, so 10 and 20 compose the same key as "10" and "20". The
        // round trip below writes with numbers and reads with strings.
        QCOMPARE(setPreferenceCode("notification_mute", 10, 20), QString("notification_mute_10_20"));
        // Parts are neither trimmed nor escaped; a part of none reads "null".
        QCOMPARE(setPreferenceCode("chat_FileCache", nullptr, " r_1 "), QString("chat_FileCache_null_ r_1 "));
        // An empty optional counts as none, like nullptr; an empty string leaves its place blank
        // instead.
        QCOMPARE(setPreferenceCode("x", std::optional<QString>{}, "b"), QString("x_null_b"));
        // Composing touches nothing.
        QVERIFY(m_store->keys().isEmpty());
    }

    void freshStoreDefaults() {
        QCOMPARE(getVopaPreferBool("notification_mute", "g", "r"), false);
        QCOMPARE(getVopaPreferString("chat_ImageCache", "r", "m"), QString(""));
        // Only two parts are passed, because the int accessor supplies the leading name itself. -1
        // means that nothing usable is stored.
        QCOMPARE(getVopaPreferInt("g", "r"), -1);
    }

    void roundTripsUnderTheComposedKey() {
        setVopaPreferBool("notification_mute", 10, 20, true);
        QVERIFY(m_store->contains("notification_mute_10_20"));
        QCOMPARE(getVopaPreferBool("notification_mute", "10", "20"), true);
        setVopaPreferString("chat_TempVopaSchedule", "r1", "m1", "[{\"a\":1}]");
        QCOMPARE(getVopaPreferString("chat_TempVopaSchedule", "r1", "m1"), QString("[{\"a\":1}]"));
        setVopaPreferInt("g1", "r1", 4);
        // Reading the store directly pins the fixed name in front: "g1" and "r1" land under
        // ROOM_BG_COLOR_SELECTION_g1_r1. With another name, values stored earlier would no longer
        // be found.
        QCOMPARE(m_store->value("ROOM_BG_COLOR_SELECTION_g1_r1").toInt(), 4);
        QCOMPARE(getVopaPreferInt("g1", "r1"), 4);
        removeVopaPreferRecord("notification_mute", 10, 20);
        QCOMPARE(getVopaPreferBool("notification_mute", 10, 20), false);
    }

    void valuesSurviveReopening() {
        setVopaPreferBool("GAME_FLAG", "0", "0", true);
        setVopaPreferInt("g", "r", 7);
        setVopaPreferString("zorv_service_noti_last", "", "", "20240101:abc");
        setVopaPlainString("appLifecycleState", "resumed");
        // The writes are synced before the store is let go. The case without this call is
        // reopenedStoreFindsUnwaitedChanges().
        m_store->sync();
        // Both references go before the reopening, so the reads below use a newly opened store and
        // not the object that took the writes.
        setVopaPreferenceStore(nullptr);
        m_store.reset();

        m_store = VopaPreferenceStore::open();
        setVopaPreferenceStore(m_store);
        QCOMPARE(getVopaPreferBool("GAME_FLAG", "0", "0"), true);
        QCOMPARE(getVopaPreferInt("g", "r"), 7);
        QCOMPARE(getVopaPreferString("zorv_service_noti_last", "", ""), QString("20240101:abc"));
        QCOMPARE(getVopaPlainString("appLifecycleState"), QString("resumed"));
        // init() deletes the file at the default path. If that path lay outside the sandbox, a
        // test run would wipe the user's real preferences.
        QVERIFY(QFileInfo(m_store->path()).absolutePath().startsWith(vopa_test::sandboxDir()));
    }

    void removeByContainment() {
        setVopaPreferBool("zorv_service_noti_read", "popup", "20240101:1", true);
        setVopaPreferBool("zorv_service_noti_read", "banner", "20240102:2", true);
        setVopaPreferBool("other_noti_read_x", "a", "b", true);
        setVopaPreferBool("zorv_service_noti_nomoreshow", "popup", "1", true);
        setVopaPlainBool("isLoginState", true);
        // The match is by containment, not by prefix: "noti_read" sits in the middle of the keys
        // it removes. Of five keys three go, other_noti_read_x_a_b among them. The empty string is
        // skipped; since every key contains it, honouring it would empty the store.
        removeVopaPreferByPrefix({"", "noti_read"});
        QCOMPARE(m_store->keys().size(), 2);
        QVERIFY(m_store->contains("zorv_service_noti_nomoreshow_popup_1"));
        QVERIFY(m_store->contains("isLoginState"));
        // With nothing usable to match, an empty list and a list of one empty string both leave
        // the two survivors in place.
        removeVopaPreferByPrefix({});
        removeVopaPreferByPrefix({""});
        QCOMPARE(m_store->keys().size(), 2);
    }

    void clearKeepsOnlyTheVersion() {
        setVopaPreferBool("GAME_FLAG", "0", "0", true);
        setVopaPlainBool("isLoginState", true);
        setVopaPlainString("vopa_version", "old");
        // The argument becomes the new value under vopa_version; the "old" written before does not
        // survive the clearing.
        clearSharedPreferences("orvane 1.0.0.+42");
        QCOMPARE(m_store->keys(), QStringList{"vopa_version"});
        QCOMPARE(getVopaPlainString("vopa_version"), QString("orvane 1.0.0.+42"));
    }

    void withoutHandleDefaultsAndNoOps() {
        // Stored while the handle is still set, so that the final check can show the removals and
        // the clearing below left this entry alone.
        setVopaPreferBool("GAME_FLAG", "0", "0", true);
        setVopaPreferenceStore(nullptr);
        QCOMPARE(getVopaPreferBool("GAME_FLAG", "0", "0"), false);
        QCOMPARE(getVopaPreferString("a", "b", "c"), QString(""));
        QCOMPARE(getVopaPreferInt("b", "c"), -1);
        QCOMPARE(getVopaPlainBool("isLoginState"), false);
        setVopaPreferBool("x", "y", "z", true);
        setVopaPreferString("x", "y", "z", "v");
        setVopaPreferInt("y", "z", 1);
        setVopaPlainBool("socketisConnected", true);
        removeVopaPreferRecord("GAME_FLAG", "0", "0");
        removeVopaPreferByPrefix({"GAME"});
        clearSharedPreferences("v");
        setVopaPreferenceStore(m_store);
        // Nothing reached the store while there was no handle.
        QCOMPARE(m_store->keys(), QStringList{"GAME_FLAG_0_0"});
    }

    void valueOfAnotherKindGivesTheDefault() {
        // The text goes under the very key that the int getter composes for "g" and "r".
        // QVariant::toInt() would turn "blue" into 0; the getter has to give -1.
        setVopaPlainString("ROOM_BG_COLOR_SELECTION_g_r", "blue");
        QCOMPARE(getVopaPreferInt("g", "r"), -1);
        // QVariant::toBool() would read "yes" as true, since it is neither empty, "0" nor "false".
        // The getter must therefore look at more than that conversion.
        setVopaPlainString("notification_pined_g_r", "yes");
        QCOMPARE(getVopaPreferBool("notification_pined", "g", "r"), false);
    }

    void plainKeys() {
        QCOMPARE(getVopaPlainBool("socketisConnected"), false);
        // The second argument is what a missing key yields; without it the default is false.
        QCOMPARE(getVopaPlainBool("socketisClosed", true), true);
        setVopaPlainBool("socketisConnected", true);
        QVERIFY(hasVopaPlainKey("socketisConnected"));
        QCOMPARE(getVopaPlainBool("socketisConnected"), true);
        setVopaPlainInt("cam_state", 2);
        QCOMPARE(getVopaPlainInt("cam_state"), 2);
        removeVopaPlainKey("cam_state");
        QVERIFY(!hasVopaPlainKey("cam_state"));
    }

    // Changes are written behind, in the order made: what the store reads is what the file holds.
    void changesReachTheFileInOrder_data() {
        QTest::addColumn<QStringList>("steps"); // "set key value", "remove key", "clear"
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("sets") << QStringList{"set a 1", "set b 2", "set a 3"} << QStringList{"a", "b"};
        QTest::newRow("set then remove") << QStringList{"set a 1", "set b 2", "remove a"} << QStringList{"b"};
        QTest::newRow("clear between") << QStringList{"set a 1", "clear", "set c 4"} << QStringList{"c"};
        // Removing g takes the group's entries g/x and g/y, but not gz, which merely begins with
        // the same letter.
        QTest::newRow("group removed") << QStringList{"set g/x 1", "set g/y 2", "set gz 3", "remove g"}
                                       << QStringList{"gz"};
        // QSettings drops leading and trailing slashes and merges repeated ones, so "/s//t/" is
        // stored as s/t and "/u" removes u. The store's own view has to normalise keys the same
        // way or it would differ from the file.
        QTest::newRow("slashes as QSettings") << QStringList{"set /s//t/ 5", "set u 6", "remove /u"}
                                              << QStringList{"s/t"};
    }
    void changesReachTheFileInOrder() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, keys);
        for (const QString& step : std::as_const(steps)) {
            const QStringList w = step.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("set"))
                m_store->setValue(w[1], w[2]);
            else if (w[0] == QLatin1String("remove"))
                m_store->remove(w[1]);
            else
                m_store->clear();
        }
        // The store must show the result at once; the file is compared only after sync(). Both
        // lists are compared in order.
        QCOMPARE(m_store->keys(), keys);
        m_store->sync();
        const QSettings file(m_store->path(), QSettings::IniFormat);
        QCOMPARE(file.allKeys(), keys);
        for (const QString& key : std::as_const(keys))
            QCOMPARE(file.value(key).toString(), m_store->value(key).toString());
    }

    // A store opened again at once (the central state reset) finds the last changes of the one
    // before, which were not waited for.
    void reopenedStoreFindsUnwaitedChanges() {
        // Many writes in a row with no sync() after them, so that the next store is opened while
        // some may still be waiting to be written.
        for (int i = 0; i < 200; ++i)
            setVopaPreferString("chat_ImageCache", "r", i, QString::number(i));
        removeVopaPreferRecord("chat_ImageCache", "r", 7);
        auto next = VopaPreferenceStore::open();
        // 200 entries less the removed one. Entry 199 was the last one set and entry 7 was removed
        // after it, so the end of the queue is covered.
        QCOMPARE(next->keys().size(), 199);
        QCOMPARE(next->value("chat_ImageCache_r_199").toString(), QString("199"));
        QVERIFY(!next->contains("chat_ImageCache_r_7"));
        // And the first one's writes after the second opened still land.
        m_store->setValue("late", 1);
        // The first store is also held by the handle, so it goes with the second of these lines.
        // The other store was opened before "late" existed and goes last; it must not put its
        // older view back over the file.
        m_store.reset();
        setVopaPreferenceStore(nullptr);
        next.reset();
        QCOMPARE(VopaPreferenceStore::open()->value("late").toInt(), 1);
    }
};

VOPA_TEST_MAIN(TestSharedPreference)
#include "tst_lib_vopa_data_shared_preference.moc"
