#include "app/learn/HtmlSerializer.h"

#include "app/platform/ZorviError.h"

#include <gumbo.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zorvi {

// gumbo allocates every node, vector and string separately and frees them
// one by one; a bump arena released at once makes parsing much cheaper.
// Released blocks are kept for the next parse (up to a limit), since fresh
// pages from the system cost more than the parse itself on big documents.
namespace {

struct Block {
    char *data;
    size_t size;
};

class BlockCache {
public:
    static constexpr size_t limit = 8 * 1024 * 1024; // enough for pages of a few hundred KB

    ~BlockCache() {
        for (const Block &block : m_blocks)
            std::free(block.data);
    }

    Block take(size_t atLeast) {
        // Parses grow their arenas the same way, so the last one returned
        // (the smallest of the previous parse) is the likeliest fit.
        if (!m_blocks.empty() && m_blocks.back().size >= atLeast) {
            Block block = m_blocks.back();
            m_blocks.pop_back();
            m_bytes -= block.size;
            return block;
        }
        return {static_cast<char *>(std::malloc(atLeast)), atLeast};
    }

    // Takes back the blocks of one arena, given in the order they were made.
    void give(std::vector<Block> &blocks) {
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            if (m_bytes + it->size <= limit) {
                m_blocks.push_back(*it);
                m_bytes += it->size;
            } else {
                std::free(it->data);
            }
        }
        blocks.clear();
    }

private:
    std::vector<Block> m_blocks;
    size_t m_bytes = 0;
};

thread_local BlockCache blockCache;

} // namespace

struct ParsedHtml::Arena {
    static constexpr size_t firstBlock = 32 * 1024;
    static constexpr size_t maxBlock = 4 * 1024 * 1024;
    std::vector<Block> blocks;
    char *cursor = nullptr;
    size_t left = 0;
    size_t nextBlock = firstBlock;

    ~Arena() { blockCache.give(blocks); }

    void *allocate(size_t size) {
        size = (size + 15) & ~size_t(15);
        if (size > left) {
            size_t blockSize = nextBlock;
            if (nextBlock < maxBlock)
                nextBlock *= 2;
            if (size > blockSize)
                blockSize = size;
            Block block = blockCache.take(blockSize);
            if (!block.data)
                return nullptr;
            blocks.push_back(block);
            cursor = block.data;
            left = block.size;
        }
        void *result = cursor;
        cursor += size;
        left -= size;
        return result;
    }

    static void *gumboAllocate(void *self, size_t size) { return static_cast<Arena *>(self)->allocate(size); }
    static void gumboDeallocate(void *, void *) {}
};

ParsedHtml::ParsedHtml(std::string_view utf8, Condense condense) : m_arena(std::make_unique<Arena>()), m_source(utf8) {
    if (utf8.size() > 0xFFFFFFFFu)
        throw ZorviError(QStringLiteral("Dokument je příliš velký."));
    if (condenseText(utf8, m_condensed, condense))
        m_source = m_condensed.text;
    else
        m_condensed = {};
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::gumboAllocate;
    options.deallocator = &Arena::gumboDeallocate;
    options.userdata = m_arena.get();
    options.max_errors = 0; // parse errors are not reported, so do not collect them
    m_output = gumbo_parse_with_options(&options, m_source.data(), m_source.size());
    if (!m_output || !m_output->document || m_output->document->type != GUMBO_NODE_DOCUMENT)
        throw ZorviError(QStringLiteral("Dokument HTML se nepodařilo zpracovat."));
}

ParsedHtml::~ParsedHtml() = default; // the arena holds the whole output

const GumboNode *ParsedHtml::document() const { return m_output->document; }

const GumboNode *ParsedHtml::documentElement() const {
    const GumboVector &children = m_output->document->v.document.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT)
            return child;
    }
    return nullptr;
}

