// The skin gallery: a hub window holding every element kind of the skin in fixed states,
// driven by engine messages as the program drives them, written once per theme as
// <out>/skin-<view>-<theme>.png. With --verify the written files are checked: the
// window's size and more than one colour.
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SvgView.h"
#include "view/skin/button_view.h"
#include "view/skin/logo_view.h"
#include "view/skin/slider_view.h"
#include "view/skin/songpos_view.h"
#include "view/skin/textzone_view.h"
#include "view/skin/visual_view.h"
#include "view/widgets/ButtonViewComboBox.h"
#include "view/widgets/SuperBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using dj::global_settings;
using dj::view::button_view;

namespace {

// Logical size of the gallery windows. Pictures are measured in device pixels, so main()
// multiplies this by the window's pixel ratio before comparing: 900x420 becomes 1800x840 at ratio
// 2.
constexpr QSize kWindowSize(900, 420);

// Instead of running the close confirmation, keeps a picture of it.
class CapturingPrompt : public dj::view::SkinPrompt
{
public:
    // Stays null if no message box was requested, which main() treats as a failed check.
    QImage captured;
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        // The box is never shown, so it has to be given its proper size before it is grabbed.
        box.adjustSize();
        captured = box.grab().toImage();
        return nullptr; // Cancel: the window stays
    }
};

// Sends a press with no release after it, so the widget is still in its pressed state when the
// window is grabbed. sendEvent() delivers at once, which is why the event can live on the stack.
// For a 60x24 button the local point is (30, 12).
void press(QWidget* widget)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(
        QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The colour is converted when the label is made, so the theme must be chosen before any
    // window is built.
    label->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("color: #b3b3b3;")));
    return label;
}

// One row of a look in four states: normal, hover, pressed, lit.
void addStates(
    QGridLayout* grid, int row, const QString& name, const QString& descriptor, QWidget* parent, const QSize& size)
{
    // Column 0 holds the name, and columns 1 to 4 hold the states in the order of the loop.
    grid->addWidget(caption(name, parent), row, 0);
    for (int state = 0; state < 4; ++state) {
        auto* button = new button_view(parent, descriptor);
        // Equal minimum and maximum sizes mean the button has already fixed its own size. The size
        // argument is a fallback for looks that leave it open.
        if (button->minimumSize() != button->maximumSize())
            button->setFixedSize(size);
        grid->addWidget(button, row, state + 1);
        // No real pointer is over the window, so hover is set as an attribute, a press is sent as
        // an event, and the lit state comes from a play-state message. State 0 is left untouched.
        if (state == 1)
            button->setAttribute(Qt::WA_UnderMouse, true);
        else if (state == 2)
            press(button);
        else if (state == 3)
            button->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(0));
    }
}

// A window of one element family on the gallery background.
std::unique_ptr<dj::view::GUIView> familyWindow(const std::function<void(QGridLayout*, QWidget*)>& fill)
{
    auto hub = std::make_unique<dj::view::GUIView>();
    auto* central = new QWidget(hub.get());
    central->setObjectName(QStringLiteral("galleryBackground"));
    // Style sheets also reach child widgets. The object name in the selector keeps this background
    // on the central widget, away from the views under test.
    central->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("QWidget#galleryBackground { background: #0d0d0d; }")));
    central->setAttribute(Qt::WA_StyledBackground);
    hub->setCentralWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setHorizontalSpacing(16);
    // The grid must be filled before the stretches are set and the widgets connected, since both
    // steps work on what fill() has added.
    fill(grid, central);
    // rowCount() is the index just past the last row, so this gives the spare height to an empty
    // row and keeps the content at the top. With content in row 0 alone, row 1 takes the stretch.
    // The columns work the same way.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(grid->columnCount(), 1);
    hub->connectAllDJWidgets(hub.get());
    hub->resize(kWindowSize);
    return hub;
}

