/*
 * Draws one skin button and turns mouse, touch and choice-box input into actions. loadEverything
 * parses a semicolon-separated descriptor into action records and a look made of colours, SVG or
 * images. An ordinary press passes through handleClick and prepareAction, which may ask the user
 * and cancel, to do_action; the release sends a second do_action for temporary values. Engine
 * messages return through received_audio_property_changed and set the lamp, m_lit. They mark
 * m_dirty, which repaint_if_needed turns into an update at the next vsync signal. initConnections
 * must follow loadEverything, since it wires the choice box and slice feed by action.
 */
#include "view/skin/button_view.h"

#include "core/ConstantsTables.h"
#include "core/GetSeconds.h"
#include "core/alert.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/system_info.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinLog.h"
#include "view/skin/SkinImages.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SkinServices.h"
#include "view/skin/VariantValue.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/ButtonViewComboBox.h"
#include "view/widgets/CustomPopupBox.h"
#include "view/widgets/SuperBox.h"
#include "view/widgets/SvgButton.h"

#include <QActionGroup>
#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointingDevice>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>
#include <optional>

namespace dj::view {

// Numbers of the actions that learn mode refuses. The constructor clears m_learnable for a button
// with one of them, and handleClick drops its press while learning, before the button counts as
// pressed.
const std::array<int, 3> unlearnableButton {int(UIActionEnum::sample_load), int(UIActionEnum::sample_save), 273};

namespace {

// Renderers by their finished document (palette and theme applied): the decks' buttons
// load the same few files, so each document is parsed once while a button uses it.
std::shared_ptr<QSvgRenderer> sharedRenderer(const QByteArray& document)
{
    // Weak pointers let a renderer die with the last button that holds it. A document not yet in
    // the table yields an empty weak pointer, whose lock() is null, so a missing and an expired
    // entry take the same path and get a new renderer. The table has no lock of its own and is
    // meant for the GUI thread.
    static QHash<QByteArray, std::weak_ptr<QSvgRenderer>> renderers;
    if (std::shared_ptr<QSvgRenderer> known = renderers.value(document).lock())
        return known;
    auto renderer = std::make_shared<QSvgRenderer>(document);
    renderers.insert(document, renderer);
    return renderer;
}


using A = UIActionEnum;

// Both ends are included, so between(a, 10, 15) accepts six actions.
bool between(A action, int low, int high)
{
    return int(action) >= low && int(action) <= high;
}

// Actions whose press marks a selectable button dirty.
bool inPressRepaintList(A a)
{
    // These are UIActionEnum values written as numbers, so renumbering that enum would silently
    // change which buttons repaint on a press. The order has no effect, because std::find scans
    // the list from end to end.
    static constexpr int kSingles[]
        = {1, 18, 21, 34, 41, 42, 44, 45, 47, 48, 62, 63, 64, 82, 86, 87, 89, 90, 92, 93, 96, 108, 111, 122, 134, 158,
            167, 172, 175, 176, 180, 183, 190, 192, 193, 201, 233, 234, 236, 237, 248, 250, 254, 270};
    return std::find(std::begin(kSingles), std::end(kSingles), int(a)) != std::end(kSingles) || between(a, 10, 15)
        || between(a, 27, 32) || between(a, 53, 60) || between(a, 75, 78) || between(a, 125, 127)
        || between(a, 205, 207) || between(a, 214, 218) || between(a, 220, 225) || between(a, 228, 231);
}

// The release list is the press list without four actions, so an action added to the press list
// also repaints on release unless it is excluded here.
bool inReleaseRepaintList(A a)
{
    return inPressRepaintList(a) && a != A::loop_length && a != A::loop_shift && a != A::shift_cue_panel
        && a != A::set_next_sampler_page;
}

// handleClick stops before sending one of these, and mouseReleaseEvent sends it instead, so the
// window changes after the mouse button is up.
bool isWindowAction(A a)
{
    return a == A::minimize || a == A::maximize || a == A::full_screen || a == A::about || a == A::settings;
}

bool isUnlearnable(A a)
{
    return std::find(unlearnableButton.begin(), unlearnableButton.end(), int(a)) != unlearnableButton.end();
}

// Buttons whose look is replaced by a choice box, so loadEverything loads no colours, SVG or
// images for them. browse_filter_fx gets a box as well but is not listed, so its look is still
// loaded; loadEverything names it separately where the box matters.
bool isChoiceBoxAction(A a)
{
    return a == A::effect_select || a == A::sampler_quantization_size || a == A::set_deck_mode
        || a == A::set_number_of_sampler_pages;
}

// A missing field reads as an empty string, which lets shorter descriptors through without range
// checks at the callers; toInt() on it gives 0.
QString field(const QStringList& fields, int index)
{
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

QString styledMenuSheet()
{
    return global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
        "QMenu {background:#191919;color:#ffffff;}QMenu::item{background:#191919;color:#ffffff;}"
        "QMenu::item:selected{background:#2b2b2b;}QMenu::item:disabled{background:#191919;color:#a9a9a9;}"));
}

// Runs a menu of checkable entries; the chosen entry's data, or an invalid QVariant.
QVariant chooseFrom(
    QWidget* parent, const QList<std::pair<QString, QVariant>>& entries, const QVariant& checked, bool styled)
{
    QMenu menu(parent);
    if (styled)
        menu.setStyleSheet(styledMenuSheet());
    for (const auto& [text, data] : entries) {
        QAction* entry = menu.addAction(text);
        entry->setCheckable(true);
        entry->setData(data);
        // The tick is found by comparing data, so a checked value that matches no entry, such as
        // the -1 of loop_select, simply leaves the menu without a tick.
        entry->setChecked(data == checked);
    }
    const QPoint at = QCursor::pos();
    // The menu lives on the stack and the chosen action belongs to it, so the data is copied out
    // before the function returns. Callers test isValid() to tell a closed menu from a choice
    // whose data is 0 or false.
    QAction* chosen = SkinPrompt::instance().execMenu(menu, at);
    return chosen ? chosen->data() : QVariant();
}

} // namespace

// Loads the descriptor first, because m_learnable and m_mappable depend on the action stored in
// the records. With an empty descriptor the records keep their defaults, and the connections made
// in loadEverything, the pitch timer's among them, do not exist until it runs.
button_view::button_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
{
    // The pitch timer repeats every 100 ms while a pitch button is held; the MIDI timer fires
    // once, 100 ms after its latest start, to switch the lamp off.
    m_pitchTimer.setSingleShot(false);
    m_pitchTimer.setInterval(100);
    m_midiSignalTimer.setSingleShot(true);
    m_midiSignalTimer.setInterval(100);
    if (!descriptor.isEmpty())
        loadEverything(descriptor);
    m_learnable = !isUnlearnable(getDefaultAction());
    // isMappable is a callback that may not be set, so it is tested before the call; an unset one
    // makes the button not mappable.
    m_mappable = SkinServices::instance().isMappable && SkinServices::instance().isMappable(getDefaultAction());
    connect(&global_settings, &app_settings::mapping_mode_changed, this, &button_view::received_mapping_mode_changed);
    m_light = global_settings.isLightTheme();
}

// The grid timer is connected directly to this object, so it is stopped and cut off before the
// members are torn down.
button_view::~button_view()
{
    if (m_moveGridTimer.isActive())
        m_moveGridTimer.stop();
    m_moveGridTimer.disconnect(this);
}

// One message per button, whichever comes first: an unknown action reported while loading also
// silences a later complaint about a missing image.
void button_view::warnOnce(const QString& message)
{
    if (m_warned)
        return;
    m_warned = true;
    qCWarning(lcSkin).noquote() << message;
}

// Rearranges button fields into a textzone_view descriptor. For example
// "x;1;play;1;PLAY;a;b;60;20;0;5;c" becomes "0;1;1;PLAY;a;b;0;1;c;60;20;0;0", where 60 and 20 are
// the width and height. An empty field 4, the text, means the button has no label, and the empty
// result tells loadEverything to create none.
QString button_view::labelDescriptor(const QString& descriptor)
{
    const QStringList f = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (field(f, 4).isEmpty())
        return {};
    QString text = QStringLiteral("0;") + field(f, 1) + QStringLiteral(";1;") + field(f, 4) + QLatin1Char(';')
        + field(f, 5) + QLatin1Char(';') + field(f, 6) + QStringLiteral(";0;1;") + field(f, 11) + QLatin1Char(';')
        + field(f, 7) + QLatin1Char(';') + field(f, 8) + QStringLiteral(";0;0");
    // Field 12 is optional, so it is appended when the button descriptor has it rather than as an
    // empty field.
    if (f.size() >= 13)
        text += QLatin1Char(';') + field(f, 12);
    return text;
}

// Reads field 0 as the look, 1 as the channel, 2 as the action, 3 as the value, 4 to 12 for the
// label and 13 as the label's x offset. The records are filled first, since the look, the start
// state and the choice box depend on the action. State flags are reset and the old label is
// deleted, so a second load does not keep traces of the first.
void button_view::loadEverything(const QString& descriptor)
{
    // Touch is taken here and turned into the button's own press and release, so the
    // program learns that a touch screen is in use.
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    m_touchPressed = m_syncEngaged = m_syncLit = m_lit = m_selectable = m_highlight = false;
    m_snapSize = 0.0;
    m_samplerQuantization = 1.0;
    m_autoloop = true;

    const QStringList f = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (f.size() >= 4) {
        ActionRecord record;
        record.channel = get_channel_id_by_name(field(f, 1));
        record.action = get_action_id_by_name(field(f, 2));
        record.value = get_value_by_string_value(field(f, 3));
        // An unknown name comes back as nothing, the same as for a button that is meant to do
        // nothing, so the text is checked to warn about the first case alone.
        if (record.action == A::nothing && !field(f, 2).isEmpty()
            && field(f, 2).compare(QLatin1String("nothing"), Qt::CaseInsensitive) != 0)
            warnOnce(QStringLiteral("button action unknown: ") + descriptor);
        // The records for left, right and double click start out equal. For hot_cue the right one
        // is cleared, so a right press passes to the base class and its release emits clicked()
        // instead of an action.
        m_records.fill(record);
        if (record.action == A::hot_cue)
            m_records[RightRecord].action = A::nothing;
    } else {
        warnOnce(QStringLiteral("button descriptor has fewer than 4 fields: ") + descriptor);
    }

    const A action = getDefaultAction();
    const QString look = field(f, 0);
    // The first character decides: # starts a colour list, otherwise an existing SVG file of that
    // name wins over the PNG set.
    if (!look.isEmpty() && !isChoiceBoxAction(action)) {
        const QString svgPath = QString::fromLatin1(kSvgRoot) + look + QStringLiteral(".svg");
        if (look.startsWith(QLatin1Char('#'))) {
            loadColours(look);
        } else if (QFile::exists(svgPath)) {
            // New renderers are invalid until load() puts parsed documents in their place, so a
            // file that cannot be read or parsed is caught by the isValid() test below.
            m_svg = std::make_shared<QSvgRenderer>();
            m_svgLight = std::make_shared<QSvgRenderer>();
            load(svgPath);
            if (!m_svg->isValid())
                warnOnce(QStringLiteral("button SVG unreadable: ") + svgPath);
        } else {
            loadImages(QString::fromLatin1(kImageRoot) + look);
        }
    }

    // Runs after the look is loaded, because loading sets m_selectable from the artwork and some
    // of these actions override it. A close button has to be selectable even without selected
    // artwork, since stateForSelectable is skipped for buttons that are not.
    switch (action) {
    case A::close:
    case A::reset_first_beat_notPlaying:
    case A::BPM_tap_listen_toggle:
        m_selectable = true;
        m_dirty = true;
        break;
    case A::settings:
        m_selectable = false;
        m_dirty = true;
        break;
    // The stem button starts lit and announces it with toggled(true); stateForSelectable corrects
    // the lamp when a stem message with its number arrives.
    case A::toggle_stem:
        m_lit = true;
        emit toggled(true);
        m_dirty = true;
        break;
    case A::effect_select:
    case A::sampler_quantization_size:
    case A::set_deck_mode:
    case A::set_number_of_sampler_pages:
    case A::browse_filter_fx:
        buildChoiceBox(look);
        m_dirty = true;
        break;
    default:
        break;
    }

    // A choice box shows its own text over the whole button: a label under it would draw
    // the name twice and take the clicks meant for the box.
    const bool holdsBox = isChoiceBoxAction(action) || action == A::browse_filter_fx;
    const QString labelText = holdsBox ? QString() : labelDescriptor(descriptor);
    if (!labelText.isEmpty()) {
        delete m_label;
        m_label = new textzone_view(this, labelText, false);
        if (f.size() >= 14) {
            bool ok = false;
            const int x = field(f, 13).toInt(&ok);
            m_label->setOffsets(ok ? x : 0, 0);
        }
        // Fields 9 and 10 are x and y, 7 and 8 width and height; an empty one reads as 0. The next
        // resize of the button replaces this with the whole button area.
        m_label->setGeometry(field(f, 9).toInt(), field(f, 10).toInt(), field(f, 7).toInt(), field(f, 8).toInt());
        m_label->show();
    }

    // UniqueConnection keeps a repeated load from connecting a slot twice, which would run it
    // twice per signal. It works with member functions but not with lambdas.
    connect(&global_settings, &app_settings::settings_changed, this, &button_view::app_settings_changed,
        Qt::UniqueConnection);
    connect(&m_pitchTimer, &QTimer::timeout, this, &button_view::pitch_timer_timedout, Qt::UniqueConnection);
    if (action == A::midi_signal)
        connect(
            &m_midiSignalTimer, &QTimer::timeout, this, &button_view::midi_signal_timer_timedout, Qt::UniqueConnection);
    m_beatJumpMultiplier = 1.0;
    m_deckMode = 0;
    m_partner = nullptr;
    m_dirty = true;
    if (action == A::moveGrid)
        connectGrid();
}

