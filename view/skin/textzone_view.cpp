/*
 * Builds a text widget from a semicolon-separated descriptor, expands the tokens of its current
 * line and paints the result. Most setters and message handlers only change state and set m_dirty;
 * repaint_if_needed, driven by the hub's vsync signal, turns that into an update, so
 * initConnections has to run before changes reach the screen this way. paintEvent expands the
 * text, remembers what it showed for later comparison and reuses the last drawing while nothing in
 * its key has changed. Rows too wide for the zone scroll on one timer shared by all zones, which
 * runs only while at least one zone has joined it.
 */
#include "view/skin/textzone_view.h"

#include "core/RepaintHints.h"
#include "core/global_settings.h"
#include "core/system_info.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/ReadableText.h"
#include "view/skin/SkinImages.h"
#include "view/skin/SkinLog.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTimer>

namespace dj::view {

namespace {

// updateAccent compares these as text with m_defaultColor, so they must stay in the lower-case
// form that QColor::name() returns.
constexpr const char* kAccentStandard = "#00a4ff";
constexpr const char* kAccentAlternate = "#5632ed";

// Fields are numbered from 1. A number past the end gives an empty string, so a short descriptor
// falls back to defaults instead of failing.
QString zoneField(const QStringList& fields, int number)
{
    return number >= 1 && number <= fields.size() ? fields[number - 1] : QString();
}

// A decimal integer field, or the fallback when it is empty or not one.
int zoneIntField(const QStringList& fields, int number, int fallback)
{
    bool ok = false;
    const int value = zoneField(fields, number).toInt(&ok, 10);
    return ok ? value : fallback;
}

// A keyword's position here is the alignment number, and it indexes the tables in drawingFlags and
// editorAlignment: "right" is 1, "vcenter_hright" is 5. All three lists must keep the same order
// and length.
const QStringList& alignmentKeywords()
{
    static const QStringList keywords {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center"),
        QStringLiteral("vcenter"), QStringLiteral("vcenter_hleft"), QStringLiteral("vcenter_hright")};
    return keywords;
}

// The owners' override colour (paint hooks) wins over the line's; either is held readable
// on the theme's panels at the line's size. A key's colour is drawn on the panels in both
// themes, so it is held readable even where it is brighter than the light panels.
QColor penColour(const QColor& override, const QColor& lineColour, const QFont& font, bool keyColoured)
{
    // pixelSize() is -1 for a font sized in points, so QFontInfo supplies the real pixel height.
    // The key rule is dropped when an override colour is in use, since the key's colour is then
    // not drawn.
    return readableTextColor(override.isValid() ? override : lineColour, global_settings.isLightTheme(),
        font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(), keyColoured && !override.isValid());
}

QString lightName(const QString& name)
{
    QColor color(name);
    global_settings.convertColorToLightTheme(color);
    return color.name();
}

} // namespace

textzone_view::textzone_view(QWidget* parent, const QString& descriptor, bool followsProperties)
    : DJWidget(parent)
    , m_followsProperties(followsProperties)
{
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(1000);
    m_updateTimer->setProperty(kQuietReceiverProperty, true);
    connect(m_updateTimer, &QTimer::timeout, this, &textzone_view::update_time_timedout);
    m_showTextTimer = new QTimer(this);
    m_showTextTimer->setSingleShot(true);
    m_showTextTimer->setInterval(1000);
    connect(m_showTextTimer, &QTimer::timeout, this, &textzone_view::show_text_timer_timeout);
    m_counterStart = now();
    const QStringList fields = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    // Too few fields only cause a warning; construction goes on with the fallback of each missing
    // field.
    if (fields.size() < 13)
        qCWarning(lcSkin) << "text zone descriptor has" << fields.size() << "fields:" << descriptor;

    m_brief = zoneIntField(fields, 12, 0) != 0;
    // A brief zone starts out hidden and stays so until set_show_text is called.
    m_textShown = !m_brief;
    m_editable = zoneIntField(fields, 1, 0) != 0;
    m_channel = get_channel_id_by_name(zoneField(fields, 2));
    m_caps = zoneIntField(fields, 3, 0) != 0;

    QColor color(zoneField(fields, 5));
    if (!color.isValid() && !zoneField(fields, 5).isEmpty())
        qCWarning(lcSkin) << "text zone colour unreadable:" << zoneField(fields, 5);
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(color);
    m_defaultColor = color.name();

    QFont font;
    const QString fontText = zoneField(fields, 6);
    if (!fontText.isEmpty() && !font.fromString(fontText))
        qCWarning(lcSkin) << "text zone font unreadable:" << fontText;
    // This spacing is copied into each line's font below; a descriptor with 14 or more fields
    // replaces it later through setFontSpacing.
    if (fontText.contains(QLatin1String("OSP-DIN"), Qt::CaseInsensitive))
        font.setLetterSpacing(QFont::PercentageSpacing, 65);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias));

    // Scrolling and counter restart are on unless the descriptor says 0, because a missing or
    // unreadable field falls back to 1.
    const bool scroll = zoneIntField(fields, 7, 1) != 0;
    const bool counterRestart = zoneIntField(fields, 8, 1) != 0;
    int alignment = alignmentKeywords().indexOf(zoneField(fields, 9));
    if (alignment < 0) {
        if (!zoneField(fields, 9).isEmpty())
            qCWarning(lcSkin) << "unknown text alignment" << zoneField(fields, 9);
        alignment = AlignCenterKw;
    }

    // Each non-empty part becomes a line that clicks step through: "%time|%left" gives two lines,
    // and so does "%time||%left".
    const QStringList alternatives = zoneField(fields, 4).split(QLatin1Char('|'), Qt::KeepEmptyParts);
    m_followsVisuals = !alternatives.isEmpty() && alternatives.last() == QLatin1String("%cpu");
    const double dpiRatio = getDpiYRatio();
    for (const QString& text : alternatives) {
        if (text.isEmpty())
            continue;
        Line line {text, font, color, alignment, scroll, counterRestart};
        // A font sized in pixels reports -1 points and is left unscaled; only point sizes follow
        // the display ratio.
        if (line.font.pointSizeF() > 0)
            line.font.setPointSizeF(line.font.pointSizeF() * dpiRatio);
        m_lines.append(line);
    }

    scrollTimer(); // started by the first zone; a zone joins it only while a row overflows

    recomputeTokens();
    setupAlerts();
    setupEditor();
    m_dirty = true;

    // Must come after the lines are built, since setFontSpacing changes the fonts stored in them.
    if (fields.size() >= 14)
        setFontSpacing(zoneIntField(fields, 14, 0));

    // A zone with this default colour takes the accent in force instead. If that accent is one of
    // the two constants above, updateAccent will also follow later changes to it.
    if (m_defaultColor == QLatin1String("#60b1d6")) {
        m_defaultColor = accentInForce();
        setCurrentColor(QColor(m_defaultColor));
        m_dirty = true;
    }
}

