#pragma once

// The thin line that runs while something waits (an action, a reload): a
// segment sweeping across a faint track, as long as the line is shown.

#include <QWidget>

class QVariantAnimation;

namespace zorvi {

class ThemeSource;

class BusyLine : public QWidget {
public:
    BusyLine(ThemeSource &themes, const QString &accessibleName, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    QVariantAnimation *m_sweep;
};

} // namespace zorvi
