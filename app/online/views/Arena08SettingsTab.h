#pragma once

// The arena's section "Widgety a oznámení": a banner and a card saying that
// home-screen panels and local reminders exist only on Android. It still
// reads the companion's settings when it is created (_load), so a platform
// with a companion only has to show them.

#include "app/online/ArenaDocuments.h"
#include "app/ui/views/Ui.h"

#include <QCoro/QCoroTask>

class QLabel;

namespace zorvi {

class Card;
class GradientPanel;

class Arena08SettingsTab : public Screen {
    Q_OBJECT
public:
    explicit Arena08SettingsTab(const Ui &ui, QWidget *parent = nullptr);

    // Reads the companion's settings and keeps them while the view is shown.
    QCoro::Task<> _load();
    const arena::CompanionSettings &settings() const { return m_settings; }
    bool loaded() const { return m_loaded; }

    GradientPanel *banner() const { return m_hero; }
    Card *card() const { return m_card; }

private:
    void applyTheme();
    arena::CompanionSettings m_settings; // false, false and 19 until loaded
    bool m_loaded = false;
    GradientPanel *m_hero;
    QLabel *m_title;
    QLabel *m_line;
    Card *m_card;
    QLabel *m_text;
};

} // namespace zorvi
