// The wired window switched between the dark and the light theme the way a person does it
// (the browser's dark/light button), rendered and read back: every text must stand out
// from what is behind it, and the deck titles must fit their zones in every layout.
#include "MainWindowEngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "browser/browser_view.h"
#include "core/global_settings.h"
#include "support/Gallery.h"
#include "support/WavFixture.h"
#include "view/main/DJMainWindow.h"
#include "view/main/LayoutTable.h"
#include "view/main/deck/DJDeck.h"
#include "view/skin/ReadableText.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/SvgButton.h"

#include <QAbstractButton>
#include <QDir>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <vector>

using namespace dj;

namespace {

constexpr double kMinimumContrast = view::kReadableContrast;
// The deck panel draws its title this far below the zone's top.
constexpr int kTitleTop = 2;

// Contrast of a text drawn inside `rect` of the render: the background is the colour most
// pixels there have, the text what the glyphs' cores reach: the third pixel in order of
// contrast, so a stray pixel or two does not stand for a glyph whose stems stay blended
// with the background.
struct Contrast
{
    double ratio = 0.0;
    QRgb text = 0;
    QRgb background = 0;
};

Contrast textContrast(const QImage& image, const QRect& rect)
{
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty())
        return {};
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    std::vector<Contrast> ranked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.insert(ranked.end(), size_t(std::min(it.value(), 3)),
            Contrast {view::contrastRatio(QColor(it.key()), QColor(background)), it.key(), background});
    std::sort(ranked.begin(), ranked.end(), [](const Contrast& a, const Contrast& b) { return a.ratio > b.ratio; });
    return ranked.size() >= 3 ? ranked[2] : Contrast {1.0, background, background};
}

struct TextPlace
{
    QString name;
    QRect rect; // in window coordinates
};

QString describe(const QWidget* widget)
{
    QString path;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (!w->objectName().isEmpty()) {
            path = w->objectName() + (path.isEmpty() ? QString() : QStringLiteral("/") + path);
            if (path.count(QLatin1Char('/')) >= 2)
                break;
        }
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" ") + path;
}

bool showing(const QWidget* widget, const QWidget* window)
{
    return widget->isVisibleTo(window) && widget->width() > 2 && widget->height() > 2
        && !widget->visibleRegion().isEmpty();
}

// Every place a person reads text: the skin's text zones (captions of buttons included)
// and the browser's labels, buttons, header sections and tree rows.
QList<TextPlace> textPlaces(QWidget* window)
{
    QList<TextPlace> places;
    auto add = [&](const QWidget* w, QRect local, const QString& name) {
        local = local.intersected(w->rect());
        if (!local.isEmpty())
            places.append({name, QRect(w->mapTo(window, local.topLeft()), local.size())});
    };
    for (auto* zone : window->findChildren<view::textzone_view*>())
        if (showing(zone, window) && !zone->displayText().trimmed().isEmpty())
            add(zone, zone->rect(), describe(zone) + QStringLiteral(" \"") + zone->displayText() + QLatin1Char('"'));
    auto* browser = window->findChild<view::browser_view*>();
    if (!browser)
        return places;
    for (auto* label : browser->findChildren<QLabel*>())
        if (showing(label, window) && !label->text().trimmed().isEmpty() && label->pixmap().isNull())
            add(label, label->contentsRect(), describe(label) + QStringLiteral(" \"") + label->text() + QLatin1Char('"'));
    for (auto* button : browser->findChildren<QAbstractButton*>())
        if (showing(button, window) && !button->text().trimmed().isEmpty())
            add(button, button->rect(), describe(button) + QStringLiteral(" \"") + button->text() + QLatin1Char('"'));
    for (auto* header : browser->findChildren<QHeaderView*>()) {
        if (!showing(header, window) || header->orientation() != Qt::Horizontal)
            continue;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            if (text.trimmed().isEmpty())
                continue;
            const QRect section(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
            add(header->viewport(), section.adjusted(2, 2, -2, -2), describe(header) + QStringLiteral(" \"") + text + QLatin1Char('"'));
        }
    }
    for (auto* tree : browser->findChildren<QTreeView*>()) {
        if (!showing(tree, window) || !tree->model())
            continue;
        for (int row = 0; row < tree->model()->rowCount(); ++row) {
            const QModelIndex index = tree->model()->index(row, 0);
            const QString text = index.data().toString();
            QRect rect = tree->visualRect(index);
            // Past the icon: the text alone.
            rect.setLeft(rect.left() + tree->iconSize().width() + 8);
            if (!text.trimmed().isEmpty() && !rect.isEmpty())
                add(tree->viewport(), rect, describe(tree) + QStringLiteral(" \"") + text + QLatin1Char('"'));
        }
    }
    return places;
}

class MainWindowThemeTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        MainWindowEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        window->resize(1920, 1080);
        window->show();
    }

    // A track in decks 1 and 2, so their titles, times and tempi show text.
    void loadTracks()
    {
        const QString path = QDir::home().filePath(QStringLiteral("Night Drive Extended Mix.wav"));
        ASSERT_TRUE(quvara::test::writeSine(path, 220.0, 20.0, 0.5));
        for (int deck : {1, 2}) {
            view::DJDeck* panel = window->deck(deck);
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            static_cast<QObject*>(panel)->eventFilter(panel, &drop);
            ASSERT_TRUE(runUntil([&] {
                auto* title = panel->findChild<view::textzone_view*>(QStringLiteral("song_title_deck1"));
                return title && !title->displayText().isEmpty();
            }, 30000)) << "deck " << deck << " shows no title";
        }
    }

    void pressThemeSwitch()
    {
        auto* browser = window->findChild<view::browser_view*>();
        ASSERT_TRUE(browser);
        auto* button = browser->findChild<SvgButton*>(QStringLiteral("_darkLightButton"));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible());
        const bool before = global_settings.isLightTheme();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NE(before, global_settings.isLightTheme());
        // A few frames of the hub's tick, so every element repaints in the new colours.
        QElapsedTimer frames;
        frames.start();
        runUntil([&] { return frames.elapsed() > 400; });
    }

    // The decks' bar meters as the screen shows them (not a fresh render): their ground
    // shows between the cells, so the lightest pixel tells the theme they were painted in.
    std::vector<int> barMeterGrounds()
    {
        std::vector<int> levels;
        for (QWidget* meter : window->findChildren<QWidget*>(QStringLiteral("_phaseMeterWidget"))) {
            if (!meter->isVisibleTo(window.get()))
                continue;
            const QPoint at = meter->mapTo(window.get(), QPoint(0, 0));
            const QImage shown
                = window->screen()->grabWindow(window->winId(), at.x(), at.y(), meter->width(), meter->height()).toImage();
            int lightest = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    lightest = std::max(lightest, qGray(shown.pixel(x, y)));
            levels.push_back(lightest);
        }
        return levels;
    }

    struct Worst
    {
        double ratio = 100.0;
        QString name;
        int measured = 0;
    };

    Worst measure(const QString& theme)
    {
        window->repaint();
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        quvara::test::saveToGallery(image, QStringLiteral("main-window-theme-") + theme);
        Worst worst;
        for (const TextPlace& place : textPlaces(window.get())) {
            const Contrast contrast = textContrast(image, place.rect);
            const double ratio = contrast.ratio;
            ++worst.measured;
            if (ratio < kMinimumContrast)
                ADD_FAILURE() << theme.toStdString() << ": " << place.name.toStdString() << " at "
                              << place.rect.x() << "," << place.rect.y() << " " << place.rect.width() << "x"
                              << place.rect.height() << ": " << qPrintable(QColor(contrast.text).name()) << " on "
                              << qPrintable(QColor(contrast.background).name()) << ", contrast " << ratio << " (bound "
                              << kMinimumContrast << ")";
            if (ratio < worst.ratio)
                worst = {ratio, place.name, worst.measured};
        }
        return worst;
    }
};

