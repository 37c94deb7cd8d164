#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"

// Address helpers, the preview page reader and the charset rules, without the network.
class LinkPreviewReader : public QObject {
    Q_OBJECT

private slots:
    void extractsAddressesNotMail() {
        QCOMPARE(extractURLs(QStringLiteral("보세요 https://school.example.kr/notice, teacher@school.example.kr")),
                 QStringList{QStringLiteral("https://school.example.kr/notice")});
        QCOMPARE(extractURLs(QStringLiteral("www.example.com 그리고 www.example.com")),
                 QStringList{QStringLiteral("www.example.com")});
        QVERIFY(isEmail(QStringLiteral("a.b@c.org")));
        QVERIFY(!isURL(QStringLiteral("안녕하세요")));
    }

    void formatURL_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("useHttp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two pieces") << "example.com/a" << "" << false << "https://www.example.com/a";
        QTest::newRow("three pieces") << "news.example.com/a" << "" << false << "https://news.example.com/a";
        QTest::newRow("www with http") << "www.example.com" << "" << true << "http://www.example.com";
        QTest::newRow("path with base") << "/img/a.png" << "https://site.kr" << false << "https://site.kr/img/a.png";
        QTest::newRow("complete stays") << "http://a.b/c" << "" << true << "http://a.b/c";
        QTest::newRow("empty") << "" << "" << false << "";
    }
    void formatURL() {
        QFETCH(QString, text);
        QFETCH(QString, base);
        QFETCH(bool, useHttp);
        QFETCH(QString, expected);
        QCOMPARE(::formatURL(text, base, useHttp), expected);
    }

    void openGraphWinsAndOrderHolds() {
        VopaPreviewPage page;
        page.canonical = QStringLiteral("https://site.kr/page");
        readPreviewHtml(QStringLiteral("<html><head><title>Own title</title>"
                                       "<meta name=\"description\" content=\"plain\">"
                                       "<meta property=\"og:description\" content=\"og desc\">"
                                       "<meta name=\"description\" content=\"late plain\">"
                                       "<meta property=\"og:title\" content=\"OG\">"
                                       "<meta property=\"og:title\" content=\"second OG\">"
                                       "<meta property=\"og:url\" content=\"https://other.kr////x\">"
                                       "<meta itemprop=\"image\" content=\"/i.png\">"
                                       "</head></html>"),
                        page);
        QCOMPARE(page.title, QStringLiteral("OG"));
        QCOMPARE(page.description, QStringLiteral("og desc"));
        QCOMPARE(page.canonical, QStringLiteral("https://other.kr//x"));
        QCOMPARE(page.homepage, QStringLiteral("https://other.kr"));
        QCOMPARE(page.image, QStringLiteral("https://other.kr/i.png"));
    }

    void imageFallbacks_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no img") << "<p>x</p>" << "";
        QTest::newRow("last svg wins") << "<img src=\"a.svg\"><img src=\"http://x.kr/p.png\"><img src=\"/b.SVG\">"
                                       << "https://site.kr/b.SVG";
        QTest::newRow("first absolute") << "<img src=\"/rel.png\"><img src=\"https://x.kr/1.png\"><img src=\"https://x.kr/2.png\">"
                                        << "https://x.kr/1.png";
        QTest::newRow("last relative") << "<img src=\"/one.png\"><img><img src=\"/two.png\">" << "https://site.kr/two.png";
    }
    void imageFallbacks() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        VopaPreviewPage page;
        page.canonical = QStringLiteral("https://site.kr/page");
        page.homepage = QStringLiteral("https://site.kr");
        readPreviewHtml(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>"), page);
        QCOMPARE(page.image, expected);
    }

    void titleFromTitleElementTrimmed() {
        VopaPreviewPage page;
        readPreviewHtml(QStringLiteral("<title>\n  공지 사항  \n</title>"), page);
        QCOMPARE(page.title, QStringLiteral("공지 사항"));
        QCOMPARE(page.description, VopaPreviewPage::kDefaultDescription);
    }

    void deepNestingIsReadInPart() {
        // Far more tags than the reader parses: no crash, and what comes first is still read.
        QString html = QStringLiteral("<title>deep</title>");
        html += QString(QStringLiteral("<i>")).repeated(300000);
        VopaPreviewPage page;
        readPreviewHtml(html, page);
        QCOMPARE(page.title, QStringLiteral("deep"));
    }

    void charsetRules_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("header wins") << QByteArray("text/html; charset=EUC-KR") << "en_US" << "euc-kr";
        QTest::newRow("quoted") << QByteArray("text/html; charset=\"utf-8\"") << "ko_KR" << "utf-8";
        QTest::newRow("korean locale") << QByteArray("text/html") << "ko_KR" << "euc-kr";
        QTest::newRow("japanese locale") << QByteArray() << "ja_JP" << "shift_jis";
        QTest::newRow("vietnamese locale") << QByteArray() << "vi_VN" << "utf-8";
        QTest::newRow("no locale") << QByteArray() << "" << "utf-8";
    }
    void charsetRules() {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const std::optional<QLocale> l = locale.isEmpty() ? std::nullopt : std::optional<QLocale>(QLocale(locale));
        QCOMPARE(getCharset(contentType, l), expected);
    }

    void decodesCp949BeyondEucKr() {
        // "똠" exists only in the unified Hangul code page, not in plain EUC-KR.
        QCOMPARE(decodeBody(QByteArray("\x8c\x63\xc7\xd1", 4), QStringLiteral("EUC-KR")), QStringLiteral("똠한"));
    }

    void undecodableBecomesUtf8WithReplacements() {
        QCOMPARE(decodeBody(QByteArray("ok\xff"), QStringLiteral("utf-8")), QStringLiteral("ok\uFFFD"));
        QCOMPARE(decodeBody(QByteArray("\xea\xb0\x80"), QStringLiteral("shift_jis")), QStringLiteral("가"));
    }
};

VOPA_TEST_MAIN(LinkPreviewReader)
#include "tst_link_preview_reader.moc"
