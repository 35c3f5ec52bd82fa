// Seeded mutants of the factory fx.xml through the list's load, the page with the program's
// filter panes, every pane's controls moved, save() and a load of what was saved. Nothing may
// crash, trip a sanitizer or be written outside the temporary user folder.
#include "EffectsPageFixture.h"
#include "PaneSweep.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "settings/effects/EffectPanes.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace dj::audio;

namespace {

QList<QDomElement> elementsBelow(const QDomElement& root)
{
    QList<QDomElement> all;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        all.append(e);
        all.append(elementsBelow(e));
    }
    return all;
}

// Whether `node` is `root` or lies below it.
bool within(QDomNode node, const QDomNode& root)
{
    for (; !node.isNull(); node = node.parentNode())
        if (node == root)
            return true;
    return false;
}

QString randomValue(std::mt19937& random)
{
    static const char* values[] = {"nan", "inf", "-1", "99", "7", "13", "2147483647", "-2147483647", "1e39", "0", "x",
        "", "0=0:1=1:0.5=0.2:0.5=7", "1=1:0=0", "nan=0:0.5=inf", "1;2;3", "0;9", "key|9;", "key|0;0x0;1x1;|zz"};
    if (random() % 3 == 0)
        return QString::number(std::uniform_real_distribution<double>(-100000.0, 100000.0)(random));
    return QString::fromLatin1(values[random() % std::size(values)]);
}

struct Mutant
{
    QByteArray text;
    QStringList touched; // the names of the effects an edit reached
};

// The effect (or double effect) of the list's top level that holds `node`.
QDomElement topLevelOf(QDomNode node)
{
    for (; !node.isNull() && !node.parentNode().parentNode().isDocument(); node = node.parentNode()) { }
    return node.toElement();
}

// Most mutants stay well-formed XML and change what the list reads: values replaced, elements
// and attributes repeated, dropped or carried elsewhere, filters renamed. One in ten is broken
// text (bit flips, truncation), which the list must move aside.
Mutant mutate(const QByteArray& original, std::mt19937& random)
{
    const int edits = 1 + int(random() % 4);
    if (random() % 10 == 0) {
        QByteArray text = original;
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % quint32(text.size()));
            if (random() % 2)
                text[at] = char(text[at] ^ char(1 << (random() % 8)));
            else
                text.truncate(at);
        }
        return {text, {}};
    }
    QDomDocument doc;
    doc.setContent(original);
    const QList<QDomElement> elements = elementsBelow(doc.documentElement());
    QList<QDomElement> reached;
    auto any = [&] {
        const QDomElement e = elements[qsizetype(random() % quint32(elements.size()))];
        reached.append(topLevelOf(e));
        return e;
    };
    for (int e = 0; e < edits; ++e) {
        QDomElement element = any();
        const QDomNamedNodeMap attributes = element.attributes();
        const QDomAttr attribute = attributes.isEmpty()
            ? QDomAttr()
            : attributes.item(int(random() % unsigned(attributes.count()))).toAttr();
        switch (random() % 7) {
        case 0: // a value replaced
        case 1:
            if (!attribute.isNull())
                element.setAttribute(attribute.name(), randomValue(random));
            break;
        case 2: // an attribute deleted
            if (!attribute.isNull())
                element.removeAttribute(attribute.name());
            break;
        case 3: // an attribute carried to another element
            if (!attribute.isNull())
                any().setAttribute(attribute.name(), attribute.value());
            break;
        case 4: // an element repeated
            element.parentNode().insertAfter(element.cloneNode(true), element);
            break;
        case 5: // an element deleted, or moved under another
            if (random() % 2)
                element.parentNode().removeChild(element);
            else if (QDomElement to = any(); !within(to, element))
                to.appendChild(element);
            break;
        default: { // a filter of another type, or of no type at all
            const ZPFilterTypeRow& row = kZPFilterTypeTable[random() % std::size(kZPFilterTypeTable)];
            for (QDomElement f = element; !f.isNull(); f = f.parentNode().toElement()) {
                if (f.tagName() == QLatin1String("filter")) {
                    f.setAttribute(QStringLiteral("name"),
                        random() % 4 ? QString::fromLatin1(row.name) : QStringLiteral("NoSuchFilter"));
                    break;
                }
            }
            break;
        }
        }
    }
    Mutant mutant {doc.toByteArray(1), {}};
    for (const QDomElement& e : reached)
        mutant.touched.append(e.attribute(QStringLiteral("name")));
    return mutant;
}

// What a file or a list holds: its effects (double ones counted once) and their filters.
struct Contents
{
    int effects = 0;
    int filters = 0;
};

