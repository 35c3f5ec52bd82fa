#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "midi/ControllerSettings.h"
#include "midi/MappingData.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "settings/controllers/settings_mapping.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace layer = quvara::platform::midi;

namespace {

template<typename F> bool waitFor(F&& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The generic mapping declaring the test controller, under another map name.
QByteArray padMapping(const QByteArray& mapName)
{
    QFile factory(QStringLiteral(QUVARA_MIDI_FACTORY "/Generic MIDI.djm"));
    if (!factory.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = factory.readAll();
    text.replace("<midi hw-in-mix-on", "<midi name=\"Quvara Test Pad\" hw-in-mix-on");
    text.replace("map-name=\"Generic MIDI\"", "map-name=\"" + mapName + "\"");
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One controller on the reference backend, a factory mapping for it in a resource root of
// the test's own and (unless a test removes it) a user copy.
class MappingPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::registerCoreMetaTypes();
        ASSERT_TRUE(resources.isValid());
        qputenv("QUVARA_RESOURCE_ROOT", resources.path().toUtf8());
        writeFile(factoryPath(), padMapping("Factory Pad"));
        writeFile(userPath(), padMapping("My Pad"));
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        ref->setPorts({{"Quvara Test Pad", 20, 0}});
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.controllerLists.set({});
        controllers = std::make_unique<dj::midi::ControllerSettings>();
        ASSERT_TRUE(waitFor([] { return dj::global_settings.controllers.get().size() == 1; }));
        page = std::make_unique<dj::settings_mapping>(controllers.get());
    }
    void TearDown() override
    {
        page.reset();
        controllers.reset();
        dj::midi::MidiController::release();
        layer::installBackend(nullptr);
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.controllerLists.set({});
        qunsetenv("QUVARA_RESOURCE_ROOT");
    }

    QString factoryPath() const { return resources.path() + QStringLiteral("/midi/Pad Factory.djm"); }
    static QString userPath() { return dj::userMidiFolder() + QStringLiteral("/Test Pad.djm"); }
    int rowOf(const QString& mapName) const
    {
        for (int i = 0; i < page->mappings().size(); ++i) {
            if (page->mappings().at(i).mapName == mapName)
                return i;
        }
        return -1;
    }
    bool enabled(const char* name) const { return page->button(QString::fromLatin1(name))->isEnabled(); }

    QTemporaryDir resources;
    std::shared_ptr<layer::ReferenceMidiBackend> ref = std::make_shared<layer::ReferenceMidiBackend>();
    std::unique_ptr<dj::midi::ControllerSettings> controllers;
    std::unique_ptr<dj::settings_mapping> page;
};

} // namespace

TEST_F(MappingPage, ListsTheControllersFilesAndEditsOnlyUserFiles)
{
    page->open_settings();
    ASSERT_EQ(page->deviceTable()->rowCount(), 1);
    EXPECT_EQ(page->deviceTable()->item(0, 0)->text(), QStringLiteral("Quvara Test Pad"));
    ASSERT_EQ(page->mappings().size(), 2) << "the factory file and the user copy; the generic one declares no port";

    page->mappingTable()->selectRow(rowOf(QStringLiteral("Factory Pad")));
    EXPECT_TRUE(enabled("_btnLoad"));
    EXPECT_FALSE(enabled("_btnEdit"));
    page->mappingTable()->selectRow(rowOf(QStringLiteral("My Pad")));
    EXPECT_TRUE(enabled("_btnLoad"));
    EXPECT_TRUE(enabled("_btnEdit"));
}

TEST_F(MappingPage, AnEditReachesTheControllerAtOnceAndTheFileSoon)
{
    page->open_settings();
    page->mappingTable()->selectRow(rowOf(QStringLiteral("My Pad")));
    QSignalSpy started(&dj::global_settings, &dj::app_settings::mapping_mode_changed);
    page->on__btnEdit_pressed();
    ASSERT_EQ(started.size(), 1);
    dj::MappingData* data = page->mappingData();
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(data->actions.isEmpty());
    EXPECT_EQ(data->console.portNames, QStringList {QStringLiteral("Quvara Test Pad")});

    const QByteArray before = readAll(userPath());
    data->actions.removeLast();
    const auto edited = data->actions;
    emit dj::global_settings.mapping_mode_update();
    {
        auto lists = dj::global_settings.controllerLists.get();
        EXPECT_EQ(dj::valueForConsole(lists.mappedActions, data->console).size(), edited.size())
            << "the controller holds the edit at once";
    }
    EXPECT_EQ(readAll(userPath()), before) << "the file follows later";
    ASSERT_TRUE(waitFor([&] { return readAll(userPath()) != before; }, 5000));

    dj::MidiDeviceMapping written;
    written.id = data->console;
    ASSERT_TRUE(written.load(userPath()));
    EXPECT_EQ(written.actions.size(), edited.size());

    // The window closes: written at once, the record released.
    data->actions.removeLast();
    const qsizetype last = data->actions.size();
    emit dj::global_settings.mapping_mode_finished(true);
    EXPECT_EQ(page->mappingData(), nullptr);
    dj::MidiDeviceMapping reread;
    reread.id = written.id;
    ASSERT_TRUE(reread.load(userPath()));
    EXPECT_EQ(reread.actions.size(), last);
}

TEST_F(MappingPage, AFactoryMappingIsNeverWrittenAndTheButtonSaysWhy)
{
    QFile::remove(userPath());
    const QByteArray factory = readAll(factoryPath());
    page->open_settings();
    ASSERT_EQ(page->mappings().size(), 1);
    QSignalSpy refused(page.get(), &dj::settings_mapping::mappingModeRefused);
    QSignalSpy started(&dj::global_settings, &dj::app_settings::mapping_mode_changed);
    emit dj::global_settings.mapping_mode_start();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][0].toString(), QStringLiteral("Duplicate the factory mapping to edit it"));
    EXPECT_TRUE(started.isEmpty());

    // Were a factory record saved, it goes to the controller's file in the user folder.
    dj::MappingData data;
    ASSERT_TRUE(dj::loadMappingData(data, factoryPath(), page->currentConsole()));
    const QString target = dj::settings_mapping::userTargetFor(data);
    EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(dj::userMidiFolder()).canonicalFilePath());
    data.console.portNames = {QStringLiteral("../../x")};
    EXPECT_EQ(QFileInfo(dj::settings_mapping::userTargetFor(data)).absolutePath(),
        QFileInfo(dj::userMidiFolder()).canonicalFilePath());
    EXPECT_EQ(readAll(factoryPath()), factory);
}
