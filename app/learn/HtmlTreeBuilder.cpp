// Tree construction by the HTML standard: the insertion modes, the stack of
// open elements, the list of active formatting elements with the adoption
// agency algorithm, foster parenting, template contents and foreign content.
// Scope checks first ask a per-tag count of open elements, so that deep
// documents do not walk the whole stack at every tag.

#include "app/learn/HtmlTokenizer.h"
#include "app/learn/HtmlTree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

namespace zorvi {

namespace {

using T = HtmlTag;
using Token = HtmlToken;
using Type = HtmlToken::Type;

// U+FFFD in UTF-8. Foreign content puts it where a NUL stood, while the body and table text rules
// drop the NUL.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// A carriage return counts although newlines are normalised before tokenizing: by the standard a
// numeric character reference can still produce one.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

size_t leadingSpace(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && isSpace(s[n]))
        ++n;
    return n;
}

// Also true for empty text, so an empty run counts as whitespace.
bool allSpace(std::string_view s) { return leadingSpace(s) == s.size(); }

// Folds ASCII letters alone; the bytes of multi-byte UTF-8 characters pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The length check comes first because `substr` would otherwise give a shorter string than the
// prefix to compare with.
bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

bool oneOf(T tag, std::initializer_list<T> tags) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }

// One entry of a spelling table: `from` is the lower-case name as the tokenizer delivers it, `to`
// the mixed-case name the tree keeps.
struct NameMap {
    std::string_view from;
    std::string_view to;
};

