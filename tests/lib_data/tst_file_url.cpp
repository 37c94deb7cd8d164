/*
 * Checks the addresses file_url builds from the configured host and port, and the functions that
 * get a file code back out of such an address. Building and recovering are tested as a round trip,
 * so escaping on one side has to match decoding on the other.
 */
#include "support/vopa_test.h"

#include "lib_data/file_url.h"
#include "platform/vopa_settings.h"

#include <QTest>
#include <QUrlQuery>

class TestFileUrl : public QObject {
    Q_OBJECT

private slots:
    // The settings are one instance for the whole process, and followsTheSettings() replaces it,
    // so each test starts by putting the loopback values back.
    void init() {
        VopaSettings s;
        s.apiHost = "127.0.0.1";
        s.apiPort = 4443;
        VopaSettings::setInstance(s);
    }

    void forms() {
        QCOMPARE(file_url::apiBase(), "https://127.0.0.1:4443");
        QCOMPARE(file_url::imageUrl(u"user", u"default"), "https://127.0.0.1:4443/getimage?type=user&code=default");
        QCOMPARE(file_url::viewerImageUrl(u"2001", u"chat", u"ab.jpg"),
                 "https://127.0.0.1:4443/getimage?usercode=2001&type=chat&code=ab.jpg");
        QCOMPARE(file_url::attachmentUrl(u"DOCUMENT", u"cd.pdf"),
                 "https://127.0.0.1:4443/getfile?type=attachment&content_type=DOCUMENT&code=cd.pdf");
    }

    void followsTheSettings() {
        VopaSettings s;
        s.apiHost = "files.example";
        s.apiPort = 22319;
        VopaSettings::setInstance(s);
        QCOMPARE(file_url::imageUrl(u"room", u"1"), "https://files.example:22319/getimage?type=room&code=1");
    }

    // A stored file name is data: it can add no query item and comes back whole.
    void codesCannotChangeTheAddress_data() {
        QTest::addColumn<QString>("code");
        // Unescaped, this code would bring a second type and a second code into the query, making
        // four items where the test allows two.
        QTest::newRow("delimiters") << "a&type=user_bg&code=x";
        QTest::newRow("fragment and plus") << "a#b+c d";
        // "%41" would come back as "A" if the percent sign were not escaped, and "%zz" is no valid
        // escape at all.
        QTest::newRow("percent") << "x%41%zz";
        QTest::newRow("hangul") << "운동회.jpg";
        QTest::newRow("path") << "../../etc/passwd";
    }
    void codesCannotChangeTheAddress() {
        QFETCH(QString, code);
        const QString url = file_url::imageUrl(u"chat", code);
        const QUrl parsed(url);
        QCOMPARE(parsed.path(), "/getimage");
        QCOMPARE(parsed.host(), "127.0.0.1");
        const QUrlQuery query(parsed);
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue("type"), "chat");
        QCOMPARE(query.queryItemValue("code", QUrl::FullyDecoded), code);
        // Cutting at the last "=" works only because an "=" inside the code is escaped, which
        // leaves the one before the code as the last.
        QCOMPARE(file_url::codeAfterLastEquals(url), code);
        QCOMPARE(file_url::codeAfterLastCodeItem(url), code);
    }

    void codeRecovery() {
        // Text without any "=" comes back whole, while an empty code or empty input gives an empty
        // string.
        QCOMPARE(file_url::codeAfterLastEquals(u"no-equals"), "no-equals");
        QCOMPARE(file_url::codeAfterLastCodeItem(u""), "");
        QCOMPARE(file_url::codeAfterLastCodeItem(u"https://h:1/getimage?type=roomthumb&code="), "");
    }
};

VOPA_TEST_MAIN(TestFileUrl)
#include "tst_file_url.moc"
