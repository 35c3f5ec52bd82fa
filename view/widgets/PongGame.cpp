/*
 * Runs a two-paddle ball game on a timer. Each tick of a running match reads both faders, moves
 * the ball and resolves collisions; a point either leads to a new serve or ends the match. The
 * match lives in one State, whose waiting, paused and gameOver flags stop the movement while the
 * timer and the repaints go on. Paddle positions come through the reader installed with
 * setDeckLevelReader(), which all games share.
 */
#include "view/widgets/PongGame.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace dj::view {

namespace {

constexpr double kServeSpeed = 5.0;
// In pixels per tick. It must not exceed the paddle width of 15, or a fast ball could step over a
// paddle between two ticks.
constexpr double kMaxSpeed = 15.0;
constexpr double kLeftPaddleX = 30;
// Mirrors the left paddle: 755 + 15 leaves 30 to the right edge at 800.
constexpr double kRightPaddleX = 755;
constexpr int kWinningScore = 5;
const QColor kPlayer1(0x60, 0xb1, 0xd6);
const QColor kPlayer2(0x56, 0x32, 0xed);

PongGame::DeckLevelReader& levelReader()
{
    static PongGame::DeckLevelReader reader;
    return reader;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

QFont arial(int points, bool bold)
{
    return QFont(QStringLiteral("Arial"), points, bold ? QFont::Bold : QFont::Normal);
}

} // namespace

void PongGame::setDeckLevelReader(DeckLevelReader reader)
{
    levelReader() = std::move(reader);
}

PongGame::PongGame(QWidget* parent)
    : QDialog(parent)
    , m_timer(this)
{
    setWindowTitle(QStringLiteral("QUVARA Pong - Easter Egg"));
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("background-color: #1a1a2e;"));
    connect(&m_timer, &QTimer::timeout, this, &PongGame::updateGame);
    resetBall();
    // About 60 ticks a second. Ball speeds are per tick, so another interval changes the pace of
    // the game.
    m_timer.start(16);
}

PongGame::~PongGame()
{
    m_timer.stop();
}

// Serves from the middle and leaves paddles and scores alone. The angle is -30 to 29 degrees and
// the random side applies only to vx, whose size is thus at least 5 * cos(30) = 4.33, so a serve
// is never close to vertical.
void PongGame::resetBall()
{
    m_state.ballX = 400;
    m_state.ballY = 250;
    QRandomGenerator* random = QRandomGenerator::global();
    const double angle = radians(double(int(random->bounded(60)) - 30));
    const double direction = random->bounded(2) == 0 ? 1.0 : -1.0;
    m_state.vx = direction * kServeSpeed * std::cos(angle);
    m_state.vy = kServeSpeed * std::sin(angle);
}

// Player 0 reads deck 1 and player 1 reads deck 2; other values are ignored. Level 100 puts the
// paddle's top at 0, level 50 at 210 and level 0 at 420; the clamp keeps levels outside 0-100 on
// the field.
void PongGame::updatePaddleFromDeckVolume(int player)
{
    // Calling an empty std::function throws, so the reader is tested first.
    if (m_state.gameOver || !levelReader() || (player != 0 && player != 1))
        return;
    const std::optional<float> fader = levelReader()(player + 1);
    if (!fader)
        return;
    const double level = double(*fader);
    const double top = std::clamp((1.0 - level / 100.0) * kPaddleRange, 0.0, kPaddleRange);
    (player == 0 ? m_state.leftTop : m_state.rightTop) = top;
}

void PongGame::updateGame()
{
    if (!m_state.gameOver && !m_state.paused && !m_state.waiting) {
        updatePaddleFromDeckVolume(0);
        updatePaddleFromDeckVolume(1);
        m_state.ballX += m_state.vx;
        m_state.ballY += m_state.vy;
        checkCollisions();
    }
    update();
}

void PongGame::checkCollisions()
{
    State& s = m_state;
    // An overshooting ball is put back on the edge; left outside, it could flip vy again on the
    // next tick and stick there.
    if (s.ballY <= 0 || s.ballY >= kBallRange) {
        s.vy = -s.vy;
        s.ballY = std::clamp(s.ballY, 0.0, kBallRange);
    }
    // The offset is 0 at the paddle's middle and 1 at its end. A ball centre 20 below the middle
    // gives 0.5, so 30 degrees; speed 5 becomes 5.5, with vx 4.76 and vy 2.75. A ball just
    // touching a corner reaches 47.5 / 40, about 71 degrees, still under 90, so sign alone decides
    // the direction of vx.
    auto bounce = [&s](double top, double sign) {
        const double offset = ((s.ballY + kBall / 2.0) - (top + kPaddleHeight / 2.0)) / (kPaddleHeight / 2.0);
        const double angle = radians(offset * 60.0);
        const double speed = std::min(std::hypot(s.vx, s.vy) + 0.5, kMaxSpeed);
        s.vx = sign * speed * std::cos(angle);
        s.vy = speed * std::sin(angle);
    };
    const auto meets = [&s](double top) { return s.ballY + kBall >= top && s.ballY <= top + kPaddleHeight; };
    if (s.ballX >= kLeftPaddleX && s.ballX <= kLeftPaddleX + kPaddleWidth && meets(s.leftTop)) {
        bounce(s.leftTop, 1.0);
        // One pixel beyond the paddle's range (46 against 45), so the next tick does not count the
        // same hit again.
        s.ballX = kLeftPaddleX + kPaddleWidth + 1;
    }
    if (s.ballX + kBall >= kRightPaddleX && s.ballX + kBall <= kRightPaddleX + kPaddleWidth && meets(s.rightTop)) {
        bounce(s.rightTop, -1.0);
        s.ballX = kRightPaddleX - kBall - 1;
        return;
    }
    if (s.ballX < 0)
        score(2);
    else if (s.ballX > kWidth)
        score(1);
}