// The buttons' window: every look in its states, choice boxes, SVG views and captions.
void fillButtons(QGridLayout* grid, QWidget* central)
{
    const QString font = QStringLiteral("Roboto,-1,11,5,75,0,0,0,0,0");

    // All three looks name the play action, so the same play-state message in addStates() can
    // light each of them.
    addStates(grid, 0, "colour",
        "#191919#60b1d6#2b2b2b#66e2ff#141414;1;play;0;PLAY;#b3b3b3;" + font + ";60;24;0;0;center", central,
        QSize(60, 24));
    addStates(grid, 1, "image", "gallery/cue;1;play;0", central, QSize(48, 24));
    addStates(grid, 2, "svg", "gallery/toggle;1;play;0", central, QSize(60, 24));

    // Learn wash: a learnable button rendered while learn mode is on.
    grid->addWidget(caption("learn", central), 3, 0);
    {
        // learnMode is global. It is on just long enough to grab this one button, and has to be
        // off again before the window is painted, or the wash could reach the other buttons too.
        global_settings.learnMode = dj::LEARN_MODE_CONTROL;
        // Has no parent and lives on the stack. The grid receives a label with its picture, which
        // doesn't depend on the button any more.
        button_view washed(nullptr, "#191919#60b1d6;1;play;0;PLAY;#b3b3b3;" + font + ";60;24;0;0;center");
        washed.resize(60, 24);
        auto* picture = new QLabel(central);
        picture->setPixmap(washed.grab());
        grid->addWidget(picture, 3, 1);
        global_settings.learnMode = 0;
    }

    // Choice boxes.
    grid->addWidget(caption("boxes", central), 4, 0);
    // Returns the button because two of the boxes below need data sent to them after they are
    // placed.
    auto place = [&](const QString& descriptor, QSize size, int column) {
        auto* button = new button_view(central, descriptor);
        button->setFixedSize(size);
        grid->addWidget(button, 4, column);
        return button;
    };
    place("gallery/popup;1;sampler_quantization_size;0", {29, 24}, 1);
    place("gallery/popup;1;set_deck_mode;0", {29, 24}, 2);
    place(";1;set_number_of_sampler_pages;0", {60, 22}, 3);
    button_view* effect = place(";1;effect_select;1", {110, 22}, 4);
    dj::AUDIOEffects effects;
    for (const char* name : {"Echo", "Flanger", "Reverb"}) {
        dj::AUDIOEffectSlot slot;
        // The size before the append is the slot's index, so Echo gets 0, Flanger 1 and Reverb 2.
        slot.position = int(effects.effects.size());
        slot.name = QString::fromLatin1(name);
        effects.effects.append(slot);
    }
    effects.order = {1};
    // The channel matches the 1 at the end of the box's descriptor.
    effect->received_audio_property_changed(dj::AUDIO_PROPERTY_39, 1, QVariant::fromValue(effects));
    button_view* filter = place(";1;browse_filter_fx;0", {60, 22}, 5);
    dj::AUDIODoubleEffects filters;
    filters.names = {"Low pass", "High pass"};
    filters.selected = 1;
    filter->received_audio_property_changed(dj::AUDIO_DOUBLE_EFFECTS, 1, QVariant::fromValue(filters));

    // SVG views: a toggle (lit) and a loop button with its caption.
    grid->addWidget(caption("svg view", central), 5, 0);
    auto* toggle = new dj::view::SvgView(central);
    toggle->load(":/ResSkin/res/res_skin/vectorial/gallery/toggle.svg", dj::UIActionEnum::toggle_keylock, "0;1", true,
        QString(), false);
    toggle->setFixedSize(60, 24);
    grid->addWidget(toggle, 5, 1);
    // The message matches the action given to load(), toggle_keylock, and switches the view to its
    // lit state.
    toggle->received_audio_property_changed(dj::AUDIO_KEYLOCK, 1, QVariant(true));
    for (bool lit : {false, true}) {
        auto* loop = new dj::view::SvgView(central);
        loop->load(":/ResSkin/res/res_skin/vectorial/gallery/toggle.svg", dj::UIActionEnum::loop, "4;1", true,
            QString(), false);
        loop->setFixedSize(60, 24);
        grid->addWidget(loop, 5, lit ? 3 : 2);
        dj::AUDIOLoop info;
        // The unlit view gets start -1 and length 0, the lit one start 0 and length 2. The beat
        // count is 4 for both, like the 4 in their parameters, so the two differ in the loop state
        // alone.
        info.start = lit ? 0 : -1;
        info.length = lit ? 2 : 0;
        info.beats = 4;
        loop->received_audio_property_changed(dj::AUDIO_LOOP_INFO, 1, QVariant::fromValue(info));
    }

    // A text zone that scrolls and an accent-coloured one.
    grid->addWidget(caption("text", central), 6, 0);
    auto* title = new dj::view::textzone_view(central,
        "0;1;0;A title too long for its zone, scrolling "
        "sideways;#ffffff;Roboto,-1,14,5,75,0,0,0,0,0;1;1;left;200;28;0;0",
        true);
    title->setFixedSize(200, 28);
    // Spans columns 1 to 3, which leaves column 4 for the accent zone.
    grid->addWidget(title, 6, 1, 1, 3);
    auto* accent
        = new dj::view::textzone_view(central, "0;1;1;master;#60b1d6;" + font + ";1;1;center;80;20;0;0;125", true);
    accent->setFixedSize(80, 20);
    grid->addWidget(accent, 6, 4);

}

