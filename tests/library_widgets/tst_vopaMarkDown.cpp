/*
 * Checks the path from chat text to a drawn document: a pattern registry decides whether a text is
 * markdown and caches the answer, a theme yields a style sheet, and the parser turns text and
 * sheet into a QTextDocument. The tests read the result back as character formats and plain text.
 * They also pin what must not happen: raw HTML stays text, images are not fetched, and emoji codes
 * inside code stay as typed.
 */
#include "support/vopa_test.h"

#include "library_widgets/vopaMarkDown.h"

#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextCursor>

class TestVopaMarkDown : public QObject {
    Q_OBJECT

    // The first character format in the document whose text contains `needle`.
    static QTextCharFormat formatOf(QTextDocument& doc, const QString& needle) {
        // A fragment is a run of text with one format, so the needle has to lie within a single
        // run. A phrase that is partly bold would not be found.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(needle))
                    return it.fragment().charFormat();
        // A text that is not found gives an empty format, so the checks for a set size or weight
        // fail instead of passing by chance.
        return {};
    }

private slots:
    void isMarkdown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   \n\t ") << false;
        // Asterisks alone are no emphasis; there has to be something between them, as in the
        // arithmetic row below.
        QTest::newRow("three asterisks") << QStringLiteral("***") << false;
        QTest::newRow("asterisks in blanks") << QStringLiteral("  ***  ") << false;
        QTest::newRow("two asterisks") << QStringLiteral("**") << false;
        // Underscores differ from asterisks: a pair counts even with nothing in between.
        QTest::newRow("two underscores") << QStringLiteral("__") << true;
        QTest::newRow("heading") << QStringLiteral("# 공지") << true;
        QTest::newRow("heading on a later line") << QStringLiteral("안녕\n## 제목") << true;
        // The heading sign needs a blank after it, which keeps hashtags out. The same holds for
        // the number row without a blank.
        QTest::newRow("number sign then word") << QStringLiteral("#공지") << false;
        QTest::newRow("snake word") << QStringLiteral("file_name_here") << true;
        QTest::newRow("arithmetic") << QStringLiteral("2 * 3 * 4") << true;
        QTest::newRow("strong") << QStringLiteral("this is **bold**") << true;
        QTest::newRow("image") << QStringLiteral("see ![x](y)") << true;
        QTest::newRow("link") << QStringLiteral("[site](https://example.org)") << true;
        QTest::newRow("quote") << QStringLiteral("> quoted") << true;
        QTest::newRow("bullet") << QStringLiteral("- item") << true;
        QTest::newRow("numbered") << QStringLiteral("1. first") << true;
        QTest::newRow("number without blank") << QStringLiteral("1.first") << false;
        QTest::newRow("table row") << QStringLiteral("| a | b") << true;
        // A table row has to begin with a bar; bars further along a line do not count.
        QTest::newRow("bars in the middle") << QStringLiteral("a | b | c\nd | e") << false;
        QTest::newRow("fence") << QStringLiteral("```\ncode\n```") << true;
        QTest::newRow("three back-ticks") << QStringLiteral("```") << false;
        // The opening and closing asterisk must be on the same line.
        QTest::newRow("emphasis split over lines") << QStringLiteral("a *b\nc* d") << false;
        QTest::newRow("plain Korean") << QStringLiteral("내일 9시 회의입니다.") << false;
    }
    void isMarkdown() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        // A new registry for each row starts with an empty cache, so the size checked below comes
        // from this one text.
        MarkdownPatternRegistry registry(MarkdownPatternRegistry::defaultPatterns());
        QCOMPARE(registry.isMarkdown(text), expected);
        // Blank texts are never cached; every other text is, under its trimmed form.
        QCOMPARE(registry.cacheSize(), text.trimmed().isEmpty() ? 0 : 1);
    }

    void cacheAnswersAgainAndNeverShares() {
        MarkdownPatternRegistry registry({QRegularExpression(QStringLiteral("x"))});
        // The text is trimmed before it becomes the key, so the padded and the bare form share one
        // entry.
        QVERIFY(registry.isMarkdown(QStringLiteral(" x ")));
        QVERIFY(registry.isCached(QStringLiteral("x")));
        QVERIFY(registry.isMarkdown(QStringLiteral("x")));
        QCOMPARE(registry.cacheSize(), 1);
        // A negative answer is cached too, which takes the size to 2.
        QVERIFY(!registry.isMarkdown(QStringLiteral("y")));
        QCOMPARE(registry.cacheSize(), 2);
        QVERIFY(globalMarkdownPatternRegistry().isMarkdown(QStringLiteral("**a**")));
        // Comparing addresses shows that each call returns the same registry and so the same
        // cache.
        QVERIFY(&globalMarkdownPatternRegistry() == &globalMarkdownPatternRegistry());
    }

    void themes() {
        const VopaMarkdownTheme& u = VopaMarkdownTheme::userSide;
        const VopaMarkdownTheme& o = VopaMarkdownTheme::otherSide;
        // The values are in alpha, red, green, blue order, and the u suffix matches the unsigned
        // type that rgba returns.
        QCOMPARE(u.textColor.rgba(), 0xFFFCFCFEu);
        QCOMPARE(u.linkColor.rgba(), 0xFFFCFCFEu);
        QCOMPARE(u.codeBackgroundColor.rgba(), 0xFFE0E0E0u);
        QCOMPARE(u.h1Color.rgba(), 0xFFFFEB3Bu);
        QCOMPARE(u.h2Color.rgba(), 0xFFFFFF00u);
        QCOMPARE(o.textColor.rgba(), 0xFF000000u);
        QCOMPARE(o.linkColor.rgba(), 0xFF1E88E5u);
        QCOMPARE(o.codeBackgroundColor.rgba(), 0xFFEEEEEEu);
        QCOMPARE(o.h1Color.rgba(), 0xFFF44336u);
        QCOMPARE(o.h2Color.rgba(), 0xFF4CAF50u);
        // The sheet is built from the theme: the heading and code colours it carries turn up again
        // in the document test below.
        const VopaMarkdownStyleSheet s = o.styleSheet();
        QCOMPARE(s.h1.pointSize, 24.0);
        // 700 is bold on Qt's weight scale.
        QCOMPARE(s.h1.weight, 700);
        QCOMPARE(s.code.color.rgba(), 0xFF9C27B0u);
        QCOMPARE(s.code.fontFamily, QStringLiteral("monospace"));
        QCOMPARE(s.del.color.rgba(), 0xFFBABABAu);
        QVERIFY(s.del.strikeOut);
        QVERIFY(s.a.underline);
    }

    // The sheet reaches the parsed document as formats.
    void sheetAppliedAsFormats() {
        VopaMarkdownDocument doc;
        // The sample uses each style once, on a word that appears nowhere else, so the first match
        // is the right run.
        vopaSetMarkdown(doc, QStringLiteral("# Title\n\nplain **bold** [link](https://a.example) `code` ~~gone~~"),
                        VopaMarkdownTheme::otherSide.styleSheet());
        const QTextCharFormat title = formatOf(doc, QStringLiteral("Title"));
        QCOMPARE(title.foreground().color().rgba(), 0xFFF44336u);
        QCOMPARE(title.fontPointSize(), 24.0);
        // Body text has its own size of 14, so the heading's 24 is not just a document default.
        QCOMPARE(formatOf(doc, QStringLiteral("plain")).fontPointSize(), 14.0);
        QCOMPARE(formatOf(doc, QStringLiteral("bold")).fontWeight(), 700);
        const QTextCharFormat link = formatOf(doc, QStringLiteral("link"));
        QCOMPARE(link.foreground().color().rgba(), 0xFF1E88E5u);
        QVERIFY(link.fontUnderline());
        const QTextCharFormat code = formatOf(doc, QStringLiteral("code"));
        QCOMPARE(code.foreground().color().rgba(), 0xFF9C27B0u);
        // This is the theme's codeBackgroundColor, so the sheet carries the background as well as
        // the text colour.
        QCOMPARE(code.background().color().rgba(), 0xFFEEEEEEu);
        QVERIFY(formatOf(doc, QStringLiteral("gone")).fontStrikeOut());
    }

    // Raw HTML stays text and no image is loaded, remote or local: the alternative text shows.
    void htmlAndImagesStayInert() {
        QTcpServer server;
        // No port is given, so the system picks a free one, and the markdown below is built with
        // it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            // A single connection is enough to fail the test. The loop then takes the pending
            // sockets and lets the event loop delete them.
            ++connections;
            while (QTcpSocket* s = server.nextPendingConnection())
                s->deleteLater();
        });
        const QString text = QStringLiteral("**공지** <b>bold</b> <img src=\"file:///etc/passwd\">\n\n![x](https://127.0.0.1:%1/x.png) "
                                            "![local](file:///etc/passwd)")
                                 .arg(server.serverPort());
        // The text has to count as markdown, or the checks below would not stand for what happens
        // to a real message.
        QVERIFY(globalMarkdownPatternRegistry().isMarkdown(text));
        auto doc = vopaMarkdownDocument(text, VopaMarkdownTheme::otherSide.styleSheet());
        const QString shown = doc->toPlainText();
        // The tags show up in the plain text, so the parser took them as characters and not as
        // markup.
        QVERIFY2(shown.contains(QStringLiteral("<b>bold</b>")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("<img src=\"file:///etc/passwd\">")));
        QVERIFY(shown.contains(QStringLiteral("x")));
        QVERIFY(shown.contains(QStringLiteral("local")));
        // Qt puts this character where an object such as an image sits in the text, so its absence
        // means that no image was inserted.
        QVERIFY(!shown.contains(QChar::ObjectReplacementCharacter));
        // The alternative text takes the colour of a link.
        QCOMPARE(formatOf(*doc, QStringLiteral("local")).foreground().color().rgba(), 0xFF1E88E5u);
        // Asking the document directly for the local file also gives nothing, so the refusal does
        // not depend on the parser alone.
        QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))).isNull());
        // Drawing lays the document out, which is where images would be asked for.
        doc->setTextWidth(400);
        QImage canvas(400, 300, QImage::Format_ARGB32);
        QPainter p(&canvas);
        doc->drawContents(&p);
        p.end();
        // The wait lets the event loop run, so a connection attempt made while drawing would be
        // counted before the check.
        QTest::qWait(200);
        QCOMPARE(connections, 0);
    }

    void emojiShortCodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known") << QStringLiteral("hi :smile:") << QStringLiteral("hi 😄");
        QTest::newRow("plus sign") << QStringLiteral(":+1: ok") << QStringLiteral("👍 ok");
        QTest::newRow("unknown") << QStringLiteral(":no_such_code_here:") << QStringLiteral(":no_such_code_here:");
        // Codes are matched in lower case, so this stays as typed.
        QTest::newRow("upper case is no code") << QStringLiteral(":SMILE:") << QStringLiteral(":SMILE:");
        // The same code appears inside and outside the back-ticks, and just the outer one is
        // replaced.
        QTest::newRow("code span") << QStringLiteral("`:smile:` :smile:") << QStringLiteral("`:smile:` 😄");
        QTest::newRow("fence") << QStringLiteral("```\n:smile:\n```\n:smile:") << QStringLiteral("```\n:smile:\n```\n😄");
        // The part between the colons has the shape of a code, but 30 is not a known one, so times
        // survive.
        QTest::newRow("time of day") << QStringLiteral("10:30:45") << QStringLiteral("10:30:45");
    }
    void emojiShortCodes() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(vopaReplaceEmojiShortCodes(text), expected);
    }

    void longTextRenders() {
        const QString text = QStringLiteral("**a** ") + QString(100000, QLatin1Char('b'));
        auto doc = vopaMarkdownDocument(text, VopaMarkdownTheme::userSide.styleSheet());
        // The asterisks are gone after parsing: one letter, a blank and 100000 more make 100002
        // characters, so nothing was cut off.
        QVERIFY(doc->toPlainText().size() > 100000);
    }
};

VOPA_TEST_MAIN(TestVopaMarkDown)
#include "tst_vopaMarkDown.moc"
