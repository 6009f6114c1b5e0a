#include "app/learn/views/EditorScreen.h"

#include "app/core/AppState.h"
#include "app/learn/PageCheck.h"
#include "app/learn/views/CodeEditor.h"
#include "app/learn/views/CodePreview.h"
#include "app/learn/views/ConsoleStrip.h"
#include "app/learn/views/SymbolKeys.h"
#include "app/learn/views/QuizWidget.h"
#include "app/platform/SystemTime.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/FlowLayout.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zorvi {

namespace {

const QString kCheck = QStringLiteral("Zkontrolovat");
const QString kHint = QStringLiteral("Nápověda");
const QString kQuiz = QStringLiteral("Mini test");
const QString kContinue = QStringLiteral("Pokračovat na další lekci");
const QString kAiAction = QStringLiteral("Zorvi! AI");
const QString kNextAction = QStringLiteral("Další lekce");
const QString kRunAction = QStringLiteral("Spustit náhled");

QLabel *plainLabel(QWidget *parent, bool wrap = true) {
    auto *label = new QLabel(parent);
    // Lesson texts talk about tags ("<h1>"): never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void setColour(QWidget *w, const QColor &c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Both report whether anything changed, so a refresh that changes nothing
// lays nothing out again.
bool setText(QLabel *label, const QString &text) {
    if (label->text() == text)
        return false;
    label->setText(text);
    return true;
}

bool setShown(QWidget *w, bool shown) {
    if (w->isVisibleTo(w->parentWidget()) == shown)
        return false;
    w->setVisible(shown);
    return true;
}

// The first control inside `region` that Tab would reach.
QWidget *firstTabStop(QWidget *region) {
    for (QWidget *w = region->nextInFocusChain(); w && w != region; w = w->nextInFocusChain())
        if (region->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() &&
            w->isEnabled())
            return w;
    return nullptr;
}

} // namespace

namespace internal {

// The live preview's frame. The page inside paints itself, so while it has
// the keyboard's focus the frame shows the ring around it.
class PreviewFrame : public Card {
public:
    explicit PreviewFrame(ThemeSource &themes, QWidget *parent) : Card(themes, parent) {}
    void setRingShown(bool shown) {
        if (m_ring == shown)
            return;
        m_ring = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent *e) override {
        Card::paintEvent(e);
        if (!m_ring)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(p, QRectF(rect()), Theme::boxRadius, themes().theme().focusRing);
    }

private:
    bool m_ring = false;
};

} // namespace internal

EditorScreen::EditorScreen(const Ui &ui, std::optional<Lesson> lesson, CodeFiles *files,
                           std::optional<QString> title, QWidget *parent)
    : Screen(ui, parent), m_lesson(std::move(lesson)), m_title(std::move(title)) {
    AppState &state = ui.state();
    m_files = files ? files : m_lesson ? &state.draft(*m_lesson) : &state.scratch();

    setAutoFillBackground(false);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildBar();
    root->addWidget(m_bar);

    auto *body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(body);
    m_bodyLayout = bodyLayout;
    bodyLayout->setContentsMargins(16, 12, 16, 12);
    bodyLayout->setSpacing(12);
    root->addWidget(body, 1);

    if (m_lesson) {
        buildLessonPanel();
        bodyLayout->addWidget(m_lessonScroll);
    }

    m_viewSwitcher = new ZorviSwitcher<bool>(
        ui.themes(),
        {{false, QStringLiteral("Editor"), QStringLiteral("code")},
         {true, QStringLiteral("Náhled"), QStringLiteral("visibility")}},
        false,
        [this](bool value) {
            m_showPreview = value;
            m_viewSwitcher->setSelected(value);
            raisePreviewNumber();
            applyLayout();
        },
        body);
    bodyLayout->addWidget(m_viewSwitcher);

    m_work = new QWidget(body);
    auto *workLayout = new QHBoxLayout(m_work);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->setSpacing(12);
    m_codePane = buildCodePane();
    m_divider = new QFrame(m_work);
    setDecorative(m_divider);
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    m_previewPane = buildPreviewPane();
    workLayout->addWidget(m_codePane, 1);
    workLayout->addWidget(m_divider);
    workLayout->addWidget(m_previewPane, 1);
    bodyLayout->addWidget(m_work, 1);

    auto *run = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(run, &QShortcut::activated, this, [this] { m_runAction->click(); });
    if (m_lesson) {
        auto *check = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
        connect(check, &QShortcut::activated, this, &EditorScreen::checkLesson);
    }
    for (const bool forward : {true, false}) {
        auto *region = new QShortcut(QKeySequence(forward ? Qt::Key_F6 : (Qt::SHIFT | Qt::Key_F6)), this);
        region->setContext(Qt::WidgetWithChildrenShortcut);
        connect(region, &QShortcut::activated, this, [this, forward] { moveToRegion(forward); });
    }

    // A screen reader says the page's title (and a lesson's task) as the focus enters it.
    setAccessibleRole(this, QAccessible::Pane);
    if (m_lesson)
        setAccessibleDescription(m_lesson->task);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        m_previewFrame->setRingShown(now && m_preview && m_preview->isAncestorOf(now) && showsFocusRing(now));
    });

    connect(&ui.themes(), &ThemeSource::changed, this, &EditorScreen::applyTheme);
    applyTheme();
    refresh();
    applyLayout();
}

