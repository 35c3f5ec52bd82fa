#pragma once

// A hidden two-player Pong: each paddle follows a deck's volume fader (left deck 1, right
// deck 2); five points win. The hub opens it for its hidden key sequence.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>

class QPainter;

namespace dj::view {

class PongGame : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 500;
    static constexpr int kPaddleWidth = 15;
    static constexpr int kPaddleHeight = 80;
    static constexpr int kBall = 15;
    static constexpr double kPaddleRange = kHeight - kPaddleHeight; // 420
    static constexpr double kBallRange = kHeight - kBall; // 485

    // A deck's volume fader, 0-100, read on the GUI thread; nothing while there is no
    // engine. The application installs the engine's reader; without one, or without an
    // engine, the paddles stay where they are.
    using DeckLevelReader = std::function<std::optional<float>(int deck)>;
    static void setDeckLevelReader(DeckLevelReader reader);

    explicit PongGame(QWidget* parent);
    ~PongGame() override;

    void resetBall();
    void updatePaddleFromDeckVolume(int player);
    void checkCollisions();

    // State, for checks of the game's rules.
    struct State
    {
        double ballX = 400, ballY = 250;
        double vx = 0, vy = 0;
        double leftTop = 210, rightTop = 210;
        int score1 = 0, score2 = 0;
        bool gameOver = false;
        bool paused = false;
        int winner = 0;
        bool waiting = true;
    };
    State& state() { return m_state; }
    const QTimer& timer() const { return m_timer; }

public slots:
    void updateGame();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawField(QPainter& painter);
    void drawPaddles(QPainter& painter);
    void drawBall(QPainter& painter);
    void drawScore(QPainter& painter);
    void drawInstructions(QPainter& painter);
    void drawCentred(QPainter& painter, const QFont& font, const QColor& colour, const QString& text, int baseline);
    void score(int player);

    QTimer m_timer;
    State m_state;
};

} // namespace dj::view