// Splitting "#101010#2080ff" at # gives an empty part and two colours, so parts.size() is the
// number of colours plus one. Here hover and pressed take #101010, both selected variants take
// #2080ff, and having more than one colour makes the button selectable. Parts beyond the sixth
// colour are ignored.
void button_view::loadColours(const QString& list)
{
    m_colourMode = true;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const QStringList parts = list.split(QLatin1Char('#'));
    // Part k (from 1): normal, selected, hover, selected-hover, pressed, selected-pressed.
    static constexpr Look kOrder[] = {Normal, Selected, Hover, SelectedHover, Pressed, SelectedPressed};
    // Cleared so that colours from an earlier list do not linger; paintEvent fills nothing for an
    // invalid colour.
    m_colours.fill(QColor());
    for (int k = 1; k < parts.size() && k <= 6; ++k) {
        QColor colour(QLatin1Char('#') + parts[k]);
        if (!colour.isValid())
            warnOnce(QStringLiteral("button colour unreadable: #") + parts[k]);
        if (global_settings.isLightTheme())
            global_settings.convertColorToLightTheme(colour);
        m_colours[size_t(kOrder[k - 1])] = colour;
    }
    // The limits follow kOrder: hover is the third colour, selected-hover the fourth, pressed the
    // fifth and selected-pressed the sixth. The four tests may run in whatever order, because they
    // copy from Normal and Selected alone.
    if (parts.size() <= 3)
        m_colours[Hover] = m_colours[Normal];
    if (parts.size() <= 5)
        m_colours[Pressed] = m_colours[Normal];
    if (parts.size() <= 4)
        m_colours[SelectedHover] = m_colours[Selected];
    if (parts.size() <= 6)
        m_colours[SelectedPressed] = m_colours[Selected];
    m_selectable = parts.size() > 2;
}

// Missing images borrow from a plainer state: hover takes normal, pressed takes hover, and the
// selected variants take selected. The steps have to run in this order, since pressed may copy a
// hover that is itself a copy of normal.
void button_view::loadImages(const QString& base)
{
    auto read = [&](const char* suffix) { return QImage(base + QString::fromLatin1(suffix)); };
    m_images[Normal] = read("_normal.png");
    m_images[Hover] = read("_hover.png");
    if (m_images[Hover].isNull())
        m_images[Hover] = m_images[Normal];
    m_images[Pressed] = read("_pressed.png");
    if (m_images[Pressed].isNull())
        m_images[Pressed] = m_images[Hover];
    m_images[Selected] = read("_selected.png");
    // A sync button without a plain selected image has two instead. While sync is engaged and the
    // lamp is off, paintEvent shows the first if m_syncLit or m_syncThisDeck is set, and the
    // second otherwise.
    if (getDefaultAction() == A::sync && m_images[Selected].isNull()) {
        m_syncImages[0] = read("_selected1.png");
        m_syncImages[1] = read("_selected2.png");
    }
    m_images[SelectedHover] = read("_selected_hover.png");
    if (m_images[SelectedHover].isNull())
        m_images[SelectedHover] = m_images[Selected];
    m_images[SelectedPressed] = read("_selected_pressed.png");
    if (m_images[SelectedPressed].isNull())
        m_images[SelectedPressed] = m_images[Selected];
    (void)read("_custom.png"); // optional artwork, used by nothing here
    // QImage shares its pixels until one copy is written to, so inverting a fallback copy does not
    // touch its source, and an entry is inverted exactly once whether it was read or borrowed.
    if (global_settings.isLightTheme()) {
        for (QImage& image : m_images)
            image.invertPixels();
        for (QImage& image : m_syncImages)
            image.invertPixels();
    }
    // The normal image fixes the button's size; without it the size is left alone.
    if (m_images[Normal].isNull())
        warnOnce(QStringLiteral("button image missing: ") + base + QStringLiteral("_normal.png"));
    else
        setFixedSize(m_images[Normal].size());
    // For a sync button that has just the two numbered images this is false, which keeps
    // stateForSelectable from lighting the lamp, and paintEvent then gets as far as its
    // m_syncImages branch.
    m_selectable
        = !(m_images[Selected].isNull() && m_images[SelectedHover].isNull() && m_images[SelectedPressed].isNull());
}

// Called with a path it reads the file; called with an empty string, as on updateColors, it
// applies the current palette again to the source kept in m_svgSource. On a button without an SVG
// that source is empty, the new renderers stay invalid, and paintEvent keeps using its colours or
// images.
void button_view::load(const QString& svgPath)
{
    if (!m_svg) {
        m_svg = std::make_shared<QSvgRenderer>();
        m_svgLight = std::make_shared<QSvgRenderer>();
    }
    const bool reload = svgPath.isEmpty();
    if (reload) {
        m_dirty = true;
    } else {
        QFile file(svgPath);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QByteArray bytes = file.readAll();
            // An empty file leaves the earlier source in place instead of blanking the button.
            if (!bytes.isEmpty())
                m_svgSource = bytes;
        }
    }
    if (!m_svgSource.isEmpty()) {
        // Works on a copy, because the source has to stay unconverted for the next palette change.
        // The regular document is built first, and the same bytes are then converted for the light
        // theme. For sync and select that step is skipped, so both themes end up with one shared
        // renderer.
        QByteArray copy = SvgButton::applyPalette(m_svgSource, global_settings.isAlternatePalette());
        m_svg = sharedRenderer(copy);
        // The hash becomes part of the bitmap key in paintSvgElement, which is what makes a
        // changed palette lead to newly drawn bitmaps.
        m_svgKeys[0] = qHash(copy);
        if (getDefaultAction() != A::sync && getDefaultAction() != A::select)
            global_settings.convertHexColorsToLightTheme(copy);
        m_svgLight = sharedRenderer(copy);
        m_svgKeys[1] = qHash(copy);
    }
    auto has = [&](const char* id) { return m_svg->elementExists(QString::fromLatin1(id)); };
    // Element names fall back as the images do: hover to normal, pressed to hover. They are looked
    // up in the regular document and used for the light one too, as both come from the same
    // source.
    m_svgNames[Normal] = QStringLiteral("normal");
    m_svgNames[Hover] = has("hover") ? QStringLiteral("hover") : m_svgNames[Normal];
    m_svgNames[Pressed] = has("pressed") ? QStringLiteral("pressed") : m_svgNames[Hover];
    const bool selected = has("selected");
    if (selected) {
        m_svgNames[Selected] = QStringLiteral("selected");
        m_svgNames[SelectedHover] = has("selected_hover") ? QStringLiteral("selected_hover") : m_svgNames[Selected];
        m_svgNames[SelectedPressed]
            = has("selected_pressed") ? QStringLiteral("selected_pressed") : m_svgNames[Selected];
    }
    // Names left empty, as the selected ones are when the document has no such element, get an
    // empty rectangle. Bounds are kept here so that painting need not ask the renderer for them.
    for (size_t i = 0; i < m_svgNames.size(); ++i)
        m_svgBounds[i] = m_svgNames[i].isEmpty() ? QRectF() : m_svg->boundsOnElement(m_svgNames[i]);
    // A reload must not touch m_selectable: loadEverything may have overridden it for the action
    // after the first load, and a palette change would undo that.
    if (!reload) {
        m_selectable = selected;
        m_dirty = true;
    }
}

// These connections are not unique, so a second call with the same hub would deliver an action
// twice for one click.
void button_view::initConnections(GUIView* hub)
{
    connect(hub, &GUIView::updateColors, this, [this] { load(QString()); });
    // Colours and images are converted in place, without asking which theme is on. Inverting is
    // its own inverse, so the signal has to come once per real theme switch; a repeat would leave
    // the images in the wrong theme. SVG artwork needs nothing here, as both renderers are held
    // and paintEvent picks one.
    connect(hub, &GUIView::updateTheme, this, [this] {
        for (QColor& colour : m_colours)
            if (colour.isValid())
                global_settings.convertColorToLightTheme(colour);
        if (m_combo)
            if (auto* box = qobject_cast<SuperBox*>(m_combo->getComboBox()))
                box->updateMode();
        for (QImage& image : m_images)
            image.invertPixels();
        for (QImage& image : m_syncImages)
            image.invertPixels();
        m_light = global_settings.isLightTheme();
        update();
    });
    connect(this, &button_view::do_action, hub, &GUIView::receive_action);
    connect(hub, &GUIView::send_audio_property_changed, this, &button_view::received_audio_property_changed);
    connect(this, &button_view::send_error, hub, &GUIView::received_error);
    // A direct connection runs the check inside the vsync signal itself, so dirty marks from
    // several messages become one update() per tick.
    connect(hub, &GUIView::vsyncUpdate, this, &button_view::repaint_if_needed, Qt::DirectConnection);
    if (m_combo)
        if (auto* box = qobject_cast<SuperBox*>(m_combo->getComboBox()))
            connect(hub, &GUIView::vsyncUpdate, box, &SuperBox::showPopupIfNeeded);
    // The position feed is connected for loop_slice alone, the one action that
    // received_audio_position_changed handles.
    if (getDefaultAction() == A::loop_slice)
        connect(EngineFeed::instance(), &EngineFeed::send_audio_position_changed, this,
            &button_view::received_audio_position_changed);
}

