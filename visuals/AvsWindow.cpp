#include "visuals/AvsWindow.h"

#include "core/GLRenderer.h"
#include "core/global_settings.h"
#include "core/system_info.h"
#include "visuals/lyrics/Lyrics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcAvsWidget)

namespace dj::visuals {

namespace {

// The supported sample counts, the largest not above the request nor the driver's limit
// (at least 1).
int supportedSamples(int msaa, int maxSamples)
{
    int samples = 1;
    for (int s : {1, 2, 4, 8, 16})
        if (msaa >= s && maxSamples >= s)
            samples = s;
    return samples;
}

// A name nobody else can guess, so no other program can stand in for the child's server.
QString randomServerName()
{
    QString name = u"quvara-avs-"_qs;
    for (int i = 0; i < 4; ++i)
        name += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return name;
}

// Whether a stored video loop may go to the child: a local file that exists now (a moved
// or deleted loop, a folder or a URL is never sent), and a name the channel's tab-separated
// lines can carry, so no file name can add a field or a command of its own.
bool sendableFile(const QString& path)
{
    if (path.contains(u'\t') || path.contains(u'\n') || path.contains(u'\r'))
        return false;
    return QFileInfo(path).isFile();
}

QStringList existingFiles(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (sendableFile(path))
            files << path;
    return files;
}

// The command's kind and visual deck: what a newer command of the same key replaces.
QString commandKey(const QString& command)
{
    const QStringList parts = command.split(u'\t');
    const QString& kind = parts.first();
    if (kind == u"size" || kind == u"move" || kind == u"alpha")
        return kind;
    // "pos" ends with the previous time; its deck is the second field.
    if (kind == u"pos" && parts.size() == 4)
        return kind + u'\t' + parts.at(2);
    return kind + u'\t' + parts.last();
}

int toIntOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments, QString());
}

} // namespace

dj::cfg_vjing AvsWindow::sanitised(dj::cfg_vjing s, int maxSamples)
{
    s.msaa = supportedSamples(s.msaa, maxSamples);
    if (s.quality != 1 && s.quality != 2 && s.quality != 4)
        s.quality = 2;
    s.length = std::max(0, s.length);
    if (s.mode != 1 && s.mode != 2)
        s.mode = 0;
    if (s.mix != 1 && s.mix != 2)
        s.mix = 0;
    QList<int> animations;
    for (int a : s.animations)
        if (a >= 0 && a <= 2)
            animations << a;
    s.animations = animations;
    return s;
}

