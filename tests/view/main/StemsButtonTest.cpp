// The stem pad's icon, caption and ready light.
#include "view/main/deck/StemsButton.h"

#include "core/MetaTypes.h"
#include "view/skin/logo_view.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace dj;
using namespace dj::view;

namespace {

constexpr const char* kDescriptor = "#212121#333333#282828#373737#141414;1;toggle_stem; 2; "
                                    ";#ffffff;Open Sans,-1,18,5,50,0,0,0,0,0;53;10;0;0;center";

TEST(StemsButtonTest, GraphicFollowsTheStemIndex)
{
    StemsButton pad(nullptr, QString::fromLatin1(kDescriptor));
    // Taken before any setStemGraphic() call, so it is the icon the constructor chose.
    const QImage formImage = pad.stemLogo()->normalImage();
    // Valid indices run from 0 to 3, so these are the nearest values on either side; both must
    // leave the constructor's caption and icon as they were.
    for (int bad : {4, -1}) {
        pad.setStemGraphic(bad);
        EXPECT_EQ(pad.stemName()->text(), QStringLiteral("VOCAL"));
        EXPECT_EQ(pad.stemLogo()->normalImage(), formImage);
    }
    const char* captions[] = {"VOCAL", "MELODY", "BASS", "DRUMS"};
    QList<QImage> icons;
    for (int i = 0; i < 4; ++i) {
        pad.setStemGraphic(i);
        EXPECT_EQ(pad.stemName()->text(), QString::fromLatin1(captions[i]));
        // Checked before the comparison because null images compare equal, and a missing icon
        // would then be reported as a repeated one.
        ASSERT_FALSE(pad.stemLogo()->normalImage().isNull()) << i;
        // QImage compares contents, so the same picture under two indices is found even when it
        // was loaded twice.
        EXPECT_FALSE(icons.contains(pad.stemLogo()->normalImage())) << "stem " << i << " shows another stem's icon";
        icons << pad.stemLogo()->normalImage();
    }
}

TEST(StemsButtonTest, ReadyLightFollowsItsDeckOnly)
{
    registerCoreMetaTypes();
    StemsButton pad(nullptr, QString::fromLatin1(kDescriptor));
    pad.setChannel(3);
    pad.received_audio_property_changed(AUDIO_STEM_READY, 3, false);
    // The alternate graphic stands for "not ready".
    EXPECT_TRUE(pad.readyLight()->useAlternate());
    // The pad is on channel 3, so a ready event for channel 2 must not switch its light; the same
    // event for channel 3 below must.
    pad.received_audio_property_changed(AUDIO_STEM_READY, 2, true);
    EXPECT_TRUE(pad.readyLight()->useAlternate());
    pad.received_audio_property_changed(AUDIO_STEM_READY, 3, true);
    EXPECT_FALSE(pad.readyLight()->useAlternate());
}

} // namespace