// The fifth point wins: at 4 points the test is already true before the increment. A win returns
// without a new serve, and gameOver then keeps updateGame() from scoring the same ball again.
void PongGame::score(int player)
{
    int& points = player == 1 ? m_state.score1 : m_state.score2;
    const bool wins = points >= kWinningScore - 1;
    ++points;
    if (wins) {
        m_state.gameOver = true;
        m_state.winner = player;
        return;
    }
    resetBall();
}

void PongGame::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        if (m_state.gameOver || m_state.waiting) {
            // A fresh State is waiting and not paused, so both flags are set afterwards. A pause
            // made with P on the welcome screen therefore survives the start.
            const bool paused = m_state.paused;
            m_state = State();
            m_state.waiting = false;
            m_state.paused = paused;
            resetBall();
        }
        return;
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_P:
        if (!m_state.gameOver)
            m_state.paused = !m_state.paused;
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// The literal numbers belong to the 800 x 500 field: the line at half its width, the circle of
// radius 50 round its middle.
void PongGame::drawField(QPainter& painter)
{
    QPen pen(QColor(100, 100, 100), 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawLine(400, 0, 400, kHeight);
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(350, 200, 100, 100);
}

void PongGame::drawPaddles(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPlayer1);
    painter.drawRoundedRect(int(kLeftPaddleX), int(m_state.leftTop), kPaddleWidth, kPaddleHeight, 5, 5);
    painter.setBrush(kPlayer2);
    painter.drawRoundedRect(int(kRightPaddleX), int(m_state.rightTop), kPaddleWidth, kPaddleHeight, 5, 5);
}

void PongGame::drawBall(QPainter& painter)
{
    const int x = int(m_state.ballX);
    const int y = int(m_state.ballY);
    QRadialGradient gradient(x + 7, y + 7, 15);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(200, 200, 200));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(x, y, kBall, kBall);
}

void PongGame::drawScore(QPainter& painter)
{
    painter.setFont(arial(48, true));
    painter.setPen(kPlayer1);
    painter.drawText(180, 70, QString::number(m_state.score1));
    painter.setPen(kPlayer2);
    painter.drawText(580, 70, QString::number(m_state.score2));
}

void PongGame::drawInstructions(QPainter& painter)
{
    painter.setFont(arial(10, false));
    painter.setPen(QColor(150, 150, 150));
    painter.drawText(10, 470, tr("Player 1: Deck 1 Level Fader"));
    painter.drawText(640, 470, tr("Player 2: Deck 2 Level Fader"));
    painter.drawText(340, 490, tr("P: Pause | ESC: Quit"));
}

// The last argument is the y of the text's baseline, not of its top.
void PongGame::drawCentred(
    QPainter& painter, const QFont& font, const QColor& colour, const QString& text, int baseline)
{
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText((kWidth - QFontMetrics(font).horizontalAdvance(text)) / 2, baseline, text);
}

// Later drawing covers earlier, so the dark layers come after the field. With P pressed on the
// welcome screen both layers are drawn, PAUSED on top.
void PongGame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawField(painter);
    drawPaddles(painter);
    drawBall(painter);
    drawScore(painter);
    drawInstructions(painter);
    if (m_state.gameOver || m_state.waiting) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 180));
        painter.drawRect(rect());
        const QString title
            = m_state.waiting ? tr("Welcome to QUVARA Pong!") : tr("Player %1 Wins!").arg(m_state.winner);
        drawCentred(painter, arial(36, true), kPlayer1, title, 230);
        drawCentred(painter, arial(16, false), Qt::white,
            m_state.waiting ? tr("Press SPACE to start or ESC to quit") : tr("Press SPACE to restart or ESC to quit"),
            280);
    }
    if (m_state.paused && !m_state.gameOver) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRect(rect());
        drawCentred(painter, arial(28, true), Qt::white, tr("PAUSED"), 250);
    }
}

} // namespace dj::view