void button_view::setChannel(int channel)
{
    for (ActionRecord& record : m_records)
        record.channel = channel;
    if (m_label)
        m_label->setChannel(channel);
}

// A sampler pad's channel packs deck and slot as deck * 1000 + slot: 2003 is deck 2, slot 3. The
// label gets the two parts separately, together with the value as a whole number.
void button_view::setChannelAndValueForPerformanceSampler(int channel, double value, bool temporary)
{
    setChannel(channel);
    for (ActionRecord& record : m_records) {
        record.value.kind = CONTROL_SET;
        record.value.number = value;
        record.value.temporary = temporary;
    }
    if (m_label)
        m_label->updateSamplersInfo(channel / 1000, channel % 1000, int(value));
}

// For the left button the caller chooses between the click and the double-click record. Mouse
// buttons other than left and right count as having no action.
bool button_view::eventHasNoAction(QMouseEvent* event, bool doubleClick) const
{
    switch (event->button()) {
    case Qt::RightButton:
        return m_records[RightRecord].action == A::nothing;
    case Qt::LeftButton:
        return m_records[doubleClick ? DoubleClickRecord : LeftRecord].action == A::nothing;
    default:
        return true;
    }
}

// The two flags are joined, so the slot runs directly in the timeout and a repeated load does not
// make it run twice.
void button_view::connectGrid()
{
    connect(&m_moveGridTimer, &QTimer::timeout, this, &button_view::moveGridRepeat,
        Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

// state is a number from paintState(); one outside 0 to 7 is ignored. The hook paints beneath the
// button's own look, and passing an empty hook removes the earlier one.
void button_view::setPaintHook(int state, PaintHook hook)
{
    if (state >= 0 && state < 8)
        m_hooks[size_t(state)] = std::move(hook);
}

// Unlike light(), this changes the lamp without emitting toggled().
void button_view::setLit(bool lit)
{
    if (lit != m_lit) {
        m_lit = lit;
        m_dirty = true;
    }
}

// The highlight replaces the fill colour in colour mode; the SVG and image branches of paintEvent
// do not look at it.
void button_view::setHighlight(bool on)
{
    if (on != m_highlight) {
        m_highlight = on;
        m_dirty = true;
    }
}

// Decks count from 1 and the array from 0; other numbers are ignored. prepareAction reads the flag
// to refuse setting the first beat on a playing deck, and currentIndexChanged reads it to refuse a
// change of deck mode.
void button_view::setDeckPlaying(int deck, bool playing)
{
    if (deck >= 1 && deck <= 4)
        m_deckPlaying[size_t(deck - 1)] = playing;
}

// The answer may differ from one mapping to the next, so it is asked for again here and used by
// the next paintWash().
void button_view::received_mapping_mode_changed(MappingData*)
{
    m_mappable = SkinServices::instance().isMappable && SkinServices::instance().isMappable(getDefaultAction());
}

// The mark can be cleared right away, because update() merely schedules the paint; a mark set
// after this call is picked up at the next tick.
void button_view::repaint_if_needed()
{
    if (m_dirty) {
        update();
        m_dirty = false;
    }
}

// ---------------------------------------------------------------------------------------
// State from engine messages

namespace {

// An empty optional means the value could not be read as T, and the handlers below then leave
// their state as it was.
template<typename T> std::optional<T> as(const QVariant& value)
{
    return variantValue<T>(value);
}

bool playingState(int state)
{
    return state == AUDIO_PLAY_STATE_PLAYING || state == 3;
}

} // namespace

// Returns early when nothing changes, so toggled() reports real changes and repeated engine
// messages cause no repaint.
void button_view::light(bool on)
{
    if (on == m_lit)
        return;
    m_lit = on;
    emit toggled(on);
    m_dirty = true;
}

// The order matters: stateForOwnChannel stores a new effect list in m_effects before
// choiceBoxState fills the box from it. A sampler pad has a channel such as 2003 while
// AUDIO_SAMPLES arrives for deck 2, so that message is let through to the own-channel step
// whatever its deck, and the deck is checked there.
void button_view::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    stateForEveryButton(property, deck, value);
    if (m_selectable)
        stateForSelectable(property, deck, value);
    const int channel = m_records[DefaultRecord].channel;
    const bool samplesForPad = property == AUDIO_SAMPLES && channel / 1000 == deck;
    if (deck == channel || property == AUDIO_SAMPLES)
        stateForOwnChannel(property, deck, value);
    stateForAnyDeck(property, deck, value);
    if (m_combo)
        choiceBoxState(property, deck, value);
    // The label gets the button's own channel rather than the message's deck: for pad 2003 it
    // receives 2003, although the message named deck 2.
    if (m_label && (deck == channel || samplesForPad))
        m_label->received_audio_property_changed(property, channel, value);
}

// Keeps facts that are needed whether or not the button can light up: which decks play, which are
// in use, and whether the deck mode box may offer its entry with key 2.
void button_view::stateForEveryButton(AUDIOEnum property, int deck, const QVariant& value)
{
    const bool isDeck = deck >= 1 && deck <= 4;
    switch (property) {
    case AUDIO_PROPERTY_146:
        if (getDefaultAction() == A::set_deck_mode && m_records[DefaultRecord].channel > 0)
            if (auto mask = as<int>(value)) {
                // One bit per deck, with bit 0 for deck 1. A mask of 5 allows decks 1 and 3: for
                // channel 3, 5 >> 2 is 1, while for channel 2, 5 >> 1 is 2, whose lowest bit is 0.
                m_deckMode2Allowed = (*mask >> (m_records[DefaultRecord].channel - 1)) & 1;
                if (m_combo)
                    if (auto* box = qobject_cast<SuperBox*>(m_combo->getComboBox()))
                        box->setFlags(Qt::ItemIsEnabled, m_deckMode2Allowed, QVariant(2));
            }
        break;
    case AUDIO_PLAY_STATE:
        if (auto state = as<int>(value); state && isDeck)
            m_deckPlaying[size_t(deck - 1)] = playingState(*state);
        break;
    case AUDIO_PROPERTY_175:
        if (auto inUse = as<InUseDualData>(value); inUse && isDeck)
            m_deckInUse[size_t(deck - 1)] = inUse->inUse;
        break;
    default:
        break;
    }
}

// Messages for another channel stop at the first test, except for close, sync and sync_on. A
// select button uses a foreign AUDIO_MASTER_DECK message to go dark, and lights up in the switch
// when the message names its own deck.
void button_view::stateForSelectable(AUDIOEnum property, int deck, const QVariant& value)
{
    const A action = getDefaultAction();
    const ActionRecord& record = m_records[DefaultRecord];
    if (deck != record.channel && action != A::close && action != A::sync && action != A::sync_on) {
        if (action == A::select && property == AUDIO_MASTER_DECK && m_lit)
            light(false);
        return;
    }
    const int number = buttonNumber();
    // A value that cannot be read as bool leaves the lamp as it is.
    auto lightFromBool = [&] {
        if (auto on = as<bool>(value))
            light(*on);
    };
    switch (property) {
    case AUDIO_CUE:
        // The cue number ties a button to its cue. A delete_cue button appears and vanishes with
        // the cue instead of lighting, and hot_cue also notes whether the cue carries a loop.
        if (auto cue = as<AudioCue>(value); cue && cue->number == number) {
            if (action == A::hot_cue) {
                light(true);
                m_cueHasLoopLength = cue->loopLength > 0;
                m_cueIsSavedLoop = cue->savedLoop;
            } else if (action == A::delete_cue) {
                show();
            } else if (action == A::goto_cue) {
                light(true);
            }
        }
        break;
    case AUDIO_CUE_REMOVED:
    case AUDIO_ALL_CUES_REMOVED: {
        const auto removed = as<int>(value);
        // The removal of a single cue names it, and a missing or different number is skipped. When
        // the whole set is removed the number is not asked for, so the value may be empty.
        if (property == AUDIO_CUE_REMOVED && (!removed || *removed != number))
            break;
        if (action == A::hot_cue) {
            light(false);
            m_cueHasLoopLength = false;
        } else if (action == A::delete_cue) {
            hide();
        } else if (action == A::goto_cue) {
            light(false);
        }
        break;
    }
    case AUDIO_PROPERTY_7:
        if (action == A::cue_stop)
            lightFromBool();
        break;
    // Without this, lamps tied to playback and cues would stay lit after the deck has been closed.
    case AUDIO_PROPERTY_8:
    case AUDIO_DECK_CLOSED:
        switch (action) {
        case A::play:
        case A::pause:
        case A::stop:
        case A::sync:
        case A::sync_on:
        case A::play_pause:
        case A::cue_stop:
        case A::goto_cue:
        case A::hot_cue:
            light(false);
            break;
        case A::close:
        case A::reset_first_beat_notPlaying:
            setDeckPlaying(deck, false);
            break;
        default:
            break;
        }
        break;
    case AUDIO_PLAY_STATE:
        if (auto state = as<int>(value)) {
            if (action == A::play || action == A::play_pause)
                light(playingState(*state));
            else if (action == A::pause)
                light(*state == AUDIO_PLAY_STATE_PAUSED);
            else if (action == A::stop)
                light(*state == AUDIO_PLAY_STATE_STOPPED);
        }
        break;
    case AUDIO_MASTER_DECK:
        if (action == A::select)
            light(true);
        break;
    case AUDIO_KEYLOCK:
        if (action == A::toggle_keylock)
            lightFromBool();
        break;
    case AUDIO_PITCH_RESET_START:
    case AUDIO_PITCH_RESET_STOP:
        if (action == A::pitch_reset)
            light(property == AUDIO_PITCH_RESET_START);
        break;
    case AUDIO_KILL_BASS:
    case AUDIO_KILL_MID:
    case AUDIO_KILL_TREBLE: {
        // The message picks the one action it concerns, so a bass message leaves the medium and
        // high buttons alone. A similar choice is made in several cases below.
        const A wanted = property == AUDIO_KILL_BASS ? A::kill_bass
            : property == AUDIO_KILL_MID             ? A::kill_medium
                                                     : A::kill_high;
        if (action == wanted)
            if (auto v = as<int>(value))
                light(*v == 1);
        break;
    }
    case AUDIO_PROPERTY_45:
        if (action == A::record)
            if (auto rec = as<AudioRecord>(value))
                light(rec->state == 1);
        break;
    case AUDIO_PLAY_REVERSE:
        if (action == A::reverse)
            if (auto v = as<int>(value))
                light(*v == 1);
        break;
    case AUDIO_PROPERTY_63:
    case AUDIO_PROPERTY_64:
    case AUDIO_PROPERTY_65: {
        const A wanted = property == AUDIO_PROPERTY_63 ? A::pfl_select
            : property == AUDIO_PROPERTY_64            ? A::crossfader_toggle_source_left
                                                       : A::crossfader_toggle_source_right;
        if (action == wanted)
            lightFromBool();
        break;
    }
    case AUDIO_SNAP_SIZE:
        if (action == A::toggle_snap)
            if (auto v = as<double>(value)) {
                light(*v > 0);
                m_snapSize = *v;
            }
        break;
    case AUDIO_PROPERTY_85:
        if (action == A::sync || action == A::sync_on)
            lightFromBool();
        break;
    case AUDIO_PROPERTY_87:
        if (action == A::pitch_bend)
            if (auto v = as<double>(value)) {
                // Two buttons can share this value and are told apart by the kind in their record.
                // With -2 the CONTROL_DECREMENT button lights and the CONTROL_INCREMENT one goes
                // dark; with 0 both go dark.
                const ControlValueType_enum kind = record.value.kind;
                if (*v == 0)
                    light(false);
                else if (kind == CONTROL_DECREMENT)
                    light(*v < 0);
                else if (kind == CONTROL_INCREMENT)
                    light(*v > 0);
            }
        break;
    case AUDIO_WAVEFORM_ZOOM_LEVEL:
        // Zoom buttons of another kind have no fixed level to compare with, so just those that set
        // a level follow the message.
        if (action == A::zoom && record.value.kind == CONTROL_SET)
            if (auto zoom = as<AUDIOWaveformZoomLevel>(value))
                light(zoom->uiValue == record.value.number);
        break;
    case AUDIO_EFFECT_BANK:
        // Number 1 or 2 names the bank. On channel 0 the macro flags decide, on other channels the
        // manual ones.
        if (action == A::toggle_effect_bank && (number == 1 || number == 2))
            if (auto bank = as<AUDIOEffectBankActivationStatus>(value)) {
                const bool master = record.channel == 0;
                light(number == 1 ? (master ? bank->macroOn0 : bank->manualOn0)
                                  : (master ? bank->macroOn1 : bank->manualOn1));
            }
        break;
    case AUDIO_PROPERTY_97:
        if (auto on = as<bool>(value)) {
            if (action == A::enable_macro_fx_panel || action == A::toggle_macro_fx_panel)
                light(*on);
            else if (action == A::disable_macro_fx_panel)
                light(!*on);
        }
        break;
    case AUDIO_PROPERTY_100:
    case AUDIO_PROPERTY_104:
        if (action == A::toggle_pass_filter || action == A::toggle_key)
            lightFromBool();
        break;
    case AUDIO_AUTOGAIN:
    case AUDIO_BPM_TAP_LISTEN:
    case AUDIO_SLIP_MODE:
    case AUDIO_DECK_RECORDING:
    case AUDIO_MAGIC_CROSSFADER: {
        const A wanted = property == AUDIO_AUTOGAIN ? A::toggle_autogain
            : property == AUDIO_BPM_TAP_LISTEN      ? A::BPM_tap_listen_toggle
            : property == AUDIO_SLIP_MODE           ? A::slip_mode
            : property == AUDIO_DECK_RECORDING      ? A::deck_record
                                                    : A::magic_fade;
        if (action == wanted)
            lightFromBool();
        break;
    }
    case AUDIO_PROPERTY_128:
    case AUDIO_DECK_QUANTIZATION:
        if (action == A::toggle_deck_samplers || action == A::toggle_quantization)
            lightFromBool();
        break;
    case AUDIO_SAMPLERS_QUANTIZATION:
        if (action == A::toggle_sampler_quantization)
            if (auto v = as<double>(value))
                light(*v != 0);
        break;
    case AUDIO_PROPERTY_132:
        // The loop is stored for the slice arithmetic in received_audio_position_changed. A start
        // below 0 stands for no loop and puts the lamp out.
        if (auto loop = as<AUDIOLoop>(value)) {
            if (deck >= 1 && deck <= 4)
                m_slicerLoops[size_t(deck - 1)] = *loop;
            if (action == A::toggle_slicer || action == A::toggle_fixed_slicer || action == A::show_track_tab)
                light(loop->start >= 0);
        }
        break;
    case AUDIO_LOOP_SLICER:
        if (auto slicer = as<AUDIOSlicer>(value); slicer && deck >= 1 && deck <= 4) {
            // For an empty list minmax_element returns the end iterator twice, so the test for
            // emptiness has to come before either one is read. -1 marks a deck without slices.
            // Just the two ends are kept: for {3, 5} the range is 3 to 5, and the button of slice
            // 4 lights too.
            const auto [low, high] = std::minmax_element(slicer->slices.begin(), slicer->slices.end());
            m_slicerMin[size_t(deck - 1)] = slicer->slices.isEmpty() ? -1 : *low;
            m_slicerMax[size_t(deck - 1)] = slicer->slices.isEmpty() ? -1 : *high;
        }
        break;
    case AUDIO_PROPERTY_134:
    case AUDIO_PROPERTY_137:
    case AUDIO_PROPERTY_138:
    case AUDIO_PROPERTY_139:
    case AUDIO_PROPERTY_140:
    case AUDIO_PROPERTY_162:
        if (action == A::toggle_auto_master || action == A::show_macrofx_range || action == A::toggle_fx_panel
            || action == A::toggle_mixer_panel || action == A::toggle_recording_panel || action == A::link_mixers)
            lightFromBool();
        break;
    case AUDIO_TRACK_AREA_TAB:
        if (action == A::show_track_tab)
            if (auto v = as<int>(value))
                light(*v == number);
        break;
    case AUDIO_PROPERTY_141:
        if (action == A::show_layout_id)
            if (auto v = as<int>(value))
                light(*v == number);
        break;
    case AUDIO_ABLETON_LINK_STATE:
        if (action == A::toggle_ableton_link)
            if (auto v = as<int>(value))
                light(*v >= 0);
        break;
    case AUDIO_STEMS_STATES:
        // toggle_stem compares the message with its own number, while stem_acapp and stem_instru
        // follow the fixed stem numbers 4 and 5.
        if (auto stem = as<AudioStem>(value)) {
            if (action == A::toggle_stem && stem->stem == number)
                light(stem->on);
            else if ((action == A::stem_acapp && stem->stem == 4) || (action == A::stem_instru && stem->stem == 5))
                light(stem->on);
        }
        break;
    default:
        break;
    }
}

// Sync state arrives in two messages: AUDIO_SYNC_ENABLED brings the engaged flag and the deck,
// AUDIO_PROPERTY_85 the lamp. Each caller passes the members back for the part it does not know. A
// change is painted at once instead of waiting for the vsync tick.
void button_view::showSync(bool engaged, bool thisDeck, bool syncLit)
{
    const bool engagedChanged = engaged != m_syncEngaged;
    const bool litChanged = syncLit != m_syncLit;
    m_syncEngaged = engaged;
    m_syncThisDeck = thisDeck;
    m_syncLit = syncLit;
    if (engagedChanged || litChanged)
        repaint();
}

void button_view::stateForOwnChannel(AUDIOEnum property, int deck, const QVariant& value)
{
    const A action = getDefaultAction();
    const int number = buttonNumber();
    // These actions work on the loaded track, so its path and tempo are kept for them.
    // prepareAction reads both when the button is pressed, and closing the deck empties them
    // again.
    const bool keepsMedia = action == A::resetBPM || action == A::double_bpm || action == A::divide_bpm
        || action == A::modify_bpm || action == A::BeatgridMode;
    switch (property) {
    case AUDIO_PROPERTY_8:
    case AUDIO_DECK_CLOSED:
        if (keepsMedia)
            m_media = AudioMediaInfo();
        break;
    case AUDIO_TRACK_INFO:
        if (keepsMedia)
            if (auto media = as<AudioMediaInfo>(value))
                m_media = *media;
        break;
    case AUDIO_PROPERTY_39:
        // number is a place in order, counted from 1, and order holds positions in effects: with
        // order {4, 0, 2}, number 2 shows effect 0. Number 0 follows the current effect. Both
        // steps are range-checked, since the lists come from a message and may be shorter than the
        // button expects.
        if (action == A::toggle_effect || action == A::effect_select)
            if (auto effects = as<AUDIOEffects>(value)) {
                m_effects = *effects;
                if (m_selectable) {
                    const auto activeAt = [&](int position) {
                        return position >= 0 && position < m_effects.effects.size()
                            && m_effects.effects[position].active;
                    };
                    if (number == 0)
                        light(activeAt(m_effects.current));
                    else if (number >= 1 && number <= m_effects.order.size())
                        light(activeAt(m_effects.order[number - 1]));
                }
            }
        break;
    case AUDIO_SAMPLES:
        // The deck is tested here because received_audio_property_changed lets sample messages of
        // other decks through to this function.
        if (m_records[DefaultRecord].channel / 1000 == deck)
            if (auto info = as<AUDIODeckSamplersInfo>(value)) {
                m_samplers = *info;
                samplerPadState(*info);
            }
        break;
    case AUDIO_LOOP_INFO:
        // loop_in lights while a start is set but the loop has no length yet, and loop_out once it
        // has one. loop_length shows nothing but takes over the size as beats * 8, so a loop of 4
        // beats stores 32; without beats it stores 1.
        if (auto loop = as<AUDIOLoop>(value)) {
            if ((action == A::loop || action == A::loop_roll) && m_selectable)
                light(loop->length > 0 && (number == 0 || std::abs(number - loop->beats) < 0.002));
            else if (action == A::loop_in)
                light(loop->length == 0 && loop->start >= 0);
            else if (action == A::loop_out)
                light(loop->length > 0);
            else if (action == A::loop_length)
                for (ActionRecord& record : m_records)
                    record.value.number = loop->beats > 0 ? loop->beats * 8 : 1.0;
        }
        break;
    case AUDIO_PROPERTY_85:
        if (action == A::sync || action == A::sync_on)
            if (auto on = as<bool>(value))
                showSync(m_syncEngaged, m_syncThisDeck, *on);
        break;
    case AUDIO_SYNC_ENABLED:
        if (action == A::sync || action == A::sync_on) {
            // The pair holds the engaged flag and a deck index counted from 0: {true, 1} arriving
            // for deck 2 marks this deck. The index -1 used for a plain bool equals no index of
            // decks 1 to 4.
            std::pair<bool, int> sync {false, -1};
            if (value.metaType() == QMetaType::fromType<std::pair<bool, int>>())
                sync = value.value<std::pair<bool, int>>();
            else if (value.metaType() == QMetaType::fromType<bool>())
                sync = {value.toBool(), -1}; // the engine's older form
            else
                break;
            showSync(sync.first, sync.second == deck - 1, m_syncLit);
        }
        break;
    case AUDIO_AUTO_LOOP:
        if (auto on = as<bool>(value))
            m_autoloop = *on;
        break;
    case AUDIO_SAMPLER_PAGE:
        if (action == A::set_current_sampler_page)
            if (auto page = as<SamplerPageInfo>(value))
                light(page->current == number);
        break;
    default:
        break;
    }
}

// Slot 0, as in channel 2000, stands for the slot named by changedSlot; other slots are fixed to
// the pad. changedSlot counts from 1, and a value outside the list leaves selectedEntry null, so a
// slot 0 pad then keeps its state.
void button_view::samplerPadState(const AUDIODeckSamplersInfo& info)
{
    const A action = getDefaultAction();
    const int slot = m_records[DefaultRecord].channel % 1000;
    const int number = buttonNumber();
    const auto& entries = info.entries;
    const int selected = info.changedSlot - 1;
    const bool inList = slot >= 1 && slot <= entries.size();
    const AUDIOSamplerSlotInfo* selectedEntry
        = selected >= 0 && selected < entries.size() ? &entries[selected] : nullptr;
    // Pads of one slot show item `number` (from 1) of that slot.
    auto itemVisible = [&](const AUDIOSamplerSlotInfo& entry) {
        // A title that is missing or empty means there is no such item. The pad is put out before
        // it is hidden, so it does not keep the lamp of an item that has gone.
        const bool present = number >= 1 && number <= entry.titles.size() && !entry.titles[number - 1].isEmpty();
        if (!present) {
            light(false);
            hide();
        } else {
            show();
        }
        return present;
    };
    auto itemMode = [&](const AUDIOSamplerSlotInfo& entry) {
        // Callers run itemVisible first, which guarantees that number is at least 1. A missing
        // type gives -1, which matches none of the modes tested below.
        return number - 1 < entry.types.size() ? int(entry.types[number - 1]) : -1;
    };
    switch (action) {
    case A::sample_play:
    case A::sample_play_now:
        if (!m_selectable)
            break;
        if (slot == 0 && selectedEntry)
            light(selectedEntry->playing);
        else if (inList && number >= 1 && number <= entries.size())
            light(entries[number - 1].playing);
        break;
    case A::sample_loop:
        if (slot == 0 && selectedEntry) {
            light(selectedEntry->recording);
        } else if (inList && itemVisible(entries[slot - 1])) {
            // Modes 0, 2 and 4 light a loop pad, modes 2 and 3 a mode pad, so mode 2 lights both.
            const int mode = itemMode(entries[slot - 1]);
            light(mode == 0 || mode == 2 || mode == 4);
        }
        break;
    case A::sample_mode:
        if (inList && itemVisible(entries[slot - 1])) {
            const int mode = itemMode(entries[slot - 1]);
            light(mode == 2 || mode == 3);
        }
        break;
    case A::sample_record:
        if (slot == 0 && selectedEntry)
            light(selectedEntry->recording);
        else if (inList && number >= 1 && number <= entries.size())
            light(entries[number - 1].recording);
        break;
    default:
        break;
    }
}

void button_view::stateForAnyDeck(AUDIOEnum property, int deck, const QVariant& value)
{
    const A action = getDefaultAction();
    const int number = buttonNumber();
    switch (property) {
    case AUDIO_BASS_FADER:
    case AUDIO_MEDIUM_FADER:
    case AUDIO_HIGH_FADER: {
        const A wanted = property == AUDIO_BASS_FADER ? A::bassfader
            : property == AUDIO_MEDIUM_FADER          ? A::mediumfader
                                                      : A::highfader;
        if (action == wanted)
            if (auto prop = as<AudioProp>(value))
                light(prop->uiValue == number);
        break;
    }
    case AUDIO_MIC_STATE:
        if (auto state = as<int>(value)) {
            if (action == A::mic_start || action == A::mic_start_stop)
                light(*state == 1);
            else if (action == A::mic_stop)
                light(*state == 0);
        }
        break;
    case AUDIO_ANALYZE_MESSAGE:
        // Results arrive for whichever file was analysed, so the path is compared with the track
        // that stateForOwnChannel stored before the tempo is taken over.
        if (action == A::resetBPM || action == A::double_bpm || action == A::divide_bpm || action == A::modify_bpm
            || action == A::BeatgridMode)
            if (auto analysis = as<AudioAnalyzeData>(value);
                analysis && analysis->kind == 2 && analysis->path == m_media.path)
                m_media.bpm = analysis->bpm;
        break;
    case AUDIO_PROPERTY_82:
        if (action == A::midi_signal) {
            // Starting a running timer again pushes the switch-off back, so a steady stream of
            // signals keeps the lamp on until 100 ms after the last one.
            m_midiSignalTimer.start();
            light(true);
        }
        break;
    case AUDIO_SNAP_SIZE:
        if (action == A::snap_size)
            if (auto v = as<double>(value))
                m_snapSize = *v;
        break;
    default:
        break;
    }
    (void)deck;
}

// ---------------------------------------------------------------------------------------
// Choice boxes

namespace {

// "1 / 4" gives 0.25; any other text is read as a number.
std::optional<double> quantizationOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    bool ok = false;
    double number = 0;
    if (parts.size() == 2) {
        bool ok2 = false;
        const double over = parts[0].trimmed().toDouble(&ok);
        const double under = parts[1].trimmed().toDouble(&ok2);
        // A half that cannot be read, or a zero below the stroke, gives no value, and
        // currentIndexChanged then sends nothing; "1 / 0" would otherwise become infinity.
        if (!ok || !ok2 || under == 0)
            return std::nullopt;
        number = over / under;
    } else {
        number = text.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return number;
}

} // namespace

// Lays a choice box over the whole button. Fixed items are added and row 0 is chosen before the
// change signal is connected at the end, so setting up sends no action. The sampler page box and
// browse_filter_fx report their row, the others their text.
void button_view::buildChoiceBox(const QString& look)
{
    const A action = getDefaultAction();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool custom = action == A::sampler_quantization_size || action == A::set_deck_mode;
    const QString svg = custom ? QString::fromLatin1(kSvgRoot) + look + QStringLiteral(".svg") : QString();
    std::pair<unsigned int, unsigned int> offsets {2, 3};
    if (custom)
        offsets = {10, 0};
    else if (action == A::set_number_of_sampler_pages)
        offsets = {5, 0};
    m_combo = new ButtonViewComboBox(svg, this, action, offsets, true);
    auto* box = static_cast<SuperBox*>(m_combo->getComboBox());
    layout->addWidget(box);

    QString rules;
    switch (action) {
    case A::effect_select:
        rules = QStringLiteral("QComboBox {height: 22px; padding-left: 0px; padding-right: 0px; background-color: "
                               "#000000; font-size: 11px; text-transform: uppercase;}QAbstractItemView {font-size: "
                               "11px;}QAbstractItemView::item {padding-left: 0px; height: 22px;}QComboBox::drop-down "
                               "{padding-right: 0px;}QScrollBar {height: 0px; width: 0px;}");
        break;
    case A::sampler_quantization_size:
        rules = QStringLiteral("CustomPopupBox {width: 12px; height: 9px;}QAbstractItemView::item {height: "
                               "20px;}QScrollBar {height: 0px; width: 0px;}");
        break;
    case A::set_deck_mode:
        rules = QStringLiteral("CustomPopupBox {width: 29px; height: 42px;}QAbstractItemView::item {height: "
                               "20px;}QScrollBar {height: 0px; width: 0px;}");
        break;
    case A::set_number_of_sampler_pages:
        rules
            = QStringLiteral("QComboBox {height: 20px; padding-left: 2px; padding-right: 2px; background-color: "
                             "#000000;}QAbstractItemView::item {padding-left: 0px; height: 20px;}QComboBox::drop-down "
                             "{padding-right: 0px;}QScrollBar {height: 0px; width: 0px;}");
        break;
    default:
        rules = QStringLiteral("QComboBox { font-family: \"roboto medium\"; height: 22px; padding-left: 0px; "
                               "padding-right: 0px; background-color: #000000; font-size: 9px; text-transform: "
                               "uppercase;}QAbstractItemView {font-size: 11px;}QAbstractItemView::item {padding-left: "
                               "0px; height: 22px;}QComboBox::drop-down {padding-right: 0px;}QScrollBar {height: 0px; "
                               "width: 0px;}");
        break;
    }
    box->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(comboBoxStyleSheet() + rules));
    // QComboBox does not take ownership of a delegate, so the button is made its parent and frees
    // it.
    box->setItemDelegate(new QStyledItemDelegate(this));

    bool textSignal = true;
    switch (action) {
    case A::sampler_quantization_size:
        if (auto* popup = qobject_cast<CustomPopupBox*>(box)) {
            for (const QString& text : popup->quantizationSizes())
                popup->addItem(text);
            if (!m_images[Normal].isNull() || size().isValid())
                popup->setFixedSize(size());
        }
        box->setCurrentIndex(0);
        break;
    case A::set_deck_mode:
        if (auto* popup = qobject_cast<CustomPopupBox*>(box)) {
            // The key stored with a name, not its row, identifies a mode. Key 1, the beat grid
            // entry, is offered just in deck mode 0, so rows and keys differ when it is left out:
            // key 2 is then in row 1.
            for (int key = 0; key < 4; ++key)
                if (key != 1 || m_deckMode == 0)
                    popup->addItem(popup->deckModeNames().value(key), key);
        }
        box->setCurrentIndex(0);
        break;
    case A::set_number_of_sampler_pages:
        for (const char* text : {"16", "8", "4"})
            box->addItem(QString::fromLatin1(text));
        box->setCurrentIndex(0);
        textSignal = false;
        break;
    case A::browse_filter_fx:
        box->shortText = true;
        textSignal = false;
        break;
    default: // effect_select: filled from the effect list
        box->setCurrentIndex(0);
        connect(box, &SuperBox::addItems, this, [this] {
            // Refilling the list changes the current text, which would reach currentIndexChanged
            // as if an effect had been chosen. The slot is cut off for the refill and connected
            // again afterwards.
            disconnect(m_combo, qOverload<const QString&, bool>(&ButtonViewComboBox::currentIndexChanged), this,
                qOverload<const QString&, bool>(&button_view::currentIndexChanged));
            addAudioEffectItems();
            connect(m_combo, qOverload<const QString&, bool>(&ButtonViewComboBox::currentIndexChanged), this,
                qOverload<const QString&, bool>(&button_view::currentIndexChanged));
        });
        break;
    }
    if (textSignal)
        connect(m_combo, qOverload<const QString&, bool>(&ButtonViewComboBox::currentIndexChanged), this,
            qOverload<const QString&, bool>(&button_view::currentIndexChanged));
    else
        connect(m_combo, qOverload<int, bool>(&ButtonViewComboBox::currentIndexChanged), this,
            qOverload<int, bool>(&button_view::currentIndexChanged));
}

