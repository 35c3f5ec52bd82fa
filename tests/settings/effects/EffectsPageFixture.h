#pragma once

#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/paths.h"
#include "settings/effects/settings_effects.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTreeWidget>
#include <memory>

namespace quvara::test {

// Writes the user's fx.xml (read at the list's start), so a page runs over a small list.
inline void writeUserFx(const QByteArray& content)
{
    QDir().mkpath(dj::get_user_directory());
    QFile f(dj::audio::EffectConfig::userFilePath());
    f.open(QIODevice::WriteOnly);
    f.write(content);
}

// Makes the next menu the page opens choose the entry with `text` (none when empty).
inline void chooseInMenus(const QString& text)
{
    dj::audio::settings_effects::setMenuChooser([text](QMenu& menu) -> QAction* {
        for (QAction* a : menu.actions()) {
            if (!a->isSeparator() && a->text() == text)
                return a;
        }
        return nullptr;
    });
}

// A page over a list read from the given fx.xml text, shown offscreen.
struct EffectsPage
{
    std::unique_ptr<dj::audio::EffectConfig> list;
    std::unique_ptr<dj::audio::settings_effects> page;

    explicit EffectsPage(const QByteArray& fx)
    {
        writeUserFx(fx);
        list = std::make_unique<dj::audio::EffectConfig>();
        page = std::make_unique<dj::audio::settings_effects>(list.get());
        page->resize(900, 700);
        page->show();
    }
    ~EffectsPage()
    {
        dj::audio::settings_effects::setMenuChooser({});
        page.reset();
        list.reset();
    }
    // The tree item with this text (any depth).
    QTreeWidgetItem* item(const QString& text) const
    {
        const QList<QTreeWidgetItem*> found = page->tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QString& text) const { page->tree()->setCurrentItem(item(text)); }
};

} // namespace quvara::test