EditorScreen::~EditorScreen() {
    // The parts go before QObject ends the connection: their focus changes are not ours.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The pane controllers go with the screen; the files stay with AppState.
    // A change typed in this very turn of the event loop is not lost.
    flushEdit();
}

// ---- construction

void EditorScreen::buildBar() {
    ThemeSource &themes = ui().themes();
    const BackBar backBar = makeBackBar(themes, title(), this);
    m_bar = backBar.bar;
    m_bar->setAutoFillBackground(true);
    m_back = backBar.back;
    connect(m_back, &QAbstractButton::clicked, this, [this] { ui().pages().pop(this); });
    m_titleLabel = backBar.title;
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QHBoxLayout *row = backBar.row;
    m_aiAction = new IconButton(themes, QStringLiteral("auto_awesome"), kAiAction, m_bar);
    connect(m_aiAction, &QAbstractButton::clicked, this, &EditorScreen::openAi);
    m_aiAction->hide(); // until the shell hands in the tutor
    row->addWidget(m_aiAction);
    if (m_lesson) {
        m_nextAction = new IconButton(themes, QStringLiteral("skip_next"), kNextAction, m_bar);
        connect(m_nextAction, &QAbstractButton::clicked, this, &EditorScreen::openNext);
        row->addWidget(m_nextAction);
    }
    m_runAction = new IconButton(themes, QStringLiteral("play_arrow"), kRunAction, m_bar);
    connect(m_runAction, &QAbstractButton::clicked, this, [this] {
        m_showPreview = true;
        m_viewSwitcher->setSelected(true);
        raisePreviewNumber();
        applyLayout();
    });
    row->addWidget(m_runAction);
}