// Changes the program makes to the box are not sent as actions, since they mirror what the engine
// has reported and would echo back to it. In learn mode the choice is reported for mapping instead
// of being carried out.
void button_view::sendChoice(const control_value& value, bool fromUser)
{
    const ActionRecord& record = m_records[DefaultRecord];
    if (isLearnMode(LEARN_MODE_CONTROL))
        emit global_settings.control_learned(record.action, record.channel, value);
    else if (fromUser)
        emit do_action(record.action, record.channel, value);
}

// An empty effect list leaves the box as it is. Otherwise the shown name is kept across clear()
// and selected again by its text, because the row of an effect can change with a new list.
void button_view::addAudioEffectItems()
{
    if (m_effects.effects.isEmpty() || !m_combo)
        return;
    auto* box = static_cast<SuperBox*>(m_combo->getComboBox());
    const QString remembered = box->count() > 0 ? box->currentText() : QString();
    box->clear();
    for (int i = 0; i < m_effects.effects.size(); ++i)
        box->addItem(m_effects.effects[i].name, i);
    if (!remembered.isEmpty())
        m_combo->setCurrentText(remembered);
}

// text carries %1 for the deck number. After the notice the box is set back to the last accepted
// item; when that change reaches currentIndexChanged, the key is the current one and the call
// stops there.
void button_view::refuseDeckMode(const QString& text, int deck)
{
    const UIDJError refusal(DJERROR_NOTICE, text.arg(deck), 95, deck);
    emit send_error(DJERROR_NOTICE, deck, QVariant::fromValue(refusal));
    selectDeckModeItem(m_currentDeckModeItem);
}

