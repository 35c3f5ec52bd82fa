#include "view/streaming/SoundcloudGo.h"

#include "services/streaming/SoundcloudStreaming.h"
#include "view/widgets/SvgButton.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using dj::view::SoundcloudGo;

namespace {

class SoundcloudGoTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        window.reset();
        dj::streaming::SoundcloudStreaming::releaseInstance();
    }
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(SoundcloudGoTest, UpsellShowsOverTheWindowAndClosingAsksForARefreshOnce)
{
    window->resize(1280, 800);
    window->show();
    auto* panel = new SoundcloudGo(window.get());
    QSignalSpy refresh(panel, &SoundcloudGo::refreshGo);
    EXPECT_FALSE(panel->isVisible());
    emit dj::streaming::SoundcloudStreaming::getInstance()->showUpsell();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->upsellPage()->isVisible());
    EXPECT_EQ(panel->size(), window->size());
    const QPoint centre = panel->content()->geometry().center();
    EXPECT_NEAR(centre.x(), (1280 - 1) / 2, 1);
    EXPECT_NEAR(centre.y(), (800 - 1) / 2, 1);

    window->resize(1600, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->size(), QSize(1600, 1000));
    EXPECT_NEAR(panel->content()->geometry().center().x(), (1600 - 1) / 2, 1);
    EXPECT_NEAR(panel->content()->geometry().center().y(), (1000 - 1) / 2, 1);

    auto* close = panel->findChild<SvgButton*>("closeButton");
    ASSERT_TRUE(close);
    emit close->clicked();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(refresh.size(), 1);
}

} // namespace
