#pragma once

// Serialisation of a parsed document by the HTML standard's fragment
// serialisation algorithm. Everything works on UTF-8; callers convert once at
// the edges.

#include "app/learn/HtmlTree.h"

#include <QString>
#include <span>
#include <string>
#include <string_view>

namespace zorvi {

// Markup written into chosen elements while serialising, as if it were part of
// the tree: right after an element's start tag and right before its end tag.
struct Insertion {
    HtmlNodeId element = noHtmlNode;
    std::string_view afterStartTag;
    std::string_view beforeEndTag;
};

struct SerializeOptions {
    // Text in `noscript` is raw only when scripting is enabled; it must match
    // the flag the tree was parsed with.
    bool scripting = true;
    // The standard's serialiser drops a text's leading newline in pre,
    // textarea and listing on the way back through the parser; writing one
    // extra newline keeps the text as it was.
    bool keepLeadingNewline = false;
    std::span<const Insertion> insertions;
};

// Appends the serialisation of the document's children (doctype, comments,
// the html element) to `out`.
void serializeDocument(const HtmlDocument &doc, const SerializeOptions &options, std::string &out);

// Parses (with the options' scripting flag) and serialises a document as it
// is, with nothing inserted.
std::string serializeHtml(std::string_view utf8, const SerializeOptions &options = {});
QString serializeHtml(const QString &html);

} // namespace zorvi