// Looks the key up in the item data, as the row depends on whether the grid entry is listed. A key
// that is not in the box gives -1. m_combo has to exist, which holds for the callers, as they
// handle a choice box.
void button_view::selectDeckModeItem(int key)
{
    const int index = m_combo->getComboBox()->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_combo->setCurrentIndex(index);
}

void button_view::currentIndexChanged(const QString& text, bool fromUser)
{
    if (text.isEmpty())
        return;
    // A copy, so the record keeps its own value and the choice travels with this one action.
    control_value value = m_records[DefaultRecord].value;
    const int deck = m_records[DefaultRecord].channel;
    switch (getDefaultAction()) {
    case A::sampler_quantization_size:
        if (auto number = quantizationOf(text)) {
            value.number = *number;
            sendChoice(value, fromUser);
        }
        break;
    case A::effect_select: {
        // The position in the effect list goes out in value.extra, while number keeps what the
        // descriptor gave.
        int position = 0;
        for (int i = 0; i < m_effects.effects.size(); ++i)
            if (m_effects.effects[i].name == text) {
                position = i;
                break;
            }
        m_currentEffect = position;
        value.extra = position;
        sendChoice(value, fromUser);
        break;
    }
    case A::set_deck_mode: {
        auto* popup = qobject_cast<CustomPopupBox*>(m_combo->getComboBox());
        int key = -1;
        for (int k = 0; k < 4 && popup; ++k)
            if (popup->deckModeNames().value(k) == text) {
                key = k;
                break;
            }
        // Choosing the accepted item again ends here, which also stops the round trip that starts
        // when refuseDeckMode resets the box.
        if (key < 0 || key == m_currentDeckModeItem)
            return;
        value.kind = CONTROL_SET;
        const bool deckOk = deck >= 1 && deck <= 4;
        const bool inUse = deckOk && m_deckInUse[size_t(deck - 1)];
        const bool playing = deckOk && m_deckPlaying[size_t(deck - 1)];
        // Key 1 opens the grid editor instead of changing the deck mode, so it is handled before
        // the tests for a deck that is in use or playing.
        if (key == 1) {
            if (isLearnMode(LEARN_MODE_CONTROL))
                emit global_settings.control_learned(A::show_grid_edit, deck, value);
            else
                emit do_action(A::show_grid_edit, deck, value);
            m_currentDeckModeItem = 1;
            return;
        }
        if (inUse)
            return;
        // Item keys and engine values differ: key 0 sends 0, key 2 sends 2 and key 3 sends 1.
        // choiceBoxState does the reverse when the engine reports a mode, so the two have to be
        // changed together.
        if (key == 0) {
            // The grid entry is offered in deck mode 0, so going back from it to key 0 leaves the
            // mode as it is, and a playing deck does not stand in the way.
            if (playing && m_currentDeckModeItem != 1)
                return refuseDeckMode(tr("Deck %1 playing. Stop deck to switch to track player!"), deck);
            value.number = 0;
        } else if (key == 2) {
            // Without permission nothing is sent: the user gets a message, and the box returns to
            // the item that was accepted last.
            if (!checkHasAudioInputPermission()) {
                QMessageBox box(QMessageBox::Critical, tr("Audio input error"),
                    tr("The application needs permission to use the audio inputs.\nPlease allow Quvara to record "
                       "from the sound card (for instance by adding your user to the \"audio\" group), then "
                       "restart Quvara."),
                    QMessageBox::Ok, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
                box.setStyleSheet(global_settings.convertStyleSheetIfLightTheme(commonDialogStyleSheet()));
                SkinPrompt::instance().execMessageBox(box);
                selectDeckModeItem(m_currentDeckModeItem);
                return;
            }
            if (playing)
                return refuseDeckMode(tr("Deck %1 playing. Stop deck to switch to external source!"), deck);
            value.number = 2;
        } else {
            if (playing)
                return refuseDeckMode(tr("Deck %1 playing. Stop deck to switch to sampler!"), deck);
            value.number = 1;
        }
        // Stored before sending, so that when the engine answers with the new mode and the box is
        // set again, the key is already current and no second action goes out.
        m_currentDeckModeItem = key;
        sendChoice(value, fromUser);
        break;
    }
    default:
        break;
    }
}

void button_view::currentIndexChanged(int index, bool fromUser)
{
    switch (getDefaultAction()) {
    case A::set_number_of_sampler_pages:
        if (index < 0 || index > 2)
            return;
        m_comboValue.kind = CONTROL_SET;
        // Rows 0, 1 and 2 read 16, 8 and 4 and send 1, 2 and 4 pages, so the text times the pages
        // comes to 16 in each row.
        m_comboValue.number = index == 0 ? 1 : index == 1 ? 2 : 4;
        break;
    case A::browse_filter_fx:
        // Clearing and refilling the filter box moves its row; m_refilling keeps those moves from
        // being sent as choices. A negative row means that nothing is selected.
        if (m_refilling || index < 0)
            return;
        m_comboValue.kind = CONTROL_SET;
        m_comboValue.number = index;
        m_comboValue.pressed = true;
        break;
    default:
        return;
    }
    sendChoice(m_comboValue, fromUser);
}

// Carries engine state over into the box. m_combo is used without a test, because
// received_audio_property_changed checks it before the call.
void button_view::choiceBoxState(AUDIOEnum property, int deck, const QVariant& value)
{
    const A action = getDefaultAction();
    const int channel = m_records[DefaultRecord].channel;
    auto* box = static_cast<SuperBox*>(m_combo->getComboBox());
    const int number = buttonNumber();
    switch (property) {
    case AUDIO_PROPERTY_39:
        if (action != A::effect_select || deck != channel)
            break;
        if (box->count() > 0) {
            // A box of the current effect (number 0) keeps its selection.
            if (number >= 1 && number <= m_effects.order.size()) {
                // The box is changed just when the wanted effect differs from the one last chosen
                // in it, so a message that confirms the choice does not set the text again.
                const int target = m_effects.order[number - 1];
                if (target != m_currentEffect)
                    for (const AUDIOEffectSlot& entry : m_effects.effects)
                        if (entry.position == target) {
                            m_combo->setCurrentText(entry.name);
                            break;
                        }
            }
        } else {
            // The first item added becomes current; that change is not the user's.
            const QSignalBlocker quiet(m_combo);
            addAudioEffectItems();
            int position = -1;
            if (number == 0)
                position = m_effects.current;
            else if (number >= 1 && number <= m_effects.order.size())
                position = m_effects.order[number - 1];
            if (position >= 0 && position < m_effects.effects.size())
                box->setCurrentText(m_effects.effects[position].name);
        }
        break;
    case AUDIO_DOUBLE_EFFECTS:
        if (action == A::browse_filter_fx && deck == channel)
            if (auto filters = as<AUDIODoubleEffects>(value)) {
                // FILTER takes row 0 and the names follow from row 1, so selected counts in that
                // numbering and 0 means FILTER.
                m_refilling = true;
                box->clear();
                box->addItem(QStringLiteral("FILTER"));
                for (const QString& name : filters->names)
                    box->addItem(name);
                m_combo->setCurrentIndex(filters->selected);
                m_refilling = false;
            }
        break;
    case AUDIO_SAMPLER_QUANTIZATION_SIZE:
        if (action == A::sampler_quantization_size && deck == channel)
            if (auto size = as<double>(value)) {
                m_samplerQuantization = *size;
                // The texts are parsed again and compared exactly. That suits sizes such as "1 /
                // 4", since 0.25 and other fractions with a power of two below the stroke are
                // exact in binary.
                for (int i = 0; i < box->count(); ++i)
                    if (quantizationOf(box->itemText(i)) == *size) {
                        m_combo->setCurrentIndex(i);
                        break;
                    }
            }
        break;
    case AUDIO_SAMPLER_PAGE:
        if (action == A::set_number_of_sampler_pages)
            if (auto pages = as<SamplerPageInfo>(value)) {
                // The reverse of currentIndexChanged: 2 pages select row 1, 4 pages row 2, and
                // other counts row 0.
                const int index = pages->pages == 2 ? 1 : pages->pages == 4 ? 2 : 0;
                if (box->currentIndex() != index)
                    m_combo->setCurrentIndex(index);
            }
        break;
    case AUDIO_DECK_MODE:
        if (action == A::set_deck_mode && deck == channel)
            if (auto mode = as<int>(value)) {
                m_deckMode = *mode;
                // The selection moves before the grid entry may be removed below, so the entry
                // that is taken out is not the current one.
                selectDeckModeItem(*mode == 1 ? 3 : *mode == 2 ? 2 : 0);
                auto* popup = qobject_cast<CustomPopupBox*>(box);
                // The grid entry belongs to mode 0 alone. When it comes back it goes to row 1,
                // between keys 0 and 2, where buildChoiceBox puts it as well. The size is computed
                // again because the number of rows has changed.
                const int gridIndex = box->findData(1, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
                if (*mode == 0 && gridIndex < 0 && popup) {
                    popup->insertItem(1, popup->deckModeNames().value(1), 1);
                    popup->computeSize();
                } else if (*mode != 0 && gridIndex >= 0 && popup) {
                    popup->removeItem(gridIndex);
                    popup->computeSize();
                }
            }
        break;
    case AUDIO_TRACK_AREA_TAB:
        if (action == A::set_deck_mode && deck == channel)
            selectDeckModeItem(0);
        break;
    case AUDIO_BPM_GRID_EDIT_PANEL:
        if (action == A::set_deck_mode && deck == channel)
            if (auto on = as<bool>(value); on && *on && box->findText(tr("Edit beat grid")) >= 0)
                selectDeckModeItem(1);
        break;
    default:
        break;
    }
}

// Lights and highlights one slice button while the deck plays. It relies on stateForSelectable
// having stored the loop and the slice range of the deck; the position message itself brings just
// the play position.
void button_view::received_audio_position_changed(AUDIOEnum, int deck, QVariant value)
{
    const int channel = m_records[DefaultRecord].channel;
    if (getDefaultAction() != A::loop_slice || channel < 1 || channel > 4 || deck < 1 || deck > 4)
        return;
    const auto positions = as<AudioSongPos>(value);
    if (!positions)
        return;
    const size_t d = size_t(channel - 1);
    const double pos = positions->deckPosition(channel);
    const int slice = int(buttonNumber());
    const double start = m_slicerLoops[d].start;
    const double len = m_slicerLoops[d].length;
    // The test also keeps the division by segment below from dividing by zero.
    if (len <= 0) {
        // No loop to slice: only a highlight can go.
        setHighlight(false);
        return;
    }
    // The stored length counts as one slice, and eight slices make a segment. With start 10,
    // length 0.5 and position 16.2, a segment is 4, trunc(6.2 / 4) is 1 and the base is 14. Slice
    // 5 then covers 16 to 16.5, so button 5 is highlighted.
    const double segment = 8 * len;
    const double base = start + segment * std::trunc((pos - start) / segment);
    // The start of a slice belongs to it and its end to the next one, so two neighbours are not
    // highlighted together. A position shortly before the loop, such as 9 with start 10, gives
    // base 10 and matches no slice.
    const bool inSlice = base + (slice - 1) * len <= pos && pos < base + slice * len;
    setHighlight(inSlice);
    if (slice > 0)
        light(slice >= m_slicerMin[d] && slice <= m_slicerMax[d] && m_slicerMin[d] >= 0);
}

// ---------------------------------------------------------------------------------------
// Input

void button_view::learnReport(const ActionRecord& record)
{
    emit global_settings.control_learned(record.action, record.channel, record.value);
}

void button_view::mousePressEvent(QMouseEvent* event)
{
    const bool handled = (event->button() == Qt::LeftButton && m_records[DoubleClickRecord].action != A::nothing)
        || (event->button() == Qt::RightButton && m_records[RightRecord].action != A::nothing);
    if (!handled) {
        DJWidget::mousePressEvent(event);
        return;
    }
    handleClick(event, false);
    event->accept();
}

// Qt sends a double-click event in place of the second press of a fast pair. Taking it as another
// press keeps rapid clicking from losing that second press.
void button_view::mouseDoubleClickEvent(QMouseEvent* event)
{
    const bool handled = (event->button() == Qt::LeftButton && m_records[DoubleClickRecord].action != A::nothing)
        || (event->button() == Qt::RightButton && m_records[RightRecord].action != A::nothing);
    if (!handled) {
        DJWidget::mouseDoubleClickEvent(event);
        return;
    }
    handleClick(event, true);
    event->accept();
}

// m_pressed guards against a second press while one is held, for instance the right button during
// a left press; mouseReleaseEvent and leaveEvent clear it. m_lastButton remembers which mouse
// button began the press, so the release of the other one sends nothing.
void button_view::handleClick(QMouseEvent* event, bool doubleClick)
{
    if (m_pressed)
        return;
    g_test_control_latency.store(GetSeconds());
    Record which;
    if (event->button() == Qt::RightButton) {
        m_lastButton = 2;
        which = RightRecord;
    } else if (event->button() == Qt::LeftButton) {
        m_lastButton = 1;
        which = doubleClick ? DoubleClickRecord : LeftRecord;
    } else {
        m_lastButton = 0;
        return;
    }
    ActionRecord& record = m_records[which];
    const bool learning = isLearnMode(LEARN_MODE_CONTROL);
    // Leaving before m_pressed is set means that the matching release finds no press and is
    // dropped as well.
    if (learning && isUnlearnable(record.action))
        return;
    m_pressed = true;
    ++m_pressesTaken;
    if (record.action == A::midi_signal)
        return;
    if (m_selectable) {
        if (inPressRepaintList(record.action))
            m_dirty = true;
        if (record.action == A::toggle_sampler_quantization) {
            // The button asks for the opposite of what its lamp shows: 0 when lit, 1 when dark.
            record.value.number = m_lit ? 0 : 1;
            m_dirty = true;
        }
    }
    record.value.pressed = true;
    if (isWindowAction(record.action))
        return;
    if (!prepareAction(record))
        return;
    if (learning)
        learnReport(record);
    emit do_action(record.action, record.channel, record.value);
}

// Completes the record with what the action needs at the moment of the click: a menu choice, a
// file path or facts about the loaded track. False means that the user cancelled or the action is
// refused, and handleClick then sends nothing. Results are written into the record itself, so a
// release message carries them too.
bool button_view::prepareAction(ActionRecord& record)
{
    control_value& value = record.value;
    const bool deckChannel = record.channel >= 1 && record.channel <= 4;
    switch (record.action) {
    case A::pitch:
        m_pitchTimer.stop();
        m_pitchTimer.start();
        return true;
    case A::loop_select: {
        // Row i stands for 2 to the power i, which counts thirty-seconds: "1/32" sends 1, "1" in
        // row 5 sends 32 and "64" in row 11 sends 2048. The tick is found by searching for the row
        // whose power equals the present value.
        static const char* const kSizes[] = {"1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64"};
        QList<std::pair<QString, QVariant>> entries;
        for (int i = 0; i < 12; ++i)
            entries.append({QString::fromLatin1(kSizes[i]), QVariant(i)});
        int checked = -1;
        for (int i = 0; i < 12; ++i)
            if (std::pow(2.0, i) == value.number)
                checked = i;
        const QVariant chosen = chooseFrom(this, entries, QVariant(checked), false);
        if (chosen.isValid()) {
            value.kind = CONTROL_SET;
            value.number = std::pow(2.0, chosen.toInt());
        }
        return true;
    }
    case A::sample_load:
    case A::sample_save: {
        const bool save = record.action == A::sample_save;
        const QString path = save
            ? SkinPrompt::instance().getSaveFileName(
                this, tr("Save sample"), get_samples_directory(), tr("Wave files (*.wav)"))
            : SkinPrompt::instance().getOpenFileName(this, tr("Load sample"), get_samples_directory(), QString());
        if (path.isEmpty())
            return false;
        // A save name gets .wav unless it already ends so, in upper or lower case: kick becomes
        // kick.wav, while kick.WAV stays.
        value.extra = save && !path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)
            ? QVariant(path + QStringLiteral(".wav"))
            : QVariant(path);
        return true;
    }
    case A::sample_select: {
        // Without a sampler list there is nothing to choose from, and the action goes out with the
        // value it has.
        if (m_samplers.entries.isEmpty())
            return true;
        QList<std::pair<QString, QVariant>> entries;
        QVariant checked;
        for (int i = 0; i < m_samplers.entries.size(); ++i) {
            const AUDIOSamplerSlotInfo& slot = m_samplers.entries[i];
            // A slot whose current item is out of range, or has no title, is listed with its
            // number and no name.
            const QString name
                = slot.current >= 0 && slot.current < slot.titles.size() ? slot.titles[slot.current] : QString();
            entries.append({QString::number(i + 1) + QStringLiteral(": ") + name, QVariant(i + 1)});
            if (m_samplers.changedSlot == i + 1)
                checked = QVariant(i + 1);
        }
        const QVariant chosen = chooseFrom(this, entries, checked, false);
        if (!chosen.isValid())
            return false;
        value.kind = CONTROL_SET;
        value.number = chosen.toInt();
        return true;
    }
    case A::show_popup_sample_select:
    case A::show_popup_sample_load:
        return false;
    case A::resetBPM:
        if (!m_media.path.isEmpty() && m_media.bpm > 0)
            value.text = m_media.path;
        return true;
    case A::moveGrid:
        value.kind = m_records[DefaultRecord].value.kind;
        value.number = m_records[DefaultRecord].value.number * m_beatJumpMultiplier;
        // The first step goes out with the press itself; the timer repeats it every 50 ms through
        // moveGridRepeat until the release stops it.
        m_moveGridTimer.start(50);
        return true;
    case A::double_bpm:
    case A::divide_bpm:
    case A::modify_bpm:
        value.text = m_media.path;
        value.extra = QVariant(float(m_media.bpm));
        return true;
    case A::snap_size: {
        const QList<std::pair<QString, QVariant>> entries {{QStringLiteral("1"), 1.0}, {QStringLiteral("1/ 2"), 0.5},
            {QStringLiteral("1/ 4"), 0.25}, {QStringLiteral("1/ 8"), 0.125}, {QStringLiteral("1/ 16"), 0.0625},
            {QStringLiteral("1/ 32"), 0.03125}, {tr("disabled"), QVariant(0)}};
        // A size of 0.0 means snapping is off, which the menu lists as the integer 0, so it is
        // turned into the listed form for the tick. The other sizes are powers of two and compare
        // exactly.
        QVariant current = m_snapSize == 0.0 ? QVariant(0) : QVariant(m_snapSize);
        const QVariant chosen = chooseFrom(this, entries, current, true);
        if (!chosen.isValid())
            return false;
        record.channel = 0;
        value.number = chosen.toDouble();
        return true;
    }
    case A::reset_first_beat_notPlaying:
        // deckChannel is tested first, which keeps the index into the four-deck array between 0
        // and 3.
        if (deckChannel && m_deckPlaying[size_t(record.channel - 1)]) {
            const UIDJError refusal(DJERROR_NOTICE,
                tr("Playing Deck %1, Stop deck to set First Beat position!").arg(record.channel), 95, record.channel);
            emit send_error(DJERROR_NOTICE, record.channel, QVariant::fromValue(refusal));
            return false;
        }
        return true;
    case A::autoloop: {
        const QVariant chosen = chooseFrom(this,
            {{QStringLiteral("AUTO LOOP"), QVariant(true)}, {QStringLiteral("MANUAL LOOP"), QVariant(false)}},
            QVariant(m_autoloop), true);
        if (!chosen.isValid())
            return false;
        value.number = chosen.toBool() ? 1 : 0;
        return true;
    }
    case A::BeatgridMode: {
        const auto types = global_settings.general.get().bpmType;
        // Type 1 is ticked as linear and other types as dynamic. Without a deck channel there is
        // no stored type to read, and linear is ticked.
        const bool linear = !deckChannel || types[size_t(record.channel - 1)] == 1;
        const QVariant chosen = chooseFrom(
            this, {{tr("Linear"), QVariant(1.0)}, {tr("Dynamic"), QVariant(2.0)}}, QVariant(linear ? 1.0 : 2.0), true);
        if (!chosen.isValid())
            return false;
        value.number = chosen.toDouble();
        if (!m_media.path.isEmpty() && m_media.bpm > 0)
            value.text = m_media.path;
        return true;
    }
    case A::MoveDownbeat:
        value.kind = m_records[DefaultRecord].value.kind;
        value.number = m_records[DefaultRecord].value.number;
        return true;
    default:
        return true;
    }
}

void button_view::mouseReleaseEvent(QMouseEvent* event)
{
    // clicked() is emitted for a mouse button without an action; one with an action reports
    // through do_action instead. The left button is tested against the double-click record, as
    // mousePressEvent does.
    if (eventHasNoAction(event, event->button() == Qt::LeftButton)) {
        emit clicked();
        DJWidget::mouseReleaseEvent(event);
        return;
    }
    // No press is open: learn mode refused it, or leaveEvent has cleared the flag since.
    if (!m_pressed)
        return;
    m_pressed = false;
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 0;
    if (button != m_lastButton)
        return;
    ActionRecord& record = m_records[button == 1 ? LeftRecord : RightRecord];
    if (record.action == A::midi_signal)
        return;
    const bool learning = isLearnMode(LEARN_MODE_CONTROL);
    if (m_selectable) {
        if (inReleaseRepaintList(record.action))
            m_dirty = true;
        if (record.action == A::toggle_sampler_quantization) {
            record.value.number = m_lit ? 0 : 1;
            m_dirty = true;
            record.value.pressed = false;
            if (record.value.temporary && !learning)
                emit do_action(record.action, record.channel, record.value);
            return;
        }
    }
    event->accept();
    // Window actions go out here for the first time, with pressed still true, since the line that
    // clears it comes later.
    if (isWindowAction(record.action)) {
        if (learning)
            learnReport(record);
        else
            emit do_action(record.action, record.channel, record.value);
        return;
    }
    record.value.pressed = false;
    if (record.action == A::moveGrid)
        m_moveGridTimer.stop();
    if (record.action == A::pitch && m_pitchTimer.isActive())
        m_pitchTimer.stop();
    // A temporary value lasts while the button is held, so its end has to be sent too, with
    // pressed false. For other values the press was the whole action.
    if (record.value.temporary && !learning)
        emit do_action(record.action, record.channel, record.value);
}

// A touch acts as a left click at its first point. Begin and end are accepted so that Qt goes on
// sending this touch here and does not make mouse events from it as well, which would press the
// button a second time. Moves of the finger go to the base class.
bool button_view::event(QEvent* event)
{
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchEnd) {
        auto* touch = static_cast<QTouchEvent*>(event);
        // A touch event can come without points, and first() on an empty list is not allowed, so a
        // default point is used instead.
        const QEventPoint point = touch->points().isEmpty() ? QEventPoint() : touch->points().first();
        const QPointF local = point.position().toPoint();
        const QPointF global = point.globalPosition().toPoint();
        if (event->type() == QEvent::TouchBegin) {
            global_settings.touchInput = true;
            m_touchPressed = true;
            QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                touch->modifiers(), QPointingDevice::primaryPointingDevice());
            handleClick(&press, false);
        } else {
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                touch->modifiers(), QPointingDevice::primaryPointingDevice());
            mouseReleaseEvent(&release);
            m_touchPressed = false;
        }
        event->accept();
        return true;
    }
    return DJWidget::event(event);
}

