/*
 * Checks the question shown for a finished recording, both on its own and through the hub that
 * asks it. A shared flag sent to the hub as an audio property makes it build the dialog with the
 * factory in SkinServices and run it through the installed prompt, where a callback acts as the
 * user. The answer leaves as a UI action whose extra value is 0 for Cancel, 1 for Save or 2 for
 * Save And Share. The prompt, the services, the language and the theme are shared by the whole
 * process, so tests set them before building a dialog and put them back afterwards.
 */
#include "view/record/Encoding_options.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "support/Gallery.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SkinServices.h"

#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using dj::audio::Encoding_options;

namespace {

// Plays the user's part while the hub runs the dialog.
struct Prompt : dj::view::SkinPrompt
{
    // Must be set before a dialog runs, because calling an empty std::function throws.
    std::function<void(QDialog&)> act;
    int dialogs = 0;
    // The installed pointer refers to an object on the test's stack, so the destructor has to
    // clear it. Tests declare the prompt before the hub, so it also outlives the hub.
    Prompt() { dj::view::SkinPrompt::install(this); }
    ~Prompt() override { dj::view::SkinPrompt::install(nullptr); }
    int execDialog(QDialog& dialog) override
    {
        ++dialogs;
        // Shown without an event loop of its own: the callback does its work synchronously, and
        // the result is read as soon as it returns.
        dialog.show();
        act(dialog);
        return dialog.result();
    }
};

// Matches the exact label at any depth in the dialog and returns null when no button carries it.
QPushButton* button(QDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The hub's question with the dialog the program installs, answered by `act`; the answer
// the engine receives.
int answerThroughHub(const std::function<void(QDialog&)>& act)
{
    Prompt prompt;
    prompt.act = act;
    auto& services = dj::view::SkinServices::instance();
    // The response function holds the bare dialog pointer, so it may be called only while the
    // dialog exists.
    services.makeRecordingOptions = [](QWidget*) {
        auto* dialog = new Encoding_options();
        return dj::view::SkinServices::RecordingOptions {dialog, [dialog] { return dialog->getResponse(); }};
    };
    dj::view::GUIView hub;
    QSignalSpy sent(&hub, &dj::view::GUIView::send_ui_action);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // The whole exchange happens inside this call, which is why the factory can be removed and the
    // results checked right after it.
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_118, 0, QVariant::fromValue(flag));
    services = dj::view::SkinServices {};
    EXPECT_EQ(prompt.dialogs, 1);
    // The hub raises the flag while the question is open, as the next test sees from inside its
    // callback, and must have lowered it by now.
    EXPECT_FALSE(flag->load());
    // No real answer is -1, so a missing or repeated action fails the caller's comparison.
    if (sent.count() != 1)
        return -1;
    return sent[0][2].value<dj::control_value>().extra.toInt();
}

TEST(Encoding_optionsTest, OnlyCancelDeletesEveryOtherCloseKeeps)
{
    struct Case
    {
        const char* name;
        std::function<void(QDialog&)> act;
        int answer;
    };
    // Escape and the close button answer 1, just like Save, so dismissing the question never
    // discards a recording.
    const Case cases[] = {
        {"Save", [](QDialog& d) { QTest::mouseClick(button(d, "Save"), Qt::LeftButton); }, 1},
        {"Save And Share", [](QDialog& d) { QTest::mouseClick(button(d, "Save And Share"), Qt::LeftButton); }, 2},
        {"Cancel", [](QDialog& d) { QTest::mouseClick(button(d, "Cancel"), Qt::LeftButton); }, 0},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 1},
        {"close button", [](QDialog& d) { d.close(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerThroughHub(c.act), c.answer);
    }
}

TEST(Encoding_optionsTest, ASecondQuestionWhileShowingPressesSave)
{
    Prompt prompt;
    dj::view::GUIView hub;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // The second message arrives while the first is still being handled. The callback closes
    // nothing itself, so the answer 1 checked at the end can come only from the hub pressing Save
    // on the open dialog. One dialog in total shows that no second one was opened.
    prompt.act = [&](QDialog&) {
        EXPECT_TRUE(flag->load());
        hub.received_audio_property_changed(dj::AUDIO_PROPERTY_118, 0, QVariant::fromValue(flag));
    };
    auto& services = dj::view::SkinServices::instance();
    services.makeRecordingOptions = [](QWidget*) {
        auto* dialog = new Encoding_options();
        return dj::view::SkinServices::RecordingOptions {dialog, [dialog] { return dialog->getResponse(); }};
    };
    QSignalSpy sent(&hub, &dj::view::GUIView::send_ui_action);
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_118, 0, QVariant::fromValue(flag));
    services = dj::view::SkinServices {};
    EXPECT_EQ(prompt.dialogs, 1);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][2].value<dj::control_value>().extra.toInt(), 1);
}

TEST(Encoding_optionsTest, WidthFollowsTheInterfaceLanguage)
{
    struct Case
    {
        const char* language;
        int width;
    };
    // French and Greek get the wider dialog. The country part makes no difference: fr_FR is
    // treated like fr, and de_DE gets the default 220.
    const Case cases[] = {{"fr", 290}, {"fr_FR", 290}, {"el", 290}, {"en", 220}, {"de_DE", 220}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(Encoding_options::widthForLanguage(c.language), c.width);
    }
    // The setting has to be in place before the dialog is built, as its width is fixed by the
    // language found then.
    dj::settings_manager::instance()->set_property(dj::SETTINGS_GENERAL, "lang-file-sufix", "fr");
    Encoding_options french;
    EXPECT_EQ(french.width(), 290);
    EXPECT_EQ(french.height(), 250);
    const QImage frenchShot = french.grab().toImage();
    QSet<QRgb> colours; // not blank: the icon, the title and the buttons draw
    // Reading every third pixel each way is enough: at 290 by 250 that is 97 by 84, or 8148
    // samples.
    for (int y = 0; y < frenchShot.height(); y += 3)
        for (int x = 0; x < frenchShot.width(); x += 3)
            colours.insert(frenchShot.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    quvara::test::saveToGallery(frenchShot, "recording_save_question_fr");
    // Also puts the language back to English for the tests that follow.
    dj::settings_manager::instance()->set_property(dj::SETTINGS_GENERAL, "lang-file-sufix", "en");
    Encoding_options english;
    EXPECT_EQ(english.width(), 220);
    quvara::test::saveToGallery(english.grab().toImage(), "recording_save_question");
}

TEST(Encoding_optionsTest, TheLightThemeDrawsTheQuestionLight)
{
    double grey[2] = {};
    // The bool doubles as the index: grey[0] is the dark theme and grey[1] the light one.
    for (const bool light : {false, true}) {
        dj::global_settings.lightTheme = light; // styles are set at construction
        Encoding_options question;
        const QImage shot = question.grab().toImage();
        grey[light] = quvara::test::meanGreyLevel(shot);
        if (light)
            quvara::test::saveToGallery(shot, "recording_save_question_light");
    }
    dj::global_settings.lightTheme = false;
    std::cout << "save question mean grey dark " << grey[0] << " light " << grey[1] << " (> dark)\n";
    // A margin of 40 grey levels asks for a real change of theme, which small drawing differences
    // could not produce.
    EXPECT_GT(grey[1], grey[0] + 40.0);
}

} // namespace
