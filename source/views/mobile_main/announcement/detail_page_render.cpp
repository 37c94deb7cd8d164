/*
 * Turns an article's HTML into a rich-text document and shows it in a widget. render() parses the
 * body with gumbo and writes it through a text cursor: paragraphs by the rules of the page state,
 * elements without paragraphs as reduced HTML. Pictures load in the background; the text engine
 * gets a placeholder first, and when the picture arrives the document sizes it for the column and
 * signals the view, which repaints. The view measures, paints and hit-tests on that one document,
 * so it has to be laid out for the shown width whenever positions are read from it.
 */
#include "views/mobile_main/announcement/detail_page_render.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_gumbo_tree.h"
#include "library_widgets/lib_vopa_icons.h"
#include "platform/vopa_image_source.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gumbo.h>

namespace {

constexpr QRgb kDefaultText = 0xFF5A5A5A;
constexpr QRgb kLinkBlue = 0xFF2196F3;

bool isWebAddress(const QString& a) {
    return a.startsWith(QLatin1String("http://")) || a.startsWith(QLatin1String("https://"));
}

// Sizes come in as pixels and are set as points, so 12 becomes 9. The lower bound of 1 is needed
// because Qt refuses point sizes of zero or less, which a negative text offset could otherwise
// produce.
QFont detailFont(bool notoSans, double pixels) {
    QFont f;
    if (notoSans)
        f.setFamilies({QStringLiteral("NotoSans"), QStringLiteral("Noto Sans CJK KR"), QStringLiteral("NanumGothic")});
    f.setPointSizeF(VopaDetailDocument::pointsFor(std::max(1.0, pixels)));
    return f;
}

// Gumbo keeps template nodes in the same v.element member as ordinary elements, so both may be
// read through it. For other node types that member must not be touched.
bool isElement(const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE; }

// Deeper than any article nests; below it elements give only their text, so the rich-text import
// is never handed more nesting than it takes.
constexpr int kMaxMarkupDepth = 200;

// The elements below `root` that hold a paragraph somewhere inside them, found in one pass.
QSet<const GumboNode*> paragraphContainers(const GumboNode* root) {
    QSet<const GumboNode*> out;
    // The callbacks must stay paired: the entering one pushes only when it descends, and the
    // leaving one pops once for each node descended into.
    std::vector<bool> holds; // one per open element: a paragraph was seen inside it
    vopaGumboWalk(
        root,
        [&](const GumboNode* n, int) {
            if (!isElement(n))
                return VopaGumboStep::skip;
            holds.push_back(false);
            return VopaGumboStep::descend;
        },
        [&](const GumboNode* n) {
            const bool inside = holds.back();
            holds.pop_back();
            if (inside)
                out.insert(n);
            // The flag travels one level up on leaving. With a div around a p, leaving the p marks
            // the div, and leaving the div records it and marks its parent. A p does not count as
            // its own container.
            if (!holds.empty() && (inside || n->v.element.tag == GUMBO_TAG_P))
                holds.back() = true;
        });
    return out;
}

// Elements whose content is code or another page: never drawn.
bool isInert(GumboTag t) {
    return t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_IFRAME || t == GUMBO_TAG_OBJECT ||
           t == GUMBO_TAG_EMBED || t == GUMBO_TAG_NOSCRIPT || t == GUMBO_TAG_TEMPLATE || t == GUMBO_TAG_HEAD;
}

// These tags take neither children nor an end tag, so subset() writes the start tag and goes no
// further.
bool isVoid(GumboTag t) {
    switch (t) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Markup for the document's HTML subset: inert elements dropped, image sources completed.
// True when elements nested too deep were given as text only.
bool subset(const GumboNode* root, const VopaDetailPageState& st, QString& out) {
    bool flattened = false;
    std::vector<QString> open; // per element descended into: its end tag, empty when its tags were left out
    vopaGumboWalk(
        root,
        [&](const GumboNode* n, int depth) {
            if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
                // Gumbo has already decoded the entities, so the text must be escaped again.
                // Otherwise a written &lt;b&gt; would turn into a real tag in the output.
                out += QString::fromUtf8(n->v.text.text).toHtmlEscaped();
                return VopaGumboStep::skip;
            }
            if (!isElement(n) || isInert(n->v.element.tag))
                return VopaGumboStep::skip;
            const GumboElement& e = n->v.element;
            if (depth >= kMaxMarkupDepth) {
                flattened = true;
                // The empty entry keeps the stack level with the walk: the leaving callback pops
                // one end tag per element entered, even when no start tag was written.
                open.emplace_back();
                return VopaGumboStep::descend;
            }
            QString tag = QString::fromUtf8(gumbo_normalized_tagname(e.tag));
            // Gumbo has no normalized name for tags it does not know. Writing them as span keeps
            // their content and attributes.
            if (tag.isEmpty())
                tag = QStringLiteral("span");
            if (e.tag == GUMBO_TAG_IMG) {
                const GumboAttribute* src = gumbo_get_attribute(&e.attributes, "src");
                if (!src)
                    return VopaGumboStep::skip;
                out += QStringLiteral("<img src=\"%1\"").arg(st.completedImage(QString::fromUtf8(src->value)).toHtmlEscaped());
                // An image keeps just these attributes besides its source. Its width and height
                // later count as its own size in layoutFor().
                for (const char* keep : {"width", "height", "alt"})
                    if (const GumboAttribute* a = gumbo_get_attribute(&e.attributes, keep))
                        out += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(keep), QString::fromUtf8(a->value).toHtmlEscaped());
                out += QLatin1Char('>');
                return VopaGumboStep::skip;
            }
            out += QLatin1Char('<') + tag;
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                const QString name = QString::fromUtf8(a->name).toLower();
                // Event handler attributes start with "on". The prefix test drops every other
                // attribute that starts that way too.
                if (name.startsWith(QLatin1String("on")))
                    continue;
                out += QStringLiteral(" %1=\"%2\"").arg(name, QString::fromUtf8(a->value).toHtmlEscaped());
            }
            out += QLatin1Char('>');
            if (isVoid(e.tag))
                return VopaGumboStep::skip;
            open.push_back(QStringLiteral("</%1>").arg(tag));
            return VopaGumboStep::descend;
        },
        [&](const GumboNode*) {
            out += open.back();
            open.pop_back();
        });
    return flattened;
}