// The hover flag is not set here: paintEvent reads it from WA_UnderMouse, and marking the button
// dirty is enough to bring that paint about.
void button_view::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    m_dirty = true;
    DJWidget::enterEvent(event);
}

// Forgets a held press, so a later release is ignored and pitch_timer_timedout sends nothing more.
void button_view::leaveEvent(QEvent* event)
{
    m_pressed = false;
    m_dirty = true;
    DJWidget::leaveEvent(event);
}

// Repeats the pitch action every 100 ms while the button is held. The flag is tested because the
// timer can still be running after leaveEvent has cleared it.
void button_view::pitch_timer_timedout()
{
    const ActionRecord& record = m_records[DefaultRecord];
    if (m_pressed && record.action == A::pitch)
        emit do_action(record.action, record.channel, record.value);
}

void button_view::moveGridRepeat()
{
    const ActionRecord& record = m_records[DefaultRecord];
    emit do_action(A::moveGrid, record.channel, record.value);
}

void button_view::midi_signal_timer_timedout()
{
    light(false);
}

// ---------------------------------------------------------------------------------------
// Painting

int button_view::paintState() const
{
    // The results are 0 normal, 1 hovered, 2 pressed, 4 lit, 5 lit and hovered, 6 lit and pressed;
    // 3 is not returned. A partner lends its hover and press, so the two buttons react together,
    // and a lit partner makes a selectable unlit button look pressed.
    const bool partnerHovered = m_partner && m_partner->m_hovered;
    const bool partnerPressed = m_partner && m_partner->m_pressed;
    const bool H = m_hovered || partnerHovered;
    const bool P = m_pressed || partnerPressed;
    const bool PL = m_partner && m_partner->m_lit && m_selectable;
    if (m_lit) {
        if (H && !P)
            return 5;
        // A lit selectable button rests in state 6, so its ordinary lit look is the
        // selected-pressed artwork, which falls back to the selected one when it is missing.
        return (m_selectable || P) ? 6 : 4;
    }
    if (P || PL)
        return 2;
    return H ? 1 : 0;
}