void EditorScreen::buildLessonPanel() {
    ThemeSource &themes = ui().themes();
    m_lessonScroll = makeVerticalScrollArea(this);
    themeScrollArea(m_lessonScroll);
    m_lessonScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lessonScroll->viewport()->setAutoFillBackground(false);

    m_lessonCard = new Card(themes);
    auto *panel = new QVBoxLayout(m_lessonCard);
    panel->setContentsMargins(18, 16, 18, 16);
    panel->setSpacing(10);

    auto *header = new QHBoxLayout();
    m_badge = new Chip(themes, &Chip::badge, {}, m_lessonCard);
    header->addWidget(m_badge);
    header->addStretch(1);
    m_doneIcon = new IconView(QStringLiteral("check_circle"), 18, m_lessonCard);
    header->addWidget(m_doneIcon);
    m_status = plainLabel(m_lessonCard, false);
    header->addWidget(m_status);
    panel->addLayout(header);

    m_progress = new ProgressBar(themes, m_lessonCard);
    m_progress->setFixedHeight(5);
    panel->addWidget(m_progress);

    m_task = plainLabel(m_lessonCard);
    panel->addWidget(m_task);

    m_explain = new FlatButton(themes, QStringLiteral("Vysvětlit téma"), QStringLiteral("menu_book"), m_lessonCard);
    setAccessibleRole(m_explain, QAccessible::Button);
    connect(m_explain, &QAbstractButton::clicked, this, [this] {
        m_explanationShown = !m_explanationShown;
        refreshLessonPanel();
    });
    panel->addWidget(m_explain, 0, Qt::AlignLeft);
    m_brief = plainLabel(m_lessonCard);
    panel->addWidget(m_brief);

    auto *buttons = new QWidget(m_lessonCard);
    auto *flow = new FlowLayout(buttons, 8);
    m_check = new FilledButton(themes, kCheck, QStringLiteral("check"), buttons);
    connect(m_check, &QAbstractButton::clicked, this, &EditorScreen::checkLesson);
    m_check->setMinimumWidth(m_check->sizeHint().width() + 16);
    flow->addWidget(m_check);
    m_askAi = new FlatButton(themes, QStringLiteral("Zeptat se AI"), QStringLiteral("auto_awesome"), buttons);
    m_askAi->setOutlined(true);
    connect(m_askAi, &QAbstractButton::clicked, this, &EditorScreen::openAi);
    m_askAi->hide();
    flow->addWidget(m_askAi);
    m_hintButton = new FlatButton(themes, kHint, QStringLiteral("lightbulb_outline"), buttons);
    setAccessibleRole(m_hintButton, QAccessible::Button);
    connect(m_hintButton, &QAbstractButton::clicked, this, [this] {
        m_hintShown = !m_hintShown;
        refreshLessonPanel();
    });
    flow->addWidget(m_hintButton);
    m_quizButton = new FlatButton(themes, kQuiz, QStringLiteral("help_outline"), buttons);
    setAccessibleRole(m_quizButton, QAccessible::Button);
    connect(m_quizButton, &QAbstractButton::clicked, this, &EditorScreen::toggleQuiz);
    flow->addWidget(m_quizButton);
    panel->addWidget(buttons);

    m_hint = plainLabel(m_lessonCard);
    panel->addWidget(m_hint);

    m_quizHost = new QWidget(m_lessonCard);
    auto *quizLayout = new QVBoxLayout(m_quizHost);
    quizLayout->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(m_quizHost);

    m_resultsBox = new TintedBox({.fillOpacity = 0.12, .radius = 14}, m_lessonCard);
    setAccessibleRole(m_resultsBox, QAccessible::AlertMessage);
    auto *results = new QVBoxLayout(m_resultsBox);
    results->setContentsMargins(14, 12, 14, 12);
    results->setSpacing(6);
    m_resultsHeading = plainLabel(m_resultsBox);
    results->addWidget(m_resultsHeading);
    m_resultsLines = plainLabel(m_resultsBox);
    results->addWidget(m_resultsLines);
    m_resultsNext = new FilledButton(themes, QString(), QStringLiteral("arrow_forward"), m_resultsBox);
    connect(m_resultsNext, &QAbstractButton::clicked, this, &EditorScreen::openNext);
    results->addWidget(m_resultsNext, 0, Qt::AlignLeft);
    panel->addWidget(m_resultsBox);

    m_continue = new FlatButton(themes, kContinue, QStringLiteral("arrow_forward"), m_lessonCard);
    connect(m_continue, &QAbstractButton::clicked, this, &EditorScreen::openNext);
    panel->addWidget(m_continue, 0, Qt::AlignLeft);

    m_lessonScroll->setWidget(m_lessonCard);
}

QWidget *EditorScreen::buildCodePane() {
    ThemeSource &themes = ui().themes();
    auto *pane = new QWidget(m_work);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *row = new QHBoxLayout();
    m_paneSwitcher = new ZorviSwitcher<Pane>(
        themes,
        {{Pane::Html, QStringLiteral("HTML"), QStringLiteral("code")},
         {Pane::Css, QStringLiteral("CSS"), QStringLiteral("palette")},
         {Pane::Js, QStringLiteral("JS"), QStringLiteral("flash_on")}},
        m_pane, [this](Pane pane) { setCurrentPane(pane); }, pane);
    row->addWidget(m_paneSwitcher, 1);
    m_savedIcon = new IconView(QStringLiteral("cloud_done"), 22, pane);
    row->addWidget(m_savedIcon);
    layout->addLayout(row);

    m_editorStack = new QStackedWidget(pane);
    const CodeEditor::Language languages[] = {CodeEditor::Language::Html, CodeEditor::Language::Css,
                                              CodeEditor::Language::JavaScript};
    for (Pane key : allPanes) {
        auto *editor = new CodeEditor(languages[int(key)], m_files->text(key), m_editorStack);
        connect(editor, &CodeEditor::editingStateChanged, this, &EditorScreen::noteEdit);
        m_editors[key] = editor;
        m_agreedTexts[key] = m_files->text(key);
        m_editorStack->addWidget(editor);
    }
    m_editorStack->setCurrentWidget(m_editors[m_pane]);
    layout->addWidget(m_editorStack, 1);

    m_symbols = new SymbolKeys(themes, [this](const QString &symbol) { currentEditor()->insertAtCursor(symbol); }, pane);
    layout->addWidget(m_symbols);
    return pane;
}

