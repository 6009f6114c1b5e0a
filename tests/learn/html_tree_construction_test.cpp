// The parser against the html5lib tree-construction cases: every whole
// document (fragment cases and those for a parser without scripting aside)
// must build the tree the case expects.

#include "app/learn/HtmlTree.h"
#include "tests/support/TreeConstructionCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorvi {
namespace {

// The tree in the cases' notation.
std::string dump(const HtmlDocument &doc) {
    std::string out;
    // next is the node still to be written at this depth, or noHtmlNode when its siblings are used
    // up. An explicit stack keeps deep documents from using up the call stack.
    struct Frame {
        HtmlNodeId next;
        int depth;
    };
    std::vector<Frame> stack{{doc.node(HtmlDocument::root).firstChild, 0}};
    auto line = [&](int depth, const std::string &text) {
        // The break goes before each line but the first, so the result has no trailing one that
        // would upset the comparison.
        if (!out.empty())
            out += '\n';
        out += "| " + std::string(size_t(depth) * 2, ' ') + text;
    };
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == noHtmlNode) {
            stack.pop_back();
            continue;
        }
        // frame refers into the vector, and a push_back below may move its elements. The id and
        // depth are therefore copied, and the frame is moved on to the next sibling, before
        // anything is pushed.
        const HtmlNodeId id = frame.next;
        const int depth = frame.depth;
        const HtmlNode &node = doc.node(id);
        frame.next = node.nextSibling;
        switch (node.kind) {
        case HtmlNodeKind::doctype: {
            std::string text = "<!DOCTYPE " + std::string(node.name());
            // Both identifiers are written as soon as one is present, so a doctype with only a
            // system identifier shows an empty public one before it.
            if (!doc.doctypePublicId().empty() || !doc.doctypeSystemId().empty())
                text += " \"" + std::string(doc.doctypePublicId()) + "\" \"" + std::string(doc.doctypeSystemId()) + "\"";
            line(depth, text + ">");
            break;
        }
        case HtmlNodeKind::comment:
            line(depth, "<!-- " + std::string(node.data()) + " -->");
            break;
        case HtmlNodeKind::text:
            line(depth, "\"" + std::string(node.data()) + "\"");
            break;
        case HtmlNodeKind::element: {
            const char *prefix = node.ns == HtmlNamespace::svg ? "svg " : node.ns == HtmlNamespace::mathml ? "math " : "";
            line(depth, "<" + std::string(prefix) + std::string(node.name()) + ">");
            std::vector<std::string> attributes;
            for (const HtmlAttribute &a : doc.attributes(node)) {
                const char *ns = a.ns == AttributeNamespace::xlink   ? "xlink "
                                 : a.ns == AttributeNamespace::xml   ? "xml "
                                 : a.ns == AttributeNamespace::xmlns ? "xmlns "
                                                                     : "";
                attributes.push_back(ns + std::string(a.name) + "=\"" + std::string(a.value) + "\"");
            }
            // Sorting makes the result independent of the order in the source: b and then a is
            // written as a and then b. The namespace prefix is part of the sorted text.
            std::sort(attributes.begin(), attributes.end());
            for (const std::string &a : attributes)
                line(depth + 1, a);
            if (node.isHtml(HtmlTag::template_)) {
                line(depth + 1, "content");
                const HtmlNodeId contents = doc.templateContents(id);
                const HtmlNodeId first = contents == noHtmlNode ? noHtmlNode : doc.node(contents).firstChild;
                // The contents hang on a node of their own, not among the children. Their frame is
                // pushed last and so is written first, two levels down and right below the
                // "content" line; ordinary children follow one level down. Without contents the
                // frame starts at noHtmlNode and is dropped at once.
                stack.push_back({node.firstChild, depth + 1});
                stack.push_back({first, depth + 2});
            } else {
                stack.push_back({node.firstChild, depth + 1});
            }
            break;
        }
        // These kinds have no line of their own: the walk starts at the root's first child and
        // enters template contents through theirs.
        case HtmlNodeKind::document:
        case HtmlNodeKind::templateContents:
            break;
        }
    }
    return out;
}

// Cases whose expected tree this parser does not build, and why.
const std::map<std::string, std::string> knownDifferences = {};

TEST(HtmlTreeConstruction, everyWholeDocumentCaseBuildsTheExpectedTree) {
    std::set<std::string> differing;
    size_t count = 0;
    for (const testkit::TreeConstructionCase &c : testkit::treeConstructionCases()) {
        if (c.fragment || c.scriptingNever)
            continue;
        ++count;
        const std::string ours = dump(parseHtmlDocument(c.data));
        if (ours == c.expected)
            continue;
        // Listed cases are recorded as well, so that the loop at the end can spot an entry that
        // matches by now. ADD_FAILURE does not stop the test, so one run shows all differing
        // cases.
        differing.insert(c.id);
        if (!knownDifferences.contains(c.id))
            ADD_FAILURE() << c.id << " differs\ninput:\n" << c.data << "\nexpected:\n" << c.expected << "\nours:\n" << ours;
    }
    // Guards against a run that passes because few or no cases were loaded.
    EXPECT_GT(count, 1100u);
    for (const auto &[id, why] : knownDifferences)
        EXPECT_TRUE(differing.contains(id)) << id << " now matches; drop it from the known differences (" << why << ")";
}

} // namespace
} // namespace zorvi
