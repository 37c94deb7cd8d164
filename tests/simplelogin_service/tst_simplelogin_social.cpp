/*
 * Runs Google, Naver and Kakao sign-in through one table of scripted kit outcomes. Each row says
 * what the kits answer and what should follow: the kit calls in order, the progress callbacks, the
 * token sent to the server, the vibrations, the login state and a log line. The recording kits and
 * haptics are made anew in init() for every row, while the server and the signal connection are
 * set up once. A last test covers two presses that overlap.
 */
#include "signin_fixture.h"

#include "simplelogin_service/simplelogin_social_flow.h"
#include "support/fake_social_kits.h"

using namespace signin_test;

// The social sign-ins against recording kits and the loopback server's token exchange.
class TestSimpleLoginSocial : public QObject {
    Q_OBJECT
    Fixture t;
    // Both pointers are borrowed: init() hands the objects to their install() functions and
    // refreshes the pointers for each row. They must not be used after cleanupTestCase() has taken
    // the objects out.
    RecordingSocialKits* kits = nullptr;
    RecordingHaptics* haptic = nullptr;

    // Parameters are taken by value because a coroutine may go on after its caller's temporaries
    // are gone. Any service name other than google or naver takes the Kakao path.
    static QCoro::Task<void> attempt(QString service, simplelogin_social_flow::Progress progress) {
        if (service == QLatin1String("google"))
            co_await simplelogin_social_flow::loginWithGoogleForMobile(progress);
        else if (service == QLatin1String("naver"))
            co_await simplelogin_social_flow::loginWithNaverForMobile(progress);
        else
            co_await simplelogin_social_flow::loginWithKakaoForMobile(progress);
    }

private slots:
    void initTestCase() {
        QVERIFY2(t.start(), qPrintable(t.server.lastError()));
        // Starts from the current settings, not from a blank object, since start() has just stored
        // the server's host and ports there.
        VopaSettings s = VopaSettings::instance();
        s.googleId = QStringLiteral("test-google-client");
        VopaSettings::setInstance(s);
        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
    }
    void init() {
        t.reset();
        // Has to come after reset(), which clears all overrides. The short value keeps the
        // vibration on failure from slowing down every failing row.
        VopaTiming::setOverride("social.failHaptic", 1);
        auto k = std::make_unique<RecordingSocialKits>();
        kits = k.get();
        VopaSocialSignInKits::install(std::move(k));
        auto h = std::make_unique<RecordingHaptics>();
        haptic = h.get();
        VopaHaptics::install(std::move(h));
    }
    void cleanupTestCase() {
        VopaSocialSignInKits::install(nullptr);
        VopaHaptics::install(nullptr);
    }

    // A script lists kit calls with their outcomes, separated by semicolons, as in
    // "googleSignIn=thrown:NETWORK". serverFault is the number of requests answered with status
    // 500. In progress, "tf" means switched on and then off, "f" only off, and an empty text no
    // call. haptics lists the expected impacts in order, so "LM" is two. An empty logLine means
    // that the log isn't checked.
    void signIn_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("talk");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("serverFault");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("progress"); // t / f per progress call
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("token");    // what reached the server, empty for no request
        QTest::addColumn<QString>("haptics");
        QTest::addColumn<QString>("logLine");