QWidget *EditorScreen::buildPreviewPane() {
    ThemeSource &themes = ui().themes();
    auto *pane = new QWidget(m_work);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *row = new QHBoxLayout();
    m_previewHeading = plainLabel(pane, false);
    m_previewHeading->setText(QStringLiteral("Živý náhled"));
    row->addWidget(m_previewHeading, 1);
    m_refresh = new FilledButton(themes, QStringLiteral("Obnovit"), QStringLiteral("refresh"), pane);
    m_refresh->setTonal(true);
    connect(m_refresh, &QAbstractButton::clicked, this, &EditorScreen::raisePreviewNumber);
    row->addWidget(m_refresh);
    layout->addLayout(row);

    m_previewFrame = new internal::PreviewFrame(themes, pane);
    m_previewFrame->setRadius(Theme::boxRadius);
    m_previewHost = new QVBoxLayout(m_previewFrame);
    // Room for the keyboard's ring between the frame's edge and the page.
    m_previewHost->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_previewFrame, 1);
    m_console = new ConsoleStrip(themes, pane);
    layout->addWidget(m_console);
    return pane;
}

// ---- the preview

void EditorScreen::raisePreviewNumber() {
    flushEdit();
    ++m_previewNumber;
    // A new number discards the preview; one is made while the pane shows.
    dropPreview();
    if (m_previewPane->isVisibleTo(this))
        makePreview();
}

void EditorScreen::makePreview() {
    if (m_preview)
        return;
    m_preview = new CodePreview(ui().themes(), *m_files, ui().plugins().webViews, ui().state().services().timers,
                                m_previewHost->parentWidget());
    m_preview->setObjectName(QStringLiteral("preview-%1").arg(m_previewNumber));
    m_previewHost->addWidget(m_preview);
    m_console->follow(m_preview);
    // The web engine focuses a page it has loaded; the keyboard stays where the learner is.
    connect(m_preview, &CodePreview::settled, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (m_preview && m_preview->isAncestorOf(QApplication::focusWidget()) && m_codePane->isVisible())
                currentEditor()->setFocus(Qt::OtherFocusReason);
        });
    });
}

void EditorScreen::dropPreview() {
    m_console->follow(nullptr);
    delete m_preview.data();
}

// ---- edits

void EditorScreen::noteEdit() {
    // One keystroke changes text and cursor; the engine reports each, some
    // only when it next paints. They reach AppState as one edit of the
    // editing state once the keystroke has been handled.
    if (m_editPending)
        return;
    m_editPending = true;
    QTimer::singleShot(0, this, &EditorScreen::flushEdit);
}

void EditorScreen::flushEdit() {
    if (!m_editPending)
        return;
    m_editPending = false;
    adoptReplacedTexts();
    for (Pane key : allPanes) {
        const QString text = m_editors[key]->text();
        if (text == m_files->text(key))
            continue;
        m_agreedTexts[key] = text;
        ui().state().edit(*m_files, key, text);
    }
}

void EditorScreen::adoptReplacedTexts() {
    // A synchronisation replaced the work with a newer copy: the editor goes
    // on from that copy, so what is typed next is added to it.
    for (Pane key : allPanes) {
        const QString &stored = m_files->text(key);
        QString &agreed = m_agreedTexts[key];
        if (stored == agreed)
            continue;
        agreed = stored;
        if (m_editors[key]->text() != stored)
            m_editors[key]->replaceText(stored);
    }
}

void EditorScreen::setCurrentPane(Pane key) {
    flushEdit();
    m_pane = key;
    m_paneSwitcher->setSelected(key);
    m_editorStack->setCurrentWidget(m_editors[key]);
    m_editors[key]->setFocus(Qt::OtherFocusReason);
}

CodeEditor *EditorScreen::editor(Pane key) const {
    const auto it = m_editors.find(key);
    return it == m_editors.end() ? nullptr : it->second;
}

// ---- the lesson