namespace {

bool isElement(const GumboNode *node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool isHtml(const GumboNode *node, GumboTag tag) {
    return isElement(node) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && node->v.element.tag == tag;
}

const GumboVector *childrenOf(const GumboNode *node) {
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (isElement(node))
        return &node->v.element.children; // template contents live here in gumbo's tree
    return nullptr;
}

bool isVoid(const GumboNode *element) {
    if (element->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (element->v.element.tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

bool hasRawText(const GumboNode *parent, bool scripting) {
    if (!parent || !isElement(parent) || parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (parent->v.element.tag) {
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_PLAINTEXT:
        return true;
    case GUMBO_TAG_NOSCRIPT:
        return scripting;
    default:
        return false;
    }
}

// The tokenizer's form of a name taken from the source: ASCII lower case,
// NUL as U+FFFD.
void appendSourceName(std::string &out, std::string_view name) {
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            out.push_back(char(c - 'A' + 'a'));
        else if (c == '\0')
            out.append("\xEF\xBF\xBD");
        else
            out.push_back(c);
    }
}

// gumbo's names of its known tags, measured once rather than at every tag.
const std::string_view &knownTagName(GumboTag tag) {
    static const auto names = [] {
        std::vector<std::string_view> table(static_cast<size_t>(GUMBO_TAG_LAST)); // up to GUMBO_TAG_UNKNOWN
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = gumbo_normalized_tagname(GumboTag(i));
        return table;
    }();
    return names[size_t(tag)];
}

void appendTagName(std::string &out, const GumboElement &element) {
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace != GUMBO_NAMESPACE_SVG) {
        out.append(knownTagName(element.tag));
        return;
    }
    GumboStringPiece name = element.original_tag;
    if (name.length == 0) {
        // Elements that the parser made itself always have a known tag.
        out.append(knownTagName(element.tag));
        return;
    }
    gumbo_tag_from_original_text(&name);
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        if (const char *adjusted = gumbo_normalize_svg_tagname(&name)) {
            out.append(adjusted);
            return;
        }
    }
    appendSourceName(out, std::string_view(name.data, name.length));
}

enum class TextMode { Raw, Text, Attribute };

using Runs = std::vector<std::string_view>;

// Appends `text` as the mode asks: raw, or with &, U+00A0 and either < >
// (text) or " (attribute values) escaped. With `runs`, markers are replaced
// by the text they stand for.
template <TextMode mode, bool markers>
void appendText(std::string &out, std::string_view text, const Runs *runs) {
    const char *p = text.data();
    const char *const end = p + text.size();
    const char *run = p;
    for (; p < end; ++p) {
        const char *replacement;
        size_t skip = 1;
        switch (static_cast<unsigned char>(*p)) {
        case '&':
            if (mode == TextMode::Raw)
                continue;
            replacement = "&amp;";
            break;
        case 0xC2:
            if (mode == TextMode::Raw || p + 1 == end || static_cast<unsigned char>(p[1]) != 0xA0)
                continue;
            replacement = "&nbsp;";
            skip = 2;
            break;
        case '<':
            if (mode != TextMode::Text)
                continue;
            replacement = "&lt;";
            break;
        case '>':
            if (mode != TextMode::Text)
                continue;
            replacement = "&gt;";
            break;
        case '"':
            if (mode != TextMode::Attribute)
                continue;
            replacement = "&quot;";
            break;
        case 0xF3:
        case 0xF4: {
            if (!markers || end - p < 4)
                continue;
            const long number = markerAt(p);
            if (number < 0 || size_t(number) >= runs->size())
                continue;
            out.append(run, size_t(p - run));
            appendText<mode, false>(out, (*runs)[size_t(number)], nullptr);
            p += 3;
            run = p + 1;
            continue;
        }
        default:
            continue;
        }
        out.append(run, size_t(p - run));
        out.append(replacement);
        p += skip - 1;
        run = p + 1;
    }
    out.append(run, size_t(end - run));
}

template <TextMode mode>
void appendText(std::string &out, const char *text, const Runs &runs) {
    if (runs.empty())
        appendText<mode, false>(out, text, nullptr);
    else
        appendText<mode, true>(out, text, &runs);
}

void appendAttributes(std::string &out, const GumboVector &attributes, const Runs &runs) {
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto *attribute = static_cast<const GumboAttribute *>(attributes.data[i]);
        out.push_back(' ');
        switch (attribute->attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_NONE:
            break;
        case GUMBO_ATTR_NAMESPACE_XLINK:
            out.append("xlink:");
            break;
        case GUMBO_ATTR_NAMESPACE_XML:
            out.append("xml:");
            break;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            if (std::strcmp(attribute->name, "xmlns") != 0)
                out.append("xmlns:");
            break;
        }
        out.append(attribute->name);
        out.append("=\"");
        appendText<TextMode::Attribute>(out, attribute->value, runs);
        out.push_back('"');
    }
}

bool startsWithNewline(const GumboNode *element) {
    const GumboVector &children = element->v.element.children;
    if (children.length == 0)
        return false;
    const auto *first = static_cast<const GumboNode *>(children.data[0]);
    if (first->type != GUMBO_NODE_TEXT && first->type != GUMBO_NODE_WHITESPACE)
        return false;
    return first->v.text.text[0] == '\n';
}

// Where the doctype stood among the document's children: gumbo keeps it
// apart, but only whitespace and comments can come before it.
unsigned doctypeIndex(const ParsedHtml &doc) {
    const GumboVector &children = doc.document()->v.document.children;
    const std::string_view source = doc.source();
    size_t at = 0;
    unsigned index = 0;
    for (;;) {
        while (at < source.size() && (source[at] == ' ' || source[at] == '\t' || source[at] == '\n' ||
                                      source[at] == '\r' || source[at] == '\f'))
            ++at;
        if (index >= children.length)
            return index;
        const auto *child = static_cast<const GumboNode *>(children.data[index]);
        if (child->type != GUMBO_NODE_COMMENT || child->v.text.start_pos.offset != at)
            return index;
        at += child->v.text.original_text.length;
        ++index;
    }
}

void appendDoctype(std::string &out, const GumboDocument &document) {
    out.append("<!DOCTYPE ");
    out.append(document.name ? document.name : "");
    out.push_back('>');
}

struct Frame {
    const GumboNode *node;
    unsigned next;
};

} // namespace

void serializeDocument(const ParsedHtml &doc, const SerializeOptions &options, std::string &out) {
    const GumboNode *document = doc.document();
    const GumboDocument &info = document->v.document;
    auto insertionFor = [&](const GumboNode *element) -> const Insertion * {
        for (const Insertion &insertion : options.insertions)
            if (insertion.element == element)
                return &insertion;
        return nullptr;
    };
    const unsigned doctypeAt = info.has_doctype ? doctypeIndex(doc) : ~0u;

    // Iterative walk: learner documents may nest far deeper than the stack allows.
    std::vector<Frame> stack;
    stack.reserve(64);
    stack.push_back({document, 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const GumboNode *parent = frame.node;
        const GumboVector &children = *childrenOf(parent);
        if (parent == document && frame.next == doctypeAt) {
            appendDoctype(out, info);
        }
        if (frame.next >= children.length) {
            if (parent != document) {
                if (const Insertion *insertion = insertionFor(parent))
                    out.append(insertion->beforeEndTag);
                out.append("</");
                appendTagName(out, parent->v.element);
                out.push_back('>');
            }
            stack.pop_back();
            continue;
        }
        const auto *node = static_cast<const GumboNode *>(children.data[frame.next++]);
        switch (node->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            out.push_back('<');
            appendTagName(out, node->v.element);
            appendAttributes(out, node->v.element.attributes, doc.runs());
            out.push_back('>');
            if (isVoid(node))
                break;
            if (const Insertion *insertion = insertionFor(node))
                out.append(insertion->afterStartTag);
            if (options.keepLeadingNewline &&
                (isHtml(node, GUMBO_TAG_PRE) || isHtml(node, GUMBO_TAG_TEXTAREA) || isHtml(node, GUMBO_TAG_LISTING)) &&
                startsWithNewline(node))
                out.push_back('\n');
            stack.push_back({node, 0}); // invalidates `frame`
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            if (hasRawText(parent, options.scripting))
                appendText<TextMode::Raw>(out, node->v.text.text, doc.runs());
            else
                appendText<TextMode::Text>(out, node->v.text.text, doc.runs());
            break;
        case GUMBO_NODE_COMMENT:
            out.append("<!--");
            out.append(node->v.text.text);
            out.append("-->");
            break;
        case GUMBO_NODE_DOCUMENT:
            break;
        }
    }
}

std::string serializeHtml(std::string_view utf8, const SerializeOptions &options, Condense condense) {
    ParsedHtml doc(utf8, condense);
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8 + 64);
    serializeDocument(doc, options, out);
    return out;
}

QString serializeHtml(const QString &html) {
    const QByteArray utf8 = html.toUtf8();
    return QString::fromStdString(serializeHtml(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

} // namespace zorvi
