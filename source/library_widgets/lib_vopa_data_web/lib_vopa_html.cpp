/*
 * Reads HTML into a Gumbo tree and answers queries on it through small element handles: selectors,
 * attributes, texts and markup written back. Parsing keeps the UTF-8 text and the tree in one
 * ParsedPage, whose ownership the handles share, so a handle outlives the document object it came
 * from. Selector text is turned into chains of steps, cached per thread. A query then walks the
 * tree in document order and tests each element from the chain's last step back through its
 * ancestors. A selector outside the supported subset yields no chains and so finds nothing;
 * vopaHtmlSelectorValid tells that case from a plain miss.
 */
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_gumbo_tree.h"

#include <gumbo.h>

#include <QHash>
#include <QStringList>

#include <cstring>

namespace {

// ---- selectors ----

struct Compound {
    QString tag;            // empty: any
    QString id;             // empty: any
    QStringList classes;
    // Counts from 1 among the element children of the parent, as elementIndex does.
    int nthChild = 0;       // 0: any
    // The same, ready for comparing with the tree without making texts per node.
    GumboTag tagId = GUMBO_TAG_UNKNOWN;
    // Filled at the end of parseCompound from the texts above; matches() reads these copies, so a
    // change to `id` or `classes` after parsing has no effect.
    QByteArray idUtf8;
    QList<QByteArray> classesUtf8;
};

// The flag belongs to the step on the right of the combinator. "ul > li a" gives ul (false), li
// (true), a (false); the first step's flag is not read, since matchesChain returns at step 0
// before it.
struct Step {
    Compound compound;
    bool child = false; // combinator before this step: '>' (true) or blank (false)
};

using Chain = QList<Step>;

// Letters and digits of every script count, so a class name in Korean parses; a CSS backslash
// escape does not.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_'; }

// One compound selector from `s` at `i`; false on anything outside the subset.
bool parseCompound(const QString& s, qsizetype& i, Compound& out) {
    // Kept to tell at the end whether anything was read at all.
    const qsizetype start = i;
    // Takes the longest run of name characters at `i` and moves `i` past it; false when there is
    // none, as in ".." or a lone "#".
    auto name = [&](QString& into) {
        const qsizetype b = i;
        while (i < s.size() && isNameChar(s[i]))
            ++i;
        into = s.mid(b, i - b);
        return !into.isEmpty();
    };
    if (i < s.size() && s[i] == u'*') {
        // The tag stays empty, which matches() takes as any element.
        ++i;
    } else if (i < s.size() && isNameChar(s[i])) {
        name(out.tag);
        // tagOf gives lower-case names, and tags unknown to Gumbo are compared with them as text.
        out.tag = out.tag.toLower();
    }
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'.') {
            ++i;
            QString cls;
            if (!name(cls))
                return false;
            out.classes << cls;
        } else if (c == u'#') {
            ++i;
            if (!name(out.id))
                return false;
        } else if (c == u':') {
            // The one pseudo-class of the subset. For "td:nth-child(2)" `i` moves 11 characters
            // from the colon to the 2, the digits are read, and the closing bracket must follow at
            // once.
            static const QString kNth = QStringLiteral(":nth-child(");
            if (s.mid(i, kNth.size()).compare(kNth, Qt::CaseInsensitive) != 0)
                return false;
            i += kNth.size();
            const qsizetype b = i;
            while (i < s.size() && s[i].isDigit())
                ++i;
            bool ok = false;
            const int n = s.mid(b, i - b).toInt(&ok);
            // No digits or a number too big for int fail in toInt. A formula such as 2n+1 fails
            // here too, since an n stands where the bracket is due.
            if (!ok || n < 1 || i >= s.size() || s[i] != u')')
                return false;
            ++i;
            out.nthChild = n;
        } else {
            // Not an error yet: a blank, a '>' or an unsupported character ends the compound, and
            // the caller decides which it was.
            break;
        }
    }
    // A name Gumbo does not know leaves tagId at GUMBO_TAG_UNKNOWN, which sends matches() to the
    // comparison by name.
    if (!out.tag.isEmpty())
        out.tagId = gumbo_tag_enum(out.tag.toUtf8().constData());
    out.idUtf8 = out.id.toUtf8();
    for (const QString& cls : std::as_const(out.classes))
        out.classesUtf8 << cls.toUtf8();
    // Nothing read counts as failure, as with "[href]" or a leading '>'. It also means that each
    // success moves `i` on, which the loop in parseSelectorText needs in order to end.
    return i > start;
}

