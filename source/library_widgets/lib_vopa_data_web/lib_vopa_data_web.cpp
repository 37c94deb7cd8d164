/*
 * Turns web addresses into link previews, each a JSON map with title, description, addresses, type
 * and image data. setlinkData() works through a list and scrapeOGTags() handles one address: it
 * completes the address, fetches it, retries over plain HTTP where that is allowed, and sorts the
 * reply into file or page. A page is decoded and parsed on the thread pool, where
 * readPreviewHtml() fills a VopaPreviewPage from meta tags first and from the title and img
 * elements second. The image found is then probed before the map is put together. Byte, tag and
 * depth caps bound the work a single page can cause.
 */
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_gumbo_tree.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"
#include "platform/vopa_timing.h"

#include <QFuture>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <QCoroFuture>

#include <gumbo.h>

#include <vector>

namespace {

using ojson = nlohmann::ordered_json;

// What a preview reads of a page. The meta tags live near the top; the rest only feeds the image
// fall-back, so a huge page is read in part.
constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
// The parser's work grows with the tags: a page with more is read only up to here.
constexpr int kMaxParsedTags = 40000;
// The parser's work per tag grows with the depth of open elements: a page nested deeper than any
// real one is read only down to here.
constexpr int kMaxTreeDepth = 256;

const QString kAcceptHtml = QStringLiteral(
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
    "application/signed-exchange;v=b3;q=0.7");
const QByteArray kAcceptLanguage = "ko-KR,ko;q=0.9,en-US;q=0.8,en;q=0.7,fr;q=0.6,de;q=0.5,es;q=0.4";

// Missing and empty attributes both give an empty text; `present` tells them apart.
QString attribute(const GumboElement& element, const char* name, bool* present = nullptr) {
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    if (present)
        *present = a != nullptr;
    return a ? QString::fromUtf8(a->value) : QString();
}

// Reads the direct text children only. The node must be an element, since v.element is read
// unchecked.
QString textOf(const GumboNode* node) {
    QString out;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
            out += QString::fromUtf8(child->v.text.text);
    }
    return out;
}

QString collapseSlashes(QString text) { return text.replace(QStringLiteral("////"), QStringLiteral("//")); }

// The port is not carried over. An empty address gives "://", which isValidUrl() refuses when the
// map is built.
QString schemeAndHost(const QString& address) {
    const QUrl url(address);
    return url.scheme() + QStringLiteral("://") + url.host();
}

QString withoutBrackets(QString text) {
    static const QRegularExpression brackets(QStringLiteral("[(){}\\[\\]<>]"));
    return text.remove(brackets);
}

// Cuts a capped body after its last '>', so no multi-byte character is split (neither UTF-8
// continuation bytes nor CP949 trail bytes can be '>').
QByteArray safePrefix(const QByteArray& body) {
    // Without any ">" nothing can be kept for certain, so the result is empty.
    const qsizetype cut = body.lastIndexOf('>');
    return cut < 0 ? QByteArray() : body.left(cut + 1);
}

// The outcome of one request. `fetched` is true for a 404 as well; when it is false, `reply` holds
// the error text.
struct Attempt {
    VopaFetchResult reply;
    bool fetched = false; // a reply came back (any status)
};

// `nam` must outlive the awaited request; scrapeOGTags() keeps it in its own coroutine frame. The
// address is taken by value so that it survives the suspension.
QCoro::Task<Attempt> fetchPage(QNetworkAccessManager* nam, QString address) {
    Attempt out;
    const QUrl url(address);
    // Only web schemes get as far as a request; a file or ftp address comes back as not fetched,
    // with an error text.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        out.reply.errorText = QStringLiteral("not a web address: ") + address;
        co_return out;
    }
    QNetworkRequest request(url);
    for (const auto& [name, value] : previewHeaders())
        request.setRawHeader(name, value);
    VopaFetchOptions options;
    options.timeoutMs = VopaTiming::ms("preview.request", 5000);
    // A longer body is handed over in part, which readReply() takes into account.
    options.maxBytes = kMaxPageBytes;
    out.reply = co_await vopaAwaitReply(nam->get(request), options);
    out.fetched = out.reply.replied;
    co_return out;
}

