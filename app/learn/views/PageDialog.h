#pragma once

// A dialog of the learner's page (alert, confirm or prompt) over the preview
// alone, as a browser shows one inside its tab: the page waits for it, the
// rest of the editor does not, and Tab leads on into it. Enter answers "OK",
// Escape "Zrušit" (an alert has only "OK", and Escape closes it too).

#include "app/platform/WebView.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvi {

class Card;
class ThemeSource;

class PageDialog : public QWidget {
    Q_OBJECT
public:
    // `offerSilence` adds the box that sends the page's later dialogs to the console.
    PageDialog(ThemeSource &themes, const WebDialog &dialog, bool offerSilence, QWidget *preview);

    QString message() const;
    QLineEdit *field() const { return m_field; }       // a prompt's; null otherwise
    QCheckBox *silence() const { return m_silence; }   // null when not offered
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; } // null for an alert
    void answer(bool accepted);

signals:
    // Once: how it was closed, and whether the page's later dialogs go to the console.
    void answered(const WebDialogAnswer &answer, bool silenceLater);

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void applyTheme();
    void place();

    ThemeSource &m_themes;
    Card *m_card;
    QLabel *m_message;
    QLineEdit *m_field = nullptr;
    QCheckBox *m_silence = nullptr;
    QPushButton *m_ok;
    QPushButton *m_cancel = nullptr;
    bool m_answered = false;
};

} // namespace zorvi