void button_view::paintEvent(QPaintEvent* event)
{
    const A action = getDefaultAction();
    // Here the choice box covers the button, so the button draws nothing of its own. The effect
    // box is brought to the button's size at this point if the two have come apart.
    if (action == A::effect_select || action == A::set_deck_mode || action == A::set_number_of_sampler_pages) {
        if (action == A::effect_select && m_combo && m_combo->getComboBox()->size() != size())
            m_combo->getComboBox()->resize(size());
        DJWidget::paintEvent(event);
        return;
    }
    // Has to come before paintState(), which reads m_hovered. The partner reads it as well when it
    // paints.
    m_hovered = testAttribute(Qt::WA_UnderMouse);
    const bool H = m_hovered || (m_partner && m_partner->m_hovered);
    const bool P = m_pressed || (m_partner && m_partner->m_pressed);
    const bool PL = m_partner && m_partner->m_lit && m_selectable;
    const int state = paintState();

    QPainter painter(this);
    const PaintHook& hook = m_hooks[size_t(state)];
    if (hook)
        hook(this, &painter);

    // Indexed by paintState(). The entry for state 3, which does not occur, keeps 4 to 6 in their
    // places.
    static constexpr Look kStateLook[] = {Normal, Hover, Pressed, Normal, Selected, SelectedHover, SelectedPressed};
    if (m_colourMode) {
        // With a hook the fill is drawn one pixel in from the edge, which leaves a border painted
        // by the hook visible.
        const QRect area = hook ? rect().adjusted(1, 1, -1, -1) : rect();
        const QColor fill = m_highlight ? QColor(global_settings.isAlternatePalette() ? "#5632ed" : "#00a4ff")
                                        : m_colours[size_t(kStateLook[state])];
        if (fill.isValid())
            painter.fillRect(area, fill);
        paintWash(painter);
        return;
    }
    const bool light = global_settings.isLightTheme();
    // A missing or invalid renderer sends the painting on to the images. A button with PNG artwork
    // depends on this, because a palette change runs load() on it too and leaves it with empty
    // renderers.
    QSvgRenderer* renderer = m_svg ? (light ? m_svgLight.get() : m_svg.get()) : nullptr;
    if (renderer && renderer->isValid()) {
        if (m_lit) {
            const Look look = H ? SelectedHover : ((m_selectable || P) ? SelectedPressed : Selected);
            paintSvgElement(painter, *renderer, m_svgKeys[light ? 1 : 0], m_svgNames[look], m_svgBounds[look]);
        } else if (m_syncEngaged) {
            // Reached when sync is engaged but the lamp is off. These two elements are drawn over
            // the full button, since load() keeps no bounds for them.
            paintSvgElement(painter, *renderer, m_svgKeys[light ? 1 : 0],
                (m_syncLit || m_syncThisDeck) ? QStringLiteral("selected1") : QStringLiteral("selected2"), rect());
        } else {
            const Look look = (P || PL) ? Pressed : (H ? Hover : Normal);
            paintSvgElement(painter, *renderer, m_svgKeys[light ? 1 : 0], m_svgNames[look], m_svgBounds[look]);
        }
        paintWash(painter);
        return;
    }
    const QImage* image = nullptr;
    if (m_lit)
        image = &m_images[(m_selectable || P) ? SelectedPressed : (H ? SelectedHover : Selected)];
    else if (m_syncEngaged)
        image = &m_syncImages[(m_syncLit || m_syncThisDeck) ? 0 : 1];
    else
        image = &m_images[(P || PL) ? Pressed : (H ? Hover : Normal)];
    // Returns before the tint is drawn, so a button without artwork does not show a bare mask.
    if (image->isNull() || image->width() < 1)
        return;
    // The tint goes beneath the image and shows where the image is transparent.
    if (!m_tintedMask.isNull())
        painter.drawImage(rect(), m_tintedMask);
    painter.drawImage(rect(), *image);
    paintWash(painter);
}

