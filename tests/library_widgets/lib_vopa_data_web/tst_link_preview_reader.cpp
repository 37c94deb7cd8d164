/*
 * Checks how message text and page bytes become link preview data, using fixed strings and no
 * server. The address helpers, the charset rules and the HTML reader are mostly tested one at a
 * time, while the Korean label test joins the stages in the order pageCharset, decodeBody,
 * readPreviewHtml. Slots ending in _data fill the rows for the slot of the same name, which then
 * runs once per row. Each test builds its own VopaPreviewPage, so no state passes between them.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"

// Address helpers, the preview page reader and the charset rules, without the network.
class LinkPreviewReader : public QObject {
    Q_OBJECT

private slots:
    // The address ends before the comma, and the mail address after it yields no entry although
    // its host would pass for an address.
    void extractsAddressesNotMail() {
        QCOMPARE(extractURLs(QStringLiteral("보세요 https://school.example.kr/notice, teacher@school.example.kr")),
                 QStringList{QStringLiteral("https://school.example.kr/notice")});
        // An address without a scheme counts when it starts with www, and a repeated one is listed
        // once.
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
        // A text that starts with a slash is a path and is appended to the base, which brings its
        // own scheme and host.
        QTest::newRow("path with base") << "/img/a.png" << "https://site.kr" << false << "https://site.kr/img/a.png";
        // The host a.b has only two pieces, yet an address that already has a scheme is returned
        // unchanged.
        QTest::newRow("complete stays") << "http://a.b/c" << "" << true << "http://a.b/c";
        QTest::newRow("empty") << "" << "" << false << "";
    }
    void formatURL() {
        QFETCH(QString, text);
        QFETCH(QString, base);
        QFETCH(bool, useHttp);
        QFETCH(QString, expected);
        // The leading :: is needed because this slot has the same name; without it the call would
        // find the member, which takes no arguments.
        QCOMPARE(::formatURL(text, base, useHttp), expected);
    }

    void openGraphWinsAndOrderHolds() {
        VopaPreviewPage page;
        // A starting address as after a fetch; the og:url element in the markup has to replace it.
        page.canonical = QStringLiteral("https://site.kr/page");
        // The elements are ordered to test precedence: a plain description stands on both sides of
        // the Open Graph one, and a second og:title follows the first. An Open Graph value beats a
        // plain one wherever it stands, and the first og:title is kept.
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
        // The run of four slashes after the host comes out as two.
        QCOMPARE(page.canonical, QStringLiteral("https://other.kr//x"));
        // The homepage was empty at the start and is now scheme and host of the og:url address,
        // not of site.kr.
        QCOMPARE(page.homepage, QStringLiteral("https://other.kr"));
        // The relative picture is joined to the new homepage, so "/i.png" lands on other.kr.
        QCOMPARE(page.image, QStringLiteral("https://other.kr/i.png"));
    }

    // None of these bodies has a meta image, so the picture has to come from the img elements,
    // chosen by kind and position.
    void imageFallbacks_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no img") << "<p>x</p>" << "";
        // The ending is matched in any letter case. An svg beats the absolute png before it, and
        // of two svg pictures the later one is kept.
        QTest::newRow("last svg wins") << "<img src=\"a.svg\"><img src=\"http://x.kr/p.png\"><img src=\"/b.SVG\">"
                                       << "https://site.kr/b.SVG";
        // Without an svg the first absolute address is taken, past the relative one before it and
        // ahead of the absolute one after it.
        QTest::newRow("first absolute") << "<img src=\"/rel.png\"><img src=\"https://x.kr/1.png\"><img src=\"https://x.kr/2.png\">"
                                        << "https://x.kr/1.png";
        // With relative pictures only, the last one wins; the img without a src between them is
        // passed over.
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

    // Line breaks and spaces around the title are dropped while the space inside it stays. A page
    // without any description gets the default text.
    void titleFromTitleElementTrimmed() {
        VopaPreviewPage page;
        readPreviewHtml(QStringLiteral("<title>\n  공지 사항  \n</title>"), page);
        QCOMPARE(page.title, QStringLiteral("공지 사항"));
        QCOMPARE(page.description, VopaPreviewPage::kDefaultDescription);
    }

    void deepNestingIsReadInPart() {
        // Far more tags than the reader parses: no crash, and what comes first is still read.
        QString html = QStringLiteral("<title>deep</title>");
        // No tag is closed, so the markup would nest 300000 levels deep if it were read whole. The
        // title stands before them and is within reach.
        html += QString(QStringLiteral("<i>")).repeated(300000);
        VopaPreviewPage page;
        readPreviewHtml(html, page);
        QCOMPARE(page.title, QStringLiteral("deep"));
    }

    // A page nested far deeper than any real one is read down to the depth cap only: what comes
    // before the deep part is read, the picture buried under it is not.
    void deepTreeReadToTheCap() {
        QString html = QStringLiteral("<html><head><title>깊은 페이지</title></head><body>");
        html += QString(QStringLiteral("<div>")).repeated(20000);
        html += QStringLiteral("<img src=\"https://x.kr/deep.png\">");
        html += QString(QStringLiteral("</div>")).repeated(20000);
        VopaPreviewPage page;
        readPreviewHtml(html, page);
        // The title comes before the nested part, so reaching the cap must not throw away what has
        // been read.
        QCOMPARE(page.title, QStringLiteral("깊은 페이지"));
        QCOMPARE(page.image, QString());

        // Ordinary nesting, empty elements and self-closed tags do not count against the cap.
        QString shallow = QStringLiteral("<html><body>");
        // These 1200 tags have no end tags. If each one counted as an open level, the depth would
        // grow by three per repeat and the last picture would be lost.
        shallow += QString(QStringLiteral("<br><img src=\"/x.png\"/><meta name=\"a\">")).repeated(400);
        // Each repeat leaves one div open, so the picture that follows sits 200 divs deep and
        // still has to be found.
        shallow += QString(QStringLiteral("<div><p>x</p>")).repeated(200);
        shallow += QStringLiteral("<img src=\"https://x.kr/ok.png\">");
        // A fresh page, so that no value read from the deep document can pass for a result of this
        // one.
        page = VopaPreviewPage();
        readPreviewHtml(shallow, page);
        // The absolute address wins over the 400 relative ones before it, which also shows that
        // the reader got to the end.
        QCOMPARE(page.image, QStringLiteral("https://x.kr/ok.png"));
    }

    // Every Korean label, in the header or in the page's own meta element, reads as CP949 whatever
    // the locale; the header still wins over the page.
    void koreanLabels_data() {
        // Seven labels in three places give 21 rows. The expected charset is the label itself in
        // lower case, so euc_kr keeps its underscore and is not mapped to one common name.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QString>("charset");
        for (const char* label : {"ks_c_5601-1987", "cp949", "x-windows-949", "euc_kr", "ksc5601", "euc-kr", "EUC-KR"}) {
            QTest::newRow((QByteArray("meta charset ") + label).constData())
                << QByteArray("text/html") << QByteArray("<meta charset=\"") + label + "\">" << QString::fromLatin1(label).toLower();
            QTest::newRow((QByteArray("http-equiv ") + label).constData())
                << QByteArray() << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + label + "\">"
                << QString::fromLatin1(label).toLower();
            // The utf-8 in the page is a decoy here: it has to lose to the label in the header.
            QTest::newRow((QByteArray("header ") + label).constData())
                << QByteArray("text/html; charset=") + label << QByteArray("<meta charset=\"utf-8\">")
                << QString::fromLatin1(label).toLower();
        }
    }
    void koreanLabels() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, meta);
        QFETCH(QString, charset);
        // "공지" in CP949.
        const QByteArray body = "<html><head>" + meta + "<title>\xb0\xf8\xc1\xf6</title></head></html>";
        // None of these locales is Korean, and ja_JP alone would lead to shift_jis, so a right
        // answer can only come from the label.
        for (const char* locale : {"en_US", "vi_VN", "ja_JP"}) {
            const QString found = pageCharset(contentType, body, QLocale(QString::fromLatin1(locale)));
            QCOMPARE(found, charset);
            QVERIFY(isKoreanCharset(found));
            VopaPreviewPage page;
            // The name of the charset is not enough; the title shows that the bytes are really
            // decoded with the Korean code page.
            readPreviewHtml(decodeBody(body, found), page);
            QCOMPARE(page.title, QStringLiteral("공지"));
        }
    }

    // getCharset sees the header and the locale but no body. A charset in the header decides, in
    // lower case and without quotes, and only without one does the locale count.
    void charsetRules_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("header wins") << QByteArray("text/html; charset=EUC-KR") << "en_US" << "euc-kr";
        QTest::newRow("quoted") << QByteArray("text/html; charset=\"utf-8\"") << "ko_KR" << "utf-8";
        QTest::newRow("korean locale") << QByteArray("text/html") << "ko_KR" << "euc-kr";
        QTest::newRow("japanese locale") << QByteArray() << "ja_JP" << "shift_jis";
        // Only some languages have a legacy charset of their own here: Korean gives euc-kr and
        // Japanese shift_jis, while Vietnamese stays with utf-8.
        QTest::newRow("vietnamese locale") << QByteArray() << "vi_VN" << "utf-8";
        QTest::newRow("no locale") << QByteArray() << "" << "utf-8";
    }
    void charsetRules() {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The column can only hold a name, so the row without a locale is turned into nullopt here
        // instead of a QLocale made from nothing.
        const std::optional<QLocale> l = locale.isEmpty() ? std::nullopt : std::optional<QLocale>(QLocale(locale));
        QCOMPARE(getCharset(contentType, l), expected);
    }

    // metaCharset scans raw bytes before any decoding, so these rows fix what counts as a tag, an
    // attribute and a comment. An empty result means that no declaration was found.
    void metaDeclarations_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare value") << QByteArray("<meta charset=EUC-KR>") << "euc-kr";
        // Tag and attribute names match in any letter case, and spaces around the equals sign and
        // inside the quotes are dropped.
        QTest::newRow("single quotes, spaces") << QByteArray("<META  CharSet = ' utf-8 ' >") << "utf-8";
        QTest::newRow("self-closing") << QByteArray("<meta charset=\"euc-kr\"/>") << "euc-kr";
        QTest::newRow("after other tags") << QByteArray("<!DOCTYPE html><html lang=ko><head><title>x</title><meta charset=cp949>")
                                          << "cp949";
        QTest::newRow("in a comment") << QByteArray("<!-- <meta charset=euc-kr> --><meta charset=utf-8>") << "utf-8";
        // A > inside quotes does not end the tag, so the meta text is only part of the title value
        // and declares nothing.
        QTest::newRow("> in a quoted value") << QByteArray("<a title=\"<meta charset=euc-kr>\"></a>") << "";
        QTest::newRow("http-equiv, attributes in any order")
            << QByteArray("<meta content=\"text/html; charset=euc-kr\" http-equiv=Content-Type>") << "euc-kr";
        QTest::newRow("content without http-equiv") << QByteArray("<meta content=\"text/html; charset=euc-kr\">") << "";
        // When one element has both forms, the charset attribute wins over the content value, even
        // though it is written last.
        QTest::newRow("charset before http-equiv") << QByteArray(
            "<meta http-equiv=content-type content=\"text/html; charset=euc-kr\" charset=utf-8>") << "utf-8";
        // An empty value does not end the search; the next meta element is still looked at.
        QTest::newRow("empty charset, later meta") << QByteArray("<meta charset=\"\"><meta charset=euc-kr>") << "euc-kr";
        // The tag name has to match as a whole, not just begin with "meta".
        QTest::newRow("metadata is no meta") << QByteArray("<metadata charset=euc-kr>") << "";
        // The data may stop in the middle of a tag. Half a label such as "euc-" must not be
        // returned as a charset.
        QTest::newRow("cut inside the tag") << QByteArray("<meta charset=\"euc-") << "";
        QTest::newRow("cut comment") << QByteArray("<!-- <meta charset=euc-kr>") << "";
        // The 5000 spaces push the element beyond the 4096 bytes that are scanned, so it is not
        // seen.
        QTest::newRow("past the first 4096 bytes") << QByteArray(5000, ' ') + "<meta charset=euc-kr>" << "";
        QTest::newRow("none") << QByteArray("<html><body>안녕</body></html>") << "";
    }
    void metaDeclarations() {
        QFETCH(QByteArray, head);
        QFETCH(QString, expected);
        QCOMPARE(metaCharset(head), expected);
    }

    void utf8BodyForTheParser() {
        // The parser sees the same text decodeBody gives.
        const QList<QPair<QByteArray, QString>> cases = {{"\xb0\xf8\xc1\xf6", "euc-kr"},
                                                         {"\xef\xbb\xbf<p>\xea\xb3\xb5\xec\xa7\x80</p>", "utf-8"},
                                                         {"<p>\xea\xb3\xb5\xec\xa7\x80</p>", "euc-kr"},
                                                         {"a\xff" "b", "utf-8"}};
        // The cases are Korean code page text, UTF-8 with a byte order mark, UTF-8 under a wrong
        // Korean label, and a byte that UTF-8 does not allow. The last literal is split because b
        // is a hex digit and would otherwise join the \xff escape.
        for (const auto& [bytes, charset] : cases) {
            const QByteArray utf8 = utf8Body(bytes, charset);
            QCOMPARE(QString::fromUtf8(utf8), decodeBody(bytes, charset));
        }
        const QByteArray plain = "<p>abc</p>";
        QCOMPARE(utf8Body(plain, QStringLiteral("utf-8")).constData(), plain.constData()); // not copied
    }

    void decodesCp949BeyondEucKr() {
        // "똠" exists only in the unified Hangul code page, not in plain EUC-KR.
        QCOMPARE(decodeBody(QByteArray("\x8c\x63\xc7\xd1", 4), QStringLiteral("EUC-KR")), QStringLiteral("똠한"));
    }

    void undecodableBecomesUtf8WithReplacements() {
        // Only the bad byte is replaced; the text before it survives.
        QCOMPARE(decodeBody(QByteArray("ok\xff"), QStringLiteral("utf-8")), QStringLiteral("ok\uFFFD"));
        // The bytes do not decode under the shift_jis label, so they are read as UTF-8, which they
        // are.
        QCOMPARE(decodeBody(QByteArray("\xea\xb0\x80"), QStringLiteral("shift_jis")), QStringLiteral("가"));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a .cpp; without it
// the meta-object code would be missing at link time.
VOPA_TEST_MAIN(LinkPreviewReader)
#include "tst_link_preview_reader.moc"