TEST_F(MainWindowThemeTest, EveryTextStandsOutInBothThemesAfterTheSwitch)
{
    ASSERT_FALSE(global_settings.isLightTheme());
    window->setLayout(0);
    ASSERT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 0; }));
    loadTracks();
    if (HasFatalFailure())
        return;

    // Dark as built, light after one press, dark again after the second: the second press
    // shows that a switch does not leave colours of the other theme behind.
    for (const char* theme : {"dark", "light", "dark-again"}) {
        SCOPED_TRACE(theme);
        if (std::string(theme) != "dark") {
            pressThemeSwitch();
            if (HasFatalFailure())
                return;
        }
        // A stopped deck's bar meter repaints on the switch as well.
        const bool light = std::string(theme) == "light";
        const std::vector<int> grounds = barMeterGrounds();
        EXPECT_FALSE(grounds.empty());
        for (int level : grounds) {
            std::printf("%s theme: bar meter's lightest grey %d (bound %s 128)\n", theme, level, light ? ">" : "<");
            EXPECT_EQ(level > 128, light) << "bar meter grey " << level;
        }
        const Worst worst = measure(QString::fromLatin1(theme));
        EXPECT_GT(worst.measured, 40);
        std::printf("%s theme: %d texts, worst contrast %.2f (bound %.1f) at %s\n", theme, worst.measured,
            worst.ratio, kMinimumContrast, qPrintable(worst.name));
    }
}

// Every layout reads in both themes: the layouts show panels (samplers, four decks, the
// vertical mixer) the first layout does not.
TEST_F(MainWindowThemeTest, EveryLayoutReadsInBothThemes)
{
    loadTracks();
    if (HasFatalFailure())
        return;
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        if (std::string(theme) == "light") {
            pressThemeSwitch();
            if (HasFatalFailure())
                return;
        }
        for (int row = 1; row < view::kLayoutRows; ++row) {
            SCOPED_TRACE(view::kLayoutTable[size_t(row)].name);
            window->setLayout(row);
            ASSERT_TRUE(runUntil([&] { return window->currentLayoutIndex() == row; }));
            runUntil([] { return false; }, 200);
            const Worst worst = measure(QStringLiteral("%1-layout-%2").arg(QString::fromLatin1(theme)).arg(row));
            EXPECT_GT(worst.measured, 20); // the browser-only layouts show the fewest
            std::printf("%s theme, %s: %d texts, worst contrast %.2f (bound %.1f) at %s\n", theme,
                view::kLayoutTable[size_t(row)].name, worst.measured, worst.ratio, kMinimumContrast,
                qPrintable(worst.name));
        }
    }
}

// The title of every deck a layout shows fits its zone whole at the size the program opens
// with on a 1920 x 1080 screen (full screen, no stored size).
TEST_F(MainWindowThemeTest, DeckTitlesFitTheirZonesInEveryLayout)
{
    loadTracks();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(window->size(), QSize(1920, 1080));
    for (int row = 0; row < view::kLayoutRows; ++row) {
        SCOPED_TRACE(view::kLayoutTable[size_t(row)].name);
        window->setLayout(row);
        ASSERT_TRUE(runUntil([&] { return window->currentLayoutIndex() == row; }));
        runUntil([] { return false; }, 200);
        int checked = 0;
        for (int deck = 1; deck <= 4; ++deck) {
            view::DJDeck* panel = window->deck(deck);
            auto* title = panel->findChild<view::textzone_view*>(QStringLiteral("song_title_deck1"));
            ASSERT_TRUE(title);
            const QString text = title->displayText();
            if (!panel->isVisibleTo(window.get()) || !title->isVisibleTo(window.get()) || text.isEmpty())
                continue;
            ++checked;
            const QFontMetrics metrics(title->lines().value(title->currentLineIndex()).font);
            const QRect drawn(0, kTitleTop, metrics.horizontalAdvance(text), metrics.height());
            std::printf("%-32s deck %d: title needs %dx%d, zone %dx%d\n", view::kLayoutTable[size_t(row)].name, deck,
                drawn.right() + 1, drawn.bottom() + 1, title->width(), title->height());
            EXPECT_TRUE(title->rect().contains(drawn))
                << "deck " << deck << " title \"" << text.toStdString() << "\" needs " << drawn.right() + 1 << "x"
                << drawn.bottom() + 1 << ", its zone is " << title->width() << "x" << title->height();
        }
        EXPECT_GT(checked, 0);
    }
}


} // namespace
