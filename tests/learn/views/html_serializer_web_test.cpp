// Our parse-and-serialise round trip against the web engine's own parser and
// serialiser, over the html5lib tree-construction inputs.

#include "app/learn/HtmlSerializer.h"
#include "app/learn/PreviewDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorvi {
namespace {

// Chromium's sandbox cannot start as root; this must happen before the app.
const bool sandboxChecked = [] {
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    }
    return true;
}();

struct TreeCase {
    std::string id; // file name and 1-based number within the file
    std::string data;
};

// Whole-document cases that a parser with scripting disabled (as DOMParser's
// documents are) must build.
std::vector<TreeCase> documentCases() {
    std::vector<TreeCase> cases;
    const QDir dir(QStringLiteral(ZORVI_FIXTURES_DIR "/html5lib-tree-construction"));
    for (const QString &name : dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "cannot read " << name.toStdString();
        const std::string text = file.readAll().toStdString();
        int number = 0;
        std::string data;
        bool inData = false;
        bool usable = true;
        auto finish = [&] {
            if (number > 0 && usable)
                cases.push_back({name.toStdString() + "#" + std::to_string(number), data});
        };
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line == "#data") {
                finish();
                ++number;
                data.clear();
                inData = true;
                usable = true;
                continue;
            }
            if (inData && line == "#errors") {
                inData = false;
                continue;
            }
            if (inData) {
                data += line + "\n";
                continue;
            }
            if (line == "#document-fragment" || line == "#script-on")
                usable = false;
        }
        finish();
    }
    for (auto &c : cases)
        if (!c.data.empty())
            c.data.pop_back(); // the final newline is not part of the input
    return cases;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    timer.start(5);
    if (!done())
        loop.exec();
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

class EnginePage {
public:
    EnginePage() {
        bool loaded = false;
        QObject::connect(&m_page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        m_page.setHtml(QStringLiteral("<!doctype html><title>blank</title>"));
        m_ready = waitFor([&] { return loaded; }, 30000);
    }
    bool ready() const { return m_ready; }

    std::vector<std::string> roundTrip(const std::vector<std::string> &inputs) {
        const std::string script = "(" + std::string(engineRoundTrip) + ")(" + nlohmann::json(inputs).dump() + ")";
        std::optional<QString> answer;
        m_page.runJavaScript(QString::fromStdString(script), [&](const QVariant &value) { answer = value.toString(); });
        if (!waitFor([&] { return answer.has_value(); }, 60000))
            return {};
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

// Inputs where gumbo 0.10's tree differs from the engine's, and why.
const std::map<std::string, std::string> knownDeviations = {
    {"tests11.dat#1", "Chromium 102 no longer camel-cases the SVG attribute viewTarget; gumbo keeps the standard's table"},
    {"tests11.dat#2", "as tests11.dat#1: viewTarget"},
    {"tests11.dat#3", "as tests11.dat#1: viewTarget"},
    {"tests11.dat#9", "Chromium 102 no longer camel-cases the SVG elements altGlyph, altGlyphDef, altGlyphItem and "
                      "glyphRef; gumbo keeps the standard's table"},
    {"tests11.dat#10", "as tests11.dat#9: altGlyph, altGlyphDef, altGlyphItem, glyphRef"},
    {"tests11.dat#11", "as tests11.dat#9: altGlyph, altGlyphDef, altGlyphItem, glyphRef"},
};

TEST(HtmlSerializerWeb, roundTripMatchesTheWebEngineExceptForKnownParserDeviations) {
    std::vector<TreeCase> cases = documentCases();
    ASSERT_GT(cases.size(), 300u);
    int number = 0;
    for (const char *input : serializerInputs)
        cases.push_back({"serializer#" + std::to_string(++number), input});
    EnginePage page;
    ASSERT_TRUE(page.ready());

    std::set<std::string> differing;
    const size_t batch = 100;
    for (size_t first = 0; first < cases.size(); first += batch) {
        std::vector<std::string> inputs;
        for (size_t i = first; i < std::min(cases.size(), first + batch); ++i)
            inputs.push_back(cases[i].data);
        const std::vector<std::string> expected = page.roundTrip(inputs);
        ASSERT_EQ(expected.size(), inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            const TreeCase &c = cases[first + i];
            // Condensed wherever possible, so that the engine checks that path too.
            const std::string ours = serializeHtml(c.data, {}, Condense::always);
            if (ours == expected[i])
                continue;
            differing.insert(c.id);
            if (!knownDeviations.contains(c.id))
                ADD_FAILURE() << c.id << " differs\n input:  " << c.data << "\n ours:   " << ours
                              << "\n engine: " << expected[i];
        }
    }
    for (const auto &[id, why] : knownDeviations)
        EXPECT_TRUE(differing.contains(id)) << id << " now matches; drop it from the known deviations (" << why << ")";
}

} // namespace
} // namespace zorvi
