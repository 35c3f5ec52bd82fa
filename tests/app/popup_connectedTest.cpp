// The controller-connected popup over the real audio page on scripted sound cards.
#include "app/popup_connected.h"

#include "../settings/audio/AudioPageFixture.h"
#include "core/settings_manager.h"
#include "services/update/UrlOpener.h"
#include "settings/audio/MasterOutComboBox.h"
#include "view/widgets/SvgCheckBox.h"
#include "core/global_settings.h"
#include "support/Gallery.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using quvara::settings::test::ScriptedCard;

namespace {

// Adds to the audio page fixture a page built on named cards. The popups get no pointer to that
// page; they find it themselves, so a test calls pageWith before it creates one.
class PopupConnectedTest : public quvara::settings::test::AudioPageTest
{
protected:
    void TearDown() override
    {
        // The opener is global, and a test's lambda may refer to that test's local list, so it is
        // cleared before the next test runs.
        dj::common::setUrlOpener({});
        AudioPageTest::TearDown();
    }
    // Lists the named cards in the given order, with ids card-0, card-1 and so on, and returns the
    // page after it has read them. The caller does not delete the page; it belongs to the settings
    // manager.
    dj::audio::settings_audio* pageWith(const QStringList& names)
    {
        QList<ScriptedCard> cards;
        for (int i = 0; i < names.size(); ++i)
            cards.append(ScriptedCard(names[i], QString("card-%1").arg(i), 2, 0));
        m_source->cards = cards;
        auto* page = makePage();
        // Passing true reads the cards anew; false, as used in the checks, just hands back the
        // combo box.
        page->getAudioDeviceCombobox(true);
        return page;
    }
};

// Each row is checked three ways from the same starting list: whether the name is avoided, the
// list after adding it, and the list after removing it.
TEST(AvoidListTest, WholeEntriesWithoutRegardToCase)
{
    struct Case
    {
        const char* list;
        const char* name;
        bool avoided;
        const char* added;
        const char* removed;
    };
    // "Mix" is no match inside "DJMIX", while "djmix" is, so adding it appends nothing. Removing
    // "MIX" from "A;mix;B;" leaves "A;B;". An empty name, or one holding the separator ";",
    // changes nothing. The last row shows that an entry is plain text: as a pattern, "A.*" would
    // match "A[1]".
    const Case cases[] = {
        {"DJMIX;", "Mix", false, "DJMIX;Mix;", "DJMIX;"},
        {"DJMIX;", "djmix", true, "DJMIX;", ""},
        {"A;mix;B;", "MIX", true, "A;mix;B;", "A;B;"},
        {"", "Mix", false, "Mix;", ""},
        {"A;", "", false, "A;", "A;"},
        {"A;", "x;y", false, "A;", "A;"},
        {"A.*;", "A[1]", false, "A.*;A[1];", "A.*;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.name);
        EXPECT_EQ(popup_connected::isAvoided(c.list, c.name), c.avoided);
        EXPECT_EQ(popup_connected::withAvoided(c.list, c.name, true), QString(c.added));
        EXPECT_EQ(popup_connected::withAvoided(c.list, c.name, false), QString(c.removed));
    }
}

TEST_F(PopupConnectedTest, TheControllersCardIsChosen)
{
    struct Case
    {
        QStringList cards;
        // Index into cards of the one the popup must select.
        int chosen;
    };
    // The first two rows hold two cards with the controller's name, and the second picks index 1,
    // so the first match does not simply win. They also differ from "dj-x" in case. The third
    // passes over a card without the name.
    const QList<Case> cases = {
        {{"DJ-X ASIO", "DJ-X Audio"}, 0},
        {{"DJ-X Audio", "DJ-X Out"}, 1},
        {{"Speakers", "dj-x usb"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards.join(", ").toStdString());
        auto* page = pageWith(c.cards);
        popup_connected popup("dj-x", QString(), false, nullptr);
        EXPECT_EQ(page->getAudioDeviceCombobox(false)->currentIndex(), c.chosen);
        EXPECT_EQ(popup.soundCardText().toUpper(), QString(c.cards[c.chosen]).toUpper()); // the skin shows capitals
        EXPECT_EQ(popup.settingsText().toLower(), "manual setup"); // the skin shows it in capitals
        // The page goes before the next round builds its own. The popup is still alive here, so
        // its destructor runs with the page already gone.
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_AUDIO); // deletes the page
    }
}

TEST_F(PopupConnectedTest, ItWaitsForABusyPageAndForAMatchingCard)
{
    auto* page = pageWith({"Speakers", "DJ-X Audio"});
    // Set before the popup is built, so that it meets a busy page although a matching card is
    // already listed.
    page->setIsUpdatingUi(true);
    {
        popup_connected popup("dj-x", QString(), false, nullptr);
        EXPECT_EQ(popup.soundCardText().toUpper(), QString("Populating ...").toUpper()); // the skin shows capitals
        // The popup reacts within this call: the checks that follow run without an event loop in
        // between.
        page->setIsUpdatingUi(false); // the page's re-reading ends
        EXPECT_EQ(popup.soundCardText().toUpper(), QString("DJ-X Audio").toUpper()); // the skin shows capitals
        EXPECT_EQ(page->getAudioDeviceCombobox(false)->currentText(), "DJ-X Audio");
    }
    // This time the page is idle but no card carries the name, and the popup shows the same
    // waiting text. The first popup has ended with its block, so it cannot react to the re-read
    // below.
    popup_connected other("dj-y", QString(), false, nullptr);
    EXPECT_EQ(other.soundCardText().toUpper(), QString("Populating ...").toUpper()); // the skin shows capitals
    m_source->cards.append(ScriptedCard("DJ-Y Out", "card-9", 2, 0));
    // Re-reading is what brings the new card to the waiting popup; appending it to the source
    // alone tells the page nothing.
    page->getAudioDeviceCombobox(true);
    EXPECT_EQ(other.soundCardText().toUpper(), QString("DJ-Y Out").toUpper()); // the skin shows capitals
}

TEST_F(PopupConnectedTest, DoNotShowItAgainEditsOnlyItsOwnEntry)
{
    pageWith({});
    auto* settings = dj::settings_manager::instance();
    // "DJMIX" contains the controller's name but is another entry, so the box must start unchecked
    // and the entry must survive each change.
    settings->set_property(dj::SETTINGS_AUDIO, "avoid-popup", "DJMIX;");
    popup_connected popup("Mix", QString(), false, nullptr);
    EXPECT_FALSE(popup.doNotShowBox()->isChecked());
    // The second round shows that ticking again leaves no duplicate and unticking no remainder.
    for (int round = 0; round < 2; ++round) {
        popup.doNotShowBox()->setChecked(true);
        EXPECT_EQ(settings->get_property(dj::SETTINGS_AUDIO, "avoid-popup"), "DJMIX;Mix;");
        popup.doNotShowBox()->setChecked(false);
        EXPECT_EQ(settings->get_property(dj::SETTINGS_AUDIO, "avoid-popup"), "DJMIX;");
    }
}

TEST_F(PopupConnectedTest, FirmwareNoticeButtonsAndClosing)
{
    pageWith({});
    QList<QUrl> opened;
    // Records the addresses instead of opening a browser.
    dj::common::setUrlOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    {
        popup_connected plain("DJ-X", QString(), false, nullptr);
        plain.show();
        EXPECT_FALSE(plain.updateArea()->isVisible());
        EXPECT_FALSE(plain.updateButton()->isVisible());
        QSignalSpy closed(&plain, &popup_connected::windowClosed);
        QSignalSpy actions(&plain, &popup_connected::do_action);
        plain.GoSettings();
        plain.closeWindow();
        // One signal for both calls above: GoSettings and closeWindow together must not report the
        // closing twice.
        EXPECT_EQ(closed.count(), 1);
        ASSERT_EQ(actions.count(), 1);
        EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::settings);
        EXPECT_EQ(actions[0][1].toInt(), 0);
        EXPECT_EQ(actions[0][2].value<dj::control_value>().kind, dj::CONTROL_AUTO);
    }
    // The button closes the notice for all three addresses, but only the https one may reach the
    // opener; the local file and the empty address must not.
    for (const char* url : {"https://example.org/fw", "file:///etc/passwd", ""}) {
        SCOPED_TRACE(url);
        popup_connected notice("DJ-X", QString(), true, nullptr);
        notice.setUpdateUrl(url);
        notice.show();
        EXPECT_TRUE(notice.updateButton()->isVisible());
        QSignalSpy closed(&notice, &popup_connected::windowClosed);
        QTest::mouseClick(notice.updateButton(), Qt::LeftButton);
        EXPECT_EQ(closed.count(), 1);
    }
    // Counted after the loop, so an address opened in any of the three rounds would show.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://example.org/fw"));
}

TEST_F(PopupConnectedTest, Pictures)
{
    pageWith({});
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    popup_connected own("DJ-X", QString::fromLatin1(png.toBase64()), false, nullptr);
    ASSERT_FALSE(own.pictureLabel()->pixmap().isNull());
    // The 40 × 20 picture is enlarged threefold with its proportions kept; the pixel checked next,
    // (60, 30), is its centre.
    EXPECT_EQ(own.pictureLabel()->pixmap().size(), QSize(120, 60));
    EXPECT_EQ(own.pictureLabel()->pixmap().toImage().pixelColor(60, 30), QColor(Qt::red));
    popup_connected fallback("DJ-X", QString(), false, nullptr);
    EXPECT_FALSE(fallback.pictureLabel()->pixmap().isNull());
    popup_connected broken("DJ-X", "not base64 png!", false, nullptr);
    EXPECT_TRUE(broken.pictureLabel()->pixmap().isNull());
    // 10 << 20 makes 10,485,760 characters. They are valid base64 but no picture.
    popup_connected huge("DJ-X", QString(10 << 20, 'A'), false, nullptr);
    EXPECT_TRUE(huge.pictureLabel()->pixmap().isNull());
    EXPECT_EQ(own.nameLabel()->text(), "DJ-X");
}

} // namespace