// What the mutant's top level holds, or nothing when it is not XML.
std::optional<Contents> contentsOf(const QByteArray& text)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return std::nullopt;
    Contents c;
    auto filtersIn = [](const QDomElement& effect) {
        int n = 0;
        for (QDomElement f = effect.firstChildElement(QStringLiteral("filter")); !f.isNull();
             f = f.nextSiblingElement(QStringLiteral("filter")))
            ++n;
        return n;
    };
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("effect")) {
            ++c.effects;
            c.filters += filtersIn(e);
        } else if (e.tagName() == QLatin1String("double-effect")) {
            ++c.effects;
            for (QDomElement half = e.firstChildElement(QStringLiteral("effect")); !half.isNull();
                 half = half.nextSiblingElement(QStringLiteral("effect")))
                c.filters += filtersIn(half);
        }
    }
    return c;
}

Contents contentsOf(const EffectConfig& list)
{
    Contents c;
    for (int i = 0; IAudioEffect* e = list.getEffect(i); ++i) {
        ++c.effects;
        if (auto* chain = qobject_cast<CAudioEffectZPEffect*>(e)) {
            c.filters += int(chain->getFilterList().size());
        } else if (auto* pair = qobject_cast<CAudioDoubleEffect*>(e)) {
            for (CAudioEffectZPEffect* half : {pair->leftEffect(), pair->rightEffect()})
                c.filters += half ? int(half->getFilterList().size()) : 0;
        }
    }
    return c;
}

} // namespace

TEST(EffectsFuzz, DISABLED_MutantsLoadShowChangeSaveAndLoadAgain)
{
    installEffectSettingsPanes();
    QFile factory(QStringLiteral(":/config/fx.xml"));
    ASSERT_TRUE(factory.open(QIODevice::ReadOnly));
    const QByteArray original = factory.readAll();
    EffectConfig::setErrorReporter([](const QString&) {});
    std::mt19937 random(20261218);
    // Each mutant builds and moves the panes of the effects its edits reached, about a quarter
    // of a second under the sanitizers: the labelled run takes 150, QUVARA_FUZZ_MUTANTS=2000 the
    // full count.
    const int mutants
        = qEnvironmentVariableIsSet("QUVARA_FUZZ_MUTANTS") ? qEnvironmentVariableIntValue("QUVARA_FUZZ_MUTANTS") : 150;
    int full = 0, partly = 0, none = 0, panes = 0;
    QElapsedTimer clock;
    clock.start();
    for (int m = 0; m < mutants; ++m) {
        const Mutant mutant = m == 0 ? Mutant {original, {}} : mutate(original, random);
        const std::optional<Contents> written = contentsOf(mutant.text);
        quvara::test::writeUserFx(mutant.text);
        EffectConfig list;
        // A file that does not parse is moved aside and the built-in list loads instead; one
        // that does loads fully unless effects or filters were refused.
        const Contents loaded = contentsOf(list);
        if (list.path() != EffectConfig::userFilePath() || !written)
            ++none;
        else if (loaded.effects >= written->effects && loaded.filters >= written->filters)
            ++full;
        else
            ++partly;
        {
            settings_effects page(&list);
            // The effects the edits reached (all of them on the first, unchanged, round; one
            // at random where no name matches), each selected, and the pane of each of its
            // filters built as its tab shows it, with every control moved once. Effects no edit
            // reached are the factory's, which the first round covers.
            QList<QTreeWidgetItem*> items;
            for (QTreeWidgetItemIterator it(page.tree()); *it; ++it)
                if (m == 0 || mutant.touched.contains((*it)->text(0)))
                    items.append(*it);
            for (int i = 0; i < items.size(); ++i) // the halves under a double effect
                for (int c = 0; c < items[i]->childCount(); ++c)
                    if (!items.contains(items[i]->child(c)))
                        items.append(items[i]->child(c));
            if (items.isEmpty() && page.tree()->topLevelItemCount() > 0)
                items.append(page.tree()->topLevelItem(int(random() % unsigned(page.tree()->topLevelItemCount()))));
            for (QTreeWidgetItem* item : items) {
                page.tree()->setCurrentItem(item);
                if (CAudioEffectZPEffect* chain = page.selectedChain()) {
                    for (ZPFilterBase* filter : chain->getFilterList()) {
                        if (QWidget* pane = filter->GetSettingsUi(nullptr)) {
                            quvara::test::moveEveryControlOnce(pane, random);
                            ++panes;
                        }
                    }
                }
            }
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(list.save()) << "mutant " << m;
        EffectConfig again;
        const Contents back = contentsOf(again);
        EXPECT_EQ(back.effects, contentsOf(list).effects) << "mutant " << m;
        EXPECT_EQ(back.filters, contentsOf(list).filters) << "mutant " << m;
    }
    std::printf("%d mutants in %lld ms: %d loaded fully, %d partly, %d not at all; %d panes moved\n", mutants,
        static_cast<long long>(clock.elapsed()), full, partly, none, panes);
    EffectConfig::setErrorReporter([](const QString&) {});
    for (const ZPFilterTypeRow& row : kZPFilterTypeTable)
        ZPFilterBase::registerSettingsPaneMaker(row.type, {});
}
