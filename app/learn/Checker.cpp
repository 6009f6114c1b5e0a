#include "app/learn/Checker.h"

#include "app/learn/EcmaRegex.h"

#include <array>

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

// The whole scan runs in the engine: one call however many tags the text has.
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
            const QString html = strippedText(prior, Html);
            return QVariant(c.call(kTagScan, {c.regex(kTag, kDotAll, true), html}).toBool());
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