namespace {

// Draws the popup in both themes, with and without the firmware notice, and saves four images such
// as controller_popup_firmware_light.
TEST_F(PopupConnectedTest, RenderForTheGallery)
{
    pageWith({"Speakers", "DJ-X Audio"});
    for (const bool light : {false, true}) {
        // Set before the popup is built, so that it is styled for this theme from the start.
        dj::global_settings.lightTheme = light;
        for (const bool firmware : {false, true}) {
            popup_connected popup("DJ-X", QString(), firmware, nullptr);
            popup.show();
            popup.repaint_if_needed();
            const QImage image = popup.grab().toImage();
            // The title band carries the accent as the theme and palette rewrite it.
            QString accent = "#60b1d6";
            // Palette first, then the light theme: the expected colour goes through the rewriting
            // in this order, and the second step applies only when the theme is light.
            dj::global_settings.convertStyleSheetPalette(accent);
            if (light)
                dj::global_settings.convertStyleSheetToLightTheme(accent);
            // A point just inside the label's corner, clear of its text, turned into the popup's
            // coordinates because the image shows the whole popup.
            const QPoint band = popup.findChild<QLabel*>("labelNewHardware")->mapTo(&popup, QPoint(3, 3));
            // The grabbed image counts device pixels: at a ratio of 2, the point (13, 23) is found
            // at (26, 46).
            EXPECT_EQ(QColor(image.pixel(band * image.devicePixelRatio())).name(), QColor(accent).name());
            EXPECT_EQ(popup.soundCardText().toUpper(), QString("DJ-X Audio").toUpper()); // the skin shows capitals
            quvara::test::saveToGallery(image,
                QString("controller_popup_%1%2").arg(firmware ? "firmware_" : "", light ? "light" : "dark"));
        }
    }
    // The theme flag is global, so the dark default returns for later tests.
    dj::global_settings.lightTheme = false;
}

} // namespace