// Alternatives separated by ',', each a chain of compounds; empty on a selector outside the subset.
QList<Chain> parseSelectorText(const QString& selector) {
    QList<Chain> chains;
    for (const QString& part : selector.split(u',')) {
        const QString s = part.trimmed();
        // One empty alternative, as in "a,,b" or an empty selector, rejects the whole text rather
        // than just that part.
        if (s.isEmpty())
            return {};
        Chain chain;
        qsizetype i = 0;
        // Carries a '>' found after one compound over to the step that follows it.
        bool nextIsChild = false;
        while (i < s.size()) {
            Step step;
            step.child = nextIsChild;
            if (!parseCompound(s, i, step.compound))
                return {};
            chain << step;
            bool sawSpace = false;
            nextIsChild = false;
            // The part was trimmed, so blanks seen here have something after them: a '>' or the
            // next compound of a descendant step.
            while (i < s.size() && s[i].isSpace()) {
                ++i;
                sawSpace = true;
            }
            if (i < s.size() && s[i] == u'>') {
                nextIsChild = true;
                ++i;
                while (i < s.size() && s[i].isSpace())
                    ++i;
                // A '>' with nothing after it, as in "ul >".
                if (i >= s.size())
                    return {};
            } else if (i < s.size() && !sawSpace) {
                // The compound stopped at a character it can't read with no combinator between, as
                // in "a[href]" or "a+b". With blanks, "a + b" gets past this point and fails in
                // the next parseCompound.
                return {};
            }
        }
        if (chain.isEmpty())
            return {};
        chains << chain;
    }
    return chains;
}

// The readers ask the same few selectors for every row: each is parsed once per thread.
QList<Chain> parseSelector(const QString& selector) {
    // One cache per thread needs no lock. Rejected selectors are kept too, as empty lists, so they
    // are not parsed again either.
    thread_local QHash<QString, QList<Chain>> cache;
    const auto it = cache.constFind(selector);
    if (it != cache.constEnd())
        return *it;
    // Bounds the memory when selectors are built at run time: everything is dropped at once and
    // the selectors in use are parsed anew. Results are returned by value, so lists already handed
    // out stay valid.
    if (cache.size() > 256)
        cache.clear();
    return *cache.insert(selector, parseSelectorText(selector));
}

// ---- tree helpers ----

bool isElement(const GumboNode* n) { return n && (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE); }

QString tagOf(const GumboNode* n) {
    if (!isElement(n))
        return {};
    const GumboElement& e = n->v.element;
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(e.tag));
    // For a tag Gumbo has no number for, original_tag spans the whole tag as written, attributes
    // included. The call cuts this local copy down to the name, so the tree is left unchanged; the
    // bytes still lie in the parsed text, which must be alive.
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// A missing attribute and one with an empty value both come back as an empty string; hasAttribute
// tells them apart.
QString attrOf(const GumboNode* n, const char* name) {
    if (!isElement(n))
        return {};
    const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

bool hasClassOf(const GumboNode* n, const QString& cls) {
    const QString value = attrOf(n, "class");
    if (value.isEmpty())
        return false;
    // simplified() turns each run of white space into one blank, so the split yields whole class
    // names.
    return value.simplified().split(u' ').contains(cls);
}

// Position of `n` among its parent's element children, from 1; texts and comments are not counted.
// In a row holding a text, a cell, a comment and a cell, the second cell gets 2. Without a usable
// parent the result is 0, which no nth-child value equals, as those start at 1. Each call scans
// the siblings from the first one.
int elementIndex(const GumboNode* n) {
    const GumboNode* p = n->parent;
    if (!p || (p->type != GUMBO_NODE_ELEMENT && p->type != GUMBO_NODE_TEMPLATE && p->type != GUMBO_NODE_DOCUMENT))
        return 0;
    const GumboVector& kids = p->type == GUMBO_NODE_DOCUMENT ? p->v.document.children : p->v.element.children;
    int index = 0;
    for (unsigned i = 0; i < kids.length; ++i) {
        const auto* k = static_cast<const GumboNode*>(kids.data[i]);
        if (isElement(k))
            ++index;
        if (k == n)
            return index;
    }
    return 0;
}

// The class attribute holds `cls` as one of its blank-separated words.
bool hasClassBytes(const GumboNode* n, const QByteArray& cls) {
    const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, "class");
    if (!a || cls.isEmpty())
        return false;
    const char* p = a->value;
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f'; };
    while (*p) {
        while (*p && blank(*p))
            ++p;
        const char* b = p;
        while (*p && !blank(*p))
            ++p;
        // The length is compared first, so "row" does not match the word "row-head", and memcmp
        // stays within the word.
        if (p - b == cls.size() && std::memcmp(b, cls.constData(), size_t(cls.size())) == 0)
            return true;
    }
    return false;
}