// Qt drops the signal connection by itself, but not the count in g_scrollers. Without this call
// the shared timer would keep running after the last scrolling zone is gone.
textzone_view::~textzone_view()
{
    joinScrollTimer(false);
}

namespace {
int g_scrollers = 0; // zones joined to the shared scroll timer
}

// The timer belongs to the application object and is deleted with it. QPointer then turns null, so
// a later call creates a new timer instead of using a dangling pointer.
QTimer* textzone_view::scrollTimer()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(false);
        timer->setInterval(kScrollIntervalMs);
    }
    return timer;
}

Qt::Alignment textzone_view::drawingFlags(int alignment)
{
    static constexpr Qt::Alignment kFlags[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignCenter, Qt::AlignVCenter,
        Qt::AlignVCenter | Qt::AlignLeft, Qt::AlignVCenter | Qt::AlignRight};
    return alignment >= 0 && alignment < 6 ? kFlags[alignment] : Qt::AlignCenter;
}

Qt::Alignment textzone_view::editorAlignment(int alignment)
{
    static constexpr Qt::Alignment kFlags[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignRight | Qt::AlignTop,
        Qt::AlignCenter, Qt::AlignVCenter | Qt::AlignTop, Qt::AlignVCenter | Qt::AlignTop | Qt::AlignLeft,
        Qt::AlignVCenter | Qt::AlignTop | Qt::AlignRight};
    return alignment >= 0 && alignment < 6 ? kFlags[alignment] : Qt::AlignCenter;
}

