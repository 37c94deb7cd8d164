/*
 * Exercises the announcement detail pages at three levels. Bare state objects are given markup and
 * checked for the title, text, images and attachments they extract; a text document is rendered
 * from such a state and its character formats are read back; complete page widgets are built from
 * pages fetched off a local HTTPS site server, driven by clicks and taps, and saved as pictures.
 * The first two levels need no widget, so parsing and styling rules can be checked with small
 * snippets. One server, started before the first test and stopped after the last, is shared by the
 * whole class.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "platform/vopa_tls.h"
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/mobile_main/pdf_viewer.h"
#include "views/mobile_main/announcement/detail_page_default.h"
#include "views/mobile_main/announcement/detail_page_gg.h"
#include "views/mobile_main/announcement/detail_page_icems.h"
#include "views/mobile_main/announcement/detail_page_render.h"
#include "views/mobile_main/announcement/mokpojungang_detail_view.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QVariantAnimation>

using Json = nlohmann::ordered_json;

namespace {

const QString kHome = QStringLiteral("https://school.example");

// Builds a state without its page widget, choosing the class by the kind tag used in the data
// tables. Nothing is parsed yet; the caller runs init() for that, or fills contentHtml itself to
// test drawing alone. A tag that matches no branch, a misspelt one included, ends up in the last
// branch, which the tables call "jne".
std::unique_ptr<VopaDetailPageState> stateFor(const QString& kind, const QString& html) {
    std::unique_ptr<VopaDetailPageState> st;
    if (kind == QLatin1String("jbedu"))
        st = std::make_unique<_DetailPageState>();
    else if (kind == QLatin1String("icems"))
        st = std::make_unique<_ICEMS_DetailPageState>();
    else if (kind == QLatin1String("goesw"))
        st = std::make_unique<_GGDetailPageState>();
    else if (kind == QLatin1String("goesh")) {
        // This state takes its title from rowTitle and not from the markup, so the goesh row
        // expects exactly this text. The concrete type is needed to set the field before the
        // pointer is moved into the base one.
        auto c = std::make_unique<_CommonDetailPageState>();
        c->rowTitle = QStringLiteral("행 제목");
        st = std::move(c);
    } else {
        // This kind receives its article and attachments as separate fields instead of finding
        // them in the page. The label and link are set for each jne row, so a row that expects no
        // attachments proves that the state held them back.
        auto m = std::make_unique<_MokPoJungangCommonDetailPageState>();
        m->rowTitle = QStringLiteral("행 제목");
        m->articleContent = html;
        m->attachmentLabels = {QStringLiteral("안내.hwp")};
        m->attachmentLinks = {kHome + QStringLiteral("/common/file/fileDown.do?atchFileId=1")};
        st = std::move(m);
    }
    // Set for each kind, since completing relative addresses and parsing both start from the base
    // fields.
    st->siteHome = kHome;
    st->pageHtml = html;
    return st;
}

// The format of the last character of the first match of `text`.
std::optional<QTextCharFormat> formatOf(const QTextDocument& doc, const QString& text) {
    // The search starts at position 0 and leaves the match selected with the cursor at its end,
    // which is why charFormat() reports the match's last character. Case matters because the tests
    // search for single capital letters.
    const QTextCursor c = doc.find(text, 0, QTextDocument::FindCaseSensitively);
    if (c.isNull())
        return std::nullopt;
    // No match gives nullopt above, so callers verify the result before they dereference it.
    return c.charFormat();
}

// Blocks until the asynchronous fetch is done, so a test can use the page in a straight line. A
// reply other than 200 becomes a null string, which the caller's isEmpty() check turns into a
// failure.
QString fixturePage(vts::SchoolSiteServer& sites, const QString& path) {
    const VopaSiteReply r = QCoro::waitFor(vopaSiteGet(sites.httpsBase() + path));
    return r.status == 200 ? r.text() : QString();
}

} // namespace

// Each private slot is a test run by Qt Test, and a slot named with _data feeds the rows to the
// test of the same name. The server is a member because the rendering rows all fetch from it.
class TestDetailPages : public QObject {
    Q_OBJECT
    vts::SchoolSiteServer sites;

private slots:
    void initTestCase() {
        // The test server's CA file and the data sources are put in place before anything is
        // fetched over HTTPS.
        VopaTls::install(vts::TestServer::caFile());
        installVopaKitDataSources();
        // A failure here makes Qt Test skip the test functions, so later tests may rely on a
        // running server.
        QVERIFY2(sites.start(), qPrintable(sites.lastError()));
    }

    // ---- content loading ----

    void contentLoading_data() {
        // The kind selects the state class through stateFor(); the html is its whole input page.
        // The columns after that are the values expected in the state's fields once init() has
        // run, with names and urls matching pairwise by position.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("urls");
        // Each p is trimmed and followed by a newline, so " 가 " and "나" give "가\n나\n", while the
        // title and the attachment name keep their spaces. The img without src and the file entry
        // whose link has no href are both left out.
        QTest::newRow("jbedu paragraphs trimmed, title untrimmed")
            << "jbedu"
            << "<table><tr><th class=tch-tit><h5> 제목 </h5></th></tr><tr><td class=tch-ctnt><p> 가 </p><p>나</p>"
               "<img src=/a.png><img alt=x></td></tr></table><span class=filename><a href=/f/1> 안내.hwp</a></span>"
               "<span class=filename><a>주소 없음</a></span>"
            << " 제목 " << "가\n나\n" << false << QStringList{"/a.png"} << QStringList{" 안내.hwp"} << QStringList{"/f/1"};
        // Text outside a p does not count for this kind, so a body holding a bare table is
        // reported as empty. Its image is collected all the same, so an empty text must not be
        // taken to mean that there is nothing to show.
        QTest::newRow("jbedu body without p is blank")
            << "jbedu" << "<table><tr><td class=tch-ctnt><table><tr><td>표만</td></tr></table><img src=/b.png></td></tr></table>"
            << "" << "" << true << QStringList{"/b.png"} << QStringList{} << QStringList{};
        // Attachments are looked up in the third row of the table. Both the name and the address
        // are trimmed, ' /f/1 ' becoming "/f/1", and the javascript preview link beside the file
        // is dropped.
        QTest::newRow("icems third row, filters")
            << "icems"
            << "<h3 class=bbsTitle>공지</h3><table class=bbsView><tbody><tr><td>1</td></tr><tr><td>2</td></tr>"
               "<tr><td><p><a href=' /f/1 '> 안내.hwp </a></p><p><a href='javascript:view(1)'>[ 바로보기 ]</a></p></td>"
               "</tr><tr><td class=conts><p>본문</p><img src='https://x.example/c.png'></td></tr></tbody></table>"
            << "공지" << "본문\n" << false << QStringList{"https://x.example/c.png"} << QStringList{"안내.hwp"}
            << QStringList{"/f/1"};
        // The link sits in the second row and there is no third, so the attachment lists stay
        // empty instead of picking it up. The body cell is still found although it is in another
        // table, and a missing heading gives an empty title.
        QTest::newRow("icems two rows give no attachments")
            << "icems"
            << "<table class=bbsView><tbody><tr><td>1</td></tr><tr><td><p><a href=/f/1>a.hwp</a></p></td></tr></tbody>"
               "</table><table><tr><td class=conts><p>본문</p></td></tr></table>"
            << "" << "본문\n" << false << QStringList{} << QStringList{} << QStringList{};
        // The title and the text compared here are both those of the first board001 block,
        // trimmed. The image comes from list_content, which lies outside the blocks.
        QTest::newRow("goesw last block wins, title of the first")
            << "goesw"
            << "<div class=board001><div class=list_tit><h3> 첫 글 </h3></div><div class=conM_txt> 첫 본문 </div></div>"
               "<div class=board001><div class=conM_txt><b>둘째</b></div></div><div class=list_content><img src=/d.png></div>"
            << "첫 글" << "첫 본문" << false << QStringList{"/d.png"} << QStringList{} << QStringList{};
        // With no board001 block the title and text are empty and the content counts as empty, yet
        // the image from list_content is still gathered.
        QTest::newRow("goesw without blocks")
            << "goesw" << "<div class=list_content><img src=/e.png></div>" << "" << "" << true << QStringList{"/e.png"}
            << QStringList{} << QStringList{};
        // A size such as " (35.5KB)" or "(1.2MB)" is cut wherever it stands: "안내문 (1.2MB).pdf"
        // becomes "안내문 .pdf", with the space before the bracket left in. "file(20KB).pdf", with
        // neither a decimal point nor a space before its bracket, stays whole. Preview links are
        // dropped between real files, so the remaining names and addresses must still line up. The
        // site address is put before the relative image and not before the absolute one.
        QTest::newRow("goesh sizes cleaned, previews filtered, images completed")
            << "goesh"
            << "<div class=boardReadBody><article>본문 <img src=/upload/a.png><img src='https://cdn.example/b.png'>"
               "</article></div><div class=boradReadFooter><table><tbody><tr><td><table><tbody>"
               "<tr><td><a href=' /f/1 '>가정통신문.hwp (35.5KB)</a></td></tr>"
               "<tr><td><a href='javascript:preview(1)'>[ 바로보기 ]</a></td></tr>"
               "<tr><td><a href=/f/2>안내문 (1.2MB).pdf</a></td></tr>"
               "<tr><td><a href=/f/3>file(20KB).pdf</a></td></tr>"
               "<tr><td><a href='javascript:preview(2)'>[ 바로보기 ]</a></td></tr>"
               "</tbody></table></td></tr></tbody></table></div>"
            << "행 제목" << "본문 " << false
            << QStringList{kHome + "/upload/a.png", "https://cdn.example/b.png"}
            << QStringList{"가정통신문.hwp", "안내문 .pdf", "file(20KB).pdf"} << QStringList{"/f/1", "/f/2", "/f/3"};
        // An img without src is kept for this kind: the site address is joined with an empty path,
        // so the second entry is the bare site address. The jbedu row above skips such an image
        // instead.
        QTest::newRow("jne without article takes the body")
            << "jne" << "<p>본문</p><img src=/x.png><img>" << "행 제목" << "본문" << false
            << QStringList{kHome + "/x.png", kHome} << QStringList{"안내.hwp"}
            << QStringList{kHome + "/common/file/fileDown.do?atchFileId=1"};
        // Whitespace alone counts as no content. The title is still set, but the attachments that
        // stateFor() supplied are not taken over.
        QTest::newRow("jne empty content: title only") << "jne" << "  \n " << "행 제목" << "" << true << QStringList{}
                                                       << QStringList{} << QStringList{};
    }
    void contentLoading() {
        QFETCH(QString, kind);
        QFETCH(QString, html);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, empty);
        QFETCH(QStringList, images);
        QFETCH(QStringList, names);
        QFETCH(QStringList, urls);
        auto st = stateFor(kind, html);
        // Runs the loading step directly on the state, so a failure points to parsing and not to
        // the page widget.
        st->init();
        QCOMPARE(st->pageTitle, title);
        QCOMPARE(st->contentText, text);
        QCOMPARE(st->contentEmpty, empty);
        QCOMPARE(st->contentImages, images);
        QCOMPARE(st->attachmentNames, names);
        QCOMPARE(st->attachmentUrls, urls);
    }

    // The expected path is compared character by character. QMap sorts its keys, which would put
    // fileName and fileSize ahead of fileSn; the path has fileSn second, so its order is fixed by
    // the function and not by walking the map. The quotes inside the file name appear unchanged.
    void goeswDownloadPath() {
        const QMap<QString, QString> record = {{"fileId", "F1"}, {"fileSn", "0"}, {"fileName", "안내 \"1\".hwp"},
                                               {"fileSize", "35"}, {"fileUrl", "/up/a"}};
        QCOMPARE(_GGDetailPageState::downloadPath(record),
                 QStringLiteral("/crossuploader/Download/DownloadProcess.jsp?CD_DOWNLOAD_FILE_INFO=[{\"fileId\": \"F1\", "
                                "\"fileSn\": \"0\", \"fileName\": \"안내 \"1\".hwp\", \"fileSize\": \"35\", "
                                "\"fileUrl\": \"/up/a\"}]"));
    }

    // When a map with ready-made content is passed in, its values are used and the page markup is
    // not. The markup given here holds a different article, so any parsing would show up in
    // contentHtml.
    void preBakedNeverParses() {
        Json map = Json::object();
        map["content"] = "";
        map["content_html"] = "<p>미리 만든 본문</p>";
        // A braced list with one string becomes a JSON array of one element, so these fields
        // arrive as lists.
        map["content_images"] = {"https://x.example/a.png"};
        map["downloadFilenames"] = {"a.hwp"};
        map["downloadLinks"] = {"https://x.example/f/1"};
        CommonDetailPage page(QStringLiteral("<div class=boardReadBody><article>무시</article></div>"),
                              QStringLiteral("제목"), kHome, QStringLiteral("42"), kHome, QStringLiteral("공지사항"), map);
        auto* st = page.state();
        // The map's HTML is taken over unchanged; the article text in the first constructor
        // argument must not appear.
        QCOMPARE(st->contentHtml, QStringLiteral("<p>미리 만든 본문</p>"));
        QVERIFY(!st->contentEmpty); // blank content still shows the HTML view
        QVERIFY(page.htmlView());
        QCOMPARE(st->attachmentUrls, QStringList{"https://x.example/f/1"});
        QCOMPARE(st->pageTitle, QStringLiteral("제목"));
    }

    // ---- rendering rules ----

    void inlineStyles_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QStringList>("pairs");
        QTest::newRow("empty") << "" << QStringList{};
        // Names and values lose their surrounding spaces, and the second color replaces the first,
        // so three declarations leave two pairs.
        QTest::newRow("trimmed, later wins")
            << " color : #111 ; font-size:10pt;color:#222" << QStringList{"color=#222", "font-size=10pt"};
        // The background value contains a second colon, from "http:", and the whole declaration
        // disappears. The color after it must survive.
        QTest::newRow("url part dropped")
            << "background: url(http://x.example/a.png); color: #ff0000" << QStringList{"color=#ff0000"};
        // Property names are not lowered, so code that looks up "color" will not find "Color". A
        // part without a colon is ignored.
        QTest::newRow("case kept, no colon dropped") << "Color: Red; bold" << QStringList{"Color=Red"};
    }
    void inlineStyles() {
        QFETCH(QString, style);
        QFETCH(QStringList, pairs);
        QStringList got;
        const auto map = VopaDetailPageState::_parseInlineStyles(style);
        for (auto it = map.begin(); it != map.end(); ++it)
            got << it.key() + "=" + it.value();
        // Both lists are sorted before the comparison, so the result does not depend on the order
        // in which the map is walked.
        got.sort();
        QStringList want = pairs;
        want.sort();
        QCOMPARE(got, want);
    }

    void colors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("argb");
        // The digits are read as one hexadecimal number and opaque alpha is added: 0x336699 +
        // 0xFF000000 = 0xFF336699.
        QTest::newRow("six digits") << "#336699" << 0xFF336699u;
        // Short notation is not widened as CSS would do. "fff" is the number 0x000FFF, which gives
        // a blue-green colour instead of white.
        QTest::newRow("three digits not expanded") << "#fff" << 0xFF000FFFu;
        // Alpha is added and not merged by OR: 0x80FF0000 + 0xFF000000 = 0x17FFF0000, of which the
        // low 32 bits, 0x7FFF0000, remain. An OR would give 0xFFFF0000.
        QTest::newRow("eight digits wrap in 32 bits") << "#80FF0000" << 0x7FFF0000u;
        // 0x123456789 does not fit into 32 bits, and the result is the same opaque black that the
        // unreadable inputs below give.
        QTest::newRow("nine digits: black") << "#123456789" << 0xFF000000u;
        QTest::newRow("no number") << "#zz" << 0xFF000000u;
        QTest::newRow("bare hash") << "#" << 0xFF000000u;
        // Colour names are not looked up; even "red" falls back to black.
        QTest::newRow("name") << "red" << 0xFF000000u;
    }
    void colors() {
        QFETCH(QString, text);
        QFETCH(uint, argb);
        QCOMPARE(VopaDetailPageState::_parseColor(text).rgba(), argb);
    }

    void sizes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("html");
        // The offset is the reader's text size change. In the rows where a size is given or the
        // default applies, the result is the larger of the stated number and 12 plus the offset,
        // in pixels. The color column belongs to the span and pcolor to the paragraph.
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("paragraph");
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("weight");
        QTest::addColumn<uint>("color");
        QTest::addColumn<uint>("pcolor");
        // 10 is below the minimum of 12 and is raised. The paragraph's colour is not passed on: P
        // is #336699 while the unstyled span inside it stays black.
        QTest::newRow("p 10pt raised, colour") << "icems" << "<p style='font-size: 10pt; color: #336699'>P<span>S</span></p>"
                                               << 0.0 << 12.0 << 12.0 << 400 << 0xFF000000u << 0xFF336699u;
        QTest::newRow("span 9pt raised") << "icems" << "<p>P<span style='font-size: 9pt'>S</span></p>" << 0.0 << 12.0
                                         << 12.0 << 400 << 0xFF000000u << 0xFF000000u;
        // 20 is above the minimum and is kept. Weight and colour apply to the span alone, so the
        // paragraph remains black.
        QTest::newRow("span 20pt bold") << "icems"
                                        << "<p>P<span style='font-size: 20pt; font-weight: bold; color: #ff0000'>S</span></p>"
                                        << 0.0 << 12.0 << 20.0 << 700 << 0xFFFF0000u << 0xFF000000u;
        // A bold span without a size of its own is drawn slightly larger than its paragraph for
        // this kind, 12.3 against 12.
        QTest::newRow("jbedu bold without size") << "jbedu" << "<p>P<span style='font-weight: bold'>S</span></p>" << 0.0
                                                 << 12.0 << 12.3 << 700 << 0xFF000000u << 0xFF000000u;
        // The minimum moves with the offset: 12 + 3 = 15, so a 14pt span is lifted to 15 together
        // with the paragraph.
        QTest::newRow("offset 3 lifts 14pt") << "goesh" << "<p>P<span style='font-size: 14pt'>S</span></p>" << 3.0 << 15.0
                                             << 15.0 << 400 << 0xFF000000u << 0xFF000000u;
        // Here the minimum falls to 12 - 3 = 9. The paragraph shrinks to it, but the span's stated
        // 14 is larger and is not reduced.
        QTest::newRow("offset -3 keeps 14pt") << "goesh" << "<p>P<span style='font-size: 14pt'>S</span></p>" << -3.0
                                              << 9.0 << 14.0 << 400 << 0xFF000000u << 0xFF000000u;
        // A size in px is not read as a number, so the paragraph falls back to 12 instead of
        // taking 14.
        QTest::newRow("px is no number") << "goesw" << "<p style='font-size: 14px'>P<span>S</span></p>" << 0.0 << 12.0
                                         << 12.0 << 400 << 0xFF000000u << 0xFF000000u;
    }
    void sizes() {
        QFETCH(QString, kind);
        QFETCH(QString, html);
        QFETCH(double, offset);
        QFETCH(double, paragraph);
        QFETCH(double, span);
        QFETCH(int, weight);
        QFETCH(uint, color);
        QFETCH(uint, pcolor);
        auto st = stateFor(kind, {});
        // Filling contentHtml by hand skips init(), which keeps the loading rules of each kind out
        // of these results.
        st->contentHtml = html;
        st->fontOffset = offset;
        VopaDetailDocument doc;
        doc.render(*st);
        const auto p = formatOf(doc, QStringLiteral("P"));
        const auto s = formatOf(doc, QStringLiteral("S"));
        // Both letters must be found before the formats are dereferenced below.
        QVERIFY(p && s);
        // The document stores point sizes, so they are converted back to pixels before they are
        // compared with the table.
        QCOMPARE(VopaDetailDocument::pixelsOf(p->fontPointSize()), paragraph);
        // The span is held to an absolute tolerance, as a value such as 12.3 may not survive the
        // conversion to points and back bit for bit.
        QVERIFY(qAbs(VopaDetailDocument::pixelsOf(s->fontPointSize()) - span) < 1e-9);
        QCOMPARE(s->fontWeight(), weight);
        QCOMPARE(p->foreground().color().rgba(), pcolor);
        QCOMPARE(s->foreground().color().rgba(), color);
    }

    void spansAndOtherElements() {
        // NFC in icems spans, links keep the paragraph's size, br adds nothing, comments vanish, and
        // elements outside paragraphs go through the HTML subset without their scripts.
        auto st = stateFor(QStringLiteral("icems"), {});
        // The syllable is split into its two jamo. Finding the composed form in the document later
        // shows that rendering joined them again.
        const QString decomposed = QStringLiteral("가").normalized(QString::NormalizationForm_D);
        st->contentHtml = QStringLiteral("<p>A<span>%1</span><br><!-- c --><a href='https://x.example/'>L</a>"
                                         "<a>N</a><img></p><h2>머리</h2><script>alert(1)</script><table><tr><td>칸</td>"
                                         "</tr></table>")
                              .arg(decomposed);
        VopaDetailDocument doc;
        doc.render(*st);
        QVERIFY(formatOf(doc, QStringLiteral("가")));
        const auto link = formatOf(doc, QStringLiteral("L"));
        QVERIFY(link && link->isAnchor() && link->fontUnderline());
        QCOMPARE(link->anchorHref(), QStringLiteral("https://x.example/"));
        QCOMPARE(VopaDetailDocument::pixelsOf(link->fontPointSize()), 12.0);
        const auto plain = formatOf(doc, QStringLiteral("N"));
        // An a without href keeps its text but must not become a link to anything.
        QVERIFY(plain && plain->anchorHref().isEmpty());
        const QString all = doc.toPlainText();
        // The letters follow each other without a break, which shows that neither the br nor the
        // comment left a character behind.
        QVERIFY(all.startsWith(QStringLiteral("A가LN")));
        QVERIFY(all.contains(QStringLiteral("머리")) && all.contains(QStringLiteral("칸")));
        QVERIFY(!all.contains(QStringLiteral("alert")));
        QVERIFY(doc.fullWidthImages().isEmpty()); // an img without src is left out
    }

    // An article nested far past any real one loads and draws, every word of it in order.
    void deepArticles_data() {
        QTest::addColumn<QString>("content");
        // Builds 50,000 opening tags, the inner text and as many closing tags. Code that called
        // itself once per level could run out of stack on such input.
        const auto deep = [](const QString& open, const QString& inside, const QString& close) {
            return open.repeated(50000) + inside + close.repeated(50000);
        };
        QTest::newRow("50,000 nested b in a paragraph")
            << QStringLiteral("<p>앞") + deep(QStringLiteral("<b>"), QStringLiteral("깊은 글"), QStringLiteral("</b>")) +
                   QStringLiteral("뒤</p><p>다음</p>");
        QTest::newRow("50,000 nested b outside paragraphs")
            << QStringLiteral("<div>앞") + deep(QStringLiteral("<b>"), QStringLiteral("깊은 글"), QStringLiteral("</b>")) +
                   QStringLiteral("뒤</div><p>다음</p>");
        // Here the depth lies above the paragraph and not within it, so finding the paragraph is
        // what has to cope with the nesting. Its text holds both the deep words and the closing
        // one, because a p cannot continue after the containers end.
        QTest::newRow("a paragraph under 50,000 containers")
            << QStringLiteral("<p>앞</p>") +
                   deep(QStringLiteral("<div>"), QStringLiteral("<p>깊은 글뒤</p>"), QStringLiteral("</div>")) +
                   QStringLiteral("<p>다음</p>");
        QTest::newRow("50,000 nested spans in a paragraph")
            << QStringLiteral("<p>앞") +
                   deep(QStringLiteral("<span style='color:red'>"), QStringLiteral("깊은 글"), QStringLiteral("</span>")) +
                   QStringLiteral("뒤</p><p>다음</p>");
    }
    void deepArticles() {
        QFETCH(QString, content);
        // Through the page's own loading, then drawn.
        auto st = stateFor(QStringLiteral("jbedu"),
                           QStringLiteral("<table><tr><th class=tch-tit><h5>제목</h5></th></tr><tr><td class=tch-ctnt>") +
                               content + QStringLiteral("</td></tr></table>"));
        // The article is wrapped in the title and body cells that the jbedu state looks for, so
        // the nested markup passes through loading before it is drawn.
        st->init();
        QVERIFY(st->contentHtml.contains(QStringLiteral("깊은 글")));
        VopaDetailDocument doc;
        doc.render(*st);
        const QString all = doc.toPlainText();
        // The marker words are compared by position, so text that is lost or drawn out of order is
        // noticed. The start of the text is printed on failure, since the whole could be very
        // long.
        const qsizetype before = all.indexOf(QStringLiteral("앞")), deepText = all.indexOf(QStringLiteral("깊은 글")),
                        after = all.indexOf(QStringLiteral("다음"));
        QVERIFY2(before >= 0 && deepText > before && after > deepText, qPrintable(all.left(200)));
        QVERIFY(all.indexOf(QStringLiteral("뒤")) > deepText);

        // Drawn straight from the markup, as a pre-made article is.
        st->contentHtml = content;
        // The same document is rendered a second time, so render() has to replace what it held;
        // appended text would make the comparison fail.
        doc.render(*st);
        // All white space is removed from both sides, because loading may change the breaks
        // between words without losing any of them.
        QCOMPARE(doc.toPlainText().simplified().remove(u' '), all.simplified().remove(u' '));
    }

    // ---- text size and zoom ----

    void textSizeLimits() {
        // A press changes the offset by 1.5, so six presses reach 9 and the seventh must have no
        // effect. It is reset in between so that both directions start from the middle.
        auto st = stateFor(QStringLiteral("jbedu"), {});
        for (int i = 0; i < 7; ++i)
            st->smallerText();
        QCOMPARE(st->fontOffset, -9.0);
        st->fontOffset = 0;
        for (int i = 0; i < 7; ++i)
            st->largerText();
        QCOMPARE(st->fontOffset, 9.0);
    }

    void zoom() {
        auto st = stateFor(QStringLiteral("jbedu"), {});
        // The bare state has not been through a page, so initState() is called by hand before
        // zoomController is used.
        st->initState();
        QVERIFY(!st->scaleGesturesOn);
        QCOMPARE(st->zoomController->duration(), 300);
        st->onDoubleTapDownView(QPointF(100, 50));
        QVERIFY(st->zoomed);
        // The zoom is animated over 300 ms; the transformation is compared after the animation has
        // stopped, with 2 seconds as the limit.
        QVERIFY(vopa_test::waitUntil([&] { return st->zoomController->state() == QAbstractAnimation::Stopped; }, 2000));
        // Doubling about the tapped point keeps that point in place: 100 * 2 - 100 = 100 and 50 *
        // 2 - 50 = 50.
        QCOMPARE(st->transformation, QTransform(2, 0, 0, 2, -100, -50));
        QVERIFY(st->scaleGesturesOn);
        // The next double tap returns to 1x whatever the scale is then.
        st->transformation = QTransform::fromScale(3.7, 3.7);
        st->onDoubleTapDownView(QPointF(10, 10));
        QVERIFY(!st->zoomed);
        QVERIFY(vopa_test::waitUntil([&] { return st->zoomController->state() == QAbstractAnimation::Stopped; }, 2000));
        QCOMPARE(st->transformation, QTransform());
        // Scale gestures are on while zoomed and off again at 1x, as at the start.
        QVERIFY(!st->scaleGesturesOn);
        // A pinch ending below 1.3x springs back; at 1.5x it stays.
        st->onInteractionEnd(QTransform::fromScale(1.2, 1.2));
        QVERIFY(vopa_test::waitUntil([&] { return st->zoomController->state() == QAbstractAnimation::Stopped; }, 2000));
        QCOMPARE(st->transformation, QTransform());
        st->onInteractionEnd(QTransform::fromScale(1.5, 1.5));
        // Checked without waiting: the animation being stopped right after the call means that no
        // return to 1x was begun.
        QCOMPARE(st->zoomController->state(), QAbstractAnimation::Stopped);
        QCOMPARE(st->transformation.m11(), 1.5);
    }

    // ---- the pages as a person sees them ----

    void renderings_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("offset");
        // Five kinds in two window sizes give ten rows. The tag, for example "jbedu-1280x960",
        // also names the saved picture, so changing it renames that output.
        for (const auto& [kind, path] : {std::pair{"jbedu", "/article/8101"}, std::pair{"icems", "/article/8102"},
                                         std::pair{"goesw", "/article/8103"}, std::pair{"goesh", "/article/8104"},
                                         std::pair{"jne", "/article/8105"}})
            for (const QSize size : {QSize(1280, 960), QSize(390, 844)})
                QTest::addRow("%s-%dx%d", kind, size.width(), size.height()) << kind << path << size << 0.0;
        // The word "images" in this tag is looked for in renderings(), which then expects no
        // download buttons. Renaming the row would break that check.
        QTest::newRow("jbedu-images-390x844") << "jbedu" << "/article/8106" << QSize(390, 844) << 0.0;
        QTest::newRow("jbedu-text-9") << "jbedu" << "/article/8101" << QSize(390, 844) << -9.0;
        QTest::newRow("jbedu-text+9") << "jbedu" << "/article/8101" << QSize(390, 844) << 9.0;
        // 99 is not a text size but a marker that makes renderings() zoom by a double tap instead
        // of pressing the size buttons.
        QTest::newRow("goesh-zoomed") << "goesh" << "/article/8104" << QSize(390, 844) << 99.0;
    }
    void renderings() {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QString, path);
        // The markup is fetched first and handed to the page's constructor, so an unavailable
        // fixture fails here and not as a puzzling layout error.
        const QString html = fixturePage(sites, path);
        QVERIFY(!html.isEmpty());
        // The server's own address serves as the site address, so relative image paths in the
        // fixtures lead back to it.
        const QString home = sites.httpsBase();
        const QString label = QStringLiteral("가정통신문");
        std::unique_ptr<VopaDetailPageView> page;
        // The goesw page gets its three attachments as records and the last kind as label and link
        // lists; the other kinds are given nothing but the markup. The long file names put
        // pressure on the layout at the narrow width.
        if (kind == QLatin1String("jbedu"))
            page = std::make_unique<DetailPage>("49", label, home + "/article/8101", home, html);
        else if (kind == QLatin1String("icems"))
            page = std::make_unique<ICEMS_DetailPage>("5", label, home + "/article/8102", home, html);
        else if (kind == QLatin1String("goesw"))
            page = std::make_unique<GGDetailPage>(
                "3", label, home + "/article/8103", home, html,
                QList<QMap<QString, QString>>{
                    {{"fileId", "F1"}, {"fileSn", "0"}, {"fileName", "2026학년도 1학기 학부모 상담 주간 운영 안내 및 상담 신청서 (가정통신문 제2026-031호).hwp"}, {"fileSize", "35"}, {"fileUrl", "/u/1"}},
                    {{"fileId", "F2"}, {"fileSn", "1"}, {"fileName", "봄철 현장체험학습 참가 동의서 및 개인정보 수집 이용 동의서 양식 모음.pdf"}, {"fileSize", "80"}, {"fileUrl", "/u/2"}},
                    {{"fileId", "F3"}, {"fileSn", "2"}, {"fileName", "학교폭력 예방 교육 자료 - 사이버 언어폭력 예방을 위한 보호자 안내문.hwp"}, {"fileSize", "12"}, {"fileUrl", "/u/3"}}});
        else if (kind == QLatin1String("goesh"))
            page = std::make_unique<CommonDetailPage>(html, "2026학년도 1학기 학부모 상담 주간 운영 안내", home + "/article/8104",
                                                      "51", home, label);
        else
            page = std::make_unique<MokPoJungangCommonDetailPage>(
                QStringList{"2026학년도 1학기 학부모 상담 주간 운영 안내 및 상담 신청서 (가정통신문 제2026-031호).hwp",
                            "봄철 현장체험학습 참가 동의서 및 개인정보 수집 이용 동의서 양식 모음.pdf",
                            "학교폭력 예방 교육 자료 - 사이버 언어폭력 예방을 위한 보호자 안내문.hwp"},
                QStringList{home + "/common/file/fileDown.do?atchFileId=8201", home + "/a", home + "/b"},
                "2026학년도 1학기 학부모 상담 주간 운영 안내", home + "/article/8105", html, "84", home, "3F2A9C41B7", label,
                "77ab12cd");
        // The size is set before the page is shown, so the first layout already happens at the
        // width under test.
        page->resize(size);
        page->show();
        VopaDetailPageState* st = page->pageState();
        QFETCH(double, offset);
        if (offset == 99.0) {
            // The tap is in the middle of the width, so the zoom grows evenly to both sides. The
            // wait lets the picture show the finished zoom.
            st->onDoubleTapDownView(QPointF(size.width() / 2.0, 200));
            QVERIFY(vopa_test::waitUntil([&] { return st->zoomController->state() == QAbstractAnimation::Stopped; }, 2000));
        } else {
            // The number of clicks follows from the 1.5 step: 9 / 1.5 = 6, and an offset of 0
            // gives none. A row's offset has to be a multiple of 1.5 no larger than 9, or the
            // comparison after the clicks fails.
            const int presses = int(std::abs(offset) / 1.5);
            for (int i = 0; i < presses; ++i)
                (offset < 0 ? page->smallerTextButton() : page->largerTextButton())->click();
            QCOMPARE(st->fontOffset, offset);
        }
        // The images come from the site server through the file cache.
        QVERIFY(vopa_test::waitUntil(
            [&] {
                // Events are processed on each poll so that network replies and image loading can
                // make progress.
                QCoreApplication::processEvents();
                // A page shows its pictures either inside an HTML view or as separate tiles. In
                // the view it is enough that the first image has loaded.
                if (page->htmlView()) {
                    const auto imgs = page->htmlView()->document()->fullWidthImages();
                    return !imgs.isEmpty() && page->htmlView()->document()->isLoaded(imgs.first().second);
                }
                // An empty list does not count as done, because all_of would be true for it. Each
                // fixture page therefore needs at least one picture, or the wait runs out after 8
                // seconds.
                const auto tiles = page->imageTiles();
                return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](VopaDetailImageTile* t) {
                    return t->state() == VopaDetailImageTile::State::loaded;
                });
            },
            8000));
        // Loaded pictures change heights, so pending layout and paint work gets a moment before
        // the geometry is measured.
        QTest::qWait(100);
        // The image column keeps each picture's proportions across the full width.
        for (VopaDetailImageTile* t : page->imageTiles())
            QCOMPARE(t->height(), t->heightForWidth(t->width()));
        // Each page offers three attachments except the images row, which has none.
        QCOMPARE(page->downloadButtons().size(), kind == QLatin1String("jbedu") && size.height() == 844 &&
                                                         QString(QTest::currentDataTag()).contains("images")
                                                     ? 0
                                                     : 3);
        // Nothing clipped: the names take the window's width less 97 px.
        for (VopaLinesLabel* name : page->page()->findChildren<VopaLinesLabel*>(QStringLiteral("attachmentName")))
            QCOMPARE(name->width(), size.width() - 97);
        // The round buttons stand clear of the scrolling text, also once it has scrolled under their row.
        auto* scroll = page->page()->findChild<QScrollArea*>(QStringLiteral("detailScroll"));
        QVERIFY(scroll);
        // Halfway down, text runs past both the top and the bottom of the viewport, where it could
        // collide with the buttons.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        // The buttons and the viewport may have different parents, so both are mapped to global
        // coordinates before they are tested for overlap.
        const QRect viewport(scroll->viewport()->mapToGlobal(QPoint()), scroll->viewport()->size());
        for (QToolButton* b : {page->linkButton(), page->largerTextButton(), page->smallerTextButton()}) {
            QVERIFY(b->isVisible());
            QVERIFY2(!QRect(b->mapToGlobal(QPoint()), b->size()).intersects(viewport), qPrintable(b->objectName()));
        }
        // Saved last, so the picture shows the page scrolled halfway and with its images loaded.
        vopa_test::saveGrab(page.get(), QStringLiteral("detail-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    void cleanupTestCase() { sites.stop(); }
};

// The test class with its Q_OBJECT is defined in a .cpp, so the generated moc code has to be
// included after it, as done below.
VOPA_TEST_MAIN(TestDetailPages)
#include "tst_detail_pages.moc"