bool matches(const GumboNode* n, const Compound& c) {
    if (!isElement(n))
        return false;
    if (!c.tag.isEmpty()) {
        // Known tags compare by their number; others by name.
        const GumboTag t = n->v.element.tag;
        // With a known tag the numbers must agree. Otherwise the node's tag must be unknown as
        // well before the names are built and compared, which spares most nodes a QString.
        if (c.tagId != GUMBO_TAG_UNKNOWN ? t != c.tagId : (t != GUMBO_TAG_UNKNOWN || tagOf(n) != c.tag))
            return false;
    }
    if (!c.id.isEmpty()) {
        const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, "id");
        if (!a || c.idUtf8 != a->value)
            return false;
    }
    for (const QByteArray& cls : c.classesUtf8)
        if (!hasClassBytes(n, cls))
            return false;
    // Last, because it walks the siblings; the tests above rule out most nodes more cheaply.
    if (c.nthChild > 0 && elementIndex(n) != c.nthChild)
        return false;
    return true;
}

// Does the chain, ending at step `last`, match `n` with every ancestor step found below `scope`?
bool matchesChain(const GumboNode* n, const Chain& chain, qsizetype last, const GumboNode* scope) {
    // Works from right to left: the node must match the last step before its ancestors are tried
    // for the steps before it. The recursion is as deep as the chain is long, not as the tree.
    if (!matches(n, chain[last].compound))
        return false;
    if (last == 0)
        return true;
    const bool child = chain[last].child;
    // For a descendant step each ancestor is tried, since the nearest match may fail further up.
    // With "div > ul a" and nesting div, ul, li, ul, li, a, the inner ul fails because its parent
    // is an li, and the outer ul then matches.
    for (const GumboNode* a = n->parent; a && a != scope; a = a->parent) {
        if (matchesChain(a, chain, last - 1, scope))
            return true;
        // After '>' only the direct parent counts, so the climb ends after one try.
        if (child)
            return false;
    }
    return false;
}

const GumboVector* childrenOf(const GumboNode* n) { return vopaGumboChildren(n); }

// The nodes below `n` in document order until `visit` says stop; true when it did.
template <typename F> bool walkUntil(const GumboNode* n, F&& visit) {
    return vopaGumboWalk(n, [&](const GumboNode* k, int depth) {
        // The starting node is not offered to `visit`: a query on an element does not return the
        // element itself.
        if (depth == 0)
            return VopaGumboStep::descend;
        return visit(k) ? VopaGumboStep::stop : VopaGumboStep::descend;
    });
}

// Like walkUntil, but goes through the whole subtree.
template <typename F> void walk(const GumboNode* n, F&& visit) {
    vopaGumboWalk(n, [&](const GumboNode* k, int depth) {
        if (depth > 0)
            visit(k);
        return VopaGumboStep::descend;
    });
}

void collectText(const GumboNode* n, const GumboNode* skip, QString& out) {
    out += QString::fromStdString(vopaGumboText(n, skip));
}