// Tag names arrive in lower case, but SVG names are case-sensitive, so "lineargradient" has to
// become "linearGradient" again. A name that is not listed stays as it came.
constexpr NameMap svgTagNames[] = {
    {"altglyph", "altGlyph"}, {"altglyphdef", "altGlyphDef"}, {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"}, {"animatemotion", "animateMotion"}, {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"}, {"feblend", "feBlend"}, {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"}, {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"}, {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"}, {"fedistantlight", "feDistantLight"},
    {"fedropshadow", "feDropShadow"}, {"feflood", "feFlood"}, {"fefunca", "feFuncA"}, {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"}, {"fefuncr", "feFuncR"}, {"fegaussianblur", "feGaussianBlur"}, {"feimage", "feImage"},
    {"femerge", "feMerge"}, {"femergenode", "feMergeNode"}, {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"}, {"fepointlight", "fePointLight"}, {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"}, {"fetile", "feTile"}, {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"}, {"glyphref", "glyphRef"}, {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"}, {"textpath", "textPath"},
};

// The same repair for attributes of SVG elements, for example "viewbox" to "viewBox". It is not
// applied to MathML, whose one such attribute is handled in createElement.
constexpr NameMap svgAttributeNames[] = {
    {"attributename", "attributeName"}, {"attributetype", "attributeType"}, {"basefrequency", "baseFrequency"},
    {"baseprofile", "baseProfile"}, {"calcmode", "calcMode"}, {"clippathunits", "clipPathUnits"},
    {"diffuseconstant", "diffuseConstant"}, {"edgemode", "edgeMode"}, {"filterunits", "filterUnits"},
    {"glyphref", "glyphRef"}, {"gradienttransform", "gradientTransform"}, {"gradientunits", "gradientUnits"},
    {"kernelmatrix", "kernelMatrix"}, {"kernelunitlength", "kernelUnitLength"}, {"keypoints", "keyPoints"},
    {"keysplines", "keySplines"}, {"keytimes", "keyTimes"}, {"lengthadjust", "lengthAdjust"},
    {"limitingconeangle", "limitingConeAngle"}, {"markerheight", "markerHeight"}, {"markerunits", "markerUnits"},
    {"markerwidth", "markerWidth"}, {"maskcontentunits", "maskContentUnits"}, {"maskunits", "maskUnits"},
    {"numoctaves", "numOctaves"}, {"pathlength", "pathLength"}, {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"}, {"patternunits", "patternUnits"}, {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"}, {"pointsatz", "pointsAtZ"}, {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"}, {"primitiveunits", "primitiveUnits"}, {"refx", "refX"},
    {"refy", "refY"}, {"repeatcount", "repeatCount"}, {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"}, {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"}, {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"}, {"startoffset", "startOffset"}, {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"}, {"surfacescale", "surfaceScale"}, {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"}, {"targetx", "targetX"}, {"targety", "targetY"}, {"textlength", "textLength"},
    {"viewbox", "viewBox"}, {"viewtarget", "viewTarget"}, {"xchannelselector", "xChannelSelector"},
    {"ychannelselector", "yChannelSelector"}, {"zoomandpan", "zoomAndPan"},
};

// A linear search that gives an empty view when the name is not in the table, so callers test for
// empty and keep the original name. It runs for SVG elements and their attributes, not for HTML
// ones.
std::string_view mapped(std::span<const NameMap> table, std::string_view name) {
    for (const NameMap &entry : table)
        if (entry.from == name)
            return entry.to;
    return {};
}

// Describes how a prefixed attribute splits: the full name as written, the namespace it belongs to
// and the local name stored in the tree.
struct ForeignAttribute {
    std::string_view name;
    AttributeNamespace ns;
    std::string_view local;
};

// Exactly these names get a namespace, and only on SVG and MathML elements: "xlink:href" becomes
// "href" in the XLink namespace. Any other name with a colon keeps its full text and no namespace.
constexpr ForeignAttribute foreignAttributes[] = {
    {"xlink:actuate", AttributeNamespace::xlink, "actuate"}, {"xlink:arcrole", AttributeNamespace::xlink, "arcrole"},
    {"xlink:href", AttributeNamespace::xlink, "href"},       {"xlink:role", AttributeNamespace::xlink, "role"},
    {"xlink:show", AttributeNamespace::xlink, "show"},       {"xlink:title", AttributeNamespace::xlink, "title"},
    {"xlink:type", AttributeNamespace::xlink, "type"},       {"xml:lang", AttributeNamespace::xml, "lang"},
    {"xml:space", AttributeNamespace::xml, "space"},         {"xmlns", AttributeNamespace::xmlns, "xmlns"},
    {"xmlns:xlink", AttributeNamespace::xmlns, "xlink"},
};

// Lower-case prefixes of public identifiers that mean quirks mode; the comparison ignores case.
// The closing slashes are part of the match: "-//w3c//dtd html 3.2//" does not cover "-//W3C//DTD
// HTML 3.2 Final//EN", which is why that one has its own entry.
constexpr std::string_view quirkyPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//", "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//", "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//", "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//", "-//ietf//dtd html 2.0 strict//", "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//", "-//ietf//dtd html 3.0//", "-//ietf//dtd html 3.2 final//", "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//", "-//ietf//dtd html level 0//", "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//", "-//ietf//dtd html level 3//", "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//", "-//ietf//dtd html strict level 2//", "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//", "-//ietf//dtd html//", "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//", "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//", "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//", "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//", "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//", "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19970916::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//", "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//", "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//", "-//w3c//dtd html 3.2 final//", "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//", "-//w3c//dtd html 4.0 frameset//", "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//", "-//w3c//dtd html experimental 970421//", "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//", "-//webtechs//dtd mozilla html 2.0//", "-//webtechs//dtd mozilla html//",
};

// Picks the rendering mode from the doctype, testing the quirks conditions before the limited
// ones. The has-flags matter because a missing identifier differs from an empty one. A plain
// `html` doctype without identifiers passes each test and gives noQuirks.
DocumentMode doctypeMode(const Token &t) {
    const std::string_view pub = t.publicId;
    const std::string_view sys = t.systemId;
    if (t.forceQuirks || t.name != "html")
        return DocumentMode::quirks;
    if (t.hasPublicId && (equalsIgnoringCase(pub, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
                          equalsIgnoringCase(pub, "-/W3C/DTD HTML 4.0 Transitional/EN") ||
                          equalsIgnoringCase(pub, "HTML")))
        return DocumentMode::quirks;
    if (t.hasSystemId && equalsIgnoringCase(sys, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
        return DocumentMode::quirks;
    if (t.hasPublicId) {
        for (std::string_view prefix : quirkyPublicPrefixes)
            if (startsWithIgnoringCase(pub, prefix))
                return DocumentMode::quirks;
        // HTML 4.01 Transitional and Frameset depend on the system identifier: "-//W3C//DTD HTML
        // 4.01 Transitional//EN" alone means quirks, and the same with a system identifier means
        // limited quirks. XHTML 1.0 Transitional and Frameset are limited quirks either way.
        const bool html401 = startsWithIgnoringCase(pub, "-//W3C//DTD HTML 4.01 Frameset//") ||
                             startsWithIgnoringCase(pub, "-//W3C//DTD HTML 4.01 Transitional//");
        if (!t.hasSystemId && html401)
            return DocumentMode::quirks;
        if (startsWithIgnoringCase(pub, "-//W3C//DTD XHTML 1.0 Frameset//") ||
            startsWithIgnoringCase(pub, "-//W3C//DTD XHTML 1.0 Transitional//") || (t.hasSystemId && html401))
            return DocumentMode::limitedQuirks;
    }
    return DocumentMode::noQuirks;
}

// The insertion modes. There is none for select: its rules sit in the body mode and ask whether a
// select is in scope. The two frameset modes share one handler, as do the two modes after the end
// of the document.
enum class Mode : uint8_t {
    initial, beforeHtml, beforeHead, inHead, inHeadNoscript, afterHead, inBody, text, inTable, inTableText,
    inCaption, inColumnGroup, inTableBody, inRow, inCell, inTemplate, afterBody, inFrameset, afterFrameset,
    afterAfterBody, afterAfterFrameset,
};

// Selects which elements stop a search up the stack. `listItem` and `button` add their own
// barriers to the normal set, while `table` replaces the set with html, table and template.
enum class Scope : uint8_t { normal, listItem, button, table };

} // namespace

// Receives tokens from the tokenizer and grows the document. Each token goes to the handler of the
// current mode or to the foreign content rules. A handler either finishes the token or changes the
// mode and asks for another round. Handlers also borrow one another's rules by direct call, which
// leaves m_mode alone. New nodes go where appropriatePlace says, and three structures move
// together with them: the stack of open elements, the per-node open flags and the per-tag counts.
class HtmlTreeBuilder final : public HtmlTokenSink {
public:
    HtmlTreeBuilder(HtmlDocument &document, const HtmlParseOptions &options, size_t inputSize)
        : m_doc(document), m_scripting(options.scripting) {
        // Room for the nodes of a markup-dense page up front: growing the
        // arrays by doubling would copy them and, for a moment, hold both.
        m_doc.m_nodes.reserve(inputSize / 6 + 16);
        m_doc.m_attributes.reserve(inputSize / 24 + 16);
        m_open.reserve(inputSize / 6 + 16);
        // The document node exists before the builder does, so its open flag is made here. From
        // then on newNode adds one flag per node, and the two arrays keep the same length.
        m_open.assign(m_doc.m_nodes.size(), 0);
    }

    // The tokenizer's constructor needs the sink, so the builder comes first and learns of the
    // tokenizer afterwards. This must happen before the tokenizer runs, because raw text elements
    // switch its state through this pointer.
    void setTokenizer(HtmlTokenizer *tokenizer) { m_tokenizer = tokenizer; }

    void process(Token &token) override {
        // Set by pre, listing and textarea, whose first newline is not content. The flag is
        // dropped at the very next token whatever that is, so in a pre that begins with a child
        // element a later newline is kept.
        if (m_skipNewline) {
            m_skipNewline = false;
            if (token.type == Type::characters && !token.data.empty() && token.data[0] == '\n') {
                token.data.remove_prefix(1);
                if (token.data.empty())
                    return;
            }
        }
        if (useHtmlRules(token)) {
            // A handler returns true after changing the mode without consuming the token. For
            // `<table><td>` the td passes through inTable, inTableBody and inRow in three rounds,
            // gaining a tbody and a tr on the way.
            while (step(m_mode, token)) {
            }
        } else {
            foreignContent(token);
        }
    }

    // The stack is empty until the html element is made, so that case has to be tested before
    // looking at its top.
    bool inForeignContent() const override {
        return !m_stack.empty() && node(m_stack.back()).ns != HtmlNamespace::html;
    }

private:
    // ---- nodes ----
    HtmlNode &node(HtmlNodeId id) { return m_doc.m_nodes[id]; }
    const HtmlNode &node(HtmlNodeId id) const { return m_doc.m_nodes[id]; }

    // Appending may reallocate the node array, so an HtmlNode reference taken earlier must not be
    // used after this call. Ids stay valid, and that is why the builder passes ids around.
    HtmlNodeId newNode(HtmlNodeKind kind) {
        HtmlNode n;
        n.kind = kind;
        m_doc.m_nodes.push_back(n);
        m_open.push_back(0);
        return HtmlNodeId(m_doc.m_nodes.size() - 1);
    }

    // Unlinks a node from its parent and siblings, and does nothing for a node without a parent.
    // The node keeps its own children, so a whole subtree moves with it.
    void detach(HtmlNodeId child) {
        HtmlNode &c = node(child);
        if (c.parent == noHtmlNode)
            return;
        HtmlNode &p = node(c.parent);
        // A missing sibling on either side means the parent's first or last link has to be moved
        // instead.
        if (c.previousSibling != noHtmlNode)
            node(c.previousSibling).nextSibling = c.nextSibling;
        else
            p.firstChild = c.nextSibling;
        if (c.nextSibling != noHtmlNode)
            node(c.nextSibling).previousSibling = c.previousSibling;
        else
            p.lastChild = c.previousSibling;
        c.parent = c.previousSibling = c.nextSibling = noHtmlNode;
    }

    // Inserts `child` into `parent` before `before` (noHtmlNode: at the end).
    void insert(HtmlNodeId parent, HtmlNodeId before, HtmlNodeId child) {
        // Detaching first makes this a move as well as an insertion. It must precede the reading
        // of the parent's last child and of the sibling links, since `child` may already be among
        // them. `before`, when given, has to be a child of `parent`.
        detach(child);
        HtmlNode &c = node(child);
        HtmlNode &p = node(parent);
        c.parent = parent;
        if (before == noHtmlNode) {
            c.previousSibling = p.lastChild;
            if (p.lastChild != noHtmlNode)
                node(p.lastChild).nextSibling = child;
            else
                p.firstChild = child;
            p.lastChild = child;
        } else {
            HtmlNode &b = node(before);
            c.previousSibling = b.previousSibling;
            c.nextSibling = before;
            if (b.previousSibling != noHtmlNode)
                node(b.previousSibling).nextSibling = child;
            else
                p.firstChild = child;
            b.previousSibling = child;
        }
    }

    // Adds to a text node whose `extra` field holds the capacity of its string. First it uses
    // spare room, then it tries to grow in place at the end of the arena, and last it moves the
    // text to a larger allocation.
    void appendData(HtmlNodeId id, std::string_view text) {
        HtmlNode &n = node(id);
        const size_t size = n.size;
        const size_t needed = size + text.size();
        char *data = const_cast<char *>(n.chars);
        if (needed > n.extra) {
            // The arena is asked about the capacity, not the size, since the capacity is what was
            // allocated. A new text node has null data and must go to a real allocation.
            if (data && m_doc.m_arena.extend(data, n.extra, needed)) {
                n.extra = uint32_t(needed);
            } else {
                // Doubling keeps text that grows in many pieces linear.
                const size_t capacity = std::max<size_t>(needed, size == 0 ? needed : 2 * needed);
                char *moved = m_doc.m_arena.allocate(capacity);
                if (size)
                    std::memcpy(moved, data, size);
                data = moved;
                n.extra = uint32_t(capacity);
            }
        }
        std::memcpy(data + size, text.data(), text.size());
        n.chars = data;
        n.size = uint32_t(needed);
    }

    // A position in the tree, as parent and following sibling; `before` set to noHtmlNode means
    // the end of the parent. It holds ids, so it survives the creation of nodes.
    struct Place {
        HtmlNodeId parent;
        HtmlNodeId before;
    };

    // Children of an HTML template do not go under the template element but under a separate
    // contents node, which is made at the first request. Other elements are returned unchanged.
    HtmlNodeId contentsOf(HtmlNodeId id) {
        if (!node(id).isHtml(T::template_))
            return id;
        const auto [it, made] = m_doc.m_templateContents.try_emplace(id, noHtmlNode);
        // The map keeps an entry per template, so a second request finds the same contents node.
        if (made)
            it->second = newNode(HtmlNodeKind::templateContents);
        return it->second;
    }

    // Finds where the next node goes: normally at the end of the target, which defaults to the
    // current element. With foster parenting on and a table part as target, the node goes in front
    // of the table instead. In `<table>x` the text ends up in body, before the table.
    Place appropriatePlace(HtmlNodeId target = noHtmlNode) {
        if (target == noHtmlNode)
            target = m_stack.back();
        const HtmlNode &t = node(target);
        if (m_fosterParenting && t.ns == HtmlNamespace::html &&
            oneOf(t.tag, {T::table, T::tbody, T::tfoot, T::thead, T::tr})) {
            size_t lastTemplate = SIZE_MAX;
            size_t lastTable = SIZE_MAX;
            // One walk from the top of the stack finds the innermost template and the innermost
            // table.
            for (size_t i = m_stack.size(); i-- > 0;) {
                const HtmlNode &n = node(m_stack[i]);
                if (lastTemplate == SIZE_MAX && n.isHtml(T::template_))
                    lastTemplate = i;
                if (lastTable == SIZE_MAX && n.isHtml(T::table))
                    lastTable = i;
                if (lastTemplate != SIZE_MAX && lastTable != SIZE_MAX)
                    break;
            }
            // A template opened inside the table is nearer than the table, so its contents take
            // the node and nothing leaves the template.
            if (lastTemplate != SIZE_MAX && (lastTable == SIZE_MAX || lastTemplate > lastTable))
                return {contentsOf(m_stack[lastTemplate]), noHtmlNode};
            if (lastTable == SIZE_MAX)
                return {m_stack[0], noHtmlNode};
            const HtmlNodeId table = m_stack[lastTable];
            // The parent is read from the tree rather than the stack, because the table may have
            // been moved since it was opened.
            if (node(table).parent != noHtmlNode)
                return {node(table).parent, table};
            // A table that has no parent now: the element opened just before it takes the node.
            // The index cannot fall below 0, as the html element lies at the bottom of the stack.
            return {m_stack[lastTable - 1], noHtmlNode};
        }
        return {contentsOf(target), noHtmlNode};
    }

    void insertCharacters(std::string_view text) {
        if (text.empty())
            return;
        const Place place = appropriatePlace();
        // The document node cannot hold text, so such characters are dropped.
        if (node(place.parent).kind == HtmlNodeKind::document)
            return;
        // Text is joined to the text node that stands right before the place, so no two
        // neighbouring text nodes arise here. In `<table>x<tr>y` both letters are fostered in
        // front of the table, and the second is appended to the first, giving "xy".
        const HtmlNodeId previous =
            place.before == noHtmlNode ? node(place.parent).lastChild : node(place.before).previousSibling;
        if (previous != noHtmlNode && node(previous).kind == HtmlNodeKind::text) {
            appendData(previous, text);
            return;
        }
        const HtmlNodeId id = newNode(HtmlNodeKind::text);
        appendData(id, text);
        insert(place.parent, place.before, id);
    }

    // The token's data lies in a buffer that the tokenizer reuses, so it is copied into the arena.
    // Callers pass an explicit place when the comment belongs to the document or to the html
    // element.
    void insertComment(std::string_view data, Place place) {
        const HtmlNodeId id = newNode(HtmlNodeKind::comment);
        node(id).setString(m_doc.m_arena.copy(data));
        insert(place.parent, place.before, id);
    }
    void insertComment(std::string_view data) { insertComment(data, appropriatePlace()); }

    size_t attributeCount(HtmlNodeId id) const { return m_doc.attributes(node(id)).size(); }

    // Records which run of the attribute array belongs to the element. Counts from 65535 up do not
    // fit beside the marker value and go to the document's map, with the marker left in the node.
    void setAttributes(HtmlNodeId id, size_t begin, size_t count) {
        HtmlNode &n = node(id);
        n.extra = uint32_t(begin);
        if (count < HtmlNode::longCount) {
            n.shortAttributeCount = uint16_t(count);
            return;
        }
        n.shortAttributeCount = HtmlNode::longCount;
        m_doc.m_longAttributeCounts[id] = uint32_t(count);
    }

    // Makes an element from a start tag but neither links it into the tree nor opens it; that is
    // the caller's part. Names of foreign elements and attributes are adjusted here.
    HtmlNodeId createElement(const Token &token, HtmlNamespace ns) {
        const HtmlNodeId id = newNode(HtmlNodeKind::element);
        HtmlNode &n = node(id);
        n.ns = ns;
        n.tag = token.tag;
        std::string_view name = token.name;
        if (ns == HtmlNamespace::svg)
            if (std::string_view adjusted = mapped(svgTagNames, name); !adjusted.empty())
                name = adjusted;
        // A known tag with an unchanged name uses the static string from htmlTagName and needs no
        // arena space. Adjusted names such as "foreignObject" and unknown names are copied.
        n.setString(token.tag != T::unknown && name == token.name ? htmlTagName(token.tag) : m_doc.m_arena.copy(name));
        // Must run before the loop: the current length of the attribute array is where this
        // element's run begins. Nothing else may append to the array until the loop is done.
        setAttributes(id, m_doc.m_attributes.size(), token.attributes.size());
        for (const HtmlAttribute &a : token.attributes) {
            HtmlAttribute copy{a.name, {}, AttributeNamespace::none};
            if (ns != HtmlNamespace::html) {
                if (ns == HtmlNamespace::svg) {
                    if (std::string_view adjusted = mapped(svgAttributeNames, a.name); !adjusted.empty())
                        copy.name = adjusted;
                } else if (a.name == "definitionurl") {
                    copy.name = "definitionURL";
                }
                // Compared with the name as it was written, since `copy.name` may already hold an
                // SVG spelling.
                for (const ForeignAttribute &f : foreignAttributes) {
                    if (f.name == a.name) {
                        copy.name = f.local;
                        copy.ns = f.ns;
                        break;
                    }
                }
            }
            // An unchanged pointer means no table replaced the name, so it still views the
            // tokenizer's buffer and must be copied. Names from the tables are static and need no
            // copy.
            if (copy.name.data() == a.name.data())
                copy.name = m_doc.m_arena.copy(a.name);
            copy.value = m_doc.m_arena.copy(a.value);
            m_doc.m_attributes.push_back(copy);
        }
        return id;
    }

    // An element made by the parser itself, without attributes.
    Token impliedToken(T tag) {
        // The name is a view of a static string, so the token can be passed on freely.
        Token t;
        t.type = Type::startTag;
        t.tag = tag;
        t.name = htmlTagName(tag);
        return t;
    }

    // The clone shares the original's name and its run of attributes, so it costs one node. Its id
    // must be made before the two references are taken, because newNode may move the array.
    HtmlNodeId cloneElement(HtmlNodeId original) {
        const HtmlNodeId id = newNode(HtmlNodeKind::element);
        const HtmlNode &o = node(original);
        HtmlNode &n = node(id);
        n.ns = o.ns;
        n.tag = o.tag;
        n.setString(o.name());
        setAttributes(id, o.extra, attributeCount(original)); // attributes never change once made
        return id;
    }

    // Opens an element. The flag answers "is this node open" and the count "is any HTML element
    // with this tag open", both without a walk. Each change of the stack must keep both in step.
    void push(HtmlNodeId id) {
        m_stack.push_back(id);
        m_open[id] = 1;
        const HtmlNode &n = node(id);
        if (n.ns == HtmlNamespace::html)
            ++m_openCount[size_t(n.tag)];
    }

    // Closes the current element and undoes what push recorded. The node stays in the tree. The
    // stack must not be empty.
    void pop() {
        const HtmlNodeId id = m_stack.back();
        m_stack.pop_back();
        m_open[id] = 0;
        const HtmlNode &n = node(id);
        if (n.ns == HtmlNamespace::html)
            --m_openCount[size_t(n.tag)];
    }

    // Takes an element out of the middle while the ones above it stay open. Indices above `index`
    // move down by one, so positions found earlier have to be looked up again.
    void removeFromStack(size_t index) {
        const HtmlNodeId id = m_stack[index];
        m_stack.erase(m_stack.begin() + ptrdiff_t(index));
        m_open[id] = 0;
        if (node(id).ns == HtmlNamespace::html)
            --m_openCount[size_t(node(id).tag)];
    }

    // The adoption agency uses this to open its new formatting element just above the furthest
    // block, which need not be the top of the stack.
    void insertIntoStack(size_t index, HtmlNodeId id) {
        m_stack.insert(m_stack.begin() + ptrdiff_t(index), id);
        m_open[id] = 1;
        if (node(id).ns == HtmlNamespace::html)
            ++m_openCount[size_t(node(id).tag)];
    }

    // Searches from the top, where the wanted element usually lies near, and gives SIZE_MAX when
    // the element is not open.
    size_t stackIndex(HtmlNodeId id) const {
        for (size_t i = m_stack.size(); i-- > 0;)
            if (m_stack[i] == id)
                return i;
        return SIZE_MAX;
    }

    // The usual way to open an element: find the place, create, link, push. The place is taken
    // before the push, while the old current element is still on top. Void elements are popped by
    // the caller right afterwards.
    HtmlNodeId insertElement(const Token &token, HtmlNamespace ns = HtmlNamespace::html) {
        const Place place = appropriatePlace();
        const HtmlNodeId id = createElement(token, ns);
        insert(place.parent, place.before, id);
        push(id);
        return id;
    }

    HtmlNodeId insertImplied(T tag) { return insertElement(impliedToken(tag)); }

    const HtmlNode &current() const { return node(m_stack.back()); }
    bool currentIs(T tag) const { return !m_stack.empty() && current().isHtml(tag); }

    // Counts HTML elements only, so an SVG title does not count as an open title.
    bool has(T tag) const { return m_openCount[size_t(tag)] > 0; }

    // Elements that stop the search of an ordinary end tag and that can serve as furthest block in
    // the adoption agency. The answer depends on the namespace: a title is special in HTML and in
    // SVG, a desc in SVG alone.
    static bool isSpecial(const HtmlNode &n) {
        if (n.ns == HtmlNamespace::mathml)
            return oneOf(n.tag, {T::mi, T::mo, T::mn, T::ms, T::mtext, T::annotation_xml});
        if (n.ns == HtmlNamespace::svg)
            return oneOf(n.tag, {T::foreignobject, T::desc, T::title});
        switch (n.tag) {
        case T::address: case T::applet: case T::area: case T::article: case T::aside: case T::base:
        case T::basefont: case T::bgsound: case T::blockquote: case T::body: case T::br: case T::button:
        case T::caption: case T::center: case T::col: case T::colgroup: case T::dd: case T::details:
        case T::dialog: case T::dir: case T::div: case T::dl: case T::dt: case T::embed: case T::fieldset:
        case T::figcaption: case T::figure: case T::footer: case T::form: case T::frame: case T::frameset:
        case T::h1: case T::h2: case T::h3: case T::h4: case T::h5: case T::h6: case T::head: case T::header:
        case T::hgroup: case T::hr: case T::html: case T::iframe: case T::img: case T::input: case T::keygen:
        case T::li: case T::link: case T::listing: case T::main: case T::marquee: case T::menu: case T::meta:
        case T::nav: case T::noembed: case T::noframes: case T::noscript: case T::object: case T::ol: case T::p:
        case T::param: case T::plaintext: case T::pre: case T::script: case T::search: case T::section:
        case T::select: case T::source: case T::style: case T::summary: case T::table: case T::tbody: case T::td:
        case T::template_: case T::textarea: case T::tfoot: case T::th: case T::thead: case T::title: case T::tr:
        case T::track: case T::ul: case T::wbr: case T::xmp:
            return true;
        default:
            return false;
        }
    }

    // Tells whether a search for an open element must stop at `n`. For example a td blocks the
    // normal scope, so a `</div>` inside a cell cannot close a div around the table.
    static bool endsScope(const HtmlNode &n, Scope scope) {
        if (n.ns == HtmlNamespace::html) {
            if (scope == Scope::table)
                return oneOf(n.tag, {T::html, T::table, T::template_});
            if (oneOf(n.tag, {T::applet, T::caption, T::html, T::table, T::td, T::th, T::marquee, T::object,
                              T::template_}))
                return true;
            if (scope == Scope::listItem)
                return n.tag == T::ol || n.tag == T::ul;
            if (scope == Scope::button)
                return n.tag == T::button;
            return false;
        }
        // Foreign elements never bound the table scope.
        if (scope == Scope::table)
            return false;
        if (n.ns == HtmlNamespace::mathml)
            return oneOf(n.tag, {T::mi, T::mo, T::mn, T::ms, T::mtext, T::annotation_xml});
        return oneOf(n.tag, {T::foreignobject, T::desc, T::title});
    }

    // Whether an HTML element with the tag is open and reachable before a barrier. The count
    // settles the common negative case at once, so a deep stack is walked only when such an
    // element is open.
    bool inScope(T tag, Scope scope = Scope::normal) const {
        if (!has(tag))
            return false;
        for (size_t i = m_stack.size(); i-- > 0;) {
            const HtmlNode &n = node(m_stack[i]);
            // The match is tested before the barrier, since an element can be its own barrier: a
            // search for td must find the td.
            if (n.isHtml(tag))
                return true;
            if (endsScope(n, scope))
                return false;
        }
        return false;
    }

    // Like inScope for several tags in a single walk. The innermost of them counts, and a barrier
    // below it plays no part.
    bool anyInScope(std::initializer_list<T> tags, Scope scope = Scope::normal) const {
        bool any = false;
        for (T tag : tags)
            any = any || has(tag);
        if (!any)
            return false;
        for (size_t i = m_stack.size(); i-- > 0;) {
            const HtmlNode &n = node(m_stack[i]);
            if (n.ns == HtmlNamespace::html && oneOf(n.tag, tags))
                return true;
            if (endsScope(n, scope))
                return false;
        }
        return false;
    }

    // Asks for this very node rather than for its name, which matters when several elements of the
    // same name are open.
    bool elementInScope(HtmlNodeId id) const {
        for (size_t i = m_stack.size(); i-- > 0;) {
            if (m_stack[i] == id)
                return true;
            if (endsScope(node(m_stack[i]), Scope::normal))
                return false;
        }
        return false;
    }

    // Pops up to and including the innermost HTML element with the tag. Without one it would empty
    // the stack, so callers make sure first, mostly by a scope check.
    void popUntil(T tag) {
        while (!m_stack.empty()) {
            const bool done = current().isHtml(tag);
            pop();
            if (done)
                return;
        }
    }

    // As popUntil, but whichever of the tags comes first ends it; used for headings and table
    // cells.
    void popUntilAny(std::initializer_list<T> tags) {
        while (!m_stack.empty()) {
            const bool done = current().ns == HtmlNamespace::html && oneOf(current().tag, tags);
            pop();
            if (done)
                return;
        }
    }

    // Elements whose end tag may be left out. The thorough list adds table parts and is used when
    // a template is closed.
    static bool impliesEndTag(const HtmlNode &n, bool thoroughly) {
        if (n.ns != HtmlNamespace::html)
            return false;
        if (oneOf(n.tag, {T::dd, T::dt, T::li, T::optgroup, T::option, T::p, T::rb, T::rp, T::rt, T::rtc}))
            return true;
        return thoroughly && oneOf(n.tag, {T::caption, T::colgroup, T::tbody, T::td, T::tfoot, T::th, T::thead,
                                           T::tr});
    }

    // Closes elements on top of the stack whose end tags may be missing, and stops at the first
    // other one. `except` keeps the element about to be closed; the default T::count matches no
    // element.
    void generateImpliedEndTags(T except = T::count, bool thoroughly = false) {
        while (!m_stack.empty() && impliesEndTag(current(), thoroughly) && current().tag != except)
            pop();
    }

    // Needs an open p. Elements above it that do not imply an end tag are popped along with it.
    void closePElement() {
        generateImpliedEndTags(T::p);
        popUntil(T::p);
    }

    // A block start tag ends an open paragraph: `<p>a<div>` gives two siblings. A button in
    // between is a barrier, so a div inside a button leaves an outer p open.
    void closePIfInButtonScope() {
        if (inScope(T::p, Scope::button))
            closePElement();
    }

    // Prepares the stack for a table part. It has no test for an empty stack, so `tags` must
    // contain html, which is always at the bottom; each caller lists it. The matching element
    // itself stays open.
    void clearStackBackTo(std::initializer_list<T> tags) {
        while (!(current().ns == HtmlNamespace::html && oneOf(current().tag, tags)))
            pop();
    }

    // ---- active formatting elements (noHtmlNode is a marker) ----
    bool sameElement(HtmlNodeId a, HtmlNodeId b) const {
        // The cheap comparisons come first. The counts must be compared before the run starts
        // below: an element without attributes records the same start as the next element that has
        // some.
        const HtmlNode &x = node(a);
        const HtmlNode &y = node(b);
        if (x.ns != y.ns || x.tag != y.tag || x.name() != y.name() || attributeCount(a) != attributeCount(b))
            return false;
        // Clones share their original's run, so equal starts with equal counts mean equal
        // attributes.
        if (x.extra == y.extra)
            return true;
        // The order of attributes does not matter. With equal counts and no duplicate names within
        // an element, finding each one of the first in the second is enough.
        for (const HtmlAttribute &ax : m_doc.attributes(x)) {
            bool found = false;
            for (const HtmlAttribute &ay : m_doc.attributes(y)) {
                if (ax.name == ay.name && ax.ns == ay.ns) {
                    found = ax.value == ay.value;
                    break;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }

    // Adds an entry but allows at most three equal ones since the last marker. At the fourth `<b>`
    // in a row the first entry is dropped, which bounds how many clones a later reconstruction
    // makes.
    void pushFormatting(HtmlNodeId id) {
        size_t same = 0;
        size_t earliest = SIZE_MAX;
        for (size_t i = m_formatting.size(); i-- > 0;) {
            const HtmlNodeId entry = m_formatting[i];
            if (entry == noHtmlNode)
                break;
            if (sameElement(entry, id)) {
                ++same;
                // The walk goes backwards, so the last assignment leaves the earliest of the equal
                // entries.
                earliest = i;
            }
        }
        if (same >= 3)
            m_formatting.erase(m_formatting.begin() + ptrdiff_t(earliest));
        m_formatting.push_back(id);
    }

    // Reopens formatting elements that were closed by the end of a block. After `<p><b>x</p><p>y`
    // the b is still listed but no longer open, so a clone of it is opened in the second p to hold
    // the y.
    void reconstructFormatting() {
        if (m_formatting.empty())
            return;
        HtmlNodeId last = m_formatting.back();
        // If the newest entry is a marker or still open, there is nothing to reopen.
        if (last == noHtmlNode || m_open[last])
            return;
        size_t i = m_formatting.size() - 1;
        // Goes back to just after the nearest marker or open entry. With entries b, i, u and only
        // b open, it ends at index 1, so i and u are cloned. If nothing stops it, it begins at
        // index 0.
        while (i > 0) {
            --i;
            const HtmlNodeId entry = m_formatting[i];
            if (entry == noHtmlNode || m_open[entry]) {
                ++i;
                break;
            }
        }
        for (; i < m_formatting.size(); ++i) {
            const HtmlNodeId clone = cloneElement(m_formatting[i]);
            const Place place = appropriatePlace();
            insert(place.parent, place.before, clone);
            push(clone);
            // The clone takes over the entry, so the list refers to the element that is open now.
            m_formatting[i] = clone;
        }
    }

    // Forgets the entries made inside a cell, caption, template or object, so their formatting
    // does not leak out. The marker goes too; without one the list ends up empty.
    void clearFormattingToMarker() {
        while (!m_formatting.empty()) {
            const HtmlNodeId entry = m_formatting.back();
            m_formatting.pop_back();
            if (entry == noHtmlNode)
                return;
        }
    }

    // SIZE_MAX means the element is not in the list. The adoption agency and the `a` start tag
    // rely on that.
    size_t formattingIndex(HtmlNodeId id) const {
        for (size_t i = m_formatting.size(); i-- > 0;)
            if (m_formatting[i] == id)
                return i;
        return SIZE_MAX;
    }

    bool isNamed(const HtmlNode &n, const Token &t) const {
        if (n.kind != HtmlNodeKind::element || n.ns != HtmlNamespace::html)
            return false;
        // Known tags are compared by number. Unknown ones share a single number, so their names
        // decide.
        return t.tag != T::unknown ? n.tag == t.tag : n.tag == T::unknown && n.name() == t.name;
    }

    // Closes the nearest open element with the token's name together with what is above it. The
    // search gives up at a special element: in `<span><div></span>` the div stops it and the end
    // tag is ignored.
    void anyOtherEndTag(const Token &t) {
        for (size_t i = m_stack.size(); i-- > 0;) {
            const HtmlNode &n = node(m_stack[i]);
            if (isNamed(n, t)) {
                // For an unknown tag nothing can be excepted by number, and an unknown element
                // implies no end tag anyway.
                generateImpliedEndTags(t.tag == T::unknown ? T::count : t.tag);
                while (m_stack.size() > i)
                    pop();
                return;
            }
            if (isSpecial(n))
                return;
        }
    }

    // Returns false when the token is to be handled as "any other end tag".
    void adoptionAgency(const Token &t) {
        // The current element has the name but no list entry, so closing it cannot disturb any
        // other formatting.
        if (isNamed(current(), t) && formattingIndex(m_stack.back()) == SIZE_MAX) {
            pop();
            return;
        }
        // Repairs misnested formatting. For `<b>1<p>2</b>3` the first round moves p out of b and
        // wraps the 2 in a clone of b inside p. The second round finds that clone on top of the
        // stack and closes it. The result is a b with 1, then a p holding a b with 2 and the plain
        // text 3. Eight rounds bound the work on deeply nested input.
        for (int outer = 0; outer < 8; ++outer) {
            size_t fi = SIZE_MAX;
            // The search ends at a marker, so an end tag inside a cell does not reach formatting
            // from outside.
            for (size_t i = m_formatting.size(); i-- > 0;) {
                if (m_formatting[i] == noHtmlNode)
                    break;
                if (isNamed(node(m_formatting[i]), t)) {
                    fi = i;
                    break;
                }
            }
            if (fi == SIZE_MAX) {
                anyOtherEndTag(t);
                return;
            }
            const HtmlNodeId formatting = m_formatting[fi];
            // Listed but no longer open: only the stale entry has to go.
            if (!m_open[formatting]) {
                m_formatting.erase(m_formatting.begin() + ptrdiff_t(fi));
                return;
            }
            if (!elementInScope(formatting))
                return;
            const size_t si = stackIndex(formatting);
            size_t fbi = SIZE_MAX;
            // The furthest block is the special element nearest above the formatting element on
            // the stack, that is, the outermost one inside it.
            for (size_t i = si + 1; i < m_stack.size(); ++i) {
                if (isSpecial(node(m_stack[i]))) {
                    fbi = i;
                    break;
                }
            }
            // No block is caught inside, so this is ordinary nesting: pop through the formatting
            // element and forget its entry.
            if (fbi == SIZE_MAX) {
                while (m_stack.size() > si)
                    pop();
                m_formatting.erase(m_formatting.begin() + ptrdiff_t(fi));
                return;
            }
            const HtmlNodeId furthestBlock = m_stack[fbi];
            // `si` is at least 1, because the html element at index 0 is never a formatting
            // element.
            const HtmlNodeId commonAncestor = m_stack[si - 1];
            // The bookmark is the list position for the new clone. Each erasure before it shifts
            // it down by one.
            size_t bookmark = fi;
            HtmlNodeId lastNode = furthestBlock;
            size_t nodeIndex = fbi;
            // Walks down the stack from the furthest block to the formatting element. Each listed
            // element in between is replaced by a clone, and the clones are nested around the
            // furthest block.
            for (int inner = 1;; ++inner) {
                --nodeIndex;
                HtmlNodeId n = m_stack[nodeIndex];
                if (n == formatting)
                    break;
                size_t entry = formattingIndex(n);
                // Beyond the third step elements lose their list entry and, by the next test,
                // their place on the stack.
                if (inner > 3 && entry != SIZE_MAX) {
                    m_formatting.erase(m_formatting.begin() + ptrdiff_t(entry));
                    if (entry < bookmark)
                        --bookmark;
                    entry = SIZE_MAX;
                }
                if (entry == SIZE_MAX) {
                    // After the removal this index holds the element that was above, so the
                    // decrement at the top of the loop still arrives at the one below.
                    removeFromStack(nodeIndex);
                    continue;
                }
                const HtmlNodeId clone = cloneElement(n);
                m_formatting[entry] = clone;
                // The clone takes over the same stack slot, so flag and count are moved by hand
                // instead of by pop and push.
                m_open[n] = 0;
                if (node(n).ns == HtmlNamespace::html)
                    --m_openCount[size_t(node(n).tag)];
                m_stack[nodeIndex] = clone;
                m_open[clone] = 1;
                if (node(clone).ns == HtmlNamespace::html)
                    ++m_openCount[size_t(node(clone).tag)];
                n = clone;
                // Applies to the first clone made: the new formatting element will be listed right
                // after it.
                if (lastNode == furthestBlock)
                    bookmark = entry + 1;
                insert(n, noHtmlNode, lastNode);
                lastNode = n;
            }
            // The chain is hung below the common ancestor. If that is a table part while foster
            // parenting is on, it goes in front of the table.
            const Place place = appropriatePlace(commonAncestor);
            insert(place.parent, place.before, lastNode);
            const HtmlNodeId element = cloneElement(formatting);
            // Takes the first child until none is left, which keeps the order of the children. The
            // new element is linked into the block only afterwards, or it would be moved into
            // itself.
            while (node(furthestBlock).firstChild != noHtmlNode)
                insert(element, noHtmlNode, node(furthestBlock).firstChild);
            insert(furthestBlock, noHtmlNode, element);
            // Looked up again, as entries may have been erased since `fi` was found.
            const size_t oldEntry = formattingIndex(formatting);
            m_formatting.erase(m_formatting.begin() + ptrdiff_t(oldEntry));
            if (oldEntry < bookmark)
                --bookmark;
            m_formatting.insert(m_formatting.begin() + ptrdiff_t(bookmark), element);
            // The old element leaves the stack first. The furthest block's index has to be
            // searched for again, since removals have shifted it.
            removeFromStack(stackIndex(formatting));
            insertIntoStack(stackIndex(furthestBlock) + 1, element);
        }
    }

    // ---- modes ----
    void resetInsertionMode() {
        static constexpr T tableish[] = {T::td, T::th, T::tr, T::tbody, T::thead, T::tfoot, T::caption,
                                         T::colgroup, T::table, T::template_, T::head, T::frameset};
        // A shortcut by the counts: with a body open and none of the listed elements, the walk
        // below could end nowhere but at body. This saves a walk over deep stacks.
        bool plain = has(T::body);
        for (T tag : tableish)
            plain = plain && !has(tag);
        if (plain) {
            m_mode = Mode::inBody;
            return;
        }
        for (size_t i = m_stack.size(); i-- > 0;) {
            const bool last = i == 0;
            const HtmlNode &n = node(m_stack[i]);
            if (n.ns != HtmlNamespace::html) {
                if (last) {
                    m_mode = Mode::inBody;
                    return;
                }
                continue;
            }
            switch (n.tag) {
            // A cell at the very bottom of the stack does not select the cell mode; the fallback
            // at the end of the loop applies.
            case T::td:
            case T::th:
                if (!last) {
                    m_mode = Mode::inCell;
                    return;
                }
                break;
            case T::tr: m_mode = Mode::inRow; return;
            case T::tbody: case T::thead: case T::tfoot: m_mode = Mode::inTableBody; return;
            case T::caption: m_mode = Mode::inCaption; return;
            case T::colgroup: m_mode = Mode::inColumnGroup; return;
            case T::table: m_mode = Mode::inTable; return;
            // There is one saved mode per open HTML template, so the last one belongs to the
            // innermost template, which is the one met first here.
            case T::template_: m_mode = m_templateModes.back(); return;
            case T::head:
                if (!last) {
                    m_mode = Mode::inHead;
                    return;
                }
                break;
            case T::body: m_mode = Mode::inBody; return;
            case T::frameset: m_mode = Mode::inFrameset; return;
            // Only the html element is left: whether a head has been made decides which side of it
            // the parser is on.
            case T::html: m_mode = m_head == noHtmlNode ? Mode::beforeHead : Mode::afterHead; return;
            default: break;
            }
            if (last) {
                m_mode = Mode::inBody;
                return;
            }
        }
    }

    // Chooses between the insertion modes and the foreign content rules by the current element.
    // Comments, end tags and doctypes inside SVG or MathML always take the foreign path, and the
    // end of the input always takes the HTML one.
    bool useHtmlRules(const Token &t) const {
        if (m_stack.empty())
            return true;
        const HtmlNode &n = current();
        if (n.ns == HtmlNamespace::html || t.type == Type::endOfFile)
            return true;
        const bool start = t.type == Type::startTag;
        // Inside mi, mo, mn, ms and mtext, text and start tags are HTML. The two MathML tags
        // excepted here stay MathML.
        if (isMathTextIntegrationPoint(n)) {
            if (start && t.tag != T::mglyph && t.tag != T::malignmark)
                return true;
            if (t.type == Type::characters)
                return true;
        }
        // An svg inside annotation-xml goes through the body rules, which put it in the SVG
        // namespace instead of inheriting MathML.
        if (n.isElement(HtmlNamespace::mathml, T::annotation_xml) && start && t.tag == T::svg)
            return true;
        if (isHtmlIntegrationPoint(n) && (start || t.type == Type::characters))
            return true;
        return false;
    }

    static bool isMathTextIntegrationPoint(const HtmlNode &n) {
        return n.ns == HtmlNamespace::mathml && oneOf(n.tag, {T::mi, T::mo, T::mn, T::ms, T::mtext});
    }

    // Places in foreign content where HTML may begin again. An annotation-xml qualifies by its
    // encoding attribute, so its attributes have to be read; "text/html" matches in any letter
    // case.
    bool isHtmlIntegrationPoint(const HtmlNode &n) const {
        if (n.kind != HtmlNodeKind::element)
            return false;
        if (n.ns == HtmlNamespace::svg)
            return oneOf(n.tag, {T::foreignobject, T::desc, T::title});
        if (n.ns == HtmlNamespace::mathml && n.tag == T::annotation_xml) {
            for (const HtmlAttribute &a : m_doc.attributes(n))
                if (a.name == "encoding" && a.ns == AttributeNamespace::none)
                    return equalsIgnoringCase(a.value, "text/html") ||
                           equalsIgnoringCase(a.value, "application/xhtml+xml");
        }
        return false;
    }

    void foreignContent(Token &t) {
        switch (t.type) {
        case Type::characters: {
            std::string_view text = t.data;
            // The text is copied only when it holds a NUL. `text` then views m_scratch, which must
            // stay untouched until the characters are inserted.
            if (text.find('\0') != std::string_view::npos) {
                m_scratch.clear();
                for (char c : text) {
                    if (c == '\0')
                        m_scratch.append(replacementCharacter);
                    else
                        m_scratch.push_back(c);
                }
                text = m_scratch;
            }
            if (!allSpace(text))
                m_framesetOk = false;
            insertCharacters(text);
            return;
        }
        case Type::comment:
            insertComment(t.data);
            return;
        case Type::doctype:
            return;
        case Type::startTag: {
            // These tags do not belong in foreign content, so they end it: in `<svg><p>` the p
            // becomes a sibling of the svg.
            bool breakout = oneOf(t.tag, {T::b, T::big, T::blockquote, T::body, T::br, T::center, T::code, T::dd,
                                          T::div, T::dl, T::dt, T::em, T::embed, T::h1, T::h2, T::h3, T::h4,
                                          T::h5, T::h6, T::head, T::hr, T::i, T::img, T::li, T::listing, T::menu,
                                          T::meta, T::nobr, T::ol, T::p, T::pre, T::ruby, T::s, T::small, T::span,
                                          T::strong, T::strike, T::sub, T::sup, T::table, T::tt, T::u, T::ul,
                                          T::var});
            // A font element stays foreign unless it has one of the attributes that mark it as
            // HTML.
            if (t.tag == T::font)
                for (const HtmlAttribute &a : t.attributes)
                    breakout = breakout || a.name == "color" || a.name == "face" || a.name == "size";
            if (breakout) {
                // The foreign elements are closed first, so the token meets an HTML context or an
                // integration point when the current mode handles it.
                popToHtmlContent();
                while (step(m_mode, t)) {
                }
                return;
            }
            // Other elements inherit the namespace of the current element, so a circle inside svg
            // becomes SVG.
            insertForeign(t, current().ns);
            return;
        }
        case Type::endTag: {
            // These two end tags create elements in the body rules, so they leave foreign content
            // as their start tags do.
            if (t.tag == T::br || t.tag == T::p) {
                popToHtmlContent();
                while (step(m_mode, t)) {
                }
                return;
            }
            // Looks for the element to close by name among the foreign elements on top of the
            // stack. The bottom element is never closed here.
            for (size_t i = m_stack.size(); i-- > 0;) {
                if (i == 0)
                    return;
                const HtmlNode &n = node(m_stack[i]);
                // The comparison ignores case because the tree may hold "foreignObject" while the
                // token says "foreignobject".
                if (equalsIgnoringCase(n.name(), t.name)) {
                    while (m_stack.size() > i)
                        pop();
                    return;
                }
                // The next element down is HTML, so the search leaves foreign content and the
                // current mode decides about the end tag.
                if (node(m_stack[i - 1]).ns == HtmlNamespace::html) {
                    while (step(m_mode, t)) {
                    }
                    return;
                }
            }
            return;
        }
        case Type::endOfFile:
            return;
        }
    }

    // Stops at an integration point as well as at an HTML element, so HTML inside a foreignObject
    // is not thrown out of the drawing.
    void popToHtmlContent() {
        while (!m_stack.empty()) {
            const HtmlNode &n = current();
            if (n.ns == HtmlNamespace::html || isMathTextIntegrationPoint(n) || isHtmlIntegrationPoint(n))
                return;
            pop();
        }
    }

    // `/>` closes an element in foreign content. For HTML elements the builder pays no attention
    // to that flag.
    void insertForeign(const Token &t, HtmlNamespace ns) {
        insertElement(t, ns);
        if (t.selfClosing)
            pop();
    }

    // Opens an element whose content is plain text. The tokenizer is switched while it hands over
    // the start tag, so the text after the tag is already read by the new rules. The mode saved is
    // m_mode, not the handler's own: a style met in the body goes through inHead but returns to
    // inBody.
    void rawText(const Token &t, HtmlTokenizer::State state) {
        insertElement(t);
        m_tokenizer->setState(state);
        m_originalMode = m_mode;
        m_mode = Mode::text;
    }

    // For a repeated html or body tag: attributes the element lacks are added, and those it has
    // keep their value.
    void addMissingAttributes(HtmlNodeId id, const Token &t) {
        HtmlNode &n = node(id);
        // A copy, because the element's run lies inside the very array that grows below.
        std::vector<HtmlAttribute> merged(m_doc.attributes(n).begin(), m_doc.attributes(n).end());
        const size_t before = merged.size();
        for (const HtmlAttribute &a : t.attributes) {
            const bool present = std::any_of(merged.begin(), merged.end(), [&](const HtmlAttribute &m) {
                return m.name == a.name && m.ns == AttributeNamespace::none;
            });
            if (!present)
                merged.push_back({m_doc.m_arena.copy(a.name), m_doc.m_arena.copy(a.value)});
        }
        if (merged.size() == before)
            return;
        // A run cannot grow where it is, since another element's run may follow. The merged list
        // becomes a new run at the end, and the old one stays in the array without an owner.
        setAttributes(id, m_doc.m_attributes.size(), merged.size());
        m_doc.m_attributes.insert(m_doc.m_attributes.end(), merged.begin(), merged.end());
    }

    // Handles a token by the rules of `mode`; true when it is to be handled
    // again in the (changed) current mode.
    bool step(Mode mode, Token &t);
    bool initial(Token &t);
    bool beforeHtml(Token &t);
    bool beforeHead(Token &t);
    bool inHead(Token &t);
    bool inHeadNoscript(Token &t);
    bool afterHead(Token &t);
    bool inBody(Token &t);
    bool inBodyStartTag(Token &t);
    bool inBodyEndTag(Token &t);
    bool text(Token &t);
    bool inTable(Token &t);
    bool inTableText(Token &t);
    bool inCaption(Token &t);
    bool inColumnGroup(Token &t);
    bool inTableBody(Token &t);
    bool inRow(Token &t);
    bool inCell(Token &t);
    bool inTemplate(Token &t);
    bool afterBody(Token &t);
    bool inFrameset(Token &t);
    bool afterAfter(Token &t);

    // Splits off leading whitespace of a character token, handling it with
    // `mode`'s rules; true when characters remain.
    bool leadingSpaceBy(Token &t, Mode mode) {
        // The whitespace is handled as a token of its own and needs no second round, so the result
        // of step is not used. The rest stays in `t` for the caller.
        const size_t n = leadingSpace(t.data);
        if (n == 0)
            return true;
        Token space = t;
        space.data = t.data.substr(0, n);
        step(mode, space);
        t.data.remove_prefix(n);
        return !t.data.empty();
    }

    // Inserts the leading whitespace of a character token; true when
    // characters remain.
    bool insertLeadingSpace(Token &t) {
        // Used where the whitespace goes to the current element but the first other character
        // changes the mode.
        const size_t n = leadingSpace(t.data);
        insertCharacters(t.data.substr(0, n));
        t.data.remove_prefix(n);
        return !t.data.empty();
    }

    // Only the whitespace of a character token (frameset modes).
    void insertSpaceOnly(std::string_view text) {
        // m_scratch is filled anew here, so `text` must not be a view of it.
        m_scratch.clear();
        for (char c : text)
            if (isSpace(c))
                m_scratch.push_back(c);
        insertCharacters(m_scratch);
    }

    HtmlDocument &m_doc;
    HtmlTokenizer *m_tokenizer = nullptr;
    const bool m_scripting;
    Mode m_mode = Mode::initial;
    // The mode to return to from text or inTableText. One field serves both, since neither is
    // entered while the other is active.
    Mode m_originalMode = Mode::initial;
    // One entry per open HTML template, pushed and popped together with it; the last is the mode
    // for the content of the innermost one.
    std::vector<Mode> m_templateModes;
    // The open elements, with html at index 0 once it is made and the current element at the back.
    std::vector<HtmlNodeId> m_stack;
    std::vector<uint8_t> m_open; // per node: on the stack of open elements
    // Open HTML elements per tag; foreign ones are left out.
    std::array<uint32_t, size_t(T::count)> m_openCount{};
    // Formatting elements that apply to later text, whether or not they are still open. A marker
    // separates the entries of a cell, caption, template or object from those before it.
    std::vector<HtmlNodeId> m_formatting;
    // Kept after the head is closed, so that late head elements can still be put into it.
    HtmlNodeId m_head = noHtmlNode;
    // The form being filled, which prevents nested forms. It is neither set nor consulted by the
    // body rules while a template is open.
    HtmlNodeId m_form = noHtmlNode;
    // Stays true while the body holds nothing that would stop a later frameset from replacing it.
    bool m_framesetOk = true;
    // True only during a call of the body rules made for misplaced content in a table;
    // appropriatePlace reads it.
    bool m_fosterParenting = false;
    bool m_skipNewline = false;
    // Characters met directly in a table, held back until the whole run is known to be whitespace
    // or not.
    std::string m_pendingTableText;
    // A shared buffer for filtered text. Its content is valid only until the next use.
    std::string m_scratch;
};

// Takes the mode as a parameter so that a handler can apply another mode's rules. Handlers that
// serve two modes look at m_mode to tell which one they are in.
bool HtmlTreeBuilder::step(Mode mode, Token &t) {
    switch (mode) {
    case Mode::initial: return initial(t);
    case Mode::beforeHtml: return beforeHtml(t);
    case Mode::beforeHead: return beforeHead(t);
    case Mode::inHead: return inHead(t);
    case Mode::inHeadNoscript: return inHeadNoscript(t);
    case Mode::afterHead: return afterHead(t);
    case Mode::inBody: return inBody(t);
    case Mode::text: return text(t);
    case Mode::inTable: return inTable(t);
    case Mode::inTableText: return inTableText(t);
    case Mode::inCaption: return inCaption(t);
    case Mode::inColumnGroup: return inColumnGroup(t);
    case Mode::inTableBody: return inTableBody(t);
    case Mode::inRow: return inRow(t);
    case Mode::inCell: return inCell(t);
    case Mode::inTemplate: return inTemplate(t);
    case Mode::afterBody: return afterBody(t);
    case Mode::inFrameset:
    case Mode::afterFrameset: return inFrameset(t);
    case Mode::afterAfterBody:
    case Mode::afterAfterFrameset: return afterAfter(t);
    }
    return false;
}

bool HtmlTreeBuilder::initial(Token &t) {
    if (t.type == Type::characters) {
        // Whitespace before the doctype or the html element leaves no trace in the tree.
        t.data.remove_prefix(leadingSpace(t.data));
        if (t.data.empty())
            return false;
    } else if (t.type == Type::comment) {
        insertComment(t.data, {HtmlDocument::root, noHtmlNode});
        return false;
    } else if (t.type == Type::doctype) {
        const HtmlNodeId id = newNode(HtmlNodeKind::doctype);
        node(id).setString(m_doc.m_arena.copy(t.name));
        m_doc.m_publicId = m_doc.m_arena.copy(t.publicId);
        m_doc.m_systemId = m_doc.m_arena.copy(t.systemId);
        insert(HtmlDocument::root, noHtmlNode, id);
        // Decided before any element exists; the table start tag consults the mode later.
        m_doc.m_mode = doctypeMode(t);
        m_mode = Mode::beforeHtml;
        return false;
    }
    // Content came without a doctype, which means quirks mode. The token is handled again by the
    // next mode.
    m_doc.m_mode = DocumentMode::quirks;
    m_mode = Mode::beforeHtml;
    return true;
}

bool HtmlTreeBuilder::beforeHtml(Token &t) {
    switch (t.type) {
    case Type::doctype:
        return false;
    case Type::comment:
        insertComment(t.data, {HtmlDocument::root, noHtmlNode});
        return false;
    case Type::characters:
        t.data.remove_prefix(leadingSpace(t.data));
        if (t.data.empty())
            return false;
        break;
    case Type::startTag:
        if (t.tag == T::html) {
            const HtmlNodeId id = createElement(t, HtmlNamespace::html);
            insert(HtmlDocument::root, noHtmlNode, id);
            push(id);
            m_mode = Mode::beforeHead;
            return false;
        }
        break;
    case Type::endTag:
        // These four end tags go on to make the html element; other end tags at this point are
        // dropped.
        if (!oneOf(t.tag, {T::head, T::body, T::html, T::br}))
            return false;
        break;
    case Type::endOfFile:
        break;
    }
    // Anything else implies the html element. Linked to the document and pushed here, it is the
    // bottom of the stack from now on.
    const HtmlNodeId id = createElement(impliedToken(T::html), HtmlNamespace::html);
    insert(HtmlDocument::root, noHtmlNode, id);
    push(id);
    m_mode = Mode::beforeHead;
    return true;
}

bool HtmlTreeBuilder::beforeHead(Token &t) {
    switch (t.type) {
    case Type::characters:
        t.data.remove_prefix(leadingSpace(t.data));
        if (t.data.empty())
            return false;
        break;
    case Type::comment:
        insertComment(t.data);
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        // The body rules only merge the attributes into the existing html element, and the mode
        // stays as it is.
        if (t.tag == T::html)
            return inBody(t);
        if (t.tag == T::head) {
            m_head = insertElement(t);
            m_mode = Mode::inHead;
            return false;
        }
        break;
    case Type::endTag:
        if (!oneOf(t.tag, {T::head, T::body, T::html, T::br}))
            return false;
        break;
    case Type::endOfFile:
        break;
    }
    // Even an empty input gets a head: the end of the input passes through here and then on to the
    // body.
    m_head = insertImplied(T::head);
    m_mode = Mode::inHead;
    return true;
}

bool HtmlTreeBuilder::inHead(Token &t) {
    switch (t.type) {
    case Type::characters:
        // Whitespace is kept inside the head. The first other character closes the head and goes
        // on with the rest of the token.
        if (!insertLeadingSpace(t))
            return false;
        break;
    case Type::comment:
        insertComment(t.data);
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        switch (t.tag) {
        case T::html:
            return inBody(t);
        case T::base: case T::basefont: case T::bgsound: case T::link: case T::meta:
            // Void elements: pushed by the insertion and popped at once, so that nothing becomes
            // their child.
            insertElement(t);
            pop();
            return false;
        case T::title:
            rawText(t, HtmlTokenizer::State::rcdata);
            return false;
        case T::noscript:
            // Without scripting the content is parsed as markup. With scripting it is one piece of
            // raw text.
            if (!m_scripting) {
                insertElement(t);
                m_mode = Mode::inHeadNoscript;
                return false;
            }
            rawText(t, HtmlTokenizer::State::rawtext);
            return false;
        case T::noframes: case T::style:
            rawText(t, HtmlTokenizer::State::rawtext);
            return false;
        case T::script:
            rawText(t, HtmlTokenizer::State::scriptData);
            return false;
        case T::template_:
            // Four things are set up together and undone together at the end tag: the element on
            // the stack, a marker in the formatting list, the mode and its entry in
            // m_templateModes.
            insertElement(t);
            m_formatting.push_back(noHtmlNode);
            m_framesetOk = false;
            m_mode = Mode::inTemplate;
            m_templateModes.push_back(Mode::inTemplate);
            return false;
        case T::head:
            return false;
        default:
            break;
        }
        break;
    case Type::endTag:
        if (t.tag == T::head) {
            pop();
            m_mode = Mode::afterHead;
            return false;
        }
        if (t.tag == T::template_) {
            // Without an open template there is neither a marker nor a saved mode to remove, so
            // the end tag must be ignored.
            if (!has(T::template_))
                return false;
            generateImpliedEndTags(T::count, true);
            popUntil(T::template_);
            clearFormattingToMarker();
            // The saved mode has to go before the reset, which reads the last entry when an outer
            // template is still open.
            m_templateModes.pop_back();
            resetInsertionMode();
            return false;
        }
        if (!oneOf(t.tag, {T::body, T::html, T::br}))
            return false;
        break;
    case Type::endOfFile:
        break;
    }
    // Anything that does not belong in the head closes it. The head is the current element here,
    // so a single pop is enough.
    pop();
    m_mode = Mode::afterHead;
    return true;
}

bool HtmlTreeBuilder::inHeadNoscript(Token &t) {
    switch (t.type) {
    case Type::doctype:
        return false;
    case Type::startTag:
        if (t.tag == T::html)
            return inBody(t);
        // The few elements allowed here go through the head rules. Raw text such as style still
        // returns to this mode, because rawText saves m_mode.
        if (oneOf(t.tag, {T::basefont, T::bgsound, T::link, T::meta, T::noframes, T::style}))
            return inHead(t);
        if (t.tag == T::head || t.tag == T::noscript)
            return false;
        break;
    case Type::endTag:
        if (t.tag == T::noscript) {
            pop();
            m_mode = Mode::inHead;
            return false;
        }
        // `</br>` goes on to the body, where it makes a br element; other end tags are ignored.
        if (t.tag != T::br)
            return false;
        break;
    case Type::comment:
        return inHead(t);
    case Type::characters:
        if (!leadingSpaceBy(t, Mode::inHead))
            return false;
        break;
    case Type::endOfFile:
        break;
    }
    // Content that is not allowed closes the noscript, and the head rules handle the token next.
    pop();
    m_mode = Mode::inHead;
    return true;
}

bool HtmlTreeBuilder::afterHead(Token &t) {
    switch (t.type) {
    case Type::characters:
        if (!insertLeadingSpace(t))
            return false;
        break;
    case Type::comment:
        insertComment(t.data);
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        switch (t.tag) {
        case T::html:
            return inBody(t);
        case T::body:
            insertElement(t);
            // An explicit body tag already rules out a later frameset, unlike a body that is
            // implied below.
            m_framesetOk = false;
            m_mode = Mode::inBody;
            return false;
        case T::frameset:
            insertElement(t);
            m_mode = Mode::inFrameset;
            return false;
        case T::base: case T::basefont: case T::bgsound: case T::link: case T::meta: case T::noframes:
        case T::script: case T::style: case T::template_: case T::title: {
            // The head is closed, but these elements still belong in it, so it is put back on the
            // stack for one call. It is then removed by index, since a script or template opened
            // by that call lies above it and must stay open.
            push(m_head);
            const bool again = inHead(t);
            const size_t at = stackIndex(m_head);
            if (at != SIZE_MAX)
                removeFromStack(at);
            return again;
        }
        case T::head:
            return false;
        default:
            break;
        }
        break;
    case Type::endTag:
        if (t.tag == T::template_)
            return inHead(t);
        if (!oneOf(t.tag, {T::body, T::html, T::br}))
            return false;
        break;
    case Type::endOfFile:
        break;
    }
    // The implied body leaves m_framesetOk alone, so a frameset may still replace it.
    insertImplied(T::body);
    m_mode = Mode::inBody;
    return true;
}

bool HtmlTreeBuilder::inBody(Token &t) {
    switch (t.type) {
    case Type::characters: {
        std::string_view text = t.data;
        // NULs are dropped in the body. Text made of nothing else must not reopen formatting
        // elements, hence the early return.
        if (text.find('\0') != std::string_view::npos) {
            m_scratch.clear();
            for (char c : text)
                if (c != '\0')
                    m_scratch.push_back(c);
            text = m_scratch;
            if (text.empty())
                return false;
        }
        // Comes before the insertion because it changes the current element: the text has to land
        // in the innermost reopened one.
        reconstructFormatting();
        if (!allSpace(text))
            m_framesetOk = false;
        insertCharacters(text);
        return false;
    }
    case Type::comment:
        insertComment(t.data);
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        return inBodyStartTag(t);
    case Type::endTag:
        return inBodyEndTag(t);
    case Type::endOfFile:
        // Templates still open at the end of the input are closed one at a time by the template
        // rules.
        if (!m_templateModes.empty())
            return inTemplate(t);
        return false;
    }
    return false;
}

bool HtmlTreeBuilder::inBodyStartTag(Token &t) {
    switch (t.tag) {
    case T::html:
        // Index 0 is the html element. Inside a template the tag has no effect.
        if (!has(T::template_))
            addMissingAttributes(m_stack[0], t);
        return false;
    case T::base: case T::basefont: case T::bgsound: case T::link: case T::meta: case T::noframes: case T::script:
    case T::style: case T::template_: case T::title:
        return inHead(t);
    case T::body:
        // The second element on the stack is the body, if there is one; in a document with a
        // frameset it is not.
        if (m_stack.size() < 2 || !node(m_stack[1]).isHtml(T::body) || has(T::template_))
            return false;
        m_framesetOk = false;
        addMissingAttributes(m_stack[1], t);
        return false;
    case T::frameset:
        // A frameset replaces the body only while nothing in it counts as content: `<p><frameset>`
        // drops the implied body with the empty p.
        if (m_stack.size() < 2 || !node(m_stack[1]).isHtml(T::body) || !m_framesetOk)
            return false;
        // Unlinks the body with everything in it and pops down to html, so that the frameset
        // becomes a child of html. The nodes stay in the array without a parent.
        detach(m_stack[1]);
        while (m_stack.size() > 1)
            pop();
        insertElement(t);
        m_mode = Mode::inFrameset;
        return false;
    case T::address: case T::article: case T::aside: case T::blockquote: case T::center: case T::details:
    case T::dialog: case T::dir: case T::div: case T::dl: case T::fieldset: case T::figcaption: case T::figure:
    case T::footer: case T::header: case T::hgroup: case T::main: case T::menu: case T::nav: case T::ol: case T::p:
    case T::search: case T::section: case T::summary: case T::ul:
        closePIfInButtonScope();
        insertElement(t);
        return false;
    case T::h1: case T::h2: case T::h3: case T::h4: case T::h5: case T::h6:
        closePIfInButtonScope();
        // Headings do not nest: an h2 directly inside an open h1 closes it. With another element
        // in between, the h1 stays open.
        if (current().ns == HtmlNamespace::html && oneOf(current().tag, {T::h1, T::h2, T::h3, T::h4, T::h5, T::h6}))
            pop();
        insertElement(t);
        return false;
    case T::pre: case T::listing:
        closePIfInButtonScope();
        insertElement(t);
        m_skipNewline = true;
        m_framesetOk = false;
        return false;
    case T::form:
        // A form inside a form is ignored. Inside a template this check is off, as m_form does not
        // describe the forms there.
        if (m_form != noHtmlNode && !has(T::template_))
            return false;
        closePIfInButtonScope();
        {
            const HtmlNodeId form = insertElement(t);
            if (!has(T::template_))
                m_form = form;
        }
        return false;
    case T::li: case T::dd: case T::dt: {
        m_framesetOk = false;
        // Ends the previous item without needing its end tag. In `<ul><li>a<li>b` the first li is
        // closed by the second. In a nested list the inner ul is special and stops the search, so
        // the outer li stays open. A dd also ends a dt and the other way round.
        for (size_t i = m_stack.size(); i-- > 0;) {
            const HtmlNode &n = node(m_stack[i]);
            const bool match = t.tag == T::li ? n.isHtml(T::li) : (n.isHtml(T::dd) || n.isHtml(T::dt));
            if (match) {
                const T tag = n.tag;
                generateImpliedEndTags(tag);
                popUntil(tag);
                break;
            }
            // address, div and p are special but do not protect the item: `<li><div><li>` still
            // closes the first li.
            if (isSpecial(n) && !n.isHtml(T::address) && !n.isHtml(T::div) && !n.isHtml(T::p))
                break;
        }
        closePIfInButtonScope();
        insertElement(t);
        return false;
    }
    case T::plaintext:
        closePIfInButtonScope();
        insertElement(t);
        // No mode change is needed, since the tokenizer's plaintext state treats the rest of the
        // input as characters.
        m_tokenizer->setState(HtmlTokenizer::State::plaintext);
        return false;
    case T::button:
        // Buttons do not nest: a new one closes the open one.
        if (inScope(T::button)) {
            generateImpliedEndTags();
            popUntil(T::button);
        }
        reconstructFormatting();
        insertElement(t);
        m_framesetOk = false;
        return false;
    case T::a: {
        // Links do not nest: an earlier `a` since the last marker is closed first, as if its end
        // tag had been there.
        for (size_t i = m_formatting.size(); i-- > 0;) {
            const HtmlNodeId entry = m_formatting[i];
            if (entry == noHtmlNode)
                break;
            if (node(entry).isHtml(T::a)) {
                Token end = t;
                end.type = Type::endTag;
                end.attributes = {};
                adoptionAgency(end);
                // The adoption agency can return with the entry still listed or the element still
                // open, for instance when it is out of scope. Both are removed, or the old link
                // would be reopened around the new one.
                if (const size_t at = formattingIndex(entry); at != SIZE_MAX)
                    m_formatting.erase(m_formatting.begin() + ptrdiff_t(at));
                if (const size_t at = stackIndex(entry); at != SIZE_MAX)
                    removeFromStack(at);
                break;
            }
        }
        reconstructFormatting();
        pushFormatting(insertElement(t));
        return false;
    }
    case T::b: case T::big: case T::code: case T::em: case T::font: case T::i: case T::s: case T::small:
    case T::strike: case T::strong: case T::tt: case T::u:
        // Earlier formatting is reopened before the new element is made, so that
        // `<p><b>x</p><p><i>y` nests the i inside the reopened b.
        reconstructFormatting();
        pushFormatting(insertElement(t));
        return false;
    case T::nobr:
        // The reconstruction can itself reopen a nobr, so it must come before the scope check.
        // After the adoption agency the remaining formatting is reopened once more.
        reconstructFormatting();
        if (inScope(T::nobr)) {
            Token end = t;
            end.type = Type::endTag;
            end.attributes = {};
            adoptionAgency(end);
            reconstructFormatting();
        }
        pushFormatting(insertElement(t));
        return false;
    case T::applet: case T::marquee: case T::object:
        reconstructFormatting();
        insertElement(t);
        // The marker keeps formatting opened inside from being reopened outside; the matching end
        // tag clears back to it.
        m_formatting.push_back(noHtmlNode);
        m_framesetOk = false;
        return false;
    case T::table:
        // In quirks mode a table may stay inside an open paragraph, as old pages expect. Otherwise
        // it closes the paragraph.
        if (m_doc.m_mode != DocumentMode::quirks)
            closePIfInButtonScope();
        insertElement(t);
        m_framesetOk = false;
        m_mode = Mode::inTable;
        return false;
    case T::area: case T::br: case T::embed: case T::img: case T::keygen: case T::wbr:
        reconstructFormatting();
        insertElement(t);
        pop();
        m_framesetOk = false;
        return false;
    case T::input: {
        // An input cannot stand inside a select, so it closes the select and is inserted after it.
        if (inScope(T::select))
            popUntil(T::select);
        reconstructFormatting();
        insertElement(t);
        pop();
        bool hidden = false;
        for (const HtmlAttribute &a : t.attributes)
            if (a.name == "type")
                hidden = equalsIgnoringCase(a.value, "hidden");
        // A hidden input does not count as content, so a frameset may still follow.
        if (!hidden)
            m_framesetOk = false;
        return false;
    }
    case T::param: case T::source: case T::track:
        insertElement(t);
        pop();
        return false;
    case T::hr:
        closePIfInButtonScope();
        // Closes an open option or optgroup, so that the rule becomes a child of the select.
        if (inScope(T::select))
            generateImpliedEndTags();
        insertElement(t);
        pop();
        m_framesetOk = false;
        return false;
    case T::image:
        // `image` is read as a misspelt `img`. The token itself is changed, so the second call
        // takes the img branch and does not come back here.
        t.tag = T::img;
        t.name = "img";
        return inBodyStartTag(t);
    case T::textarea:
        if (inScope(T::select))
            popUntil(T::select);
        insertElement(t);
        // Like rawText with rcdata, but the first newline after the tag is dropped as well.
        m_skipNewline = true;
        m_tokenizer->setState(HtmlTokenizer::State::rcdata);
        m_originalMode = m_mode;
        m_framesetOk = false;
        m_mode = Mode::text;
        return false;
    case T::xmp:
        closePIfInButtonScope();
        reconstructFormatting();
        m_framesetOk = false;
        rawText(t, HtmlTokenizer::State::rawtext);
        return false;
    case T::iframe:
        m_framesetOk = false;
        rawText(t, HtmlTokenizer::State::rawtext);
        return false;
    case T::noembed:
        rawText(t, HtmlTokenizer::State::rawtext);
        return false;
    case T::noscript:
        // Without scripting a noscript is an ordinary element and takes the general path below the
        // switch.
        if (m_scripting) {
            rawText(t, HtmlTokenizer::State::rawtext);
            return false;
        }
        break;
    case T::select:
        // A select inside a select acts as the end tag of the open one, and the new tag is
        // discarded.
        if (inScope(T::select)) {
            popUntil(T::select);
            return false;
        }
        reconstructFormatting();
        insertElement(t);
        m_framesetOk = false;
        return false;
    case T::option:
        // Within a select an open option is closed while an optgroup is kept as parent. Elsewhere
        // only an option that is the current element gives way.
        if (inScope(T::select))
            generateImpliedEndTags(T::optgroup);
        else if (currentIs(T::option))
            pop();
        reconstructFormatting();
        insertElement(t);
        return false;
    case T::optgroup:
        // Nothing is excepted here, so an open option and the optgroup around it are both closed.
        if (inScope(T::select))
            generateImpliedEndTags();
        else if (currentIs(T::option))
            pop();
        reconstructFormatting();
        insertElement(t);
        return false;
    case T::rb: case T::rtc:
        if (inScope(T::ruby))
            generateImpliedEndTags();
        insertElement(t);
        return false;
    case T::rp: case T::rt:
        // An rtc is kept open, because rt and rp may be its children; rb and rtc above close it.
        if (inScope(T::ruby))
            generateImpliedEndTags(T::rtc);
        insertElement(t);
        return false;
    case T::math:
        reconstructFormatting();
        // The namespace is given explicitly because the current element may be HTML. Everything
        // below inherits it in foreignContent.
        insertForeign(t, HtmlNamespace::mathml);
        return false;
    case T::svg:
        reconstructFormatting();
        insertForeign(t, HtmlNamespace::svg);
        return false;
    case T::caption: case T::col: case T::colgroup: case T::frame: case T::head: case T::tbody: case T::td:
    case T::tfoot: case T::th: case T::thead: case T::tr:
        // Table parts and head or frame tags have no meaning in the body: the tag is dropped and
        // its content stays.
        return false;
    default:
        break;
    }
    // Everything else, unknown tags included, is an ordinary inline element.
    reconstructFormatting();
    insertElement(t);
    return false;
}

bool HtmlTreeBuilder::inBodyEndTag(Token &t) {
    switch (t.tag) {
    case T::template_:
        return inHead(t);
    case T::body:
        if (!inScope(T::body))
            return false;
        // The body is not popped. Content after `</body>` switches back to this mode and still
        // lands inside it.
        m_mode = Mode::afterBody;
        return false;
    case T::html:
        if (!inScope(T::body))
            return false;
        m_mode = Mode::afterBody;
        // The same token is seen again after the body, where it finishes the html element.
        return true;
    case T::address: case T::article: case T::aside: case T::blockquote: case T::button: case T::center:
    case T::details: case T::dialog: case T::dir: case T::div: case T::dl: case T::fieldset: case T::figcaption:
    case T::figure: case T::footer: case T::header: case T::hgroup: case T::listing: case T::main: case T::menu:
    case T::nav: case T::ol: case T::pre: case T::search: case T::section: case T::select: case T::summary:
    case T::ul:
        // An end tag without a reachable element is ignored, so popUntil below always finds its
        // element.
        if (!inScope(t.tag))
            return false;
        if (t.tag != T::select)
            generateImpliedEndTags();
        popUntil(t.tag);
        return false;
    case T::form:
        if (!has(T::template_)) {
            // Removes just the form from the stack: in `<form><div></form>x` the div stays open
            // and takes the x. The pointer is cleared even if the form turns out not to be in
            // scope.
            const HtmlNodeId form = m_form;
            m_form = noHtmlNode;
            if (form == noHtmlNode || !elementInScope(form))
                return false;
            generateImpliedEndTags();
            removeFromStack(stackIndex(form));
        } else {
            // Inside a template there is no form pointer, so the form is found by name and closed
            // like a block.
            if (!inScope(T::form))
                return false;
            generateImpliedEndTags();
            popUntil(T::form);
        }
        return false;
    case T::p:
        // A stray `</p>` makes an empty paragraph: the implied p is opened here and closed right
        // below.
        if (!inScope(T::p, Scope::button))
            insertImplied(T::p);
        closePElement();
        return false;
    case T::li:
        // The list scope stops at ol and ul, so an `</li>` in an inner list cannot close an item
        // of the outer one.
        if (!inScope(T::li, Scope::listItem))
            return false;
        generateImpliedEndTags(T::li);
        popUntil(T::li);
        return false;
    case T::dd: case T::dt:
        if (!inScope(t.tag))
            return false;
        generateImpliedEndTags(t.tag);
        popUntil(t.tag);
        return false;
    case T::h1: case T::h2: case T::h3: case T::h4: case T::h5: case T::h6:
        // Any heading end tag closes the innermost heading, whatever its level: `<h1>x</h2>` ends
        // the h1.
        if (!anyInScope({T::h1, T::h2, T::h3, T::h4, T::h5, T::h6}))
            return false;
        generateImpliedEndTags();
        popUntilAny({T::h1, T::h2, T::h3, T::h4, T::h5, T::h6});
        return false;
    case T::a: case T::b: case T::big: case T::code: case T::em: case T::font: case T::i: case T::nobr: case T::s:
    case T::small: case T::strike: case T::strong: case T::tt: case T::u:
        adoptionAgency(t);
        return false;
    case T::applet: case T::marquee: case T::object:
        if (!inScope(t.tag))
            return false;
        generateImpliedEndTags();
        popUntil(t.tag);
        // The marker was set by the start tag of the same element.
        clearFormattingToMarker();
        return false;
    case T::br: {
        // A fresh token, so attributes written on the end tag are not carried over.
        Token start = impliedToken(T::br);
        return inBodyStartTag(start);
    }
    default:
        anyOtherEndTag(t);
        return false;
    }
}

// Content of raw text elements. Whatever is not text ends the element and restores the saved mode.
bool HtmlTreeBuilder::text(Token &t) {
    switch (t.type) {
    case Type::characters:
        insertCharacters(t.data);
        return false;
    case Type::endOfFile:
        // The input ended before the end tag. The element is closed, and the end of the input is
        // handled once more by the mode it came from.
        pop();
        m_mode = m_originalMode;
        return true;
    default:
        pop();
        m_mode = m_originalMode;
        return false;
    }
}

bool HtmlTreeBuilder::inTable(Token &t) {
    switch (t.type) {
    case Type::characters:
        // Text directly in a table part is collected first. m_mode may be inTableBody or inRow
        // here, since both delegate to this handler, and it is saved to return to. If the current
        // element is something else, such as a fostered b, the text goes on to the body rules.
        if (current().ns == HtmlNamespace::html &&
            oneOf(current().tag, {T::table, T::tbody, T::template_, T::tfoot, T::thead, T::tr})) {
            m_pendingTableText.clear();
            m_originalMode = m_mode;
            m_mode = Mode::inTableText;
            return true;
        }
        break;
    case Type::comment:
        insertComment(t.data);
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        switch (t.tag) {
        case T::caption:
            clearStackBackTo({T::table, T::template_, T::html});
            // The marker goes in before the caption's content and is cleared when the caption
            // ends.
            m_formatting.push_back(noHtmlNode);
            insertElement(t);
            m_mode = Mode::inCaption;
            return false;
        case T::colgroup:
            clearStackBackTo({T::table, T::template_, T::html});
            insertElement(t);
            m_mode = Mode::inColumnGroup;
            return false;
        case T::col:
            clearStackBackTo({T::table, T::template_, T::html});
            // A col needs a colgroup around it, so one is made and the col is handled again inside
            // it.
            insertImplied(T::colgroup);
            m_mode = Mode::inColumnGroup;
            return true;
        case T::tbody: case T::tfoot: case T::thead:
            clearStackBackTo({T::table, T::template_, T::html});
            insertElement(t);
            m_mode = Mode::inTableBody;
            return false;
        case T::td: case T::th: case T::tr:
            clearStackBackTo({T::table, T::template_, T::html});
            // Makes the missing tbody; for a cell the next mode then adds the missing row.
            insertImplied(T::tbody);
            m_mode = Mode::inTableBody;
            return true;
        case T::table:
            // A table directly in a table ends the open one and starts anew after it. Without a
            // table in scope the tag is dropped.
            if (!inScope(T::table, Scope::table))
                return false;
            popUntil(T::table);
            // The table may have stood in a cell of another table, so the mode has to be worked
            // out from the stack.
            resetInsertionMode();
            return true;
        case T::style: case T::script: case T::template_:
            return inHead(t);
        case T::input: {
            bool hidden = false;
            for (const HtmlAttribute &a : t.attributes)
                if (a.name == "type")
                    hidden = equalsIgnoringCase(a.value, "hidden");
            // A visible input is misplaced and goes in front of the table; a hidden one stays
            // inside.
            if (!hidden)
                break;
            insertElement(t);
            pop();
            return false;
        }
        case T::form:
            if (has(T::template_) || m_form != noHtmlNode)
                return false;
            m_form = insertElement(t);
            // The form is popped at once, so table parts do not become its children; m_form still
            // links later controls' handling to it.
            pop();
            return false;
        default:
            break;
        }
        break;
    case Type::endTag:
        switch (t.tag) {
        case T::table:
            if (!inScope(T::table, Scope::table))
                return false;
            popUntil(T::table);
            resetInsertionMode();
            return false;
        case T::body: case T::caption: case T::col: case T::colgroup: case T::html: case T::tbody: case T::td:
        case T::tfoot: case T::th: case T::thead: case T::tr:
            return false;
        case T::template_:
            return inHead(t);
        default:
            break;
        }
        break;
    case Type::endOfFile:
        return inBody(t);
    }
    // Misplaced content follows the body rules with foster parenting on. The flag concerns just
    // this call and must be off again before the next token, or normal table content would be
    // moved out as well.
    m_fosterParenting = true;
    const bool again = inBody(t);
    m_fosterParenting = false;
    return again;
}

bool HtmlTreeBuilder::inTableText(Token &t) {
    if (t.type == Type::characters) {
        for (char c : t.data)
            if (c != '\0')
                m_pendingTableText.push_back(c);
        return false;
    }
    // One character that is not whitespace sends the whole run, spaces included, in front of the
    // table. A run of pure whitespace stays inside it.
    if (!allSpace(m_pendingTableText)) {
        Token chars;
        chars.type = Type::characters;
        chars.data = m_pendingTableText;
        m_fosterParenting = true;
        inBody(chars);
        m_fosterParenting = false;
    } else {
        insertCharacters(m_pendingTableText);
    }
    m_pendingTableText.clear();
    // The token that ended the run has not been handled yet, so it goes back to the table mode
    // that was active before.
    m_mode = m_originalMode;
    return true;
}

bool HtmlTreeBuilder::inCaption(Token &t) {
    // `</caption>` is used up by closing the caption. The other tags listed here close it too and
    // are then handled again by the table rules, which is why `closes` is the result.
    const bool endCaption = t.type == Type::endTag && t.tag == T::caption;
    const bool closes = (t.type == Type::startTag && oneOf(t.tag, {T::caption, T::col, T::colgroup, T::tbody, T::td,
                                                                   T::tfoot, T::th, T::thead, T::tr})) ||
                        (t.type == Type::endTag && t.tag == T::table);
    if (endCaption || closes) {
        if (!inScope(T::caption, Scope::table))
            return false;
        generateImpliedEndTags();
        popUntil(T::caption);
        clearFormattingToMarker();
        m_mode = Mode::inTable;
        return closes;
    }
    if (t.type == Type::endTag && oneOf(t.tag, {T::body, T::col, T::colgroup, T::html, T::tbody, T::td, T::tfoot,
                                                T::th, T::thead, T::tr}))
        return false;
    return inBody(t);
}

bool HtmlTreeBuilder::inColumnGroup(Token &t) {
    switch (t.type) {
    case Type::characters:
        if (!insertLeadingSpace(t))
            return false;
        // The current element is not a colgroup when a template holds a col directly, as in
        // `<template><col>`.
        if (!currentIs(T::colgroup)) {
            // Each other character is ignored here, whitespace among them still goes in.
            insertSpaceOnly(t.data);
            return false;
        }
        break;
    case Type::comment:
        insertComment(t.data);
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        if (t.tag == T::html)
            return inBody(t);
        if (t.tag == T::col) {
            insertElement(t);
            pop();
            return false;
        }
        if (t.tag == T::template_)
            return inHead(t);
        break;
    case Type::endTag:
        if (t.tag == T::colgroup) {
            if (!currentIs(T::colgroup))
                return false;
            pop();
            m_mode = Mode::inTable;
            return false;
        }
        if (t.tag == T::col)
            return false;
        if (t.tag == T::template_)
            return inHead(t);
        break;
    case Type::endOfFile:
        return inBody(t);
    }
    // In that template case there is no colgroup to close, so the token is ignored rather than
    // repeated without end.
    if (!currentIs(T::colgroup))
        return false;
    pop();
    m_mode = Mode::inTable;
    return true;
}

bool HtmlTreeBuilder::inTableBody(Token &t) {
    if (t.type == Type::startTag) {
        if (t.tag == T::tr) {
            clearStackBackTo({T::tbody, T::tfoot, T::thead, T::template_, T::html});
            insertElement(t);
            m_mode = Mode::inRow;
            return false;
        }
        if (t.tag == T::th || t.tag == T::td) {
            clearStackBackTo({T::tbody, T::tfoot, T::thead, T::template_, T::html});
            // A cell without a row gets one, and is handled again inside it.
            insertImplied(T::tr);
            m_mode = Mode::inRow;
            return true;
        }
    }
    if (t.type == Type::endTag && oneOf(t.tag, {T::tbody, T::tfoot, T::thead})) {
        if (!inScope(t.tag, Scope::table))
            return false;
        // After the scope check this leaves the section on top, and the pop closes it.
        clearStackBackTo({T::tbody, T::tfoot, T::thead, T::template_, T::html});
        pop();
        m_mode = Mode::inTable;
        return false;
    }
    if ((t.type == Type::startTag && oneOf(t.tag, {T::caption, T::col, T::colgroup, T::tbody, T::tfoot, T::thead})) ||
        (t.type == Type::endTag && t.tag == T::table)) {
        // Without an open section the token is dropped; that happens in a template holding rows
        // directly.
        if (!anyInScope({T::tbody, T::thead, T::tfoot}, Scope::table))
            return false;
        clearStackBackTo({T::tbody, T::tfoot, T::thead, T::template_, T::html});
        pop();
        m_mode = Mode::inTable;
        return true;
    }
    if (t.type == Type::endTag &&
        oneOf(t.tag, {T::body, T::caption, T::col, T::colgroup, T::html, T::td, T::th, T::tr}))
        return false;
    // The table rules run while m_mode stays inTableBody, so text and raw text elements return to
    // this mode.
    return inTable(t);
}

bool HtmlTreeBuilder::inRow(Token &t) {
    if (t.type == Type::startTag && (t.tag == T::th || t.tag == T::td)) {
        clearStackBackTo({T::tr, T::template_, T::html});
        insertElement(t);
        m_mode = Mode::inCell;
        // The marker is cleared when the cell ends, so that a b left open in one cell does not
        // affect the next.
        m_formatting.push_back(noHtmlNode);
        return false;
    }
    if (t.type == Type::endTag && t.tag == T::tr) {
        if (!inScope(T::tr, Scope::table))
            return false;
        clearStackBackTo({T::tr, T::template_, T::html});
        pop();
        m_mode = Mode::inTableBody;
        return false;
    }
    if ((t.type == Type::startTag &&
         oneOf(t.tag, {T::caption, T::col, T::colgroup, T::tbody, T::tfoot, T::thead, T::tr})) ||
        (t.type == Type::endTag && t.tag == T::table)) {
        // The row must be in scope before it is popped: in a template that holds cells directly
        // there is none.
        if (!inScope(T::tr, Scope::table))
            return false;
        clearStackBackTo({T::tr, T::template_, T::html});
        pop();
        m_mode = Mode::inTableBody;
        return true;
    }
    if (t.type == Type::endTag && oneOf(t.tag, {T::tbody, T::tfoot, T::thead})) {
        // Both the section and a row must be open. The row is closed here and the section by the
        // next round.
        if (!inScope(t.tag, Scope::table) || !inScope(T::tr, Scope::table))
            return false;
        clearStackBackTo({T::tr, T::template_, T::html});
        pop();
        m_mode = Mode::inTableBody;
        return true;
    }
    if (t.type == Type::endTag && oneOf(t.tag, {T::body, T::caption, T::col, T::colgroup, T::html, T::td, T::th}))
        return false;
    return inTable(t);
}

bool HtmlTreeBuilder::inCell(Token &t) {
    // Closes whichever cell is open, td or th. The modes of the row and the section then deal with
    // the token.
    auto closeCell = [this] {
        generateImpliedEndTags();
        popUntilAny({T::td, T::th});
        clearFormattingToMarker();
        m_mode = Mode::inRow;
    };
    if (t.type == Type::endTag && (t.tag == T::td || t.tag == T::th)) {
        if (!inScope(t.tag, Scope::table))
            return false;
        generateImpliedEndTags();
        popUntil(t.tag);
        clearFormattingToMarker();
        m_mode = Mode::inRow;
        return false;
    }
    if (t.type == Type::startTag &&
        oneOf(t.tag, {T::caption, T::col, T::colgroup, T::tbody, T::td, T::tfoot, T::th, T::thead, T::tr})) {
        // A template holding bare content may reach this mode's rules without a reachable cell;
        // then nothing is closed.
        if (!anyInScope({T::td, T::th}, Scope::table))
            return false;
        closeCell();
        return true;
    }
    if (t.type == Type::endTag && oneOf(t.tag, {T::body, T::caption, T::col, T::colgroup, T::html}))
        return false;
    if (t.type == Type::endTag && oneOf(t.tag, {T::table, T::tbody, T::tfoot, T::thead, T::tr})) {
        // Guards against an end tag for a table part that is not open, which would otherwise close
        // the cell for nothing.
        if (!inScope(t.tag, Scope::table))
            return false;
        closeCell();
        return true;
    }
    return inBody(t);
}

bool HtmlTreeBuilder::inTemplate(Token &t) {
    // The first meaningful tag decides how the template's content is parsed. `<template><tr>`
    // switches to inTableBody, so the row goes straight into the contents without a table. The
    // saved entry is replaced too, so resetInsertionMode returns to this mode after a nested
    // element closes.
    auto switchTo = [this](Mode mode) {
        m_templateModes.back() = mode;
        m_mode = mode;
        return true;
    };
    switch (t.type) {
    case Type::characters: case Type::comment: case Type::doctype:
        return inBody(t);
    case Type::startTag:
        switch (t.tag) {
        case T::base: case T::basefont: case T::bgsound: case T::link: case T::meta: case T::noframes:
        case T::script: case T::style: case T::template_: case T::title:
            return inHead(t);
        case T::caption: case T::colgroup: case T::tbody: case T::tfoot: case T::thead:
            return switchTo(Mode::inTable);
        case T::col:
            return switchTo(Mode::inColumnGroup);
        case T::tr:
            return switchTo(Mode::inTableBody);
        case T::td: case T::th:
            return switchTo(Mode::inRow);
        default:
            return switchTo(Mode::inBody);
        }
    case Type::endTag:
        if (t.tag == T::template_)
            return inHead(t);
        return false;
    case Type::endOfFile:
        // At the end of the input each round closes one template and works out the mode anew,
        // until none is open.
        if (!has(T::template_))
            return false;
        popUntil(T::template_);
        clearFormattingToMarker();
        m_templateModes.pop_back();
        resetInsertionMode();
        return true;
    }
    return false;
}

bool HtmlTreeBuilder::afterBody(Token &t) {
    switch (t.type) {
    case Type::characters:
        // Whitespace after the body still goes into it, as the body is still on the stack.
        if (!leadingSpaceBy(t, Mode::inBody))
            return false;
        break;
    case Type::comment:
        // A comment after `</body>` becomes a child of html, not of the body.
        insertComment(t.data, {m_stack[0], noHtmlNode});
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        if (t.tag == T::html)
            return inBody(t);
        break;
    case Type::endTag:
        if (t.tag == T::html) {
            m_mode = Mode::afterAfterBody;
            return false;
        }
        break;
    case Type::endOfFile:
        return false;
    }
    // Real content after the body reopens it by going back to its mode.
    m_mode = Mode::inBody;
    return true;
}

bool HtmlTreeBuilder::inFrameset(Token &t) {
    // Taken from m_mode because step sends both frameset modes here. Once the outermost frameset
    // is closed, further framesets and frames are ignored.
    const bool after = m_mode == Mode::afterFrameset;
    switch (t.type) {
    case Type::characters:
        insertSpaceOnly(t.data);
        return false;
    case Type::comment:
        insertComment(t.data);
        return false;
    case Type::doctype:
        return false;
    case Type::startTag:
        if (t.tag == T::html)
            return inBody(t);
        if (t.tag == T::noframes)
            return inHead(t);
        if (!after && t.tag == T::frameset) {
            insertElement(t);
            return false;
        }
        if (!after && t.tag == T::frame) {
            insertElement(t);
            pop();
            return false;
        }
        return false;
    case Type::endTag:
        if (after && t.tag == T::html) {
            m_mode = Mode::afterAfterFrameset;
            return false;
        }
        if (!after && t.tag == T::frameset) {
            // With only html on the stack there is no frameset to close.
            if (m_stack.size() == 1)
                return false;
            pop();
            // An inner frameset was closed if its parent is a frameset; the mode changes when the
            // outermost one ends.
            if (!currentIs(T::frameset))
                m_mode = Mode::afterFrameset;
        }
        return false;
    case Type::endOfFile:
        return false;
    }
    return false;
}

bool HtmlTreeBuilder::afterAfter(Token &t) {
    const bool frameset = m_mode == Mode::afterAfterFrameset;
    switch (t.type) {
    case Type::comment:
        // After `</html>` comments belong to the document itself.
        insertComment(t.data, {HtmlDocument::root, noHtmlNode});
        return false;
    case Type::doctype:
        return inBody(t);
    case Type::characters:
        if (frameset) {
            // Whitespace goes where the body rules put it; the rest is dropped.
            m_scratch.clear();
            for (char c : t.data)
                if (isSpace(c))
                    m_scratch.push_back(c);
            if (m_scratch.empty())
                return false;
            Token space = t;
            // A copy of its own, because the body rules use m_scratch as well.
            const std::string spaces = m_scratch;
            space.data = spaces;
            return inBody(space);
        }
        if (!leadingSpaceBy(t, Mode::inBody))
            return false;
        break;
    case Type::startTag:
        if (t.tag == T::html)
            return inBody(t);
        if (frameset && t.tag == T::noframes)
            return inHead(t);
        if (frameset)
            return false;
        break;
    case Type::endOfFile:
        return false;
    case Type::endTag:
        if (frameset)
            return false;
        break;
    }
    // Late content returns to the body, which is still open. The frameset case has returned before
    // this point, except for the whitespace and tags handled above.
    m_mode = Mode::inBody;
    return true;
}

// Builder and tokenizer refer to each other and live for this call. The document does not point
// into `utf8` or `normalised`: the builder copies strings into the arena or uses static names.
HtmlDocument parseHtmlDocument(std::string_view utf8, const HtmlParseOptions &options) {
    // Newlines are normalised before tokenizing: CR LF and lone CR become LF.
    std::string normalised;
    // Input without a CR is tokenized where it lies, without a copy.
    if (utf8.find('\r') != std::string_view::npos) {
        normalised.reserve(utf8.size());
        for (size_t i = 0; i < utf8.size(); ++i) {
            const size_t cr = utf8.find('\r', i);
            const size_t end = cr == std::string_view::npos ? utf8.size() : cr;
            normalised.append(utf8.substr(i, end - i));
            if (cr == std::string_view::npos)
                break;
            normalised.push_back('\n');
            // Skips the LF of a CR LF pair, so "a\r\nb" gives "a\nb": after the CR at index 1 the
            // loop goes on at index 3.
            i = cr;
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        }
        utf8 = normalised;
    }
    HtmlDocument document;
    HtmlTreeBuilder builder(document, options, utf8.size());
    HtmlTokenizer tokenizer(utf8, builder);
    // Must precede the run, since the first raw text element already needs the pointer.
    builder.setTokenizer(&tokenizer);
    tokenizer.run();
    return document;
}

} // namespace zorvi
