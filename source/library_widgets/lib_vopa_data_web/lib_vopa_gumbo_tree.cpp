#include "library_widgets/lib_vopa_data_web/lib_vopa_gumbo_tree.h"

#include <algorithm>

namespace {
// Far below what the library's own recursion can take on any stack we run on.
constexpr int kFreeDepth = 512;
} // namespace

const GumboVector* vopaGumboChildren(const GumboNode* node) {
    if (!node)
        return nullptr;
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return &node->v.element.children;
    default:
        return nullptr;
    }
}

std::string vopaGumboText(const GumboNode* node, const GumboNode* skip) {
    std::string out;
    vopaGumboWalk(node, [&out, skip](const GumboNode* n, int) {
        if (n == skip)
            return VopaGumboStep::skip;
        switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out += n->v.text.text;
            return VopaGumboStep::skip;
        default:
            return VopaGumboStep::descend;
        }
    });
    return out;
}

void vopaGumboDestroy(const GumboOptions* options, GumboOutput* output) {
    if (!output)
        return;
    // The nodes at every multiple of the bound: each starts a piece of its own.
    std::vector<GumboNode*> pieces;
    vopaGumboWalk(output->document, [&pieces](const GumboNode* n, int depth) {
        if (depth > 0 && depth % kFreeDepth == 0)
            pieces.push_back(const_cast<GumboNode*>(n));
        return VopaGumboStep::descend;
    });
    // Cut after the walk, which reads the child counts. A piece's parent then frees only its own
    // child list, no longer the nodes in it.
    for (GumboNode* piece : pieces)
        const_cast<GumboVector*>(vopaGumboChildren(piece->parent))->length = 0;
    for (GumboNode* piece : pieces) {
        // The library's one public free takes a whole result: each piece goes as a result of its own,
        // allocated as the library allocates, with no errors of its own.
        auto* part = static_cast<GumboOutput*>(options->allocator(options->userdata, sizeof(GumboOutput)));
        part->document = piece;
        part->root = piece;
        part->errors = GumboVector{nullptr, 0, 0};
        gumbo_destroy_output(options, part);
    }
    gumbo_destroy_output(options, output);
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

std::string lowerName(std::string_view html, std::size_t& i) {
    std::string name;
    while (i < html.size() && isAsciiAlnum(html[i])) {
        const char c = html[i++];
        name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return name;
}

bool oneOf(const std::string& name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (name == n)
            return true;
    return false;
}

bool isVoidName(const std::string& n) {
    return oneOf(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                     "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
}

// Content read as text up to the element's own end tag.
bool isRawName(const std::string& n) {
    return oneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Elements that an element of the same kind closes when it opens.
bool closesItsKind(const std::string& n) {
    return oneOf(n, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "rb", "rt", "rp", "tbody",
                     "thead", "tfoot", "a", "button", "form", "nobr"});
}

std::size_t findCaseless(std::string_view html, std::size_t from, std::string_view needle) {
    for (std::size_t i = from; i + needle.size() <= html.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < needle.size() && same; ++k) {
            char c = html[i + k];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = c == needle[k];
        }
        if (same)
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::optional<std::string> vopaFlattenDeepMarkup(std::string_view html, int limit) {
    std::vector<std::string> open;                     // the elements open as read
    std::vector<std::pair<std::string, int>> dropped;  // start tags left out, by name, not yet ended
    std::vector<std::pair<std::size_t, std::size_t>> cuts; // byte ranges to leave out
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= html.size())
            break;
        const char next = html[lt + 1];
        if (html.compare(lt, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", lt + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool endTag = next == '/';
        if (!(endTag ? lt + 2 < html.size() && isAsciiLetter(html[lt + 2]) : isAsciiLetter(next))) {
            i = next == '!' || next == '?' ? html.find('>', lt) : lt + 1;
            if (i == std::string_view::npos)
                break;
            continue;
        }
        std::size_t j = lt + (endTag ? 2 : 1);
        const std::string name = lowerName(html, j);
        // The tag ends at the first '>' outside a quoted attribute value.
        char quote = 0;
        while (j < html.size() && (quote || html[j] != '>')) {
            if (quote && html[j] == quote)
                quote = 0;
            else if (!quote && (html[j] == '"' || html[j] == '\'') && html[j - 1] == '=')
                quote = html[j];
            ++j;
        }
        if (j >= html.size())
            break;
        const std::size_t tagEnd = j + 1;
        i = tagEnd;
        if (endTag) {
            auto d = std::find_if(dropped.begin(), dropped.end(), [&](const auto& e) { return e.first == name; });
            if (d != dropped.end()) {
                cuts.emplace_back(lt, tagEnd);
                if (--d->second == 0)
                    dropped.erase(d);
                continue;
            }
            for (std::size_t k = open.size(); k > 0; --k)
                if (open[k - 1] == name) {
                    open.resize(k - 1);
                    break;
                }
            continue;
        }
        if (name == "plaintext")
            break;
        if (isRawName(name)) {
            const std::size_t close = findCaseless(html, tagEnd, "</" + name);
            i = close == std::string_view::npos ? html.size() : close;
            continue;
        }
        if (isVoidName(name) || html[j - 1] == '/')
            continue;
        if (closesItsKind(name))
            for (std::size_t k = open.size(); k > 0 && k + 3 > open.size(); --k)
                if (open[k - 1] == name) {
                    open.resize(k - 1);
                    break;
                }
        if (int(open.size()) < limit) {
            open.push_back(name);
            continue;
        }
        cuts.emplace_back(lt, tagEnd);
        auto d = std::find_if(dropped.begin(), dropped.end(), [&](const auto& e) { return e.first == name; });
        if (d != dropped.end())
            ++d->second;
        else
            dropped.emplace_back(name, 1);
    }
    if (cuts.empty())
        return std::nullopt;
    std::string out;
    out.reserve(html.size());
    std::size_t from = 0;
    for (const auto& [b, e] : cuts) {
        out.append(html.substr(from, b - from));
        from = e;
    }
    out.append(html.substr(from));
    return out;
}