void button_view::paintSvgElement(
    QPainter& painter, QSvgRenderer& renderer, size_t documentKey, const QString& element, const QRectF& bounds)
{
    // One bitmap per document, element, place, size and pixel ratio, shared by every button
    // that shows it; drawing the document anew on every paint was most of a repaint.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    // Whatever affects the pixels has to be part of both this struct and the key below, or an
    // outdated bitmap would be shown. The first test saves building the key when nothing has
    // changed, and the member keeps the bitmap alive even after QPixmapCache has dropped its
    // entry.
    const SvgElementShown shown {documentKey, element, bounds, size(), ratio};
    if (!m_svgElementBitmap.isNull() && shown == m_svgElementShown) {
        painter.drawPixmap(0, 0, m_svgElementBitmap);
        return;
    }
    const QString key = QStringLiteral("button_view/%1/%2/%3,%4,%5,%6/%7x%8@%9")
                            .arg(documentKey)
                            .arg(element)
                            .arg(bounds.x())
                            .arg(bounds.y())
                            .arg(bounds.width())
                            .arg(bounds.height())
                            .arg(width())
                            .arg(height())
                            .arg(ratio);
    QPixmap bitmap;
    if (!QPixmapCache::find(key, &bitmap)) {
        bitmap = drawnBitmap(
            size(), ratio, [&](QPainter& onImage) { renderer.render(&onImage, element, bounds); });
        QPixmapCache::insert(key, bitmap);
    }
    m_svgElementShown = shown;
    m_svgElementBitmap = bitmap;
    painter.drawPixmap(0, 0, bitmap);
}

// Marks buttons while controls are being learned: the mappable colour wins over the learnable one,
// and a button that is neither gets no wash. An alpha of 100 out of 255 lets the artwork show
// through.
void button_view::paintWash(QPainter& painter)
{
    if (!isLearnMode(LEARN_MODE_CONTROL))
        return;
    const bool light = global_settings.isLightTheme();
    if (m_mappable)
        painter.fillRect(rect(), light ? QColor(255, 0, 255, 100) : QColor(0, 255, 0, 100));
    else if (m_learnable)
        painter.fillRect(rect(), light ? QColor(0, 0, 255, 100) : QColor(255, 255, 0, 100));
}

void button_view::resizeEvent(QResizeEvent* event)
{
    if (m_label)
        m_label->setGeometry(0, 0, width(), height());
    DJWidget::resizeEvent(event);
}

void button_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_SKIN)
        rebuildTint();
}

// Builds an image of one colour cut to the shape of m_colourMask. Channels 1 and 2 take their
// colour from the settings; other channels get black on the light theme and white otherwise. The
// result has the current size of the button, so it has to be built again after a resize.
void button_view::rebuildTint()
{
    if (m_colourMask.isNull() || size().isEmpty())
        return;
    QBitmap mask(size());
    // color0 counts as transparent in a mask, so the parts that the drawing below leaves untouched
    // are cut away.
    mask.fill(Qt::color0);
    {
        // The inner block ends the painter before the mask is used, as a bitmap should not be read
        // while a painter is still active on it.
        QPainter painter(&mask);
        painter.drawPixmap(mask.rect(), m_colourMask);
    }
    QPixmap tint(size());
    const auto tints = global_settings.deckTintColors.get();
    const int channel = m_records[DefaultRecord].channel;
    if (channel == 1 || channel == 2)
        tint.fill(tints[size_t(channel - 1)]);
    else
        tint.fill(global_settings.isLightTheme() ? Qt::black : Qt::white);
    tint.setMask(mask);
    m_tintedMask = tint.toImage();
    repaint();
}

// Scales from the base geometry rather than the current one, so rounding does not add up over
// several resizes. A base x of 33 at factor 1.5 gives 49.5 and is cut to 49; back at factor 1 it
// is 33 again. The tint is rebuilt last because it needs the new size.
void button_view::resize_received(float fx, float fy)
{
    setGeometry(int(std::trunc(float(m_basePos.x()) * fx)), int(std::trunc(float(m_basePos.y()) * fy)),
        int(std::trunc(float(m_baseSize.width()) * fx)), int(std::trunc(float(m_baseSize.height()) * fy)));
    if (!m_shape.isNull()) {
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.drawPixmap(shape.rect(), m_shape);
        // The painter has to finish before the bitmap becomes the widget's mask. Pixels left at
        // color0 then lie outside the widget: they are not drawn and take no clicks.
        painter.end();
        setMask(shape);
    }
    if (m_label)
        m_label->resize_received(fx, fy);
    rebuildTint();
}

} // namespace dj::view
