#pragma once

#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/paths.h"
#include "settings/effects/IntermediatePointsWidget.h"
#include "settings/effects/settings_effects.h"
#include "view/widgets/ModalDialogManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTest>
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

// The curve editor a click on `button` opens, shown over `host` by the modal queue as in the
// program; null if it does not show. Editors earlier tests left are closed first, as they
// would come first in the queue.
inline IntermediatePointsWidget* openCurveEditor(QAbstractButton* button, QWidget* host)
{
    const auto editors = [] {
        QList<QPointer<IntermediatePointsWidget>> found;
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* e = qobject_cast<IntermediatePointsWidget*>(w))
                found.append(e);
        }
        return found;
    };
    for (const QPointer<IntermediatePointsWidget>& e : editors())
        delete e.data();
    ModalDialogManager::instance()->setHostWindow(host);
    button->click();
    const QList<QPointer<IntermediatePointsWidget>> opened = editors();
    if (opened.size() != 1 || !QTest::qWaitForWindowExposed(opened.first()))
        return nullptr;
    return opened.first();
}

// Clicks point `point` of the curve and types its value, and its position in per cent when
// given, into the fine-adjust window.
inline void typeCurvePoint(PathStrokeRenderer* r, int point, double value, double percent = -1)
{
    QTest::mouseClick(r, Qt::LeftButton, {}, r->pixelPoints().at(point).toPoint());
    if (percent >= 0)
        r->fineAdjustWindow()->positionSpinBox()->setValue(percent);
    r->fineAdjustWindow()->valueSpinBox()->setValue(value);
    QTest::keyClick(r->fineAdjustWindow()->valueSpinBox(), Qt::Key_Return);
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
