/*
 * Writes a parsed HTML tree back out as UTF-8 markup. serializeDocument walks the tree with its
 * own stack of frames: text, comments, doctypes and void elements go out at once, while other
 * elements open a frame whose end tag follows when the children run out. Text and attribute values
 * pass through appendText, whose escaping depends on the place and, for text, on the parent
 * element. The serializeHtml overloads parse first and then run the same walk, so one scripting
 * flag governs both halves.
 */
#include "app/learn/HtmlSerializer.h"

#include <vector>

namespace zorvi {

namespace {

using T = HtmlTag;

bool isVoid(const HtmlNode &element) {
    // The void names count only in the HTML namespace; an SVG or MathML element that shares one
    // still gets its children and end tag written.
    if (element.ns != HtmlNamespace::html)
        return false;
    switch (element.tag) {
    case T::area: case T::base: case T::basefont: case T::bgsound: case T::br: case T::col: case T::embed:
    case T::frame: case T::hr: case T::img: case T::input: case T::keygen: case T::link: case T::meta:
    case T::param: case T::source: case T::track: case T::wbr:
        return true;
    default:
        return false;
    }
}

// The parser takes the content of these elements without decoding references, so escaping it would
// alter it: "a && b" in a script would come back as "a &amp;&amp; b".
bool hasRawText(const HtmlNode &parent, bool scripting) {
    if (parent.kind != HtmlNodeKind::element || parent.ns != HtmlNamespace::html)
        return false;
    switch (parent.tag) {
    case T::style: case T::script: case T::xmp: case T::iframe: case T::noembed: case T::noframes:
    case T::plaintext:
        return true;
    case T::noscript:
        return scripting;
    default:
        return false;
    }
}

enum class TextMode { Raw, Text, Attribute };

// Appends `text` as the mode asks: raw, or with &, U+00A0 and either < >
// (text) or " (attribute values) escaped.
template <TextMode mode>
void appendText(std::string &out, std::string_view text) {
    if constexpr (mode == TextMode::Raw) {
        out.append(text);
        return;
    }
    const char *p = text.data();
    const char *const end = p + text.size();
    const char *run = p;
    for (; p < end; ++p) {
        const char *replacement;
        size_t skip = 1;
        // A continue in this switch belongs to the for loop: the byte stays in the pending run and
        // is copied later. Cases that reach break are replaced.
        switch (static_cast<unsigned char>(*p)) {
        case '&':
            replacement = "&amp;";
            break;
        // U+00A0 is the bytes C2 A0 in UTF-8. C2 also leads other characters, such as C2 A9, so
        // the second byte decides, after a check that there is one.
        case 0xC2:
            if (p + 1 == end || static_cast<unsigned char>(p[1]) != 0xA0)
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
        default:
            continue;
        }
        // Flushes the unescaped bytes gathered since the last replacement. For "a<b" in Text mode
        // this writes "a", then "&lt;", and the run restarts at "b".
        out.append(run, size_t(p - run));
        out.append(replacement);
        // The loop's own ++p steps over the last replaced byte, so only a two-byte match moves p
        // here.
        p += skip - 1;
        run = p + 1;
    }
    out.append(run, size_t(end - run));
}

void appendAttributes(std::string &out, std::span<const HtmlAttribute> attributes) {
    for (const HtmlAttribute &attribute : attributes) {
        out.push_back(' ');
        switch (attribute.ns) {
        case AttributeNamespace::none:
            break;
        case AttributeNamespace::xlink:
            out.append("xlink:");
            break;
        case AttributeNamespace::xml:
            out.append("xml:");
            break;
        case AttributeNamespace::xmlns:
            // The plain xmlns attribute carries its whole name already; others of this namespace
            // need the prefix, as in xmlns:xlink.
            if (attribute.name != "xmlns")
                out.append("xmlns:");
            break;
        }
        out.append(attribute.name);
        out.append("=\"");
        appendText<TextMode::Attribute>(out, attribute.value);
        out.push_back('"');
    }
}

// Where an element's children start: a template's are in its contents.
HtmlNodeId firstChildOf(const HtmlDocument &doc, HtmlNodeId id) {
    if (!doc.node(id).isHtml(T::template_))
        return doc.node(id).firstChild;
    const HtmlNodeId contents = doc.templateContents(id);
    return contents == noHtmlNode ? noHtmlNode : doc.node(contents).firstChild;
}

// An element whose start tag is written, and the child to write next; noHtmlNode there means that
// the end tag is due.
struct Frame {
    HtmlNodeId element;
    HtmlNodeId next;
};

} // namespace

void serializeDocument(const HtmlDocument &doc, const SerializeOptions &options, std::string &out) {
    auto insertionFor = [&](HtmlNodeId element) -> const Insertion * {
        // A linear search per element; if two insertions name the same element, the first one is
        // used.
        for (const Insertion &insertion : options.insertions)
            if (insertion.element == element)
                return &insertion;
        return nullptr;
    };

    // Iterative walk: learner documents may nest far deeper than the stack allows.
    std::vector<Frame> stack;
    stack.reserve(64);
    stack.push_back({HtmlDocument::root, doc.node(HtmlDocument::root).firstChild});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == noHtmlNode) {
            // The root stands for the document itself and has no tags of its own.
            if (frame.element != HtmlDocument::root) {
                if (const Insertion *insertion = insertionFor(frame.element))
                    out.append(insertion->beforeEndTag);
                out.append("</");
                out.append(doc.node(frame.element).name());
                out.push_back('>');
            }
            stack.pop_back();
            continue;
        }
        const HtmlNodeId id = frame.next;
        const HtmlNode &node = doc.node(id);
        // Must move on before the push below, which can reallocate the stack and leave frame
        // dangling.
        frame.next = node.nextSibling;
        const HtmlNode &parent = doc.node(frame.element);
        switch (node.kind) {
        case HtmlNodeKind::element: {
            out.push_back('<');
            out.append(node.name());
            appendAttributes(out, doc.attributes(node));
            out.push_back('>');
            // A void element opens no frame, so it gets neither an end tag nor any insertion.
            if (isVoid(node))
                break;
            if (const Insertion *insertion = insertionFor(id))
                out.append(insertion->afterStartTag);
            const HtmlNodeId first = firstChildOf(doc, id);
            // The parser drops one newline right after these start tags. Text "\nx" in a pre is
            // written with two newlines, of which the next parse keeps one.
            if (options.keepLeadingNewline && (node.isHtml(T::pre) || node.isHtml(T::textarea) || node.isHtml(T::listing)) &&
                first != noHtmlNode && doc.node(first).kind == HtmlNodeKind::text && doc.node(first).data().starts_with('\n'))
                out.push_back('\n');
            stack.push_back({id, first}); // invalidates `frame`
            break;
        }
        case HtmlNodeKind::text:
            if (hasRawText(parent, options.scripting))
                appendText<TextMode::Raw>(out, node.data());
            else
                appendText<TextMode::Text>(out, node.data());
            break;
        case HtmlNodeKind::comment:
            out.append("<!--");
            out.append(node.data());
            out.append("-->");
            break;
        case HtmlNodeKind::doctype:
            out.append("<!DOCTYPE ");
            out.append(node.name());
            out.push_back('>');
            break;
        // Template contents are reached through firstChildOf, so neither kind writes anything when
        // met as a child.
        case HtmlNodeKind::document:
        case HtmlNodeKind::templateContents:
            break;
        }
    }
}

std::string serializeHtml(std::string_view utf8, const SerializeOptions &options) {
    HtmlParseOptions parse;
    parse.scripting = options.scripting;
    const HtmlDocument doc = parseHtmlDocument(utf8, parse);
    std::string out;
    // Leaves room for escapes and added tags, to save regrowth: 800 input bytes reserve 964.
    out.reserve(utf8.size() + utf8.size() / 8 + 64);
    serializeDocument(doc, options, out);
    return out;
}

QString serializeHtml(const QString &html) {
    // Kept in a local because the string_view below points into its buffer.
    const QByteArray utf8 = html.toUtf8();
    return QString::fromStdString(serializeHtml(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

} // namespace zorvi
