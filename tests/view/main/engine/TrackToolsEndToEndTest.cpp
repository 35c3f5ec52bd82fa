// The track tools through the program's own wiring: a pack archive loaded on a deck is
// unpacked into the sample-pack folder by the unpack dialog, and the deck is asked to load
// the unpacked pack.
#include "MainWindowEngineFixture.h"

#include "core/paths.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"
#include "tools/samplepack/PackThread.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

namespace {

using namespace dj;

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TrackToolsEndToEnd : public quvara::test::MainWindowEngineFixture
{
};

TEST_F(TrackToolsEndToEnd, PackArchiveLoadedOnADeckUnpacksAndLoads)
{
    const QString samples = quvara::test::testHome() + "/made";
    QDir().mkpath(samples);
    AUDIOPackInfo pack;
    pack.mode = SAMPLE_PACK_SAVE_EXPORT;
    pack.pack.title = "Beats";
    QList<SampleInfo> page;
    for (int i = 0; i < 4; ++i) {
        SampleInfo sample;
        sample.title = QStringLiteral("Beat %1").arg(i + 1);
        sample.file = samples + QStringLiteral("/beat%1.wav").arg(i + 1);
        ASSERT_TRUE(quvara::test::writeSine(sample.file, 110.0 * (i + 1), 1.0));
        page.append(sample);
    }
    pack.cells.append(page);
    const QString archive = quvara::test::testHome() + "/Beats.djz";
    {
        QTemporaryDir work;
        work.setAutoRemove(false);
        PackThread packer(pack, work.path() + "/");
        packer.m_archivePath = archive;
        packer.start();
        ASSERT_TRUE(packer.wait(QDeadlineTimer(60000)));
    }
    ASSERT_TRUE(QFileInfo(archive).isFile());

    QMutex mutex;
    QStringList loaded;
    QObject::connect(engine.get(), &audio::BassControl::actionReceived, engine.get(),
        [&](UIActionEnum action, int channel, control_value value) {
            if (action == UIActionEnum::load && channel == 2) {
                QMutexLocker lock(&mutex);
                loaded << value.text;
            }
        },
        Qt::DirectConnection);
    window->receive_action(UIActionEnum::load, 2, control_value::string(archive));
    const QString description = get_sample_pack_directory() + "/Beats/default.djs";
    EXPECT_TRUE(runUntil(
        [&] {
            QMutexLocker lock(&mutex);
            return loaded.contains(description);
        },
        60000));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(contents(get_sample_pack_directory() + QStringLiteral("/Beats/beat%1.wav").arg(i + 1)),
            contents(page[i].file));
    // The archive itself never reaches the engine.
    QMutexLocker lock(&mutex);
    EXPECT_FALSE(loaded.contains(archive));
}

} // namespace