AvsWindow::AvsWindow(const QSurfaceFormat& format, AvsEngineReader engine, QWidget* parent)
    : QWidget(parent)
    , m_format(format)
    , m_maxSamples(format.samples() > 0 ? format.samples() : kMaxSamples)
    , m_engine(std::move(engine))
    , m_random(uint32_t(QDateTime::currentSecsSinceEpoch()))
    , m_childStarter(startDetached)
{
    // The video child connects here; a failing listen only means no child ever connects.
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(randomServerName()))
        qCWarning(lcAvsWidget) << "the video child's channel cannot listen:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &AvsWindow::acceptChild);
    m_lyricsDeckTimer = new QTimer(this);
    m_lyricsDeckTimer->setSingleShot(true);
    m_lyricsDeckTimer->setInterval(250);
    connect(m_lyricsDeckTimer, &QTimer::timeout, this, &AvsWindow::handOverLyricsDeck);
    // Bursts of pitch changes, positions and scratches are coalesced: one rate update per
    // 250 ms per deck, a lyrics position at most every 250 ms, and a deck's video plays again
    // 250 ms after a scratch ends.
    const auto singleShot = [this](auto&& timeout) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kCoalesceMs);
        connect(timer, &QTimer::timeout, this, timeout);
        return timer;
    };
    for (size_t v = 0; v < 2; ++v) {
        m_rateTimers[v] = singleShot([this, v] { updateRate(v == 0 ? m_settings.deckANumber : m_settings.deckBNumber); });
        m_resumeTimers[v] = singleShot([this, v] { write(QStringLiteral("play\t%1").arg(v)); });
    }
    m_lyricsPositionTimer = new QTimer(this);
    m_lyricsPositionTimer->setInterval(kCoalesceMs);
    connect(m_lyricsPositionTimer, &QTimer::timeout, this, &AvsWindow::lyricsPositionTick);
    m_ownTick = new QTimer(this);
    m_ownTick->setTimerType(Qt::PreciseTimer);
    m_ownTick->setProperty(dj::kPacingTimerProperty, true);
    connect(m_ownTick, &QTimer::timeout, this, &AvsWindow::ownTick);
    // Not a child: the object moves to its own thread while shown; deleted here.
    m_lyrics = new dj::lyrics::Lyrics(dj::lyrics::makeBrowserHost());
    connect(m_lyrics, &dj::lyrics::Lyrics::lyricsError, this, &AvsWindow::lyricsError);
    using dj::lyrics::Lyrics;
    connect(this, &AvsWindow::setSongPlaying, m_lyrics, &Lyrics::setSongPlaying);
    connect(this, &AvsWindow::setAudioLength, m_lyrics, &Lyrics::setAudioLength);
    connect(this, &AvsWindow::resizeLyricsVideo, m_lyrics, &Lyrics::resizeLyrics);
    connect(this, &AvsWindow::moveLyricsVideo, m_lyrics, &Lyrics::moveLyrics);
    connect(this, &AvsWindow::showFullScreenLyrics, m_lyrics, &Lyrics::showFullScreenLyrics);
    connect(this, &AvsWindow::showMaximizedLyrics, m_lyrics, &Lyrics::showMaximizedLyrics);
    connect(this, &AvsWindow::showNormalLyrics, m_lyrics, &Lyrics::showNormalLyrics);
    connect(this, &AvsWindow::hideLyrics, m_lyrics, &Lyrics::hideLyrics);
    connect(this, &AvsWindow::setTrack, m_lyrics, &Lyrics::setTrack);
    connect(this, &AvsWindow::setPosition, m_lyrics, &Lyrics::setPosition);
    connect(this, &AvsWindow::seek, m_lyrics, &Lyrics::seek);
    connect(this, &AvsWindow::play, m_lyrics, &Lyrics::play);
    connect(this, &AvsWindow::pause, m_lyrics, &Lyrics::pause);
    connect(this, &AvsWindow::stop, m_lyrics, &Lyrics::stop);
    connect(this, &AvsWindow::setRate, m_lyrics, &Lyrics::setRate);
    connect(this, &AvsWindow::resetQuality, m_lyrics, &Lyrics::resetQuality);
    connect(this, &AvsWindow::clear, m_lyrics, &Lyrics::clear);
    setWindowTitle(tr("Visuals"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(640, 360);
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_cfg = sanitised(dj::global_settings.vjing.get(), m_maxSamples);
    m_mode = m_cfg.mode;
    m_presetList = m_cfg.animations;
    m_videoList = existingFiles(m_cfg.videos);
    m_lastRandomize = true;
    updateAnimations(true, true);
    updateTimer(true);
    updateDecks();
    setLevel(this, 1);
    m_savedSize = size();
    m_constructed = true;
}

AvsWindow::~AvsWindow()
{
    for (QTimer* timer : {m_rateTimers[0], m_resumeTimers[0], m_rateTimers[1], m_resumeTimers[1], m_lyricsDeckTimer,
             m_lyricsPositionTimer})
        timer->stop();
    if (QLocalSocket* socket = m_child) {
        // Cut first: a child already gone must not report the window closed from here.
        socket->disconnect(this);
        write(u"hide"_qs);
        socket->disconnectFromServer();
        socket->deleteLater();
    }
    delete m_widget.data();
    // Hides the page and waits for the lyrics thread.
    delete m_lyrics.data();
}

QString AvsWindow::serverName() const
{
    return m_server->fullServerName();
}

void AvsWindow::acceptChild()
{
    // Only the child this window started may connect, once per start; any other
    // connection is closed at once.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_child || !m_awaitingChild) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_awaitingChild = false;
        m_child = socket;
        m_replies.clear();
        connect(socket, &QLocalSocket::disconnected, this, &AvsWindow::childDisconnected);
        // What was said while it started (a "hide" above all: the visuals switched off before
        // it connected) reaches it now, not with whatever command comes next.
        if (!m_pending.isEmpty()) {
            QByteArray bytes;
            for (const QString& held : std::as_const(m_pending))
                bytes += held.toUtf8() + '\n';
            m_pending.clear();
            socket->write(bytes);
            socket->flush();
        }
    }
}

void AvsWindow::childDisconnected()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (socket)
        socket->deleteLater();
    if (socket != m_child)
        return;
    m_child = nullptr;
    m_lastChildStart = 0;
    if (m_mode != 2)
        return;
    setOn(false);
    const QPoint centre((m_videoRect.left() + m_videoRect.right()) / 2, (m_videoRect.top() + m_videoRect.bottom()) / 2);
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().contains(centre)) {
            emit closeAvs(s->name(), m_videoRect.width(), m_videoRect.height(), m_fullScreen, m_maximizedBefore);
            break;
        }
    }
}

void AvsWindow::readReplies()
{
    if (!m_child || m_child->bytesAvailable() <= 0)
        return;
    for (const QByteArray& line : m_replies.append(m_child->readAll())) {
        const QStringList parts = QString::fromUtf8(line).split(u' ', Qt::KeepEmptyParts);
        if (parts.first() == u"fullscreen") {
            m_fullScreen = toIntOrZero(parts.last()) != 0;
        } else if (parts.first() == u"rect" && parts.size() == 5) {
            m_videoRect = QRect(toIntOrZero(parts.at(1)), toIntOrZero(parts.at(2)), toIntOrZero(parts.at(3)),
                toIntOrZero(parts.at(4)));
        }
    }
}

