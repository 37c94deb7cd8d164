/*
 * Fetches a terms page over https and cuts its text block out of the surrounding layout. load()
 * builds the address, requests it and passes the bytes to extractContent(), which parses them with
 * Gumbo only to locate the block and then copies the original source text between its tags.
 * Failures come back as displayable text instead of an error value, so the caller can show the
 * result directly.
 */
#include "simplelogin_service/vopa_terms_content.h"

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_gumbo_tree.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"

#include <QUrlQuery>

#include <gumbo.h>

#include <cstring>

namespace vopa_terms_content {

namespace {
bool hasId(const GumboNode* node, const char* id) {
    // Only elements have an attribute list; v is a union, so reading v.element on another node
    // type would be invalid.
    if (node->type != GUMBO_NODE_ELEMENT)
        return false;
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, "id");
    return a && std::strcmp(a->value, id) == 0;
}

// Document order: the first "ctt_con" element inside a "sub_div" one.
const GumboNode* find(const GumboNode* root) {
    const GumboNode* hit = nullptr;
    const GumboNode* outer = nullptr; // the outermost open "sub_div" element
    // The first callback runs on entering a node, the second on leaving it. A nested "sub_div"
    // does not replace outer, so leaving the inner one does not end the search area early.
    vopaGumboWalk(
        root,
        [&](const GumboNode* node, int) {
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
                return VopaGumboStep::skip;
            if (outer && hasId(node, "ctt_con")) {
                hit = node;
                return VopaGumboStep::stop;
            }
            if (!outer && hasId(node, "sub_div"))
                outer = node;
            return VopaGumboStep::descend;
        },
        [&](const GumboNode* node) {
            if (node == outer)
                outer = nullptr;
        });
    return hit;
}
} // namespace

QUrl pageUrl(Page page) {
    QUrl url(VopaSettings::instance().webBase);
    // The empty URL returned here is invalid, which is what load() tests before it sends anything.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    // Replaces whatever path the configured base address has.
    url.setPath(QStringLiteral("/bbs/content.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("co_id"), page == Page::provision ? QStringLiteral("provision") : QStringLiteral("privacy"));
    url.setQuery(q);
    return url;
}

std::optional<QString> extractContent(const QByteArray& html) {
    // Gumbo's tag positions point into this buffer, so html must stay unchanged until the block is
    // copied.
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size()));
    if (!out)
        return std::nullopt;
    std::optional<QString> content;
    if (const GumboNode* hit = find(out->document)) {
        const GumboElement& e = hit->v.element;
        // The source text between the end of the start tag and the start of the end tag.
        const char* begin = e.original_tag.data ? e.original_tag.data + e.original_tag.length : nullptr;
        const char* end = e.original_end_tag.data;
        // For <div id="ctt_con">Hi</div> this copies "Hi". Without an end tag in the source the
        // block runs to the end of the document. Without a start tag the result is an empty
        // string, not nullopt, so load() returns it as found content.
        if (begin && end && end >= begin)
            content = QString::fromUtf8(begin, end - begin);
        else if (begin && !end)
            content = QString::fromUtf8(begin, html.constData() + html.size() - begin);
        else
            content = QString();
    }
    // Frees the tree that hit points into, so it must come after the copy.
    vopaGumboDestroy(&kGumboDefaultOptions, out);
    return content;
}

QCoro::Task<QString> load(Page page) {
    const QUrl url = pageUrl(page);
    if (!url.isValid()) {
        zorvDebugPrint(QStringLiteral("terms page: no web site set"));
        co_return errorText;
    }
    HttpClientWithTimeout client(VopaTiming::ms("terms.request", 15000));
    const HttpReply reply = co_await client.get(QNetworkRequest(url));
    if (reply.statusCode != 200 || reply.synthetic) {
        zorvDebugPrint(QStringLiteral("terms page: status ") + QString::number(reply.statusCode));
        co_return errorText;
    }
    const QByteArray bytes = reply.bodyBytes;
    if (std::optional<QString> block = extractContent(bytes))
        co_return *block;
    co_return page == Page::privacy ? QString::fromUtf8(bytes) : errorText;
}

} // namespace vopa_terms_content
