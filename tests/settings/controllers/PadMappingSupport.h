#pragma once

// The test controller "Quvara Test Pad": the generic mapping declaring it, and the
// program-wide controller state cleared between tests.
#include "core/global_settings.h"
#include "support/Gallery.h"

#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quvara::controllers::test {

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

// Renders a window made afresh in the dark and in the light theme into the gallery; the
// light one must be brighter on average.
inline void renderBothThemes(const QString& name, const std::function<std::unique_ptr<QWidget>()>& make)
{
    double dark = 0;
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        std::unique_ptr<QWidget> widget = make();
        const QImage image = widget->grab().toImage();
        const QString entry = name + (light ? QStringLiteral("_light") : QStringLiteral("_dark"));
        quvara::test::saveToGallery(image, entry);
        const double level = quvara::test::meanGreyLevel(image);
        std::printf("%s mean level %.1f\n", qPrintable(entry), level);
        if (light) {
            EXPECT_GT(level, dark) << entry.toStdString() << ": light is brighter";
        }
        dark = level;
    }
    dj::global_settings.lightTheme = false;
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
