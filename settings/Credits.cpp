/*
 * Builds the credits window and animates it. The constructor lays out banner, rolling text and
 * footer; showEvent starts the clock and the timer, and hideEvent stops the timer. A timer
 * delivery first lets follow re-centre the window, then turns the elapsed milliseconds into calls
 * of tick, which moves the text by a pixel at intervals and wraps it round. paintEvent draws a
 * shadow that blurredShadow computes once per window size.
 */
#include "settings/Credits.h"

#include "core/global_settings.h"
#include "view/widgets/Banner.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <vector>

namespace {

// A frame's time: the roll and the re-centring are caught up at this pace.
constexpr int kTimerIntervalMs = 16;
// Height of the rolling text in pixels. tick reads it back as the minimum height and derives both
// ends of the roll from it.
constexpr int kCreditsHeight = 1200;

QString styled(const QString& sheet)
{
    return dj::global_settings.convertStyleSheetIfLightTheme(sheet);
}

QFont smallFont()
{
    QFont font(QStringLiteral("roboto"));
    font.setPixelSize(12);
    font.setWeight(QFont::Weight(300));
    return font;
}

// The project and the libraries it is built on, with their licences.
QString creditsBody()
{
    // The macro only marks a text for the translators; the lookup happens in the loop below with
    // the same context. The unmarked library list goes through it too and comes back unchanged
    // when it has no translation.
    const std::pair<const char*, const char*> sections[] = {
        {QT_TRANSLATE_NOOP("Credits", "Quvara"),
            QT_TRANSLATE_NOOP("Credits", "A free DJ program<br/>GNU General Public License 3.0 or later")},
        {QT_TRANSLATE_NOOP("Credits", "Built with"),
            "Qt 6 &mdash; LGPL 3.0<br/>PortAudio &mdash; MIT<br/>FFmpeg &mdash; LGPL 2.1 or later<br/>"
            "SQLite &mdash; public domain<br/>TagLib &mdash; LGPL 2.1 / MPL 1.1<br/>Rubber Band &mdash; GPL 2.0 or later<br/>"
            "aubio &mdash; GPL 3.0 or later<br/>FFTW &mdash; GPL 2.0 or later<br/>libebur128 &mdash; MIT<br/>"
            "libvorbis and libogg &mdash; BSD 3-clause<br/>ALSA library &mdash; LGPL 2.1 or later<br/>"
            "hidapi &mdash; BSD 3-clause<br/>libarchive &mdash; BSD 2-clause<br/>zlib &mdash; zlib licence<br/>"
            "OpenSSL &mdash; Apache 2.0<br/>libsecret &mdash; LGPL 2.1 or later<br/>QtKeychain &mdash; BSD 3-clause<br/>"
            "Roboto &mdash; Apache 2.0"},
        {QT_TRANSLATE_NOOP("Credits", "Contributors"),
            QT_TRANSLATE_NOOP("Credits", "Everyone who reported a problem, tested a build or sent a change")},
    };
    QString body;
    for (const auto& [heading, lines] : sections)
        body += QStringLiteral("<h3>%1</h3>%2<br/><br/>")
                    .arg(QCoreApplication::translate("Credits", heading), QCoreApplication::translate("Credits", lines));
    // The h2 opened here is closed by the constructor, which appends the end tag to this text;
    // change both together.
    return body + QStringLiteral("<h2>")
        + QCoreApplication::translate("Credits", "Thank you to every DJ who plays with Quvara.");
}

} // namespace

