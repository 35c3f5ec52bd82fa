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
#include "view/skin/textzone_view.h"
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
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using dj::global_settings;
using dj::view::button_view;

namespace {

constexpr QSize kWindowSize(900, 420);

// Instead of running the close confirmation, keeps a picture of it.
class CapturingPrompt : public dj::view::SkinPrompt
{
public:
    QImage captured;
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        box.adjustSize();
        captured = box.grab().toImage();
        return nullptr; // Cancel: the window stays
    }
};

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
    label->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("color: #b3b3b3;")));
    return label;
}

// One row of a look in four states: normal, hover, pressed, lit.
void addStates(
    QGridLayout* grid, int row, const QString& name, const QString& descriptor, QWidget* parent, const QSize& size)
{
    grid->addWidget(caption(name, parent), row, 0);
    for (int state = 0; state < 4; ++state) {
        auto* button = new button_view(parent, descriptor);
        if (button->minimumSize() != button->maximumSize())
            button->setFixedSize(size);
        grid->addWidget(button, row, state + 1);
        if (state == 1)
            button->setAttribute(Qt::WA_UnderMouse, true);
        else if (state == 2)
            press(button);
        else if (state == 3)
            button->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(0));
    }
}

std::unique_ptr<dj::view::GUIView> buildWindow()
{
    auto hub = std::make_unique<dj::view::GUIView>();
    auto* central = new QWidget(hub.get());
    central->setObjectName(QStringLiteral("galleryBackground"));
    central->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("QWidget#galleryBackground { background: #0d0d0d; }")));
    central->setAttribute(Qt::WA_StyledBackground);
    hub->setCentralWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setHorizontalSpacing(16);
    const QString font = QStringLiteral("Roboto,-1,11,5,75,0,0,0,0,0");

    addStates(grid, 0, "colour",
        "#191919#60b1d6#2b2b2b#66e2ff#141414;1;play;0;PLAY;#b3b3b3;" + font + ";60;24;0;0;center", central,
        QSize(60, 24));
    addStates(grid, 1, "image", "gallery/cue;1;play;0", central, QSize(48, 24));
    addStates(grid, 2, "svg", "gallery/toggle;1;play;0", central, QSize(60, 24));

    // Learn wash: a learnable button rendered while learn mode is on.
    grid->addWidget(caption("learn", central), 3, 0);
    {
        global_settings.learnMode = dj::LEARN_MODE_CONTROL;
        button_view washed(nullptr, "#191919#60b1d6;1;play;0;PLAY;#b3b3b3;" + font + ";60;24;0;0;center");
        washed.resize(60, 24);
        auto* picture = new QLabel(central);
        picture->setPixmap(washed.grab());
        grid->addWidget(picture, 3, 1);
        global_settings.learnMode = 0;
    }

    // Choice boxes.
    grid->addWidget(caption("boxes", central), 4, 0);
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
        slot.position = int(effects.effects.size());
        slot.name = QString::fromLatin1(name);
        effects.effects.append(slot);
    }
    effects.order = {1};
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
    toggle->received_audio_property_changed(dj::AUDIO_KEYLOCK, 1, QVariant(true));
    for (bool lit : {false, true}) {
        auto* loop = new dj::view::SvgView(central);
        loop->load(":/ResSkin/res/res_skin/vectorial/gallery/toggle.svg", dj::UIActionEnum::loop, "4;1", true,
            QString(), false);
        loop->setFixedSize(60, 24);
        grid->addWidget(loop, 5, lit ? 3 : 2);
        dj::AUDIOLoop info;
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
    grid->addWidget(title, 6, 1, 1, 3);
    auto* accent
        = new dj::view::textzone_view(central, "0;1;1;master;#60b1d6;" + font + ";1;1;center;80;20;0;0;125", true);
    accent->setFixedSize(80, 20);
    grid->addWidget(accent, 6, 4);

    grid->setRowStretch(7, 1);
    grid->setColumnStretch(6, 1);
    hub->connectAllDJWidgets(hub.get());
    hub->resize(kWindowSize);
    return hub;
}

bool verify(const QString& file, const QSize& size)
{
    const QImage image(file);
    if (image.isNull() || image.size() != size) {
        std::fprintf(stderr, "%s: missing or %dx%d, expected %dx%d\n", qPrintable(file), image.width(), image.height(),
            size.width(), size.height());
        return false;
    }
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
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n";
}
#endif

int main(int argc, char** argv)
{
    // Never the real user folder: settings and logs of this run go to a throw-away home.
    QTemporaryDir home;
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
    global_settings.lightTheme = theme == QLatin1String("light");
    global_settings.alternatePalette = theme == QLatin1String("alternate");
    const QDir out(parser.value("out"));
    QDir().mkpath(out.path());

    auto hub = buildWindow();
    hub->show();
    QApplication::processEvents();
    emit hub->vsyncUpdate();
    QApplication::processEvents();
    const QString windowFile = out.filePath(QStringLiteral("skin-buttons-%1.png").arg(theme));
    const QImage window = hub->grab().toImage();
    window.save(windowFile);

    CapturingPrompt prompt;
    dj::view::SkinPrompt::install(&prompt);
    hub->received_audio_property_changed(dj::AUDIO_PROPERTY_62, 2, QVariant(true));
    hub->receive_action(dj::UIActionEnum::close, 0, dj::control_value(dj::CONTROL_AUTO));
    dj::view::SkinPrompt::install(nullptr);
    const QString closeFile = out.filePath(QStringLiteral("skin-close-%1.png").arg(theme));
    prompt.captured.save(closeFile);

    if (!parser.isSet("verify"))
        return 0;
    const bool ok = verify(windowFile, window.size()) && window.size() == kWindowSize * window.devicePixelRatio()
        && verify(closeFile, prompt.captured.size()) && !prompt.captured.isNull();
    return ok ? 0 : 1;
}