// ---- serialiser ----

bool isVoid(GumboTag t) {
    // These elements have no end tag; serialise skips below them, so the leave step that writes
    // end tags is not called for them.
    switch (t) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR: case GUMBO_TAG_KEYGEN:
        return true;
    default:
        return false;
    }
}

bool isRawText(GumboTag t) {
    // The parser leaves entities in these elements undecoded, so their text must go back unescaped
    // or a script's comparison signs would be altered. Title and textarea are not listed because
    // their entities are decoded.
    return t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_XMP || t == GUMBO_TAG_IFRAME ||
           t == GUMBO_TAG_NOEMBED || t == GUMBO_TAG_NOFRAMES || t == GUMBO_TAG_PLAINTEXT;
}

QString escapeText(const QString& s, bool attribute) {
    QString out;
    out.reserve(s.size());
    // One pass over the input, so the ampersands of the entities written here are not escaped a
    // second time. Angle brackets are replaced in text only and the double quote in attributes
    // only, as startTag puts each value in double quotes.
    for (QChar c : s) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == QChar(0xA0))
            out += QLatin1String("&nbsp;");
        else if (attribute && c == u'"')
            out += QLatin1String("&quot;");
        else if (!attribute && c == u'<')
            out += QLatin1String("&lt;");
        else if (!attribute && c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

void startTag(const GumboNode* n, QString& out) {
    out += u'<' + tagOf(n);
    const GumboVector& attrs = n->v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        out += u' ' + QString::fromUtf8(a->name) + QLatin1String("=\"") + escapeText(QString::fromUtf8(a->value), true) +
               u'"';
    }
    out += u'>';
}

// `root` written back as HTML, or only what lies inside it.
void serialise(const GumboNode* root, QString& out, bool withRoot) {
    vopaGumboWalk(
        root,
        [&](const GumboNode* n, int depth) {
            switch (n->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE: {
                // A text node that is itself the root is written without regard to its
                // surroundings, hence escaped.
                const GumboNode* p = depth > 0 ? n->parent : nullptr;
                const bool raw = p && isElement(p) && isRawText(p->v.element.tag);
                const QString text = QString::fromUtf8(n->v.text.text);
                out += raw ? text : escapeText(text, false);
                return VopaGumboStep::skip;
            }
            case GUMBO_NODE_CDATA:
                out += QLatin1String("<![CDATA[") + QString::fromUtf8(n->v.text.text) + QLatin1String("]]>");
                return VopaGumboStep::skip;
            case GUMBO_NODE_COMMENT:
                out += QLatin1String("<!--") + QString::fromUtf8(n->v.text.text) + QLatin1String("-->");
                return VopaGumboStep::skip;
            case GUMBO_NODE_DOCUMENT:
                return VopaGumboStep::descend;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                break;
            }
            // For inner HTML the root's own tags are left out but its children still visited; the
            // leave step below repeats this condition, and the two must stay in step.
            if (depth == 0 && !withRoot)
                return VopaGumboStep::descend;
            startTag(n, out);
            return isVoid(n->v.element.tag) ? VopaGumboStep::skip : VopaGumboStep::descend;
        },
        [&](const GumboNode* n) {
            // Runs after the children of each node descended into, which puts the end tags in the
            // right nesting order. The document node also arrives here and writes nothing.
            if (isElement(n) && (n != root || withRoot))
                out += QLatin1String("</") + tagOf(n) + u'>';
        });
}

QList<VopaHtmlElement> noElements() { return {}; }

} // namespace

// ---- element ----

QString VopaHtmlElement::tagName() const { return tagOf(m_node); }

