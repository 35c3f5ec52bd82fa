// The effect, animation and lyrics-background cards of the video-mixing page.
#include "settings/vjing/SettingsVjing.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "settings/vjing/VjingItem.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace dj {

namespace {

// Fills the three card grids, four cards to a row starting at grid row 1, so position 5 lands in
// row 2, column 1. Each builder returns at once if its cards exist, which makes repeated calls
// harmless. Only the lyrics backgrounds are wired here: a card's notify signal leads to
// onBackgroundChosen(), which stores the position of the checked card.
void place(QGridLayout* grid, QWidget* card, int position)
{
    grid->addWidget(card, position / 4 + 1, position % 4, 1, 1);
}

} // namespace

void SettingsVjing::addEfects()
{
    if (!m_effectItems.isEmpty())
        return;
    // The renderer's effect type ids, ascending.
    const std::pair<int, const char*> effects[] = {{-2, "Effect List"}, {-1, "Color Map"}, {3, "Fadeout"}, {6, "Blur"},
        {15, "Movement"}, {18, "Buffer Save"}, {36, "Super Scope"}, {37, "Invert"}, {40, "Set Render Mode"},
        {43, "Dynamic Movement"}};
    int position = 0;
    // Cards are placed by their position in the list and looked up by effect id: Movement has id
    // 15 but position 4, which puts it in grid row 2, column 0.
    for (const auto& [id, name] : effects) {
        auto* card = new VjingItem(QCoreApplication::translate("dj::SettingsVjing", name), titleFont(),
            m_ui->effectsWidget, QString(), 0);
        m_effectItems.insert(id, card);
        place(m_ui->effectsLayout, card, position++);
    }
}

void SettingsVjing::addAnimations()
{
    if (!m_animationItems.isEmpty())
        return;
    // Our own three presets, in the renderer's order.
    const char* const names[] = {"Pulse Garden", "Gearwork", "Signal Lines"};
    int position = 0;
    for (const char* name : names) {
        // These names are shown as written, while the effect and background names go through
        // translation.
        auto* card = new VjingItem(QString::fromLatin1(name), titleFont(), m_ui->animationsWidget,
            QStringLiteral("Quvara"), 0);
        m_animationItems.append(card);
        place(m_ui->animationsLayout, card, position++);
    }
}

void SettingsVjing::addLyrics()
{
    if (!m_backgroundItems.isEmpty())
        return;
    // The order is part of the stored setting, since a background is saved as its index here:
    // Black 0, Default 1, Vivid 2. New ones belong at the end, or saved choices would change their
    // meaning.
    const std::pair<const char*, const char*> backgrounds[] = {{"Black", ":/settings/res/settings/Black.png"},
        {"Default", ":/settings/res/settings/Default.png"}, {"Vivid", ":/settings/res/settings/Vivid.png"}};
    int position = 0;
    for (const auto& [name, picture] : backgrounds) {
        auto* card = new VjingItem(QCoreApplication::translate("dj::SettingsVjing", name), titleFont(),
            m_ui->lyricsWidget, QString::fromLatin1(picture), 0);
        connect(card, &VjingItem::notify, this, &SettingsVjing::onBackgroundChosen);
        m_backgroundItems.append(card);
        place(m_ui->lyricsLayout, card, position++);
    }
}

// The signal's sender isn't consulted; the first checked card counts. With none checked the
// previous choice stays.
void SettingsVjing::onBackgroundChosen()
{
    int chosen = -1;
    for (int i = 0; i < m_backgroundItems.size(); ++i) {
        if (m_backgroundItems.at(i)->getChecked()) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return;
    // The choice is kept in the settings, in m_current and in the global configuration. All three
    // are written before announce(), so nobody is told while they still differ.
    settings_manager::instance()->set_property(SETTINGS_VJING, QStringLiteral("background"), QString::number(chosen));
    m_current.background = chosen;
    global_settings.vjing.update([chosen](cfg_vjing& c) { c.background = chosen; });
    announce();
}

} // namespace dj
