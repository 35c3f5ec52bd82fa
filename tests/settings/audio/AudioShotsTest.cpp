// Pictures of the audio page, the picker and the wizard for the gallery (make
// screenshots), dark and light; each is checked to be drawn, and the light one brighter.
#include "AudioPageFixture.h"

#include "core/global_settings.h"
#include "settings/audio/EasyStart.h"
#include "settings/audio/MasterOutComboBox.h"
#include "support/Gallery.h"

#include <QAbstractItemView>
#include <QTest>

namespace quvara::settings::test {

namespace {

bool isDrawn(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 3)
        for (int x = 0; x < rgb.width(); x += 3)
            if (rgb.pixel(x, y) != rgb.pixel(0, 0))
                return true;
    return false;
}

class AudioShotsTest : public AudioPageTest
{
protected:
    void TearDown() override
    {
        dj::global_settings.lightTheme.store(false);
        AudioPageTest::TearDown();
    }

    // Renders the page, the picker and the wizard stages in one theme; returns the mean
    // grey level of every picture by name.
    QMap<QString, double> shoot(bool light)
    {
        freshStore();
        dj::global_settings.lightTheme.store(light);
        installCards({{"Controller Card", "hw:1", 4, 2, "1", true}, {"Laptop Speakers", "hw:0", 2, 0, "0"}});
        dj::audio::settings_audio* page = makePage();
        page->resize(1000, 760);
        page->open_settings();
        page->onAdd_audio_outputs_element(); // two output rows besides the headphones
        QMap<QString, double> levels;
        const QString theme = light ? "_light" : "_dark";
        auto keep = [&](const QImage& image, const QString& name) {
            EXPECT_TRUE(isDrawn(image)) << name.toStdString();
            levels[name] = quvara::test::meanGreyLevel(image);
            quvara::test::saveToGallery(image, name + theme);
        };
        page->show();
        QTest::qWait(50);
        keep(page->grab().toImage(), "audio_settings_page");

        // The list as it opens, with its play buttons (no engine here: not prepared).
        MasterOutComboBox* picker = page->getMasterCombobox();
        picker->populateBox(0);
        MasterOutListView* list = picker->listView();
        list->setParent(nullptr);
        list->setStyleSheet(picker->styleSheet());
        list->resize(picker->width(), 26 * picker->count() + 2);
        list->show();
        QTest::qWait(50);
        keep(list->grab().toImage(), "audio_master_picker");
        list->hide();
        list->setStyleSheet(QString());
        picker->setView(list);
        page->hide();

        QWidget window;
        window.resize(1200, 700);
        EasyStart::_nextStage = {};
        EasyStart wizard(&window);
        for (int stage : {16, 1, 5, 7, 12}) {
            wizard.setStage(stage);
            wizard.updateStage();
            wizard.show();
            QTest::qWait(20);
            keep(wizard.grab().toImage(), QString("audio_wizard_stage_%1").arg(stage, 2, 10, QChar('0')));
            wizard.hide();
        }
        return levels;
    }
};

} // namespace

TEST_F(AudioShotsTest, DarkAndLightPictures)
{
    const auto dark = shoot(false);
    const auto light = shoot(true);
    for (auto it = dark.begin(); it != dark.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        std::printf("%s: mean grey dark %.1f, light %.1f\n", qPrintable(it.key()), it.value(), light.value(it.key()));
        EXPECT_GT(light.value(it.key()), it.value());
    }
}

} // namespace quvara::settings::test