// Writes the body into the document at the cursor. blockUsed tells whether the current block
// already holds content, which makes newBlock() harmless to call twice: paragraphs and containers
// can ask for a fresh block before and after themselves without leaving empty ones between them.
struct Writer {
    QTextCursor cursor;
    const VopaDetailPageState& st;
    bool blockUsed = false;

    void newBlock() {
        if (blockUsed) {
            // The default formats stop the new block from inheriting the look of the paragraph
            // before it.
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            blockUsed = false;
        }
    }

    void paragraph(const GumboNode* p) {
        newBlock();
        const DetailParagraph para = st.paragraphRule(p);
        QTextCharFormat base;
        base.setFont(detailFont(st.notoSans(), para.size), QTextCharFormat::FontPropertiesAll);
        base.setForeground(para.color);
        // Gives the block itself the paragraph's font, so a paragraph without any text still takes
        // a line of the right height.
        cursor.setBlockCharFormat(base);
        for (const DetailSpan& s : para.spans) {
            // Each span starts again from the paragraph's format, so nothing leaks from one span
            // to the next. Plain text uses it as it is, links change colour and underline, and
            // styled spans replace font, weight and colour.
            QTextCharFormat f = base;
            switch (s.kind) {
            case DetailSpan::Kind::text:
                break;
            case DetailSpan::Kind::styled:
                f.setFont(detailFont(st.notoSans(), s.size), QTextCharFormat::FontPropertiesAll);
                f.setFontWeight(s.weight);
                f.setForeground(s.color);
                break;
            case DetailSpan::Kind::link:
                f.setForeground(QColor::fromRgba(kLinkBlue));
                f.setFontUnderline(true);
                f.setAnchor(true);
                f.setAnchorHref(s.href);
                break;
            case DetailSpan::Kind::image: {
                QTextImageFormat img;
                img.setName(s.image);
                // No size is set here. layoutFor() finds the mark and works out width and height
                // from the column and the picture.
                img.setProperty(VopaDetailDocument::kFullWidth, true);
                cursor.insertImage(img);
                // Goes on to the next span, because an image has no text to insert below.
                continue;
            }
            }
            QString text = s.text;
            // Line breaks stay inside the paragraph.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            cursor.insertText(text, f);
        }
        // Set even when there were no spans, so an empty paragraph still keeps a block of its own.
        // The call after it moves whatever follows to the next block.
        blockUsed = true;
        newBlock();
    }

