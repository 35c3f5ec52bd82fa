#include "view/waveform/rhythm_view.h"

#include <gtest/gtest.h>

namespace {

TEST(rhythm_view, DescriptorGivesTheDeck)
{
    dj::view::rhythm_view view(nullptr, QStringLiteral("misc/d2_track_rhythm;3;Open Sans,-1,15,5,50,0,0,0,0,0;#FF0000;color;;;"));
    EXPECT_EQ(view.channel(), 3);
}

} // namespace
