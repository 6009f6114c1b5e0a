// The parser and serialiser on documents where older parsers go wrong, and
// on documents big enough that anything but linear work would not finish.

#include "app/learn/HtmlSerializer.h"
#include "app/learn/HtmlTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvi {
namespace {

std::string body(const std::string &content) { return "<html><head></head><body>" + content + "</body></html>"; }

TEST(HtmlParser, documentsComeBackAsTodaysStandardBuildsThem) {
    struct Case {
        std::string html;
        std::string expected;
    };
    const Case cases[] = {
        // text before </form> stays inside the form
        {"<form>Jméno: <input> (povinné)</form>", body("<form>Jméno: <input> (povinné)</form>")},
        {"<form><label>E-mail <input type=email></label>\n</form>",
         body("<form><label>E-mail <input type=\"email\"></label>\n</form>")},
        // main is a block: a formatting element open across it is split
        {"<b>1<main>2</b>3</main>", body("<b>1</b><main><b>2</b>3</main>")},
        {"<main><i>a</main>b", body("<main><i>a</i></main><i>b</i>")},
        // search and dialog close an open paragraph
        {"<p>a<search>b</search>", body("<p>a</p><search>b</search>")},
        {"<p>a<dialog>b</dialog>", body("<p>a</p><dialog>b</dialog>")},
        // the preview runs scripts, so noscript holds raw text
        {"<p>x<noscript><p>a &amp; b</p></noscript>", body("<p>x<noscript><p>a &amp; b</p></noscript></p>")},
        // old elements that are plain unknown elements today
        {"<isindex prompt=x>y", body("<isindex prompt=\"x\">y</isindex>")},
        {"<menuitem>y", body("<menuitem>y</menuitem>")},
        // character references: legacy names without semicolon, attributes, numbers
        {"<p title='&amp=x &notin;&not1'>&notit; &#x80;&#0;&#x110000;</p>",
         body("<p title=\"&amp;amp=x ∉&amp;not1\">¬it; €\xEF\xBF\xBD\xEF\xBF\xBD</p>")},
        {"<svg viewbox='0 0 1 1'><foreignobject><p>x</p></foreignobject></svg>",
         body("<svg viewBox=\"0 0 1 1\"><foreignObject><p>x</p></foreignObject></svg>")},
        {"a\r\nb\rc", body("a\nb\nc")},
        // in a template's column group other characters are dropped one by one, whitespace among them kept
        {"<template><col>a b\nc</template>", "<html><head><template><col> \n</template></head><body></body></html>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(serializeHtml(c.html), c.expected) << c.html;
}

// The depth of the deepest node below the document.
size_t depthOf(const HtmlDocument &doc) {
    size_t deepest = 0;
    std::vector<HtmlNodeId> path{doc.node(HtmlDocument::root).firstChild};
    while (!path.empty()) {
        const HtmlNodeId id = path.back();
        if (id == noHtmlNode) {
            path.pop_back();
            if (!path.empty())
                path.back() = doc.node(path.back()).nextSibling;
            continue;
        }
        deepest = std::max(deepest, path.size());
        path.push_back(doc.node(id).firstChild);
    }
    return deepest;
}

TEST(HtmlParser, deeplyNestedDocumentsAreBuiltWhole) {
    const size_t depth = 100000;
    struct Case {
        std::string open;
        std::string close;
    };
    const Case cases[] = {{"<div>", "</div>"}, {"<b>", "</b>"}, {"<div><i>", "</i></div>"}, {"<table><tr><td>", ""}};
    for (const Case &c : cases) {
        std::string html;
        for (size_t i = 0; i < depth; ++i)
            html += c.open;
        html += "x";
        for (size_t i = 0; i < depth; ++i)
            html += c.close;
        const HtmlDocument doc = parseHtmlDocument(html);
        EXPECT_GT(depthOf(doc), depth) << c.open;
        const std::string out = serializeHtml(html);
        EXPECT_NE(out.find(">x<"), std::string::npos) << c.open;
    }
}

TEST(HtmlParser, longTextIsOneTextNode) {
    std::string text;
    text.reserve(10 * 1024 * 1024);
    while (text.size() < 10 * 1024 * 1024)
        text += "Žluťoučký kůň úpěl ďábelské ódy &amp; a < b. ";
    const HtmlDocument doc = parseHtmlDocument("<p>" + text + "</p>");
    const HtmlNodeId p = doc.node(doc.childElement(doc.documentElement(), HtmlTag::body)).firstChild;
    ASSERT_TRUE(doc.node(p).isHtml(HtmlTag::p));
    const HtmlNode &content = doc.node(doc.node(p).firstChild);
    ASSERT_EQ(content.kind, HtmlNodeKind::text);
    EXPECT_EQ(content.nextSibling, noHtmlNode);
    EXPECT_EQ(content.data().size(), text.size() - 4 * (text.size() / std::string("Žluťoučký kůň úpěl ďábelské ódy &amp; a < b. ").size()));
}

TEST(HtmlParser, oneTagWithAMillionAttributesKeepsEachNameOnce) {
    const size_t count = 1000000;
    std::string html = "<p";
    for (size_t i = 0; i < count; ++i)
        html += " a" + std::to_string(i) + "=" + std::to_string(i);
    html += " a0=again a999999=again>x";
    const HtmlDocument doc = parseHtmlDocument(html);
    const HtmlNodeId p = doc.node(doc.childElement(doc.documentElement(), HtmlTag::body)).firstChild;
    const auto attributes = doc.attributes(doc.node(p));
    ASSERT_EQ(attributes.size(), count);
    EXPECT_EQ(attributes.front().name, "a0");
    EXPECT_EQ(attributes.front().value, "0");
    EXPECT_EQ(attributes.back().name, "a999999");
    EXPECT_EQ(attributes.back().value, "999999");
}

} // namespace
} // namespace zorvi
