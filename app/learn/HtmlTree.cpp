/*
 * Maps tags to names and back, hands out string storage and answers lookups on the finished tree.
 * The name table for lookups is built on first use from the same names htmlTagName returns, so the
 * two directions agree. The arena serves requests from the end of its newest block, and the tree
 * queries follow child and sibling indices through the one node array.
 */
#include "app/learn/HtmlTree.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zorvi {

namespace {

constexpr std::string_view tagNames[] = {
    {},
#define ZORVI_TAG_NAME(name) #name,
    ZORVI_HTML_TAGS(ZORVI_TAG_NAME)
#undef ZORVI_TAG_NAME
};

} // namespace

std::string_view htmlTagName(HtmlTag tag) {
    // An enumerator can hold neither a hyphen nor the keyword template, so these two names are
    // spelled by hand.
    if (tag == HtmlTag::annotation_xml)
        return "annotation-xml";
    if (tag == HtmlTag::template_)
        return "template";
    return tagNames[size_t(tag)];
}

HtmlTag htmlTagFor(std::string_view lowerName) {
    // Names grouped by length and first letter: a lookup compares a handful
    // of short strings at most, cheaper than hashing at every tag.
    constexpr size_t longest = 14;
    // "table" goes to length 5, letter 19, beside tbody, tfoot, thead, title and track. The
    // longest name, annotation-xml, has 14 characters; a longer one needs a larger `longest`.
    struct Bucket {
        std::vector<HtmlTag> tags;
    };
    static const auto table = [] {
        std::array<std::array<Bucket, 26>, longest + 1> buckets;
        for (size_t i = 1; i < size_t(HtmlTag::count); ++i) {
            const std::string_view name = htmlTagName(HtmlTag(i));
            buckets[name.size()][size_t(name[0] - 'a')].tags.push_back(HtmlTag(i));
        }
        return buckets;
    }();
    if (lowerName.empty() || lowerName.size() > longest || lowerName[0] < 'a' || lowerName[0] > 'z')
        return HtmlTag::unknown;
    for (HtmlTag tag : table[lowerName.size()][size_t(lowerName[0] - 'a')].tags)
        if (htmlTagName(tag) == lowerName)
            return tag;
    return HtmlTag::unknown;
}

char *HtmlArena::allocate(size_t size) {
    if (size > m_left) {
        // An oversized request gets a block of its own size. Otherwise blocks double from 16 KiB
        // to 4 MiB, and the old block's unused tail is given up.
        size_t blockSize = std::max(m_nextBlock, size);
        if (m_nextBlock < 4 * 1024 * 1024)
            m_nextBlock *= 2;
        m_blocks.push_back(std::make_unique<char[]>(blockSize));
        m_cursor = m_blocks.back().get();
        m_left = blockSize;
    }
    char *result = m_cursor;
    m_cursor += size;
    m_left -= size;
    return result;
}

bool HtmlArena::extend(const char *data, size_t size, size_t newSize) {
    // A `newSize` below `size` wraps to a huge difference and is refused too.
    if (data + size != m_cursor || newSize - size > m_left)
        return false;
    m_cursor += newSize - size;
    m_left -= newSize - size;
    return true;
}

std::string_view HtmlArena::copy(std::string_view text) {
    if (text.empty())
        return {};
    char *to = allocate(text.size());
    std::memcpy(to, text.data(), text.size());
    return {to, text.size()};
}

HtmlDocument::HtmlDocument() {
    // Node 0 must be the document, since `root` is the constant 0.
    HtmlNode document;
    document.kind = HtmlNodeKind::document;
    m_nodes.push_back(document);
}

std::span<const HtmlAttribute> HtmlDocument::attributes(const HtmlNode &element) const {
    if (element.kind != HtmlNodeKind::element)
        return {};
    size_t count = element.shortAttributeCount;
    // The id comes from the element's address, so `element` must be a reference into this
    // document's node array, not a copy.
    if (count == HtmlNode::longCount)
        count = m_longAttributeCounts.at(HtmlNodeId(&element - m_nodes.data()));
    return {m_attributes.data() + element.extra, count};
}

HtmlNodeId HtmlDocument::templateContents(HtmlNodeId element) const {
    const auto it = m_templateContents.find(element);
    return it == m_templateContents.end() ? noHtmlNode : it->second;
}

HtmlNodeId HtmlDocument::documentElement() const {
    for (HtmlNodeId child = m_nodes[root].firstChild; child != noHtmlNode; child = m_nodes[child].nextSibling)
        if (m_nodes[child].kind == HtmlNodeKind::element)
            return child;
    return noHtmlNode;
}

HtmlNodeId HtmlDocument::childElement(HtmlNodeId parent, HtmlTag tag) const {
    if (parent == noHtmlNode)
        return noHtmlNode;
    for (HtmlNodeId child = m_nodes[parent].firstChild; child != noHtmlNode; child = m_nodes[child].nextSibling)
        if (m_nodes[child].isHtml(tag))
            return child;
    return noHtmlNode;
}

} // namespace zorvi
