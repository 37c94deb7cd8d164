#pragma once

#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A page's tree is as deep as its markup is nested, and a hostile page nests as deep as it is
// long: every walk over one keeps its own stack instead of recursing once per level.

// The child nodes of a document, element or template node; none for text and comments.
const GumboVector* vopaGumboChildren(const GumboNode* node);

enum class VopaGumboStep {
    skip,    // do not go below this node
    descend, // visit its children, then call `leave` for it
    stop,    // end the walk
};

// `root` and the nodes below it in document order. `enter(node, depth)` (the root at depth 0)
// decides how to go on; `leave(node)` follows the children of every node it descended into, the
// innermost first, also when the walk stops. True when `enter` stopped the walk.
template <typename Enter, typename Leave> bool vopaGumboWalk(const GumboNode* root, Enter&& enter, Leave&& leave) {
    if (!root)
        return false;
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Frame> stack;
    bool stopped = false;
    switch (enter(root, 0)) {
    case VopaGumboStep::stop:
        return true;
    case VopaGumboStep::skip:
        return false;
    case VopaGumboStep::descend:
        stack.push_back({root, 0});
        break;
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboVector* kids = vopaGumboChildren(top.node);
        if (stopped || !kids || top.next >= kids->length) {
            const GumboNode* done = top.node;
            stack.pop_back();
            leave(done);
            continue;
        }
        const auto* kid = static_cast<const GumboNode*>(kids->data[top.next++]);
        switch (enter(kid, int(stack.size()))) {
        case VopaGumboStep::stop:
            stopped = true;
            break;
        case VopaGumboStep::skip:
            break;
        case VopaGumboStep::descend:
            stack.push_back({kid, 0});
            break;
        }
    }
    return stopped;
}

template <typename Enter> bool vopaGumboWalk(const GumboNode* root, Enter&& enter) {
    return vopaGumboWalk(root, std::forward<Enter>(enter), [](const GumboNode*) {});
}

// Every text below `node` (or its own, for a text node) in document order, as UTF-8; nothing of
// `skip` and what lies below it.
std::string vopaGumboText(const GumboNode* node, const GumboNode* skip = nullptr);

// The parser's work per tag grows with the depth of the open elements. Markup as read by a quick
// pass over its tags (end tags close the nearest open element of their name; a few elements close
// an open one of their kind, as the parser does), with the tags that would open an element deeper
// than `limit` left out and their end tags with them: the text stays, only the nesting goes.
// Nothing when no tag was left out.
std::optional<std::string> vopaFlattenDeepMarkup(std::string_view html, int limit);

// Deeper than pages nest; the parser's time per tag stays small down to here.
inline constexpr int kVopaMarkupDepth = 256;

// Frees a parse result. The library frees its tree recursively, one call per level, so a deep
// tree is first cut into pieces of a bounded depth, each freed on its own.
void vopaGumboDestroy(const GumboOptions* options, GumboOutput* output);
