/*
 * Parses Korean board pages and checks what can be read back: selector matches, text, attributes
 * and serialised markup. Several tests share one document parsed from kPage, while the tests for
 * broken, very deep and unknown markup parse pages of their own. The tables pair a selector with
 * the texts or the number of matches it must give. Text and markup are compared exactly, so a
 * change in white space or escaping shows up as a failure.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"

#include <QTest>

namespace {

// A board list page of the shape the school sites serve.
const char* kPage = R"html(<!DOCTYPE html><html><head><title> 공지사항 </title></head><body>
<div id="main" class="bbs_ViewA board">
 <h3>게시판</h3>
 <table class="list"><tbody>
  <tr class="notice"><td>공지</td><td class="title"><a href="view.do?n=1" onclick="goView('1','A')">봄 &amp; 여름 <b>안내</b></a></td><td>2026.03.02</td></tr>
  <tr><td>2</td><td class="title"><a href="view.do?n=2">급식 &lt;변경&gt;</a></td><td>2026.03.03</td></tr>
  <tr><td>3</td><td class="title new"><a href="view.do?n=3">상담 주간</a></td><td>2026.03.04</td></tr>
 </tbody></table>
 <ul class="bbsV_data"><li>작성자 <span>김선생</span></li><li>조회 <span>12</span></li></ul>
 <div class="bbsV_cont"><p>첫 줄<br>둘째 줄</p><img src="a.png" alt="그림"><script>var x = "<b>";</script></div>
 <table class="cal"><tr><td class="selectDay"><em> 5 </em><a class="calLink">· 개학식</a></td></tr></table>
</div></body></html>)html";

QString repeated(const QString& piece, int n) { return piece.repeated(n); }

} // namespace

// Qt Test runs every slot on the same object, so doc is parsed once and shared. A test must leave
// it unchanged, or the tests after it would see a different page.
class TestLibVopaHtml : public QObject {
    Q_OBJECT
    VopaHtmlDocument doc = VopaHtmlDocument::parse(QString::fromUtf8(kPage));

private slots:
    void selectors_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QStringList>("texts"); // trimmed text of each match, in document order
        QTest::newRow("type") << "h3" << QStringList{"게시판"};
        QTest::newRow("class") << ".bbsV_data li" << QStringList{"작성자 김선생", "조회 12"};
        // The third match has class="title new": the attribute is treated as a list of names, not
        // compared as one string.
        QTest::newRow("tag.class") << "td.title" << QStringList{"봄 & 여름 안내", "급식 <변경>", "상담 주간"};
        QTest::newRow("two classes") << "td.title.new" << QStringList{"상담 주간"};
        QTest::newRow("descendant") << "table tbody tr td.title a" << QStringList{"봄 & 여름 안내", "급식 <변경>", "상담 주간"};
        QTest::newRow("nth-child") << "tbody tr td:nth-child(3)" << QStringList{"2026.03.02", "2026.03.03", "2026.03.04"};
        // nth-child counts from one and counts elements only. Line breaks stand between the rows
        // of the page, yet the second tr is row 2, whose first cell reads "2".
        QTest::newRow("nth-child of rows") << "tbody tr:nth-child(2) td:nth-child(1)" << QStringList{"2"};
        QTest::newRow("child combinator") << "ul > li > span" << QStringList{"김선생", "12"};
        // Every td on the page has a tr as its parent, so the direct-child form finds nothing
        // although each td lies inside a div.
        QTest::newRow("child is not descendant") << "div > td" << QStringList{};
        QTest::newRow("id") << "#main h3" << QStringList{"게시판"};
        // The matches of both alternatives come back as one list, in page order.
        QTest::newRow("alternatives in document order") << "h3, .bbsV_data span"
                                                        << QStringList{"게시판", "김선생", "12"};
        QTest::newRow("no match") << "td.missing" << QStringList{};
        // The page does have links with an href, so the empty list comes from the selector not
        // being supported. An unsupported selector gives no matches instead of an error.
        QTest::newRow("outside the subset") << "a[href]" << QStringList{};
        QTest::newRow("attribute-like junk") << "td:first-child" << QStringList{};
    }
    void selectors() {
        QFETCH(QString, selector);
        QFETCH(QStringList, texts);
        QStringList got;
        // simplified() also collapses runs of white space inside the text, so the expected strings
        // do not depend on how the page source is laid out.
        for (const VopaHtmlElement& e : doc.querySelectorAll(selector))
            got << e.text().simplified();
        QCOMPARE(got, texts);
    }

    void scopedQueriesSeeAncestorsLikeTheDom() {
        // From a row, "tbody td" still matches: the tbody is the row's ancestor.
        const VopaHtmlElement row = doc.querySelector(QStringLiteral("tr.notice"));
        QVERIFY(row);
        // Only the last part of the selector has to match below the row. The parts before it may
        // be met by elements above the row.
        QCOMPARE(row.querySelectorAll(QStringLiteral("tbody td")).size(), 3);
        QCOMPARE(row.querySelector(QStringLiteral("td:nth-child(2) a")).attribute(QStringLiteral("onclick")),
                 QStringLiteral("goView('1','A')"));
        // The page has an h3, but it is not below this row: looking at ancestors does not widen
        // the set of results.
        QCOMPARE(row.querySelectorAll(QStringLiteral("h3")).size(), 0);
        QCOMPARE(row.parent().tagName(), QStringLiteral("tbody"));
        QCOMPARE(row.children().size(), 3);
    }

    void textAttributesAndMarkup() {
        // The source has a space on each side of the title, and title() trims them.
        QCOMPARE(doc.title(), QStringLiteral("공지사항"));
        const VopaHtmlElement link = doc.querySelector(QStringLiteral("td.title a"));
        // Text as parsed: entities resolved, inner elements' text joined, white space kept.
        QCOMPARE(link.text(), QStringLiteral("봄 & 여름 안내"));
        QCOMPARE(link.attribute(QStringLiteral("href")), QStringLiteral("view.do?n=1"));
        QVERIFY(!link.hasAttribute(QStringLiteral("title")));
        // A missing attribute reads as an empty string, so only hasAttribute can tell it from one
        // that is present but empty.
        QCOMPARE(link.attribute(QStringLiteral("title")), QString());
        QCOMPARE(link.attributes().size(), 2);
        // Attributes keep their source order: href comes first, then onclick.
        QCOMPARE(link.attributes().first().first, QStringLiteral("href"));
        QVERIFY(doc.querySelector(QStringLiteral("#main")).hasClass(QStringLiteral("board")));
        // Our own serialiser: escapes text, keeps scripts raw, writes void elements without an end.
        QCOMPARE(link.innerHtml(), QStringLiteral("봄 &amp; 여름 <b>안내</b>"));
        QCOMPARE(doc.querySelector(QStringLiteral(".bbsV_cont")).innerHtml(),
                 QStringLiteral("<p>첫 줄<br>둘째 줄</p><img src=\"a.png\" alt=\"그림\"><script>var x = \"<b>\";</script>"));
        // Index 1 is the second matching cell. outerHtml includes the element's own tags, and the
        // angle brackets that text() gives as plain characters are written as entities again.
        QCOMPARE(doc.querySelectorAll(QStringLiteral("td.title"))[1].outerHtml(),
                 QStringLiteral("<td class=\"title\"><a href=\"view.do?n=2\">급식 &lt;변경&gt;</a></td>"));
    }

    // A calendar cell holds the day number in an em, followed by the event. Leaving out the first
    // em gives the event text alone, without changing the tree.
    void textWithoutTheFirstEm() {
        const VopaHtmlElement cell = doc.querySelector(QStringLiteral("td.selectDay"));
        QCOMPARE(cell.querySelector(QStringLiteral("em")).text().trimmed(), QStringLiteral("5"));
        QCOMPARE(cell.textWithoutFirstEm().trimmed(), QStringLiteral("· 개학식"));
        // The page itself is unchanged.
        QCOMPARE(cell.text().simplified(), QStringLiteral("5 · 개학식"));
        const VopaHtmlDocument two = VopaHtmlDocument::parse(QStringLiteral("<p><em>1</em>가<em>2</em>나</p>"));
        // Only the first em is left out; the "2" in the second one stays.
        QCOMPARE(two.querySelector(QStringLiteral("p")).textWithoutFirstEm(), QStringLiteral("가2나"));
        // Without an em, the whole text is returned.
        QCOMPARE(doc.querySelector(QStringLiteral("h3")).textWithoutFirstEm(), QStringLiteral("게시판"));
    }

    void brokenInputStillParses() {
        const VopaHtmlDocument broken = VopaHtmlDocument::parse(QStringLiteral("<td class=x>열린 칸<tr><p>끝"));
        QVERIFY(broken.documentElement());
        // Outside a table, an HTML parser ignores td and tr start tags, so both pieces of text end
        // up in the body one after the other.
        QCOMPARE(broken.body().text(), QStringLiteral("열린 칸끝"));
        // Empty input still gives a document that can be queried; it just has no matches.
        const VopaHtmlDocument empty = VopaHtmlDocument::parse(QByteArray());
        QVERIFY(empty.querySelectorAll(QStringLiteral("p")).isEmpty());
        // A default-constructed element stands for "not found". Its queries and its text come back
        // empty, so a caller can chain calls without testing each step.
        QVERIFY(VopaHtmlElement().querySelectorAll(QStringLiteral("p")).isEmpty());
        QCOMPARE(VopaHtmlElement().text(), QString());
        QVERIFY(!vopaHtmlSelectorValid(QStringLiteral("")));
        // A combinator needs something on its right-hand side.
        QVERIFY(!vopaHtmlSelectorValid(QStringLiteral("td >")));
        QVERIFY(vopaHtmlSelectorValid(QStringLiteral("td.title > a")));
    }

    // A board page nested far past any real one: each walk over it (text, markup, selectors) goes
    // through, and everything it says is still there, only the deepest nesting is gone.
    void deepMarkup_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("selector");
        // The count is checked as a range, so the exact depth at which nesting is cut is not fixed
        // here.
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most"); // unclosed bold reopens up to three times in the next paragraph
        const int n = 50000;
        QTest::newRow("50,000 nested b") << repeated(QStringLiteral("<b>"), n) + QStringLiteral("깊은 글") +
                                                repeated(QStringLiteral("</b>"), n)
                                         << "b" << 200 << 256;
        // The i end tags close none of the b elements, so these nest as deeply as in the first
        // row. They are still open when the box ends, and the HTML standard reopens at most three
        // identical formatting elements, which makes the upper bound 256 + 3 = 259.
        QTest::newRow("end tags that close nothing")
            << repeated(QStringLiteral("<b></i>"), n) + QStringLiteral("깊은 글") << "b" << 200 << 256 + 3;
        QTest::newRow("50,000 nested div") << repeated(QStringLiteral("<div class=x>"), n) + QStringLiteral("깊은 글") +
                                                  repeated(QStringLiteral("</div>"), n)
                                           << "div.x" << 200 << 256;
        // Unclosed items and paragraphs end each other: a long sloppy page keeps every one.
        QTest::newRow("5,000 unclosed items") << QStringLiteral("<ul>") + repeated(QStringLiteral("<li>항목"), 5000) +
                                                     QStringLiteral("</ul>깊은 글")
                                              << "ul > li" << 5000 << 5000;
    }
    // Puts the deep markup in a box between two short paragraphs. If parsing or a walk gave up
    // part of the way, the closing paragraph or the text at the deepest point would be missing.
    void deepMarkup() {
        QFETCH(QString, html);
        QFETCH(QString, selector);
        QFETCH(int, least);
        QFETCH(int, most);
        const VopaHtmlDocument deep = VopaHtmlDocument::parse(QStringLiteral("<p id=before>앞</p><div id=box>") + html +
                                                              QStringLiteral("</div><p id=after>뒤</p>"));
        const VopaHtmlElement body = deep.body();
        QVERIFY(body.text().startsWith(QStringLiteral("앞")));
        // The deepest text and the closing paragraph must be adjacent, so nothing may be lost or
        // added between them.
        QVERIFY(body.text().endsWith(QStringLiteral("깊은 글뒤")));
        QCOMPARE(deep.querySelector(QStringLiteral("#after")).text(), QStringLiteral("뒤"));

        const qsizetype found = deep.querySelectorAll(selector).size();
        // The message prints the count found, since the bare condition would not show which bound
        // was missed.
        QVERIFY2(found >= least && found <= most, qPrintable(QString::number(found)));
        const QString inner = deep.querySelector(QStringLiteral("#box")).innerHtml();
        QVERIFY(inner.contains(QStringLiteral("깊은 글")));
        // Unclosed bold reopens in the next paragraph, as in any browser; closed markup does not.
        QVERIFY(body.outerHtml().contains(QStringLiteral("<p id=\"after\">")));
        // The last paragraph must close directly before the body does, which shows that the end
        // tags of the deep part are balanced before it.
        QVERIFY(body.outerHtml().endsWith(QStringLiteral("</p></body>")));
        // What is written back reads the same again.
        QCOMPARE(VopaHtmlDocument::parse(inner).body().text(), deep.querySelector(QStringLiteral("#box")).text());
    }

    // An unknown tag's name is read from the page text, which the document keeps.
    void unknownTagsOutliveTheirText() {
        VopaHtmlDocument page = VopaHtmlDocument::parse(QStringLiteral("<p>가<o:p>나</o:p><x-card a=1>다</x-card></p>"));
        // The attribute value had no quotes in the source and is written back with them. The
        // element names come back as they were, colon and hyphen included.
        QCOMPARE(page.querySelector(QStringLiteral("p")).innerHtml(),
                 QStringLiteral("가<o:p>나</o:p><x-card a=\"1\">다</x-card>"));
        // Selectors match unknown element names as well, including one with a hyphen.
        QCOMPARE(page.querySelector(QStringLiteral("x-card")).text(), QStringLiteral("다"));
    }
};

VOPA_TEST_MAIN(TestLibVopaHtml)
#include "tst_lib_vopa_html.moc"