// Kept apart from the family table in main() because this window stays open and is also used for
// the close confirmation.
std::unique_ptr<dj::view::GUIView> buildWindow()
{
    return familyWindow(fillButtons);
}

// Fixes the widget's size over whatever its constructor chose, and returns it with its own type so
// the caller can send it messages. The span counts columns; a widget always takes one row.
template<typename W> W* placed(QGridLayout* grid, W* widget, int row, int column, QSize size, int span = 1)
{
    widget->setFixedSize(size);
    grid->addWidget(widget, row, column, 1, span);
    return widget;
}

// Calls the slot by name through the meta-object system, so one helper serves view classes of
// different types through a plain QWidget pointer. The direct call finishes before this returns.
// The slot's name and argument types are checked at run time, not by the compiler, and the result
// of the call is not looked at here.
void property(QWidget* widget, dj::AUDIOEnum property, int channel, const QVariant& value)
{
    QMetaObject::invokeMethod(widget, "received_audio_property_changed", Qt::DirectConnection,
        Q_ARG(dj::AUDIOEnum, property), Q_ARG(int, channel), Q_ARG(QVariant, value));
}

// Puts the same number in both value fields, so a view shows it whichever of the two it reads. The
// pending flag sets uiValueSet and nothing else.
dj::AudioProp uiValue(double v, bool pending = false)
{
    dj::AudioProp prop;
    prop.uiValue = v;
    prop.value = v;
    prop.uiValueSet = pending;
    return prop;
}

