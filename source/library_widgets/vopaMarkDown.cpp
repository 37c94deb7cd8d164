/*
 * Decides whether a text looks like Markdown and turns text into a styled Qt document. The test
 * tries a list of patterns and remembers its answers; the rendering functions do not call it, so
 * that choice is the caller's. Rendering runs in a fixed order: emoji short codes are replaced in
 * the raw text, Qt parses the result, images give way to their alternative text, and an optional
 * style sheet is laid over the finished document.
 */
#include "library_widgets/vopaMarkDown.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct EmojiShortCode {
    const char* name;
    const char* emoji;
};

// Generated at build time from the emoji data package, sorted by name.
constexpr EmojiShortCode kEmojiShortCodes[] = {
#include "vopa_emoji_shortcodes.inc"
};

// Here ^ matches at the start of each line, which block marks such as headings, quotes and lists
// need. The single-line form serves inline marks that may stand anywhere.
QRegularExpression multiLine(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::MultilineOption);
}
QRegularExpression singleLine(const char* pattern) { return QRegularExpression(QString::fromUtf8(pattern)); }

} // namespace

MarkdownPatternRegistry::MarkdownPatternRegistry(QList<QRegularExpression> patterns_) : patterns(std::move(patterns_)) {}

const QList<QRegularExpression>& MarkdownPatternRegistry::defaultPatterns() {
    static const QList<QRegularExpression> made = [] {
        QList<QRegularExpression> list{
            multiLine(R"(^#{1,6}\s)"),     singleLine(R"((\*\*|__)(.*?)\1)"), singleLine(R"((\*|_)(.*?)\1)"),
            singleLine(R"(!\[.*?\]\(.*?\))"), singleLine(R"(\[.*?\]\(.*?\))"),  multiLine(R"(^>\s)"),
            multiLine(R"(^(\*|-|\+)\s)"),  multiLine(R"(^\d+\.\s)"),          multiLine(R"(^```[\s\S]*?```)"),
            multiLine(R"(^\|.*\|)"),
        };
        for (QRegularExpression& e : list)
            e.optimize();
        return list;
    }();
    return made;
}

const QRegularExpression& MarkdownPatternRegistry::onlyAsterisksPattern() {
    static const QRegularExpression made(QStringLiteral(R"(^\*+$)"));
    return made;
}

// The answer is stored under the trimmed text, so copies that differ only in outer spaces are
// matched once. Trimming also settles an edge case: a lone "# " becomes "#", which has no space
// after the mark and does not count as a heading.
bool MarkdownPatternRegistry::isMarkdown(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (const auto it = cache.constFind(trimmed); it != cache.constEnd())
        return *it;
    bool found = false;
    // A row of asterisks is ruled out first, since the emphasis patterns accept empty content:
    // "**" would match as two marks with nothing between them.
    if (!onlyAsterisksPattern().match(trimmed).hasMatch())
        found = std::any_of(patterns.cbegin(), patterns.cend(),
                            [&](const QRegularExpression& e) { return e.match(trimmed).hasMatch(); });
    cache.insert(trimmed, found);
    return found;
}

MarkdownPatternRegistry& globalMarkdownPatternRegistry() {
    static MarkdownPatternRegistry registry(MarkdownPatternRegistry::defaultPatterns());
    return registry;
}

const VopaMarkdownTheme VopaMarkdownTheme::userSide{QColor::fromRgba(0xFFFCFCFE), QColor::fromRgba(0xFFFCFCFE),
                                                    QColor::fromRgba(0xFFE0E0E0), QColor::fromRgba(0xFFFFEB3B),
                                                    QColor::fromRgba(0xFFFFFF00)};
const VopaMarkdownTheme VopaMarkdownTheme::otherSide{QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFF1E88E5),
                                                     QColor::fromRgba(0xFFEEEEEE), QColor::fromRgba(0xFFF44336),
                                                     QColor::fromRgba(0xFF4CAF50)};

// Entries are filled by position: colour, background, size, weight, italic, underline, strike-out,
// family. A size of 0 leaves the size alone, so a link in an h1 turns to the link colour but stays
// at 24 points.
VopaMarkdownStyleSheet VopaMarkdownTheme::styleSheet() const {
    const QColor grey = QColor::fromRgba(0xFFBABABA);
    VopaMarkdownStyleSheet s;
    s.p = {textColor, {}, 14};
    s.h1 = {h1Color, {}, 24, 700};
    s.h2 = {h2Color, {}, 20, 700};
    s.h3 = {textColor, {}, 18, 700};
    s.h4 = {textColor, {}, 16, 700};
    s.h5 = {textColor, {}, 14, 700};
    s.h6 = {textColor, {}, 12, 700};
    s.code = {QColor::fromRgba(0xFF9C27B0), codeBackgroundColor, 12, 400, false, false, false, QStringLiteral("monospace")};
    s.a = {linkColor, {}, 0, 400, false, true};
    s.strong = {textColor, {}, 0, 700};
    s.em = {textColor, {}, 0, 400, true};
    s.blockquote = {grey, {}, 0, 400, true};
    s.listBullet = {textColor};
    s.tableHead = {textColor, {}, 12, 700};
    s.tableBody = {textColor, {}, 12};
    s.del = {grey, {}, 0, 400, false, false, true};
    s.img = {linkColor};
    s.checkbox = {textColor};
    return s;
}