    // The body's content in order: paragraphs and containers of paragraphs on blocks of their own.
    void body(const GumboNode* body) {
        // Worked out once in advance, so the walk can decide at each element without searching its
        // subtree again.
        const QSet<const GumboNode*> containers = paragraphContainers(body);
        bool flattened = false;
        vopaGumboWalk(
            body,
            [&](const GumboNode* n, int depth) {
                if (depth == 0)
                    return VopaGumboStep::descend;
                // Whitespace-only nodes are not taken here and are skipped further down, so the
                // indentation between elements does not mark a block as used.
                if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA) {
                    cursor.insertHtml(QString::fromUtf8(n->v.text.text).toHtmlEscaped());
                    blockUsed = true;
                    return VopaGumboStep::skip;
                }
                if (!isElement(n) || isInert(n->v.element.tag))
                    return VopaGumboStep::skip;
                if (n->v.element.tag == GUMBO_TAG_P) {
                    paragraph(n);
                    return VopaGumboStep::skip;
                }
                if (!containers.contains(n)) {
                    QString html;
                    // subset() stands on the left of the || because it must run for every element.
                    // The other way round, it would be skipped after the first flattened one and
                    // that content would be lost.
                    flattened = subset(n, st, html) || flattened;
                    cursor.insertHtml(html);
                    blockUsed = true;
                    return VopaGumboStep::skip;
                }
                // A container gives none of its own tags to the document; it just separates its
                // content from what comes before and, on leaving, from what comes after.
                newBlock();
                return VopaGumboStep::descend;
            },
            [&](const GumboNode* n) {
                if (n != body)
                    newBlock();
            });
        if (flattened)
            zorvDebugPrint(QStringLiteral("article: markup nested deeper than %1 levels is shown as text").arg(kMaxMarkupDepth));
    }
};

const GumboNode* findBody(const GumboNode* root) {
    const GumboNode* found = nullptr;
    // Takes the first body element in document order and stops there. The result is null when the
    // tree has none, and render() then leaves the document empty.
    vopaGumboWalk(root, [&found](const GumboNode* n, int) {
        if (!isElement(n))
            return VopaGumboStep::skip;
        if (n->v.element.tag != GUMBO_TAG_BODY)
            return VopaGumboStep::descend;
        found = n;
        return VopaGumboStep::stop;
    });
    return found;
}

QImage placeholderImage() {
    // The size matches the natural size that layoutFor() assumes for a picture that has not
    // arrived.
    QImage img(160, 90, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xEE, 0xEE, 0xEE));
    return img;
}

} // namespace

// ---- document ----

VopaDetailDocument::VopaDetailDocument(QObject* parent) : QTextDocument(parent) {
    // Without a margin the text width equals the widget width, so full-width images reach both
    // edges.
    setDocumentMargin(0);
    setUndoRedoEnabled(false);
}

