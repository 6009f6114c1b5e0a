#pragma once

// The document tree that the HTML parser builds: nodes in one array, linked
// by index, every string in an arena owned by the document. Nothing in it
// points outside the document, so it can be built on one thread and read on
// another.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvi {

// Names the tree builder treats specially; everything else is `unknown`
// and goes by its name. The same tag stands for a name in every namespace
// (an SVG `title` is `HtmlTag::title` in the SVG namespace).
#define ZORVI_HTML_TAGS(X)                                                                                          \
    X(a) X(address) X(annotation_xml) X(applet) X(area) X(article) X(aside) X(b) X(base) X(basefont) X(bgsound)   \
    X(big) X(blockquote) X(body) X(br) X(button) X(caption) X(center) X(code) X(col) X(colgroup) X(dd) X(desc)    \
    X(details) X(dialog) X(dir) X(div) X(dl) X(dt) X(em) X(embed) X(fieldset) X(figcaption) X(figure) X(font)     \
    X(footer) X(foreignobject) X(form) X(frame) X(frameset) X(h1) X(h2) X(h3) X(h4) X(h5) X(h6) X(head)           \
    X(header) X(hgroup) X(hr) X(html) X(i) X(iframe) X(image) X(img) X(input) X(keygen) X(li) X(link) X(listing)  \
    X(main) X(malignmark) X(marquee) X(math) X(menu) X(meta) X(mglyph) X(mi) X(mn) X(mo) X(ms) X(mtext) X(nav)   \
    X(nobr) X(noembed) X(noframes) X(noscript) X(object) X(ol) X(optgroup) X(option) X(p) X(param) X(plaintext)   \
    X(pre) X(rb) X(rp) X(rt) X(rtc) X(ruby) X(s) X(script) X(search) X(section) X(select) X(small) X(source)       \
    X(span) X(strike) X(strong) X(style) X(sub) X(summary) X(sup) X(svg) X(table) X(tbody) X(td) X(template_)      \
    X(textarea) X(tfoot) X(th) X(thead) X(title) X(tr) X(track) X(tt) X(u) X(ul) X(var) X(wbr) X(xmp)

enum class HtmlTag : uint8_t {
    unknown,
#define ZORVI_TAG_ENUM(name) name,
    ZORVI_HTML_TAGS(ZORVI_TAG_ENUM)
#undef ZORVI_TAG_ENUM
    count
};

// The tag for an ASCII lower-case local name, and back.
HtmlTag htmlTagFor(std::string_view lowerName);
std::string_view htmlTagName(HtmlTag tag);

enum class HtmlNamespace : uint8_t { html, svg, mathml };
enum class AttributeNamespace : uint8_t { none, xlink, xml, xmlns };

enum class HtmlNodeKind : uint8_t { document, doctype, element, text, comment, templateContents };

using HtmlNodeId = uint32_t;
inline constexpr HtmlNodeId noHtmlNode = 0xFFFFFFFFu;

struct HtmlAttribute {
    std::string_view name; // local name
    std::string_view value;
    AttributeNamespace ns = AttributeNamespace::none;
};

// Kept to 40 bytes: a markup-dense page has a node for every dozen bytes.
struct HtmlNode {
    const char *chars = nullptr; // the node's one string (see name(), data())
    HtmlNodeId parent = noHtmlNode;
    HtmlNodeId firstChild = noHtmlNode;
    HtmlNodeId lastChild = noHtmlNode;
    HtmlNodeId previousSibling = noHtmlNode;
    HtmlNodeId nextSibling = noHtmlNode;
    uint32_t size = 0;
    uint32_t extra = 0; // an element's first attribute; the room behind a text's data
    HtmlNodeKind kind : 4 = HtmlNodeKind::element;
    HtmlNamespace ns : 4 = HtmlNamespace::html;
    HtmlTag tag = HtmlTag::unknown;
    uint16_t shortAttributeCount = 0; // longCount: the document keeps the count

    static constexpr uint16_t longCount = 0xFFFF;

    // An element's local name (as serialised), a doctype's name.
    std::string_view name() const { return {chars, size}; }
    // Text, comment data.
    std::string_view data() const { return {chars, size}; }
    void setString(std::string_view text) {
        chars = text.data();
        size = uint32_t(text.size());
    }

    bool isElement(HtmlNamespace n, HtmlTag t) const { return kind == HtmlNodeKind::element && ns == n && tag == t; }
    bool isHtml(HtmlTag t) const { return isElement(HtmlNamespace::html, t); }
};

enum class DocumentMode : uint8_t { noQuirks, limitedQuirks, quirks };

// Bump allocation of the document's strings; blocks never move.
class HtmlArena {
public:
    char *allocate(size_t size);
    // Grows the allocation [data, data + size) to `newSize` in place when it
    // is the last one made and the block has room.
    bool extend(const char *data, size_t size, size_t newSize);
    std::string_view copy(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_cursor = nullptr;
    size_t m_left = 0;
    size_t m_nextBlock = 16 * 1024;
};

class HtmlDocument {
public:
    static constexpr HtmlNodeId root = 0; // the document node

    HtmlDocument();
    HtmlDocument(HtmlDocument &&) noexcept = default;
    HtmlDocument &operator=(HtmlDocument &&) noexcept = default;

    const HtmlNode &node(HtmlNodeId id) const { return m_nodes[id]; }
    size_t nodeCount() const { return m_nodes.size(); }
    std::span<const HtmlAttribute> attributes(const HtmlNode &element) const;
    // A template's contents, or noHtmlNode.
    HtmlNodeId templateContents(HtmlNodeId element) const;
    // The document element (`html`), or noHtmlNode.
    HtmlNodeId documentElement() const;
    // The first HTML child element of `parent` with the tag, or noHtmlNode.
    HtmlNodeId childElement(HtmlNodeId parent, HtmlTag tag) const;
    DocumentMode mode() const { return m_mode; }
    // The doctype's identifiers (there is at most one doctype).
    std::string_view doctypePublicId() const { return m_publicId; }
    std::string_view doctypeSystemId() const { return m_systemId; }

private:
    friend class HtmlTreeBuilder;
    std::vector<HtmlNode> m_nodes;
    std::vector<HtmlAttribute> m_attributes;
    std::unordered_map<HtmlNodeId, uint32_t> m_longAttributeCounts;
    std::unordered_map<HtmlNodeId, HtmlNodeId> m_templateContents;
    HtmlArena m_arena;
    DocumentMode m_mode = DocumentMode::noQuirks;
    std::string_view m_publicId;
    std::string_view m_systemId;
};

struct HtmlParseOptions {
    // The web view runs scripts; DOMParser's documents do not (noscript
    // parses differently).
    bool scripting = true;
};

// Parses UTF-8 text as a whole document by the HTML standard's tokenizer
// and tree construction. Every input gives a document; parse errors are
// recovered as the standard says. Runs in time and memory linear in the
// input, without recursion.
HtmlDocument parseHtmlDocument(std::string_view utf8, const HtmlParseOptions &options = {});

} // namespace zorvi
