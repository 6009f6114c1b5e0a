// The live preview's states without a working engine, and line mapping.

#include "app/learn/PreviewDocument.h"
#include "app/learn/views/CodePreview.h"
#include "app/platform/ZorviError.h"
#include "app/ui/views/Ui.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvi;

namespace {

// The engine cannot fail on demand; this one fails where a broken
// installation would, with the platform's own message.
class FailingFactory : public WebViewFactory {
public:
    // The flag picks the stage that fails: true throws in create(), false hands out a controller
    // that fails later, in initialize().
    explicit FailingFactory(bool failCreate) : m_failCreate(failCreate) {}
    std::unique_ptr<WebViewController> create() override {
        if (m_failCreate)
            throw ZorviError(QStringLiteral("knihovna chybí"));
        struct Failing : WebViewController {
            // The co_return after the throw makes this a coroutine, so the error is stored in the
            // task and reaches whoever awaits it. Without it the function would throw at the call
            // itself.
            QCoro::Task<> initialize() override { throw ZorviError(QStringLiteral("GPU odmítl start")); co_return; }
            QCoro::Task<> denyPopups() override { co_return; }
            QCoro::Task<> loadHtml(QString) override { co_return; }
            QWidget *surface() override { return nullptr; }
            void dispose() override {}
            void setConsoleHandler(std::function<void(const WebConsoleMessage &)>) override {}
            void setDialogHandler(WebDialogHandler) override {}
            void runOffscreen(int, int) override {}
            void addStartScript(QString) override {}
            QCoro::Task<QVariant> runScript(QString) override { co_return QVariant(); }
        };
        return std::make_unique<Failing>();
    }

private:
    bool m_failCreate;
};

} // namespace

TEST(CodePreview, startUpFailuresShowWhyInsteadOfThePage) {
    struct Case {
        std::shared_ptr<WebViewFactory> factory;
        QString expected;
    };
    // Three stages of starting up: no factory at all, a factory that throws, and a controller that
    // cannot initialise. The last two carry the message of the error behind the same opening
    // words.
    const std::vector<Case> cases = {
        {nullptr, QStringLiteral("Náhled nelze spustit: webový modul na tomto počítači chybí.")},
        {std::make_shared<FailingFactory>(true), QStringLiteral("Náhled nelze spustit: knihovna chybí")},
        {std::make_shared<FailingFactory>(false), QStringLiteral("Náhled nelze spustit: GPU odmítl start")},
    };
    for (const Case &c : cases) {
        ThemeSource themes(true);
        CodeFiles files{"<p>x</p>", "", "", 0};
        CodePreview preview(themes, files, c.factory);
        QSignalSpy settled(&preview, &CodePreview::settled);
        preview.show();
        // The signal may already come during show(), and wait() reports only a new one, so the
        // count is looked at first.
        ASSERT_TRUE(settled.count() > 0 || settled.wait(2000));
        EXPECT_EQ(preview.display(), CodePreview::Display::Error);
        EXPECT_EQ(preview.errorText(), c.expected);
        // A failed start counts as ready too: the preview has reached its final state.
        EXPECT_TRUE(preview.isReady());
    }
}

TEST(CodePreview, linesOfThePaneScriptAreToldInTheJsPane) {
    const CodeFiles files{"<h1>a</h1>\n<p>b</p>\n", "h1 {\n  color: red;\n}\n",
                          "let x = 1;\nconsole.log(x);\ndocument.write('</SCRIPT>');\n", 0};
    const QString document = buildPreviewDocument(files);
    // The pane's script is the last one in the document, and the closing tag in its text cannot be
    // mistaken for an opening one. Its first line shares a line with the script tag, hence the 1
    // added to the line breaks before it.
    const int firstScriptLine =
        int(QStringView(document).left(document.lastIndexOf(QStringLiteral("<script>"))).count(QLatin1Char('\n'))) + 1;
    struct Case {
        int documentLine;
        int expected;
    };
    for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{firstScriptLine - 1, 0}, Case{firstScriptLine, 1},
                          Case{firstScriptLine + 2, 3}, Case{firstScriptLine + 3, 4}, Case{firstScriptLine + 4, 0}})
        EXPECT_EQ(jsPaneLine(document, files.js, c.documentLine), c.expected) << c.documentLine;
}
