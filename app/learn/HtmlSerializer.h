#pragma once

// HTML parsing (gumbo, the standard's tree construction) and our own
// serialiser of the resulting tree by the standard's fragment serialisation
// algorithm. Everything works on UTF-8; callers convert once at the edges.

#include "app/learn/TextCondenser.h"

#include <QString>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace zorvi {

// One parsed document. The tree and every string in it live in an arena that
// goes away with this object; the source text must outlive it too.
class ParsedHtml {
public:
    // Parses `utf8` as a whole document. Throws ZorviError when the parser
    // fails. Condensing lets inert text skip the parser (TextCondenser.h);
    // the serialisation is the same either way.
    explicit ParsedHtml(std::string_view utf8, Condense condense = Condense::whenItPays);
    ~ParsedHtml();
    ParsedHtml(const ParsedHtml &) = delete;
    ParsedHtml &operator=(const ParsedHtml &) = delete;

    const GumboInternalNode *document() const;
    // The document element (`html`), or null when there is none.
    const GumboInternalNode *documentElement() const;
    // What the parser read (offsets in the tree point into it).
    std::string_view source() const { return m_source; }
    // The text runs that markers in the tree stand for; empty when none.
    const std::vector<std::string_view> &runs() const { return m_condensed.runs; }

private:
    struct Arena;
    std::unique_ptr<Arena> m_arena;
    CondensedText m_condensed;
    std::string_view m_source;
    GumboInternalOutput *m_output = nullptr;
};

// Markup written into chosen elements while serialising, as if it were part of
// the tree: right after an element's start tag and right before its end tag.
struct Insertion {
    const GumboInternalNode *element = nullptr;
    std::string_view afterStartTag;
    std::string_view beforeEndTag;
};

struct SerializeOptions {
    // Text in `noscript` is raw only when scripting is enabled; gumbo builds
    // its tree with scripting disabled, so that is the matching default.
    bool scripting = false;
    // The standard's serialiser drops a text's leading newline in pre,
    // textarea and listing on the way back through the parser; writing one
    // extra newline keeps the text as it was.
    bool keepLeadingNewline = false;
    std::span<const Insertion> insertions;
};

// Appends the serialisation of the document's children (doctype, comments,
// the html element) to `out`.
void serializeDocument(const ParsedHtml &doc, const SerializeOptions &options, std::string &out);

// Parses and serialises a document as it is, with nothing inserted.
std::string serializeHtml(std::string_view utf8, const SerializeOptions &options = {},
                          Condense condense = Condense::whenItPays);
QString serializeHtml(const QString &html);

} // namespace zorvi
