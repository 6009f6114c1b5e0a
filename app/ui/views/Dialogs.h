#pragma once

// Modal dialogs inside the window: a scrim over the page stack with a centred
// card (title, text, extra content, buttons). Tapping the scrim or pressing
// Escape dismisses the dialog; Tab stays inside it.
//
//   std::optional<QString> name = co_await askText(ui, "Nový projekt", "Název projektu", "Zrušit", "Vytvořit");
//   bool yes = co_await confirm(ui, "Smazat projekt?", text, "Zrušit", "Smazat");
//
// As everywhere after a co_await, the caller checks a QPointer to itself.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QPushButton;

namespace zorvi {

class ThemeSource;
class PageStack;
class Ui;
class Card;

class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int dismissed = -1;

    DialogOverlay(PageStack &pages, ThemeSource &themes, const QString &title);
    ~DialogOverlay() override; // a dialog that goes away unanswered counts as dismissed
    void setText(const QString &text);
    void addContent(QWidget *content);
    // A button that closes the dialog with `result`; filled buttons are the main answer.
    QPushButton *addButton(const QString &text, int result, bool filled = false);
    // Shows the dialog and completes with the result of the button, or `dismissed`.
    QCoro::Task<int> exec();
    void done(int result);
    int result() const { return m_result; }
    QString title() const;
    QString text() const;
    QWidget *card() const; // for tests

signals:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void applyTheme();
    void place();

    PageStack &m_pages;
    ThemeSource &m_themes;
    Card *m_card;
    QLabel *m_title;
    QLabel *m_text;
    QVBoxLayout *m_content;
    QHBoxLayout *m_buttons;
    int m_result = dismissed;
    bool m_done = false;
    QPointer<QWidget> m_opener;
    bool m_openedByKeyboard = false;
};

// Asks for one line of text; nullopt when cancelled or dismissed. The text is
// returned as typed (untrimmed, possibly empty). Enter in the field answers `okText`.
QCoro::Task<std::optional<QString>> askText(const Ui &ui, QString title, QString label, QString cancelText,
                                            QString okText);

// Asks yes or no; dismissing answers no.
QCoro::Task<bool> confirm(const Ui &ui, QString title, QString text, QString noText, QString yesText);

} // namespace zorvi
