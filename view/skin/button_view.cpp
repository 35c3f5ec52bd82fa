#include "view/skin/button_view.h"

#include "core/GetSeconds.h"
#include "core/alert.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinLog.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SkinServices.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/ButtonViewComboBox.h"
#include "view/widgets/SuperBox.h"
#include "view/widgets/SvgButton.h"

#include <QActionGroup>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointingDevice>
#include <QSvgRenderer>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

namespace dj::view {

const std::array<int, 3> unlearnableButton {int(UIActionEnum::sample_load), int(UIActionEnum::sample_save), 273};

namespace {

using A = UIActionEnum;

bool between(A action, int low, int high)
{
    return int(action) >= low && int(action) <= high;
}

// Actions whose press marks a selectable button dirty.
bool inPressRepaintList(A a)
{
    static constexpr int kSingles[] = {1, 18, 21, 34, 41, 42, 44, 45, 47, 48, 62, 63, 64, 82, 86, 87, 89, 90, 92, 93,
        96, 108, 111, 122, 134, 158, 167, 172, 175, 176, 180, 183, 190, 192, 193, 201, 233, 234, 236, 237, 248, 250,
        254, 270};
    return std::find(std::begin(kSingles), std::end(kSingles), int(a)) != std::end(kSingles) || between(a, 10, 15)
        || between(a, 27, 32) || between(a, 53, 60) || between(a, 75, 78) || between(a, 125, 127)
        || between(a, 205, 207) || between(a, 214, 218) || between(a, 220, 225) || between(a, 228, 231);
}

bool inReleaseRepaintList(A a)
{
    return inPressRepaintList(a) && a != A::loop_length && a != A::loop_shift && a != A::shift_cue_panel
        && a != A::set_next_sampler_page;
}

bool isWindowAction(A a)
{
    return a == A::minimize || a == A::maximize || a == A::full_screen || a == A::about || a == A::settings;
}

bool isUnlearnable(A a)
{
    return std::find(unlearnableButton.begin(), unlearnableButton.end(), int(a)) != unlearnableButton.end();
}

bool isChoiceBoxAction(A a)
{
    return a == A::effect_select || a == A::sampler_quantization_size || a == A::set_deck_mode
        || a == A::set_number_of_sampler_pages;
}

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
QVariant chooseFrom(QWidget* parent, const QList<std::pair<QString, QVariant>>& entries, const QVariant& checked,
    bool styled)
{
    QMenu menu(parent);
    if (styled)
        menu.setStyleSheet(styledMenuSheet());
    for (const auto& [text, data] : entries) {
        QAction* entry = menu.addAction(text);
        entry->setCheckable(true);
        entry->setData(data);
        entry->setChecked(data == checked);
    }
    const QPoint at = QCursor::pos();
    QAction* chosen = SkinPrompt::instance().execMenu(menu, at);
    return chosen ? chosen->data() : QVariant();
}

} // namespace

button_view::button_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
{
    m_pitchTimer.setSingleShot(false);
    m_pitchTimer.setInterval(100);
    m_midiSignalTimer.setSingleShot(true);
    m_midiSignalTimer.setInterval(100);
    if (!descriptor.isEmpty())
        loadEverything(descriptor);
    m_learnable = !isUnlearnable(getDefaultAction());
    m_mappable = SkinServices::instance().isMappable && SkinServices::instance().isMappable(getDefaultAction());
    connect(&global_settings, &app_settings::mapping_mode_changed, this, &button_view::received_mapping_mode_changed);
    m_light = global_settings.isLightTheme();
}

button_view::~button_view()
{
    if (m_moveGridTimer.isActive())
        m_moveGridTimer.stop();
    m_moveGridTimer.disconnect(this);
}

void button_view::warnOnce(const QString& message)
{
    if (m_warned)
        return;
    m_warned = true;
    qCWarning(lcSkin).noquote() << message;
}

QString button_view::labelDescriptor(const QString& descriptor)
{
    const QStringList f = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (field(f, 4).isEmpty())
        return {};
    QString text = QStringLiteral("0;") + field(f, 1) + QStringLiteral(";1;") + field(f, 4) + QLatin1Char(';')
        + field(f, 5) + QLatin1Char(';') + field(f, 6) + QStringLiteral(";0;1;") + field(f, 11) + QLatin1Char(';')
        + field(f, 7) + QLatin1Char(';') + field(f, 8) + QStringLiteral(";0;0");
    if (f.size() >= 13)
        text += QLatin1Char(';') + field(f, 12);
    return text;
}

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
        if (record.action == A::nothing && !field(f, 2).isEmpty())
            warnOnce(QStringLiteral("button action unknown: ") + descriptor);
        m_records.fill(record);
        if (record.action == A::hot_cue)
            m_records[RightRecord].action = A::nothing;
    } else {
        warnOnce(QStringLiteral("button descriptor has fewer than 4 fields: ") + descriptor);
    }

    const A action = getDefaultAction();
    const QString look = field(f, 0);
    if (!look.isEmpty() && !isChoiceBoxAction(action)) {
        const QString svgPath = QString::fromLatin1(kSvgRoot) + look + QStringLiteral(".svg");
        if (look.startsWith(QLatin1Char('#'))) {
            loadColours(look);
        } else if (QFile::exists(svgPath)) {
            m_svg = std::make_shared<QSvgRenderer>();
            m_svgLight = std::make_shared<QSvgRenderer>();
            load(svgPath);
            if (!m_svg->isValid())
                warnOnce(QStringLiteral("button SVG unreadable: ") + svgPath);
        } else {
            loadImages(QString::fromLatin1(kImageRoot) + look);
        }
    }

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
    case A::toggle_stem:
        m_lit = true;
        emit toggled(true);
        m_dirty = true;
        break;
    default:
        break;
    }

    const QString labelText = labelDescriptor(descriptor);
    if (!labelText.isEmpty()) {
        delete m_label;
        m_label = new textzone_view(this, labelText, false);
        if (f.size() >= 14) {
            bool ok = false;
            const int x = field(f, 13).toInt(&ok);
            m_label->setOffsets(ok ? x : 0, 0);
        }
        m_label->setGeometry(field(f, 9).toInt(), field(f, 10).toInt(), field(f, 7).toInt(), field(f, 8).toInt());
        m_label->show();
    }

    connect(&global_settings, &app_settings::settings_changed, this, &button_view::app_settings_changed,
        Qt::UniqueConnection);
    connect(&m_pitchTimer, &QTimer::timeout, this, &button_view::pitch_timer_timedout, Qt::UniqueConnection);
    if (action == A::midi_signal)
        connect(&m_midiSignalTimer, &QTimer::timeout, this, &button_view::midi_signal_timer_timedout,
            Qt::UniqueConnection);
    m_beatJumpMultiplier = 1.0;
    m_deckMode = 0;
    m_partner = nullptr;
    m_dirty = true;
    if (action == A::moveGrid)
        connectGrid();
}

