// The track tools through the program's own wiring: a pack archive loaded on a deck is
// unpacked into the sample-pack folder by the unpack dialog, and the deck is asked to load
// the unpacked pack; the sampler page's edit button opens the pack editor, whose slot grid
// edits a sample's colour on the deck; the browser's Assistant suggests for the track a deck
// opened, and its preparation list loads what it holds.
#include "MainWindowEngineFixture.h"

#include "browser/SidePanelTools.h"
#include "browser/browser_view.h"
#include "dbase/FPlaylistDatabase.h"
#include "core/paths.h"
#include "settings/settings_panel.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"
#include "tools/mix/MatchSongList.h"
#include "tools/mix/MatchSongWidget.h"
#include "tools/mix/MatchThread.h"
#include "tools/mix/PrepPlaylistWidget.h"
#include "tools/samplepack/PackThread.h"
#include "tools/samplepack/SampleInfoDialog.h"
#include "tools/samplepack/SamplePackInfoDialog.h"
#include "tools/samplepack/sample_pack_widget.h"
#include "view/main/deck/DJDeck.h"
#include "view/main/deck/DeckElements.h"
#include "view/main/sampler/performance_deck_samplers.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/button_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace dj;

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TrackToolsEndToEnd : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        // Only the program's own wiring may fill the makers the browser reads (an earlier
        // window of this process would have left them filled).
        view::SidePanelTools::registry() = view::SidePanelTools();
        MainWindowEngineFixture::SetUp();
    }
    // Presses the deck's sampler-page button of type `Button` as a person does, once the
    // page shows it; false when it never shows.
    template <typename Button> bool pressSamplerButton(int deck)
    {
        view::button_view* shown = nullptr;
        runUntil([&] {
            for (auto* button : window->deck(deck)->findChildren<view::button_view*>())
                if (dynamic_cast<Button*>(button) && button->isVisible())
                    shown = button;
            return shown != nullptr;
        });
        if (shown)
            QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, shown->rect().center());
        return shown != nullptr;
    }
};