const std::vector<Lesson> &EditorScreen::group() const {
    static const std::vector<Lesson> none;
    if (!m_lesson)
        return none;
    for (const Course &course : ui().state().courses())
        for (const Lesson &lesson : course.lessons)
            if (lesson.id == m_lesson->id)
                return course.lessons;
    return none;
}

std::optional<Lesson> EditorScreen::nextLesson() const {
    if (!m_lesson)
        return std::nullopt;
    const auto &lessons = group();
    for (size_t i = 0; i < lessons.size(); ++i)
        if (lessons[i].id == m_lesson->id)
            return i + 1 < lessons.size() ? std::optional<Lesson>(lessons[i + 1]) : std::nullopt;
    return std::nullopt;
}

void EditorScreen::checkLesson() {
    if (!m_lesson || m_checking)
        return;
    flushEdit();
    runCheck();
}

QCoro::Task<> EditorScreen::runCheck() {
    QPointer<EditorScreen> self(this);
    m_checking = true;
    // A quick check shows no busy state: it would only flicker.
    QTimer::singleShot(busyShownAfterMs, this, [this] { showChecking(m_checking); });
    if (!m_pageCheck)
        m_pageCheck = std::make_unique<PageCheck>(ui().plugins().webViews, std::make_shared<QtTimerFactory>());
    QStringList lines = co_await checkLessonWithPage(*m_pageCheck, *m_lesson, *m_files);
    if (!self)
        co_return;
    m_checking = false;
    showChecking(false);
    m_passed = checkLinesPass(lines);
    m_results = std::move(lines);
    m_haveResults = true;
    refreshLessonPanel();
    announce(m_resultsBox, (QStringList{m_resultsHeading->text()} + m_results).join(QLatin1Char('\n')));
    revealInLessonPanel(m_resultsBox);
    if (!m_passed)
        co_return;
    PageStack &pages = ui().pages();
    const bool keyboard = focusFromKeyboard() || qobject_cast<CodeEditor *>(QApplication::focusWidget());
    ui().state().markCompleted(m_lesson->id);
    pages.notice(QStringLiteral("Výborně! Lekce dokončena. Můžeš pokračovat dál."));
    if (!self)
        co_return;
    refreshLessonPanel();
    // Done: what comes next is the next lesson.
    if (m_resultsNext->isVisibleTo(this)) {
        handFocusTo(m_resultsNext, keyboard);
        revealInLessonPanel(m_resultsBox);
        revealInLessonPanel(m_resultsNext);
    }
}

void EditorScreen::showChecking(bool busy) {
    const QString text = busy ? QStringLiteral("Kontroluji…") : kCheck;
    if (m_check->text() == text)
        return;
    m_check->setText(text);
    m_check->setIconName(busy ? QStringLiteral("hourglass_empty") : QStringLiteral("check"));
}

void EditorScreen::openNext() {
    const std::optional<Lesson> next = nextLesson();
    PageStack &pages = ui().pages();
    if (!next) {
        pages.notice(QStringLiteral("To je poslední lekce tohoto kurzu. Skvělá práce!"));
        return;
    }
    flushEdit();
    // Replaces this page: back from the next lesson leads where this one was opened from.
    const Ui u = ui();
    pages.pop(this);
    auto *following = new EditorScreen(u, *next);
    following->setTutor(m_tutor);
    [](PageStack &stack, QWidget *page) -> QCoro::Task<> { co_await stack.push(page); }(pages, following);
}

void EditorScreen::setTutor(TutorFactory tutor) {
    m_tutor = std::move(tutor);
    m_aiAction->setVisible(bool(m_tutor));
    if (m_askAi) {
        m_askAi->setVisible(bool(m_tutor));
        m_panelUnfitted = true;
        refreshLessonPanel();
    }
}

void EditorScreen::openAi() {
    if (!m_tutor)
        return;
    // The tutor reads the files as they are: what was typed this very moment too.
    flushEdit();
    [](PageStack &stack, QWidget *page) -> QCoro::Task<> { co_await stack.push(page); }(ui().pages(),
                                                                                        m_tutor(ui(), m_lesson, m_files));
}

void EditorScreen::toggleQuiz() {
    m_quizShown = !m_quizShown;
    // Hiding the test discards the chosen answer.
    delete m_quiz;
    m_quiz = nullptr;
    if (m_quizShown && m_lesson) {
        m_quiz = new internal::QuizWidget(ui().themes(), *m_lesson, m_quizHost);
        m_quizHost->layout()->addWidget(m_quiz);
        followInTabOrder(m_quizButton, m_quiz);
    }
    m_panelUnfitted = true;
    refreshLessonPanel();
}

