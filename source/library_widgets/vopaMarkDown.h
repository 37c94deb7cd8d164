#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

// Whether a text looks like Markdown; only such texts go to the renderer.
class MarkdownPatternRegistry {
public:
    explicit MarkdownPatternRegistry(QList<QRegularExpression> patterns);

    bool isMarkdown(const QString& text);
    qsizetype cacheSize() const { return cache.size(); }
    bool isCached(const QString& text) const { return cache.contains(text.trimmed()); }

    // Made once at first use.
    static const QList<QRegularExpression>& defaultPatterns();
    static const QRegularExpression& onlyAsterisksPattern();

private:
    QList<QRegularExpression> patterns;
    // Keyed by the trimmed text itself, so two texts never share an answer.
    QHash<QString, bool> cache;
};

// The program's one registry.
MarkdownPatternRegistry& globalMarkdownPatternRegistry();

// One element's look; an unset size or colour inherits.
struct VopaMarkdownElementStyle {
    QColor color;
    QColor background;
    double pointSize = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString fontFamily;
};

struct VopaMarkdownStyleSheet {
    VopaMarkdownElementStyle p, h1, h2, h3, h4, h5, h6, code, a, strong, em, blockquote, listBullet, tableHead,
        tableBody, del, img, checkbox;
};

// The colours of message bubbles: `userSide` for the signed-in user's own, `otherSide` for others'.
struct VopaMarkdownTheme {
    QColor textColor;
    QColor linkColor;
    QColor codeBackgroundColor;
    QColor h1Color;
    QColor h2Color;

    static const VopaMarkdownTheme userSide;
    static const VopaMarkdownTheme otherSide;

    // A new sheet on every call.
    VopaMarkdownStyleSheet styleSheet() const;
};

// A document that loads nothing: images of a text, remote or local, are never fetched or read.
class VopaMarkdownDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// Emoji short codes (":smile:") in the table built from the emoji data package; unknown ones stay.
// Code spans and fenced blocks keep their text.
QString vopaReplaceEmojiShortCodes(const QString& text);
// The emoji of one short code name, empty when unknown.
QString vopaEmojiOfShortCode(const QString& name);

// Parses `text` as GitHub-flavoured Markdown with raw HTML kept as text, shows every image as its
// alternative text and, when a sheet is given, applies it as character and block formats.
void vopaSetMarkdown(QTextDocument& document, const QString& text,
                     const std::optional<VopaMarkdownStyleSheet>& sheet = std::nullopt);
std::shared_ptr<QTextDocument> vopaMarkdownDocument(const QString& text,
                                                    const std::optional<VopaMarkdownStyleSheet>& sheet = std::nullopt);