double AvsWindow::deckSeconds(size_t v) const
{
    const int deck = v == 0 ? m_settings.deckANumber : m_settings.deckBNumber;
    const double seconds = m_engine.seconds ? m_engine.seconds(deck) : 0.0;
    return std::isfinite(seconds) ? seconds : 0.0;
}

int64_t AvsWindow::videoTime(size_t v, double seconds) const
{
    // One second of video per two beats from the first beat: a deck at 120 BPM plays its
    // video at natural speed, and the loop starts where the music does.
    const AvsDeck& deck = m_decks[v];
    const double ms = (seconds - deck.firstBeat) * deck.tempo / 120.0 * 1000.0;
    return std::isfinite(ms) ? int64_t(ms) : 0;
}

int64_t AvsWindow::previousVideoTime(size_t v, int64_t now) const
{
    const double last = m_decks[v].lastPosition;
    return last >= 0 ? videoTime(v, last) : now;
}

double AvsWindow::videoRate(size_t v) const
{
    const int deck = v == 0 ? m_settings.deckANumber : m_settings.deckBNumber;
    const double bpm = m_engine.bpm ? m_engine.bpm(deck) : 0.0;
    const double pitch = m_engine.pitch ? m_engine.pitch(deck) : 0.0;
    const double rate = bpm / 120.0 * (100.0 + pitch) / 100.0;
    return std::isfinite(rate) && rate > 0 ? rate : 0.0;
}

QString AvsWindow::videoArgument(bool fullScreen) const
{
    QStringList fields {serverName(), fullScreen || m_fullScreen ? u"1"_qs : u"0"_qs,
        QString::number(m_videoRect.width()), QString::number(m_videoRect.height()),
        QString::number(m_videoRect.left()), QString::number(m_videoRect.top())};
    for (size_t v = 0; v < 2; ++v) {
        if (m_videoList.isEmpty()) {
            fields << QString() << u"0"_qs << u"1"_qs << u"0"_qs << u"0"_qs;
            continue;
        }
        const int choice = m_videoChoice[v];
        fields << chosenVideo(choice) << QString::number(m_playing[v] ? 1 : 0) << QString::number(videoRate(v))
               << QString::number(videoTime(v, deckSeconds(v))) << QString::number(m_decks[v].hasTrack ? 1 : 0);
    }
    fields << QString::number(m_videoAlpha);
    return fields.join(u'\t');
}

void AvsWindow::showVideo(bool fullScreen)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool refused = m_child || now <= m_lastChildStart + 1000;
    m_lastChildStart = now;
    if (refused)
        return;
    QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.value(0, QCoreApplication::applicationFilePath());
    arguments << u"-video"_qs << videoArgument(fullScreen);
    // A child that does not start leaves the commands queued for the next attempt; a "hide"
    // held for a child that never connected is no order for this one.
    m_pending.removeAll(u"hide"_qs);
    m_awaitingChild = m_childStarter(program, arguments.mid(1));
}

qint64 AvsWindow::lyricsPosition() const
{
    const double seconds = m_engine.seconds ? m_engine.seconds(m_settings.masterDeckIndex + 1) : 0.0;
    return std::isfinite(seconds) ? qint64(seconds * 1000.0) : 0;
}

bool AvsWindow::isLyricsDeck(int v) const
{
    return (v == 0 ? m_settings.deckANumber : m_settings.deckBNumber) - 1 == m_settings.masterDeckIndex;
}

bool AvsWindow::showElsewhere(bool fullScreen, void (AvsWindow::*showLyrics)())
{
    if (m_mode != 1 && m_mode != 2)
        return false;
    if (isVisible())
        hide();
    emit setPosition(lyricsPosition(), false);
    if (m_mode == 1) {
        const int deck = m_settings.masterDeckIndex;
        emit setTrack(deck >= 0 && deck < 4 ? m_trackPaths[size_t(deck)] : QString());
        emit(this->*showLyrics)();
    }
    if (m_mode == 2)
        showVideo(fullScreen);
    setOn(true);
    return true;
}

void AvsWindow::updateVideoAlpha()
{
    double alpha = 0.5;
    if (m_cfg.mix == 0) {
        alpha = m_settings.masterDeckIndex == m_settings.deckANumber - 1 ? 1.0 : 0.0;
    } else if (m_cfg.mix == 1) {
        const double sum = m_settings.deckAVolume + m_settings.deckBVolume;
        // Both decks silent: an even mix.
        alpha = sum > 0 ? m_settings.deckAVolume / sum : 0.5;
    } else {
        alpha = std::clamp(1.0 - m_settings.mix / 100.0, 0.0, 1.0);
    }
    if (alpha == m_videoAlpha)
        return;
    m_videoAlpha = alpha;
    write(QStringLiteral("alpha\t%1").arg(alpha));
}

QString AvsWindow::chosenVideo(int choice) const
{
    // Checked again when sent: the list was made when the settings last changed.
    if (choice < 0 || choice >= m_videoList.size() || !sendableFile(m_videoList.at(choice)))
        return {};
    return m_videoList.at(choice);
}