// Maps a steadily growing counter to a shift that waits at 0, runs to over and comes back. With
// over = 10 the period is 94: counter 20 gives 2 and 28 gives 10; 30 still gives 10 but moves the
// counter to 67, and 69 then gives 7 on the way back. The counter is changed through the
// reference, so drawing itself can advance it.
int textzone_view::scrollOffset(int over, int& counter)
{
    const int period = 2 * over + 74;
    const int m = counter % period;
    const int v = m <= over + 37 ? m : period - m;
    if (v - 18 > over) {
        counter += 37; // rest at the far end, then come back
        return over;
    }
    return v < 19 ? 0 : v - 18;
}

void textzone_view::initConnections(GUIView* hub)
{
    connect(hub, &GUIView::updateColors, this, &textzone_view::updateAccent, Qt::DirectConnection);
    connect(hub, &GUIView::updateTheme, this, &textzone_view::updateThemeColors, Qt::DirectConnection);
    if (m_followsProperties)
        connect(hub, &GUIView::send_audio_property_changed, this, &textzone_view::received_audio_property_changed);
    connect(hub, &GUIView::send_error, this, &textzone_view::received_error);
    connect(hub, &GUIView::send_ui_action, this, &textzone_view::received_ui_action);
    connect(this, &textzone_view::do_action, hub, &GUIView::receive_action);
    connect(this, &textzone_view::send_error, hub, &GUIView::received_error);
    connect(hub, &GUIView::vsyncUpdate, this, &textzone_view::repaint_if_needed, Qt::DirectConnection);
    EngineFeed* feed = EngineFeed::instance();
    // Beats are followed only if the line shows a tempo when this runs, and visuals only if the
    // last alternative is "%cpu", so other zones are not woken by these frequent signals.
    if (m_tempoGroup)
        m_beatConnection = connect(feed, &EngineFeed::beatChanged, this, &textzone_view::beat_changed);
    if (m_followsVisuals)
        m_visualConnection = connect(
            feed, &EngineFeed::send_audio_visuals_changed, this, &textzone_view::received_audio_visual_changed);
}

void textzone_view::setChannel(int channel)
{
    m_channel = channel;
}

void textzone_view::setFontSpacing(int percent)
{
    for (Line& line : m_lines)
        line.font.setLetterSpacing(QFont::PercentageSpacing, percent);
}

void textzone_view::setMouseOverColor(const QString& color)
{
    m_mouseOverColor = color;
}

void textzone_view::setOffsets(int x, int y)
{
    m_offsetX = x;
    m_offsetY = y;
}

void textzone_view::setCapsLock(bool on)
{
    m_caps = on;
}

// Changes every alternative, not just the one shown. The tokens must be worked out again because
// m_has and the group flags decide which messages are stored and which cause a repaint.
void textzone_view::replaceTextFormat(const QString& from, const QString& to, bool repaintNow)
{
    for (Line& line : m_lines)
        line.text.replace(from, to, Qt::CaseSensitive);
    recomputeTokens();
    if (repaintNow) {
        m_dirty = true;
        update();
    }
}

// Without apply the colour is only remembered; it reaches the line when setCurrentColor is next
// given the default, for instance when the pointer leaves or setPrepare(false) runs.
void textzone_view::setDefaultColor(const QString& color, bool apply)
{
    m_defaultColor = color;
    if (apply) {
        setCurrentColor(QColor(color));
        m_dirty = true;
    }
}

