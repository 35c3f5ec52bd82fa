#include "EffectsPageFixture.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "settings/effects/FilterTabWidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace dj::audio;

namespace {

// Four decks following the list on an engine thread of their own.
struct FollowingDecks
{
    QThread engine;
    std::vector<DeckEffectBanks*> decks;

    explicit FollowingDecks(EffectConfig* list)
    {
        engine.start();
        QObject context;
        context.moveToThread(&engine);
        QMetaObject::invokeMethod(
            &context,
            [&] {
                for (int d = 1; d <= 4; ++d) {
                    auto* banks = new DeckEffectBanks(d, nullptr);
                    banks->updateCustomEffects(list);
                    decks.push_back(banks);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    // Runs `work` on the engine thread once everything queued before has run there.
    template<typename Work> void onEngine(Work work)
    {
        QMetaObject::invokeMethod(decks.front(), work, Qt::BlockingQueuedConnection);
    }
    ~FollowingDecks()
    {
        onEngine([this] {
            for (DeckEffectBanks* b : decks)
                delete b;
        });
        engine.quit();
        engine.wait();
    }
};

} // namespace

TEST(EffectsStress, PageEditsWhileFourDecksFollow)
{
    quvara::test::EffectsPage p(
        R"(<effects><effect name="Base"><filter name="BitCrush" enabled="1"/></effect></effects>)");
    FollowingDecks decks(p.list.get());
    QElapsedTimer clock;
    clock.start();
    // 1,000 rounds, some seconds under the sanitizers; QUVARA_STRESS_ROUNDS sets another count.
    const int rounds = qEnvironmentVariableIsSet("QUVARA_STRESS_ROUNDS")
        ? qEnvironmentVariableIntValue("QUVARA_STRESS_ROUNDS")
        : 1000;
    for (int round = 0; round < rounds; ++round) {
        quvara::test::chooseInMenus(QStringLiteral("Create effect"));
        p.page->createButton()->click();
        // A rename per keystroke.
        for (const QString& text : {QStringLiteral("S"), QStringLiteral("St"), QStringLiteral("Str%1").arg(round)})
            p.page->nameEdit()->setText(text);
        quvara::test::chooseInMenus(QStringLiteral("BitCrush"));
        p.page->addFilterButton()->click();
        quvara::test::chooseInMenus(QStringLiteral("Delay"));
        p.page->addFilterButton()->click();
        CAudioEffectZPEffect* e = p.page->selectedChain();
        ASSERT_NE(e, nullptr);
        // A pane row moved, then the chain dragged and a filter closed at once.
        e->getFilterList().first()->paneEdit(FilterPaneEdit::param(0, 4.0f, 1.0f, 16.0f, {{0, 0}, {1, 1}}));
        p.page->tabWidget()->tabBar()->moveTab(0, 1);
        emit p.page->tabWidget()->tabCloseRequested(0);
        if (round < rounds - 2)
            p.page->deleteButton()->click(); // deleted while the decks may still be copying it
    }
    decks.onEngine([] {});
    QCoreApplication::processEvents(); // retired objects come back to be deleted
    decks.onEngine([] {});
    QCoreApplication::processEvents();
    const QStringList expected = [&] {
        QStringList names;
        for (int i = 0; IAudioEffect* e = p.list->getEffect(i); ++i)
            names.append(e->GetName());
        return names;
    }();
    std::printf("%d rounds in %lld ms; %lld effects in the list\n", rounds, static_cast<long long>(clock.elapsed()),
        static_cast<long long>(expected.size()));
    decks.onEngine([&] {
        for (DeckEffectBanks* b : decks.decks) {
            QStringList names;
            for (int s = 0; s < b->slotCount(0); ++s)
                names.append(b->slotAt(0, s).effect->GetName());
            EXPECT_EQ(names, expected);
            // The copies followed the filter edits and the chain order.
            const IAudioEffect* last = b->slotAt(0, b->slotCount(0) - 1).effect;
            auto* chain = qobject_cast<const CAudioEffectZPEffect*>(last);
            ASSERT_NE(chain, nullptr);
            EXPECT_EQ(chain->getFilterList().size(), 1);
        }
    });
}
