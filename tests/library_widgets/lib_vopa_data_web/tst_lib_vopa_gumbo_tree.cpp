/*
 * Checks walking, text collection and freeing of Gumbo parse trees, and the flattening of markup
 * before it is parsed. Parsed holds one page's text and tree for the length of a test, and the
 * walk tests record enter and leave calls as strings so their exact order can be compared. The
 * flattening table works on plain markup with small limits, where the tags that go can be counted
 * by hand.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_web/lib_vopa_gumbo_tree.h"

#include <QStringList>
#include <QTest>

namespace {

// Reserves the full length first, so half a million pieces are appended without reallocating. n
// must not be negative, because it is converted to size_t.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    out.reserve(piece.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Gives a node a short label for the recorded walks. Text is put in quotes to tell it from a tag
// name. The default branch can read v.text because the remaining Gumbo node types all use that
// union member.
QString nameOf(const GumboNode* n) {
    switch (n->type) {
    case GUMBO_NODE_DOCUMENT:
        return QStringLiteral("#doc");
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return QString::fromLatin1(gumbo_normalized_tagname(n->v.element.tag));
    default:
        return QStringLiteral("'") + QString::fromUtf8(n->v.text.text) + u'\'';
    }
}

// Keeps the page text and the tree parsed from it together. Gumbo's tree points into its input, so
// text has to outlive out. text is also declared first because members are initialised in
// declaration order and the parse reads it. The destructor body frees the tree before the string
// is destroyed.
struct Parsed {
    explicit Parsed(const std::string& html)
        : text(html), out(gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size())) {}
    ~Parsed() { vopaGumboDestroy(&kGumboDefaultOptions, out); }
    // The root is the html element. Gumbo adds a head even when the page has none, so for these
    // pages child 0 is head and child 1 is body.
    const GumboNode* body() const { return static_cast<const GumboNode*>(out->root->v.element.children.data[1]); }
    std::string text;
    GumboOutput* out;
};

} // namespace

class TestLibVopaGumboTree : public QObject {
    Q_OBJECT

private slots:
    void walkOrderSkipAndStop() {
        const Parsed page("<p>a<b>b<i>c</i></b>d</p><div>e</div>");
        QStringList seen;
        vopaGumboWalk(
            page.body(),
            [&](const GumboNode* n, int depth) {
                seen << QStringLiteral("%1@%2").arg(nameOf(n)).arg(depth);
                return n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_DIV ? VopaGumboStep::skip
                                                                                           : VopaGumboStep::descend;
            },
            [&](const GumboNode* n) { seen << QStringLiteral("/") + nameOf(n); });
        // Text nodes get a leave call too. The skipped div shows neither 'e' nor "/div": skip
        // leaves out both the children and the leave call.
        QCOMPARE(seen.join(u' '), QStringLiteral("body@0 p@1 'a'@2 /'a' b@2 'b'@3 /'b' i@3 'c'@4 /'c' /i /b 'd'@2 /'d' /p "
                                                 "div@1 /body"));

        // A stop still leaves every open node, innermost first, and goes no further.
        seen.clear();
        const bool stopped = vopaGumboWalk(
            page.body(),
            [&](const GumboNode* n, int) {
                seen << nameOf(n);
                return n->type == GUMBO_NODE_TEXT && std::string_view(n->v.text.text) == "c" ? VopaGumboStep::stop
                                                                                             : VopaGumboStep::descend;
            },
            [&](const GumboNode* n) { seen << QStringLiteral("/") + nameOf(n); });
        QVERIFY(stopped);
        // The node that stopped the walk has no "/'c'" of its own; only its open ancestors are
        // left. Neither 'd' nor the div is reached.
        QCOMPARE(seen.join(u' '), QStringLiteral("body p 'a' /'a' b 'b' /'b' i 'c' /i /b /p /body"));

        QCOMPARE(QString::fromStdString(vopaGumboText(page.body())), QStringLiteral("abcde"));
        const GumboNode* p = static_cast<const GumboNode*>(page.body()->v.element.children.data[0]);
        const GumboNode* b = static_cast<const GumboNode*>(p->v.element.children.data[1]);
        // The second argument names a subtree to leave out: without b, the "bc" inside it goes and
        // "ade" remains.
        QCOMPARE(QString::fromStdString(vopaGumboText(page.body(), b)), QStringLiteral("ade"));
    }

    // The library frees a tree one call per level; half a million levels are far past the stack.
    void aDeepTreeIsWalkedAndFreed() {
        const int n = 500000;
        // The tree is freed when page goes out of scope, so recursion in the destroy step would
        // only show after the last check has passed.
        const Parsed page("<body>" + repeat("<span>", n) + "깊은 글" + repeat("</span>", n) + "끝</body>");
        int deepest = 0;
        long spans = 0;
        vopaGumboWalk(page.body(), [&](const GumboNode* node, int depth) {
            deepest = std::max(deepest, depth);
            spans += node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_SPAN;
            return VopaGumboStep::descend;
        });
        QCOMPARE(spans, long(n));
        // The body is at depth 0 and the first span at 1, so the last span is at 500,000 and its
        // text at 500,001.
        QCOMPARE(deepest, n + 1); // the text below the last span
        QCOMPARE(QString::fromStdString(vopaGumboText(page.body())), QStringLiteral("깊은 글끝"));
    }

    void flattening_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("flat"); // empty: left as it is

        QTest::newRow("within the limit") << "<div><p><b>a</b></p></div>" << 3 << "";
        // Here div, p and b fill the three levels. The i would be the fourth, so its start and end
        // tags go and its text stays.
        QTest::newRow("one level past") << "<div><p><b><i>a</i></b></p></div>" << 3 << "<div><p><b>a</b></p></div>";
        // The three innermost b elements lose both their tags. The end tag before "c" belongs to a
        // dropped one, so it goes too, and the last two end tags stay for the two that were kept.
        QTest::newRow("every level past, end tags with them")
            << "<b><b><b><b><b>a</b>c</b></b></b></b>d" << 2 << "<b><b>ac</b></b>d";
        // The i end tags match nothing open, so they do not lower the depth, and the third b is
        // still one too many. The stray tags themselves stay in the output.
        QTest::newRow("stray end tags close nothing")
            << "<b></i><b></i><b></i>a" << 2 << "<b></i><b></i></i>a";
        QTest::newRow("siblings do not add up") << "<div><p>1</p><p>2</p><p>3</p></div>" << 2 << "";
        QTest::newRow("unclosed items close their kind") << "<ul><li>1<li>2<li>3<li>4</ul>" << 2 << "";
        // A new cell or row has to end the open one. Otherwise table, tr, td, td would already be
        // four levels and the second tr a fifth.
        QTest::newRow("unclosed paragraphs and cells")
            << "<table><tr><td>1<td>2<tr><td>3</table><p>a<p>b<p>c" << 4 << "";
        // The div uses up the only level, so counting any of these elements as open would change
        // the markup.
        QTest::newRow("void and self-closed elements") << "<div><br><img src=x><hr><x/><input></div>" << 1 << "";
        QTest::newRow("tags in scripts, comments and attributes")
            << "<div><script>'<b><b><b>'</script><!-- <b><b> --><a title=\"<b><b>\">x</a></div>" << 2 << "";
        // Names match without regard to case, so </DIV> closes the dropped inner div. Tags that
        // stay keep their spelling.
        QTest::newRow("upper case names") << "<DIV><Div><div>a</DIV></div></div>" << 2 << "<DIV><Div>a</div></div>";
    }
    void flattening() {
        QFETCH(QString, html);
        QFETCH(int, limit);
        QFETCH(QString, flat);
        const std::string utf8 = html.toStdString();
        const std::optional<std::string> got = vopaFlattenDeepMarkup(utf8, limit);
        // No result means nothing had to change. It becomes a null QString, which compares equal
        // to the empty string in the table.
        QCOMPARE(got ? QString::fromStdString(*got) : QString(), flat);
    }
};

VOPA_TEST_MAIN(TestLibVopaGumboTree)
#include "tst_lib_vopa_gumbo_tree.moc"
