// The game's rules: paddles from the faders, bounces, speed-up, points and the keys.
#include "view/widgets/PongGame.h"

#include <QKeyEvent>
#include <QTest>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

using namespace dj::view;

namespace {

// The level reader is static and captures this fixture, so it must be cleared before the fixture
// goes away. The game is destroyed first, so it can't ask for a level in between.
class PongTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PongGame::setDeckLevelReader([this](int deck) -> std::optional<float> {
            if (!engine)
                return std::nullopt;
            // Decks are numbered from 1, the array from 0. With engine false the reader returns no
            // value at all, which is different from a level of 0.
            return levels[size_t(deck - 1)];
        });
        game = std::make_unique<PongGame>(nullptr);
    }
    void TearDown() override
    {
        game.reset();
        PongGame::setDeckLevelReader(nullptr);
    }
    void key(int k) { QTest::keyClick(game.get(), Qt::Key(k)); }

    // Levels run from 0 to 100 and a higher level lifts the paddle: 100 gives top 0, 50 gives 210,
    // 0 gives 420.
    std::array<float, 4> levels {50, 50, 0, 0};
    bool engine = true;
    std::unique_ptr<PongGame> game;
};

TEST_F(PongTest, PaddlesFollowTheFadersOnlyWhileRunning)
{
    auto& s = game->state();
    EXPECT_TRUE(game->timer().isActive());
    levels = {100, 0, 0, 0};
    game->updateGame();
    EXPECT_EQ(s.leftTop, 210); // welcome screen
    key(Qt::Key_Space);
    game->updateGame();
    EXPECT_EQ(s.leftTop, 0);
    EXPECT_EQ(s.rightTop, 420);
    levels = {50, 50, 0, 0};
    key(Qt::Key_P);
    game->updateGame();
    // Level 50 would put the paddle at 210, but a paused game leaves it at 0.
    EXPECT_EQ(s.leftTop, 0);
    key(Qt::Key_P);
    engine = false;
    game->updateGame();
    // With no reading the paddle keeps its last position instead of falling to the level 0
    // position.
    EXPECT_EQ(s.leftTop, 0);
}

TEST_F(PongTest, PaddleHitsTurnTheBallAndSpeedItUp)
{
    auto& s = game->state();
    struct Case
    {
        double ballY; // ball top against a paddle top of 210
        double degrees;
    };
    // The angle grows with the distance from a centred hit at 242.5, by 1.5 degrees per pixel: 290
    // - 242.5 = 47.5, giving 71.25, and 195 gives the same angle upwards.
    for (Case c : {Case {242.5, 0.0}, Case {210 + 80, 71.25}, Case {210 - 15, -71.25}}) {
        SCOPED_TRACE(c.ballY);
        s.leftTop = 210;
        s.ballX = 40;
        s.ballY = c.ballY;
        s.vx = -5;
        s.vy = 0;
        game->checkCollisions();
        // The ball is also moved clear of the paddle, from 40 to 46.
        EXPECT_EQ(s.ballX, 46);
        EXPECT_NEAR(std::hypot(s.vx, s.vy), 5.5, 1e-9);
        EXPECT_NEAR(std::atan2(s.vy, s.vx) * 180 / M_PI, c.degrees, 1e-9);
    }
    s.rightTop = 100;
    s.ballX = 745;
    s.ballY = 132.5;
    s.vx = 14.8;
    s.vy = 0;
    game->checkCollisions();
    EXPECT_EQ(s.ballX, 739);
    // The hit is centred (100 + 32.5), so the ball goes straight back, and its speed stops at 15
    // instead of gaining the 0.5 seen above.
    EXPECT_NEAR(s.vx, -15, 1e-9);
}

TEST_F(PongTest, FivePointsWinAndSpaceStartsAgain)
{
    auto& s = game->state();
    key(Qt::Key_Space);
    for (int point = 1; point <= 5; ++point) {
        s.ballX = 801;
        s.ballY = 100;
        game->checkCollisions();
        EXPECT_EQ(s.score1, point);
        // The fifth point ends the match, so a fresh serve from the middle at speed 5 is expected
        // only after points 1 to 4.
        if (point < 5) {
            EXPECT_EQ(s.ballX, 400);
            EXPECT_NEAR(std::hypot(s.vx, s.vy), 5, 1e-9);
        }
    }
    EXPECT_TRUE(s.gameOver);
    EXPECT_EQ(s.winner, 1);
    key(Qt::Key_P);
    EXPECT_FALSE(s.paused);
    s.ballX = -1;
    key(Qt::Key_Space);
    EXPECT_FALSE(s.gameOver);
    EXPECT_EQ(s.score1, 0);
    EXPECT_EQ(s.winner, 0);
    s.ballX = -1;
    s.ballY = 100;
    game->checkCollisions();
    EXPECT_EQ(s.score2, 1);
}

TEST_F(PongTest, PauseOnTheWelcomeScreenCarriesIntoTheGame)
{
    // P already toggles the pause before the start. Space clears only the waiting state, so the
    // update leaves the ball where it was.
    key(Qt::Key_P);
    key(Qt::Key_Space);
    EXPECT_TRUE(game->state().paused);
    EXPECT_FALSE(game->state().waiting);
    const double x = game->state().ballX;
    game->updateGame();
    EXPECT_EQ(game->state().ballX, x);
}

TEST_F(PongTest, RenderShowsTheWelcomeTitle)
{
    const QImage shot = game->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(800, 500) * shot.devicePixelRatio());
    // The dark cover over the field, lighter text on it.
    const QColor corner = shot.pixelColor(5, 5);
    EXPECT_LT(corner.lightness(), 20);
}

} // namespace
