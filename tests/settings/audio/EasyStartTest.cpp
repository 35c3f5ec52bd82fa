// The first-run wizard: the language stage, and the controller path on the real audio
// layer's null devices.
#include "AudioPageFixture.h"

#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "settings/audio/EasyStart.h"
#include "view/widgets/ArrowButton.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <cstdio>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace quvara::settings::test {

using dj::audio::settings_audio;

namespace {

// Gives the position of a code in dj::interfaceLanguages, or -1 when the table lacks it. The tests
// compare the result with the language box's index, so the box has to list the languages in the
// order of the table.
int languageRow(const char* code)
{
    for (int row = 0; row < int(dj::interfaceLanguages.size()); ++row)
        if (QLatin1String(dj::interfaceLanguages[size_t(row)].code) == QLatin1String(code))
            return row;
    return -1;
}

// Adds to the audio page fixture a main window for the wizards, and resets the static state that a
// wizard test can leave behind.
class WizardTest : public AudioPageTest
{
protected:
    void SetUp() override
    {
        AudioPageTest::SetUp();
        // _nextStage is static and outlives the wizard that set it, so a stage left by one test
        // would otherwise show up in the next.
        EasyStart::_nextStage = {};
        m_window.resize(1400, 900);
    }
    void TearDown() override
    {
        // The controller provider and the default locale belong to the whole process, so both are
        // put back here even when a test stopped at a failed assertion.
        dj::audio::setControllerProvider(nullptr);
        QLocale::setDefault(QLocale::c());
        AudioPageTest::TearDown();
    }

    // Parent of the wizards. As a fixture member it outlives them: a wizard local to a test is
    // destroyed first and leaves its parent, so Qt does not delete it a second time.
    QWidget m_window;
};

} // namespace

TEST_F(WizardTest, FirstRunWithoutControllerAsksOnlyTheLanguage)
{
    installCards({{"Card", "c", 2, 0, "1", true}});
    makePage();
    // Stored before reload(), which takes the row to preselect from this setting.
    dj::settings_manager::instance()->set_property(dj::SETTINGS_GENERAL, "lang-file-sufix", "fr");
    EasyStart wizard(&m_window);
    wizard.reload(true, false);
    EXPECT_EQ(wizard.GetStage(), 16);
    EXPECT_EQ(wizard.languageBox()->count(), 14);
    EXPECT_EQ(wizard.languageBox()->currentIndex(), languageRow("fr"));

    wizard.show();
    wizard.nextActivated();
    EXPECT_EQ(wizard.GetStage(), 0) << "Next without change closes with stage 0";
    EXPECT_FALSE(wizard.isVisible());

    // The same wizard can be reloaded after it closed with stage 0, and starts at the language
    // stage again.
    wizard.reload(true, false);
    wizard.show();
    // With a changed row, Next stores the code of the new language and the stage stays 16, where
    // an unchanged row closed the wizard.
    wizard.languageBox()->setCurrentIndex(languageRow("de"));
    wizard.nextActivated();
    EXPECT_EQ(wizard.GetStage(), 16);
    EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, "lang-file-sufix"), "de");
}

// No language is stored here, so the choice falls to the locale: pt_BR and el_GR match by their
// language part, while sv_SE has no row in the table and ends at English.
TEST_F(WizardTest, SystemLocalePreselectsItsLanguage)
{
    struct Case
    {
        const char* locale;
        const char* code;
    };
    // A system without a language of the table (no LANG: "C") runs in English, and says so.
    const Case cases[] = {{"pt_BR", "pt"}, {"el_GR", "el"}, {"C", "en"}, {"sv_SE", "en"}};
    installCards({{"Card", "c", 2, 0, "1", true}});
    makePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The default locale has to be in place before the wizard is built and reloaded. A new
        // wizard for each case keeps an earlier selection out of the result.
        QLocale::setDefault(QLocale(c.locale));
        EasyStart wizard(&m_window);
        wizard.reload(true, false);
        EXPECT_EQ(wizard.languageBox()->currentIndex(), languageRow(c.code));
        // languageRow() is used as an index here, so each code in the cases must exist in the
        // table; -1 would turn into a huge size_t.
        EXPECT_EQ(wizard.languageBox()->currentText(), QString::fromUtf8(dj::interfaceLanguages[size_t(languageRow(c.code))].name));
    }
}

// The language list is drawn as the wizard around it, dark or light, never in the system's
// default white.
TEST_F(WizardTest, LanguageListTakesTheThemeOfTheWizard)
{
    installCards({{"Card", "c", 2, 0, "1", true}});
    makePage();
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        // The theme is set before the wizard is built, so the wizard and its list are both made
        // under it.
        dj::global_settings.lightTheme = light;
        EasyStart wizard(&m_window);
        wizard.reload(true, false);
        QComboBox* box = wizard.languageBox();
        // The list has to be on screen before its item rectangles and pixels mean anything.
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        // An item that is not the current one, at its left, clear of the text.
        const QRect item = list->visualRect(list->model()->index(3, 0));
        // Two pixels in from the left edge, at half the item's height. Item 3 is used because row
        // 0 or the selected row could be drawn highlighted.
        const QRgb pixel = list->viewport()->grab().toImage().pixel(item.left() + 2, item.center().y());
        // qGray() weighs red, green and blue into one value from 0 to 255, so a tinted dark or
        // light background passes as well as a neutral one.
        const int grey = qGray(pixel);
        std::printf("[wizard] language list background grey %d (bound %s)\n", grey, light ? "> 180" : "< 60");
        if (light)
            EXPECT_GT(grey, 180);
        else
            EXPECT_LT(grey, 60);
        box->hidePopup();
    }
    // The flag is global, so it goes back to dark for the tests that follow.
    dj::global_settings.lightTheme = false;
}