QVariant VopaMarkdownDocument::loadResource(int, const QUrl&) { return {}; }

QString vopaEmojiOfShortCode(const QString& name) {
    const QByteArray key = name.toUtf8();
    const auto* end = std::end(kEmojiShortCodes);
    // The search compares bytes with strcmp, so the table must be sorted in that same order or
    // existing names would be missed. An unknown name lands on a neighbour or the end, hence the
    // equality test below.
    const auto* it = std::lower_bound(std::begin(kEmojiShortCodes), end, key, [](const EmojiShortCode& e, const QByteArray& k) {
        return std::strcmp(e.name, k.constData()) < 0;
    });
    if (it == end || key != it->name)
        return {};
    return QString::fromUtf8(it->emoji);
}

QString vopaReplaceEmojiShortCodes(const QString& text) {
    static const QRegularExpression shortCode(QStringLiteral(":([a-z0-9_+-]+):"));
    static const QRegularExpression fence(QStringLiteral(R"(^ {0,3}(```|~~~))"));
    if (!text.contains(QLatin1Char(':')))
        return text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    bool inFence = false;
    for (const QString& line : lines) {
        if (fence.match(line).hasMatch()) {
            inFence = !inFence;
            out << line;
            continue;
        }
        if (inFence || !line.contains(QLatin1Char(':'))) {
            out << line;
            continue;
        }
        // Code spans: the parts between back-ticks keep their text.
        const QStringList parts = line.split(QLatin1Char('`'));
        QStringList done;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // A line with two back-ticks splits into three parts; part 1 lies between them and is
            // kept. With a single back-tick, part 1 is also the last, has no closing mark and is
            // treated as ordinary text.
            if (i % 2 == 1 && i + 1 < parts.size()) {
                done << parts[i];
                continue;
            }
            QString piece;
            qsizetype from = 0;
            auto it = shortCode.globalMatch(parts[i]);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const QString emoji = vopaEmojiOfShortCode(m.captured(1));
                // An unknown code leaves the copy position where it is, so its text goes out with
                // the next piece or the tail.
                if (emoji.isEmpty())
                    continue;
                piece += parts[i].mid(from, m.capturedStart() - from) + emoji;
                from = m.capturedEnd();
            }
            done << piece + parts[i].mid(from);
        }
        out << done.join(QLatin1Char('`'));
    }
    return out.join(QLatin1Char('\n'));
}

namespace {

// With `full` set, weight, italic, underline and strike-out are written even at their defaults,
// which clears what the parser set; base styles use this. Without it only deviations are written,
// so styles add up: em after strong keeps weight 700.
void applyStyle(QTextCharFormat& f, const VopaMarkdownElementStyle& s, bool full) {
    if (s.color.isValid())
        f.setForeground(s.color);
    if (s.background.isValid())
        f.setBackground(s.background);
    if (s.pointSize > 0)
        f.setFontPointSize(s.pointSize);
    if (full || s.weight != 400)
        f.setFontWeight(s.weight);
    if (full || s.italic)
        f.setFontItalic(s.italic);
    if (full || s.underline)
        f.setFontUnderline(s.underline);
    if (full || s.strikeOut)
        f.setFontStrikeOut(s.strikeOut);
    if (!s.fontFamily.isEmpty())
        f.setFontFamilies(QStringList{s.fontFamily});
}

// Marks the alternative text of an image, so the sheet gives it the image style.
constexpr int kImageAltProperty = QTextFormat::UserProperty + 1;

bool isCodeFormat(const QTextCharFormat& f) {
    return f.fontFixedPitch() || f.fontFamilies().toStringList().contains(QStringLiteral("monospace"));
}

// Images become their alternative text: nothing is fetched, and the text says what was meant.
void replaceImages(QTextDocument& doc, const VopaMarkdownElementStyle* imgStyle) {
    struct Image {
        int pos;
        QString alt;
        QTextCharFormat format;
    };
    QList<Image> images;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat())
                continue;
            const QTextImageFormat img = frag.charFormat().toImageFormat();
            // Neighbouring images of equal format can share one fragment, and each takes one
            // character, so every position gets its own entry.
            for (int i = 0; i < frag.length(); ++i)
                images.append({frag.position() + i, img.property(QTextFormat::ImageAltText).toString(), img});
        }
    // Goes from the last image to the first, because an alternative text can be longer than the
    // one character it replaces and shifts what follows. With images at 3 and 10, replacing the
    // one at 10 first leaves 3 valid.
    for (auto it = images.crbegin(); it != images.crend(); ++it) {
        QTextCursor c(&doc);
        c.setPosition(it->pos);
        c.setPosition(it->pos + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setProperty(kImageAltProperty, true);
        if (it->format.fontPointSize() > 0)
            f.setFontPointSize(it->format.fontPointSize());
        if (imgStyle)
            applyStyle(f, *imgStyle, false);
        c.insertText(it->alt, f);
    }
}