        const QStringList google = {"googleSignOut(test-google-client)", "googleSignIn(test-google-client)", "googleAuthentication"};
        const QStringList naver = {"naverLogOut", "naverAuthenticate", "naverCurrentAccessToken"};
        QTest::newRow("google, a failed sign-out is ignored")
            << "google" << false << "googleSignOut=thrown:NO_SESSION;googleAuthentication=ok:google-id-token-2001" << 0 << google
            << "tf" << true << "google-id-token-2001" << "M" << "구글 로그인 서버 응답: ";
        // mid(0, 2) keeps the first two calls, because a cancelled sign-in must not go on to ask
        // for the authentication.
        QTest::newRow("google cancelled") << "google" << false << "googleSignIn=cancelled" << 0 << google.mid(0, 2) << "f" << false
                                          << "" << "" << "구글 로그인 취소됨";
        QTest::newRow("google kit error") << "google" << false << "googleSignIn=thrown:NETWORK" << 0 << google.mid(0, 2) << "f"
                                          << false << "" << "LM" << "구글 로그인 실패: [NETWORK]";
        // Nothing is scripted, so the kit delivers no token. The attempt then ends silently: no
        // progress, no request and no vibration.
        QTest::newRow("google without ID token") << "google" << false << "" << 0 << google << "" << false << "" << "" << "";
        // The token column is filled although the sign-in fails, because the request does reach
        // the server. A refusal causes no vibration, unlike the status 500 in the next row.
        QTest::newRow("google token the server refuses")
            << "google" << false << "googleAuthentication=ok:forged-token" << 0 << google << "tf" << false << "forged-token" << ""
            << "invalid token";
        QTest::newRow("google, server down") << "google" << false << "googleAuthentication=ok:google-id-token-2001" << 3 << google
                                             << "tf" << false << "google-id-token-2001" << "LM" << "구글 로그인 실패: ";
        QTest::newRow("naver") << "naver" << false << "naverCurrentAccessToken=ok:naver-access-token-2001" << 0 << naver << "tf"
                               << true << "naver-access-token-2001" << "M" << "네이버 로그아웃 완료";
        // This row and the next two let Naver fail in three ways: through its failure handler,
        // through its error handler and by throwing. Calls, progress and vibrations are the same,
        // so only the log line tells which branch ran.
        QTest::newRow("naver failure handler") << "naver" << false << "naverAuthenticate=failed:user_cancel" << 0 << naver.mid(0, 2)
                                               << "f" << false << "" << "LM" << "네이버 로그인 실패: [user_cancel] kit says no";
        QTest::newRow("naver error handler") << "naver" << false << "naverAuthenticate=error:E42" << 0 << naver.mid(0, 2) << "f"
                                             << false << "" << "LM" << "네이버 로그인 에러: [E42]";
        QTest::newRow("naver could not start") << "naver" << false << "naverAuthenticate=thrown:X" << 0 << naver.mid(0, 2) << "f"
                                               << false << "" << "LM" << "네이버 로그인 예외 발생: ";
        QTest::newRow("kakao through KakaoTalk")
            << "kakao" << true << "kakaoLoginWithKakaoTalk=ok:kakao-id-token-2001" << 0
            << QStringList{"kakaoTalkInstalled", "kakaoLogOut", "kakaoLoginWithKakaoTalk"} << "tf" << true << "kakao-id-token-2001"
            << "M" << "";
        QTest::newRow("kakao talk cancelled") << "kakao" << true << "kakaoLoginWithKakaoTalk=cancelled:CANCELED" << 0
                                              << QStringList{"kakaoTalkInstalled", "kakaoLogOut", "kakaoLoginWithKakaoTalk"} << "f"
                                              << false << "" << "LM" << "카카오톡으로 로그인 실패 #0 [CANCELED]";
        // Differs from the row above only in the error code: a cancel vibrates, this error
        // doesn't. The account path below does vibrate on an error that is no cancel.
        QTest::newRow("kakao talk other error does not vibrate")
            << "kakao" << true << "kakaoLoginWithKakaoTalk=thrown:KOE101" << 0
            << QStringList{"kakaoTalkInstalled", "kakaoLogOut", "kakaoLoginWithKakaoTalk"} << "f" << false << "" << ""
            << "카카오톡으로 로그인 실패 #0 [KOE101]";
        QTest::newRow("kakao account, a failed log-out is ignored")
            << "kakao" << false << "kakaoLogOut=thrown:NOT_LOGGED_IN;kakaoLoginWithKakaoAccount=ok:kakao-id-token-2001" << 0
            << QStringList{"kakaoTalkInstalled", "kakaoLogOut", "kakaoLoginWithKakaoAccount"} << "tf" << true
            << "kakao-id-token-2001" << "M" << "카카오계정으로 로그인 성공 #1";
        QTest::newRow("kakao account error") << "kakao" << false << "kakaoLoginWithKakaoAccount=thrown:KOE" << 0
                                             << QStringList{"kakaoTalkInstalled", "kakaoLogOut", "kakaoLoginWithKakaoAccount"}
                                             << "f" << false << "" << "LM" << "카카오계정으로 로그인 실패 #1 [KOE]";
    }
    void signIn() {
        QFETCH(QString, service);
        QFETCH(bool, talk);
        QFETCH(QString, script);
        QFETCH(int, serverFault);
        QFETCH(QStringList, calls);
        QFETCH(QString, progress);
        QFETCH(bool, signedIn);
        QFETCH(QString, token);
        QFETCH(QString, haptics);
        QFETCH(QString, logLine);
        kits->talkInstalled = talk;
        kits->script(script);
        const QString path = QStringLiteral("/api/oauth/") + service;
        if (serverFault)
            t.server.api().injectFault(path, vts::HttpFault{.status = 500, .body = "down"}, serverFault);
        // reset() left the state off, so without this line a failing row would pass even if the
        // attempt never touched it.
        VOPA_LOGIN_INTERFACE.setIsLoginState2(true); // every attempt starts by turning it off

        QString seen;
        run(attempt(service, [&seen](bool v) { seen += QLatin1Char(v ? 't' : 'f'); }));

        QCOMPARE(kits->calls, calls);
        QCOMPARE(seen, progress);
        QCOMPARE(VOPA_LOGIN_INTERFACE.isLoginState2(), signedIn);
        QCOMPARE(VOPA_INTERFACE_INSTANCE.currentUser->userCode, signedIn ? QStringLiteral("2001") : QStringLiteral("0"));
        const auto requests = t.server.api().requestsTo(path);
        // Checks both directions: a row with a token must have caused a request, and a row without
        // one must not have caused any.
        QCOMPARE(int(requests.size()) > 0, !token.isEmpty());
        if (!token.isEmpty()) {
            // Naver sends its access token, the other two an ID token, each under its own key. If
            // there were several requests, the last one is compared.
            const char* key = service == QLatin1String("naver") ? "accessToken" : "idToken";
            QCOMPARE(QString::fromStdString(requests.back().json.value(key, "")), token);
            QVERIFY2(!logText().contains(token), "a token reached the log");
        }
        // Impacts can arrive after the attempt has ended. For a row that expects none, this
        // condition holds at once, and the short wait below is what would reveal an unwanted one.
        QVERIFY(vopa_test::waitUntil([&] { return haptic->impacts.size() >= haptics.size(); }));
        QTest::qWait(10); // a second impact that should not come
        QCOMPARE(haptic->impacts, haptics);
        if (!logLine.isEmpty())
            QVERIFY2(logText().contains(logLine), qPrintable(logText()));
    }

    void secondPressWhileOneRunsIsIgnored() {
        kits->script(QStringLiteral("googleAuthentication=ok:google-id-token-2001"));
        int ends = 0;
        // A QCoro task starts running when it is called and returns at its first suspension, so
        // the attempt is already under way on the next line without anyone waiting for it.
        QCoro::Task<void> first = simplelogin_social_flow::loginWithGoogleForMobile([&ends](bool v) { ends += !v; });
        QVERIFY(simplelogin_social_flow::attemptRunning());
        // Returns while the first attempt is still open. Both callbacks count into the same
        // variable, so a total of one end shows that the ignored press never reported progress
        // off.
        run(simplelogin_social_flow::loginWithGoogleForMobile([&ends](bool v) { ends += !v; }));
        // The first attempt is finished before the counts are read; its callback also refers to a
        // local variable, so it has to end within this function.
        run(std::move(first));
        QCOMPARE(kits->calls.count(QStringLiteral("googleSignIn(test-google-client)")), 1);
        QCOMPARE(int(t.server.api().requestsTo(QStringLiteral("/api/oauth/google")).size()), 1);
        QCOMPARE(ends, 1);
        QVERIFY(!simplelogin_social_flow::attemptRunning());
    }
};

VOPA_TEST_MAIN(TestSimpleLoginSocial)
#include "tst_simplelogin_social.moc"
