// Our parse-and-serialise round trip against the web engine's own parser and
// serialiser, over the html5lib tree-construction inputs.

#include "app/learn/HtmlSerializer.h"
#include "app/learn/PreviewDocument.h"
#include "tests/support/TreeConstructionCases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorvi {
namespace {

// Chromium's sandbox cannot start as root; this must happen before the app.
const bool sandboxChecked = [] {
    // The constant exists for its initialiser's side effect on the environment. Static
    // initialisation runs it without a call from any test.
    if (geteuid() == 0) {
        // Flags already set are kept and the new one is appended. With the variable unset, "" + "
        // --no-sandbox" is trimmed to "--no-sandbox".
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // The check keeps the flag from being added twice when the environment already carries it.
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    }
    return true;
}();

// The id is the key into knownDeviations and the set of differing cases, so two cases must not
// share one. The data is a std::string because one stitched piece contains a NUL, at which a C
// string would end.
struct TreeCase {
    std::string id;
    std::string data;
};

// Whole-document cases that a parser with scripting disabled (as DOMParser's
// documents are) must build.
std::vector<TreeCase> documentCases() {
    // Fragment cases are left out because both sides of the comparison parse whole documents. The
    // order of the corpus is kept.
    std::vector<TreeCase> cases;
    for (const testkit::TreeConstructionCase &c : testkit::treeConstructionCases())
        if (!c.fragment && !c.scriptingOnly)
            cases.push_back({c.id, c.data});
    return cases;
}

// Runs a nested event loop until the condition holds or the time is up. The web engine reports
// through Qt's event loop, so blocking the thread instead would keep the awaited callback from
// arriving. The condition is called repeatedly and must therefore be cheap and free of side
// effects.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    QEventLoop loop;
    QTimer timer;
    // The loop is the context object of this connection and of the single shot below, so neither
    // can fire into it after it is destroyed.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    timer.start(5);
    // A condition that already holds skips the loop altogether, so no polling interval is lost.
    if (!done())
        loop.exec();
    // Asking once more, instead of remembering why the loop ended, gives false after a timeout and
    // still true if the condition came to hold at the last moment.
    return done();
}

// The engine's serialisation of each input parsed as a document: the
// doctype, comments and outerHTML of the document's children.
const char *engineRoundTrip = R"JS(
(inputs) => JSON.stringify(inputs.map(s => {
  const d = new DOMParser().parseFromString(s, 'text/html');
  let out = '';
  for (const n of d.childNodes) {
    if (n.nodeType === Node.DOCUMENT_TYPE_NODE) out += '<!DOCTYPE ' + n.name + '>';
    else if (n.nodeType === Node.COMMENT_NODE) out += '<!--' + n.data + '-->';
    else out += n.outerHTML;
  }
  return out;
})))JS";

