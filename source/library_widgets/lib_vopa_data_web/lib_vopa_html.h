#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

struct GumboInternalNode;
struct GumboInternalOutput;

// A parsed HTML page (gumbo) and its elements, with the small selector language the board readers
// use: type, `.class`, `#id`, `tag.class`, `:nth-child(n)`, descendant (blank) and child (`>`)
// combinators, and `,` between alternatives. An element handle keeps its page alive.
class VopaHtmlElement {
public:
    VopaHtmlElement() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return !isNull(); }

    // Lower-case tag name; empty for a null handle.
    QString tagName() const;
    bool hasAttribute(const QString& name) const;
    // The attribute's value as parsed; empty when absent.
    QString attribute(const QString& name) const;
    // Every attribute, in source order.
    QList<QPair<QString, QString>> attributes() const;
    bool hasClass(const QString& name) const;

    // Every text below the element, joined as parsed (white space kept, entities resolved).
    QString text() const;
    // The text of the element without its first `em` (in document order) and that element's content.
    QString textWithoutFirstEm() const;
    // The text of the element's first child node (a text node or an element); none without children.
    std::optional<QString> firstChildText() const;
    // The element's content written back as HTML.
    QString innerHtml() const;
    QString outerHtml() const;

    VopaHtmlElement parent() const;
    QList<VopaHtmlElement> children() const;

    QList<VopaHtmlElement> querySelectorAll(const QString& selector) const;
    VopaHtmlElement querySelector(const QString& selector) const;

    friend bool operator==(const VopaHtmlElement& a, const VopaHtmlElement& b) { return a.m_node == b.m_node; }

private:
    friend class VopaHtmlDocument;
    VopaHtmlElement(std::shared_ptr<GumboInternalOutput> doc, GumboInternalNode* node)
        : m_doc(std::move(doc)), m_node(node) {}

    std::shared_ptr<GumboInternalOutput> m_doc;
    GumboInternalNode* m_node = nullptr;
};

class VopaHtmlDocument {
public:
    // Never fails: gumbo makes a tree of any input (an empty document at worst).
    static VopaHtmlDocument parse(const QString& html);
    static VopaHtmlDocument parse(const QByteArray& utf8);

    VopaHtmlElement documentElement() const; // <html>
    VopaHtmlElement body() const;
    QString title() const;

    QList<VopaHtmlElement> querySelectorAll(const QString& selector) const;
    VopaHtmlElement querySelector(const QString& selector) const;

private:
    std::shared_ptr<GumboInternalOutput> m_doc;
    GumboInternalNode* m_root = nullptr;
};

// True when the selector is within the supported subset (and so would match something on some page).
bool vopaHtmlSelectorValid(const QString& selector);