void AvsWindow::writeVideoChoice(size_t v)
{
    const QString path = chosenVideo(m_videoChoice[v]);
    if (path.isEmpty())
        write(QStringLiteral("load\t0\t0\t%1").arg(v));
    else // one substitution pass: a "%2" in a file name stays as it is
        write(QStringLiteral("path\t%1\t%2\t%3").arg(path, QString::number(m_playing[v] ? 1 : 0), QString::number(v)));
}

void AvsWindow::updateTimer(bool initial)
{
    dj::cfg_vjing cfg = sanitised(dj::global_settings.vjing.get(), m_maxSamples);
    cfg.videos = existingFiles(cfg.videos);
    if (!initial && cfg.mode != 2)
        write(u"hide"_qs);
    if (!initial && cfg.mode != 1 && m_lyrics && m_lyrics->lyricsVisible())
        emit hideLyrics();
    bool rebuild = m_widget.isNull();
    if (m_format.samples() != cfg.msaa) {
        m_format.setSamples(cfg.msaa);
        rebuild = true;
    }
    const int interval = cfg.vsync ? 1 : 0;
    if (m_format.swapInterval() != interval) {
        m_format.setSwapInterval(interval);
        rebuild = true;
    }
    if (m_settings.qualityDivisor != unsigned(cfg.quality)) {
        m_settings.qualityDivisor = unsigned(cfg.quality);
        emit resetQuality();
        rebuild = true;
    }
    if (m_settings.enabledEffects != cfg.effects) {
        m_settings.enabledEffects = cfg.effects;
        rebuild = true;
    }
    m_mode = cfg.mode;
    m_settings.mixMode = cfg.mix;
    m_settings.antiAliasing = cfg.fxaa;
    setStyleSheet(m_mode == 1 ? u"background-color: #ffffff;"_qs : u"background-color: #000000;"_qs);
    if (rebuild)
        rebuildWidget();
    if (m_widget && AvsWidget::openGLUsable())
        m_widget->setVisible(m_mode != 2);
    if (m_mode == 2 && !m_child && isVisible())
        hide();
    // The lists and randomize of the new settings.
    if (m_presetList != cfg.animations || m_videoList != cfg.videos || m_lastRandomize != cfg.randomize) {
        m_presetList = cfg.animations;
        m_videoList = cfg.videos;
        m_cfg = cfg;
        updateAnimations(true, true);
    }
    m_cfg = cfg;
}

void AvsWindow::rebuildWidget()
{
    if (m_widget) {
        m_layout->removeWidget(m_widget);
        m_widget->disconnect(this);
        delete m_widget.data();
    }
    // A window holding an OpenGL widget composes through OpenGL even while the widget is
    // hidden: without OpenGL the widget stays outside the window.
    auto* widget = new AvsWidget(m_decks, m_settings, m_engine, AvsWidget::openGLUsable() ? this : nullptr);
    m_widget = widget;
    if (m_presetChoice[0] >= 0 && m_presetChoice[1] >= 0 && m_presetChoice[0] < m_presetList.size()
        && m_presetChoice[1] < m_presetList.size())
        widget->setAnimations(unsigned(m_presetList.at(m_presetChoice[0])), unsigned(m_presetList.at(m_presetChoice[1])));
    for (int k = 0; k < 4; ++k)
        widget->setTrack(k + 1, m_trackPaths[size_t(k)]);
    widget->setFormat(m_format);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (AvsWidget::openGLUsable()) {
        m_layout->addWidget(widget, 0, 0, 1, 1);
        // The presets still draw there, but on the CPU: on a machine without a graphics
        // driver they take several cores.
        static bool warnedSoftware = false;
        if (!warnedSoftware && AvsWidget::openGLRenderer().isSoftware())
            qCWarning(lcAvsWidget).noquote()
                << QStringLiteral("the visuals are drawn by %1, a software OpenGL rasteriser: expect them to take "
                                  "several cores")
                       .arg(AvsWidget::openGLRenderer().describe());
        warnedSoftware = true;
    } else {
        // Without OpenGL the window stays black; the widget still follows the decks.
        widget->hide();
        static bool warned = false;
        if (!warned)
            qCWarning(lcAvsWidget) << "no OpenGL 3.2: the visuals window stays black";
        warned = true;
    }
    connect(widget, &AvsWidget::resizeWindow, this, &AvsWindow::onePixelResize, Qt::DirectConnection);
    connect(widget, &AvsWidget::releaseKey, this, &AvsWindow::releaseKey);
}

void AvsWindow::updateSettings(dj::SettingsCategory_enum category)
{
    if (category == dj::SETTINGS_MIDI) {
        updateDecks();
    } else if (category == dj::SETTINGS_VJING) {
        updateTimer(false);
        if (dj::global_settings.vjing.get().enable == 0 && isVisible())
            closeWindow();
    }
}