// Shows the line in black on the light theme and white on the dark one, and goes back to the
// default colour when switched off. The flag also makes drawRows set the fraction of some times in
// smaller type.
void textzone_view::setPrepare(bool on)
{
    m_prepare = on;
    if (on)
        setCurrentColor(QColor(global_settings.isLightTheme() ? "#000000" : "#FFFFFF"));
    else
        setCurrentColor(QColor(m_defaultColor));
}

void textzone_view::setEditStylesheet(const QString& sheet)
{
    if (m_editor)
        m_editor->setStyleSheet(sheet);
}

// While the editor is visible paintEvent draws no text beneath it. All of its text is selected so
// that typing replaces it, and the dirty flag brings the zone's own text back once the editor is
// hidden.
void textzone_view::showEdit(bool show)
{
    if (!m_editor)
        return;
    m_editor->setVisible(show);
    if (show) {
        m_editor->setText(m_lastText);
        m_editor->selectAll();
        m_editor->setFocus(Qt::OtherFocusReason);
    }
    m_dirty = true;
}

// Deck 2, sampler 3, slot 1 give channel 2003 and turn "%sampleX_Y" into "%sample3_1".
// received_audio_property_changed divides the channel by 1000 to find the deck again. The
// placeholder is used up by this, so a further call changes only the channel.
void textzone_view::updateSamplersInfo(int deck, int sampler, int slot)
{
    m_channel = deck * 1000 + sampler;
    const QString replacement = QStringLiteral("%sample%1_%2").arg(sampler).arg(slot);
    for (Line& line : m_lines)
        line.text.replace(QLatin1String("%sampleX_Y"), replacement, Qt::CaseSensitive);
    recomputeTokens();
}

void textzone_view::setOverrideColor(const QColor& color)
{
    if (color == m_overrideColor)
        return;
    m_overrideColor = color;
    m_dirty = true;
}

QColor textzone_view::currentColor() const
{
    return m_lines.isEmpty() ? QColor() : m_lines[m_current].color;
}

void textzone_view::setCurrentColor(const QColor& color)
{
    // A colour set from here is not a key's colour, so the mark must go, or penColour would apply
    // the key rule to it.
    m_keyColoured = false;
    if (!m_lines.isEmpty())
        m_lines[m_current].color = color;
}

bool textzone_view::templateHas(const QString& token) const
{
    return !m_lines.isEmpty() && m_lines[m_current].text.contains(token, Qt::CaseInsensitive);
}

// To be called whenever the templates or the current line change. resetBools comes first because
// the tempo flag is copied from the group flag it refreshes.
void textzone_view::recomputeTokens()
{
    resetBools();
    m_hasTempoToken = m_tempoGroup;
}

// parse_text is not const: expanding can set the line's colour and re-arm the clock timer. Despite
// its own const, this call therefore has side effects, and a colour should be read only after it.
QString textzone_view::displayText() const
{
    if (m_lines.isEmpty())
        return {};
    return const_cast<textzone_view*>(this)->parse_text(m_lines[m_current].text);
}

void textzone_view::scroll_timer_timedout()
{
    m_scrollCounter += 2;
    m_dirty = true;
}

void textzone_view::joinScrollTimer(bool join)
{
    // A zone counts once however often drawRows asks, which keeps g_scrollers equal to the number
    // of joined zones. The first to join starts the timer and the last to leave stops it.
    if (join == m_joined)
        return;
    m_joined = join;
    // The timer runs only while a zone scrolls: each firing wakes the window's repaint tick.
    QTimer* timer = scrollTimer();
    if (join) {
        connect(timer, &QTimer::timeout, this, &textzone_view::scroll_timer_timedout);
        if (g_scrollers++ == 0)
            timer->start();
    } else {
        disconnect(timer, &QTimer::timeout, this, &textzone_view::scroll_timer_timedout);
        if (--g_scrollers == 0)
            timer->stop();
    }
}

bool textzone_view::showsTextOtherThanPainted() const
{
    // With the text hidden or covered by the editor nothing of it is on screen, so there is no
    // difference to report.
    if ((m_editable && m_editor && m_editor->isVisible()) || !m_textShown || m_lines.isEmpty())
        return false;
    // The order matters: the text is expanded first, because that may change the colour compared
    // after it.
    return displayText() != m_paintedText || currentColor().rgba() != m_paintedColour;
}