// ---- drawing

QString EditorScreen::title() const {
    if (m_title)
        return *m_title;
    if (m_lesson)
        return m_lesson->title;
    return QStringLiteral("Editor kódu");
}

CodePreview *EditorScreen::preview() const { return m_preview.data(); }

bool EditorScreen::isWide() const { return window()->width() >= wideFrom; }

void EditorScreen::refresh() {
    adoptReplacedTexts();
    if (accessibleName() != title())
        setAccessibleName(title());
    setText(m_titleLabel, title());
    m_titleLabel->setToolTip(plainToolTip(title()));
    refreshSavedIcon();
    refreshLessonPanel();
}

void EditorScreen::refreshSavedIcon() {
    // Failed until a save succeeds; the notice of the failure is the root view's.
    const bool failed = bool(ui().state().saveError());
    const QString tip = failed ? QStringLiteral("Poslední změny se nepodařilo uložit, zkusí se to znovu při další změně.")
                               : QStringLiteral("Práce se ukládá automaticky");
    m_savedIcon->setColor(failed ? ui().theme().danger : ui().theme().success);
    if (m_savedIcon->toolTip() == tip)
        return;
    m_savedIcon->setIcon(failed ? QStringLiteral("cloud_off") : QStringLiteral("cloud_done"));
    m_savedIcon->setToolTip(tip);
    m_savedIcon->setAccessibleName(tip);
}