void fillTextZones(QGridLayout* grid, QWidget* parent)
{
    const QString font = QStringLiteral("Roboto,-1,12,5,75,0,0,0,0,0");
    dj::AudioMediaInfo media;
    media.path = "/music/Gallery Track.mp3";
    media.title = "A gallery track whose title is longer than its zone";
    media.artist = "The Renderers";
    media.bpm = 128;
    media.key = 3;
    media.length = 245;
    grid->addWidget(caption("title", parent), 0, 0);
    auto* title = placed(grid, new dj::view::textzone_view(parent, "0;1;0;%title;#ffffff;" + font + ";1;1;left;220;24;0;0", true),
        0, 1, {220, 24}, 2);
    grid->addWidget(caption("tempo / key", parent), 1, 0);
    auto* tempo = placed(grid, new dj::view::textzone_view(parent, "0;1;0;%Pbpm;#00ff00;" + font + ";1;1;center;70;24;0;0", true),
        1, 1, {70, 24});
    auto* key = placed(grid, new dj::view::textzone_view(parent, "0;1;0;%key;#ffffff;" + font + ";1;1;center;70;24;0;0", true),
        1, 2, {70, 24});
    grid->addWidget(caption("times", parent), 2, 0);
    auto* spent = placed(grid, new dj::view::textzone_view(parent, "0;1;0;%Pspent;#b3b3b3;" + font + ";1;1;center;70;24;0;0", true),
        2, 1, {70, 24});
    auto* left = placed(grid, new dj::view::textzone_view(parent, "0;1;0;-%Pleft;#b3b3b3;" + font + ";1;1;center;70;24;0;0", true),
        2, 2, {70, 24});
    for (QWidget* zone : {static_cast<QWidget*>(title), static_cast<QWidget*>(tempo), static_cast<QWidget*>(key),
             static_cast<QWidget*>(spent), static_cast<QWidget*>(left)}) {
        property(zone, dj::AUDIO_PROPERTY_8, 1, QVariant(media.path));
        property(zone, dj::AUDIO_TRACK_INFO, 1, QVariant::fromValue(media));
        // Rate 1.0 and tempo 128 agree with the track's own bpm, so the tempo zone has one
        // consistent figure to show.
        dj::FullPitchInfo pitch;
        pitch.blocks[1].rate = 1.0;
        pitch.blocks[1].tempo = 128;
        property(zone, dj::AUDIO_PITCH, 0, QVariant::fromValue(pitch));
        dj::AudioSongPos pos;
        // With a track length of 245 seconds this leaves 161.6 to play, so the spent and left
        // zones show clearly different times.
        pos.deckPositions[0] = 83.4;
        QMetaObject::invokeMethod(zone, "received_audio_position_changed", Qt::DirectConnection,
            Q_ARG(dj::AUDIOEnum, dj::AUDIO_POSITION), Q_ARG(int, 1), Q_ARG(QVariant, QVariant::fromValue(pos)));
    }
    grid->addWidget(caption("alert", parent), 3, 0);
    auto* alert = placed(grid,
        new dj::view::textzone_view(parent, "0;default;1;%alert;#9e9e9e;Arial,-1,12,5,75,0,0,0,0,0;1;1;left;300;20;0;0", true),
        3, 1, {300, 20}, 3);
    // Sent straight to the slot rather than through property(), since errors have their own. The
    // code 5 is given both as the argument and inside the error record.
    alert->received_error(dj::DJErrorEnum(5), 0,
        QVariant::fromValue(dj::UIDJError(5, QStringLiteral("File could not be opened"), 50, 1)));
    grid->addWidget(caption("editor", parent), 4, 0);
    // The descriptor starts with 1 where the zones above start with 0, which sets the editor
    // apart. placed() then applies 70x28 over the 65;30 written in the descriptor.
    auto* editor = placed(grid,
        new dj::view::textzone_view(parent, "1;1;0;%Pbpm;#00ff00;Open Sans,-1,12,5,70,0,0,0,0,0;1;1;center;65;30;0;0", true),
        4, 1, {70, 28});
    property(editor, dj::AUDIO_PROPERTY_127, 1, QVariant(126.5));
}

