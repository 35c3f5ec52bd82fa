#pragma once

// The test controller "Quvara Test Pad": the generic mapping declaring it, and the
// program-wide controller state cleared between tests.
#include "core/global_settings.h"
#include "settings/controllers/settings_mapping.h"
#include "support/Gallery.h"

#include <QSignalSpy>

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quvara::controllers::test {

// Runs `action` and waits for the mapping page's scan result that it starts: the page lists
// the mapping files on its finder's thread.
template<typename Action> bool listedAfter(dj::settings_mapping& page, Action&& action)
{
    QSignalSpy listed(&page, &dj::settings_mapping::mappingsListed);
    action();
    return listed.count() > 0 || listed.wait(20000);
}

// The factory's generic mapping with the test pad's port name, under another map name when
// one is given; empty when the factory file cannot be read.
inline QByteArray padMapping(const QByteArray& mapName = {})
{
    QFile factory(QStringLiteral(QUVARA_MIDI_FACTORY "/Generic MIDI.djm"));
    if (!factory.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = factory.readAll();
    text.replace("<midi hw-in-mix-on", "<midi name=\"Quvara Test Pad\" hw-in-mix-on");
    if (!mapName.isEmpty())
        text.replace("map-name=\"Generic MIDI\"", "map-name=\"" + mapName + "\"");
    return text;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The widget drawn for a screen of that device pixel ratio.
inline QImage renderAtRatio(QWidget& widget, qreal ratio)
{
    if (ratio == 1)
        return widget.grab().toImage();
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Saves the widget as <entry> (ratio 1) and <entry>@2x into the gallery; the ratio-1 mean
// grey level, which the 2x render must match as the same picture at twice the pixels.
inline double saveAtBothRatios(QWidget& widget, const QString& entry)
{
    const QImage normal = renderAtRatio(widget, 1);
    const QImage doubled = renderAtRatio(widget, 2);
    quvara::test::saveToGallery(normal, entry);
    quvara::test::saveToGallery(doubled, entry + QStringLiteral("@2x"));
    const double level = quvara::test::meanGreyLevel(normal);
    EXPECT_EQ(doubled.size(), normal.size() * 2) << entry.toStdString();
    EXPECT_NEAR(quvara::test::meanGreyLevel(doubled), level, 12) << entry.toStdString() << ": the same picture at 2x";
    return level;
}

// The theme loop of the gallery: shot draws the window in the theme given (true: light)
// and saves it under the entry given, returning its mean level; the light one must be
// brighter on average.
inline void compareThemes(const QString& name, const std::function<double(bool light, const QString& entry)>& shot)
{
    double dark = 0;
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        const QString entry = name + (light ? QStringLiteral("_light") : QStringLiteral("_dark"));
        const double level = shot(light, entry);
        std::printf("%s mean level %.1f\n", qPrintable(entry), level);
        if (light) {
            EXPECT_GT(level, dark) << entry.toStdString() << ": light is brighter";
        }
        dark = level;
    }
    dj::global_settings.lightTheme = false;
}

// Renders a window made afresh in the dark and in the light theme into the gallery.
inline void renderBothThemes(const QString& name, const std::function<std::unique_ptr<QWidget>()>& make)
{
    compareThemes(name, [&](bool, const QString& entry) {
        std::unique_ptr<QWidget> widget = make();
        return saveAtBothRatios(*widget, entry);
    });
}

template<typename W> W* child(QWidget& window, const char* name)
{
    return window.findChild<W*>(QString::fromLatin1(name));
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void resetControllerState()
{
    dj::global_settings.controllers.set({});
    dj::global_settings.activeDevices.set({});
    dj::global_settings.controllerLists.set({});
    dj::global_settings.learnMode.store(0);
}

} // namespace quvara::controllers::test
