#include "app/online/views/Arena08SettingsTab.h"

#include "app/core/Arena08Bridge.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zorvi {

Arena08SettingsTab::Arena08SettingsTab(const Ui &ui, QWidget *parent) : Screen(ui, parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    m_hero = new GradientPanel(Theme::companion.heroFrom, Theme::companion.heroTo, 24, GradientPanel::Run::Diagonal, this);
    auto *hero = new QHBoxLayout(m_hero);
    hero->setContentsMargins(22, 20, 22, 20);
    hero->setSpacing(16);
    auto *icon = new IconView(QStringLiteral("widgets"), 40, m_hero);
    icon->setColor(Theme::onHero.text);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = makeLabel(m_hero, QStringLiteral("Zorvi! všude s tebou"));
    m_title->setFont(Theme::font(20, 800));
    setLabelColor(m_title, Theme::onHero.text);
    m_line = makeLabel(m_hero, QStringLiteral("Widgety na ploše a oznámení přesně podle tebe."));
    m_line->setWordWrap(true);
    m_line->setFont(Theme::font(14, 500));
    setLabelColor(m_line, Theme::companion.heroLine);
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    hero->addWidget(icon, 0, Qt::AlignVCenter);
    hero->addLayout(texts, 1);
    col->addWidget(m_hero);

    m_card = new Card(ui.themes(), this);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(20, 18, 20, 18);
    m_text = makeLabel(m_card, QStringLiteral("Widgety a místní oznámení jsou dostupné v aplikaci pro Android. Na "
                                              "Windows zůstávají kurzy, Arena a synchronizace beze změny."));
    m_text->setWordWrap(true);
    card->addWidget(m_text);
    col->addWidget(m_card);

    connect(&ui.themes(), &ThemeSource::changed, this, &Arena08SettingsTab::applyTheme);
    applyTheme();
    _load();
}

void Arena08SettingsTab::applyTheme() {
    const Theme &t = ui().theme();
    m_text->setFont(t.bodyFont());
    setLabelColor(m_text, t.textMuted);
}

QCoro::Task<> Arena08SettingsTab::_load() {
    QPointer<Arena08SettingsTab> self(this);
    const Json record = co_await Arena08Bridge::settings();
    if (!self)
        co_return;
    m_settings = arena::companionSettings(record);
    m_loaded = true;
}

} // namespace zorvi