void AvsWindow::updateDecks()
{
    // The first controller's mapping may move the visual decks; without one, decks 1 and 2.
    const int a = 1;
    const int b = 2;
    m_settings.deckANumber = a;
    m_settings.deckBNumber = b;
    if (m_widget)
        m_widget->setDecks(unsigned(a), unsigned(b));
}

int AvsWindow::visualDeckOf(int engineDeck) const
{
    if (engineDeck == m_settings.deckANumber)
        return 0;
    if (engineDeck == m_settings.deckBNumber)
        return 1;
    return -1;
}

void AvsWindow::updateAudio(dj::AUDIOEnum property, int deck, QVariant value)
{
    const bool trackMessage
        = property == dj::AUDIO_PROPERTY_8 || property == dj::AUDIO_PROPERTY_9 || property == dj::AUDIO_DECK_CLOSED;
    if (trackMessage && deck >= 1 && deck <= 4) {
        const QString path = value.toString();
        const QString lower = path.toLower();
        const bool pack = lower.endsWith(u"djs") || lower.endsWith(u"xml") || lower.endsWith(u"djz");
        if (property == dj::AUDIO_PROPERTY_8 && !pack)
            m_trackPaths[size_t(deck - 1)] = path;
        else
            m_trackPaths[size_t(deck - 1)].clear();
        if (m_mode == 1 && deck - 1 == m_settings.masterDeckIndex)
            emit setTrack(m_trackPaths[size_t(deck - 1)]);
        const int r = m_widget ? m_widget->setTrack(deck, m_trackPaths[size_t(deck - 1)]) : visualDeckOf(deck);
        if (r == 0 || r == 1)
            write(QStringLiteral("load\t%1\t%2\t%3")
                      .arg(m_decks[size_t(r)].hasTrack ? 1 : 0)
                      .arg(m_playing[size_t(r)] ? 1 : 0)
                      .arg(r));
    }
    if (m_widget)
        m_widget->updateAudio(property, deck, value);
    computeLyricsDeck();
    updateVideoAlpha();
    const int v = visualDeckOf(deck);
    const bool rateMessage = property == dj::AUDIO_TRACK_INFO || property == dj::AUDIO_PITCH
        || property == dj::AUDIO_BPM_RESULTS || property == dj::AUDIO_ANALYZE_MESSAGE;
    if (rateMessage && deck == 0) {
        checkRate(0);
        checkRate(1);
    }
    if (v < 0)
        return;
    if (property == dj::AUDIO_PROPERTY_1 && value.canConvert<dj::AUDIOLength>()) {
        const double length = value.value<dj::AUDIOLength>().length;
        m_decks[size_t(v)].trackLength = std::isfinite(length) && length > 0 ? length : 0.0;
        if (isLyricsDeck(v))
            emit setAudioLength(m_decks[size_t(v)].trackLength);
    } else if (property == dj::AUDIO_BPM_RESULTS && value.canConvert<dj::AUDIOBPMResults>()) {
        // Analysis writes a negative tempo for "none": such a deck's video stands still.
        const auto results = value.value<dj::AUDIOBPMResults>();
        AvsDeck& d = m_decks[size_t(v)];
        d.tempo = std::isfinite(results.bpm) && results.bpm > 0 ? results.bpm : 0.0;
        d.firstBeat = std::isfinite(results.firstBeat) ? results.firstBeat : 0.0;
    }
    if (property == dj::AUDIO_PLAY_STATE) {
        const int s = value.toInt();
        const double p = deckSeconds(size_t(v));
        const int64_t t = videoTime(size_t(v), p);
        m_playing[size_t(v)] = s == 0 || s == 3;
        computeLyricsDeck();
        const bool lyricsDeck = isLyricsDeck(v);
        if (m_playing[size_t(v)]) {
            // A time of 0 away from the first beat is a deck not yet placed: no jump.
            if (t != 0 || p == m_decks[size_t(v)].firstBeat)
                write(QStringLiteral("pos\t%1\t%2\t%3").arg(t).arg(v).arg(previousVideoTime(size_t(v), t)));
            write(QStringLiteral("play\t%1").arg(v));
            if (lyricsDeck) {
                emit setSongPlaying(true);
                emit setPosition(lyricsPosition(), true);
                emit play();
            }
        } else if (s == 1) {
            write(QStringLiteral("pause\t%1\t%2").arg(t).arg(v));
            if (lyricsDeck)
                emit pause();
        } else {
            write(QStringLiteral("stop\t%1").arg(v));
            if (lyricsDeck)
                emit stop();
        }
    } else if (rateMessage) {
        checkRate(size_t(v));
    } else if (property == dj::AUDIO_PROPERTY_69 || property == dj::AUDIO_PROPERTY_167
        || property == dj::AUDIO_PROPERTY_168) {
        // A cue jump, a seek or a scratch: the video follows the deck's new place.
        const double p = deckSeconds(size_t(v));
        const int64_t t = videoTime(size_t(v), p);
        if (t != 0 || p == m_decks[size_t(v)].firstBeat)
            write(QStringLiteral("pos\t%1\t%2\t%3").arg(t).arg(v).arg(previousVideoTime(size_t(v), t)));
        if (isLyricsDeck(v))
            updatePosition();
        if (property == dj::AUDIO_PROPERTY_168 && m_playing[size_t(v)]) {
            // The video holds still under the hand and plays on a moment after it lets go.
            if (value.toBool()) {
                m_resumeTimers[size_t(v)]->stop();
                write(QStringLiteral("pause\t%1\t%2").arg(t).arg(v));
            } else {
                m_resumeTimers[size_t(v)]->start();
            }
        }
    }
}

