// The gallery of the Effects page and its widgets, on the factory effect list, each in the
// dark and the light theme.
#include "EffectsPageFixture.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "core/global_settings.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EffectsStyle.h"
#include "settings/effects/EqualizerGraphWidget.h"
#include "settings/effects/FloatTripleSlider.h"
#include "settings/effects/IntermediatePointsWidget.h"
#include "settings/effects/SelectEffectParamText.h"
#include "settings/effects/SinglePopUp.h"
#include "support/Gallery.h"

#include <QFile>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace dj::audio;

namespace {

// Gathers one grey level per picture over both theme passes, so the dark and light versions of a
// name can be compared once all are taken.
struct Shots
{
    // Keyed by name and theme suffix, as in "page-single-dark". The "effects-" prefix goes to the
    // gallery alone, and the test's prefix checks rely on that.
    std::map<QString, double> grey;
    void save(const QImage& image, const QString& name, bool light)
    {
        // A failed assert leaves just this method: the remaining pictures are still taken, and the
        // name gets no entry in the map.
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        const QString full = name + (light ? QStringLiteral("-light") : QStringLiteral("-dark"));
        quvara::test::saveToGallery(image, QStringLiteral("effects-") + full);
        grey[full] = quvara::test::meanGreyLevel(image);
    }
};

// A bell centred on 1000 Hz over a logarithmic frequency axis. With db = 6 the curve reaches about
// -6 near 1000 Hz and about -0.11 an octave away at 2000 Hz, since exp(-4) is about 0.018. The
// sign is flipped, so a boost has negative y; db = 0 gives a flat line.
QPainterPath bell(double db)
{
    QPainterPath path;
    path.moveTo(1, 0);
    for (double hz = 11; hz < 22050; hz += 10)
        path.lineTo(hz, -db * std::exp(-std::pow(std::log2(hz / 1000.0), 2) * 4));
    return path;
}

// Both passes must save the same names, because the test pairs them by suffix. The theme flag is
// set before the first widget is built.
void shootAll(Shots& shots, bool light)
{
    dj::global_settings.lightTheme = light;
    // The factory list: no user file.
    QFile::remove(EffectConfig::userFilePath());
    EffectConfig list;
    settings_effects page(&list);
    page.resize(1000, 720);
    page.show();
    const auto select = [&](const QString& name) {
        // value(0) yields null when nothing matches, which clears the current item instead of
        // reading past an empty list.
        page.tree()->setCurrentItem(page.tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0));
    };
    select(QStringLiteral("WashOut"));
    // Runs the event loop briefly so that pending layout and paint events are handled before the
    // grab.
    QTest::qWait(1);
    shots.save(page.grab().toImage(), QStringLiteral("page-single"), light);

    quvara::test::chooseInMenus(QStringLiteral("Create double effect"));
    page.createButton()->click();
    page.addDeckCommandButton()->click();
    page.addDeckCommandButton()->click();
    QTest::qWait(1);
    shots.save(page.grab().toImage(), QStringLiteral("page-double-commands"), light);

    select(QStringLiteral("WashOut"));
    // The chooser serves as a hook here: it shows the menu itself, grabs it while open, and
    // returns null so that no entry is chosen.
    settings_effects::setMenuChooser([&](QMenu& menu) -> QAction* {
        menu.popup(page.addFilterButton()->mapToGlobal(QPoint(0, page.addFilterButton()->height())));
        QTest::qWait(1);
        shots.save(menu.grab().toImage(), QStringLiteral("add-filter-menu"), light);
        menu.hide();
        return nullptr;
    });
    page.addFilterButton()->click();
    // The hook is static and holds references to locals of this function, so it must be gone
    // before they are.
    settings_effects::setMenuChooser({});

    SelectEffectParamText chooser;
    chooser.addOption(QStringLiteral("8 Bits"), QStringLiteral("BitCrush"), QStringLiteral("kBitCrushOutputBits"),
        QStringLiteral("0;0"), true);
    chooser.addOption(QStringLiteral("-10.00dB"), QStringLiteral("BitCrush"),
        QStringLiteral("kBitCrushClippingThreshold"), QStringLiteral("0;2"), false);
    chooser.show();
    QTest::qWait(1);
    shots.save(chooser.grab().toImage(), QStringLiteral("text-chooser"), light);

    QWidget host;
    host.setStyleSheet(themedEffectsStyleSheet(true) + FloatTripleSlider::rowStyleSheet());
    host.resize(480, 120);
    auto* row = new FloatTripleSlider(&host);
    row->setGeometry(20, 70, 442, 26);
    row->setValues(0, 100, 20, 80, 45, {});
    host.show();
    // A Qt slider emits sliderMoved only while it is down, so the press has to come before the
    // move.
    row->valueSlider()->setSliderDown(true);
    row->valueSlider()->setSliderPosition(5000);
    QTest::qWait(1);
    shots.save(host.grab().toImage(), QStringLiteral("row-slider-popup"), light);
    row->valueSlider()->setSliderDown(false);
    row->popUp()->unchangedHidePopUp();

    IntermediatePointsWidget curve(nullptr, {{0, 0}, {0.2, 0.6}, {0.45, 0.3}, {0.7, 0.8}, {1, 1}}, 0, 1000);
    curve.renderer()->setFixedSize(530, 430);
    curve.show();
    QTest::qWait(1);
    // The curve's y runs from 0 to 1000, so the third point (0.45, 0.3) lies at value 300.
    const QPoint middle = curve.renderer()->valueToGrafic(QPointF(0.45, 300)).toPoint();
    QTest::mouseClick(curve.renderer(), Qt::LeftButton, {}, middle);
    shots.save(curve.grab().toImage(), QStringLiteral("curve-editor"), light);

    EqualizerGraphWidget graph;
    graph.resize(445, 240);
    const std::pair<const char*, double> graphs[] = {{"graph-peak", 6}, {"graph-cut", -6}, {"graph-flat", 0}};
    for (const auto& [name, db] : graphs) {
        graph.drawGraph(bell(db), 1000);
        shots.save(graph.grab().toImage(), QString::fromLatin1(name), light);
    }
    // The flag is global to the process; tests run later would otherwise inherit the light theme.
    dj::global_settings.lightTheme = false;
}

} // namespace

TEST(EffectsShots, RenderEveryEntryInBothThemes)
{
    Shots shots;
    shootAll(shots, false);
    shootAll(shots, true);
    for (const auto& [name, grey] : shots.grey) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GT(grey, 1.0); // not blank
        if (name.endsWith(QLatin1String("-dark"))) {
            // "-dark" has five characters, so "page-single-dark" becomes "page-single-light".
            // Looking up a missing light name inserts 0, which the loop still reaches, as "-light"
            // sorts after "-dark", and the blank check then fails.
            const QString light = name.chopped(5) + QStringLiteral("-light");
            // The page and its dialogs get brighter; the graph and the curve area invert their
            // colours instead, and the menu keeps the application's look.
            if (name.startsWith(QLatin1String("page")) || name.startsWith(QLatin1String("text"))) {
                EXPECT_GT(shots.grey[light], grey) << light.toStdString();
            } else if (!name.startsWith(QLatin1String("add-filter-menu"))) {
                EXPECT_NE(shots.grey[light], grey) << light.toStdString();
            }
        }
    }
}
