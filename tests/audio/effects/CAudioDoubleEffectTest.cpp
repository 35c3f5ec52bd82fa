#include "audio/effects/zpeffects/CAudioDoubleEffect.h"

#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "core/UIActionEnum.h"

#include <gtest/gtest.h>

using namespace dj::audio;
using quvara::test::parseElement;

TEST(CAudioDoubleEffect, OneKnobDrivesTwoHalves)
{
    CAudioDoubleEffect d(nullptr, 12000, -4900);
    struct Case
    {
        float knob;
        float left;
        float right;
    };
    for (Case c : {Case {-1, 0, 0}, Case {-0.5f, 500, 0}, Case {0.25f, 500, 250}, Case {1, 500, 1000}}) {
        SCOPED_TRACE(c.knob);
        d.ModifyParam(0, c.knob);
        EXPECT_FLOAT_EQ(d.leftEffect()->GetParamValue(0), c.left);
        EXPECT_FLOAT_EQ(d.rightEffect()->GetParamValue(0), c.right);
    }

    // Switching follows the side of the knob while the double effect is active.
    d.ModifyParam(0, 0);
    EXPECT_TRUE(d.ActivateEffect(true));
    EXPECT_FALSE(d.leftEffect()->GetActive());
    EXPECT_FALSE(d.rightEffect()->GetActive());
    d.ModifyParam(0, -0.3f);
    EXPECT_TRUE(d.leftEffect()->GetActive());
    d.ModifyParam(0, 0.2f);
    EXPECT_FALSE(d.leftEffect()->GetActive());
    EXPECT_TRUE(d.rightEffect()->GetActive());
    d.ModifyParam(0, 0);
    EXPECT_FALSE(d.rightEffect()->GetActive());

    EXPECT_EQ(d.GetFriendlyParamValue(3), QStringLiteral("Filter param 3"));
    EXPECT_EQ(d.GetParamMin(0), -1);
    EXPECT_EQ(d.GetParamMax(7), 100000);
}

TEST(CAudioDoubleEffect, DeckCommandTextRoundTrips)
{
    const QString text = QStringLiteral("key|0;0x0;1x1;");
    const dj::DeckEffectConfig command = CAudioDoubleEffect::deckCommandFromString(text);
    EXPECT_EQ(command.action, int(dj::get_action_id_by_name(QStringLiteral("key"))));
    EXPECT_NE(command.action, 0);
    EXPECT_EQ(command.points, (QList<QPointF> {{0, 0}, {1, 1}}));
    EXPECT_EQ(CAudioDoubleEffect::deckCommandToString(command), text);

    // Two or more points force the snap-back behaviour; unknown actions become "nothing".
    EXPECT_EQ(CAudioDoubleEffect::deckCommandFromString(QStringLiteral("key|1;0x0;1x1;")).off, 0);
    EXPECT_EQ(CAudioDoubleEffect::deckCommandFromString(QStringLiteral("key|1;")).off, 1);
    EXPECT_EQ(CAudioDoubleEffect::deckCommandFromString(QStringLiteral("nosuchaction|0;")).action, 0);
    EXPECT_EQ(CAudioDoubleEffect::deckCommandFromString(QStringLiteral("key|0;0x0;junk;0.5x;1x1;")).points.size(), 2);
}

TEST(CAudioDoubleEffect, LoadsCommandsAndHalvesAndCopiesFollow)
{
    CAudioDoubleEffect d(nullptr, 12000, -4900);
    d.LoadConfig(parseElement(QStringLiteral(
                     R"(<double-effect name="KEY" deck-effect1="key|0;0x0;1x1;" deck-effect3="key|0;">)"
                     R"(<effect name="L"><filter name="ParamEQ" eq-type="1"><paramFC value="500"/></filter></effect>)"
                     R"(<effect name="R" hidden="1"/></double-effect>)")),
        false);
    EXPECT_EQ(d.GetName(), QStringLiteral("KEY"));
    EXPECT_EQ(d.GetDeckCommands().size(), 1); // the list stops at the missing second command
    EXPECT_EQ(d.leftEffect()->GetName(), QStringLiteral("L"));
    EXPECT_EQ(d.leftEffect()->getFilterList().size(), 1);
    EXPECT_TRUE(d.rightEffect()->getHidden());

    std::unique_ptr<CAudioDoubleEffect> copy(static_cast<CAudioDoubleEffect*>(d.Copy()));
    EXPECT_EQ(copy->parent(), nullptr); // the deck owns its copies
    EXPECT_EQ(copy->GetEffectId(), d.GetEffectId());
    EXPECT_EQ(copy->leftEffect()->getFilterList().size(), 1);
    d.SetDeckCommands({});
    emit d.configChanged(&d);
    EXPECT_TRUE(copy->GetDeckCommands().isEmpty());

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("effects"));
    d.SetDeckCommands({CAudioDoubleEffect::deckCommandFromString(QStringLiteral("key|0;0x0;1x1;"))});
    const QDomElement saved = d.SaveConfig(root);
    EXPECT_EQ(saved.attribute(QStringLiteral("deck-effect1")), QStringLiteral("key|0;0x0;1x1;"));
    EXPECT_EQ(saved.elementsByTagName(QStringLiteral("effect")).size(), 2);
}