// Decoding and parsing a page can take long: it runs on the thread pool and hands back the page.
QCoro::Task<void> readReply(const VopaFetchResult& reply, VopaPreviewPage& page) {
    // A QPromise can only be moved; the shared pointer keeps the lambda copyable and the promise
    // alive until the job is done.
    auto promise = std::make_shared<QPromise<VopaPreviewPage>>();
    QFuture<VopaPreviewPage> future = promise->future();
    promise->start();
    // The job works on its own copies of reply and page, and the locale is read here, on the
    // calling thread. Nothing is shared with the coroutine while it waits; the filled page comes
    // back through the future.
    QThreadPool::globalInstance()->start([promise, reply, page, locale = cachedWindowLocale()]() mutable {
        // A body cut in the middle of a character would fail strict decoding, and decodeBody()
        // would then reread a whole Korean page as UTF-8 with replacement characters.
        const QByteArray bytes = reply.truncated ? safePrefix(reply.body) : reply.body;
        readPreviewHtml(decodeBody(bytes, pageCharset(reply.header("content-type"), bytes, locale)), page);
        promise->addResult(std::move(page));
        promise->finish();
    });
    // `page` is a reference into the caller's frame, so the caller has to await this task before
    // it reads the page.
    page = co_await future;
    zorvDebugPrint(page.title + QStringLiteral(" / ") + page.image, QStringLiteral("결과"));
}

// Where the text passes either cap, -1 when it passes neither. Start tags of elements that hold
// content count as one level deeper, end tags one level up.
qsizetype parseCut(const QString& text) {
    // Elements that never have content or an end tag; counting them would make the depth grow with
    // every image or line break.
    static const QSet<QString> empty = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                        "link", "meta", "param", "source", "track", "wbr"};
    int tags = 0;
    int depth = 0;
    const qsizetype n = text.size();
    // The next '>' at or after a position, found once per stretch so the scan stays linear.
    qsizetype nextClose = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) != QLatin1Char('<'))
            continue;
        // Every "<" counts, also those of end tags, comments and plain text. The 40001st ends the
        // text just before itself.
        if (++tags > kMaxParsedTags)
            return i;
        if (i + 1 >= n)
            break;
        if (text.at(i + 1) == QLatin1Char('/')) {
            // Held at zero, so that surplus end tags cannot build up credit for deeper nesting
            // later on.
            depth = std::max(0, depth - 1);
            continue;
        }
        // Comments, doctypes and a lone "<" count as tags but do not change the depth.
        if (!text.at(i + 1).isLetter())
            continue;
        qsizetype end = i + 1;
        while (end < n && text.at(end).isLetterOrNumber())
            ++end;
        const QString name = text.mid(i + 1, end - i - 1).toLower();
        // A position still ahead is reused, and -1 means no ">" is left and is never searched
        // again. In "<a><b>" the first tag finds 2; for the second, whose name ends at 5, 2 lies
        // behind, so the search runs again and finds 5.
        if (nextClose >= 0 && nextClose < end)
            nextClose = text.indexOf(QLatin1Char('>'), end);
        const bool selfClosing = nextClose > 0 && text.at(nextClose - 1) == QLatin1Char('/');
        // The depth is raised only for elements that stay open, thanks to the order of the tests.
        // The 257th open element is cut off together with all that follows.
        if (!empty.contains(name) && !selfClosing && ++depth > kMaxTreeDepth)
            return i;
    }
    return -1;
}

} // namespace

// The whole text must be one mail address, with a last label of at least two letters.
bool isEmail(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    return pattern.match(text).hasMatch();
}

