#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <gumbo.h>

#include <vector>

namespace {

// Where a page names its charset itself, it does so in its first bytes.
constexpr qsizetype kCharsetScanBytes = 4096;

QString charsetInContentType(const QString& contentType) {
    static const QRegularExpression pattern(QStringLiteral("charset=([^;]*)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(contentType);
    if (!m.hasMatch())
        return {};
    QString name = m.captured(1).trimmed().toLower();
    // charset="euc-kr" is as valid as charset=euc-kr.
    if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\''))) &&
        name.back() == name.front())
        name = name.mid(1, name.size() - 2).trimmed();
    return name;
}

} // namespace

bool isKoreanCharset(const QString& label) {
    // Every name under which pages and mail declare the Korean code page.
    static const QSet<QString> labels = {"euc-kr",   "euc_kr",        "euckr",         "cseuckr",        "ks_c_5601-1987",
                                         "ks_c_5601-1989", "ks_c_5601", "ksc5601",      "ksc_5601",       "csksc56011987",
                                         "iso-ir-149", "korean",      "cp949",         "ms949",          "windows-949",
                                         "x-windows-949", "uhc"};
    return labels.contains(label.trimmed().toLower());
}

QString metaCharset(const QByteArray& body) {
    QByteArray head = body.left(kCharsetScanBytes);
    if (head.size() < body.size()) {
        const qsizetype cut = head.lastIndexOf('>');
        head = cut < 0 ? QByteArray() : head.left(cut + 1);
    }
    // Labels are ASCII: reading the bytes as Latin-1 keeps them whatever the page's charset.
    const QByteArray text = QString::fromLatin1(head).toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, text.constData(), size_t(text.size()));
    if (!output)
        return {};
    QString found;
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty() && found.isEmpty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_META) {
            if (const GumboAttribute* charset = gumbo_get_attribute(&element.attributes, "charset")) {
                found = QString::fromUtf8(charset->value).trimmed().toLower();
            } else if (const GumboAttribute* equiv = gumbo_get_attribute(&element.attributes, "http-equiv");
                       equiv && QString::fromUtf8(equiv->value).trimmed().toLower() == QLatin1String("content-type")) {
                if (const GumboAttribute* content = gumbo_get_attribute(&element.attributes, "content"))
                    found = charsetInContentType(QString::fromUtf8(content->value));
            }
        }
        for (unsigned i = element.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
    gumbo_destroy_output(&options, output);
    return found;
}

QString getCharset(const QByteArray& contentType, const std::optional<QLocale>& windowLocale) {
    return pageCharset(contentType, QByteArray(), windowLocale);
}

QString pageCharset(const QByteArray& contentType, const QByteArray& body, const std::optional<QLocale>& windowLocale) {
    if (!contentType.isEmpty()) {
        const QString name = charsetInContentType(QString::fromLatin1(contentType));
        if (!name.isEmpty())
            return name;
    }
    // The page's own declaration comes before any guess from the locale.
    if (const QString declared = metaCharset(body); !declared.isEmpty())
        return declared;
    if (windowLocale) {
        const QString tag = windowLocale->name().toLower(); // "ko_kr"
        if (tag == QLatin1String("ko_kr"))
            return QStringLiteral("euc-kr");
        if (tag == QLatin1String("ja_jp"))
            return QStringLiteral("shift_jis");
    }
    return QStringLiteral("utf-8");
}

QString getCharset(const VopaFetchResult& reply) {
    return pageCharset(reply.header("content-type"), reply.body, cachedWindowLocale());
}

QString decodeBody(const QByteArray& bytes, const QString& charset) {
    if (isKoreanCharset(charset)) {
        // ICU's "cp949" is IBM's table; the Windows code page (unified Hangul) is "windows-949".
        QStringDecoder cp949("windows-949", QStringDecoder::Flag::Stateless);
        if (cp949.isValid()) {
            QString text = cp949.decode(bytes);
            if (!cp949.hasError())
                return text;
        }
    } else {
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = strict.decode(bytes);
        if (!strict.hasError())
            return text;
    }
    QStringDecoder lenient(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return lenient.decode(bytes);
}
