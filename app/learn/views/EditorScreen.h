#pragma once

// The full-window editor: a lesson (lesson panel above the code and the live
// preview), the free editor, or a project. Three code panes over one
// CodeFiles record of AppState; every change of a pane's text goes through
// AppState::edit (a cursor or selection move alone does not: it would make a
// stale copy look newer than the real edits of another device). The preview shows the code as it was when the
// preview was made; "Spustit náhled", "Obnovit" and the Editor/Náhled switch
// make a fresh one. The keyboard gets out of the code with Ctrl+Tab,
// Ctrl+Shift+Tab (next, previous control) and Esc (to the lesson panel).

#include "app/core/Model.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/UiKit.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zorvi {

class PageCheck;

class Card;
class Chip;
class CodeEditor;
class CodePreview;
class ConsoleStrip;
class FilledButton;
class FlatButton;
class IconButton;
class IconView;
class ProgressBar;
class SymbolKeys;
class TintedBox;
namespace internal {
class PreviewFrame;
class QuizWidget;
}

class EditorScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int wideFrom = 850;
    static constexpr qreal lessonPanelWideShare = 0.48;
    static constexpr qreal lessonPanelNarrowShare = 0.38;
    // Code lines the lesson panel always leaves visible (it scrolls instead),
    // and the least height of the panel; below compactFrom (a short window,
    // large scaling) the frame is tighter and the symbol keys hide.
    static constexpr int codeLinesKept = 8;
    static constexpr int lessonPanelLeast = 46; // a whole button, the tallest control
    static constexpr int compactFrom = 560;
    // A check that takes longer shows on its button that it is running.
    static constexpr int busyShownAfterMs = 150;

    // With a lesson (files: its draft unless given), with files and a title
    // (a project, the free editor), or with neither (the scratch draft).
    EditorScreen(const Ui &ui, std::optional<Lesson> lesson, CodeFiles *files = nullptr,
                 std::optional<QString> title = std::nullopt, QWidget *parent = nullptr);
    ~EditorScreen() override;

    void refresh() override;

    // What opens the AI tutor over the editor, given the lesson (or none) and
    // the files; the shell hands it in. Without one the editor offers no tutor.
    using TutorFactory = std::function<Screen *(const Ui &, std::optional<Lesson>, CodeFiles *)>;
    void setTutor(TutorFactory tutor);
    void openAi();

    // Runs the check in the background; the result shows when it is done, if
    // the screen still exists. A press while a check runs does nothing.
    void checkLesson();
    bool isChecking() const { return m_checking; }
    void openNext();
    // The lesson list of the lesson's course (empty without a lesson or course).
    const std::vector<Lesson> &group() const;
    std::optional<Lesson> nextLesson() const;

    // The screen's state, for the shell and tests.
    CodeFiles &files() const { return *m_files; }
    const std::optional<Lesson> &lesson() const { return m_lesson; }
    QString title() const;
    Pane currentPane() const { return m_pane; }
    void setCurrentPane(Pane pane);
    bool showPreview() const { return m_showPreview; }
    int previewNumber() const { return m_previewNumber; }
    bool isWide() const;
    const QStringList &results() const { return m_results; }

    // For tests and tools: the screen's parts.
    CodeEditor *editor(Pane pane) const;
    CodeEditor *currentEditor() const { return editor(m_pane); }
    CodePreview *preview() const;
    ConsoleStrip *consoleStrip() const { return m_console; }
    QWidget *codePane() const { return m_codePane; }
    QWidget *previewPane() const { return m_previewPane; }
    QScrollArea *lessonScroll() const { return m_lessonScroll; }
    ZorviSwitcher<bool> *viewSwitcher() const { return m_viewSwitcher; }
    ZorviSwitcher<Pane> *paneSwitcher() const { return m_paneSwitcher; }
    SymbolKeys *symbolKeys() const { return m_symbols; }
    // Title bar actions by tooltip ("Zorvi! AI", "Další lekce", "Spustit náhled"); null when absent.
    IconButton *action(const QString &tooltip) const;
    // Buttons of the lesson panel and the results box by their text; null when absent or hidden.
    QAbstractButton *button(const QString &text) const;
    // The visible texts of the lesson panel, top to bottom.
    QStringList lessonPanelTexts() const;
    internal::QuizWidget *quiz() const { return m_quiz; }
    TintedBox *resultsBox() const { return m_resultsBox; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;

private:
    void buildBar();
    void buildLessonPanel();
    QWidget *buildCodePane();
    QWidget *buildPreviewPane();
    void applyLayout();
    void applyTheme();
    void refreshLessonPanel();
    void refreshSavedIcon();
    void fitLessonPanel();
    void raisePreviewNumber();
    void makePreview();
    void dropPreview();
    void noteEdit();
    void flushEdit();
    // Shows the texts that AppState now holds where they were replaced from elsewhere.
    void adoptReplacedTexts();
    void toggleQuiz();
    QCoro::Task<> runCheck();
    void showChecking(bool busy);
    // F6 and Shift+F6 go round the regions shown: title bar, lesson panel,
    // code, preview. Focusing one puts the keyboard on its first control.
    void moveToRegion(bool forward);
    bool focusRegion(QWidget *region);
    // Scrolls the lesson panel to a control of it that got the focus.
    void revealInLessonPanel(QWidget *w);

    std::optional<Lesson> m_lesson;
    CodeFiles *m_files = nullptr;
    // The lesson's page for its behaviour tests; made on the first check.
    std::unique_ptr<PageCheck> m_pageCheck;
    std::optional<QString> m_title;
    TutorFactory m_tutor;

    Pane m_pane = Pane::Html;
    bool m_showPreview = false;
    bool m_hintShown = false;
    bool m_quizShown = false;
    bool m_explanationShown = false;
    bool m_haveResults = false;
    QStringList m_results;
    bool m_passed = false;
    bool m_checking = false;
    int m_previewNumber = 0;
    bool m_editPending = false;
    bool m_panelUnfitted = true; // the lesson panel's height needs working out again
    bool m_themeDark = false;
    bool m_themed = false;

    // Title bar
    QWidget *m_bar = nullptr;
    IconButton *m_back = nullptr;
    QLabel *m_titleLabel = nullptr;
    IconButton *m_aiAction = nullptr;
    IconButton *m_nextAction = nullptr;
    IconButton *m_runAction = nullptr;

    // Lesson panel
    QScrollArea *m_lessonScroll = nullptr;
    Card *m_lessonCard = nullptr;
    Chip *m_badge = nullptr;
    IconView *m_doneIcon = nullptr;
    QLabel *m_status = nullptr;
    ProgressBar *m_progress = nullptr;
    QLabel *m_task = nullptr;
    FlatButton *m_explain = nullptr;
    QLabel *m_brief = nullptr;
    FilledButton *m_check = nullptr;
    FlatButton *m_askAi = nullptr;
    FlatButton *m_hintButton = nullptr;
    FlatButton *m_quizButton = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_quizHost = nullptr;
    internal::QuizWidget *m_quiz = nullptr;
    TintedBox *m_resultsBox = nullptr;
    QLabel *m_resultsHeading = nullptr;
    QLabel *m_resultsLines = nullptr;
    FilledButton *m_resultsNext = nullptr;
    FlatButton *m_continue = nullptr;

    // Work area
    ZorviSwitcher<bool> *m_viewSwitcher = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_work = nullptr;
    QWidget *m_codePane = nullptr;
    QFrame *m_divider = nullptr;
    QWidget *m_previewPane = nullptr;
    ZorviSwitcher<Pane> *m_paneSwitcher = nullptr;
    IconView *m_savedIcon = nullptr;
    QStackedWidget *m_editorStack = nullptr;
    std::map<Pane, CodeEditor *> m_editors;
    // Per pane, the text the editor and AppState last agreed on: a stored text
    // that differs from it was replaced from elsewhere (a synchronisation).
    std::map<Pane, QString> m_agreedTexts;
    SymbolKeys *m_symbols = nullptr;
    QLabel *m_previewHeading = nullptr;
    FilledButton *m_refresh = nullptr;
    QVBoxLayout *m_previewHost = nullptr;
    internal::PreviewFrame *m_previewFrame = nullptr;
    QPointer<CodePreview> m_preview;
    ConsoleStrip *m_console = nullptr;
};

} // namespace zorvi
