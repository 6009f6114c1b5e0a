#pragma once

// The AI tutor: a chat page above the current screen. The learner asks about
// HTML, CSS and JavaScript; each question goes to the service on its own,
// with the lesson's title and mode and, when the learner switches it on, the
// current code. Without a session or a network the offline tip still works.
// The conversation lives only on screen and goes when the page closes; an
// answer that arrives later is dropped.

#include "app/core/Model.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QTextEdit>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace zorvi {

class BusyLine;
class IconButton;

struct TutorMessage {
    bool fromUser = false;
    QString text;
};

namespace tutor {

// The question field: one to four lines high, at most 800 characters; Enter
// submits, Shift+Enter breaks the line. Pasted text arrives as plain text.
class QuestionInput : public QTextEdit {
    Q_OBJECT
public:
    QuestionInput(ThemeSource &themes, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    void keepWithinLimit(int position, int added);
    void fitHeight();
    void applyTheme();
    ThemeSource &m_themes;
};

// The rounded fill around the question field, with its focus ring.
class InputFrame : public QWidget {
public:
    InputFrame(ThemeSource &themes, QWidget *parent = nullptr);
    void hold(QuestionInput *input);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    QuestionInput *m_input = nullptr;
};

// A rounded pill with an icon and a label: a ready-made question or the tip.
class Chip : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    Chip(ThemeSource &themes, const QString &icon, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    ThemeSource &m_themes;
    QString m_icon;
};

// A check box with a title over a subtitle; the whole row toggles it.
class CheckRow : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    CheckRow(ThemeSource &themes, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    ThemeSource &m_themes;
    QString m_subtitle;
};

// One message: a rounded bubble at most 650 wide with selectable plain text,
// at the right for the learner, at the left for the tutor.
class Bubble : public QWidget {
public:
    static constexpr int maxWidth = 650;
    Bubble(ThemeSource &themes, const TutorMessage &message, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }
    bool fromUser() const { return m_fromUser; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QRect bubbleRect() const { return bubbleRect(width()); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRect bubbleRect(int width) const;
    void applyTheme();
    ThemeSource &m_themes;
    bool m_fromUser;
    QLabel *m_label;
};

} // namespace tutor

class AiTutorScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int bodyMaxWidth = 840;
    static const QString &greeting();

    // The lesson and the files may be absent (the shell's AI action). The
    // files belong to the caller and outlive the page.
    AiTutorScreen(const Ui &ui, std::optional<Lesson> lesson = std::nullopt, CodeFiles *files = nullptr,
                  QWidget *parent = nullptr);
    ~AiTutorScreen() override;

    void refresh() override;

    // Sends the input as a question (nothing while busy or for white space alone).
    QCoro::Task<> send();
    // Appends the offline tip; needs neither a session nor the network.
    void localHint();

    const std::vector<TutorMessage> &messages() const { return m_messages; }
    bool busy() const { return m_busy; }
    bool attachCode() const { return m_attachCode; }

    // The page's parts, for tests and the screenshots.
    IconButton *backButton() const { return m_back; }
    QLabel *strip() const { return m_strip; }
    QWidget *lessonChip() const { return m_lessonChip; }
    QScrollArea *conversation() const { return m_conversation; }
    QList<tutor::Bubble *> bubbles() const;
    QWidget *busyBar() const;
    tutor::CheckRow *attachBox() const { return m_attach; }
    QList<QAbstractButton *> chips() const { return m_chips; }
    QAbstractButton *chip(const QString &label) const;
    tutor::QuestionInput *input() const { return m_input; }
    QAbstractButton *sendButton() const { return m_send; }

protected:
    void keyPressEvent(QKeyEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QAbstractButton *_promptChip(const QString &label, const QString &icon, const QString &prompt);
    // After the next frame, scrolls the conversation to its end (250 ms, easing out).
    void _scrollToEnd();
    void append(bool fromUser, const QString &text);
    void applyTheme();

    std::optional<Lesson> m_lesson;
    CodeFiles *m_files;
    std::vector<TutorMessage> m_messages;
    bool m_busy = false;
    bool m_attachCode = false;
    bool m_scrollPending = false;

    QWidget *m_bar = nullptr;
    IconButton *m_back = nullptr;
    class IconView *m_sparkle = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_stripBox = nullptr;
    QLabel *m_strip = nullptr;
    QWidget *m_lessonChip = nullptr;
    QLabel *m_lessonText = nullptr;
    class IconView *m_lessonIcon = nullptr;
    QScrollArea *m_conversation = nullptr;
    QVBoxLayout *m_bubbleColumn = nullptr;
    BusyLine *m_busyLine = nullptr;
    tutor::CheckRow *m_attach = nullptr;
    QWidget *m_chipRow = nullptr;
    QList<QAbstractButton *> m_chips;
    QAbstractButton *m_explainChip = nullptr;
    QAbstractButton *m_mistakeChip = nullptr;
    tutor::QuestionInput *m_input = nullptr;
    QAbstractButton *m_send = nullptr;
    QVariantAnimation *m_scroll = nullptr;
};

} // namespace zorvi
