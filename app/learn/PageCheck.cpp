#include "app/learn/PageCheck.h"

#include "app/learn/CheckRunner.h"
#include "app/learn/CssSyntax.h"
#include "app/learn/PreviewDocument.h"
#include "app/platform/ZorviError.h"

#include <QCoro/QCoroTimer>
#include <algorithm>
#include <chrono>
#include <optional>

namespace zorvi {

namespace {

const QString kHungLine = QStringLiteral("✕ Stránka se zasekla — zkontroluj cykly.");
constexpr std::chrono::milliseconds kPollInterval{10};
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 600;
constexpr char kBlankDocument[] = "<!doctype html>";
constexpr int kEmptyAfterMs = 2000;

// Runs before the page's own scripts in every document of the check's page.
// It keeps references to what it uses, so a page that redefines globals
// does not break the tests' tools.
const char *const kHarness = R"JS((() => {
  'use strict';
  const setTimer = window.setTimeout.bind(window);
  const PromiseType = Promise;
  const SyntaxErrorType = SyntaxError;
  const ErrorEventType = ErrorEvent;
  const stringify = JSON.stringify;
  const text = (value) => {
    if (typeof value === 'string') return value;
    if (value !== null && typeof value === 'object') {
      try { const json = stringify(value); if (json !== undefined) return json; } catch (e) {}
    }
    return String(value);
  };
  // Each check starts with empty storage. Opening a storage area costs the
  // load a round trip to the browser, so an area is emptied when the page
  // first reaches for it, not on every load.
  for (const name of ['localStorage', 'sessionStorage']) {
    const own = Object.getOwnPropertyDescriptor(window, name);
    if (!own || !own.get || !own.configurable) {
      try { window[name].clear(); } catch (e) {}
      continue;
    }
    let emptied = false;
    Object.defineProperty(window, name, {
      configurable: true,
      enumerable: own.enumerable,
      get() {
        const area = own.get.call(window);
        if (!emptied) {
          emptied = true;
          try { area.clear(); } catch (e) {}
        }
        return area;
      },
    });
  }

  const api = {
    console: [], errors: [], alerts: [], confirms: [], prompts: [], answers: [],
    wait: (ms) => new PromiseType((resolve) => setTimer(resolve, ms)),
    element(target) {
      const element = typeof target === 'string' ? document.querySelector(target) : target;
      if (!element) throw new Error('no element ' + String(target));
      return element;
    },
    click(target) { const element = api.element(target); element.click(); return element; },
    type(target, value) {
      const element = api.element(target);
      if (typeof element.focus === 'function') element.focus();
      element.value = String(value);
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
      return element;
    },
  };
  // Kept in the page only: a loop that logs without end must neither flood
  // the application with messages nor fill the page's memory.
  const consoleLimit = 10000;
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    console[level] = function (...args) {
      if (api.console.length < consoleLimit) api.console.push(args.map(text).join(' '));
    };
  }
  const said = (message) => (message === undefined ? '' : String(message));
  window.alert = function alert(message) { api.alerts.push(said(message)); };
  window.confirm = function confirm(message) { api.confirms.push(said(message)); return true; };
  window.prompt = function prompt(message) {
    api.prompts.push(said(message));
    const answers = api.answers;
    return Array.isArray(answers) && answers.length ? String(answers.shift()) : '';
  };

  // A script that does not parse reports a SyntaxError with no stack frames;
  // one thrown while running (JSON.parse, say) has frames.
  const parseErrors = [];
  window.addEventListener('error', (event) => {
    if (!(event instanceof ErrorEventType)) return;
    api.errors.push(String(event.message));
    const error = event.error;
    if (error instanceof SyntaxErrorType && !/\n\s+at /.test(String(error.stack)) && event.filename === location.href)
      parseErrors.push([String(error.message), event.lineno]);
  }, true);
  window.addEventListener('unhandledrejection', (event) => {
    api.errors.push('Uncaught (in promise) ' + text(event.reason && event.reason.message || event.reason));
  });

  const tests = [];
  const results = [];
  const check = {
    ran: 0,
    current: -1,
    parseError(first, last) {
      return parseErrors.find(([, line]) => line >= first && line <= last) || null;
    },
    add(test) { tests.push(test); return tests.length - 1; },
    run(index) {
      results[index] = '?';
      (async () => {
        let value = false;
        try { value = await tests[index](); } catch (e) {}
        results[index] = value === true ? '1' : '0';
      })();
      return true;
    },
    result(index) { return results[index] || '?'; },
  };
  Object.defineProperty(window, 'zorviTest', { value: api });
  Object.defineProperty(window, '__zorviCheck', { value: check });
})();
)JS";

int lineBreaks(QStringView text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++count;
    }
    return count;
}

// The document lines that hold the JavaScript pane: it is the text of the
// last script element, right before the document's last "</script>", longer
// by one character for each "</script" the builder guarded.
std::pair<int, int> paneScriptLines(const QString &document, const QString &js) {
    const qsizetype guards = js.count(QLatin1String("</script"), Qt::CaseInsensitive);
    const qsizetype end = document.lastIndexOf(QLatin1String("</script>"));
    const qsizetype start = std::max<qsizetype>(0, end - js.size() - guards);
    const int first = 1 + lineBreaks(QStringView(document).left(start));
    return {first, first + lineBreaks(js)};
}