void VopaDetailDocument::render(const VopaDetailPageState& st) {
    clear();
    setDefaultFont(detailFont(st.notoSans(), 12 + st.fontOffset));
    // The parser reads straight from this buffer, or from the flattened copy below, and its nodes
    // can point back into it. Both must therefore outlive the gumbo output.
    const QByteArray utf8 = st.contentHtml.toUtf8();
    std::string_view text(utf8.constData(), size_t(utf8.size()));
    const std::optional<std::string> flat = vopaFlattenDeepMarkup(text, kVopaMarkupDepth);
    if (flat) {
        zorvDebugPrint(QStringLiteral("article: markup nested deeper than %1 levels is read without the deeper tags")
                           .arg(kVopaMarkupDepth));
        text = *flat;
    }
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    if (out) {
        Writer w{QTextCursor(this), st};
        if (const GumboNode* body = findBody(out->root))
            w.body(body);
        vopaGumboDestroy(&kGumboDefaultOptions, out);
    }
    // Before the first layout no width is known, so image sizing waits until the view calls
    // layoutFor().
    if (m_width > 0)
        layoutFor(m_width);
}

QList<QPair<int, QString>> VopaDetailDocument::fullWidthImages() const {
    QList<QPair<int, QString>> out;
    for (QTextBlock b = begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Neighbouring images with the same format share one fragment, one character each. Two
            // equal pictures starting at position 7 form a fragment of length 2 and are listed as
            // 7 and 8.
            if (f.charFormat().isImageFormat() && f.charFormat().property(kFullWidth).toBool())
                for (int i = 0; i < f.length(); ++i)
                    out << qMakePair(f.position() + i, f.charFormat().toImageFormat().name());
        }
    return out;
}

void VopaDetailDocument::layoutFor(double width) {
    m_width = width;
    setTextWidth(width);
    struct Change {
        int position;
        int length;
        QTextImageFormat format;
    };
    // Changes are gathered first and applied after the loop, because setting a format can split or
    // merge the very fragments being iterated.
    QList<Change> changes;
    for (QTextBlock b = begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            QTextImageFormat img = f.charFormat().toImageFormat();
            const QImage& picture = m_images.value(img.name());
            const QSizeF natural = picture.isNull() ? QSizeF(160, 90) : QSizeF(picture.size());
            double w, h;
            if (img.property(kFullWidth).toBool()) {
                w = width;
                // Keeps the proportions: a picture of 800 by 400 in a column of 360 becomes 360 by
                // 180.
                h = width * natural.height() / std::max(1.0, natural.width());
            } else {
                // Default images keep their own size, narrowed to the column.
                if (!img.hasProperty(kFullWidth + 1)) {
                    // The written size is saved in two extra properties once, before it is
                    // overwritten. Later layouts start from it, so an image narrowed for a small
                    // column grows back in a wider one.
                    img.setProperty(kFullWidth + 1, img.width());
                    img.setProperty(kFullWidth + 2, img.height());
                }
                const double ow = img.property(kFullWidth + 1).toDouble(), oh = img.property(kFullWidth + 2).toDouble();
                // A missing side is derived from the picture. With a written width of 600, no
                // height and a picture of 1200 by 800, the image is 600 by 400; a column of 300
                // then makes it 300 by 200.
                w = ow > 0 ? ow : natural.width();
                h = oh > 0 ? oh : (ow > 0 ? ow * natural.height() / std::max(1.0, natural.width()) : natural.height());
                if (w > width) {
                    // The height has to be scaled before w is overwritten, since it uses the old
                    // width.
                    h = h * width / w;
                    w = width;
                }
            }
            // An unchanged image is left alone, so a repeated call for the same width does not
            // make the text engine lay out again.
            if (qFuzzyCompare(img.width(), w) && qFuzzyCompare(img.height(), h))
                continue;
            img.setWidth(w);
            img.setHeight(h);
            changes << Change{f.position(), f.length(), img};
        }
    for (const Change& c : changes) {
        QTextCursor cur(this);
        cur.setPosition(c.position);
        cur.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        cur.setCharFormat(c.format);
    }
}

