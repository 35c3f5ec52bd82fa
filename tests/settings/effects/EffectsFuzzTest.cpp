// Seeded mutants of the factory fx.xml through the list's load, the page, one row change,
// save() and a load of what was saved. Nothing may crash, trip a sanitizer or be written
// outside the temporary user folder.
#include "EffectsPageFixture.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <random>

using namespace dj::audio;

namespace {

QByteArray mutate(QByteArray text, std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 5);
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !text.isEmpty(); ++e) {
        const qsizetype at = qsizetype(random() % quint32(text.size()));
        switch (kind(random)) {
        case 0: // a bit flip
            text[at] = char(text[at] ^ char(1 << (random() % 8)));
            break;
        case 1: // truncation
            text.truncate(at);
            break;
        case 2: { // an element or attribute repeated
            const qsizetype end = text.indexOf('>', at);
            if (end > at)
                text.insert(end + 1, text.mid(at, end - at + 1));
            break;
        }
        case 3: { // a stretch deleted
            text.remove(at, qsizetype(random() % 200));
            break;
        }
        case 4: { // a value replaced
            static const char* values[] = {"nan", "-1", "99", "2147483647", "-2147483647", "1e39", "0", "x",
                "0=0:1=1:0.5=0.2:0.5=7", "1;2;3", "key|9;", ""};
            const qsizetype quote = text.indexOf('"', at);
            const qsizetype close = quote >= 0 ? text.indexOf('"', quote + 1) : -1;
            if (close > quote)
                text.replace(quote + 1, close - quote - 1, values[random() % std::size(values)]);
            break;
        }
        default: // a filter of an unknown name
            text.replace("BitCrush", "NoSuchFilter");
            break;
        }
    }
    return text;
}

} // namespace

TEST(EffectsFuzz, DISABLED_MutantsLoadShowChangeSaveAndLoadAgain)
{
    QFile factory(QStringLiteral(":/config/fx.xml"));
    ASSERT_TRUE(factory.open(QIODevice::ReadOnly));
    const QByteArray original = factory.readAll();
    int expected = 0;
    {
        EffectConfig list;
        expected = int(list.getEffectNames().size());
    }
    EffectConfig::setErrorReporter([](const QString&) {});
    std::mt19937 random(20261218);
    const int mutants
        = qEnvironmentVariableIsSet("QUVARA_FUZZ_MUTANTS") ? qEnvironmentVariableIntValue("QUVARA_FUZZ_MUTANTS") : 300;
    int full = 0, partly = 0, none = 0;
    QElapsedTimer clock;
    clock.start();
    for (int m = 0; m < mutants; ++m) {
        quvara::test::writeUserFx(mutate(original, random));
        EffectConfig list;
        // A file that does not parse is moved aside and the built-in list loads instead.
        const int loaded = int(list.getEffectNames().size());
        const bool own = list.path() == EffectConfig::userFilePath();
        (!own ? none : loaded == expected ? full : partly) += 1;
        settings_effects page(&list);
        for (QTreeWidgetItemIterator it(page.tree()); *it; ++it)
            page.tree()->setCurrentItem(*it);
        for (int i = 0; IAudioEffect* e = list.getEffect(i); ++i) {
            if (auto* chain = qobject_cast<CAudioEffectZPEffect*>(e); chain && !chain->getFilterList().isEmpty()) {
                ZPFilterBase* f = chain->getFilterList().first();
                f->paneEdit(FilterPaneEdit::param(0, 1.0f, 0.0f, 1.0f, {{1, 1}, {0, 0}}));
                break;
            }
        }
        ASSERT_TRUE(list.save());
        EffectConfig again;
        EXPECT_EQ(again.getEffectNames().size(), list.getEffectNames().size()) << "mutant " << m;
    }
    std::printf("%d mutants in %lld ms: %d loaded fully, %d partly, %d not at all\n", mutants,
        static_cast<long long>(clock.elapsed()), full, partly, none);
    EffectConfig::setErrorReporter([](const QString&) {});
}