Credits::Credits(QWidget* parent, const QString& version)
    : QMainWindow(parent)
{
    const bool light = dj::global_settings.isLightTheme();
    auto* content = new QWidget(this);
    content->setStyleSheet(styled(QStringLiteral("background: #000000;")));
    content->setFixedSize(405, 435);
    // Five pixels more than the content in both directions, which leaves the shadow room to show.
    setFixedSize(410, 440);
    setCentralWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* banner = new Banner(content);
    banner->resize(1024, 220);
    banner->setFixedHeight(220);
    banner->setStyleSheet(styled(QStringLiteral("background-color: #000000;")));
    layout->addWidget(banner);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setAlignment(Qt::AlignBottom);
    bannerRow->setContentsMargins(20, 10, 20, 10);
    auto* versionLabel = new QLabel(tr("Version: %1").arg(version), banner);
    versionLabel->setObjectName("creditsVersion");
    versionLabel->setFont(smallFont());
    versionLabel->setStyleSheet(styled(QStringLiteral("QLabel {color: #7f7f7f; padding-left: 10px;}")));
    bannerRow->addWidget(versionLabel);
    // The licence the program is shipped with.
    const QString licence = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/LICENSE")).toString();
    auto* legal = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color: #7f7f7f; text-decoration: underline;\">%2</a>")
                                 .arg(licence, tr("Legal information")),
        banner);
    legal->setObjectName("creditsLegal");
    legal->setTextFormat(Qt::RichText);
    legal->setFont(smallFont());
    legal->setStyleSheet(styled(QStringLiteral("QLabel {color: #7f7f7f;}")));
    legal->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    legal->setOpenExternalLinks(true);
    bannerRow->addWidget(legal);

    QFont heading(QStringLiteral("roboto"));
    heading.setWeight(QFont::Weight(900));
    heading.setPixelSize(11);
    heading.setLetterSpacing(QFont::PercentageSpacing, 125);

    auto* area = new QWidget(content);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setAlignment(Qt::AlignTop);
    area->resize(1024, 175);
    area->setFixedHeight(175);
    area->setStyleSheet(styled(QStringLiteral("background-color: #1a1a1a;")));
    auto* title = new QLabel(tr("CREDITS"), area);
    QFont titleFont = heading;
    titleFont.setPixelSize(13);
    title->setFont(titleFont);
    title->setStyleSheet(styled(QStringLiteral("QLabel {color: #b3b3b3; padding-left: 20px; padding-top: 10px;}")));
    areaLayout->addWidget(title);
    m_text = new QTextEdit(area);
    m_text->setObjectName("creditsText");
    m_text->setEnabled(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    policy.setHeightForWidth(title->sizePolicy().hasHeightForWidth());
    m_text->setSizePolicy(policy);
    // Far taller than the 175 pixels of the area around it, which cuts off the rest; the roll
    // brings it into view.
    m_text->setMinimumSize(0, kCreditsHeight);
    m_text->setFont(heading);
    m_text->setAcceptDrops(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFrameShadow(QFrame::Plain);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_text->setHtml(QStringLiteral("<html><body bgcolor=#1a1a1a text=#ffffff><font color=#b3b3b3><div align=center><br/><br/>")
        + creditsBody() + QStringLiteral("</h2><br/><br/></div></font></body></html>"));
    areaLayout->addWidget(m_text);
    layout->addWidget(area);

    auto* footer = new QLabel(tr("Quvara is free software under the GNU GPL."), content);
    footer->setFont(smallFont());
    footer->setStyleSheet(styled(QStringLiteral("QLabel {color: #7f7f7f; padding-left: 29px; padding-top: 13px;}")));
    layout->addWidget(footer);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Lets the half-transparent pixels of the shadow blend with what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow is painted from an image blurred once: as a graphics effect on the window it
    // rendered and blurred the whole window again at every step of the roll.
    m_shadowColour = light ? QColor(255, 255, 255, 160) : QColor(0, 0, 0, 160);

    // Records the page's position without moving the window; the forced follow in showEvent does
    // the first placing.
    m_anchor = parentCentre();
    m_timer.setInterval(kTimerIntervalMs);
    connect(&m_timer, &QTimer::timeout, &m_timer, [this] { onTimer(); }, Qt::DirectConnection);
}

Credits::~Credits()
{
    m_timer.stop();
}

// Centre of the parent in global coordinates, or (0, 0) without a parent. mapToGlobal expects the
// page's own coordinates, so the page's offset is taken off first: a page at (100, 50) sized 801 x
// 601 has its centre at (500, 350), which is (400, 300) locally.
QPoint Credits::parentCentre() const
{
    QWidget* page = parentWidget();
    if (!page)
        return QPoint();
    const QRect geometry = page->geometry();
    return page->mapToGlobal(geometry.center() - geometry.topLeft());
}

void Credits::follow(bool force)
{
    const QPoint anchor = parentCentre();
    if (anchor == m_anchor && !force)
        return;
    m_anchor = anchor;
    const QRect now = geometry();
    // The minus one matches the way QRect counts its centre. For a window of 410 x 440 and an
    // anchor of (1000, 600) the corner is 1000 - 204 = 796 and 600 - 219 = 381.
    setGeometry(QRect(anchor.x() - (now.width() - 1) / 2, anchor.y() - (now.height() - 1) / 2, now.width(), now.height()));
}

// The page's position is polled here, at each delivery, so the window follows it without watching
// the page's move events.
void Credits::onTimer()
{
    follow();
    const qint64 now = m_clock.elapsed();
    // Bounded, so a stalled event loop does not race the text afterwards.
    const int ticks = int(std::min<qint64>(now - m_lastTickMs, 4 * kTimerIntervalMs));
    // Set to the present even when the ticks were capped, so the excess is dropped: after a stall
    // of 500 ms, 64 ticks run and the other 436 are not made up.
    m_lastTickMs = now;
    advanceTicks(ticks);
}

void Credits::advanceTicks(int ticks)
{
    for (int i = 0; i < ticks; ++i)
        tick();
}

void Credits::tick()
{
    // Fifty ticks just count and the 51st moves the text, about 20 pixels a second.
    if (m_tickCounter < kTicksPerStep - 1) {
        ++m_tickCounter;
    } else {
        // Moves the widget's contents, not a scroll bar, so m_rollOffset is the sole record of how
        // far the text has gone and must change with each scroll.
        m_text->scroll(0, -1);
        m_tickCounter = 0;
        ++m_rollOffset;
    }
    const int height = m_text->minimumHeight();
    // At a height of 1200 the text wraps after 1080 pixels: it jumps down by 1200 and the offset
    // becomes -120, which is 1080 - 1200. The text thus comes back from 120 pixels below its
    // starting place.
    if (m_rollOffset >= 0.9 * height) {
        m_text->scroll(0, height);
        m_rollOffset = int(-0.1 * height);
    }
}

namespace {

// Three passes of a box blur of `radius` over the alpha of a single-coloured shape: close to
// a Gaussian of the shadow's softness.
QImage blurredShadow(QSize size, QRect shape, QColor colour, int radius)
{
    const int w = size.width();
    const int h = size.height();
    std::vector<float> alpha(size_t(w) * size_t(h), 0.0f);
    // Clipped to the image, because the loops write by index without a check. An empty
    // intersection leaves the loops without a turn.
    const QRect inside = shape.intersected(QRect(QPoint(0, 0), size));
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = 1.0f;
    std::vector<float> line;
    // Blurs `lines` lines of `count` values each. `stride` is the distance between neighbours in a
    // line and `lineStride` that between line starts, so one function serves rows and columns.
    const auto pass = [&](int count, int stride, int lines, int lineStride) {
        line.resize(size_t(count));
        for (int l = 0; l < lines; ++l) {
            float* base = alpha.data() + size_t(l) * size_t(lineStride);
            // Works from a copy, as the results overwrite values that still have to leave the
            // window.
            for (int i = 0; i < count; ++i)
                line[size_t(i)] = base[size_t(i) * size_t(stride)];
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < count) ? line[size_t(i)] : 0.0f;
            // The sum slides along: one value enters, one leaves, so the cost does not grow with
            // the radius. Places beyond the ends count as 0. With radius 3 the window holds 7
            // values, and the first pixel inside a straight edge gets 4/7 after one pass.
            for (int i = 0; i < count; ++i) {
                base[size_t(i) * size_t(stride)] = sum / float(2 * radius + 1);
                const int out = i - radius;
                const int in = i + radius + 1;
                sum += (in < count ? line[size_t(in)] : 0.0f) - (out >= 0 ? line[size_t(out)] : 0.0f);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(w, 1, h, w);
        pass(h, w, w, 1);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qRound(alpha[size_t(y) * size_t(w) + size_t(x)] * float(colour.alpha()));
            // The image format expects colours already multiplied by alpha. Half coverage at an
            // alpha of 160 gives 80, and white is then stored as 80 in each channel.
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    return image;
}

} // namespace

void Credits::paintEvent(QPaintEvent* event)
{
    // The empty image of a new window differs in size too, so the first paint builds the shadow.
    if (m_shadow.size() != size()) {
        const QWidget* content = centralWidget();
        // Moved 4 pixels right and down, so the shadow shows along those edges of the content.
        const QRect shape = content ? content->geometry().translated(4, 4) : rect();
        m_shadow = blurredShadow(size(), shape, m_shadowColour, 3);
    }
    QPainter painter(this);
    // Copies just the exposed rectangles. Image and window share coordinates, so the same
    // rectangle serves as source and target.
    for (const QRect& area : event->region())
        painter.drawImage(area, m_shadow, area);
}

void Credits::mouseReleaseEvent(QMouseEvent* event)
{
    hide();
    QMainWindow::mouseReleaseEvent(event);
}

void Credits::showEvent(QShowEvent* event)
{
    // The clock restarts with m_lastTickMs at 0 before the timer runs, so hidden time adds no
    // ticks. The roll offset is kept and the text goes on where it stopped.
    m_clock.start();
    m_lastTickMs = 0;
    m_timer.start();
    // Forced, because the page may not have moved since the anchor was recorded and the window
    // would then stay unplaced.
    follow(true);
    QMainWindow::showEvent(event);
}

void Credits::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QMainWindow::hideEvent(event);
}