void AvsWindow::checkRate(size_t v)
{
    const int deck = v == 0 ? m_settings.deckANumber : m_settings.deckBNumber;
    const double pitch = m_engine.pitch ? m_engine.pitch(deck) : 0.0;
    const double bpm = m_engine.bpm ? m_engine.bpm(deck) : 0.0;
    // A new tempo counts as well as a new pitch: a re-analysed track changes its video's rate.
    if (std::abs(m_lastPitch[v] - pitch) > 0.001 || std::abs(m_lastBpm[v] - bpm) > 0.001 || !m_rateChecked[v]) {
        m_lastPitch[v] = pitch;
        m_lastBpm[v] = bpm;
        m_rateChecked[v] = true;
        m_rateTimers[v]->start();
    }
}

void AvsWindow::updateRate(int engineDeck)
{
    const int v = visualDeckOf(engineDeck);
    if (v < 0)
        return;
    write(QStringLiteral("rate\t%1\t%2").arg(videoRate(size_t(v))).arg(v));
    if (isLyricsDeck(v) && m_engine.pitch) {
        const double pitch = m_engine.pitch(engineDeck);
        emit setRate(std::isfinite(pitch) ? float(pitch) : 0.0f, lyricsPosition());
    }
}

void AvsWindow::updatePosition()
{
    if (m_lyricsPositionTimer->isActive()) {
        m_positionPending = true;
        return;
    }
    sendLyricsPosition();
    m_lyricsPositionTimer->start();
}

void AvsWindow::lyricsPositionTick()
{
    if (!m_positionPending) {
        m_lyricsPositionTimer->stop();
        return;
    }
    m_positionPending = false;
    sendLyricsPosition();
}

void AvsWindow::sendLyricsPosition()
{
    // Not while the deck's rate or the page's deck is about to change: those send their own.
    const int v = visualDeckOf(m_settings.masterDeckIndex + 1);
    if (v < 0 || m_rateTimers[size_t(v)]->isActive() || m_lyricsDeckTimer->isActive())
        return;
    emit setPosition(lyricsPosition(), true);
}

void AvsWindow::computeLyricsDeck()
{
    const double a = m_settings.deckAVolume / 100.0;
    const double b = m_settings.deckBVolume / 100.0;
    const double x = m_settings.mix / 100.0;
    const bool aLeads = a >= 2.0 * b * (1.0 - a + a * x);
    int master = 0;
    if (aLeads)
        master = (!m_playing[0] && m_playing[1]) ? 1 : 0;
    else
        master = (m_playing[0] && !m_playing[1]) ? 0 : 1;
    m_settings.masterDeckIndex = (master == 0 ? m_settings.deckANumber : m_settings.deckBNumber) - 1;
    if (!m_lyrics || !m_lyricsDeckTimer)
        return;
    if (m_settings.masterDeckIndex == m_shownLyricsDeck) {
        m_lyricsDeckTimer->stop();
    } else if (!m_lyricsDeckTimer->isActive()) {
        m_lyricsDeckTimer->start();
        emit clear();
    }
}

void AvsWindow::handOverLyricsDeck()
{
    m_shownLyricsDeck = m_settings.masterDeckIndex;
    const int v = visualDeckOf(m_shownLyricsDeck + 1);
    if (v < 0 || !m_lyrics)
        return;
    emit setSongPlaying(m_playing[size_t(v)]);
    emit setAudioLength(m_decks[size_t(v)].trackLength);
    const double pitch = m_engine.pitch ? m_engine.pitch(m_shownLyricsDeck + 1) : 0.0;
    emit setRate(std::isfinite(pitch) ? float(pitch) : 0.0f, lyricsPosition());
    if (m_mode == 1)
        emit setTrack(m_trackPaths[size_t(m_shownLyricsDeck)]);
}

void AvsWindow::setOn(bool on)
{
    m_on = on;
    if (on)
        m_ownTick->start(kTickMs);
    else
        m_ownTick->stop();
    emit toggleAvs(on);
}

bool AvsWindow::ownTickWanted() const
{
    // A window closed by its frame in mode 0 is off as well; modes 1 and 2 show elsewhere.
    return m_on && (m_mode != 0 || isVisible());
}

void AvsWindow::updateAvs()
{
    // A tick of the main window: the own one waits until that tick is clearly overdue.
    if (ownTickWanted())
        m_ownTick->start(kTickMs + kTickMs / 2);
    tick();
}