void EditorScreen::refreshLessonPanel() {
    if (!m_lesson)
        return;
    const Theme &t = ui().theme();
    const Lesson &lesson = *m_lesson;
    const auto &lessons = group();
    int position = 0;
    for (size_t i = 0; i < lessons.size(); ++i)
        if (lessons[i].id == lesson.id) {
            position = int(i) + 1;
            break;
        }
    const int count = int(lessons.size());
    bool changed = false;
    m_badge->setText(QStringLiteral("LEKCE %1 / %2").arg(position).arg(count));
    const bool done = ui().state().completed().contains(lesson.id);
    changed |= setShown(m_doneIcon, done);
    changed |= setText(m_status, done ? QStringLiteral("Splněno") : QStringLiteral("%1 min").arg(lesson.minutes));
    setColour(m_status, done ? t.successText : t.textMuted);
    m_doneIcon->setColor(t.success);
    m_progress->setValue(count > 0 ? qreal(position) / count : 0);
    changed |= setText(m_task, lesson.task);

    const QString explain = m_explanationShown ? QStringLiteral("Skrýt vysvětlení") : QStringLiteral("Vysvětlit téma");
    if (m_explain->text() != explain)
        m_explain->setText(explain);
    m_explain->setIcons(QStringLiteral("menu_book"),
                        m_explanationShown ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    changed |= setText(m_brief, lesson.brief);
    changed |= setShown(m_brief, m_explanationShown);

    changed |= setText(m_hint, QStringLiteral("Tip: ") + lesson.hint);
    changed |= setShown(m_hint, m_hintShown);
    changed |= setShown(m_quizHost, m_quizShown);
    setAccessibleExpanded(m_explain, m_explanationShown);
    setAccessibleExpanded(m_hintButton, m_hintShown);
    setAccessibleExpanded(m_quizButton, m_quizShown);

    const std::optional<Lesson> next = nextLesson();
    changed |= setShown(m_resultsBox, m_haveResults);
    if (m_haveResults) {
        m_resultsBox->setColor(m_passed ? t.checkPassed : t.checkRetry);
        if (next && m_resultsNext->text() != QStringLiteral("Další lekce: ") + next->title)
            changed = true;
        changed |= setText(m_resultsHeading,
                           m_passed ? QStringLiteral("Skvěle! Úkol splněn.") : QStringLiteral("Ještě to trochu uprav."));
        changed |= setText(m_resultsLines, m_results.join(QLatin1Char('\n')));
        changed |= setShown(m_resultsNext, m_passed && next.has_value());
        if (next)
            m_resultsNext->setText(QStringLiteral("Další lekce: ") + next->title);
    }
    changed |= setShown(m_continue, done && !m_haveResults && next.has_value());
    if (changed || m_panelUnfitted) {
        m_panelUnfitted = false;
        fitLessonPanel();
    }
}

void EditorScreen::fitLessonPanel() {
    if (!m_lessonScroll)
        return;
    const qreal share = isWide() ? lessonPanelWideShare : lessonPanelNarrowShare;
    int limit = int(std::floor(share * window()->height()));
    // Wherever the keyboard is, the code keeps its lines: the panel gets what
    // the code and the controls around it leave, and scrolls.
    const int spacing = m_bodyLayout->spacing();
    int others = m_bar->height() + m_bodyLayout->contentsMargins().top() + m_bodyLayout->contentsMargins().bottom() +
                 spacing;
    if (m_viewSwitcher->isVisibleTo(this))
        others += m_viewSwitcher->sizeHint().height() + spacing;
    if (m_codePane->isVisibleTo(this)) {
        const int paneSpacing = m_codePane->layout()->spacing();
        others += m_paneSwitcher->sizeHint().height() + paneSpacing;
        if (m_symbols->isVisibleTo(this))
            others += m_symbols->sizeHint().height() + paneSpacing;
        // Room for the horizontal scroll bar too: it comes with the first line wider than the pane.
        CodeEditor *code = currentEditor();
        others += codeLinesKept * code->lineHeightPixels() + 2 * code->frameWidth() +
                  code->horizontalScrollBar()->sizeHint().height();
    }
    limit = std::min(limit, std::max(lessonPanelLeast, height() - others));
    // The panel spans the body (16 px margins either side); the scroll area
    // may not have its new width yet while the window is being resized.
    const int width = std::max(200, this->width() - 32);
    m_lessonCard->layout()->activate();
    const int content = m_lessonCard->hasHeightForWidth() ? m_lessonCard->heightForWidth(width)
                                                          : m_lessonCard->sizeHint().height();
    m_lessonScroll->setFixedHeight(std::max(0, std::min(content, limit)));
}

void EditorScreen::applyLayout() {
    const bool wide = isWide();
    // On a short screen (large scaling) the frame is tighter and the symbol
    // keys give their room to the code.
    const bool low = window()->height() < compactFrom;
    m_bar->setFixedHeight(low ? 48 : 60);
    m_bodyLayout->setContentsMargins(16, low ? 6 : 12, 16, low ? 6 : 12);
    m_bodyLayout->setSpacing(low ? 6 : 12);
    m_codePane->layout()->setSpacing(low ? 4 : 8);
    setShown(m_symbols, !low);
    setShown(m_viewSwitcher, !wide);
    setShown(m_codePane, wide || !m_showPreview);
    setShown(m_divider, wide);
    setShown(m_previewPane, wide || m_showPreview);
    if (m_previewPane->isVisibleTo(this))
        makePreview();
    else
        dropPreview();
    fitLessonPanel();
}

void EditorScreen::resizeEvent(QResizeEvent *event) {
    Screen::resizeEvent(event);
    applyLayout();
}

void EditorScreen::applyTheme() {
    const Theme &t = ui().theme();
    QPalette bar = m_bar->palette();
    bar.setColor(QPalette::Window, t.appBar);
    m_bar->setPalette(bar);
    m_titleLabel->setFont(t.font(19, 800));
    setColour(m_titleLabel, t.appBarTitle);
    QPalette divider = m_divider->palette();
    divider.setColor(QPalette::Window, t.divider);
    m_divider->setPalette(divider);
    m_previewHeading->setFont(t.titleFont());
    setColour(m_previewHeading, t.text);
    refreshSavedIcon();
    if (m_lesson) {
        // Around the card's rounded corners the page shows, in either theme.
        for (QWidget *w : {static_cast<QWidget *>(m_lessonScroll), m_lessonScroll->viewport()}) {
            QPalette p = w->palette();
            p.setColor(QPalette::Window, t.background);
            p.setColor(QPalette::Base, t.background);
            w->setPalette(p);
        }
        m_task->setFont(t.font(16, 700));
        setColour(m_task, t.text);
        for (QLabel *label : {m_brief, m_hint, m_resultsLines}) {
            label->setFont(t.bodyFont());
            setColour(label, t.text);
        }
        m_status->setFont(t.labelFont());
        m_resultsHeading->setFont(t.font(15, 800));
        setColour(m_resultsHeading, t.text);
        m_progress->setColor(t.accent);
        m_progress->setTrackColor(withOpacity(t.accent, 0.15));
        m_panelUnfitted = true;
        refreshLessonPanel();
    }
    for (auto &[key, editor] : m_editors)
        editor->applyTheme(t);
    update();
}

void EditorScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), ui().theme().background);
}