QList<QPair<QString, QRectF>> VopaDetailDocument::imageRects() const {
    QList<QPair<QString, QRectF>> out;
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        const QRectF blockRect = documentLayout()->blockBoundingRect(b);
        QTextLayout* layout = b.layout();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat() || !layout)
                continue;
            const QTextImageFormat img = f.charFormat().toImageFormat();
            const int rel = f.position() - b.position();
            const QTextLine line = layout->lineForTextPosition(rel);
            if (!line.isValid())
                continue;
            const double x = line.cursorToX(rel);
            // Images stand on the baseline, so the top is the ascent minus the image height,
            // measured from the line's top. The line is relative to its block, hence the block
            // offset added below; the result is in document coordinates.
            const double top = line.y() + line.ascent() - img.height();
            out << qMakePair(img.name(), QRectF(blockRect.x() + x, blockRect.y() + std::max(line.y(), top), img.width(),
                                                img.height()));
        }
    }
    return out;
}

void VopaDetailDocument::adoptImages(const VopaDetailDocument& other) {
    // Just finished pictures are taken over. One still loading reports to the old document alone,
    // so this one asks for it again when it needs it.
    for (auto it = other.m_images.constBegin(); it != other.m_images.constEnd(); ++it) {
        m_images.insert(it.key(), it.value());
        addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    }
    m_width = other.m_width;
}

void VopaDetailDocument::imageArrived(const QString& address, const QImage& image) {
    m_loading.remove(address);
    // A failed load is stored as the default picture. The address then counts as loaded and is not
    // requested again.
    const QImage shown = image.isNull() ? VopaDefault::profile_default().toImage() : image;
    m_images.insert(address, shown);
    addResource(QTextDocument::ImageResource, QUrl(address), shown);
    // The picture must be stored before this call, because the layout reads its size. If the size
    // stays the same no format changes, so the whole text is marked dirty afterwards to have the
    // new picture drawn.
    layoutFor(m_width > 0 ? m_width : textWidth());
    markContentsDirty(0, characterCount());
    emit imagesChanged();
}

// Called by the text engine when it needs a resource, and it has to answer at once. A known
// picture is returned directly; otherwise a load is started and the placeholder stands in until
// imageArrived() replaces it.
QVariant VopaDetailDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource)
        return {}; // no style sheets or other pages
    const QString address = name.toString();
    if (const auto it = m_images.constFind(address); it != m_images.constEnd())
        return *it;
    // Other address forms are never passed to the image source. The failure is remembered as well,
    // so the next request is answered by the lookup above.
    if (!isWebAddress(address) || !VopaImageSource::instance()) {
        const QImage failed = VopaDefault::profile_default().toImage();
        m_images.insert(address, failed);
        return failed;
    }
    // The text engine may ask for the same address repeatedly; the set allows one load at a time
    // for each.
    if (!m_loading.contains(address)) {
        m_loading.insert(address);
        QPointer<VopaDetailDocument> self(this);
        // The lambda captures nothing and takes its data as parameters, because a coroutine keeps
        // copies of its parameters while captures would vanish with the lambda. The guarded
        // pointer turns null if the document is deleted during the load, as happens after a
        // rebuild.
        auto load = [](QPointer<VopaDetailDocument> doc, QString url) -> QCoro::Task<void> {
            QImage image;
            try {
                image = co_await VopaImageSource::instance()->loadImage(url);
            } catch (...) {
            }
            if (doc)
                doc->imageArrived(url, image);
        };
        load(self, address);
    }
    return placeholderImage();
}

// ---- view ----

VopaDetailHtmlView::VopaDetailHtmlView(VopaDetailPageState* state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("htmlContextWidget"));
    // Without tracking, move events arrive only while a button is held, and the hand cursor over
    // links would not appear.
    setMouseTracking(true);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    rebuild();
}

void VopaDetailHtmlView::rebuild() {
    if (!m_state)
        return;
    // A fresh document each time: the text engine does not take a cleared document with its
    // images inserted again.
    auto* doc = new VopaDetailDocument(this);
    if (m_doc) {
        // Must come before render(), which would otherwise request every picture again.
        doc->adoptImages(*m_doc);
        // The old document lives on until the event loop deletes it and may still receive
        // pictures, so its signals are cut off first.
        m_doc->disconnect(this);
        m_doc->deleteLater();
    }
    m_doc = doc;
    connect(m_doc, &VopaDetailDocument::imagesChanged, this, [this] {
        updateGeometry();
        update();
    });
    m_doc->render(*m_state);
    m_doc->layoutFor(std::max(1, width()));
    updateGeometry();
    update();
}

