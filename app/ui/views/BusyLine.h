#pragma once

// The thin indeterminate line that runs while an action waits: a segment
// sweeping across a faint track. It animates only while shown.

#include <QWidget>

class QVariantAnimation;

namespace zorvi {

class ThemeSource;

class BusyLine : public QWidget {
public:
    BusyLine(ThemeSource &themes, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    QVariantAnimation *m_sweep;
};

} // namespace zorvi