// ---- the keyboard

void EditorScreen::focusInEvent(QFocusEvent *e) {
    // Whoever gives the page the focus puts the cursor into the code. A focus
    // proxy would do it too, but would also make the page a Tab stop of its
    // own that leads back into the code.
    Screen::focusInEvent(e);
    currentEditor()->setFocus(e->reason());
}

void EditorScreen::keyPressEvent(QKeyEvent *e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    if (tab && mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier)) {
        // Tab indents in the code, so Ctrl+Tab moves on, here and from any control.
        focusNextPrevChild(e->key() == Qt::Key_Tab && !mods.testFlag(Qt::ShiftModifier));
        revealInLessonPanel(QApplication::focusWidget());
        return;
    }
    QWidget *focus = QApplication::focusWidget();
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && focus && m_codePane->isAncestorOf(focus)) {
        if (!(m_lessonScroll && focusRegion(m_lessonScroll)))
            focusRegion(m_bar);
        return;
    }
    Screen::keyPressEvent(e);
}

void EditorScreen::moveToRegion(bool forward) {
    QList<QWidget *> order{m_bar};
    if (m_lessonScroll)
        order.append(m_lessonScroll);
    order.append({m_codePane, m_previewPane});
    const int n = int(order.size());
    QWidget *focus = QApplication::focusWidget();
    int at = forward ? -1 : n;
    for (int i = 0; i < n; ++i)
        if (focus && (order[i] == focus || order[i]->isAncestorOf(focus)))
            at = i;
    for (int step = 1; step <= n; ++step) {
        const int i = ((at + (forward ? step : -step)) % n + n) % n;
        if (focusRegion(order[i]))
            return;
    }
}

bool EditorScreen::focusRegion(QWidget *region) {
    if (!region->isVisibleTo(this))
        return false;
    // The code region is its text, not the pane switcher above it.
    QWidget *target = region == m_codePane ? currentEditor() : firstTabStop(region);
    if (!target)
        return false;
    target->setFocus(Qt::ShortcutFocusReason);
    revealInLessonPanel(target);
    return true;
}

void EditorScreen::revealInLessonPanel(QWidget *w) {
    if (!w || !m_lessonScroll || !m_lessonScroll->isAncestorOf(w))
        return;
    // The panel has often just grown (new results): lay it out first, or the
    // scroll aims at the old geometry and the control stays below the fold.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (w->height() <= m_lessonScroll->viewport()->height()) {
        m_lessonScroll->ensureWidgetVisible(w);
        return;
    }
    // Taller than the panel: show its top, where reading starts.
    m_lessonScroll->verticalScrollBar()->setValue(w->mapTo(m_lessonScroll->widget(), QPoint(0, 0)).y());
}

// ---- for tests and the shell

IconButton *EditorScreen::action(const QString &tooltip) const {
    for (IconButton *b : {m_aiAction, m_nextAction, m_runAction})
        if (b && b->toolTip() == tooltip)
            return b;
    return nullptr;
}

QAbstractButton *EditorScreen::button(const QString &text) const {
    for (QAbstractButton *b : findChildren<QAbstractButton *>())
        if (b->text() == text && b->isVisibleTo(this))
            return b;
    return nullptr;
}

QStringList EditorScreen::lessonPanelTexts() const {
    QStringList texts;
    if (!m_lessonCard)
        return texts;
    auto add = [&](QWidget *w, const QString &text) {
        if (w->isVisibleTo(m_lessonCard) && !text.isEmpty())
            texts.append(text);
    };
    add(m_badge, m_badge->text());
    add(m_status, m_status->text());
    add(m_task, m_task->text());
    add(m_explain, m_explain->text());
    add(m_brief, m_brief->text());
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_check), static_cast<QAbstractButton *>(m_hintButton),
                               static_cast<QAbstractButton *>(m_quizButton)})
        add(b, b->text());
    add(m_hint, m_hint->text());
    if (m_resultsBox->isVisibleTo(m_lessonCard)) {
        texts.append(m_resultsHeading->text());
        texts.append(m_results);
        add(m_resultsNext, m_resultsNext->text());
    }
    add(m_continue, m_continue->text());
    return texts;
}

} // namespace zorvi