void fillSliders(QGridLayout* grid, QWidget* parent)
{
    grid->addWidget(caption("horizontal", parent), 0, 0);
    auto* h = placed(grid, new dj::view::slider_view(parent, "gallery/slider_track;gallery/slider_thumb;0;up;crossfader;0;0;0;horizontal"), 0, 1, {160, 20}, 2);
    property(h, dj::AUDIO_CROSSFADER, 0, QVariant::fromValue(uiValue(20000)));
    grid->addWidget(caption("vertical + shadow", parent), 1, 0);
    auto* v = placed(grid, new dj::view::slider_view(parent, "gallery/fader_track;gallery/fader_thumb;0;up;level;1;0;0;vertical"), 1, 1, {20, 100});
    // The order of these two messages matters. The first gives a settled volume of 12000, the
    // second a pending one of 26000; the gap between them is what the shadow in the caption needs.
    property(v, dj::AUDIO_DECK_VOLUME, 1, QVariant::fromValue(uiValue(12000)));
    property(v, dj::AUDIO_DECK_VOLUME, 1, QVariant::fromValue(uiValue(26000, true)));
    grid->addWidget(caption("circle up / down / off", parent), 2, 0);
    // The two knobs take columns 1 and 2, which leaves column at 3 for the switched-off one.
    int column = 1;
    for (const char* direction : {"up", "down"}) {
        auto* knob = placed(grid, new dj::view::slider_view(parent, QString(";;0;%1;gain;1;0;0;circle").arg(direction)), 2, column++, {40, 40});
        // The first two fields are empty, so these circles name no track or thumb image, unlike
        // the sliders above.
        property(knob, dj::AUDIO_GAIN, 1, QVariant::fromValue(uiValue(24000)));
    }
    auto* off = placed(grid, new dj::view::slider_view(parent, ";;0;down;master_volume;0;0;0;circle"), 2, column, {40, 40});
    property(off, dj::AUDIO_MASTER_VOLUME, 0, QVariant::fromValue(uiValue(16000)));
    // Sent after the volume, so the knob has a value of 16000 and is then switched off, as the
    // caption says.
    property(off, dj::AUDIO_PROPERTY_154, 0, QVariant(false));
    grid->addWidget(caption("round / two-thumb", parent), 3, 0);
    auto* round = placed(grid, new dj::view::slider_view(parent, "gallery/knob;12;0;up;bass;1;0;0;round"), 3, 1, {32, 32});
    property(round, dj::AUDIO_BASS, 1, QVariant::fromValue(uiValue(22000)));
    auto* range = placed(grid, new dj::view::slider_view(parent, "gallery/slider_track;gallery/slider_thumb;0;up;set_wetness_lmits;1;0;0;horizontal_double"), 3, 2, {160, 20}, 2);
    // One message per thumb: low set with 6000 for the lower limit, low cleared with 26000 for the
    // upper one.
    for (const auto& [low, limit] : {std::pair {true, 6000}, {false, 26000}}) {
        dj::AUDIOEffectLimitInfo info;
        info.low = low;
        info.limit = limit;
        property(range, dj::AUDIO_PROPERTY_96, 1, QVariant::fromValue(info));
    }
}