// Keeps one blank page alive as the place where engineRoundTrip runs. Callers check ready() once
// and then send any number of batches through roundTrip().
class EnginePage {
public:
    // setHtml() only starts the load, so the constructor waits for loadFinished. A load reported
    // as failed leaves the flag false, is waited out for the full 30 s and ends with ready()
    // returning false.
    EnginePage() {
        bool loaded = false;
        QObject::connect(&m_page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        m_page.setHtml(QStringLiteral("<!doctype html><title>blank</title>"));
        m_ready = waitFor([&] { return loaded; }, 30000);
    }
    bool ready() const { return m_ready; }

    // Returns one serialisation for each input, in the same order, or an empty vector when the
    // engine gives no answer within 60 s. The caller tells the two apart by comparing the sizes.
    std::vector<std::string> roundTrip(const std::vector<std::string> &inputs) {
        // The inputs travel as a JSON array, which is also a JavaScript literal: quotes, line ends
        // and NUL arrive escaped and need no quoting of our own. dump() throws on invalid UTF-8,
        // so the inputs must be valid.
        const std::string script = "(" + std::string(engineRoundTrip) + ")(" + nlohmann::json(inputs).dump() + ")";
        // The optional separates "not answered yet" from an answer that happens to be an empty
        // string.
        std::optional<QString> answer;
        m_page.runJavaScript(QString::fromStdString(script), [&](const QVariant &value) { answer = value.toString(); });
        if (!waitFor([&] { return answer.has_value(); }, 60000))
            return {};
        // The script returns a single JSON text, not an array, so only a string has to pass
        // through QVariant. Text that is not JSON makes parse() throw.
        return nlohmann::json::parse(answer->toStdString()).get<std::vector<std::string>>();
    }

private:
    QWebEnginePage m_page;
    bool m_ready = false;
};

// Inputs aimed at the serialiser's own rules, beyond what the tree tests stress.
const char *const serializerInputs[] = {
    "<p title='a\"b&amp;c\u00a0d<e>f'>x&amp;y\u00a0z &lt;w&gt; \"q\" 'r'</p>",
    "<!--before--><!DOCTYPE html><!-- after --><html><!--in--><body><!--x-->y</body></html><!--end-->",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><p>x",
    "<!doctype><p>x",
    "<style>a > b { content: \"&amp;<\" }</style><script>if (a < b && c) {}</script>"
    "<xmp><b>&amp;</b></xmp><iframe><p>&amp;</iframe><noembed><b>&</noembed><noframes><i>&</noframes>",
    "<noscript><p>a &amp; <b>b</b></p></noscript><plaintext>x < y & </plaintext>",
    "<head><noscript><link rel=x><style>p{}</style></noscript></head>",
    "<template><tr><td>1</td></tr><template><li>x</li></template></template><table><template><td>y</template></table>",
    "<pre>\n\nx</pre><textarea>\n\ny &amp;</textarea><listing>\nz</listing><pre>\nw</pre>",
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' xml:lang='cs'>"
    "<a xlink:href='#a' xlink:title='t'><![CDATA[x < y & z]]></a><foreignObject><p>p</p></foreignObject>"
    "<style>a<b</style><clipPath clippathunits='u'/></svg>",
    "<math definitionurl='u' xlink:href='h'><mi>x</mi><annotation-xml encoding='text/html'><p>p</p>"
    "</annotation-xml></math>",
    "<br/><img src=a.png alt=''><input type=checkbox checked><hr><wbr><area><col><embed><source><track><param>",
    "<my-element data-x=1><x-y>text</x-y></my-element><P CLASS=A>Č</P><a href=\"?a=1&b=2\">ř</a>",
    "<table><tr><td>1<td>2</table>x<b>y<i>z</b>w</i>",
    "<select><option>1<option selected>2</select><frameset>",
    "<frameset><frame src=a><noframes><p>&amp;</noframes></frameset>",
    "<p>\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148 \U0001F600 \u2028 \u00a0</p>",
};

// Learner-like documents stitched from pieces that stress where text ends
// and markup begins: raw-text elements, comments in their odd forms,
// references, quotes, foreign content, tables, cut-off tags. (No select:
// its parsing rules changed after Chromium 102, see below.)
std::vector<TreeCase> stitchedCases() {
    // The pieces are unbalanced on purpose: most of what the parser has to repair arises where two
    // of them meet. The NUL piece needs its explicit length of 8, since the literal would
    // otherwise be cut after "nul".
    const std::vector<std::string> pieces = {
        "<p>", "</p>", "<div class=\"a b\">", "</div>", "<b>", "</b>", "<i>", "</i>", "<a href='x?a=1&b=2'>", "</a>",
        "<table>", "<tr>", "<td>", "</td>", "</table>", "<svg>", "</svg>",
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
    // The fixed seed makes a name such as stitched#17 stand for the same input on every run with
    // the same standard library. Adding, removing or moving a piece changes what the numbers refer
    // to.
    std::mt19937 random(20261221);
    // Both bounds of this distribution are inclusive, hence size() - 1; size() itself would index
    // past the end.
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    // The lower bound of 1 rules out empty inputs.
    std::uniform_int_distribution<int> length(1, 60);
    std::vector<TreeCase> cases;
    for (int i = 1; i <= 3000; ++i) {
        std::string input;
        // The length is drawn once, before the pieces. For a length of 3 the generator is asked
        // for one length and then three picks, so the order of these calls is part of what the
        // seed determines.
        for (int n = length(random); n > 0; --n)
            input += pieces[pick(random)];
        cases.push_back({"stitched#" + std::to_string(i), input});
    }
    return cases;
}

// Inputs where our tree differs from the engine's, and why. Qt 6.4's engine
// (Chromium 102) is older than the parsing rules for select that today's
// standard has: a select now keeps formatting elements, svg, math,
// plaintext and keygen inside it, where Chromium 102 drops them or closes the
// select. Newer engines follow the standard, so the standard wins.
const std::map<std::string, std::string> knownDeviations = {
    {"tests11.dat#1", "Chromium 102 no longer camel-cases the SVG attribute viewTarget; the standard's table still does"},
    {"tests11.dat#2", "as tests11.dat#1: viewTarget"},
    {"tests11.dat#3", "as tests11.dat#1: viewTarget"},
    {"tests11.dat#9", "Chromium 102 no longer camel-cases the SVG elements altGlyph, altGlyphDef, altGlyphItem and "
                      "glyphRef; the standard's table still does"},
    {"tests11.dat#10", "as tests11.dat#9: altGlyph, altGlyphDef, altGlyphItem, glyphRef"},
    {"tests11.dat#11", "as tests11.dat#9: altGlyph, altGlyphDef, altGlyphItem, glyphRef"},
    {"tests1.dat#30", "select keeps <b> inside it; Chromium 102 drops it"},
    {"tests1.dat#100", "as tests1.dat#30: <b> inside select"},
    {"tests10.dat#4", "select keeps <svg> inside it; Chromium 102 drops it"},
    {"tests10.dat#5", "as tests10.dat#4: <svg> inside an option"},
    {"tests10.dat#17", "as tests10.dat#4: <svg> and <p> inside a select in a table cell"},
    {"tests10.dat#18", "as tests10.dat#4: <svg> and <p> inside a select fostered out of a table"},
    {"tests18.dat#14", "select keeps <plaintext> inside it; Chromium 102 drops it"},
    {"tests18.dat#15", "as tests18.dat#14, in a select fostered out of a table"},
    {"tests7.dat#34", "<keygen> is an ordinary void element inside select; Chromium 102 closes the select for it"},
    {"tests9.dat#5", "select keeps <math> inside it; Chromium 102 drops it"},
    {"tests9.dat#6", "as tests9.dat#5: <math> inside an option"},
    {"tests9.dat#18", "as tests9.dat#5: <math> and <p> inside a select in a table cell"},
    {"tests9.dat#19", "as tests9.dat#5: <math> and <p> inside a select fostered out of a table"},
};

// Checks in both directions: a difference that is not listed fails, and so does a listed case that
// no longer differs. The three sources of cases are joined into one list, so they share the
// comparison and the set of differing ids.
TEST(HtmlSerializerWeb, roundTripMatchesTheWebEngineExceptForKnownParserDeviations) {
    std::vector<TreeCase> cases = documentCases();
    // Guards against a corpus that was not found or was read only in part, which would let the
    // test pass while comparing very little.
    ASSERT_GT(cases.size(), 300u);
    int number = 0;
    for (const char *input : serializerInputs)
        cases.push_back({"serializer#" + std::to_string(++number), input});
    const std::vector<TreeCase> stitched = stitchedCases();
    cases.insert(cases.end(), stitched.begin(), stitched.end());
    EnginePage page;
    ASSERT_TRUE(page.ready());

    // Collects listed and unlisted differences alike; the loop at the end needs the listed ones.
    std::set<std::string> differing;
    // Each batch is one script call with its own 60 s limit, so the limit does not have to cover
    // the whole list.
    const size_t batch = 100;
    for (size_t first = 0; first < cases.size(); first += batch) {
        std::vector<std::string> inputs;
        // The minimum shortens the last batch: with 250 cases the batches start at 0, 100 and 200,
        // and the last one ends at 250 rather than 300.
        for (size_t i = first; i < std::min(cases.size(), first + batch); ++i)
            inputs.push_back(cases[i].data);
        const std::vector<std::string> expected = page.roundTrip(inputs);
        // Must stop the test, because the loop below indexes the answers by input. A timeout shows
        // up here as 0 against the size of the batch.
        ASSERT_EQ(expected.size(), inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Entry i of the answers belongs to case first + i: entry 7 of the batch starting at
            // 200 is case 207.
            const TreeCase &c = cases[first + i];
            // DOMParser's documents have scripting disabled.
            SerializeOptions options;
            options.scripting = false;
            const std::string ours = serializeHtml(c.data, options);
            if (ours == expected[i])
                continue;
            // Recorded before the lookup, so that a known deviation counts as still present. The
            // failure below is not fatal, and one run therefore reports every unlisted difference
            // it reaches.
            differing.insert(c.id);
            if (!knownDeviations.contains(c.id))
                ADD_FAILURE() << c.id << " differs\n input:  " << c.data << "\n ours:   " << ours
                              << "\n engine: " << expected[i];
        }
    }
    // A stale entry would hide a later regression in that case. An entry whose id matches no case
    // that was run fails here too.
    for (const auto &[id, why] : knownDeviations)
        EXPECT_TRUE(differing.contains(id)) << id << " now matches; drop it from the known deviations (" << why << ")";
}

} // namespace
} // namespace zorvi
