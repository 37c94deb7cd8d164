/*
 * Checks how a user record becomes a display name, how type codes become words, and which accounts
 * get the staff message box. The tests lean on three pieces of process-wide state: the cached
 * window locale, the foundation state that supplies the signed-in user code, and the alert
 * presenter. init() installs them and cleanup() takes them away again. The presenter used here
 * draws nothing; it appends each alert to m_shown, where a test reads the texts and runs the close
 * callback itself.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"

namespace {
// The code is a plain writable field, so a test can switch accounts through m_state after the
// object has been installed. It starts as "0", the same code that is reported when no state is
// set, and that code is not staff.
class FakeState : public VopaFoundationState {
public:
    QString usercode = QStringLiteral("0");
    QString signedInUserCode() const override { return usercode; }
    QString deviceSystemName() const override { return {}; }
};

// A record shaped like the user record, to show the adapter reads its fields.
struct RecordLike {
    // userType and userName are spelt differently from usertype and username in VopaUserNaming, so
    // the adapter has to cope with both. The tests fill this struct by position, so the field
    // order must match theirs.
    QString userType, userName, subject, usergrade, userclass, usernumber, userdept, userduty;
};

// One alert as the presenter received it; close is the callback that tells the caller its box is
// gone.
struct Shown {
    QString title, text, action;
    std::function<void()> close;
};
} // namespace

class TestVopaNaming : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeState> m_state;
    QList<Shown> m_shown;

private slots:
    void init() {
        // A fixed Korean locale keeps the expected words independent of the machine's own
        // language.
        setCachedWindowLocale(QLocale("ko_KR"));
        m_state = std::make_shared<FakeState>();
        setVopaFoundationState(m_state);
        m_shown.clear();
        // The lambda captures this, so cleanup() has to remove it before the test object goes
        // away.
        setVopaAlertPresenter([this](const QString& title, const QString& text, const QString& action,
                                     std::function<void()> onClosed) {
            m_shown.append({title, text, action, std::move(onClosed)});
        });
    }
    void cleanup() {
        // Boxes still open are closed first. While one counts as open, further messages are
        // dropped, and that would carry over into the next test.
        for (Shown& s : m_shown)
            if (s.close)
                s.close();
        setVopaAlertPresenter(nullptr);
        setVopaFoundationState(nullptr);
        setCachedWindowLocale(std::nullopt);
    }

    void displayNames_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("klass");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("dept");
        QTest::addColumn<QString>("duty");
        QTest::addColumn<QString>("expected");
        // With a subject present, department and duty are left out, and grade and class are joined
        // as 3-2.
        QTest::newRow("homeroom teacher") << "1" << "수학" << "3" << "2" << "" << "교무부" << "부장" << "김철수 수학 3-2";
        // Without a subject the department and duty take its place.
        QTest::newRow("staff without subject") << "1" << "" << "" << "" << "" << "행정실" << "주무관" << "김철수 행정실 주무관";
        QTest::newRow("subject teacher") << "1" << "영어" << "" << "" << "" << "교무부" << "" << "김철수 영어";
        QTest::newRow("student") << "2" << "" << "1" << "4" << "17" << "" << "" << "김철수 1-4-17";
        QTest::newRow("default with dept") << "3" << "" << "" << "" << "" << "운영위원회" << "" << "김철수 운영위원회";
        QTest::newRow("default") << "3" << "" << "" << "" << "" << "" << "" << "김철수";
        // This row and the two after it fill the other fields on purpose: these types show the
        // name alone, so a field that slipped through would be visible.
        QTest::newRow("guardian") << "relation" << "수학" << "1" << "2" << "3" << "d" << "e" << "김철수";
        QTest::newRow("bot") << "0" << "수학" << "1" << "2" << "3" << "d" << "e" << "김철수";
        QTest::newRow("unknown") << "9" << "수학" << "1" << "2" << "3" << "d" << "e" << "김철수";
    }
    void displayNames() {
        QFETCH(QString, type);
        QFETCH(QString, subject);
        QFETCH(QString, grade);
        QFETCH(QString, klass);
        QFETCH(QString, number);
        QFETCH(QString, dept);
        QFETCH(QString, duty);
        QFETCH(QString, expected);
        const VopaUserNaming u{type, "김철수", subject, grade, klass, number, dept, duty};
        QCOMPARE(getUserNameFromInfomation(u), expected);
        const RecordLike r{type, "김철수", subject, grade, klass, number, dept, duty};
        QCOMPARE(getUserNameFromInfomation(r), expected);
    }

    void notAUserRecord() {
        // A username key is not enough: JSON, a variant map and a plain string all give the
        // unknown-user text.
        QCOMPARE(getUserNameFromInfomation(nlohmann::ordered_json{{"username", "kim"}}), QString("알 수 없는 사용자"));
        QCOMPARE(getUserNameFromInfomation(QVariantMap{{"username", "kim"}}), QString("알 수 없는 사용자"));
        QCOMPARE(getUserNameFromInfomation(QString("kim")), QString("알 수 없는 사용자"));
        // The text is looked up at call time, so changing the locale changes the next result.
        setCachedWindowLocale(QLocale("en_US"));
        QCOMPARE(getUserNameFromInfomation(QString("kim")), QString("Unknown User"));
    }

    void userTypes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("korean");
        QTest::newRow("1") << "1" << "teacher" << "교직원";
        QTest::newRow("2") << "2" << "student" << "학생";
        QTest::newRow("3") << "3" << "default" << "일반";
        QTest::newRow("relation") << "relation" << "relation" << "보호자";
        QTest::newRow("0") << "0" << "bot" << "보파지기";
        QTest::newRow("9") << "9" << "unknown" << "알수없음";
        QTest::newRow("empty") << "" << "unknown" << "알수없음";
    }
    void userTypes() {
        QFETCH(QString, type);
        QFETCH(QString, word);
        QFETCH(QString, korean);
        QCOMPARE(getUserTypeENGCodeName(type), word);
        QCOMPARE(getUserTypeCodeName(type), korean);
        const RecordLike r{type, "", "", "", "", "", "", ""};
        QCOMPARE(getUserTypeENGCodeName(r), word);
        QCOMPARE(getUserTypeCodeName(r), korean);
    }

    void staffAccounts_data() {
        QTest::addColumn<QString>("usercode");
        QTest::addColumn<bool>("staff");
        for (const char* c : {"1", "5", "6", "7"})
            QTest::newRow(c) << QString(c) << true;
        // "10" and "51" begin with staff digits and must still fail, so the whole code has to
        // match. The empty code gets the row name "empty" to be recognisable in the output.
        for (const char* c : {"0", "2", "10", "51", ""})
            QTest::newRow(c[0] ? c : "empty") << QString(c) << false;
    }
    void staffAccounts() {
        QFETCH(QString, usercode);
        QFETCH(bool, staff);
        m_state->usercode = usercode;
        QCOMPARE(isBRENVO_CREW(), staff);
        BRENVO_CREWMESSAGE("연결 불안정");
        QCOMPARE(m_shown.size(), staff ? 1 : 0);
    }

    void staffMessageBoxShowsOnceUntilClosed() {
        m_state->usercode = "5";
        BRENVO_CREWMESSAGE("first");
        // A message that arrives while a box is open is dropped, not queued: after the close only
        // "third" appears.
        BRENVO_CREWMESSAGE("second");
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].title, QString("브렌보 용사들에게..."));
        QCOMPARE(m_shown[0].text, QString("first"));
        QCOMPARE(m_shown[0].action, QString("확인"));
        m_shown[0].close();
        // Cleared so that cleanup() does not run the same callback a second time.
        m_shown[0].close = nullptr;
        BRENVO_CREWMESSAGE("third");
        QCOMPARE(m_shown.size(), 2);
        QCOMPARE(m_shown[1].text, QString("third"));
    }

    void withoutAScreenNothingIsShownAndNothingSticks() {
        m_state->usercode = "1";
        setVopaAlertPresenter(nullptr);
        // With no presenter the message is lost, but it must not leave a box marked as open, or
        // the next message would be swallowed.
        BRENVO_CREWMESSAGE("lost");
        setVopaAlertPresenter([this](const QString& t, const QString& x, const QString& a, std::function<void()> c) {
            m_shown.append({t, x, a, std::move(c)});
        });
        BRENVO_CREWMESSAGE("shown");
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].text, QString("shown"));
    }

    void nobodySignedInIsNotStaff() {
        // Without a state the signed-in code falls back to "0".
        setVopaFoundationState(nullptr);
        QCOMPARE(vopaSignedInUserCode(), QString("0"));
        QVERIFY(!isBRENVO_CREW());
    }
};

VOPA_TEST_MAIN(TestVopaNaming)
#include "tst_lib_vopa_naming.moc"