void AvsWindow::ownTick()
{
    if (!ownTickWanted()) {
        m_ownTick->stop();
        return;
    }
    // The main window's tick is overdue: from here on at the tick's own pace, which a
    // repeating timer keeps however late each firing is served.
    if (m_ownTick->interval() != kTickMs)
        m_ownTick->start(kTickMs);
    tick();
}

void AvsWindow::tick()
{
    ++m_ticks;
    readReplies();
    const bool visible = m_lyrics && m_lyrics->lyricsVisible();
    if (visible != m_lyricsVisible) {
        if (!visible && m_mode == 1) {
            setOn(false);
            emit hideLyrics();
        }
        m_lyricsVisible = visible;
    }
    if (visible) {
        // A deck that jumps, or moves while it does not play, takes the page along.
        const double p = m_engine.seconds ? m_engine.seconds(m_settings.masterDeckIndex + 1) : 0.0;
        const int v = visualDeckOf(m_settings.masterDeckIndex + 1);
        const bool playing = v >= 0 && m_playing[size_t(v)];
        // Playing, the page runs on by itself: a jump is a position the deck's own speed
        // does not explain since the last tick.
        const double elapsed = m_lyricsTickClock.isValid() ? double(m_lyricsTickClock.restart()) / 1000.0 : 0.0;
        const double pitch = m_engine.pitch ? m_engine.pitch(m_settings.masterDeckIndex + 1) : 0.0;
        const double expected = m_lyricsLastPosition + elapsed * (1.0 + (std::isfinite(pitch) ? pitch : 0.0) / 100.0);
        const bool jumped = p < m_lyricsLastPosition || std::abs(p - expected) > kLyricsJumpSeconds;
        if (!m_lyricsTickClock.isValid())
            m_lyricsTickClock.start();
        // A jump always reaches the page; a paused deck's moves are thinned.
        if (p != m_lyricsLastPosition && playing && m_lyricsLastPosition >= 0 && jumped)
            emit seek(lyricsPosition());
        else if (p != m_lyricsLastPosition && !playing)
            emit setPosition(lyricsPosition(), true);
        m_lyricsLastPosition = p;
    }
    if (m_widget && isVisible() && m_mode == 0)
        m_widget->updateAvs();
    for (int v = 0; v < 2; ++v) {
        AvsDeck& deck = m_decks[size_t(v)];
        const int number = v == 0 ? m_settings.deckANumber : m_settings.deckBNumber;
        const int b = m_engine.beatIndex ? m_engine.beatIndex(number) : 0;
        const auto length = unsigned(m_cfg.length);
        if (length != 0 && (m_child || isVisible()) && m_playing[size_t(v)]
            && unsigned(b) / (4 * length) != unsigned(deck.lastBeat) / (4 * length))
            updateAnimations(v == 0, v == 1);
        deck.lastBeat = b;
    }
}

void AvsWindow::updateAnimations(bool changeA, bool changeB)
{
    const bool randomize = m_cfg.randomize;
    std::array<bool, 2> change {changeA, changeB};
    const qsizetype videos = m_videoList.size();
    if (randomize && !m_lastRandomize) {
        change = {true, true};
    } else if (!randomize && m_lastRandomize) {
        change = {true, true};
        if (videos > 1)
            m_videoChoice = {0, 1};
    } else if (!randomize && videos > 1) {
        for (size_t v = 0; v < 2; ++v)
            if (change[v])
                m_videoChoice[v] = int((m_videoChoice[v] + 1) % videos);
    }
    m_lastRandomize = randomize;
    for (size_t v = 0; v < 2; ++v) {
        if (!change[v])
            continue;
        if (videos >= 2 && randomize) {
            int choice = m_videoChoice[v];
            while (choice == m_videoChoice[v])
                choice = int(m_random() % uint32_t(videos));
            m_videoChoice[v] = choice;
        } else if (videos == 1) {
            m_videoChoice[v] = 0;
        } else if (videos == 0) {
            m_videoChoice[v] = -1;
        }
        // At construction the child's start argument carries the choices.
        if (m_constructed)
            writeVideoChoice(v);
    }
    const qsizetype presets = m_presetList.size();
    for (size_t v = 0; v < 2; ++v) {
        if (!change[v])
            continue;
        if (presets >= 2) {
            int choice = m_presetChoice[v];
            while (choice == m_presetChoice[v])
                choice = int(m_random() % uint32_t(presets));
            m_presetChoice[v] = choice;
        } else {
            m_presetChoice[v] = presets == 1 ? 0 : -1;
        }
        if (presets >= 1 && m_presetChoice[v] >= 0)
            m_decks[v].presetIndex = uint32_t(m_presetList.at(m_presetChoice[v]));
        qCDebug(lcAvsWidget) << "visual deck" << v << "changes to preset" << m_decks[v].presetIndex;
    }
}

