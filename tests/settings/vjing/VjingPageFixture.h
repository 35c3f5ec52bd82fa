/*
 * Gives each test a page whose settings, dialogs and video decoder are under the test's control.
 * SetUp renews the settings store, installs the scripted prompt and wraps the decoder probe; the
 * test then writes its settings keys, calls make(), and acts through ui() or the page. TearDown
 * destroys the page first and then puts the process-wide parts back, so that nothing leaks into
 * the next test.
 */
#pragma once

// The video-mixing page on a private HOME: the store released around each test, the
// dialogs answered by a scripted prompt, and a fake decoder for imports.
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "settings/vjing/SettingsVjing.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "settings/vjing/VjingItem.h"
#include "view/skin/SkinPrompt.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardItemModel>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace quvara::test {

class ScriptedVjingPrompt : public dj::view::SkinPrompt
{
public:
    // Records the text and returns at once, so no test blocks on a box; null means that no button
    // was chosen.
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        messages << box.text();
        return nullptr;
    }
    int execDialog(QDialog& dialog) override
    {
        // Without a callback each dialog counts as cancelled.
        if (onDialog)
            return onDialog(dialog);
        return QDialog::Rejected;
    }
    QString getOpenFileName(QWidget*, const QString& title, const QString&, const QString&) override
    {
        titles << title;
        return openFile;
    }

    QStringList messages;
    QStringList titles;
    QString openFile;
    std::function<int(QDialog&)> onDialog;
};

class VjingPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::settings_manager::release();
        store = dj::settings_manager::instance();
        // These settings are global to the process, so values left by an earlier test would
        // otherwise show up here.
        dj::global_settings.vjing.set(dj::cfg_vjing());
        dj::view::SkinPrompt::install(&prompt);
        QDir().mkpath(videos());
        // The real probe is saved before it is replaced, because the wrapper falls back to it and
        // TearDown restores it.
        realProbe = dj::SettingsVjing::videoProbe();
        // Named files report the sizes given; any other goes to the real decoder.
        dj::SettingsVjing::videoProbe() = [this](const QString& path, QSize& size) {
            // The match is on the bare file name, so a copy stored under a new name, such as
            // USER100002.mp4, is no longer scripted.
            if (!probeSizes.contains(QFileInfo(path).fileName()))
                return realProbe(path, size);
            if (!QFile::exists(path))
                return false;
            size = probeSizes.value(QFileInfo(path).fileName());
            return true;
        };
    }
    void TearDown() override
    {
        // The page goes while the store, prompt and probe it may use are still in place.
        page.reset();
        // The wrapper holds a pointer to this fixture and must not outlive it; the same goes for
        // the installed prompt.
        dj::SettingsVjing::videoProbe() = realProbe;
        dj::view::SkinPrompt::install(nullptr);
        dj::settings_manager::release();
        dj::global_settings.vjing.set(dj::cfg_vjing());
    }

    static QString videos() { return dj::get_user_directory() + "/Videos"; }
    static void writeFile(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed assertion here leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString key(const char* name) const { return store->get_property(dj::SETTINGS_VJING, name); }
    void setKey(const char* name, const QString& value) { store->set_property(dj::SETTINGS_VJING, name, value); }
    dj::SettingsVjing& make()
    {
        // The assignment builds the new page before it destroys an old one, so a test that
        // restarts the page resets it first to avoid two at a time.
        page = std::make_unique<dj::SettingsVjing>();
        page->resize(1200, 900);
        return *page;
    }
    // The form belongs to the page, so this may be called only after make().
    Ui_settingsVjing& ui() { return *page->form(); }
    // The window's OK and Cancel as they reach the page.
    void ok()
    {
        ASSERT_TRUE(page->apply_settings());
        page->close_settings();
    }
    void cancel()
    {
        page->cancel_settings();
        page->close_settings();
    }
    // Takes the rows from the model, so loops hidden in collapsed collections are included.
    QStringList listingTexts() const
    {
        QStringList texts;
        for (int r = 0; r < page->listingModel()->rowCount(); ++r)
            texts << page->listingModel()->item(r)->text();
        return texts;
    }

    dj::settings_manager* store = nullptr;
    ScriptedVjingPrompt prompt;
    QMap<QString, QSize> probeSizes;
    dj::SettingsVjing::VideoProbe realProbe;
    std::unique_ptr<dj::SettingsVjing> page;
};

} // namespace quvara::test