void textzone_view::repaint_if_needed()
{
    // A tempo moves without a message of its own (beats, bends): its text is expanded on
    // every tick, and the zone repainted only when that text changed.
    if (m_dirty || (m_hasTempoToken && showsTextOtherThanPainted())) {
        m_dirty = false;
        update();
    }
}

void textzone_view::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // The styled background is drawn before any early return, so a hidden zone still shows it.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if ((m_editable && m_editor && m_editor->isVisible()) || !m_textShown || m_lines.isEmpty())
        return;
    // During an alert the colour is switched on before the text is expanded and painted, so a
    // repaint between blinks does not show the plain colour.
    if (m_alertTimer->isActive() && m_has[size_t(TFStringId::alert)] && !m_blinkOn)
        showAlertColour(true);
    // Expanding first: a key or sampler token sets the line's colour.
    const QString text = displayText();
    const Line& line = m_lines[m_current];
    m_dirty = false; // what this paint shows is the zone's state now
    m_paintedText = text;
    m_paintedColour = line.color.rgba();
    // Shaping text is the dearest part of a zone's paint; the zone is repainted with its
    // neighbours far more often than its text changes, so the last drawing is kept.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    // This is the key of the kept drawing. Anything new that drawRows depends on has to be added
    // here, or an outdated image would stay on screen. The scroll counter is part of it, so each
    // scroll step is drawn afresh.
    const Shown shown {text, line.font, penColour(m_overrideColor, line.color, line.font, m_keyColoured).rgba(),
        m_overrideColor.isValid() ? m_overrideColor.rgba() : 0u,
        line.alignment, line.scroll, m_offsetX, m_offsetY, m_prepare, m_scrollCounter, size(), ratio};
    painter.drawPixmap(0, 0, m_drawing.get(shown, size(), ratio, [&](QPainter& onImage) { drawRows(onImage, text); }));
}

void textzone_view::drawRows(QPainter& painter, const QString& text)
{
    const QStringList rows = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    const Line& line = m_lines[m_current];
    painter.setFont(line.font);
    painter.setPen(penColour(m_overrideColor, line.color, line.font, m_keyColoured));
    const int flags = int(drawingFlags(line.alignment)) | Qt::TextExpandTabs;
    const QFontMetrics metrics(line.font);
    const int W = width();
    const int H = height();
    const int h = metrics.height();
    const bool splitsFraction
        = m_prepare && (line.text.contains(QLatin1String("%Pleft")) || line.text.contains(QLatin1String("%Pspent")));
    bool scrolled = false;
    for (int r = 0; r < rows.size(); ++r) {
        QString t = rows[r];
        const int w = metrics.horizontalAdvance(t);
        const int y = m_offsetY + r * h;
        // A row that is too wide is drawn unwrapped at its full width and shifted left. All such
        // rows share one counter, and a time loses its fraction here: "3:25.4" scrolls as "3:25".
        if (line.scroll && w > W) {
            joinScrollTimer(true);
            scrolled = true;
            const int offset = scrollOffset(w - W, m_scrollCounter);
            if (splitsFraction)
                t = t.section(QLatin1Char('.'), 0, 0);
            painter.drawText(QRect(-offset, y, w, H), flags, t);
            continue;
        }
        const int wrapped = flags | Qt::TextWordWrap;
        const QStringList parts = t.split(QLatin1Char('.'), Qt::KeepEmptyParts);
        // "3:25.4" is drawn in two pieces: ".4" five pixels smaller and five lower, and "3:25" in
        // a box narrower by the width of "4", so that right-aligned text leaves room for the
        // fraction.
        if (splitsFraction && parts.size() >= 2) {
            const int d = metrics.horizontalAdvance(parts[1]);
            QFont small = line.font;
            const int pixels = small.pixelSize() > 0 ? small.pixelSize() : QFontInfo(line.font).pixelSize();
            small.setPixelSize(std::max(1, pixels - 5));
            painter.setFont(small);
            painter.drawText(QRect(m_offsetX, y + 5, W, H), wrapped, QStringLiteral(".") + parts[1]);
            // The full-size font must be back before the whole part and the following rows are
            // drawn.
            painter.setFont(line.font);
            painter.drawText(QRect(m_offsetX, y, W - d, H), wrapped, parts[0]);
        } else {
            painter.drawText(QRect(m_offsetX, y, W, H), wrapped, t);
        }
    }
    // Once every row fits, the zone leaves the timer and the counter returns to 0, so the next
    // overflow starts from the beginning of the text.
    if (!scrolled) {
        joinScrollTimer(false);
        m_scrollCounter = 0;
    }
}

