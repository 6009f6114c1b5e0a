#include "app/learn/Checker.h"

#include "app/learn/EcmaRegex.h"

#include <algorithm>
#include <vector>

namespace zorvi {

namespace {

const QString kDefaultLabel = QStringLiteral("Zkontrolovat zadání");
const QString kNeverMatches = QStringLiteral("(?!)");
const QString kMet = QStringLiteral("✓ ");
const QString kNotMet = QStringLiteral("✕ ");
const QString kInvalidRule = QStringLiteral("✕ Neplatné pravidlo kontroly: ");
const QString kTagLine = QStringLiteral("✕ Zkontroluj uzavírání HTML značek");
const QString kNoRules = QStringLiteral("✕ Toto zadání zatím nemá pravidlo kontroly.");

const QString kHtmlComment = QStringLiteral("<!--.*?-->");
const QString kBlockComment = QStringLiteral("/\\*.*?\\*/");
const QString kLineComment = QStringLiteral("^\\s*//.*$");
const QString kTag = QStringLiteral("<(/?)([A-Za-z][\\w:-]*)\\b[^>]*>");

constexpr RegexOptions kDotAll{.ignoreCase = false, .dotAll = true, .multiline = false};
constexpr RegexOptions kMultiLine{.ignoreCase = false, .dotAll = false, .multiline = true};
constexpr RegexOptions kRule{.ignoreCase = true, .dotAll = true, .multiline = false};

// The same matches as kTag, with the last character before ">" captured when
// it is "/" (a self-closing tag): the lazy [^>]*? still ends at the first ">".
const QString kTagWithSelfClosing = QStringLiteral("<(/?)([A-Za-z][\\w:-]*)\\b[^>]*?(/?)>");

// One native pass turns every tag into U+0000, "/" when closing, the name, "/"
// when self-closing, U+0001; the stack then runs in C++. Valid only for texts
// without U+0000, which then marks nothing but a tag.
const QString kTagTokens = QStringLiteral(
    "(function (re, s) { return s.replace(re, '\\u0000$1$2$3\\u0001'); })");

// The same scan as a loop in the engine, for texts that hold U+0000.
const QString kTagScan = QStringLiteral(R"JS(
(function (re, s) {
  var voids = { area: 1, base: 1, br: 1, col: 1, embed: 1, hr: 1, img: 1, input: 1,
                link: 1, meta: 1, param: 1, source: 1, track: 1, wbr: 1 };
  var own = Object.prototype.hasOwnProperty;
  var stack = [], m;
  re.lastIndex = 0;
  while ((m = re.exec(s)) !== null) {
    var name = m[2].toLowerCase();
    var whole = m[0];
    if (own.call(voids, name) || whole.charAt(whole.length - 2) === '/')
      continue;
    if (m[1] !== '/') {
      stack.push(name);
    } else if (stack.length > 0 && stack[stack.length - 1] === name) {
      stack.pop();
    } else {
      return false;
    }
  }
  return stack.length === 0;
})
)JS");

// Steps 0..2 strip the three panes; a rule reads its pane's outcome.
enum Pane { Html, Css, Js, PaneCount };

int paneOf(const QString &source) {
    if (source == u"html")
        return Html;
    if (source == u"css")
        return Css;
    if (source == u"js")
        return Js;
    return -1;
}

QString strippedText(const std::vector<StepOutcome> &prior, int pane) {
    if (pane < 0)
        return QString();
    const StepOutcome &o = prior[size_t(pane)];
    if (o.status != RegexStatus::Ok)
        throw RegexFault{QStringLiteral("comment stripping failed: ") + o.error};
    return o.value.toString();
}

bool isVoidElement(QStringView name) {
    static const QStringList voids = {
        QStringLiteral("area"), QStringLiteral("base"),  QStringLiteral("br"),    QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),   QStringLiteral("img"),   QStringLiteral("input"),
        QStringLiteral("link"), QStringLiteral("meta"),  QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"),
    };
    for (const QString &v : voids)
        if (name.compare(v, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool tagsBalanced(RegexContext &c, const QString &html) {
    if (html.contains(QChar(0)))
        return c.call(kTagScan, {c.regex(kTag, kDotAll, true), html}).toBool();
    const QString tokens = c.call(kTagTokens, {c.regex(kTagWithSelfClosing, kDotAll, true), html}).toString();
    std::vector<QStringView> stack;
    const QChar *p = tokens.constData();
    const QChar *const end = p + tokens.size();
    for (;;) {
        p = std::find(p, end, QChar(0));
        if (p == end)
            break;
        const QChar *close = std::find(++p, end, QChar(1));
        QStringView token(p, close);
        p = close;
        const bool closing = token.startsWith(u'/');
        const bool selfClosing = token.endsWith(u'/');
        const QStringView name = token.mid(closing ? 1 : 0, token.size() - (closing ? 1 : 0) - (selfClosing ? 1 : 0));
        if (selfClosing || isVoidElement(name))
            continue;
        if (!closing)
            stack.push_back(name);
        else if (!stack.empty() && stack.back().compare(name, Qt::CaseInsensitive) == 0)
            stack.pop_back();
        else
            return false;
    }
    return stack.empty();
}

} // namespace

QStringList evaluateLesson(const Lesson &lesson, const CodeFiles &files) {
    std::vector<RegexStep> steps;
    steps.reserve(PaneCount + lesson.validation.size() + 1);
    steps.push_back([html = files.html](RegexContext &c, const auto &) {
        return QVariant(c.replaceAll(kHtmlComment, kDotAll, html, QString()));
    });
    steps.push_back([css = files.css](RegexContext &c, const auto &) {
        return QVariant(c.replaceAll(kBlockComment, kDotAll, css, QString()));
    });
    steps.push_back([js = files.js](RegexContext &c, const auto &) {
        const QString noBlocks = c.replaceAll(kBlockComment, kDotAll, js, QString());
        return QVariant(c.replaceAll(kLineComment, kMultiLine, noBlocks, QString()));
    });

    QStringList labels;
    for (const ValidationRule &rule : lesson.validation) {
        labels.append(rule.contains(QStringLiteral("label")) ? rule.value(QStringLiteral("label")) : kDefaultLabel);
        const int pane = paneOf(rule.value(QStringLiteral("source")));
        const QString pattern =
            rule.contains(QStringLiteral("pattern")) ? rule.value(QStringLiteral("pattern")) : kNeverMatches;
        steps.push_back([pane, pattern](RegexContext &c, const std::vector<StepOutcome> &prior) {
            return QVariant(c.search(pattern, kRule, strippedText(prior, pane)));
        });
    }

    const bool tagCheck = lesson.mode == u"HTML";
    if (tagCheck) {
        steps.push_back([](RegexContext &c, const std::vector<StepOutcome> &prior) {
            return QVariant(tagsBalanced(c, strippedText(prior, Html)));
        });
    }

    const std::vector<StepOutcome> outcomes = runRegexSteps(std::move(steps));

    QStringList lines;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const StepOutcome &o = outcomes[size_t(PaneCount + i)];
        if (o.status != RegexStatus::Ok)
            lines.append(kInvalidRule + labels[i]);
        else
            lines.append((o.value.toBool() ? kMet : kNotMet) + labels[i]);
    }
    if (tagCheck) {
        // A scan that could not finish cannot vouch for the nesting either.
        const StepOutcome &o = outcomes.back();
        if (o.status != RegexStatus::Ok || !o.value.toBool())
            lines.append(kTagLine);
    }
    if (lines.isEmpty())
        lines.append(kNoRules);
    return lines;
}

bool lessonPassed(const QStringList &lines) {
    if (lines.isEmpty())
        return false;
    for (const QString &line : lines)
        if (!line.startsWith(u'✓'))
            return false;
    return true;
}

} // namespace zorvi