void AvsWindow::write(const QString& command)
{
    if (m_child) {
        QByteArray bytes;
        for (const QString& held : std::as_const(m_pending))
            bytes += held.toUtf8() + '\n';
        m_pending.clear();
        bytes += command.toUtf8() + '\n';
        m_child->write(bytes);
        m_child->flush();
        return;
    }
    // No child is connected: keep only the latest command of each kind and deck; a "hide"
    // clears what is held, so a later child never starts hidden. A child on its way keeps
    // the "hide", or its window would open after the visuals were switched off and stay.
    if (command == u"hide") {
        m_pending.clear();
        if (m_awaitingChild)
            m_pending << command;
        return;
    }
    const QString key = commandKey(command);
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                        [&](const QString& held) { return commandKey(held) == key; }),
        m_pending.end());
    m_pending << command;
}

void AvsWindow::resizeAvs(int width, int height)
{
    m_videoRect.setSize(QSize(width, height));
    if (m_mode == 1)
        emit resizeLyricsVideo(width, height);
    if (m_mode == 2)
        write(QStringLiteral("size\t%1\t%2").arg(width).arg(height));
    else if (m_mode != 1)
        resize(width, height);
}

void AvsWindow::moveAvs(QPoint position)
{
    m_videoRect.moveTopLeft(position);
    if (m_mode == 1)
        emit moveLyricsVideo(position);
    if (m_mode == 2)
        write(QStringLiteral("move\t%1\t%2").arg(position.x()).arg(position.y()));
    else if (m_mode == 0)
        move(position);
}

void AvsWindow::showNormalAvs()
{
    if (dj::global_settings.vjing.get().enable == 0 || showElsewhere(false, &AvsWindow::showNormalLyrics))
        return;
    showNormal();
}

void AvsWindow::showMaximizedAvs()
{
    if (dj::global_settings.vjing.get().enable == 0 || showElsewhere(false, &AvsWindow::showMaximizedLyrics))
        return;
    showMaximized();
}

void AvsWindow::showFullScreenAvs()
{
    if (dj::global_settings.vjing.get().enable == 0 || showElsewhere(true, &AvsWindow::showFullScreenLyrics))
        return;
    showFullScreen();
}

void AvsWindow::setFullScreen(bool on)
{
    if (!isVisible())
        return;
    if (on && !isFullScreen()) {
        m_maximizedBefore = isMaximized();
        m_fullScreen = true;
        showFullScreen();
        return;
    }
    if (m_maximizedBefore)
        showMaximized();
    else
        showNormal();
    m_fullScreen = m_maximizedBefore;
}

void AvsWindow::releaseKey(int key)
{
    if (key == Qt::Key_F11) {
        setFullScreen(true);
    } else if (key == Qt::Key_Escape && isVisible()) {
        if (m_maximizedBefore)
            showMaximized();
        else
            showNormal();
        m_fullScreen = m_maximizedBefore;
    }
}

void AvsWindow::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    releaseKey(event->key());
}

void AvsWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    setFullScreen(true);
}

void AvsWindow::resizeEvent(QResizeEvent* event)
{
    write(QStringLiteral("size\t%1\t%2").arg(width()).arg(height()));
    QWidget::resizeEvent(event);
    if (size() == QSize(1, 1))
        resize(m_savedSize.isValid() ? m_savedSize : QSize(640, 360));
}

void AvsWindow::moveEvent(QMoveEvent* event)
{
    write(QStringLiteral("move\t%1\t%2").arg(x()).arg(y()));
    QWidget::moveEvent(event);
}

void AvsWindow::onePixelResize()
{
    m_savedSize = size();
    resize(1, 1);
}

void AvsWindow::showEvent(QShowEvent* event)
{
    setOn(true);
    QWidget::showEvent(event);
    if (m_lyrics && m_mode == 1) {
        hide();
        emit setPosition(lyricsPosition(), false);
        emit showNormalLyrics();
    } else if (m_lyrics && m_lyricsVisible) {
        emit hideLyrics();
    }
    if (m_mode == 2) {
        hide();
        showVideo(false);
    } else {
        write(u"hide"_qs);
    }
}

void AvsWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = windowState();
        if (now & Qt::WindowFullScreen) {
            m_fullScreen = true;
        } else if (now & Qt::WindowMaximized) {
            if (m_maximizedBefore) {
                m_maximizedBefore = false;
                m_fullScreen = false;
            } else if (!(old & (Qt::WindowMaximized | Qt::WindowFullScreen)) && !m_fullScreen) {
                // Remembered so that leaving full screen returns to maximised; the window stays
                // maximised (over the main window on a single screen full screen would hide it).
                m_maximizedBefore = true;
            }
        }
    }
    QWidget::changeEvent(event);
}

void AvsWindow::closeWindow()
{
    if (m_mode == 1)
        emit hideLyrics();
    if (m_mode == 2)
        write(u"hide"_qs);
    if (isVisible()) {
        const QScreen* s = screen();
        emit closeAvs(s ? s->name() : QString(), width(), height(), isFullScreen(), isMaximized());
    }
    setOn(false);
    close();
}

} // namespace dj::visuals
