#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"

#include <QFileInfo>

class TestSharedPreference : public QObject {
    Q_OBJECT

    std::shared_ptr<VopaPreferenceStore> m_store;

private slots:
    void init() {
        setVopaPreferenceStore(nullptr);
        QFile::remove(VopaPreferenceStore::defaultPath());
        m_store = VopaPreferenceStore::open();
        setVopaPreferenceStore(m_store);
    }
    void cleanup() {
        setVopaPreferenceStore(nullptr);
        m_store.reset();
    }

    void composedKeys() {
        QCOMPARE(setPreferenceCode("use_now_no_account", "", ""), QString("use_now_no_account__"));
        QCOMPARE(setPreferenceCode("GAME_FLAG", "0", "0"), QString("GAME_FLAG_0_0"));
        QCOMPARE(setPreferenceCode("notification_mute", 10, 20), QString("notification_mute_10_20"));
        // Parts are neither trimmed nor escaped; a part of none reads "null".
        QCOMPARE(setPreferenceCode("chat_FileCache", nullptr, " r_1 "), QString("chat_FileCache_null_ r_1 "));
        QCOMPARE(setPreferenceCode("x", std::optional<QString>{}, "b"), QString("x_null_b"));
        // Composing touches nothing.
        QVERIFY(m_store->keys().isEmpty());
    }

    void freshStoreDefaults() {
        QCOMPARE(getVopaPreferBool("notification_mute", "g", "r"), false);
        QCOMPARE(getVopaPreferString("chat_ImageCache", "r", "m"), QString(""));
        QCOMPARE(getVopaPreferInt("g", "r"), -1);
    }

    void roundTripsUnderTheComposedKey() {
        setVopaPreferBool("notification_mute", 10, 20, true);
        QVERIFY(m_store->contains("notification_mute_10_20"));
        QCOMPARE(getVopaPreferBool("notification_mute", "10", "20"), true);
        setVopaPreferString("chat_TempVopaSchedule", "r1", "m1", "[{\"a\":1}]");
        QCOMPARE(getVopaPreferString("chat_TempVopaSchedule", "r1", "m1"), QString("[{\"a\":1}]"));
        setVopaPreferInt("g1", "r1", 4);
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
        m_store->sync();
        setVopaPreferenceStore(nullptr);
        m_store.reset();

        m_store = VopaPreferenceStore::open();
        setVopaPreferenceStore(m_store);
        QCOMPARE(getVopaPreferBool("GAME_FLAG", "0", "0"), true);
        QCOMPARE(getVopaPreferInt("g", "r"), 7);
        QCOMPARE(getVopaPreferString("zorv_service_noti_last", "", ""), QString("20240101:abc"));
        QCOMPARE(getVopaPlainString("appLifecycleState"), QString("resumed"));
        QVERIFY(QFileInfo(m_store->path()).absolutePath().startsWith(vopa_test::sandboxDir()));
    }

    void removeByContainment() {
        setVopaPreferBool("zorv_service_noti_read", "popup", "20240101:1", true);
        setVopaPreferBool("zorv_service_noti_read", "banner", "20240102:2", true);
        setVopaPreferBool("other_noti_read_x", "a", "b", true);
        setVopaPreferBool("zorv_service_noti_nomoreshow", "popup", "1", true);
        setVopaPlainBool("isLoginState", true);
        removeVopaPreferByPrefix({"", "noti_read"});
        QCOMPARE(m_store->keys().size(), 2);
        QVERIFY(m_store->contains("zorv_service_noti_nomoreshow_popup_1"));
        QVERIFY(m_store->contains("isLoginState"));
        removeVopaPreferByPrefix({});
        removeVopaPreferByPrefix({""});
        QCOMPARE(m_store->keys().size(), 2);
    }

    void clearKeepsOnlyTheVersion() {
        setVopaPreferBool("GAME_FLAG", "0", "0", true);
        setVopaPlainBool("isLoginState", true);
        setVopaPlainString("vopa_version", "old");
        clearSharedPreferences("orvane 1.0.0.+42");
        QCOMPARE(m_store->keys(), QStringList{"vopa_version"});
        QCOMPARE(getVopaPlainString("vopa_version"), QString("orvane 1.0.0.+42"));
    }

    void withoutHandleDefaultsAndNoOps() {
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
        setVopaPlainString("ROOM_BG_COLOR_SELECTION_g_r", "blue");
        QCOMPARE(getVopaPreferInt("g", "r"), -1);
        setVopaPlainString("notification_pined_g_r", "yes");
        QCOMPARE(getVopaPreferBool("notification_pined", "g", "r"), false);
    }

    void plainKeys() {
        QCOMPARE(getVopaPlainBool("socketisConnected"), false);
        QCOMPARE(getVopaPlainBool("socketisClosed", true), true);
        setVopaPlainBool("socketisConnected", true);
        QVERIFY(hasVopaPlainKey("socketisConnected"));
        QCOMPARE(getVopaPlainBool("socketisConnected"), true);
        setVopaPlainInt("cam_state", 2);
        QCOMPARE(getVopaPlainInt("cam_state"), 2);
        removeVopaPlainKey("cam_state");
        QVERIFY(!hasVopaPlainKey("cam_state"));
    }
};

VOPA_TEST_MAIN(TestSharedPreference)
#include "tst_lib_vopa_data_shared_preference.moc"