void applySheet(QTextDocument& doc, const VopaMarkdownStyleSheet& s) {
    struct Span {
        int pos;
        int len;
        QTextCharFormat format;
    };
    QList<Span> spans;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        const VopaMarkdownElementStyle* base = &s.p;
        bool codeBlock = bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines();
        // The first match wins: a heading inside a quote keeps its heading style, and a task item,
        // which also belongs to a list, must be tested for its marker before the list.
        switch (bf.headingLevel()) {
        case 1: base = &s.h1; break;
        case 2: base = &s.h2; break;
        case 3: base = &s.h3; break;
        case 4: base = &s.h4; break;
        case 5: base = &s.h5; break;
        case 6: base = &s.h6; break;
        default:
            if (bf.property(QTextFormat::BlockQuoteLevel).toInt() > 0)
                base = &s.blockquote;
            else if (QTextTable* table = QTextCursor(b).currentTable())
                base = table->cellAt(b.position()).row() == 0 ? &s.tableHead : &s.tableBody;
            else if (bf.marker() != QTextBlockFormat::MarkerType::NoMarker)
                base = &s.checkbox;
            else if (b.textList())
                base = &s.listBullet;
        }
        if (codeBlock) {
            QTextBlockFormat withBackground = bf;
            withBackground.setBackground(s.code.background);
            QTextCursor(b).setBlockFormat(withBackground);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            QTextCharFormat f = frag.charFormat();
            const bool code = codeBlock || isCodeFormat(f);
            // These are read before the base style goes on, because that resets weight, italic and
            // strike-out.
            const bool bold = f.fontWeight() >= QFont::Bold;
            const bool italic = f.fontItalic();
            const bool strike = f.fontStrikeOut();
            const bool anchor = f.isAnchor();
            applyStyle(f, code ? s.code : *base, true);
            // In headings and the table head, bold keeps only its weight, as the strong style
            // would replace the base style's own colour.
            if (base == &s.p || base == &s.listBullet || base == &s.checkbox || base == &s.blockquote ||
                base == &s.tableBody) {
                if (bold)
                    applyStyle(f, s.strong, false);
            } else if (bold) {
                f.setFontWeight(QFont::Bold);
            }
            // Later overlays win on colour but leave earlier flags: a struck link gets the link
            // colour and underline and stays struck out.
            if (italic)
                applyStyle(f, s.em, false);
            if (strike)
                applyStyle(f, s.del, false);
            if (anchor)
                applyStyle(f, s.a, false);
            // The base style may have overwritten the image colour set during replacement, so it
            // is applied again, found by the mark that the copied format still carries.
            if (f.boolProperty(kImageAltProperty))
                applyStyle(f, s.img, false);
            spans.append({frag.position(), frag.length(), f});
        }
    }
    // Formats are written after the walk, so fragments do not change while being read. Text length
    // stays the same, so the stored positions hold. setCharFormat replaces the whole format; link
    // targets survive because each stored format began as a copy of the fragment's.
    for (const Span& span : std::as_const(spans)) {
        QTextCursor c(&doc);
        c.setPosition(span.pos);
        c.setPosition(span.pos + span.len, QTextCursor::KeepAnchor);
        c.setCharFormat(span.format);
    }
}

} // namespace

// Short codes go first because they need the raw lines, where fences and back-ticks are still
// visible. Images go before the sheet so that their alternative text is styled with the rest.
void vopaSetMarkdown(QTextDocument& document, const QString& text, const std::optional<VopaMarkdownStyleSheet>& sheet) {
    document.setMarkdown(vopaReplaceEmojiShortCodes(text),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                         QTextDocument::MarkdownNoHTML));
    replaceImages(document, sheet ? &sheet->img : nullptr);
    if (sheet)
        applySheet(document, *sheet);
}

std::shared_ptr<QTextDocument> vopaMarkdownDocument(const QString& text, const std::optional<VopaMarkdownStyleSheet>& sheet) {
    auto doc = std::make_shared<VopaMarkdownDocument>();
    vopaSetMarkdown(*doc, text, sheet);
    return doc;
}
