// The five-notch output buffer slider with its tick and label strips.
#include "settings/audio/settings_audio.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"

#include <QLabel>
#include <QSlider>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

// Builds the latency slider with its strips of ticks, numbers and unit, and carries the chosen
// notch into the settings in two steps. Moving the slider only puts a frame count into m_pending;
// releasing it compares that with the global sound settings and, when they differ, updates them,
// writes the property and applies the change. PopulateLatencySlider goes the other way, from
// frames to a notch, with m_updating raised so that both handlers ignore the move. The strips must
// exist before setLatencyTickText can change a number.
constexpr int kTickLabels[settings_audio::kLatencyNotches] = {1, 2, 5, 10, 20};

const QString kSliderStyle = QStringLiteral(
    "QSlider::groove { background: #000000; position: absolute; left: 4px; right: 4px; height: 2px;}"
    "QSlider::handle { height: 12px; width: 5px; background: #ffffff; margin: -4px; border: none;}"
    "QSlider::handle:hover { height: 10px; width: 4px; border-top: 1px solid #408096; border-right: 1px solid "
    "#408096;}"
    "QSlider::handle::pressed { height: 10px; width: 4px; border-top: 1px solid #60b1d6; border-right: 1px solid "
    "#60b1d6;}"
    "QSlider::handle::disabled { height: 10px; width: 4px; background: #9c9c9c;}"
    "QSlider::sub-page { background: rgb(204, 204, 204);}"
    "QSlider::sub-page:disabled { background: #666666;}"
    "QSlider::add-page { background: #000000;}");

const QString kTickLabelStyle = QStringLiteral("QLabel { color: #b3b3b3; } QLabel:disabled { color: #666666; }");

// The frame count need not be one of the notches, so it is snapped before the search; the offset
// of the match is the slider position.
int notchOf(int frames)
{
    return int(std::find(cfg_sound_params::kLatencies.begin(), cfg_sound_params::kLatencies.end(),
                   cfg_sound_params::snapLatency(frames))
        - cfg_sound_params::kLatencies.begin());
}

} // namespace

void settings_audio::createLatencyTickMarks()
{
    const QFont font = titleFont();
    m_latencyLabel->setFont(font);
    m_latencyLabel->setStyleSheet(m_latencyLabel->styleSheet() + "margin-top: 11px;");
    m_latencyLabel->setFixedHeight(45);
    m_latencyLayout->setContentsMargins(0, 19, 0, 0);
    m_latencySlider->setTickPosition(QSlider::NoTicks);
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        // QWidget::setStyle does not take ownership, so the page becomes the parent and deletes
        // the style with itself.
        fusion->setParent(this);
        m_latencySlider->setStyle(fusion);
    }
    m_latencySlider->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(kSliderStyle));
    m_latencyHintLabel->setFont(font);

    const int width = m_latencySlider->minimumWidth();
    auto* ticks = new QWidget(m_latencyWidget);
    ticks->setObjectName("latencyTickStrip");
    ticks->setFixedSize(width, 6);
    auto* labels = new QWidget(m_latencyWidget);
    labels->setObjectName("latencyLabelStrip");
    labels->setFixedWidth(width + 8);
    const QString labelStyle = global_settings.convertStyleSheetIfLightTheme(kTickLabelStyle);
    int tallest = 0;
    for (int i = 0; i < kLatencyNotches; ++i) {
        // Ticks spread evenly over the width less 9 pixels, starting 4 pixels in like the groove.
        // For a width of 109 they land at 4, 29, 54, 79 and 104; multiplying before dividing keeps
        // the rounding loss below one pixel at each notch.
        const int x = (i * (width - 9)) / 4 + 4;
        auto* tick = new QFrame(ticks);
        tick->setFixedSize(1, 4);
        tick->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
            "QFrame { background-color: #666666; } QFrame:disabled { background-color: #3f3f3f; }"));
        tick->move(x, 2);
        auto* label = new QLabel(labels);
        label->setFont(font);
        label->setStyleSheet(labelStyle);
        // Both lists grow before setLatencyTickText runs, because it returns early for an index
        // that is not yet in m_tickLabels. The height read afterwards is then the adjusted one.
        m_tickLabels.append(label);
        m_tickPositions.append(x);
        setLatencyTickText(i, kTickLabels[i]);
        tallest = std::max(tallest, label->height());
    }
    labels->setFixedHeight(tallest);
    m_currentLatencyLabel->hide();

    auto* units = new QWidget(m_latencyWidget);
    units->setObjectName("latencyUnitStrip");
    units->setFixedWidth(width);
    auto* unit = new QLabel(tr("ms"), units);
    unit->setFont(font);
    unit->setStyleSheet(labelStyle);
    unit->adjustSize();
    unit->move(m_tickPositions[2] - unit->width() / 2 + 2, 0);
    units->setFixedHeight(unit->height());

    const int k = m_latencyLayout->indexOf(m_latencySlider);
    if (k >= 0) {
        m_latencyLayout->insertWidget(k + 1, ticks);
        m_latencyLayout->insertWidget(k + 2, labels);
        m_latencyLayout->insertWidget(k + 3, units);
    } else {
        // Outside the layout the strips would lie over each other in the top left corner of
        // m_latencyWidget.
        ticks->hide();
        labels->hide();
        units->hide();
    }
}

void settings_audio::setLatencyTickText(int index, int value)
{
    if (index < 0 || index >= m_tickLabels.size())
        return;
    QLabel* label = m_tickLabels[index];
    label->setText(QString::number(value));
    // The label needs the width of its new text before it is centred: at tick 54 a label 14 wide
    // goes to 54 - 7 + 2 = 49.
    label->adjustSize();
    label->move(m_tickPositions[index] - label->width() / 2 + 2, 0);
}

void settings_audio::PopulateLatencySlider()
{
    if (!getCurrentOutputDevice())
        return;
    m_updating = true;
    m_latencySlider->setValue(notchOf(latencySliderReferenceSamples()));
    m_updating = false;
}

void settings_audio::onCombobox_latency_changed(int position)
{
    if (position < 0 || position >= kLatencyNotches || m_updating)
        return;
    m_pending.latency = cfg_sound_params::kLatencies[size_t(position)];
}

void settings_audio::onLatencySlider_released()
{
    // A drag that returns to the old notch before release ends here, with nothing stored or
    // reapplied.
    if (m_updating || m_pending.latency == global_settings.sound.get().latency)
        return;
    const int latency = m_pending.latency;
    global_settings.sound.update([latency](cfg_sound_params& p) { p.latency = latency; });
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "outputs-latency", QString::number(latency));
    settings_manager::instance()->modifyWhileActive();
    applySettingsOverride();
}

} // namespace dj::audio