namespace {
// Attribute names are short and ASCII: looked up without a heap copy, as the readers ask per cell.
template <typename F> auto withAttributeName(const QString& name, F&& f) {
    // Holds up to 63 characters and the closing zero.
    char buffer[64];
    if (name.size() < qsizetype(sizeof buffer)) {
        bool ascii = true;
        for (qsizetype i = 0; i < name.size() && ascii; ++i) {
            const char16_t c = name.at(i).unicode();
            // A zero character would cut the name short, and anything from 0x80 up needs real
            // UTF-8; both take the slower path below.
            ascii = c != 0 && c < 0x80;
            buffer[i] = char(c);
        }
        if (ascii) {
            buffer[name.size()] = '\0';
            return f(static_cast<const char*>(buffer));
        }
    }
    // Lives until `f` returns, so `f` must not keep the pointer. The same goes for the buffer
    // above.
    const QByteArray utf8 = name.toUtf8();
    return f(utf8.constData());
}
} // namespace

bool VopaHtmlElement::hasAttribute(const QString& name) const {
    // The node type has to be tested first: v is a union, and only element and template nodes hold
    // attributes in it.
    return isElement(m_node) && withAttributeName(name, [this](const char* n) {
               return gumbo_get_attribute(&m_node->v.element.attributes, n) != nullptr;
           });
}

QString VopaHtmlElement::attribute(const QString& name) const {
    return withAttributeName(name, [this](const char* n) { return attrOf(m_node, n); });
}

QList<QPair<QString, QString>> VopaHtmlElement::attributes() const {
    QList<QPair<QString, QString>> out;
    if (!isElement(m_node))
        return out;
    const GumboVector& attrs = m_node->v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        out.append({QString::fromUtf8(a->name), QString::fromUtf8(a->value)});
    }
    return out;
}

bool VopaHtmlElement::hasClass(const QString& name) const { return hasClassOf(m_node, name); }

// Joins the texts below the element with nothing added between them and no trimming. Text inside
// script and style elements is included, comments are not.
QString VopaHtmlElement::text() const {
    QString out;
    if (m_node)
        collectText(m_node, nullptr, out);
    return out;
}

QString VopaHtmlElement::textWithoutFirstEm() const {
    QString out;
    if (!m_node)
        return out;
    // Only the first em in document order is left out, with all that lies below it. For a text 1,
    // an em holding 2, a text 3 and an em holding 4, the result is 134.
    const VopaHtmlElement em = querySelector(QStringLiteral("em"));
    collectText(m_node, em.m_node, out);
    return out;
}

// No value means there are no child nodes. A first child without text, such as a comment or an
// empty element, gives an empty string instead.
std::optional<QString> VopaHtmlElement::firstChildText() const {
    const GumboVector* kids = m_node ? childrenOf(m_node) : nullptr;
    if (!kids || kids->length == 0)
        return std::nullopt;
    QString out;
    collectText(static_cast<const GumboNode*>(kids->data[0]), nullptr, out);
    return out;
}

QString VopaHtmlElement::innerHtml() const {
    QString out;
    if (isElement(m_node))
        serialise(m_node, out, false);
    return out;
}

QString VopaHtmlElement::outerHtml() const {
    QString out;
    if (m_node)
        serialise(m_node, out, true);
    return out;
}

VopaHtmlElement VopaHtmlElement::parent() const {
    // The html element's parent is the document node, not an element, so the climb ends there with
    // an empty handle.
    if (!m_node || !isElement(m_node->parent))
        return {};
    return VopaHtmlElement(m_doc, m_node->parent);
}

QList<VopaHtmlElement> VopaHtmlElement::children() const {
    QList<VopaHtmlElement> out;
    if (const GumboVector* kids = childrenOf(m_node))
        for (unsigned i = 0; i < kids->length; ++i) {
            auto* k = static_cast<GumboNode*>(kids->data[i]);
            if (isElement(k))
                out.append(VopaHtmlElement(m_doc, k));
        }
    return out;
}

QList<VopaHtmlElement> VopaHtmlElement::querySelectorAll(const QString& selector) const {
    if (!m_node)
        return noElements();
    const QList<Chain> chains = parseSelector(selector);
    QList<VopaHtmlElement> out;
    if (chains.isEmpty())
        return out;
    // As in the DOM: the matches lie below this element, their ancestors may lie anywhere.
    walk(m_node, [&](const GumboNode* k) {
        if (!isElement(k))
            return;
        for (const Chain& chain : chains)
            if (matchesChain(k, chain, chain.size() - 1, nullptr)) {
                // The cast only removes the const that the walk adds; the handle stores a
                // non-const pointer.
                out.append(VopaHtmlElement(m_doc, const_cast<GumboNode*>(k)));
                // An element matching several alternatives is listed once. The order is that of
                // the document, not of the alternatives.
                break;
            }
    });
    return out;
}