void button_view::loadColours(const QString& list)
{
    m_colourMode = true;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const QStringList parts = list.split(QLatin1Char('#'));
    // Part k (from 1): normal, selected, hover, selected-hover, pressed, selected-pressed.
    static constexpr Look kOrder[] = {Normal, Selected, Hover, SelectedHover, Pressed, SelectedPressed};
    m_colours.fill(QColor());
    for (int k = 1; k < parts.size() && k <= 6; ++k) {
        QColor colour(QLatin1Char('#') + parts[k]);
        if (!colour.isValid())
            warnOnce(QStringLiteral("button colour unreadable: #") + parts[k]);
        if (global_settings.isLightTheme())
            global_settings.convertColorToLightTheme(colour);
        m_colours[size_t(kOrder[k - 1])] = colour;
    }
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
    if (global_settings.isLightTheme()) {
        for (QImage& image : m_images)
            image.invertPixels();
        for (QImage& image : m_syncImages)
            image.invertPixels();
    }
    if (m_images[Normal].isNull())
        warnOnce(QStringLiteral("button image missing: ") + base + QStringLiteral("_normal.png"));
    else
        setFixedSize(m_images[Normal].size());
    m_selectable = !(m_images[Selected].isNull() && m_images[SelectedHover].isNull()
        && m_images[SelectedPressed].isNull());
}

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
            if (!bytes.isEmpty())
                m_svgSource = bytes;
        }
    }
    if (!m_svgSource.isEmpty()) {
        QByteArray copy = SvgButton::applyPalette(m_svgSource, global_settings.isAlternatePalette());
        m_svg->load(copy);
        if (getDefaultAction() != A::sync && getDefaultAction() != A::select)
            global_settings.convertHexColorsToLightTheme(copy);
        m_svgLight->load(copy);
    }
    auto has = [&](const char* id) { return m_svg->elementExists(QString::fromLatin1(id)); };
    m_svgNames[Normal] = QStringLiteral("normal");
    m_svgNames[Hover] = has("hover") ? QStringLiteral("hover") : m_svgNames[Normal];
    m_svgNames[Pressed] = has("pressed") ? QStringLiteral("pressed") : m_svgNames[Hover];
    const bool selected = has("selected");
    if (selected) {
        m_svgNames[Selected] = QStringLiteral("selected");
        m_svgNames[SelectedHover] = has("selected_hover") ? QStringLiteral("selected_hover") : m_svgNames[Selected];
        m_svgNames[SelectedPressed] =
            has("selected_pressed") ? QStringLiteral("selected_pressed") : m_svgNames[Selected];
    }
    for (size_t i = 0; i < m_svgNames.size(); ++i)
        m_svgBounds[i] = m_svgNames[i].isEmpty() ? QRectF() : m_svg->boundsOnElement(m_svgNames[i]);
    if (!reload) {
        m_selectable = selected;
        m_dirty = true;
    }
}