int VopaDetailHtmlView::heightForWidth(int width) const {
    // Measuring lays out the same document that is on screen, hence the return to the shown width
    // below. Until the widget has a real width there is nothing to restore.
    m_doc->layoutFor(std::max(1, width));
    const int h = int(std::ceil(m_doc->size().height()));
    // The document stays laid out for the width it is shown at.
    if (this->width() > 1 && width != this->width())
        m_doc->layoutFor(this->width());
    return h;
}

QSize VopaDetailHtmlView::sizeHint() const { return QSize(360, heightForWidth(width() > 1 ? width() : 360)); }

void VopaDetailHtmlView::resizeEvent(QResizeEvent*) {
    const int before = int(std::ceil(m_doc->size().height()));
    m_doc->layoutFor(std::max(1, width()));
    // The layout is asked again only when the height really changed, which avoids endless rounds
    // of resizing.
    if (int(std::ceil(m_doc->size().height())) != before)
        updateGeometry();
}

QList<QPair<QString, QRectF>> VopaDetailHtmlView::zoomButtons() const {
    QList<QPair<QString, QRectF>> out;
    for (const auto& [address, rect] : m_doc->imageRects()) {
        if (rect.width() < width() - 1)
            continue; // only the full-width images of paragraphs carry one
        // The button sits 4 in from the top right corner of the image. For an image 360 wide whose
        // top is at 100, it starts at x 330 and y 104.
        out << qMakePair(address, QRectF(rect.right() - 4 - 26, rect.top() + 4, 26, 26));
    }
    return out;
}

void VopaDetailHtmlView::paintEvent(QPaintEvent*) {
    // The document may still be laid out for another width, and painting it that way would not
    // match the positions used for taps.
    if (!qFuzzyCompare(m_doc->textWidth(), double(width())))
        m_doc->layoutFor(std::max(1, width()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    // Applies to text without a colour of its own; colours set by the paragraph and span rules
    // win.
    ctx.palette.setColor(QPalette::Text, QColor::fromRgba(kDefaultText));
    ctx.clip = QRectF(rect());
    m_doc->documentLayout()->draw(&p, ctx);
    const QColor circle = m_state ? m_state->inlineZoomCircle() : QColor::fromRgba(0x50FFFFFF);
    const QPixmap icon =
        vopaTintedSvg(QStringLiteral(":/icons/zoom_out_map.svg"), QColor::fromRgba(0x75000000), QSize(18, 18), 2.0);
    for (const auto& button : zoomButtons()) {
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(button.second);
        p.drawPixmap(QRectF(button.second.center() - QPointF(9, 9), QSizeF(18, 18)), icon, QRectF(icon.rect()));
    }
}

// The order matters because the areas overlap: a zoom button lies on its image, and an image can
// lie inside a link. The button wins, then the link, then the image itself.
bool VopaDetailHtmlView::tapAt(QPointF point) {
    if (!m_state)
        return false;
    for (const auto& [address, circle] : zoomButtons())
        if (circle.contains(point)) {
            m_state->openDrawnImage(address);
            return true;
        }
    const QString href = m_doc->documentLayout()->anchorAt(point);
    if (!href.isEmpty()) {
        VopaDetailPageState::openWebAddress(checkUrl(href));
        return true;
    }
    for (const auto& [address, rect] : m_doc->imageRects())
        if (rect.contains(point)) {
            m_state->openDrawnImage(address);
            return true;
        }
    return false;
}

void VopaDetailHtmlView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        tapAt(e->position());
}

void VopaDetailHtmlView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The page zoom works in the coordinates of the parent area, so the point is mapped there
    // first.
    if (m_state && e->button() == Qt::LeftButton)
        m_state->onDoubleTapDownView(parentWidget() ? mapToParent(e->position()) : e->position());
}

void VopaDetailHtmlView::mouseMoveEvent(QMouseEvent* e) {
    const bool link = !m_doc->documentLayout()->anchorAt(e->position()).isEmpty();
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