VopaHtmlElement VopaHtmlElement::querySelector(const QString& selector) const {
    if (!m_node)
        return {};
    const QList<Chain> chains = parseSelector(selector);
    const GumboNode* found = nullptr;
    walkUntil(m_node, [&](const GumboNode* k) {
        if (!isElement(k))
            return false;
        for (const Chain& chain : chains)
            if (matchesChain(k, chain, chain.size() - 1, nullptr)) {
                // The first match in document order wins, whichever alternative it fits: "h2, h1"
                // returns an h1 that comes before any h2.
                found = k;
                return true;
            }
        return false;
    });
    return found ? VopaHtmlElement(m_doc, const_cast<GumboNode*>(found)) : VopaHtmlElement();
}

// ---- document ----

VopaHtmlDocument VopaHtmlDocument::parse(const QString& html) { return parse(html.toUtf8()); }

namespace {
// The tree points into the text it was read from (the names of unknown tags): both live as long
// as any element handle.
struct ParsedPage {
    QByteArray text;
    GumboOutput* output = nullptr;
    // The tree goes first; `text` is destroyed only after this body. The options must be the ones
    // used for parsing, as their allocator made the tree.
    ~ParsedPage() {
        if (output)
            vopaGumboDestroy(&kGumboDefaultOptions, output);
    }
};
} // namespace

VopaHtmlDocument VopaHtmlDocument::parse(const QByteArray& utf8) {
    auto page = std::make_shared<ParsedPage>();
    page->text = utf8;
    // Done before parsing, because the parser's own work grows with the depth. No value means
    // nothing was left out, and the text is parsed as given.
    if (std::optional<std::string> flat =
            vopaFlattenDeepMarkup(std::string_view(utf8.constData(), size_t(utf8.size())), kVopaMarkupDepth)) {
        zorvDebugPrint(QStringLiteral("page: markup nested deeper than %1 levels is read without the deeper tags")
                           .arg(kVopaMarkupDepth));
        page->text = QByteArray::fromStdString(*flat);
    }
    // `text` must not change from here on, since the tree holds pointers into it.
    page->output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page->text.constData(), size_t(page->text.size()));
    VopaHtmlDocument doc;
    // Points at the Gumbo result but shares ownership of the whole page, so the last handle to go
    // frees the tree and the text together.
    doc.m_doc = std::shared_ptr<GumboOutput>(page, page->output);
    // The document node, one level above the html element that documentElement returns.
    doc.m_root = page->output ? page->output->document : nullptr;
    return doc;
}

VopaHtmlElement VopaHtmlDocument::documentElement() const {
    return m_doc && m_doc->root ? VopaHtmlElement(m_doc, m_doc->root) : VopaHtmlElement();
}

VopaHtmlElement VopaHtmlDocument::body() const { return documentElement().querySelector(QStringLiteral("body")); }

QString VopaHtmlDocument::title() const {
    // Blanks are trimmed at both ends only; line breaks inside the title stay.
    return documentElement().querySelector(QStringLiteral("title")).text().trimmed();
}

QList<VopaHtmlElement> VopaHtmlDocument::querySelectorAll(const QString& selector) const {
    if (!m_root)
        return {};
    // Starts at the document node, so the html element itself can match; a query from
    // documentElement would leave it out.
    return VopaHtmlElement(m_doc, m_root).querySelectorAll(selector);
}

VopaHtmlElement VopaHtmlDocument::querySelector(const QString& selector) const {
    if (!m_root)
        return {};
    return VopaHtmlElement(m_doc, m_root).querySelector(selector);
}

// Valid means within the subset parsed here, not valid CSS: "a[href]" gives false.
bool vopaHtmlSelectorValid(const QString& selector) { return !parseSelector(selector).isEmpty(); }