bool isURL(const QString& text) {
    // Not anchored: a "://" with a host behind it anywhere in the text is enough. The second
    // pattern below must cover the whole text instead, and lets "example.com/a" pass but not
    // "example", which has no dot.
    static const QRegularExpression pattern(QStringLiteral("(https?|ftp|)://(-\\.)?([^\\s/?\\.#-]+\\.?)+(\\/[^\\s]*)?"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (pattern.match(text).hasMatch())
        return true;
    // A host with a top-level domain, the scheme optional.
    static const QRegularExpression validator(
        QStringLiteral("^(?:(?:https?|ftp)://)?(?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]{0,61}[\\p{L}\\p{N}])?\\.)+"
                       "\\p{L}{2,63}(?::\\d{1,5})?(?:[/?#]\\S*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return validator.match(text).hasMatch();
}

QStringList extractURLs(const QString& text) {
    // A full stop separates only when a blank follows, so the dots inside a host survive; a comma
    // always separates. "See example.com. Then a.org, example.com" gives example.com and a.org.
    static const QRegularExpression separators(QStringLiteral("\\s+|\\n+|\\r+|,|\\. "));
    QStringList out;
    QSet<QString> seen;
    for (const QString& word : text.split(separators)) {
        // Neighbouring separators leave empty words. The set drops repeats, while the list keeps
        // the order of first appearance.
        if (word.isEmpty() || seen.contains(word) || !isURL(word) || isEmail(word))
            continue;
        seen.insert(word);
        out.append(word);
    }
    return out;
}

bool isValidUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool isCompletedUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString formatURL(const QString& text, const QString& baseUrl, bool useHttp) {
    // Resolving an empty text would give the base address itself, and a missing image would then
    // look like a found one.
    if (text.isEmpty())
        return {};
    if (isCompletedUrl(text))
        return text;
    const QString scheme = useHttp ? QStringLiteral("http://") : QStringLiteral("https://");
    if (text.startsWith(QLatin1String("www.")))
        return scheme + text;
    if (!baseUrl.isEmpty())
        return QUrl(baseUrl).resolved(QUrl(text)).toString();
    const QString host = text.section(QLatin1Char('/'), 0, 0);
    if (host.split(QLatin1Char('.')).size() < 3)
        return scheme + QStringLiteral("www.") + text;
    return scheme + text;
}

QString extractMainHomepage(const QString& address) { return schemeAndHost(address); }

// fetchPage() sets these on every request. The Sec-Ch-Ua entries and the User-Agent name the same
// browser version and platform, so change them together.
QList<QPair<QByteArray, QByteArray>> previewHeaders() {
    // Accept-Encoding is left to the network layer: it offers what it can decode (gzip, deflate)
    // and decodes it; naming encodings we cannot decode would hand the reader compressed bytes.
    return {
        {"Accept", kAcceptHtml.toLatin1()},
        {"Accept-Language", kAcceptLanguage},
        {"Cache-Control", "max-age=0"},
        {"Sec-Ch-Ua", R"("Chromium";v="124", "Google Chrome";v="124", "Not-A.Brand";v="99")"},
        {"Sec-Ch-Ua-Mobile", "?0"},
        {"Sec-Ch-Ua-Platform", R"("macOS")"},
        {"Sec-Fetch-Dest", "document"},
        {"Sec-Fetch-Mode", "navigate"},
        {"Sec-Fetch-Site", "none"},
        {"Sec-Fetch-User", "?1"},
        {"Upgrade-Insecure-Requests", "1"},
        {"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/124.0.0.0 Safari/537.36"},
    };
}

// Fills only what the page offers; when the parser returns nothing, `page` stays as it came in. It
// touches no shared state, which lets it run on a pool thread.
void readPreviewHtml(const QString& html, VopaPreviewPage& page) {
    const qsizetype cut = parseCut(html);
    // The parser's tree refers to this buffer, so it has to live until the tree is destroyed.
    const QByteArray utf8 = (cut < 0 ? html : html.left(cut)).toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // the error list is not read
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    if (!output)
        return;

    // Document order, without recursion.
    std::vector<const GumboNode*> metas;
    std::vector<const GumboNode*> images;
    const GumboNode* title = nullptr;
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        // Other node types keep something else in the union, so v.element must not be read from
        // them.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_META)
            metas.push_back(node);
        else if (element.tag == GUMBO_TAG_IMG)
            images.push_back(node);
        else if (element.tag == GUMBO_TAG_TITLE && !title)
            title = node;
        // Pushed last child first, so that the first child is popped first: for children a, b, c
        // the stack yields a, then everything below a, then b.
        for (unsigned i = element.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }

    for (const GumboNode* node : metas) {
        const GumboElement& meta = node->v.element;
        const QString property = attribute(meta, "property");
        const QString name = attribute(meta, "name");
        const QString content = attribute(meta, "content");
        // The first og:title with content wins.
        if (property == QLatin1String("og:title") && page.title.isEmpty())
            page.title = content;
        // The plain description is taken only while the default text still stands, and
        // og:description overwrites it, so og:description wins in whichever order the two appear.
        if (name == QLatin1String("description") && page.description == VopaPreviewPage::kDefaultDescription)
            page.description = content;
        if (property == QLatin1String("og:description"))
            page.description = content;
        if (property == QLatin1String("og:url"))
            page.canonical = collapseSlashes(formatURL(content));
        // Kept in step with the canonical address inside the loop: a relative og:image is resolved
        // against the last og:url before it, or against the canonical address the caller set when
        // none came yet.
        page.homepage = schemeAndHost(page.canonical);
        bool hasItemprop = false;
        const QString itemprop = attribute(meta, "itemprop", &hasItemprop);
        // The first image with an address wins. An empty content leaves the field empty, so a
        // later tag still gets its chance.
        if (page.image.isEmpty() && (property == QLatin1String("og:image") || (hasItemprop && itemprop.contains(QLatin1String("image")))))
            page.image = collapseSlashes(formatURL(content, page.homepage));
    }
    if (page.title.isEmpty() && title)
        page.title = textOf(title).trimmed();
    // Without a declared image the img elements are used: the last source that mentions svg, else
    // the first complete address, else the last source of all. For "/a.png", "/logo.svg", "/b.png"
    // that is "/logo.svg".
    if (page.image.isEmpty() && !images.empty()) {
        QStringList sources;
        for (const GumboNode* node : images)
            sources.append(attribute(node->v.element, "src"));
        QString svg;
        // There is no break, so a later match replaces an earlier one.
        for (const QString& s : std::as_const(sources))
            if (s.contains(QLatin1String("svg")) || s.contains(QLatin1String("SVG")))
                svg = s;
        if (!svg.isEmpty()) {
            page.image = formatURL(svg, page.homepage);
        } else {
            QString absolute;
            for (const QString& s : std::as_const(sources)) {
                if (isCompletedUrl(s)) {
                    absolute = s;
                    break;
                }
            }
            // last() is valid because each image added one entry, an empty one if it has no src.
            page.image = !absolute.isEmpty() ? absolute : formatURL(sources.last(), page.homepage);
        }
    }
    // The texts were copied into QStrings, so nothing points into the tree any more. The same
    // options are passed as for the parse.
    vopaGumboDestroy(&options, output);
}

// Gives no value only when neither attempt brought a reply. An error page with another status than
// 200 is still read, but gets no mimetype.
QCoro::Task<std::optional<ojson>> scrapeOGTags(QString input) {
    QString address = formatURL(input);
    zorvDebugPrint(QStringLiteral("scrapeOGTags(): input: ") + input + QStringLiteral(" formattedURL: ") + address);
    // One manager serves both attempts; it lives in the coroutine frame and so stays alive across
    // the awaits.
    QNetworkAccessManager nam;

    Attempt first = co_await fetchPage(&nam, address);
    if (first.fetched)
        zorvDebugPrint(QStringLiteral("HTTPS response: ") + QString::number(first.reply.status));
    else
        zorvDebugPrint(first.reply.failureKind() + QStringLiteral(": ") + first.reply.errorText);
    zorvDebugPrint(QStringLiteral("main_response: ") + (first.fetched ? QString::number(first.reply.status) : QStringLiteral("null")));

    // The first reply is kept unless the second attempt brings one: a 404 followed by a failed
    // connection still leaves the 404 page to read.
    Attempt reply = first;
    // A certificate that cannot be verified is never answered by dropping to plain HTTP.
    if ((!first.fetched || first.reply.status != 200) && !first.reply.certificateError) {
        address = formatURL(input, {}, true);
        Attempt plain = co_await fetchPage(&nam, address);
        if (plain.fetched) {
            zorvDebugPrint(QStringLiteral("HTTP response: ") + QString::number(plain.reply.status));
            reply = plain;
        } else {
            zorvDebugPrint(QStringLiteral("Failed to fetch data over HTTP: ") + plain.reply.errorText);
        }
    }

    QStringList mimetype;
    // Only a successful reply says something about the linked thing; the type of an error page
    // does not.
    if (reply.fetched && reply.reply.status == 200) {
        QString type = QString::fromLatin1(reply.reply.header("content-type"));
        if (type.isEmpty()) {
            static const QMimeDatabase db;
            // Without a content type the name in the address and the first 512 bytes decide.
            type = db.mimeTypeForFileNameAndData(QUrl(input).path(), reply.reply.body.left(512)).name();
            zorvDebugPrint(type, QStringLiteral("MIME type from content: "));
        }
        // "image/png" becomes ["image", "png"]; the first part chooses between file and page.
        if (!type.isEmpty())
            mimetype = type.split(QLatin1Char('/'));
    }

    VopaPreviewPage page;
    // Set before the page is read, so that readPreviewHtml() has a host for relative images even
    // without an og:url.
    page.canonical = address;
    const QString kind = mimetype.isEmpty() ? QString() : mimetype.first();
    const bool fileLink = kind == QLatin1String("image") || kind == QLatin1String("video") || kind == QLatin1String("application");
    if (fileLink) {
        zorvDebugPrint(QStringLiteral("THIS IS FILE DATA!"));
    } else {
        if (!reply.fetched) {
            // Nothing to read and no type known, so there is no preview to build.
            zorvDebugPrint(QStringLiteral("scrapeOGTags(): no reply for ") + address);
            co_return std::nullopt;
        }
        // One read of one fetch: asking again with other request headers only repeats the download
        // and the parse, and a page without an image never gains one that way.
        co_await readReply(reply.reply, page);
    }

    std::optional<VopaImageProbe> probe;
    if (!page.image.isEmpty()) {
        // Brackets are removed for the probe only; the map keeps the address as it was found.
        const QString probeUrl = withoutBrackets(page.image);
        // A failed probe is not fatal: the image address stays in the map and the probe's entry
        // becomes null.
        probe = co_await getImageSizeAndEdgeColor(probeUrl);
        if (!probe)
            zorvDebugPrint(page.image, QStringLiteral("image probe failed:"));
    }

    // Both parts are needed for the choice by type; the comparison is made in upper case. Archive
    // and sound types have a branch that changes nothing, which keeps them out of the last one,
    // where the address itself becomes the image.
    if (mimetype.size() >= 2) {
        const QString major = mimetype.first().toUpper();
        const QString minor = mimetype.last().toUpper();
        if (major == QLatin1String("IMAGE")) {
            page.image = address;
        } else if (major == QLatin1String("APPLICATION")) {
            if (minor == QLatin1String("PDF") || minor == QLatin1String("WORD") || minor == QLatin1String("DOC")) {
                page.title = QStringLiteral("도큐먼트");
                page.image.clear();
            } else if (minor == QLatin1String("HWP") || minor == QLatin1String("HWPX") || minor == QLatin1String("X-HWP") ||
                       minor == QLatin1String("X-HWPX")) {
                page.title = QStringLiteral("한글문서");
                page.image.clear();
            } else if (minor == QLatin1String("ZIP") || minor == QLatin1String("ARJ") || minor == QLatin1String("SOUND") ||
                       minor == QLatin1String("AUDIO")) {
            } else if (minor == QLatin1String("OCTET-STREAM")) {
                // The text behind the last dot of the address.
                page.title = address.section(QLatin1Char('.'), -1).trimmed();
            } else {
                page.image = address;
            }
        }
    }
    // Files never pass through readPreviewHtml(), and a page without meta elements leaves the
    // field empty too.
    if (page.homepage.isEmpty())
        page.homepage = extractMainHomepage(address);

    ojson map = ojson::object();
    // Composed form, so that Hangul a page delivers as single letters is stored like typed text.
    map["title"] = page.title.normalized(QString::NormalizationForm_C).toStdString();
    map["description"] = page.description.normalized(QString::NormalizationForm_C).toStdString();
    map["mimetype"] = ojson::array();
    for (const QString& part : std::as_const(mimetype))
        map["mimetype"].push_back(part.toStdString());
    map["url"] = address.toStdString();
    // Whatever is not a complete web address, such as "://", is stored as an empty text.
    map["homepage"] = isValidUrl(page.homepage) ? page.homepage.toStdString() : std::string();
    map["thumbimage"] = isValidUrl(page.image) ? page.image.toStdString() : std::string();
    map["image"] = probe ? probe->toJson() : ojson(nullptr);
    if (fileLink) {
        // Decoded before it is split: an address ending in "/my%20doc.pdf" gives the title "my
        // doc.pdf" and the extension "pdf". These replace any title set above for a file.
        const QString decoded = isValidUrl(address) ? QUrl::fromPercentEncoding(address.toUtf8()) : QString();
        map["title"] = decoded.section(QLatin1Char('/'), -1).trimmed().toStdString();
        map["extension"] = decoded.section(QLatin1Char('.'), -1).trimmed().toStdString();
    }
    co_return map;
}

// All or nothing: the previews come in the order of the addresses, but a single one without a
// reply empties the whole list. An empty address has that effect too, since fetchPage() refuses
// it. The addresses are fetched one after another, so the waiting times add up.
QCoro::Task<QList<ojson>> setlinkData(QStringList addresses) {
    QList<ojson> out;
    for (const QString& address : std::as_const(addresses)) {
        const QString completed = formatURL(address);
        std::optional<ojson> preview = co_await scrapeOGTags(completed);
        if (!preview) {
            zorvDebugPrint(QStringLiteral("Error fetching link data: ") + address);
            co_return QList<ojson>{};
        }
        out.append(std::move(*preview));
    }
    co_return out;
}