// A click restarts a running counter if at least 1000 has passed on now() since its start;
// otherwise it moves to the next alternative. A quick second click therefore changes the line
// instead of restarting again.
void textzone_view::mousePressEvent(QMouseEvent* event)
{
    if (m_editable && m_editor && event->button() == Qt::LeftButton)
        m_editor->selectAll();
    const bool restartsCounter = !m_lines.isEmpty() && m_lines[m_current].counterRestart;
    if (restartsCounter && m_counterRunning && now() - m_counterStart >= 1000) {
        m_counterStart = now();
    } else if (m_lines.size() > 1) {
        // Wraps round: with three lines, 2 is followed by 0. The new line has other tokens, so the
        // flags are worked out again.
        m_current = (m_current + 1) % int(m_lines.size());
        recomputeTokens();
    }
    m_dirty = true;
    if (m_lines.size() == 1)
        QWidget::mousePressEvent(event); // a caption lets the click reach its button
    else
        event->accept();
}

// Double-clicking a line that shows the key asks the hub to reset it, through the do_action
// connection made in initConnections.
void textzone_view::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (templateHas(QStringLiteral("%key")) || templateHas(QStringLiteral("%pkey")))
        emit do_action(UIActionEnum::key, m_channel, control_value(CONTROL_RESET));
    QWidget::mouseDoubleClickEvent(event);
}

void textzone_view::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    m_dirty = true;
    if (!m_mouseOverColor.isEmpty())
        setCurrentColor(QColor(m_mouseOverColor));
    QWidget::enterEvent(event);
}

void textzone_view::leaveEvent(QEvent* event)
{
    // The default colour is put back only if a hover colour could have replaced it; otherwise
    // leaving would wipe out a colour set by a key or sampler token.
    if (!m_mouseOverColor.isEmpty()) {
        setCurrentColor(QColor(m_defaultColor));
        m_dirty = true;
    }
    QWidget::leaveEvent(event);
}

// Only a zone whose default is one of the two accents follows the change; a colour chosen by the
// skin is left alone.
void textzone_view::updateAccent()
{
    const QString target = accentInForce();
    if (m_defaultColor != target
        && (m_defaultColor == QLatin1String(kAccentStandard) || m_defaultColor == QLatin1String(kAccentAlternate))) {
        m_defaultColor = target;
        setCurrentColor(QColor(target));
        m_dirty = true;
    }
}

// The converted names overwrite the stored ones, so a further run starts from the colours this one
// produced. The editor paints from its own palette and has to be converted separately.
void textzone_view::updateThemeColors()
{
    m_defaultColor = lightName(m_defaultColor);
    setCurrentColor(QColor(m_defaultColor));
    m_dirty = true;
    if (!m_mouseOverColor.isEmpty())
        m_mouseOverColor = lightName(m_mouseOverColor);
    if (m_editor) {
        QPalette palette = m_editor->palette();
        QColor background = palette.brush(m_editor->backgroundRole()).color();
        QColor text = palette.brush(QPalette::Text).color();
        global_settings.convertColorToLightTheme(background);
        global_settings.convertColorToLightTheme(text);
        palette.setBrush(QPalette::All, m_editor->backgroundRole(), background);
        palette.setBrush(QPalette::All, QPalette::Text, text);
        m_editor->setPalette(palette);
    }
}

} // namespace dj::view