void button_view::initConnections(GUIView* hub)
{
    connect(hub, &GUIView::updateColors, this, [this] { load(QString()); });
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
    connect(hub, &GUIView::vsyncUpdate, this, &button_view::repaint_if_needed, Qt::DirectConnection);
    if (m_combo)
        if (auto* box = qobject_cast<SuperBox*>(m_combo->getComboBox()))
            connect(hub, &GUIView::vsyncUpdate, box, &SuperBox::showPopupIfNeeded);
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

void button_view::connectGrid()
{
    connect(&m_moveGridTimer, &QTimer::timeout, this, &button_view::moveGridRepeat,
        Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

void button_view::setPaintHook(int state, PaintHook hook)
{
    if (state >= 0 && state < 8)
        m_hooks[size_t(state)] = std::move(hook);
}

void button_view::setLit(bool lit)
{
    if (lit != m_lit) {
        m_lit = lit;
        m_dirty = true;
    }
}

void button_view::setHighlight(bool on)
{
    if (on != m_highlight) {
        m_highlight = on;
        m_dirty = true;
    }
}

void button_view::setDeckPlaying(int deck, bool playing)
{
    if (deck >= 1 && deck <= 4)
        m_deckPlaying[size_t(deck - 1)] = playing;
}

void button_view::received_mapping_mode_changed(MappingData*)
{
    m_mappable = SkinServices::instance().isMappable && SkinServices::instance().isMappable(getDefaultAction());
}

void button_view::repaint_if_needed()
{
    if (m_dirty) {
        update();
        m_dirty = false;
    }
}

void button_view::received_audio_position_changed(AUDIOEnum, int, QVariant) { }

void button_view::received_audio_property_changed(AUDIOEnum, int, QVariant) { }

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
    if (learning && isUnlearnable(record.action))
        return;
    m_pressed = true;
    if (record.action == A::midi_signal)
        return;
    if (m_selectable) {
        if (inPressRepaintList(record.action))
            m_dirty = true;
        if (record.action == A::toggle_sampler_quantization) {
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
    if (record.action != A::loop_slice)
        emit do_action(record.action, record.channel, record.value);
}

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
        static const char* const kSizes[] = {"1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32",
            "64"};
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
            ? SkinPrompt::instance().getSaveFileName(this, tr("Save sample"), get_samples_directory(),
                  tr("Wave files (*.wav)"))
            : SkinPrompt::instance().getOpenFileName(this, tr("Load sample"), get_samples_directory(), QString());
        if (path.isEmpty())
            return false;
        value.extra = save && !path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)
            ? QVariant(path + QStringLiteral(".wav"))
            : QVariant(path);
        return true;
    }
    case A::sample_select: {
        if (m_samplers.entries.isEmpty())
            return true;
        QList<std::pair<QString, QVariant>> entries;
        QVariant checked;
        for (int i = 0; i < m_samplers.entries.size(); ++i) {
            const AUDIOSamplerSlotInfo& slot = m_samplers.entries[i];
            const QString name = slot.current >= 0 && slot.current < slot.titles.size() ? slot.titles[slot.current]
                                                                                        : QString();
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
        QVariant current = m_snapSize == 0.0 ? QVariant(0) : QVariant(m_snapSize);
        const QVariant chosen = chooseFrom(this, entries, current, true);
        if (!chosen.isValid())
            return false;
        record.channel = 0;
        value.number = chosen.toDouble();
        return true;
    }
    case A::reset_first_beat_notPlaying:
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
        const bool linear = !deckChannel || types[size_t(record.channel - 1)] == 1;
        const QVariant chosen = chooseFrom(this, {{tr("Linear"), QVariant(1.0)}, {tr("Dynamic"), QVariant(2.0)}},
            QVariant(linear ? 1.0 : 2.0), true);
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
    if (eventHasNoAction(event, event->button() == Qt::LeftButton)) {
        emit clicked();
        DJWidget::mouseReleaseEvent(event);
        return;
    }
    if (!m_pressed)
        return;
    m_pressed = false;
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 0;
    if (button != m_lastButton)
        return;
    ActionRecord& record = m_records[button == 1 ? LeftRecord : RightRecord];
    if (record.action == A::midi_signal || record.action == A::loop_slice)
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
    if (record.value.temporary && !learning)
        emit do_action(record.action, record.channel, record.value);
}

bool button_view::event(QEvent* event)
{
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchEnd) {
        auto* touch = static_cast<QTouchEvent*>(event);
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

void button_view::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    m_dirty = true;
    DJWidget::enterEvent(event);
}

void button_view::leaveEvent(QEvent* event)
{
    m_pressed = false;
    m_dirty = true;
    DJWidget::leaveEvent(event);
}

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
    setLit(false);
}

// ---------------------------------------------------------------------------------------
// Painting

int button_view::paintState() const
{
    const bool partnerHovered = m_partner && m_partner->m_hovered;
    const bool partnerPressed = m_partner && m_partner->m_pressed;
    const bool H = m_hovered || partnerHovered;
    const bool P = m_pressed || partnerPressed;
    const bool PL = m_partner && m_partner->m_lit && m_selectable;
    if (m_lit) {
        if (H && !P)
            return 5;
        return (m_selectable || P) ? 6 : 4;
    }
    if (P || PL)
        return 2;
    return H ? 1 : 0;
}

void button_view::paintEvent(QPaintEvent* event)
{
    const A action = getDefaultAction();
    if (action == A::effect_select || action == A::set_deck_mode || action == A::set_number_of_sampler_pages) {
        if (action == A::effect_select && m_combo && m_combo->getComboBox()->size() != size())
            m_combo->getComboBox()->resize(size());
        DJWidget::paintEvent(event);
        return;
    }
    m_hovered = testAttribute(Qt::WA_UnderMouse);
    const bool H = m_hovered || (m_partner && m_partner->m_hovered);
    const bool P = m_pressed || (m_partner && m_partner->m_pressed);
    const bool PL = m_partner && m_partner->m_lit && m_selectable;
    const int state = paintState();

    QPainter painter(this);
    const PaintHook& hook = m_hooks[size_t(state)];
    if (hook)
        hook(this, &painter);

    static constexpr Look kStateLook[] = {Normal, Hover, Pressed, Normal, Selected, SelectedHover, SelectedPressed};
    if (m_colourMode) {
        const QRect area = hook ? rect().adjusted(1, 1, -1, -1) : rect();
        const QColor fill = m_highlight ? QColor(global_settings.isAlternatePalette() ? "#5632ed" : "#00a4ff")
                                        : m_colours[size_t(kStateLook[state])];
        if (fill.isValid())
            painter.fillRect(area, fill);
        paintWash(painter);
        return;
    }
    QSvgRenderer* renderer = m_svg ? (global_settings.isLightTheme() ? m_svgLight.get() : m_svg.get()) : nullptr;
    if (renderer && renderer->isValid()) {
        if (m_lit) {
            const Look look = H ? SelectedHover : ((m_selectable || P) ? SelectedPressed : Selected);
            renderer->render(&painter, m_svgNames[look], m_svgBounds[look]);
        } else if (m_syncEngaged) {
            renderer->render(&painter,
                (m_syncLit || m_syncThisDeck) ? QStringLiteral("selected1") : QStringLiteral("selected2"), rect());
        } else {
            const Look look = (P || PL) ? Pressed : (H ? Hover : Normal);
            renderer->render(&painter, m_svgNames[look], m_svgBounds[look]);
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
    if (image->isNull() || image->width() < 1)
        return;
    if (!m_tintedMask.isNull())
        painter.drawImage(rect(), m_tintedMask);
    painter.drawImage(rect(), *image);
    paintWash(painter);
}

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

void button_view::rebuildTint()
{
    if (m_colourMask.isNull() || size().isEmpty())
        return;
    QBitmap mask(size());
    mask.fill(Qt::color0);
    {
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

void button_view::resize_received(float fx, float fy)
{
    setGeometry(int(std::trunc(float(m_basePos.x()) * fx)), int(std::trunc(float(m_basePos.y()) * fy)),
        int(std::trunc(float(m_baseSize.width()) * fx)), int(std::trunc(float(m_baseSize.height()) * fy)));
    if (!m_shape.isNull()) {
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.drawPixmap(shape.rect(), m_shape);
        painter.end();
        setMask(shape);
    }
    if (m_label)
        m_label->resize_received(fx, fy);
    rebuildTint();
}

} // namespace dj::view