QString jsLiteralInt(int value) { return QString::number(value); }

// A page that answers a moment after the limit was only busy, not stuck.
constexpr int kGraceMs = 250;

// What the check does with its page; shared with the timers that end a hung one.
struct Watch {
    WebViewController *page = nullptr;
    bool expired = false;
    bool waitingOnPage = false;
    std::unique_ptr<OneShotTimer> grace;
};

// Starts one test and gives its state: "1" passed, "0" failed, "?" still
// running (an async function's promise; __zorviCheck.current is its index).
// A script runs as an expression (its value, awaited), as statements whose
// last value is the result, or as the body of an async function that returns
// it: the first form that compiles is taken, and one that compiles in none
// fails. Nothing of a script that does not compile runs, so the flags of the
// harness tell which form ran. The steps go to the page at once and are
// answered in order: one exchange with the engine per test.
QCoro::Task<QString> startTest(WebViewController &page, const QString &script) {
    QString expression = script.trimmed();
    while (expression.endsWith(u';'))
        expression = expression.chopped(1).trimmed();
    QCoro::Task<QVariant> reset = page.runScript(QStringLiteral("__zorviCheck.current = -1; __zorviCheck.ran = 0; true"));
    QCoro::Task<QVariant> asExpression = page.runScript(
        QStringLiteral("__zorviCheck.current = __zorviCheck.add(async () => (\n%1\n))").arg(expression));
    QCoro::Task<QVariant> asStatements = page.runScript(
        QStringLiteral("if (__zorviCheck.current < 0) { __zorviCheck.ran = 1; void 0;\n%1\n}").arg(script));
    QCoro::Task<QVariant> asBody = page.runScript(
        QStringLiteral("if (__zorviCheck.current < 0 && !__zorviCheck.ran) "
                       "__zorviCheck.current = __zorviCheck.add(async function () {\n%1\n}); true")
            .arg(script));
    QCoro::Task<QVariant> run = page.runScript(
        QStringLiteral("if (__zorviCheck.current >= 0) __zorviCheck.run(__zorviCheck.current); true"));
    // A separate step: the page settles an async function's promise only
    // once the step that ran it has ended.
    QCoro::Task<QVariant> started = page.runScript(QStringLiteral(
        "__zorviCheck.current >= 0 ? __zorviCheck.result(__zorviCheck.current) : __zorviCheck.ran ? 'statements' : 'none'"));
    co_await std::move(reset);
    co_await std::move(asExpression);
    const QVariant value = co_await std::move(asStatements);
    co_await std::move(asBody);
    co_await std::move(run);
    const QString state = (co_await std::move(started)).toString();
    if (state == QLatin1String("statements"))
        co_return value.typeId() == QMetaType::Bool && value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (state == QLatin1String("none"))
        co_return QStringLiteral("0");
    co_return state;
}

} // namespace

struct PageCheck::Shared {
    std::shared_ptr<WebViewFactory> webViews;
    std::shared_ptr<TimerFactory> timers;
    std::unique_ptr<WebViewController> idle;
    std::unique_ptr<OneShotTimer> emptyLater;
    bool closed = false;

    // A ready page: the idle one, or a new one. Throws ZorviError.
    static QCoro::Task<std::unique_ptr<WebViewController>> take(std::shared_ptr<Shared> self) {
        self->emptyLater.reset();
        if (self->idle)
            co_return std::move(self->idle);
        if (!self->webViews)
            throw ZorviError(QStringLiteral("webový modul na tomto počítači chybí."));
        std::unique_ptr<WebViewController> page = self->webViews->create();
        co_await page->initialize();
        co_await page->denyPopups();
        page->runOffscreen(kPageWidth, kPageHeight);
        page->addStartScript(QString::fromUtf8(kHarness));
        // Starting the page's renderer is the engine's time, not the
        // learner's: it happens here, before the limit runs.
        co_await page->loadHtml(QString::fromLatin1(kBlankDocument));
        co_return page;
    }

    // Keeps a page for the next check. Once nobody has checked for a while it
    // is emptied, so that nothing of the learner's page (an interval, say)
    // runs on; a check that comes sooner just loads its own document.
    static void park(std::shared_ptr<Shared> self, std::unique_ptr<WebViewController> page) {
        if (self->closed || self->idle)
            return;
        self->idle = std::move(page);
        std::weak_ptr<Shared> weak = self;
        self->emptyLater = self->timers->start(kEmptyAfterMs, [weak] {
            if (std::shared_ptr<Shared> shared = weak.lock(); shared && shared->idle)
                [](WebViewController *page) -> QCoro::Task<> {
                    try {
                        co_await page->loadHtml(QString::fromLatin1(kBlankDocument));
                    } catch (const ZorviError &) {
                        // A check took the page meanwhile, or it went.
                    }
                }(shared->idle.get());
        });
    }
};

