#include "core/DecksConfig.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {

TEST(DecksConfig, XmlRoundTrip)
{
    DecksConfig c;
    c.name = "MyCtl";
    c.mode = DecksConfig::MODE_4H_BROWSER;
    c.hasMotorJog = true;
    c.maxPitchRange = 16;
    c.hasDualUsb = true;
    c.showRecording = false;
    c.decks[2] = {DecksConfig::DECK_SAMPLER_8, "pack.djs"};
    c.decks[3] = {DecksConfig::DECK_DUAL_USE, ""};

    QDomDocument doc;
    QDomElement skin = doc.createElement("skin");
    doc.appendChild(skin);
    c.SaveDecks(doc, skin);

    // Through text and back, as config.xml and mapping files do.
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(doc.toString(2)));
    DecksConfig out;
    ASSERT_TRUE(out.LoadDecks(reread.documentElement().firstChildElement("decks")));
    EXPECT_TRUE(out.loaded);
    EXPECT_EQ(out, c);
    EXPECT_EQ(DecksConfig::samplerPages(out.decks[2].type), 2);
}

TEST(DecksConfig, NullElementLeavesTheRecordAndForeignValuesFallBack)
{
    DecksConfig c;
    c.name = "kept";
    EXPECT_FALSE(c.LoadDecks(QDomElement()));
    EXPECT_EQ(c.name, "kept");
    EXPECT_FALSE(c.loaded);

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<decks name=\"x\" mode=\"9Z\" maxPitchRange=\"-3\" hasDualUsb=\"TRUE\">"
                                              "<deck number=\"1\" type=\"7\"/><deck number=\"9\" type=\"external\"/>"
                                              "<deck number=\"2\" type=\"3\" load=\"a.djs\"/></decks>")));
    DecksConfig out;
    ASSERT_TRUE(out.LoadDecks(doc.documentElement()));
    EXPECT_EQ(out.mode, DecksConfig::MODE_2H);
    EXPECT_EQ(out.maxPitchRange, 0);
    EXPECT_TRUE(out.hasDualUsb);
    EXPECT_EQ(out.decks[0].type, DecksConfig::DECK_PLAYER);
    EXPECT_EQ(out.decks[1].type, DecksConfig::DECK_SAMPLER_16);
    EXPECT_EQ(out.decks[1].loadName, "a.djs");
    EXPECT_TRUE(out.showMixer);
}

TEST(DecksConfig, ModeNames)
{
    const char* names[] = {"2H", "2V", "4H", "4V", "2H_Browser", "4H_Browser", "Prepare"};
    for (int m = 0; m < DecksConfig::DECK_MODE_COUNT; ++m) {
        EXPECT_EQ(DecksConfig::modeName(m), names[m]);
        EXPECT_EQ(DecksConfig::modeFromName(names[m]), m);
    }
    EXPECT_EQ(DecksConfig::modeName(7), QString());
}

} // namespace