// A stand-in for the analysis drawing: one column per 8 bytes, height from the bytes.
QImage galleryWaveform(const QList<unsigned char>& bytes, int height, const QMatrix4x4&, int repetition, bool light)
{
    // 8192 bytes are 1024 columns of 8. Any other size gives a null image, which also keeps the
    // indexing below inside the list.
    if (bytes.size() != 8192)
        return QImage();
    // Each column is drawn repetition pixels wide. The height is at least 1, because an image with
    // no height would be null and couldn't be painted on.
    QImage image(1024 * repetition, std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    image.fill(light ? Qt::white : Qt::black);
    QPainter painter(&image);
    for (int x = 0; x < image.width(); ++x) {
        // The integer division gives neighbouring pixels the same column: with repetition 2, x 4
        // and 5 both read from byte 16. The last column starts at byte 8184, so i + 3 stays below
        // 8192.
        const int i = (x / repetition) * 8;
        // Byte 128 at height 40 gives 128 * 40 / 255 = 20, drawn from y 10 to y 30, centred on the
        // middle line.
        const int amplitude = bytes[i] * height / 255;
        painter.setPen(QColor(bytes[i + 1], bytes[i + 2], bytes[i + 3]));
        painter.drawLine(x, (height - amplitude) / 2, x, (height + amplitude) / 2);
    }
    return image;
}

void fillSongPositions(QGridLayout* grid, QWidget* parent)
{
    // The renderer is set on the class rather than on one view, so it is in place before the first
    // view receives its track.
    dj::view::songpos_view::setWaveformRenderer(galleryWaveform);
    dj::AudioMediaInfo media;
    media.bpm = 124;
    media.waveform.resize(8192);
    for (int c = 0; c < 1024; ++c) {
        // Runs from 0.35 to 0.95, which makes height bytes of 89 to 242. The last 16 of every 64
        // columns swing half as far, up to 0.65, and give the wave a visible beat.
        const double envelope = 0.35 + 0.6 * std::abs(std::sin(c / 90.0)) * (c % 64 < 48 ? 1.0 : 0.5);
        media.waveform[c * 8] = char(int(255 * envelope));
        // These three bytes become red, green and blue in galleryWaveform(). Their ranges are 40
        // to 239, 120 to 219 and 76 to 255, so none of them wraps round.
        media.waveform[c * 8 + 1] = char(40 + c % 200);
        media.waveform[c * 8 + 2] = char(120 + (c / 5) % 100);
        media.waveform[c * 8 + 3] = char(255 - c % 180);
    }
    for (int section : {0, 1, 2, 3}) {
        dj::AudioCue marker;
        // Section markers are numbered from CUE_FIRST_SECTION and travel inside the track info, at
        // 40, 80, 120 and 160 seconds. The cues numbered 0 to 3 are sent one by one in feed().
        marker.number = dj::CUE_FIRST_SECTION + section;
        marker.position = 40.0 * (section + 1);
        media.cues.insert(marker.number, marker);
    }
    // Gives each of the three views the same track, so their pictures differ by drawing style
    // alone. Cues, loop (110 to 118) and position (80) all lie within the 200-second length.
    const auto feed = [&](QWidget* view) {
        property(view, dj::AUDIO_TRACK_INFO, 1, QVariant::fromValue(media));
        property(view, dj::AUDIO_PROPERTY_1, 1, QVariant::fromValue(dj::AUDIOLength {200, true, "/music/a.mp3"}));
        for (const auto& [number, seconds, colour] : {std::tuple {0, 12.0, 0}, {1, 30.0, 4}, {2, 95.0, 2}, {3, 150.0, 8}}) {
            dj::AudioCue cue;
            cue.number = number;
            cue.position = seconds;
            cue.color = colour;
            property(view, dj::AUDIO_CUE, 1, QVariant::fromValue(cue));
        }
        dj::AUDIOLoop loop;
        loop.start = 110;
        loop.length = 8;
        property(view, dj::AUDIO_LOOP_INFO, 1, QVariant::fromValue(loop));
        property(view, dj::AUDIO_PLAY_STATE, 1, QVariant(0));
        dj::AudioSongPos pos;
        pos.deckPositions[0] = 80;
        QMetaObject::invokeMethod(view, "received_audio_position_changed", Qt::DirectConnection,
            Q_ARG(dj::AUDIOEnum, dj::AUDIO_POSITION), Q_ARG(int, 1), Q_ARG(QVariant, QVariant::fromValue(pos)));
    };
    grid->addWidget(caption("waveform_color", parent), 0, 0);
    feed(placed(grid, new dj::view::songpos_view(parent, "gallery/pos;waveform_color;1;487;40;1000;"), 0, 1, {487, 40}, 3));
    grid->addWidget(caption("waveform", parent), 1, 0);
    feed(placed(grid, new dj::view::songpos_view(parent, "gallery/pos;waveform;1;;;;"), 1, 1, {487, 20}, 3));
    grid->addWidget(caption("circular", parent), 2, 0);
    // Not passed through placed(), so the ring keeps the size it chooses itself.
    auto* ring = new dj::view::songpos_view(parent, "gallery/ring;circular;1;;;;");
    grid->addWidget(ring, 2, 1);
    feed(ring);
}

void fillVisuals(QGridLayout* grid, QWidget* parent)
{
    dj::VisualsSource levels;
    levels.left[0] = 0.72f;
    levels.right[0] = 0.55f;
    levels.left[1] = 0.64f;
    levels.right[1] = 0.64f;
    const auto meter = [&](dj::view::visual_view* view) {
        view->received_audio_visual_changed(dj::AUDIO_PROPERTY_38, 1, QVariant::fromValue(levels));
    };
    grid->addWidget(caption("jog ring 1 / 0.5", parent), 0, 0);
    // The comparison with 1.0 is exact because progress holds that very literal; it puts the full
    // ring in column 1 and the half one in column 2.
    for (double progress : {1.0, 0.5}) {
        auto* ring = placed(grid, new dj::view::visual_view(parent, ";up;1;rotation;rotation;1;;;#1f1f1f"), 0, progress == 1.0 ? 1 : 2, {100, 100});
        ring->showLevel(0.1);
        ring->showLoadProgress(progress);
    }
    grid->addWidget(caption("meters", parent), 1, 0);
    {
        // The meter setting is read at paint time: the plain meter is kept as a picture.
        dj::view::visual_view plain(nullptr, "gallery/meter;up;1;linear;level;0;vertical;;");
        plain.setFixedSize(10, 100);
        meter(&plain);
        auto* picture = new QLabel(parent);
        picture->setPixmap(plain.grab());
        grid->addWidget(picture, 1, 1);
    }
    // Changed after the plain meter has been grabbed. It stays on for the rest of the run, so the
    // live meter below is painted in segments.
    global_settings.general.update([](dj::cfg_gen& g) { g.segmentedVumeter = true; });
    auto* segmented = placed(grid, new dj::view::visual_view(parent, "gallery/meter;up;1;linear;level;0;vertical;;"), 1, 2, {10, 100});
    meter(segmented);
    grid->addWidget(caption("progress", parent), 2, 0);
    placed(grid, new dj::view::visual_view(parent, ";up;default;linear;progress;1;horizontal;#191919;#3B3C38"), 2, 1, {200, 12}, 2)
        ->showLevel(0.6);
    grid->addWidget(caption("cue loop", parent), 3, 0);
    int column = 1;
    for (int frame : {4, 13, 22}) {
        auto* cue = placed(grid, new dj::view::visual_view(parent, "gallery/cueloop;up;1;custom;cue_loop_onoff;0;horizontal;;"), 3, column++, {40, 20});
        // The added 0.01 moves the level off the frame's edge: 4 / 26.0 + 0.01 times 26 is 4.26,
        // so rounding can't drop it to frame 3.
        cue->showLevel(frame / 26.0 + 0.01);
    }
    grid->addWidget(caption("album art", parent), 4, 0);
    // This view is never told of a track, so it shows the state without a cover, next to the one
    // below that gets a path.
    placed(grid, new dj::view::visual_view(parent, "gallery/cover;;1;custom;album_art;0;;;"), 4, 1, {64, 64});
    QImage cover(64, 64, QImage::Format_ARGB32_Premultiplied);
    cover.fill(QColor(200, 90, 40));
    {
        // The inner block ends the painter before the image is copied into the cover source.
        QPainter painter(&cover);
        painter.setBrush(QColor(250, 220, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(12, 12, 40, 40));
    }
    dj::view::visual_view::setCoverLibrary({[](const QString&) { return true; }, {}});
    // The image is captured by value because the function is called after this one has returned
    // and its locals are gone.
    dj::view::visual_view::setCoverSource([cover](const QString&, const QSize&) { return cover; });
    auto* art = placed(grid, new dj::view::visual_view(parent, "gallery/cover;;1;custom;album_art;0;;;"), 4, 2, {64, 64});
    // Sent after the library and the source are set, so both are ready when the view learns its
    // track.
    property(art, dj::AUDIO_PROPERTY_8, 1, QVariant(QStringLiteral("/music/a.mp3")));
}

void fillLogos(QGridLayout* grid, QWidget* parent)
{
    grid->addWidget(caption("logo / alternate", parent), 0, 0);
    grid->addWidget(new dj::view::logo_view(parent, "gallery/deck_a"), 0, 1);
    grid->addWidget(new dj::view::logo_view(parent, "gallery/led;1;1"), 0, 2);
    // Same descriptor as the view before it, so any difference in the picture comes from the
    // alternate setting.
    auto* alternate = new dj::view::logo_view(parent, "gallery/led;1;1");
    alternate->setUseAlternateLogo(true);
    grid->addWidget(alternate, 0, 3);
}

bool verify(const QString& file, const QSize& size)
{
    const QImage image(file);
    // A file that can't be read gives a null image and is reported as 0x0. The size is in device
    // pixels, as stored in the file.
    if (image.isNull() || image.size() != size) {
        std::fprintf(stderr, "%s: missing or %dx%d, expected %dx%d\n", qPrintable(file), image.width(), image.height(),
            size.width(), size.height());
        return false;
    }
    // Compares with the corner pixel and stops at the first one that differs, so a full scan
    // happens only for a picture of a single colour.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    std::fprintf(stderr, "%s: one colour only\n", qPrintable(file));
    return false;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The display connection's libraries keep a few allocations until exit.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    // One pattern per line. A leak is hidden when one of these library names turns up in its call
    // stack; others are still reported.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n";
}
#endif

// Writes the buttons window, the close confirmation and then one picture per family. Without
// --verify the exit code is 0 once the pictures have been attempted; with it, 1 means that at
// least one check failed.
int main(int argc, char** argv)
{
    // Never the real user folder: settings and logs of this run go to a throw-away home.
    QTemporaryDir home;
    // Has to happen before the application object and the settings manager exist, since either may
    // look up the home folder. The folder object is declared first, so it is removed after both
    // the application and the windows are gone.
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    dj::registerCoreMetaTypes();
    dj::settings_manager::instance(); // reads its start-up values first, so the theme below holds

    QCommandLineParser parser;
    parser.addOption({"theme", "dark, light or alternate", "theme", "dark"});
    parser.addOption({"out", "folder of the PNG files", "folder", "build/screenshots"});
    parser.addOption({"verify", "check the files written"});
    parser.process(app);
    const QString theme = parser.value("theme");
    // An unknown theme name sets neither flag and is drawn like dark, but still appears in the
    // file names.
    global_settings.lightTheme = theme == QLatin1String("light");
    global_settings.alternatePalette = theme == QLatin1String("alternate");
    const QDir out(parser.value("out"));
    QDir().mkpath(out.path());

    auto hub = buildWindow();
    // Showing the window and handling events gets it laid out and polished. The vsync signal is
    // then emitted by hand for one frame, and the second round of events delivers the repaints it
    // asked for.
    hub->show();
    QApplication::processEvents();
    emit hub->vsyncUpdate();
    QApplication::processEvents();
    const QString windowFile = out.filePath(QStringLiteral("skin-buttons-%1.png").arg(theme));
    const QImage window = hub->grab().toImage();
    window.save(windowFile);

    CapturingPrompt prompt;
    // The prompt is a local object, so it is uninstalled again as soon as the close action has
    // run.
    dj::view::SkinPrompt::install(&prompt);
    hub->received_audio_property_changed(dj::AUDIO_PROPERTY_62, 2, QVariant(true));
    // The prompt answers with null, which counts as Cancel, so hub stays usable afterwards.
    hub->receive_action(dj::UIActionEnum::close, 0, dj::control_value(dj::CONTROL_AUTO));
    dj::view::SkinPrompt::install(nullptr);
    const QString closeFile = out.filePath(QStringLiteral("skin-close-%1.png").arg(theme));
    prompt.captured.save(closeFile);

    // One picture per element family.
    const std::pair<const char*, std::function<void(QGridLayout*, QWidget*)>> families[] = {
        {"textzones", fillTextZones}, {"sliders", fillSliders}, {"songpos", fillSongPositions},
        {"visuals", fillVisuals}, {"logos", fillLogos}};
    QStringList familyFiles;
    for (const auto& [name, fill] : families) {
        // Each window is destroyed at the end of its turn, before the next is built. Class-wide
        // sources and global settings changed by a fill function carry over to the families after
        // it.
        auto family = familyWindow(fill);
        family->show();
        QApplication::processEvents();
        emit family->vsyncUpdate();
        QApplication::processEvents();
        const QString file = out.filePath(QStringLiteral("skin-%1-%2.png").arg(QLatin1String(name), theme));
        family->grab().toImage().save(file);
        familyFiles << file;
    }

    if (!parser.isSet("verify"))
        return 0;
    // These checks stop at the first failure. The window's size is compared with the requested one
    // as well as with its file, so a window that grew to fit its content is caught too.
    bool ok = verify(windowFile, window.size()) && window.size() == kWindowSize * window.devicePixelRatio()
        && verify(closeFile, prompt.captured.size()) && !prompt.captured.isNull();
    // verify() stands before the && so that each family file is checked and reported even after an
    // earlier failure. All windows are resized to the same size, so the buttons picture gives the
    // expected one.
    for (const QString& file : familyFiles)
        ok = verify(file, window.size()) && ok;
    return ok ? 0 : 1;
}