// Answers the pack editor as a user would: edits the first slot's colour in the sample
// editor, then presses Ok.
class PackEditorPrompt : public dj::view::SkinPrompt
{
public:
    int execDialog(QDialog& dialog) override
    {
        auto* editor = qobject_cast<SamplePackInfoDialog*>(&dialog);
        if (!editor)
            return QDialog::Rejected;
        ++editors;
        QTimer::singleShot(0, [this] {
            if (auto* sample = qobject_cast<SampleInfoDialog*>(QApplication::activeModalWidget())) {
                sampleTitle = sample->titleEdit()->text();
                sample->colorList()->setCurrentIndex(sample->colorList()->findData(QStringLiteral("yellow")));
                emit sample->applyButton()->pressed();
            }
        });
        editor->show();
        QTest::mouseRelease(editor->slotButton(0, 0), Qt::LeftButton);
        emit editor->findChild<QPushButton*>(QStringLiteral("apply"))->pressed();
        return editor->result();
    }
    int editors = 0;
    QString sampleTitle;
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
    QObject::connect(
        engine.get(), &audio::BassControl::actionReceived, engine.get(),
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

TEST_F(TrackToolsEndToEnd, AssistantSuggestsForTheOpenedTrackAndPrepLoadsItsRows)
{
    window->show();
    auto* browser = window->findChild<view::browser_view*>();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(browser->assistantButton()->isEnabled());
    ASSERT_TRUE(browser->prepButton()->isEnabled());
    auto* assistant = qobject_cast<MatchSongWidget*>(browser->assistantTool());
    auto* prep = qobject_cast<PrepPlaylistWidget*>(browser->prepPlaylistTool());
    ASSERT_TRUE(assistant && prep);

    // Two library tracks to suggest; the worker's answer is recorded, not scored.
    const QString music = quvara::test::testHome() + "/music";
    QDir().mkpath(music);
    QStringList candidates;
    auto* db = dbase::FPlaylistDatabase::getInstance();
    for (const char* name : {"one", "two"}) {
        const QString path = music + "/" + name + ".wav";
        ASSERT_TRUE(quvara::test::writeSine(path, 220.0, 1.0));
        auto track = dbase::TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(dbase::ColTitle, QString::fromLatin1(name));
        db->m_allTracksInsert(path, track);
        candidates << path;
    }
    QMutex mutex;
    QStringList references;
    assistant->worker()->setCompute([&](const MatchThread::Request& request) {
        QMutexLocker lock(&mutex);
        references << request.referencePath;
        return QMultiMap<int, QString> {{9, candidates[1]}, {10, candidates[0]}};
    });
    QStringList loaded;
    QObject::connect(engine.get(), &audio::BassControl::actionReceived, engine.get(),
        [&](UIActionEnum action, int, control_value value) {
            if (action == UIActionEnum::load) {
                QMutexLocker lock(&mutex);
                loaded << value.text;
            }
        },
        Qt::DirectConnection);

    // Deck 1 opens a track; the engine's report reaches the Assistant, which asks for it.
    const QString reference = music + "/reference.wav";
    ASSERT_TRUE(quvara::test::writeSine(reference, 440.0, 2.0));
    window->receive_action(UIActionEnum::load, 1, control_value::string(reference));
    browser->assistantButton()->setChecked(true);
    ASSERT_TRUE(assistant->isVisible());
    EXPECT_TRUE(runUntil(
        [&] {
            QMutexLocker lock(&mutex);
            return references.contains(reference);
        },
        60000)) << references.join(", ").toStdString();
    EXPECT_TRUE(runUntil([&] { return assistant->list()->count() == 2; }, 60000));
    EXPECT_EQ(assistant->list()->rowPaths(), candidates);

    // A double-click on a suggestion loads it.
    emit assistant->list()->itemDoubleClicked(assistant->list()->item(1));
    EXPECT_TRUE(runUntil(
        [&] {
            QMutexLocker lock(&mutex);
            return loaded.contains(candidates[1]);
        },
        60000));

    // The preparation list's rows load the same way and leave the list.
    prep->onAddTracksToPrep(candidates);
    browser->prepButton()->setChecked(true);
    ASSERT_TRUE(prep->isVisible());
    emit prep->list()->itemDoubleClicked(prep->list()->item(0));
    EXPECT_TRUE(runUntil(
        [&] {
            QMutexLocker lock(&mutex);
            return loaded.contains(candidates[0]);
        },
        60000)) << loaded.join(", ").toStdString();
    EXPECT_EQ(prep->list()->rowPaths(), QStringList {candidates[1]});
}

TEST_F(TrackToolsEndToEnd, TheEditButtonsPackEditorChangesASlotColourOnTheDeck)
{
    window->resize(1920, 1080);
    window->show();
    // Deck 2 in sampler mode, as the sampler page shows it.
    window->receive_action(UIActionEnum::set_deck_mode, 2, control_value::set(PANEL_DECK_SAMPLERS));
    ASSERT_TRUE(runUntil([&] {
        int mode = -1;
        engine->invokeAndWait([&] { mode = engine->stream(2)->getDeckMode(); });
        return mode == PANEL_DECK_SAMPLERS;
    }));
    const QString file = quvara::test::testHome() + "/kick.wav";
    ASSERT_TRUE(quvara::test::writeSine(file, 220.0, 1.0));
    control_value load(CONTROL_STRING, 1);
    load.pressed = true;
    load.extra = file;
    window->receive_action(UIActionEnum::sample_load, 2001, load);
    auto slotState = [&](QString* colour) {
        QString path;
        engine->invokeAndWait([&] {
            if (const auto* slot = engine->stream(2)->samplerSlot(1)) {
                path = slot->sampleList().value(0);
                *colour = slot->getSampleColor(0);
            }
        });
        return path;
    };
    QString colour;
    ASSERT_TRUE(runUntil([&] { return slotState(&colour) == file; }, 60000));
    ASSERT_NE(colour, "yellow");

    QMutex mutex;
    QStringList reportedColours; // slot 1's first cell in deck 2's reports after the press
    QObject::connect(
        engine.get(), &audio::BassControl::send_audio_property_changed, engine.get(),
        [&](AUDIOEnum property, int channel, const QVariant& value) {
            if (property == AUDIO_SAMPLES && channel == 2 && value.canConvert<AUDIODeckSamplersInfo>()) {
                QMutexLocker lock(&mutex);
                reportedColours << value.value<AUDIODeckSamplersInfo>().entries.value(0).colors.value(0);
            }
        },
        Qt::DirectConnection);

    // The edit button of deck 2's sampler page.
    PackEditorPrompt prompt;
    dj::view::SkinPrompt::install(&prompt);
    const bool pressed = pressSamplerButton<view::sampler_edit_deck>(2);
    if (!pressed)
        dj::view::SkinPrompt::install(nullptr);
    ASSERT_TRUE(pressed) << "deck 2 shows no edit button";
    const bool changed = runUntil(
        [&] {
            slotState(&colour);
            QMutexLocker lock(&mutex);
            return colour == "yellow" && reportedColours.contains("yellow");
        },
        60000);
    dj::view::SkinPrompt::install(nullptr);
    EXPECT_EQ(prompt.editors, 1);
    EXPECT_EQ(prompt.sampleTitle, "kick");
    QMutexLocker lock(&mutex);
    EXPECT_TRUE(changed) << "the deck holds " << colour.toStdString() << ", reported "
                         << reportedColours.join(", ").toStdString();
}

} // namespace

namespace {

// Answers the real dialogs of the export once they show, as a person would: names the file
// in the file dialog and watches the packing dialog run to its end.
class ExportAnswerer : public QObject
{
public:
    explicit ExportAnswerer(QString file)
        : archive(std::move(file))
    {
        qApp->installEventFilter(this);
    }
    ~ExportAnswerer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* files = qobject_cast<QFileDialog*>(watched)) {
            ++fileQuestions;
            proposed = files->selectedFiles().value(0);
            QTimer::singleShot(0, files, [this, files] {
                files->selectFile(archive);
                QMetaObject::invokeMethod(files, "accept");
            });
        } else if (auto* packing = qobject_cast<sample_pack_widget*>(watched)) {
            ++packingDialogs;
            auto* progress = packing->findChild<QProgressBar*>();
            connect(packing, &QDialog::finished, this, [this, progress](int result) {
                packingResult = result;
                finalProgress = progress ? progress->value() : -1;
            });
        }
        return false;
    }
    QString archive;
    QString proposed;
    int fileQuestions = 0;
    int packingDialogs = 0;
    int packingResult = -1;
    int finalProgress = -1;
};

} // namespace