PageCheck::PageCheck(std::shared_ptr<WebViewFactory> webViews, std::shared_ptr<TimerFactory> timers)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->webViews = std::move(webViews);
    m_shared->timers = std::move(timers);
}

PageCheck::~PageCheck() {
    m_shared->closed = true;
    m_shared->emptyLater.reset();
    m_shared->idle.reset();
}

QCoro::Task<> PageCheck::prepare() {
    std::shared_ptr<Shared> shared = m_shared;
    if (shared->idle)
        co_return;
    std::unique_ptr<WebViewController> page;
    try {
        page = co_await Shared::take(shared);
    } catch (const ZorviError &) {
        co_return; // the check itself reports it
    }
    if (!shared->closed && !shared->idle)
        shared->idle = std::move(page);
}

QCoro::Task<QStringList> PageCheck::run(Lesson lesson, CodeFiles files) {
    std::shared_ptr<Shared> shared = m_shared;
    QStringList lines;
    if (const std::optional<int> line = unclosedCssLine(files.css))
        lines << QStringLiteral("✕ V CSS chybí uzavírací závorka (řádek %1)").arg(*line);
    const bool hasScript = !files.js.trimmed().isEmpty();
    if (lesson.tests.empty() && !hasScript)
        co_return lines;

    std::unique_ptr<WebViewController> page;
    QString failure;
    try {
        page = co_await Shared::take(shared);
    } catch (const ZorviError &error) {
        failure = error.message();
    }
    if (!page) {
        // Without a page the rules alone decide the syntax; tests cannot pass.
        if (!lesson.tests.empty())
            lines << QStringLiteral("✕ Stránku nelze vyzkoušet: ") + failure;
        co_return lines;
    }

    auto watch = std::make_shared<Watch>();
    watch->page = page.get();
    // A page in an endless loop never answers; disposing it ends its
    // renderer and every wait on it. One that answers but whose test has
    // not finished is left to the loop below.
    std::unique_ptr<OneShotTimer> limit = shared->timers->start(pageCheckLimitMs, [watch, timers = shared->timers] {
        watch->expired = true;
        watch->grace = timers->start(kGraceMs, [w = watch.get()] {
            if (w->waitingOnPage && w->page)
                w->page->dispose();
        });
    });

    QStringList testLines;
    bool hung = false;
    bool broken = false;
    try {
        const QString document = buildPreviewDocument(files);
        watch->waitingOnPage = true;
        co_await page->loadHtml(document);
        if (hasScript) {
            const auto [first, last] = paneScriptLines(document, files.js);
            const QVariantList parse =
                (co_await page->runScript(QStringLiteral("__zorviCheck.parseError(%1, %2)")
                                              .arg(jsLiteralInt(first), jsLiteralInt(last))))
                    .toList();
            if (parse.size() == 2)
                lines << QStringLiteral("✕ V JavaScriptu je chyba: %1 (řádek %2)")
                             .arg(parse[0].toString())
                             .arg(parse[1].toInt() - first + 1);
        }
        for (const BehaviourTest &test : lesson.tests) {
            if (watch->expired) {
                testLines << QStringLiteral("✕ ") + test.label;
                continue;
            }
            QString state = co_await startTest(*page, test.script);
            while (state == u'?' && !watch->expired) {
                watch->waitingOnPage = false;
                co_await QCoro::sleepFor(kPollInterval);
                watch->waitingOnPage = true;
                state = (co_await page->runScript(QStringLiteral("__zorviCheck.result(__zorviCheck.current)"))).toString();
            }
            const bool passed = state == u'1';
            testLines << (passed ? QStringLiteral("✓ ") : QStringLiteral("✕ ")) + test.label;
        }
        watch->waitingOnPage = false;
    } catch (const ZorviError &error) {
        hung = watch->expired;
        broken = true;
        if (!hung)
            failure = error.message();
    }
    limit.reset();
    watch->grace.reset();
    watch->page = nullptr;

    if (hung) {
        lines << kHungLine;
    } else if (broken) {
        if (!lesson.tests.empty())
            lines << QStringLiteral("✕ Stránku nelze vyzkoušet: ") + failure;
    } else {
        lines << testLines;
        Shared::park(shared, std::move(page));
    }
    co_return lines;
}

QStringList joinCheckLines(const Lesson &lesson, const LessonCheck &rules, const QStringList &pageLines) {
    const bool onlyFallback = rules.rules.empty() && rules.tagsBalanced;
    QStringList lines = onlyFallback && !lesson.tests.empty() ? QStringList() : rules.lines();
    lines << pageLines;
    return lines;
}

bool checkLinesPass(const QStringList &lines) {
    return !lines.isEmpty() &&
           std::all_of(lines.begin(), lines.end(), [](const QString &line) { return line.startsWith(u'✓'); });
}

QCoro::Task<QStringList> checkLessonWithPage(PageCheck &page, Lesson lesson, CodeFiles files) {
    // Eager: the page starts loading before the rules are awaited.
    QCoro::Task<QStringList> pageLines = page.run(lesson, files);
    const LessonCheck rules = co_await checkInBackground(lesson, std::move(files));
    co_return joinCheckLines(lesson, rules, co_await std::move(pageLines));
}

} // namespace zorvi
