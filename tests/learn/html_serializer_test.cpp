/*
 * Compares the HTML serialised with text condensing forced on against the HTML serialised with it
 * off. The full parse is the reference, so no expected output is written down. Inputs come from
 * the fixture files and from documents stitched at random out of fixed pieces. A second test holds
 * inputs that condenseText must turn down, and there too both modes have to agree.
 */
#include "app/learn/HtmlSerializer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <random>
#include <string>
#include <vector>

namespace zorvi {
namespace {

// Every #data input of the html5lib tree tests, fragment and scripting cases included.
std::vector<std::string> treeInputs() {
    std::vector<std::string> inputs;
    // A missing directory gives an empty list and no error here; the check on the number of inputs
    // in the test catches that.
    const QDir dir(QStringLiteral(ZORVI_FIXTURES_DIR "/html5lib-tree-construction"));
    for (const QString &name : dir.entryList({QStringLiteral("*.dat")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QList<QByteArray> lines = file.readAll().split('\n');
        std::string data;
        bool inData = false;
        for (const QByteArray &line : lines) {
            if (line == "#data") {
                inData = true;
                data.clear();
            } else if (inData && line == "#errors") {
                inData = false;
                // Each data line was added with a line break, so the last one is surplus: the
                // lines "a" and "b" give "a\nb\n" and become "a\nb". A case without data lines
                // stays empty, and pop_back on an empty string would be undefined.
                if (!data.empty())
                    data.pop_back();
                inputs.push_back(data);
            } else if (inData) {
                data += line.toStdString() + "\n";
            }
        }
    }
    return inputs;
}

// Documents stitched from pieces that stress where text ends and markup
// begins: raw-text elements, comments in their odd forms, references,
// quotes, foreign content, tables, cut-off tags.
std::vector<std::string> stitchedInputs() {
    // Pieces are joined without separators, so a cut-off one changes the meaning of what follows:
    // an unclosed title quote swallows text up to the next double quote. The piece with a NUL
    // gives its length, 8, because a string built from the plain literal would end at the NUL.
    const std::vector<std::string> pieces = {
        "<p>", "</p>", "<div class=\"a b\">", "</div>", "<b>", "</b>", "<i>", "</i>", "<a href='x?a=1&b=2'>", "</a>",
        "<table>", "<tr>", "<td>", "</td>", "</table>", "<select>", "<option>", "</select>", "<svg>", "</svg>",
        "<math>", "<script>", "</script>", "</SCRIPT >", "<style>", "</style>", "<title>", "</title>", "<textarea>",
        "</textarea>", "<xmp>", "</xmp>", "<iframe>", "</iframe>", "<noembed>", "</noembed>", "<noframes>",
        "</noframes>", "<noscript>", "</noscript>", "<plaintext>", "<template>", "</template>", "<pre>", "</pre>",
        "<frameset>", "<input type=hidden>", "<input type='text' value=\"a > b\">", "<head>", "<body>", "<html>",
        "</html>", "</body>", "<!DOCTYPE html>", "<!-- note -->", "<!-->", "<!--->", "<!-- a --!> b", "<!--",
        "-->", "<!x>", "<?php x ?>", "</", "</>", "</ x>", "<", ">", "<3", "&amp;", "&", "&#x41;", "&#65", "&notit;",
        "&nbsp;", "\u00a0", "Žluťoučký kůň úpěl", " hello world ", "  ", "\n", "\r\n", "\t", "\"quoted\"",
        "'single'", "a = b", "x < y", "<p title=\"unclosed", "<p title='a>b' class=c>", "<img src=a alt=\"\">",
        "<br/>", "<!--<script>", "<script><!--", "if (a<b) {}", "</styl", "</stylex>", "<tbody>", "<caption>",
        "<colgroup>", "<col>", "<li>", "<ul>", "<h1>", "</h2>", "<form>", "<button>", "😀 emoji", "\u2028",
        std::string("nul\0here", 8), "<em title=x>", "<image>", "<isindex prompt='Hledej'>",
        "<input type=\"hidden\">", "<input TYPE='hidden' value='schovaný text'>", "<col span=\"2\">", "</colgroup>",
        "<frame>", "<p title=\"x\r\ny\">", "\rtext", "\f", "<textarea>\nfirst line", "<pre>\n\ntext",
        "<p title=\"a &amp; b &quot; c\">", "<listing>", "<mi>", "<foreignObject>", "<desc>", "<font color=red>",
    };
    // The fixed seed makes a failing input come back on the next run with the same standard
    // library; the distributions may give other values in another one.
    std::mt19937 random(20261220);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 60);
    std::vector<std::string> inputs;
    for (int i = 0; i < 5000; ++i) {
        std::string input;
        // The length is drawn once, when the loop starts, so an input has 1 to 60 pieces.
        for (int n = length(random); n > 0; --n)
            input += pieces[pick(random)];
        inputs.push_back(input);
    }
    return inputs;
}

TEST(HtmlSerializer, condensedTextSerialisesExactlyAsTheFullParse) {
    std::vector<std::string> inputs = treeInputs();
    ASSERT_GT(inputs.size(), 400u);
    const std::vector<std::string> stitched = stitchedInputs();
    inputs.insert(inputs.end(), stitched.begin(), stitched.end());
    int condensed = 0;
    for (const std::string &input : inputs) {
        CondensedText text;
        // This call only counts how often condensing takes place; its text is not passed on to the
        // serialiser calls below.
        if (condenseText(input, text, Condense::always))
            ++condensed;
        ASSERT_EQ(serializeHtml(input, {}, Condense::always), serializeHtml(input, {}, Condense::never)) << input;
    }
    // The comparison means something only if condensing happened often.
    EXPECT_GT(condensed, int(inputs.size()) / 2);
}

TEST(HtmlSerializer, inputsThatCouldHoldMarkersAreNotCondensed) {
    // All four hold a code point from the private-use planes 15 and 16: U+F0000 as raw UTF-8 and
    // as a hexadecimal reference, 1048576, which is U+100000, and U+10FFFD in an attribute.
    // References count too, because parsing turns them into the character.
    const std::string cases[] = {
        "<p>some longer text \xF3\xB0\x80\x80 here</p>",
        "<p>some longer text &#xF0000; here</p>",
        "<p>some longer text &#1048576; here</p>",
        "<p title='&#x10FFFD;'>some longer text here</p>",
    };
    for (const std::string &input : cases) {
        CondensedText text;
        EXPECT_FALSE(condenseText(input, text, Condense::always)) << input;
        // Even when condensing is asked for, an input that was turned down must serialise as in
        // the full parse.
        EXPECT_EQ(serializeHtml(input, {}, Condense::always), serializeHtml(input, {}, Condense::never)) << input;
    }
}

} // namespace
} // namespace zorvi