// The export button of deck 1's sampler page, holding a pack of four samples, asks for a file
// name and the packing dialog writes a pack archive; the archive dropped on deck 2's pads
// unpacks there with the same four samples, byte for byte, every report of deck 2 names them
// by the pack's titles, and the pack joins the library's sample packs.
TEST_F(TrackToolsEndToEnd, AnExportedPackLoadsOnAnotherDeckWithItsFourSamples)
{
    window->resize(1920, 1080);
    window->show();
    for (int deck : {1, 2})
        window->receive_action(UIActionEnum::set_deck_mode, deck, control_value::set(PANEL_DECK_SAMPLERS));
    ASSERT_TRUE(runUntil([&] {
        int modes = 0;
        engine->invokeAndWait([&] {
            for (int deck : {1, 2})
                modes += engine->stream(deck)->getDeckMode() == PANEL_DECK_SAMPLERS;
        });
        return modes == 2;
    }));
    // Deck 1 holds a pack of four generated samples, made as the folder export makes one.
    const QString made = quvara::test::testHome() + "/made";
    QDir().mkpath(made);
    QStringList originals;
    const QStringList names {"Kick", "Snare", "Hat", "Clap"}; // not the files' names
    AUDIOPackInfo pack;
    pack.mode = SAMPLE_PACK_SAVE_FOLDER;
    pack.pack.title = "Beats";
    for (int slot = 1; slot <= 4; ++slot) { // one sample in each of the four slots
        SampleInfo sample;
        sample.title = names[slot - 1];
        sample.file = made + QStringLiteral("/beat%1.wav").arg(slot);
        ASSERT_TRUE(quvara::test::writeSine(sample.file, 110.0 * slot, 1.0));
        originals << sample.file;
        pack.cells.append({sample});
    }
    const QString folder = quvara::test::testHome() + "/Beats/";
    QDir().mkpath(folder);
    {
        PackThread packer(pack, folder);
        packer.start();
        ASSERT_TRUE(packer.wait(QDeadlineTimer(60000)));
    }
    ASSERT_TRUE(QFileInfo::exists(folder + "default.djs"));
    window->receive_action(UIActionEnum::load, 1, control_value::string(folder + "default.djs"));
    ASSERT_TRUE(runUntil([&] {
        bool held = false;
        engine->invokeAndWait([&] { held = !engine->stream(1)->loadedTrack().media.path.isEmpty(); });
        return held;
    }, 60000)) << "deck 1 did not load the pack";

    QMutex mutex;
    AUDIODeckSamplersInfo deckTwo;
    QStringList unnamed; // files deck 2 reported without a title
    int exportRequests = 0;
    QObject::connect(
        engine.get(), &audio::BassControl::send_audio_property_changed, engine.get(),
        [&](AUDIOEnum property, int channel, const QVariant& value) {
            QMutexLocker lock(&mutex);
            if (property == AUDIO_PROPERTY_135 && channel == 1 && value.canConvert<AUDIOPackInfo>())
                exportRequests += value.value<AUDIOPackInfo>().mode == SAMPLE_PACK_SAVE_EXPORT;
            if (property != AUDIO_SAMPLES || channel != 2 || !value.canConvert<AUDIODeckSamplersInfo>())
                return;
            deckTwo = value.value<AUDIODeckSamplersInfo>();
            for (const AUDIOSamplerSlotInfo& slot : deckTwo.entries)
                for (int cell = 0; cell < slot.paths.size(); ++cell)
                    if (!slot.paths[cell].isEmpty() && slot.titles.value(cell).isEmpty())
                        unnamed << slot.paths[cell];
        },
        Qt::DirectConnection);
    QList<double> saveRequests;
    QStringList loads;
    QObject::connect(
        engine.get(), &audio::BassControl::actionReceived, engine.get(),
        [&](UIActionEnum action, int channel, control_value value) {
            QMutexLocker lock(&mutex);
            if (action == UIActionEnum::save_sample_pack && channel == 1)
                saveRequests << value.number;
            else if (action == UIActionEnum::load && channel == 2)
                loads << value.text;
        },
        Qt::DirectConnection);

    // The export button of deck 1's sampler page.
    ExportAnswerer answers(quvara::test::testHome() + "/Exported.djz");
    ASSERT_TRUE(pressSamplerButton<view::sampler_export_deck>(1)) << "deck 1 shows no export button";
    ASSERT_TRUE(runUntil([&] { return answers.packingResult >= 0; }, 60000))
        << "asked for a file " << answers.fileQuestions << " times, " << answers.packingDialogs << " packing dialogs";
    {
        QMutexLocker lock(&mutex);
        EXPECT_TRUE(saveRequests.contains(2.0) && !saveRequests.contains(0.0) && !saveRequests.contains(1.0));
        EXPECT_EQ(exportRequests, 1); // the engine's answer to the button
    }
    EXPECT_EQ(answers.fileQuestions, 1);
    EXPECT_TRUE(answers.proposed.endsWith(QStringLiteral("/Beats.djz"))) << answers.proposed.toStdString();
    EXPECT_EQ(answers.packingDialogs, 1);
    EXPECT_EQ(answers.packingResult, QDialog::Accepted);
    EXPECT_EQ(answers.finalProgress, 100);
    ASSERT_GT(QFileInfo(answers.archive).size(), 0) << "the packing dialog wrote no archive";

    // The archive dropped on deck 2's pads.
    view::performance_deck_samplers* pads = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (auto* grid : window->findChildren<view::performance_deck_samplers*>())
            if (grid->deck() == 2 && grid->isVisible())
                pads = grid;
        return pads != nullptr;
    })) << "deck 2 shows no pads";
    dropOn(pads, pads, pads->rect().center(), {QUrl::fromLocalFile(answers.archive)});
    QStringList paths;
    QStringList titles;
    const bool shown = runUntil(
        [&] {
            QMutexLocker lock(&mutex);
            paths.clear();
            titles.clear();
            for (const AUDIOSamplerSlotInfo& slot : deckTwo.entries)
                if (!slot.paths.value(0).isEmpty()) {
                    paths << slot.paths.first();
                    titles << slot.titles.value(0);
                }
            return paths.size() == 4;
        },
        60000);
    ASSERT_TRUE(shown) << "deck 2 reports " << paths.size() << " samples";
    EXPECT_EQ(titles, names) << titles.join(", ").toStdString();
    {
        QMutexLocker lock(&mutex);
        EXPECT_TRUE(unnamed.isEmpty()) << "reported without a title: " << unnamed.join(", ").toStdString();
        const QString description = toUniversalSeparators(QFileInfo(paths[0]).absolutePath() + "/default.djs");
        // The engine is asked for the unpacked description, never for the archive.
        EXPECT_EQ(loads, QStringList {description}) << loads.join(", ").toStdString();
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_TRUE(paths[i].startsWith(get_sample_pack_directory())) << "unpacked into the sample-pack folder";
        EXPECT_EQ(contents(paths[i]), contents(originals[i]));
    }
    // The browser's "Samples Packs" lists the packs the library holds: the unpacked one too.
    const QString description = toUniversalSeparators(QFileInfo(paths[0]).absolutePath() + "/default.djs");
    auto* library = dbase::FPlaylistDatabase::getInstance();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->getSamples(true).contains(description)) << library->getSamples(true).join(", ").toStdString();
}
