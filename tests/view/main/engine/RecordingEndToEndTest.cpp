// The record button of the recording strip, clicked as a person clicks it: a recording
// starts, the second click stops it, the save question is asked and the file is kept.
#include "MainWindowEngineFixture.h"
#include "../../../audio/record/RecordFolder.h"
#include "../../../services/streaming/StreamingFixture.h"
#include "audio/control/BassControl.h"
#include "audio/record/BassRecordStream.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ScanTracksFolderWorker.h"
#include "support/TestHome.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/button_view.h"
#include "view/skin/textzone_view.h"
#include "view/streaming/UploadToSoudCloudDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <iostream>

using namespace dj;

namespace {

// Answers the save question the way one of the dialog's buttons does (its slot's name).
struct AnsweringPrompt : dj::view::SkinPrompt
{
    int dialogs = 0;
    const char* answer;
    explicit AnsweringPrompt(const char* slot = "saveBTn_pressed")
        : answer(slot)
    {
        dj::view::SkinPrompt::install(this);
    }
    ~AnsweringPrompt() override { dj::view::SkinPrompt::install(nullptr); }
    int execDialog(QDialog& dialog) override
    {
        ++dialogs;
        QMetaObject::invokeMethod(&dialog, answer);
        return dialog.result();
    }
};

class RecordingEndToEndTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        folder = quvara::test::useRecordFolder(1);
        MainWindowEngineFixture::SetUp();
        window->resize(1920, 1080);
        window->show();
        QObject::connect(engine.get(), &audio::BassControl::send_error, engine.get(),
            [this](DJErrorEnum kind, int, const QVariant&) {
                if (kind == DJERROR_RECORDING)
                    ++recordingErrors;
            },
            Qt::DirectConnection);
    }
    void TearDown() override
    {
        MainWindowEngineFixture::TearDown();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT);
    }
    bool recording()
    {
        bool on = false;
        engine->invokeAndWait([&] { on = engine->recorder()->isRecording(); });
        return on;
    }

    // The recording strip's record button, the strip shown.
    dj::view::button_view* recordButton()
    {
        const auto named = [](const QString& name) -> QWidget* {
            for (QWidget* widget : QApplication::allWidgets())
                if (widget->objectName() == name)
                    return widget;
            return nullptr;
        };
        QWidget* toggle = named(QStringLiteral("hRecordPanelSwitch"));
        auto* button = qobject_cast<view::button_view*>(named(QStringLiteral("widget_21")));
        if (!toggle || !button)
            return nullptr;
        if (!button->isVisible())
            QTest::mouseClick(toggle, Qt::LeftButton);
        return runUntil([&] { return button->isVisible(); }, 10000) ? button : nullptr;
    }

    QString folder;
    std::atomic<int> recordingErrors {0};
};

TEST_F(RecordingEndToEndTest, TheRecordButtonRecordsTheMixAndTheSaveQuestionKeepsIt)
{
    AnsweringPrompt prompt;
    // The recording strip, as the title bar's "REC" toggle shows it.
    view::button_view* button = recordButton();
    ASSERT_TRUE(button);
    view::textzone_view* time = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QStringLiteral("widget_19"))
            time = qobject_cast<view::textzone_view*>(widget);
    ASSERT_TRUE(time);
    EXPECT_FALSE(button->isLit());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return recording(); }, 20000));
    // The engine's notice of the start lights the button and starts the running time.
    ASSERT_TRUE(runUntil([&] { return button->isLit(); }, 20000));
    ASSERT_TRUE(runUntil([&] { return !time->displayText().isEmpty(); }, 20000));
    const QString started = time->displayText();
    QElapsedTimer ran;
    ran.start();
    runUntil([&] { return ran.elapsed() >= 2000; }, 5000);
    EXPECT_TRUE(runUntil([&] { return time->displayText() != started; }, 20000))
        << started.toStdString() << " stayed";
    std::cout << "recording time shown " << started.toStdString() << " then " << time->displayText().toStdString()
              << "\n";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !recording() && prompt.dialogs == 1; }, 20000));
    EXPECT_TRUE(runUntil([&] { return !button->isLit(); }, 20000));
    runUntil([] { return false; }, 500);

    EXPECT_EQ(recordingErrors.load(), 0);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    static const QRegularExpression kName(
        QStringLiteral("^My Mix - \\d\\dh\\d\\dm\\d\\ds to \\d\\dh\\d\\dm\\d\\ds\\.mp3$"));
    EXPECT_TRUE(kName.match(files[0]).hasMatch()) << files[0].toStdString();
    EXPECT_GT(QFileInfo(QDir(folder).filePath(files[0])).size(), 1000);

    // The browser's "Recordings" > "Mix" node lists the new file, through the worker the
    // node asks.
    {
        dbase::ScanTracksFolderWorker worker;
        worker.StartThreadQueued();
        QSignalSpy lists(&worker, &dbase::ScanTracksFolderWorker::updateTracksTable);
        worker.init(dbase::ScanTracksFolderWorker::kRecordings, QStringLiteral("."), QString(), QByteArray());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lists.isEmpty(); }, 60000));
        EXPECT_EQ(lists[0][1].toString(), "Mix");
        QStringList listed;
        for (const dbase::TrackPtr& track : lists[0][0].value<dbase::TrackList>())
            listed << track->getTag(dbase::ColFileName);
        EXPECT_EQ(listed, files);
    }
    dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
}

TEST_F(RecordingEndToEndTest, SaveAndShareWithSoundCloudOpensItsUploadDialogOnTheRecording)
{
    dj::global_settings.accounts.update([](dj::cfg_connect& accounts) { accounts.defaultShareService = 0; });
    setConnect("soundcloud-api-endpoint", QStringLiteral("https://api.example.invalid"));
    auto* page = new quvara::test::TestAccountsPage; // the store owns it
    page->profile.setToken("tok");
    dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_CONNECT, page);
    AnsweringPrompt prompt("saveShareBtn_pressed");
    view::button_view* button = recordButton();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return recording(); }, 20000));
    runUntil([] { return false; }, 500);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !recording() && prompt.dialogs == 1; }, 20000));

    const auto shown = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<view::UploadToSoudCloudDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return static_cast<view::UploadToSoudCloudDialog*>(nullptr);
    };
    ASSERT_TRUE(runUntil([&] { return shown() != nullptr; }, 20000));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(shown()->filePath(), QDir(folder).filePath(files[0]));
    EXPECT_EQ(recordingErrors.load(), 0);
    dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
}

} // namespace