TEST_F(WizardTest, ControllerOutputPathRoutesToTheControllersCard)
{
    // The real audio layer: Null output 2 has four channels (see ScriptedDevices.cpp).
    dj::audio::setAudioDeviceSource(nullptr);
    // Drops the device lists filled from an earlier source, so that the page made below enumerates
    // the null devices afresh.
    dj::audio::settings_audio::clearDevices();
    installPadOnNullOutput2();
    makePage();
    // Index 1 is Null output 2. The routing checks at the end depend on the controller being
    // matched to that card.
    ASSERT_EQ(EasyStart::getControllerOutput(), 1);

    EasyStart wizard(&m_window);
    wizard.reload(true, false);
    wizard.show();
    // The stage stays at 16: the connection does not interrupt the language question, and the
    // controller stage follows on the next press.
    wizard.reload(false, true); // a controller connected during the language stage
    EXPECT_EQ(wizard.GetStage(), 16);
    wizard.nextActivated();
    EXPECT_EQ(wizard.GetStage(), 1);
    wizard.leftActivated(); // "CONTROLLER OUTPUT"
    wizard.nextActivated();
    EXPECT_EQ(wizard.GetStage(), 2);
    // With the controller's own output chosen, the mix is not sent to the internal sound card as
    // well.
    EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_AUDIO, "internal-soundcard-mix-out"), "no");
    wizard.nextActivated();
    EXPECT_EQ(wizard.GetStage(), 3) << "the controller has a hardware volume";
    wizard.nextActivated();
    EXPECT_EQ(wizard.GetStage(), 5);
    // No engine in this test: the stage says so and plays nothing, at once.
    EXPECT_EQ(wizard.titleLabel()->text(), "The sound card does not answer");

    auto* page = qobject_cast<settings_audio*>(dj::settings_manager::instance()->getSettingsPannel(0));
    const auto elements = page->getElements(false, false);
    // Master sits on channels 0 and 1 and Headphones on 2 and 3, which takes the four channels of
    // Null output 2.
    EXPECT_EQ(describe(elements), QStringList({"0:0", "1:2"}));
    ASSERT_GE(elements.size(), 2u);
    EXPECT_EQ(elements[0].device->name(), "Null output 2");
    EXPECT_EQ(elements[1].device->name(), "Null output 2");
    wizard.hide();
}

TEST_F(WizardTest, RealLayerListsNullCardsWithTheirChannelsAndRates)
{
    dj::audio::setAudioDeviceSource(nullptr);
    dj::audio::settings_audio::clearDevices();
    settings_audio* page = makePage();
    const auto outputs = page->getOutputDevices();
    // The counts come from the null audio setting in ScriptedDevices.cpp: two outputs, the first
    // with 2 channels and the second with 4.
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(outputs[0]->name(), "Null output 1");
    EXPECT_EQ(outputs[0]->outputChannels(), 2);
    EXPECT_EQ(outputs[1]->outputChannels(), 4);
    EXPECT_EQ(settings_audio::acceptedRates(outputs[1].get()), QList<int>({44100, 48000, 88200, 96000}));
    // Null output 1 is the default and shares a card with Null input 1.
    const auto elements = page->getElements(false, false);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].device->name(), "Null output 1");
    EXPECT_EQ(elements[1].device->name(), "Null input 1");
    // The relation is looked up by device id, and it decides which input joins the default
    // routing: input 1 goes with output 1, not with output 2.
    EXPECT_TRUE(settings_audio::are_devices_related("null:input1", "null:output1"));
    EXPECT_FALSE(settings_audio::are_devices_related("null:input1", "null:output2"));
}

TEST_F(WizardTest, FollowsTheMainWindow)
{
    installCards({{"Card", "c", 2, 0, "1", true}});
    makePage();
    m_window.show();
    EasyStart wizard(&m_window);
    wizard.reload(true, false);
    wizard.show();
    // The test compares how far the centre travels and not where it is, so it holds wherever the
    // window system puts the two windows.
    const QPoint centre = wizard.geometry().center();
    m_window.move(m_window.pos() + QPoint(40, 30));
    // Lets pending events arrive before the new position is read.
    QCoreApplication::processEvents();
    const QPoint moved = wizard.geometry().center() - centre;
    // manhattanLength() adds the errors in x and y, so together they may be 2 pixels at most.
    EXPECT_LE((moved - QPoint(40, 30)).manhattanLength(), 2)
        << "moved by " << moved.x() << "," << moved.y() << " for a window move of 40,30";
    wizard.hide();
}

TEST_F(WizardTest, ArrowButtonsSizeAndArrows)
{
    // Declared before the buttons, so it is destroyed after them and finds no children left to
    // delete.
    QWidget parent;
    ArrowButton back(QObject::tr("Back"), &parent);
    ArrowButton next(QObject::tr("Next"), &parent);
    ArrowButton test(QObject::tr("Click to test"), &parent);
    EXPECT_EQ(back.size(), QSize(80, 30));
    EXPECT_EQ(test.size(), QSize(190, 30));
    EXPECT_TRUE(back.hasArrow());
    // 40 is the middle of the 80 pixel button: the arrow of Back starts in the left half, that of
    // Next in the right half.
    EXPECT_LT(back.arrowRect().left(), 40);
    EXPECT_GT(next.arrowRect().left(), 40);
    EXPECT_FALSE(test.hasArrow());
    next.hideArrow();
    EXPECT_FALSE(next.hasArrow());
    // A changed label is read through labelText(), while text() stays empty.
    next.setText("Finish");
    EXPECT_EQ(next.labelText(), "Finish");
    EXPECT_TRUE(next.text().isEmpty());
}

} // namespace quvara::settings::test
